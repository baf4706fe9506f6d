// The bisection of a calibration path's table. Like the rest of the
// calibration it runs in prepare and is large, so this file is optimised in
// every build.
#pragma GCC optimize("O2")

#include "engine/CellCalibrationBisection.h"
#include "engine/ElementaryFunctions.h"
#include "engine/SteadyStateSearch.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace cellcalibration
{
namespace
{
// Whether the table lookup at a drive level reads entry i (or the last entry):
// it reads the two entries around the level.
bool readsEntry (double driveLevel, int i)
{
    const double p = (driveLevel + 56.0) * 2.0;
    return p > 0.0 && p >= i - 1;
}

// The light of sample l of entry i's period, read from a table that holds
// the level tried in entry i (entries above it are never reached). Given the
// sample's light at another level of the entry, a sample that does not read
// the entry keeps it.
CellElement::Light sampleLight (const CalibrationWork& work, const float* table, int i, size_t l,
                                const CellElement::Light* atAnotherLevel)
{
    const double driveLevel = work.levelRow (i)[l];
    if (atAnotherLevel != nullptr && ! readsEntry (driveLevel, i))
        return *atAnotherLevel;
    return work.element.light (lookupDbTable (table, driveLevel, tableSize));
}

// One period of one part of the element, fast or slow, from a given state;
// records the part's state after each sample.
struct PartPeriod
{
    const CellElement::Light* lights = nullptr;
    double* trajectory = nullptr;
    double state = 0.0; // the start, then the end of the period
};

// Nothing to do beside the periods.
struct NothingBeside
{
    void operator() (size_t) const noexcept {}
};

// Periods of the element's parts run side by side, sample by sample in one
// loop, so that the processor overlaps their long dependency chains: several
// of the fast part and at most one of the slow part. Each part charges and
// decays as in the element's own sample (without reservoirs); neither reads
// the other, so each runs on its own. `beside` is called after each sample
// with its index, for work that reads none of the periods: it fills the time
// the samples' chains leave the processor idle.
template <int fastCount, bool withSlow, typename Beside>
void runPartPeriods (const CellElement& element, int n, PartPeriod* fast, PartPeriod& slow, const Beside& beside)
{
    const double decay = element.decayCoefficient;
    double fastStates[fastCount + 1];
    for (int c = 0; c < fastCount; ++c)
        fastStates[c] = fast[c].state;
    double slowState = slow.state;

    for (size_t l = 0; l < static_cast<size_t> (n); ++l)
    {
        for (int c = 0; c < fastCount; ++c)
        {
            const CellElement::Light& lit = fast[c].lights[l];
            double state = fastStates[c];
            if (lit.reachable > state)
                state = element.fastAfterCharge (state, lit.reachableDb);
            state -= state * decay;
            if (state < 1e-10)
                state = 0.0;
            fast[c].trajectory[l] = state;
            fastStates[c] = state;
        }
        if (withSlow)
        {
            slowState = element.slowAfterCharge (slowState, slow.lights[l].excess);
            slowState -= slowState * decay;
            if (slowState < 1e-10)
                slowState = 0.0;
            slow.trajectory[l] = slowState;
        }
        beside (l);
    }
    for (int c = 0; c < fastCount; ++c)
        fast[c].state = fastStates[c];
    slow.state = slowState;
}

template <bool withSlow, typename Beside = NothingBeside>
void runPartPeriods (const CalibrationWork& work, PartPeriod* fast, int fastCount, PartPeriod& slow,
                     const Beside& beside = {})
{
    switch (fastCount)
    {
        case 0: runPartPeriods<0, withSlow> (work.element, work.n, fast, slow, beside); break;
        case 1: runPartPeriods<1, withSlow> (work.element, work.n, fast, slow, beside); break;
        case 2: runPartPeriods<2, withSlow> (work.element, work.n, fast, slow, beside); break;
        default: runPartPeriods<3, withSlow> (work.element, work.n, fast, slow, beside); break;
    }
}

struct WarmStart
{
    double fast = 0.0;
    double slow = 0.0;
    int fastIterations = 0; // what the last fast search took, most often what the next one takes
};

// Gain reduction in dB of the test sine under the conductance of one period
// (both parts in their steady state).
double achievedReduction (const CalibrationWork& work, const BisectionPoint& point)
{
    double sum = 0.0;
    for (size_t l = 0; l < static_cast<size_t> (work.n); ++l)
        sum += work.sineWeight[l] / (1.0 + (point.fastTrajectory[l] + point.slowTrajectory[l]));
    return -20.0 * elementary::log10 ((1.0 / work.n) * sum);
}

constexpr int fullSteps = 16;
constexpr double fullBracketDb = 32.0;

// A bracket of the full bisection: where it stands after `depth` steps, its
// ends as EntryBisection::moveOn sets them, and whether they are still the
// full bracket's.
struct Bracket
{
    double bottom = 0.0, top = 0.0;
    int depth = 0;
    bool atFullBottom = true, atFullTop = true;
};

// The bracket at `depth` that holds `level`, of the full bracket from `fullBottom`.
Bracket bracketHolding (double fullBottom, double level, int depth)
{
    Bracket bracket { fullBottom, fullBottom + fullBracketDb, depth, true, true };
    for (int k = 0; k < depth; ++k)
    {
        const double tried = static_cast<float> ((bracket.bottom + bracket.top) / 2.0);
        if (level > tried)
        {
            bracket.bottom = tried;
            bracket.atFullBottom = false;
        }
        else
        {
            bracket.top = tried;
            bracket.atFullTop = false;
        }
    }
    return bracket;
}

// Bisects the light level of entry i until the element's steady response to
// the entry's drive levels gives the target reduction. Each step searches the
// fast part's and the slow part's steady state; the element's final period is
// the two parts' last periods added. Returns |achieved - target|.
//
// The full bracket reaches 32 dB above the previous entry, in 16 steps. A
// bisection may start in a narrower bracket, where the full one stands after
// some of its steps, and take the steps that remain: it tries the levels the
// full one would try from there (see holds()).
//
// The steps form one chain: each starts its searches from the previous step's
// results. To shorten it, while the fast search checks an extrapolated state
// (most often its result), the first period of both possible next steps runs
// beside the check from that state; once the step has decided, the search of
// the chosen next step carries on from it, and the other is dropped. Every
// period that counts runs exactly as it would one after the other. The lights
// of both possible next steps are worked out beside the step's first period.
class EntryBisection
{
public:
    EntryBisection (CalibrationWork& work, float* table, int i, double target, WarmStart& warm, const Bracket& bracket)
        : work (work), table (table), i (i), target (target), warm (warm), bracket (bracket),
          steps (fullSteps - bracket.depth), lo (bracket.bottom), hi (bracket.top)
    {
    }

    // Whether the level found is the one the full bisection finds: where the
    // bracket's top lies below the full one's, a step must have lowered the
    // top (else the steady response may fall short at the top as well), and
    // where its bottom lies above the previous entry, a step must have raised
    // the bottom.
    bool holds() const { return (bracket.atFullTop || loweredOnce) && (bracket.atFullBottom || raisedOnce); }

    double run()
    {
        BisectionPoint& point = work.bisectionPoints[0];
        point.setLevel (lo, hi);
        table[i] = point.entry;
        for (size_t l = 0; l < static_cast<size_t> (work.n); ++l)
            point.lights[l] = sampleLight (work, table, i, l, nullptr);
        fastSearch = SteadyStateSearch (warm.fast, point.ceiling);

        double achieved = 0.0;
        for (int step = 0; step < steps; ++step)
        {
            searchSteadyStates (step + 1 < steps);
            achieved = achievedReduction (work, current());
            if (step + 1 < steps)
                moveOn (target > achieved);
        }
        return std::fabs (achieved - target);
    }

private:
    BisectionPoint& current() { return work.bisectionPoints[0]; }
    BisectionPoint& candidate (int k) { return work.bisectionPoints[1 + k]; }

    // Candidate 0 raises the level (target above the achieved reduction),
    // candidate 1 lowers it. Sets their levels and tables; their lights follow
    // sample by sample (candidateLights).
    void placeCandidates()
    {
        const BisectionPoint& point = current();
        for (int k = 0; k < 2; ++k)
        {
            BisectionPoint& next = candidate (k);
            next.setLevel (k == 0 ? point.entry : lo, k == 0 ? hi : point.entry);
            std::copy (table, table + tableSize, next.table.begin());
            next.table[i] = next.entry;
        }
    }

    // Sample l's light at both candidates' levels.
    void candidateLights (size_t l)
    {
        const CellElement::Light& atCurrentLevel = current().lights[l];
        for (int k = 0; k < 2; ++k)
        {
            BisectionPoint& next = candidate (k);
            next.lights[l] = sampleLight (work, next.table.data(), i, l, &atCurrentLevel);
        }
    }

    void prepareCandidates()
    {
        for (size_t l = 0; l < static_cast<size_t> (work.n); ++l)
            candidateLights (l);
        candidatesPrepared = true;
    }

    // Runs the step's searches to their ends and leaves each part's period at
    // its steady state in the current point; the fast search may already have
    // run periods while the previous step decided.
    void searchSteadyStates (bool speculate)
    {
        BisectionPoint& point = current();
        const bool withSlow = work.element.inverseSaturation > 0.0;
        SteadyStateSearch slowSearch (warm.slow, point.ceiling);
        candidatesPrepared = false;
        speculated = false;
        if (speculate)
            placeCandidates();

        while (! fastSearch.done() || (withSlow && ! slowSearch.done()))
        {
            PartPeriod fast[3];
            int fastCount = 0;
            const bool ahead = speculate && ! fastSearch.done() && fastSearch.checksAfter (std::max (1, warm.fastIterations));
            if (! fastSearch.done())
            {
                point.fastStart = fastSearch.nextStart();
                fast[fastCount++] = { point.lights.data(), point.fastTrajectory.data(), point.fastStart };
            }
            if (ahead)
            {
                if (! candidatesPrepared)
                    prepareCandidates();
                for (int k = 0; k < 2; ++k)
                {
                    BisectionPoint& next = candidate (k);
                    nextSearch[k] = SteadyStateSearch (fastSearch.result(), next.ceiling);
                    next.fastStart = nextSearch[k].nextStart();
                    fast[fastCount++] = { next.lights.data(), next.fastTrajectory.data(), next.fastStart };
                }
            }
            PartPeriod slow;
            const bool slowRuns = withSlow && ! slowSearch.done();
            if (slowRuns)
            {
                point.slowStart = slowSearch.nextStart();
                slow = { point.lights.data(), point.slowTrajectory.data(), point.slowStart };
            }
            const auto runPeriods = [&] (const auto& beside) {
                if (slowRuns)
                    runPartPeriods<true> (work, fast, fastCount, slow, beside);
                else
                    runPartPeriods<false> (work, fast, fastCount, slow, beside);
            };
            if (speculate && ! candidatesPrepared)
            {
                runPeriods ([this] (size_t l) { candidateLights (l); });
                candidatesPrepared = true;
            }
            else
                runPeriods (NothingBeside {});
            if (slowRuns)
                slowSearch.periodEnded (slow.state);

            if (! fastSearch.done())
                fastSearch.periodEnded (fast[0].state);
            speculated = ahead && fastSearch.done();
            if (speculated)
                for (int k = 0; k < 2; ++k)
                    nextEnd[k] = fast[1 + k].state;
        }
        if (speculate && ! candidatesPrepared)
            prepareCandidates();

        const double fastState = fastSearch.result();
        const double slowState = withSlow ? slowSearch.result() : 0.0;
        settlePeriods (point, fastState, slowState);
        warm.fast = fastState;
        warm.fastIterations = fastSearch.iterations();
        if (withSlow)
            warm.slow = slowState;
    }

    // Makes each part's recorded period the one from its steady state (a
    // search that ran out of iterations ends on a state it has not run from).
    void settlePeriods (BisectionPoint& point, double fastState, double slowState)
    {
        const bool fastRan = point.fastStart == fastState;
        const bool slowRan = point.slowStart == slowState;
        PartPeriod fast { point.lights.data(), point.fastTrajectory.data(), fastState };
        PartPeriod slow { point.lights.data(), point.slowTrajectory.data(), slowState };
        if (! slowRan)
            runPartPeriods<true> (work, &fast, fastRan ? 0 : 1, slow);
        else if (! fastRan)
            runPartPeriods<false> (work, &fast, 1, slow);
        point.fastStart = fastState;
        point.slowStart = slowState;
    }

    // The chosen candidate becomes the current point, with its search carried
    // on if its first period has run.
    void moveOn (bool raise)
    {
        if (raise)
        {
            lo = current().entry;
            raisedOnce = true;
        }
        else
        {
            hi = current().entry;
            loweredOnce = true;
        }

        const int k = raise ? 0 : 1;
        std::swap (work.bisectionPoints[0], work.bisectionPoints[1 + k]);
        if (speculated)
        {
            fastSearch = nextSearch[k];
            fastSearch.periodEnded (nextEnd[k]);
        }
        else
            fastSearch = SteadyStateSearch (warm.fast, current().ceiling);
        table[i] = current().entry;
    }

    CalibrationWork& work;
    float* const table;
    const int i;
    const double target;
    WarmStart& warm;
    const Bracket bracket;
    const int steps;
    double lo, hi;
    bool loweredOnce = false;
    bool raisedOnce = false;

    SteadyStateSearch fastSearch;
    SteadyStateSearch nextSearch[2];
    double nextEnd[2] {};
    bool candidatesPrepared = false; // both candidates' lights are worked out
    bool speculated = false; // the chosen next step's first period has run
};

// The brackets an entry is bisected in, the first that holds giving it: the
// bracket 0.5 or 1 dB wide (at depth 6 or 5) that holds the level the
// previous entry's rise points to, give or take guessMarginDb, where there is
// one; the bracket 2 dB above the previous entry; the full bracket.
// Neighbouring entries lie 0.5 dB of drive level apart, and their light levels
// rose by at most 1.54 dB at every rate checked from 32 kHz (a host at 8 kHz)
// to 1000 kHz oversampled (1.73 dB at 20 kHz, 2.44 dB at 12 kHz), changing
// little from one entry to the next.
constexpr double guessMarginDb = 0.1;

int bracketsToTry (const float* table, int i, Bracket (&brackets)[3])
{
    const double fullBottom = i == 0 ? 0.0 : table[i - 1];
    int count = 0;
    if (i >= 2 && table[i - 2] > 0.0f)
    {
        const double guess = fullBottom + (static_cast<double> (table[i - 1]) - table[i - 2]);
        for (int depth : { 6, 5 })
        {
            const Bracket below = bracketHolding (fullBottom, guess - guessMarginDb, depth);
            if (below.bottom == bracketHolding (fullBottom, guess + guessMarginDb, depth).bottom)
            {
                brackets[count++] = below;
                break;
            }
        }
    }
    brackets[count++] = bracketHolding (fullBottom, fullBottom, 4);
    brackets[count++] = bracketHolding (fullBottom, fullBottom, 0);
    return count;
}
} // namespace

// Each entry is bisected in its brackets in turn, each time from the warm
// starts it began with, until one holds. Where a bracket holds, the achieved
// reduction at every level the full bisection tried before reaching it lies
// on the same side of the target as at a level the bracket's bisection tried
// on the same side of it (the steady reduction rises with the light level),
// so the full bisection reaches the bracket and then tries the same levels,
// and finds the same entry. Its steady states start from other warm starts,
// though, so they may differ in their last bits, within the searches'
// tolerance (1e-9 of the state): a decision could only turn where the
// achieved reduction lay that close to the target, and the largest miss (the
// diagnostic, never read by processing) moves in its last bits.
void calibratePath (CalibrationWork& work, CalibrationSweep& sweep, float* table, const float* curve, double& maxErrorDb)
{
    WarmStart warm;
    for (int i = 0; i < tableSize; ++i)
    {
        sweep.awaitEntry (i, false);
        const double target = calibrationtargets::read (curve, work.inputLevel[i]);
        if (target <= 0.0)
        {
            table[i] = 0.0f;
            continue;
        }
        sweep.awaitEntry (i, true);
        const WarmStart entryStart = warm;
        Bracket brackets[3];
        const int count = bracketsToTry (table, i, brackets);
        double errorDb = 0.0;
        for (int k = 0; k < count; ++k)
        {
            warm = entryStart;
            EntryBisection bisection (work, table, i, target, warm, brackets[k]);
            errorDb = bisection.run();
            if (bisection.holds())
                break;
        }
        maxErrorDb = std::max (maxErrorDb, errorDb);
    }
}
} // namespace cellcalibration
