#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The plug-in's own parameter layout, built here from the same source the
// plug-in uses, so the render tool lists the parameters as a host shows them
// and turns the values a user types (real values in their unit, choice and
// switch names) into the normalised values the VST 3 interface takes.
class ParameterTable
{
public:
    ParameterTable();
    ~ParameterTable();

    // The parameter for a text ID, or null.
    juce::RangedAudioParameter* find (const juce::String& id) const;

    // One line per parameter for --list: ID, name, range and unit or the
    // items of a choice, and the default with the text a host shows for it.
    juce::StringArray describe() const;

    // Reads a typed value: a number in the parameter's range and unit (the
    // unit may follow the number), a choice's item name or index, or a
    // switch's off/on (0/1). False with a one-line message otherwise.
    bool normalisedValue (const juce::String& id, const juce::String& text, float& normalised,
                          juce::String& error) const;

private:
    struct Holder;
    std::unique_ptr<Holder> holder;
};
