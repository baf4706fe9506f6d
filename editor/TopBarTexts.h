#pragma once

#include <juce_core/juce_core.h>

// The texts of the top bar's buttons that follow the processor.
namespace TopBarTexts
{
// "MATCH" while Level Match is off; with it on, "MATCH" and the measured
// gain ("MATCH  +2.3 dB"), or "MATCH  ..." while there is no valid measurement.
juce::String matchText (bool matchOn, bool measurementValid, float matchGainDb);

// The copy button names its direction, from the active slot to the other.
juce::String copyText (int activeSlot);
} // namespace TopBarTexts
