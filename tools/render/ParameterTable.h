#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The plug-in's own parameter layout, built here from the same source the
// plug-in uses, so the render tool lists the parameters as a host shows them
// and reads the values a user types in that same language, through each
// parameter's own text reader, into the normalised values the VST 3
// interface takes.
class ParameterTable
{
public:
    ParameterTable();
    ~ParameterTable();

    // The parameter for a text ID, or null.
    juce::RangedAudioParameter* find (const juce::String& id) const;

    // One line per parameter for --list: ID, name, the texts a host shows
    // at the two ends of its range or the items of a choice or switch, and
    // its default: as a host shows it where that text sets the default, else
    // its number with as many decimals as set it exactly.
    juce::StringArray describe() const;

    // Reads a typed value as a host shows it: every text describe() prints;
    // a plain number in the unit of the parameter's texts (percent for
    // Reduction, Gain and Mix, 0 .. 10 for the Hushel gains, Hz, dB), which
    // may carry the prefix and unit its texts show ("Q 2.00", "5.00 kHz");
    // a word its texts show ("Off"); a choice's or switch's item in any case,
    // or its whole index. False with a one-line message otherwise, also for
    // a value outside the range.
    bool normalisedValue (const juce::String& id, const juce::String& text, float& normalised,
                          juce::String& error) const;

    // Whether a plain number typed for id is a fraction of one percent that
    // a user more likely meant as a fraction of the whole ("0.6" for a
    // parameter whose texts show 0 .. 100 of a value 0 .. 1).
    bool readsAsAFractionOfAPercent (const juce::String& id, const juce::String& text) const;

private:
    struct Holder;
    std::unique_ptr<Holder> holder;
};
