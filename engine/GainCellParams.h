/*
 * Fixed model constants of the gain cell, held as plain defaults. The cell keeps one copy in its
 * params member. While processing, runPath reads driveTermExponent, shapeOutputs reads
 * distortionScale and distortionLimit, and the output stage is built from the whole struct.
 */
#pragma once

// Constant model parameters of the gain cell. Threshold levels are relative to
// the detector peak of the calibration.
struct GainCellParams
{
    double detectorLowGainDb = 5.1326;
    double detectorLowHz = 286.14;
    double detectorHighGainDb = 1.3163;
    double detectorHighHz = 2264.0;
    double peakHz[3] = { 129.5, 4236.2, 10087.8 };
    double peakDb[3] = { 1.6, 1.4355, -0.8751 };
    double peakQ[3] = { 0.5404, 0.4118, 1.0902 };
    double detectorDcHz = 1.75;
    double compressThresholdDb = -10.0;
    double compressRatio = 4.0;
    double kneePower = 2.0;
    double compressEmphasisDb = 6.0;
    double compressEmphasisHz = 300.0;
    double limitThresholdDb = -6.0;
    double limitRatio = 16.0;
    double limitEmphasisDb = 12.0;
    double limitEmphasisHz = 150.0;
    double driveTermGain = 3.0;
    double driveLowHz = 150.0;
    double driveHighHz = 1500.0;
    double driveHighOrder = 2.0;
    // The exponent fastPow raises each run's drive-term base to in runPath, before the result is
    // scaled by driveTermScale and added to the magnitude.
    double driveTermExponent = 0.65;
    double driveLowOrder = 2.0;
    double fastChargeTime = 0.0004857;
    double chargeShapeExponent = 2.0;
    double chargeKneeDb = 5.0;
    double chargeKneePower = 4.0;
    double saturationConductance = 40.0;
    double slowChargeTime = 0.12;
    // shapeOutputs multiplies each sample's smoothed distortion by this; for example, 0.1 times
    // 1.0 gives 0.1.
    double distortionScale = 1.0;
    // Only a value above 0 switches on the output stage's distortion limit.
    double distortionLimit = 0.12;
    double decayTime = 0.033164;
    double memoryCapacity[3] = { 5.8024, 7.0451, 16.165 };
    double memoryChargeRate[3] = { 36.82, 17.119, 19.217 };
    double memoryDischargeTime[3] = { 0.039067, 0.079315, 0.92933 };
    double saturationKnee = 0.5512;
    double positiveCeiling = 1.4808;
    double negativeCeiling = 1.8079;
    double saturationSharpness = 3.4794;
    double secondOrderCoefficient = -0.00846;
    double thirdOrderCoefficient = -0.00197;
    double outputDcHz = 2.5;
    double rampTime = 0.02;
};
