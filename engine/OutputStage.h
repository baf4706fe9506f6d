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
        const float h = polynomial (y);
        if (std::fabs (h) <= knee)
            return h;
        return ceiling (h);
    }

    // The polynomial alone, of a value or of each lane of a vector of floats:
    // shape() wherever its magnitude is within kneeLevel().
    template <typename Sample>
    Sample polynomial (Sample y) const noexcept
    {
        return ((thirdOrder * y) * y) * y + ((secondOrder * y) * y + y);
    }

    float kneeLevel() const noexcept { return knee; }

    // shape() of a polynomial value beyond the knee.
    float ceiling (float h) const noexcept;

private:
    float secondOrder;
    float thirdOrder;
    float knee;
    float sharpness;
    float inverseSharpness;
    float positiveWidth;
    float negativeWidth;
};
