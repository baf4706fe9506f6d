// kestrow-render: runs a WAV file (or a built-in test signal) through the
// Kestrow Free VST 3 bundle and writes the result as a 32-bit float WAV.

#include "tests/host/Vst3Host.h"
#include "tools/render/ParameterTable.h"
#include "tools/render/RenderJob.h"

#include <iostream>

namespace
{
void printUsage()
{
    std::cout << "usage: kestrow-render [INPUT.wav] [--out OUTPUT.wav] [--sidechain KEY.wav]\n"
                 "                      [--set ID=VALUE]... [--block N] [--plugin BUNDLE.vst3]\n\n"
                 "Without INPUT a built-in test signal is rendered (to kestrow-demo.wav unless --out is given).\n"
                 "VALUE is the real value as the host shows it: 0..1 for Reduction, Gain and Mix, Hz, dB,\n"
                 "or the item index of a choice (--set stereo=2 is Mid/Side).\n\nParameters:\n";
    for (const auto& line : ParameterTable().describe())
        std::cout << "  " << line << "\n";
}

juce::File defaultOutputFor (const juce::File& input)
{
    if (input == juce::File())
        return juce::File::getCurrentWorkingDirectory().getChildFile ("kestrow-demo.wav");
    return input.getSiblingFile (input.getFileNameWithoutExtension() + ".kestrow.wav");
}

bool parseArguments (const juce::StringArray& args, RenderSettings& settings, bool& wantsHelp, juce::String& error)
{
    settings.plugin = vst3host::builtBundle();
    const auto path = [] (const juce::String& text) {
        return juce::File::getCurrentWorkingDirectory().getChildFile (text);
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h")
            wantsHelp = true;
        else if ((arg == "--out" || arg == "-o") && hasValue)
            settings.output = path (args[++i]);
        else if (arg == "--sidechain" && hasValue)
            settings.sidechain = path (args[++i]);
        else if (arg == "--plugin" && hasValue)
            settings.plugin = path (args[++i]);
        else if (arg == "--block" && hasValue)
        {
            const auto text = args[++i];
            settings.blockSize = text.containsOnly ("0123456789") && text.length() <= 6 ? text.getIntValue() : 0;
        }
        else if (arg == "--set" && hasValue && args[i + 1].contains ("="))
        {
            const auto assignment = args[++i];
            settings.parameters.emplace_back (assignment.upToFirstOccurrenceOf ("=", false, false).trim(),
                                              assignment.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (! arg.startsWith ("-") && settings.input == juce::File())
            settings.input = path (arg);
        else
        {
            error = "unexpected argument '" + arg + "' (see --help)";
            return false;
        }
    }

    if (settings.output == juce::File())
        settings.output = defaultOutputFor (settings.input);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    RenderSettings settings;
    bool wantsHelp = false;
    juce::String error;
    if (! parseArguments (args, settings, wantsHelp, error))
    {
        std::cerr << "kestrow-render: " << error << std::endl;
        return 2;
    }
    if (wantsHelp)
    {
        printUsage();
        return 0;
    }

    if (! runRender (settings, std::cout, std::cerr, error))
    {
        std::cerr << "kestrow-render: " << error << std::endl;
        return 1;
    }
    return 0;
}
