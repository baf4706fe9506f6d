// The panel's construction: its images, the channel strips and their
// attachments, the mix knob, the mode, stereo and meter buttons and the
// parameters they follow, the captures the graphs read, and the size box.

#include "editor/VantorPanel.h"

#include "editor/PanelClock.h"

#include "processor/VantorProcessor.h"

#include "BinaryData.h"

// The attachments are built in the initialiser list from the processor's parameters. The stereo
// and meter attachments call back into this panel, whose handlers need the strips built below.
VantorPanel::VantorPanel (VantorProcessor& processorToEdit, std::function<void (int)> scaleChosenCallback)
    : processor (processorToEdit),
      onScaleChosen (std::move (scaleChosenCallback)),
      bypassAttachment (processorToEdit.parameterState, parameterids::bypass, bypassButton),
      stereoAttachment (processorToEdit.parameters.main.stereo, [this] (float v) { onStereoParameterChanged (v); }),
      meterAttachment (processorToEdit.parameters.main.meter, [this] (float v) { onMeterParameterChanged (v); }),
      feed (processorToEdit)
{
    loadPanelImages();
    // Both strips are attached before the stereo update: strip 1 starts on its own channel, which
    // matches rightStripLinked being false, and onStereoParameterChanged relinks it if the mode is
    // Stereo.
    setupChannelStrip (0);
    setupChannelStrip (1);
    setupMixKnob();
    setupModeAndMeterButtons();
    setupBypassAndTitle();
    stereoAttachment.sendInitialUpdate();
    meterAttachment.sendInitialUpdate();
    buildKeyPanel();
    setupTopBar();
    buildHushelSection();
    setLookAndFeel (&look);
    // The count that startCaptures returns is where the history copying begins.
    grHistoryReadCount = feed.startCaptures();
    setWantsKeyboardFocus (true);
    // The panel always keeps this design size, because the editor scales it by transform rather
    // than resizing it.
    setSize (944, 840);
    // Reserving these buffers up front keeps the timer and paint from growing them in the usual
    // case.
    historyColumns.reserve (HistoryRing::size);
    spectrumLine.reserve (1024);
    // The first tick's elapsed time is measured from construction. The 16 ms timer gives roughly
    // 60 ticks a second.
    lastTickSeconds = PanelClock::nowSeconds();
    startTimer (16);
}

VantorPanel::~VantorPanel()
{
    // The timer is stopped before the captures are stopped, so no tick reads a feed that is being
    // shut down. The look and feel is cleared before the look member is destroyed.
    stopTimer();
    setLookAndFeel (nullptr);
    feed.stopCaptures();
}

void VantorPanel::loadPanelImages()
{
    backgroundImage = juce::ImageCache::getFromMemory (BinaryData::bg_hushel_png, BinaryData::bg_hushel_pngSize);
    plateImage = juce::ImageCache::getFromMemory (BinaryData::plate_png, BinaryData::plate_pngSize);
    logoImage = juce::ImageCache::getFromMemory (BinaryData::morvane_logo_png, BinaryData::morvane_logo_pngSize);
}

void VantorPanel::setupChannelStrip (int ch)
{
    auto& strip = strips[ch];

    for (auto* knob : { &strip.gainKnob, &strip.reductionKnob })
    {
        styleKnob (*knob);
        addAndMakeVisible (*knob);
    }

    strip.gainLabel.setText ("GAIN", juce::dontSendNotification);
    strip.reductionLabel.setText ("REDUCTION", juce::dontSendNotification);

    for (auto* label : { &strip.gainLabel, &strip.reductionLabel })
    {
        styleLabel (*label);
        addAndMakeVisible (*label);
    }

    for (auto* button : { &strip.compressButton, &strip.limitButton })
    {
        styleButton (*button);
        addAndMakeVisible (*button);
    }

    // This builds IDs such as "u0.gain" and "u1.limit".
    const auto prefix = "u" + juce::String (ch) + ".";
    strip.gainKnob.setComponentID (prefix + "gain");
    strip.reductionKnob.setComponentID (prefix + "reduction");
    strip.compressButton.setComponentID (prefix + "compress");
    strip.limitButton.setComponentID (prefix + "limit");

    // The lambdas hold a reference to the strip, which is a member array element and lives as long
    // as its buttons.
    strip.compressButton.onClick = [&strip] { onCompressClicked (strip); };
    strip.limitButton.onClick = [&strip] { onLimitClicked (strip); };

    attachChannelStrip (ch, false);
}

void VantorPanel::attachChannelStrip (int ch, bool linked)
{
    auto& strip = strips[ch];
    // Strip 0 always uses channel 0. Strip 1 uses channel 1 only while unlinked; when linked in
    // Stereo, both strips drive channel 0's parameters.
    const auto& channel = processor.parameters.main.channels[ch == 1 && ! linked ? 1 : 0];

    // The old attachments are dropped before the new ones are made, so two attachments never drive
    // one slider.
    strip.gainAttachment.reset();
    strip.reductionAttachment.reset();
    strip.modeAttachment.reset();

    auto& state = processor.parameterState;
    strip.gainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        state, channel.gain.getParameterID(), strip.gainKnob);
    strip.reductionAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        state, channel.reduction.getParameterID(), strip.reductionKnob);
    strip.modeAttachment = std::make_unique<juce::ParameterAttachment> (
        channel.mode, [&strip] (float v) { onModeParameterChanged (strip, v); });
    // Sending the current mode at once lights the right button without waiting for a parameter
    // change.
    strip.modeAttachment->sendInitialUpdate();
}

void VantorPanel::setupMixKnob()
{
    styleKnob (mixKnob);
    addAndMakeVisible (mixKnob);
    mixLabel.setText ("MIX", juce::dontSendNotification);
    styleLabel (mixLabel);
    addAndMakeVisible (mixLabel);
    mixAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameterState,
                                                                                            parameterids::mix, mixKnob);
}

void VantorPanel::setupModeAndMeterButtons()
{
    for (int i = 0; i < 3; ++i)
    {
        styleButton (stereoModeButtons[i]);
        addAndMakeVisible (stereoModeButtons[i]);
        styleButton (meterButtons[i]);
        addAndMakeVisible (meterButtons[i]);
        stereoModeButtons[i].onClick = [this, i] { onStereoButtonClicked (i); };
        meterButtons[i].onClick = [this, i] { onMeterButtonClicked (i); };
    }
}

void VantorPanel::setupBypassAndTitle()
{
    bypassButton.setClickingTogglesState (true);
    styleButton (bypassButton);
    addAndMakeVisible (bypassButton);

    titleButton.setInterceptsMouseClicks (false, false);
    titleButton.setWantsKeyboardFocus (false);
    addAndMakeVisible (titleButton);
}

void VantorPanel::onStereoParameterChanged (float value)
{
    // The parameter value is the choice index, rounded and clamped, so 1.6 gives 2 (MID/SIDE).
    stereoMode = juce::jlimit (0, 2, juce::roundToInt (value));

    for (int i = 0; i < 3; ++i)
        stereoModeButtons[i].setToggleState (stereoMode == i, juce::dontSendNotification);

    const bool linked = stereoMode == 0;

    // The strip is reattached only when linking flips. Moving from DUAL L/R to MID/SIDE keeps
    // strip 1 on channel 1.
    if (linked != rightStripLinked)
    {
        rightStripLinked = linked;
        attachChannelStrip (1, linked);
    }

    repaint();
}

void VantorPanel::onMeterParameterChanged (float value)
{
    meterMode = juce::jlimit (0, 2, juce::roundToInt (value));

    for (int i = 0; i < 3; ++i)
        meterButtons[i].setToggleState (meterMode == i, juce::dontSendNotification);

    repaint();
}

void VantorPanel::onModeParameterChanged (ChannelStrip& strip, float value)
{
    // A mode below 0.5 is compress and anything else is limit, so exactly one of the two buttons
    // is lit.
    strip.compressButton.setToggleState (value < 0.5f, juce::dontSendNotification);
    strip.limitButton.setToggleState (value >= 0.5f, juce::dontSendNotification);
}

void VantorPanel::onStereoButtonClicked (int index)
{
    // The buttons' toggle states follow from onStereoParameterChanged once the parameter moves,
    // not from this click.
    processor.setStereoMode (index);
}

void VantorPanel::onMeterButtonClicked (int index)
{
    // The button index is the meter parameter's value, set as one complete gesture. The toggles
    // follow through onMeterParameterChanged.
    meterAttachment.setValueAsCompleteGesture ((float) index);
}

void VantorPanel::onCompressClicked (ChannelStrip& strip)
{
    strip.modeAttachment->setValueAsCompleteGesture (0.0f);
}

void VantorPanel::onLimitClicked (ChannelStrip& strip)
{
    strip.modeAttachment->setValueAsCompleteGesture (1.0f);
}

void VantorPanel::onSizeComboChanged()
{
    const int id = sizeBox.getSelectedId();

    // An ID of 0 means nothing is selected or the text was typed, which chooses no scale.
    if (id > 0 && onScaleChosen)
        onScaleChosen (id);
}
