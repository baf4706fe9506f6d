#pragma once

// The gain cell's output shaping after the gain and distortion term: a small
// second- and third-order polynomial and a soft ceiling that is asymmetric
// (positive samples approach 1.4808, negative ones -1.8079). Single precision.

#include "engine/GainCellParams.h"

#include <cmath>

class OutputStage
{
public:
    explicit OutputStage (const GainCellParams& params) noexcept;

    float shape (float y) const noexcept
    {
        const float h = ((thirdOrder * y) * y) * y + ((secondOrder * y) * y + y);
        if (std::fabs (h) <= knee)
            return h;
        return ceiling (h);
    }

private:
    float ceiling (float h) const noexcept;

    float secondOrder;
    float thirdOrder;
    float knee;
    float sharpness;
    float inverseSharpness;
    float positiveWidth;
    float negativeWidth;
};
