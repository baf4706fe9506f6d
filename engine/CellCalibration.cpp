// Calibration of the gain cell's two side-chain paths: for each drive level the
// light level at which a steady test sine receives the target gain reduction.
//
// The work runs in prepare and is large (tens of thousands of periods of the
// side chain and of the element), so this file is optimised in every build.
#pragma GCC optimize("O2")

#include "engine/CellCalibration.h"
#include "engine/CellCalibrationBisection.h"
#include "engine/CellCalibrationWork.h"
#include "engine/CellDesign.h"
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

// Product of the magnitudes of the detector's peaking sections at w.
double peakingGainAt (const GainCellParams& params, double rate, double w)
{
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = std::polar (1.0, -2.0 * w);
    double gain = 1.0;
    for (int k = 0; k < 3; ++k)
    {
        const BiquadCoefficients c = peakingSection (params.peakHz[k], params.peakDb[k], params.peakQ[k], rate);
        gain *= std::abs (c.b0 + c.b1 * z1 + c.b2 * z2) / std::abs (1.0 + c.a1 * z1 + c.a2 * z2);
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
        const double x = std::sin (i * work.w);
        low += (x - low) * lowCoefficient;
        high += (x - high) * highCoefficient;
        if (i >= 59 * n)
        {
            const double y = low * lowAmount + x + (x - high) * highAmount;
            work.sig[static_cast<size_t> (i - 59 * n)] = peakingGain * y;
            peak = std::max (peak, peakingGain * std::fabs (y));
        }
    }
    work.peakDb = 20.0 * std::log10 (peak);
}

void setPathConstants (CalibrationWork& work, int path)
{
    const GainCellParams& p = work.params;
    const bool limit = path == 1;
    const double threshold = dbToGain ((limit ? p.limitThresholdDb : p.compressThresholdDb) + work.peakDb);
    work.knee = kneeFor (threshold, limit ? p.limitRatio : p.compressRatio, p.kneePower);
    work.emphasisCoefficient = lowPassCoefficient (limit ? p.limitEmphasisHz : p.compressEmphasisHz, work.rate);
    work.emphasisAmount = dbToGain (limit ? p.limitEmphasisDb : p.compressEmphasisDb) - 1.0;
    work.inverseFeedback = (1.0 - work.emphasisCoefficient) * work.emphasisAmount;
    work.inverseDenominator = 1.0 + work.emphasisCoefficient * work.emphasisAmount;
}

// The path's emphasis of the test period in its periodic steady state.
void applyCalibrationFilter (CalibrationWork& work)
{
    double state = 0.0;
    for (int pass = 0; pass < 40; ++pass)
    {
        for (int l = 0; l < work.n; ++l)
        {
            const double x = work.sig[static_cast<size_t> (l)];
            state += (x - state) * work.emphasisCoefficient;
            if (pass == 39)
                work.out[static_cast<size_t> (l)] = state * work.emphasisAmount + x;
        }
    }
}

// The input level of every table entry, by linear interpolation in the sweep.
void invertSweep (CalibrationWork& work)
{
    const std::vector<double>& input = work.sweepInput;
    const std::vector<double>& peak = work.sweepPeak;
    const size_t count = peak.size();
    for (int i = 0; i < tableSize; ++i)
    {
        const float entryLevel = static_cast<float> (i) * 0.5f - 56.0f;
        size_t j = 1;
        while (j + 1 < count && entryLevel > peak[j])
            ++j;
        double u = 0.0;
        if (j < count && peak[j] > peak[j - 1])
            u = std::clamp ((entryLevel - peak[j - 1]) / (peak[j] - peak[j - 1]), 0.0, 1.0);
        work.inputLevel[i] = input[j - 1] + 0.25 * u;
    }
}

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

// Threads that help each path with its independent measurements, besides the
// two paths' own: up to five, three fifths of them for the limit path, whose
// sweep is about twice the compress path's.
int measurementHelpers (int path)
{
    const int cores = static_cast<int> (std::thread::hardware_concurrency());
    const int helpers = std::clamp (cores - 2, 0, 5);
    const int limitHelpers = (helpers * 3 + 4) / 5;
    return path == 1 ? limitHelpers : helpers - limitHelpers;
}

// Runs work (a loop that takes its items from a shared counter until none is
// left) on the calling thread and on `helpers` more, and waits for all of them.
template <typename Work>
void runShared (int helpers, const Work& work)
{
    std::vector<std::future<void>> started;
    for (int t = 0; t < helpers; ++t)
        started.push_back (startTask ([&work] { work(); }));
    work();
    for (std::future<void>& helper : started)
        helper.get();
}

// Input levels measured side by side, in pairs of lanes: their side chains are
// independent, so running a few together lets the processor overlap their
// long dependency chains. Each lane performs exactly the operations of a
// measurement of its own, in the same order.
constexpr int lanes = 8;
constexpr int pairs = lanes / static_cast<int> (Doubles::size);

// The knee's output of every sample of the test period, per pair of levels.
// The knee reads neither the inverse nor the drive filter, so one period of it
// serves every period the side chain runs.
std::vector<Doubles> kneeOutputs (const CalibrationWork& work, const Doubles* amplitude)
{
    std::vector<Doubles> outputs (static_cast<size_t> (work.n * pairs));
    std::vector<Doubles> gains (static_cast<size_t> (pairs));
    std::vector<celllanes::DoubleMask> passes (static_cast<size_t> (pairs));
    for (int l = 0; l < work.n; ++l)
    {
        Doubles* x = outputs.data() + l * pairs;
        for (int p = 0; p < pairs; ++p)
        {
            x[p] = amplitude[p] * work.out[static_cast<size_t> (l)];
            const Doubles u = celllanes::magnitude (x[p]) * work.knee.scale;
            passes[static_cast<size_t> (p)] = u < Doubles (1e-12);
            gains[static_cast<size_t> (p)] = work.knee.powerBase (u);
        }
        celllanes::fastPow (gains.data(), work.knee.exponent, gains.data(), pairs);
        for (int p = 0; p < pairs; ++p)
            x[p] *= xsimd::select (passes[static_cast<size_t> (p)], Doubles (1.0), gains[static_cast<size_t> (p)]);
    }
    return outputs;
}

// Runs the side chain over `periods` test periods at each of `count` (1 to
// lanes) input levels and stores, per level, the largest drive level (dB re
// the detector peak) of the last period in peaks, and that period's levels in
// records[b] when records is given. With no period at all the peak is -1e300.
// Only the last period's drive term is raised: nothing feeds back from it.
void measureCalibrationLevel (const CalibrationWork& work, const double* levelDb, int count, double* const* records,
                              int periods, double* peaks)
{
    const DriveTerm driveTerm (work.params, work.rate, work.peakDb);
    const double coefficient = work.emphasisCoefficient;
    const double keep = 1.0 - coefficient;

    alignas (16) double amplitudes[lanes];
    for (int b = 0; b < lanes; ++b)
        amplitudes[b] = dbToGain (levelDb[std::min (b, count - 1)]);
    Doubles amplitude[pairs];
    for (int p = 0; p < pairs; ++p)
        amplitude[p] = Doubles::load_aligned (amplitudes + p * Doubles::size);

    const std::vector<Doubles> knee = kneeOutputs (work, amplitude);
    const auto lastSize = static_cast<size_t> (periods > 0 ? work.n * pairs : 0);
    std::vector<Doubles> magnitudes (lastSize);
    std::vector<Doubles> terms (lastSize);

    Doubles inverse[pairs] {};
    BasicDriveFilter<Doubles> drive[pairs];
    for (int pass = 0; pass < periods; ++pass)
    {
        const bool last = pass == periods - 1;
        for (int l = 0; l < work.n; ++l)
        {
            const Doubles* v = knee.data() + l * pairs;
            for (int p = 0; p < pairs; ++p)
            {
                const Doubles y = (v[p] - work.inverseFeedback * inverse[p]) / work.inverseDenominator;
                inverse[p] = keep * inverse[p] + coefficient * y;
                const Doubles filtered = drive[p].process (y, driveTerm.lowCoefficient, driveTerm.highCoefficient,
                                                           driveTerm.lowOrder, driveTerm.highOrder);
                if (last)
                {
                    magnitudes[static_cast<size_t> (l * pairs + p)] = celllanes::magnitude (y);
                    terms[static_cast<size_t> (l * pairs + p)] = filtered;
                }
            }
        }
    }
    if (lastSize > 0)
        celllanes::fastPow (terms.data(), work.params.driveTermExponent, terms.data(), static_cast<int> (lastSize));

    double largest[lanes];
    std::fill (largest, largest + lanes, -1e300);
    for (size_t i = 0; i < lastSize; ++i)
    {
        alignas (16) double levels[Doubles::size];
        (magnitudes[i] + driveTerm.scale * terms[i]).store_aligned (levels);
        const int l = static_cast<int> (i) / pairs;
        const int first = static_cast<int> (i) % pairs * static_cast<int> (Doubles::size);
        for (int j = 0; j < static_cast<int> (Doubles::size); ++j)
        {
            const int b = first + j;
            const double level = 20.0 * std::log10 (std::max (1e-300, levels[j])) - work.peakDb;
            if (records != nullptr && b < count)
                records[b][l] = level;
            largest[b] = std::max (largest[b], level);
        }
    }
    for (int b = 0; b < count; ++b)
        peaks[b] = largest[b];
}

// Each entry's period of drive levels at its input level, limited to the
// entry's own level; groups of entries are shared among the path's threads.
void recordEntryLevels (CalibrationWork& work, int helpers)
{
    std::atomic<int> nextGroup { 0 };
    runShared (helpers, [&work, &nextGroup] {
        for (int first = nextGroup++ * lanes; first < tableSize; first = nextGroup++ * lanes)
        {
            const int count = std::min (lanes, tableSize - first);
            double* rows[lanes] {};
            double peaks[lanes];
            for (int b = 0; b < count; ++b)
                rows[b] = work.levelRow (first + b);
            measureCalibrationLevel (work, work.inputLevel + first, count, rows, 30, peaks);

            for (int b = 0; b < count; ++b)
            {
                const double entryLevel = static_cast<double> (static_cast<float> (first + b) * 0.5f - 56.0f);
                for (int l = 0; l < work.n; ++l)
                    rows[b][l] = std::min (rows[b][l], entryLevel);
            }
        }
    });
}

// Lowers `first` to index unless it already is at or below it.
void lowerTo (std::atomic<int>& first, int index)
{
    int current = first.load();
    while (index < current && ! first.compare_exchange_weak (current, index))
    {
    }
}

// Sweeps the input level up in 0.25 dB steps from -57 dB until the drive level
// passes the top of the table, then inverts the sweep: the input level of every
// table entry, and its period of drive levels, each limited to the entry's own
// level. The steps are independent, so the path's threads measure groups of
// them ahead until the first step above the top is known; the lists keep the
// steps up to that one.
void sweepCalibrationLevels (CalibrationWork& work, int path, int helpers)
{
    setPathConstants (work, path);
    applyCalibrationFilter (work);

    const float topLevel = (tableSize + 1) * 0.5f - 56.0f;
    constexpr int maxSteps = 2400; // 600 dB of input range
    work.sweepInput.resize (maxSteps);
    work.sweepPeak.resize (maxSteps);
    for (int k = 0; k < maxSteps; ++k)
        work.sweepInput[static_cast<size_t> (k)] = -57.0 + 0.25 * k;

    std::atomic<int> nextGroup { 0 };
    std::atomic<int> firstAbove { maxSteps };
    runShared (helpers, [&] {
        for (int first = nextGroup++ * lanes; first < std::min (firstAbove.load(), maxSteps); first = nextGroup++ * lanes)
        {
            const int count = std::min (lanes, maxSteps - first);
            double* peaks = work.sweepPeak.data() + first;
            measureCalibrationLevel (work, work.sweepInput.data() + first, count, nullptr, 12, peaks);
            for (int b = 0; b < count; ++b)
                if (peaks[b] > topLevel)
                    lowerTo (firstAbove, first + b);
        }
    });

    const auto kept = static_cast<size_t> (std::min (firstAbove.load() + 1, maxSteps));
    work.sweepInput.resize (kept);
    work.sweepPeak.resize (kept);
    invertSweep (work);
    recordEntryLevels (work, helpers);
}

// One path from its sweep to its table, with the path's helper threads.
void sweepAndCalibratePath (CalibrationWork& work, int path, float* table, double& maxErrorDb)
{
    sweepCalibrationLevels (work, path, measurementHelpers (path));
    calibratePath (work, table, path == 1 ? calibrationtargets::limit : calibrationtargets::compress, maxErrorDb);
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
