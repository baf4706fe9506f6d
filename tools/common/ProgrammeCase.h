#pragma once

// What the benchmark's and the comparison's cases share: the key's use in a
// case and the words that name the stereo modes and the key's uses in their
// labels.

enum class KeyUse
{
    off,      // every key section off, detecting from the input
    sections, // every key section on
    external  // every key section on, detecting from the external key
};

// "Stereo", "DualLR", "MidSide" for stereo modes 0, 1 and 2.
inline const char* stereoModeLabel (int stereoMode)
{
    static const char* const labels[3] { "Stereo", "DualLR", "MidSide" };
    return labels[stereoMode];
}

inline const char* keyUseLabel (KeyUse key)
{
    switch (key)
    {
        case KeyUse::sections: return "key-on";
        case KeyUse::external: return "ext-key";
        case KeyUse::off: break;
    }
    return "key-off";
}
