#include "tools/render/ParameterTable.h"

#include "processor/ParameterLayout.h"

// A processor that does nothing but own the layout's parameters.
struct ParameterTable::Holder : juce::AudioProcessor
{
    Holder() : state (*this, nullptr, "Vantor", createParameterLayout()) {}

    const juce::String getName() const override { return "Vantor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

ParameterTable::ParameterTable() : holder (std::make_unique<Holder>()) {}
ParameterTable::~ParameterTable() = default;

juce::RangedAudioParameter* ParameterTable::find (const juce::String& id) const
{
    return holder->state.getParameter (id);
}

juce::StringArray ParameterTable::describe() const
{
    juce::StringArray lines;
    for (auto* parameter : holder->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& range = ranged->getNormalisableRange();
            lines.add (ranged->getParameterID().paddedRight (' ', 12) + juce::String (range.start) + " .. "
                       + juce::String (range.end) + "  (default "
                       + juce::String (ranged->convertFrom0to1 (ranged->getDefaultValue())) + ", "
                       + ranged->getName (64) + ")");
        }
    return lines;
}
