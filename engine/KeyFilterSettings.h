#pragma once

// The key (detector) filter's settings, filled from the key parameters before
// every block and copied whole into the engine and into each filter chain.
struct KeyFilterSettings
{
    double highPassHz = 0.0; // 0 = high-pass off
    int highPassSlope = 6;   // 6, 12 or 24 dB per octave; anything else counts as 6
    bool lowShelfOn = false;
    bool bellOn = false;
    bool highShelfOn = false;
    bool lowPassOn = false;
    double lowShelfHz = 100.0;
    double bellHz = 1000.0;
    double highShelfHz = 5000.0;
    double lowPassHz = 10000.0;
    double lowShelfDb = 0.0;
    double bellDb = 0.0;
    double highShelfDb = 0.0;
    double bellQ = 1.0;
    int lowPassSlope = 12;
    double emphasisDb = 0.0;
    bool externalKey = false;
    double externalKeyDb = 0.0;

    // Exact comparison of every field; a NaN never compares equal, so a chain
    // holding one is redesigned on the next block.
    bool operator== (const KeyFilterSettings& other) const;
    bool operator!= (const KeyFilterSettings& other) const { return ! (*this == other); }
};
