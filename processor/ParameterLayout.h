#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterIds.h"

#include <array>

// The plug-in's 43 host-visible parameters. The order of the layout is the
// host's parameter order, the order of the saved "PARAM" children and of the
// tracked parameters.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The parameters of a tree built from createParameterLayout, by section, as
// references of their own kinds. Each is looked up once, by its ID, when the
// section is made.
struct ChannelParameters
{
    juce::AudioParameterFloat& reduction;
    juce::AudioParameterFloat& gain;
    juce::AudioParameterChoice& mode;
};

struct MainParameters
{
    explicit MainParameters (juce::AudioProcessorValueTreeState& state);

    ChannelParameters channels[2]; // channel 2 is the "2" twins
    juce::AudioParameterBool& bypass;
    juce::AudioParameterChoice& stereo;
    juce::AudioParameterChoice& meter;
    juce::AudioParameterFloat& mix;
    juce::AudioParameterBool& match;
};

struct KeyParameters
{
    explicit KeyParameters (juce::AudioProcessorValueTreeState& state);

    juce::AudioParameterFloat& scHz;
    juce::AudioParameterChoice& scSlope;
    juce::AudioParameterFloat& emph;
    juce::AudioParameterBool& extKey;
    juce::AudioParameterFloat& extDb;
    juce::AudioParameterBool& listen;
    juce::AudioParameterBool& lsOn;
    juce::AudioParameterFloat& lsHz;
    juce::AudioParameterFloat& lsDb;
    juce::AudioParameterBool& bellOn;
    juce::AudioParameterFloat& bellHz;
    juce::AudioParameterFloat& bellDb;
    juce::AudioParameterFloat& bellQ;
    juce::AudioParameterBool& hsOn;
    juce::AudioParameterFloat& hsHz;
    juce::AudioParameterFloat& hsDb;
    juce::AudioParameterBool& lpOn;
    juce::AudioParameterFloat& lpHz;
    juce::AudioParameterChoice& lpSlope;
};

struct HushelParameters
{
    explicit HushelParameters (juce::AudioProcessorValueTreeState& state);

    juce::AudioParameterBool& huOn;
    juce::AudioParameterChoice& huHf;
    juce::AudioParameterFloat& huHfGain;
    juce::AudioParameterChoice& huMid;
    juce::AudioParameterFloat& huMidGain;
    juce::AudioParameterBool& huHiQ;
    juce::AudioParameterChoice& huLf;
    juce::AudioParameterFloat& huLfGain;
    juce::AudioParameterChoice& huHp;
    juce::AudioParameterChoice& huLp;
    juce::AudioParameterBool& huEqIn;
    juce::AudioParameterBool& huFiltIn;
    juce::AudioParameterBool& huPhase;
};

// The addresses of some parameters, in the order given.
template <typename... Parameters>
std::array<const juce::RangedAudioParameter*, sizeof... (Parameters)> inOrder (const Parameters&... parameters)
{
    return { &parameters... };
}

struct ParameterReferences
{
    explicit ParameterReferences (juce::AudioProcessorValueTreeState& state);

    MainParameters main;
    KeyParameters key;
    HushelParameters hushel;
};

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
