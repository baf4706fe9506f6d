// The progress line: its text, when it estimates, how often it is rewritten, and
// when it stays silent.
#include "tools/render/RenderProgress.h"

#include <gtest/gtest.h>

#include <sstream>

TEST (RenderProgress, TheLineGivesThePercentageAndTheTimeLeft)
{
    struct Case
    {
        double fraction;
        double secondsLeft;
        const char* line;
    };
    // The 0.999 row shows 99 %, so the percentage is cut down rather than rounded; 1.5 is held to
    // 100 %, and a negative secondsLeft leaves out the time.
    const Case cases[] = {
        { 0.0, -1.0, "    0 %" },
        { 0.5, -1.0, "   50 %" },
        { 0.25, 30.0, "   25 %  0:30 left" },
        { 0.5, 45.0, "   50 %  0:45 left" },
        { 0.1, 540.0, "   10 %  9:00 left" },
        { 0.999, 0.1, "   99 %  0:00 left" },
        { 1.0, 0.0, "  100 %  0:00 left" },
        { 1.5, 0.0, "  100 %  0:00 left" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (RenderProgress::lineFor (c.fraction, c.secondsLeft), c.line) << c.fraction;
}

TEST (RenderProgress, EstimatesOnlyAfterAFewBlocksAndNotFromTheFirst)
{
    std::ostringstream out;
    double now = 100.0;
    // A total of 1000 frames at 48 kHz, with the clock read from now so the test sets time by
    // hand.
    RenderProgress progress (out, true, 1000, 48000.0, [&now] { return now; });

    // The first block takes 10 s (a cold start), every later one 1 s.
    now += 10.0;
    progress.update (100);
    for (int block = 2; block <= 10; ++block)
    {
        now += 1.0;
        progress.update (block * 100);
    }
    progress.finish();

    // At 50 %, 14 s have passed, but blocks 2 to 5 took 4 s, or 1 s each, so 5 blocks left give
    // 0:05; the cold first block is not counted. finish blanks the 18-character line with spaces.
    EXPECT_EQ (out.str(), "\r   10 %\r   20 %\r   30 %\r   40 %\r   50 %  0:05 left\r   60 %  0:04 left"
                          "\r   70 %  0:03 left\r   80 %  0:02 left\r   90 %  0:01 left\r  100 %  0:00 left"
                          "\r                  \r");
}

TEST (RenderProgress, RewritesTheLineAtMostFourTimesASecond)
{
    std::ostringstream out;
    double now = 0.0;
    RenderProgress progress (out, true, 1000, 48000.0, [&now] { return now; });
    for (int block = 1; block <= 10; ++block)
    {
        now += 0.1;
        progress.update (block * 100);
    }
    // Updates come every 0.1 s, but lines appear only at 0.1, 0.4, 0.7 and 1.0 s, each 0.3 s after
    // the one before.
    EXPECT_EQ (out.str(), "\r   10 %\r   40 %\r   70 %  0:00 left\r  100 %  0:00 left");
}

TEST (RenderProgress, AnInputOfUnknownLengthShowsTheAudioRenderedAndTheTimeTaken)
{
    std::ostringstream out;
    double now = 5.0;
    RenderProgress progress (out, true, -1, 48000.0, [&now] { return now; });
    now = 6.0;
    // 48000 × 30 frames is 0:30 of audio, and one second has passed since the clock read 5.0 at
    // construction.
    progress.update (48000 * 30);
    now = 72.0;
    // 95 s of audio is 1:35; 72 − 5 = 67 s is 1:07.
    progress.update (48000 * 95);
    progress.finish();
    EXPECT_EQ (out.str(), "\r  0:30 of audio in 0:01\r  1:35 of audio in 1:07\r                       \r");
}

TEST (RenderProgress, ShowsNothingWhenNotWanted)
{
    std::ostringstream out;
    RenderProgress progress (out, false, 1000, 48000.0, [] { return 1.0; });
    progress.update (500);
    progress.finish();
    EXPECT_TRUE (out.str().empty());
}

TEST (RenderProgress, ALineLeftByARenderThatStoppedIsEndedSoAnErrorStandsOnItsOwn)
{
    std::ostringstream out;
    double now = 0.0;
    {
        RenderProgress progress (out, true, 1000, 48000.0, [&now] { return now; });
        now = 1.0;
        progress.update (420);
    }
    out << "kestrow-render: cannot read in.wav";
    // Without finish, destruction ends the line with a newline instead of blanking it.
    EXPECT_EQ (out.str(), "\r   42 %\nkestrow-render: cannot read in.wav");
}
