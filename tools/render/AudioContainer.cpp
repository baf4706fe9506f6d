// The containers' own headers and chunks read for where their audio data
// starts, the size they state for it, and how that meets the file's size.

#include "tools/render/AudioContainer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr std::uint32_t openLength = 0xffffffffu;
constexpr int mostChunks = 4096;  // a header walk gives up after this many chunks

// A stated size beyond this is read as this: no position or sum then overflows.
constexpr std::int64_t largestStatedBytes = INT64_MAX / 4 * 3;

std::int64_t statedSize (std::uint64_t size)
{
    return size > (std::uint64_t) largestStatedBytes ? largestStatedBytes : (std::int64_t) size;
}

// The bytes of a matrix of rows x columns samples of sampleBytes each (its
// dimensions of 32 bits each), as statedSize reads them.
std::int64_t statedMatrixSize (std::uint64_t rows, std::uint64_t columns, int sampleBytes)
{
    const auto samples = rows * columns;
    return samples > (std::uint64_t) largestStatedBytes / (std::uint64_t) sampleBytes
               ? largestStatedBytes
               : (std::int64_t) (samples * (std::uint64_t) sampleBytes);
}

// The bytes of one container, read at offsets, numbers in its byte order.
class Bytes
{
public:
    Bytes (const ByteSource& from, std::int64_t size, bool bigEndian) : source (from), fileSize (size), big (bigEndian) {}

    bool read (std::int64_t at, void* into, std::int64_t count) const
    {
        return at >= 0 && (fileSize < 0 || at + count <= fileSize) && source (at, into, count) == count;
    }

    bool id (std::int64_t at, const char* expected, std::int64_t length = 4) const
    {
        std::array<char, 16> found {};
        return read (at, found.data(), length) && std::memcmp (found.data(), expected, (size_t) length) == 0;
    }

    // A chunk's four-letter name: printable ASCII, as every chunk name is.
    bool isChunkName (std::int64_t at) const
    {
        std::array<unsigned char, 4> name {};
        if (! read (at, name.data(), 4))
            return false;
        for (auto c : name)
            if (c < 0x20 || c > 0x7e)
                return false;
        return true;
    }

    bool number (std::int64_t at, int width, std::uint64_t& value) const
    {
        std::array<unsigned char, 8> raw {};
        if (! read (at, raw.data(), width))
            return false;
        value = 0;
        for (int i = 0; i < width; ++i)
            value |= (std::uint64_t) raw[(size_t) (big ? width - 1 - i : i)] << (8 * i);
        return true;
    }

    std::int64_t size() const { return fileSize; }

private:
    const ByteSource& source;
    std::int64_t fileSize;
    bool big;
};

// A chunk's header: where it starts, its name's place, its body's size.
struct ChunkFormat
{
    int nameLength;     // 4, or 16 for Wave64's GUIDs
    int headerLength;   // name and size
    int sizeWidth;      // 4 or 8 bytes
    bool sizeCountsHeader;  // Wave64 counts the header in the size
    int alignment;      // 2, or 8 for Wave64
};

constexpr ChunkFormat riffChunks { 4, 8, 4, false, 2 };
constexpr ChunkFormat wave64Chunks { 16, 24, 8, true, 8 };

std::int64_t aligned (std::int64_t position, int alignment)
{
    return (position + alignment - 1) / alignment * alignment;
}

// The body size of the chunk at position; false when its header is cut.
bool bodySize (const Bytes& bytes, const ChunkFormat& format, std::int64_t position, std::uint64_t& size)
{
    if (! bytes.number (position + format.nameLength, format.sizeWidth, size))
        return false;
    if (format.sizeCountsHeader)
    {
        if (size < (std::uint64_t) format.headerLength)
            return false;
        size -= (std::uint64_t) format.headerLength;
    }
    return true;
}

// Whether a whole chunk starts at position: a name and a size that ends
// within the file.
bool startsAChunk (const Bytes& bytes, const ChunkFormat& format, std::int64_t position)
{
    std::uint64_t size = 0;
    return bytes.isChunkName (position) && bodySize (bytes, format, position, size)
           && size <= (std::uint64_t) (bytes.size() - position - format.headerLength);
}

// Fills in what the file's size says of the data: the bytes held, and the
// bytes after the stated data that start no chunk.
void measureAgainstTheFile (const Bytes& bytes, const ChunkFormat* chunks, ContainerLayout& layout)
{
    if (bytes.size() < 0)
        return;
    layout.heldBytes = std::max<std::int64_t> (0, bytes.size() - layout.dataOffset);
    if (layout.statedBytes < 0 || layout.statedBytes > layout.heldBytes)
        return;
    // The next chunk starts at the aligned position, or right at the end
    // where a writer left out the pad byte.
    const auto end = layout.dataOffset + layout.statedBytes;
    const auto next = chunks != nullptr ? aligned (end, chunks->alignment) : end;
    const auto after = bytes.size() - next;
    const int smallest = chunks != nullptr ? chunks->headerLength : 1;
    const bool chunkFollows = chunks != nullptr && (startsAChunk (bytes, *chunks, next) || startsAChunk (bytes, *chunks, end));
    if (after >= smallest && ! chunkFollows)
        layout.unclaimedBytes = bytes.size() - end;
}

// Walks the chunks from first to the data chunk; dataSize64 stands in for a
// 32-bit size of 0xFFFFFFFF (RF64's ds64), -1 when there is none.
ContainerLayout findData (const Bytes& bytes, const ChunkFormat& format, std::int64_t first, const char* dataName,
                          std::int64_t dataSize64)
{
    ContainerLayout layout;
    std::int64_t position = first;
    for (int chunk = 0; chunk < mostChunks; ++chunk)
    {
        std::uint64_t size = 0;
        if (! bodySize (bytes, format, position, size))
            return {};
        if (bytes.id (position, dataName, format.nameLength))
        {
            layout.known = true;
            layout.dataOffset = position + format.headerLength;
            if (format.sizeWidth == 4 && size == openLength)
                layout.statedBytes = dataSize64;
            else
                layout.statedBytes = statedSize (size);
            measureAgainstTheFile (bytes, &format, layout);
            return layout;
        }
        if (size > (std::uint64_t) INT64_MAX / 4)
            return {};
        position = aligned (position + format.headerLength + (std::int64_t) size, format.alignment);
    }
    return {};
}

ContainerLayout readRiff (const ByteSource& source, std::int64_t fileSize)
{
    const Bytes little (source, fileSize, false);
    const Bytes big (source, fileSize, true);
    if (! little.id (8, "WAVE"))
        return {};
    if (little.id (0, "RIFF"))
        return findData (little, riffChunks, 12, "data", -1);
    if (little.id (0, "RIFX"))
        return findData (big, riffChunks, 12, "data", -1);
    std::uint64_t dataSize64 = 0;
    if (! (little.id (0, "RF64") || little.id (0, "BW64")) || ! little.id (12, "ds64") || ! little.number (28, 8, dataSize64))
        return {};
    auto layout = findData (little, riffChunks, 12, "data", statedSize (dataSize64));
    layout.isRf64 = layout.known;
    return layout;
}

ContainerLayout readWave64 (const ByteSource& source, std::int64_t fileSize)
{
    static const char riff[] = "riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\x00\x00";
    static const char wave[] = "wave\xf3\xac\xd3\x11\x8c\xd1\x00\xc0\x4f\x8e\xdb\x8a";
    static const char data[] = "data\xf3\xac\xd3\x11\x8c\xd1\x00\xc0\x4f\x8e\xdb\x8a";
    const Bytes little (source, fileSize, false);
    if (! little.id (0, riff, 16) || ! little.id (24, wave, 16))
        return {};
    return findData (little, wave64Chunks, 40, data, -1);
}

// AIFF's sound data chunk starts with its own offset and block size.
ContainerLayout readAiff (const ByteSource& source, std::int64_t fileSize)
{
    const Bytes big (source, fileSize, true);
    if (! big.id (0, "FORM") || ! (big.id (8, "AIFF") || big.id (8, "AIFC")))
        return {};
    auto layout = findData (big, riffChunks, 12, "SSND", -1);
    std::uint64_t offset = 0;
    if (! layout.known || ! big.number (layout.dataOffset, 4, offset))
        return {};
    const auto skipped = 8 + (std::int64_t) offset;
    layout.dataOffset += skipped;
    layout.statedBytes = layout.statedBytes < 0 ? -1 : std::max<std::int64_t> (0, layout.statedBytes - skipped);
    layout.unclaimedBytes = 0;
    measureAgainstTheFile (big, &riffChunks, layout);
    return layout;
}

// Sun AU: a fixed header naming the data's offset and size; nothing follows the data.
ContainerLayout readAu (const ByteSource& source, std::int64_t fileSize)
{
    const Bytes big (source, fileSize, true);
    const Bytes little (source, fileSize, false);
    const Bytes* bytes = big.id (0, ".snd") ? &big : little.id (0, "dns.") ? &little : nullptr;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    if (bytes == nullptr || ! bytes->number (4, 4, offset) || ! bytes->number (8, 4, size) || offset < 24)
        return {};
    ContainerLayout layout;
    layout.known = true;
    layout.dataOffset = (std::int64_t) offset;
    layout.statedBytes = size == openLength ? -1 : (std::int64_t) size;
    measureAgainstTheFile (*bytes, nullptr, layout);
    return layout;
}
// Amiga IFF 8SVX and 16SV: big-endian chunks after "FORM", the audio in BODY.
ContainerLayout readSvx (const ByteSource& source, std::int64_t fileSize)
{
    const Bytes big (source, fileSize, true);
    if (! big.id (0, "FORM") || ! (big.id (8, "8SVX") || big.id (8, "16SV")))
        return {};
    return findData (big, riffChunks, 12, "BODY", -1);
}

// Audio Visual Research: a fixed header of 128 bytes naming the channels
// (mono 0, stereo -1), the bits of a sample and the frames.
ContainerLayout readAvr (const ByteSource& source, std::int64_t fileSize)
{
    constexpr std::int64_t headerBytes = 128;
    const Bytes big (source, fileSize, true);
    std::uint64_t stereo = 0;
    std::uint64_t bits = 0;
    std::uint64_t frames = 0;
    if (! big.id (0, "2BIT") || ! big.number (12, 2, stereo) || ! big.number (14, 2, bits) || ! big.number (26, 4, frames)
        || bits % 8 != 0)
        return {};
    ContainerLayout layout;
    layout.known = true;
    layout.dataOffset = headerBytes;
    layout.statedBytes = statedSize (frames * ((stereo & 1) + 1) * (bits / 8));
    measureAgainstTheFile (big, nullptr, layout);
    return layout;
}

// NIST SPHERE: a text header ("NIST_1A", its length, then "name -i value"
// lines up to "end_head") naming the frames, channels and bytes of a sample.
ContainerLayout readNist (const ByteSource& source, std::int64_t fileSize)
{
    constexpr std::int64_t longestHeader = 65536;
    const Bytes bytes (source, fileSize, false);
    std::array<char, 16> start {};
    if (! bytes.id (0, "NIST_1A\n", 8) || ! bytes.read (8, start.data(), 8))
        return {};
    const auto headerBytes = std::atoll (std::string (start.data(), 8).c_str());
    std::string header ((size_t) std::clamp<std::int64_t> (headerBytes, 0, longestHeader), '\0');
    if (headerBytes <= 16 || headerBytes > longestHeader || ! bytes.read (0, header.data(), headerBytes)
        || header.find ("end_head") == std::string::npos)
        return {};
    const auto field = [&header] (const std::string& name) {
        const auto at = header.find ("\n" + name + " -i ");
        return at == std::string::npos ? -1LL : std::atoll (header.c_str() + at + name.size() + 5);
    };
    const auto frames = field ("sample_count");
    const auto channels = field ("channel_count");
    const auto sampleBytes = field ("sample_n_bytes");
    if (frames < 0 || channels <= 0 || sampleBytes <= 0)
        return {};
    ContainerLayout layout;
    layout.known = true;
    layout.dataOffset = headerBytes;
    layout.statedBytes = statedSize ((std::uint64_t) frames * (std::uint64_t) channels * (std::uint64_t) sampleBytes);
    measureAgainstTheFile (bytes, nullptr, layout);
    return layout;
}

// The bytes of one sample in a MATLAB 4 matrix of type code P (its
// "MOPT" code's tens digit: double, float, 32- or 16-bit integer, the types
// libsndfile reads); 0 for the others.
int mat4SampleBytes (std::uint64_t code)
{
    constexpr std::array<int, 4> widths { 8, 4, 4, 2 };
    return code % 10 == 0 && code / 10 < widths.size() ? widths[code / 10] : 0;
}

// MATLAB 4 (GNU Octave): a 1 x 1 matrix holding the sample rate, then the
// audio's matrix of channels x frames, each a header (type code, rows,
// columns, imaginary flag, name length) and its name; the byte order is
// the first type code's.
ContainerLayout readMat4 (const ByteSource& source, std::int64_t fileSize)
{
    const Bytes big (source, fileSize, true);
    const Bytes little (source, fileSize, false);
    const Bytes* bytes = big.id (0, "\0\0\x03\xe8\0\0\0\x01\0\0\0\x01", 12) ? &big
                         : little.id (0, "\0\0\0\0\x01\0\0\0\x01\0\0\0", 12) ? &little
                                                                                 : nullptr;
    constexpr std::uint64_t longestName = 63;
    const std::uint64_t byteOrderCode = bytes == &big ? 1000 : 0;
    std::uint64_t rateName = 0, code = 0, channels = 0, frames = 0, audioName = 0;
    if (bytes == nullptr || ! bytes->number (16, 4, rateName) || rateName > longestName)
        return {};
    const auto audio = 28 + (std::int64_t) rateName;
    if (! bytes->number (audio, 4, code) || code < byteOrderCode || mat4SampleBytes (code - byteOrderCode) == 0
        || ! bytes->number (audio + 4, 4, channels) || ! bytes->number (audio + 8, 4, frames)
        || ! bytes->number (audio + 16, 4, audioName) || audioName > longestName || channels == 0)
        return {};
    ContainerLayout layout;
    layout.known = true;
    layout.dataOffset = audio + 20 + (std::int64_t) audioName;
    layout.statedBytes = statedMatrixSize (channels, frames, mat4SampleBytes (code - byteOrderCode));
    measureAgainstTheFile (*bytes, nullptr, layout);
    return layout;
}

// The elements of a MATLAB 5 file: a type and a size of 4 bytes each; a
// small element keeps its size in the type's upper half and its data in
// the size's place.
namespace mat5
{
constexpr std::uint64_t schar = 1, int32 = 5, uint32 = 6, doubleType = 9, matrix = 14;
constexpr std::uint64_t compressedUshort = 0x00020004, compressedUint = 0x00040006;

// The bytes of one sample of an audio matrix's element type; 0 for the
// types libsndfile does not read.
int sampleBytes (std::uint64_t type)
{
    switch (type)
    {
        case 2: return 1;   // unsigned 8-bit
        case 3: return 2;   // 16-bit
        case 5: case 7: return 4;  // 32-bit, float
        case 9: return 8;   // double
        default: return 0;
    }
}

// A matrix's header from at: its flags, its dimensions (rows and columns)
// and its name; at is left at the element after the name. False when it is
// not one.
bool readMatrixHeader (const Bytes& bytes, std::int64_t& at, std::uint64_t& rows, std::uint64_t& columns)
{
    constexpr std::uint64_t longestName = 31;
    std::uint64_t type = 0, nameType = 0, nameBytes = 0;
    if (! bytes.number (at, 4, type) || type != matrix || ! bytes.number (at + 8, 4, type) || type != uint32
        || ! bytes.number (at + 24, 4, type) || type != int32 || ! bytes.number (at + 32, 4, rows)
        || ! bytes.number (at + 36, 4, columns) || ! bytes.number (at + 40, 4, nameType))
        return false;
    if (nameType == schar && bytes.number (at + 44, 4, nameBytes) && nameBytes <= longestName)
        at += 48 + (std::int64_t) aligned ((std::int64_t) nameBytes, 8);
    else if ((nameType & 0xffffu) == schar && nameType >> 16 <= 4)
        at += 48;
    else
        return false;
    return true;
}
} // namespace mat5

// MATLAB 5: a text header of 128 bytes whose last two name the byte order
// ("IM" little-endian, "MI" big-endian), a 1 x 1 matrix holding the sample
// rate, then the audio's matrix of channels x frames, its samples after
// their element's type and size (an audio matrix alone comes first).
ContainerLayout readMat5 (const ByteSource& source, std::int64_t fileSize)
{
    const Bytes big (source, fileSize, true);
    const Bytes little (source, fileSize, false);
    const Bytes* bytes = ! big.id (0, "MATLAB 5", 8) ? nullptr : big.id (126, "MI", 2) ? &big : big.id (126, "IM", 2) ? &little : nullptr;
    std::int64_t at = 128;
    std::uint64_t rows = 0, columns = 0, type = 0;
    if (bytes == nullptr || ! mat5::readMatrixHeader (*bytes, at, rows, columns) || ! bytes->number (at, 4, type))
        return {};
    if (rows == 1 && columns == 1)
    {
        if (type != mat5::doubleType && type != mat5::compressedUshort && type != mat5::compressedUint)
            return {};
        at += type == mat5::doubleType ? 16 : 8;
        if (! mat5::readMatrixHeader (*bytes, at, rows, columns) || ! bytes->number (at, 4, type))
            return {};
    }
    if (mat5::sampleBytes (type) == 0 || rows == 0)
        return {};
    ContainerLayout layout;
    layout.known = true;
    layout.dataOffset = at + 8;
    layout.statedBytes = statedMatrixSize (rows, columns, mat5::sampleBytes (type));
    measureAgainstTheFile (*bytes, nullptr, layout);
    return layout;
}

// The first of count SDS data messages from first on that is not whole (F0
// 7E, channel, 02, its number, 120 bytes of samples, its checksum, F7) or
// whose checksum (the exclusive or of the bytes from 7E to the last sample,
// in 7 bits) fails; -1 for none.
std::int64_t firstDamagedSdsMessage (const Bytes& bytes, std::int64_t first, std::int64_t count)
{
    constexpr size_t messageBytes = 127;
    constexpr size_t checksumAt = messageBytes - 2;
    constexpr std::int64_t messagesPerRead = 32;
    std::vector<unsigned char> messages (messageBytes * messagesPerRead);
    for (std::int64_t done = 0; done < count; done += messagesPerRead)
    {
        const auto reading = std::min (messagesPerRead, count - done);
        if (! bytes.read (first + done * (std::int64_t) messageBytes, messages.data(), reading * (std::int64_t) messageBytes))
            return done;
        for (std::int64_t m = 0; m < reading; ++m)
        {
            const unsigned char* message = messages.data() + m * (std::int64_t) messageBytes;
            unsigned char checksum = 0;
            for (size_t i = 1; i < checksumAt; ++i)
                checksum ^= message[i];
            if (message[0] != 0xf0 || message[1] != 0x7e || message[3] != 0x02 || message[messageBytes - 1] != 0xf7
                || (checksum & 0x7f) != message[checksumAt])
                return done + m;
        }
    }
    return -1;
}

// MIDI Sample Dump Standard: a dump header of 21 bytes (F0 7E, channel, 01,
// sample number, bits of a sample, sample period, the frames in 7-bit
// bytes, ...), then data messages of 127 bytes, each with 120 bytes of
// samples packed in 7-bit bytes, the last one padded.
ContainerLayout readSds (const ByteSource& source, std::int64_t fileSize)
{
    constexpr std::int64_t headerBytes = 21;
    constexpr std::int64_t messageBytes = 127;
    constexpr std::int64_t sampleBytesPerMessage = 120;
    const Bytes little (source, fileSize, false);
    std::array<unsigned char, 4> start {};
    std::uint64_t bits = 0;
    std::uint64_t packedFrames = 0;
    if (! little.read (0, start.data(), 4) || start[0] != 0xf0 || start[1] != 0x7e || start[2] >= 0x80 || start[3] != 0x01
        || ! little.number (6, 1, bits) || bits < 8 || bits > 28 || ! little.number (10, 3, packedFrames))
        return {};
    const auto frames = (std::int64_t) ((packedFrames & 0x7f) | (packedFrames & 0x7f00) >> 1 | (packedFrames & 0x7f0000) >> 2);
    const auto framesPerMessage = sampleBytesPerMessage / (bits < 14 ? 2 : bits < 21 ? 3 : 4);
    ContainerLayout layout;
    layout.known = true;
    layout.dataOffset = headerBytes;
    layout.statedFrames = frames;
    layout.statedBytes = (frames + framesPerMessage - 1) / framesPerMessage * messageBytes;
    if (fileSize < 0)
        return layout;
    layout.heldBytes = std::max<std::int64_t> (0, fileSize - headerBytes);
    layout.heldFrames = std::min (frames, layout.heldBytes / messageBytes * framesPerMessage);
    const auto damaged = firstDamagedSdsMessage (little, headerBytes, (layout.heldFrames + framesPerMessage - 1) / framesPerMessage);
    if (damaged >= 0)
    {
        layout.damagedAtFrame = damaged * framesPerMessage;
        layout.heldFrames = layout.damagedAtFrame;
    }
    return layout;
}

// The name of the format a stream's first bytes start, when libsndfile 1.2
// cannot read it from a pipe: FLAC and CAF (it needs to seek), VOC (it
// refuses it) and SDS (it counts the messages to the end, then seeks back,
// and reads the rest out of step); empty for the others.
std::string formatUnreadableOnAPipe (const std::vector<char>& start)
{
    const auto startsWith = [&start] (const char* signature, size_t length) {
        return start.size() >= length && std::memcmp (start.data(), signature, length) == 0;
    };
    if (startsWith ("fLaC", 4))
        return "FLAC";
    if (startsWith ("caff", 4))
        return "CAF";
    if (startsWith ("Creative Voice File\x1a", 20))
        return "VOC";
    if (startsWith ("\xf0\x7e", 2) && start.size() >= 4 && (unsigned char) start[2] < 0x80 && start[3] == 0x01)
        return "MIDI Sample Dump (SDS)";
    return {};
}

// Lets the pipe hold as much as the system lets any user's pipe hold
// (/proc/sys/fs/pipe-max-size), so that a header with long chunks before its
// audio can be looked at whole; returns the pipe's capacity.
int growToTheLargestPipe (int descriptor)
{
    int largest = 0;
    if (FILE* limit = std::fopen ("/proc/sys/fs/pipe-max-size", "r"))
    {
        if (std::fscanf (limit, "%d", &largest) != 1)
            largest = 0;
        std::fclose (limit);
    }
    if (largest > fcntl (descriptor, F_GETPIPE_SZ))
        fcntl (descriptor, F_SETPIPE_SZ, largest);
    return fcntl (descriptor, F_GETPIPE_SZ);
}
} // namespace

ContainerLayout readContainerLayout (const ByteSource& source, std::int64_t fileSize)
{
    for (auto* reader : { readRiff, readWave64, readAiff, readAu, readSvx, readAvr, readNist, readMat4, readMat5, readSds })
        if (const auto layout = reader (source, fileSize); layout.known)
            return layout;
    return {};
}

ContainerLayout containerLayoutOfFile (int descriptor)
{
    struct stat status {};
    if (fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode))
        return {};
    const ByteSource source = [descriptor] (std::int64_t at, void* buffer, std::int64_t count) {
        return (std::int64_t) pread (descriptor, buffer, (size_t) count, (off_t) at);
    };
    return readContainerLayout (source, (std::int64_t) status.st_size);
}

ContainerLayout containerLayoutOfPipe (int descriptor)
{
    const int capacity = growToTheLargestPipe (descriptor);
    int copy[2];
    if (capacity <= 0 || pipe2 (copy, O_CLOEXEC | O_NONBLOCK) != 0)
        return {};
    fcntl (copy[1], F_SETPIPE_SZ, capacity);

    // The pipe's first bytes, taken again each time until they hold the
    // header, the pipe is full, or its writer has gone.
    std::vector<char> start;
    ContainerLayout layout;
    bool wantedMoreAtTheEnd = false;
    for (;;)
    {
        pollfd ready { descriptor, POLLIN, 0 };
        poll (&ready, 1, -1);
        const auto copied = tee (descriptor, copy[1], (size_t) capacity, SPLICE_F_NONBLOCK);
        start.assign ((size_t) std::max<ssize_t> (0, copied), 0);
        if (copied > 0 && ::read (copy[0], start.data(), start.size()) != copied)
            break;

        bool wantedMore = false;
        const ByteSource source = [&start, &wantedMore] (std::int64_t at, void* buffer, std::int64_t count) {
            const auto available = std::max<std::int64_t> (0, std::min<std::int64_t> (count, (std::int64_t) start.size() - at));
            wantedMore = wantedMore || available < count;
            if (available > 0)
                std::memcpy (buffer, start.data() + at, (size_t) available);
            return available;
        };
        layout = readContainerLayout (source, -1);
        wantedMoreAtTheEnd = wantedMore;
        const bool writerGone = (ready.revents & POLLHUP) != 0;
        if (layout.known || ! wantedMore || writerGone || (std::int64_t) start.size() >= capacity)
            break;
        usleep (5000);
    }
    close (copy[0]);
    close (copy[1]);
    if (! layout.known && wantedMoreAtTheEnd && (std::int64_t) start.size() >= capacity)
        layout.headerPastReach = capacity;
    layout.unreadableOnAPipe = formatUnreadableOnAPipe (start);
    layout.startsAnOggPage = start.size() >= 4 && std::memcmp (start.data(), "OggS", 4) == 0;
    return layout;
}
