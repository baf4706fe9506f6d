#pragma once

#include "tools/render/OutputTarget.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;

// Closes a libsndfile handle when its owner goes.
struct SoundFileCloser
{
    void operator() (sf_private_tag* file) const;
};
using SoundFileHandle = std::unique_ptr<sf_private_tag, SoundFileCloser>;

// Reads an audio file block by block through libsndfile, so any valid WAV
// (PCM, float, A-law, ADPCM, extensible headers, any file name) and the other
// formats the library knows are read, and memory stays bounded whatever the
// file's length. The frame count is what the file really holds, not what its
// header claims.
class AudioFileReader
{
public:
    // False with a one-line reason when the file cannot be read.
    bool open (const std::string& path, std::string& error);

    int numChannels() const { return channels; }
    double sampleRate() const { return rate; }

    // The frames the file holds; -1 when that is only known at its end
    // (a file read from a pipe).
    std::int64_t numFrames() const { return frames; }

    // When the header claims more audio than the file holds (a cut file),
    // the seconds it claims; 0 otherwise. A header that leaves its length
    // open (0xFFFFFFFF, as tools writing to a pipe do) claims nothing.
    double claimedSeconds() const { return claimed; }

    // Reads up to numFrames frames into channels firstChannel.. of block and
    // clears what the file could not fill; returns the frames read.
    int read (juce::AudioBuffer<float>& block, int firstChannel, int numFrames);

private:
    SoundFileHandle file;
    int channels = 0;
    double rate = 0.0;
    std::int64_t frames = 0;
    double claimed = 0.0;
    std::vector<float> interleaved;
};

// Writes a 32-bit float WAV with a complete header, block by block, to what
// an OutputTarget names: a replaced file is written beside its target and
// renamed over it by finish(); a stream gets a header made for the frame
// count given to open() and then the samples as they come.
class AudioFileWriter
{
public:
    AudioFileWriter() = default;
    ~AudioFileWriter();
    AudioFileWriter (const AudioFileWriter&) = delete;
    AudioFileWriter& operator= (const AudioFileWriter&) = delete;

    // frames is the count the output will hold; a stream needs it for its header.
    bool open (const OutputTarget& target, int numChannels, double sampleRate, std::int64_t frames,
               std::string& error);

    // Writes the first numFrames frames of every channel of block.
    bool write (const juce::AudioBuffer<float>& block, int numFrames, std::string& error);

    // Completes the file: closes it and, for a replaced file, renames the
    // temporary file over the target. Until then the target is untouched.
    bool finish (std::string& error);

    // Has SIGINT, SIGTERM and SIGHUP remove an unfinished temporary file
    // before the process ends; SIGPIPE is ignored so that a stream whose
    // reader went away reports an error instead of ending the process.
    static void installSignalHandlers();

private:
    bool openReplacement (std::string& error);
    bool openStream (std::string& error);
    bool writeStreamBytes (const void* data, size_t size, std::string& error);
    void discardTemporary();

    OutputTarget target;
    int channels = 0;
    double rate = 0.0;
    std::int64_t expectedFrames = 0;
    std::int64_t writtenFrames = 0;
    SoundFileHandle file;
    int streamDescriptor = -1;
    bool ownsStreamDescriptor = false;
    std::string temporaryPath;
    std::vector<float> interleaved;
};

// The bytes of a 32-bit float WAV header for the given layout and length, as
// libsndfile writes it for a finished file; the samples follow it directly.
std::vector<char> floatWavHeader (int numChannels, double sampleRate, std::int64_t frames);
