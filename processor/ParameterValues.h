#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A parameter's real and normalised values, and how the program sets a
// parameter itself (history steps, presets, the stereo-mode copy).
namespace parametervalues
{
// The framework's live real value of a parameter of the tree (an atomic that
// every thread setting the parameter keeps up to date), and the parameter's
// default as a real value.
std::atomic<float>* rawValueOf (juce::AudioProcessorValueTreeState& state, const juce::RangedAudioParameter& parameter,
                                float& realDefault);

// The real value a normalised one stands for: clamped to 0..1, snapped to the range's interval.
float realValueOf (const juce::RangedAudioParameter& parameter, float normalised);

// The normalised value of a real one: snapped to the range first.
float normalisedValueOf (const juce::RangedAudioParameter& parameter, float real);

// A value the program sets itself is only set when it really moves.
constexpr float settingTolerance = 1.0e-6f;

// Sets a parameter as one complete gesture (begin, set and notify the host,
// end), so the host hears of it as it would of a user's edit; a move of
// settingTolerance or less leaves it alone, with no gesture at all.
void setAsGesture (juce::RangedAudioParameter& parameter, float normalised);
} // namespace parametervalues
