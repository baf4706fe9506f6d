#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/PresetTable.h"

#include <array>

class VantorProcessor;

// Applying and recognising the built-in presets, on the message thread. The
// panel's preset box is a front end to these.
namespace Presets
{
// One parameter a preset sets, with its real value.
struct PresetSetting
{
    const char* parameterId;
    float value;
};

// The eleven settings of an entry in the order they are applied: the second
// channel takes the first channel's reduction and gain and its own mode.
std::array<PresetSetting, 11> settingsOf (const PresetEntry& entry);

// Sets one parameter to a real value as one complete gesture, only when its
// normalised value moves by more than 1e-6; an unknown ID is skipped.
void setPresetParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, float real);

// Whether one parameter is within 1e-4 (normalised) of a real value; an
// unknown ID counts as matching.
bool matchPresetParameter (const juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                           float real);

// Applies entry index (0..15): its settings, then every presetResetIds
// parameter at its default, then its name as the state's "preset". Each
// change is a gesture of its own; the processor's gesture tracking joins
// them into one undo step. An index outside the table does nothing.
void applyPreset (VantorProcessor& processor, int index);

// Whether the parameters equal entry index. In a Stereo entry the second
// channel's parameters are not compared. An index outside the table matches nothing.
bool presetMatches (const juce::AudioProcessorValueTreeState& state, int index);

// The table index of a stored preset name: an empty name stands for
// "Default" (0), a name of no entry gives -1.
int indexOfName (const juce::String& storedName);
} // namespace Presets
