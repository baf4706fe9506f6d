// The panel's fixed layout and the logo link.
#include "editor/VantorPanel.h"

#include "editor/KeySectionLayout.h"
#include "editor/PanelGeometry.h"
#include "editor/WebLink.h"

using namespace PanelGeometry;

namespace
{
// Two opposite corners of a control, given in design coordinates.
struct DesignCorners
{
    float x1, y1, x2, y2;
};

// boundsOf and rectOf turn the same corner pair into pixels through two different PanelGeometry
// helpers.
juce::Rectangle<int> boundsOf (DesignCorners c)
{
    return keyPanelBounds (c.x1, c.y1, c.x2, c.y2);
}

juce::Rectangle<int> rectOf (DesignCorners c)
{
    return keyPanelRect (c.x1, c.y1, c.x2, c.y2);
}

// Half-width in design units of a non-knob control in a key slot: 89 for combo boxes, 46 for
// buttons captioned "ON", 85 for other buttons. For example, an "ON" toggle at x is 92 units wide.
int halfWidthInSlot (const juce::Component& component)
{
    if (dynamic_cast<const juce::ComboBox*> (&component) != nullptr)
        return 89;

    const auto* button = dynamic_cast<const juce::Button*> (&component);
    return button != nullptr && button->getButtonText() == "ON" ? 46 : 85;
}
} // namespace

// Each step places a separate group of controls and fills the bounds that paint uses.
void VantorPanel::resized()
{
    layoutTopRows();
    layoutChannelStrips();
    layoutKeyPanel();
    layoutHushelStrip();
}

void VantorPanel::layoutTopRows()
{
    // The three stereo-mode buttons and the three meter buttons share one row, y 142 to 203.
    const DesignCorners stereoCorners[3] { { 483, 142, 669, 203 }, { 686, 142, 871, 203 }, { 890, 142, 1078, 203 } };
    const DesignCorners meterCorners[3] { { 1120, 142, 1242, 203 }, { 1254, 142, 1350, 203 }, { 1366, 142, 1464, 203 } };

    for (int i = 0; i < 3; ++i)
        stereoModeButtons[i].setBounds (boundsOf (stereoCorners[i]));

    for (int i = 0; i < 3; ++i)
        meterButtons[i].setBounds (boundsOf (meterCorners[i]));

    bypassButton.setBounds (boundsOf ({ 1482, 142, 1665, 203 }));
    titleButton.setBounds (rectOf ({ 97, 26, 1634, 104 }));

    presetBox.setBounds (boundsOf ({ 55, 220, 536, 283 }));
    slotAButton.setBounds (boundsOf ({ 560, 220, 645, 283 }));
    slotBButton.setBounds (boundsOf ({ 663, 220, 743, 283 }));
    copySlotButton.setBounds (boundsOf ({ 761, 220, 870, 283 }));
    undoButton.setBounds (boundsOf ({ 896, 220, 1024, 283 }));
    redoButton.setBounds (boundsOf ({ 1041, 220, 1183, 283 }));
    sizeBox.setBounds (boundsOf ({ 1207, 220, 1407, 283 }));
    matchButton.setBounds (boundsOf ({ 1434, 220, 1667, 283 }));
}

void VantorPanel::layoutChannelStrips()
{
    constexpr int knobCentreY = 353;
    constexpr int knobSize = 67;

    auto& left = strips[0];
    left.headerBounds = rectOf ({ 78, 330, 720, 372 });
    left.meterBounds = rectOf ({ 100, 403, 696, 670 });
    placeStripKnob (left.gainKnob, left.gainLabel, 97, knobCentreY, knobSize);
    placeStripKnob (left.reductionKnob, left.reductionLabel, 233, knobCentreY, knobSize);
    left.compressButton.setBounds (rectOf ({ 156, 976, 389, 1034 }));
    left.limitButton.setBounds (rectOf ({ 416, 976, 643, 1034 }));

    auto& right = strips[1];
    right.headerBounds = rectOf ({ 1018, 330, 1660, 372 });
    right.meterBounds = rectOf ({ 1039, 403, 1633, 670 });
    placeStripKnob (right.gainKnob, right.gainLabel, 507, knobCentreY, knobSize);
    placeStripKnob (right.reductionKnob, right.reductionLabel, 639, knobCentreY, knobSize);
    right.compressButton.setBounds (rectOf ({ 1130, 976, 1346, 1034 }));
    right.limitButton.setBounds (rectOf ({ 1375, 976, 1597, 1034 }));

    placeStripKnob (mixKnob, mixLabel, 365, knobCentreY, knobSize);
    // plateBounds and logoBounds are drawn by paint, and logoBounds is also the hit area for
    // isOverLogo.
    plateBounds = rectOf ({ 770, 330, 970, 540 });
    logoBounds = rectOf ({ 775, 575, 965, 650 });

    spectrumButton.setBounds (boundsOf ({ 1222, 1091, 1429, 1138 }));
    historyButton.setBounds (boundsOf ({ 1452, 1092, 1665, 1138 }));
    keyArea = rectOf ({ 30, 1080, 1696, 1945 });
    graphArea = rectOf ({ 72, 1158, 1660, 1402 });
}

// Sections and layouts pair by index. Any extra on either side is ignored, and those sections keep
// their previous bounds.
void VantorPanel::layoutKeyPanel()
{
    const auto layouts = makeKeySectionLayouts();
    const auto count = juce::jmin (keySections.size(), layouts.size());

    for (size_t i = 0; i < count; ++i)
        layoutKeySection (keySections[i], layouts[i]);
}

// Labels take no slot; each is held and placed above the next slider. Each slider, combo box or
// button takes the next x from controlCentreX on one shared y. Components beyond the last slot are
// not laid out.
void VantorPanel::layoutKeySection (KeySection& section, const KeySectionLayout& layout)
{
    const int tx = juce::roundToInt (layout.titleCentreX * designScaleX);
    const int ty = juce::roundToInt (layout.titleCentreY() * designScaleY);
    // A 130 by 14 px title box centred on the scaled title centre.
    section.titleBounds = { tx - 65, ty - 7, 130, 14 };

    const float y = layout.controlCentreY();
    juce::Label* pendingLabel = nullptr;
    size_t slot = 0;

    for (auto* component : section.components)
    {
        if (auto* label = dynamic_cast<juce::Label*> (component))
        {
            pendingLabel = label;
            continue;
        }

        if (slot >= layout.controlCentreX.size())
            break;

        const float x = layout.controlCentreX[slot++];

        if (auto* slider = dynamic_cast<juce::Slider*> (component))
        {
            const int cx = juce::roundToInt (x * designScaleX);
            const int cy = juce::roundToInt (y * designScaleY);
            // A 60 by 61 px slider whose top sits 22 px above the centre. Its label, 100 by 14 px
            // from cy-38, ends 2 px above the slider.
            slider->setBounds (cx - 30, cy - 22, 60, 61);

            if (pendingLabel != nullptr)
                pendingLabel->setBounds (cx - 50, cy - 38, 100, 14);

            // Cleared only after a slider, so a label always goes to the first slider that follows
            // it.
            pendingLabel = nullptr;
        }
        else if (dynamic_cast<juce::ComboBox*> (component) != nullptr || dynamic_cast<juce::Button*> (component) != nullptr)
        {
            const auto hw = (float) halfWidthInSlot (*component);
            // Combo boxes and buttons are 58 design units tall, centred on the section's control
            // line.
            component->setBounds (keyPanelRect (x - hw, y - 29.0f, x + hw, y + 29.0f));
        }
    }
}

void VantorPanel::layoutHushelStrip()
{
    // Eight knobs laid out in two columns (x 1653 and 1864) and four rows, in the same order as
    // hushelKnobSpecs.
    constexpr float knobSize = 150.0f;
    const juce::Point<float> knobCentres[] { { 1653, 427 }, { 1864, 427 }, { 1653, 692 }, { 1864, 692 },
                                             { 1653, 956 }, { 1864, 956 }, { 1653, 1216 }, { 1864, 1216 } };
    static_assert (std::size (knobCentres) == numHushelKnobs, "one centre for each Hushel knob");

    for (int i = 0; i < numHushelKnobs; ++i)
        placeKnobWithLabel (hushelKnobs[i].knob, hushelKnobs[i].label, knobCentres[i].x, knobCentres[i].y, knobSize);

    for (int i = 0; i < numHushelButtons; ++i)
    {
        // Buttons 0 to 2 start at x 1559 on y 1405; buttons 3 and 4 start at 1627.5 on y 1490.
        // Each step is 137 units, so button 4 starts at 1764.5.
        const float x0 = i < 3 ? 1559.0f + 137.0f * (float) i : 1627.5f + 137.0f * (float) (i - 3);
        const float y0 = i < 3 ? 1405.0f : 1490.0f;
        hushelButtons[i].setBounds (backgroundRect (x0, y0, 125.0f, 53.0f));
    }
}

// The test is half-open, so a point on the right or bottom edge of logoBounds counts as outside.
bool VantorPanel::isOverLogo (juce::Point<float> position) const
{
    return position.x >= (float) logoBounds.getX() && position.x < (float) logoBounds.getRight()
           && position.y >= (float) logoBounds.getY() && position.y < (float) logoBounds.getBottom();
}

void VantorPanel::mouseMove (const juce::MouseEvent& event)
{
    const bool overLogo = isOverLogo (event.getEventRelativeTo (this).position);
    setMouseCursor (overLogo ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void VantorPanel::mouseDown (const juce::MouseEvent& event)
{
    // Right clicks never open the link.
    if (event.mods.isRightButtonDown())
        return;

    if (isOverLogo (event.getEventRelativeTo (this).position))
        WebLink::openMakerSite();
}
