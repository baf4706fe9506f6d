// Where the panel puts every control and drawing rectangle, whatever size it is given.
#include "EditorTestSupport.h"

namespace
{
using editortest::EditorTest;
using Rect = juce::Rectangle<int>;

// Describes one expected rectangle. `name` labels a failure, `bounds` reads the current rectangle
// from a given panel when called, and `expected` is the exact value it must equal.
struct Placement
{
    const char* name;
    std::function<Rect (VantorPanel&)> bounds;
    Rect expected;
};

// Turns a function that picks a component out of a panel into a getter of that component's bounds.
// The bounds are read each time the getter runs, not when it is made.
std::function<Rect (VantorPanel&)> of (juce::Component& (*get) (VantorPanel&))
{
    // Captures the function pointer by value, so the returned getter stays valid after `of`
    // returns.
    return [get] (VantorPanel& p) { return get (p).getBounds(); };
}

// CONTROL wraps the expression in a captureless lambda, which converts to the function pointer
// `of` takes. RECT is for rectangles the panel stores directly, such as header or meter bounds,
// and needs no adapter.
#define CONTROL(expr) of ([] (VantorPanel & p) -> juce::Component& { return expr; })
#define RECT(expr) [] (VantorPanel & p) { return expr; }

// Both lookups use at(), so a section or slot index past the end throws std::out_of_range instead
// of reading past the list.
juce::Component& keyComponent (VantorPanel& p, size_t section, size_t index)
{
    return *p.keySections.at (section).components.at (index);
}

// Exact bounds of the top row, the preset row, both strips, the centre column and the graph area.
// The two strips are not mirror images: for example, the left COMPRESS button is 99 wide and the
// right one 92.
std::vector<Placement> topAndStripPlacements()
{
    return {
        { "STEREO", CONTROL (p.stereoModeButtons[0]), { 201, 58, 81, 29 } },
        { "DUAL L/R", CONTROL (p.stereoModeButtons[1]), { 287, 58, 80, 29 } },
        { "MID/SIDE", CONTROL (p.stereoModeButtons[2]), { 372, 58, 82, 29 } },
        { "GR", CONTROL (p.meterButtons[0]), { 469, 58, 54, 29 } },
        { "+4", CONTROL (p.meterButtons[1]), { 525, 58, 43, 29 } },
        { "+10", CONTROL (p.meterButtons[2]), { 572, 58, 44, 29 } },
        { "BYPASS", CONTROL (p.bypassButton), { 621, 58, 80, 29 } },
        { "title", CONTROL (p.titleButton), { 40, 10, 647, 34 } },
        { "preset box", CONTROL (p.presetBox), { 22, 91, 205, 29 } },
        { "A", CONTROL (p.slotAButton), { 234, 91, 38, 29 } },
        { "B", CONTROL (p.slotBButton), { 277, 91, 36, 29 } },
        { "copy", CONTROL (p.copySlotButton), { 318, 91, 49, 29 } },
        { "UNDO", CONTROL (p.undoButton), { 375, 91, 56, 29 } },
        { "REDO", CONTROL (p.redoButton), { 436, 91, 62, 29 } },
        { "size box", CONTROL (p.sizeBox), { 505, 91, 87, 29 } },
        { "MATCH", CONTROL (p.matchButton), { 601, 91, 100, 29 } },
        { "left header", RECT (p.strips[0].headerBounds), { 32, 138, 271, 19 } },
        { "left meter", RECT (p.strips[0].meterBounds), { 41, 169, 252, 113 } },
        { "left GAIN", CONTROL (p.strips[0].gainKnob), { 52, 320, 90, 87 } },
        { "left GAIN label", CONTROL (p.strips[0].gainLabel), { 47, 304, 100, 14 } },
        { "left REDUCTION", CONTROL (p.strips[0].reductionKnob), { 188, 320, 90, 87 } },
        { "left REDUCTION label", CONTROL (p.strips[0].reductionLabel), { 183, 304, 100, 14 } },
        { "left COMPRESS", CONTROL (p.strips[0].compressButton), { 65, 409, 99, 26 } },
        { "left LIMIT", CONTROL (p.strips[0].limitButton), { 174, 409, 96, 26 } },
        { "right header", RECT (p.strips[1].headerBounds), { 427, 138, 270, 19 } },
        { "right meter", RECT (p.strips[1].meterBounds), { 436, 169, 250, 113 } },
        { "right GAIN", CONTROL (p.strips[1].gainKnob), { 462, 320, 90, 87 } },
        { "right GAIN label", CONTROL (p.strips[1].gainLabel), { 457, 304, 100, 14 } },
        { "right REDUCTION", CONTROL (p.strips[1].reductionKnob), { 594, 320, 90, 87 } },
        { "right REDUCTION label", CONTROL (p.strips[1].reductionLabel), { 589, 304, 100, 14 } },
        { "right COMPRESS", CONTROL (p.strips[1].compressButton), { 474, 409, 92, 26 } },
        { "right LIMIT", CONTROL (p.strips[1].limitButton), { 577, 409, 94, 26 } },
        { "MIX", CONTROL (p.mixKnob), { 320, 320, 90, 87 } },
        { "MIX label", CONTROL (p.mixLabel), { 315, 304, 100, 14 } },
        { "plate", RECT (p.plateBounds), { 323, 138, 85, 89 } },
        { "logo", RECT (p.logoBounds), { 325, 241, 81, 33 } },
        { "SPECTRUM", CONTROL (p.spectrumButton), { 512, 457, 89, 22 } },
        { "GR HISTORY", CONTROL (p.historyButton), { 608, 457, 93, 22 } },
        { "key area", RECT (p.keyArea), { 12, 453, 701, 364 } },
        { "graph area", RECT (p.graphArea), { 30, 486, 667, 103 } },
    };
}

// Bounds inside the key panel, section by section, in the order of `keySections`. Each 100x14
// label is centred over its 60-wide knob and sits 16 pixels above it: scHz label x 34 + 50 = 84 =
// knob x 54 + 30, and y 625 + 16 = 641.
std::vector<Placement> keyPanelPlacements()
{
    return {
        { "HIGH-PASS title", RECT (p.keySections[0].titleBounds), { 52, 607, 130, 14 } },
        { "scHz label", CONTROL (keyComponent (p, 0, 0)), { 34, 625, 100, 14 } },
        { "scHz", CONTROL (keyComponent (p, 0, 1)), { 54, 641, 60, 61 } },
        { "scSlope", CONTROL (keyComponent (p, 0, 2)), { 147, 651, 76, 25 } },
        { "LOW SHELF title", RECT (p.keySections[1].titleBounds), { 260, 607, 130, 14 } },
        { "lsOn", CONTROL (keyComponent (p, 1, 0)), { 243, 651, 40, 25 } },
        { "lsHz label", CONTROL (keyComponent (p, 1, 1)), { 267, 625, 100, 14 } },
        { "lsHz", CONTROL (keyComponent (p, 1, 2)), { 287, 641, 60, 61 } },
        { "lsDb label", CONTROL (keyComponent (p, 1, 3)), { 329, 625, 100, 14 } },
        { "lsDb", CONTROL (keyComponent (p, 1, 4)), { 349, 641, 60, 61 } },
        { "BELL title", RECT (p.keySections[2].titleBounds), { 477, 607, 130, 14 } },
        { "bellOn", CONTROL (keyComponent (p, 2, 0)), { 431, 651, 39, 25 } },
        { "bellHz label", CONTROL (keyComponent (p, 2, 1)), { 455, 625, 100, 14 } },
        { "bellHz", CONTROL (keyComponent (p, 2, 2)), { 475, 641, 60, 61 } },
        { "bellDb label", CONTROL (keyComponent (p, 2, 3)), { 519, 625, 100, 14 } },
        { "bellDb", CONTROL (keyComponent (p, 2, 4)), { 539, 641, 60, 61 } },
        { "bellQ label", CONTROL (keyComponent (p, 2, 5)), { 581, 625, 100, 14 } },
        { "bellQ", CONTROL (keyComponent (p, 2, 6)), { 601, 641, 60, 61 } },
        { "HIGH SHELF title", RECT (p.keySections[3].titleBounds), { 49, 708, 130, 14 } },
        { "hsOn", CONTROL (keyComponent (p, 3, 0)), { 31, 749, 40, 25 } },
        { "hsHz label", CONTROL (keyComponent (p, 3, 1)), { 58, 723, 100, 14 } },
        { "hsHz", CONTROL (keyComponent (p, 3, 2)), { 78, 739, 60, 61 } },
        { "hsDb label", CONTROL (keyComponent (p, 3, 3)), { 123, 723, 100, 14 } },
        { "hsDb", CONTROL (keyComponent (p, 3, 4)), { 143, 739, 60, 61 } },
        { "LOW-PASS title", RECT (p.keySections[4].titleBounds), { 239, 708, 130, 14 } },
        { "lpOn", CONTROL (keyComponent (p, 4, 0)), { 226, 749, 39, 25 } },
        { "lpHz label", CONTROL (keyComponent (p, 4, 1)), { 253, 723, 100, 14 } },
        { "lpHz", CONTROL (keyComponent (p, 4, 2)), { 273, 739, 60, 61 } },
        { "lpSlope", CONTROL (keyComponent (p, 4, 3)), { 336, 749, 76, 25 } },
        { "EMPHASIS title", RECT (p.keySections[5].titleBounds), { 389, 708, 130, 14 } },
        { "emph label", CONTROL (keyComponent (p, 5, 0)), { 404, 723, 100, 14 } },
        { "emph", CONTROL (keyComponent (p, 5, 1)), { 424, 739, 60, 61 } },
        { "EXT KEY title", RECT (p.keySections[6].titleBounds), { 488, 708, 130, 14 } },
        { "extKey", CONTROL (keyComponent (p, 6, 0)), { 508, 749, 39, 25 } },
        { "extDb label", CONTROL (keyComponent (p, 6, 1)), { 531, 723, 100, 14 } },
        { "extDb", CONTROL (keyComponent (p, 6, 2)), { 551, 739, 60, 61 } },
        { "MONITOR title", RECT (p.keySections[7].titleBounds), { 592, 708, 130, 14 } },
        { "listen", CONTROL (keyComponent (p, 7, 0)), { 621, 749, 72, 25 } },
    };
}

// Builds the Hushel grid: eight knobs in two columns and four rows, each with a 120-wide label
// centred above it, then five buttons in two rows.
std::vector<Placement> hushelPlacements()
{
    const char* names[8] { "huHf", "huHfGain", "huMid", "huMidGain", "huLf", "huLfGain", "huHp", "huLp" };
    const int knobY[4] { 167, 292, 416, 539 };
    std::vector<Placement> placements;

    for (int i = 0; i < 8; ++i)
    {
        // Even indices take the left column and odd indices the right column.
        const int x = i % 2 == 0 ? 742 : 842;
        // Two knobs share each row. For example, i = 5 gives x 842 and y knobY[2] = 416, so its
        // label is expected at { 820, 400, 120, 14 }.
        const int y = knobY[i / 2];
        // `i` is captured by value, so each getter still reads its own knob after the loop has
        // moved on.
        placements.push_back ({ names[i], [i] (VantorPanel& p) { return p.hushelKnobs[i].knob.getBounds(); },
                                { x, y, 76, 87 } });
        // The label is centred on the knob: 742 - 22 + 60 = 780 = 742 + 38.
        placements.push_back ({ names[i], [i] (VantorPanel& p) { return p.hushelKnobs[i].label.getBounds(); },
                                { x - 22, y - 16, 120, 14 } });
    }

    // Three buttons sit on the row at y 663 and two on the row at y 703.
    const Rect buttons[5] { { 735, 663, 60, 26 }, { 800, 663, 60, 26 }, { 865, 663, 60, 26 },
                            { 768, 703, 60, 26 }, { 832, 703, 60, 26 } };

    for (int i = 0; i < 5; ++i)
        placements.push_back ({ "Hushel button", [i] (VantorPanel& p) { return p.hushelButtons[i].getBounds(); },
                                buttons[i] });

    return placements;
}

// EXPECT_EQ does not stop the test, so every misplaced control is reported. Each message carries
// the control's name and the panel size being tried.
void expectPlacements (VantorPanel& panel, const std::vector<Placement>& placements, const juce::String& when)
{
    for (const auto& placement : placements)
        EXPECT_EQ (placement.bounds (panel), placement.expected) << placement.name << " " << when;
}

// Each test gets a fresh panel built on the fixture's processor.
class PanelLayout : public EditorTest
{
protected:
    VantorPanel panel { processor, {} };
};

// The layout is fixed, not scaled. The same rectangles are expected at the default size, at
// degenerate sizes (0x0 and 1x1), at a very wide size (1000x333) and at a larger size (2001x1779).
TEST_F (PanelLayout, EveryControlKeepsItsPlaceAtAnySize)
{
    for (const auto size : { juce::Point<int> { 944, 840 }, { 1, 1 }, { 1000, 333 }, { 2001, 1779 }, { 0, 0 } })
    {
        // The placement lists are rebuilt on every pass, and their getters read the bounds the
        // panel holds right after this resize.
        panel.setSize (size.x, size.y);
        // Added to every failure message so a wrong rectangle can be traced to the size that
        // produced it.
        const auto when = "at " + juce::String (size.x) + " x " + juce::String (size.y);
        expectPlacements (panel, topAndStripPlacements(), when);
        expectPlacements (panel, keyPanelPlacements(), when);
        expectPlacements (panel, hushelPlacements(), when);
    }
}

// A panel with an extra section and overfull sections shows how the walk
// over a section's components treats labels and missing slots.
class KeySectionWalk : public PanelLayout
{
protected:
    // Components that are not part of the panel. Each test puts some of them into a key section's
    // list to see how the layout walk handles them.
    juce::Slider knobA, knobB, knobC;
    juce::Label labelA, labelB, orphanLabel;
    juce::TextButton on { "ON" }, other { "OTHER" };
    juce::ComboBox box;
};

// In section 5 a knob with no label before it still lands on the knob slot, the same place as
// `emph`. A label with no knob after it is never placed.
TEST_F (KeySectionWalk, KnobWithoutLabelIsPlacedAloneAndTrailingLabelIsNot)
{
    // Bounds preset as a marker, so a later equal value proves the layout never touched this
    // label.
    orphanLabel.setBounds (1, 2, 3, 4);
    panel.keySections[5].components = { &knobA, &orphanLabel };
    // resized() is called directly so the layout runs over the replaced component list.
    panel.resized();
    EXPECT_EQ (knobA.getBounds(), Rect (424, 739, 60, 61));
    EXPECT_EQ (orphanLabel.getBounds(), Rect (1, 2, 3, 4));
}

// Section 7 has a single slot. The button fills it, and the label and knob that come after it keep
// their preset bounds.
TEST_F (KeySectionWalk, ComponentsBeyondTheSlotsKeepTheirBounds)
{
    knobB.setBounds (5, 6, 7, 8);
    labelB.setBounds (9, 9, 9, 9);
    panel.keySections[7].components = { &on, &labelB, &knobB };
    panel.resized();
    // The button is centred where `listen` sits: 637 + 20 = 621 + 36 = 657.
    EXPECT_EQ (on.getBounds(), Rect (637, 749, 40, 25)); // "ON" is narrower than other buttons
    EXPECT_EQ (knobB.getBounds(), Rect (5, 6, 7, 8));
    EXPECT_EQ (labelB.getBounds(), Rect (9, 9, 9, 9));
}

// In section 2 the combo box and the button each take one slot, centred where `bellOn` and
// `bellHz` sat: 413 + 37.5 = 431 + 19.5, and 469 + 36 = 475 + 30. The label waits across both and
// lands above the knob, which takes the third slot, that of `bellDb`.
TEST_F (KeySectionWalk, ALabelStaysPendingAcrossABoxAndButton)
{
    panel.keySections[2].components = { &labelA, &box, &other, &knobC };
    panel.resized();
    EXPECT_EQ (box.getBounds(), Rect (413, 651, 75, 25));
    EXPECT_EQ (other.getBounds(), Rect (469, 651, 72, 25));
    EXPECT_EQ (knobC.getBounds(), Rect (539, 641, 60, 61));
    EXPECT_EQ (labelA.getBounds(), Rect (519, 625, 100, 14));
}

// Only the first eight sections are placed. A ninth section's knob keeps its bounds and its title
// rectangle stays empty.
TEST_F (KeySectionWalk, SectionsBeyondTheEighthAreNotLaidOut)
{
    knobA.setBounds (1, 1, 1, 1);
    // The section is added with a title, one component and empty title bounds.
    panel.keySections.push_back ({ "EXTRA", { &knobA }, {} });
    panel.resized();
    EXPECT_EQ (knobA.getBounds(), Rect (1, 1, 1, 1));
    EXPECT_TRUE (panel.keySections.back().titleBounds.isEmpty());
}
} // namespace
