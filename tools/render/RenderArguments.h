#pragma once

#include "tools/render/RenderJob.h"

// What the command line asks for.
enum class RenderRequest
{
    render,
    help,
    list
};

// Reads kestrow-render's arguments into settings; false with a one-line
// message that names the argument at fault.
bool parseArguments (const juce::StringArray& args, RenderSettings& settings, RenderRequest& request,
                     juce::String& error);

// The usage text for --help.
juce::String usageText();
