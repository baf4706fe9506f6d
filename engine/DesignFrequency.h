#pragma once

#include <algorithm>

// Every key filter design keeps its frequency between 5 Hz and 0.49 of the
// sample rate, where the cookbook formulas stay well conditioned.
inline double clampDesignFrequency (double hz, double sampleRate)
{
    return std::min (0.49 * sampleRate, std::max (hz, 5.0));
}
