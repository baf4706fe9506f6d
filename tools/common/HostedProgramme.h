#pragma once

// The built bundle set up for the benchmark's programme through the project's
// VST 3 host, shared by the benchmark table and the case renders: an instance
// with a stereo main bus and a stereo sidechain, parameters set by their real
// values, and the settings the benchmark's cases run with.

#include "tools/common/ProgrammeCase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hostedprogramme
{
// Loads the bundle's plug-in with stereo in and out and a stereo sidechain;
// null with a message on failure.
std::unique_ptr<juce::AudioPluginInstance> loadWithStereoSidechain (const juce::File& bundle, double rate, int block,
                                                                    juce::String& error);

// Sets a parameter to a real value (a choice's index, a switch's 0 or 1), as
// the plug-in's own layout maps it to the host's normalised value.
void setRealValue (juce::AudioPluginInstance& plugin, const char* id, double value);

// Both channels' reduction, gain and cell mode, mix 0.9, bypass, and every
// key section on or off with the external key as the key's use says.
void setCellsAndKey (juce::AudioPluginInstance& plugin, bool limit, KeyUse key, bool bypassed);
} // namespace hostedprogramme
