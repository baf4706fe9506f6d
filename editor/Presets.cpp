// Applying a built-in preset as one undo step, recognising which preset the
// parameters hold, and finding a stored preset name in the table.

#include "editor/Presets.h"

#include "processor/ParameterValues.h"
#include "processor/VantorProcessor.h"

#include <cmath>

namespace Presets
{
namespace
{
namespace ids = parameterids;

// How close a parameter must be to a preset's value to still count as that preset.
constexpr float matchTolerance = 1.0e-4f;

bool isInTable (int index)
{
    // Casting to unsigned turns a negative index into a huge value, so one comparison rejects both
    // index < 0 and index >= 16.
    return (unsigned) index < (unsigned) numPresets;
}

bool isSecondChannel (const juce::String& parameterId)
{
    // The channel-2 controls that a Stereo preset does not constrain when matching.
    return parameterId == ids::reduction2 || parameterId == ids::gain2 || parameterId == ids::mode2;
}

float limitChoice (int limit)
{
    // Any nonzero flag means Limit, choice index 1.
    return limit != 0 ? 1.0f : 0.0f;
}
} // namespace

std::array<PresetSetting, 11> settingsOf (const PresetEntry& e)
{
    // The row's single reduction and gain are written to both channels. The order is channel 1,
    // stereo, channel 2, then mix and the key settings, and applyPreset sets them in that order.
    return { { { ids::reduction, e.reduction },
               { ids::gain, e.gain },
               { ids::mode, limitChoice (e.channel1Limit) },
               { ids::stereo, (float) e.stereoMode },
               { ids::reduction2, e.reduction },
               { ids::gain2, e.gain },
               { ids::mode2, limitChoice (e.channel2Limit) },
               { ids::mix, e.mix },
               { ids::scHz, e.keyHighPassHz },
               { ids::scSlope, (float) e.keyHighPassSlope },
               { ids::emph, e.emphasisDb } } };
}

void setPresetParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, float real)
{
    // An unknown id is skipped silently. The real value is converted to the normalised range
    // before it is set as a gesture.
    if (auto* parameter = state.getParameter (parameterId))
        parametervalues::setAsGesture (*parameter, parametervalues::normalisedValueOf (*parameter, real));
}

bool matchPresetParameter (const juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                           float real)
{
    const auto* parameter = state.getParameter (parameterId);
    // A missing parameter counts as matching. The comparison is in normalised units, so the 1e-4
    // tolerance is a fraction of each parameter's range.
    return parameter == nullptr
        || std::abs (parameter->getValue() - parametervalues::normalisedValueOf (*parameter, real)) <= matchTolerance;
}

void applyPreset (VantorProcessor& processor, int index)
{
    // An index outside the table changes nothing, not even the stored preset name.
    if (! isInTable (index))
        return;

    auto& state = processor.parameterState;
    const auto& entry = presetTable[(size_t) index];

    for (const auto& setting : settingsOf (entry))
        setPresetParameter (state, setting.parameterId, setting.value);

    // Resets are written as real values of the normalised default, which setPresetParameter
    // converts back to normalised.
    for (const auto* id : presetResetIds)
        if (const auto* parameter = state.getParameter (id))
            setPresetParameter (state, id, parametervalues::realValueOf (*parameter, parameter->getDefaultValue()));

    // The name stored here is what indexOfName later looks up to restore the preset box.
    processor.setStateProperty ("preset", juce::String (entry.name));
}

bool presetMatches (const juce::AudioProcessorValueTreeState& state, int index)
{
    if (! isInTable (index))
        return false;

    const auto& entry = presetTable[(size_t) index];

    for (const auto& setting : settingsOf (entry))
    {
        // With stereoMode 0, the reduction, gain and mode of channel 2 are ignored, so a Stereo
        // preset still matches whatever channel 2 holds.
        if (entry.stereoMode == 0 && isSecondChannel (setting.parameterId))
            continue;
        if (! matchPresetParameter (state, setting.parameterId, setting.value))
            return false;
    }

    // Reset parameters are compared with their defaults directly in normalised units; any one that
    // has moved away means no match.
    for (const auto* id : presetResetIds)
        if (const auto* parameter = state.getParameter (id);
            parameter != nullptr && std::abs (parameter->getValue() - parameter->getDefaultValue()) > matchTolerance)
            return false;

    return true;
}

int indexOfName (const juce::String& storedName)
{
    // An empty name maps to the first preset, Default; an unknown name maps to -1.
    int index = storedName.isEmpty() ? 0 : -1;

    // The loop does not stop at the first match, so a name listed twice would give the later
    // index.
    for (int i = 0; i < numPresets; ++i)
        if (storedName == presetTable[(size_t) i].name)
            index = i;

    return index;
}
} // namespace Presets
