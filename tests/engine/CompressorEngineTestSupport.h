#pragma once

// Signals and a small driver shared by the engine tests.

#include "engine/CompressorEngine.h"
#include "engine/SampleMath.h"
#include "tools/common/Noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The engine's internal state as the tests read it; the engine names this
// class its friend, and nothing else reaches past its public members.
class CompressorEngineProbe
{
public:
    explicit CompressorEngineProbe (const CompressorEngine& engineToRead) : engine (engineToRead) {}

    int numChannels() const { return engine.numChannels; }

    CompressorEngine::SwitchState switchState() const { return engine.switchState; }
    int warmupLength() const { return engine.warmupLength; }
    int warmupRemaining() const { return engine.warmupRemaining; }
    CompressorEngine::SourceCell sourceCell (int destination) const { return engine.sourceCell[destination]; }
    bool deferredCopy (int destination) const { return engine.deferredCopy[destination]; }
    float crossfadePosition() const { return engine.crossfadePosition; }
    float crossfadeStep() const { return engine.crossfadeStep; }

    float listenMix() const { return engine.listenMix; }
    float mixCurrent() const { return engine.mixCurrent; }
    float mixStep() const { return engine.mixStep; }

    int matchCount() const { return engine.matchCount; }
    int matchBlocks() const { return engine.matchBlocks; }
    int matchHoldOff() const { return engine.matchHoldOff; }
    float matchAppliedDb() const { return engine.matchAppliedDb; }
    float matchRamp() const { return engine.matchRamp; }
    float matchRampStep() const { return engine.matchRampStep; }
    double matchInSum() const { return engine.matchInSum; }
    double matchOutSum() const { return engine.matchOutSum; }

    // Whether a silent block would now skip the signal path.
    bool skipsSilence() const
    {
        return engine.switchState == CompressorEngine::idleState && engine.restsInSilence();
    }

    // A block through the signal path whatever it holds, as every block ran
    // before silent ones were skipped: the engine's own processing with the
    // skip barred (the reference of the skip, bit for bit), or that without
    // the rest threshold's flush (the reference of the threshold).
    static void processInFull (CompressorEngine& e, float* const* channels, int n, bool withRestFlush)
    {
        if (withRestFlush)
            e.processBlock (channels, n, false);
        else if (e.beginBlock (n))
            e.runBlock (channels, n, false);
    }

private:
    const CompressorEngine& engine;
};

namespace enginetest
{
inline CompressorEngineProbe probe (const CompressorEngine& engine) { return CompressorEngineProbe (engine); }

using samplemath::pi;

// How many steps a ramp of the given float step takes from 0 to 1, stepped
// the way the engine steps it.
inline int floatRampSteps (float step)
{
    int steps = 0;
    for (float v = 0.0f; v < 1.0f; ++steps)
        v = std::min (1.0f, v + step);
    return steps;
}

struct Stereo
{
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
};

// A deterministic programme-like signal: two tones with a slow level swell,
// plus white noise from the shared deterministic generator.
inline Stereo programme (int samples, double fs = 48000.0, double level = 0.4, std::uint32_t seed = 1)
{
    Stereo s { std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples) };
    Noise noise (seed);
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / fs;
        const double swell = 0.6 + 0.4 * std::sin (2.0 * pi * 1.3 * t);
        const double a = std::sin (2.0 * pi * 220.0 * t) + 0.5 * std::sin (2.0 * pi * 3100.0 * t);
        const double b = std::sin (2.0 * pi * 330.0 * t + 0.5) + 0.4 * std::sin (2.0 * pi * 1800.0 * t);
        s.left[(size_t) i] = (float) (level * swell * (0.7 * a + 0.2 * noise.bipolar()));
        s.right[(size_t) i] = (float) (level * swell * (0.6 * b + 0.2 * noise.bipolar()));
    }
    return s;
}

inline Stereo scaled (const Stereo& s, float gain)
{
    Stereo r = s;
    for (auto* ch : { &r.left, &r.right })
        for (auto& v : *ch)
            v *= gain;
    return r;
}

inline std::unique_ptr<CompressorEngine> makeEngine (double fs, int channels, int maxBlock,
                                                     const std::function<void (CompressorEngine&)>& setup = {})
{
    auto engine = std::make_unique<CompressorEngine>();
    if (setup)
        setup (*engine);
    engine->prepare (fs, channels, maxBlock);
    engine->reset();
    return engine;
}

// Runs the engine over a signal in blocks, in place in a copy. With a key,
// both key channels are handed over each block. Before each block, `perBlock`
// may change settings; it gets the block's start sample.
inline Stereo run (CompressorEngine& engine, const Stereo& input, int block, const Stereo* key = nullptr,
                   const std::function<void (CompressorEngine&, size_t)>& perBlock = {})
{
    Stereo out = input;
    for (size_t start = 0; start < out.size(); start += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, out.size() - start);
        if (perBlock)
            perBlock (engine, start);
        engine.keyInputs[0] = key != nullptr ? key->left.data() + start : nullptr;
        engine.keyInputs[1] = key != nullptr ? key->right.data() + start : nullptr;
        float* const channels[2] { out.left.data() + start,
                                   probe (engine).numChannels() == 2 ? out.right.data() + start : out.left.data() + start };
        engine.process (channels, n);
    }
    return out;
}

inline KeyFilterSettings busyKeyFilter()
{
    KeyFilterSettings k;
    k.highPassHz = 120.0;
    k.highPassSlope = 24;
    k.bellOn = true;
    k.bellHz = 2500.0;
    k.bellDb = 6.0;
    k.bellQ = 1.5;
    k.lowPassOn = true;
    k.lowPassHz = 9000.0;
    k.emphasisDb = 4.0;
    return k;
}
} // namespace enginetest
