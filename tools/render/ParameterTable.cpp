#include "tools/render/ParameterTable.h"

#include "processor/ParameterLayout.h"

#include <cmath>
#include <cstdlib>

// A processor that does nothing but own the layout's parameters.
struct ParameterTable::Holder : juce::AudioProcessor
{
    Holder() : state (*this, nullptr, "Vantor", createParameterLayout()) {}

    const juce::String getName() const override { return "Vantor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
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

namespace
{
const juce::StringArray switchNames { "off", "on" };

// The unit of a float parameter's real value, read from the text a host
// shows for its largest value ("2000 Hz", "16.0 kHz", "+12.0 dB"); none for
// the 0..1 controls, whose texts are percentages or plain numbers.
juce::String unitOf (const juce::RangedAudioParameter& parameter)
{
    const auto text = parameter.getText (1.0f, 64);
    if (text.endsWith ("Hz"))
        return "Hz";
    if (text.endsWith ("dB"))
        return "dB";
    return {};
}

juce::String itemList (const juce::StringArray& items)
{
    juce::StringArray numbered;
    for (int i = 0; i < items.size(); ++i)
        numbered.add (juce::String (i) + " " + items[i]);
    return numbered.joinIntoString (", ");
}

juce::String floatRangeText (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto unit = unitOf (parameter);
    return juce::String (range.start) + " .. " + juce::String (range.end) + (unit.isEmpty() ? "" : " " + unit);
}

juce::String rangeText (const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return "choice: " + itemList (choice->choices);
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "switch: " + itemList (switchNames);
    return floatRangeText (parameter);
}

juce::String defaultText (const juce::RangedAudioParameter& parameter)
{
    const float normalised = parameter.getDefaultValue();
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices[(int) std::lround (parameter.convertFrom0to1 (normalised))];
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return switchNames[normalised >= 0.5f ? 1 : 0];

    const auto unit = unitOf (parameter);
    return juce::String (parameter.convertFrom0to1 (normalised)) + (unit.isEmpty() ? "" : " " + unit) + " (shows \""
           + parameter.getText (normalised, 64) + "\")";
}

// The whole text as a finite number, or false.
bool readNumber (const juce::String& text, double& value)
{
    const auto raw = text.trim().toStdString();
    if (raw.empty())
        return false;
    char* end = nullptr;
    value = std::strtod (raw.c_str(), &end);
    return end == raw.c_str() + raw.size() && std::isfinite (value);
}

int indexOfName (const juce::StringArray& names, const juce::String& text)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].equalsIgnoreCase (text.trim()))
            return i;
    return -1;
}

// A choice or a switch: an item name, or a whole item index.
bool readItem (const juce::String& id, const juce::String& text, const juce::StringArray& names, int& index,
               juce::String& error)
{
    index = indexOfName (names, text);
    if (index >= 0)
        return true;

    double value = 0.0;
    if (readNumber (text, value) && value == std::floor (value) && value >= 0.0 && value < names.size())
    {
        index = (int) value;
        return true;
    }
    error = "'" + text + "' is not an item of '" + id + "': give one of " + itemList (names);
    return false;
}

bool readFloat (const juce::String& id, const juce::RangedAudioParameter& parameter, const juce::String& text,
                float& real, juce::String& error)
{
    const auto typed = text.trim();
    const auto unit = unitOf (parameter);
    const auto number = unit.isNotEmpty() && typed.endsWithIgnoreCase (unit) ? typed.dropLastCharacters (unit.length())
                                                                            : typed;

    const auto& range = parameter.getNormalisableRange();
    const auto rangeOnly = floatRangeText (parameter);
    double value = 0.0;
    if (! readNumber (number, value))
    {
        error = "'" + typed + "' for '" + id + "' is not a number (" + rangeOnly + ")";
        return false;
    }
    if (value < range.start || value > range.end)
    {
        error = "'" + typed + "' for '" + id + "' is out of range: " + rangeOnly;
        return false;
    }
    real = (float) value;
    return true;
}
} // namespace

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
            lines.add (ranged->getParameterID().paddedRight (' ', 11) + " " + ranged->getName (64).paddedRight (' ', 20)
                       + " " + rangeText (*ranged) + "; default " + defaultText (*ranged));
    return lines;
}

bool ParameterTable::normalisedValue (const juce::String& id, const juce::String& text, float& normalised,
                                      juce::String& error) const
{
    auto* parameter = find (id);
    if (parameter == nullptr)
    {
        error = "unknown parameter ID '" + id + "' (--list shows them all)";
        return false;
    }

    int index = 0;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        if (! readItem (id, text, choice->choices, index, error))
            return false;
        normalised = parameter->convertTo0to1 ((float) index);
        return true;
    }
    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        if (! readItem (id, text, switchNames, index, error))
            return false;
        normalised = (float) index;
        return true;
    }

    float real = 0.0f;
    if (! readFloat (id, *parameter, text, real, error))
        return false;
    normalised = parameter->convertTo0to1 (real);
    return true;
}
