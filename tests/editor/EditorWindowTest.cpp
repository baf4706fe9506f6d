// The editor's size: where it comes from, how it scales the panel and where it is kept.
#include "EditorTestSupport.h"
#include "host/IsolatedHome.h"

namespace
{
using editortest::EditorTest;

// Returns the editor's first child as the panel, recording a test failure when that child is of
// another type.
VantorPanel& panelOf (VantorEditor& editor)
{
    auto* panel = dynamic_cast<VantorPanel*> (editor.getChildComponent (0));
    EXPECT_NE (panel, nullptr);
    return *panel;
}

// Reads the uiSize value back from the settings file, or returns a marker string when the file is
// missing or holds no uiSize entry, so a failed comparison shows which case happened.
juce::String storedSize()
{
    const auto xml = juce::parseXML (editortest::settingsFile());

    if (xml == nullptr)
        return "<no file>";

    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    // Exactly one child: the file holds the size and nothing else.
    EXPECT_EQ (xml->getNumChildElements(), 1);
    const auto* value = xml->getChildByName ("VALUE");
    return value != nullptr && value->getStringAttribute ("name") == "uiSize" ? value->getStringAttribute ("val")
                                                                              : "<no uiSize>";
}

// Percent stored in the processor's state tree, 0 when the property is absent.
int stateSize (VantorProcessor& processor)
{
    return (int) processor.parameterState.state.getProperty ("uiSize", 0);
}

// mat00 is the horizontal scale of the panel's transform; the panel keeps its 944 by 840 bounds
// and is scaled by transform rather than resized.
float panelScale (VantorEditor& editor)
{
    return panelOf (editor).getTransform().mat00;
}

class EditorWindow : public EditorTest
{
};

// $XDG_CONFIG_HOME on Linux, %APPDATA% on Windows: the test's main points
// either at a temporary folder.
TEST_F (EditorWindow, SettingsFileLivesInTheUsersApplicationDataFolder)
{
    // The application data folder comes from the environment variable the test's main points at a
    // temporary folder, so settings never reach the real home.
    const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable (isolatedhome::applicationDataVariable, {}));
    ASSERT_TRUE (folder.getFullPathName().startsWith (isolatedhome::temporaryRoot()));
    // The settings file is Morvane/Vantor.settings inside that folder.
    EXPECT_EQ (editortest::settingsFile(), folder.getChildFile ("Morvane").getChildFile ("Vantor.settings"));
}

TEST_F (EditorWindow, FreshInstanceOpensAtDesignSizeAndWritesNothing)
{
    {
        VantorEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 944);
        EXPECT_EQ (editor.getHeight(), 840);
        EXPECT_EQ (panelOf (editor).getBounds(), juce::Rectangle<int> (0, 0, 944, 840));
        EXPECT_FLOAT_EQ (panelScale (editor), 1.0f);
        EXPECT_EQ (panelOf (editor).sizeBox.getSelectedId(), 100);
        EXPECT_EQ (stateSize (processor), 100);
    }
    // Checked after the editor's scope ends, since the size is stored when an editor closes; a
    // fresh editor at the default size stores nothing.
    EXPECT_FALSE (editortest::settingsFile().exists());
}

// One size-box item: its percent and the editor size expected, 944 by 840 scaled by the percent
// (75 gives 708 by 630).
struct SizeStep
{
    int percent, width, height;
};

class SizeBoxChoice : public EditorTest, public testing::WithParamInterface<SizeStep>
{
};

TEST_P (SizeBoxChoice, SetsTheSizeTheStateAndTheFileOnClosing)
{
    const auto step = GetParam();
    {
        VantorEditor editor (processor);
        auto& box = panelOf (editor).sizeBox;
        // sendNotificationSync runs the box's change handling before the checks below.
        box.setSelectedId (step.percent, juce::sendNotificationSync);

        EXPECT_EQ (editor.getWidth(), step.width);
        EXPECT_EQ (editor.getHeight(), step.height);
        // The panel scale is width / 944, for example 1180 / 944 = 1.25 at 125 percent.
        EXPECT_FLOAT_EQ (panelScale (editor), (float) step.width / 944.0f);
        EXPECT_EQ (panelOf (editor).getBounds(), juce::Rectangle<int> (0, 0, 944, 840));
        EXPECT_EQ (box.getSelectedId(), step.percent);
        EXPECT_EQ (box.getText(), juce::String (step.percent) + " %");
        EXPECT_EQ (stateSize (processor), step.percent);
    }
    // Closing the editor wrote the chosen percent to the file.
    EXPECT_EQ (storedSize(), juce::String (step.percent));

    // A new editor on the same processor opens at the chosen size again.
    VantorEditor reopened (processor);
    EXPECT_EQ (reopened.getWidth(), step.width);
}

// 100 percent is not listed: a fresh instance already opens there, as the test above shows.
INSTANTIATE_TEST_SUITE_P (EveryItem, SizeBoxChoice,
                          testing::Values (SizeStep { 50, 472, 420 }, SizeStep { 75, 708, 630 },
                                           SizeStep { 125, 1180, 1050 }, SizeStep { 150, 1416, 1260 },
                                           SizeStep { 175, 1652, 1470 }, SizeStep { 200, 1888, 1680 }));

TEST_F (EditorWindow, SizeBoxListsSevenSizes)
{
    VantorEditor editor (processor);
    auto& box = panelOf (editor).sizeBox;
    ASSERT_EQ (box.getNumItems(), 7);

    for (int i = 0; i < 7; ++i)
    {
        // Item ids are the percents themselves, 50, 75 … 200, each shown as "N %".
        EXPECT_EQ (box.getItemId (i), 50 + 25 * i);
        EXPECT_EQ (box.getItemText (i), juce::String (50 + 25 * i) + " %");
    }
}

TEST_F (EditorWindow, StateSizeWinsOverTheSettingsFile)
{
    editortest::writeSettings ("75");
    // Both the file (75) and the state (150) hold a size; the state's 150 decides, giving 1416 by
    // 1260.
    processor.parameterState.state.setProperty ("uiSize", 150, nullptr);
    VantorEditor editor (processor);
    EXPECT_EQ (editor.getWidth(), 1416);
    EXPECT_EQ (editor.getHeight(), 1260);
}

// Text written to the settings file and the editor width expected from it.
struct StoredCase
{
    const char* text;
    int width;
};

class StoredSize : public EditorTest, public testing::WithParamInterface<StoredCase>
{
};

// The processor's state has no size, so the file decides, clamped to 50 to 200 percent.
TEST_P (StoredSize, OpensAStatelessInstanceClamped)
{
    editortest::writeSettings (GetParam().text);
    {
        VantorEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), GetParam().width) << GetParam().text;
    }
    EXPECT_EQ (storedSize(), GetParam().text) << "opening alone rewrites nothing";
}

// "37" clamps up to 50 percent (472 wide), "250" down to 200 (1888); "big" also opens at 472, and
// "150abc" opens at 150 percent (1416).
INSTANTIATE_TEST_SUITE_P (Texts, StoredSize,
                          testing::Values (StoredCase { "37", 472 }, StoredCase { "250", 1888 },
                                           StoredCase { "125", 1180 }, StoredCase { "big", 472 },
                                           StoredCase { "150abc", 1416 }));

TEST_F (EditorWindow, StateWithoutAUsablePercentFallsBackToTheFile)
{
    editortest::writeSettings ("175");
    // A state percent of 0 counts as no size, so the file's 175 gives 1652 wide.
    processor.parameterState.state.setProperty ("uiSize", 0, nullptr);
    VantorEditor editor (processor);
    EXPECT_EQ (editor.getWidth(), 1652);
}

// A width dragged by hand and the percent expected to be stored for it.
struct DraggedWidth
{
    int width, percent;
};

class DraggedSize : public EditorTest, public testing::WithParamInterface<DraggedWidth>
{
};

TEST_P (DraggedSize, ScalesByWidthAndRoundsHalvesToEven)
{
    const auto drag = GetParam();
    {
        VantorEditor editor (processor);
        // The height follows the 944:840 ratio, e.g. 1000 wide gives round(889.83) = 890.
        editor.setSize (drag.width, juce::roundToInt (drag.width * 840.0 / 944.0));

        EXPECT_FLOAT_EQ (panelScale (editor), (float) drag.width / 944.0f);
        EXPECT_EQ (stateSize (processor), drag.percent);
        auto& box = panelOf (editor).sizeBox;
        EXPECT_EQ (box.getText(), juce::String (drag.percent) + " %");
        // Widths on a 25-percent step select that item; any other leaves no item selected (id 0)
        // while the box text still shows the percent.
        EXPECT_EQ (box.getSelectedId(), drag.percent % 25 == 0 ? drag.percent : 0);
    }
    EXPECT_EQ (storedSize(), juce::String (drag.percent));
}

INSTANTIATE_TEST_SUITE_P (Widths, DraggedSize,
                          testing::Values (DraggedWidth { 1000, 106 }, DraggedWidth { 590, 62 },
                                           DraggedWidth { 826, 88 }, DraggedWidth { 1062, 112 },
                                           DraggedWidth { 1298, 138 }, DraggedWidth { 1534, 162 },
                                           DraggedWidth { 1770, 188 }, DraggedWidth { 400, 50 },
                                           DraggedWidth { 2400, 200 }, DraggedWidth { 1180, 125 }));

TEST_F (EditorWindow, ChoosingTheCurrentSizeStillUpdatesTheFile)
{
    editortest::writeSettings ("150");
    // The file holds 150 but the state 100, so the editor opens at 944 wide.
    processor.parameterState.state.setProperty ("uiSize", 100, nullptr);
    {
        VantorEditor editor (processor);
        ASSERT_TRUE (panelOf (editor).onScaleChosen);
        // Choosing the size already in use still counts as a user choice, so closing replaces the
        // file's 150 with 100.
        panelOf (editor).onScaleChosen (100);
        EXPECT_EQ (editor.getWidth(), 944);
    }
    EXPECT_EQ (storedSize(), "100");
}

TEST_F (EditorWindow, SetScaleClampsAndIsNotAUserChange)
{
    {
        VantorEditor editor (processor);
        // setScale clamps to the 50 to 200 percent range and updates the state, but it is not a
        // user choice, so no file is written on closing.
        editor.setScale (10);
        EXPECT_EQ (editor.getWidth(), 472);
        editor.setScale (1000);
        EXPECT_EQ (editor.getWidth(), 1888);
        EXPECT_EQ (stateSize (processor), 200);
    }
    EXPECT_FALSE (editortest::settingsFile().exists());
}

TEST_F (EditorWindow, FreeTextInTheSizeBoxDoesNothing)
{
    VantorEditor editor (processor);
    auto& box = panelOf (editor).sizeBox;
    // Typed text selects no item, so the editor keeps its width.
    box.setText ("93 %", juce::sendNotificationSync);
    EXPECT_EQ (editor.getWidth(), 944);
}

TEST_F (EditorWindow, IsResizableWithTheFixedAspectRatioAndLimits)
{
    VantorEditor editor (processor);
    EXPECT_TRUE (editor.isResizable());
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // Fixed 944:840 ratio, with the 50 and 200 percent sizes as the limits.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 944.0 / 840.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 472);
    EXPECT_EQ (constrainer->getMinimumHeight(), 420);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1888);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1680);
}

TEST_F (EditorWindow, RestoredStateDoesNotResizeAnOpenEditor)
{
    VantorEditor editor (processor);
    juce::MemoryBlock saved;
    processor.parameterState.state.setProperty ("uiSize", 175, nullptr);
    processor.getStateInformation (saved);
    // Restoring state with uiSize 175 leaves an already open editor at its width; the state's size
    // is read when an editor is constructed.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (editor.getWidth(), 944);
}
} // namespace
