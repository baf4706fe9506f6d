#pragma once

// Two folders of case renders compared case by case: bit-identical, or the
// largest absolute difference and where the first difference lies; a case
// that one folder lacks, whose length or channels differ, or that was fed a
// different programme, is reported as such.

#include "tools/compare/RenderFolder.h"

#include <cstdio>
#include <string>
#include <vector>

struct CaseComparison
{
    enum class Outcome
    {
        identical,
        differs,
        onlyInA,
        onlyInB,
        shapeDiffers,     // rate, channels or frames
        programmeDiffers, // the two renders were fed different input
        unreadable
    };

    std::string name;
    Outcome outcome = Outcome::identical;
    double largest = 0.0; // absolute, full scale 1; infinite where one side is not a number
    size_t firstFrame = 0;
    int firstChannel = 0;
    juce::String detail; // why a case is unreadable
};

// The samples of one case, interleaved with the given number of channels.
CaseComparison compareSamples (const std::vector<float>& a, const std::vector<float>& b, int channels);

// Every case of folder A against the same case in folder B, in A's order,
// then the cases only B has. False with a message when a manifest is missing.
bool compareFolders (const juce::File& a, const juce::File& b, std::vector<CaseComparison>& results,
                     juce::String& error);

// A line per case and a summary line; whether every case is within the
// bound. A bound of 0 asks for bit-identical output: then even +0 against -0
// is a difference.
bool reportComparison (const std::vector<CaseComparison>& results, double bound, std::FILE* out);
