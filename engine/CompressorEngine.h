#pragma once

// Stand-in for the compressor engine until the real signal path lands: the
// members the processor writes and reads, a gain cell that reports the
// oversampling latency, and a block path that leaves the audio untouched.
// Everything sits in its own namespace so it can never collide with the real
// engine classes while both exist in the tree.

#include <atomic>

namespace kestrow_placeholder
{
struct ChannelSettings
{
    double reduction = 0.277466;
    double gain = 0.321869;
    bool limit = false;
};

struct KeyFilterSettings
{
    double highPassHz = 0.0;
    int highPassSlope = 6;
    bool lowShelfOn = false;
    bool bellOn = false;
    bool highShelfOn = false;
    bool lowPassOn = false;
    double lowShelfHz = 100.0;
    double bellHz = 1000.0;
    double highShelfHz = 5000.0;
    double lowPassHz = 10000.0;
    double lowShelfDb = 0.0;
    double bellDb = 0.0;
    double highShelfDb = 0.0;
    double bellQ = 1.0;
    int lowPassSlope = 12;
    double emphasisDb = 0.0;
    bool externalKey = false;
    double externalKeyDb = 0.0;
};

struct GainCell
{
    bool linkChannels = true;
    int latency = 29;
    double meterGain = 1.0;
};

struct CompressorInstance
{
    int stereoMode = 0;
    GainCell cells[3];
};

class CompressorEngine
{
public:
    void prepare (double sampleRate, int numChannels, int maxBlockSize);
    void reset();
    void process (float* const* channels, int numSamples);

    GainCell prototypeCell;
    std::atomic<float> matchGainDb { 0.0f };
    std::atomic<bool> matchGainValid { false };
    double levelSums[2] {};
    int blockSize = 0;
    ChannelSettings channelSettings[2];
    bool active = true;
    CompressorInstance instances[2];
    int currentInstance = 0;
    int numChannels = 2;
    int stereoMode = 0;
    KeyFilterSettings keySettings;
    const float* keyInputs[2] {};
    float listen = 0.0f;
    float mix = 1.0f;
    bool matchEnabled = false;
    double sampleRate = 48000.0;
    int resetCount = 0;
};
} // namespace kestrow_placeholder

using kestrow_placeholder::ChannelSettings;
using kestrow_placeholder::CompressorEngine;
using kestrow_placeholder::CompressorInstance;
using kestrow_placeholder::GainCell;
using kestrow_placeholder::KeyFilterSettings;
