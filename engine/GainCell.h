#pragma once

// One channel role of the compressor: oversamples its channels, derives a drive
// level from the detector (its own signal or a key), maps it to light through
// the calibration tables, runs the optical element model, applies the gain
// with a mild distortion and a soft ceiling, decimates, and crossfades with the
// dry input delayed by the same latency. A plain value: the engine copies whole
// cells, and processing never allocates.
//
// Lane map (celllanes, two doubles or four floats to a vector):
// - Detector, side-chain paths and drive filters: a pair of doubles, lane 0
//   for channel 0 and lane 1 for channel 1. A mono cell leaves lane 1 silent;
//   processPair puts a second mono cell there (Dual L/R, Mid/Side), its state
//   exchanged into lane 1 for the block and back after it. Their states are
//   one block of lane pairs (ChannelLanes), exchanged whole.
// - fastPow of the knee and of the drive term: the two lanes of every
//   oversampled step of a run of host samples, raised together in the widest
//   float lanes the machine has (LaneTargets.h), between the side chains'
//   step-by-step recursions.
// - The tables' log10: every level of a run at once, in the widest double
//   lanes the machine has (LaneTargets.h).
// - The tables' lights: a pair of doubles, the two elements of separate
//   channels, or two oversampled steps of the shared element of linked
//   channels. What the lights mean to the charging step (the element's expm1
//   and log1p, LightTerms.h): every light of a run at once, in the widest
//   double lanes the machine has (LaneTargets.h).
// - Half-band filters: four floats, the chains of audio channels 0 and 1 and
//   key channels 0 and 1 (HalfBandLanes.h), a run of host samples at a time;
//   a chain without a signal runs on zeros, but the key chains up-sample only
//   while a key is given (the audio chains then take two floats to an entry). Their kernels are chosen at run
//   time (LaneTargets.h): SSE2 one entry of four chains per vector, AVX2 two
//   consecutive entries, AVX-512 four.
// - Element steps: the two elements of separate channels (and of a pair of
//   mono cells) in a pair of doubles, charging, reservoirs and decay; the
//   shared element of linked channels alone.
// - The output stage: every oversampled step and channel of a run at once, in
//   the widest float lanes the machine has (LaneTargets.h).
// Each lane does the scalar arithmetic in the scalar order (the lights'
// elementary functions included, ElementaryFunctions.h), so results are
// bit-identical to one channel at a time.

#include "engine/BiquadCoefficients.h"
#include "engine/CellCalibration.h"
#include "engine/CellElement.h"
#include "engine/CellMath.h"
#include "engine/GainCellParams.h"
#include "engine/HalfBandLanes.h"

// One channel's controls, as the processor hands them to the engine.
struct ChannelSettings
{
    double reduction = 0.277466; // normalised Reduction, 0..1
    double gain = 0.321869;      // normalised Gain, 0..1
    bool limit = false;          // Mode is Limit
};

class GainCell
{
public:
    static constexpr int maxLatency = 29;

    // Side-chain attenuation in dB at Reduction = index / 40.
    static const float reductionTable[41];
    // Distortion amount at Reduction = index / 40.
    static const float distortionTable[41];
    // Signal amplitude at which the output stage realises that amount exactly.
    static const float distortionLevelTable[41];
    // Output gain in dB at Gain = index / 100; below -120 dB means silence.
    static const float gainTable[101];

    // Unprepared defaults (48 kHz, one channel, fourfold oversampling, unit
    // output gain, active); the half-band filters design themselves.
    GainCell() = default;

    // Sets rates and coefficients for the host rate and channel count (clamped
    // to 1..2), copies the given calibration or builds one for the oversampled
    // rate (calibrations are shared process-wide per rate), then resets.
    void prepare (double sampleRate, int numChannels, const CellCalibration* calibration);

    // How many times the cell oversamples a host rate: four below 64 kHz, else twice.
    static int oversamplingFactorFor (double sampleRate) noexcept { return sampleRate < 64000.0 ? 4 : 2; }

    // Clears the signal state (filters, side chains, elements, oversampling);
    // the dry delay and the smoothed parameters stay.
    void clearState() noexcept;

    // clearState, plus the dry delay; the smoothed parameters jump to their targets.
    void reset() noexcept;

    // Sets the targets of the five smoothed parameters.
    void setParameters (const ChannelSettings& settings, bool active) noexcept;

    // The linear output gain for a normalised Gain setting.
    static double outputGainFor (double gainSetting) noexcept;

    // Processes numSamples samples of numChannels channels in place. key, when
    // not null, holds numChannels detector channels, which are only read.
    void process (float* const* channels, int numSamples, const float* const* key) noexcept;

    // Two mono cells side by side, this one on channels[0] and other on
    // channels[1] (key, when not null, holds one key channel for each): the
    // same result as processing each on its own, in about the time of one
    // stereo cell. Cells that cannot run together are processed one by one.
    void processPair (GainCell& other, float* const* channels, int numSamples, const float* const* key) noexcept;

    // Silence (engine/Silence.h). Whether a block of zeros, with a key of
    // zeros when keyPresent, would leave every state but the elements' as it
    // is; partner is the cell processPair would run this one with, or null.
    bool restsInSilence (bool keyPresent, const GainCell* partner) const noexcept;

    // The rest threshold's flush of the states the per-sample path runs and
    // does not flush itself; for silent blocks only.
    void flushBelowRest() noexcept;

    // What process does to a cell that restsInSilence with numSamples zeros:
    // the elements settle without light, the meter follows them, the dry
    // delay moves on, and the output stays +0.
    void advanceThroughSilence (int numSamples) noexcept;

    // The calibration for an oversampled rate, built from scratch (on a few
    // threads, about a tenth of a second at 200 kHz, in proportion to the rate).
    void buildCalibration (double oversampledRate, CellCalibration& result) const;

    // The calibration for an oversampled rate: one the build embedded
    // (EmbeddedCalibrations.h), else from the process-wide cache, built on
    // first use. Thread-safe; the copy is bit-identical to a fresh build.
    void sharedCalibration (double oversampledRate, CellCalibration& result) const;

    GainCellParams params;
    CellElement elements[2];
    CellCalibration calibration;
    double sampleRate = 48000.0;
    int numChannels = 1;
    bool linkChannels = true;
    bool needsClear = false;

    // detector (its state, one lane per channel, is in the channel lanes)
    double detectorLowCoefficient = 0.0;
    double detectorLowAmount = 0.0;
    double detectorHighCoefficient = 0.0;
    double detectorHighAmount = 0.0;
    double detectorDcCoefficient = 0.0;
    BiquadCoefficients peakCoefficients[3];

    // One side-chain path's constants: emphasis, Reduction gain and knee, the
    // emphasis' exact inverse.
    struct SideChainPath
    {
        double emphasisCoefficient = 0.0;
        double emphasisAmount = 0.0;
        KneeShape knee;
        double inverseFeedback = 0.0;
        double inverseScale = 1.0;
    };

    // One side-chain path's state, one lane per channel: emphasis, inverse
    // and drive term.
    struct PathState
    {
        celllanes::Doubles emphasis {};
        celllanes::Doubles inverse {};
        BasicDriveFilter<celllanes::Doubles> drive;

        void clear() noexcept;
        // Clear the selected lanes only: of the emphasis, of the inverse and
        // the drive term.
        void clearEmphasis (celllanes::DoubleMask lanes) noexcept;
        void clearInverse (celllanes::DoubleMask lanes) noexcept;
        // Whether every state of lane 0, and of lane 1 when it runs, is zero.
        bool isEmpty (bool laneOneRuns) const noexcept;
    };

    // The signal state of the detector and both side-chain paths, lane 0 for
    // channel 0 and lane 1 for channel 1: nothing but lane pairs, so two mono
    // cells trade their lanes over the whole of it.
    struct ChannelLanes
    {
        celllanes::Doubles detectorLowState {};
        celllanes::Doubles detectorHighState {};
        celllanes::Doubles detectorDcState {};
        celllanes::Doubles peakState[3][2] {};
        PathState compress;
        PathState limit;

        void clear() noexcept;
        // Lane 1 of this and lane 0 of other trade places.
        void exchangeLanes (ChannelLanes& other) noexcept;
        // Whether every detector state of lane 0, and of lane 1 when it runs, is zero.
        bool detectorIsEmpty (bool laneOneRuns) const noexcept;
        // The rest threshold's flush of every state (engine/Silence.h).
        void flushBelowRest() noexcept;
    };

    int pathWarmupSamples = 1;
    int pathWarmupCounter = 0;
    bool compressPathOn = true;
    bool limitPathOn = true;
    bool keyWasPresent = false;

    double inverseDistortionLimit = 0.0;

    // drive term
    int driveLowOrder = 2;
    int driveHighOrder = 2;
    double driveLowCoefficient = 0.0;
    double driveHighCoefficient = 0.0;
    double driveTermScale = 0.0;

    // smoothed parameters: current value, then target
    double distortion = 0.0;
    double distortionTarget = 0.0;
    double reductionGain = 0.0;
    double reductionGainTarget = 0.0;
    double outputGain = 1.0;
    double outputGainTarget = 1.0;
    double limitMix = 0.0;
    double limitMixTarget = 0.0;
    double activeMix = 1.0;
    double activeMixTarget = 1.0;

    double rampCoefficient = 0.0;

    // output DC blocker
    double outputDcPole = 0.0;
    double outputDcGain = 1.0;
    double outputDcInput[2] {};
    double outputDcState[2] {};

    int oversamplingFactor = 4;
    int latency = maxLatency;

    // four chains in lanes: audio channel 0, audio channel 1, key channel 0, key
    // channel 1 (the key chains up-sample only while keyWasPresent)
    LongHalfBandLanes longFilters;
    ShortHalfBandLanes shortFilters;
    float heldHalfRate[2] {};

    float dryDelay[2][maxLatency] {};
    int dryDelayIndex = 0;
    int activeHoldCounter = 0;

    double meterGain = 1.0;

private:
    // The silence tests set states through this probe (tests/engine/GainCellSilenceTest.cpp).
    friend class GainCellProbe;

    SideChainPath compressPath;
    SideChainPath limitPath;
    ChannelLanes channelLanes;

    struct PathSteps;
    struct Frame;
    struct Run;
    struct Ramps;
    // host samples per run of the block's stages
    static constexpr int runLength = 16;

    void prepareDetector (double oversampledRate);
    void preparePaths (double oversampledRate);
    void prepareDriveTerm (double oversampledRate);

    bool runsAsDelay() const noexcept { return activeMix == 0.0 && activeMixTarget == 0.0; }
    void processAsDelay (float* const* channels, int numSamples) noexcept;
    bool rampsAtRest() const noexcept;
    bool sideChainIsEmpty (bool laneOneRuns, bool compressRuns, bool limitRuns) const noexcept;
    bool audioPathIsSilent (bool laneOneRuns) const noexcept;
    bool dryDelayIsSilent() const noexcept;
    void settleSmoothedValues() noexcept;
    bool canPairWith (const GainCell& other) const noexcept;
    void exchangeLanes (GainCell& other) noexcept;
    void runBlock (float* const* channels, int numSamples, const float* const* key, GainCell* partner) noexcept;
    void startCall (const float* const* key) noexcept;
    void advanceRamps (Frame* frames, int count, int lane) noexcept;
    void advanceRampsOrCopy (Frame* frames, int count, bool ownRamps) noexcept;
    void upsampleInputs (float* const* channels, const float* const* key, Frame* frames, Run& run) noexcept;
    void runSideChains (Frame* frames, Run& run, bool fromKey) noexcept;
    void findLights (Frame* frames, Run& run) const noexcept;
    void runElements (Run& run) noexcept;
    void shapeOutputs (const Frame* frames, Run& run) noexcept;
    void decimate (Run& run) noexcept;
    void writeOutputs (const Frame* frames, const Run& run, float* const* channels) noexcept;
    void runDetector (Run& run, int first) noexcept;
    void runPath (const SideChainPath& path, PathState& state, PathSteps Frame::*steps, Frame* frames, Run& run) const noexcept;
    void runEmphasis (const SideChainPath& path, PathState& state, PathSteps Frame::*steps, const Frame* frames,
                      Run& run) const noexcept;
    void runInverse (const SideChainPath& path, PathState& state, PathSteps Frame::*steps, const Frame* frames,
                     Run& run) const noexcept;
    void mixLights (const Frame* frames, Run& run) const noexcept;
    // the dry delay's position after index
    int nextDelayIndex (int index) const noexcept { return index + 1 < latency ? index + 1 : 0; }
};
