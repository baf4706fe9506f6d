// Audio files through libsndfile: reading any input with what its header claims
// and where decoding stopped, and writing the 32-bit float output, streamed or
// through a temporary file that replaces the target once the render succeeds.

#include "tools/render/AudioFile.h"

#include "tools/render/AudioContainer.h"
#include "tools/render/OggPageWalker.h"
#include "tools/render/RenderSignals.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr std::int64_t largestWavDataBytes = 0xffffffffLL - 4096;

// A frame count beyond any real file: libsndfile announces the largest count
// it can hold for a file it cannot measure. Below it, every byte count of
// the tool's outputs fits in 64 bits.
constexpr std::int64_t largestKnownFrames = std::numeric_limits<std::int64_t>::max() / 1024;

// libsndfile's own message, without its "Error : " (or "Internal error : ")
// and its trailing full stop.
std::string libraryReason (SNDFILE* file)
{
    std::string text = sf_strerror (file);
    for (const std::string errorPrefix : { "Error : ", "Internal error : " })
        if (text.rfind (errorPrefix, 0) == 0)
            text.erase (0, errorPrefix.size());
    while (! text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Why libsndfile could not open a file for reading, in the tool's words
// where libsndfile's name its own structure: it names SF_INFO when the header
// it parsed leaves no sample rate or channel count, or is contradictory (a
// second data chunk).
std::string openFailureReason()
{
    const auto reason = libraryReason (nullptr);
    if (reason == "SF_INFO struct incomplete")
        return "its header is incomplete or contradictory: a sample rate or channel count of 0, or a second data chunk";
    return reason;
}

// What libsndfile logged while it read the file's header and, later, its audio.
std::string libraryLog (SNDFILE* file)
{
    std::vector<char> log (16384);
    sf_command (file, SFC_GET_LOG_INFO, log.data(), (int) log.size());
    return log.data();
}

std::string secondsText (double seconds)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f s", seconds);
    return text;
}

// The bytes one sample takes in a fixed-width encoding; 0 for the others
// (ADPCM, GSM, ...), whose length in time needs their frame count.
int bytesPerSample (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

// The whole frames of a fixed width in the data the container states; the
// largest count when that is not known. libsndfile reads a Wave64 file's
// bytes to its end whatever its data chunk says; only the stated bytes are
// audio. For a container that counts frames (SDS), those of the file's
// whole messages: libsndfile gives the stated count, whatever it holds.
std::int64_t statedFrames (const ContainerLayout& layout, const SF_INFO& info)
{
    if (layout.statedFrames >= 0)
        return layout.heldFrames >= 0 ? layout.heldFrames : layout.statedFrames;
    const auto frameBytes = (std::int64_t) bytesPerSample (info.format) * info.channels;
    return layout.statesItsLength() && frameBytes > 0 ? layout.statedBytes / frameBytes
                                                      : std::numeric_limits<std::int64_t>::max();
}

// The frames a stream's header promises: libsndfile's count where it
// measured one, else the stated bytes in whole frames of a fixed width;
// -1 when the header leaves its length open or is not known here.
std::int64_t streamPromise (const ContainerLayout& layout, const SF_INFO& info, bool measurable)
{
    if (! layout.statesItsLength())
        return -1;
    if (measurable)
        return (std::int64_t) info.frames;
    const auto stated = statedFrames (layout, info);
    return stated < std::numeric_limits<std::int64_t>::max() ? stated : -1;
}

// The seconds a cut file's header claims: its stated frames where it counts
// frames (SDS), else the held seconds scaled by the stated bytes over the
// held ones, or, holding no bytes, the stated bytes at the encoding's
// width; 0 when that is not known.
double claimedSecondsOf (const ContainerLayout& layout, const SF_INFO& info, double heldSeconds)
{
    if (layout.statedFrames >= 0)
        return (double) layout.statedFrames / info.samplerate;
    if (layout.heldBytes > 0 && heldSeconds > 0.0)
        return heldSeconds * (double) layout.statedBytes / (double) layout.heldBytes;
    const double bytesPerSecond = (double) bytesPerSample (info.format) * info.channels * info.samplerate;
    return bytesPerSecond > 0.0 ? (double) layout.statedBytes / bytesPerSecond : 0.0;
}

// "0.05 s of the 1.00 s it announces", or by frames where the two times
// read alike ("frame 119808 of the 120000 it announces (2.50 s)").
std::string stoppedAtText (std::int64_t read, std::int64_t promised, double rate)
{
    const auto stopped = secondsText ((double) read / rate);
    if (promised < 0)
        return stopped;
    const auto announced = secondsText ((double) promised / rate);
    if (stopped != announced)
        return stopped + " of the " + announced + " it announces";
    return "frame " + std::to_string (read) + " of the " + std::to_string (promised) + " it announces (" + announced + ")";
}

// A file of a format the tool does not read the header of (VOC, ...)
// that libsndfile found shorter than its header states.
bool saysItIsTruncated (const std::string& log)
{
    return log.find ("runcated") != std::string::npos;
}

// Why an Ogg file or stream of that many links is not rendered.
std::string chainedOggMessage (const std::string& path, int links)
{
    return "cannot read " + path + ": it is a chained Ogg file of " + std::to_string (links)
           + " links, one after another, of which libsndfile reads only the first; give each link as a file of its own";
}

// An Ogg file whose last page is missing (a cut file): libsndfile reads it
// up to the cut without an error.
bool endsWithoutItsEndMark (const std::string& log)
{
    return log.find ("ended unexpectedly") != std::string::npos;
}

void interleave (const juce::AudioBuffer<float>& block, int numFrames, std::vector<float>& out)
{
    const int channels = block.getNumChannels();
    out.resize ((size_t) numFrames * (size_t) channels);
    for (int c = 0; c < channels; ++c)
    {
        const float* source = block.getReadPointer (c);
        for (int i = 0; i < numFrames; ++i)
            out[(size_t) i * (size_t) channels + (size_t) c] = source[i];
    }
}

// A header-only sink for libsndfile: keeps the first bytes written and
// counts the rest, so a finished header can be made without any file.
struct HeaderSink
{
    static constexpr sf_count_t keptBytes = 65536;
    std::vector<char> bytes;
    sf_count_t position = 0;
    sf_count_t length = 0;

    static HeaderSink& of (void* user) { return *static_cast<HeaderSink*> (user); }
    static sf_count_t fileLength (void* user) { return of (user).length; }
    static sf_count_t tell (void* user) { return of (user).position; }
    static sf_count_t read (void*, sf_count_t, void*) { return 0; }

    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& sink = of (user);
        const sf_count_t base = whence == SEEK_CUR ? sink.position : whence == SEEK_END ? sink.length : 0;
        sink.position = std::max<sf_count_t> (0, base + offset);
        return sink.position;
    }

    static sf_count_t write (const void* data, sf_count_t count, void* user)
    {
        auto& sink = of (user);
        const sf_count_t end = std::min (keptBytes, sink.position + count);
        if (sink.position < end)
        {
            if ((sf_count_t) sink.bytes.size() < end)
                sink.bytes.resize ((size_t) end);
            std::memcpy (sink.bytes.data() + sink.position, data, (size_t) (end - sink.position));
        }
        sink.position += count;
        sink.length = std::max (sink.length, sink.position);
        return count;
    }
};

SF_INFO outputInfo (int numChannels, double sampleRate, std::int64_t frames)
{
    SF_INFO info {};
    info.channels = numChannels;
    info.samplerate = (int) std::lround (sampleRate);
    info.format = outputFormatFor (numChannels, frames);
    return info;
}

bool isLongerThanAnyOutput (std::int64_t frames)
{
    return frames > largestKnownFrames;
}

// Headers without a PEAK chunk, so a file and a stream of the same audio hold the same bytes.
void leaveOutPeakChunk (SNDFILE* file)
{
    sf_command (file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

} // namespace

void SoundFileCloser::operator() (SNDFILE* file) const
{
    sf_close (file);
}

//==============================================================================
bool AudioFileReader::open (const std::string& path, std::string& error)
{
    struct stat status {};
    if (stat (path.c_str(), &status) != 0)
    {
        error = "cannot read " + path + ": " + systemReason (errno);
        return false;
    }
    if (S_ISDIR (status.st_mode))
    {
        error = "cannot read " + path + ": " + systemReason (EISDIR);
        return false;
    }
    const int descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
        error = "cannot read " + path + ": " + systemReason (errno);
        return false;
    }

    // The container is read before libsndfile reads it: a pipe's first
    // bytes are only looked at, not taken.
    const auto layout = S_ISFIFO (status.st_mode) ? containerLayoutOfPipe (descriptor) : containerLayoutOfFile (descriptor);
    if (! layout.unreadableOnAPipe.empty())
    {
        close (descriptor);
        error = "cannot read " + path + ": libsndfile cannot read a " + layout.unreadableOnAPipe
                + " stream from a pipe; give it as a file";
        return false;
    }
    if (layout.headerPastReach > 0)
    {
        close (descriptor);
        error = "cannot read " + path + ": its header goes on past its first " + std::to_string (layout.headerPastReach)
                + " bytes, all of a pipe the tool can look at before libsndfile reads it; give it as a file";
        return false;
    }
    if (S_ISFIFO (status.st_mode) && layout.isRf64)
    {
        close (descriptor);
        error = "cannot read " + path + ": libsndfile reads an RF64 stream without the first 8 bytes of its audio; "
                "give it as a file, or stream it as WAV";
        return false;
    }
    SF_INFO info {};
    const bool stream = S_ISFIFO (status.st_mode);
    streamDescriptor = stream && layout.statesItsLength() ? descriptor : -1;
    const int readFrom = stream && layout.startsAnOggPage ? oggRelay.start (descriptor) : descriptor;
    if (readFrom < 0)
    {
        error = "cannot read " + path + ": " + systemReason (errno) + " (making the pipe its Ogg pages are walked through)";
        return false;
    }
    file.reset (sf_open_fd (readFrom, SFM_READ, &info, SF_TRUE));
    if (file == nullptr)
    {
        error = "cannot read " + path + ": not an audio file libsndfile can read (" + openFailureReason() + ")";
        return false;
    }

    // A file's pages are walked now; a stream's as libsndfile reads them.
    const auto ogg = stream ? OggWalk {} : walkOggFile (descriptor);
    if (ogg.links > 1)
    {
        error = chainedOggMessage (path, ogg.links);
        file.reset();
        return false;
    }

    filePath = path;
    channels = info.channels;
    rate = info.samplerate;
    takeOggWalk (ogg);
    if (layout.damagedAtFrame >= 0 && rate > 0.0)
        damage = "its data message at " + secondsText ((double) layout.damagedAtFrame / rate)
                 + " is not whole or fails its checksum: it is damaged there";
    const bool measurable = info.frames >= 0 && ! isLongerThanAnyOutput (info.frames);
    frames = info.seekable && measurable ? std::min ((std::int64_t) info.frames, statedFrames (layout, info)) : -1;
    promisedFrames = info.seekable ? frames : streamPromise (layout, info, measurable);
    if (layout.isCut() && frames >= 0 && rate > 0.0)
        claimed = claimedSecondsOf (layout, info, (double) frames / rate);
    truncatedAsLibraryFound = info.seekable && ! layout.known && saysItIsTruncated (libraryLog (file.get()));
    if (layout.unclaimedBytes > 0)
        followingData = layout.unclaimedBytes;
    if (layout.unclaimedBytes > 0 || streamDescriptor >= 0)
        statedData = layout.statedBytes;
    return true;
}

int AudioFileReader::read (juce::AudioBuffer<float>& block, int firstChannel, int numFrames)
{
    interleaved.resize ((size_t) numFrames * (size_t) channels);
    const auto wanted = promisedFrames >= 0 ? std::clamp<std::int64_t> (promisedFrames - framesRead, 0, numFrames) : numFrames;
    const auto got = wanted > 0 ? (int) sf_readf_float (file.get(), interleaved.data(), wanted) : 0;
    const int count = std::max (0, got);
    framesRead += count;
    if (count < numFrames && oggRelay.isRunning())
        takeOggWalk (oggRelay.finish());
    if (count < numFrames && decodingError.empty() && sf_error (file.get()) != SF_ERR_NO_ERROR)
        decodingError = libraryReason (file.get());

    for (int c = 0; c < channels; ++c)
    {
        float* destination = block.getWritePointer (firstChannel + c);
        for (int i = 0; i < count; ++i)
            destination[i] = interleaved[(size_t) i * (size_t) channels + (size_t) c];
        std::fill (destination + count, destination + numFrames, 0.0f);
    }
    return count;
}

bool AudioFileReader::streamGoesOnPastItsData()
{
    // The first bytes after the data are waited for however slowly they
    // come, up to the stream's end, where its writer closes it.
    constexpr size_t chunkNameBytes = 4;
    if (streamDescriptor < 0 || promisedFrames < 0 || framesRead < promisedFrames)
        return false;
    std::array<unsigned char, chunkNameBytes> next {};
    size_t got = 0;
    while (got < next.size())
    {
        const auto count = ::read (streamDescriptor, next.data() + got, next.size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        got += (size_t) count;
    }
    const bool startsAChunk = got == chunkNameBytes
                              && std::all_of (next.begin(), next.end(), [] (unsigned char c) { return c >= 0x20 && c <= 0x7e; });
    return got > 0 && ! startsAChunk;
}

void AudioFileReader::takeOggWalk (const OggWalk& walk)
{
    oggLinks = walk.links;
    if (walk.damagedAfterFrame >= 0 && rate > 0.0)
        damage = "its page at " + secondsText ((double) walk.damagedAfterFrame / rate) + " fails its checksum: it is damaged there";
}

bool AudioFileReader::endedWhole (std::string& error) const
{
    if (oggLinks > 1)
    {
        error = chainedOggMessage (filePath, oggLinks);
        return false;
    }
    const bool endedEarly = promisedFrames >= 0 && framesRead < promisedFrames;
    const bool cut = endsWithoutItsEndMark (libraryLog (file.get()));
    if (decodingError.empty() && ! endedEarly && ! cut && damage.empty())
        return true;

    const std::string reason = ! damage.empty() ? damage
                               : ! decodingError.empty() ? decodingError
                               : cut ? "the file ends without its end-of-stream mark: it was cut"
                                     : "it ends before the frames it announces: it is damaged, or was cut while it was read";
    error = "cannot read " + filePath + ": decoding stopped at "
            + stoppedAtText (framesRead, endedEarly ? promisedFrames : -1, rate) + " (" + reason + ")";
    return false;
}

//==============================================================================
int outputFormatFor (int numChannels, std::int64_t frames)
{
    const auto bytesPerFrame = (std::int64_t) numChannels * (std::int64_t) sizeof (float);
    const bool fitsWav = frames >= 0 && frames <= largestWavDataBytes / bytesPerFrame;
    return (fitsWav ? SF_FORMAT_WAV : SF_FORMAT_RF64) | SF_FORMAT_FLOAT;
}

std::vector<char> floatWavHeader (int numChannels, double sampleRate, std::int64_t frames)
{
    if (frames < 0 || isLongerThanAnyOutput (frames))
        return {};
    HeaderSink sink;
    SF_VIRTUAL_IO io { HeaderSink::fileLength, HeaderSink::seek, HeaderSink::read, HeaderSink::write, HeaderSink::tell };
    auto info = outputInfo (numChannels, sampleRate, frames);
    SoundFileHandle file (sf_open_virtual (&io, SFM_WRITE, &info, &sink));
    if (file == nullptr)
        return {};
    leaveOutPeakChunk (file.get());

    constexpr int chunkFrames = 8192;
    const std::vector<float> silence ((size_t) chunkFrames * (size_t) numChannels, 0.0f);
    for (std::int64_t done = 0; done < frames;)
    {
        const auto n = std::min<std::int64_t> (chunkFrames, frames - done);
        done += sf_writef_float (file.get(), silence.data(), n);
    }
    file.reset();

    const auto headerBytes = sink.length - (sf_count_t) frames * numChannels * (sf_count_t) sizeof (float);
    if (headerBytes <= 0 || headerBytes > (sf_count_t) sink.bytes.size())
        return {};
    sink.bytes.resize ((size_t) headerBytes);
    return sink.bytes;
}

AudioFileWriter::~AudioFileWriter()
{
    file.reset();
    if (ownsStreamDescriptor)
        close (streamDescriptor);
}

bool AudioFileWriter::open (const OutputTarget& where, int numChannels, double sampleRate, std::int64_t frames,
                            std::string& error)
{
    target = where;
    channels = numChannels;
    rate = sampleRate;
    expectedFrames = frames;

    if (isLongerThanAnyOutput (frames))
    {
        error = "cannot write " + target.path + ": the output would be too long for any WAV file";
        return false;
    }
    auto info = outputInfo (numChannels, sampleRate, frames);
    if (sf_format_check (&info) == 0)
    {
        error = "cannot write a WAV file at " + std::to_string (sampleRate) + " Hz";
        return false;
    }
    return target.isStream() ? openStream (error) : openReplacement (error);
}

bool AudioFileWriter::openReplacement (std::string& error)
{
    if (! replacement.create (target.path, error))
        return false;
    auto info = outputInfo (channels, rate, expectedFrames);
    file.reset (sf_open_fd (replacement.descriptor(), SFM_WRITE, &info, SF_FALSE));
    if (file == nullptr)
    {
        error = "cannot write " + target.path + ": " + libraryReason (nullptr);
        replacement.discard();
        return false;
    }
    leaveOutPeakChunk (file.get());
    if (expectedFrames < 0)
        sf_command (file.get(), SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    return true;
}

bool AudioFileWriter::openStream (std::string& error)
{
    if (target.kind == OutputTarget::Kind::openDescriptor)
        streamDescriptor = target.descriptor;
    else
    {
        streamDescriptor = ::open (target.path.c_str(), O_WRONLY | O_CLOEXEC);
        if (streamDescriptor < 0)
        {
            error = "cannot write " + target.path + ": " + systemReason (errno);
            return false;
        }
        ownsStreamDescriptor = true;
    }

    const auto header = floatWavHeader (channels, rate, expectedFrames);
    if (header.empty())
    {
        error = "cannot make a WAV header for " + target.path;
        return false;
    }
    RenderSignals::setOutcome ("the stream " + target.path + " got part of the render");
    return writeStreamBytes (header.data(), header.size(), error);
}

bool AudioFileWriter::writeStreamBytes (const void* data, size_t size, std::string& error)
{
    const char* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::write (streamDescriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            error = "cannot write " + target.path + ": " + systemReason (written < 0 ? errno : EIO);
            return false;
        }
        bytes += written;
        size -= (size_t) written;
    }
    return true;
}

bool AudioFileWriter::write (const juce::AudioBuffer<float>& block, int numFrames, std::string& error)
{
    interleave (block, numFrames, interleaved);
    writtenFrames += numFrames;

    if (target.isStream())
        return writeStreamBytes (interleaved.data(), interleaved.size() * sizeof (float), error);

    errno = 0;
    if (sf_writef_float (file.get(), interleaved.data(), numFrames) != numFrames)
    {
        const int reason = errno;
        error = "cannot write " + target.path + ": " + (reason != 0 ? systemReason (reason) : libraryReason (file.get()));
        return false;
    }
    return true;
}

bool AudioFileWriter::finish (std::string& error, const std::function<void (const std::string&)>& say)
{
    if (target.isStream())
    {
        if (writtenFrames != expectedFrames)
        {
            error = "the stream " + target.path + " got " + std::to_string (writtenFrames) + " frames where its header says "
                    + std::to_string (expectedFrames);
            return false;
        }
        RenderSignals::setOutcome ("the stream " + target.path + " got the whole render");
        return true;
    }
    return closeReplacement (error) && replacement.finish (say, error);
}

bool AudioFileWriter::closeReplacement (std::string& error)
{
    // The header is written and checked before the file is closed: closing
    // writes it again, over the same bytes, but reports no failure.
    errno = 0;
    sf_command (file.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    const int written = sf_error (file.get());
    const int writtenReason = errno;
    const int closed = sf_close (file.release());
    if (written == SF_ERR_NO_ERROR && closed == 0)
        return true;
    error = "cannot write " + target.path + ": "
            + (writtenReason != 0 ? systemReason (writtenReason) : sf_error_number (written != 0 ? written : closed))
            + "; it was left as it was";
    replacement.discard();
    return false;
}
