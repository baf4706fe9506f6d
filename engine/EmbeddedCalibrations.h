#pragma once

// Gain-cell calibrations computed while the plug-in is built, by the engine's
// own calibration code (tools/calibration), for the oversampled rates of the
// standard host rates (8, 11.025, 16, 22.05, 32, 44.1, 48, 64, 88.2, 96,
// 176.4, 192, 352.8 and 384 kHz): a first prepare at those rates copies one
// instead of calibrating. The build writes the definitions into its own tree.

#include "engine/CellCalibration.h"

struct EmbeddedCalibration
{
    double oversampledRate;
    CellCalibration calibration;
};

extern const EmbeddedCalibration embeddedCalibrations[];
extern const int embeddedCalibrationCount;

// The embedded calibration for an oversampled rate, or null when none is.
const CellCalibration* findEmbeddedCalibration (double oversampledRate) noexcept;
