// The element's charging step is the inner loop of the calibration as well as
// of the signal path, so this file is optimised in every build.
#pragma GCC optimize("O2")

#include "engine/CellElement.h"

#include "engine/CellMath.h"
#include "engine/LaneTargets.h"

#include <algorithm>
#include <cmath>

namespace
{
using lightterms::dbPerNeper;

// A one-pole smoothing coefficient, 1 - exp(-1 / (seconds * rate)). At 10 ms and 48000 samples per
// second, seconds * rate is 480 and the coefficient is about 0.00208. prepare() floors every time
// above zero before calling, so the division never meets a zero.
double smoothingCoefficient (double seconds, double rate)
{
    return 1.0 - elementary::exp (-1.0 / (seconds * rate));
}

// The fast part's share of the total conductance; all of it when there is none.
double fastShare (double fastPart, double total) noexcept
{
    return total > 0.0 ? fastPart / total : 1.0;
}

// Two elements' values, lane e for element e.
using Pair = elementary::Pair;

Pair splat (double value) noexcept
{
    return Pair { value, value };
}

// The form settleParts uses on pairs; as in the scalar form, a lane whose total is not positive
// gets a share of 1.
Pair fastShare (Pair fastPart, Pair total) noexcept
{
    return total > 0.0 ? fastPart / total : splat (1.0);
}

// 0 where x is below floor, else x, for code written once for a scalar and
// for lanes.
double zeroBelow (double x, double floor) noexcept
{
    return x < floor ? 0.0 : x;
}

Pair zeroBelow (Pair x, double floor) noexcept
{
    return x < floor ? splat (0.0) : x;
}
} // namespace

// Only coefficients change here. The shape exponent is raised to at least 1. A non-positive knee
// becomes 0, which fastAfterCharge takes as no knee. A non-positive saturation conductance gives
// an inverse of 0, so the reachable conductance equals the total.
void CellElement::prepare (double rate, const GainCellParams& params)
{
    chargeShapeExponent = std::max (1.0, params.chargeShapeExponent);
    chargeCoefficient = smoothingCoefficient (std::max (1e-5, params.fastChargeTime), rate);
    decayCoefficient = smoothingCoefficient (std::max (1e-4, params.decayTime), rate);
    slowChargeCoefficient = smoothingCoefficient (std::max (1e-4, params.slowChargeTime), rate);
    chargeKneeDb = params.chargeKneeDb > 0.0 ? params.chargeKneeDb : 0.0;
    chargeKneePower = params.chargeKneePower;
    inverseSaturation = params.saturationConductance > 0.0 ? 1.0 / params.saturationConductance : 0.0;

    for (int k = 0; k < 3; ++k)
    {
        // A reservoir fills only with a capacity above 1e-6 and a positive charge rate. Otherwise
        // its inverse capacity and rate are 0, and settleParts leaves it only the discharge term.
        const bool fills = params.memoryCapacity[k] > 1e-6 && params.memoryChargeRate[k] > 0.0;
        memoryInverseCapacity[k] = fills ? 1.0 / params.memoryCapacity[k] : 0.0;
        // A rate per second becomes a rate per sample, capped at 0.25: 24000 at 48000 samples per
        // second gives 0.5 and is capped.
        memoryChargeRate[k] = fills ? std::min (0.25, params.memoryChargeRate[k] / rate) : 0.0;
        // Set whether or not the reservoir fills, so charge already in it still drains.
        memoryDischargeCoefficient[k] = smoothingCoefficient (std::max (0.001, params.memoryDischargeTime[k]), rate);
    }
}

// Runs the lane computation with the same level in both lanes and keeps lane 0, so one light gives
// the bits lights() gives it.
CellElement::Light CellElement::light (double lightDb) const noexcept
{
    elementary::Pair excess, reachable, reachableDb;
    lightterms::terms (elementary::Pair { lightDb, lightDb }, inverseSaturation, excess, reachable, reachableDb);
    return { excess[0], reachable[0], reachableDb[0] };
}

void CellElement::lights (const double* lightDb, int count, const LightArrays& lights) const noexcept
{
    lanetargets::kernels->lightTerms (lightDb, count, inverseSaturation, lights.excess, lights.reachable, lights.reachableDb);
}

// The fast part is only ever charged upward here, so it is touched only when the reachable
// conductance lies above it; falling conductances come from the settle step.
void CellElement::charge (const Light& lit) noexcept
{
    slow = slowAfterCharge (slow, lit.excess);
    if (lit.reachable > fast)
        fast = fastAfterCharge (fast, lit.reachableDb);
}

void CellElement::drive (double lightDb) noexcept
{
    // No light: nothing charges (both conductances are never negative).
    if (! (lightDb > 0.0))
        return;
    // A NaN level also fails the test above. With 20 dB the total is exp(ln 10) - 1 = 9; with an
    // inverse saturation of 0.1 the reachable part is 9 / 1.9, about 4.74, and the excess about
    // 4.26.
    const double total = elementary::expm1 (lightDb * nepersPerDb);
    const double reachable = total / (1.0 + total * inverseSaturation);
    slow = slowAfterCharge (slow, total - reachable);
    if (reachable > fast)
        fast = fastAfterCharge (fast, elementary::log1p (reachable) * dbPerNeper);
}

// Charging comes first, so the reservoirs and decay act on the conductance this sample's light has
// just raised.
double CellElement::process (double lightDb) noexcept
{
    drive (lightDb);
    return settle();
}

double CellElement::process (const Light& lit) noexcept
{
    charge (lit);
    return settle();
}

// The state lives in locals for the run and is written back once, so a count of 0 or less changes
// nothing. A stride of 2 steps through a pair's interleaved lights.
void CellElement::processSteps (const LightArrays& lights, int count, int stride, double (*gains)[2]) noexcept
{
    double fastPart = fast;
    double slowPart = slow;
    double reservoirs[3] { memory[0], memory[1], memory[2] };
    for (int i = 0; i < count; ++i)
    {
        const int at = i * stride;
        slowPart = slowAfterCharge (slowPart, lights.excess[at]);
        if (lights.reachable[at] > fastPart)
            fastPart = fastAfterCharge (fastPart, lights.reachableDb[at]);
        settleParts (fastPart, slowPart, reservoirs, decayCoefficient, memoryInverseCapacity, memoryChargeRate,
                     memoryDischargeCoefficient);
        // A fast plus slow of 1 gives 0.5; a dark element gives exactly 1.
        const double gain = 1.0 / (1.0 + fastPart + slowPart);
        gains[i][0] = gain;
        gains[i][1] = gain;
    }
    fast = fastPart;
    slow = slowPart;
    for (int k = 0; k < 3; ++k)
        memory[k] = reservoirs[k];
}

// Reservoirs and decay after the charging step.
template <typename Sample>
inline void CellElement::settleParts (Sample& fastPart, Sample& slowPart, Sample (&reservoirs)[3], const Sample& decay,
                               const Sample (&inverseCapacity)[3], const Sample (&chargeRate)[3],
                               const Sample (&dischargeCoefficient)[3]) noexcept
{
    // Each reservoir's flow is split between the parts by the fast part's share; with no
    // conductance the share is 1.
    const Sample total = fastPart + slowPart;
    const Sample share = fastShare (fastPart, total);
    Sample fastChange = -fastPart * decay;
    Sample slowChange = -slowPart * decay;

#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
    {
        // The reservoir fills in proportion to the total conductance, slowing as it nears
        // capacity, and drains by its discharge coefficient. From empty, with total 2 and rate
        // 0.01, it takes 0.02. Once the conductance has fallen, a negative fill returns charge.
        const Sample fill = (1.0 - reservoirs[k] * inverseCapacity[k]) * (total * chargeRate[k])
                            - reservoirs[k] * dischargeCoefficient[k];
        reservoirs[k] += fill;
        // Zeroing tiny and negative reservoirs lets isDark() become true, so settleUnlit can stop.
        reservoirs[k] = zeroBelow (reservoirs[k], 1e-12);
        fastChange -= share * fill;
        slowChange -= (1.0 - share) * fill;
    }

    // The changes are gathered first, so all three reservoirs see the same total and share within
    // a sample.
    fastPart += fastChange;
    slowPart += slowChange;
    // The flush keeps both parts from going negative, which fastAfterCharge in the header relies
    // on.
    fastPart = zeroBelow (fastPart, 1e-10);
    slowPart = zeroBelow (slowPart, 1e-10);
}

inline void CellElement::settleState() noexcept
{
    settleParts (fast, slow, memory, decayCoefficient, memoryInverseCapacity, memoryChargeRate, memoryDischargeCoefficient);
}

// The charging steps of two elements side by side, lane e for element e:
// each lane does what charge() does for its element, in its order, and the
// elementary functions give a lane the scalar call's bits. Where a lane does
// not charge, what its lane works out is left unused.
struct CellElement::PairCharge
{
    const CellElement* elements[2];
    Pair slowChargeCoefficient, chargeCoefficient, chargeKneeDb, chargeShapeExponent, chargeKneePower;
    bool raisesShape; // a lane's shape exponent is neither 1 nor 2
    bool raisesKnee;  // a lane's knee power is not 4

    // The two flags let fastAfterCharge and kneeTerms skip pow and the per-lane knee call when
    // neither lane needs them.
    PairCharge (const CellElement& first, const CellElement& second) noexcept
        : elements { &first, &second },
          slowChargeCoefficient { first.slowChargeCoefficient, second.slowChargeCoefficient },
          chargeCoefficient { first.chargeCoefficient, second.chargeCoefficient },
          chargeKneeDb { first.chargeKneeDb, second.chargeKneeDb },
          chargeShapeExponent { first.chargeShapeExponent, second.chargeShapeExponent },
          chargeKneePower { first.chargeKneePower, second.chargeKneePower },
          raisesShape (raises (first.chargeShapeExponent) || raises (second.chargeShapeExponent)),
          raisesKnee (first.chargeKneePower != 4.0 || second.chargeKneePower != 4.0)
    {
    }

    static bool raises (double shapeExponent) noexcept { return shapeExponent != 1.0 && shapeExponent != 2.0; }

    // charge() of both lanes' lights, at lights[at] and lights[at + 1]
    [[gnu::always_inline]] void charge (const LightArrays& lights, int at, Pair& fastParts, Pair& slowParts) const noexcept
    {
        const Pair excess = lanevectors::load<Pair> (lights.excess + at);
        const Pair reachable = lanevectors::load<Pair> (lights.reachable + at);
        slowParts = excess > slowParts ? slowParts + (excess - slowParts) * slowChargeCoefficient : slowParts;
        const auto charges = reachable > fastParts;
        // When neither lane's light reaches beyond its fast part, the log10, pow and exp work is
        // skipped.
        if (charges[0] == 0 && charges[1] == 0)
            return;
        const Pair charged = fastAfterCharge (fastParts, lanevectors::load<Pair> (lights.reachableDb + at));
        // Both lanes were computed, but only a charging lane takes the new value.
        fastParts = charges ? charged : fastParts;
    }

    // fastAfterCharge() of both lanes, with its log10 and exp (CellElement.h):
    // a lane whose arguments lie beyond their range does not charge, and
    // what it works out is left unused.
    [[gnu::always_inline]] Pair fastAfterCharge (Pair fastFrom, Pair targetDb) const noexcept
    {
        const Pair distanceDb = targetDb - 20.0 * elementary::log10OfNormal (1.0 + fastFrom);
        const Pair relative = distanceDb / targetDb;
        // pow runs only if some lane's exponent is neither 1 nor 2; such lanes drop it in the next
        // line.
        const Pair raised = raisesShape ? elementary::pow (relative, chargeShapeExponent - 1.0) : splat (1.0);
        const Pair shape = chargeShapeExponent == 2.0 ? relative : (chargeShapeExponent != 1.0 ? raised : splat (1.0));
        Pair step = distanceDb * nepersPerDb * chargeCoefficient * shape;
        step = chargeKneeDb > 0.0 ? step / (1.0 + kneeTerms (chargeKneeDb / targetDb)) : step;

        // ln(1 + fast) grows by step
        const Pair charged = elementary::expInRange (step) * (1.0 + fastFrom) - 1.0;
        // The lane counterpart of the scalar early returns: a non-positive target or distance
        // keeps fastFrom.
        return targetDb <= 0.0 || distanceDb <= 0.0 ? fastFrom : charged;
    }

    // kneeTerm() of both lanes
    Pair kneeTerms (Pair ratio) const noexcept
    {
        // Covers the power of 4 in both lanes. If either lane has another power, each lane is
        // redone by its own element's kneeTerm.
        const Pair square = ratio * ratio;
        Pair terms = square * square;
        if (raisesKnee)
            for (int e = 0; e < 2; ++e)
                terms[e] = elements[e]->kneeTerm (ratio[e]);
        return terms;
    }
};

Pair CellElement::fastAfterCharge (Pair fastFrom, Pair targetDb) const noexcept
{
    // Both lanes hold this element's coefficients.
    return PairCharge (*this, *this).fastAfterCharge (fastFrom, targetDb);
}

// Both elements' coefficients and state go into lanes, run together, and are written back to each
// element after the last step.
void CellElement::processPair (CellElement& first, CellElement& second, const LightArrays& lights, int count,
                               double (*gains)[2]) noexcept
{
    const Pair decay { first.decayCoefficient, second.decayCoefficient };
    Pair inverseCapacity[3], chargeRate[3], dischargeCoefficient[3], reservoirs[3];
    for (int k = 0; k < 3; ++k)
    {
        inverseCapacity[k] = Pair { first.memoryInverseCapacity[k], second.memoryInverseCapacity[k] };
        chargeRate[k] = Pair { first.memoryChargeRate[k], second.memoryChargeRate[k] };
        dischargeCoefficient[k] = Pair { first.memoryDischargeCoefficient[k], second.memoryDischargeCoefficient[k] };
        reservoirs[k] = Pair { first.memory[k], second.memory[k] };
    }

    const PairCharge pairCharge (first, second);
    Pair fastParts { first.fast, second.fast };
    Pair slowParts { first.slow, second.slow };
    for (int i = 0; i < count; ++i)
    {
        pairCharge.charge (lights, 2 * i, fastParts, slowParts);
        settleParts (fastParts, slowParts, reservoirs, decay, inverseCapacity, chargeRate, dischargeCoefficient);
        lanevectors::store (gains[i], 1.0 / (1.0 + fastParts + slowParts));
    }

    first.fast = fastParts[0];
    second.fast = fastParts[1];
    first.slow = slowParts[0];
    second.slow = slowParts[1];
    for (int k = 0; k < 3; ++k)
    {
        first.memory[k] = reservoirs[k][0];
        second.memory[k] = reservoirs[k][1];
    }
}

double CellElement::settleUnlit (int numSteps) noexcept
{
    // Once dark, further unlit samples change nothing, so the loop stops early. With numSteps of 0
    // or less, it only reports the current gain.
    for (int step = 0; step < numSteps && ! isDark(); ++step)
        settleState();
    return 1.0 / (1.0 + fast + slow);
}

double CellElement::settle() noexcept
{
    settleState();
    return 1.0 / (1.0 + fast + slow);
}

void CellElement::clear() noexcept
{
    // The coefficients from prepare() are kept.
    fast = 0.0;
    slow = 0.0;
    for (double& reservoir : memory)
        reservoir = 0.0;
}
