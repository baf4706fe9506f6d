#pragma once

// What one calibration of the gain cell works on, shared by its sweeps
// (engine/CellCalibration.cpp) and its bisection
// (engine/CellCalibrationBisection.cpp). Internal to the calibration.

#include "engine/CellCalibration.h"
#include "engine/CellDesign.h"
#include "engine/CellElement.h"
#include "engine/ElementaryFunctions.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>
#include <vector>

namespace cellcalibration
{
constexpr int tableSize = CellCalibration::tableSize;

// The element's two parts, which the bisection searches each on its own.
enum Part
{
    fastPart,
    slowPart,
    partCount
};

// One light level tried for an entry, with its lights and each part's last
// period: where it started and the part's state after every sample of it.
struct BisectionPoint
{
    explicit BisectionPoint (int n)
        : table (static_cast<size_t> (tableSize)),
          lights (static_cast<size_t> (n)),
          trajectories { std::vector<double> (static_cast<size_t> (n)), std::vector<double> (static_cast<size_t> (n)) }
    {
    }

    void setLevel (double lo, double hi)
    {
        entry = static_cast<float> ((lo + hi) / 2.0);
        ceiling = celldesign::dbToGain (entry) - 1.0;
    }

    float entry = 0.0f;
    double ceiling = 0.0; // the most conductance the level can charge
    std::vector<float> table; // for a possible next level: the path's table with the level in its entry
    std::vector<CellElement::Light> lights; // of every sample of the entry's period
    std::vector<double> trajectories[partCount]; // by Part
    double starts[partCount] { -1.0, -1.0 };
};

// Everything one calibration works on, allocated for its duration.
struct CalibrationWork
{
    CalibrationWork (const GainCellParams& cellParams, double oversampledRate)
        : params (cellParams),
          rate (oversampledRate),
          n (static_cast<int> (std::max (8L, std::lround (oversampledRate / 1000.0)))),
          w (2.0 * celldesign::pi / n),
          sig (static_cast<size_t> (n)),
          out (static_cast<size_t> (n)),
          levels (static_cast<size_t> (tableSize * n)),
          sineWeight (static_cast<size_t> (n)),
          bisectionPoints (3, BisectionPoint (n))
    {
        element.prepare (rate, params);
        for (int l = 0; l < n; ++l)
        {
            const double s = elementary::sin (l * w);
            sineWeight[static_cast<size_t> (l)] = 2.0 * s * s;
        }
    }

    const GainCellParams& params;
    const double rate;
    const int n;       // samples per test period
    const double w;    // test frequency in radians per sample
    double peakDb = 0.0;

    std::vector<double> sig; // one period of the detector's steady response
    std::vector<double> out; // the path's emphasis of it

    // the path being calibrated
    KneeShape knee;
    double emphasisCoefficient = 0.0;
    double emphasisAmount = 0.0;
    double inverseFeedback = 0.0;
    double inverseDenominator = 1.0;

    std::vector<double> sweepInput;
    std::vector<double> sweepPeak;
    double inputLevel[tableSize] {};
    std::vector<double> levels; // tableSize rows of n drive levels

    CellElement element;
    std::vector<double> sineWeight;
    std::vector<BisectionPoint> bisectionPoints; // the current point and both possible next ones

    double* levelRow (int i) { return levels.data() + static_cast<size_t> (i) * static_cast<size_t> (n); }
    const double* levelRow (int i) const { return levels.data() + static_cast<size_t> (i) * static_cast<size_t> (n); }
};

// Starts task on a thread of its own, or leaves it to run inline at get() when
// no thread can be started.
template <typename Task>
std::future<void> startTask (Task task)
{
    try
    {
        return std::async (std::launch::async, task);
    }
    catch (const std::system_error&)
    {
        return std::async (std::launch::deferred, task);
    }
}
} // namespace cellcalibration
