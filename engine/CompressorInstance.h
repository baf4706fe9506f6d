#pragma once

#include "engine/GainCell.h"
#include "engine/HushelStage.h"
#include "engine/KeyFilterChain.h"

#include <vector>

// One complete compressor for one stereo mode: the linked cell (both channels
// in Stereo and mono), the left or mid cell, the right or side cell, the key
// filter chain, the Hushel stage, the dry and key delay lines and the scratch
// buffers. The engine runs one of these, or two while it crossfades between
// stereo modes.
struct CompressorInstance
{
    int stereoMode = 0; // 0 Stereo, 1 Dual L/R, 2 Mid/Side; always 0 with one channel
    GainCell cells[3];
    KeyFilterChain keyFilter;
    HushelStage hushel;
    std::vector<float> midSide[2];
    std::vector<float> keyMidSide[2];
    std::vector<float> switchInput[2];
    std::vector<float> keyDelayLine[2];
    std::vector<float> delayedKey[2];
    int keyDelayPosition = 0;
    std::vector<float> dryDelayLine[2];
    std::vector<float> delayedDry[2];
    int dryDelayPosition = 0;
};
