#pragma once

// The Hushel stage's silence handling as the tests reach it; the stage names
// this class its friend.

#include "engine/HushelStage.h"

class HushelStageProbe
{
public:
    // Whether a silent block would now pass the stage untouched.
    static bool restsInSilence (const HushelStage& stage, const float* const* channels)
    {
        return stage.transparent || stage.restsInSilence (stage.channelCount (channels));
    }

    // A block through the filters whatever it holds, as every block ran before
    // silent ones were skipped: the stage's own processing with the skip
    // barred (the reference of the skip, bit for bit), or that without the
    // rest threshold's flush (the reference of the threshold).
    static void processInFull (HushelStage& stage, float* const* channels, int n, bool withRestFlush)
    {
        if (withRestFlush)
            stage.processBlock (channels, n, false);
        else if (! stage.transparent)
            stage.processFilters (channels, n, stage.channelCount (channels));
    }
};
