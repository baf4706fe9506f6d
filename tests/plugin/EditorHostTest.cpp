// The built bundle opens its own editor through the VST 3 view interfaces.
//
// Putting a plug-in view on screen needs an X server: without DISPLAY the
// framework would crash opening its window, so the test is skipped there.
// Run it under xvfb-run to exercise it.
#include "host/Vst3Host.h"
#include "tests/plugin/HostedSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// Opens the hosted editor, lets it paint for a while, looks at it and closes it again.
void openAndClose (juce::AudioPluginInstance& plugin, int milliseconds,
                   const std::function<void (juce::AudioProcessorEditor&)>& whileOpen = {})
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    if (whileOpen)
        whileOpen (*editor);
    plugin.editorBeingDeleted (editor.get());
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

int savedUiSize (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto component = vst3host::componentStateOf (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    return xml != nullptr ? xml->getIntAttribute ("uiSize", 0) : -1;
}

TEST (EditorHost, OpensAndClosesThePluginsOwnScaledEditor)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no DISPLAY; run under xvfb-run";

    vst3host::installXErrorLogger();
    juce::String error;
    auto plugin = vst3host::loadPlugin (vst3host::builtBundle(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (savedUiSize (*plugin), 0) << "no size before the first opening";
    ASSERT_TRUE (plugin->hasEditor());

    for (int i = 0; i < 3; ++i)
        openAndClose (*plugin, 100, [&] (juce::AudioProcessorEditor& editor) {
            // The generic editor has another size; this one is the panel at 100 %.
            EXPECT_EQ (editor.getWidth(), 944);
            EXPECT_EQ (editor.getHeight(), 840);
            EXPECT_EQ (savedUiSize (*plugin), 100);
        });
}

// The editor reads what the audio thread publishes (meters, history, key
// scope): opened and closed while blocks run on another thread, as in any host.
TEST (EditorHost, OpensAndClosesWhileAudioRuns)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no DISPLAY; run under xvfb-run";

    vst3host::installXErrorLogger();
    hostedtest::HostedSession session (48000.0, 512);
    ASSERT_NE (session.plugin, nullptr);
    ASSERT_TRUE (session.activate (48000.0, 512, hostedtest::KeyBus::stereo));

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&] {
        Noise noise (7);
        juce::AudioBuffer<float> buffer (session.channels(), session.maxBlock());
        while (running)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, 0.5f * noise.bipolar());
            session.process (buffer);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
            ++blocks;
        }
    });

    for (int i = 0; i < 4; ++i)
        openAndClose (*session.plugin, 150);
    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (finite.load());
}
} // namespace
