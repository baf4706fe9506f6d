#pragma once

// The gain cell's calibration record: for the compress and the limit path a
// table from drive level (dB re the detector peak, 0.5 dB steps from -56 dB)
// to light level in dB, and the detector peak itself.

struct CellCalibration
{
    static constexpr int tableSize = 189;

    float compressTable[tableSize] {};
    float limitTable[tableSize] {};
    double detectorPeakDb = 0.0;
    double maxCalibrationErrorDb = 0.0; // diagnostic only, never read by processing
};

// Target gain reduction in dB of a steady sine against its level after the
// Reduction gain, entry k at k / 2 - 56 dB (141 entries, -56 to +14 dB).
namespace calibrationtargets
{
constexpr int size = 141;
extern const float compress[size];
extern const float limit[size];

// The curve read at a level in dB, linear between entries, held at both ends.
double read (const float* curve, double levelDb) noexcept;
} // namespace calibrationtargets
