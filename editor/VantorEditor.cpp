// The plug-in window: the panel scaled to the chosen size, and that size kept while
// the window is open and saved for the user when it closes.

#include "editor/VantorEditor.h"

#include "editor/SettingsFolder.h"
#include "processor/VantorProcessor.h"

namespace
{
// The panel's unscaled size in pixels. Every scale is a per cent of it, so 100 per cent gives a
// 944 x 840 window.
constexpr int designWidth = 944;
constexpr int designHeight = 840;
// Every chosen or measured scale is clamped to this range, and the resize limits set in the
// constructor (half and twice the design size) match it.
constexpr int minimumPercent = 50;
constexpr int maximumPercent = 200;
// One name serves as both the state property and the settings-file key that hold the size per
// cent.
const juce::Identifier uiSizeProperty ("uiSize");
} // namespace

VantorEditor::VantorEditor (VantorProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      editedProcessor (processorToEdit),
      panel (processorToEdit, [this] (int percent) { handleScaleChosen (percent); })
{
    // A size kept in the state wins, so reopening the window restores it. Only a state value below
    // 1 falls back to the per-user file, and a file without the key gives 100.
    int percent = statePercent();

    if (percent < 1)
        percent = readStoredPercent();

    // The guard stays true for the whole constructor. The resizes caused by the limits and by
    // setScale therefore do not set sizeChanged, and closing an unresized window writes nothing.
    const juce::ScopedValueSetter<bool> settingUp (applyingScale, true);
    addAndMakeVisible (panel);
    setResizeLimits (designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);

    // A fixed aspect ratio keeps the height in step with the width, which lets resized derive the
    // scale from the width alone.
    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio ((double) designWidth / (double) designHeight);

    setResizable (true, true);
    setScale (percent);
}

VantorEditor::~VantorEditor()
{
    // The settings file is written only after a size change by the user: a corner drag, a host
    // resize or the size box.
    if (sizeChanged)
        writeStoredPercent (scalePercent);
}

void VantorEditor::setScale (int percent)
{
    // For example, 250 becomes 200 and a 1888 x 1680 window, while 75 gives 708 x 630.
    percent = juce::jlimit (minimumPercent, maximumPercent, percent);
    const juce::ScopedValueSetter<bool> settingSize (applyingScale, true);
    setSize (juce::roundToInt ((percent * designWidth) / 100.0), juce::roundToInt ((percent * designHeight) / 100.0));
}

void VantorEditor::resized()
{
    // The panel stays at its design size and only its transform scales it, so the layout of its
    // children never changes with the window size. For example, a width of 1180 gives a scale of
    // 1.25, which is 125 per cent.
    const float scale = (float) getWidth() / (float) designWidth;
    panel.setBounds (0, 0, designWidth, designHeight);
    panel.setTransform (juce::AffineTransform::scale (scale));

    scalePercent = juce::jlimit (minimumPercent, maximumPercent, juce::roundToInt (scale * 100.0f));

    // A resize outside setScale and the constructor comes from the user or the host.
    if (! applyingScale)
        sizeChanged = true;

    showPercentInSizeBox (scalePercent);

    // The state property is written only when it differs, so repeated resizes to the same per cent
    // leave the state alone.
    if (statePercent() != scalePercent)
        editedProcessor.setStateProperty (uiSizeProperty, scalePercent);
}

void VantorEditor::handleScaleChosen (int percent)
{
    // This is set here because setScale's guard keeps resized from setting it.
    sizeChanged = true;
    setScale (percent);
}

void VantorEditor::showPercentInSizeBox (int percent)
{
    auto& box = panel.sizeBox;
    box.setSelectedId (percent, juce::dontSendNotification);

    // Item IDs are per cent values. A per cent with no item, such as 137 from a drag, leaves the
    // selected ID at 0 and is shown as the text "137 %".
    if (box.getSelectedId() == 0)
        box.setText (juce::String (percent) + " %", juce::dontSendNotification);
}

int VantorEditor::statePercent() const
{
    return (int) editedProcessor.stateProperty (uiSizeProperty);
}

juce::PropertiesFile::Options VantorEditor::getSettingsOptions()
{
    // The same options are used for reading and for writing, and the folder name, application name
    // and suffix also build the path in getSettingsFile.
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantor";
    options.filenameSuffix = "settings";
    options.folderName = "Morvane";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// In the user's application-data folder: the roaming AppData folder on
// Windows, $XDG_CONFIG_HOME (by default ~/.config) on Linux.
juce::File VantorEditor::getSettingsFile()
{
    const auto options = getSettingsOptions();
    return SettingsFolder::userApplicationData()
        .getChildFile (options.folderName)
        .getChildFile (options.applicationName + "." + options.filenameSuffix);
}

int VantorEditor::readStoredPercent()
{
    // The file is opened afresh for each read, so the editor never holds the file open.
    const juce::PropertiesFile settings (getSettingsFile(), getSettingsOptions());
    return settings.getIntValue (uiSizeProperty.toString(), 100);
}

void VantorEditor::writeStoredPercent (int percent)
{
    juce::PropertiesFile settings (getSettingsFile(), getSettingsOptions());
    settings.setValue (uiSizeProperty.toString(), percent);
    // Saving at once, under the file's lock, writes the value before this local object goes out of
    // scope, without waiting for the 3000 ms delay.
    const juce::ScopedLock lock (settings.getLock());
    settings.saveIfNeeded();
}
