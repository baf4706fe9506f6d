#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// One knob of the Hushel strip with its caption; the attachment goes first.
class HushelKnob
{
public:
    HushelKnob();
    ~HushelKnob();

    juce::Slider knob;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE (HushelKnob)
};
