#pragma once

// Coefficient design shared by the gain cell's prepare and its calibration, so
// that both run exactly the same detector and side-chain filters.

#include "engine/BiquadCoefficients.h"
#include "engine/CellMath.h"
#include "engine/ElementaryFunctions.h"
#include "engine/GainCellParams.h"
#include "engine/SampleMath.h"

#include <algorithm>
#include <cmath>

namespace celldesign
{
using samplemath::pi;

inline double dbToGain (double dB)
{
    return elementary::exp10 (dB / 20.0);
}

// One-pole low-pass coefficient, the cutoff held at or below 0.45 of the rate.
inline double lowPassCoefficient (double hz, double rate)
{
    return 1.0 - elementary::exp (-2.0 * pi * std::min (0.45 * rate, hz) / rate);
}

// Cookbook peaking section; 0 dB gives a unit section.
inline BiquadCoefficients peakingSection (double hz, double gainDb, double q, double rate)
{
    if (gainDb == 0.0)
        return {};
    const double w0 = 2.0 * pi * std::min (0.45 * rate, hz) / rate;
    return BiquadCoefficients::makePeak (w0, elementary::exp10 (gainDb / 40.0), std::max (0.05, q));
}

// Knee of a side-chain path with threshold T (linear) and its ratio.
inline KneeShape kneeFor (double threshold, double ratio, double power)
{
    KneeShape knee;
    knee.scale = 1.0 / threshold;
    knee.exponent = -(1.0 - 1.0 / ratio) / power;
    knee.power = power;
    return knee;
}

// The drive term's filter orders, coefficients and gain for a detector peak.
struct DriveTerm
{
    int lowOrder = 2;
    int highOrder = 2;
    double lowCoefficient = 0.0;
    double highCoefficient = 0.0;
    double scale = 0.0;

    DriveTerm (const GainCellParams& params, double rate, double detectorPeakDb)
        : lowOrder (static_cast<int> (std::clamp (std::lround (params.driveLowOrder), 2L, 4L))),
          highOrder (static_cast<int> (std::clamp (std::lround (params.driveHighOrder), 1L, 4L))),
          lowCoefficient (lowPassCoefficient (params.driveLowHz, rate)),
          highCoefficient (lowPassCoefficient (params.driveHighHz, rate)),
          scale (params.driveTermGain * dbToGain ((1.0 - 2.0 * params.driveTermExponent) * detectorPeakDb))
    {
    }
};
} // namespace celldesign
