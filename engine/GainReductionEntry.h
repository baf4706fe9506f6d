#pragma once

// The largest gain reduction in dB (never below 0) of each meter channel over
// one history interval of 5 ms.
struct GainReductionEntry
{
    float channel1Db = 0.0f;
    float channel2Db = 0.0f;
};
