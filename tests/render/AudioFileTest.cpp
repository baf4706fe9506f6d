// Reading and writing audio files: every encoding and container, cut and
// damaged files and streams, open lengths, and outputs of any length.
#include "tools/render/AudioFile.h"

#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace rendertest;

namespace
{
// Keeps the reader alive after reading so that its numFrames, claimedSeconds, endedWhole and size
// queries can be checked.
struct ReadBack
{
    bool opened = false;
    std::string error;
    AudioFileReader reader;
    Audio audio;
};

// Opens a file with the render tool's reader and reads it in blocks of 1000 frames.
std::unique_ptr<ReadBack> readWithReader (const std::string& path)
{
    auto result = std::make_unique<ReadBack>();
    // If open fails, the result carries the reader's error and no audio.
    result->opened = result->reader.open (path, result->error);
    if (! result->opened)
        return result;
    const int channels = result->reader.numChannels();
    // The sample rate is truncated to an int for the Audio record.
    result->audio = { (int) result->reader.sampleRate(), std::vector<std::vector<float>> ((size_t) channels) };
    juce::AudioBuffer<float> block (channels, 1000);
    // Reads until read returns 0 or less, and appends only the got frames of each channel.
    for (int got; (got = result->reader.read (block, 0, 1000)) > 0;)
        for (int c = 0; c < channels; ++c)
            result->audio.channels[(size_t) c].insert (result->audio.channels[(size_t) c].end(), block.getReadPointer (c),
                                                       block.getReadPointer (c) + got);
    return result;
}

// The bytes of a WAV or RF64 file with a JUNK chunk of size bytes before its
// data chunk, and the RIFF size (an RF64 file's in its ds64 chunk) grown to match.
std::string withAChunkBeforeItsAudio (std::string bytes, int container, std::uint32_t size)
{
    // Searches from offset 12, past the 12-byte RIFF or RF64 header, so the JUNK chunk goes just
    // before the data chunk.
    const auto data = bytes.find ("data", 12);
    std::string chunk = "JUNK";
    // An 8-byte chunk header (id and little-endian size), followed by size zero bytes.
    chunk.append (4, '\0');
    putLittleEndian32 (chunk, 4, size);
    chunk.append (size, '\0');
    bytes.insert (data, chunk);
    // In WAV the RIFF size is at offset 4. In RF64 it is the first ds64 field, after the 12-byte
    // header and the ds64 chunk's 8-byte header, and only its low 32 bits are rewritten here.
    const size_t riffSize = container == SF_FORMAT_RF64 ? 20 : 4;
    std::uint32_t old = 0;
    std::memcpy (&old, bytes.data() + riffSize, 4);
    putLittleEndian32 (bytes, riffSize, old + (std::uint32_t) chunk.size());
    return bytes;
}

// The most a pipe may hold, as the system lets any user's pipe hold.
std::int64_t largestPipe()
{
    // Reads the Linux limit file; if it cannot be read, the result stays 0.
    std::ifstream limit ("/proc/sys/fs/pipe-max-size");
    std::int64_t bytes = 0;
    limit >> bytes;
    return bytes;
}

// Reads what a FIFO's writer still writes, through a descriptor the test
// opened on it without waiting, up to the writer's end, and closes it.
void takeTheRest (int drain)
{
    // Clears O_NONBLOCK so that read waits for data, and the loop ends when the writer closes and
    // read returns 0.
    fcntl (drain, F_SETFL, 0);
    std::vector<char> rest (65536);
    while (::read (drain, rest.data(), rest.size()) > 0)
        continue;
    close (drain);
}

// Writes first.ogg, of firstSeconds, and second.ogg, of 0.5 s, and returns
// the name of an Ogg file of three links, one after another: the first, the
// second and the first again.
std::string writeChainedOgg (const ScratchFolder& folder, int channels, double firstSeconds)
{
    const auto first = folder.path ("first.ogg");
    const auto second = folder.path ("second.ogg");
    // Both links are Vorbis tones at 48 kHz, 300 Hz and 500 Hz. Repeated calls overwrite the same
    // three files.
    EXPECT_TRUE (writeAudio (first, makeTone (channels, 48000, firstSeconds, 300.0, 0.5), SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    EXPECT_TRUE (writeAudio (second, makeTone (channels, 48000, 0.5, 500.0, 0.5), SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    const auto chained = folder.path ("chained.ogg");
    // Ogg links are plain byte concatenations, giving three logical streams one after another.
    writeBytes (chained, readBytes (first) + readBytes (second) + readBytes (first));
    return chained;
}

bool endsWith (const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0;
}

// b is indexed by a's channel and frame counts, so callers compare only after asserting equal
// frame counts.
double largestDifference (const Audio& a, const Audio& b)
{
    double largest = 0.0;
    for (size_t c = 0; c < a.channels.size(); ++c)
        for (size_t i = 0; i < a.numFrames(); ++i)
            largest = std::max (largest, (double) std::abs (a.channels[c][i] - b.channels[c][i]));
    return largest;
}
} // namespace

TEST (AudioFileReader, ReadsEveryWavEncodingAndAnyFileName)
{
    struct Case
    {
        const char* name;
        int format;
        double tolerance;          // largest sample difference
        bool wholeBlocks = false;  // ADPCM: whole blocks, so silence may follow; compared by shape
    };
    // Float and double must round-trip exactly, while 16-bit, 8-bit unsigned and A-law/µ-law get
    // looser bounds. "no-extension" and "take.audio" require that the reader does not go by the
    // file name.
    const Case cases[] = {
        { "pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0e-4 },
        { "pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.0e-6 },
        { "pcm32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1.0e-8 },
        { "unsigned8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1.0e-2 },
        { "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0 },
        { "double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0.0 },
        { "alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 3.0e-2 },
        { "ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 3.0e-2 },
        { "ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 0.0, true },
        { "ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 0.0, true },
        { "extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 1.0e-6 },
        { "no-extension", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0e-4 },
        { "take.audio", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0 },
    };
    ScratchFolder folder;
    // 2 channels at 44.1 kHz for 0.2 s, which is 8820 frames.
    const auto tone = makeTone (2, 44100, 0.2, 300.0, 0.5);
    for (const auto& c : cases)
    {
        ASSERT_TRUE (writeAudio (folder.path (c.name), tone, c.format)) << c.name;
        const auto read = readWithReader (folder.path (c.name));
        ASSERT_TRUE (read->opened) << c.name << ": " << read->error;
        EXPECT_EQ (read->reader.numChannels(), 2) << c.name;
        EXPECT_EQ (read->reader.sampleRate(), 44100.0) << c.name;
        // The reported frame count must match the frames actually read.
        EXPECT_EQ (read->reader.numFrames(), (std::int64_t) read->audio.numFrames()) << c.name;
        // A file that holds everything its header states reports no claimed length.
        EXPECT_EQ (read->reader.claimedSeconds(), 0.0) << c.name;
        if (c.wholeBlocks)
        {
            // ADPCM may pad up to a whole block, so fewer than 2048 extra frames are allowed and
            // channel 1's shape is compared by correlation.
            EXPECT_LT (read->audio.numFrames() - tone.numFrames(), 2048u) << c.name;
            EXPECT_GT (correlation (tone.channels[1], read->audio.channels[1]), 0.95) << c.name;
        }
        else
        {
            ASSERT_EQ (read->audio.numFrames(), tone.numFrames()) << c.name;
            EXPECT_LE (largestDifference (tone, read->audio), c.tolerance) << c.name;
        }
    }
}

TEST (AudioFileReader, ACutFileGivesWhatItHoldsAndWhatItsHeaderClaimed)
{
    ScratchFolder folder;
    const auto path = folder.path ("cut.wav");
    ASSERT_TRUE (writeAudio (path, makeTone (1, 48000, 10.0, 300.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    // The audio starts after "data" and its 4-byte size.
    const auto headerBytes = readBytes (path).find ("data") + 8;
    const int heldFrames = 27360;  // 0.57 s
    // Keeps 27360 frames × 2 bytes = 54720 bytes of the 960000 written for 10 s.
    ASSERT_EQ (truncate (path.c_str(), (off_t) (headerBytes + 2 * heldFrames)), 0);

    const auto read = readWithReader (path);
    ASSERT_TRUE (read->opened) << read->error;
    // numFrames reports what is held, while claimedSeconds keeps the header's 10 s.
    EXPECT_EQ (read->reader.numFrames(), heldFrames);
    EXPECT_EQ (read->audio.numFrames(), (size_t) heldFrames);
    EXPECT_NEAR (read->reader.claimedSeconds(), 10.0, 1.0e-9);
}

TEST (AudioFileReader, AnOpenLengthIsReadToTheEnd)
{
    ScratchFolder folder;
    const auto path = folder.path ("piped.wav");
    const auto tone = makeTone (2, 48000, 1.5, 300.0, 0.5);
    ASSERT_TRUE (writeAudio (path, tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    // 0xFFFFFFFF in the length fields marks an open length, so reading must go to the file's end:
    // 1.5 × 48000 = 72000 frames.
    setWavLengthFields (path, 0xffffffffu);

    const auto read = readWithReader (path);
    ASSERT_TRUE (read->opened) << read->error;
    EXPECT_EQ (read->audio.numFrames(), tone.numFrames());
    EXPECT_EQ (read->reader.claimedSeconds(), 0.0);
}

TEST (AudioFileReader, SaysWhyAFileCannotBeRead)
{
    ScratchFolder folder;
    // Plain text under a .wav name, which libsndfile cannot recognize.
    writeBytes (folder.path ("text.wav"), "this is not audio at all, only text that goes on for a while");
    ASSERT_TRUE (writeAudio (folder.path ("0Hz.wav"), makeTone (1, 48000, 0.1, 300.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    auto zeroRate = readBytes (folder.path ("0Hz.wav"));
    // Offset 24 is the fmt chunk's sample rate when fmt directly follows the 12-byte RIFF header;
    // it is set to 0.
    putLittleEndian32 (zeroRate, 24, 0);
    writeBytes (folder.path ("0Hz.wav"), zeroRate);
    // Half of the audio in a data chunk, the rest in a second one.
    auto twoChunks = readBytes (folder.path ("0Hz.wav"));
    // The copy gets back its 48000 rate, so only the split data makes it unreadable.
    putLittleEndian32 (twoChunks, 24, 48000);
    const auto dataAt = twoChunks.find ("data");
    // The first data chunk now states 4800 bytes, which is 2400 frames.
    putLittleEndian32 (twoChunks, dataAt + 4, 4800);
    // An 8-byte second data chunk header is inserted after the first chunk's 4800 audio bytes.
    twoChunks.insert (dataAt + 8 + 4800, std::string ("data\xc0\x12\0\0", 8));
    // The RIFF size is rewritten as the file size minus 8, so only the second data chunk is wrong.
    putLittleEndian32 (twoChunks, 4, (std::uint32_t) twoChunks.size() - 8);
    writeBytes (folder.path ("two.wav"), twoChunks);
    const std::string incomplete = ": not an audio file libsndfile can read (its header is incomplete or contradictory: a "
                                   "sample rate or channel count of 0, or a second data chunk)";
    struct Case
    {
        std::string path;
        std::string message;
    };
    // folder.path("") names the scratch folder itself, hence "Is a directory".
    const Case cases[] = {
        { folder.path ("missing.wav"), "cannot read " + folder.path ("missing.wav") + ": No such file or directory" },
        { folder.path (""), "cannot read " + folder.path ("") + ": Is a directory" },
        { folder.path ("text.wav"),
          "cannot read " + folder.path ("text.wav") + ": not an audio file libsndfile can read (Format not recognised)" },
        { folder.path ("0Hz.wav"), "cannot read " + folder.path ("0Hz.wav") + incomplete },
        { folder.path ("two.wav"), "cannot read " + folder.path ("two.wav") + incomplete },
    };
    for (const auto& c : cases)
    {
        AudioFileReader reader;
        std::string error;
        EXPECT_FALSE (reader.open (c.path, error)) << c.path;
        EXPECT_EQ (error, c.message);
    }
}

// Writes 0.3 s of stereo 96 kHz audio through the writer with its length given in advance. The
// file's header must match byte for byte what floatWavHeader gives for a stream of that length.
TEST (AudioFileWriter, AHeaderForAStreamIsTheHeaderOfTheFinishedFile)
{
    ScratchFolder folder;
    // 0.3 × 96000 = 28800 frames.
    const auto tone = makeTone (2, 96000, 0.3, 300.0, 0.5);
    OutputTarget target;
    std::string error;
    ASSERT_TRUE (resolveOutputTarget (folder.path ("out.wav"), target, error));
    AudioFileWriter writer;
    ASSERT_TRUE (writer.open (target, 2, 96000.0, (std::int64_t) tone.numFrames(), error));
    juce::AudioBuffer<float> block (2, (int) tone.numFrames());
    for (int c = 0; c < 2; ++c)
        block.copyFrom (c, 0, tone.channels[(size_t) c].data(), (int) tone.numFrames());
    ASSERT_TRUE (writer.write (block, block.getNumSamples(), error));
    ASSERT_TRUE (writer.finish (error)) << error;

    const auto bytes = readBytes (folder.path ("out.wav"));
    const auto header = floatWavHeader (2, 96000.0, (std::int64_t) tone.numFrames());
    ASSERT_FALSE (header.empty());
    // 28800 frames × 2 channels × 4 bytes = 230400 bytes after the header.
    EXPECT_EQ (bytes.size(), header.size() + tone.numFrames() * 2 * sizeof (float));
    EXPECT_EQ (bytes.substr (0, header.size()), std::string (header.begin(), header.end()));

    std::string log;
    // The float samples must read back unchanged, and the read log must hold neither marker text.
    EXPECT_EQ (readAudio (folder.path ("out.wav"), &log).channels, tone.channels);
    EXPECT_EQ (log.find ("should be"), std::string::npos) << log;
    EXPECT_EQ (log.find ("***"), std::string::npos) << log;
}

TEST (AudioFileReader, ADamagedOrCutCompressedFileSaysWhereDecodingStopped)
{
    struct Case
    {
        const char* name;
        int format;
        // Lambdas without captures convert to this plain function pointer.
        void (*damage) (const std::string&);
        std::int64_t announcedFrames;  // -1: not known
        const char* reason;  // empty: the decoder's own reason
    };
    // 3 s at 48 kHz announces 144000 frames; a cut Ogg has no announced length (-1).
    const Case cases[] = {
        { "damaged.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, [] (const std::string& p) { damageTheMiddle (p, 2000); },
          144000, "" },
        { "cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, cutInHalf, 144000, "" },
        // The damage starts in the page that follows the one ending at 1.17 s,
        // though the decoder goes on past it.
        { "damaged.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, [] (const std::string& p) { damageTheMiddle (p, 2000); },
          144000, "its page at 1.17 s fails its checksum: it is damaged there)" },
        { "cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, cutInHalf, -1,
          "the file ends without its end-of-stream mark: it was cut)" },
    };
    ScratchFolder folder;
    const auto tone = makeTone (2, 48000, 3.0, 300.0, 0.5);
    for (const auto& c : cases)
    {
        const auto path = folder.path (c.name);
        ASSERT_TRUE (writeAudio (path, tone, c.format)) << c.name;
        const auto whole = readWithReader (path);
        std::string error;
        ASSERT_TRUE (whole->opened) << whole->error;
        // The undamaged file must first read as whole, so any failure below comes from the damage.
        EXPECT_TRUE (whole->reader.endedWhole (error)) << c.name << ": " << error;

        c.damage (path);
        const auto read = readWithReader (path);
        ASSERT_TRUE (read->opened) << c.name << ": " << read->error;
        EXPECT_EQ (read->reader.numFrames(), c.announcedFrames) << c.name;
        EXPECT_LT (read->audio.numFrames(), tone.numFrames()) << c.name;
        EXPECT_FALSE (read->reader.endedWhole (error)) << c.name;
        // The stop time is the frames read divided by 48000, to two decimals; for example, 56160
        // frames gives "1.17".
        const auto stoppedAt = juce::String ((double) read->audio.numFrames() / 48000.0, 2).toStdString();
        // With an announced length the message adds " of the 3.00 s it announces (", and otherwise
        // only " (".
        const auto expected = "cannot read " + path + ": decoding stopped at " + stoppedAt + " s"
                              + (c.announcedFrames > 0 ? " of the 3.00 s it announces (" : " (");
        EXPECT_EQ (error.substr (0, expected.size()), expected) << c.name;
        // An empty reason leaves the decoder's own text, so only the prefix and the closing ')'
        // are checked.
        if (*c.reason != 0)
            EXPECT_EQ (error, expected + c.reason) << c.name;
        EXPECT_EQ (error.back(), ')') << error;
    }
}

TEST (AudioFileReader, AFileCutWhileItIsReadIsAnError)
{
    ScratchFolder folder;
    const auto path = folder.path ("growing.wav");
    ASSERT_TRUE (writeAudio (path, makeTone (1, 48000, 1.0, 300.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    AudioFileReader reader;
    std::string error;
    ASSERT_TRUE (reader.open (path, error)) << error;
    juce::AudioBuffer<float> block (1, 1200);
    // The first 1200 frames (0.025 s) are read before the cut.
    ASSERT_EQ (reader.read (block, 0, 1200), 1200);

    // Another program cuts the file to 0.05 s while it is read.
    ASSERT_EQ (truncate (path.c_str(), (off_t) (readBytes (path).find ("data") + 8 + 2 * 2400)), 0);
    // The cut leaves 2400 frames, so 1200 more follow the 1200 already counted.
    int frames = 1200;
    for (int got; (got = reader.read (block, 0, 1200)) > 0;)
        frames += got;
    EXPECT_EQ (frames, 2400);
    EXPECT_FALSE (reader.endedWhole (error));
    EXPECT_EQ (error, "cannot read " + path + ": decoding stopped at 0.05 s of the 1.00 s it announces (it ends before "
                                              "the frames it announces: it is damaged, or was cut while it was read)");
}

TEST (AudioFileReader, ADataChunkNamingFewerBytesThanFollowItGivesBothSizes)
{
    struct Case
    {
        std::uint32_t stated;
        std::int64_t following;
        std::int64_t frames;
    };
    ScratchFolder folder;
    const auto path = folder.path ("crashed.wav");
    // Stating 0 of 96000 bytes gives 0 frames; stating 1000 gives 500 frames with 95000 bytes
    // following; stating all 96000 gives 48000 frames with none following.
    for (const auto& c : { Case { 0, 96000, 0 }, Case { 1000, 95000, 500 }, Case { 96000, 0, 48000 } })
    {
        ASSERT_TRUE (writeAudio (path, makeTone (1, 48000, 1.0, 300.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        setWavDataSize (path, c.stated);
        const auto read = readWithReader (path);
        ASSERT_TRUE (read->opened) << read->error;
        EXPECT_EQ (read->reader.numFrames(), c.frames) << c.stated;
        // A stated size is reported only when bytes follow it; otherwise it reads 0.
        EXPECT_EQ (read->reader.statedDataBytes(), c.following > 0 ? c.stated : 0) << c.stated;
        EXPECT_EQ (read->reader.followingDataBytes(), c.following) << c.stated;
    }
}

TEST (AudioFileWriter, TheFormatHoldsAnyLengthAndNoSizeOverflows)
{
    // Stereo float takes 8 bytes a frame. 536870000 frames is 4294960000 bytes, under 2^32, so it
    // stays WAV; 536871000 frames is 4294968000 bytes, over 2^32, so it becomes RF64.
    EXPECT_EQ (outputFormatFor (2, 48000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ (outputFormatFor (2, 536870000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ (outputFormatFor (2, 536871000), SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    // An unknown length (-1) and an impossible length both take RF64.
    EXPECT_EQ (outputFormatFor (1, -1), SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    EXPECT_EQ (outputFormatFor (2, std::numeric_limits<std::int64_t>::max()), SF_FORMAT_RF64 | SF_FORMAT_FLOAT);

    // A stream's header past 4 GB is RF64's; a length no file can have gives none, at once.
    const auto header = floatWavHeader (2, 48000.0, 536871000);
    ASSERT_GT (header.size(), 4u);
    EXPECT_EQ (std::string (header.begin(), header.begin() + 4), "RF64");
    EXPECT_TRUE (floatWavHeader (2, 48000.0, -1).empty());
    EXPECT_TRUE (floatWavHeader (2, 48000.0, std::numeric_limits<std::int64_t>::max()).empty());

    ScratchFolder folder;
    OutputTarget target;
    std::string error;
    ASSERT_TRUE (resolveOutputTarget (folder.path ("out.wav"), target, error));
    AudioFileWriter writer;
    // The writer refuses an impossible length at open and leaves no file, temporary or final, in
    // the folder.
    EXPECT_FALSE (writer.open (target, 2, 48000.0, std::numeric_limits<std::int64_t>::max(), error));
    EXPECT_EQ (error, "cannot write " + folder.path ("out.wav") + ": the output would be too long for any WAV file");
    EXPECT_EQ (folder.names().size(), 0);
}

TEST (AudioFileWriter, TheTemporaryNameStaysWithinTheSystemsLimit)
{
    struct Case
    {
        std::string path;
        std::string pattern;
    };
    const std::string longName (250, 'n');
    const Case cases[] = {
        { "/tmp/take.wav", "/tmp/take.wav.kestrow-XXXXXX" },
        { "take.wav", "take.wav.kestrow-XXXXXX" },
        { "/tmp/" + longName, "/tmp/" + longName.substr (0, 240) + ".kestrow-XXXXXX" },
    };
    // The name gets ".kestrow-XXXXXX" (15 characters). Under a limit of 255 a 250-character name
    // is cut to 240 characters, so 240 + 15 = 255, while the directory part stays whole.
    for (const auto& c : cases)
        EXPECT_EQ (temporaryPattern (c.path, 255), c.pattern);
}

TEST (AudioFileReader, EveryContainerCutShortGivesWhatItHoldsAndWhatItsHeaderClaimed)
{
    ScratchFolder folder;
    const int heldFrames = 27360;  // 0.57 s of 10 s
    // Both container lists state their data size, so each can be cut and must report the size it
    // claims.
    std::vector<Container> stating (std::begin (containers), std::end (containers));
    stating.insert (stating.end(), std::begin (otherStatingContainers), std::end (otherStatingContainers));
    for (const auto& container : stating)
    {
        const auto path = folder.path (std::string ("cut.") + container.name);
        ASSERT_TRUE (writeAudio (path, makeTone (1, 48000, 10.0, 300.0, 0.5), container.format | SF_FORMAT_PCM_16));
        // The audio is the last thing in each file, so the size minus its 960000 bytes is where
        // the audio starts; adding 54720 keeps 27360 frames.
        const auto dataEnd = readBytes (path).size() - 2 * 480000;  // the data ends each file libsndfile writes here
        ASSERT_EQ (truncate (path.c_str(), (off_t) (dataEnd + 2 * heldFrames)), 0);

        const auto read = readWithReader (path);
        ASSERT_TRUE (read->opened) << container.name << ": " << read->error;
        EXPECT_EQ (read->reader.numFrames(), heldFrames) << container.name;
        EXPECT_EQ (read->audio.numFrames(), (size_t) heldFrames) << container.name;
        EXPECT_NEAR (read->reader.claimedSeconds(), 10.0, 1.0e-9) << container.name;
    }

    // An RF64 whose ds64 claims 2^62 bytes: 2^61 frames of one 16-bit channel.
    const auto path = folder.path ("claims.rf64");
    ASSERT_TRUE (writeAudio (path, makeTone (1, 48000, 1.0, 300.0, 0.5), SF_FORMAT_RF64 | SF_FORMAT_PCM_16));
    setStatedDataBytes (path, SF_FORMAT_RF64, 1ull << 62);
    const auto read = readWithReader (path);
    ASSERT_TRUE (read->opened) << read->error;
    // Only the 48000 frames held are reported, while the claim is 2^61 frames / 48000 ≈ 4.8·10^13
    // s.
    EXPECT_EQ (read->reader.numFrames(), 48000);
    EXPECT_NEAR (read->reader.claimedSeconds(), std::ldexp (1.0, 61) / 48000.0, 1.0);
}

TEST (AudioFileReader, ACutOrDamagedSdsFileGivesTheFramesOfItsWholeMessagesUpToTheDamage)
{
    // 16-bit samples take three bytes: 40 frames in each message of 127 bytes, after a header of 21.
    ScratchFolder folder;
    const auto path = folder.path ("take.sds");
    ASSERT_TRUE (writeAudio (path, makeTone (1, 48000, 1.0, 300.0, 0.5), SF_FORMAT_SDS | SF_FORMAT_PCM_16));
    const auto whole = readAudio (path);
    ASSERT_EQ (whole.numFrames(), 48000u);
    // 48000 frames / 40 per message = 1200 messages, so 21 + 1200 × 127 = 152421 bytes.
    ASSERT_EQ (readBytes (path).size(), 21u + 1200u * 127u);

    struct Case
    {
        size_t keptBytes;
        size_t damagedByte;  // 0: none
        size_t frames;
    };
    const auto original = readBytes (path);
    const size_t wholeFile = 21 + 1200 * 127;
    // A cut at a message boundary, or inside a message, keeps only the whole messages before it
    // (600 × 40 = 24000 frames). A flipped byte anywhere in message 300 stops decoding at 300 × 40
    // = 12000 frames.
    const Case cases[] = {
        { wholeFile, 0, 48000 }, { 21 + 600 * 127, 0, 24000 }, { 21 + 600 * 127 + 60, 0, 24000 }, { 21, 0, 0 },
        { wholeFile, 21 + 300 * 127 + 50, 12000 },  // a sample's byte: its message fails its checksum
        { wholeFile, 21 + 300 * 127, 12000 },       // its start: libsndfile would print a line of its own
    };
    for (const auto& c : cases)
    {
        auto bytes = original.substr (0, c.keptBytes);
        // XOR 0x01 flips the lowest bit of the byte.
        if (c.damagedByte > 0)
            bytes[c.damagedByte] = (char) (bytes[c.damagedByte] ^ 0x01);
        writeBytes (path, bytes);
        const auto what = std::to_string (c.keptBytes) + " bytes, damaged at " + std::to_string (c.damagedByte);
        const auto read = readWithReader (path);
        ASSERT_TRUE (read->opened) << what << ": " << read->error;
        EXPECT_EQ (read->reader.numFrames(), (std::int64_t) c.frames) << what;
        ASSERT_EQ (read->audio.numFrames(), c.frames) << what;
        // A cut file claims its header's 1 s; a full-length file, even a damaged one, claims
        // nothing.
        EXPECT_EQ (read->reader.claimedSeconds(), c.keptBytes < wholeFile ? 1.0 : 0.0) << what;
        // Every frame read must equal the undamaged decode exactly.
        for (size_t i = 0; i < c.frames; ++i)
            ASSERT_EQ (read->audio.channels[0][i], whole.channels[0][i]) << what << " at " << i;
        std::string error;
        // A clean cut still ends whole with an empty error. Only damage ends otherwise, stopping
        // at 12000/48000 = 0.25 s.
        EXPECT_EQ (read->reader.endedWhole (error), c.damagedByte == 0) << what;
        EXPECT_EQ (error, c.damagedByte == 0 ? std::string()
                                             : "cannot read " + path + ": decoding stopped at 0.25 s (its data message at 0.25 s "
                                                                       "is not whole or fails its checksum: it is damaged there)")
            << what;
    }
}

TEST (AudioFileReader, EveryContainersDataNamingFewerBytesThanFollowItGivesBothSizes)
{
    struct Case
    {
        int percent;
        bool silent;  // zeros after the stated data
    };
    ScratchFolder folder;
    for (const auto& container : containers)
        for (const auto& c : { Case { 70, false }, Case { 50, false }, Case { 33, false }, Case { 0, true } })
        {
            const auto path = folder.path (std::string ("crashed.") + container.name);
            auto tone = makeTone (1, 48000, 1.0, 300.0, 0.5);
            // 70 % gives 33600 frames and 33 % gives 15840, at 2 bytes each once written.
            const int statedFrames = 48000 * c.percent / 100;
            if (c.silent)
                std::fill (tone.channels[0].begin() + statedFrames, tone.channels[0].end(), 0.0f);
            ASSERT_TRUE (writeAudio (path, tone, container.format | SF_FORMAT_PCM_16));
            setStatedDataBytes (path, container.format, 2u * (std::uint32_t) statedFrames);

            const auto read = readWithReader (path);
            ASSERT_TRUE (read->opened) << read->error;
            const auto what = std::string (container.name) + " at " + std::to_string (c.percent) + " %";
            EXPECT_EQ (read->reader.numFrames(), statedFrames) << what;
            EXPECT_EQ (read->audio.numFrames(), (size_t) statedFrames) << what;
            EXPECT_EQ (read->reader.statedDataBytes(), 2 * statedFrames) << what;
            // For example, 70 % leaves 2 × 14400 = 28800 following bytes.
            EXPECT_EQ (read->reader.followingDataBytes(), 2 * (48000 - statedFrames)) << what;
        }
}

TEST (AudioFileReader, AStreamThatEndsBeforeItsHeaderPromisesIsAnError)
{
    struct Case
    {
        Container container;
        size_t keptBytes;  // of a WAV file (other containers keep as many bytes of audio); 0: the whole file
        bool openLength;
        const char* error;  // empty: the stream ended whole
    };
    // Keeping 60000 bytes of a WAV leaves 59956 audio bytes, or 29978 frames, which is 0.6245 s
    // and prints as "0.62".
    const char* cut = ": decoding stopped at 0.62 s of the 10.00 s it announces (it ends before the frames it announces: "
                      "it is damaged, or was cut while it was read)";
    std::vector<Case> cases;
    std::vector<Container> stating (std::begin (containers), std::end (containers));
    stating.insert (stating.end(), std::begin (otherStatingContainers), std::end (otherStatingContainers));
    for (const auto& container : stating)
        if (container.format != SF_FORMAT_RF64)  // refused as a stream, below
        {
            // Each container is streamed once cut at 60000 WAV-equivalent bytes and once whole.
            cases.push_back ({ container, 60000, false, cut });
            cases.push_back ({ container, 0, false, "" });
        }
    // Ten frames short: the two times would read alike, so the frames are given.
    cases.push_back ({ containers[0], 44 + 2 * 479990, false,
                       ": decoding stopped at frame 479990 of the 480000 it announces (10.00 s) (it ends before the "
                       "frames it announces: it is damaged, or was cut while it was read)" });
    // With an open length the stream's end is its length, so a cut stream ends without error.
    cases.push_back ({ containers[0], 60000, true, "" });
    cases.push_back ({ containers[3], 60000, true, "" });

    ScratchFolder folder;
    const auto fifo = folder.path ("fifo");
    // One FIFO is reused for every case.
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);
    for (const auto& c : cases)
    {
        const auto what = std::string (c.container.name) + (c.keptBytes > 0 ? " cut" : " whole") + (c.openLength ? ", open" : "");
        const auto path = folder.path (std::string ("take.") + c.container.name);
        ASSERT_TRUE (writeAudio (path, makeTone (1, 48000, 10.0, 300.0, 0.5), c.container.format | SF_FORMAT_PCM_16));
        if (c.openLength)
            setStatedDataBytes (path, c.container.format, 0xffffffffu);
        auto bytes = readBytes (path);
        constexpr size_t wavHeaderBytes = 44;
        // The audio ends each file, so the size minus its 960000 bytes is the header size of this
        // container.
        const auto headerBytes = bytes.size() - 2 * 480000;  // the audio ends each file libsndfile writes
        // Keeps as many audio bytes as a 44-byte-header WAV cut at keptBytes would.
        if (c.keptBytes > 0)
            bytes.resize (c.keptBytes - wavHeaderBytes + headerBytes);

        // Opening a FIFO for writing waits for a reader, so the producer runs on its own thread
        // while the reader opens and reads here.
        std::thread producer ([&] { writeBytes (fifo, bytes); });
        const auto read = readWithReader (fifo);
        producer.join();
        ASSERT_TRUE (read->opened) << what << ": " << read->error;
        std::string error;
        EXPECT_EQ (read->reader.endedWhole (error), *c.error == 0) << what;
        EXPECT_EQ (error, *c.error == 0 ? std::string() : "cannot read " + fifo + c.error) << what;
        // A whole stream must deliver all 480000 frames.
        if (c.keptBytes == 0)
            EXPECT_EQ (read->audio.numFrames(), 480000u) << what;
    }
}

TEST (AudioFileReader, AnRf64StreamIsRefusedAsLibsndfileReadsItOutOfStep)
{
    ScratchFolder folder;
    const auto path = folder.path ("take.rf64");
    // Small enough to fit in the pipe, so the producer is done before the reader refuses it.
    ASSERT_TRUE (writeAudio (path, makeTone (2, 48000, 0.01, 300.0, 0.5), SF_FORMAT_RF64 | SF_FORMAT_FLOAT));
    const auto fifo = folder.path ("fifo");
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);
    // The producer thread feeds the small RF64 file's bytes into the FIFO while the reader opens
    // it here.
    std::thread producer ([&] { writeBytes (fifo, readBytes (path)); });
    AudioFileReader reader;
    std::string error;
    // Open fails here, and the join follows because the producer's small write already fits in the
    // pipe.
    EXPECT_FALSE (reader.open (fifo, error));
    producer.join();
    EXPECT_EQ (error, "cannot read " + fifo + ": libsndfile reads an RF64 stream without the first 8 bytes of its audio; "
                                              "give it as a file, or stream it as WAV");
    // The same bytes given as a file must open.
    EXPECT_TRUE (readWithReader (path)->opened);
}

TEST (AudioFileReader, AStreamsHeaderIsReadPastThePipesFirst64KilobytesOrRefused)
{
    struct Case
    {
        const char* what;
        int container;
        std::uint32_t chunkBytes;
        bool cut;           // half of the audio kept
        const char* error;  // from opening, or from reading when opened
    };
    // The refusal message names the system's pipe limit read at run time.
    const auto reach = std::to_string (largestPipe());
    const std::string pastReach = ": its header goes on past its first " + reach
                                  + " bytes, all of a pipe the tool can look at before libsndfile reads it; give it as a file";
    // A 200000-byte JUNK chunk pushes the header past a default 64 KiB pipe but within the largest
    // allowed pipe. A chunk 1000 bytes past that limit must be refused.
    const Case cases[] = {
        { "a WAV cut after half", SF_FORMAT_WAV, 200000, true,
          ": decoding stopped at 5.00 s of the 10.00 s it announces (it ends before the frames it announces: it is damaged, "
          "or was cut while it was read)" },
        { "a whole WAV", SF_FORMAT_WAV, 200000, false, "" },
        { "an RF64 stream", SF_FORMAT_RF64, 200000, false,
          ": libsndfile reads an RF64 stream without the first 8 bytes of its audio; give it as a file, or stream it as WAV" },
        { "a WAV past the pipe's reach", SF_FORMAT_WAV, (std::uint32_t) largestPipe() + 1000, false, pastReach.c_str() },
    };

    ScratchFolder folder;
    const auto fifo = folder.path ("fifo");
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);
    const auto path = folder.path ("take.wav");
    for (const auto& c : cases)
    {
        ASSERT_TRUE (writeAudio (path, makeTone (1, 48000, 10.0, 300.0, 0.5), c.container | SF_FORMAT_PCM_16));
        auto bytes = withAChunkBeforeItsAudio (readBytes (path), c.container, c.chunkBytes);
        // Dropping the last 480000 bytes removes 240000 frames, leaving 5 s of the 10 s announced.
        if (c.cut)
            bytes.resize (bytes.size() - 480000);

        // A reader of the test's own keeps the producer from writing into a
        // FIFO nobody reads once the tool has refused it, and takes the rest.
        const int drain = open (fifo.c_str(), O_RDONLY | O_NONBLOCK);
        // The drain has to be open before the producer starts so that its bytes always have a
        // reader.
        ASSERT_GE (drain, 0);
        std::thread producer ([&] { writeBytes (fifo, bytes); });
        const auto read = readWithReader (fifo);
        std::string error = read->error;
        // An error from open is kept as it is; otherwise the reader's end state supplies it.
        if (read->opened)
            read->reader.endedWhole (error);
        // Draining before the join lets a producer blocked on a full pipe finish.
        takeTheRest (drain);
        producer.join();
        EXPECT_EQ (error, *c.error == 0 ? std::string() : "cannot read " + fifo + c.error) << c.what;
        if (*c.error == 0)
            EXPECT_EQ (read->audio.numFrames(), 480000u) << c.what;
    }
}

TEST (AudioFileReader, AStreamOfAFormatLibsndfileCannotReadFromAPipeIsRefused)
{
    ScratchFolder folder;
    const auto fifo = folder.path ("fifo");
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);
    // Each format is paired with the name used both in the file name and in the expected message.
    for (const auto& [format, name] : { std::pair { SF_FORMAT_FLAC, "FLAC" }, std::pair { SF_FORMAT_CAF, "CAF" },
                                        std::pair { SF_FORMAT_VOC, "VOC" }, std::pair { SF_FORMAT_SDS, "MIDI Sample Dump (SDS)" } })
    {
        // Small enough to fit in the pipe, so the producer is done before the reader refuses it.
        const auto path = folder.path (std::string ("take.") + name);
        ASSERT_TRUE (writeAudio (path, makeTone (1, 48000, 0.01, 300.0, 0.5), format | SF_FORMAT_PCM_16));
        std::thread producer ([&] { writeBytes (fifo, readBytes (path)); });
        AudioFileReader reader;
        std::string error;
        EXPECT_FALSE (reader.open (fifo, error)) << name;
        producer.join();
        EXPECT_EQ (error, "cannot read " + fifo + ": libsndfile cannot read a " + name + " stream from a pipe; give it as a file");
        // The same bytes given as a file must open, so the refusal is about the pipe only.
        EXPECT_TRUE (readWithReader (path)->opened) << name;
    }
}

TEST (AudioFileReader, AChainedOggFileIsRefusedAsLibsndfileReadsOnlyItsFirstLink)
{
    ScratchFolder folder;
    const auto first = folder.path ("first.ogg");
    // A mono first link of 0.5 s.
    const auto chained = writeChainedOgg (folder, 1, 0.5);

    const auto read = readWithReader (chained);
    EXPECT_FALSE (read->opened);
    EXPECT_EQ (read->error, "cannot read " + chained + ": it is a chained Ogg file of 3 links, one after another, of which "
                                                       "libsndfile reads only the first; give each link as a file of its own");
    const auto single = readWithReader (first);
    ASSERT_TRUE (single->opened) << single->error;
    // 0.5 s × 48000 = 24000 frames.
    EXPECT_EQ (single->audio.numFrames(), 24000u);
}

TEST (AudioFileReader, AChainedOrDamagedOggStreamIsRefusedAsTheFileIs)
{
    ScratchFolder folder;
    const auto first = folder.path ("first.ogg");
    // A stereo first link of 3 s, so a whole stream gives 144000 frames.
    const auto chained = writeChainedOgg (folder, 2, 3.0);
    const auto damaged = folder.path ("damaged.ogg");
    // The damaged case is a copy of the first link, damaged in its middle.
    writeBytes (damaged, readBytes (first));
    damageTheMiddle (damaged, 2000);

    struct Case
    {
        std::string path;
        std::string reason;  // the end of the error, as the file gives it; empty: it ends whole
    };
    const Case cases[] = {
        { first, "" },
        { chained, ": it is a chained Ogg file of 3 links, one after another, of which libsndfile reads only the first; "
                   "give each link as a file of its own" },
        { damaged, " (its page at 1.17 s fails its checksum: it is damaged there)" },
    };
    const auto fifo = folder.path ("fifo");
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);
    for (const auto& c : cases)
    {
        const auto bytes = readBytes (c.path);
        std::thread producer ([&] { writeBytes (fifo, bytes); });
        const auto read = readWithReader (fifo);
        // As a stream, even the chained and damaged cases open; their fault shows only once the
        // reader reaches the end.
        ASSERT_TRUE (read->opened) << c.path << ": " << read->error;
        std::string error;
        // readWithReader has already read to the end, so endedWhole is known before the producer
        // is joined.
        EXPECT_EQ (read->reader.endedWhole (error), c.reason.empty()) << c.path;
        producer.join();
        if (c.reason.empty())
        {
            EXPECT_EQ (read->audio.numFrames(), 144000u);
            continue;
        }
        // rfind from position 0 returning 0 is a prefix test.
        EXPECT_EQ (error.rfind ("cannot read " + fifo + ":", 0), 0u) << error;
        EXPECT_TRUE (endsWith (error, c.reason)) << error;

        // Read as a file, the same bytes must end with the same reason, whether it comes from open
        // or from endedWhole.
        const auto asFile = readWithReader (c.path);
        std::string fileError = asFile->error;
        if (asFile->opened)
            asFile->reader.endedWhole (fileError);
        EXPECT_TRUE (endsWith (fileError, c.reason)) << fileError;
    }

    // A reader that goes before the stream's end (a render that failed)
    // stops passing it on, though the stream is longer than the pipe it is
    // passed through holds; a reader of the test's own takes the rest.
    const auto longer = folder.path ("longer.ogg");
    // A 30 s stereo stream, longer than the pipe can hold.
    ASSERT_TRUE (writeAudio (longer, makeTone (2, 48000, 30.0, 300.0, 0.5), SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    const int drain = open (fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (drain, 0);
    std::thread producer ([&] { writeBytes (fifo, readBytes (longer)); });
    {
        // The reader is destroyed at the end of this scope, having read only 1000 frames.
        AudioFileReader reader;
        std::string error;
        ASSERT_TRUE (reader.open (fifo, error)) << error;
        juce::AudioBuffer<float> block (2, 1000);
        EXPECT_EQ (reader.read (block, 0, 1000), 1000);
    }
    // The drain takes whatever the producer still writes, so the join can complete.
    takeTheRest (drain);
    producer.join();
}

TEST (AudioFileReader, AStreamWhoseDataChunkNamesFewerBytesThanFollowItSaysSo)
{
    struct Case
    {
        std::uint32_t statedBytes;
        int pauseMilliseconds;  // the writer's pause after the stated bytes
    };
    ScratchFolder folder;
    const auto fifo = folder.path ("fifo");
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);
    const auto path = folder.path ("take.wav");
    // 70 % of the audio, at once and from a slow writer, and all of it.
    for (const auto& c : { Case { 67200u, 0 }, Case { 67200u, 400 }, Case { 96000u, 400 } })
    {
        ASSERT_TRUE (writeAudio (path, makeTone (1, 48000, 1.0, 300.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        // Rewrites the data chunk's size to the stated bytes.
        setWavDataSize (path, c.statedBytes);
        const auto bytes = readBytes (path);
        // The offset just past the stated audio bytes.
        const auto dataEnd = bytes.find ("data") + 8 + c.statedBytes;
        // Writes up to the stated end, flushes, pauses, and then writes the rest, so the reader
        // must look past the pause.
        std::thread producer ([&] {
            std::ofstream out (fifo, std::ios::binary);
            out << bytes.substr (0, dataEnd) << std::flush;
            std::this_thread::sleep_for (std::chrono::milliseconds (c.pauseMilliseconds));
            out << bytes.substr (dataEnd);
        });
        const auto read = readWithReader (fifo);
        ASSERT_TRUE (read->opened) << read->error;
        const auto what = std::to_string (c.statedBytes) + " after " + std::to_string (c.pauseMilliseconds) + " ms";
        // Bytes following the stated data must be noticed even after a 400 ms gap; when all 96000
        // bytes are stated, none follow.
        EXPECT_EQ (read->reader.streamGoesOnPastItsData(), c.statedBytes < 96000u) << what;
        producer.join();
        // Only the stated bytes are read as frames: 67200/2 = 33600, or 96000/2 = 48000.
        EXPECT_EQ (read->audio.numFrames(), c.statedBytes / 2) << what;
        EXPECT_EQ (read->reader.statedDataBytes(), c.statedBytes);
    }
}
