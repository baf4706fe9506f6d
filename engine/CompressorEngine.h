#pragma once

#include "engine/Biquad.h"
#include "engine/CompressorInstance.h"
#include "engine/GainCell.h"
#include "engine/GainReductionEntry.h"
#include "engine/KeyFilterSettings.h"

#include <atomic>
#include <cstdint>

// The processor's signal engine. Two compressor instances, one per stereo
// mode in use: the current one produces the output; on a change of stereo
// mode the idle one is rebuilt for the new mode, inherits the current one's
// gain-reduction state, warms up for 30 ms and is crossfaded in over 20 ms.
// Host blocks are cut into chunks so that warm-up, crossfade and the 5 ms
// gain-reduction history all end on chunk boundaries. The engine also holds
// the settings the processor writes before every block, the Level Match
// measurement and the rings the editor reads.
class CompressorEngine
{
public:
    static constexpr int historySize = 4096;
    static constexpr int keyScopeSize = 8192;

    // The settings a Level Match average belongs to.
    struct MeasuredSettings
    {
        ChannelSettings channels[2];
        int stereoMode = 0;
        KeyFilterSettings key;
        float mix = 1.0f;
    };

    CompressorEngine();

    void prepare (double sampleRate, int numChannels, int maxBlockSize);
    void reset();

    // Processes one block in place: channels[0] and channels[numChannels - 1]
    // (the same pointer twice for mono).
    void process (float* const* channels, int numSamples);

    GainCell prototypeCell;
    std::atomic<float> matchGainDb { 0.0f };
    std::atomic<bool> matchGainValid { false };
    GainReductionEntry grHistory[historySize];
    std::atomic<std::uint32_t> grHistoryWriteCount { 0 }; // wraps; use modulo 4096 and as a difference
    std::atomic<bool> grHistoryCaptureEnabled { false };
    float keyScope[keyScopeSize] {};
    std::atomic<int> keyScopeWriteIndex { 0 };
    std::atomic<bool> keyScopeCaptureEnabled { false };
    double levelSums[2] {};
    int blockSize = 0;
    ChannelSettings channelSettings[2];
    bool active = true;
    CompressorInstance instances[2];
    int currentInstance = 0;
    int numChannels = 2;
    int stereoMode = 0;
    int switchState = 0; // 0 idle, 1 warm-up, 2 crossfade
    int warmupLength = 1440;
    int warmupRemaining = 0;
    int crossfadeDirection = 1;
    int sourceCell[2] { -1, -1 }; // -1 linked, 0 left/mid, 1 right/side
    bool deferredCopy[2] {};
    float crossfadePosition = 0.0f;
    float crossfadeStep = 1.0f / 960.0f;
    KeyFilterSettings keySettings;
    const float* keyInputs[2] {};
    float listenMix = 0.0f;
    float listen = 0.0f;
    float listenStep = 1.0f / 480.0f;
    int delayLength = 1;
    float mixCurrent = 1.0f;
    float mix = 1.0f;
    float mixStep = 1.0f / 2400.0f;
    MeasuredSettings measuredSettings;
    bool matchEnabled = false;
    bool wasActive = true;
    bool matchMeasured = false;
    Biquad kWeighting[8];
    double matchInSum = 0.0, matchOutSum = 0.0;
    double matchInAverage = 0.0, matchOutAverage = 0.0;
    double sampleRate = 48000.0;
    int matchCount = 0;
    int matchBlockLength = 4800;
    int matchBlocks = 0;
    int matchHoldOff = 5;
    int grHistoryInterval = 240;
    int grHistoryCounter = 0;
    float matchAppliedDb = 0.0f;
    float matchRamp = 0.0f;
    float matchRampStep = 1.0f / 480.0f;
    float grPeak[2] {};

private:
    enum SwitchState { idleState = 0, warmUpState = 1, crossfadeState = 2 };

    void updateCellParameters();
    void setTimingValues (double sampleRate);
    void clearInstanceSignal (CompressorInstance& instance);
    void returnToIdle();
    void applyStereoModeRequest();
    int chunkLength (int remaining, bool capture) const;
    int crossfadeStepsLeft (int limit) const;
    void processChunk (float* const* chunk, int n, int offset);
    void crossfadeChunk (float* const* chunk, int n);
    void finishCrossfade();
    void recordHistory (int n);

    void beginStereoModeSwitch (int mode);
    void chooseSourceCells (int fromMode, int toMode);
    bool sourceMatchesChannel (int source, int channel) const;
    void transferDeferredState();

    void processInstance (CompressorInstance& instance, float* const* channels, int n, int offset, bool isCurrent);
    void encodeMidSide (CompressorInstance& instance, float* const* channels, int n);
    void delaySignal (const float* const* source, const float* const* replacement, std::vector<float>* line,
                      std::vector<float>* delayed, int& position, int n);
    void writeKeyScope (const float* const* filteredKey, const float* const* working, int n);
    void runCells (CompressorInstance& instance, float* const* working, float* const* key, int n);
    void applyMix (CompressorInstance& instance, float* const* working, int n);
    void applyKeyListen (CompressorInstance& instance, float* const* working, int n);
    void accumulateLevel (int channel, const float* samples, int n);

    void prepareLevelMatch (double sampleRate);
    void resetLevelMatch();
    void restartLevelMatch();
    void checkLevelMatchRestart();
    MeasuredSettings currentSettings() const;
    bool sameAsMeasured (const MeasuredSettings& settings) const;
    float matchTarget() const;
    void measureLevelMatch (CompressorInstance& instance, float* const* processed, int n);
    void completeLevelMatchBlock (const CompressorInstance& instance);
    void applyLevelMatchGain (float* const* working, int n);

    int scratchSize = 0;
};
