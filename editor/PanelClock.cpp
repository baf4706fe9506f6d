// The panel's clock and the source a test may put in its place.

#include "editor/PanelClock.h"

#include <juce_core/juce_core.h>

namespace PanelClock
{
Source& source()
{
    static Source clock = [] { return juce::Time::getMillisecondCounterHiRes() * 0.001; };
    return clock;
}

double nowSeconds()
{
    return source()();
}
} // namespace PanelClock
