#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A two-state parameter that holds what it means. A host may set a switch to
// any normalised value; the framework's switch would keep that value (0.23,
// say) while it means "off", and a saved state, which holds the real 0 or 1,
// would then not bring the host's reading back. This one reads 0 below 0.5
// and 1 from there on, the moment it is set, so the value a host, the editor
// and the history read is the value the state saves.
class SwitchParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};
