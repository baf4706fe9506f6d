#pragma once

#include <juce_core/juce_core.h>
#include <vector>

// One comparison slot: the normalised value of every tracked parameter, in
// list order, and the name of the preset last applied.
struct SlotState
{
    std::vector<float> values;
    juce::String presetName;

    bool isSameAs (const SlotState& other) const;
};
