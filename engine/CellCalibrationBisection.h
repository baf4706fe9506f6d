#pragma once

// The bisection of a calibration path's table: for each entry, the light level
// at which the element's steady response to the entry's drive levels gives
// the target reduction. Internal to the calibration.

#include "engine/CellCalibrationSweep.h"
#include "engine/CellCalibrationWork.h"

namespace cellcalibration
{
// One path's table from its sweep (work.inputLevel and the entries' drive
// levels, each waited for as the bisection reaches it) and its target curve;
// raises maxErrorDb to the largest miss.
void calibratePath (CalibrationWork& work, CalibrationSweep& sweep, float* table, const float* curve, double& maxErrorDb);
} // namespace cellcalibration
