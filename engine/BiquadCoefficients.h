#pragma once

// One biquad section's coefficients with a0 normalised to 1. A unit section
// passes its input unchanged.
struct BiquadCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    // Second-order Butterworth-style low-pass (lowPass true) or high-pass with
    // quality q (Audio EQ Cookbook).
    static BiquadCoefficients makePass (bool lowPass, double hz, double q, double sampleRate);

    // Cookbook shelf with slope 1: a high shelf (highShelf true) or a low shelf.
    static BiquadCoefficients makeShelf (bool highShelf, double hz, double gainDb, double sampleRate);

    // Cookbook peaking section at angular frequency w (radians per sample),
    // amplitude A (10^(dB/40)) and quality q.
    static BiquadCoefficients makePeak (double w, double A, double q);

    // The magnitude of the section's response at hz for the given sample rate.
    double magnitudeAt (double hz, double sampleRate) const;
};
