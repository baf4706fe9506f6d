// The bisection of a calibration path's table. Like the rest of the
// calibration it runs in prepare and is large, so this file is optimised in
// every build.
#pragma GCC optimize("O2")

#include "engine/CellCalibrationBisection.h"
#include "engine/ElementaryFunctions.h"
#include "engine/LightTerms.h"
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

// The lights of two samples of entry i's period, each read from its own
// table, which holds the level tried in entry i (entries above it are never
// reached): both in the lanes of a pair, each lane giving CellElement::light's
// bits.
void sampleLights (const CalibrationWork& work, const float* const (&tables)[2], int i, const size_t (&samples)[2],
                   CellElement::Light* const (&lights)[2])
{
    const elementary::Pair lightDb { lookupDbTable (tables[0], work.levelRow (i)[samples[0]], tableSize),
                                     lookupDbTable (tables[1], work.levelRow (i)[samples[1]], tableSize) };
    elementary::Pair excess, reachable, reachableDb;
    lightterms::terms (lightDb, work.element.inverseSaturation, excess, reachable, reachableDb);
    for (int e = 0; e < 2; ++e)
        *lights[e] = { excess[e], reachable[e], reachableDb[e] };
}

// One period of one part of the element, fast or slow, from a given state;
// records the part's state after each sample.
struct PartPeriod
{
    const CellElement::Light* lights = nullptr;
    double* trajectory = nullptr;
    double state = 0.0; // the start, then the end of the period
};

// The periods of one call of runPartPeriods, by part.
struct PartPeriods
{
    static constexpr int most = 3; // a point's and both candidates'

    PartPeriod periods[partCount][most];
    int counts[partCount] {};

    void add (Part part, const PartPeriod& period) { periods[part][counts[part]++] = period; }
};

// Nothing to do beside the periods.
struct NothingBeside
{
    void operator() (size_t) const noexcept {}
};

// One fast period's sample l from state: charging where the light reaches
// beyond it, then the decay.
[[gnu::always_inline]] inline double fastSample (const CellElement& element, const PartPeriod& period, size_t l, double state)
{
    const CellElement::Light& lit = period.lights[l];
    if (lit.reachable > state)
        state = element.fastAfterCharge (state, lit.reachableDb);
    state -= state * element.decayCoefficient;
    return state < 1e-10 ? 0.0 : state;
}

// Two fast periods' sample l in the lanes of a pair, lane e as fastSample
// gives period e's.
[[gnu::always_inline]] inline elementary::Pair fastSamples (const CellElement& element, const PartPeriod* periods, size_t l,
                                                        elementary::Pair states)
{
    using elementary::Pair;
    const CellElement::Light& first = periods[0].lights[l];
    const CellElement::Light& second = periods[1].lights[l];
    const auto charges = Pair { first.reachable, second.reachable } > states;
    if (charges[0] != 0 || charges[1] != 0)
        states = charges ? element.fastAfterCharge (states, Pair { first.reachableDb, second.reachableDb }) : states;
    states -= states * element.decayCoefficient;
    return states < 1e-10 ? Pair {} : states;
}

// Periods of the element's parts run side by side, sample by sample in one
// loop, so that the processor overlaps their long dependency chains: up to
// three of each part, the fast ones two by two in the lanes of a pair, as
// their charging steps are long and the lanes cost no more than one. Each
// part charges and decays as in the element's own sample (without
// reservoirs); neither reads the other, so each runs on its own. `beside` is
// called after each sample with its index, for work that reads none of the
// periods: it fills the time the samples' chains leave the processor idle.
template <int fastCount, int slowCount, typename Beside>
void runPartPeriods (const CellElement& element, int n, PartPeriods& periods, const Beside& beside)
{
    constexpr int fastPairs = fastCount / 2;
    constexpr bool loneFast = fastCount % 2 != 0;
    const double decay = element.decayCoefficient;
    PartPeriod* const fast = periods.periods[fastPart];
    PartPeriod* const slow = periods.periods[slowPart];
    elementary::Pair pairStates[fastPairs + 1];
    double loneState = loneFast ? fast[fastCount - 1].state : 0.0;
    double slowStates[slowCount + 1];
    for (int q = 0; q < fastPairs; ++q)
        pairStates[q] = elementary::Pair { fast[2 * q].state, fast[2 * q + 1].state };
    for (int c = 0; c < slowCount; ++c)
        slowStates[c] = slow[c].state;

    for (size_t l = 0; l < static_cast<size_t> (n); ++l)
    {
        for (int q = 0; q < fastPairs; ++q)
        {
            pairStates[q] = fastSamples (element, fast + 2 * q, l, pairStates[q]);
            fast[2 * q].trajectory[l] = pairStates[q][0];
            fast[2 * q + 1].trajectory[l] = pairStates[q][1];
        }
        if (loneFast)
        {
            loneState = fastSample (element, fast[fastCount - 1], l, loneState);
            fast[fastCount - 1].trajectory[l] = loneState;
        }
        for (int c = 0; c < slowCount; ++c)
        {
            double state = element.slowAfterCharge (slowStates[c], slow[c].lights[l].excess);
            state -= state * decay;
            if (state < 1e-10)
                state = 0.0;
            slow[c].trajectory[l] = state;
            slowStates[c] = state;
        }
        beside (l);
    }
    for (int q = 0; q < fastPairs; ++q)
    {
        fast[2 * q].state = pairStates[q][0];
        fast[2 * q + 1].state = pairStates[q][1];
    }
    if (loneFast)
        fast[fastCount - 1].state = loneState;
    for (int c = 0; c < slowCount; ++c)
        slow[c].state = slowStates[c];
}

template <int fastCount, typename Beside>
void runPartPeriods (const CalibrationWork& work, PartPeriods& periods, const Beside& beside)
{
    switch (periods.counts[slowPart])
    {
        case 0: runPartPeriods<fastCount, 0> (work.element, work.n, periods, beside); break;
        case 1: runPartPeriods<fastCount, 1> (work.element, work.n, periods, beside); break;
        case 2: runPartPeriods<fastCount, 2> (work.element, work.n, periods, beside); break;
        default: runPartPeriods<fastCount, 3> (work.element, work.n, periods, beside); break;
    }
}

template <typename Beside = NothingBeside>
void runPartPeriods (const CalibrationWork& work, PartPeriods& periods, const Beside& beside = {})
{
    switch (periods.counts[fastPart])
    {
        case 0: runPartPeriods<0> (work, periods, beside); break;
        case 1: runPartPeriods<1> (work, periods, beside); break;
        case 2: runPartPeriods<2> (work, periods, beside); break;
        default: runPartPeriods<3> (work, periods, beside); break;
    }
}

// Where each part's search of a step starts: the previous step's result.
struct WarmStart
{
    double states[partCount] {};
};

// Gain reduction in dB of the test sine under the conductance of one period
// (both parts in their steady state).
double achievedReduction (const CalibrationWork& work, const BisectionPoint& point)
{
    double sum = 0.0;
    for (size_t l = 0; l < static_cast<size_t> (work.n); ++l)
        sum += work.sineWeight[l] / (1.0 + (point.trajectories[fastPart][l] + point.trajectories[slowPart][l]));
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

int bracketsToTry (const float* table, int i, Bracket (&brackets)[3]);

// The target reduction of entry i, from the input level the sweep found for it.
double entryTarget (const CalibrationWork& work, const float* curve, int i)
{
    return calibrationtargets::read (curve, work.inputLevel[i]);
}

// The entry after the one being bisected, and whether and in what bracket it
// is bisected first, once the table holds every entry below it.
struct FollowingEntry
{
    CalibrationWork& work;
    CalibrationSweep& sweep;
    const float* curve;
    int i;

    bool firstBracket (const float* table, Bracket& first) const
    {
        if (i >= tableSize)
            return false;
        sweep.awaitEntry (i, false);
        if (entryTarget (work, curve, i) <= 0.0)
            return false;
        sweep.awaitEntry (i, true);
        Bracket brackets[3];
        bracketsToTry (table, i, brackets);
        first = brackets[0];
        return true;
    }
};

// A following entry's first step, its point (BisectionPoint 1) and each part's
// search begun beside the last step of the entry before it, for the entry's
// bisection in that bracket.
struct BegunEntry
{
    int i = -1; // none
    Bracket bracket;
    bool begun[partCount] {};
    SteadyStateSearch searches[partCount];

    bool isFor (int entry, const Bracket& b) const
    {
        return i == entry && bracket.bottom == b.bottom && bracket.top == b.top && bracket.depth == b.depth;
    }
};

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
// The steps form one chain for each part: each step starts a part's search
// from the part's result in the previous step. The two parts' searches do not
// read each other, and the next step tries one of two levels known ahead (its
// candidates), so each part runs ahead on its own: once its search checks a
// state it has extrapolated (which most often becomes its result), or has
// ended while the other part's goes on, the searches of both candidates run
// beside it from that state, period by period. Once the step has decided, the
// chosen candidate's searches carry on where they stand, and the other's are
// dropped; where a part's check fails, its candidates' searches are dropped
// and begin again at its next check. The last step has one candidate: the
// following entry's first step, whose searches start from the last step's
// results as well (where that entry is bisected). Every period that counts
// runs exactly as it would one after the other. The lights of the candidates
// are worked out beside the step's first period.
class EntryBisection
{
public:
    // Starts from `begun` where it was begun for this entry and bracket, and
    // leaves in it the following entry's first step, begun beside the last.
    EntryBisection (CalibrationWork& work, float* table, int i, double target, WarmStart& warm, const Bracket& bracket,
                    const FollowingEntry& following, BegunEntry& begun)
        : work (work), table (table), i (i), target (target), warm (warm), bracket (bracket),
          steps (fullSteps - bracket.depth), lo (bracket.bottom), hi (bracket.top),
          parts (work.element.inverseSaturation > 0.0 ? partCount : 1), following (following), begun (begun)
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
        if (begun.isFor (i, bracket))
            adoptBegun();
        else
            beginAtFirstLevel();
        begun.i = -1;

        double achieved = 0.0;
        for (int step = 0; step < steps; ++step)
        {
            const bool last = step + 1 == steps;
            candidateCount = ! last ? 2 : (following.firstBracket (table, followingBracket) ? 1 : 0);
            searchSteadyStates();
            achieved = achievedReduction (work, current());
            if (! last)
                moveOn (target > achieved);
        }
        if (candidateCount == 1)
            handOnFollowing();
        return std::fabs (achieved - target);
    }

private:
    // A part's searches in the current step: the current point's and, once
    // begun, both candidates' from its result.
    struct PartSearches
    {
        SteadyStateSearch current;
        SteadyStateSearch next[2];
        bool nextBegun = false; // from the state current checks, or ended on
    };

    BisectionPoint& current() { return work.bisectionPoints[0]; }
    BisectionPoint& candidate (int k) { return work.bisectionPoints[1 + k]; }

    void beginAtFirstLevel()
    {
        BisectionPoint& point = current();
        point.setLevel (lo, hi);
        table[i] = point.entry;
        const auto n = static_cast<size_t> (work.n);
        for (size_t l = 0; l < n; l += 2)
        {
            const size_t second = std::min (l + 1, n - 1);
            sampleLights (work, { table, table }, i, { l, second }, { &point.lights[l], &point.lights[second] });
        }
        for (int p = 0; p < parts; ++p)
            searches[p].current = SteadyStateSearch (warm.states[p], point.ceiling);
    }

    // The first step as the previous entry's last step began it: its point,
    // at the first level, with its lights, and the searches that began.
    void adoptBegun()
    {
        std::swap (work.bisectionPoints[0], work.bisectionPoints[1]);
        table[i] = current().entry;
        for (int p = 0; p < parts; ++p)
            searches[p].current = begun.begun[p] ? begun.searches[p] : SteadyStateSearch (warm.states[p], current().ceiling);
    }

    void handOnFollowing()
    {
        begun.i = following.i;
        begun.bracket = followingBracket;
        for (int p = 0; p < parts; ++p)
        {
            begun.begun[p] = searches[p].nextBegun;
            begun.searches[p] = searches[p].next[0];
        }
    }

    // Candidate 0 raises the level (target above the achieved reduction),
    // candidate 1 lowers it; the last step's candidate is the following
    // entry's first level. Sets their levels and tables; their lights follow
    // sample by sample (candidateLights).
    void placeCandidates()
    {
        const BisectionPoint& point = current();
        if (candidateCount == 1)
        {
            BisectionPoint& next = candidate (0);
            next.setLevel (followingBracket.bottom, followingBracket.top);
            std::copy (table, table + tableSize, next.table.begin());
            next.table[following.i] = next.entry;
            return;
        }
        for (int k = 0; k < candidateCount; ++k)
        {
            BisectionPoint& next = candidate (k);
            next.setLevel (k == 0 ? point.entry : lo, k == 0 ? hi : point.entry);
            std::copy (table, table + tableSize, next.table.begin());
            next.table[i] = next.entry;
        }
    }

    // Sample l's light at the candidates' levels. A sample whose drive level
    // does not read entry i keeps its light at the current level in both of
    // this entry's candidates.
    void candidateLights (size_t l)
    {
        if (candidateCount == 1)
        {
            const float* const followingTable = candidate (0).table.data();
            sampleLights (work, { followingTable, followingTable }, following.i, { l, l },
                          { &candidate (0).lights[l], &candidate (0).lights[l] });
            return;
        }
        if (! readsEntry (work.levelRow (i)[l], i))
        {
            for (int k = 0; k < 2; ++k)
                candidate (k).lights[l] = current().lights[l];
            return;
        }
        sampleLights (work, { candidate (0).table.data(), candidate (1).table.data() }, i, { l, l },
                      { &candidate (0).lights[l], &candidate (1).lights[l] });
    }

    void prepareCandidates()
    {
        for (size_t l = 0; l < static_cast<size_t> (work.n); ++l)
            candidateLights (l);
        candidatesPrepared = true;
    }

    // The next period of a search of a part at a point.
    static PartPeriod periodOf (const SteadyStateSearch& search, Part part, BisectionPoint& point)
    {
        point.starts[part] = search.nextStart();
        return { point.lights.data(), point.trajectories[part].data(), point.starts[part] };
    }

    // Adds the part's periods of one round: the current search's next period,
    // and the candidates' searches' next periods where they run ahead (begun
    // at a check of an extrapolated state, or once the current search has
    // ended).
    // Returns whether a candidate's period is among them.
    bool addPeriods (Part part, PartPeriods& periods)
    {
        PartSearches& s = searches[part];
        const bool running = ! s.current.done();
        if (running)
            periods.add (part, periodOf (s.current, part, current()));
        if (candidateCount == 0)
            return false;
        if (! s.nextBegun && (! running || s.current.checksExtrapolated()))
        {
            for (int k = 0; k < candidateCount; ++k)
                s.next[k] = SteadyStateSearch (s.current.result(), candidate (k).ceiling);
            s.nextBegun = true;
        }
        bool added = false;
        if (s.nextBegun)
            for (int k = 0; k < candidateCount; ++k)
                if (! s.next[k].done())
                {
                    periods.add (part, periodOf (s.next[k], part, candidate (k)));
                    added = true;
                }
        return added;
    }

    // Hands each search that ran in the round the end of its period, in the
    // order addPeriods added them; drops the candidates' searches of a part
    // whose check failed.
    void endPeriods (Part part, const PartPeriods& periods)
    {
        PartSearches& s = searches[part];
        int c = 0;
        const bool running = ! s.current.done();
        if (running)
            s.current.periodEnded (periods.periods[part][c++].state);
        if (s.nextBegun)
            for (int k = 0; k < candidateCount; ++k)
                if (c < periods.counts[part] && ! s.next[k].done())
                    s.next[k].periodEnded (periods.periods[part][c++].state);
        if (running && ! s.current.done())
            s.nextBegun = false;
    }

    // Runs the step's searches to their ends and leaves each part's period at
    // its steady state in the current point; the searches may already have
    // run periods while the previous step decided.
    void searchSteadyStates()
    {
        const bool speculate = candidateCount > 0;
        candidatesPrepared = false;
        if (speculate)
            placeCandidates();

        const auto anyRunning = [this] {
            for (int p = 0; p < parts; ++p)
                if (! searches[p].current.done())
                    return true;
            return false;
        };
        while (anyRunning())
        {
            PartPeriods periods;
            bool candidatesRun = false;
            for (int p = 0; p < parts; ++p)
                candidatesRun = addPeriods (static_cast<Part> (p), periods) || candidatesRun;
            if (candidatesRun && ! candidatesPrepared)
                prepareCandidates();
            if (speculate && ! candidatesPrepared)
            {
                runPartPeriods (work, periods, [this] (size_t l) { candidateLights (l); });
                candidatesPrepared = true;
            }
            else
                runPartPeriods (work, periods);
            for (int p = 0; p < parts; ++p)
                endPeriods (static_cast<Part> (p), periods);
        }
        if (speculate && ! candidatesPrepared)
            prepareCandidates();

        settlePeriods();
        for (int p = 0; p < parts; ++p)
            warm.states[p] = searches[p].current.result();
    }

    // Makes each part's recorded period the one from its steady state (a
    // search that ran out of iterations ends on a state it has not run from).
    void settlePeriods()
    {
        BisectionPoint& point = current();
        PartPeriods periods;
        for (int p = 0; p < parts; ++p)
        {
            const double steady = searches[p].current.result();
            if (point.starts[p] != steady)
                periods.add (static_cast<Part> (p), { point.lights.data(), point.trajectories[p].data(), steady });
            point.starts[p] = steady;
        }
        if (periods.counts[fastPart] + periods.counts[slowPart] > 0)
            runPartPeriods (work, periods);
    }

    // The chosen candidate becomes the current point, with its searches
    // carried on where they ran ahead.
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
        for (int p = 0; p < parts; ++p)
        {
            PartSearches& s = searches[p];
            s.current = s.nextBegun ? s.next[k] : SteadyStateSearch (warm.states[p], current().ceiling);
            s.nextBegun = false;
        }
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
    const int parts; // the slow part is searched where the element has one
    const FollowingEntry& following;
    BegunEntry& begun;
    bool loweredOnce = false;
    bool raisedOnce = false;

    PartSearches searches[partCount];
    int candidateCount = 0; // of the current step
    Bracket followingBracket; // the following entry's first, where the last step has it as candidate
    bool candidatesPrepared = false; // the candidates' lights are worked out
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
    BegunEntry begun;
    for (int i = 0; i < tableSize; ++i)
    {
        sweep.awaitEntry (i, false);
        const double target = entryTarget (work, curve, i);
        if (target <= 0.0)
        {
            table[i] = 0.0f;
            continue;
        }
        sweep.awaitEntry (i, true);
        const WarmStart entryStart = warm;
        const FollowingEntry following { work, sweep, curve, i + 1 };
        Bracket brackets[3];
        const int count = bracketsToTry (table, i, brackets);
        double errorDb = 0.0;
        for (int k = 0; k < count; ++k)
        {
            warm = entryStart;
            EntryBisection bisection (work, table, i, target, warm, brackets[k], following, begun);
            errorDb = bisection.run();
            if (bisection.holds())
                break;
        }
        maxErrorDb = std::max (maxErrorDb, errorDb);
    }
}
} // namespace cellcalibration
