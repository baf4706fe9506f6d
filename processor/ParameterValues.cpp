// A parameter's real and normalised values, and the gestures the program makes
// when it sets a parameter itself.

#include "processor/ParameterValues.h"

#include <cmath>

namespace parametervalues
{
std::atomic<float>* rawValueOf (juce::AudioProcessorValueTreeState& state, const juce::RangedAudioParameter& parameter,
                                float& realDefault)
{
    // getDefaultValue is normalised, so it is converted through the range into the real default
    // that callers fall back on.
    realDefault = parameter.convertFrom0to1 (parameter.getDefaultValue());
    return state.getRawParameterValue (parameter.getParameterID());
}

float realValueOf (const juce::RangedAudioParameter& parameter, float normalised)
{
    const auto& range = parameter.getNormalisableRange();
    // Clamping first keeps a host's out-of-range value from landing past the range's ends.
    // Example: with a 0..100 range and interval 1, a normalised 1.3 clamps to 1 and gives 100.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

float normalisedValueOf (const juce::RangedAudioParameter& parameter, float real)
{
    const auto& range = parameter.getNormalisableRange();
    return range.convertTo0to1 (range.snapToLegalValue (real));
}

void setAsGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    // Compares against the current normalised value, so setting a parameter to where it already is
    // sends the host nothing.
    if (std::abs (parameter.getValue() - normalised) <= settingTolerance)
        return;

    // The set sits between begin and end, so the host records the change as one edit.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}
} // namespace parametervalues
