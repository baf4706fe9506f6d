#pragma once

// Silence as the block paths recognise it. A silent block holds +0 in every
// sample, bit for bit. A path rests when processing a silent block would give
// +0 out and leave its state as it is, apart from what counts through silence
// (positions, indices, counts), which the skip moves on as the block would;
// the gain cell's elements settle on the skip as they would when processed.
// A resting path skips silent blocks. A state is empty when it is zero of
// either sign; output and delays must hold +0.
//
// The rest threshold: in a silent block, a filter section whose states all
// lie below 1e-25 in magnitude is emptied before the block runs (the gain
// cell's side chain, the key filter, Level Match's K-weighting and the
// Hushel stage). Without it some states never come to rest: the detector's
// two shelving one-poles and the sections without a flush fall to the
// smallest normal numbers and stall or circle there, and a resonant section
// whose two states are flushed one by one at 1e-30 can circle just above
// that. The flush is part of processing a silent block, whether the block
// then runs or is skipped, so a skipped silence gives what a processed one
// gives, bit for bit, and so does everything after it.
//
// Against processing without the threshold its cost is bounded. In silence
// an output sample (Key Listen, the Hushel stage) moves by less than about
// 1e-24. After it, a side-chain state of 1e-25 lights nothing (a drive level
// below 1e-4 gives no light), but programme that starts far below the
// emptied states (a fade-in from 1e-20) carries their absence: the side
// chain rounds otherwise, the elements take that in when the light comes, and
// the output may differ in its last bit or two for a second or two (measured:
// at most 3e-8, at output peaks near 0.5; SilenceSkipTest holds it within
// 1e-7).

#include <cmath>
#include <cstdint>
#include <cstring>

namespace silence
{
constexpr double restThreshold = 1.0e-25;

// Whether every one of count samples is +0.
inline bool isSilent (const float* samples, int count) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t word;
        std::memcpy (&word, samples + i, sizeof word);
        bits |= word;
    }
    return bits == 0;
}

inline bool isPositiveZero (double value) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits == 0;
}

// The rest threshold's flush of one state; a zero keeps its sign, so that a
// filter whose rest holds a -0 reaches it.
inline void flushBelowRest (double& state) noexcept
{
    if (state != 0.0 && std::fabs (state) < restThreshold)
        state = 0.0;
}
} // namespace silence
