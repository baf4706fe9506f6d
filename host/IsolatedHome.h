#pragma once

// Points HOME and the XDG folders at a fresh temporary directory, so a test
// run or a tool never reads or writes the user's own files. On Windows, where
// JUCE finds the user's folders through the shell rather than through these
// variables, %APPDATA% and %LOCALAPPDATA% point there too: the editor keeps
// its settings in the folder %APPDATA% names (editor/SettingsFolder.h), so
// processes sharing a Wine prefix keep apart.

#include <cstdlib>
#include <string>

#if defined(_WIN32)
 #include <cerrno>
 #include <cstdio>
 #include <direct.h>
 #include <filesystem>
 #include <random>
#endif

namespace isolatedhome
{
#if defined(_WIN32)
// The pattern's six X's replaced at random: _mktemp_s would draw on the
// process number and 26 letters only, too few names for the temporary folder
// of a Wine prefix that many test processes share.
inline const char* makeFolder (std::string& pattern)
{
    std::random_device random;
    const auto stem = pattern.substr (0, pattern.size() - 6);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char suffix[16];
        std::snprintf (suffix, sizeof suffix, "%06x", (unsigned) (random() & 0xffffffu));
        pattern = stem + suffix;
        if (_mkdir (pattern.c_str()) == 0)
            return pattern.c_str();
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

inline std::string temporaryRoot() { return (std::filesystem::temp_directory_path() / "").string(); }
inline void setVariable (const char* name, const std::string& value) { _putenv_s (name, value.c_str()); }

// The variable naming the user's application-data folder.
inline constexpr const char* applicationDataVariable = "APPDATA";

inline void pointPlatformFolders (const std::string& base)
{
    setVariable ("APPDATA", base + "\\AppData\\Roaming");
    setVariable ("LOCALAPPDATA", base + "\\AppData\\Local");
}
#else
inline const char* makeFolder (std::string& pattern) { return mkdtemp (pattern.data()); }
inline std::string temporaryRoot() { return "/tmp/"; }
inline void setVariable (const char* name, const std::string& value) { setenv (name, value.c_str(), 1); }
inline constexpr const char* applicationDataVariable = "XDG_CONFIG_HOME";
inline void pointPlatformFolders (const std::string&) {}
#endif
} // namespace isolatedhome

inline bool isolateUserFolders (const std::string& name)
{
    std::string pattern = isolatedhome::temporaryRoot() + name + "-XXXXXX";
    const char* home = isolatedhome::makeFolder (pattern);
    if (home == nullptr)
        return false;

    const std::string base (home);
    isolatedhome::setVariable ("HOME", base);
    isolatedhome::setVariable ("XDG_CONFIG_HOME", base + "/.config");
    isolatedhome::setVariable ("XDG_DATA_HOME", base + "/.local/share");
    isolatedhome::setVariable ("XDG_CACHE_HOME", base + "/.cache");
    isolatedhome::pointPlatformFolders (base);
    return true;
}
