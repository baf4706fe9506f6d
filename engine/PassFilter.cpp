// The key filter's pass stage: a bank's design for its slope and cutoff, a
// sample through both banks across a slope crossfade, and the current bank's
// magnitude.

#include "engine/PassFilter.h"

#include "engine/DesignFrequency.h"
#include "engine/ElementaryFunctions.h"
#include "engine/SampleMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using samplemath::pi;
// The Q of a single second-order Butterworth section, 1/sqrt(2), which gives the 12 dB slope on
// its own.
constexpr double butterworthQ = 0.7071067811865476;
// The Qs of the two sections that are cascaded for the 24 dB slope, low Q first; magnitudeAt
// multiplies the two sections' magnitudes.
constexpr double fourthOrderQ[2] { 0.541196100146197, 1.3065629648763766 };

// Any slope other than 12 or 24 becomes 6 (18 gives 6, for example), so the switches in
// designBank, processBank and the rest only ever see 6, 12 or 24.
int validSlope (int slope)
{
    return slope == 12 || slope == 24 ? slope : 6;
}
} // namespace

void PassFilter::setCutoff (double hz, int newSlope, bool smooth) noexcept
{
    newSlope = validSlope (newSlope);
    // Only a changed slope touches the banks; a new cutoff with the same slope leaves the bank,
    // its states and any running crossfade as they are, and only redesigns.
    if (newSlope != slope[bank])
    {
        // When smoothing, the new slope goes into the other bank, which starts cleared at
        // crossfade 0, while the old bank keeps its states and keeps running under processPair.
        // Without smoothing, crossfade 1 ends any fade and the current bank is rewritten in place.
        if (smooth)
        {
            bank ^= 1;
            crossfade = 0.0;
        }
        else
        {
            crossfade = 1.0;
        }
        slope[bank] = newSlope;
        clearBank (bank);
    }

    cutoff = hz;
    // Both banks take the new cutoff, so a bank that is fading out follows a cutoff change too.
    designBank (0);
    designBank (1);
}

ChannelPair PassFilter::processPair (ChannelPair x) noexcept
{
    const ChannelPair y = processBank (bank, x);
    // Only while crossfading does the other bank run, and the output blends linearly: at crossfade
    // 0.25 it is 0.75 of the old bank plus 0.25 of the new.
    if (crossfade < 1.0)
    {
        const ChannelPair old = processBank (bank ^ 1, x);
        return old + (y - old) * crossfade;
    }
    return y;
}

bool PassFilter::addSteadySections (BiquadPairCascade& cascade) noexcept
{
    const int b = bank;
    // This returns false only for the 6 dB high-pass. The 6 dB low-pass is a first-order design
    // held as a biquad with b2 and a2 at 0, so it is added like any other section.
    if (! isLowPass && slope[b] != 12 && slope[b] != 24)
        return false;
    cascade.add (sectionLanes[b][0], states[b][0]);
    if (slope[b] == 24)
        cascade.add (sectionLanes[b][1], states[b][1]);
    return true;
}

void PassFilter::reset()
{
    clearBank (0);
    clearBank (1);
    crossfade = 1.0;
}

void PassFilter::advanceCrossfade() noexcept
{
    // The min lands exactly on 1, which ends the crossfade < 1 tests; at the default step this
    // takes about 960 samples.
    if (crossfade < 1.0)
        crossfade = std::min (1.0, crossfade + crossfadeStep);
}

void PassFilter::designBank (int b) noexcept
{
    switch (slope[b])
    {
        case 12:
            sections[b][0] = BiquadCoefficients::makePass (isLowPass, cutoff, butterworthQ, sampleRate);
            break;
        case 24:
            sections[b][0] = BiquadCoefficients::makePass (isLowPass, cutoff, fourthOrderQ[0], sampleRate);
            sections[b][1] = BiquadCoefficients::makePass (isLowPass, cutoff, fourthOrderQ[1], sampleRate);
            break;
        default:
            if (isLowPass)
            {
                // A bilinear first-order low-pass with K = tan(pi fc / fs). At fc = fs / 4, K = 1,
                // so b0 = b1 = 0.5 and a1 = 0, which averages two samples.
                const double K = elementary::tan (pi * clampDesignFrequency (cutoff, sampleRate) / sampleRate);
                auto& s = sections[b][0];
                s.b0 = s.b1 = K / (1.0 + K);
                s.b2 = 0.0;
                s.a1 = (K - 1.0) / (K + 1.0);
                s.a2 = 0.0;
            }
            else
            {
                // The chain never asks for a high-pass below 20 Hz.
                const double K = elementary::tan (pi * std::min (0.49 * sampleRate, cutoff) / sampleRate);
                // Both channels get the same first-order high-pass design, and their states are
                // left untouched. At K = 1, b0 = 0.5, b1 = -0.5 and a1 = 0; at DC, (b0 + b1) / (1
                // + a1) = 0.
                for (auto& f : firstOrder[b])
                {
                    f.b0 = 1.0 / (1.0 + K);
                    f.b1 = -1.0 / (1.0 + K);
                    f.a1 = (K - 1.0) / (K + 1.0);
                }
            }
            break;
    }
    // Both lanes are refreshed even when only section 0 was designed; for slopes 6 and 12, section
    // 1 keeps an older design that processBank never runs.
    for (int k = 0; k < 2; ++k)
        sectionLanes[b][k] = BiquadPairCoefficients::of (sections[b][k]);
}

ChannelPair PassFilter::processBank (int b, ChannelPair x) noexcept
{
    // This switch must stay in step with designBank, channelRestsInSilence and magnitudeAt, which
    // branch on the slope in the same way.
    switch (slope[b])
    {
        case 12:
            return processBiquadPair (sectionLanes[b][0], states[b][0], x);
        case 24:
        {
            const ChannelPair y = processBiquadPair (sectionLanes[b][0], states[b][0], x);
            return processBiquadPair (sectionLanes[b][1], states[b][1], y);
        }
        default:
            if (isLowPass)
                return processBiquadPair (sectionLanes[b][0], states[b][0], x);
            return processFirstOrderPair (firstOrder[b], x);
    }
}

double PassFilter::processFirstOrder (FirstOrder& f, double x)
{
    // Direct form I: y = b0 x + b1 x[n-1] - a1 y[n-1].
    const double y = f.b0 * x + f.b1 * f.x1 - f.a1 * f.y1;
    f.x1 = x;
    f.y1 = y;
    return y;
}

ChannelPair PassFilter::firstOrderStep (const FirstOrder& f, ChannelPair& x1, ChannelPair& y1, ChannelPair x) noexcept
{
    const ChannelPair y = f.b0 * x + f.b1 * x1 - f.a1 * y1;
    x1 = x;
    y1 = y;
    return y;
}

ChannelPair PassFilter::processFirstOrderPair (FirstOrder (&f)[2], ChannelPair x) noexcept
{
    // The states of both channels go into lanes, take one step with the design of f[0], and are
    // written back.
    ChannelPair x1 { f[0].x1, f[1].x1 };
    ChannelPair y1 { f[0].y1, f[1].y1 };
    const ChannelPair y = firstOrderStep (f[0], x1, y1, x);
    for (int c = 0; c < 2; ++c)
    {
        f[c].x1 = x1[c];
        f[c].y1 = y1[c];
    }
    return y;
}

// processFirstOrderPair of the current bank over a run, the states of both
// channels held as lane pairs in locals from sample to sample.
void PassFilter::processFirstOrderRun (ChannelPair* samples, int count) noexcept
{
    // The states are held in locals for the whole run and written back once at the end. The result
    // matches count calls of processFirstOrderPair.
    FirstOrder (&f)[2] = firstOrder[bank];
    const FirstOrder design = f[0];
    ChannelPair x1 { f[0].x1, f[1].x1 };
    ChannelPair y1 { f[0].y1, f[1].y1 };
    for (int i = 0; i < count; ++i)
        samples[i] = firstOrderStep (design, x1, y1, samples[i]);
    for (int c = 0; c < 2; ++c)
    {
        f[c].x1 = x1[c];
        f[c].y1 = y1[c];
    }
}

bool PassFilter::restsInSilence (int numChannels) const noexcept
{
    // While a crossfade runs, the old bank still feeds the output, so the filter does not rest.
    if (crossfade < 1.0)
        return false;
    for (int channel = 0; channel < numChannels; ++channel)
        if (! channelRestsInSilence (bank, channel))
            return false;
    return true;
}

bool PassFilter::channelRestsInSilence (int b, int channel) const noexcept
{
    switch (slope[b])
    {
        case 12:
            return restsOnZero (sections[b][0], states[b][0].channel (channel));
        case 24:
            return restsOnZero (sections[b][0], states[b][0].channel (channel))
                   && restsOnZero (sections[b][1], states[b][1].channel (channel));
        default:
            if (isLowPass)
                return restsOnZero (sections[b][0], states[b][0].channel (channel));
            // A trial step on a copy with input 0. The filter rests only if the output is +0 and
            // the copy's bytes are unchanged; memcmp tells -0 from +0, where == would not.
            FirstOrder next = firstOrder[b][channel];
            const double y = processFirstOrder (next, 0.0);
            return silence::isPositiveZero (y) && std::memcmp (&next, &firstOrder[b][channel], sizeof next) == 0;
    }
}

void PassFilter::flushBelowRest (int numChannels) noexcept
{
    flushBankBelowRest (bank, numChannels);
    // The fading-out bank still feeds the output, so it is flushed too.
    if (crossfade < 1.0)
        flushBankBelowRest (bank ^ 1, numChannels);
}

void PassFilter::flushBankBelowRest (int b, int numChannels) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Every state of the bank is flushed, first-order and biquad alike, whichever kind the
        // slope uses.
        silence::flushBelowRest (firstOrder[b][channel].x1);
        silence::flushBelowRest (firstOrder[b][channel].y1);
        for (auto& section : states[b])
            section.flushBelowRest (channel);
    }
}

void PassFilter::clearBank (int b)
{
    // Only states are zeroed; the designs stay.
    for (auto& f : firstOrder[b])
        f.x1 = f.y1 = 0.0;
    for (auto& section : states[b])
        section = {};
}

double PassFilter::magnitudeAt (double hz) const
{
    switch (slope[bank])
    {
        case 12:
            return sections[bank][0].magnitudeAt (hz, sampleRate);
        case 24:
            return sections[bank][0].magnitudeAt (hz, sampleRate) * sections[bank][1].magnitudeAt (hz, sampleRate);
        default:
            if (isLowPass)
                return sections[bank][0].magnitudeAt (hz, sampleRate);
            // The 6 dB high-pass has no entry in sections, so one is built here.
            return firstOrderHighPass().magnitudeAt (hz, sampleRate);
    }
}

BiquadCoefficients PassFilter::firstOrderHighPass() const
{
    // Here the cutoff is held within 5 Hz and 0.49 fs. K is the reciprocal of designBank's
    // tangent, so b0 = K / (K + 1) equals 1 / (1 + tan). At c = fs / 4 this gives b0 = 0.5, b1 =
    // -0.5 and a1 = 0, the same as designBank.
    const double c = std::min (0.49 * sampleRate, std::max (5.0, cutoff));
    const double K = 1.0 / elementary::tan (c * 2.0 * pi / sampleRate * 0.5);
    BiquadCoefficients s;
    s.b0 = K / (K + 1.0);
    s.b1 = -K / (K + 1.0);
    s.b2 = 0.0;
    s.a1 = (1.0 - K) / (K + 1.0);
    s.a2 = 0.0;
    return s;
}
