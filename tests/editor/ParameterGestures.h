#pragma once

// Gesture counts of every parameter of a processor at once, to check that an
// operation gives each parameter it moves exactly one complete gesture and
// leaves the others untouched.
#include "EditorTestSupport.h"

#include <memory>
#include <vector>

namespace editortest
{
class ParameterGestures
{
public:
    explicit ParameterGestures (VantorProcessor& processor)
    {
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ids.push_back (ranged->getParameterID());
            before.push_back (p->getValue());
            parameters.push_back (p);
            counters.push_back (std::make_unique<GestureCounter> (*p));
        }
    }

    // Every parameter whose value moved had one begin and one end around its
    // change; every other parameter had no gesture and no change.
    void expectOneGesturePerMovedParameter() const
    {
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const bool moved = parameters[i]->getValue() != before[i];
            const auto& c = *counters[i];
            EXPECT_EQ (c.begins, moved ? 1 : 0) << ids[i];
            EXPECT_EQ (c.ends, moved ? 1 : 0) << ids[i];
            EXPECT_EQ (c.changes, moved ? 1 : 0) << ids[i];
        }
    }

    int totalGestures() const
    {
        int total = 0;
        for (const auto& c : counters)
            total += c->begins + c->ends + c->changes;
        return total;
    }

    int movedCount() const
    {
        int moved = 0;
        for (size_t i = 0; i < parameters.size(); ++i)
            moved += parameters[i]->getValue() != before[i] ? 1 : 0;
        return moved;
    }

    bool moved (const juce::String& id) const
    {
        for (size_t i = 0; i < parameters.size(); ++i)
            if (ids[i] == id)
                return parameters[i]->getValue() != before[i];
        ADD_FAILURE() << "no parameter " << id;
        return false;
    }

private:
    std::vector<juce::String> ids;
    std::vector<float> before;
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<std::unique_ptr<GestureCounter>> counters;
};
} // namespace editortest
