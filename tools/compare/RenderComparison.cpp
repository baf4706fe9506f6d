// Comparing renders: sample by sample by their bits, then the folders' cases
// by name, and the report a user reads.

#include "tools/compare/RenderComparison.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace
{
using Outcome = CaseComparison::Outcome;

// A NaN difference, from a NaN on either side, becomes infinity. It then exceeds every bound and
// counts as the largest difference.
double differenceOf (float a, float b)
{
    const double d = std::abs (static_cast<double> (a) - static_cast<double> (b));
    return std::isnan (d) ? std::numeric_limits<double>::infinity() : d;
}

// Compares the stored bits, unlike ==. So +0 against -0 differs, and two NaNs with the same bits
// match.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

CaseComparison unmatched (const std::string& name, Outcome outcome)
{
    CaseComparison c;
    c.name = name;
    c.outcome = outcome;
    return c;
}

// The shape is checked first, then the digest, and samples are read only when both agree. A case
// fed another programme is therefore reported without loading its files. A read failure keeps the
// message of the file that failed.
CaseComparison compareEntries (const juce::File& folderA, const RenderEntry& a, const juce::File& folderB,
                               const RenderEntry& b)
{
    CaseComparison result;
    if (a.rate != b.rate || a.channels != b.channels || a.frames != b.frames)
        result.outcome = Outcome::shapeDiffers;
    else if (a.programmeDigest != b.programmeDigest)
        result.outcome = Outcome::programmeDiffers;
    else
    {
        std::vector<float> samplesA, samplesB;
        juce::String error;
        if (readSamples (folderA, a, samplesA, error) && readSamples (folderB, b, samplesB, error))
            result = compareSamples (samplesA, samplesB, a.channels);
        else
        {
            result.outcome = Outcome::unreadable;
            result.detail = error;
        }
    }
    result.name = a.name;
    return result;
}

// Relative to a full scale of 1, so a difference of 1e-6 is -120 dBFS. +0 against -0 gives a
// largest difference of 0, which prints as minus infinity.
double dBFS (double difference)
{
    return 20.0 * std::log10 (difference);
}

bool withinBound (const CaseComparison& c, double bound)
{
    // With bound 0 only bit-identical cases pass. Any outcome other than identical or differs
    // fails at every bound, as does an infinite difference.
    return c.outcome == Outcome::identical || (bound > 0.0 && c.outcome == Outcome::differs && c.largest <= bound);
}

void printCase (const CaseComparison& c, std::FILE* out)
{
    const char* name = c.name.c_str();
    switch (c.outcome)
    {
        case Outcome::identical: std::fprintf (out, "%s: bit-identical\n", name); return;
        case Outcome::differs:
            std::fprintf (out, "%s: largest difference %.3g (%.1f dBFS), first at frame %zu, channel %d\n", name,
                          c.largest, dBFS (c.largest), c.firstFrame, c.firstChannel);
            return;
        case Outcome::onlyInA: std::fprintf (out, "%s: only in the first folder\n", name); return;
        case Outcome::onlyInB: std::fprintf (out, "%s: only in the second folder\n", name); return;
        case Outcome::shapeDiffers:
            std::fprintf (out, "%s: the two renders differ in rate, channels or length\n", name);
            return;
        case Outcome::programmeDiffers:
            std::fprintf (out, "%s: the two renders were fed different programmes (the generator's bits differ)\n",
                          name);
            return;
        case Outcome::unreadable: std::fprintf (out, "%s: %s\n", name, c.detail.toRawUTF8()); return;
    }
}
} // namespace

CaseComparison compareSamples (const std::vector<float>& a, const std::vector<float>& b, int channels)
{
    CaseComparison result;
    if (a.size() != b.size())
    {
        result.outcome = Outcome::shapeDiffers;
        return result;
    }
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (sameBits (a[i], b[i]))
            continue;
        // The first differing sample fixes the position: with 2 channels, index 7 is frame 3,
        // channel 1. channels is at least 1, as parseEntry rejects anything else.
        if (result.outcome == Outcome::identical)
        {
            result.outcome = Outcome::differs;
            result.firstFrame = i / static_cast<size_t> (channels);
            result.firstChannel = static_cast<int> (i % static_cast<size_t> (channels));
        }
        result.largest = std::max (result.largest, differenceOf (a[i], b[i]));
    }
    return result;
}

bool compareFolders (const juce::File& a, const juce::File& b, std::vector<CaseComparison>& results,
                     juce::String& error)
{
    std::vector<RenderEntry> entriesA, entriesB;
    if (! readManifest (a, entriesA, error) || ! readManifest (b, entriesB, error))
        return false;
    // Maps B's names to entries. Each match is erased, so the last loop reports only the names A
    // lacked, in B's order.
    std::map<std::string, const RenderEntry*> inB;
    for (const auto& e : entriesB)
        inB[e.name] = &e;

    results.clear();
    for (const auto& e : entriesA)
    {
        const auto found = inB.find (e.name);
        if (found == inB.end())
        {
            results.push_back (unmatched (e.name, Outcome::onlyInA));
            continue;
        }
        results.push_back (compareEntries (a, e, b, *found->second));
        inB.erase (found);
    }
    for (const auto& e : entriesB)
        if (inB.count (e.name) != 0)
            results.push_back (unmatched (e.name, Outcome::onlyInB));
    return true;
}

bool reportComparison (const std::vector<CaseComparison>& results, double bound, std::FILE* out)
{
    size_t identical = 0, differing = 0, outside = 0;
    const CaseComparison* largest = nullptr;
    for (const auto& c : results)
    {
        printCase (c, out);
        identical += c.outcome == Outcome::identical ? 1u : 0u;
        differing += c.outcome == Outcome::differs ? 1u : 0u;
        outside += withinBound (c, bound) ? 0u : 1u;
        // Only differing cases compete for the summary's largest difference. The pointer stays
        // valid because results is not changed here.
        if (c.outcome == Outcome::differs && (largest == nullptr || c.largest > largest->largest))
            largest = &c;
    }
    std::fprintf (out, "%zu cases: %zu bit-identical, %zu differ", results.size(), identical, differing);
    if (largest != nullptr)
        std::fprintf (out, " (largest %.3g, %.1f dBFS, in %s)", largest->largest, dBFS (largest->largest),
                      largest->name.c_str());
    // Every case that is neither identical nor differing: missing on one side, another shape or
    // programme, or unreadable.
    const size_t unmatched = results.size() - identical - differing;
    if (unmatched != 0)
        std::fprintf (out, ", %zu not comparable", unmatched);
    if (bound > 0.0)
        std::fprintf (out, "; %zu beyond the bound %g\n", outside, bound);
    else
        std::fprintf (out, "; %s\n", outside == 0 ? "all bit-identical" : "not all bit-identical");
    // An empty comparison never passes, so two empty manifests do not count as a match.
    return outside == 0 && ! results.empty();
}
