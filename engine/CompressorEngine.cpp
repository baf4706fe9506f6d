// The engine's frame: prepare and reset, the start of a stereo-mode switch, the
// cut of a host block into chunks, the crossfade between the instances, the
// meter gains and the gain-reduction history.

#include "engine/CompressorEngine.h"

#include "engine/SampleMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// A time in whole samples, at least one.
int samplesFor (double sampleRate, double seconds)
{
    // Rounds half away from zero: 0.005 s at 44100 gives 220.5, so 221. The floor of one keeps the
    // reciprocal steps in setTimingValues finite.
    return (int) std::max (1L, std::lround (sampleRate * seconds));
}

void zero (std::vector<float>& v)
{
    std::fill (v.begin(), v.end(), 0.0f);
}
} // namespace

CompressorEngine::CompressorEngine()
{
    measuredSettings = currentSettings();
}

void CompressorEngine::updateCellParameters()
{
    // Cells 0 and 1 take channel 0's settings and cell 2 takes channel 1's. meterChannelGain reads
    // cell 0 in stereo mode 0, and cells 1 and 2 per channel otherwise.
    for (auto& instance : instances)
    {
        instance.cells[0].setParameters (channelSettings[0], active);
        instance.cells[1].setParameters (channelSettings[0], active);
        instance.cells[2].setParameters (channelSettings[1], active);
    }
}

void CompressorEngine::setTimingValues (double fs)
{
    warmupLength = samplesFor (fs, 0.03);
    crossfadeStep = 1.0f / (float) samplesFor (fs, 0.02);
    mixStep = 1.0f / (float) samplesFor (fs, 0.05);
    listenStep = 1.0f / (float) samplesFor (fs, 0.01);
    grHistoryInterval = samplesFor (fs, 0.005);
    matchBlockLength = samplesFor (fs, 0.1);
    matchRampStep = 1.0f / (float) samplesFor (fs, 0.01);
}

void CompressorEngine::prepare (double fs, int channels, int maxBlockSize)
{
    numChannels = std::clamp (channels, 1, 2);

    // The prototype is prepared without a calibration and copied into every cell. Each cell is
    // then prepared again with the prototype's calibration, so the calibration is worked out once
    // per prepare.
    prototypeCell.prepare (fs, numChannels, nullptr);
    for (auto& instance : instances)
        for (auto& cell : instance.cells)
            cell = prototypeCell;
    updateCellParameters();

    // The delay lines get at least one sample even when the cell reports no latency.
    delayLength = std::max (1, prototypeCell.latency);
    // chunkLength never makes a chunk longer than scratchSize, so every scratch buffer sized below
    // holds a whole chunk.
    scratchSize = std::max (64, maxBlockSize);

    for (auto& instance : instances)
    {
        instance.cells[0].prepare (fs, numChannels, &prototypeCell.calibration);
        instance.cells[1].prepare (fs, 1, &prototypeCell.calibration);
        instance.cells[2].prepare (fs, 1, &prototypeCell.calibration);
        for (auto* scratch : { instance.midSide, instance.keyMidSide, instance.switchInput,
                               instance.delayedKey, instance.delayedDry })
            for (int c = 0; c < 2; ++c)
                scratch[c].assign ((size_t) scratchSize, 0.0f);
        instance.keyFilter.prepare (fs, scratchSize);
        instance.keyFilter.setSettings (keySettings, false);
        instance.hushel.setSettings (hushelSettings);
        instance.hushel.prepare (fs, numChannels);
        for (int c = 0; c < 2; ++c)
        {
            instance.keyDelayLine[c].assign ((size_t) delayLength, 0.0f);
            instance.dryDelayLine[c].assign ((size_t) delayLength, 0.0f);
        }
        instance.keyDelayPosition = 0;
        instance.dryDelayPosition = 0;
    }

    setTimingValues (fs);
    sampleRate = fs;
    mixCurrent = mix;
    grHistoryCounter = 0;
    grPeak[0] = grPeak[1] = 0.0f;

    prepareLevelMatch (fs);
    wasActive = active;
    measuredSettings = currentSettings();

    listenMix = listen;
    // Uses numChannels from above, so mono forces stereo mode 0.
    returnToIdle();
    levelSums[0] = levelSums[1] = 0.0;
    blockSize = 0;
}

// Instance 0 produces the output again, both instances run the requested
// mode, and no stereo-mode switch is under way.
void CompressorEngine::returnToIdle()
{
    currentInstance = 0;
    for (auto& instance : instances)
        instance.stereoMode = numChannels == 2 ? stereoMode : 0;
    switchState = idleState;
    crossfadePosition = 0.0f;
    warmupRemaining = 0;
    deferredCopy[0] = deferredCopy[1] = false;
}

void CompressorEngine::clearInstanceSignal (CompressorInstance& instance)
{
    for (auto& cell : instance.cells)
        cell.reset();
    instance.keyFilter.setSettings (keySettings, false);
    instance.keyFilter.reset();
    instance.hushel.setSettings (hushelSettings);
    instance.hushel.reset();
    for (int c = 0; c < 2; ++c)
    {
        zero (instance.keyDelayLine[c]);
        zero (instance.dryDelayLine[c]);
    }
    instance.keyDelayPosition = 0;
    instance.dryDelayPosition = 0;
}

void CompressorEngine::reset()
{
    updateCellParameters();
    for (auto& instance : instances)
        clearInstanceSignal (instance);

    listenMix = listen;
    mixCurrent = mix;
    resetLevelMatch();
    grHistoryCounter = 0;
    grPeak[0] = grPeak[1] = 0.0f;

    returnToIdle();
}

void CompressorEngine::applyStereoModeRequest()
{
    const auto& cur = instances[currentInstance];
    const auto& idle = instances[currentInstance ^ 1];
    // In idle, a request differing from the current mode starts a switch. In warm-up, a request
    // back to the current mode cancels it, and one matching neither instance restarts it. During
    // the crossfade, the fade heads to the idle instance if the request is its mode, and back
    // otherwise.
    switch (switchState)
    {
        case idleState:
            if (stereoMode != cur.stereoMode)
                beginStereoModeSwitch (stereoMode);
            break;
        case warmUpState:
            if (stereoMode == cur.stereoMode)
                switchState = idleState;
            else if (stereoMode != idle.stereoMode)
                beginStereoModeSwitch (stereoMode);
            break;
        default:
            crossfadeDirection = stereoMode == idle.stereoMode ? 1 : -1;
            break;
    }
}

void CompressorEngine::process (float* const* channels, int n) noexcept
{
    processBlock (channels, n, true);
}

// Takes the settings in, clears the block's level sums and takes a stereo-mode
// request and a Level Match restart; false when there is nothing to process.
bool CompressorEngine::beginBlock (int n) noexcept
{
    // The settings are taken in even for an empty block; the key filter gets new settings only
    // when they differ.
    updateCellParameters();
    for (auto& instance : instances)
    {
        if (instance.keyFilter.settings != keySettings)
            instance.keyFilter.setSettings (keySettings, true);
        instance.hushel.setSettings (hushelSettings);
    }

    levelSums[0] = levelSums[1] = 0.0;
    blockSize = n;
    // An empty block has already cleared its level sums and recorded its size.
    if (n <= 0 || scratchSize <= 0)
        return false;

    if (numChannels == 2)
        applyStereoModeRequest();

    checkLevelMatchRestart();
    return true;
}

// The block chunk by chunk, through the signal path or, for a silent block
// the engine skips, through what counts on in silence.
void CompressorEngine::runBlock (float* const* channels, int n, bool skipsSignalPath) noexcept
{
    // Read once per block, so switching capture takes effect at the next block.
    const bool capture = grHistoryCaptureEnabled.load (std::memory_order_relaxed);
    for (int u = 0; u < n;)
    {
        // A chunk ends where the warm-up, a history interval or the crossfade ends, so those state
        // changes happen only between chunks.
        const int c = chunkLength (n - u, capture);
        // In mono both pointers are channel 0.
        float* const chunk[2] { channels[0] + u, channels[numChannels - 1] + u };
        if (skipsSignalPath)
            advanceThroughSilence (chunk, c);
        else
            processChunk (chunk, c, u);
        if (capture)
            recordHistory (c);
        u += c;
    }

    // A mono block reports its one level sum for both channels.
    if (numChannels == 1)
        levelSums[1] = levelSums[0];
}

int CompressorEngine::chunkLength (int remaining, bool capture) const
{
    // Take 500 samples left, a scratch of 256 and 100 warm-up samples left, with capture on at
    // interval 221 and counter 200. That gives 256, then 100, then 21.
    int c = std::min (remaining, scratchSize);
    if (switchState == warmUpState)
        c = std::min (c, warmupRemaining);
    if (capture)
        c = std::min (c, grHistoryInterval - grHistoryCounter);
    if (switchState == crossfadeState)
        c = crossfadeStepsLeft (c);
    return c;
}

// The number of steps, at most limit, after which the crossfade position,
// stepped in float as the crossfade steps it, reaches its end; the step that
// reaches it counts.
int CompressorEngine::crossfadeStepsLeft (int limit) const
{
    // Replays the crossfade on a copy with crossfadeChunk's float arithmetic, so the chunk stops
    // on the sample where the position reaches its end. From 0.5 with a step of 0.25, the position
    // is 0.75 after one step and 1 after two, so 2 is returned. A limit of 1 returns 1 without
    // stepping.
    float position = crossfadePosition;
    for (int steps = 1; steps < limit; ++steps)
    {
        position = std::clamp (position + (float) crossfadeDirection * crossfadeStep, 0.0f, 1.0f);
        if (crossfadeDirection > 0 ? position >= 1.0f : position <= 0.0f)
            return steps;
    }
    return limit;
}

void CompressorEngine::processChunk (float* const* chunk, int n, int offset)
{
    auto& cur = instances[currentInstance];
    if (switchState == idleState)
    {
        processInstance (cur, chunk, n, offset, true);
        return;
    }

    auto& idle = instances[currentInstance ^ 1];
    // The idle instance works in its own buffer, whose result the crossfade later reads as the
    // incoming signal, while chunk keeps the input for the current instance.
    for (int c = 0; c < 2; ++c)
        std::copy (chunk[c], chunk[c] + n, idle.switchInput[c].begin());

    // The ramps advance once per sample, in the current instance's run.
    const float savedMix = mixCurrent, savedListen = listenMix, savedMatch = matchRamp;
    float* const idleChannels[2] { idle.switchInput[0].data(), idle.switchInput[1].data() };
    processInstance (idle, idleChannels, n, offset, false);
    mixCurrent = savedMix;
    listenMix = savedListen;
    matchRamp = savedMatch;

    // The current instance runs on chunk itself; the crossfade below starts from its output.
    processInstance (cur, chunk, n, offset, true);

    if (switchState == warmUpState)
    {
        // chunkLength caps a warm-up chunk at warmupRemaining, so the count reaches exactly 0 at a
        // chunk end.
        warmupRemaining -= n;
        if (warmupRemaining <= 0)
        {
            switchState = crossfadeState;
            crossfadePosition = 0.0f;
            crossfadeDirection = 1;
            transferDeferredState();
        }
    }
    else
    {
        crossfadeChunk (chunk, n);
        finishCrossfade();
    }
}

void CompressorEngine::crossfadeChunk (float* const* chunk, int n)
{
    const auto& idle = instances[currentInstance ^ 1];
    const float step = (float) crossfadeDirection * crossfadeStep;
    for (int i = 0; i < n; ++i)
    {
        crossfadePosition = std::clamp (crossfadePosition + step, 0.0f, 1.0f);
        const float g = crossfadePosition;
        // Smoothstep weight 3g² - 2g³: g = 0.25 gives 0.15625 and g = 0.5 gives 0.5, with zero
        // slope at both ends.
        const float w = (3.0f - 2.0f * g) * g * g;
        // Only numChannels channels are blended; in mono both chunk pointers share a channel that
        // would otherwise be blended twice.
        for (int c = 0; c < numChannels; ++c)
        {
            const float cur = chunk[c][i];
            const float next = idle.switchInput[c][(size_t) i];
            chunk[c][i] = g >= 1.0f ? next : (g <= 0.0f ? cur : cur + (next - cur) * w);
        }
    }
}

void CompressorEngine::finishCrossfade()
{
    // A fade that reached the idle instance makes it current. One that went back to 0 keeps the
    // current instance and starts over if the request still differs from its mode.
    if (crossfadePosition >= 1.0f)
    {
        currentInstance ^= 1;
        switchState = idleState;
        crossfadePosition = 0.0f;
    }
    else if (crossfadePosition <= 0.0f)
    {
        switchState = idleState;
        if (numChannels == 2 && stereoMode != instances[currentInstance].stereoMode)
            beginStereoModeSwitch (stereoMode);
    }
}

double CompressorEngine::meterChannelGain (int channel) const noexcept
{
    const auto& instance = instances[currentInstance];
    // Stereo mode 0 shows cell 0 for both channels; other modes show cell channel + 1.
    return instance.cells[instance.stereoMode == 0 ? 0 : channel + 1].meterGain;
}

void CompressorEngine::recordHistory (int n)
{
    // The largest reduction of the interval is kept. It is sampled at each chunk end, and chunks
    // never cross an interval's end.
    grPeak[0] = std::max (grPeak[0], samplemath::reductionDb (meterChannelGain (0)));
    grPeak[1] = std::max (grPeak[1], samplemath::reductionDb (meterChannelGain (1)));

    grHistoryCounter += n;
    if (grHistoryCounter < grHistoryInterval)
        return;

    // Only this code updates the count, so a relaxed load suffices. The release store after the
    // slot is written lets a reader that loads the count with acquire see the slot's values.
    const std::uint32_t count = grHistoryWriteCount.load (std::memory_order_relaxed);
    grHistory[count % historySize] = { grPeak[0], grPeak[1] };
    grHistoryWriteCount.store (count + 1u, std::memory_order_release);
    grHistoryCounter = 0;
    grPeak[0] = grPeak[1] = 0.0f;
}
