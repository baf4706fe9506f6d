#pragma once

#include <functional>

// The one clock the panel timer reads, in seconds of a monotonic
// high-resolution counter. Tests replace it to step time exactly.
namespace PanelClock
{
using Source = std::function<double()>;

// By default the framework's high-resolution millisecond counter.
Source& source();

double nowSeconds();
} // namespace PanelClock
