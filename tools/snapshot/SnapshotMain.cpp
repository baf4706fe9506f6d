// Writes a picture of the whole editor at a given size, so the look can be
// checked by eye without a host:
//
//     kestrow-snapshot <output.png> [per cent, 50..200, default 100]
//                      [--audio <seconds>] [--view spectrum|history]
//
// The editor is made by the processor exactly as a host would have it made,
// scaled by its own size setting, and painted off screen. With --audio the
// processor first plays that many seconds of the built-in test signal at
// 48 kHz while the panel's timer ticks every 16 ms of audio time, so the
// picture shows the needles, the history and the spectrum as they stand
// after that audio. HOME and the XDG folders point at a fresh temporary
// directory, so the user's own editor settings are neither read nor written.
#include "editor/VantorEditor.h"
#include "host/IsolatedHome.h"
#include "processor/VantorProcessor.h"
#include "tools/common/PanelAudioFeed.h"
#include "tools/common/PngFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <optional>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

struct Options
{
    juce::String output;
    int percent = 100;
    double audioSeconds = 0.0;
    int graphView = 0;
};

std::optional<Options> parseOptions (int argc, char** argv)
{
    Options options;
    juce::StringArray positional;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (! arg.startsWith ("--"))
        {
            positional.add (arg);
            continue;
        }
        if (i + 1 == argc)
            return std::nullopt;

        const juce::String value (argv[++i]);
        if (arg == "--audio")
            options.audioSeconds = juce::jlimit (0.0, 60.0, value.getDoubleValue());
        else if (arg == "--view" && (value == "history" || value == "spectrum"))
            options.graphView = value == "history" ? 1 : 0;
        else
            return std::nullopt;
    }

    if (positional.isEmpty() || positional.size() > 2)
        return std::nullopt;
    options.output = positional[0];
    if (positional.size() == 2)
        options.percent = positional[1].getIntValue();
    return options;
}

juce::Image snapshotEditor (const Options& options)
{
    VantorProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* vantorEditor = dynamic_cast<VantorEditor*> (editor.get());
    auto* panel = editor != nullptr ? dynamic_cast<VantorPanel*> (editor->getChildComponent (0)) : nullptr;
    if (vantorEditor == nullptr || panel == nullptr)
        return {};

    vantorEditor->setScale (options.percent);
    panel->setGraphView (options.graphView);
    if (options.audioSeconds > 0.0)
        PanelAudioFeed (processor, *panel, sampleRate, blockSize).play (options.audioSeconds);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    // As a host's wrapper does before it deletes the editor.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parseOptions (argc, argv);
    if (! options)
    {
        std::cerr << "usage: kestrow-snapshot <output.png> [per cent] [--audio <seconds>] [--view spectrum|history]\n";
        return 2;
    }

    const IsolatedHome home ("kestrow-snapshot-home");
    if (! home.isReady())
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;
    const auto image = snapshotEditor (*options);
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (options->output));
    if (image.isNull() || ! writePng (image, output))
    {
        std::cerr << "kestrow-snapshot: no picture written\n";
        return 1;
    }

    std::cout << output.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
