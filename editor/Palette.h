#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's colours. Every editor source quotes these by name or value.
namespace Palette
{
inline const juce::Colour accent { 0xffe0a030 };
inline const juce::Colour warningRed { 0xffb3261e };
inline const juce::Colour dimText { 0xff6c7078 };
inline const juce::Colour lightText { 0xffd8d4c8 };
inline const juce::Colour graphBackground { 0xff15171a };
inline const juce::Colour meterInk { 0xff26231d };
inline const juce::Colour traceBlue { 0xff4f7fb0 };
inline const juce::Colour panelFill { 0xff1d2024 };
inline const juce::Colour comboOutline { 0xff2a2e34 };
} // namespace Palette
