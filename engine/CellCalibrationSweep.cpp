// The measurements of a calibration path. Like the rest of the calibration
// they run in prepare and are large, so this file is optimised in every build.
#pragma GCC optimize("O2")

#include "engine/CellCalibrationSweep.h"

#include "engine/ElementaryFunctions.h"

#include <algorithm>
#include <cmath>

namespace cellcalibration
{
namespace
{
using namespace celldesign;
using celllanes::Doubles;

const float topLevel = (tableSize + 1) * 0.5f - 56.0f;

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

// The side chain's inverse and drive filter over `periods` test periods from
// the knee's outputs, each pair of levels in its lanes; the last period's
// levels of the inverse's output into magnitudes and their drive filter's
// outputs into terms. The drive filter's orders are lowOrder and highOrder,
// or the drive term's where they are 0: the usual ones are constants of the
// loop, so that its stages are unrolled (the same operations in the same
// order).
template <int lowOrder, int highOrder>
void runSideChain (const CalibrationWork& work, const DriveTerm& driveTerm, const std::vector<Doubles>& knee, int periods,
                   std::vector<Doubles>& magnitudes, std::vector<Doubles>& terms)
{
    const int low = lowOrder > 0 ? lowOrder : driveTerm.lowOrder;
    const int high = highOrder > 0 ? highOrder : driveTerm.highOrder;
    const double coefficient = work.emphasisCoefficient;
    const double keep = 1.0 - coefficient;
    const double inverseFeedback = work.inverseFeedback;
    const double inverseDenominator = work.inverseDenominator;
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
                const Doubles y = (v[p] - inverseFeedback * inverse[p]) / inverseDenominator;
                inverse[p] = keep * inverse[p] + coefficient * y;
                const Doubles filtered = drive[p].process (y, driveTerm.lowCoefficient, driveTerm.highCoefficient, low, high);
                if (last)
                {
                    magnitudes[static_cast<size_t> (l * pairs + p)] = celllanes::magnitude (y);
                    terms[static_cast<size_t> (l * pairs + p)] = filtered;
                }
            }
        }
    }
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

    if (driveTerm.lowOrder == 2 && driveTerm.highOrder == 2)
        runSideChain<2, 2> (work, driveTerm, knee, periods, magnitudes, terms);
    else
        runSideChain<0, 0> (work, driveTerm, knee, periods, magnitudes, terms);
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
            const double level = 20.0 * elementary::log10 (std::max (1e-300, levels[j])) - work.peakDb;
            if (records != nullptr && b < count)
                records[b][l] = level;
            largest[b] = std::max (largest[b], level);
        }
    }
    for (int b = 0; b < count; ++b)
        peaks[b] = largest[b];
}

int groupsOf (int count)
{
    return (count + lanes - 1) / lanes;
}
} // namespace

CalibrationSweep::CalibrationSweep (CalibrationWork& w, int path, int helperCount)
    : work (w), stepGroupDone (static_cast<size_t> (groupsOf (maxSteps))), entryGroupDone (static_cast<size_t> (groupsOf (tableSize)))
{
    setPathConstants (work, path);
    applyCalibrationFilter (work);
    work.sweepInput.resize (maxSteps);
    work.sweepPeak.resize (maxSteps);
    for (int k = 0; k < maxSteps; ++k)
        work.sweepInput[static_cast<size_t> (k)] = -57.0 + 0.25 * k;

    for (int t = 0; t < helperCount; ++t)
        helpers.push_back (startTask ([this] { help(); }));
}

CalibrationSweep::~CalibrationSweep()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        stopping = true;
    }
    progress.notify_all();
    for (std::future<void>& helper : helpers)
        helper.get();
}

// Entries' levels first, as soon as the inversion has reached all of a group:
// the bisection waits for them. Sweep steps beyond the first one known above
// the top are not needed.
CalibrationSweep::Task CalibrationSweep::takeTask()
{
    const int entryGroups = static_cast<int> (entryGroupDone.size());
    if (nextEntryGroup < entryGroups && invertedEntries >= std::min (tableSize, (nextEntryGroup + 1) * lanes))
        return { Task::entryLevels, nextEntryGroup++ };
    if (keptSteps == 0 && nextStepGroup * lanes < firstAbove)
        return { Task::sweepSteps, nextStepGroup++ };
    return {};
}

void CalibrationSweep::measure (const Task& task)
{
    const int first = task.group * lanes;
    if (task.kind == Task::sweepSteps)
    {
        const int count = std::min (lanes, maxSteps - first);
        measureCalibrationLevel (work, work.sweepInput.data() + first, count, nullptr, 12, work.sweepPeak.data() + first);
        return;
    }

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

void CalibrationSweep::finish (const Task& task)
{
    if (task.kind == Task::entryLevels)
    {
        entryGroupDone[static_cast<size_t> (task.group)] = 1;
        return;
    }

    stepGroupDone[static_cast<size_t> (task.group)] = 1;
    const int first = task.group * lanes;
    for (int k = first; k < std::min (first + lanes, maxSteps); ++k)
        if (work.sweepPeak[static_cast<size_t> (k)] > topLevel)
            firstAbove = std::min (firstAbove, k);
    while (sweptSteps < maxSteps && stepGroupDone[static_cast<size_t> (sweptSteps / lanes)] != 0)
        sweptSteps = std::min (sweptSteps + lanes, maxSteps);
    if (sweptSteps > firstAbove || sweptSteps == maxSteps)
        keptSteps = std::min (firstAbove + 1, maxSteps);
    invertKnownSteps();
}

// The input level of each entry: the first step (from the second on) whose
// drive level reaches the entry's, and the interpolation towards it from the
// step before. The entries' levels rise, so each one's step is at or after the
// previous entry's. While the sweep is incomplete an entry waits for a step
// that reaches it; once complete the inversion reads the kept steps only (the
// last one for an entry that none reaches).
void CalibrationSweep::invertKnownSteps()
{
    const std::vector<double>& input = work.sweepInput;
    const std::vector<double>& peak = work.sweepPeak;
    const bool complete = keptSteps > 0;
    const auto count = static_cast<size_t> (complete ? keptSteps : sweptSteps);
    auto j = static_cast<size_t> (crossing);
    for (; invertedEntries < tableSize; ++invertedEntries)
    {
        const float entryLevel = static_cast<float> (invertedEntries) * 0.5f - 56.0f;
        if (complete)
            while (j + 1 < count && entryLevel > peak[j])
                ++j;
        else
        {
            while (j < count && entryLevel > peak[j])
                ++j;
            if (j >= count)
                break;
        }
        double u = 0.0;
        if (j < count && peak[j] > peak[j - 1])
            u = std::clamp ((entryLevel - peak[j - 1]) / (peak[j] - peak[j - 1]), 0.0, 1.0);
        work.inputLevel[invertedEntries] = input[j - 1] + 0.25 * u;
    }
    crossing = static_cast<int> (j);
}

bool CalibrationSweep::helpOnce (std::unique_lock<std::mutex>& hold)
{
    if (failure)
        std::rethrow_exception (failure);
    const Task task = takeTask();
    if (task.kind == Task::none)
    {
        if (nextEntryGroup == static_cast<int> (entryGroupDone.size()))
            return false;
        progress.wait (hold);
        return true;
    }

    hold.unlock();
    try
    {
        measure (task);
    }
    catch (...)
    {
        hold.lock();
        failure = std::current_exception();
        progress.notify_all();
        throw;
    }
    hold.lock();
    finish (task);
    progress.notify_all();
    return true;
}

void CalibrationSweep::awaitEntry (int i, bool withLevels)
{
    std::unique_lock<std::mutex> hold (lock);
    while (! (invertedEntries > i && (! withLevels || entryGroupDone[static_cast<size_t> (i / lanes)] != 0)))
        if (! helpOnce (hold))
            progress.wait (hold);
}

// A helper measures until everything is taken or the path no longer waits; a
// failed measurement is rethrown to the path's thread.
void CalibrationSweep::help()
{
    std::unique_lock<std::mutex> hold (lock);
    try
    {
        while (! stopping && helpOnce (hold))
        {
        }
    }
    catch (...)
    {
    }
}
} // namespace cellcalibration
