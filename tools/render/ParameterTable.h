#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The plug-in's own parameter layout, built here from the same source the
// plug-in uses, so the render tool can turn the real values a user types
// (Hz, dB, choice indices) into the normalised values the VST 3 interface takes.
class ParameterTable
{
public:
    ParameterTable();
    ~ParameterTable();

    // The parameter for a text ID, or null.
    juce::RangedAudioParameter* find (const juce::String& id) const;

    // One line per parameter: ID, range and default.
    juce::StringArray describe() const;

private:
    struct Holder;
    std::unique_ptr<Holder> holder;
};
