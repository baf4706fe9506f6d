// The key panel's sections and the Hushel strip's knobs and switches.
#include "EditorTestSupport.h"

namespace
{
using editortest::EditorTest;
using editortest::GestureCounter;
using editortest::param;
using editortest::realValue;

// Each test builds its own fixture, so the panel below is created anew for every test.
class KeyPanel : public EditorTest
{
protected:
    // As a member of the derived fixture, the panel is built after the base fixture's members, so
    // the processor it is handed already exists.
    VantorPanel panel { processor, {} };
};

struct SectionShape
{
    const char* title;
    // The codes are the strings kindOf returns, listed in the order the section holds its
    // components.
    std::vector<const char*> kinds; // "L" label, "K" knob, "T" switch, "C" choice box
};

// Tests the component against Label, Slider, ComboBox and TextButton in turn. Anything else, a
// juce::ToggleButton for instance, yields "?", which then shows in the failure message.
const char* kindOf (juce::Component* c)
{
    if (dynamic_cast<juce::Label*> (c) != nullptr)
        return "L";
    if (dynamic_cast<juce::Slider*> (c) != nullptr)
        return "K";
    if (dynamic_cast<juce::ComboBox*> (c) != nullptr)
        return "C";
    return dynamic_cast<juce::TextButton*> (c) != nullptr ? "T" : "?";
}

TEST_F (KeyPanel, SectionsHoldTheirControlsInDisplayOrder)
{
    const SectionShape shapes[8] {
        { "HIGH-PASS", { "L", "K", "C" } },
        { "LOW SHELF", { "T", "L", "K", "L", "K" } },
        { "BELL", { "T", "L", "K", "L", "K", "L", "K" } },
        { "HIGH SHELF", { "T", "L", "K", "L", "K" } },
        { "LOW-PASS", { "T", "L", "K", "C" } },
        { "EMPHASIS", { "L", "K" } },
        { "EXT KEY", { "T", "L", "K" } },
        { "MONITOR", { "T" } },
    };
    // Asserted rather than expected, because the loop below indexes keySections up to 7.
    ASSERT_EQ (panel.keySections.size(), 8u);

    for (size_t i = 0; i < 8; ++i)
    {
        const auto& section = panel.keySections[i];
        EXPECT_EQ (section.title, shapes[i].title);
        // Asserted so that the inner loop can index kinds with the component index. The title is
        // streamed in to name the failing section.
        ASSERT_EQ (section.components.size(), shapes[i].kinds.size()) << shapes[i].title;

        for (size_t j = 0; j < section.components.size(); ++j)
        {
            EXPECT_STREQ (kindOf (section.components[j]), shapes[i].kinds[j]) << shapes[i].title << j;
            // Every control must be a direct child of the panel, not of a per-section container.
            EXPECT_EQ (section.components[j]->getParentComponent(), &panel);
            EXPECT_TRUE (section.components[j]->isVisible());
        }
    }

    // The totals follow from the shapes above. K appears 1+2+3+2+1+1+1 = 11 times and L the same
    // 11 times. T appears once in each of the six sections after HIGH-PASS except EMPHASIS, and C
    // appears twice.
    EXPECT_EQ (panel.keyKnobs.size(), 11u);
    EXPECT_EQ (panel.keyLabels.size(), 11u);
    EXPECT_EQ (panel.keyToggles.size(), 6u);
    EXPECT_EQ (panel.keyChoices.size(), 2u);
}

TEST_F (KeyPanel, KnobCaptionsAndSwitchTextsReadAsDesigned)
{
    // keyLabels follow section order, so caption i belongs to keyKnobs[i]. That gives one FREQ for
    // the high-pass, FREQ and GAIN for each shelf, and FREQ, GAIN and Q for the bell, then the
    // low-pass, emphasis and external-key knobs.
    const char* captions[11] { "FREQ", "FREQ", "GAIN", "FREQ", "GAIN", "Q", "FREQ", "GAIN", "FREQ", "HF dB", "LEVEL" };

    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ (panel.keyLabels[i]->getText(), captions[i]);

    // The switches of the low shelf, bell, high shelf, low-pass and external key sections read ON;
    // the monitor section's switch reads LISTEN.
    const char* switches[6] { "ON", "ON", "ON", "ON", "ON", "LISTEN" };

    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (panel.keyToggles[i]->getButtonText(), switches[i]);
        // Each switch must latch on click rather than act as a momentary button.
        EXPECT_TRUE (panel.keyToggles[i]->getClickingTogglesState());
    }
}

TEST_F (KeyPanel, ExtKeyPointerIsTheExternalKeySwitch)
{
    ASSERT_NE (panel.extKeyButton, nullptr);
    // Section 6 is EXT KEY, and its first component is the T switch in the shapes above.
    EXPECT_EQ (panel.extKeyButton, panel.keySections[6].components[0]);
    // The toggle state is checked as soon as setReal returns, so the button must already reflect
    // the parameter by then.
    editortest::setReal (processor, "extKey", 1.0f);
    EXPECT_TRUE (panel.extKeyButton->getToggleState());
}

TEST_F (KeyPanel, TypedKnobValueGoesThroughTheParameterTextAsOneGesture)
{
    // Index 2 is the low shelf's GAIN knob in section order.
    auto& lsDb = *panel.keyKnobs[2];
    GestureCounter gestures (param (processor, "lsDb"));
    // The slider's editable value box is taken to be its first child component.
    auto* textBox = dynamic_cast<juce::Label*> (lsDb.getChildComponent (0));
    ASSERT_NE (textBox, nullptr);
    EXPECT_TRUE (textBox->isEditable());
    // The synchronous notification makes the label's change reach the slider before this call
    // returns, so the checks below see the result without a message loop.
    textBox->setText ("-6.5 dB", juce::sendNotificationSync);

    // The typed text is parsed with its unit. The box then shows the knob's own text for -6.5,
    // which must read back identically.
    EXPECT_NEAR (realValue (processor, "lsDb"), -6.5f, 1e-3f);
    EXPECT_EQ (textBox->getText(), "-6.5 dB");
    // A typed value counts as one edit: exactly one begin and one end on the parameter.
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (KeyPanel, KnobsShowTheParameterValueText)
{
    // Value text comes from the knob's text function. The high-pass frequency knob shows Off at 0,
    // and the low shelf gain shows a sign, one decimal and the unit.
    EXPECT_EQ (panel.keyKnobs[0]->getTextFromValue (0.0), "Off");
    EXPECT_EQ (panel.keyKnobs[2]->getTextFromValue (3.0), "+3.0 dB");
}

// ---------------------------------------------------------------------------

struct HushelKnobCase
{
    const char* parameterId;
    const char* caption;
    // 1 marks a continuous Hushel knob and 2 a stepped one; the look reads this same "hu"
    // property.
    int hu;
    // Expected mouse-drag sensitivity: stepped knobs use 160 and continuous ones 250.
    int sensitivity;
};

TEST_F (KeyPanel, HushelKnobsCarryTheirKindAndDragSpan)
{
    // Listed in the order of panel.hushelKnobs. Every FREQ and PASS knob is stepped, and every
    // gain knob is continuous.
    const HushelKnobCase cases[8] {
        { "huHf", "HIGH FREQ", 2, 160 }, { "huHfGain", "HIGH", 1, 250 },     { "huMid", "MID FREQ", 2, 160 },
        { "huMidGain", "MID", 1, 250 },  { "huLf", "LOW FREQ", 2, 160 },     { "huLfGain", "LOW", 1, 250 },
        { "huHp", "HIGH PASS", 2, 160 }, { "huLp", "LOW PASS", 2, 160 },
    };

    for (int i = 0; i < 8; ++i)
    {
        const auto& c = cases[i];
        auto& knob = panel.hushelKnobs[i];
        // IDs are the parameter ID with an "hu." prefix, which the ID test further down relies on.
        EXPECT_EQ (knob.knob.getComponentID(), "hu." + juce::String (c.parameterId));
        EXPECT_EQ ((int) knob.knob.getProperties()["hu"], c.hu) << c.parameterId;
        // No knob may carry a "huScale" property at all.
        EXPECT_FALSE (knob.knob.getProperties().contains ("huScale"));
        EXPECT_EQ (knob.knob.getMouseDragSensitivity(), c.sensitivity) << c.parameterId;
        EXPECT_EQ (knob.knob.getTextBoxWidth(), 76);
        EXPECT_EQ (knob.knob.getTextBoxHeight(), 16);
        EXPECT_EQ (knob.label.getText(), c.caption);
        EXPECT_FLOAT_EQ (knob.label.getFont().getHeight(), 11.5f);
        EXPECT_TRUE (knob.label.getFont().isBold());

        // Stepped knobs are exactly the choice parameters.
        const bool choice = dynamic_cast<juce::AudioParameterChoice*> (&param (processor, c.parameterId)) != nullptr;
        // Ties the kind to the parameter: a stepped knob fails here unless its parameter is an
        // AudioParameterChoice, and a continuous knob fails if its parameter is one.
        EXPECT_EQ (choice, c.hu == 2) << c.parameterId;
    }
}

TEST_F (KeyPanel, HushelSwitchesToggleTheirParameterAsOneGesture)
{
    // ids and captions are parallel arrays in the order of panel.hushelButtons.
    const char* ids[5] { "huOn", "huEqIn", "huFiltIn", "huHiQ", "huPhase" };
    const char* captions[5] { "ON", "EQ IN", "FILTER IN", "HI-Q", "PHASE" };

    for (int i = 0; i < 5; ++i)
    {
        auto& button = panel.hushelButtons[i];
        EXPECT_EQ (button.getButtonText(), captions[i]);
        EXPECT_EQ (button.getComponentID(), "hu." + juce::String (ids[i]));

        GestureCounter gestures (param (processor, ids[i]));
        const float before = realValue (processor, ids[i]);
        editortest::click (button);
        // Works from either starting state: a switch at 0 must read 1 after the click, and one at
        // 1 must read 0.
        EXPECT_EQ (realValue (processor, ids[i]), 1.0f - before) << ids[i];
        // The click must wrap its change in exactly one gesture.
        EXPECT_EQ (gestures.begins, 1) << ids[i];
        EXPECT_EQ (gestures.ends, 1) << ids[i];
    }
}

TEST_F (KeyPanel, OnlyHushelControlsAndStripControlsCarryIds)
{
    // Only the panel's direct children are checked, and children with an empty ID are skipped.
    for (auto* child : panel.getChildren())
    {
        const auto id = child->getComponentID();

        if (id.isNotEmpty())
            EXPECT_TRUE (id.startsWith ("hu.") || id.startsWith ("u0.") || id.startsWith ("u1.")) << id;
    }
}

// The edges, in panel pixels, of the key panel cell drawn on the background
// around a point of its title row: the run of pixels brighter than the key
// area between the cells.
juce::Range<float> cellAround (const VantorPanel& panel, juce::Point<int> point)
{
    // The background may be rendered at a different size from the panel, so the point is mapped
    // into image pixels and the result is mapped back.
    const auto& background = panel.backgroundImage;
    const float scaleX = (float) background.getWidth() / (float) panel.getWidth();
    // For example, if the image is twice the panel's size, a title centre at y 120 reads image row
    // 240.
    const int y = juce::roundToInt ((float) point.y * (float) background.getHeight() / (float) panel.getHeight());
    // A pixel belongs to the cell when it lies inside the image and its perceived brightness
    // exceeds 0.07. The bounds check stops the walk at the image edges.
    const auto isInCell = [&] (int x) { return x >= 0 && x < background.getWidth() && background.getPixelAt (x, y).getPerceivedBrightness() > 0.07f; };

    // The start pixel itself is not tested, so the range is always at least one image pixel wide.
    int left = juce::roundToInt ((float) point.x * scaleX), right = left;
    while (isInCell (left - 1))
        --left;
    while (isInCell (right + 1))
        ++right;
    // right is the last bright pixel, so right + 1 makes the end exclusive. With scaleX 2, left
    // 100 and right 199 give the range 50 to 100 in panel pixels.
    return { (float) left / scaleX, (float) (right + 1) / scaleX };
}

struct CellCase
{
    const char* title;
    // How far, in panel pixels, the cell's centre may lie from the title's centre.
    float largestTitleOffset;
};

TEST_F (KeyPanel, EveryCellHoldsItsControlsAroundItsTitle)
{
    // Half a pixel is one screen pixel at the largest size, 200 %. The
    // high-pass and low-pass titles stand left of the middle of their controls
    // (by 21.5 and 15.5 pixels): their cells reach from the key area's edge and
    // from the high shelf's cell to just past their slope boxes.
    const CellCase cases[8] {
        { "HIGH-PASS", 6.8f }, { "LOW SHELF", 0.5f }, { "BELL", 0.5f },   { "HIGH SHELF", 0.5f },
        { "LOW-PASS", 7.6f },  { "EMPHASIS", 0.5f },  { "EXT KEY", 0.5f }, { "MONITOR", 0.5f },
    };
    ASSERT_EQ (panel.keySections.size(), 8u);
    ASSERT_TRUE (panel.backgroundImage.isValid());
    // The tolerances below are in panel pixels at this size of 944 by 840.
    ASSERT_EQ (panel.getLocalBounds(), juce::Rectangle<int> (944, 840));

    for (size_t i = 0; i < 8; ++i)
    {
        const auto& section = panel.keySections[i];
        ASSERT_EQ (section.title, cases[i].title);
        // The cell is measured along the title row, through the title's centre.
        const auto cell = cellAround (panel, section.titleBounds.getCentre());
        // The cell's midpoint is its start plus half its length.
        EXPECT_LE (std::abs (cell.getStart() + 0.5f * cell.getLength() - (float) section.titleBounds.getCentreX()), cases[i].largestTitleOffset)
            << section.title << ": cell " << cell.getStart() << " to " << cell.getEnd();

        // Labels are left out; every other control must sit at least one panel pixel inside both
        // cell edges.
        for (auto* component : section.components)
            if (dynamic_cast<juce::Label*> (component) == nullptr)
                EXPECT_TRUE (cell.getStart() + 1.0f <= (float) component->getX() && (float) component->getRight() <= cell.getEnd() - 1.0f)
                    << section.title << ": cell " << cell.getStart() << " to " << cell.getEnd() << ", control "
                    << component->getX() << " to " << component->getRight();
    }
}
} // namespace
