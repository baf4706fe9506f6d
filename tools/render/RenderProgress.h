#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

// The progress of a long render as one line on a terminal, rewritten in
// place: the share done and the time left, estimated once a few blocks have
// run (the first block of a render is slower than the rest); for an input of
// unknown length, the audio rendered and the time taken.
class RenderProgress
{
public:
    // Renders shorter than this show no progress.
    static constexpr double shortestShownSeconds = 10.0;

    // Blocks that run before the time left is estimated.
    static constexpr int blocksBeforeEstimate = 4;

    // shown: whether the line is written at all (a terminal, a long enough
    // file). totalFrames: -1 when not known. clock: seconds from any fixed
    // start; replaceable for tests.
    RenderProgress (std::ostream& out, bool shown, std::int64_t totalFrames, double sampleRate,
                    std::function<double()> clock);

    // A line still shown (the render stopped before finish) is ended, so
    // that what follows, an error, stands on a line of its own.
    ~RenderProgress();
    RenderProgress (const RenderProgress&) = delete;
    RenderProgress& operator= (const RenderProgress&) = delete;

    // Called after every block with the frames done so far. Rewrites the
    // line when the shown figures have changed, at most four times a second.
    void update (std::int64_t doneFrames);

    // Removes the line.
    void finish();

    // "  42 %  0:13 left" for a share done and the seconds left; without the
    // time left while secondsLeft is negative (not estimated yet).
    static std::string lineFor (double fractionDone, double secondsLeft);

    // "  1:30 of audio in 0:12" for an input of unknown length.
    static std::string lineForUnknownLength (double audioSeconds, double elapsedSeconds);

    // Whether standard error is a terminal, where the line can be rewritten.
    static bool onTerminal();

private:
    std::string lineAt (std::int64_t doneFrames, double now) const;

    std::ostream& out;
    bool shown;
    std::int64_t totalFrames;
    double sampleRate;
    std::function<double()> clock;
    static constexpr double secondsBetweenLines = 0.25;
    double started = 0.0;
    int blocks = 0;
    double firstBlockEnded = 0.0;
    std::int64_t firstBlockFrames = 0;
    double shownAt = 0.0;
    std::string lastLine;
};
