// Loading and activating the hosted bundle with its key bus, setting and reading
// its parameters by text ID, and running blocks through it.

#include "tests/plugin/HostedSession.h"

#include <gtest/gtest.h>

namespace hostedtest
{
// Thirteen two-state parameters; the round-trip test reads them as off below 0.5 and on from
// there.
const char* const switchIds[] = { "bypass", "match",   "extKey", "listen", "lsOn",    "bellOn",  "hsOn",
                                  "lpOn",   "huOn",    "huHiQ",  "huEqIn", "huFiltIn", "huPhase" };
const int switchCount = (int) std::size (switchIds);

HostedSession::HostedSession (double sampleRate, int maxBlock)
{
    juce::String error;
    plugin = vst3host::loadPlugin (vst3host::builtBundle(), sampleRate, maxBlock, error);
    // EXPECT rather than ASSERT, because a constructor cannot use gtest's fatal assertions;
    // callers check plugin for null.
    EXPECT_NE (plugin, nullptr) << error;
}

bool HostedSession::activate (double sampleRate, int maxBlock, KeyBus key)
{
    // Resources are released first so that the layout changes while the plug-in is inactive.
    plugin->releaseResources();
    auto layout = plugin->getBusesLayout();
    layout.getMainInputChannelSet() = juce::AudioChannelSet::stereo();
    layout.getMainOutputChannelSet() = juce::AudioChannelSet::stereo();
    // Input bus 1 is the sidechain, so the plug-in must expose at least two input buses.
    layout.inputBuses.getReference (1) = key == KeyBus::disabled ? juce::AudioChannelSet::disabled()
                                        : key == KeyBus::mono    ? juce::AudioChannelSet::mono()
                                                                 : juce::AudioChannelSet::stereo();
    // A rejected layout returns false before preparing, which leaves the recorded rate and block
    // as they were.
    if (! plugin->setBusesLayout (layout))
        return false;
    vst3host::prepareAndSettle (*plugin, sampleRate, maxBlock);
    preparedRate = sampleRate;
    preparedBlock = maxBlock;
    return true;
}

juce::AudioProcessorParameter& HostedSession::parameter (const char* textId)
{
    auto* found = vst3host::findParameter (*plugin, textId);
    EXPECT_NE (found, nullptr) << textId;
    return *found;
}

void HostedSession::set (const char* textId, float normalised)
{
    parameter (textId).setValueNotifyingHost (normalised);
}

void HostedSession::setEveryParameter (Noise& noise)
{
    // One noise draw per parameter in getParameters order, so the same seed sets the same values
    // each time.
    for (auto* p : plugin->getParameters())
        p->setValueNotifyingHost (noise.unit());
}

std::vector<float> HostedSession::parameterValues() const
{
    std::vector<float> values;
    for (auto* p : plugin->getParameters())
        values.push_back (p->getValue());
    return values;
}

int HostedSession::channels() const
{
    // The larger of the input and output counts, so buffers also carry the sidechain channels.
    return juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
}

void HostedSession::process (juce::AudioBuffer<float>& buffer)
{
    plugin->processBlock (buffer, midi);
}
} // namespace hostedtest
