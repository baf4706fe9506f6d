/*
 * A default-constructed processor builds and exposes all 43 parameters.
 */
#include "processor/VantorProcessor.h"
#include <gtest/gtest.h>
TEST (Processor, Constructs)
{
    VantorProcessor processor;
    EXPECT_EQ (processor.getParameters().size(), 43);
}
