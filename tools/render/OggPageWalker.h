#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What a walk over an Ogg stream's pages finds.
struct OggWalk
{
    // Its links, one logical stream after another (a chained stream, as two
    // files joined end to end make): 1 for one, more for a chain; 0 for
    // bytes that do not start with an Ogg page.
    int links = 0;

    // Where its first page that fails its checksum starts, as the frame the
    // last whole page before it reached (its granule position); -1 for none.
    std::int64_t damagedAfterFrame = -1;
};

// Walks the pages of an Ogg stream given in pieces of any size, as they
// are read: each page's checksum and the first pages of its links. It stops
// at the first damaged page, or at bytes that start no page.
class OggPageWalker
{
public:
    void add (const unsigned char* bytes, size_t count);

    // False once the walk has stopped: more bytes change nothing.
    bool wantsMore() const { return ! stopped; }

    const OggWalk& walk() const { return found; }

private:
    // Takes the whole page at the start of pending, if there is one.
    bool takePage();

    OggWalk found;
    std::vector<unsigned char> pending;  // the bytes of a page not yet whole
    size_t taken = 0;                    // of pending, those of the pages already walked
    bool stopped = false;
    bool afterAFirstPage = false;        // the first pages of a link's streams come together
    std::int64_t lastGranule = 0;
};

// Walks an Ogg file's pages, reading them through its descriptor without
// moving its position.
OggWalk walkOggFile (int descriptor);
