// The background, piece by piece: face, top bar, channel strips and VU faces,
// centre column, key area with its cells, the Hushel strip and the vents.

#include "BackgroundArt.h"

#include "MetalFinish.h"
#include "PanelDrawing.h"
#include "StrokeLettering.h"
#include "editor/Palette.h"

namespace
{
// The panel's layout coordinate space. create scales it to the image by 2000 / 944 ≈ 2.119 across
// and 1779 / 840 ≈ 2.118 down, so the two factors nearly match and shapes keep their proportions.
constexpr float panelWidth = 944.0f;
constexpr float panelHeight = 840.0f;

using Palette::accent;
using Palette::dimText;
using Palette::lightText;

// Shorthand so each layout rectangle reads as x, y, width, height in panel coordinates.
juce::Rectangle<float> box (float x, float y, float w, float h) { return { x, y, w, h }; }

// The left and right edges of the key panel's cells: three in the upper row,
// five in the lower. Each cell is centred on its section's title and reaches
// a few pixels past the title and controls it holds. The high-pass and
// low-pass titles stand left of the middle of their controls: a cell centred
// on one of them would cross the key area's edge or the high shelf's cell, so
// these two start at that limit and end just past their slope boxes.
struct CellEdges
{
    // Panel x coordinates only; drawKeyArea supplies each row's top and height.
    float left, right;
};

// Upper cells are 204.5, 176 and 246 wide and lower cells 182, 207, 68, 122 and 80, with gaps of a
// few units between neighbours so no two cells overlap.
const CellEdges upperRowCells[] = { { 21.5f, 226.0f }, { 237.0f, 413.0f }, { 419.0f, 665.0f } };
const CellEdges lowerRowCells[] = { { 23.0f, 205.0f },  { 208.0f, 415.0f }, { 420.0f, 488.0f },
                                    { 492.0f, 614.0f }, { 617.0f, 697.0f } };
} // namespace

// drawFace works on raw pixels before any transform exists, because its brush finish edits the
// bitmap directly. Everything after it is drawn in layout units through the scale. Later calls
// paint over earlier ones, so the screws come last: four of them lie inside the Hushel strip and
// would otherwise be covered by its plate.
juce::Image BackgroundArt::create()
{
    // RGB with no alpha channel; the final argument clears the pixels before drawing starts.
    juce::Image image (juce::Image::RGB, width, height, true);
    drawFace (image);

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) width / panelWidth, (float) height / panelHeight));
    drawTopBar (g);
    drawChannelStrips (g);
    drawCentreColumn (g);
    drawKeyArea (g);
    drawHushelStrip (g);
    drawScrews (g);
    return image;
}

// The gradient is drawn in its own scope, so that Graphics is gone before the brush finish opens
// the same image's bitmap for writing.
void BackgroundArt::drawFace (juce::Image& image)
{
    {
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b2e33), 0.0f, 0.0f,
                                                 juce::Colour (0xff1b1d21), 0.0f, (float) height, false));
        g.fillAll();
    }
    // Depth 0.16 scales each pixel's brightness by between 0.84 and 1.16. The fixed seed gives the
    // same marks on every run.
    MetalFinish::brushHorizontal (image, image.getBounds(), 0.16f, 11);

    // This Graphics has no scale transform, so the frame widths of 4 and 2 below are image pixels,
    // not layout units.
    juce::Graphics g (image);
    const auto all = image.getBounds().toFloat();
    g.setColour (juce::Colour (0xff050607));
    g.drawRect (all, 4.0f);
    g.setColour (juce::Colour (0x22ffffff));
    // The second frame is inset by the first frame's width, so it sits just inside it.
    g.drawRect (all.reduced (4.0f), 2.0f);

    // A soft falloff towards the edges keeps the eye on the controls.
    juce::ColourGradient vignette (juce::Colour (0x00000000), all.getCentreX(), all.getCentreY(),
                                   juce::Colour (0x30000000), 0.0f, 0.0f, true);
    // The gradient is radial: clear at the centre, reaching its full tone at the distance to the
    // corner. Filling only the area inside the frames leaves the frame lines untouched.
    g.setGradientFill (vignette);
    g.fillRect (all.reduced (6.0f));
}

void BackgroundArt::drawTopBar (juce::Graphics& g)
{
    // One deep recess along the top (depth 2), then eight shallower pockets (depth 1.6): three in
    // a row at y 56 and five at y 89.5.
    PanelDrawing::recess (g, box (37, 7, 653, 40), 6.0f, 2.0f);

    for (auto slot : { box (198, 56, 259, 32.5f), box (466, 56, 152, 32.5f), box (619, 56, 85, 32.5f),
                       box (20, 89.5f, 209, 32), box (232, 89.5f, 137, 32), box (373, 89.5f, 127, 32),
                       box (503, 89.5f, 91, 32), box (598, 89.5f, 105, 32) })
        PanelDrawing::recess (g, slot, 6.0f, 1.6f);

}

// The strips run from x 20 to 312 and from 418 to 705. They leave the space from 314 to 416 for
// the centre column, with a 2-unit gap on each side.
void BackgroundArt::drawChannelStrips (juce::Graphics& g)
{
    const juce::Colour top (0x30ffffff), bottom (0x18000000);
    for (auto strip : { box (20, 130, 292, 314), box (418, 130, 287, 314) })
        PanelDrawing::raisedPlate (g, strip, 7.0f, top, bottom);

    // Each VU face sits near the top of its strip, about 20 units in from the strip's edges.
    drawMeterFace (g, box (41, 169, 252, 113));
    drawMeterFace (g, box (436, 169, 250, 113));

    // Two pockets near the foot of each strip.
    for (auto slot : { box (62, 407, 105, 30), box (171, 407, 102, 30),
                       box (471, 407, 98, 30), box (574, 407, 100, 30) })
        PanelDrawing::recess (g, slot, 5.0f, 1.4f);
}

// The layers are painted back to front: a drop shadow shifted 2 down, the bezel gradient, a thin
// rim 1.5 beyond the face, then the paper, its top shadow and the sheen. With the 6-unit
// expansion, a 252 x 113 face gets a 264 x 125 bezel.
void BackgroundArt::drawMeterFace (juce::Graphics& g, juce::Rectangle<float> face)
{
    // Bezel: a dark frame with a bright chamfer, then the lit cream face.
    const auto bezel = face.expanded (6.0f);
    g.setColour (juce::Colour (0x90000000));
    g.fillRoundedRectangle (bezel.translated (0.0f, 2.0f).expanded (1.0f), 7.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff55595f), 0.0f, bezel.getY(),
                                             juce::Colour (0xff131417), 0.0f, bezel.getBottom(), false));
    g.fillRoundedRectangle (bezel, 6.0f);
    g.setColour (juce::Colour (0xff08090a));
    g.fillRoundedRectangle (face.expanded (1.5f), 3.5f);

    // The radial centre lies below the face: 20% of its height past the bottom edge, or 22.6 units
    // for a 113-unit face. The paper therefore brightens towards the bottom middle and darkens
    // towards the top-left corner, and the 0.55 stop adds a middle tone.
    juce::ColourGradient paper (juce::Colour (0xfff6ecd2), face.getCentreX(), face.getBottom() + 0.2f * face.getHeight(),
                                juce::Colour (0xffd9c9a4), face.getX(), face.getY(), true);
    paper.addColour (0.55, juce::Colour (0xffeee0bf));
    g.setGradientFill (paper);
    g.fillRoundedRectangle (face, 2.5f);

    // The bezel's shadow falls on the top of the face; a faint sheen of the
    // glass crosses it.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x50000000), 0.0f, face.getY(),
                                             juce::Colour (0x00000000), 0.0f, face.getY() + 12.0f, false));
    g.fillRect (face.withHeight (12.0f));
    juce::Path sheen;
    // The top edge runs to 45% of the width and the bottom edge to 25%, giving a slanted band. On
    // a 252-wide face those are 113.4 and 63 units from the left.
    sheen.addQuadrilateral (face.getX(), face.getY(), face.getX() + 0.45f * face.getWidth(), face.getY(),
                            face.getX() + 0.25f * face.getWidth(), face.getBottom(), face.getX(), face.getBottom());
    g.setColour (juce::Colour (0x0effffff));
    g.fillPath (sheen);
}

void BackgroundArt::drawCentreColumn (juce::Graphics& g)
{
    // Spans exactly the gap between the two channel strips, with the same top and height.
    const auto column = box (314, 130, 102, 314);
    PanelDrawing::raisedPlate (g, column, 7.0f, juce::Colour (0x1cffffff), juce::Colour (0x30000000));
    // Both rules run from x 326 to 404, 12 units in from each side of the column.
    PanelDrawing::engravedLine (g, 326.0f, 404.0f, 234.0f, 1.0f);
    PanelDrawing::engravedLine (g, 326.0f, 404.0f, 284.0f, 1.0f);
}

void BackgroundArt::drawKeyArea (juce::Graphics& g)
{
    const auto area = box (12, 453, 701, 364);
    PanelDrawing::raisedPlate (g, area, 8.0f, juce::Colour (0x26000000), juce::Colour (0x1c000000));

    const float headingHeight = 9.0f, tracking = 0.28f;
    const juce::String heading ("KEY FILTER");
    // The width is measured first because the outline is placed by its centre. Centring it at 30
    // plus half the width puts the text's left end at x 30. The rule after it starts 10 units past
    // the text's end and stops at x 500, just short of the recess at 509.
    const float headingWidth = StrokeLettering::width (heading, headingHeight, tracking);
    PanelDrawing::debossed (g, StrokeLettering::outline (heading, { 30.0f + 0.5f * headingWidth, 468.0f }, headingHeight, tracking, 0.15f),
                            lightText.withAlpha (0.78f), 0.6f);
    g.setColour (accent.withAlpha (0.85f));
    // An accent tick at x 22 to 25, just left of the heading.
    g.fillRoundedRectangle (box (22, 462, 3, 12), 1.0f);
    PanelDrawing::engravedLine (g, 40.0f + headingWidth, 500.0f, 468.0f, 1.0f);

    PanelDrawing::recess (g, box (509, 454, 195, 28), 5.0f, 1.4f);
    // The wide recess ends at y 593, above the upper row of cells, which begins at 599.
    PanelDrawing::recess (g, box (26, 482, 675, 111), 4.0f, 2.0f);

    // The upper row occupies y 599 to 703 with titles centred at 614; the lower row occupies 705
    // to 810 with titles centred at 715.
    for (const auto& cell : upperRowCells)
        drawKeyCell (g, box (cell.left, 599, cell.right - cell.left, 104), 614.0f);
    for (const auto& cell : lowerRowCells)
        drawKeyCell (g, box (cell.left, 705, cell.right - cell.left, 105), 715.0f);
}

// Lays a 16-tall band centred on the title line, inset 3 units at each side. For an upper cell
// that band runs from y 606 to 622.
void BackgroundArt::drawKeyCell (juce::Graphics& g, juce::Rectangle<float> cell, float titleCentreY)
{
    PanelDrawing::raisedPlate (g, cell, 4.0f, juce::Colour (0x1cffffff), juce::Colour (0x06ffffff));
    g.setColour (juce::Colour (0x2a000000));
    g.fillRoundedRectangle (cell.reduced (3.0f, 0.0f).withY (titleCentreY - 8.0f).withHeight (16.0f), 3.0f);
}

void BackgroundArt::drawHushelStrip (juce::Graphics& g)
{
    // Runs from x 716 to 935 and from y 8 to 830, right of the key area and the strips.
    const auto strip = box (716, 8, 219, 822);
    PanelDrawing::raisedPlate (g, strip, 9.0f, juce::Colour (0x2cffffff), juce::Colour (0x20000000));
    // Reducing by 10 and 28 gives x 726 to 925 starting at y 36. With height 74 and the shift of
    // 8, the pocket spans y 44 to 118 and holds the name centred at y 80.
    PanelDrawing::recess (g, strip.reduced (10.0f, 28.0f).withHeight (74.0f).translated (0.0f, 8.0f), 6.0f, 1.6f);

    const juce::String name ("HUSHEL");
    PanelDrawing::debossed (g, StrokeLettering::outline (name, { strip.getCentreX(), 80.0f }, 19.0f, 0.34f, 0.14f),
                            lightText, 0.7f);
    g.setColour (accent.withAlpha (0.9f));
    // A 44-wide accent bar centred under the name.
    g.fillRoundedRectangle (box (strip.getCentreX() - 22.0f, 100.0f, 44.0f, 2.0f), 1.0f);

    // Five rules split the strip into sections. Each runs from x 730 to 921, 14 units in from the
    // strip's sides.
    for (float y : { 140.0f, 265.0f, 389.0f, 513.0f, 644.0f })
        PanelDrawing::engravedLine (g, 730.0f, 921.0f, y, 1.0f);

    PanelDrawing::recess (g, box (731, 659, 198, 34), 6.0f, 1.6f);
    PanelDrawing::recess (g, box (764, 699, 132, 34), 6.0f, 1.6f);
    PanelDrawing::engravedLine (g, 730.0f, 921.0f, 748.0f, 1.0f);
    // The vents sit below the last rule at y 748.
    drawVents (g, { strip.getCentreX(), 782.0f });
}

// Slot offsets are (i − 4) × 12, so −48 to 48 for nine slots. Each slot is 5 wide, so the row
// spans 50.5 units to either side of the centre: x 775 to 876 for the strip's centre of 825.5.
void BackgroundArt::drawVents (juce::Graphics& g, juce::Point<float> centre)
{
    constexpr int count = 9;
    constexpr float pitch = 12.0f, slotWidth = 5.0f, slotHeight = 24.0f;
    for (int i = 0; i < count; ++i)
    {
        const float x = centre.x + ((float) i - 0.5f * (float) (count - 1)) * pitch;
        PanelDrawing::recess (g, box (x - 0.5f * slotWidth, centre.y - 0.5f * slotHeight, slotWidth, slotHeight), 2.5f, 1.2f);
    }
}

void BackgroundArt::drawScrews (juce::Graphics& g)
{
    // The first four sit at the corners of the main panel; the last four sit at the corners of the
    // Hushel strip.
    const juce::Point<float> screws[] = { { 20, 27 }, { 700, 27 }, { 20, 828 }, { 700, 828 },
                                          { 730, 22 }, { 921, 22 }, { 730, 815 }, { 921, 815 } };
    // Each screw turns 1.13 radians further than the one before, so no two slots line up. The
    // eighth gets 0.35 + 7 × 1.13 = 8.26.
    float angle = 0.35f;
    for (auto centre : screws)
    {
        PanelDrawing::screw (g, centre, 6.0f, angle);
        angle += 1.13f;
    }
}
