// The case renders' comparison: the largest difference and the first differing
// sample found by the samples' bits, each case held to the bound, and folders
// written and read back with cases that only one folder has or that were fed
// another programme.

#include "tools/compare/RenderComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
using Outcome = CaseComparison::Outcome;

// A NaN is unequal even to itself as a float, so only a comparison of the bits can call two
// renders holding it identical.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Only the outcome and the largest difference matter to the report's verdict here; the name is the
// same for every result.
CaseComparison comparisonWith (Outcome outcome, double largest)
{
    CaseComparison c;
    c.name = "case";
    c.outcome = outcome;
    c.largest = largest;
    return c;
}

// The report goes to a temporary file so the test's own output stays quiet, and only the pass or
// fail verdict is returned.
bool reportPasses (const std::vector<CaseComparison>& results, double bound)
{
    std::FILE* sink = std::tmpfile();
    const bool passes = reportComparison (results, bound, sink);
    std::fclose (sink);
    return passes;
}

// A folder in the temporary directory, removed with its renders afterwards.
struct RenderFolderFixture
{
    // A fresh name for each fixture lets two of them, as in the folder test, live side by side
    // without sharing files.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("kestrow-case-renders", "");

    RenderFolderFixture() { folder.createDirectory(); }
    ~RenderFolderFixture() { folder.deleteRecursively(); }

    // Every entry gets the same samples under its own name before the manifest is written; a
    // failed assertion in here returns from this function only, not from the test.
    void write (const std::vector<RenderEntry>& entries, const std::vector<float>& samples)
    {
        juce::String error;
        for (const auto& e : entries)
            ASSERT_TRUE (writeSamples (folder, e.name, samples, error)) << error;
        ASSERT_TRUE (writeManifest (folder, entries, error)) << error;
    }
};
} // namespace

// With two channels the samples interleave, so index 3 is frame 1, channel 1 (0.1 against 0.1001)
// and index 4 is frame 2, channel 0 (0.2 against 0.205): the first difference is reported at frame
// 1, channel 1, while the largest, 0.005, comes from the later one.
TEST (RenderComparison, FindsTheLargestDifferenceAndTheFirstDifferingSampleByTheBits)
{
    struct Case
    {
        const char* what;
        std::vector<float> a, b;
        Outcome outcome;
        double largest;
        size_t firstFrame;
        int firstChannel;
    };
    const Case cases[] {
        { "the same", { 0.5f, -0.25f, 1e-30f, 0.0f }, { 0.5f, -0.25f, 1e-30f, 0.0f }, Outcome::identical, 0.0, 0, 0 },
        { "two differences, the later larger", { 0.0f, 0.0f, 0.0f, 0.1f, 0.2f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.1001f, 0.205f, 0.0f },
          Outcome::differs, 0.205 - 0.2, 1, 1 },
        { "plus and minus zero", { 0.0f, 0.0f }, { 0.0f, -0.0f }, Outcome::differs, 0.0, 0, 1 },
        { "not a number on one side", { 0.3f, 0.3f }, { notANumber, 0.3f }, Outcome::differs, std::numeric_limits<double>::infinity(), 0, 0 },
        { "different lengths", { 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f }, Outcome::shapeDiffers, 0.0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto result = compareSamples (c.a, c.b, 2);
        EXPECT_EQ (result.outcome, c.outcome) << c.what;
        // The exact comparison is needed for the infinite case, where the difference of two
        // infinities is NaN and the tolerance check would fail.
        EXPECT_TRUE (result.largest == c.largest || std::abs (result.largest - c.largest) < 1e-7)
            << c.what << ": " << result.largest;
        EXPECT_EQ (result.firstFrame, c.firstFrame) << c.what;
        EXPECT_EQ (result.firstChannel, c.firstChannel) << c.what;
    }
}

TEST (RenderComparison, HoldsEveryCaseToTheBound)
{
    struct Case
    {
        const char* what;
        std::vector<CaseComparison> results;
        double bound;
        bool passes;
    };
    const auto identical = comparisonWith (Outcome::identical, 0.0);
    // A bound of zero asks for bit-identical output, so a case that differs only in the sign of a
    // zero fails even though its largest difference is 0; an empty list of results fails too.
    const Case cases[] {
        { "bit-identical, asked for bit-identical", { identical, identical }, 0.0, true },
        { "signed zeros, asked for bit-identical", { identical, comparisonWith (Outcome::differs, 0.0) }, 0.0, false },
        { "within the bound", { identical, comparisonWith (Outcome::differs, 9e-7) }, 1e-6, true },
        { "beyond the bound", { comparisonWith (Outcome::differs, 1.1e-6), identical }, 1e-6, false },
        { "not a number", { comparisonWith (Outcome::differs, std::numeric_limits<double>::infinity()) }, 1.0, false },
        { "a case missing", { identical, comparisonWith (Outcome::onlyInA, 0.0) }, 1.0, false },
        { "another programme", { comparisonWith (Outcome::programmeDiffers, 0.0) }, 1.0, false },
        { "nothing compared", {}, 1.0, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (reportPasses (c.results, c.bound), c.passes) << c.what;
}

TEST (RenderComparison, ReadsFoldersBackAndNamesWhatOnlyOneHasOrWasFedOtherInput)
{
    // The samples hold a value below the smallest normal float, a NaN and a minus zero, so reading
    // them back as identical shows the files keep every bit.
    const std::vector<float> samples { 0.25f, -0.5f, 1e-38f, notANumber, 3.0e6f, -0.0f };
    RenderFolderFixture a, b;
    a.write ({ { "same", 48000.0, 2, 3, "00000000000000aa" }, { "only-a", 48000.0, 2, 3, "00000000000000aa" },
               { "other-input", 50000.0, 2, 3, "00000000000000aa" } },
             samples);
    // Folder b lists its cases in another order, and its "other-input" entry differs from folder
    // a's only in its last field.
    b.write ({ { "other-input", 50000.0, 2, 3, "00000000000000bb" }, { "same", 48000.0, 2, 3, "00000000000000aa" },
               { "only-b", 48000.0, 2, 3, "00000000000000aa" } },
             samples);

    std::vector<RenderEntry> entries;
    std::vector<float> readBack;
    juce::String error;
    ASSERT_TRUE (readManifest (a.folder, entries, error)) << error;
    ASSERT_EQ (entries.size(), 3u);
    ASSERT_TRUE (readSamples (a.folder, entries[0], readBack, error)) << error;
    EXPECT_EQ (compareSamples (samples, readBack, 2).outcome, Outcome::identical);

    std::vector<CaseComparison> results;
    ASSERT_TRUE (compareFolders (a.folder, b.folder, results, error)) << error;
    // Four results: the three cases of folder a in its order, then the one that only folder b has.
    ASSERT_EQ (results.size(), 4u);
    const std::pair<const char*, Outcome> expected[] { { "same", Outcome::identical },
                                                       { "only-a", Outcome::onlyInA },
                                                       { "other-input", Outcome::programmeDiffers },
                                                       { "only-b", Outcome::onlyInB } };
    for (size_t i = 0; i < results.size(); ++i)
    {
        EXPECT_EQ (results[i].name, expected[i].first);
        EXPECT_EQ (results[i].outcome, expected[i].second) << results[i].name;
    }
}

TEST (RenderComparison, RefusesASampleFileShorterThanItsManifestSays)
{
    RenderFolderFixture a;
    // The manifest's 2 and 3 call for six floats of four bytes, 24 bytes, but only four samples
    // are written.
    a.write ({ { "short", 48000.0, 2, 3, "00000000000000aa" } }, { 0.0f, 0.0f, 0.0f, 0.0f });
    std::vector<float> samples;
    juce::String error;
    EXPECT_FALSE (readSamples (a.folder, { "short", 48000.0, 2, 3, "00000000000000aa" }, samples, error));
    EXPECT_TRUE (error.contains ("24 bytes")) << error;
}
