// The progress line's text and when it is rewritten.

#include "tools/render/RenderProgress.h"

#include "tools/render/RenderSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <unistd.h>

namespace
{
// "m:ss" for whole seconds.
std::string minutesAndSeconds (double seconds)
{
    // Rounds to the nearest whole second after clamping negatives to zero, so 72.6 becomes 73 and
    // reads "1:13".
    const auto whole = (long) std::lround (std::max (0.0, seconds));
    char text[32];
    std::snprintf (text, sizeof (text), "%ld:%02ld", whole / 60, whole % 60);
    return text;
}
} // namespace

RenderProgress::RenderProgress (std::ostream& stream, bool show, std::int64_t frames, double rate,
                                std::function<double()> now)
    : out (stream), shown (show && frames != 0), totalFrames (frames), sampleRate (rate), clock (std::move (now))
{
    if (shown)
        started = clock();
}

RenderProgress::~RenderProgress()
{
    if (lastLine.empty())
        return;
    out << "\n" << std::flush;
    RenderSignals::setOpenLine (false);
}

std::string RenderProgress::lineFor (double fractionDone, double secondsLeft)
{
    // Floor rather than round, so 99.6 % reads 99 and 100 appears only when every frame is done;
    // the clamp keeps the figure within 0..100.
    const int percent = (int) std::floor (std::clamp (fractionDone, 0.0, 1.0) * 100.0);
    char text[32];
    std::snprintf (text, sizeof (text), "  %3d %%", percent);
    return secondsLeft < 0.0 ? text : text + ("  " + minutesAndSeconds (secondsLeft) + " left");
}

std::string RenderProgress::lineForUnknownLength (double audioSeconds, double elapsedSeconds)
{
    return "  " + minutesAndSeconds (audioSeconds) + " of audio in " + minutesAndSeconds (elapsedSeconds);
}

bool RenderProgress::onTerminal()
{
    return isatty (STDERR_FILENO) != 0;
}

std::string RenderProgress::lineAt (std::int64_t doneFrames, double now) const
{
    // A total of -1 means the length is unknown, so the line shows audio time against the wall
    // time since construction.
    if (totalFrames < 0)
        return lineForUnknownLength ((double) doneFrames / sampleRate, now - started);

    // The rate of the blocks after the first, once there are a few of them.
    const auto framesSinceFirst = doneFrames - firstBlockFrames;
    const double secondsSinceFirst = now - firstBlockEnded;
    double secondsLeft = -1.0;
    // Worked example: 96000 frames done since the first block, in 2 s, with 192000 frames left
    // gives 4 s left.
    if (blocks > blocksBeforeEstimate && framesSinceFirst > 0 && secondsSinceFirst > 0.0)
        secondsLeft = secondsSinceFirst * (double) (totalFrames - doneFrames) / (double) framesSinceFirst;
    return lineFor ((double) doneFrames / (double) totalFrames, secondsLeft);
}

void RenderProgress::update (std::int64_t doneFrames)
{
    if (! shown)
        return;
    const double now = clock();
    // The first block's end time and frame count are the baseline for the rate, which leaves out
    // its slower start.
    if (++blocks == 1)
    {
        firstBlockEnded = now;
        firstBlockFrames = doneFrames;
    }
    // The first line is written at once; later ones wait at least 0.25 s.
    if (! lastLine.empty() && now - shownAt < secondsBetweenLines)
        return;
    const auto line = lineAt (doneFrames, now);
    if (line == lastLine)
        return;
    shownAt = now;
    // Trailing spaces blank whatever a longer previous line left behind.
    out << "\r" << line << std::string (lastLine.size() > line.size() ? lastLine.size() - line.size() : 0, ' ')
        << std::flush;
    lastLine = line;
    // The signal handler then starts its message with a newline.
    RenderSignals::setOpenLine (true);
}

void RenderProgress::finish()
{
    // Blanks the line and returns the cursor to its start, so the next output overwrites it.
    if (shown && ! lastLine.empty())
        out << "\r" << std::string (lastLine.size(), ' ') << "\r" << std::flush;
    lastLine.clear();
    RenderSignals::setOpenLine (false);
}
