// Writes the fuzz target's seed corpus: real saved states of the plug-in,
// one file each, from a default instance and from instances with random
// settings, the other slot active, preset names and a filled history.
//
//     kestrow-state-seeds DIRECTORY

#include "host/IsolatedHome.h"
#include "processor/VantorProcessor.h"
#include "tools/common/Noise.h"

#include <cstdint>
#include <cstdio>
#include <functional>

namespace
{
// Each entry becomes one seed file in the corpus, and its name is also the file name.
struct Seed
{
    // The file is written as this name plus ".state", so two entries with the same name leave only
    // the later one's file.
    const char* name;
    // Runs on a newly made processor before its state is read, so it sets everything the seed is
    // meant to hold.
    std::function<void (VantorProcessor&)> prepare;
};

// Moves every parameter to the next value of a Noise started from the given seed; the seed numbers
// in main keep the random seeds apart.
void setRandomly (VantorProcessor& processor, std::uint32_t seed)
{
    Noise noise (seed);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (noise.unit());
}

bool write (const juce::File& folder, const Seed& seed)
{
    // A fresh processor for each seed, so no setting from an earlier seed carries into this one.
    VantorProcessor processor;
    seed.prepare (processor);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // A file of the same name already in the folder is replaced; false when the write fails.
    return folder.getChildFile (juce::String (seed.name) + ".state").replaceWithData (state.getData(), state.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kestrow-state-seeds DIRECTORY\n");
        return 2;
    }
    const IsolatedHome home ("kestrow-seeds-home");
    // The home folder is set up before the JUCE initialiser, and the program ends with 1 if it is
    // not ready.
    if (! home.isReady())
        return 1;
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // An existing folder is accepted, and seed files already in it are overwritten.
    if (! folder.createDirectory())
        return 1;

    const Seed seeds[] = {
        { "default", [] (VantorProcessor&) {} },
        { "random-1", [] (VantorProcessor& p) { setRandomly (p, 1); } },
        { "random-2", [] (VantorProcessor& p) { setRandomly (p, 2); } },
        { "slot-b", [] (VantorProcessor& p) {
             // Slot A gets the settings of seed 3 and is copied to the other slot; then slot 1 is
             // selected and moved again with seed 4.
             setRandomly (p, 3);
             p.copyToOtherSlot();
             p.selectSlot (1);
             setRandomly (p, 4);
         } },
        { "preset-name", [] (VantorProcessor& p) {
             setRandomly (p, 5);
             // The name mixes angle brackets, an ampersand and double quotes, so the corpus holds
             // a stored string with characters that markup would escape.
             p.parameterState.state.setProperty ("preset", "Vocal <soft> & \"warm\"", nullptr);
         } },
        { "editor-size", [] (VantorProcessor& p) { p.parameterState.state.setProperty ("uiSize", "150", nullptr); } },
    };
    for (const auto& seed : seeds)
    {
        // Stops at the first seed that cannot be written and returns 1; files written before it
        // stay.
        if (! write (folder, seed))
        {
            std::fprintf (stderr, "cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
