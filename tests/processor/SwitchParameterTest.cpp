// The switch parameters: what they mean as soon as they are set and after a save.
#include "processor/SwitchParameter.h"
#include "processor/VantorProcessor.h"

#include <gtest/gtest.h>

// Each case sets a raw host value and names the value it must read back at once.
TEST (SwitchParameter, ReadsWhatItMeansAsSoonAsItIsSet)
{
    struct Case
    {
        float set, reads;
    };
    // The boundary sits at 0.5: 0.4999 reads 0 and 0.5 reads 1.
    const Case cases[] = { { 0.0f, 0.0f }, { 0.23f, 0.0f }, { 0.4999f, 0.0f },
                           { 0.5f, 1.0f }, { 0.77f, 1.0f }, { 1.0f, 1.0f } };
    SwitchParameter parameter ({ "s", 1 }, "Switch", false);
    // The calls go through the base-class reference, so the host-facing virtuals are the ones
    // exercised.
    juce::AudioProcessorParameter& asHostSeesIt = parameter;
    for (const auto& c : cases)
    {
        asHostSeesIt.setValueNotifyingHost (c.set);
        EXPECT_EQ (asHostSeesIt.getValue(), c.reads) << c.set;
        // The typed get() must agree with the normalized reading.
        EXPECT_EQ (parameter.get(), c.reads == 1.0f) << c.set;
    }
}

// Collects every boolean parameter of the processor, sets each to a raw 0.23, saves, disturbs
// them, restores and requires each to read exactly 0.
TEST (SwitchParameter, EverySwitchOfTheLayoutComesBackFromASaveAsItWasLeft)
{
    VantorProcessor processor;
    std::vector<juce::AudioProcessorParameter*> switches;
    for (auto* parameter : processor.getParameters())
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            switches.push_back (parameter);
    // The layout holds 13 switches, so adding or removing one changes this count.
    ASSERT_EQ (switches.size(), 13u);

    for (auto* parameter : switches)
    {
        EXPECT_NE (dynamic_cast<SwitchParameter*> (parameter), nullptr) << parameter->getName (32);
        // 0.23 lies below 0.5, so each switch is off when saved.
        parameter->setValueNotifyingHost (0.23f);
    }
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    for (auto* parameter : switches)
        parameter->setValueNotifyingHost (0.4f);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto* parameter : switches)
        EXPECT_EQ (parameter->getValue(), 0.0f) << parameter->getName (32);
}
