// The VU needles' sub-steps, spring and target positions.

#include "editor/MeterBallistics.h"

#include <algorithm>
#include <cmath>

namespace MeterBallistics
{
namespace
{
// A spring of 13.126 rad/s (about 2.09 Hz) with damping ratio 0.8007.
constexpr double stiffness = 172.291876;
constexpr double damping = 21.0199764;
// The mean absolute value of a sine times this is its peak.
constexpr double sineMeanToPeak = 1.1107;
} // namespace

double clampTickSeconds (double dt)
{
    return std::min (maxTickSeconds, std::max (0.0, dt));
}

int subStepCount (double dt)
{
    return std::max (1, (int) std::ceil (dt / subStepSeconds));
}

void springStep (Needle& needle, double target, double h)
{
    needle.velocity += ((target - needle.position) * stiffness - needle.velocity * damping) * h;
    needle.position += needle.velocity * h;

    if (needle.position < lowerStop)
    {
        needle.position = lowerStop;
        needle.velocity = std::max (needle.velocity, 0.0);
    }
    else if (needle.position > upperStop)
    {
        needle.position = upperStop;
        needle.velocity = std::min (needle.velocity, 0.0);
    }
}

void advance (Needle& needle, double target, double dt, int n)
{
    const double h = dt / n;
    for (int i = 0; i < n; ++i)
        springStep (needle, target, h);
}

double scalePosition (double db)
{
    return std::pow (10.0, (db - 3.0) / 20.0);
}

float needleAngle (double position)
{
    return (float) (position * 1.720894694328308 - 0.860447347164154);
}

double meterTarget (int meterMode, float grDb, double level)
{
    if (meterMode == 0)
        // A reduction that is not finite shows as none rather than stalling the needle.
        return scalePosition (std::isfinite (grDb) ? -(double) grDb : 0.0);

    const double reference = meterMode == 1 ? -18.0 : -12.0;
    const double peak = level * sineMeanToPeak;
    if (! (peak > 1e-9))
        return 0.0;
    return scalePosition (20.0 * std::log10 (peak) - reference);
}

bool meanLevelOf (float sum, float count, double& level)
{
    if (! (count > 0.0f) || ! std::isfinite (sum))
        return false;
    level = (double) (sum / count);
    return true;
}
} // namespace MeterBallistics
