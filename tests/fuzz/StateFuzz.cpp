// libFuzzer on the saved-state reader: every input is handed to
// setStateInformation as a host would hand over a saved state. A state the
// plug-in refuses must leave every setting, both slots and the saved bytes as
// they were; one it takes must leave every parameter at a finite value in its
// range. Anything else, or a crash, stops the run with the input kept.

#include "host/IsolatedHome.h"
#include "processor/VantorProcessor.h"
#include "tools/common/Noise.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
struct Fixture
{
    Fixture()
    {
        // Known settings away from the defaults, with slot B active, so a
        // restore that changes anything shows in the saved bytes.
        Noise noise (20260u);
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (noise.unit());
        processor.selectSlot (1);
        processor.getStateInformation (baseline);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    VantorProcessor processor;
    juce::MemoryBlock baseline;
};

Fixture* fixture = nullptr;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzz: %s\n", what);
    std::abort();
}

void checkEveryParameterInRange (VantorProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            fail ("a restored parameter is outside its range");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Removed when libFuzzer ends the run through exit(); the fixture, which
    // writes into it, is never destroyed.
    static const IsolatedHome home ("kestrow-fuzz-home");
    if (! home.isReady())
        fail ("cannot make a temporary home folder");
    fixture = new Fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) INT_MAX)
        return 0;

    auto& processor = fixture->processor;
    processor.setStateInformation (fixture->baseline.getData(), (int) fixture->baseline.getSize());
    juce::MemoryBlock before;
    processor.getStateInformation (before);
    const int loadsBefore = processor.stateLoadCounter.load();

    processor.setStateInformation (data, (int) size);

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    if (processor.stateLoadCounter.load() == loadsBefore)
    {
        if (after != before)
            fail ("a refused state changed the settings");
    }
    else
    {
        checkEveryParameterInRange (processor);
    }
    return 0;
}
