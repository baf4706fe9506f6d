#include "tools/render/RenderArguments.h"

#include "host/Vst3Host.h"

namespace
{
juce::String defaultOutputFor (const juce::String& input)
{
    if (input.isEmpty())
        return "kestrow-demo.wav";
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (input);
    return file.getSiblingFile (file.getFileNameWithoutExtension() + ".kestrow.wav").getFullPathName();
}

bool isOption (const juce::String& arg)
{
    return arg.startsWith ("-") && arg != "-";
}

// The value that follows an option, or a message saying what it needs.
bool takeValue (const juce::StringArray& args, int& i, const juce::String& what, juce::String& value,
                juce::String& error)
{
    const auto& option = args[i];
    if (i + 1 >= args.size() || isOption (args[i + 1]))
    {
        error = option + " needs " + what;
        return false;
    }
    value = args[++i];
    return true;
}

bool readBlockSize (const juce::String& text, int& blockSize, juce::String& error)
{
    if (text.containsOnly ("0123456789") && text.isNotEmpty() && text.length() <= 6
        && juce::isPositiveAndNotGreaterThan (text.getIntValue(), 65536) && text.getIntValue() > 0)
    {
        blockSize = text.getIntValue();
        return true;
    }
    error = "--block needs a whole number of samples in 1 .. 65536, got '" + text + "'";
    return false;
}

bool readAssignment (const juce::String& text, RenderSettings& settings, juce::String& error)
{
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    if (! text.contains ("=") || id.isEmpty())
    {
        error = "--set needs ID=VALUE (for example --set reduction=0.5), got '" + text + "'";
        return false;
    }
    settings.parameters.emplace_back (id, text.fromFirstOccurrenceOf ("=", false, false).trim());
    return true;
}
} // namespace

juce::String usageText()
{
    return "usage: kestrow-render [INPUT] [--out OUTPUT.wav] [--sidechain KEY] [--set ID=VALUE]...\n"
           "                      [--block N] [--plugin BUNDLE.vst3] [--list] [--help]\n\n"
           "Renders INPUT (any WAV, or another format libsndfile reads) through the plug-in and writes a\n"
           "32-bit float WAV at its rate and channel count, aligned with it (the latency is removed).\n"
           "Without INPUT a built-in test signal is rendered (to kestrow-demo.wav unless --out is given).\n"
           "OUTPUT may be '-' for standard output, a device or a FIFO; a regular file is replaced only\n"
           "once the whole render has succeeded.\n\n"
           "VALUE is the value as the host shows it: 0..1 for Reduction, Gain and Mix, Hz or dB (the unit\n"
           "may follow the number), a choice's name or index (--set stereo=Mid/Side, --set mode=1) or a\n"
           "switch's off/on (--set extKey=on). --list prints every parameter with its range and default.\n";
}

bool parseArguments (const juce::StringArray& args, RenderSettings& settings, RenderRequest& request,
                     juce::String& error)
{
    settings.plugin = vst3host::builtBundle();
    request = RenderRequest::render;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        juce::String value;
        bool ok = true;

        if (arg == "--help" || arg == "-h")
            request = RenderRequest::help;
        else if (arg == "--list")
            request = RenderRequest::list;
        else if (arg == "--out" || arg == "-o")
            ok = takeValue (args, i, "a file name (or - for standard output)", settings.output, error);
        else if (arg == "--sidechain")
            ok = takeValue (args, i, "a key file name", settings.sidechain, error);
        else if (arg == "--plugin")
        {
            ok = takeValue (args, i, "the path of a .vst3 bundle", value, error);
            settings.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--block")
            ok = takeValue (args, i, "a block size", value, error) && readBlockSize (value, settings.blockSize, error);
        else if (arg == "--set")
            ok = takeValue (args, i, "ID=VALUE", value, error) && readAssignment (value, settings, error);
        else if (! isOption (arg) && settings.input.isEmpty())
            settings.input = arg;
        else
        {
            error = (isOption (arg) ? "unknown option '" : "unexpected argument '") + arg
                    + (isOption (arg) ? "' (see --help)" : "': only one input file is rendered (see --help)");
            ok = false;
        }
        if (! ok)
            return false;
    }

    if (settings.output.isEmpty())
        settings.output = defaultOutputFor (settings.input);
    return true;
}
