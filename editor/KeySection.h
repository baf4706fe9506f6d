#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// One titled group of the key panel. The components are not owned; each knob
// is directly preceded by its caption label. The layout fills titleBounds.
struct KeySection
{
    juce::String title;
    std::vector<juce::Component*> components;
    juce::Rectangle<int> titleBounds;
};
