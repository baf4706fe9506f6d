#pragma once

// A panel whose timer runs only when a test ticks it, on a clock the test
// steps by hand.
#include "editor/PanelClock.h"
#include "tests/editor/EditorTestSupport.h"

#include <memory>

namespace editortest
{
class SteppedPanelTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        savedClock = PanelClock::source();
        PanelClock::source() = [this] { return now; };
        preparePanel();
        panel = std::make_unique<VantorPanel> (processor, nullptr);
        panel->stopTimer();
    }

    void TearDown() override
    {
        panel.reset();
        PanelClock::source() = savedClock;
        EditorTest::TearDown();
    }

    // Runs before the panel is made, while the clock already steps.
    virtual void preparePanel() {}

    void tick (double seconds = 0.016)
    {
        now += seconds;
        panel->timerCallback();
    }

    double now = 1000.0;
    std::unique_ptr<VantorPanel> panel;

private:
    PanelClock::Source savedClock;
};
} // namespace editortest
