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
    return 1.0 - std::exp (-1.0 / (seconds * rate));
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
    slow = slowAfterCharge (slow, lit.excess);
    if (lit.reachable > fast)
        fast = fastAfterCharge (fast, lit.reachableDb);
}

void CellElement::drive (double lightDb) noexcept
{
    // No light: nothing charges (both conductances are never negative).
    if (! (lightDb > 0.0))
        return;
    const double total = std::expm1 (lightDb * nepersPerDb);
    const double reachable = total / (1.0 + total * inverseSaturation);
    slow = slowAfterCharge (slow, total - reachable);
    if (reachable > fast)
        fast = fastAfterCharge (fast, std::log1p (reachable) * dbPerNeper);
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
inline void CellElement::settleState() noexcept
{
    const double total = fast + slow;
    const double share = total > 0.0 ? fast / total : 1.0;
    double fastChange = -fast * decayCoefficient;
    double slowChange = -slow * decayCoefficient;

#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
    {
        const double fill = (1.0 - memory[k] * memoryInverseCapacity[k]) * (total * memoryChargeRate[k])
                            - memory[k] * memoryDischargeCoefficient[k];
        memory[k] += fill;
        if (memory[k] < 1e-12)
            memory[k] = 0.0;
        fastChange -= share * fill;
        slowChange -= (1.0 - share) * fill;
    }

    fast += fastChange;
    slow += slowChange;
    if (fast < 1e-10)
        fast = 0.0;
    if (slow < 1e-10)
        slow = 0.0;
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
