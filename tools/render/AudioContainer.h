#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What an audio file's container says of its audio data, read from the
// file's own header, chunks and size (not from any library's report of them),
// for the containers with a stated data size: WAV (RIFF, RIFX), RF64 and BW64
// (the 64-bit size in their ds64 chunk), Sony Wave64, AIFF and AIFC, Sun AU,
// IFF 8SVX and 16SV, AVR, NIST SPHERE, MATLAB 4 and 5 and MIDI Sample Dump
// Standard (SDS).
struct ContainerLayout
{
    bool known = false;              // one of those containers, its data found
    std::int64_t dataOffset = 0;     // where the audio data starts
    std::int64_t statedBytes = -1;   // the data's size as its header states it; -1: left open (0xFFFFFFFF)
    std::int64_t heldBytes = -1;     // the bytes from dataOffset to the file's end; -1 for a stream

    // For a container that counts its audio in frames packed into messages
    // of its own (SDS), the frames its header states, and those of them in
    // the whole messages the file holds (-1 for a stream); -1 for the
    // others, whose frames are their bytes over the width of a frame.
    // statedBytes and heldBytes then count whole messages.
    std::int64_t statedFrames = -1;
    std::int64_t heldFrames = -1;

    // For such a file, the first frame of its first message that is not a
    // whole data message or fails its checksum (heldFrames then ends there);
    // -1 for none. libsndfile reads a damaged message without a word, or
    // prints its own line on standard output.
    std::int64_t damagedAtFrame = -1;

    // The bytes that follow the stated data up to the file's end when they
    // start no chunk (a writer that stopped before it finished its header);
    // 0 otherwise, and for a stream.
    std::int64_t unclaimedBytes = 0;

    // RF64 or BW64, whose stream libsndfile 1.2 reads without the first 8
    // bytes of its audio (it cannot seek back on a pipe).
    bool isRf64 = false;

    // For a stream whose header goes on past all that could be looked at
    // before it is read (the pipe's capacity), that many bytes; 0 otherwise.
    std::int64_t headerPastReach = 0;

    // For a stream in a format libsndfile 1.2 cannot read from a pipe (FLAC,
    // CAF, VOC, SDS), the format's name; empty otherwise.
    std::string unreadableOnAPipe;

    // For a stream, whether it starts with an Ogg page (Ogg streams state no
    // length; their pages are walked as they are read).
    bool startsAnOggPage = false;

    // Whether the header states more data than the file holds (a cut file).
    bool isCut() const { return known && heldBytes >= 0 && statedBytes > heldBytes; }

    // Whether the header promises a length: the count of bytes a stream must deliver.
    bool statesItsLength() const { return known && statedBytes >= 0; }
};

// Reads up to count bytes at offset into buffer; returns the bytes read.
using ByteSource = std::function<std::int64_t (std::int64_t offset, void* buffer, std::int64_t count)>;

// The layout of the container whose bytes source gives; fileSize is the
// file's length, -1 for a stream (whose bytes source gives only its start).
ContainerLayout readContainerLayout (const ByteSource& source, std::int64_t fileSize);

// The layout of an open regular file, read through its descriptor without
// moving its position.
ContainerLayout containerLayoutOfFile (int descriptor);

// The layout of the stream an open pipe (or FIFO) carries, from its first
// bytes, read without taking them from the pipe (tee), so that whoever reads
// it next still gets it whole; the pipe is first made as large as the
// system allows (1 MiB by default). Unknown when the pipe cannot be peeked.
ContainerLayout containerLayoutOfPipe (int descriptor);
