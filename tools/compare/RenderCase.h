#pragma once

// One case of the comparison's matrix: a host rate and block size, a stereo
// mode, Compress or Limit, the key's use, and at most one of the settings
// that a few cases add (Mix with Level Match, Key Listen, the Hushel bands).

#include "tools/common/ProgrammeCase.h"

#include <string>
#include <vector>

enum class CaseExtra
{
    none,
    mixWithLevelMatch, // Mix 0.5 with Level Match on
    keyListen,         // Key Listen on: the output is the key
    hushelBands        // the Hushel section's bands and filters in
};

struct RenderCase
{
    double rate = 48000.0;
    int block = 512;
    int stereoMode = 0; // 0 Stereo, 1 Dual L/R, 2 Mid/Side
    bool limit = false;
    KeyUse key = KeyUse::off;
    CaseExtra extra = CaseExtra::none;

    // The case's name, also its file's name and what --filter matches:
    // "48000-512-Stereo-Compress-key-on", "96000-512-MidSide-Compress-ext-key-listen".
    std::string name() const;
};

// Every case: at 44.1, 48, 50 (no embedded calibration), 96 and 192 kHz with
// blocks of 512, every stereo mode with Compress and Limit and each key use,
// and one case with each extra setting; at 44.1 and 50 kHz a few cases with
// blocks of 333 as well.
std::vector<RenderCase> caseMatrix();
