#include "tools/render/RenderArguments.h"

#include <gtest/gtest.h>

namespace
{
bool parse (std::initializer_list<const char*> words, RenderSettings& settings, RenderRequest& request,
            juce::String& error)
{
    juce::StringArray args;
    for (const auto* word : words)
        args.add (word);
    return parseArguments (args, settings, request, error);
}
} // namespace

TEST (RenderArguments, ReadsEveryOptionIntoTheSettings)
{
    RenderSettings settings;
    RenderRequest request;
    juce::String error;
    ASSERT_TRUE (parse ({ "in.wav", "--out", "-", "--sidechain", "key.wav", "--set", "stereo=Mid/Side", "--set",
                          "extDb = -6", "--block", "64" },
                        settings, request, error))
        << error;

    EXPECT_EQ (request, RenderRequest::render);
    EXPECT_EQ (settings.input, "in.wav");
    EXPECT_EQ (settings.output, "-");
    EXPECT_EQ (settings.sidechain, "key.wav");
    EXPECT_EQ (settings.blockSize, 64);
    ASSERT_EQ (settings.parameters.size(), 2u);
    EXPECT_EQ (settings.parameters[0].first, "stereo");
    EXPECT_EQ (settings.parameters[0].second, "Mid/Side");
    EXPECT_EQ (settings.parameters[1].first, "extDb");
    EXPECT_EQ (settings.parameters[1].second, "-6");
}

TEST (RenderArguments, ListAndHelpAreRequestsOfTheirOwn)
{
    struct Case
    {
        const char* word;
        RenderRequest request;
    };
    for (const auto& c : { Case { "--list", RenderRequest::list }, Case { "--help", RenderRequest::help },
                           Case { "-h", RenderRequest::help } })
    {
        RenderSettings settings;
        RenderRequest request;
        juce::String error;
        ASSERT_TRUE (parse ({ c.word }, settings, request, error)) << c.word;
        EXPECT_EQ (request, c.request) << c.word;
    }
}

TEST (RenderArguments, TheDefaultOutputSitsBesideTheInput)
{
    RenderSettings settings;
    RenderRequest request;
    juce::String error;
    ASSERT_TRUE (parse ({ "/tmp/take.wav" }, settings, request, error));
    EXPECT_EQ (settings.output, "/tmp/take.kestrow.wav");

    RenderSettings demo;
    ASSERT_TRUE (parse ({}, demo, request, error));
    EXPECT_EQ (demo.output, "kestrow-demo.wav");
}

TEST (RenderArguments, AnErrorNamesWhatTheArgumentLacks)
{
    struct Case
    {
        std::vector<const char*> words;
        const char* message;
    };
    const Case cases[] = {
        { { "in.wav", "--set", "reduction" }, "--set needs ID=VALUE (for example --set reduction=0.5), got 'reduction'" },
        { { "in.wav", "--set", "=0.5" }, "--set needs ID=VALUE (for example --set reduction=0.5), got '=0.5'" },
        { { "in.wav", "--set" }, "--set needs ID=VALUE" },
        { { "in.wav", "--out" }, "--out needs a file name (or - for standard output)" },
        { { "in.wav", "--out", "--set", "gain=1" }, "--out needs a file name (or - for standard output)" },
        { { "in.wav", "--sidechain" }, "--sidechain needs a key file name" },
        { { "in.wav", "--block", "0" }, "--block needs a whole number of samples in 1 .. 65536, got '0'" },
        { { "in.wav", "--block", "1.5" }, "--block needs a whole number of samples in 1 .. 65536, got '1.5'" },
        { { "in.wav", "--block", "70000" }, "--block needs a whole number of samples in 1 .. 65536, got '70000'" },
        { { "in.wav", "--frobnicate" }, "unknown option '--frobnicate' (see --help)" },
        { { "in.wav", "other.wav" }, "unexpected argument 'other.wav': only one input file is rendered (see --help)" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray args;
        for (const auto* word : c.words)
            args.add (word);
        RenderSettings settings;
        RenderRequest request;
        juce::String error;
        EXPECT_FALSE (parseArguments (args, settings, request, error)) << c.message;
        EXPECT_EQ (error, c.message);
    }
}
