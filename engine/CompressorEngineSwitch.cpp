// The stereo-mode switch: rebuilding the idle instance for the new mode and
// handing it the current instance's gain-reduction state.

#include "engine/CompressorEngine.h"

#include "engine/SampleMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using samplemath::reductionDb;

// The cell of an instance that a source names.
int cellIndex (CompressorEngine::SourceCell source) { return source + 1; }

void copyElementState (const CellElement& from, CellElement& to)
{
    to.fast = from.fast;
    to.slow = from.slow;
    std::copy (std::begin (from.memory), std::end (from.memory), std::begin (to.memory));
}
} // namespace

void CompressorEngine::beginStereoModeSwitch (int mode)
{
    auto& cur = instances[currentInstance];
    auto& idle = instances[currentInstance ^ 1];

    idle.stereoMode = mode;
    clearInstanceSignal (idle);
    chooseSourceCells (cur.stereoMode, mode);

    // Destination 0: the linked cell in Stereo, else the left or mid cell.
    auto& first = idle.cells[mode == 0 ? 0 : 1];
    const auto& firstSource = cur.cells[cellIndex (sourceCell[0])];
    deferredCopy[0] = ! sourceMatchesChannel (sourceCell[0], 0);
    if (! deferredCopy[0])
    {
        copyElementState (firstSource.elements[0], first.elements[0]);
        if (mode == 0)
            copyElementState (firstSource.elements[0], first.elements[1]);
    }

    // Destination 1: the right or side cell.
    deferredCopy[1] = false;
    if (mode == 2)
    {
        deferredCopy[1] = true;
    }
    else if (mode == 1)
    {
        deferredCopy[1] = ! sourceMatchesChannel (sourceCell[1], 1);
        if (! deferredCopy[1])
            copyElementState (cur.cells[cellIndex (sourceCell[1])].elements[0], idle.cells[2].elements[0]);
    }

    warmupRemaining = warmupLength;
    switchState = warmUpState;
    crossfadePosition = 0.0f;
    crossfadeDirection = 1;
}

void CompressorEngine::chooseSourceCells (int fromMode, int toMode)
{
    if (fromMode == 0)
    {
        sourceCell[0] = sourceCell[1] = linkedSource;
        return;
    }

    const auto& cur = instances[currentInstance];
    const bool rightLarger = reductionDb (cur.cells[2].meterGain) > reductionDb (cur.cells[1].meterGain);
    const SourceCell larger = rightLarger ? rightOrSideSource : leftOrMidSource;
    sourceCell[0] = larger;
    if (toMode == 0)
        sourceCell[1] = linkedSource;
    else if (fromMode == 2) // Mid/Side to Dual L/R
        sourceCell[1] = larger;
    else // Dual L/R to Mid/Side
        sourceCell[1] = rightLarger ? leftOrMidSource : rightOrSideSource;
}

// Whether the settings that drove a source cell have the same reduction and
// limit flag as the destination's channel, so its state carries over as is.
bool CompressorEngine::sourceMatchesChannel (SourceCell source, int channel) const
{
    const auto& from = channelSettings[source == rightOrSideSource ? 1 : 0];
    const auto& to = channelSettings[channel];
    return from.reduction == to.reduction && from.limit == to.limit;
}

void CompressorEngine::transferDeferredState()
{
    const auto& cur = instances[currentInstance];
    auto& idle = instances[currentInstance ^ 1];
    const int destinations = idle.stereoMode == 0 ? 1 : 2;

    for (int k = 0; k < destinations; ++k)
    {
        if (! deferredCopy[k])
            continue;
        deferredCopy[k] = false;

        const auto& src = cur.cells[cellIndex (sourceCell[k])].elements[0];
        auto& cell = idle.cells[k == 0 ? (idle.stereoMode == 0 ? 0 : 1) : 2];
        auto& dst = cell.elements[0];
        // The idle cell's fast conductance already follows the signal; the
        // slow states are carried over scaled to that level.
        const double r = src.fast > 1.0e-12 ? std::min (dst.fast / src.fast, 1.0) : 0.0;
        dst.slow = std::max (dst.slow, r * src.slow);
        for (int m = 0; m < 3; ++m)
            dst.memory[m] = std::max (dst.memory[m], r * src.memory[m]);
        if (idle.stereoMode == 0)
            cell.elements[1] = dst;
    }
}
