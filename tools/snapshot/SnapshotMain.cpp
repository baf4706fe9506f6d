// Writes a picture of the whole editor at a given size, so the look can be
// checked by eye without a host:
//
//     kestrow-snapshot <output.png> [per cent, 50..200, default 100]
//
// The editor is made by the processor exactly as a host would have it made,
// scaled by its own size setting, and painted off screen. HOME and the XDG
// folders point at a fresh temporary directory, so the user's own editor
// settings are neither read nor written.
#include "editor/VantorEditor.h"
#include "processor/VantorProcessor.h"
#include "tests/support/IsolatedHome.h"
#include "tools/common/PngFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
juce::Image snapshotEditor (int percent)
{
    VantorProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* vantorEditor = dynamic_cast<VantorEditor*> (editor.get());
    if (vantorEditor == nullptr)
        return {};

    vantorEditor->setScale (percent);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    // As a host's wrapper does before it deletes the editor.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: kestrow-snapshot <output.png> [per cent]\n";
        return 2;
    }

    const int percent = argc == 3 ? std::atoi (argv[2]) : 100;
    if (! isolateUserFolders ("kestrow-snapshot-home"))
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;
    const auto image = snapshotEditor (percent);
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (image.isNull() || ! writePng (image, output))
    {
        std::cerr << "kestrow-snapshot: no picture written\n";
        return 1;
    }

    std::cout << output.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
