// The render tool's command line: every option, the requests of their own, the
// default output, errors and the help text.
#include "tools/render/RenderArguments.h"

#include "host/Vst3Host.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// The words exclude the program name, since the first plain word is read as the input. The brace
// list of literals is copied into the vector of strings that parseArguments takes.
bool parse (std::initializer_list<const char*> words, RenderSettings& settings, RenderRequest& request,
            juce::String& error)
{
    return parseArguments (std::vector<std::string> (words.begin(), words.end()), settings, request, error);
}
} // namespace

// Each option is used once here, and the test checks where each value lands in settings.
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
    // The two --set values are kept in the order given. In "extDb = -6" the spaces around '=' are
    // dropped from both the ID and the value.
    ASSERT_EQ (settings.parameters.size(), 2u);
    EXPECT_EQ (settings.parameters[0].first, "stereo");
    EXPECT_EQ (settings.parameters[0].second, "Mid/Side");
    EXPECT_EQ (settings.parameters[1].first, "extDb");
    EXPECT_EQ (settings.parameters[1].second, "-6");
}

// Each of these words alone, with no input file, parses successfully and returns its own request
// instead of render.
TEST (RenderArguments, ListHelpAndVersionAreRequestsOfTheirOwn)
{
    struct Case
    {
        const char* word;
        RenderRequest request;
    };
    for (const auto& c : { Case { "--list", RenderRequest::list }, Case { "--help", RenderRequest::help },
                           Case { "-h", RenderRequest::help }, Case { "--version", RenderRequest::version } })
    {
        RenderSettings settings;
        RenderRequest request;
        juce::String error;
        ASSERT_TRUE (parse ({ c.word }, settings, request, error)) << c.word;
        EXPECT_EQ (request, c.request) << c.word;
    }
}

// With no --out, the output takes the input's name with its extension replaced by the tool's
// suffix. A dot inside a folder name, as in a.b, is not taken as an extension. A name without an
// extension gets the suffix appended. Non-ASCII bytes pass through unchanged. No input, or
// --test-signal, writes the demo name in the working folder.
TEST (RenderArguments, TheDefaultOutputSitsBesideTheInput)
{
    struct Case
    {
        std::vector<std::string> words;
        std::string output;
    };
    const Case cases[] = {
        { { "/tmp/take.wav" }, "/tmp/take.kestrow.wav" },
        { { "take" }, "take.kestrow.wav" },
        { { "/tmp/a.b/take" }, "/tmp/a.b/take.kestrow.wav" },
        { { "/tmp/caf\xe9 \xff.take.wav" }, "/tmp/caf\xe9 \xff.take.kestrow.wav" },
        { { "/tmp/\xe2\x82.wav" }, "/tmp/\xe2\x82.kestrow.wav" },
        { {}, "kestrow-demo.wav" },
        { { "--test-signal" }, "kestrow-demo.wav" },
    };
    for (const auto& c : cases)
    {
        RenderSettings settings;
        RenderRequest request;
        juce::String error;
        ASSERT_TRUE (parseArguments (c.words, settings, request, error)) << error;
        EXPECT_EQ (settings.output, c.output);
        // The input stays empty in both demo cases, whether no word or --test-signal was given.
        EXPECT_EQ (settings.input, c.words.empty() || c.words[0] == "--test-signal" ? "" : c.words[0]);
    }
}

// A device, a descriptor link, /dev/null or a FIFO has no ordinary folder beside it, so the
// default output name is refused. The same input with --out - is accepted.
TEST (RenderArguments, AnInputThatIsNoFileNeedsAnOutputName)
{
    rendertest::ScratchFolder folder;
    const auto fifo = folder.path ("fifo");
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);
    for (const auto& input : { std::string ("/dev/stdin"), std::string ("/proc/self/fd/0"), std::string ("/dev/null"), fifo })
    {
        RenderSettings settings;
        RenderRequest request;
        juce::String error;
        EXPECT_FALSE (parseArguments ({ input }, settings, request, error)) << input;
        EXPECT_EQ (error.toStdString(), "give --out for the input '" + input + "': it is a device or a stream, beside which no output is named");
        RenderSettings named;
        juce::String none;
        // A fresh settings object is used, so nothing left over from the failed parse can make the
        // second parse pass.
        EXPECT_TRUE (parseArguments ({ input, "--out", "-" }, named, request, none)) << input << ": " << none;
    }
}

// Each case is a bad command line paired with its exact message. The message names the option,
// what it needs and, when a value was given, the value in quotes.
TEST (RenderArguments, AnErrorNamesWhatTheArgumentLacks)
{
    struct Case
    {
        std::vector<const char*> words;
        const char* message;
    };
    const Case cases[] = {
        { { "in.wav", "--set", "reduction" }, "--set needs ID=VALUE (for example --set reduction=50), got 'reduction'" },
        { { "in.wav", "--set", "=0.5" }, "--set needs ID=VALUE (for example --set reduction=50), got '=0.5'" },
        { { "in.wav", "--set" }, "--set needs ID=VALUE" },
        { { "in.wav", "--out" }, "--out needs a file name (or - for standard output)" },
        { { "in.wav", "--out", "--set", "gain=1" }, "--out needs a file name (or - for standard output)" },
        { { "in.wav", "--sidechain" }, "--sidechain needs a key file name" },
        { { "in.wav", "--block", "0" }, "--block needs a whole number of samples in 1 .. 65536, got '0'" },
        { { "in.wav", "--block", "1.5" }, "--block needs a whole number of samples in 1 .. 65536, got '1.5'" },
        { { "in.wav", "--block", "70000" }, "--block needs a whole number of samples in 1 .. 65536, got '70000'" },
        { { "in.wav", "--block", "-1" }, "--block needs a whole number of samples in 1 .. 65536, got '-1'" },
        { { "in.wav", "--block", "0x40" }, "--block needs a whole number of samples in 1 .. 65536, got '0x40'" },
        { { "in.wav", "--block" }, "--block needs a whole number of samples in 1 .. 65536" },
        { { "in.wav", "--out", "" }, "--out needs a file name (or - for standard output), got ''" },
        { { "in.wav", "--plugin", "" }, "--plugin needs the path of a .vst3 bundle, got ''" },
        { { "in.wav", "--sidechain", "" }, "--sidechain needs a key file name, got ''" },
        { { "" }, "the input file name is empty" },
        { { "-" }, "standard input is not read: give the input's file name (a pipe can be given as /dev/stdin)" },
        { { "in.wav", "--sidechain", "-" },
          "standard input is not read: give the key's file name (a pipe can be given as /dev/stdin)" },
        { { "in.wav", "--out", "a.wav", "-o", "b.wav" }, "-o is given twice ('a.wav' and 'b.wav'): give it once" },
        { { "in.wav", "--sidechain", "k.wav", "--sidechain", "k.wav" },
          "--sidechain is given twice ('k.wav' and 'k.wav'): give it once" },
        { { "in.wav", "--block", "64", "--block", "128" }, "--block is given twice ('64' and '128'): give it once" },
        { { "in.wav", "--set", "reduction=50", "--set", "gain=40", "--set", "reduction = 60" },
          "--set gives 'reduction' twice ('50' and '60'): give each parameter once" },
        { { "in.wav", "--test-signal" }, "give an input file or --test-signal, not both" },
        { { "in.wav", "--frobnicate" }, "unknown option '--frobnicate' (see --help)" },
        { { "in.wav", "other.wav" }, "unexpected argument 'other.wav': only one input file is rendered (see --help)" },
    };
    for (const auto& c : cases)
    {
        const std::vector<std::string> args (c.words.begin(), c.words.end());
        RenderSettings settings;
        RenderRequest request;
        juce::String error;
        EXPECT_FALSE (parseArguments (args, settings, request, error)) << c.message;
        EXPECT_EQ (error, c.message);
    }
}

// 50000 distinct --set options are all kept, in order. Then a single repeat of p123 is added at
// the end, far from its first use, and it must be reported with both values.
TEST (RenderArguments, ManyAssignmentsAreReadAndAnIdGivenTwiceAmongThemIsFound)
{
    std::vector<std::string> args { "in.wav" };
    for (int i = 0; i < 50000; ++i)
        args.insert (args.end(), { "--set", "p" + std::to_string (i) + "=" + std::to_string (i) });
    RenderSettings settings;
    RenderRequest request;
    juce::String error;
    ASSERT_TRUE (parseArguments (args, settings, request, error)) << error;
    EXPECT_EQ (settings.parameters.size(), 50000u);
    EXPECT_EQ (settings.parameters.back().first, "p49999");

    args.insert (args.end(), { "--set", "p123=7" });
    RenderSettings again;
    EXPECT_FALSE (parseArguments (args, again, request, error));
    EXPECT_EQ (error, "--set gives 'p123' twice ('123' and '7'): give each parameter once");
}

// The help text must carry the defaults and limits that parsing and rendering enforce.
TEST (RenderArguments, TheHelpNamesEveryDefaultAndLimit)
{
    const auto help = usageText();
    // The last text includes a line break and the help's indentation, so it pins how that sentence
    // is wrapped.
    for (const char* text : { "--test-signal", "INPUT's name with .kestrow.wav", "kestrow-demo.wav", "(default 512)",
                              "1 .. 65536", "8000 to 384000 Hz", "mono or stereo", "over 4 GB is written as RF64",
                              "Standard input is not read", "$KESTROW_VST3", "--version",
                              "a device or a\n                 stream needs --out" })
        EXPECT_TRUE (help.contains (text)) << text;
    // The bundle's path comes from builtBundle at run time, so the help is built when asked for,
    // not fixed.
    EXPECT_TRUE (help.contains (vst3host::builtBundle().getFullPathName()));
}
