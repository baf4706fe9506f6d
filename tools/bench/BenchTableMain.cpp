// kestrow-bench-table: the cost of Kestrow Free as one table. For every row
// (host rate, block size, stereo mode, Compress or Limit, key use, a running
// stereo-mode switch, bypass, silence after programme) it gives nanoseconds per
// stereo sample, the real-time factor and the ratio to the cheapest row, in
// this process through the engine and through the built VST 3 bundle; then
// the first and a repeated prepareToPlay at 48 and 50 kHz (or the rates asked
// for), each first one measured in fresh child processes, and the memory each
// instance takes. It starts by saying what it runs on.

#include "host/Vst3Host.h"
#include "tools/bench/BenchCase.h"
#include "tools/bench/BundleRunner.h"
#include "tools/bench/EngineRunner.h"
#include "tools/bench/SystemInfo.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>

namespace
{
struct Options
{
    bool quick = false;
    // When false, the table leaves the bundle column empty, and the prepare and memory tables skip
    // their bundle rows.
    bool bundle = true;
    bool prepare = true;
    bool prepareOnly = false;
    bool help = false;
    // The defaults are replaced as a whole, not added to, when --prepare-rates is given.
    std::vector<double> prepareRates { 48000.0, 50000.0 };
    // Number of fresh child processes behind each prepareToPlay figure; parsing rejects anything
    // below 1.
    int prepareRuns = 1;
    // Empty means every row; a row is kept when regex_search finds the pattern anywhere in its
    // label, so part of a label is enough.
    std::optional<std::regex> filter;
    // Negative means no pinning; main tries to pin before JUCE or any measurement starts.
    int core = -1;
    juce::File plugin;
    juce::String child; // a child process's task: "prepare" or "memory"
    juce::String childTarget; // "engine" or "bundle"
    // The host rate a child works at, read from the third word after --child.
    double childRate = 48000.0;
};

// Shown for --help, with exit status 0, and after any argument the parser rejects, with exit
// status 2.
void printUsage()
{
    std::printf ("usage: kestrow-bench-table [--quick] [--filter REGEX] [--no-bundle] [--no-prepare]\n"
                 "                           [--prepare-only] [--prepare-rates R,R...] [--prepare-runs N]\n"
                 "                           [--core N] [--plugin BUNDLE.vst3]\n\n"
                 "  --quick        only 48 kHz with blocks of 512 and one 96 kHz row, fewer repetitions (a few seconds)\n"
                 "  --filter REGEX only the rows whose label matches, e.g. '48000 512 Stereo'\n"
                 "  --no-bundle    only in this process (no VST 3 host)\n"
                 "  --no-prepare   leave out the prepareToPlay and memory figures\n"
                 "  --prepare-only only the prepareToPlay figures (no rows, no memory)\n"
                 "  --prepare-rates R,R...  host rates of the prepareToPlay figures (default 48000,50000)\n"
                 "  --prepare-runs N        each prepareToPlay figure the fastest of N fresh processes (default 1)\n"
                 "  --core N       pin the run (and its child processes) to logical core N\n"
                 "Row labels: RATE BLOCK MODE CELL KEY, MODE Stereo|DualLR|MidSide|switching,\n"
                 "CELL Compress|Limit|bypassed, KEY key-off|key-on|ext-key|silence (key off; the programme,\n"
                 "then silence, timed from 8 s into it).\n");
}

// Returns false on an unknown argument, on an option given without its value, on --prepare-rates
// with no positive rate, or on --prepare-runs below 1.
bool parseArguments (int argc, char** argv, Options& options)
{
    // The default bundle is set first so that a later --plugin replaces it.
    options.plugin = vst3host::builtBundle();
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // An option that needs a value but comes last on the command line falls through to the
        // final else and fails the parse.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg == "--quick")
            options.quick = true;
        else if (arg == "--no-bundle")
            options.bundle = false;
        else if (arg == "--no-prepare")
            options.prepare = false;
        else if (arg == "--prepare-only")
            options.prepareOnly = true;
        else if (arg == "--prepare-rates" && hasValue)
        {
            // Tokens that do not parse to a positive number are dropped, e.g. "48000,x,-1" keeps
            // only 48000; if none is left, the parse fails.
            options.prepareRates.clear();
            for (const juce::String& rate : juce::StringArray::fromTokens (argv[++i], ",", ""))
                if (rate.getDoubleValue() > 0.0)
                    options.prepareRates.push_back (rate.getDoubleValue());
            if (options.prepareRates.empty())
                return false;
        }
        else if (arg == "--prepare-runs" && hasValue)
        {
            // getIntValue yields 0 for text that is not a number, so "--prepare-runs abc" fails
            // the check below.
            options.prepareRuns = juce::String (argv[++i]).getIntValue();
            if (options.prepareRuns < 1)
                return false;
        }
        else if (arg == "--filter" && hasValue)
            options.filter.emplace (argv[++i]);
        else if (arg == "--core" && hasValue)
            options.core = juce::String (argv[++i]).getIntValue();
        else if (arg == "--plugin" && hasValue)
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--child" && i + 3 < argc)
        {
            options.child = argv[++i];
            options.childTarget = argv[++i];
            options.childRate = juce::String (argv[++i]).getDoubleValue();
        }
        else
            return false;
    }
    return true;
}

// What a child process prints: the figures of one fresh process.
int runChild (const Options& options)
{
    juce::String error;
    // Any target other than "bundle" runs the engine.
    const bool bundle = options.childTarget == "bundle";
    // Any task other than "prepare" is taken as the memory task.
    if (options.child == "prepare")
    {
        double first = 0.0, repeated = 0.0;
        // If the bundle does not load, the child prints nothing and exits with 1, and askChild
        // returns no numbers.
        if (bundle && ! bundleruns::timePrepare (options.plugin, options.childRate, first, repeated, error))
            return 1;
        if (! bundle)
            engineruns::timePrepare (options.childRate, first, repeated);
        // Two microsecond figures on one line, first then repeated, which askChild reads back with
        // fscanf.
        std::printf ("%.3f %.3f\n", first, repeated);
        return 0;
    }
    // A bundle failure is reported only through error: the figure is still printed, but the exit
    // status of 1 makes askChild discard it.
    const double kib = bundle ? bundleruns::kibPerInstance (options.plugin, error) : engineruns::kibPerInstance();
    std::printf ("%.1f\n", kib);
    return error.isEmpty() ? 0 : 1;
}

// Runs this program again as a child with a task, and reads back the numbers it prints.
std::vector<double> askChild (const Options& options, const char* task, const char* target, double rate)
{
    // The path of the running executable, so the child is this same program.
    const juce::String self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // Wraps text in single quotes for the shell and turns each quote inside it into '\'' so that
    // paths with spaces or quotes survive; e.g. it's becomes 'it'\''s'.
    const auto quoted = [] (const juce::String& text) { return "'" + text.replace ("'", "'\\''") + "'"; };
    // The rate is written with one decimal, e.g. 48000.0, and the child's stderr is discarded so
    // that only its figures reach the pipe.
    const juce::String command = quoted (self) + " --child " + task + " " + target + " " + juce::String (rate, 1)
                                 + " --plugin " + quoted (options.plugin.getFullPathName()) + " 2>/dev/null";
    std::vector<double> numbers;
    if (std::FILE* pipe = popen (command.toRawUTF8(), "r"))
    {
        double value = 0.0;
        // Reads whitespace-separated numbers up to the first text that is not a number or the end
        // of output.
        while (std::fscanf (pipe, "%lf", &value) == 1)
            numbers.push_back (value);
        // A child that exits with a nonzero status yields an empty vector even if it printed
        // numbers, so callers detect failure by the count.
        if (pclose (pipe) != 0)
            numbers.clear();
    }
    return numbers;
}

// A column stays empty when that target was not measured or its bundle failed to load.
struct Row
{
    std::string name;
    std::optional<Measurement> inProcess, throughBundle;
};

// The row with the smallest figure in one column, or none if the column is empty.
const Row* cheapestRow (const std::vector<Row>& rows, std::optional<Measurement> Row::*column)
{
    // column is a pointer to member so that one function serves both columns; the strict
    // comparison keeps the earlier row on a tie.
    const Row* cheapest = nullptr;
    for (const Row& row : rows)
        if ((row.*column) && (cheapest == nullptr || (row.*column)->nsPerSample < (cheapest->*column)->nsPerSample))
            cheapest = &row;
    return cheapest;
}

// A row's figures in one column: ns per sample, real-time factor, and its
// ratio to the column's cheapest row.
std::string figures (const std::optional<Measurement>& m, const Row* cheapest, std::optional<Measurement> Row::*column)
{
    char text[64];
    // An unmeasured cell prints dashes padded to a figure's width so that the columns stay
    // aligned.
    if (! m)
        return "          -        -       -";
    // cheapest is non-null here because a measured m means its column holds at least one
    // measurement; e.g. 30 ns against a cheapest 12 ns prints an x min of 2.50.
    std::snprintf (text, sizeof text, "%11.1f %8.1f %7.2f", m->nsPerSample, m->realtimeFactor,
                   m->nsPerSample / (cheapest->*column)->nsPerSample);
    return text;
}

std::vector<Row> measureCases (const Options& options, const BenchTiming& timing)
{
    std::vector<BenchCase> cases;
    for (const BenchCase& c : benchCases (options.quick))
        if (! options.filter || std::regex_search (c.name(), *options.filter))
            cases.push_back (c);

    // One programme per rate: try_emplace builds a BenchProgramme from the rate only for the first
    // row at that rate, and later rows reuse it; map nodes do not move, so the reference stays
    // valid.
    std::map<double, BenchProgramme> programmes;
    // One bundle instance is kept across rows and reloaded only when the rate or block changes, so
    // consecutive rows that share both reuse a prepared instance.
    std::unique_ptr<bundleruns::Instance> instance;
    std::vector<Row> rows;
    // Progress is shown only on a terminal, so a redirected stderr receives no carriage-return
    // lines.
    const bool showProgress = isatty (STDERR_FILENO) != 0;
    for (const BenchCase& c : cases)
    {
        if (showProgress)
            std::fprintf (stderr, "\rmeasuring row %zu of %zu ", rows.size() + 1, cases.size());
        const BenchProgramme& programme = programmes.try_emplace (c.rate, c.rate).first->second;

        // The in-process figure is always measured; the bundle column starts empty.
        Row row { c.name(), engineruns::process (c, programme, timing), std::nullopt };
        if (options.bundle)
        {
            juce::String error;
            if (instance == nullptr || instance->rate() != c.rate || instance->block() != c.block)
            {
                // The old instance is destroyed, which releases its resources, before the new one
                // loads, so two instances never exist at once.
                instance.reset();
                instance = std::make_unique<bundleruns::Instance> (options.plugin, c.rate, c.block, error);
            }
            // After a failed load, this row's bundle column stays empty and the loader's error
            // goes to stderr.
            if (instance->isLoaded())
                row.throughBundle = instance->process (c, programme, timing);
            else
                std::fprintf (stderr, "bundle: %s\n", error.toRawUTF8());
        }
        rows.push_back (row);
    }
    // Overwrites the progress line with 30 spaces and returns the cursor to the start of the line.
    if (showProgress)
        std::fprintf (stderr, "\r%*s\r", 30, "");
    return rows;
}

void printCheapest (const char* column, const Row* cheapest, std::optional<Measurement> Row::*figure)
{
    // Prints nothing for a column with no measurements, e.g. the bundle column under --no-bundle.
    if (cheapest != nullptr)
        std::printf ("  %s: %s, %.1f ns\n", column, cheapest->name.c_str(), (cheapest->*figure)->nsPerSample);
}

void printCaseTable (const Options& options)
{
    // Quick mode uses a smaller BenchTiming than the default; the header below reports the
    // repetitions and seconds actually used.
    const BenchTiming timing = options.quick ? BenchTiming { 3, 0.1, 0.1 } : BenchTiming {};
    const std::vector<Row> rows = measureCases (options, timing);
    const Row* cheapestInProcess = cheapestRow (rows, &Row::inProcess);
    const Row* cheapestThroughBundle = cheapestRow (rows, &Row::throughBundle);

    std::printf ("\nns per stereo sample and real-time factor (x RT) in CPU time of the processing thread,\n"
                 "the fastest of %d runs of %.1f s of audio (silence rows: after the programme and %.0f s of\n"
                 "silence, the runs follow on in silence); x min is the row's cost over the column's cheapest\n"
                 "row's, which a loaded machine changes less than the absolute figures. The cheapest rows:\n",
                 timing.repetitions, timing.secondsPerRepetition, silenceBeforeTiming);
    printCheapest ("in process", cheapestInProcess, &Row::inProcess);
    printCheapest ("bundle", cheapestThroughBundle, &Row::throughBundle);
    std::printf ("%-38s %28s %28s\n", "", "in process", "bundle");
    std::printf ("%-38s %11s %8s %7s %11s %8s %7s\n", "rate  block mode    cell     key", "ns/sample", "x RT", "x min",
                 "ns/sample", "x RT", "x min");
    for (const Row& row : rows)
        std::printf ("%-38s %s %s\n", row.name.c_str(), figures (row.inProcess, cheapestInProcess, &Row::inProcess).c_str(),
                     figures (row.throughBundle, cheapestThroughBundle, &Row::throughBundle).c_str());
    // Flushed so that the table appears before the child processes of the later tables run.
    std::fflush (stdout);
}

// The fastest first and repeated prepareToPlay of options.prepareRuns fresh
// child processes, in ms, or nothing when one failed.
std::vector<double> fastestPrepare (const Options& options, const char* target, double rate)
{
    // The minimum is taken separately for first and repeated, so the two may come from different
    // runs; e.g. runs of (900, 300) and (800, 350) give (800, 300).
    std::vector<double> fastest;
    for (int run = 0; run < options.prepareRuns; ++run)
    {
        const auto numbers = askChild (options, "prepare", target, rate);
        // Any run that does not return exactly two numbers fails the whole figure, even after
        // earlier runs succeeded.
        if (numbers.size() != 2)
            return {};
        // The first successful run seeds the vector so that the minimum has values to compare
        // against.
        if (fastest.empty())
            fastest = numbers;
        for (size_t k = 0; k < 2; ++k)
            fastest[k] = std::min (fastest[k], numbers[k]);
    }
    return fastest;
}

void printPrepareTable (const Options& options)
{
    std::printf ("\nprepareToPlay (blocks of 512), ms of wall time: the first in a fresh process, then a repeated one");
    if (options.prepareRuns > 1)
        std::printf (";\neach the fastest of %d processes", options.prepareRuns);
    std::printf ("\n%-24s %12s %12s\n", "", "first", "repeated");
    // For each rate, the engine row comes first and then the bundle row.
    for (double rate : options.prepareRates)
        for (const char* target : { "engine", "bundle" })
        {
            if (! options.bundle && juce::String (target) == "bundle")
                continue;
            const auto numbers = fastestPrepare (options, target, rate);
            char label[64];
            // %.0f gives labels such as "48000 Hz in process".
            std::snprintf (label, sizeof label, "%.0f Hz %s", rate, juce::String (target) == "engine" ? "in process" : "bundle");
            // Children report microseconds, so dividing by 1000 prints milliseconds, e.g. 2500 us
            // prints 2.500.
            if (numbers.size() == 2)
                std::printf ("%-24s %12.3f %12.3f\n", label, numbers[0] / 1000.0, numbers[1] / 1000.0);
            else
                std::printf ("%-24s %12s %12s\n", label, "failed", "failed");
        }
    std::fflush (stdout);
}

void printMemoryTable (const Options& options)
{
    std::printf ("\nmemory per instance (resident growth over 8 prepared instances, 48 kHz)\n");
    for (const char* target : { "engine", "bundle" })
    {
        if (! options.bundle && juce::String (target) == "bundle")
            continue;
        // Memory is measured only at 48 kHz, which matches the header.
        const auto numbers = askChild (options, "memory", target, 48000.0);
        // A failed child prints no line for its target.
        if (numbers.size() == 1)
            std::printf ("%-24s %9.0f KiB\n", juce::String (target) == "engine" ? "in process (engine)" : "bundle (whole plug-in)",
                         numbers[0]);
    }
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    // Because help is checked first, a parse failure that follows --help still exits with 0.
    if (! parseArguments (argc, argv, options) || options.help)
    {
        printUsage();
        return options.help ? 0 : 2;
    }
    // A failure to pin is only reported, and the run continues unpinned.
    if (options.core >= 0 && ! pinToCore (options.core))
        std::fprintf (stderr, "kestrow-bench-table: cannot pin to core %d\n", options.core);

    // JUCE is initialised before the child branch so that child tasks run with it too.
    const juce::ScopedJuceInitialiser_GUI juce;
    // A child prints only its figures, without the system header, so askChild's fscanf meets
    // numbers first.
    if (options.child.isNotEmpty())
        return runChild (options);

    std::printf ("Kestrow Free benchmark\n");
    for (const std::string& line : describeSystem())
        std::printf ("%s\n", line.c_str());
    if (options.bundle)
        std::printf ("Bundle: %s\n", options.plugin.getFullPathName().toRawUTF8());

    // --prepare-only skips the rows; --no-prepare skips the prepare and memory tables; the memory
    // table needs prepare on and prepare-only off.
    if (! options.prepareOnly)
        printCaseTable (options);
    if (options.prepare || options.prepareOnly)
        printPrepareTable (options);
    if (options.prepare && ! options.prepareOnly)
        printMemoryTable (options);
    return 0;
}
