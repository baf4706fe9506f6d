#pragma once

#include <array>

// The built-in presets as data. Each entry sets the compressor's main controls
// and the key high-pass and emphasis; the key parameters of presetResetIds go
// back to their defaults. Entry i appears in the preset box with menu id i + 1.
struct PresetEntry
{
    const char* category; // menu section; empty for the first entry
    const char* name;     // menu text and the state's "preset" value
    int channel1Limit;    // nonzero: "mode" is Limit
    int stereoMode;       // "stereo": 0 Stereo, 1 Dual L/R, 2 Mid/Side
    int channel2Limit;    // nonzero: "mode2" is Limit
    float mix;
    float keyHighPassHz;
    int keyHighPassSlope; // choice index of "scSlope"
    float emphasisDb;
    float reduction; // both channels
    float gain;      // both channels
};

constexpr int numPresets = 16;

extern const std::array<PresetEntry, numPresets> presetTable;

// Key parameters a preset returns to their defaults, in the order it sets them.
extern const std::array<const char*, 15> presetResetIds;
