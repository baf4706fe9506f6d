#include "tools/render/ParameterTable.h"

#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>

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
// A text read as an optional prefix, a plain decimal number and an optional
// unit: "Q 2.00", "+6.0 dB", "5.00 kHz", "27.7". Hexadecimal, exponents and
// other forms a user would not mean do not split this way.
struct NumberText
{
    juce::String prefix;
    double number = 0.0;
    juce::String suffix;
};

bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// The length of the plain decimal number [+-](digits[.digits] | .digits) at
// the start of text; 0 when there is none.
int numberLength (juce::String::CharPointerType text)
{
    int length = 0;
    if (text[0] == '+' || text[0] == '-')
        ++length;
    int digits = 0;
    while (isDigit (text[length]))
        ++length, ++digits;
    if (text[length] == '.')
        for (++length; isDigit (text[length]); ++length)
            ++digits;
    return digits > 0 ? length : 0;
}

bool splitNumberText (const juce::String& text, NumberText& parts)
{
    for (int start = 0; start < text.length(); ++start)
    {
        const auto from = text.getCharPointer() + start;
        if (! isDigit (*from) && *from != '+' && *from != '-' && *from != '.')
            continue;
        const int length = numberLength (from);
        if (length == 0)
            return false;
        parts.prefix = text.substring (0, start).trim();
        parts.number = text.substring (start, start + length).getDoubleValue();
        parts.suffix = text.substring (start + length).trim();
        return true;
    }
    return false;
}

// The prefixes and units a float parameter's own value texts show, read
// from its texts across its range.
struct ShownAffixes
{
    juce::StringArray prefixes;
    juce::StringArray units;

    explicit ShownAffixes (const juce::RangedAudioParameter& parameter)
    {
        constexpr int steps = 200;
        for (int i = 0; i <= steps; ++i)
        {
            NumberText parts;
            if (splitNumberText (parameter.getText ((float) i / steps, 64), parts))
            {
                prefixes.addIfNotAlreadyThere (parts.prefix);
                units.addIfNotAlreadyThere (parts.suffix);
            }
        }
        for (const auto& unit : juce::StringArray (units))
            if (unit.startsWith ("k"))
                units.addIfNotAlreadyThere (unit.substring (1));
    }

    // Whether a typed prefix and unit are ones the texts show (or none).
    bool show (const NumberText& typed) const
    {
        return (typed.prefix.isEmpty() || prefixes.contains (typed.prefix, true))
               && (typed.suffix.isEmpty() || units.contains (typed.suffix, true));
    }
};

// The number in the unit the parameter's text reader reads: a unit with the
// prefix "k" ("kHz") is a thousand of the unit without it.
double inReaderUnit (const NumberText& parts)
{
    const bool thousands = parts.suffix.length() > 1 && parts.suffix.startsWithIgnoreCase ("k");
    return thousands ? parts.number * 1000.0 : parts.number;
}

juce::String itemList (const juce::StringArray& items)
{
    juce::StringArray numbered;
    for (int i = 0; i < items.size(); ++i)
        numbered.add (juce::String (i) + " " + items[i]);
    return numbered.joinIntoString (", ");
}

// The items of a choice or a switch, as the parameter shows them.
juce::StringArray itemsOf (const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices;
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return { parameter.getText (0.0f, 64), parameter.getText (1.0f, 64) };
    return {};
}

juce::String floatRangeText (const juce::RangedAudioParameter& parameter)
{
    return parameter.getText (0.0f, 64) + " .. " + parameter.getText (1.0f, 64);
}

juce::String rangeText (const juce::RangedAudioParameter& parameter)
{
    const auto items = itemsOf (parameter);
    if (items.isEmpty())
        return floatRangeText (parameter);
    const bool isChoice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr;
    return (isChoice ? "choice: " : "switch: ") + itemList (items);
}

// A choice or a switch: an item as the parameter shows it (in any case), or
// a whole item index; read by the parameter's own text reader.
bool readItem (const juce::String& id, const juce::RangedAudioParameter& parameter, const juce::String& text,
               float& normalised, juce::String& error)
{
    const auto items = itemsOf (parameter);
    const auto typed = text.trim();
    int index = items.indexOf (typed, true);
    if (index < 0 && typed.containsOnly ("0123456789") && typed.isNotEmpty() && typed.length() <= 3)
        index = typed.getIntValue() < items.size() ? typed.getIntValue() : -1;
    if (index < 0)
    {
        error = "'" + typed + "' is not an item of '" + id + "': give one of " + itemList (items);
        return false;
    }
    normalised = parameter.getValueForText (items[index]);
    return true;
}

bool isNormalised (float value)
{
    return value >= 0.0f && value <= 1.0f;
}

// The parameter's text reader's reading of a number in its own unit.
float readPlainNumber (const juce::RangedAudioParameter& parameter, double number)
{
    return parameter.getValueForText (juce::String (number, 9));
}

// Whether the reader's range clamped number: it reads to an end, and so
// does a number a little further inside.
bool isBeyondTheRange (const juce::RangedAudioParameter& parameter, double number, float normalised)
{
    if (normalised > 0.0f && normalised < 1.0f)
        return false;
    const double step = std::max (1.0e-6, std::abs (number) * 1.0e-6);
    return readPlainNumber (parameter, normalised >= 1.0f ? number - step : number + step) == normalised;
}

// A float: a plain number in the parameter's unit, optionally with a prefix
// and unit its texts show ("Q 2.00", "5.00 kHz"), or a word its texts show
// ("Off"); read by the parameter's own text reader.
bool readFloat (const juce::String& id, const juce::RangedAudioParameter& parameter, const juce::String& text,
                float& normalised, juce::String& error)
{
    const auto typed = text.trim();
    const auto range = floatRangeText (parameter);
    NumberText parts;
    if (! splitNumberText (typed, parts))
    {
        normalised = parameter.getValueForText (typed);
        if (typed.isNotEmpty() && isNormalised (normalised) && parameter.getText (normalised, 64).equalsIgnoreCase (typed))
            return true;
        error = "'" + typed + "' for '" + id + "' is not a number (" + range + ")";
        return false;
    }

    const ShownAffixes affixes (parameter);
    if (! affixes.show (parts))
    {
        error = "'" + typed + "' for '" + id + "' is not a number in its unit (" + range + ")";
        return false;
    }
    const double number = inReaderUnit (parts);
    normalised = readPlainNumber (parameter, number);
    if (isBeyondTheRange (parameter, number, normalised))
    {
        error = "'" + typed + "' for '" + id + "' is out of range: " + range;
        return false;
    }
    return true;
}

// The first number in the reader's unit, between from and to, that the
// parameter's reader reads as normalised or more (as more than normalised,
// when above); the reader grows with the number.
double firstNumberReading (const juce::RangedAudioParameter& parameter, float normalised, bool above, double from,
                           double to)
{
    constexpr int halvings = 200;
    for (int i = 0; i < halvings && from < to; ++i)
    {
        const double middle = from + (to - from) / 2.0;
        if (middle <= from || middle >= to)
            break;
        const float read = readPlainNumber (parameter, middle);
        (above ? read > normalised : read >= normalised) ? to = middle : from = middle;
    }
    return to;
}

// The text --list gives for a default: the one the parameter shows, where it
// reads back as the default; else the default's number in the reader's unit
// with the fewest decimals that reads back as it ("27.7466" where a host
// shows Reduction's default as "27.7", which is a little less).
juce::String defaultText (const juce::String& id, const juce::RangedAudioParameter& parameter)
{
    const float value = parameter.getDefaultValue();
    const auto shown = parameter.getText (value, 64);
    float read = -1.0f;
    juce::String error;
    NumberText parts;
    if (! itemsOf (parameter).isEmpty() || (readFloat (id, parameter, shown, read, error) && read == value)
        || ! splitNumberText (shown, parts))
        return shown;

    const double near = inReaderUnit (parts);
    const double span = std::max (1.0, std::abs (near));
    const double first = firstNumberReading (parameter, value, false, near - span, near + span);
    const double past = firstNumberReading (parameter, value, true, near - span, near + span);
    constexpr int mostDecimals = 9;
    for (int decimals = 1; decimals <= mostDecimals; ++decimals)
    {
        const auto text = juce::String ((first + past) / 2.0, decimals);
        if (readFloat (id, parameter, text, read, error) && read == value)
            return text;
    }
    return shown;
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
                       + " " + rangeText (*ranged) + "; default " + defaultText (ranged->getParameterID(), *ranged));
    return lines;
}

bool ParameterTable::readsAsAFractionOfAPercent (const juce::String& id, const juce::String& text) const
{
    auto* parameter = find (id);
    if (parameter == nullptr || ! itemsOf (*parameter).isEmpty())
        return false;
    NumberText top;
    NumberText typed;
    const bool shownInPercent = parameter->convertFrom0to1 (1.0f) == 1.0f
                                && splitNumberText (parameter->getText (1.0f, 64), top) && top.number == 100.0;
    return shownInPercent && splitNumberText (text.trim(), typed) && typed.prefix.isEmpty() && typed.suffix.isEmpty()
           && typed.number > 0.0 && typed.number < 1.0;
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
    if (itemsOf (*parameter).isEmpty())
        return readFloat (id, *parameter, text, normalised, error);
    return readItem (id, *parameter, text, normalised, error);
}
