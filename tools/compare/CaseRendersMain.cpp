// kestrow-case-renders: the plug-in's output over a matrix of cases, written
// to a folder through a given bundle, and two such folders compared, so that
// a change to the maths, another lane target or another system's build can be
// held to a bound (or to bit-identical output) case by case.

#include "host/Vst3Host.h"
#include "tools/compare/CaseRender.h"
#include "tools/compare/RenderComparison.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <regex>

namespace
{
// A bound of 0 asks for bit-identical output, and seconds 3 for three seconds of programme per
// case.
struct Options
{
    bool help = false;
    bool list = false;
    bool compare = false;
    juce::File plugin;
    std::optional<std::regex> filter;
    double seconds = 3.0;
    double bound = 0.0;
    std::vector<juce::File> folders;
};

void printUsage()
{
    std::printf (
        "usage: kestrow-case-renders [--plugin BUNDLE.vst3] [--filter REGEX] [--seconds S] OUT_DIR\n"
        "       kestrow-case-renders --compare DIR_A DIR_B [--bound B]\n"
        "       kestrow-case-renders --list [--filter REGEX]\n\n"
        "Renders the benchmark's programme (stereo, and its own key for ext-key cases) through every case\n"
        "of the matrix, each case in a freshly loaded instance, and writes each case's output as raw\n"
        "little-endian float32 (stereo, interleaved) to OUT_DIR/NAME.f32, with OUT_DIR/manifest.txt\n"
        "(name, rate, channels, frames, digest of the programme fed). Then --compare prints, per case,\n"
        "bit-identical or the largest absolute difference (and in dBFS) with the first differing sample,\n"
        "and a summary; it exits with 1 when a case differs by more than the bound (default 0:\n"
        "bit-identical), is missing from one folder or was fed another programme.\n\n"
        "  --plugin BUNDLE.vst3  the bundle to render through (default: this build's)\n"
        "  --filter REGEX        only the cases whose name matches, e.g. '^48000-' or 'MidSide'\n"
        "  --seconds S           seconds of programme per case, at most 4 (default 3)\n"
        "  --bound B             the largest absolute difference allowed, e.g. 1e-6 (-120 dBFS)\n"
        "  --list                print the cases' names\n\n"
        "Case names: RATE-BLOCK-MODE-CELL-KEY[-EXTRA], MODE Stereo|DualLR|MidSide, CELL Compress|Limit,\n"
        "KEY key-off|key-on|ext-key, EXTRA mix-match (Mix 0.5, Level Match) | listen (Key Listen) |\n"
        "hushel (the Hushel bands and filters). KESTROW_LANES=sse2|avx2|avx512 picks the lane target.\n"
        "The programme has the same bits on every system, so folders rendered by this tool's Linux and\n"
        "Windows builds, each through its own bundle, compare directly.\n\n"
        "Before and after a change to the maths:\n"
        "  kestrow-case-renders --plugin /path/to/before/Kestrow\\ Free.vst3 /tmp/before\n"
        "  kestrow-case-renders /tmp/after\n"
        "  kestrow-case-renders --compare /tmp/before /tmp/after --bound 1e-6\n");
}

bool parseArguments (int argc, char** argv, Options& options)
{
    // Defaults to this build's bundle. A --plugin path and positional folders are taken relative
    // to the working directory.
    options.plugin = vst3host::builtBundle();
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // An option that takes a value but has nothing after it falls through to the last branch,
        // as does any unknown option, so the usage is printed.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg == "--list")
            options.list = true;
        else if (arg == "--compare")
            options.compare = true;
        else if (arg == "--plugin" && hasValue)
            options.plugin = cwd.getChildFile (argv[++i]);
        else if (arg == "--filter" && hasValue)
            options.filter.emplace (argv[++i]);
        else if (arg == "--seconds" && hasValue)
            options.seconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--bound" && hasValue)
            options.bound = juce::String (argv[++i]).getDoubleValue();
        else if (! arg.startsWith ("-"))
            options.folders.push_back (cwd.getChildFile (arg));
        else
            return false;
    }
    // Comparing needs exactly two folders, listing none and rendering one, so "--list /tmp/x" is
    // rejected. --help skips these checks. A --seconds that is not a number reads as 0 and fails
    // them.
    const size_t folders = options.compare ? 2 : options.list ? 0 : 1;
    return options.help || (options.folders.size() == folders && options.seconds > 0.0 && options.seconds <= 4.0
                            && options.bound >= 0.0);
}

// Keeps the matrix's order. regex_search matches anywhere in the name, so a filter needs ^ to
// match only a prefix.
std::vector<RenderCase> chosenCases (const Options& options)
{
    std::vector<RenderCase> cases;
    for (const auto& c : caseMatrix())
        if (! options.filter || std::regex_search (c.name(), *options.filter))
            cases.push_back (c);
    return cases;
}

// The programme at each rate, made once, and the digest of the part a case is fed.
struct Programmes
{
    struct AtRate
    {
        std::unique_ptr<BenchProgramme> programme;
        std::string digest;
    };
    // Keyed by rate, so each rate's programme is built once and shared by every case at that rate.
    std::map<double, AtRate> byRate;

    // The digest covers the frames given at a rate's first call. render passes the same count for
    // every case at one rate, since --seconds is fixed for the run.
    const AtRate& at (double rate, size_t frames)
    {
        auto& p = byRate[rate];
        if (p.programme == nullptr)
        {
            p.programme = std::make_unique<BenchProgramme> (rate);
            const auto& g = *p.programme;
            p.digest = digestOf ({ g.left.data(), g.right.data(), g.keyLeft.data(), g.keyRight.data() }, frames);
        }
        return p;
    }
};

// Creates folder and its parents. Renders running side by side may create a
// shared parent at the same moment, which fails the one that comes second
// once: it tries again, and then finds the parent there.
bool madeFolder (const juce::File& folder)
{
    for (int attempt = 0; attempt < 3 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();
    return folder.isDirectory();
}

int render (const Options& options)
{
    const auto& folder = options.folders.front();
    if (! madeFolder (folder))
    {
        std::fprintf (stderr, "kestrow-case-renders: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    Programmes programmes;
    std::vector<RenderEntry> entries;
    std::vector<float> output;
    double audioSeconds = 0.0;
    for (const auto& c : chosenCases (options))
    {
        // Truncated: 3 s at 44100 Hz gives 132300 frames. renderCase caps the count at the
        // programme's length.
        const auto frames = static_cast<size_t> (options.seconds * c.rate);
        const auto& p = programmes.at (c.rate, frames);
        juce::String error;
        // The first case that fails to render or write ends the run with 1 before the manifest is
        // written. The folder then has no manifest, and a later compare of it fails.
        if (! renderCase (options.plugin, c, *p.programme, frames, output, error)
            || ! writeSamples (folder, c.name(), output, error))
        {
            std::fprintf (stderr, "kestrow-case-renders: %s: %s\n", c.name().c_str(), error.toRawUTF8());
            return 1;
        }
        // Frames come from the output's size, so the manifest records the capped length, not the
        // requested one.
        entries.push_back ({ c.name(), c.rate, renderedChannels, output.size() / renderedChannels, p.digest });
        audioSeconds += options.seconds;
        std::printf ("%s\n", c.name().c_str());
        // Flushed so each finished case's name shows at once when the output is piped.
        std::fflush (stdout);
    }
    juce::String error;
    // The manifest is written last, after every case's samples.
    if (! writeManifest (folder, entries, error))
    {
        std::fprintf (stderr, "kestrow-case-renders: %s\n", error.toRawUTF8());
        return 1;
    }
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::printf ("rendered %zu cases (%.0f s of audio) through %s into %s in %.1f s\n", entries.size(), audioSeconds,
                 options.plugin.getFullPathName().toRawUTF8(), folder.getFullPathName().toRawUTF8(), elapsed);
    return 0;
}

int compare (const Options& options)
{
    std::vector<CaseComparison> results;
    juce::String error;
    // Exits with 2 when a manifest is missing or has a line it cannot read, the same code as a
    // usage error. The report gives 1 when any case is beyond the bound or not comparable, or when
    // there are no cases.
    if (! compareFolders (options.folders[0], options.folders[1], results, error))
    {
        std::fprintf (stderr, "kestrow-case-renders: %s\n", error.toRawUTF8());
        return 2;
    }
    return reportComparison (results, options.bound, stdout) ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parseArguments (argc, argv, options))
    {
        printUsage();
        return 2;
    }
    if (options.help)
    {
        printUsage();
        return 0;
    }
    // Comparing is checked before listing, so with both flags the command compares.
    if (options.compare)
        return compare (options);
    if (options.list)
    {
        for (const auto& c : chosenCases (options))
            std::printf ("%s\n", c.name().c_str());
        return 0;
    }
    // Only rendering runs under JUCE's GUI initialiser; listing and comparing return before it.
    const juce::ScopedJuceInitialiser_GUI juce;
    return render (options);
}
