#include "tools/render/RenderProgress.h"

#include <gtest/gtest.h>

#include <sstream>

TEST (RenderProgress, TheLineGivesThePercentageAndTheTimeLeft)
{
    struct Case
    {
        double fraction;
        double elapsed;
        const char* line;
    };
    const Case cases[] = {
        { 0.0, 0.0, "    0 %" },
        { 0.25, 10.0, "   25 %  0:30 left" },
        { 0.5, 45.0, "   50 %  0:45 left" },
        { 0.1, 60.0, "   10 %  9:00 left" },
        { 0.999, 99.9, "   99 %  0:00 left" },
        { 1.0, 120.0, "  100 %  0:00 left" },
        { 1.5, 1.0, "  100 %  0:00 left" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (RenderProgress::lineFor (c.fraction, c.elapsed), c.line) << c.fraction;
}

TEST (RenderProgress, RewritesOneLineInPlaceAndClearsItAtTheEnd)
{
    std::ostringstream out;
    double now = 100.0;
    RenderProgress progress (out, true, 1000, [&now] { return now; });
    now = 110.0;
    progress.update (500);
    progress.update (500);
    now = 130.0;
    progress.update (1000);
    progress.finish();

    EXPECT_EQ (out.str(), "\r   50 %  0:10 left\r  100 %  0:00 left\r                  \r");
}

TEST (RenderProgress, ShowsNothingWhenNotWanted)
{
    std::ostringstream out;
    RenderProgress progress (out, false, 1000, [] { return 1.0; });
    progress.update (500);
    progress.finish();
    EXPECT_TRUE (out.str().empty());
}
