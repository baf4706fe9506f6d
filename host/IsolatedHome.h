#pragma once

// Points HOME and the XDG folders at a fresh temporary directory, so a test
// run or a tool never reads or writes the user's own files.

#include <cstdlib>
#include <string>

inline bool isolateUserFolders (const std::string& name)
{
    std::string pattern = "/tmp/" + name + "-XXXXXX";
    const char* home = mkdtemp (pattern.data());
    if (home == nullptr)
        return false;

    const std::string base (home);
    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", (base + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (base + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (base + "/.cache").c_str(), 1);
    return true;
}
