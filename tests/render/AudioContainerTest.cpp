// The containers' own account of their audio data: where it starts, the size
// the header states, a cut file, bytes after the data that no chunk claims,
// and a stream's start.
#include "tools/render/AudioContainer.h"

#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace rendertest;

namespace
{
// One second at 48 kHz; as mono 16-bit that is 2 × 48000 = 96000 data bytes.
constexpr int frames = 48000;
constexpr std::int64_t dataBytes = 2 * frames;  // mono, 16 bits

// Opens the file read-only just for the layout call and closes it afterwards.
ContainerLayout layoutOf (const std::string& path)
{
    const int descriptor = open (path.c_str(), O_RDONLY);
    const auto layout = containerLayoutOfFile (descriptor);
    close (descriptor);
    return layout;
}

// Writes a 1 s (by default) mono 300 Hz tone at 0.5 amplitude as 16-bit PCM to "take.<name>". Each
// call replaces the earlier file of that container.
std::string writeContainer (const ScratchFolder& folder, const Container& container, double seconds = 1.0)
{
    const auto path = folder.path (std::string ("take.") + container.name);
    writeAudio (path, makeTone (1, 48000, seconds, 300.0, 0.5), container.format | SF_FORMAT_PCM_16);
    return path;
}
} // namespace

// Every container in the test support's list must report a known layout, 96000 stated bytes, and
// nothing cut or unclaimed.
TEST (AudioContainer, EveryContainerGivesWhereItsDataStartsAndTheSizeItStates)
{
    ScratchFolder folder;
    for (const auto& container : containers)
    {
        const auto path = writeContainer (folder, container);
        const auto layout = layoutOf (path);
        ASSERT_TRUE (layout.known) << container.name;
        EXPECT_EQ (layout.statedBytes, dataBytes) << container.name;
        // Held bytes are everything from the data offset to the end of the file, so chunks after
        // the data count too; hence the GE below rather than EQ.
        EXPECT_EQ (layout.heldBytes, (std::int64_t) readBytes (path).size() - layout.dataOffset) << container.name;
        EXPECT_GE (layout.heldBytes, dataBytes) << container.name;
        EXPECT_EQ (layout.unclaimedBytes, 0) << container.name;
        EXPECT_FALSE (layout.isCut()) << container.name;

    }
}

// A 100-frame mono signal that is silent except for its first sample, so the first bytes at
// dataOffset show where the data really starts.
TEST (AudioContainer, TheDataStartsWithTheFirstSample)
{
    ScratchFolder folder;
    Audio marked { 48000, { std::vector<float> (100, 0.0f) } };
    marked.channels[0][0] = 0.25f;  // 0x2000 at 16 bits
    for (const auto& container : containers)
    {
        const auto path = folder.path (std::string ("marked.") + container.name);
        ASSERT_TRUE (writeAudio (path, marked, container.format | SF_FORMAT_PCM_16));
        const auto layout = layoutOf (path);
        // AIFF and AU store samples big-endian and the rest little-endian. The first sample gives
        // bytes 20 00 or 00 20, followed by the second, zero sample.
        const bool bigEndian = container.format == SF_FORMAT_AIFF || container.format == SF_FORMAT_AU;
        const auto first = readBytes (path).substr ((size_t) layout.dataOffset, 4);
        EXPECT_EQ (first, bigEndian ? std::string ("\x20\0\0\0", 4) : std::string ("\0\x20\0\0", 4)) << container.name;
    }
}

// Truncating to dataOffset + 5000 leaves 5000 held bytes against the 96000 still stated, which
// must mark the file as cut.
TEST (AudioContainer, ACutFileStatesMoreThanItHolds)
{
    ScratchFolder folder;
    for (const auto& container : containers)
    {
        const auto path = writeContainer (folder, container);
        const auto whole = layoutOf (path);
        ASSERT_EQ (truncate (path.c_str(), (off_t) (whole.dataOffset + 5000)), 0);
        const auto layout = layoutOf (path);
        EXPECT_TRUE (layout.isCut()) << container.name;
        EXPECT_EQ (layout.statedBytes, dataBytes) << container.name;
        EXPECT_EQ (layout.heldBytes, 5000) << container.name;
    }

    // An RF64 whose ds64 claims 2^62 bytes.
    const auto path = writeContainer (folder, containers[1]);
    // Writes 2^62 as the stated size of containers[1]'s file, far beyond what it holds.
    setStatedDataBytes (path, SF_FORMAT_RF64, 1ull << 62);
    EXPECT_TRUE (layoutOf (path).isCut());
    // The stated size must come back whole as a 64-bit value.
    EXPECT_EQ (layoutOf (path).statedBytes, 1ll << 62);
}

// Lowers the stated data size below what the file holds. The bytes between the stated end and the
// file's end must count as unclaimed, whether they are audio or zeros.
TEST (AudioContainer, BytesAfterTheStatedDataThatStartNoChunkAreUnclaimed)
{
    struct Case
    {
        int percent;
        bool silent;  // zeros after the stated data, as a recorder that reserved its space leaves
    };
    const Case cases[] = { { 70, false }, { 50, false }, { 33, false }, { 0, false }, { 0, true }, { 50, true } };
    ScratchFolder folder;
    for (const auto& container : containers)
        for (const auto& c : cases)
        {
            const auto path = writeContainer (folder, container);
            const auto whole = layoutOf (path);
            // The percentage is rounded down to whole 16-bit samples. 70 % gives 96000·70/100 =
            // 67200 and 33 % gives 31680.
            const auto stated = dataBytes * c.percent / 100 / 2 * 2;
            if (c.silent)
            {
                auto bytes = readBytes (path);
                // Zeroes everything from the end of the stated data to the end of the file, before
                // the size is rewritten.
                std::memset (bytes.data() + whole.dataOffset + stated, 0, (size_t) (bytes.size() - (size_t) (whole.dataOffset + stated)));
                writeBytes (path, bytes);
            }
            setStatedDataBytes (path, container.format, (std::uint64_t) stated);
            const auto layout = layoutOf (path);
            EXPECT_EQ (layout.statedBytes, stated) << container.name << " " << c.percent;
            // With 96000 bytes held and 70 % stated, 96000 − 67200 = 28800 bytes are unclaimed;
            // zeros count the same as audio.
            EXPECT_EQ (layout.unclaimedBytes, whole.heldBytes - stated) << container.name << " " << c.percent << "%"
                                                                         << (c.silent ? ", silent" : "");
        }
}

TEST (AudioContainer, AChunkAfterTheDataIsClaimed)
{
    ScratchFolder folder;
    const auto path = writeContainer (folder, containers[0]);
    // Appends a 12-byte LIST chunk (id, size 4, "INFO") after the data, so the bytes after the
    // data start a chunk and count as claimed.
    writeBytes (path, readBytes (path) + std::string ("LIST\x04\0\0\0INFO", 12));
    const auto layout = layoutOf (path);
    EXPECT_EQ (layout.statedBytes, dataBytes);
    EXPECT_EQ (layout.unclaimedBytes, 0);

    // An odd data size whose writer left out the pad byte before the next chunk.
    auto bytes = readBytes (path);
    // Drops the last data byte, just before the 12-byte chunk, and states 95999 bytes. The chunk
    // then follows the odd-sized data with no pad byte, and must still be found.
    bytes.erase (bytes.size() - 13, 1);
    writeBytes (path, bytes);
    setStatedDataBytes (path, SF_FORMAT_WAV, (std::uint32_t) dataBytes - 1);
    EXPECT_EQ (layoutOf (path).unclaimedBytes, 0);
}

// Only the first 200 bytes are offered through a ByteSource, with a total size of -1, as a
// stream's start would be.
TEST (AudioContainer, AStreamsStartGivesTheLengthItsHeaderStates)
{
    ScratchFolder folder;
    for (const auto& container : containers)
        for (bool open : { false, true })
        {
            // A 32-bit size of 0xFFFFFFFF leaves the length open, as a writer to a pipe leaves it.
            const bool has32BitSize = container.format != SF_FORMAT_RF64 && container.format != SF_FORMAT_W64;
            // RF64 and W64 keep 64-bit sizes, so they have no open-length variant here.
            if (open && ! has32BitSize)
                continue;
            const auto path = writeContainer (folder, container);
            if (open)
                setStatedDataBytes (path, container.format, 0xffffffffu);
            const auto start = readBytes (path).substr (0, 200);
            // Copies up to count bytes from offset at and returns how many were copied; a read
            // past the 200 bytes returns 0.
            const ByteSource source = [&start] (std::int64_t at, void* buffer, std::int64_t count) {
                const auto n = std::max<std::int64_t> (0, std::min<std::int64_t> (count, (std::int64_t) start.size() - at));
                std::memcpy (buffer, start.data() + at, (size_t) n);
                return n;
            };
            const auto layout = readContainerLayout (source, -1);
            ASSERT_TRUE (layout.known) << container.name;
            // An open length means the header does not state its length, and statedBytes is then
            // -1.
            EXPECT_EQ (layout.statesItsLength(), ! open) << container.name;
            EXPECT_EQ (layout.statedBytes, open ? -1 : dataBytes) << container.name;
            // With no total size, held bytes are unknown (-1), and nothing past the start is seen,
            // so nothing is unclaimed.
            EXPECT_EQ (layout.heldBytes, -1) << container.name;
            EXPECT_EQ (layout.unclaimedBytes, 0) << container.name;
        }
}
