// The Hushel section's parameters read into the stage's settings before each block.

#include "processor/HushelProcessor.h"

#include "processor/ParameterLayout.h"
#include "processor/ParameterValues.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
// The frequencies of the choice items in their list order; 0 is "Off".
constexpr double highHz[] = { 0.0, 16000.0, 12000.0, 10000.0 };
constexpr double midHz[] = { 0.0, 360.0, 700.0, 1600.0, 3200.0, 4800.0, 7200.0 };
constexpr double lowHz[] = { 0.0, 35.0, 60.0, 110.0, 220.0 };
constexpr double highPassHz[] = { 0.0, 45.0, 70.0, 160.0, 360.0 };
// Off comes last in this list, matching the low-pass choice whose items end with "Off" and whose
// default index is 5. As in every table, 0 stands for Off.
constexpr double lowPassHz[] = { 6000.0, 8000.0, 10000.0, 14000.0, 18000.0, 0.0 };

// The item a choice value names: rounded to the nearest item, kept in range.
template <size_t size>
double frequencyOf (const double (&table)[size], float value)
{
    // The raw value of a choice is its item index as a float. It is rounded to the nearest item
    // and clamped into the table: on midHz, 2.6 gives 3 (1600 Hz); on highHz, 9 gives 3 (10000 Hz)
    // and -1 gives 0 (Off).
    return table[(size_t) std::clamp ((int) std::rint (value), 0, (int) size - 1)];
}
} // namespace

void HushelProcessor::attach (juce::AudioProcessorValueTreeState& state, const HushelParameters& p)
{
    // The order here must match the Parameter enum. The static_assert checks only the count, not
    // the order.
    const auto inParameterOrder = inOrder (p.huOn, p.huHf, p.huHfGain, p.huMid, p.huMidGain, p.huHiQ, p.huLf,
                                           p.huLfGain, p.huHp, p.huLp, p.huEqIn, p.huFiltIn, p.huPhase);
    static_assert (std::tuple_size_v<decltype (inParameterOrder)> == numParameters);
    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = parametervalues::rawValueOf (state, *inParameterOrder[(size_t) i], parameterDefaults[i]);
}

double HushelProcessor::gainDbOf (float value)
{
    // The value is clamped to 0..1, then mapped linearly: 0.5 gives 0 dB, 0.75 gives +5 dB, and
    // 1.2 is clamped to 1, giving +10 dB.
    return 20.0 * (double) std::clamp (value, 0.0f, 1.0f) - 10.0;
}

float HushelProcessor::valueOf (int parameter) const
{
    // Each value is loaded on its own with relaxed ordering, so one set of settings may mix values
    // from before and after a change. NaN or an infinity falls back to the parameter's default.
    const float v = parameterValues[parameter]->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : parameterDefaults[parameter];
}

HushelSettings HushelProcessor::readSettings (bool allowed) const
{
    HushelSettings s;
    // Switches count as on from 0.5 upward. The section as a whole also needs allowed, while phase
    // and the in switches are read regardless.
    s.on = allowed && valueOf (huOn) >= 0.5f;
    s.invert = valueOf (huPhase) >= 0.5f;
    s.bandsIn = valueOf (huEqIn) >= 0.5f;
    s.filtersIn = valueOf (huFiltIn) >= 0.5f;
    s.highPassHz = frequencyOf (highPassHz, valueOf (huHp));
    s.lowShelfHz = frequencyOf (lowHz, valueOf (huLf));
    s.lowShelfDb = gainDbOf (valueOf (huLfGain));
    s.midHz = frequencyOf (midHz, valueOf (huMid));
    s.midDb = gainDbOf (valueOf (huMidGain));
    s.narrowMid = valueOf (huHiQ) >= 0.5f;
    s.highShelfHz = frequencyOf (highHz, valueOf (huHf));
    s.highShelfDb = gainDbOf (valueOf (huHfGain));
    s.lowPassHz = frequencyOf (lowPassHz, valueOf (huLp));
    return s;
}
