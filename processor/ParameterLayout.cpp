// The 43 parameters as the host sees them: IDs, names, ranges, defaults and the
// texts of their values, and the readers of those texts.

#include "processor/ParameterLayout.h"
#include "processor/SwitchParameter.h"

const char* const hushelParameterIds[13] = {
    "huOn", "huHf", "huHfGain", "huMid", "huMidGain", "huHiQ", "huLf",
    "huLfGain", "huHp", "huLp", "huEqIn", "huFiltIn", "huPhase"
};

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttributes = juce::AudioParameterFloatAttributes;

constexpr int mainVersion = 1;
constexpr int hushelVersion = 2;

float leadingNumberOf (const juce::String& text)
{
    return (float) text.getDoubleValue();
}

float clampToUnit (float value)
{
    return juce::jlimit (0.0f, 1.0f, value);
}

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id, const juce::String& name,
                                                               juce::NormalisableRange<float> range, float defaultValue,
                                                               const FloatAttributes& attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, mainVersion }, name, range,
                                                        defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterFloat> makePercentParameter (const juce::String& id, const juce::String& name,
                                                                 float defaultValue)
{
    return makeFloatParameter (id, name, { 0.0f, 1.0f }, defaultValue,
                               FloatAttributes().withStringFromValueFunction (percentToText)
                                                .withValueFromStringFunction (percentFromText));
}

std::unique_ptr<juce::AudioParameterFloat> makeFrequencyParameter (const juce::String& id, const juce::String& name,
                                                                   float minimum, float maximum, float defaultValue)
{
    return makeFloatParameter (id, name, { minimum, maximum, 0.0f, 0.3f }, defaultValue,
                               FloatAttributes().withStringFromValueFunction (frequencyValueToText));
}

std::unique_ptr<juce::AudioParameterFloat> makeDecibelParameter (const juce::String& id, const juce::String& name,
                                                                 float minimum, float maximum, float defaultValue)
{
    return makeFloatParameter (id, name, { minimum, maximum }, defaultValue,
                               FloatAttributes().withStringFromValueFunction (decibelsToText));
}

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id, const juce::String& name,
                                                             bool defaultValue)
{
    return std::make_unique<SwitchParameter> (juce::ParameterID { id, mainVersion }, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id, const juce::String& name,
                                                                 const juce::StringArray& items, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, mainVersion }, name, items,
                                                         defaultIndex);
}

juce::ParameterID hushelId (int index)
{
    return { hushelParameterIds[index], hushelVersion };
}

void addHushelSwitch (Layout& layout, int index, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<SwitchParameter> (hushelId (index), name, defaultValue));
}

void addHushelChoice (Layout& layout, int index, const juce::String& name, const juce::StringArray& items,
                      int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (hushelId (index), name, items, defaultIndex));
}

void addHushelGain (Layout& layout, int index, const juce::String& name)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        hushelId (index), name, juce::NormalisableRange<float> { 0.0f, 1.0f }, 0.5f,
        FloatAttributes().withStringFromValueFunction (hushelGainToText)
                         .withValueFromStringFunction (hushelGainFromText)));
}

void addHushelParameters (Layout& layout)
{
    addHushelSwitch (layout, 0, "Hushel In", true);
    addHushelChoice (layout, 1, "Hushel High", { "Off", "16 kHz", "12 kHz", "10 kHz" }, 0);
    addHushelGain (layout, 2, "Hushel High Gain");
    addHushelChoice (layout, 3, "Hushel Mid", { "Off", "360 Hz", "700 Hz", "1.6 kHz", "3.2 kHz", "4.8 kHz", "7.2 kHz" }, 0);
    addHushelGain (layout, 4, "Hushel Mid Gain");
    addHushelSwitch (layout, 5, "Hushel Hi-Q", true);
    addHushelChoice (layout, 6, "Hushel Low", { "Off", "35 Hz", "60 Hz", "110 Hz", "220 Hz" }, 0);
    addHushelGain (layout, 7, "Hushel Low Gain");
    addHushelChoice (layout, 8, "Hushel High Pass", { "Off", "45 Hz", "70 Hz", "160 Hz", "360 Hz" }, 0);
    addHushelChoice (layout, 9, "Hushel Low Pass", { "6 kHz", "8 kHz", "10 kHz", "14 kHz", "18 kHz", "Off" }, 5);
    addHushelSwitch (layout, 10, "Hushel EQ In", true);
    addHushelSwitch (layout, 11, "Hushel Filter In", true);
    addHushelSwitch (layout, 12, "Hushel Phase", false);
}
} // namespace

juce::String percentToText (float value, int)
{
    return juce::String (value * 100.0f, 1);
}

float percentFromText (const juce::String& text)
{
    return clampToUnit (leadingNumberOf (text) / 100.0f);
}

juce::String mixToText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

juce::String keyHighPassToText (float value, int)
{
    if (value < 20.0f)
        return "Off";
    return juce::String (juce::roundToInt (value)) + " Hz";
}

juce::String frequencyToText (float value)
{
    if (value >= 1000.0f)
        return juce::String (value / 1000.0f, value < 10000.0f ? 2 : 1) + " kHz";
    return juce::String (juce::roundToInt (value)) + " Hz";
}

juce::String frequencyValueToText (float value, int)
{
    return frequencyToText (value);
}

juce::String decibelsToText (float value, int)
{
    return juce::String (value > 0.04f ? "+" : "") + juce::String (value, 1) + " dB";
}

juce::String bellQToText (float value, int)
{
    return "Q " + juce::String (value, 2);
}

juce::String hushelGainToText (float value, int)
{
    return juce::String (value * 10.0f, 1);
}

float hushelGainFromText (const juce::String& text)
{
    return clampToUnit (leadingNumberOf (text) / 10.0f);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;
    const juce::StringArray modes { "Compress", "Limit" };
    const juce::StringArray slopes { "6 dB", "12 dB", "24 dB" };

    layout.add (makePercentParameter ("reduction", "Reduction", 0.277466f));
    layout.add (makePercentParameter ("gain", "Gain", 0.321869f));
    layout.add (makeChoiceParameter ("mode", "Mode", modes, 0));
    layout.add (makeBoolParameter ("bypass", "Bypass", false));
    layout.add (makeChoiceParameter ("stereo", "Stereo Mode", { "Stereo", "Dual L/R", "Mid/Side" }, 0));
    layout.add (makePercentParameter ("reduction2", "Reduction 2", 0.277466f));
    layout.add (makePercentParameter ("gain2", "Gain 2", 0.321869f));
    layout.add (makeChoiceParameter ("mode2", "Mode 2", modes, 0));
    layout.add (makeChoiceParameter ("meter", "Meter", { "Gain Reduction", "+4", "+10" }, 0));
    layout.add (makeFloatParameter ("mix", "Mix", { 0.0f, 1.0f }, 1.0f,
                                    FloatAttributes().withStringFromValueFunction (mixToText)
                                                     .withValueFromStringFunction (percentFromText)));
    layout.add (makeBoolParameter ("match", "Level Match", false));
    layout.add (makeFloatParameter ("scHz", "Key High-Pass", { 0.0f, 2000.0f, 0.0f, 0.3f }, 0.0f,
                                    FloatAttributes().withStringFromValueFunction (keyHighPassToText)));
    layout.add (makeChoiceParameter ("scSlope", "Key High-Pass Slope", slopes, 0));
    layout.add (makeDecibelParameter ("emph", "Emphasis", 0.0f, 12.0f, 0.0f));
    layout.add (makeBoolParameter ("extKey", "External Key", false));
    layout.add (makeDecibelParameter ("extDb", "External Key Level", -24.0f, 24.0f, 0.0f));
    layout.add (makeBoolParameter ("listen", "Key Listen", false));
    layout.add (makeBoolParameter ("lsOn", "Key Low Shelf", false));
    layout.add (makeFrequencyParameter ("lsHz", "Key Low Shelf Freq", 20.0f, 1000.0f, 100.0f));
    layout.add (makeDecibelParameter ("lsDb", "Key Low Shelf Gain", -18.0f, 18.0f, 0.0f));
    layout.add (makeBoolParameter ("bellOn", "Key Bell", false));
    layout.add (makeFrequencyParameter ("bellHz", "Key Bell Freq", 40.0f, 16000.0f, 1000.0f));
    layout.add (makeDecibelParameter ("bellDb", "Key Bell Gain", -18.0f, 18.0f, 0.0f));
    layout.add (makeFloatParameter ("bellQ", "Key Bell Q", { 0.3f, 8.0f, 0.0f, 0.5f }, 1.0f,
                                    FloatAttributes().withStringFromValueFunction (bellQToText)));
    layout.add (makeBoolParameter ("hsOn", "Key High Shelf", false));
    layout.add (makeFrequencyParameter ("hsHz", "Key High Shelf Freq", 1000.0f, 16000.0f, 5000.0f));
    layout.add (makeDecibelParameter ("hsDb", "Key High Shelf Gain", -18.0f, 18.0f, 0.0f));
    layout.add (makeBoolParameter ("lpOn", "Key Low-Pass", false));
    layout.add (makeFrequencyParameter ("lpHz", "Key Low-Pass Freq", 1000.0f, 20000.0f, 10000.0f));
    layout.add (makeChoiceParameter ("lpSlope", "Key Low-Pass Slope", slopes, 1));

    addHushelParameters (layout);
    return layout;
}
