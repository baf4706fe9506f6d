#include "processor/HushelProcessor.h"

HushelProcessor::HushelProcessor()
{
    state.block = std::make_unique<HushelBlock>();
}

HushelProcessor::~HushelProcessor()
{
    releaseBuffers();
}

void HushelProcessor::releaseBuffers()
{
    workVectors.reset();
}
