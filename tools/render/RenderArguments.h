#pragma once

#include "tools/render/RenderJob.h"

#include <string>
#include <vector>

// What the command line asks for.
enum class RenderRequest
{
    render,
    help,
    list,
    version
};

// Reads kestrow-render's arguments, as the bytes the system gave them, into
// settings; false with a one-line message that names the argument at fault.
bool parseArguments (const std::vector<std::string>& args, RenderSettings& settings, RenderRequest& request,
                     juce::String& error);

// The usage text for --help.
juce::String usageText();

// The plug-in's name and version for --version ("Kestrow Free 1.0.0"), from
// the project's own version.
juce::String versionText();
