#include "editor/VantorPanel.h"

void VantorPanel::styleKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 20);
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffe0a030));
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff1d2024));
    knob.setColour (juce::Slider::thumbColourId, juce::Colour (0xffd8d4c8));
    knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd8d4c8));
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
}

void VantorPanel::styleLabel (juce::Label& label)
{
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffd8d4c8));
    label.setFont (juce::Font (13.0f, juce::Font::bold));
}

void VantorPanel::styleButton (juce::Button& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1d2024));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffe0a030));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff6c7078));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff1d2024));
}
