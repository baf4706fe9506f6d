// The element's charging step is the inner loop of the calibration as well as
// of the signal path, so this file is optimised in every build.
#pragma GCC optimize("O2")

#include "engine/CellElement.h"

#include "engine/CellMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double dbPerNeper = 8.685889638065035;    // 20 / ln(10)

double smoothingCoefficient (double seconds, double rate)
{
    return 1.0 - elementary::exp (-1.0 / (seconds * rate));
}

// The fast part's share of the total conductance; all of it when there is none.
double fastShare (double fastPart, double total) noexcept
{
    return total > 0.0 ? fastPart / total : 1.0;
}

celllanes::Doubles fastShare (celllanes::Doubles fastPart, celllanes::Doubles total) noexcept
{
    return xsimd::select (total > celllanes::Doubles (0.0), fastPart / total, celllanes::Doubles (1.0));
}
} // namespace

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
        const bool fills = params.memoryCapacity[k] > 1e-6 && params.memoryChargeRate[k] > 0.0;
        memoryInverseCapacity[k] = fills ? 1.0 / params.memoryCapacity[k] : 0.0;
        memoryChargeRate[k] = fills ? std::min (0.25, params.memoryChargeRate[k] / rate) : 0.0;
        memoryDischargeCoefficient[k] = smoothingCoefficient (std::max (0.001, params.memoryDischargeTime[k]), rate);
    }
}

template <typename Sample>
void CellElement::lightTerms (Sample lightDb, Sample& excess, Sample& reachable, Sample& reachableDb) const noexcept
{
    const Sample total = celllanes::expm1 (celllanes::positivePart (lightDb * nepersPerDb)); // no light: 0
    reachable = total / (1.0 + total * inverseSaturation);
    excess = total - reachable;
    reachableDb = celllanes::log1p (reachable) * dbPerNeper;
}

CellElement::Light CellElement::light (double lightDb) const noexcept
{
    Light result;
    lightTerms (lightDb, result.excess, result.reachable, result.reachableDb);
    return result;
}

void CellElement::light (celllanes::Doubles lightDb, Light& first, Light& second) const noexcept
{
    celllanes::Doubles excess, reachable, reachableDb;
    lightTerms (lightDb, excess, reachable, reachableDb);
    alignas (16) double values[3][2];
    excess.store_aligned (values[0]);
    reachable.store_aligned (values[1]);
    reachableDb.store_aligned (values[2]);
    first = { values[0][0], values[1][0], values[2][0] };
    second = { values[0][1], values[1][1], values[2][1] };
}

void CellElement::charge (const Light& lit) noexcept
{
    charge (lit, fast, slow);
}

void CellElement::charge (const Light& lit, double& fastPart, double& slowPart) const noexcept
{
    slowPart = slowAfterCharge (slowPart, lit.excess);
    if (lit.reachable > fastPart)
        fastPart = fastAfterCharge (fastPart, lit.reachableDb);
}

void CellElement::drive (double lightDb) noexcept
{
    // No light: nothing charges (both conductances are never negative).
    if (! (lightDb > 0.0))
        return;
    const double total = celllanes::expm1 (lightDb * nepersPerDb);
    const double reachable = total / (1.0 + total * inverseSaturation);
    slow = slowAfterCharge (slow, total - reachable);
    if (reachable > fast)
        fast = fastAfterCharge (fast, celllanes::log1p (reachable) * dbPerNeper);
}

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

// Reservoirs and decay after the charging step.
template <typename Sample>
inline void CellElement::settleParts (Sample& fastPart, Sample& slowPart, Sample (&reservoirs)[3], const Sample& decay,
                               const Sample (&inverseCapacity)[3], const Sample (&chargeRate)[3],
                               const Sample (&dischargeCoefficient)[3]) noexcept
{
    const Sample total = fastPart + slowPart;
    const Sample share = fastShare (fastPart, total);
    Sample fastChange = -fastPart * decay;
    Sample slowChange = -slowPart * decay;

#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
    {
        const Sample fill = (1.0 - reservoirs[k] * inverseCapacity[k]) * (total * chargeRate[k])
                            - reservoirs[k] * dischargeCoefficient[k];
        reservoirs[k] += fill;
        reservoirs[k] = celllanes::zeroBelow (reservoirs[k], 1e-12);
        fastChange -= share * fill;
        slowChange -= (1.0 - share) * fill;
    }

    fastPart += fastChange;
    slowPart += slowChange;
    fastPart = celllanes::zeroBelow (fastPart, 1e-10);
    slowPart = celllanes::zeroBelow (slowPart, 1e-10);
}

inline void CellElement::settleState() noexcept
{
    settleParts (fast, slow, memory, decayCoefficient, memoryInverseCapacity, memoryChargeRate, memoryDischargeCoefficient);
}

void CellElement::processPair (CellElement& first, CellElement& second, const Light (*lights)[2], int count,
                               double (*gains)[2]) noexcept
{
    using celllanes::Doubles;
    const Doubles decay { first.decayCoefficient, second.decayCoefficient };
    Doubles inverseCapacity[3], chargeRate[3], dischargeCoefficient[3], reservoirs[3];
    for (int k = 0; k < 3; ++k)
    {
        inverseCapacity[k] = Doubles { first.memoryInverseCapacity[k], second.memoryInverseCapacity[k] };
        chargeRate[k] = Doubles { first.memoryChargeRate[k], second.memoryChargeRate[k] };
        dischargeCoefficient[k] = Doubles { first.memoryDischargeCoefficient[k], second.memoryDischargeCoefficient[k] };
        reservoirs[k] = Doubles { first.memory[k], second.memory[k] };
    }

    alignas (16) double fastParts[2] { first.fast, second.fast };
    alignas (16) double slowParts[2] { first.slow, second.slow };
    for (int i = 0; i < count; ++i)
    {
        first.charge (lights[i][0], fastParts[0], slowParts[0]);
        second.charge (lights[i][1], fastParts[1], slowParts[1]);
        Doubles fastLanes = Doubles::load_aligned (fastParts);
        Doubles slowLanes = Doubles::load_aligned (slowParts);
        settleParts (fastLanes, slowLanes, reservoirs, decay, inverseCapacity, chargeRate, dischargeCoefficient);
        (1.0 / (1.0 + fastLanes + slowLanes)).store_unaligned (gains[i]);
        fastLanes.store_aligned (fastParts);
        slowLanes.store_aligned (slowParts);
    }

    first.fast = fastParts[0];
    second.fast = fastParts[1];
    first.slow = slowParts[0];
    second.slow = slowParts[1];
    for (int k = 0; k < 3; ++k)
    {
        first.memory[k] = celllanes::lane (reservoirs[k], 0);
        second.memory[k] = celllanes::lane (reservoirs[k], 1);
    }
}

double CellElement::settleUnlit (int numSteps) noexcept
{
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
    fast = 0.0;
    slow = 0.0;
    for (double& reservoir : memory)
        reservoir = 0.0;
}
