// Many instances of the bundle in one host process, processing at once on
// several threads, each with its own settings: every one gives bit for bit
// the output it gives when it runs alone.

#include "tests/plugin/HostedSession.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace hostedtest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;
constexpr int instanceCount = 32;
constexpr int threadCount = 4;
constexpr int length = 24000;

using Output = std::vector<float>;

KeyBus keyBusOf (int i)
{
    return i % 3 == 0 ? KeyBus::stereo : KeyBus::disabled;
}

// Instance i's own settings: every parameter from its seed, processing on.
std::unique_ptr<HostedSession> makeInstance (int i)
{
    auto session = std::make_unique<HostedSession> (sampleRate, maxBlock);
    if (session->plugin == nullptr)
        return nullptr;
    Noise noise ((std::uint32_t) (1000 + i));
    session->setEveryParameter (noise);
    session->set ("bypass", 0.0f);
    session->set ("listen", 0.0f);
    if (! session->activate (sampleRate, maxBlock, keyBusOf (i)))
        return nullptr;
    return session;
}

// Feeds instance i its own input in its own block lengths, the same at every
// run, one block per step; keeps both output channels interleaved.
class Player
{
public:
    Player (HostedSession& s, int i) : session (s), index (i), noise ((std::uint32_t) (77 + i)), buffer (s.channels(), maxBlock)
    {
        out.reserve ((size_t) length * 2);
    }

    bool finished() const { return done == length; }

    void step()
    {
        const int n = std::min (length - done, 1 + noise.below (maxBlock));
        buffer.setSize (session.channels(), n, false, false, true);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int s = 0; s < n; ++s)
                buffer.setSample (ch, s, 0.7f * noise.bipolar() * (float) std::sin ((done + s) * 0.001 * (1 + index)));
        session.process (buffer);
        for (int s = 0; s < n; ++s)
            for (int ch = 0; ch < 2; ++ch)
                out.push_back (buffer.getSample (ch, s));
        done += n;
    }

    Output out;

private:
    HostedSession& session;
    int index;
    Noise noise;
    juce::AudioBuffer<float> buffer;
    int done = 0;
};
} // namespace

TEST (Load, ThirtyTwoInstancesOnSeveralThreadsEachMatchTheirOutputAlone)
{
    std::vector<std::unique_ptr<HostedSession>> sessions;
    for (int i = 0; i < instanceCount; ++i)
    {
        sessions.push_back (makeInstance (i));
        ASSERT_NE (sessions.back(), nullptr) << i;
    }

    std::vector<Output> alone;
    for (int i = 0; i < instanceCount; ++i)
    {
        Player player (*sessions[(size_t) i], i);
        while (! player.finished())
            player.step();
        alone.push_back (std::move (player.out));
    }

    // A new activation starts each instance afresh with its settings kept.
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < instanceCount; ++i)
    {
        ASSERT_TRUE (sessions[(size_t) i]->activate (sampleRate, maxBlock, keyBusOf (i))) << i;
        players.push_back (std::make_unique<Player> (*sessions[(size_t) i], i));
    }

    // Each thread takes every fourth instance and steps them in turn, so all
    // of them are in the middle of their streams at once.
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&, t] {
            for (bool busy = true; busy;)
            {
                busy = false;
                for (int i = t; i < instanceCount; i += threadCount)
                    if (! players[(size_t) i]->finished())
                    {
                        players[(size_t) i]->step();
                        busy = true;
                    }
            }
        });
    for (auto& thread : threads)
        thread.join();

    std::vector<Output> together;
    for (auto& player : players)
        together.push_back (std::move (player->out));

    for (int i = 0; i < instanceCount; ++i)
    {
        ASSERT_EQ (together[(size_t) i].size(), alone[(size_t) i].size()) << i;
        EXPECT_TRUE (together[(size_t) i] == alone[(size_t) i]) << "instance " << i;
    }
}
