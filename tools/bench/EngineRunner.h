#pragma once

// The compressor engine in this process, as the processor runs it (the
// processor's settings written before every block, denormals flushed).

#include "tools/bench/BenchCase.h"
#include "tools/common/BenchSignal.h"

namespace engineruns
{
Measurement process (const BenchCase& c, const BenchProgramme& programme, const BenchTiming& timing);

// A first and a repeated prepare at a host rate, in microseconds; the first
// is only a first one in a process that has prepared nothing yet.
void timePrepare (double rate, double& firstUs, double& repeatedUs);

// Resident memory each of several prepared engines adds, in KiB.
double kibPerInstance();
} // namespace engineruns
