#pragma once

// The gain cell's four half-band chains side by side: audio channel 0, audio
// channel 1, key channel 0 and key channel 1 are the four float lanes of every
// entry, so one vector operation advances all four chains. Each lane does
// what LongHalfBandFilter or ShortHalfBandFilter does, operation for
// operation, so its output is theirs bit for bit.
//
// While no key is present, the key chains would run on zeros that nobody
// reads: up-sampling then keeps the two audio chains alone, two floats to an
// entry, so a vector advances twice as many inputs. The key chains take the
// audio chains' histories when a key appears (a key continues from the audio
// path) and are dropped when it goes: nothing reads them in between, so no
// output moves. Decimation keeps its four-chain entries throughout.
//
// The filters work on runs of samples. Each buffer holds the history that the
// next run reads, followed by room for a run's input; after a run, its newest
// entries move to the front as the next run's history. Decimation keeps the
// earlier and the later sample of each input pair in separate buffers (the
// side taps read only later samples, the centre only earlier ones), so the
// outputs of consecutive pairs read consecutive entries.

#include "engine/HalfBandFilters.h"
#include "engine/HalfBandKernels.h"
#include "engine/LaneTargets.h"
#include "engine/Silence.h"

#include <cstring>

namespace halfband
{
template <int numTaps, int maxRun>
class HalfBandLanes
{
public:
    static constexpr int upsampleHistory = 2 * numTaps - 1;
    static constexpr int laterHistory = 2 * numTaps - 1;
    static constexpr int earlierHistory = numTaps - 1;

    // Whether the key chains run; floats per up-sampling entry.
    bool runsKeyChains() const noexcept { return keyChainsRun; }
    int upsampleEntrySize() const noexcept { return keyChainsRun ? chains : audioChains; }

    // Input i of the next upsampling run: one sample of each chain that runs.
    float* upsampleInput (int i) noexcept { return upsampleBuffer + (upsampleHistory + i) * upsampleEntrySize(); }

    // Input pair i of the next decimation run, its earlier or later sample.
    float* downsampleInput (int i, bool later) noexcept
    {
        return later ? laterBuffer + (laterHistory + i) * chains : earlierBuffer + (earlierHistory + i) * chains;
    }

    // Upsamples the count inputs (at most maxRun) written since the last run:
    // entry 2i of destination is the earlier output of input i, 2i + 1 the
    // later. Destination entries are stride floats apart (four while the key
    // chains run), the audio chains first.
    void upsample (int count, float* destination, int stride = chains) noexcept
    {
        const int size = upsampleEntrySize();
        const float* input = upsampleBuffer + upsampleHistory * size;
        if constexpr (numTaps == 12)
        {
            if (keyChainsRun)
                lanetargets::kernels->upsampleLong (input, count, destination, splatDesign);
            else
                lanetargets::kernels->upsampleLongAudio (input, count, destination, stride, splatDesign);
        }
        else
        {
            if (keyChainsRun)
                lanetargets::kernels->upsampleShort (input, count, destination, splatDesign);
            else
                lanetargets::kernels->upsampleShortAudio (input, count, destination, stride, splatDesign);
        }
        keepHistory (upsampleBuffer, upsampleHistory * size, count * size);
    }

    // The key chains take over the audio chains' up-sampling histories (and
    // decimation histories, of the first numChains chains), as copies of
    // their filters would, and run from now on.
    void startKeyChains (int numChains) noexcept
    {
        if (keyChainsRun)
            return;
        // entries widen from two floats to four: the last one moves first
        for (int i = upsampleHistory - 1; i >= 0; --i)
        {
            const float audio[audioChains] { upsampleBuffer[i * audioChains], upsampleBuffer[i * audioChains + 1] };
            for (int lane = 0; lane < chains; ++lane)
                upsampleBuffer[i * chains + lane] = audio[lane % audioChains];
        }
        keyChainsRun = true;
        for (int ch = 0; ch < numChains; ++ch)
            forEachDownsampleHistoryEntry ([ch] (float* entry) { entry[audioChains + ch] = entry[ch]; });
    }

    // The key chains stop; their histories are dropped.
    void stopKeyChains() noexcept
    {
        if (! keyChainsRun)
            return;
        for (int i = 0; i < upsampleHistory; ++i)
            for (int lane = 0; lane < audioChains; ++lane)
                upsampleBuffer[i * audioChains + lane] = upsampleBuffer[i * chains + lane];
        keyChainsRun = false;
    }

    // Decimates the count input pairs (at most maxRun) written since the last
    // run into count entries of destination.
    void downsample (int count, float* destination) noexcept
    {
        const float* later = laterBuffer + laterHistory * chains;
        const float* earlier = earlierBuffer + earlierHistory * chains;
        if constexpr (numTaps == 12)
            lanetargets::kernels->downsampleLong (later, earlier, count, destination, splatDesign);
        else
            lanetargets::kernels->downsampleShort (later, earlier, count, destination, splatDesign);
        keepHistory (laterBuffer, laterHistory * chains, count * chains);
        keepHistory (earlierBuffer, earlierHistory * chains, count * chains);
    }

    // Whether the up-sampling history of every chain that runs, or the
    // decimation history of the first numChains chains (the others' inputs
    // are never written), is +0 throughout, so that a run of zeros leaves it so.
    bool upsampleHistoryIsSilent() const noexcept
    {
        return silence::isSilent (upsampleBuffer, upsampleHistory * upsampleEntrySize());
    }

    bool downsampleHistoryIsSilent (int numChains) const noexcept
    {
        for (int i = 0; i < laterHistory; ++i)
            if (! silence::isSilent (laterBuffer + i * chains, numChains))
                return false;
        for (int i = 0; i < earlierHistory; ++i)
            if (! silence::isSilent (earlierBuffer + i * chains, numChains))
                return false;
        return true;
    }

    // Zeroes every chain's history and stops the key chains; the design stays.
    void clear() noexcept
    {
        std::memset (upsampleBuffer, 0, sizeof upsampleBuffer);
        std::memset (laterBuffer, 0, sizeof laterBuffer);
        std::memset (earlierBuffer, 0, sizeof earlierBuffer);
        keyChainsRun = false;
    }

    // Chain mine of this bank and chain theirs of other trade histories; a
    // bank whose key chains are stopped keeps no up-sampling history of them.
    // Both banks run their key chains or neither does.
    void exchangeChain (int mine, HalfBandLanes& other, int theirs) noexcept
    {
        const int size = upsampleEntrySize();
        if (mine < size && theirs < size)
            exchange (upsampleBuffer, other.upsampleBuffer, upsampleHistory, size, mine, theirs);
        exchange (laterBuffer, other.laterBuffer, laterHistory, chains, mine, theirs);
        exchange (earlierBuffer, other.earlierBuffer, earlierHistory, chains, mine, theirs);
    }

protected:
    explicit HalfBandLanes (double beta)
    {
        float coefficients[static_cast<unsigned> (numTaps)];
        float centre;
        design (numTaps, beta, coefficients, centre);
        for (int lane = 0; lane < chains; ++lane)
        {
            for (int k = 0; k < numTaps; ++k)
                splatDesign.coefficients[k][lane] = coefficients[k];
            splatDesign.centre[lane] = centre;
            splatDesign.twoCentre[lane] = 2.0f * centre;
        }
    }

private:
    // history and count in floats
    static void keepHistory (float* buffer, int history, int count) noexcept
    {
        std::memmove (buffer, buffer + count, sizeof (float) * static_cast<unsigned> (history));
    }

    static void exchange (float* mine, float* theirs, int history, int size, int myChain, int theirChain) noexcept
    {
        for (int i = 0; i < history; ++i)
        {
            const float value = mine[i * size + myChain];
            mine[i * size + myChain] = theirs[i * size + theirChain];
            theirs[i * size + theirChain] = value;
        }
    }

    template <typename Visit>
    void forEachDownsampleHistoryEntry (Visit visit) noexcept
    {
        for (int i = 0; i < laterHistory; ++i)
            visit (laterBuffer + i * chains);
        for (int i = 0; i < earlierHistory; ++i)
            visit (earlierBuffer + i * chains);
    }

    static constexpr unsigned floatsFor (int history) { return static_cast<unsigned> ((history + maxRun) * chains); }

    alignas (64) float upsampleBuffer[floatsFor (upsampleHistory)] {};
    alignas (64) float laterBuffer[floatsFor (laterHistory)] {};
    alignas (64) float earlierBuffer[floatsFor (earlierHistory)] {};
    SplatDesign<numTaps> splatDesign {};
    bool keyChainsRun = false;
};
} // namespace halfband

// The long stage of all four chains (runs of up to 16 host samples).
class LongHalfBandLanes : public halfband::HalfBandLanes<LongHalfBandFilter::upsampleDelay, 16>
{
public:
    LongHalfBandLanes() : HalfBandLanes (LongHalfBandFilter::beta) {}
};

// The short stage of all four chains at fourfold oversampling (runs of up to
// 32 half-rate samples).
class ShortHalfBandLanes : public halfband::HalfBandLanes<ShortHalfBandFilter::upsampleDelay, 32>
{
public:
    ShortHalfBandLanes() : HalfBandLanes (ShortHalfBandFilter::beta) {}
};
