#pragma once

#include "tools/render/FileDescriptor.h"
#include "tools/render/OggPageWalker.h"

#include <thread>

// Passes an Ogg stream from a pipe on to its reader (libsndfile) through a
// pipe of its own, byte for byte and as they come, walking its pages on
// the way: so a stream's links and damage are found as a file's are, while
// libsndfile reads a pipe as it always does. libsndfile reads only the
// first link of a chained stream and decodes past a damaged page.
class OggStreamRelay
{
public:
    OggStreamRelay() = default;
    ~OggStreamRelay();
    OggStreamRelay (const OggStreamRelay&) = delete;
    OggStreamRelay& operator= (const OggStreamRelay&) = delete;

    // Takes the stream's descriptor (closed when the relay ends) and starts
    // passing it on; returns the descriptor to read it from instead, or -1
    // with errno set when a pipe or a thread cannot be made.
    int start (int stream);

    bool isRunning() const { return passing.joinable(); }

    // Once the reader has taken all it wants from the descriptor start
    // gave: takes what is still passed on, up to the stream's end, and gives
    // what the walk over all its pages found.
    OggWalk finish();

private:
    void pass();
    bool passOn (const unsigned char* bytes, size_t count);

    FileDescriptor source;
    FileDescriptor relayed;  // the write end of the pipe the reader reads
    int readEnd = -1;        // its read end, held by the reader
    FileDescriptor stopReading;
    FileDescriptor stopWriting;  // closed to stop the relay before the stream ends
    OggPageWalker walker;
    std::thread passing;
};
