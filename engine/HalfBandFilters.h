#pragma once

// Kaiser-windowed half-band FIR filters for the gain cell's oversampling.
// Upsampling is polyphase with a gain of 2, decimation is the symmetric sum;
// both run in single precision over doubled rings, so every read is one
// contiguous window and the indices wrap with a mask.

namespace halfband
{
// Designs the stored side taps (odd distances 1, 3, .. 2 * numTaps - 1) and the
// centre tap of a half-band filter of half-length 2 * numTaps, normalised to
// unity gain at zero frequency.
void design (int numTaps, double beta, float* coefficients, float& centre);

// Shared ring and arithmetic of both filter classes. numTaps side taps,
// upsampling delay numTaps input samples, decimation centre 2 * numTaps - 1.
template <int numTaps>
class HalfBandStage
{
public:
    static constexpr int upsampleDelay = numTaps;
    static constexpr int decimationCentre = 2 * numTaps - 1;

    float coefficients[static_cast<unsigned> (numTaps)] {};
    float centre = 0.0f;
    float upsampleRing[64] {};
    float downsampleRing[128] {};
    int upsampleIndex = 0;
    int downsampleIndex = 0;

    // One input sample in, two samples at twice the rate out (earlier first).
    void upsample (float input, float& first, float& second) noexcept
    {
        upsampleRing[upsampleIndex] = input;
        upsampleRing[upsampleIndex + 32] = input;
        // x(n - a) is window[-a]
        const float* window = upsampleRing + upsampleIndex + 32;
        first = 2.0f * centre * window[-upsampleDelay];
        float sum = 0.0f;
        for (int k = 0; k < numTaps; ++k)
            sum += coefficients[k] * (window[-upsampleDelay + 1 + k] + window[-upsampleDelay - k]);
        second = 2.0f * sum;
        upsampleIndex = (upsampleIndex + 1) & 31;
    }

    // Two consecutive high-rate samples in (earlier first), one sample out.
    float downsample (float first, float second) noexcept
    {
        push (first);
        push (second);
        // s(a) is window[-a], s(0) being the newest sample
        const float* window = downsampleRing + downsampleIndex + 63;
        constexpr int m = decimationCentre;
        float sum = coefficients[0] * (window[-(m - 1)] + window[-(m + 1)]);
        sum += centre * window[-m];
        for (int k = 1; k < numTaps; ++k)
            sum += coefficients[k] * (window[-(m - 1 - 2 * k)] + window[-(m + 1 + 2 * k)]);
        return sum;
    }

    // Zeroes the rings and indices; the design stays.
    void clear() noexcept
    {
        for (float& value : upsampleRing)
            value = 0.0f;
        for (float& value : downsampleRing)
            value = 0.0f;
        upsampleIndex = 0;
        downsampleIndex = 0;
    }

protected:
    explicit HalfBandStage (double beta) { design (numTaps, beta, coefficients, centre); }

private:
    void push (float sample) noexcept
    {
        downsampleRing[downsampleIndex] = sample;
        downsampleRing[downsampleIndex + 64] = sample;
        downsampleIndex = (downsampleIndex + 1) & 63;
    }
};
} // namespace halfband

// Outer stage: 47 taps at the high rate, beta 6.5; delays 12 (up) + 11 (down).
class LongHalfBandFilter : public halfband::HalfBandStage<12>
{
public:
    static constexpr double beta = 6.5;
    LongHalfBandFilter() : HalfBandStage (beta) {}
};

// Inner stage at fourfold oversampling: 23 taps, beta 9; delays 6 (up) + 5 (down).
class ShortHalfBandFilter : public halfband::HalfBandStage<6>
{
public:
    static constexpr double beta = 9.0;
    ShortHalfBandFilter() : HalfBandStage (beta) {}
};
