#pragma once

// Points HOME and the XDG folders at a fresh temporary directory, so a test
// run or a tool never reads or writes the user's own files. On Windows, where
// JUCE finds the user's folders through the shell rather than through these
// variables, each test process runs in a Wine prefix of its own as well
// (tools/windows/wine-run.sh).

#include <cstdlib>
#include <string>

#if defined(_WIN32)
 #include <direct.h>
 #include <filesystem>
 #include <io.h>
#endif

namespace isolatedhome
{
#if defined(_WIN32)
inline const char* makeFolder (std::string& pattern)
{
    if (_mktemp_s (pattern.data(), pattern.size() + 1) != 0 || _mkdir (pattern.c_str()) != 0)
        return nullptr;
    return pattern.c_str();
}

inline std::string temporaryRoot() { return (std::filesystem::temp_directory_path() / "").string(); }
inline void setVariable (const char* name, const std::string& value) { _putenv_s (name, value.c_str()); }
#else
inline const char* makeFolder (std::string& pattern) { return mkdtemp (pattern.data()); }
inline std::string temporaryRoot() { return "/tmp/"; }
inline void setVariable (const char* name, const std::string& value) { setenv (name, value.c_str(), 1); }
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
    return true;
}
