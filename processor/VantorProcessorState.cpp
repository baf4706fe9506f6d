#include "processor/VantorProcessor.h"

void VantorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameterState.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void VantorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameterState.state.getType()))
        return;
    parameterState.replaceState (juce::ValueTree::fromXml (*xml));
    ++stateLoadCounter;
}
