#pragma once

#include <juce_graphics/juce_graphics.h>

// The four knob images. The standard knob is a body (rotated with the value)
// under a cap (never rotated); the Hushel knob is a base (never rotated)
// under a ring with the pointer notch (rotated). Lighting that must not turn
// with the value lives only in the unrotated images.
class KnobArt
{
public:
    static juce::Image knobBody();    // 256 x 253
    static juce::Image knobCap();     // 256 x 256
    static juce::Image hushelBase();  // 418 x 408
    static juce::Image hushelRing();  // 418 x 408

    // Rotation centre and drawn diameter of the two Hushel images.
    static constexpr float hushelCentreX = 208.75f;
    static constexpr float hushelCentreY = 203.5f;
    static constexpr float hushelRadius = 195.0f;
};
