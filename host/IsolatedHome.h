#pragma once

// A temporary home for a test run or a tool: HOME and the XDG folders point at
// a fresh folder in the system's temporary folder ($TMPDIR, or /tmp, on Linux;
// %TEMP% on Windows), so the run never reads or writes the user's own files.
// On Windows, where JUCE finds the user's folders through the shell rather
// than through these variables, %APPDATA% and %LOCALAPPDATA% point there too:
// the editor keeps its settings in the folder %APPDATA% names
// (editor/SettingsFolder.h), so processes sharing a Wine prefix keep apart.
// The folder, with whatever the run wrote into it, goes with the object.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(_WIN32)
 #include <cerrno>
 #include <cstdio>
 #include <direct.h>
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
inline void setVariable (const char* name, const std::string& value) { setenv (name, value.c_str(), 1); }
inline constexpr const char* applicationDataVariable = "XDG_CONFIG_HOME";
inline void pointPlatformFolders (const std::string&) {}
#endif

// The system's temporary folder with a separator at its end, or nothing when
// the system names none that exists.
inline std::string temporaryRoot()
{
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path (error);
    return error ? std::string() : (folder / "").string();
}
} // namespace isolatedhome

class IsolatedHome
{
public:
    // Makes the folder NAME-XXXXXX and points the user's folders at it;
    // isReady() says whether that worked.
    explicit IsolatedHome (const std::string& name)
    {
        const auto root = isolatedhome::temporaryRoot();
        std::string pattern = root + name + "-XXXXXX";
        if (root.empty() || isolatedhome::makeFolder (pattern) == nullptr)
            return;

        folder = pattern;
        isolatedhome::setVariable ("HOME", folder);
        isolatedhome::setVariable ("XDG_CONFIG_HOME", folder + "/.config");
        isolatedhome::setVariable ("XDG_DATA_HOME", folder + "/.local/share");
        isolatedhome::setVariable ("XDG_CACHE_HOME", folder + "/.cache");
        isolatedhome::pointPlatformFolders (folder);
    }

    ~IsolatedHome()
    {
        std::error_code ignored;
        if (isReady())
            std::filesystem::remove_all (folder, ignored);
    }

    IsolatedHome (const IsolatedHome&) = delete;
    IsolatedHome& operator= (const IsolatedHome&) = delete;

    bool isReady() const { return ! folder.empty(); }

private:
    std::string folder;
};
