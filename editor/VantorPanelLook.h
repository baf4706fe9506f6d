#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>

// The panel's look-and-feel (VantorPanel::Look): text buttons, combo boxes
// and the two kinds of rotary knob, the standard image knob and the Hushel
// knob. The panel owns one and installs it on itself, so every child control
// draws through it.
class VantorPanelLook : public juce::LookAndFeel_V4
{
public:
    VantorPanelLook();
    ~VantorPanelLook() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

    // Height of a text button's lettering for a button `buttonHeight` pixels high.
    static float buttonFontHeight (int buttonHeight);

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // The cached copy of `source` rescaled to `pixelWidth` (index 0 for the
    // Hushel base, 1 for its ring), made on first use.
    juce::Image& getScaledImage (const juce::Image& source, int index, int pixelWidth);

    void drawHushelKnob (juce::Graphics& g, float cx, float cy, float size, float angle, bool stepped,
                         juce::Slider& slider);

    // The cache never holds more than this many images plus the one just made.
    static constexpr size_t maxCachedImages = 48;

    juce::Image knobImage;
    juce::Image capImage;
    juce::Image hushelBaseImage;
    juce::Image hushelRingImage;
    std::map<std::int64_t, juce::Image> scaledImages;

private:
    void drawStandardKnob (juce::Graphics& g, float cx, float cy, float size, float sliderPos,
                           float startAngle, float endAngle, float valueAngle, const juce::Slider& slider);
    void drawKnobImages (juce::Graphics& g, float cx, float cy, float knobDiameter, float valueAngle) const;
    static void drawPointer (juce::Graphics& g, float cx, float cy, float knobDiameter, float valueAngle);
    static void drawHushelTicks (juce::Graphics& g, float cx, float cy, float size, bool stepped,
                                 const juce::Slider& slider);
    static void drawHushelEndSigns (juce::Graphics& g, float cx, float cy, float size, const juce::Slider& slider);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorPanelLook)
};
