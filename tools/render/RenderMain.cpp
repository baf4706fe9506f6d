// kestrow-render: runs an audio file (or a built-in test signal) through the
// Kestrow Free VST 3 bundle and writes the result as a 32-bit float WAV.

#include "tools/render/AudioFile.h"
#include "tools/render/ParameterTable.h"
#include "tools/render/RenderArguments.h"
#include "tools/render/RenderProgress.h"
#include "tools/render/RenderSignals.h"

#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace
{
// Gives a closed standard descriptor /dev/null, so no file the process opens
// later (the plug-in's own among them) takes its number and receives what
// is meant for standard output or error.
void occupyClosedStandardDescriptors()
{
    for (int descriptor : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
        if (fcntl (descriptor, F_GETFD) == -1)
            open ("/dev/null", O_RDWR);
}
} // namespace

int main (int argc, char** argv)
{
    // The arguments are read before anything opens a file, so the descriptor
    // --out names is looked at as the tool was started with it.
    const std::vector<std::string> args (argv + 1, argv + argc);
    RenderSettings settings;
    RenderRequest request = RenderRequest::render;
    juce::String error;
    const bool parsed = parseArguments (args, settings, request, error);
    const int outputDescriptor = descriptorNamedBy (settings.output);
    const auto outputProblem = outputDescriptor >= 0 ? descriptorProblem (outputDescriptor) : std::string();
    const bool standardInputClosed = fcntl (STDIN_FILENO, F_GETFD) == -1;
    occupyClosedStandardDescriptors();

    juce::ScopedJuceInitialiser_GUI juce;
    if (! parsed)
    {
        std::cerr << "kestrow-render: " << error << std::endl;
        return 2;
    }
    if (request == RenderRequest::help)
    {
        std::cout << usageText();
        return 0;
    }
    if (request == RenderRequest::version)
    {
        std::cout << versionText() << "\n";
        return 0;
    }
    if (request == RenderRequest::list)
    {
        for (const auto& line : ParameterTable().describe())
            std::cout << line << "\n";
        return 0;
    }

    RenderSignals::install();
    settings.showProgress = RenderProgress::onTerminal();
    settings.outputDescriptorProblem = outputProblem;
    settings.standardInputClosed = standardInputClosed;
    auto& report = outputDescriptor == STDOUT_FILENO ? std::cerr : std::cout;
    if (! runRender (settings, report, std::cerr, error))
    {
        std::cerr << "kestrow-render: " << error << std::endl;
        return 1;
    }
    return 0;
}
