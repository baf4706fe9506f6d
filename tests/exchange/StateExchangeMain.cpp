// Saves the built bundle's state for one fixed setting of every parameter, or
// checks that a saved state (written by this program against another build of
// the bundle) restores and saves again byte for byte. Run against the Linux
// and the Windows bundles, it holds the two to one state format both ways.
//
//   kestrow-state-exchange write FILE
//   kestrow-state-exchange check FILE
#include "host/IsolatedHome.h"
#include "host/Vst3Host.h"
#include "tools/common/Noise.h"

#include <cstdio>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// A block, so that the plug-in takes the values set before it.
void processOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (plugin.getTotalNumInputChannels(), blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    return vst3host::componentStateOf (hostState);
}

juce::MemoryBlock fixedSettingsState (juce::AudioPluginInstance& plugin)
{
    Noise noise (20240611);
    for (auto* parameter : plugin.getParameters())
        parameter->setValueNotifyingHost (noise.unit());
    processOneBlock (plugin);
    return componentState (plugin);
}

juce::MemoryBlock restoredAndSavedAgain (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto restored = vst3host::withComponentState (hostState, state);
    plugin.setStateInformation (restored.getData(), (int) restored.getSize());
    vst3host::pumpMessages (50);
    processOneBlock (plugin);
    return componentState (plugin);
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "kestrow-state-exchange: %s\n", message.toRawUTF8());
    return 1;
}

int run (const juce::String& command, const juce::File& file)
{
    juce::String error;
    auto plugin = vst3host::loadPlugin (vst3host::builtBundle(), sampleRate, blockSize, error);
    if (plugin == nullptr)
        return fail (error);
    vst3host::prepareAndSettle (*plugin, sampleRate, blockSize);

    if (command == "write")
    {
        const auto state = fixedSettingsState (*plugin);
        if (state.isEmpty() || ! file.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write the state to " + file.getFullPathName());
        std::printf ("wrote %d bytes of state to %s\n", (int) state.getSize(), file.getFullPathName().toRawUTF8());
        return 0;
    }

    juce::MemoryBlock saved;
    if (! file.loadFileAsData (saved) || saved.isEmpty())
        return fail ("cannot read a state from " + file.getFullPathName());
    const auto again = restoredAndSavedAgain (*plugin, saved);
    if (again != saved)
        return fail ("the state of " + file.getFullPathName() + " (" + juce::String ((int) saved.getSize())
                     + " bytes) saves again as " + juce::String ((int) again.getSize()) + " different bytes");
    std::printf ("%s restores and saves again byte for byte (%d bytes)\n", file.getFullPathName().toRawUTF8(),
                 (int) saved.getSize());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 || (juce::String (argv[1]) != "write" && juce::String (argv[1]) != "check"))
    {
        std::fprintf (stderr, "usage: kestrow-state-exchange write|check FILE\n");
        return 2;
    }
    const IsolatedHome home ("kestrow-state-exchange-home");
    if (! home.isReady())
        return 1;
    juce::ScopedJuceInitialiser_GUI juce;
    return run (argv[1], juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
}
