// The parameter layout as a host sees it: order, defaults, skews, value texts and
// their readers.
#include "processor/ParameterLayout.h"
#include "processor/VantorProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One expected parameter in real units: its range ends, its default value and the text the
// parameter shows at that default.
struct Row
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    const char* defaultText;
};

// The whole layout in host order: ID, name, range, default and its text.
const Row layout[] = {
    { "reduction", "Reduction", 0, 1, 0.277466f, "27.7" },
    { "gain", "Gain", 0, 1, 0.321869f, "32.2" },
    { "mode", "Mode", 0, 1, 0, "Compress" },
    { "bypass", "Bypass", 0, 1, 0, "Off" },
    { "stereo", "Stereo Mode", 0, 2, 0, "Stereo" },
    { "reduction2", "Reduction 2", 0, 1, 0.277466f, "27.7" },
    { "gain2", "Gain 2", 0, 1, 0.321869f, "32.2" },
    { "mode2", "Mode 2", 0, 1, 0, "Compress" },
    { "meter", "Meter", 0, 2, 0, "Gain Reduction" },
    { "mix", "Mix", 0, 1, 1, "100 %" },
    { "match", "Level Match", 0, 1, 0, "Off" },
    { "scHz", "Key High-Pass", 0, 2000, 0, "Off" },
    { "scSlope", "Key High-Pass Slope", 0, 2, 0, "6 dB" },
    { "emph", "Emphasis", 0, 12, 0, "0.0 dB" },
    { "extKey", "External Key", 0, 1, 0, "Off" },
    { "extDb", "External Key Level", -24, 24, 0, "0.0 dB" },
    { "listen", "Key Listen", 0, 1, 0, "Off" },
    { "lsOn", "Key Low Shelf", 0, 1, 0, "Off" },
    { "lsHz", "Key Low Shelf Freq", 20, 1000, 100, "100 Hz" },
    { "lsDb", "Key Low Shelf Gain", -18, 18, 0, "0.0 dB" },
    { "bellOn", "Key Bell", 0, 1, 0, "Off" },
    { "bellHz", "Key Bell Freq", 40, 16000, 1000, "1.00 kHz" },
    { "bellDb", "Key Bell Gain", -18, 18, 0, "0.0 dB" },
    { "bellQ", "Key Bell Q", 0.3f, 8, 1, "Q 1.00" },
    { "hsOn", "Key High Shelf", 0, 1, 0, "Off" },
    { "hsHz", "Key High Shelf Freq", 1000, 16000, 5000, "5.00 kHz" },
    { "hsDb", "Key High Shelf Gain", -18, 18, 0, "0.0 dB" },
    { "lpOn", "Key Low-Pass", 0, 1, 0, "Off" },
    { "lpHz", "Key Low-Pass Freq", 1000, 20000, 10000, "10.0 kHz" },
    { "lpSlope", "Key Low-Pass Slope", 0, 2, 1, "12 dB" },
    { "huOn", "Hushel In", 0, 1, 1, "On" },
    { "huHf", "Hushel High", 0, 3, 0, "Off" },
    { "huHfGain", "Hushel High Gain", 0, 1, 0.5f, "5.0" },
    { "huMid", "Hushel Mid", 0, 6, 0, "Off" },
    { "huMidGain", "Hushel Mid Gain", 0, 1, 0.5f, "5.0" },
    { "huHiQ", "Hushel Hi-Q", 0, 1, 1, "On" },
    { "huLf", "Hushel Low", 0, 4, 0, "Off" },
    { "huLfGain", "Hushel Low Gain", 0, 1, 0.5f, "5.0" },
    { "huHp", "Hushel High Pass", 0, 4, 0, "Off" },
    { "huLp", "Hushel Low Pass", 0, 5, 5, "Off" },
    { "huEqIn", "Hushel EQ In", 0, 1, 1, "On" },
    { "huFiltIn", "Hushel Filter In", 0, 1, 1, "On" },
    { "huPhase", "Hushel Phase", 0, 1, 0, "Off" },
};
} // namespace

TEST (ParameterLayout, HoldsTheParametersInHostOrderWithTheirDefaults)
{
    VantorProcessor processor;
    const auto& parameters = processor.getParameters();
    // The count is asserted first, so indexing layout[i] below stays in bounds.
    ASSERT_EQ (parameters.size(), (int) std::size (layout));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = layout[i];
        // Each parameter must be a ranged one, since the range and default checks need
        // getNormalisableRange; a failed cast ends the test.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getNormalisableRange().start, row.minimum);
        EXPECT_EQ (p->getNormalisableRange().end, row.maximum);
        // The tolerance scales with the top of the range: 1e-6 for 0..1 ranges and 0.002 for scHz
        // up to 2000, which allows for rounding in the normalised round trip.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue, 1.0e-6f * row.maximum);
        // Indices 0 to 29, reduction through lpSlope, carry version hint 1; the 13 Hushel
        // parameters from huOn on carry 2.
        EXPECT_EQ (p->getVersionHint(), i < 30 ? 1 : 2);
        // A skewed range does not bring its default back bit for bit from the
        // normalised value, so its text is checked on the real default below.
        if (p->getNormalisableRange().skew == 1.0f)
            EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
        EXPECT_TRUE (p->isAutomatable());
        // Labels stay empty; units such as Hz and dB come from the value texts.
        EXPECT_EQ (p->getLabel(), "");
    }
}

TEST (ParameterLayout, SkewsPutMoreTravelAtTheLowEnd)
{
    VantorProcessor processor;
    // The five frequency ranges skew by 0.3 and bellQ by 0.5, while reduction and extDb stay
    // linear at 1.0. Every one is continuous (interval 0) and skews from the range start rather
    // than symmetrically about the middle.
    const std::pair<const char*, float> skews[] = {
        { "scHz", 0.3f }, { "lsHz", 0.3f }, { "bellHz", 0.3f }, { "hsHz", 0.3f }, { "lpHz", 0.3f },
        { "bellQ", 0.5f }, { "reduction", 1.0f }, { "extDb", 1.0f },
    };
    for (const auto& [id, skew] : skews)
    {
        const auto& range = processor.parameterState.getParameter (id)->getNormalisableRange();
        EXPECT_EQ (range.skew, skew) << id;
        EXPECT_EQ (range.interval, 0.0f) << id;
        EXPECT_FALSE (range.symmetricSkew) << id;
    }
}

TEST (ParameterLayout, ValueTexts)
{
    // Each text function takes a value and a maximum length, 10 in every case.
    struct Case { juce::String (*function) (float, int); float value; const char* text; };
    // Percent shows ×100 to one decimal (0.277466 gives 27.7). Frequencies below 1 kHz round to
    // whole Hz, so 999.6 gives 1000 Hz. kHz shows two decimals below 10 kHz and one from 10 kHz,
    // so 9999 gives 10.00 kHz. Decibels get a plus sign only when rounding leaves them above zero,
    // so 0.04 shows 0.0 dB and 0.05 shows +0.1 dB.
    const Case cases[] = {
        { percentToText, 0.277466f, "27.7" }, { percentToText, 1.0f, "100.0" }, { percentToText, 0.0f, "0.0" },
        { mixToText, 1.0f, "100 %" }, { mixToText, 0.5f, "50 %" }, { mixToText, 0.0f, "0 %" },
        { keyHighPassToText, 0.0f, "Off" }, { keyHighPassToText, 19.9f, "Off" },
        { keyHighPassToText, 20.0f, "20 Hz" }, { keyHighPassToText, 2000.0f, "2000 Hz" },
        { frequencyValueToText, 100.0f, "100 Hz" }, { frequencyValueToText, 999.4f, "999 Hz" },
        { frequencyValueToText, 999.6f, "1000 Hz" }, { frequencyValueToText, 1000.0f, "1.00 kHz" },
        { frequencyValueToText, 5000.0f, "5.00 kHz" }, { frequencyValueToText, 9999.0f, "10.00 kHz" },
        { frequencyValueToText, 10000.0f, "10.0 kHz" }, { frequencyValueToText, 20000.0f, "20.0 kHz" },
        { decibelsToText, 0.0f, "0.0 dB" }, { decibelsToText, 3.0f, "+3.0 dB" }, { decibelsToText, -6.0f, "-6.0 dB" },
        { decibelsToText, 0.04f, "0.0 dB" }, { decibelsToText, 0.05f, "+0.1 dB" },
        { bellQToText, 1.0f, "Q 1.00" }, { bellQToText, 0.3f, "Q 0.30" },
        { hushelGainToText, 0.5f, "5.0" }, { hushelGainToText, 1.0f, "10.0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.function (c.value, 10), c.text) << c.value;
}

TEST (ParameterLayout, TextReadersTakeTheLeadingNumberAndClamp)
{
    struct Case { float (*function) (const juce::String&); const char* text; float value; };
    // Readers take the leading number, skipping leading spaces and ignoring trailing text, then
    // scale and clamp it. Percent divides by 100 into 0..1, so 150 gives 1, −5 gives 0, and text
    // with no number such as loud gives 0. Hushel gain divides by 10, so 7.5 gives 0.75.
    const Case cases[] = {
        { percentFromText, "50", 0.5f }, { percentFromText, "150", 1.0f }, { percentFromText, "-5", 0.0f },
        { percentFromText, "  27.5 %", 0.275f }, { percentFromText, "loud", 0.0f },
        { hushelGainFromText, "7.5", 0.75f }, { hushelGainFromText, "12", 1.0f }, { hushelGainFromText, "-5", 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.function (c.text), c.value) << c.text;
}

TEST (ParameterLayout, FrequencyTextIsReadInHertz)
{
    VantorProcessor processor;
    auto* lowPass = processor.parameterState.getParameter ("lpHz");
    // "2 kHz" reads as 2 Hz, which the range clamps to its minimum.
    EXPECT_EQ (lowPass->convertFrom0to1 (lowPass->getValueForText ("2 kHz")), 1000.0f);
    auto* bell = processor.parameterState.getParameter ("bellHz");
    // 2500 Hz comes back within 0.01 Hz rather than exactly, because the normalised round trip
    // through the 0.3 skew rounds.
    EXPECT_NEAR (bell->convertFrom0to1 (bell->getValueForText ("2500")), 2500.0f, 0.01f);
}
