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
