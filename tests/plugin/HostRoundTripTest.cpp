// Every setting comes back as the host left it: a host sets each parameter to
// any normalised value, saves, moves everything, restores, and reads back what
// it set before the save, as the plug-in understands it: a switch is off below
// 0.5 and on from there, a choice is its nearest item, any other value itself.

#include "tests/plugin/HostedSession.h"

#include <gtest/gtest.h>

#include <set>

using namespace hostedtest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int seeds = 20;

// A switch reads back what it means (off or on); a host's in-between value need not survive.
constexpr float switchTolerance = 0.1f;
constexpr float valueTolerance = 1.0e-4f;

void processOneBlock (HostedSession& session)
{
    juce::AudioBuffer<float> buffer (session.channels(), blockSize);
    buffer.clear();
    session.process (buffer);
}

std::set<const juce::AudioProcessorParameter*> switchesOf (HostedSession& session)
{
    std::set<const juce::AudioProcessorParameter*> switches;
    for (int i = 0; i < switchCount; ++i)
        switches.insert (&session.parameter (switchIds[i]));
    return switches;
}

float meaningOf (const juce::AudioProcessorParameter& parameter, bool isSwitch, float normalised)
{
    if (isSwitch)
        return normalised >= 0.5f ? 1.0f : 0.0f;
    const int steps = parameter.getNumSteps();
    if (! parameter.isDiscrete() || steps < 2)
        return normalised;
    const float last = (float) (steps - 1);
    return (float) juce::roundToInt (normalised * last) / last;
}
} // namespace

TEST (HostRoundTrip, EveryParameterReadsBackWhatItReadBeforeTheSave)
{
    HostedSession session (sampleRate, blockSize);
    ASSERT_NE (session.plugin, nullptr);
    const auto switches = switchesOf (session);
    for (std::uint32_t seed = 1; seed <= seeds; ++seed)
    {
        ASSERT_TRUE (session.activate (sampleRate, blockSize, KeyBus::disabled));
        Noise noise (seed);

        session.setEveryParameter (noise);
        processOneBlock (session);
        const auto before = session.parameterValues();
        juce::MemoryBlock saved;
        session.plugin->getStateInformation (saved);

        session.setEveryParameter (noise);
        processOneBlock (session);
        session.plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        processOneBlock (session);
        vst3host::pumpMessages (20);
        const auto after = session.parameterValues();

        const auto& parameters = session.plugin->getParameters();
        ASSERT_EQ (after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
        {
            const bool isSwitch = switches.count (parameters[(int) i]) != 0;
            const float expected = meaningOf (*parameters[(int) i], isSwitch, before[i]);
            EXPECT_NEAR (after[i], expected, isSwitch ? switchTolerance : valueTolerance)
                << "seed " << seed << ", " << parameters[(int) i]->getName (64);
        }
    }
}
