#pragma once

// The arithmetic of the laned half-band chains (HalfBandLanes.h), written once
// for any vector width. An up-sampling entry is one sample of each of the four
// chains, a decimation entry one of each of the two audio chains (the key's
// are never decimated); a vector of w floats holds w / 4 or w / 2 consecutive
// entries, so it computes the outputs of as many consecutive inputs at once,
// each lane with the operations of the scalar filters in their order.

#include "engine/LaneVectors.h"

namespace halfband
{
constexpr int chains = 4;
// The audio chains alone: a key-less cell upsamples them alone, and the key
// is never decimated (HalfBandLanes.h).
constexpr int audioChains = 2;
constexpr int decimatedChains = audioChains;

// The design of a stage with every value stored four times, as the kernels
// read it.
template <int numTaps>
struct SplatDesign
{
    alignas (16) float coefficients[static_cast<unsigned> (numTaps)][chains];
    alignas (16) float centre[chains];
    alignas (16) float twoCentre[chains];
};

// A stage's design as vectors, read once for a whole run.
template <int numTaps, typename Vector>
struct DesignVectors
{
    Vector coefficients[static_cast<unsigned> (numTaps)];
    Vector centre;
    Vector twoCentre;

    [[gnu::always_inline]] explicit DesignVectors (const SplatDesign<numTaps>& design) noexcept
    {
        for (int k = 0; k < numTaps; ++k)
            coefficients[k] = lanevectors::splat<Vector> (design.coefficients[k]);
        centre = lanevectors::splat<Vector> (design.centre);
        twoCentre = lanevectors::splat<Vector> (design.twoCentre);
    }
};

// Upsampling outputs of inputs from .. count - 1, input i in entry i of input
// (the entries before entry 0 hold the history), for as many whole vectors as
// fit; returns the first input not done. The earlier output of input i goes to
// entry 2i of destination, the later one to 2i + 1. An entry of input holds
// entryChains chains (all four, or the audio chains alone: a vector then
// holds twice as many inputs, each lane with the same operations), entries
// of destination are stride floats apart.
template <int numTaps, typename Vector, int entryChains = chains>
[[gnu::always_inline]] inline int upsampleEntries (const float* input, int from, int count, float* destination,
                                                   const SplatDesign<numTaps>& design, int stride = chains) noexcept
{
    using namespace lanevectors;
    constexpr int entries = widthOf<Vector> / entryChains;
    const DesignVectors<numTaps, Vector> vectors (design);
    int i = from;
    for (; i + entries <= count; i += entries)
    {
        const float* x = input + i * entryChains;
        const Vector first = vectors.twoCentre * load<Vector> (x - numTaps * entryChains);
        Vector sum = broadcast<Vector> (0.0f);
        for (int k = 0; k < numTaps; ++k)
            sum = sum + vectors.coefficients[k]
                            * (load<Vector> (x + (k + 1 - numTaps) * entryChains)
                               + load<Vector> (x - (numTaps + k) * entryChains));
        const Vector second = broadcast<Vector> (2.0f) * sum;
        for (int e = 0; e < entries; ++e)
        {
            std::memcpy (destination + 2 * (i + e) * stride, reinterpret_cast<const float*> (&first) + e * entryChains,
                         entryChains * sizeof (float));
            std::memcpy (destination + (2 * (i + e) + 1) * stride,
                         reinterpret_cast<const float*> (&second) + e * entryChains, entryChains * sizeof (float));
        }
    }
    return i;
}

// Decimated outputs of input pairs from .. count - 1, pair i in entry i of
// later and earlier (the entries before entry 0 hold the history), for as many
// whole vectors as fit; returns the first pair not done. Entries of
// decimatedChains floats.
template <int numTaps, typename Vector>
[[gnu::always_inline]] inline int downsampleEntries (const float* later, const float* earlier, int from, int count,
                                                     float* destination, const SplatDesign<numTaps>& design) noexcept
{
    using namespace lanevectors;
    constexpr int lanes = decimatedChains;
    constexpr int entries = widthOf<Vector> / lanes;
    const DesignVectors<numTaps, Vector> vectors (design);
    int i = from;
    for (; i + entries <= count; i += entries)
    {
        const float* s = later + i * lanes;
        Vector sum = vectors.coefficients[0] * (load<Vector> (s + (1 - numTaps) * lanes) + load<Vector> (s - numTaps * lanes));
        sum = sum + vectors.centre * load<Vector> (earlier + (i + 1 - numTaps) * lanes);
        for (int k = 1; k < numTaps; ++k)
            sum = sum + vectors.coefficients[k]
                            * (load<Vector> (s + (k + 1 - numTaps) * lanes) + load<Vector> (s - (numTaps + k) * lanes));
        store (destination + i * lanes, sum);
    }
    return i;
}

// Upsampling and decimation of a whole run with vectors of Vector, the inputs
// that do not fill a whole one with one entry's lanes at a time.
template <int numTaps, typename Vector>
[[gnu::always_inline]] inline void upsampleRun (const float* input, int count, float* destination,
                                               const SplatDesign<numTaps>& design) noexcept
{
    const int done = upsampleEntries<numTaps, Vector> (input, 0, count, destination, design);
    upsampleEntries<numTaps, lanevectors::Floats<chains>> (input, done, count, destination, design);
}

// The audio chains alone, entries of two floats in, destination entries
// stride floats apart; the inputs that do not fill a whole vector with two lanes.
template <int numTaps, typename Vector>
[[gnu::always_inline]] inline void upsampleAudioRun (const float* input, int count, float* destination, int stride,
                                                    const SplatDesign<numTaps>& design) noexcept
{
    const int done = upsampleEntries<numTaps, Vector, audioChains> (input, 0, count, destination, design, stride);
    upsampleEntries<numTaps, lanevectors::Floats<audioChains>, audioChains> (input, done, count, destination, design,
                                                                            stride);
}

template <int numTaps, typename Vector>
[[gnu::always_inline]] inline void downsampleRun (const float* later, const float* earlier, int count, float* destination,
                                                 const SplatDesign<numTaps>& design) noexcept
{
    const int done = downsampleEntries<numTaps, Vector> (later, earlier, 0, count, destination, design);
    downsampleEntries<numTaps, lanevectors::Floats<decimatedChains>> (later, earlier, done, count, destination, design);
}
} // namespace halfband
