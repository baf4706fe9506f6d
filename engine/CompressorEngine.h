#pragma once

#include "engine/Biquad.h"
#include "engine/CompressorInstance.h"
#include "engine/GainCell.h"
#include "engine/GainReductionEntry.h"
#include "engine/HushelSettings.h"
#include "engine/KeyFilterSettings.h"
#include "engine/Silence.h"

#include <atomic>
#include <cstdint>

// The processor's signal engine. Two compressor instances, one per stereo
// mode in use: the current one produces the output; on a change of stereo
// mode the idle one is rebuilt for the new mode, inherits the current one's
// gain-reduction state, warms up for 30 ms and is crossfaded in over 20 ms.
// Host blocks are cut into chunks so that warm-up, crossfade and the 5 ms
// gain-reduction history all end on chunk boundaries; a silent block that
// finds the engine at rest skips the signal path (engine/Silence.h). The
// engine also holds the settings the processor writes before every block,
// the Level Match measurement and the rings the editor reads.
class CompressorEngine
{
public:
    static constexpr int historySize = 4096;
    static constexpr int keyScopeSize = 8192;

    // The stereo-mode switch's states.
    enum SwitchState { idleState = 0, warmUpState = 1, crossfadeState = 2 };

    // Which cell of the current instance hands its state to a cell of the
    // instance a switch brings in.
    enum SourceCell { linkedSource = -1, leftOrMidSource = 0, rightOrSideSource = 1 };

    CompressorEngine();

    void prepare (double sampleRate, int numChannels, int maxBlockSize);
    void reset();

    // Processes one block in place: channels[0] and channels[numChannels - 1]
    // (the same pointer twice for mono).
    void process (float* const* channels, int numSamples) noexcept;

    // The linear gain that meter channel 0 or 1 shows, from the current
    // instance: its linked cell in Stereo (and mono), else its left or mid
    // cell for channel 0 and its right or side cell for channel 1.
    double meterChannelGain (int channel) const noexcept;

    // Settings, written by the processor before every block (and before
    // prepare) on the thread that runs the engine; the engine never writes them.
    ChannelSettings channelSettings[2];
    int stereoMode = 0; // requested: 0 Stereo, 1 Dual L/R, 2 Mid/Side
    KeyFilterSettings keySettings;
    HushelSettings hushelSettings; // its `on` false while bypassed or listening
    const float* keyInputs[2] {};
    float listen = 0.0f;
    float mix = 1.0f;
    bool matchEnabled = false;
    bool active = true;

    // The cell that prepare copies into all six: the processor sets its
    // channel link before prepare and reports its latency after it.
    GainCell prototypeCell;

    // What a block leaves for the processor to meter, read on the same thread
    // after process: the block's level sums and length, and the instances
    // with the one that produced the output.
    double levelSums[2] {};
    int blockSize = 0;
    CompressorInstance instances[2];
    int currentInstance = 0;

    // Published for the editor, which reads them on the message thread
    // through the processor's EditorFeed (processor/EditorFeed.h); that header
    // says, value by value, who writes each one, on which thread, and how the
    // read is safe. The capture flags are the editor's to set.
    std::atomic<float> matchGainDb { 0.0f };
    std::atomic<bool> matchGainValid { false };
    GainReductionEntry grHistory[historySize];
    std::atomic<std::uint32_t> grHistoryWriteCount { 0 }; // wraps; use modulo 4096 and as a difference
    std::atomic<bool> grHistoryCaptureEnabled { false };
    float keyScope[keyScopeSize] {};
    std::atomic<int> keyScopeWriteIndex { 0 };
    std::atomic<bool> keyScopeCaptureEnabled { false };
    double sampleRate = 48000.0;
    int grHistoryInterval = 240;

private:
    // The tests read the state below through this probe
    // (tests/engine/CompressorEngineTestSupport.h).
    friend class CompressorEngineProbe;

    // The settings a Level Match average belongs to.
    struct MeasuredSettings
    {
        ChannelSettings channels[2];
        int stereoMode = 0;
        KeyFilterSettings key;
        float mix = 1.0f;
    };

    void updateCellParameters();
    void setTimingValues (double sampleRate);
    void clearInstanceSignal (CompressorInstance& instance);
    void returnToIdle();
    void applyStereoModeRequest();
    int chunkLength (int remaining, bool capture) const;
    int crossfadeStepsLeft (int limit) const;
    void processBlock (float* const* channels, int n, bool maySkipSilence) noexcept;
    bool beginBlock (int n) noexcept;
    void runBlock (float* const* channels, int n, bool skipsSignalPath) noexcept;
    void processChunk (float* const* chunk, int n, int offset);
    void crossfadeChunk (float* const* chunk, int n);
    void finishCrossfade();
    void recordHistory (int n);

    void beginStereoModeSwitch (int mode);
    void chooseSourceCells (int fromMode, int toMode);
    bool sourceMatchesChannel (SourceCell source, int channel) const;
    void transferDeferredState();

    void processInstance (CompressorInstance& instance, float* const* channels, int n, int offset, bool isCurrent);
    void encodeMidSide (CompressorInstance& instance, float* const* channels, int n);
    void delaySignal (const float* const* source, const float* const* replacement, std::vector<float>* line,
                      std::vector<float>* delayed, int& position, int n);
    void writeKeyScope (const float* const* filteredKey, const float* const* working, int n);
    bool runsPair (const CompressorInstance& instance) const noexcept;
    void runCells (CompressorInstance& instance, float* const* working, float* const* key, int n);
    void applyMix (CompressorInstance& instance, float* const* working, int n);
    void applyKeyListen (CompressorInstance& instance, float* const* working, int n);
    void accumulateLevels (const float* const* working, int n);
    void accumulateLevel (int channel, const float* samples, int n);

    bool takesRestFlush (const float* const* channels, int n) noexcept;
    bool blockIsSilent (const float* const* channels, int n) const noexcept;
    void flushBelowRest (CompressorInstance& instance) noexcept;
    bool restsInSilence() const noexcept;
    bool cellsRestInSilence (const CompressorInstance& instance) const noexcept;
    bool levelMatchRestsInSilence() const noexcept;
    void advanceThroughSilence (float* const* chunk, int n) noexcept;

    void prepareLevelMatch (double sampleRate);
    bool measuresLevelMatch() const noexcept;
    void resetLevelMatch();
    void restartLevelMatch();
    void checkLevelMatchRestart();
    MeasuredSettings currentSettings() const;
    bool sameAsMeasured (const MeasuredSettings& settings) const;
    float matchTarget() const;
    void measureLevelMatch (CompressorInstance& instance, float* const* processed, int n);
    void completeLevelMatchBlock (const CompressorInstance& instance);
    void applyLevelMatchGain (float* const* working, int n);

    int numChannels = 2;
    int scratchSize = 0;

    // The stereo-mode switch.
    SwitchState switchState = idleState;
    int warmupLength = 1440;
    int warmupRemaining = 0;
    int crossfadeDirection = 1;
    SourceCell sourceCell[2] { linkedSource, linkedSource };
    bool deferredCopy[2] {};
    float crossfadePosition = 0.0f;
    float crossfadeStep = 1.0f / 960.0f;

    // The ramps of Key Listen and Mix, and the dry and key delay length.
    float listenMix = 0.0f;
    float listenStep = 1.0f / 480.0f;
    int delayLength = 1;
    float mixCurrent = 1.0f;
    float mixStep = 1.0f / 2400.0f;

    // Level Match.
    MeasuredSettings measuredSettings;
    bool wasActive = true;
    bool matchMeasured = false;
    Biquad kWeighting[8];
    double matchInSum = 0.0, matchOutSum = 0.0;
    double matchInAverage = 0.0, matchOutAverage = 0.0;
    int matchCount = 0;
    int matchBlockLength = 4800;
    int matchBlocks = 0;
    int matchHoldOff = 5;
    float matchAppliedDb = 0.0f;
    float matchRamp = 0.0f;
    float matchRampStep = 1.0f / 480.0f;

    // The gain-reduction history entry being gathered.
    int grHistoryCounter = 0;
    float grPeak[2] {};
};
