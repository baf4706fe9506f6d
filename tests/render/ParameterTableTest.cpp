// The render tool's parameter table: values read as a host shows them, the list,
// and refusals with their reasons.
#include "tools/render/ParameterTable.h"

#include <gtest/gtest.h>

// Each case is checked on the real value the plug-in would use, not on the normalised float. The
// parsed normalised value is turned back with convertFrom0to1 and compared with real. So "50" for
// reduction must come back as 0.5, and "2.5kHz" for bellHz must come back as 2500.
TEST (ParameterTable, ReadsValuesAsAHostShowsThem)
{
    // One reading: the ID and the text go into normalisedValue. real is the expected value in the
    // parameter's own range.
    struct Case
    {
        const char* id;
        const char* text;
        float real;
    };
    // A plain number is in the unit of the parameter's texts: percent for
    // Reduction, Gain and Mix, 0 .. 10 for the Hushel gains.
    const Case cases[] = {
        { "reduction", "50", 0.5f },      { "reduction", "100", 1.0f },      { "reduction", "0.5", 0.005f },
        { "reduction", "27.7", 0.277f },  { "gain", ".5", 0.005f },          { "mix", "50 %", 0.5f },
        { "mix", "50", 0.5f },            { "mode", "Limit", 1.0f },         { "mode", "limit", 1.0f },
        { "mode", "1", 1.0f },            { "stereo", "Mid/Side", 2.0f },    { "stereo", "dual l/r", 1.0f },
        { "stereo", "0", 0.0f },          { "scSlope", "24 dB", 2.0f },      { "huLp", "Off", 5.0f },
        { "bellHz", "2000", 2000.0f },    { "bellHz", "2000 Hz", 2000.0f },  { "bellHz", "2.5kHz", 2500.0f },
        { "hsHz", "5.00 kHz", 5000.0f },  { "lpHz", "12000 Hz", 12000.0f },  { "lpHz", "12 khz", 12000.0f },
        { "bellQ", "Q 2.00", 2.0f },      { "bellQ", "2", 2.0f },            { "scHz", "Off", 0.0f },
        { "scHz", "off", 0.0f },          { "scHz", "150 Hz", 150.0f },      { "extDb", "-6", -6.0f },
        { "extDb", "-6 dB", -6.0f },      { "extDb", "+6.0 dB", 6.0f },      { "huHfGain", "7.5", 0.75f },
        { "huMidGain", "10.0", 1.0f },    { "extKey", "On", 1.0f },          { "extKey", "on", 1.0f },
        { "extKey", "1", 1.0f },          { "extKey", "Off", 0.0f },         { "listen", "0", 0.0f },
    };
    // A single table serves all cases, and normalisedValue and find are called on it as const.
    const ParameterTable table;
    for (const auto& c : cases)
    {
        float normalised = -1.0f;
        juce::String error;
        // ASSERT stops at the first refused text and prints the refusal reason, so the message
        // shows which case broke.
        ASSERT_TRUE (table.normalisedValue (c.id, c.text, normalised, error)) << c.id << "=" << c.text << ": " << error;
        // The tolerance is 1e-5 of the magnitude plus 1e-6. For bellHz 2000 that is about 0.02.
        // For reduction 0.005 it is about 1.05e-6. For stereo 0 it is 1e-6, so an exact zero still
        // needs a near-exact read.
        EXPECT_NEAR (table.find (c.id)->convertFrom0to1 (normalised), c.real, std::abs (c.real) * 1.0e-5f + 1.0e-6f)
            << c.id << "=" << c.text;
    }
}

// This is a round trip through getText and normalisedValue for every line of the listing. Each
// text a host would show must appear in the line. Read back, it must show exactly the same text
// again.
TEST (ParameterTable, EveryTextTheListShowsIsReadBackAsThatValue)
{
    const ParameterTable table;
    int texts = 0;
    for (const auto& line : table.describe())
    {
        // The ID is the line's first word, because describe pads it with spaces up to the name
        // column.
        const auto id = line.upToFirstOccurrenceOf (" ", false, false);
        auto* parameter = table.find (id);
        // Every listed ID must be found in the table, or the later dereferences would be invalid.
        ASSERT_NE (parameter, nullptr) << line;

        // The two ends of a float and every item of a choice or switch (the
        // default, which may take more digits than a host shows, below).
        juce::StringArray shown { parameter->getText (0.0f, 64), parameter->getText (1.0f, 64) };
        // Steps are enumerated only when getNumSteps is at most 16, so parameters with more steps
        // keep just their two ends. i starts at 1 because step 0 is already the lower end. For the
        // three-item stereo choice, i=1 gives 0.5 (Dual L/R) and i=2 gives 1.0 (Mid/Side again).
        // The extra check of the upper end is harmless.
        for (int i = 1; i < parameter->getNumSteps() && parameter->getNumSteps() <= 16; ++i)
            shown.add (parameter->getText ((float) i / (float) (parameter->getNumSteps() - 1), 64));
        for (const auto& text : shown)
        {
            ASSERT_TRUE (line.contains (text)) << line << " does not show '" << text << "'";
            float normalised = -1.0f;
            juce::String error;
            ASSERT_TRUE (table.normalisedValue (id, text, normalised, error)) << id << "=" << text << ": " << error;
            // The read-back must show exactly the given text, not merely a nearby value. This
            // keeps a value copied from a host reproducible.
            EXPECT_EQ (parameter->getText (normalised, 64), text) << id << "=" << text;
            ++texts;
        }
    }
    // With 43 listed parameters, the two ends alone give 86 texts. Exceeding 86 proves that some
    // inner choice or switch items were also checked.
    EXPECT_GT (texts, 43 * 2);
}

// The default quoted in each line must parse to exactly getDefaultValue. EXPECT_EQ is used, not a
// tolerance, so the listing must print enough digits.
TEST (ParameterTable, TheDefaultTheListShowsSetsThatDefault)
{
    const ParameterTable table;
    for (const auto& line : table.describe())
    {
        const auto id = line.upToFirstOccurrenceOf (" ", false, false);
        // Everything after the last "; default " is taken, for example "27.7466" for reduction or
        // "12 dB" for lpSlope.
        const auto text = line.fromLastOccurrenceOf ("; default ", false, false);
        float normalised = -1.0f;
        juce::String error;
        ASSERT_TRUE (table.normalisedValue (id, text, normalised, error)) << id << "=" << text << ": " << error;
        // Exact float equality holds only if the printed default carries enough digits to land on
        // the same normalised value.
        EXPECT_EQ (normalised, table.find (id)->getDefaultValue()) << id << "=" << text;

        // The default as a host shows it still reads as a value shown alike.
        const auto shown = table.find (id)->getText (table.find (id)->getDefaultValue(), 64);
        ASSERT_TRUE (table.normalisedValue (id, shown, normalised, error)) << id << "=" << shown << ": " << error;
        EXPECT_EQ (table.find (id)->getText (normalised, 64), shown) << id << "=" << shown;
    }
}

// Every unreadable or out-of-range text must be refused, and its error message is compared in
// full. Any change of wording must be made here too.
TEST (ParameterTable, RefusesWhatItCannotReadAndSaysWhy)
{
    struct Case
    {
        const char* id;
        const char* text;
        const char* message;
    };
    // There are five kinds of message. "Out of range" is for a readable number beyond the ends.
    // "Not a number" is for text with no number, including nan, inf and the empty text. "Not a
    // number in its unit" is for hex, exponent, comma or a foreign unit, such as % on reduction,
    // which mix accepts. "Not an item" lists every item with its index. "Unknown parameter ID"
    // points to --list.
    const Case cases[] = {
        { "reduction", "150", "'150' for 'reduction' is out of range: 0.0 .. 100.0" },
        { "reduction", "100.5", "'100.5' for 'reduction' is out of range: 0.0 .. 100.0" },
        { "reduction", "-0.1", "'-0.1' for 'reduction' is out of range: 0.0 .. 100.0" },
        { "reduction", "half", "'half' for 'reduction' is not a number (0.0 .. 100.0)" },
        { "reduction", "nan", "'nan' for 'reduction' is not a number (0.0 .. 100.0)" },
        { "reduction", "inf", "'inf' for 'reduction' is not a number (0.0 .. 100.0)" },
        { "reduction", "", "'' for 'reduction' is not a number (0.0 .. 100.0)" },
        { "reduction", "0x10", "'0x10' for 'reduction' is not a number in its unit (0.0 .. 100.0)" },
        { "reduction", "1e1", "'1e1' for 'reduction' is not a number in its unit (0.0 .. 100.0)" },
        { "reduction", "5,5", "'5,5' for 'reduction' is not a number in its unit (0.0 .. 100.0)" },
        { "reduction", "50 %", "'50 %' for 'reduction' is not a number in its unit (0.0 .. 100.0)" },
        { "huHfGain", "11", "'11' for 'huHfGain' is out of range: 0.0 .. 10.0" },
        { "bellHz", "20 kHz", "'20 kHz' for 'bellHz' is out of range: 40 Hz .. 16.0 kHz" },
        { "bellHz", "16001", "'16001' for 'bellHz' is out of range: 40 Hz .. 16.0 kHz" },
        { "bellHz", "5 dB", "'5 dB' for 'bellHz' is not a number in its unit (40 Hz .. 16.0 kHz)" },
        { "bellQ", "X 2.00", "'X 2.00' for 'bellQ' is not a number in its unit (Q 0.30 .. Q 8.00)" },
        { "extDb", "30", "'30' for 'extDb' is out of range: -24.0 dB .. +24.0 dB" },
        { "scHz", "Loud", "'Loud' for 'scHz' is not a number (Off .. 2000 Hz)" },
        { "stereo", "1.5", "'1.5' is not an item of 'stereo': give one of 0 Stereo, 1 Dual L/R, 2 Mid/Side" },
        { "stereo", "3", "'3' is not an item of 'stereo': give one of 0 Stereo, 1 Dual L/R, 2 Mid/Side" },
        { "stereo", "0x1", "'0x1' is not an item of 'stereo': give one of 0 Stereo, 1 Dual L/R, 2 Mid/Side" },
        { "scSlope", "12", "'12' is not an item of 'scSlope': give one of 0 6 dB, 1 12 dB, 2 24 dB" },
        { "mode", "Loud", "'Loud' is not an item of 'mode': give one of 0 Compress, 1 Limit" },
        { "extKey", "0.5", "'0.5' is not an item of 'extKey': give one of 0 Off, 1 On" },
        { "extKey", "yes", "'yes' is not an item of 'extKey': give one of 0 Off, 1 On" },
        { "ratio", "4", "unknown parameter ID 'ratio' (--list shows them all)" },
    };
    const ParameterTable table;
    for (const auto& c : cases)
    {
        float normalised = 0.0f;
        juce::String error;
        // EXPECT rather than ASSERT, so every case's message is still compared after one fails.
        EXPECT_FALSE (table.normalisedValue (c.id, c.text, normalised, error)) << c.id << "=" << c.text;
        EXPECT_EQ (error, c.message);
    }
}

TEST (ParameterTable, ListsEveryParameterWithNameRangeAndDefaultAsAHostShowsThem)
{
    const auto lines = ParameterTable().describe();
    // The round-trip test's bound of 86 texts rests on this count of 43 lines.
    ASSERT_EQ (lines.size(), 43);

    // The match needs the ID followed by a space, so "reduction" does not pick the "reduction2"
    // line. An absent ID yields an empty string, which fails the comparison.
    const auto lineOf = [&lines] (const juce::String& id) {
        for (const auto& line : lines)
            if (line.startsWith (id + " "))
                return line;
        return juce::String();
    };
    // Each line is laid out as the ID padded to 12 columns, then the name padded to 21, then the
    // range as a host shows it, then "; default" and the default. Choices and switches list index
    // and item pairs instead of a range.
    EXPECT_EQ (lineOf ("reduction"), "reduction   Reduction            0.0 .. 100.0; default 27.7466");
    EXPECT_EQ (lineOf ("stereo"), "stereo      Stereo Mode          choice: 0 Stereo, 1 Dual L/R, 2 Mid/Side; default Stereo");
    EXPECT_EQ (lineOf ("scHz"), "scHz        Key High-Pass        Off .. 2000 Hz; default Off");
    EXPECT_EQ (lineOf ("extDb"), "extDb       External Key Level   -24.0 dB .. +24.0 dB; default 0.0 dB");
    EXPECT_EQ (lineOf ("hsHz"), "hsHz        Key High Shelf Freq  1.00 kHz .. 16.0 kHz; default 5.00 kHz");
    EXPECT_EQ (lineOf ("bellQ"), "bellQ       Key Bell Q           Q 0.30 .. Q 8.00; default Q 1.00");
    EXPECT_EQ (lineOf ("extKey"), "extKey      External Key         switch: 0 Off, 1 On; default Off");
    EXPECT_EQ (lineOf ("lpSlope"), "lpSlope     Key Low-Pass Slope   choice: 0 6 dB, 1 12 dB, 2 24 dB; default 12 dB");
    EXPECT_EQ (lineOf ("huOn"), "huOn        Hushel In            switch: 0 Off, 1 On; default On");
    EXPECT_EQ (lineOf ("huHfGain"), "huHfGain    Hushel High Gain     0.0 .. 10.0; default 5.0");
}
