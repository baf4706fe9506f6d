// Writing and reading a folder of renders: the samples byte by byte in
// little-endian order whatever the machine's, and the manifest as text.

#include "tools/compare/RenderFolder.h"

#include <cstring>
#include <sstream>

namespace
{
constexpr char manifestName[] = "manifest.txt";
// Written as the manifest's first line; readManifest skips it like any line that starts with '#'.
constexpr char manifestHeader[] = "# kestrow-case-renders: name rate channels frames programme-digest";

juce::File samplesFile (const juce::File& folder, const std::string& name)
{
    return folder.getChildFile (juce::String (name) + ".f32");
}

// Copies the float's bits into an integer, and floatOf does the reverse, so signed zeros and NaN
// payloads keep their exact bits both ways.
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

float floatOf (std::uint32_t bits)
{
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

bool parseEntry (const std::string& line, RenderEntry& entry)
{
    std::istringstream in (line);
    // The classic locale keeps number parsing independent of the user's locale. The name is read
    // up to the first space, and the case names contain none.
    in.imbue (std::locale::classic());
    // A line with too few fields, a field that is not a number, or channels of zero or less fails.
    // This also keeps compareSamples from dividing by zero.
    return static_cast<bool> (in >> entry.name >> entry.rate >> entry.channels >> entry.frames >> entry.programmeDigest)
           && entry.channels > 0;
}
} // namespace

// Folds every byte into a 64-bit hash, one channel after another and each sample lowest byte
// first, so the same sample bits give the same digest on any machine. Each channel must hold at
// least frames samples.
std::string digestOf (const std::vector<const float*>& channels, size_t frames)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const float* channel : channels)
        for (size_t i = 0; i < frames; ++i)
            for (int shift = 0; shift < 32; shift += 8)
                hash = (hash ^ ((bitsOf (channel[i]) >> shift) & 0xffu)) * 1099511628211ull;
    // Sixteen hex digits and the terminating null.
    char text[17];
    std::snprintf (text, sizeof text, "%016llx", static_cast<unsigned long long> (hash));
    return text;
}

bool writeSamples (const juce::File& folder, const std::string& name, const std::vector<float>& samples,
                   juce::String& error)
{
    // Byte b of each sample is its bits shifted right by 8 * b, lowest byte first: 1.0f, bits
    // 0x3f800000, is written as 00 00 80 3f on any machine.
    std::vector<std::uint8_t> bytes (samples.size() * 4);
    for (size_t i = 0; i < samples.size(); ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + static_cast<size_t> (b)] = static_cast<std::uint8_t> (bitsOf (samples[i]) >> (8 * b));
    const auto file = samplesFile (folder, name);
    if (file.replaceWithData (bytes.data(), bytes.size()))
        return true;
    error = "cannot write " + file.getFullPathName();
    return false;
}

bool writeManifest (const juce::File& folder, const std::vector<RenderEntry>& entries, juce::String& error)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << manifestHeader << "\n";
    // The rate is written as a whole number, which loses nothing for the matrix's rates. Lines end
    // in \n on every system.
    for (const auto& e : entries)
        out << e.name << " " << static_cast<long long> (e.rate) << " " << e.channels << " " << e.frames << " "
            << e.programmeDigest << "\n";
    const auto file = folder.getChildFile (manifestName);
    if (file.replaceWithText (out.str(), false, false, "\n"))
        return true;
    error = "cannot write " + file.getFullPathName();
    return false;
}

bool readManifest (const juce::File& folder, std::vector<RenderEntry>& entries, juce::String& error)
{
    const auto file = folder.getChildFile (manifestName);
    if (! file.existsAsFile())
    {
        error = "no " + juce::String (manifestName) + " in " + folder.getFullPathName();
        return false;
    }
    juce::StringArray lines;
    file.readLines (lines);
    entries.clear();
    for (const auto& line : lines)
    {
        // Blank lines and the header are skipped. The first line that does not parse fails the
        // whole read.
        if (line.trim().isEmpty() || line.startsWithChar ('#'))
            continue;
        RenderEntry entry;
        if (! parseEntry (line.toStdString(), entry))
        {
            error = file.getFullPathName() + ": cannot read the line \"" + line + "\"";
            return false;
        }
        entries.push_back (entry);
    }
    return true;
}

bool readSamples (const juce::File& folder, const RenderEntry& entry, std::vector<float>& samples, juce::String& error)
{
    const auto file = samplesFile (folder, entry.name);
    juce::MemoryBlock data;
    // For 3 s at 48 kHz in stereo, 144000 frames * 2 * 4 = 1152000 bytes. A file of any other size
    // is refused rather than read in part.
    const size_t expected = entry.frames * static_cast<size_t> (entry.channels) * 4;
    if (! file.loadFileAsData (data) || data.getSize() != expected)
    {
        error = file.getFullPathName() + ": missing, or not the " + juce::String (expected) + " bytes the manifest gives";
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
    samples.resize (expected / 4);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        std::uint32_t bits = 0;
        for (int b = 0; b < 4; ++b)
            bits |= static_cast<std::uint32_t> (bytes[i * 4 + static_cast<size_t> (b)]) << (8 * b);
        samples[i] = floatOf (bits);
    }
    return true;
}
