// Draws the editor's seven images and writes them as PNG files into the
// directory given on the command line. The output depends on nothing but
// this program, so every build embeds the same pictures.
#include "BackgroundArt.h"
#include "BadgeArt.h"
#include "KnobArt.h"
#include "tools/common/PngFile.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kestrow-images <output directory>\n";
        return 2;
    }

    const juce::File directory (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    directory.createDirectory();

    const std::pair<const char*, juce::Image> images[] = {
        { "knob.png", KnobArt::knobBody() },
        { "cap.png", KnobArt::knobCap() },
        { "plate.png", BadgeArt::namePlate() },
        { "morvane_logo.png", BadgeArt::makerLogo() },
        { "bg_hushel.png", BackgroundArt::create() },
        { "hu_knob_base.png", KnobArt::hushelBase() },
        { "hu_knob_ring.png", KnobArt::hushelRing() },
    };

    for (const auto& [name, image] : images)
        if (! writePng (image, directory.getChildFile (name)))
        {
            std::cerr << "kestrow-images: cannot write " << name << "\n";
            return 1;
        }

    return 0;
}
