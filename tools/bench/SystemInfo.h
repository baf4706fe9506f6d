#pragma once

// What the benchmark ran on and how it was built, and the small system
// services it measures with.

#include <string>
#include <vector>

// Lines naming the CPU, the cores the process may use, the load, and the build.
std::vector<std::string> describeSystem();

// Resident memory of this process in KiB.
double residentKib();

// Pins the process (and the children it starts) to one logical core.
bool pinToCore (int core);
