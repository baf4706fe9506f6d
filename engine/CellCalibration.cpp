// Calibration of the gain cell's two side-chain paths: for each drive level the
// light level at which a steady test sine receives the target gain reduction.
//
// The work runs in prepare and is large (tens of thousands of periods of the
// side chain and of the element), so this file is optimised in every build.
#pragma GCC optimize("O2")

#include "engine/CellCalibration.h"
#include "engine/CellCalibrationBisection.h"
#include "engine/CellCalibrationSweep.h"
#include "engine/CellCalibrationWork.h"
#include "engine/CellDesign.h"
#include "engine/ElementaryFunctions.h"
#include "engine/GainCell.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace calibrationtargets
{
const float compress[size] = {
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0042f, 0.0047f,
    0.0057f, 0.0091f, 0.0169f, 0.0347f, 0.0675f, 0.1137f, 0.1833f, 0.2865f, 0.4217f, 0.5923f,
    0.7845f, 0.9884f, 1.2178f, 1.4834f, 1.7742f, 2.083f, 2.3952f, 2.7093f, 3.0401f, 3.395f,
    3.7518f, 4.1038f, 4.4586f, 4.8173f, 5.184f, 5.5635f, 5.9467f, 6.329f, 6.7125f, 7.0974f,
    7.4854f, 7.8807f, 8.2773f, 8.6722f, 9.0706f, 9.4714f, 9.8725f, 10.2786f, 10.6894f, 11.0994f,
    11.5036f, 11.904f, 12.3064f, 12.7188f, 13.1328f, 13.5406f, 13.9423f, 14.3423f, 14.7457f, 15.1566f,
    15.5678f, 15.9736f, 16.3743f, 16.7729f, 17.1733f, 17.5808f, 17.9879f, 18.3903f, 18.7892f, 19.1874f,
    19.5844f, 19.9779f, 20.3697f, 20.7616f, 21.1558f, 21.5513f, 21.9419f, 22.3195f, 22.6952f, 23.0761f,
    23.4619f, 23.8502f, 24.2325f, 24.5968f, 24.9582f, 25.3278f, 25.7045f, 26.084f, 26.4571f, 26.8103f,
    27.1604f, 27.5196f, 27.8861f, 28.2552f, 28.6176f, 28.9603f, 29.3007f, 29.6502f, 30.006f, 30.3641f,
    30.7159f, 31.0487f, 31.3795f, 31.7193f, 32.0641f, 32.4098f, 32.7489f, 33.0719f, 33.3952f, 33.7251f,
    34.0579f, 34.3915f, 34.7202f, 35.0358f, 35.3511f, 35.6697f, 35.9906f, 36.3128f, 36.6318f, 36.9397f,
    37.2462f, 37.5553f, 37.8669f, 38.1791f, 38.4879f, 38.787f, 39.0824f, 39.374f, 39.6561f, 39.9204f,
    40.1695f, 40.3949f, 40.6071f, 40.8132f, 41.0131f, 41.2065f, 41.398f, 41.5897f, 41.7818f, 41.974f,
    42.1626f
};

const float limit[size] = {
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 0.0089f, 0.0213f, 0.0467f, 0.0963f, 0.1452f, 0.203f, 0.3346f, 0.4864f, 0.6659f,
    0.8869f, 1.1059f, 1.3339f, 1.6334f, 1.9493f, 2.2698f, 2.5949f, 2.9203f, 3.2512f, 3.63f,
    4.019f, 4.4029f, 4.7761f, 5.1507f, 5.5295f, 5.9469f, 6.3719f, 6.7879f, 7.1889f, 7.5916f,
    7.9983f, 8.4423f, 8.8934f, 9.3336f, 9.7556f, 10.1796f, 10.6075f, 11.0723f, 11.5437f, 12.0027f,
    12.4413f, 12.8819f, 13.3264f, 13.8084f, 14.2967f, 14.7713f, 15.2254f, 15.6805f, 16.1404f, 16.6426f,
    17.149f, 17.6405f, 18.1129f, 18.5866f, 19.065f, 19.581f, 20.0995f, 20.6079f, 21.1103f, 21.6137f,
    22.1194f, 22.6365f, 23.1534f, 23.6747f, 24.2049f, 24.7349f, 25.2661f, 25.787f, 26.3066f, 26.8444f,
    27.4126f, 27.9762f, 28.5368f, 29.0581f, 29.5805f, 30.132f, 30.7175f, 31.298f, 31.8756f, 32.4122f,
    32.952f, 33.5222f, 34.1098f, 34.6969f, 35.2791f, 35.8252f, 36.3756f, 36.9448f, 37.5227f, 38.1003f,
    38.6752f, 39.2227f, 39.728f, 40.026f, 40.3955f, 40.848f, 41.1433f, 41.3159f, 41.4908f, 41.6856f,
    41.8741f, 42.1135f, 42.2534f, 42.3128f, 42.3851f, 42.5313f, 42.6524f, 42.7717f, 42.8929f, 42.9629f,
    43.0273f, 43.0939f, 43.1605f, 43.2271f, 43.2938f, 43.3384f, 43.3827f, 43.4269f, 43.4712f, 43.5154f,
    43.5598f, 43.5889f, 43.6178f, 43.6467f, 43.6755f, 43.7044f, 43.7333f, 43.7362f, 43.7362f, 43.7362f,
    43.7362f
};

double read (const float* curve, double levelDb) noexcept
{
    const double q = (levelDb + 56.0) * 2.0;
    if (q <= 0.0)
        return curve[0];
    if (q >= size - 1)
        return curve[size - 1];
    const int i = static_cast<int> (q);
    return curve[i] + (static_cast<double> (curve[i + 1]) - curve[i]) * (q - i);
}
} // namespace calibrationtargets

namespace
{
using namespace celldesign;
using namespace cellcalibration;
using celllanes::Doubles;

// e^(-i w), through the engine's own cosine and sine
std::complex<double> unitAt (double w)
{
    return { elementary::cos (w), -elementary::sin (w) };
}

// |z| from its parts' squares (std::abs takes the C library's hypot)
double magnitudeOf (std::complex<double> z)
{
    return std::sqrt (z.real() * z.real() + z.imag() * z.imag());
}

// Product of the magnitudes of the detector's peaking sections at w.
double peakingGainAt (const GainCellParams& params, double rate, double w)
{
    const std::complex<double> z1 = unitAt (w);
    const std::complex<double> z2 = unitAt (2.0 * w);
    double gain = 1.0;
    for (int k = 0; k < 3; ++k)
    {
        const BiquadCoefficients c = peakingSection (params.peakHz[k], params.peakDb[k], params.peakQ[k], rate);
        gain *= magnitudeOf (c.b0 + c.b1 * z1 + c.b2 * z2) / magnitudeOf (1.0 + c.a1 * z1 + c.a2 * z2);
    }
    return gain;
}

// The detector's steady response to a unit sine (without its DC blocker);
// sets sig and the detector peak.
void measureDetector (CalibrationWork& work)
{
    const GainCellParams& p = work.params;
    const double lowCoefficient = lowPassCoefficient (p.detectorLowHz, work.rate);
    const double lowAmount = dbToGain (p.detectorLowGainDb) - 1.0;
    const double highCoefficient = lowPassCoefficient (p.detectorHighHz, work.rate);
    const double highAmount = dbToGain (p.detectorHighGainDb) - 1.0;
    const double peakingGain = peakingGainAt (p, work.rate, work.w);

    const int n = work.n;
    double low = 0.0;
    double high = 0.0;
    double peak = 0.0;
    for (int i = 0; i < 60 * n; ++i)
    {
        const double x = elementary::sin (i * work.w);
        low += (x - low) * lowCoefficient;
        high += (x - high) * highCoefficient;
        if (i >= 59 * n)
        {
            const double y = low * lowAmount + x + (x - high) * highAmount;
            work.sig[static_cast<size_t> (i - 59 * n)] = peakingGain * y;
            peak = std::max (peak, peakingGain * std::fabs (y));
        }
    }
    work.peakDb = 20.0 * elementary::log10 (peak);
}

// Threads that help each path with its independent measurements, besides the
// two paths' own: up to five, the most of them for the limit path, whose
// sweep is about twice the compress path's, but one of two for each path (on
// four cores), as a path without a helper measures its whole sweep on its own
// thread, in the way of its bisection.
int measurementHelpers (int path)
{
    const int cores = static_cast<int> (std::thread::hardware_concurrency());
    const int helpers = std::clamp (cores - 2, 0, 5);
    const int compressHelpers = (helpers * 2 + 2) / 5;
    return path == 1 ? helpers - compressHelpers : compressHelpers;
}

// One path from its sweep to its table, the sweep measured by the path's
// helper threads while the path's own thread bisects.
void sweepAndCalibratePath (CalibrationWork& work, int path, float* table, double& maxErrorDb)
{
    CalibrationSweep sweep (work, path, measurementHelpers (path));
    calibratePath (work, sweep, table, path == 1 ? calibrationtargets::limit : calibrationtargets::compress, maxErrorDb);
}

} // namespace

// The two paths share only the test signal and the detector peak: every entry
// of one table depends on the earlier entries of the same table alone, and the
// steady states are searched from states each step sets itself. So the limit
// path runs on a second thread with its own element while the caller runs the
// compress path, and the tables come out exactly as one after the other.
void GainCell::buildCalibration (double oversampledRate, CellCalibration& result) const
{
    auto compressWork = std::make_unique<CalibrationWork> (params, oversampledRate);
    measureDetector (*compressWork);
    auto limitWork = std::make_unique<CalibrationWork> (params, oversampledRate);
    limitWork->peakDb = compressWork->peakDb;
    limitWork->sig = compressWork->sig;

    double compressErrorDb = 0.0;
    double limitErrorDb = 0.0;
    std::future<void> limitDone = startTask ([&] { sweepAndCalibratePath (*limitWork, 1, result.limitTable, limitErrorDb); });
    sweepAndCalibratePath (*compressWork, 0, result.compressTable, compressErrorDb);
    limitDone.get();

    result.detectorPeakDb = compressWork->peakDb;
    result.maxCalibrationErrorDb = std::max (compressErrorDb, limitErrorDb);
}
