#pragma once

// A folder of case renders: each case's output as raw little-endian float32,
// interleaved, in NAME.f32, and a text manifest (manifest.txt) with a line
// per case: name, rate, channels, frames, and a digest of the programme the
// case was fed, so that two folders rendered from different input show it.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

struct RenderEntry
{
    std::string name;
    double rate = 0.0;
    int channels = 0;
    size_t frames = 0;
    std::string programmeDigest;
};

// FNV-1a over the bits of the samples, as 16 hex digits.
std::string digestOf (const std::vector<const float*>& channels, size_t frames);

bool writeSamples (const juce::File& folder, const std::string& name, const std::vector<float>& samples,
                   juce::String& error);
bool writeManifest (const juce::File& folder, const std::vector<RenderEntry>& entries, juce::String& error);

bool readManifest (const juce::File& folder, std::vector<RenderEntry>& entries, juce::String& error);
bool readSamples (const juce::File& folder, const RenderEntry& entry, std::vector<float>& samples, juce::String& error);
