#pragma once

#include <juce_core/juce_core.h>

// The user's application-data folder, which the editor keeps its settings in.
namespace SettingsFolder
{
// The folder the process's environment names: %APPDATA% on Windows (set for
// every process to the user's roaming application data; the framework itself
// asks the shell, which cannot be pointed elsewhere per process), and on
// Linux $XDG_CONFIG_HOME, which the framework reads itself (by default
// ~/.config). Without such a variable, the folder the framework finds.
juce::File userApplicationData();
} // namespace SettingsFolder
