// kestrow-render: runs an audio file (or a built-in test signal) through the
// Kestrow Free VST 3 bundle and writes the result as a 32-bit float WAV.

#include "tools/render/AudioFile.h"
#include "tools/render/ParameterTable.h"
#include "tools/render/RenderArguments.h"
#include "tools/render/RenderProgress.h"

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    RenderSettings settings;
    RenderRequest request = RenderRequest::render;
    juce::String error;
    if (! parseArguments (args, settings, request, error))
    {
        std::cerr << "kestrow-render: " << error << std::endl;
        return 2;
    }
    if (request == RenderRequest::help)
    {
        std::cout << usageText();
        return 0;
    }
    if (request == RenderRequest::list)
    {
        for (const auto& line : ParameterTable().describe())
            std::cout << line << "\n";
        return 0;
    }

    AudioFileWriter::installSignalHandlers();
    settings.showProgress = RenderProgress::onTerminal();
    auto& report = settings.output == "-" ? std::cerr : std::cout;
    if (! runRender (settings, report, std::cerr, error))
    {
        std::cerr << "kestrow-render: " << error << std::endl;
        return 1;
    }
    return 0;
}
