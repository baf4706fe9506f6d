#pragma once

// Model of the optical gain element: a fast and a slow conductance charged by
// light, three reservoirs that borrow charge from them while lit and give it
// back afterwards, and a common decay. The cell's gain is 1 / (1 + G).

#include "engine/CellMath.h"
#include "engine/ElementaryFunctions.h"
#include "engine/GainCellParams.h"
#include "engine/LightTerms.h"

class CellElement
{
public:
    // What one light level means to the charging step; depends on the light
    // alone, so a caller that repeats the same light can compute it once.
    struct Light
    {
        double excess = 0.0;      // conductance beyond what the fast part can take
        double reachable = 0.0;   // conductance the fast part can reach
        double reachableDb = 0.0; // 20 log10 (1 + reachable)
    };

    // Lights of several steps as one array per term of a Light: value i of
    // each array for the same light.
    struct LightArrays
    {
        double* excess;
        double* reachable;
        double* reachableDb;

        Light operator[] (int i) const noexcept { return { excess[i], reachable[i], reachableDb[i] }; }
    };

    double fast = 0.0;
    double slow = 0.0;
    double memory[3] {};

    double chargeKneeDb = 0.0;
    double chargeKneePower = 0.0;
    double chargeCoefficient = 0.0;
    double decayCoefficient = 0.0;
    double chargeShapeExponent = 1.0;
    double inverseSaturation = 0.0;
    double slowChargeCoefficient = 0.0;
    double memoryInverseCapacity[3] {};
    double memoryChargeRate[3] {};
    double memoryDischargeCoefficient[3] {};

    // Coefficients for the oversampled rate; the state is left alone.
    void prepare (double rate, const GainCellParams& params);

    Light light (double lightDb) const noexcept;

    // light() of lightDb[i] into lights[i], i from 0 to count - 1, at the
    // lane targets' width (LaneTargets.h), bit for bit.
    void lights (const double* lightDb, int count, const LightArrays& lights) const noexcept;

    // The charging step for a light level worked out by light().
    void charge (const Light& light) noexcept;

    // The charging step's two parts on their own, for a caller that holds a
    // part's conductance itself (neither part reads the other): the slow
    // conductance after a light's excess has charged it from `slowFrom`, and
    // the fast conductance after a light's reachableDb has charged it from
    // `fastFrom` (charge() calls it only when the light reaches beyond it).
    double slowAfterCharge (double slowFrom, double excess) const noexcept;
    double fastAfterCharge (double fastFrom, double targetDb) const noexcept;

    // fastAfterCharge() of two fast conductances of this element in the lanes
    // of a pair, each lane charged by its own light's reachableDb: a lane
    // gives the scalar call's bits where its light reaches beyond its
    // conductance; elsewhere what it works out is the caller's to drop.
    elementary::Pair fastAfterCharge (elementary::Pair fastFrom, elementary::Pair targetDb) const noexcept;

    // The charging step alone; the same result as charge (light (lightDb)).
    void drive (double lightDb) noexcept;

    // One full sample: charging, reservoirs and decay. Returns the gain in (0, 1].
    double process (double lightDb) noexcept;

    // The same sample for a light level worked out by light().
    double process (const Light& light) noexcept;

    // count samples as process() gives each, step i for lights[i * stride],
    // its gain into gains[i][0] and gains[i][1]; the state stays in registers
    // from step to step.
    void processSteps (const LightArrays& lights, int count, int stride, double (*gains)[2]) noexcept;

    // Two elements' samples side by side, as process() gives each: steps i <
    // count, lights[2 i + e] for element e (0 first, 1 second) and its gain
    // into gains[i][e]. Both elements' charging steps, reservoirs and decay
    // run in two lanes, lane e doing element e's operations in their order.
    static void processPair (CellElement& first, CellElement& second, const LightArrays& lights, int count,
                             double (*gains)[2]) noexcept;

    // numSteps samples without light, in which charging does nothing: the
    // same as numSteps calls of process (Light {}); returns the last gain.
    double settleUnlit (int numSteps) noexcept;

    // Whether every conductance and reservoir is zero, so that a sample
    // without light leaves the element as it is.
    bool isDark() const noexcept
    {
        return fast == 0.0 && slow == 0.0 && memory[0] == 0.0 && memory[1] == 0.0 && memory[2] == 0.0;
    }

    void clear() noexcept;

private:
    static constexpr double nepersPerDb = lightterms::nepersPerDb;

    double kneeTerm (double ratio) const noexcept;
    double settle() noexcept;
    [[gnu::always_inline]] void settleState() noexcept;

    // Two elements' charging steps in lanes (CellElement.cpp).
    struct PairCharge;

    // Reservoirs and decay of one element's state, or of lanes of elements.
    template <typename Sample>
    [[gnu::always_inline]] static void settleParts (Sample& fastPart, Sample& slowPart, Sample (&reservoirs)[3], const Sample& decay,
                             const Sample (&inverseCapacity)[3], const Sample (&chargeRate)[3],
                             const Sample (&dischargeCoefficient)[3]) noexcept;
};

inline double CellElement::slowAfterCharge (double slowFrom, double excess) const noexcept
{
    return excess > slowFrom ? slowFrom + (excess - slowFrom) * slowChargeCoefficient : slowFrom;
}

// The charging step takes log10 and exp without their special cases and
// clamps, which its arguments never reach. 1 + fastFrom is a positive normal
// finite double: the fast conductance is never negative (the settle step
// zeroes it below 1e-10) and stays finite, as it moves only towards a
// reachable conductance, which is finite (a light's total conductance is
// expm1 of a finite level, and the reachable part is at most the total), and
// by the settle step's decay and reservoirs, which give back what they
// borrowed. The exponent of exp is step, which lies in [0, log1p
// (reachable)]: distanceDb and targetDb are positive here, relative is in
// (0, 1] (fastFrom's dB is at least 0), shape in [0, 1] (a power of at least
// 0 of relative), the charge coefficient is below 1 and the knee's divisor at
// least 1. log1p of a finite double is below 710; a reachable conductance
// that overflowed to infinity makes step NaN, which exp passes through its
// clamps unchanged anyway.
inline double CellElement::fastAfterCharge (double fastFrom, double targetDb) const noexcept
{
    if (targetDb <= 0.0)
        return fastFrom;
    const double distanceDb = targetDb - 20.0 * elementary::log10OfNormal (1.0 + fastFrom);
    if (distanceDb <= 0.0)
        return fastFrom;

    const double relative = distanceDb / targetDb;
    double shape = 1.0;
    if (chargeShapeExponent == 2.0)
        shape = relative;
    else if (chargeShapeExponent != 1.0)
        shape = elementary::pow (relative, chargeShapeExponent - 1.0);
    double step = distanceDb * nepersPerDb * chargeCoefficient * shape;

    if (chargeKneeDb > 0.0)
        step = step / (1.0 + kneeTerm (chargeKneeDb / targetDb));

    // ln(1 + fast) grows by step
    return elementary::expInRange (step) * (1.0 + fastFrom) - 1.0;
}

inline double CellElement::kneeTerm (double ratio) const noexcept
{
    if (chargeKneePower == 4.0)
    {
        const double square = ratio * ratio;
        return square * square;
    }
    return fastPow (ratio, chargeKneePower);
}
