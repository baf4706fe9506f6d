#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/VantorPanel.h"

class VantorProcessor;

// The plug-in's window. It shows the 944 x 840 panel scaled to 50..200 per
// cent, keeps the size in the state property "uiSize" while it is open and
// in the per-user settings file once it closes after a size change.
class VantorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VantorEditor (VantorProcessor& processorToEdit);
    ~VantorEditor() override;

    void resized() override;

    // Sets the editor's size for a per cent of the design size (clamped to 50..200).
    void setScale (int percent);

    // Where and how the size is kept between sessions.
    static juce::PropertiesFile::Options getSettingsOptions();
    static juce::File getSettingsFile();

private:
    static int readStoredPercent();
    static void writeStoredPercent (int percent);
    int statePercent() const;
    void handleScaleChosen (int percent);
    void showPercentInSizeBox (int percent);

    VantorProcessor& editedProcessor;
    VantorPanel panel;
    bool applyingScale = false;
    bool sizeChanged = false;
    int scalePercent = 100;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorEditor)
};
