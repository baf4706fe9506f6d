#pragma once

// The VU needles' arithmetic, without any drawing: the sub-steps of one timer
// tick, the damped spring that moves a needle, and the position a needle
// heads for in each meter mode. Positions are on the meter's 0..1 scale,
// where the dB mark d sits at 10^((d - 3) / 20).
namespace MeterBallistics
{
constexpr double lowerStop = -0.02;
constexpr double upperStop = 1.06;
constexpr double maxTickSeconds = 0.1;
constexpr double subStepSeconds = 0.001;

struct Needle
{
    double position = 0.0;
    double velocity = 0.0; // positions per second
};

// A tick's time step: negative steps count as 0, long ones as 0.1 s.
double clampTickSeconds (double dt);

// The number of sub-steps of about 1 ms for a clamped time step (1..100).
int subStepCount (double dt);

// One semi-implicit Euler step of h seconds of the spring towards target,
// with the end stops: at a stop only the velocity pushing into it is zeroed.
void springStep (Needle& needle, double target, double h);

// n equal sub-steps of dt / n seconds.
void advance (Needle& needle, double target, double dt, int n);

// The scale position of the dB mark d: +3 dB is 1, 0 dB about 0.708.
double scalePosition (double db);

// The needle angle of a scale position in radians, clockwise from straight
// up: -49.3 degrees at 0 and +49.3 degrees at 1.
float needleAngle (double position);

// The needle's target for meter mode 0 (gain reduction of grDb), 1 ("+4")
// or 2 ("+10", mean absolute output level).
double meterTarget (int meterMode, float grDb, double level);

// The mean absolute level sum / count, in single precision as the sums are
// kept; false (level untouched) without samples or with a sum not finite.
bool meanLevelOf (float sum, float count, double& level);
} // namespace MeterBallistics
