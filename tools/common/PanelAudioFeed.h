#pragma once

#include "editor/PanelClock.h"
#include "editor/VantorPanel.h"
#include "processor/VantorProcessor.h"
#include "tools/render/TestSignal.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

// Plays the render tool's test signal (looped) through a prepared processor
// while its panel's timer ticks every 16 ms of audio time, so the needles,
// the history and the spectrum stand as they would in a host. While a feed
// exists the panel clock runs on the audio's own time.
class PanelAudioFeed
{
public:
    static constexpr double tickSeconds = 0.016;

    PanelAudioFeed (VantorProcessor& processorToFeed, VantorPanel& panelToTick, double rate, int blockSamples)
        : processor (processorToFeed),
          panel (panelToTick),
          sampleRate (rate),
          signal (makeTestSignal (rate)),
          block (std::max (2, processorToFeed.getTotalNumInputChannels()), blockSamples)
    {
        savedClock = PanelClock::source();
        PanelClock::source() = [this] { return audioSeconds; };
        panel.lastTickSeconds = audioSeconds;
        nextTick = audioSeconds + tickSeconds;
    }

    ~PanelAudioFeed() { PanelClock::source() = savedClock; }

    // Plays whole blocks until at least the given time has passed.
    void play (double seconds)
    {
        const double until = audioSeconds + seconds;
        while (audioSeconds < until)
            playBlock();
    }

    // Plays blocks up to the next timer tick, without ticking.
    void playUntilNextTick()
    {
        while (audioSeconds + block.getNumSamples() / sampleRate <= nextTick)
            playBlock (false);
    }

    // One tick of the panel's timer at the next tick time.
    void tick()
    {
        audioSeconds = std::max (audioSeconds, nextTick);
        nextTick += tickSeconds;
        panel.timerCallback();
    }

private:
    void playBlock (bool ticking = true)
    {
        const int n = block.getNumSamples();
        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, signal.getSample (ch, (int) ((position + i) % signal.getNumSamples())));
        processor.processBlock (block, midi);
        position += n;
        audioSeconds += n / sampleRate;

        for (; ticking && nextTick <= audioSeconds; nextTick += tickSeconds)
            panel.timerCallback();
    }

    VantorProcessor& processor;
    VantorPanel& panel;
    double sampleRate;
    juce::AudioBuffer<float> signal;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    double audioSeconds = 0.0, nextTick = 0.0;
    PanelClock::Source savedClock;
};
