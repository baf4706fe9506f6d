// The panel's control styles: the knobs' drag and text box, and the colours of
// knobs, buttons and labels and the labels' font.

#include "editor/VantorPanel.h"

#include "editor/Palette.h"

void VantorPanel::styleKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The text box sits below the knob at 64 by 20, and false leaves its value editable.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 20);
    // The colours are set apart in colourKnob, so they can be applied again without changing the
    // style.
    colourKnob (knob);
}

void VantorPanel::colourKnob (juce::Slider& knob)
{
    knob.setColour (juce::Slider::rotarySliderFillColourId, Palette::accent);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, Palette::panelFill);
    knob.setColour (juce::Slider::thumbColourId, Palette::lightText);
    knob.setColour (juce::Slider::textBoxTextColourId, Palette::lightText);
    // The outline colour is fully transparent, so the text box draws no frame.
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
}

void VantorPanel::styleLabel (juce::Label& label)
{
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, Palette::lightText);
    label.setFont (juce::Font (13.0f, juce::Font::bold));
}

void VantorPanel::styleButton (juce::Button& button)
{
    button.setColour (juce::TextButton::buttonColourId, Palette::panelFill);
    // checkExternalKey replaces this on-colour on the external-key button with red while its
    // warning is shown.
    button.setColour (juce::TextButton::buttonOnColourId, Palette::accent);
    button.setColour (juce::TextButton::textColourOffId, Palette::dimText);
    // On-state text uses the panel fill colour, so it contrasts with the accent background.
    button.setColour (juce::TextButton::textColourOnId, Palette::panelFill);
}
