#include "processor/VantorProcessor.h"

SlotState VantorProcessor::captureCurrentSlot() const
{
    SlotState slot;
    slot.values.reserve (trackedParameters.size());
    for (auto* parameter : trackedParameters)
        slot.values.push_back (parameter->getValue());
    slot.presetName = parameterState.state.getProperty ("preset", juce::String()).toString();
    return slot;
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

void VantorProcessor::clearHistoryIfRequested() {}
void VantorProcessor::recordHistory() {}
void VantorProcessor::flushPendingGesture() {}
void VantorProcessor::selectSlot (int) {}
void VantorProcessor::copyToOtherSlot() {}
void VantorProcessor::undo() {}
void VantorProcessor::redo() {}
void VantorProcessor::setStereoMode (int) {}
bool VantorProcessor::isTrackedGesture (int) const { return false; }
void VantorProcessor::applyHistoryEntry (const HistoryEntry&) {}
void VantorProcessor::onGestureSettled() {}
void VantorProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) {}
void VantorProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) {}
