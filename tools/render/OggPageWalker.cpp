// The pages of an Ogg stream walked for their checksums and links.

#include "tools/render/OggPageWalker.h"

#include <array>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace
{
// A page: "OggS", version, flags (2: the first page of a stream), granule
// position, serial, sequence, checksum, segment count, segment sizes,
// then the body.
constexpr size_t headerBytes = 27;
constexpr size_t checksumAt = 22;
constexpr unsigned char firstOfAStream = 0x02;

// Whether an Ogg page's checksum (CRC-32, polynomial 0x04c11db7, over the
// page with its checksum field as zeros) holds.
bool checksumHolds (const unsigned char* page, size_t size)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries {};
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
            entries[i] = r;
        }
        return entries;
    }();
    const std::uint32_t stated = (std::uint32_t) page[checksumAt] | (std::uint32_t) page[checksumAt + 1] << 8
                                 | (std::uint32_t) page[checksumAt + 2] << 16 | (std::uint32_t) page[checksumAt + 3] << 24;
    std::uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        const unsigned char byte = i >= checksumAt && i < checksumAt + 4 ? 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xffu];
    }
    return crc == stated;
}
} // namespace

void OggPageWalker::add (const unsigned char* bytes, size_t count)
{
    if (stopped)
        return;
    pending.insert (pending.end(), bytes, bytes + count);
    while (! stopped && takePage())
        continue;
    pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) taken);
    taken = 0;
}

bool OggPageWalker::takePage()
{
    const unsigned char* page = pending.data() + taken;
    const size_t available = pending.size() - taken;
    if (available < 4)
        return false;
    if (std::memcmp (page, "OggS", 4) != 0)
    {
        stopped = true;
        return false;
    }
    if (available < headerBytes || available < headerBytes + page[26])
        return false;
    const size_t segments = page[26];
    size_t pageBytes = headerBytes + segments;
    for (size_t i = 0; i < segments; ++i)
        pageBytes += page[headerBytes + i];
    if (available < pageBytes)
        return false;

    if (! checksumHolds (page, pageBytes))
    {
        found.damagedAfterFrame = lastGranule;
        stopped = true;
        return false;
    }
    std::int64_t granule = 0;
    for (int i = 7; i >= 0; --i)
        granule = (granule << 8) | page[6 + i];
    lastGranule = granule >= 0 ? granule : lastGranule;
    const bool first = (page[5] & firstOfAStream) != 0;
    if (first && ! afterAFirstPage)
        ++found.links;
    afterAFirstPage = first;
    taken += pageBytes;
    return true;
}

OggWalk walkOggFile (int descriptor)
{
    // Small reads: most inputs are not Ogg files and stop the walk at once.
    OggPageWalker walker;
    std::vector<unsigned char> chunk (4096);
    for (off_t at = 0; walker.wantsMore();)
    {
        const auto got = pread (descriptor, chunk.data(), chunk.size(), at);
        if (got <= 0)
            break;
        walker.add (chunk.data(), (size_t) got);
        at += got;
    }
    return walker.walk();
}
