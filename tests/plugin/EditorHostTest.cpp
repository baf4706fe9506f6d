// The built bundle opens its own editor through the VST 3 view interfaces.
//
// Putting a plug-in view on screen needs an X server: without DISPLAY the
// framework would crash opening its window, so the test is skipped there.
// Run it under xvfb-run to exercise it.
#include "host/Vst3Host.h"

#include <gtest/gtest.h>

namespace
{
bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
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
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        // The generic editor has another size; this one is the panel at 100 %.
        EXPECT_EQ (editor->getWidth(), 944);
        EXPECT_EQ (editor->getHeight(), 840);
        EXPECT_EQ (savedUiSize (*plugin), 100);

        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}
} // namespace
