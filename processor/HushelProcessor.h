#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The Hushel section's object. The processor builds it and hands it the live
// values of the section's thirteen parameters; the section has no signal
// processing yet, so nothing prepares it, feeds it audio or reads from it.

struct HushelStage
{
    double level = 1.0;
    double constant = 0.001;
};

struct HushelPart
{
    double first = 0.5;
    double second = 0.5;
    double sampleRate = 48000.0;
    std::array<std::array<double, 2>, 8> coefficientPairs {};
    HushelStage stages[2];
};

struct HushelBlock
{
    HushelPart parts[3];
};

struct HushelState
{
    int numChannels = 2;
    int currentIndex = -1;
    std::unique_ptr<HushelBlock> block;
};

class HushelProcessor
{
public:
    HushelProcessor();
    ~HushelProcessor();

    HushelProcessor (const HushelProcessor&) = delete;
    HushelProcessor& operator= (const HushelProcessor&) = delete;

    std::atomic<float>* parameterValues[13] {};

private:
    void releaseBuffers();

    HushelState state;
    std::unique_ptr<std::vector<std::vector<float>>> workVectors;
    std::array<float, 3> workBuffers {};
    int numChannels = 2;
};
