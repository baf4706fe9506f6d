// Through processBlock, with denormals flushed as on the audio thread and
// every section that keeps state on (the Hushel stage in, Level Match, the key
// sections, an external key that falls silent with the input): the whole
// plug-in comes to rest in silence after programme, passes its silent blocks
// as +0 while the meters and the history keep moving, and wakes to programme.

#include "processor/VantorProcessor.h"
#include "tests/engine/CompressorEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// 48 kHz with 512-frame blocks, about 10.7 ms per block.
constexpr double fs = 48000.0;
constexpr int block = 512;

// Sets up two stereo inputs (main and key) and one stereo output, turns on every stateful section,
// prepares the processor and enables gain-reduction history capture.
struct Processor
{
    Processor()
    {
        // The buffers passed in below have four channels: the main input in 0–1 and the key input
        // in 2–3, since JUCE orders channels by bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_TRUE (processor.setBusesLayout (layout));
        // The values are in each parameter's own units and are mapped with convertTo0to1, because
        // setValueNotifyingHost takes normalized values. scHz's 120, for example, lies outside
        // 0..1.
        for (const auto& [id, value] : { std::pair { "reduction", 0.6f }, { "mix", 0.8f }, { "match", 1.0f },
                                         { "scHz", 120.0f }, { "bellOn", 1.0f }, { "extKey", 1.0f }, { "huOn", 1.0f },
                                         { "huHfGain", 0.8f }, { "huLfGain", 0.3f }, { "huHp", 2.0f } })
        {
            auto* parameter = processor.parameterState.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        processor.prepareToPlay (fs, block);
        // Capture is switched on after prepareToPlay so that grHistoryWriteCount moves during the
        // test.
        processor.engine.grHistoryCaptureEnabled = true;
    }

    // Resting means the engine probe reports that it skips silence.
    bool rests() const { return enginetest::probe (processor.engine).skipsSilence(); }

    VantorProcessor processor;
};

// Time runs on across blocks through index, t = (index·512 + i)/48000. Channel c gets a (180 +
// 250c) Hz sine at amplitude 0.3 + 0.1c (180, 430, 680, 930 Hz), scaled by a 1.3 Hz swell between
// 0.2 and 1.0. A silent block is all zeros on every channel, key included.
juce::AudioBuffer<float> programmeBlock (int index, bool silent)
{
    juce::AudioBuffer<float> buffer (4, block);
    buffer.clear();
    if (! silent)
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < block; ++i)
            {
                const double t = (index * block + i) / fs;
                buffer.setSample (c, i, (float) ((0.3 + 0.1 * c) * std::sin (2.0 * 3.141592653589793 * (180.0 + 250.0 * c) * t)
                                                 * (0.6 + 0.4 * std::sin (2.0 * 3.141592653589793 * 1.3 * t))));
            }
    return buffer;
}

// Only output channels 0 and 1 are checked, each over the full 512 frames.
bool holdsPositiveZeros (const juce::AudioBuffer<float>& buffer)
{
    return silence::isSilent (buffer.getReadPointer (0), block) && silence::isSilent (buffer.getReadPointer (1), block);
}
} // namespace

TEST (ProcessorSilence, ThePluginRestsInSilenceAfterProgrammeAndWakesToIt)
{
    Processor p;
    juce::MidiBuffer midi;
    int index = 0;
    // 2·48000/512 = 187.5, which truncates to 187 programme blocks, about 2 s.
    for (; index < (int) (2.0 * fs / block); ++index)
    {
        auto buffer = programmeBlock (index, false);
        p.processor.processBlock (buffer, midi);
    }

    int restedBlocks = 0;
    // 8·48000/512 = 750 silent blocks. index keeps counting so the time of the waking block
    // follows on.
    for (int b = 0; b < (int) (8.0 * fs / block); ++b, ++index)
    {
        auto buffer = programmeBlock (index, true);
        // Rest is sampled before the block is processed. A block entered at rest must come out as
        // +0, and the history count must still grow.
        const bool rested = p.rests();
        const auto historyCount = p.processor.engine.grHistoryWriteCount.load();
        p.processor.processBlock (buffer, midi);
        if (rested)
        {
            ++restedBlocks;
            ASSERT_TRUE (holdsPositiveZeros (buffer)) << "block " << b << " of the silence";
            EXPECT_GT (p.processor.engine.grHistoryWriteCount.load(), historyCount) << "block " << b << " of the silence";
        }
    }
    // Guards against the loop above passing with no block ever at rest.
    EXPECT_GT (restedBlocks, 0) << "the plug-in never comes to rest in eight seconds of silence";

    // One programme block after the silence must give non-silent output and take the engine out of
    // rest.
    auto buffer = programmeBlock (index, false);
    p.processor.processBlock (buffer, midi);
    EXPECT_FALSE (holdsPositiveZeros (buffer));
    EXPECT_FALSE (p.rests());
}
