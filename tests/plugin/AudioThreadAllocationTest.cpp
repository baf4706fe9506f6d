// The bundle's process call allocates nothing, counted in the host process:
// every heap call made on the audio thread while the plug-in processes, from
// the VST 3 boundary down, reaches the host's counting allocator (on Windows,
// where the bundle carries its own C++ runtime, through the bundle's import
// table).

#include "tests/support/AllocationCounter.h"
#include "tests/plugin/HostedSession.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstcomponent.h>

using namespace hostedtest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;
constexpr int blocks = 300;

// Kept where the compiler must assume it is read, so the allocation is not optimised away.
int* volatile madeByTheHost = nullptr;

void fill (juce::AudioBuffer<float>& buffer, Noise& noise)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.5f * noise.bipolar());
}

// Every parameter moves before every block; the switches that change the
// block path (external key, Key Listen, bypass) are also thrown on and off.
void changeSettings (HostedSession& session, Noise& noise, int block)
{
    session.setEveryParameter (noise);
    session.set ("extKey", (block / 7) % 2 == 0 ? 1.0f : 0.0f);
    session.set ("listen", (block / 11) % 2 == 0 ? 0.0f : 1.0f);
    session.set ("bypass", (block / 13) % 3 == 2 ? 1.0f : 0.0f);
}

allocationcounter::Counts processCounted (HostedSession& session, int blockCount, std::uint32_t seed)
{
    Noise noise (seed);
    juce::AudioBuffer<float> buffer (session.channels(), maxBlock);
    allocationcounter::Counts total;
    for (int block = 0; block < blockCount; ++block)
    {
        changeSettings (session, noise, block);
        buffer.setSize (session.channels(), 1 + noise.below (maxBlock), false, false, true);
        fill (buffer, noise);

        allocationcounter::Scope counting;
        session.process (buffer);
        const auto counts = counting.stop();
        total.allocations += counts.allocations;
        total.releases += counts.releases;
    }
    return total;
}
} // namespace

TEST (AudioThreadAllocation, TheCounterSeesTheHostProcessAllocate)
{
    allocationcounter::Scope counting;
    madeByTheHost = new int (3);
    delete madeByTheHost;
    const auto counts = counting.stop();
    EXPECT_EQ (counts.allocations, 1u);
    EXPECT_EQ (counts.releases, 1u);
}

// The component's activation, called straight through the VST 3 interface
// with no host code between, prepares the plug-in, which allocates there: the
// counter sees inside the bundle.
TEST (AudioThreadAllocation, TheCounterSeesTheBundleAllocate)
{
    HostedSession session (sampleRate, maxBlock);
    ASSERT_NE (session.plugin, nullptr);
    ASSERT_TRUE (session.activate (sampleRate, maxBlock, KeyBus::stereo));
    auto* component = static_cast<Steinberg::Vst::IComponent*> (session.plugin->getPlatformSpecificData());
    ASSERT_NE (component, nullptr);
    ASSERT_EQ (component->setActive (false), Steinberg::kResultOk);

    allocationcounter::Scope counting;
    component->setActive (true);
    const auto counts = counting.stop();
    EXPECT_GT (counts.allocations, 0u);
}

TEST (AudioThreadAllocation, ProcessAllocatesNothingWithAnySidechainLayout)
{
    struct Case
    {
        KeyBus key;
        const char* name;
    };
    const Case cases[] = { { KeyBus::disabled, "no sidechain" },
                           { KeyBus::stereo, "stereo sidechain" },
                           { KeyBus::mono, "mono sidechain" } };

    HostedSession session (sampleRate, maxBlock);
    ASSERT_NE (session.plugin, nullptr);
    std::uint32_t seed = 11;
    for (const auto& c : cases)
    {
        ASSERT_TRUE (session.activate (sampleRate, maxBlock, c.key)) << c.name;
        // The host's own first-block work (its buffers, the parameter queues) is done once.
        processCounted (session, 4, seed++);
        const auto counts = processCounted (session, blocks, seed++);
        EXPECT_EQ (counts.allocations, 0u) << c.name;
        EXPECT_EQ (counts.releases, 0u) << c.name;
    }
}

// Silent blocks, which the plug-in skips once it rests (Hushel in, Level
// Match on, a stereo sidechain), with a parameter moved now and then to wake
// it: no heap call either.
TEST (AudioThreadAllocation, SilenceAllocatesNothing)
{
    HostedSession session (sampleRate, maxBlock);
    ASSERT_NE (session.plugin, nullptr);
    ASSERT_TRUE (session.activate (sampleRate, maxBlock, KeyBus::stereo));
    session.set ("huOn", 1.0f);
    session.set ("match", 1.0f);
    juce::AudioBuffer<float> buffer (session.channels(), maxBlock);
    buffer.clear();
    session.process (buffer);

    allocationcounter::Counts total;
    for (int block = 0; block < blocks; ++block)
    {
        if (block % 60 == 59)
            session.set ("reduction", (float) (block % 120) / 240.0f + 0.2f);
        allocationcounter::Scope counting;
        session.process (buffer);
        const auto counts = counting.stop();
        total.allocations += counts.allocations;
        total.releases += counts.releases;
    }
    EXPECT_EQ (total.allocations, 0u);
    EXPECT_EQ (total.releases, 0u);
}
