#pragma once

// Helpers for the render tool's tests: a scratch folder, audio files written
// and read back through libsndfile, and renders run in-process.

#include "host/Vst3Host.h"
#include "tools/common/Noise.h"
#include "tools/render/RenderJob.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace rendertest
{
// A fresh folder under /tmp, removed with everything in it at the end.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = "/tmp/kestrow-render-test-XXXXXX";
        folder = mkdtemp (pattern.data());
    }
    ~ScratchFolder() { juce::File (folder).deleteRecursively (false); }

    std::string path (const std::string& name) const { return folder + "/" + name; }
    juce::StringArray names() const
    {
        juce::StringArray found;
        for (const auto& entry : juce::File (folder).findChildFiles (juce::File::findFilesAndDirectories, false))
            found.add (entry.getFileName());
        found.sort (false);
        return found;
    }

private:
    std::string folder;
};

// Audio as read back: one vector of samples per channel.
struct Audio
{
    int sampleRate = 0;
    std::vector<std::vector<float>> channels;

    std::size_t numFrames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// A deterministic test tone: a sine per channel plus a little noise.
inline Audio makeTone (int numChannels, int sampleRate, double seconds, double hz, double amplitude,
                       std::uint32_t seed = 1u)
{
    Audio audio { sampleRate, std::vector<std::vector<float>> ((size_t) numChannels) };
    const auto frames = (size_t) std::lround (seconds * sampleRate);
    Noise noise (seed);
    for (int c = 0; c < numChannels; ++c)
        for (size_t i = 0; i < frames; ++i)
        {
            const double hiss = noise.bipolar();
            const double phase = 2.0 * juce::MathConstants<double>::pi * hz * (double) i / sampleRate + c;
            audio.channels[(size_t) c].push_back ((float) (amplitude * (0.95 * std::sin (phase) + 0.05 * hiss)));
        }
    return audio;
}

inline bool writeAudio (const std::string& path, const Audio& audio, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT)
{
    SF_INFO info {};
    info.channels = (int) audio.channels.size();
    info.samplerate = audio.sampleRate;
    info.format = format;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    std::vector<float> interleaved;
    for (size_t i = 0; i < audio.numFrames(); ++i)
        for (const auto& channel : audio.channels)
            interleaved.push_back (channel[i]);
    const bool written = sf_writef_float (file, interleaved.data(), (sf_count_t) audio.numFrames())
                         == (sf_count_t) audio.numFrames();
    return sf_close (file) == 0 && written;
}

// Reads a whole file; log receives libsndfile's report of its header.
inline Audio readAudio (const std::string& path, std::string* log = nullptr)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    if (log != nullptr)
    {
        std::vector<char> text (16384);
        sf_command (file, SFC_GET_LOG_INFO, text.data(), (int) text.size());
        *log = text.data();
    }
    Audio audio { info.samplerate, std::vector<std::vector<float>> ((size_t) info.channels) };
    std::vector<float> block ((size_t) info.channels * 4096);
    for (sf_count_t got; (got = sf_readf_float (file, block.data(), 4096)) > 0;)
        for (sf_count_t i = 0; i < got; ++i)
            for (int c = 0; c < info.channels; ++c)
                audio.channels[(size_t) c].push_back (block[(size_t) (i * info.channels + c)]);
    sf_close (file);
    return audio;
}

inline std::string readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

inline void writeBytes (const std::string& path, const std::string& bytes)
{
    std::ofstream (path, std::ios::binary) << bytes;
}

inline void putLittleEndian32 (std::string& bytes, size_t at, std::uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes[at + (size_t) b] = (char) ((value >> (8 * b)) & 0xffu);
}

// Sets the RIFF and data chunk sizes of a WAV file, as a tool writing to a pipe does.
inline void setWavLengthFields (const std::string& path, std::uint32_t value)
{
    auto bytes = readBytes (path);
    putLittleEndian32 (bytes, 4, value);
    putLittleEndian32 (bytes, bytes.find ("data") + 4, value);
    writeBytes (path, bytes);
}

// Flips the bits of count bytes from the middle of a file on: a damaged stretch.
inline void damageTheMiddle (const std::string& path, size_t count)
{
    auto bytes = readBytes (path);
    for (size_t i = bytes.size() / 2; i < std::min (bytes.size(), bytes.size() / 2 + count); ++i)
        bytes[i] = (char) (bytes[i] ^ 0x5a);
    writeBytes (path, bytes);
}

// Keeps only the first half of a file: a cut file.
inline void cutInHalf (const std::string& path)
{
    writeBytes (path, readBytes (path).substr (0, readBytes (path).size() / 2));
}

// Sets the data chunk's size of a WAV file, leaving every byte after it in place.
inline void setWavDataSize (const std::string& path, std::uint32_t value)
{
    auto bytes = readBytes (path);
    putLittleEndian32 (bytes, bytes.find ("data") + 4, value);
    writeBytes (path, bytes);
}

inline void putBigEndian32 (std::string& bytes, size_t at, std::uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes[at + (size_t) b] = (char) ((value >> (8 * (3 - b))) & 0xffu);
}

inline void putLittleEndian64 (std::string& bytes, size_t at, std::uint64_t value)
{
    for (int b = 0; b < 8; ++b)
        bytes[at + (size_t) b] = (char) ((value >> (8 * b)) & 0xffu);
}

// Sets the size a container's header states for its audio data, in its own
// field (a WAV's data chunk, RF64's ds64, a Wave64 data chunk, AIFF's SSND
// chunk, AU's header; 0xFFFFFFFF for an open length), leaving every byte
// after it in place.
inline void setStatedDataBytes (const std::string& path, int container, std::uint64_t value)
{
    auto bytes = readBytes (path);
    switch (container)
    {
        case SF_FORMAT_RF64: putLittleEndian64 (bytes, 28, value); break;
        case SF_FORMAT_W64: putLittleEndian64 (bytes, bytes.find ("data\xf3\xac") + 16, value + 24); break;
        case SF_FORMAT_AIFF:  // the chunk counts its offset and block size; 0xFFFFFFFF stays open
            putBigEndian32 (bytes, bytes.find ("SSND") + 4, value == 0xffffffffu ? 0xffffffffu : (std::uint32_t) value + 8);
            break;
        case SF_FORMAT_AU: putBigEndian32 (bytes, 8, (std::uint32_t) value); break;
        default: putLittleEndian32 (bytes, bytes.find ("data") + 4, (std::uint32_t) value);
    }
    writeBytes (path, bytes);
}

// The containers with a stated data size, by name.
struct Container
{
    const char* name;
    int format;
};
inline const Container containers[] = {
    { "wav", SF_FORMAT_WAV }, { "rf64", SF_FORMAT_RF64 }, { "w64", SF_FORMAT_W64 },
    { "aiff", SF_FORMAT_AIFF }, { "au", SF_FORMAT_AU },
};
// Other containers whose header states the data's length (setStatedDataBytes
// does not rewrite theirs).
inline const Container otherStatingContainers[] = {
    { "nist", SF_FORMAT_NIST }, { "8svx", SF_FORMAT_SVX }, { "avr", SF_FORMAT_AVR },
    { "mat4", SF_FORMAT_MAT4 }, { "mat5", SF_FORMAT_MAT5 },
};

// Correlation of two equally long signals: 1 for the same shape, 0 for unrelated or silent ones.
inline double correlation (const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

// One render run in-process through the built bundle.
struct RenderRun
{
    bool succeeded = false;
    juce::String error;
    std::string report;
    std::string diagnostics;
};

inline RenderRun render (const RenderSettings& settings)
{
    std::ostringstream report;
    std::ostringstream diagnostics;
    RenderRun run;
    run.succeeded = runRender (settings, report, diagnostics, run.error);
    run.report = report.str();
    run.diagnostics = diagnostics.str();
    return run;
}

inline RenderSettings settingsFor (const std::string& input, const std::string& output,
                                   std::vector<std::pair<juce::String, juce::String>> parameters = {})
{
    RenderSettings settings;
    settings.plugin = vst3host::builtBundle();
    settings.input = input;
    settings.output = output;
    settings.parameters = std::move (parameters);
    return settings;
}
} // namespace rendertest
