/*
 * Loads the built bundle at 48 kHz with 512-sample blocks and checks the name it reports.
 */
#include "tests/host/Vst3Host.h"
#include <gtest/gtest.h>
TEST (PluginLoad, LoadsBundle)
{
    juce::String error;
    auto plugin = vst3host::loadPlugin (vst3host::builtBundle(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->getName(), "Kestrow Free");
}
