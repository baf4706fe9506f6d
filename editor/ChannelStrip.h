#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The controls of one channel (left or right) with their attachments, the
// rectangles its header and VU meter are painted in, and the needle state.
// The attachments are declared after the controls, so they go first.
class ChannelStrip
{
public:
    ChannelStrip();
    ~ChannelStrip();

    juce::Slider gainKnob;
    juce::Slider reductionKnob;
    juce::Label gainLabel;
    juce::Label reductionLabel;
    juce::TextButton compressButton;
    juce::TextButton limitButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> gainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> reductionAttachment;
    std::unique_ptr<juce::ParameterAttachment> modeAttachment;
    juce::Rectangle<int> headerBounds;
    juce::Rectangle<int> meterBounds;
    double needlePosition = 0.0;
    double needleVelocity = 0.0;
    double level = 0.0;

private:
    JUCE_DECLARE_NON_COPYABLE (ChannelStrip)
};
