// Runs the GoogleTest cases inside an initialised JUCE, with HOME and the XDG
// folders pointed at a fresh temporary directory, removed when the run ends,
// so no test touches the user's own files.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include "host/IsolatedHome.h"

int main (int argc, char** argv)
{
    const IsolatedHome home ("kestrow-test-home");
    if (! home.isReady())
        return 1;
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
