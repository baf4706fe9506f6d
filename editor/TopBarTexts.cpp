// The texts of MATCH and of the copy button, as the processor's state gives them.

#include "editor/TopBarTexts.h"

#include <cmath>

namespace TopBarTexts
{
juce::String matchText (bool matchOn, bool measurementValid, float matchGainDb)
{
    if (! matchOn)
        return "MATCH";

    // A gain that is not a number is no measurement either.
    if (! measurementValid || ! std::isfinite (matchGainDb))
        return "MATCH  ...";

    // Negative zero reads as +0.0, like zero itself.
    const bool positive = matchGainDb >= 0.0f;
    const float shown = positive ? std::abs (matchGainDb) : matchGainDb;
    return "MATCH  " + juce::String (positive ? "+" : "") + juce::String (shown, 1) + " dB";
}

juce::String copyText (int activeSlot)
{
    return activeSlot != 0 ? "B > A" : "A > B";
}
} // namespace TopBarTexts
