#pragma once

#include <juce_graphics/juce_graphics.h>

// Writes an image as a PNG file, replacing what was there.
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
