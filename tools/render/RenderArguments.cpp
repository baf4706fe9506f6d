// The command line read into the render's settings, and the usage text.

#include "tools/render/RenderArguments.h"

#include "host/Vst3Host.h"
#include "tools/render/OutputTarget.h"

#include <map>
#include <sys/stat.h>

namespace
{
// The usage text and the --block message both take their bound from here, so they always agree.
constexpr int largestBlockSize = 65536;
const juce::String blockSizeWanted = "a whole number of samples in 1 .. " + juce::String (largestBlockSize);

// The input's name with ".kestrow.wav" in place of its extension, beside it;
// cut on the name's bytes, whatever their encoding.
std::string defaultOutputFor (const std::string& input)
{
    // With no input (as with --test-signal) the output is kestrow-demo.wav in the working folder.
    if (input.empty())
        return "kestrow-demo.wav";
    const auto slash = input.find_last_of ('/');
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = input.find_last_of ('.');
    // Only a dot inside the last name, and not one leading it, ends the stem: "song.flac" gives
    // "song.kestrow.wav", "takes.v2/mix" gives "takes.v2/mix.kestrow.wav", "a/.hidden" gives
    // "a/.hidden.kestrow.wav".
    const auto stemEnd = dot != std::string::npos && dot > nameStart ? dot : input.size();
    return input.substr (0, stemEnd) + ".kestrow.wav";
}

// Whether the input is a device, a pipe or a stream's name (/dev/stdin,
// /proc/self/fd/0), beside which no output can be named.
bool isNoFileToNameBeside (const std::string& input)
{
    struct stat status {};
    // A name that cannot be stat-ed counts as a file here, so a missing input, or none at all, is
    // not refused for its output name.
    const bool isFile = stat (input.c_str(), &status) != 0 || S_ISREG (status.st_mode);
    // Names under /dev/ and /proc/ are taken as streams even when stat finds a regular file behind
    // them.
    return ! isFile || input.rfind ("/dev/", 0) == 0 || input.rfind ("/proc/", 0) == 0;
}

// An option, as against a value: "-1" is a value, "-" is standard output.
bool isOption (const std::string& arg)
{
    // A lone "-" and a dash before a digit are values; any other argument starting with a dash,
    // "--out" or "-x", is an option.
    return arg.size() > 1 && arg[0] == '-' && ! (arg[1] >= '0' && arg[1] <= '9');
}

juce::String inQuotes (const std::string& text)
{
    return "'" + juce::String::fromUTF8 (text.c_str()) + "'";
}

// The value that follows an option, or a message saying what it needs.
bool takeValue (const std::vector<std::string>& args, size_t& i, const juce::String& what, std::string& value,
                juce::String& error)
{
    const auto& option = args[i];
    // An option at the end, or followed by another option, has no value: "--out --list" says --out
    // needs a file name instead of taking --list as one.
    if (i + 1 >= args.size() || isOption (args[i + 1]))
    {
        error = juce::String (option) + " needs " + what;
        return false;
    }
    value = args[++i];
    // An empty argument ('' in the shell) is taken from the list but refused as a value.
    if (value.empty())
    {
        error = juce::String (option) + " needs " + what + ", got ''";
        return false;
    }
    return true;
}

// An option that takes one value, given at most once.
bool takeOnce (const std::vector<std::string>& args, size_t& i, const juce::String& what, std::string& value,
               juce::String& error)
{
    const auto option = args[i];
    // The value held before the call is the earlier occurrence's, empty when the option is first
    // given; the new value is taken before the repeat is reported so the message quotes both.
    const auto earlier = value;
    if (! takeValue (args, i, what, value, error))
        return false;
    if (earlier.empty())
        return true;
    error = juce::String (option) + " is given twice (" + inQuotes (earlier) + " and " + inQuotes (value) + "): give it once";
    return false;
}

bool readBlockSize (const std::string& text, int& blockSize, juce::String& error)
{
    const auto typed = juce::String::fromUTF8 (text.c_str());
    // Only digits, at most six, so no sign, space or point passes and getIntValue cannot overflow;
    // "0" and "70000" fail the range and get the message below.
    if (typed.containsOnly ("0123456789") && typed.length() <= 6 && typed.getIntValue() >= 1
        && typed.getIntValue() <= largestBlockSize)
    {
        blockSize = typed.getIntValue();
        return true;
    }
    error = "--block needs " + blockSizeWanted + ", got '" + typed + "'";
    return false;
}

// The value given for each parameter ID so far, to find one given twice at once.
using GivenValues = std::map<juce::String, juce::String>;

bool readAssignment (const std::string& text, RenderSettings& settings, GivenValues& given, juce::String& error)
{
    const auto typed = juce::String::fromUTF8 (text.c_str());
    // The ID is what precedes the first "=", so a value may itself hold "=": "a=b=c" sets a to
    // "b=c"; both sides are trimmed.
    const auto id = typed.upToFirstOccurrenceOf ("=", false, false).trim();
    if (! typed.contains ("=") || id.isEmpty())
    {
        error = "--set needs ID=VALUE (for example --set reduction=50), got '" + typed + "'";
        return false;
    }
    const auto value = typed.fromFirstOccurrenceOf ("=", false, false).trim();
    // emplace keeps the earlier entry and returns it, so the message quotes the first value; IDs
    // are compared as typed, case included.
    if (const auto [earlier, isNew] = given.emplace (id, value); ! isNew)
    {
        error = "--set gives '" + id + "' twice ('" + earlier->second + "' and '" + value + "'): give each parameter once";
        return false;
    }
    // Values are only split and kept here, in the order given; none is checked against a
    // parameter.
    settings.parameters.emplace_back (id, value);
    return true;
}

// "-" for an input or a key: standard input, which is not read as such.
bool refuseStandardInput (const std::string& arg, const char* what, juce::String& error)
{
    // Only a lone "-" is refused; the result is whether error is still empty.
    if (arg == "-")
        error = juce::String ("standard input is not read: give the ") + what
                + " file name (a pipe can be given as /dev/stdin)";
    return error.isEmpty();
}

bool readInput (const std::string& arg, RenderSettings& settings, juce::String& error)
{
    // A second plain argument is refused rather than replacing the first.
    if (! settings.input.empty())
        error = "unexpected argument " + inQuotes (arg) + ": only one input file is rendered (see --help)";
    else if (! refuseStandardInput (arg, "input's", error))
        return false;
    else if (arg.empty())
        error = "the input file name is empty";
    else
        settings.input = arg;
    // Each branch that fails sets error, so its emptiness is the result.
    return error.isEmpty();
}
} // namespace

juce::String usageText()
{
    return "usage: kestrow-render INPUT [--out OUTPUT.wav] [--sidechain KEY] [--set ID=VALUE]...\n"
           "                      [--block N] [--plugin BUNDLE.vst3]\n"
           "       kestrow-render --test-signal [--out OUTPUT.wav] [the options above]\n"
           "       kestrow-render --list | --help | --version\n\n"
           "Renders INPUT through the plug-in and writes a 32-bit float WAV at its rate and channel\n"
           "count, aligned with it (the plug-in's latency is removed). INPUT is any WAV, or another\n"
           "format libsndfile reads, mono or stereo, at "
           + juce::String ((int) lowestSampleRate) + " to " + juce::String ((int) highestSampleRate)
           + " Hz. Standard input is not read;\n"
             "a pipe can be given as /dev/stdin. --test-signal renders a built-in 6 s stereo test\n"
             "signal at 48000 Hz instead of INPUT.\n\n"
             "--out OUTPUT     default: INPUT's name with .kestrow.wav in place of its extension, beside\n"
             "                 it (kestrow-demo.wav for --test-signal); an INPUT that is a device or a\n"
             "                 stream needs --out. '-' (or /dev/stdout) is standard output (never a\n"
             "                 terminal, nor an input file), /dev/fd/N the descriptor N as it is open;\n"
             "                 a device or a FIFO is written as a stream.\n"
             "                 A regular file is replaced only once the whole render has succeeded,\n"
             "                 never when you may not write it, and the built-in signal replaces one\n"
             "                 only with --test-signal; a signal leaves it whole, old or new.\n"
             "                 An output over 4 GB is written as RF64 (the 64-bit form of WAV).\n"
             "--sidechain KEY  a mono or stereo key file at INPUT's rate for the key input\n"
             "                 (with --set extKey=On).\n"
             "--set ID=VALUE   a parameter's value as a host shows it: a number in the unit --list shows\n"
             "                 (Reduction, Gain and Mix in percent, Hushel gains 0.0 .. 10.0), which may\n"
             "                 carry that unit (--set bellHz=2.5kHz, --set bellQ=\"Q 2.00\"), a word such\n"
             "                 as Off, a choice's item or index (--set stereo=Mid/Side, --set mode=1), a\n"
             "                 switch's Off/On. Each ID once.\n"
             "--block N        samples per block, 1 .. "
           + juce::String (largestBlockSize)
           + " (default 512).\n"
             "--plugin BUNDLE  the VST 3 bundle (default: $KESTROW_VST3 when it is set, else\n"
             "                 "
           + vst3host::builtBundle().getFullPathName()
           + ").\n"
             "--list           every parameter with ID, name, range or items, and default.\n"
             "--version        the plug-in's name and version.\n";
}

juce::String versionText()
{
    return KESTROW_RENDER_VERSION;
}

bool parseArguments (const std::vector<std::string>& args, RenderSettings& settings, RenderRequest& request,
                     juce::String& error)
{
    // The defaults are set before the loop; the last of --help, --list and --version given wins,
    // as each only sets request.
    settings.plugin = vst3host::builtBundle();
    request = RenderRequest::render;
    std::string plugin;
    std::string block;
    GivenValues given;

    // Options and the input may come in any order; takeValue moves i onto a value, so the loop's
    // increment then passes it.
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        std::string value;
        bool ok = true;

        if (arg == "--help" || arg == "-h")
            request = RenderRequest::help;
        else if (arg == "--list")
            request = RenderRequest::list;
        else if (arg == "--version")
            request = RenderRequest::version;
        else if (arg == "--test-signal")
            settings.testSignal = true;
        else if (arg == "--out" || arg == "-o")
            ok = takeOnce (args, i, "a file name (or - for standard output)", settings.output, error);
        else if (arg == "--sidechain")
            ok = takeOnce (args, i, "a key file name", settings.sidechain, error)
                 && refuseStandardInput (settings.sidechain, "key's", error);
        else if (arg == "--plugin")
            ok = takeOnce (args, i, "the path of a .vst3 bundle", plugin, error);
        else if (arg == "--block")
            ok = takeOnce (args, i, blockSizeWanted, block, error) && readBlockSize (block, settings.blockSize, error);
        else if (arg == "--set")
            ok = takeValue (args, i, "ID=VALUE", value, error) && readAssignment (value, settings, given, error);
        else if (isOption (arg))
        {
            error = "unknown option " + inQuotes (arg) + " (see --help)";
            ok = false;
        }
        else
            ok = readInput (arg, settings, error);
        // The first problem ends the parse, so only one message is given.
        if (! ok)
            return false;
    }

    // Checked after the loop, since the input and --test-signal may come in either order.
    if (settings.testSignal && ! settings.input.empty())
    {
        error = "give an input file or --test-signal, not both";
        return false;
    }
    std::string absolute;
    std::string problem;
    // The plug-in path is refused here when it is relative and the working folder cannot be read;
    // the File below then does the joining.
    if (! plugin.empty() && ! absoluteName (plugin, absolute, problem))
    {
        error = juce::String::fromUTF8 (problem.c_str());
        return false;
    }
    if (! plugin.empty())
        settings.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (plugin.c_str()));
    // Refused only when no --out was given; with --test-signal the input is empty,
    // isNoFileToNameBeside gives false, and kestrow-demo.wav is used.
    if (settings.output.empty() && isNoFileToNameBeside (settings.input))
    {
        error = "give --out for the input " + inQuotes (settings.input)
                + ": it is a device or a stream, beside which no output is named";
        return false;
    }
    if (settings.output.empty())
        settings.output = defaultOutputFor (settings.input);
    return true;
}
