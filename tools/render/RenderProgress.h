#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

// The progress of a long render as one line on a terminal, rewritten in
// place, with the time left estimated from the time taken so far.
class RenderProgress
{
public:
    // Renders shorter than this show no progress.
    static constexpr double shortestShownSeconds = 10.0;

    // shown: whether the line is written at all (a terminal, a long enough
    // file). clock: seconds from any fixed start; replaceable for tests.
    RenderProgress (std::ostream& out, bool shown, std::int64_t totalFrames, std::function<double()> clock);

    // Rewrites the line when the shown figures have changed, at most four times a second.
    void update (std::int64_t doneFrames);

    // Removes the line.
    void finish();

    // "  42 %  0:13 left" for a fraction done and the seconds it took.
    static std::string lineFor (double fractionDone, double elapsedSeconds);

    // Whether standard error is a terminal, where the line can be rewritten.
    static bool onTerminal();

private:
    std::ostream& out;
    bool shown;
    std::int64_t totalFrames;
    std::function<double()> clock;
    static constexpr double secondsBetweenLines = 0.25;
    double started = 0.0;
    double shownAt = 0.0;
    std::string lastLine;
};
