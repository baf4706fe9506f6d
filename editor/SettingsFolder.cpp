// The user's application-data folder: the one place the editor's code tells
// Windows from Linux.
#include "editor/SettingsFolder.h"

namespace SettingsFolder
{
juce::File userApplicationData()
{
#if JUCE_WINDOWS
    const auto named = juce::SystemStats::getEnvironmentVariable ("APPDATA", {});
    if (juce::File::isAbsolutePath (named))
        return juce::File (named);
#endif
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
} // namespace SettingsFolder
