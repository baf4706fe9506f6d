// Runs the GoogleTest cases inside an initialised JUCE, with HOME and the XDG
// folders pointed at a fresh temporary directory so no test touches the
// user's own files.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
void isolateUserFolders()
{
    char pattern[] = "/tmp/kestrow-test-home-XXXXXX";
    const char* home = mkdtemp (pattern);
    if (home == nullptr)
        std::abort();

    const std::string base (home);
    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", (base + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (base + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (base + "/.cache").c_str(), 1);
}
} // namespace

int main (int argc, char** argv)
{
    isolateUserFolders();
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    return result;
}
