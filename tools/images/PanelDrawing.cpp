// Screws, recesses, raised plates, engraved lines and debossed shapes.

#include "PanelDrawing.h"

void PanelDrawing::screw (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    // With radius 6 the head is 12 across; the countersink below is 13.92 across and sits 0.36
    // lower.
    const auto head = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);

    // Countersink: a dark ring a little wider than the head.
    g.setColour (juce::Colour (0x90000000));
    g.fillEllipse (head.expanded (radius * 0.16f).translated (0.0f, radius * 0.06f));

    // A radial gradient from a highlight at 25% across and 20% down the head out to the
    // lower-right corner.
    juce::ColourGradient metal (juce::Colour (0xffc9ccd0), head.getX() + 0.25f * head.getWidth(), head.getY() + 0.2f * head.getHeight(),
                                juce::Colour (0xff3d4045), head.getRight(), head.getBottom(), true);
    metal.addColour (0.55, juce::Colour (0xff7d8187));
    g.setGradientFill (metal);
    g.fillEllipse (head);

    g.setColour (juce::Colour (0xc0101114));
    // The outline never gets thinner than 0.6, even for small screws.
    g.drawEllipse (head, juce::jmax (0.6f, radius * 0.1f));

    const juce::Point<float> along (std::cos (slotAngle) * radius * 0.78f, std::sin (slotAngle) * radius * 0.78f);
    const float slot = radius * 0.28f;
    g.setColour (juce::Colour (0x66ffffff));
    // A lighter copy shifted down by 0.45 of the slot width is drawn first, so the slot drawn over
    // it leaves a lit lower lip. The slot's half-length is 0.78 of the radius and its width 0.28.
    g.drawLine ({ centre - along + juce::Point<float> (0.0f, slot * 0.45f), centre + along + juce::Point<float> (0.0f, slot * 0.45f) }, slot);
    g.setColour (juce::Colour (0xff16171a));
    g.drawLine ({ centre - along, centre + along }, slot);
}

void PanelDrawing::recess (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, float depth)
{
    g.setColour (juce::Colour (0x1effffff));
    // A light lip shifted down by 0.6 of the depth shows along the pocket's lower edge.
    g.fillRoundedRectangle (area.translated (0.0f, depth * 0.6f), cornerRadius);

    juce::ColourGradient floor (juce::Colour (0xff0c0d0f), 0.0f, area.getY(),
                                juce::Colour (0xff17191c), 0.0f, area.getBottom(), false);
    g.setGradientFill (floor);
    g.fillRoundedRectangle (area, cornerRadius);

    juce::Path inner;
    inner.addRoundedRectangle (area, cornerRadius);
    g.saveState();
    g.reduceClipRegion (inner);
    g.setColour (juce::Colour (0xb0000000));
    // The outline is stroked 0.7 × depth lower but clipped to the pocket's inside. Only the band
    // under the top edge survives, reading as shadow. saveState and restoreState keep the clip
    // from leaking to later drawing.
    g.strokePath (inner, juce::PathStrokeType (depth * 1.6f), juce::AffineTransform::translation (0.0f, depth * 0.7f));
    g.restoreState();

    g.setColour (juce::Colour (0xff07080a));
    // The edge line is at least 0.5 wide.
    g.drawRoundedRectangle (area, cornerRadius, juce::jmax (0.5f, depth * 0.35f));
}

void PanelDrawing::raisedPlate (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius,
                                juce::Colour top, juce::Colour bottom)
{
    g.setColour (juce::Colour (0x70000000));
    // The shadow is expanded by 0.8 and its corner radius grows by the same amount, so its outline
    // stays concentric with the plate.
    g.fillRoundedRectangle (area.translated (0.0f, 1.6f).expanded (0.8f), cornerRadius + 0.8f);

    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, cornerRadius);

    g.setColour (juce::Colour (0xff0b0c0e));
    g.drawRoundedRectangle (area, cornerRadius, 0.7f);

    const auto lip = area.reduced (0.8f);
    // The lip highlight fades out over 30 units, or over the whole plate if it is shorter.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x2effffff), 0.0f, lip.getY(),
                                             juce::Colour (0x00ffffff), 0.0f, lip.getY() + juce::jmin (30.0f, lip.getHeight()), false));
    // The corner radius is kept from going negative after the 0.8 inset.
    g.drawRoundedRectangle (lip, juce::jmax (0.0f, cornerRadius - 0.8f), 0.6f);
}

void PanelDrawing::engravedLine (juce::Graphics& g, float x1, float x2, float y, float weight)
{
    g.setColour (juce::Colour (0x1cffffff));
    // A light line one weight below the dark line makes a groove lit from above.
    g.fillRect (juce::Rectangle<float> (x1, y + weight, x2 - x1, weight));
    g.setColour (juce::Colour (0xc0050607));
    g.fillRect (juce::Rectangle<float> (x1, y, x2 - x1, weight));
}

void PanelDrawing::debossed (juce::Graphics& g, const juce::Path& shape, juce::Colour face, float offset)
{
    g.setColour (juce::Colour (0xa0000000));
    // A dark copy shifted up and a light copy shifted down, with the face painted over both, make
    // the shape look pressed into the surface.
    g.fillPath (shape, juce::AffineTransform::translation (0.0f, -offset));
    g.setColour (juce::Colour (0x26ffffff));
    g.fillPath (shape, juce::AffineTransform::translation (0.0f, offset));
    g.setColour (face);
    g.fillPath (shape);
}
