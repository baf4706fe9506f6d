#include "engine/CompressorEngine.h"

#include <cmath>

namespace kestrow_placeholder
{
void CompressorEngine::prepare (double newSampleRate, int channels, int)
{
    sampleRate = newSampleRate;
    numChannels = channels < 1 ? 1 : (channels > 2 ? 2 : channels);
    prototypeCell.latency = newSampleRate < 64000.0 ? 29 : 23;
    for (auto& instance : instances)
        for (auto& cell : instance.cells)
            cell = prototypeCell;
}

void CompressorEngine::reset()
{
    ++resetCount;
    currentInstance = 0;
}

void CompressorEngine::process (float* const* channels, int numSamples)
{
    blockSize = numSamples;
    instances[currentInstance].stereoMode = numChannels == 1 ? 0 : stereoMode;
    for (int c = 0; c < 2; ++c)
    {
        double sum = 0.0;
        const float* samples = channels[c == 0 ? 0 : numChannels - 1];
        for (int i = 0; i < numSamples; ++i)
            sum += std::abs (samples[i]);
        levelSums[c] = sum;
    }
}
} // namespace kestrow_placeholder
