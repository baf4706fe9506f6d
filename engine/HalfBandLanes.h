#pragma once

// The gain cell's four half-band chains side by side: audio channel 0, audio
// channel 1, key channel 0 and key channel 1 are the four float lanes of every
// up-sampling entry, so one vector operation advances all four chains; the
// decimation entries hold the two audio chains alone, since the key is never
// decimated. Each lane does what LongHalfBandFilter or ShortHalfBandFilter
// does, operation for operation, so its output is theirs bit for bit.
//
// While no key is present, the key chains would run on zeros that nobody
// reads: up-sampling then keeps the two audio chains alone, two floats to an
// entry, so a vector advances twice as many inputs. The key chains take the
// audio chains' histories when a key appears (a key continues from the audio
// path) and are dropped when it goes: nothing reads them in between, so no
// output moves.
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

    // Input pair i of the next decimation run, its earlier or later sample
    // (an entry of decimatedChains floats).
    float* downsampleInput (int i, bool later) noexcept
    {
        return later ? laterBuffer + (laterHistory + i) * decimatedChains : earlierBuffer + (earlierHistory + i) * decimatedChains;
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

    // The key chains take over the audio chains' up-sampling histories, as
    // copies of their filters would (the key is never decimated), and run
    // from now on.
    void startKeyChains() noexcept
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
    // run into count entries of decimatedChains floats of destination.
    void downsample (int count, float* destination) noexcept
    {
        const float* later = laterBuffer + laterHistory * decimatedChains;
        const float* earlier = earlierBuffer + earlierHistory * decimatedChains;
        if constexpr (numTaps == 12)
            lanetargets::kernels->downsampleLong (later, earlier, count, destination, splatDesign);
        else
            lanetargets::kernels->downsampleShort (later, earlier, count, destination, splatDesign);
        keepHistory (laterBuffer, laterHistory * decimatedChains, count * decimatedChains);
        keepHistory (earlierBuffer, earlierHistory * decimatedChains, count * decimatedChains);
    }

    // Whether the up-sampling history of every chain that runs, or the
    // decimation history of the first numChains chains (those of the cell's
    // own channels), is +0 throughout, so that a run of zeros leaves it so.
    bool upsampleHistoryIsSilent() const noexcept
    {
        return silence::isSilent (upsampleBuffer, upsampleHistory * upsampleEntrySize());
    }

    bool downsampleHistoryIsSilent (int numChains) const noexcept
    {
        for (int i = 0; i < laterHistory; ++i)
            if (! silence::isSilent (laterBuffer + i * decimatedChains, numChains))
                return false;
        for (int i = 0; i < earlierHistory; ++i)
            if (! silence::isSilent (earlierBuffer + i * decimatedChains, numChains))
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

    // Chain mine of this bank and chain theirs of other trade histories: the
    // up-sampling history where both chains run (a bank whose key chains are
    // stopped keeps none of them; both banks run their key chains or neither
    // does), the decimation history only where both are audio chains.
    void exchangeChain (int mine, HalfBandLanes& other, int theirs) noexcept
    {
        const int size = upsampleEntrySize();
        if (mine < size && theirs < size)
            exchange (upsampleBuffer, other.upsampleBuffer, upsampleHistory, size, mine, theirs);
        if (mine >= decimatedChains || theirs >= decimatedChains)
            return;
        exchange (laterBuffer, other.laterBuffer, laterHistory, decimatedChains, mine, theirs);
        exchange (earlierBuffer, other.earlierBuffer, earlierHistory, decimatedChains, mine, theirs);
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
    // The newest `history` floats after a run of `count` floats move to the front.
    static void keepHistory (float* buffer, int history, int count) noexcept
    {
        std::memmove (buffer, buffer + count, sizeof (float) * static_cast<unsigned> (history));
    }

    static void exchange (float* mine, float* theirs, int history, int entryChains, int myChain, int theirChain) noexcept
    {
        for (int i = 0; i < history; ++i)
        {
            const float value = mine[i * entryChains + myChain];
            mine[i * entryChains + myChain] = theirs[i * entryChains + theirChain];
            theirs[i * entryChains + theirChain] = value;
        }
    }

    static constexpr unsigned floatsFor (int history, int entryChains)
    {
        return static_cast<unsigned> ((history + maxRun) * entryChains);
    }

    alignas (64) float upsampleBuffer[floatsFor (upsampleHistory, chains)] {};
    alignas (64) float laterBuffer[floatsFor (laterHistory, decimatedChains)] {};
    alignas (64) float earlierBuffer[floatsFor (earlierHistory, decimatedChains)] {};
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
