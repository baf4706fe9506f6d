#include "tools/render/ParameterTable.h"

#include <gtest/gtest.h>

TEST (ParameterTable, ReadsValuesAsAHostShowsThem)
{
    struct Case
    {
        const char* id;
        const char* text;
        float real;
    };
    const Case cases[] = {
        { "reduction", "0.5", 0.5f },     { "reduction", "1", 1.0f },        { "mode", "Limit", 1.0f },
        { "mode", "limit", 1.0f },        { "mode", "1", 1.0f },             { "stereo", "Mid/Side", 2.0f },
        { "stereo", "dual l/r", 1.0f },   { "stereo", "0", 0.0f },           { "scSlope", "24 dB", 2.0f },
        { "huLp", "Off", 5.0f },          { "bellHz", "2000", 2000.0f },     { "bellHz", "2000 Hz", 2000.0f },
        { "extDb", "-6", -6.0f },         { "extDb", "-6 dB", -6.0f },       { "extKey", "on", 1.0f },
        { "extKey", "1", 1.0f },          { "extKey", "Off", 0.0f },         { "listen", "0", 0.0f },
    };
    const ParameterTable table;
    for (const auto& c : cases)
    {
        float normalised = -1.0f;
        juce::String error;
        ASSERT_TRUE (table.normalisedValue (c.id, c.text, normalised, error)) << c.id << "=" << c.text << ": " << error;
        EXPECT_NEAR (table.find (c.id)->convertFrom0to1 (normalised), c.real, 1.0e-3f) << c.id << "=" << c.text;
    }
}

TEST (ParameterTable, RefusesWhatItCannotReadAndSaysWhy)
{
    struct Case
    {
        const char* id;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        { "reduction", "1.5", "'1.5' for 'reduction' is out of range: 0 .. 1" },
        { "reduction", "-0.1", "'-0.1' for 'reduction' is out of range: 0 .. 1" },
        { "reduction", "half", "'half' for 'reduction' is not a number (0 .. 1)" },
        { "reduction", "nan", "'nan' for 'reduction' is not a number (0 .. 1)" },
        { "reduction", "", "'' for 'reduction' is not a number (0 .. 1)" },
        { "bellHz", "20 kHz", "'20 kHz' for 'bellHz' is not a number (40 .. 16000 Hz)" },
        { "extDb", "30", "'30' for 'extDb' is out of range: -24 .. 24 dB" },
        { "stereo", "1.5", "'1.5' is not an item of 'stereo': give one of 0 Stereo, 1 Dual L/R, 2 Mid/Side" },
        { "stereo", "3", "'3' is not an item of 'stereo': give one of 0 Stereo, 1 Dual L/R, 2 Mid/Side" },
        { "mode", "Loud", "'Loud' is not an item of 'mode': give one of 0 Compress, 1 Limit" },
        { "extKey", "0.5", "'0.5' is not an item of 'extKey': give one of 0 off, 1 on" },
        { "ratio", "4", "unknown parameter ID 'ratio' (--list shows them all)" },
    };
    const ParameterTable table;
    for (const auto& c : cases)
    {
        float normalised = 0.0f;
        juce::String error;
        EXPECT_FALSE (table.normalisedValue (c.id, c.text, normalised, error)) << c.id << "=" << c.text;
        EXPECT_EQ (error, c.message);
    }
}

TEST (ParameterTable, ListsEveryParameterWithNameRangeUnitAndDefault)
{
    const auto lines = ParameterTable().describe();
    ASSERT_EQ (lines.size(), 43);

    const auto lineOf = [&lines] (const juce::String& id) {
        for (const auto& line : lines)
            if (line.startsWith (id + " "))
                return line;
        return juce::String();
    };
    EXPECT_EQ (lineOf ("reduction"), "reduction   Reduction            0 .. 1; default 0.277466 (shows \"27.7\")");
    EXPECT_EQ (lineOf ("stereo"), "stereo      Stereo Mode          choice: 0 Stereo, 1 Dual L/R, 2 Mid/Side; default Stereo");
    EXPECT_EQ (lineOf ("scHz"), "scHz        Key High-Pass        0 .. 2000 Hz; default 0 Hz (shows \"Off\")");
    EXPECT_EQ (lineOf ("extDb"), "extDb       External Key Level   -24 .. 24 dB; default 0 dB (shows \"0.0 dB\")");
    EXPECT_EQ (lineOf ("extKey"), "extKey      External Key         switch: 0 off, 1 on; default off");
    EXPECT_EQ (lineOf ("lpSlope"), "lpSlope     Key Low-Pass Slope   choice: 0 6 dB, 1 12 dB, 2 24 dB; default 12 dB");
    EXPECT_EQ (lineOf ("huOn"), "huOn        Hushel In            switch: 0 off, 1 on; default on");
}
