#pragma once

#include "tools/render/FileDescriptor.h"
#include "tools/render/OggStreamRelay.h"
#include "tools/render/OutputReplacement.h"
#include "tools/render/OutputTarget.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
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
    // (a file read from a pipe, or one the library cannot measure, such as
    // an Ogg file that was cut).
    std::int64_t numFrames() const { return frames; }

    // The frames the file holds, or those a stream's header promises (which
    // the stream must give, or its end is an error); -1 when neither is known.
    std::int64_t expectedFrames() const { return promisedFrames; }

    // When the header of a file claims more audio than the file holds (a cut
    // file of a container ContainerLayout reads: WAV, AIFF, NIST, MATLAB,
    // SDS, ...), the seconds it claims; 0 otherwise. A
    // header that leaves its length open (0xFFFFFFFF, as tools writing to a
    // pipe do) claims nothing.
    double claimedSeconds() const { return claimed; }

    // Whether libsndfile itself found a file of another format (VOC, ...)
    // shorter than its header states, when it does not say by how much.
    bool libraryFoundItTruncated() const { return truncatedAsLibraryFound; }

    // When a data chunk (of a WAV, AIFF, ...; an AU file's data) names
    // fewer bytes than follow it up to the end of the file, with no chunk
    // after it (a recorder that stopped before it finished its header leaves
    // 0), the bytes it names and the bytes that follow them; both 0
    // otherwise (but a stream whose header states its length gives the bytes
    // it names, and 0 for those that follow). Only the named bytes are read.
    std::int64_t statedDataBytes() const { return statedData; }
    std::int64_t followingDataBytes() const { return followingData; }

    // For a stream whose header states its data's length, after its last
    // frame: whether bytes that start no chunk follow that data (a writer
    // that stopped before it finished its header leaves them), as
    // followingDataBytes() finds them in a file; only the stated bytes were
    // read. Waits for them, however slowly they come, or for the stream's
    // end (its writer closing it).
    bool streamGoesOnPastItsData();

    // Reads up to numFrames frames into channels firstChannel.. of block and
    // clears what the file could not fill; returns the frames read.
    int read (juce::AudioBuffer<float>& block, int firstChannel, int numFrames);

    // After a read that returned fewer frames than asked for: false with a
    // one-line reason, naming the time at which decoding stopped, when the
    // library reported an error or the file ended before the frames it
    // announced (a damaged file, one cut while it was being read, or a
    // stream whose header promised more than arrived); an Ogg file or
    // stream with a page that fails its checksum names where that page
    // starts, an SDS file with a damaged message, read up to it, names
    // where it starts, and a chained Ogg stream is refused as a chained file
    // is.
    bool endedWhole (std::string& error) const;

private:
    void takeOggWalk (const OggWalk& walk);

    SoundFileHandle file;
    std::string filePath;
    int channels = 0;
    double rate = 0.0;
    std::int64_t frames = 0;
    std::int64_t promisedFrames = 0;  // the frames the file or stream must give; -1: not known
    std::int64_t framesRead = 0;
    std::string decodingError;  // libsndfile's reason, from the read that ended early
    double claimed = 0.0;
    bool truncatedAsLibraryFound = false;
    std::string damage;  // where an Ogg page or SDS message fails its checksum, as a reason; empty: none
    int oggLinks = 0;                   // the links of an Ogg file or stream, once walked
    OggStreamRelay oggRelay;            // an Ogg stream's pages, walked as libsndfile reads them
    std::int64_t statedData = 0;
    std::int64_t followingData = 0;
    std::vector<float> interleaved;
    int streamDescriptor = -1;  // a stream that states its length, held by libsndfile
};

// Writes a 32-bit float WAV with a complete header, block by block, to what
// an OutputTarget names: a replaced file is written to a temporary file
// beside its target and put in its place by finish(); a stream gets a header
// made for the frame count given to open() and then the samples as they come.
// An output over 4 GB (or a file of a length not known in advance that grows
// past it) is written as RF64, the WAV format's 64-bit form.
class AudioFileWriter
{
public:
    AudioFileWriter() = default;
    ~AudioFileWriter();
    AudioFileWriter (const AudioFileWriter&) = delete;
    AudioFileWriter& operator= (const AudioFileWriter&) = delete;

    // frames is the count the output will hold, -1 when it is not known; a
    // stream needs it for its header.
    bool open (const OutputTarget& target, int numChannels, double sampleRate, std::int64_t frames,
               std::string& error);

    // Writes the first numFrames frames of every channel of block.
    bool write (const juce::AudioBuffer<float>& block, int numFrames, std::string& error);

    // Completes the file: closes it and, for a replaced file, puts the
    // temporary file in the target's place (see OutputReplacement for the
    // two ways and what each guarantees). Until then the target is
    // untouched. say gets a line when another render holds the target.
    bool finish (std::string& error, const std::function<void (const std::string&)>& say = {});

private:
    bool openReplacement (std::string& error);
    bool openStream (std::string& error);
    bool closeReplacement (std::string& error);
    bool writeStreamBytes (const void* data, size_t size, std::string& error);

    OutputTarget target;
    int channels = 0;
    double rate = 0.0;
    std::int64_t expectedFrames = 0;
    std::int64_t writtenFrames = 0;
    SoundFileHandle file;
    int streamDescriptor = -1;
    bool ownsStreamDescriptor = false;
    OutputReplacement replacement;
    std::vector<float> interleaved;
};

// The bytes of a 32-bit float WAV header for the given layout and length, as
// libsndfile writes it for a finished file; the samples follow it directly.
// Empty for a length that is not known.
std::vector<char> floatWavHeader (int numChannels, double sampleRate, std::int64_t frames);

// The libsndfile format an output of that many frames is written in: WAV
// while its data fits the 4 GB a WAV header can count, else RF64 (also for
// a length that is not known, -1, which libsndfile writes as a WAV when it
// ends up small enough).
int outputFormatFor (int numChannels, std::int64_t frames);
