// The comparison slots and the undo history: the step each finished gesture
// records, slot selection and copy, undo and redo, and the stereo-mode change,
// whose second channel starts from the first channel's settings.

#include "processor/VantorProcessor.h"

#include "processor/ParameterValues.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr size_t maxHistorySteps = 64;

using parametervalues::setAsGesture;

int realIntegerOf (const juce::RangedAudioParameter& parameter)
{
    return (int) std::rint (parametervalues::realValueOf (parameter, parameter.getValue()));
}
} // namespace

SlotState VantorProcessor::captureCurrentSlot() const
{
    SlotState slot;
    slot.values.reserve (trackedParameters.size());
    for (auto* parameter : trackedParameters)
        slot.values.push_back (parameter->getValue());
    slot.presetName = currentPresetName();
    return slot;
}

// The gesture hooks come here under the framework's parameter listener locks,
// which a restore takes while it holds restoreLock, so this never waits for
// it. While another thread is restoring, the name is left empty: that restore
// has the history emptied before its next use anyway.
juce::String VantorProcessor::currentPresetName() const
{
    const juce::ScopedTryLock lock (restoreLock);
    if (! lock.isLocked())
        return {};
    return parameterState.state.getProperty ("preset", juce::String()).toString();
}

HistoryEntry VantorProcessor::makeHistoryEntry() const
{
    HistoryEntry entry;
    entry.current = captureCurrentSlot();
    const juce::ScopedLock lock (slotLock);
    entry.other = otherSlot;
    entry.activeSlot = activeSlot.load();
    return entry;
}

void VantorProcessor::clearHistoryIfRequested()
{
    if (! historyClearRequested.exchange (false))
        return;

    history.clear();
    historyPosition = -1;
    gestureActive = false;
}

void VantorProcessor::recordHistory()
{
    clearHistoryIfRequested();
    auto entry = makeHistoryEntry();

    // Only the step at the position counts: after an undo, the same settings
    // again keep the steps that can still be redone.
    if (historyPosition >= 0 && entry.isSameAs (history[(size_t) historyPosition]))
        return;

    history.erase (history.begin() + (historyPosition + 1), history.end());
    history.push_back (std::move (entry));
    if (history.size() > maxHistorySteps)
        history.erase (history.begin());
    historyPosition = (int) history.size() - 1;
}

void VantorProcessor::setPresetName (const juce::String& name)
{
    setStateProperty ("preset", name);
}

void VantorProcessor::applyHistoryEntry (const HistoryEntry& entry)
{
    {
        // The gestures made here are the program's own and record nothing.
        const juce::ScopedValueSetter<bool> applying (applyingHistoryEntry, true);
        const auto count = std::min (trackedParameters.size(), entry.current.values.size());
        for (size_t i = 0; i < count; ++i)
            setAsGesture (*trackedParameters[i], entry.current.values[i]);
        setPresetName (entry.current.presetName);
    }

    {
        const juce::ScopedLock lock (slotLock);
        otherSlot = entry.other;
        activeSlot.exchange (entry.activeSlot);
    }
    ++historyApplyCounter;
}

void VantorProcessor::flushPendingGesture()
{
    if (! later.isUpdatePending())
        return;

    later.cancelPendingUpdate();
    gestureActive = false;
    recordHistory();
}

bool VantorProcessor::isTrackedGesture (int parameterIndex) const
{
    // The thread comes first: everything below belongs to the message thread.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return false;

    if (applyingHistoryEntry)
        return false;

    const auto* parameter = getParameters()[parameterIndex];
    return parameter != nullptr
        && std::find (trackedParameters.begin(), trackedParameters.end(), parameter) != trackedParameters.end();
}

void VantorProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    // A gesture that begins before the previous one settled joins it.
    if (! isTrackedGesture (parameterIndex) || gestureActive)
        return;

    flushPendingGesture();
    gestureActive = true;
    recordHistory();
}

void VantorProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (isTrackedGesture (parameterIndex))
        later.triggerAsyncUpdate();
}

void VantorProcessor::onGestureSettled()
{
    gestureActive = false;
    recordHistory();
}

void VantorProcessor::selectSlot (int slot)
{
    flushPendingGesture();
    if ((unsigned) slot > 1u || slot == activeSlot.load())
        return;

    recordHistory();

    HistoryEntry switched;
    {
        const juce::ScopedLock lock (slotLock);
        switched.current = otherSlot;
    }
    switched.other = captureCurrentSlot();
    switched.activeSlot = slot;
    applyHistoryEntry (switched);

    recordHistory();
}

void VantorProcessor::copyToOtherSlot()
{
    flushPendingGesture();
    recordHistory();

    // Captured before taking slotLock, so nothing else is called while it is held.
    auto live = captureCurrentSlot();
    {
        const juce::ScopedLock lock (slotLock);
        otherSlot = std::move (live);
    }

    recordHistory();
}

void VantorProcessor::undo()
{
    flushPendingGesture();
    recordHistory();

    if (historyPosition <= 0)
        return;

    --historyPosition;
    const auto entry = history[(size_t) historyPosition];
    applyHistoryEntry (entry);
}

void VantorProcessor::redo()
{
    flushPendingGesture();
    clearHistoryIfRequested();

    if (historyPosition < 0 || historyPosition + 1 >= (int) history.size())
        return;

    ++historyPosition;
    const auto entry = history[(size_t) historyPosition];
    applyHistoryEntry (entry);
}

void VantorProcessor::setStereoMode (int mode)
{
    auto& stereo = parameters.main.stereo;
    const int current = realIntegerOf (stereo);
    if ((unsigned) mode > 2u || mode == current)
        return;

    // Leaving Stereo, channel 2 starts from the settings channel 1 had for both.
    if (current == 0)
    {
        const auto copy = [] (const juce::RangedAudioParameter& from, juce::RangedAudioParameter& to) {
            setAsGesture (to, from.getValue());
        };
        const auto& [first, second] = parameters.main.channels;
        copy (first.reduction, second.reduction);
        copy (first.gain, second.gain);
        copy (first.mode, second.mode);
    }

    setAsGesture (stereo, parametervalues::normalisedValueOf (stereo, (float) mode));
}
