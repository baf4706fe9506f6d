/*
 * Builds the output stage's single-precision constants from the gain cell's parameters and gives
 * the ceiling a value beyond the knee takes: its excess over the knee, as a fraction q of the
 * width up to that side's ceiling, is bent so the magnitude nears knee + width as q grows.
 */
#include "engine/OutputStage.h"

#include "engine/ElementaryFunctions.h"

OutputStage::OutputStage (const GainCellParams& params) noexcept
    : secondOrder (static_cast<float> (params.secondOrderCoefficient)),
      thirdOrder (static_cast<float> (params.thirdOrderCoefficient)),
      knee (static_cast<float> (params.saturationKnee)),
      sharpness (static_cast<float> (params.saturationSharpness)),
      inverseSharpness (1.0f / static_cast<float> (params.saturationSharpness)),
      positiveWidth (static_cast<float> (params.positiveCeiling - params.saturationKnee)),
      negativeWidth (static_cast<float> (params.negativeCeiling - params.saturationKnee))
{
}

namespace
{
// base^exponent in single precision, rounded from the double result
float singlePow (float base, float exponent) noexcept
{
    return static_cast<float> (elementary::pow (static_cast<double> (base), static_cast<double> (exponent)));
}
} // namespace

float OutputStage::ceiling (float h) const noexcept
{
    const float excess = std::fabs (h) - knee;
    const float width = h > 0.0f ? positiveWidth : negativeWidth;
    const float q = excess / width;
    // Magnitude is knee + q·width / (q^sharpness + 1)^(1/sharpness); with sharpness 2 and q = 1,
    // the excess becomes width / √2, about 0.707 of the width.
    const float magnitude = knee + (q * width) / singlePow (singlePow (q, sharpness) + 1.0f, inverseSharpness);
    return h > 0.0f ? magnitude : -magnitude;
}
