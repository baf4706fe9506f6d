#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's 43 host-visible parameters. The order of the layout is the
// host's parameter order, the order of the saved "PARAM" children and of the
// tracked parameters.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The IDs of the Hushel section, in layout order.
extern const char* const hushelParameterIds[13];

// Value texts and text readers. The maximum-length argument of the value
// texts is the framework's and is ignored.
juce::String percentToText (float value, int maximumLength);
float percentFromText (const juce::String& text);
juce::String mixToText (float value, int maximumLength);
juce::String keyHighPassToText (float value, int maximumLength);
juce::String frequencyToText (float value);
juce::String frequencyValueToText (float value, int maximumLength);
juce::String decibelsToText (float value, int maximumLength);
juce::String bellQToText (float value, int maximumLength);
juce::String hushelGainToText (float value, int maximumLength);
float hushelGainFromText (const juce::String& text);
