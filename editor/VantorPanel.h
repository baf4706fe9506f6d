#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "editor/ChannelStrip.h"
#include "editor/HistoryRing.h"
#include "editor/HushelKnob.h"
#include "editor/KeyCurve.h"
#include "editor/KeySection.h"
#include "editor/VantorPanelLook.h"
#include "engine/GainReductionEntry.h"
#include "processor/EditorFeed.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VantorProcessor;
struct KeySectionLayout;

// The editor's single content component: a fixed 944 x 840 surface that the
// editor window scales. It owns every control of the window, the look, the
// images, the attachments that bind the controls to the processor's
// parameters and the buffers of the meters and graphs.
class VantorPanel : public juce::Component,
                    public juce::Timer
{
public:
    using Look = VantorPanelLook;

    VantorPanel (VantorProcessor& processorToEdit, std::function<void (int)> scaleChosenCallback);
    ~VantorPanel() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // 1 shows the gain-reduction history, any other value the spectrum; the
    // choice is kept in the state property "graphView".
    void setGraphView (int view);

    // True for a point (panel pixels) inside logoBounds, right and bottom edges excluded.
    bool isOverLogo (juce::Point<float> position) const;

    // Presets and the top bar, message thread only. The timer refreshes the
    // preset display and the slot and history controls every sixth tick.
    void fillPresetMenu();
    void applyPreset (int index);
    bool presetMatches (int index) const;
    void refreshPresetDisplay();
    void refreshABControls();

    // The common style of every rotary knob and every caption label.
    static void styleKnob (juce::Slider& knob);
    static void styleLabel (juce::Label& label);

    bool rightStripLinked = false;
    VantorProcessor& processor;
    std::function<void (int)> onScaleChosen;
    Look look;
    juce::Image backgroundImage, plateImage, logoImage;
    juce::Rectangle<int> plateBounds, logoBounds;
    ChannelStrip strips[2];
    juce::TextButton stereoModeButtons[3] { juce::TextButton ("STEREO"), juce::TextButton ("DUAL L/R"),
                                            juce::TextButton ("MID/SIDE") };
    juce::TextButton meterButtons[3] { juce::TextButton ("GR"), juce::TextButton ("+4"), juce::TextButton ("+10") };
    juce::TextButton bypassButton { "BYPASS" };
    juce::TextButton titleButton { "Kestrow  OPTICAL COMPRESSOR" };
    juce::Slider mixKnob;
    juce::Label mixLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mixAttachment;
    juce::AudioProcessorValueTreeState::ButtonAttachment bypassAttachment;
    juce::ParameterAttachment stereoAttachment;
    juce::ParameterAttachment meterAttachment;
    int stereoMode = 0;
    int meterMode = 0;
    double lastTickSeconds = 0.0;
    juce::ComboBox presetBox, sizeBox;
    juce::TextButton slotAButton { "A" }, slotBButton { "B" }, copySlotButton { "A > B" }, undoButton { "UNDO" },
        redoButton { "REDO" }, matchButton { "MATCH" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> matchAttachment;
    int presetIndex = 0;
    bool presetModified = false;
    int lastHistoryApplyCount = 0, lastStateLoadCount = 0;
    std::vector<KeySection> keySections;
    std::vector<std::unique_ptr<juce::Slider>> keyKnobs;
    std::vector<std::unique_ptr<juce::Label>> keyLabels;
    std::vector<std::unique_ptr<juce::TextButton>> keyToggles;
    std::vector<std::unique_ptr<juce::ComboBox>> keyChoices;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> keyKnobAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> keyToggleAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> keyChoiceAttachments;
    juce::Rectangle<int> keyArea, graphArea;
    juce::TextButton spectrumButton { "SPECTRUM" }, historyButton { "GR HISTORY" };
    int graphView = 0;
    juce::Button* extKeyButton = nullptr;
    bool extKeyWarning = false, noSidechainInput = false;
    double lastSidechainSignalTime = -100.0;
    juce::dsp::FFT fft { 11 };
    std::vector<float> fftBuffer = std::vector<float> (4096, 0.0f);
    std::vector<float> spectrumDb = std::vector<float> (1024, -120.0f);
    std::uint32_t tickCount = 0;
    // The Hushel strip: a knob for each of its continuous and stepped
    // controls, a button for each of its switches.
    static constexpr int numHushelKnobs = 8;
    static constexpr int numHushelButtons = 5;
    HushelKnob hushelKnobs[numHushelKnobs];
    juce::TextButton hushelButtons[numHushelButtons];
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> hushelButtonAttachments[numHushelButtons];
    std::vector<GainReductionEntry> grHistory = std::vector<GainReductionEntry> (4096, GainReductionEntry {});
    // Wrapping counts: see HistoryRing.h.
    std::uint32_t grHistoryReadCount = 0, grHistoryReceived = 0;
    KeyCurve keyCurve;

private:
    using Group = std::vector<juce::Component*>;

    // What the panel reads of the audio thread's and prepare's values.
    EditorFeed feed;
    juce::Image scaledPictures; // background, plate and logo at the device's pixel size
    bool childrenBuffered = false;
    std::vector<HistoryRing::Column> historyColumns;
    std::vector<juce::Point<float>> spectrumLine;

    static void colourKnob (juce::Slider& knob);
    static void styleButton (juce::Button& button);

    void loadPanelImages();
    void setupChannelStrip (int ch);
    void attachChannelStrip (int ch, bool linked);
    void setupMixKnob();
    void setupModeAndMeterButtons();
    void setupBypassAndTitle();

    void onStereoParameterChanged (float value);
    void onMeterParameterChanged (float value);
    static void onModeParameterChanged (ChannelStrip& strip, float value);
    void onStereoButtonClicked (int index);
    void onMeterButtonClicked (int index);
    void onSizeComboChanged();
    static void onCompressClicked (ChannelStrip& strip);
    static void onLimitClicked (ChannelStrip& strip);

    void buildKeyPanel();
    juce::Slider* addKeyKnob (const juce::String& parameterId, const juce::String& caption);
    juce::TextButton* addKeyToggle (const juce::String& parameterId, const juce::String& caption);
    juce::ComboBox* addKeyChoice (const juce::String& parameterId);
    Group knobGroup (const juce::String& parameterId, const juce::String& caption);
    void addKeySection (const juce::String& title, const std::vector<Group>& groups);
    void buildHushelSection();
    void setupHushelKnob (HushelKnob& hushelKnob, const char* parameterId, const char* caption, bool stepped);
    void setupHushelButton (int index, const char* parameterId, const char* caption);

    void setupTopBar();
    void onPresetComboChanged();
    void onSlotAClicked();
    void onSlotBClicked();
    void onCopySlotClicked();
    void onUndoClicked();
    void onRedoClicked();
    void onSpectrumClicked();
    void onGrHistoryClicked();
    bool isUndoAvailable();
    bool isRedoAvailable();
    void refreshMatchText();

    void updateMeter (int channel, double dt, int subSteps);
    void copyHistory();
    void slowRefresh();
    void checkExternalKey();
    void refreshGraph();

    void bufferChildrenAtWholePixelScales (float pixelScale);
    void drawPictures (juce::Graphics& g);
    void drawChannelHeader (juce::Graphics& g, int channel);
    void drawMeter (juce::Graphics& g, const ChannelStrip& strip, int channel);
    void drawMixCaptions (juce::Graphics& g);
    void drawGraphArea (juce::Graphics& g);
    void drawSectionTitles (juce::Graphics& g);
    void drawSpectrum (juce::Graphics& g, juce::Rectangle<float> rect);
    void drawKeyCurve (juce::Graphics& g, juce::Rectangle<float> rect);
    void drawGainReductionHistory (juce::Graphics& g, juce::Rectangle<float> rect);
    void drawHistoryLabels (juce::Graphics& g, juce::Rectangle<float> rect);
    void drawExtKeyWarning (juce::Graphics& g, juce::Rectangle<float> rect);

    void layoutTopRows();
    void layoutChannelStrips();
    void layoutKeyPanel();
    static void layoutKeySection (KeySection& section, const KeySectionLayout& layout);
    void layoutHushelStrip();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorPanel)
};
