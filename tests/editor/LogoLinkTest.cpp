// The maker's logo as a link: its hit area, the cursor over it and the clicks that open the site.
#include "EditorTestSupport.h"

#include "editor/WebLink.h"

namespace
{
using editortest::mouseEventAt;

// Records the links opened instead of starting a browser.
class LogoLink : public editortest::EditorTest
{
protected:
    // The real opener is saved here and put back in TearDown, because the replacement lambda
    // captures this fixture, which is destroyed after the test.
    void SetUp() override
    {
        EditorTest::SetUp();
        saved = WebLink::linkOpener();
        WebLink::linkOpener() = [this] (const juce::URL& url) { opened.add (url.toString (false)); };
    }

    void TearDown() override
    {
        WebLink::linkOpener() = saved;
        EditorTest::TearDown();
    }

    void press (juce::Point<float> at, int buttons)
    {
        // Calls mouseDown directly, so no real mouse or message loop is involved. buttons is a set
        // of ModifierKeys flags.
        panel.mouseDown (mouseEventAt (panel, at, juce::ModifierKeys (buttons)));
    }

    void move (juce::Point<float> at) { panel.mouseMove (mouseEventAt (panel, at, {})); }

    bool showsHand() { return panel.getMouseCursor() == juce::MouseCursor::PointingHandCursor; }

    VantorPanel panel { processor, {} };
    juce::StringArray opened;
    WebLink::Opener saved;
};

struct HitCase
{
    float x, y;
    bool over;
};

TEST_F (LogoLink, HitAreaExcludesTheRightAndBottomEdges)
{
    // The bounds cover 325 to 406 across and 241 to 274 down; the right and bottom edges lie
    // outside.
    ASSERT_EQ (panel.logoBounds, juce::Rectangle<int> (325, 241, 81, 33));
    // 405.9 and 273.9 count as inside while 406 and 274 do not, so the point must not be rounded
    // to whole pixels before the test.
    const HitCase cases[] { { 325.0f, 241.0f, true },  { 406.0f, 241.0f, false }, { 325.0f, 274.0f, false },
                            { 405.9f, 273.9f, true },  { 324.9f, 250.0f, false }, { 350.0f, 240.9f, false },
                            { 365.0f, 257.0f, true } };

    for (const auto& c : cases)
        EXPECT_EQ (panel.isOverLogo ({ c.x, c.y }), c.over) << c.x << ", " << c.y;
}

TEST_F (LogoLink, CursorIsAHandOnlyOverTheLogo)
{
    EXPECT_FALSE (showsHand());
    move ({ 330.0f, 250.0f });
    EXPECT_TRUE (showsHand());
    // A fractional position inside the logo keeps the hand.
    move ({ 330.0f, 250.5f });
    EXPECT_TRUE (showsHand());
    move ({ 100.0f, 700.0f });
    EXPECT_FALSE (showsHand());
    // Leaving the logo restores the normal cursor, not some other one.
    EXPECT_EQ (panel.getMouseCursor(), juce::MouseCursor::NormalCursor);
}

TEST_F (LogoLink, LeftAndMiddleClicksOnTheLogoOpenTheSiteOncePerClick)
{
    press ({ 330.0f, 250.0f }, juce::ModifierKeys::leftButtonModifier);
    // (400, 270) is still inside, near the lower right corner. Each press opens the site once.
    press ({ 400.0f, 270.0f }, juce::ModifierKeys::middleButtonModifier);
    ASSERT_EQ (opened.size(), 2);
    EXPECT_EQ (opened[0], WebLink::makerSiteAddress);
    EXPECT_EQ (opened[1], WebLink::makerSiteAddress);
}

TEST_F (LogoLink, RightClicksAndClicksBesideTheLogoOpenNothing)
{
    press ({ 330.0f, 250.0f }, juce::ModifierKeys::rightButtonModifier);
    // A right button held together with the left still opens nothing.
    press ({ 330.0f, 250.0f }, juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::leftButtonModifier);
    // These points lie on the excluded right and bottom edges.
    press ({ 406.0f, 250.0f }, juce::ModifierKeys::leftButtonModifier);
    press ({ 330.0f, 274.0f }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (LogoLink, EventsFromAChildArePlacedInPanelPixels)
{
    auto& child = panel.titleButton; // its origin is (40, 10)
    // With the child's origin at (40, 10), this point maps to (330, 245) in the panel, inside the
    // logo, so the click opens the site once.
    const auto e = mouseEventAt (child, { 290.0f, 235.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    panel.mouseDown (e);
    EXPECT_EQ (opened.size(), 1);
}

TEST (WebLinkAddress, IsAnHttpsAddress)
{
    EXPECT_TRUE (juce::URL (WebLink::makerSiteAddress).isWellFormed());
    EXPECT_TRUE (juce::String (WebLink::makerSiteAddress).startsWith ("https://"));
}
} // namespace
