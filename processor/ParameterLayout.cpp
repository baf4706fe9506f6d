// The 43 parameters as the host sees them: IDs, names, ranges, defaults and the
// texts of their values, and the readers of those texts.

#include "processor/ParameterLayout.h"
#include "processor/SwitchParameter.h"

namespace
{
namespace ids = parameterids;
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttributes = juce::AudioParameterFloatAttributes;

// Every parameter outside the Hushel section carries version 1 in its ParameterID, and each Hushel
// parameter carries version 2.
constexpr int mainVersion = 1;
constexpr int hushelVersion = 2;

float leadingNumberOf (const juce::String& text)
{
    // getDoubleValue reads the leading number and ignores trailing text such as " %" or " dB";
    // text with no number gives 0. For example, "45.5 %" gives 45.5.
    return (float) text.getDoubleValue();
}

float clampToUnit (float value)
{
    // Keeps a value parsed from text inside the 0..1 normalised range these parameters use.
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
    // Linear 0..1 range, shown as a percentage with one decimal and parsed back by
    // percentFromText.
    return makeFloatParameter (id, name, { 0.0f, 1.0f }, defaultValue,
                               FloatAttributes().withStringFromValueFunction (percentToText)
                                                .withValueFromStringFunction (percentFromText));
}

std::unique_ptr<juce::AudioParameterFloat> makeFrequencyParameter (const juce::String& id, const juce::String& name,
                                                                   float minimum, float maximum, float defaultValue)
{
    // A skew of 0.3 gives more of the control's travel to the low frequencies. Only a to-text
    // function is set, so typed text goes through the framework's default float parsing.
    return makeFloatParameter (id, name, { minimum, maximum, 0.0f, 0.3f }, defaultValue,
                               FloatAttributes().withStringFromValueFunction (frequencyValueToText));
}

std::unique_ptr<juce::AudioParameterFloat> makeDecibelParameter (const juce::String& id, const juce::String& name,
                                                                 float minimum, float maximum, float defaultValue)
{
    // Linear range in dB. As with frequencies, there is no custom from-text function.
    return makeFloatParameter (id, name, { minimum, maximum }, defaultValue,
                               FloatAttributes().withStringFromValueFunction (decibelsToText));
}

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id, const juce::String& name,
                                                             bool defaultValue)
{
    // Made as a SwitchParameter and returned through its AudioParameterBool base.
    return std::make_unique<SwitchParameter> (juce::ParameterID { id, mainVersion }, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id, const juce::String& name,
                                                                 const juce::StringArray& items, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, mainVersion }, name, items,
                                                         defaultIndex);
}

juce::ParameterID hushelId (const char* id)
{
    // Every Hushel parameter is built through this, so all of them carry hushelVersion.
    return { id, hushelVersion };
}

void addHushelSwitch (Layout& layout, const char* id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<SwitchParameter> (hushelId (id), name, defaultValue));
}

void addHushelChoice (Layout& layout, const char* id, const juce::String& name, const juce::StringArray& items,
                      int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (hushelId (id), name, items, defaultIndex));
}

void addHushelGain (Layout& layout, const char* id, const juce::String& name)
{
    // Range 0..1 with a default of 0.5, which HushelProcessor::gainDbOf reads as flat. The text
    // shows value × 10, so the default reads "5.0".
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        hushelId (id), name, juce::NormalisableRange<float> { 0.0f, 1.0f }, 0.5f,
        FloatAttributes().withStringFromValueFunction (hushelGainToText)
                         .withValueFromStringFunction (hushelGainFromText)));
}

void addHushelParameters (Layout& layout)
{
    addHushelSwitch (layout, ids::huOn, "Hushel In", true);
    addHushelChoice (layout, ids::huHf, "Hushel High", { "Off", "16 kHz", "12 kHz", "10 kHz" }, 0);
    addHushelGain (layout, ids::huHfGain, "Hushel High Gain");
    addHushelChoice (layout, ids::huMid, "Hushel Mid", { "Off", "360 Hz", "700 Hz", "1.6 kHz", "3.2 kHz", "4.8 kHz", "7.2 kHz" }, 0);
    addHushelGain (layout, ids::huMidGain, "Hushel Mid Gain");
    addHushelSwitch (layout, ids::huHiQ, "Hushel Hi-Q", true);
    addHushelChoice (layout, ids::huLf, "Hushel Low", { "Off", "35 Hz", "60 Hz", "110 Hz", "220 Hz" }, 0);
    addHushelGain (layout, ids::huLfGain, "Hushel Low Gain");
    addHushelChoice (layout, ids::huHp, "Hushel High Pass", { "Off", "45 Hz", "70 Hz", "160 Hz", "360 Hz" }, 0);
    // The default index 5 is "Off", the last item, matching the order of lowPassHz in
    // HushelProcessor.cpp.
    addHushelChoice (layout, ids::huLp, "Hushel Low Pass", { "6 kHz", "8 kHz", "10 kHz", "14 kHz", "18 kHz", "Off" }, 5);
    addHushelSwitch (layout, ids::huEqIn, "Hushel EQ In", true);
    addHushelSwitch (layout, ids::huFiltIn, "Hushel Filter In", true);
    addHushelSwitch (layout, ids::huPhase, "Hushel Phase", false);
}

// A parameter of the tree as the kind the layout made it.
template <typename Kind>
Kind& parameterOf (juce::AudioProcessorValueTreeState& state, const char* id)
{
    // The kind must be the one the layout made for this ID; a dynamic_cast to a reference throws
    // std::bad_cast on a mismatch.
    return dynamic_cast<Kind&> (*state.getParameter (id));
}

using Float = juce::AudioParameterFloat;
using Choice = juce::AudioParameterChoice;
using Switch = juce::AudioParameterBool;
} // namespace

juce::String percentToText (float value, int)
{
    // 0.277466 gives "27.7", with one decimal and no unit.
    return juce::String (value * 100.0f, 1);
}

float percentFromText (const juce::String& text)
{
    // "27.7" gives 0.277; "150" gives 1.5, which is clamped to 1.
    return clampToUnit (leadingNumberOf (text) / 100.0f);
}

juce::String mixToText (float value, int)
{
    // Rounds to a whole percent: 0.996 gives "100 %".
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

juce::String keyHighPassToText (float value, int)
{
    // Anything under 20 Hz counts as off, so the default of 0 reads "Off". The test comes before
    // rounding, so 19.6 also reads "Off" instead of "20 Hz".
    if (value < 20.0f)
        return "Off";
    return juce::String (juce::roundToInt (value)) + " Hz";
}

juce::String frequencyToText (float value)
{
    // The test comes before rounding, so 999.6 reads "1000 Hz". Below 10 kHz two decimals are
    // shown, and from 10 kHz one: 1600 gives "1.60 kHz", 12000 gives "12.0 kHz".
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
    // The plus sign appears only above 0.04, so 0 and values that print as "0.0" carry no sign.
    return juce::String (value > 0.04f ? "+" : "") + juce::String (value, 1) + " dB";
}

juce::String bellQToText (float value, int)
{
    // 1.0 gives "Q 1.00".
    return "Q " + juce::String (value, 2);
}

juce::String hushelGainToText (float value, int)
{
    // 0.5 gives "5.0"; hushelGainFromText reverses this, so "7.5" gives 0.75 and "12" is clamped
    // to 1.
    return juce::String (value * 10.0f, 1);
}

float hushelGainFromText (const juce::String& text)
{
    return clampToUnit (leadingNumberOf (text) / 10.0f);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;
    // modes is shared by both channels' mode choices, and slopes by the key high-pass and key
    // low-pass slope choices.
    const juce::StringArray modes { "Compress", "Limit" };
    const juce::StringArray slopes { "6 dB", "12 dB", "24 dB" };

    // Parameters are added in the order the host lists them. A default of 0.277466 reads "27.7".
    layout.add (makePercentParameter (ids::reduction, "Reduction", 0.277466f));
    layout.add (makePercentParameter (ids::gain, "Gain", 0.321869f));
    layout.add (makeChoiceParameter (ids::mode, "Mode", modes, 0));
    layout.add (makeBoolParameter (ids::bypass, "Bypass", false));
    layout.add (makeChoiceParameter (ids::stereo, "Stereo Mode", { "Stereo", "Dual L/R", "Mid/Side" }, 0));
    layout.add (makePercentParameter (ids::reduction2, "Reduction 2", 0.277466f));
    layout.add (makePercentParameter (ids::gain2, "Gain 2", 0.321869f));
    layout.add (makeChoiceParameter (ids::mode2, "Mode 2", modes, 0));
    layout.add (makeChoiceParameter (ids::meter, "Meter", { "Gain Reduction", "+4", "+10" }, 0));
    // Mix shows whole percents but parses typed text with the same reader as the percentage
    // parameters.
    layout.add (makeFloatParameter (ids::mix, "Mix", { 0.0f, 1.0f }, 1.0f,
                                    FloatAttributes().withStringFromValueFunction (mixToText)
                                                     .withValueFromStringFunction (percentFromText)));
    layout.add (makeBoolParameter (ids::match, "Level Match", false));
    // 0..2000 Hz with skew 0.3 and a default of 0, which keyHighPassToText shows as "Off".
    layout.add (makeFloatParameter (ids::scHz, "Key High-Pass", { 0.0f, 2000.0f, 0.0f, 0.3f }, 0.0f,
                                    FloatAttributes().withStringFromValueFunction (keyHighPassToText)));
    layout.add (makeChoiceParameter (ids::scSlope, "Key High-Pass Slope", slopes, 0));
    layout.add (makeDecibelParameter (ids::emph, "Emphasis", 0.0f, 12.0f, 0.0f));
    layout.add (makeBoolParameter (ids::extKey, "External Key", false));
    layout.add (makeDecibelParameter (ids::extDb, "External Key Level", -24.0f, 24.0f, 0.0f));
    layout.add (makeBoolParameter (ids::listen, "Key Listen", false));
    layout.add (makeBoolParameter (ids::lsOn, "Key Low Shelf", false));
    layout.add (makeFrequencyParameter (ids::lsHz, "Key Low Shelf Freq", 20.0f, 1000.0f, 100.0f));
    layout.add (makeDecibelParameter (ids::lsDb, "Key Low Shelf Gain", -18.0f, 18.0f, 0.0f));
    layout.add (makeBoolParameter (ids::bellOn, "Key Bell", false));
    layout.add (makeFrequencyParameter (ids::bellHz, "Key Bell Freq", 40.0f, 16000.0f, 1000.0f));
    layout.add (makeDecibelParameter (ids::bellDb, "Key Bell Gain", -18.0f, 18.0f, 0.0f));
    // Skew 0.5 over 0.3..8 gives the lower Q values more travel; the default is 1.
    layout.add (makeFloatParameter (ids::bellQ, "Key Bell Q", { 0.3f, 8.0f, 0.0f, 0.5f }, 1.0f,
                                    FloatAttributes().withStringFromValueFunction (bellQToText)));
    layout.add (makeBoolParameter (ids::hsOn, "Key High Shelf", false));
    layout.add (makeFrequencyParameter (ids::hsHz, "Key High Shelf Freq", 1000.0f, 16000.0f, 5000.0f));
    layout.add (makeDecibelParameter (ids::hsDb, "Key High Shelf Gain", -18.0f, 18.0f, 0.0f));
    layout.add (makeBoolParameter (ids::lpOn, "Key Low-Pass", false));
    layout.add (makeFrequencyParameter (ids::lpHz, "Key Low-Pass Freq", 1000.0f, 20000.0f, 10000.0f));
    // The default index 1 is the "12 dB" slope, while the key high-pass slope defaults to "6 dB".
    layout.add (makeChoiceParameter (ids::lpSlope, "Key Low-Pass Slope", slopes, 1));

    // The 13 Hushel parameters come after the 30 above, for 43 in all.
    addHushelParameters (layout);
    return layout;
}

// The tree must have been built from createParameterLayout, or a lookup below fails. channels[0]
// binds the first channel's parameters and channels[1] the "2" twins.
MainParameters::MainParameters (juce::AudioProcessorValueTreeState& state)
    : channels { { parameterOf<Float> (state, ids::reduction), parameterOf<Float> (state, ids::gain),
                   parameterOf<Choice> (state, ids::mode) },
                 { parameterOf<Float> (state, ids::reduction2), parameterOf<Float> (state, ids::gain2),
                   parameterOf<Choice> (state, ids::mode2) } },
      bypass (parameterOf<Switch> (state, ids::bypass)),
      stereo (parameterOf<Choice> (state, ids::stereo)),
      meter (parameterOf<Choice> (state, ids::meter)),
      mix (parameterOf<Float> (state, ids::mix)),
      match (parameterOf<Switch> (state, ids::match))
{
}

KeyParameters::KeyParameters (juce::AudioProcessorValueTreeState& state)
    : scHz (parameterOf<Float> (state, ids::scHz)),
      scSlope (parameterOf<Choice> (state, ids::scSlope)),
      emph (parameterOf<Float> (state, ids::emph)),
      extKey (parameterOf<Switch> (state, ids::extKey)),
      extDb (parameterOf<Float> (state, ids::extDb)),
      listen (parameterOf<Switch> (state, ids::listen)),
      lsOn (parameterOf<Switch> (state, ids::lsOn)),
      lsHz (parameterOf<Float> (state, ids::lsHz)),
      lsDb (parameterOf<Float> (state, ids::lsDb)),
      bellOn (parameterOf<Switch> (state, ids::bellOn)),
      bellHz (parameterOf<Float> (state, ids::bellHz)),
      bellDb (parameterOf<Float> (state, ids::bellDb)),
      bellQ (parameterOf<Float> (state, ids::bellQ)),
      hsOn (parameterOf<Switch> (state, ids::hsOn)),
      hsHz (parameterOf<Float> (state, ids::hsHz)),
      hsDb (parameterOf<Float> (state, ids::hsDb)),
      lpOn (parameterOf<Switch> (state, ids::lpOn)),
      lpHz (parameterOf<Float> (state, ids::lpHz)),
      lpSlope (parameterOf<Choice> (state, ids::lpSlope))
{
}

// Binds the 13 Hushel parameters by ID, with each kind as addHushelParameters made it.
HushelParameters::HushelParameters (juce::AudioProcessorValueTreeState& state)
    : huOn (parameterOf<Switch> (state, ids::huOn)),
      huHf (parameterOf<Choice> (state, ids::huHf)),
      huHfGain (parameterOf<Float> (state, ids::huHfGain)),
      huMid (parameterOf<Choice> (state, ids::huMid)),
      huMidGain (parameterOf<Float> (state, ids::huMidGain)),
      huHiQ (parameterOf<Switch> (state, ids::huHiQ)),
      huLf (parameterOf<Choice> (state, ids::huLf)),
      huLfGain (parameterOf<Float> (state, ids::huLfGain)),
      huHp (parameterOf<Choice> (state, ids::huHp)),
      huLp (parameterOf<Choice> (state, ids::huLp)),
      huEqIn (parameterOf<Switch> (state, ids::huEqIn)),
      huFiltIn (parameterOf<Switch> (state, ids::huFiltIn)),
      huPhase (parameterOf<Switch> (state, ids::huPhase))
{
}

// Builds the three groups from one tree, each binding its parameters by ID.
ParameterReferences::ParameterReferences (juce::AudioProcessorValueTreeState& state)
    : main (state), key (state), hushel (state)
{
}
