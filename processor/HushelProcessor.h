#pragma once

#include "engine/HushelSettings.h"

#include <atomic>

struct HushelParameters;

namespace juce
{
class AudioProcessorValueTreeState;
}

// The Hushel section's object. It takes the live values of the section's
// thirteen parameters from the processor's tree; before every block the
// processor has it read them into the engine's settings, and each of the
// engine's compressor instances runs the stage at the end of its path
// (engine/HushelStage.h).
class HushelProcessor
{
public:
    // The parameters' order in parameterValues.
    enum Parameter { huOn, huHf, huHfGain, huMid, huMidGain, huHiQ, huLf, huLfGain, huHp, huLp,
                     huEqIn, huFiltIn, huPhase, numParameters };

    // Points parameterValues at the tree's live values of the section's
    // parameters and keeps their defaults, in the order of Parameter.
    void attach (juce::AudioProcessorValueTreeState& state, const HushelParameters& parameters);

    // The settings the parameters ask for. `allowed` is false while the
    // plug-in is bypassed or Key Listen is on: the section is then out. A value
    // that is not finite counts as its parameter's default.
    HushelSettings readSettings (bool allowed) const;

    // The gain a gain control asks for: 0.5 is flat, 0 and 1 are -10 and +10 dB.
    static double gainDbOf (float value);

    std::atomic<float>* parameterValues[numParameters] {};
    float parameterDefaults[numParameters] {};

private:
    float valueOf (int parameter) const;
};
