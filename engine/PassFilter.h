#pragma once

#include "engine/Biquad.h"
#include "engine/BiquadCoefficients.h"

// One high-pass or low-pass stage of the key filter with slopes of 6, 12 or
// 24 dB per octave. It keeps two coefficient banks so that a change of slope
// can crossfade from the old design to the new one; the chain that owns it
// advances the crossfade. Members are public for that chain, which sets the
// role, the rate and the crossfade step when it prepares; the editor's curve
// comes from magnitudeAt().
class PassFilter
{
public:
    // A first-order section run in direct form I, with its own state; only
    // the 6 dB high-pass uses it.
    struct FirstOrder
    {
        double b0 = 1.0;
        double b1 = 0.0;
        double a1 = 0.0;
        double x1 = 0.0;
        double y1 = 0.0;
    };

    void setCutoff (double hz, int slope, bool smooth) noexcept;
    // One sample of both channels, lane c on channel c's states (a mono
    // chain runs its second lane on zeros).
    ChannelPair processPair (ChannelPair x) noexcept;
    // For a filter whose slope crossfade is over (only the current bank
    // runs): adds the current bank's sections to a cascade, in their order,
    // and returns true; or, for the 6 dB high-pass, which is no biquad
    // section, adds nothing and returns false. processFirstOrderRun is then
    // its processPair over count samples in place.
    bool addSteadySections (BiquadPairCascade& cascade) noexcept;
    void processFirstOrderRun (ChannelPair* samples, int count) noexcept;
    void reset();

    // Moves the slope crossfade one sample on, stopping at 1.
    void advanceCrossfade() noexcept;

    // Silence (engine/Silence.h): whether the slope crossfade is over and a
    // zero in leaves the running bank of each of numChannels channels as it
    // is with +0 out; and the rest threshold's flush of the banks that run.
    bool restsInSilence (int numChannels) const noexcept;
    void flushBelowRest (int numChannels) noexcept;

    void designBank (int bankIndex) noexcept;
    ChannelPair processBank (int bankIndex, ChannelPair x) noexcept;

    // The magnitude of the current bank's design at hz, at the filter's own
    // sample rate; a slope crossfade in progress is not part of it.
    double magnitudeAt (double hz) const;

    bool isLowPass = false;
    double sampleRate = 48000.0;
    double cutoff = 1000.0;
    double crossfade = 1.0;
    double crossfadeStep = 1.0 / 960.0;
    int bank = 0;
    int slope[2] { 6, 6 };
    FirstOrder firstOrder[2][2];
    BiquadCoefficients sections[2][2];
    BiquadPairCoefficients sectionLanes[2][2]; // sections', for processBank
    BiquadStatePair states[2][2]; // bank, section

private:
    static double processFirstOrder (FirstOrder& f, double x);
    // processFirstOrder of both channels, lane c on f[c], in its order (both
    // channels hold the same design).
    static ChannelPair processFirstOrderPair (FirstOrder (&f)[2], ChannelPair x) noexcept;
    // One step of that section of both channels on their states as lane
    // pairs, with the design of f.
    static ChannelPair firstOrderStep (const FirstOrder& f, ChannelPair& x1, ChannelPair& y1, ChannelPair x) noexcept;
    bool channelRestsInSilence (int bankIndex, int channel) const noexcept;
    void flushBankBelowRest (int bankIndex, int numChannels) noexcept;
    // The 6 dB high-pass as one section, for its magnitude.
    BiquadCoefficients firstOrderHighPass() const;
    void clearBank (int bankIndex);
};
