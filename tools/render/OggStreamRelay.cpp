// An Ogg stream passed on through a pipe of the tool's own, its pages walked.

#include "tools/render/OggStreamRelay.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t chunkBytes = 65536;

// Waits until descriptor is ready for events, or stop is (closed at its
// other end); false for stop.
bool waitFor (int descriptor, short events, int stop)
{
    std::array<pollfd, 2> ready { pollfd { descriptor, events, 0 }, pollfd { stop, POLLIN, 0 } };
    while (poll (ready.data(), ready.size(), -1) < 0)
        if (errno != EINTR)
            return false;
    return ready[1].revents == 0;
}
} // namespace

OggStreamRelay::~OggStreamRelay()
{
    stopWriting.close();
    if (passing.joinable())
        passing.join();
}

int OggStreamRelay::start (int stream)
{
    source.reset (stream);
    int ends[2];
    int stop[2];
    if (pipe2 (ends, O_CLOEXEC) != 0)
        return -1;
    if (pipe2 (stop, O_CLOEXEC) != 0)
    {
        const int reason = errno;
        close (ends[0]);
        close (ends[1]);
        errno = reason;
        return -1;
    }
    readEnd = ends[0];
    relayed.reset (ends[1]);
    fcntl (ends[1], F_SETFL, O_NONBLOCK);  // it writes what fits, so that a stop is seen while the reader waits
    stopReading.reset (stop[0]);
    stopWriting.reset (stop[1]);
    try
    {
        passing = std::thread ([this] { pass(); });
    }
    catch (const std::system_error& failure)
    {
        close (readEnd);
        readEnd = -1;
        errno = failure.code().value();
        return -1;
    }
    return readEnd;
}

void OggStreamRelay::pass()
{
    std::vector<unsigned char> chunk (chunkBytes);
    while (waitFor (source.get(), POLLIN, stopReading.get()))
    {
        const auto got = ::read (source.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        walker.add (chunk.data(), (size_t) got);
        if (! passOn (chunk.data(), (size_t) got))
            break;
    }
    relayed.close();
}

bool OggStreamRelay::passOn (const unsigned char* bytes, size_t count)
{
    while (count > 0)
    {
        if (! waitFor (relayed.get(), POLLOUT, stopReading.get()))
            return false;
        const auto written = ::write (relayed.get(), bytes, count);
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= (size_t) written;
    }
    return true;
}

OggWalk OggStreamRelay::finish()
{
    std::vector<unsigned char> rest (chunkBytes);
    for (;;)
    {
        const auto got = ::read (readEnd, rest.data(), rest.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            stopWriting.close();  // nothing takes what the relay writes: it stops
        if (got <= 0)
            break;
    }
    passing.join();
    return walker.walk();
}
