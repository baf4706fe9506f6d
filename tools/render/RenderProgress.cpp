#include "tools/render/RenderProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <unistd.h>

RenderProgress::RenderProgress (std::ostream& stream, bool show, std::int64_t frames, std::function<double()> now)
    : out (stream), shown (show && frames > 0), totalFrames (frames), clock (std::move (now))
{
    if (shown)
        started = clock();
}

std::string RenderProgress::lineFor (double fractionDone, double elapsedSeconds)
{
    const double fraction = std::clamp (fractionDone, 0.0, 1.0);
    const int percent = (int) std::floor (fraction * 100.0);
    char text[64];
    if (fraction <= 0.0 || elapsedSeconds <= 0.0)
    {
        std::snprintf (text, sizeof (text), "  %3d %%", percent);
        return text;
    }
    const auto left = (long) std::lround (elapsedSeconds * (1.0 - fraction) / fraction);
    std::snprintf (text, sizeof (text), "  %3d %%  %ld:%02ld left", percent, left / 60, left % 60);
    return text;
}

bool RenderProgress::onTerminal()
{
    return isatty (STDERR_FILENO) != 0;
}

void RenderProgress::update (std::int64_t doneFrames)
{
    if (! shown)
        return;
    const double now = clock();
    if (! lastLine.empty() && now - shownAt < secondsBetweenLines)
        return;
    const auto line = lineFor ((double) doneFrames / (double) totalFrames, now - started);
    if (line == lastLine)
        return;
    shownAt = now;
    out << "\r" << line << std::string (lastLine.size() > line.size() ? lastLine.size() - line.size() : 0, ' ')
        << std::flush;
    lastLine = line;
}

void RenderProgress::finish()
{
    if (shown && ! lastLine.empty())
        out << "\r" << std::string (lastLine.size(), ' ') << "\r" << std::flush;
    lastLine.clear();
}
