// The key panel (detector filter, external key, monitoring) and the Hushel
// section's knobs and switches.
#include "editor/VantorPanel.h"

#include "editor/Palette.h"

#include "processor/VantorProcessor.h"

namespace
{
namespace ids = parameterids;
using Attachments = juce::AudioProcessorValueTreeState;

// One row per Hushel knob: the parameter it attaches to, the caption for its label, and whether it
// is stepped. `stepped` later selects the "hu" look value (2 or 1) and the drag sensitivity in
// setupHushelKnob.
struct HushelKnobSpec
{
    const char* parameterId;
    const char* caption;
    bool stepped;
};

struct HushelButtonSpec
{
    const char* parameterId;
    const char* caption;
};

// The stepped knobs are exactly the Hushel choice parameters.
const HushelKnobSpec hushelKnobSpecs[] {
    { ids::huHf, "HIGH FREQ", true }, { ids::huHfGain, "HIGH", false }, { ids::huMid, "MID FREQ", true },
    { ids::huMidGain, "MID", false }, { ids::huLf, "LOW FREQ", true },  { ids::huLfGain, "LOW", false },
    { ids::huHp, "HIGH PASS", true }, { ids::huLp, "LOW PASS", true },
};

// Row i drives hushelButtons[i]. In layoutHushelStrip the first three rows land on the upper
// button line and the last two on the lower one, so reordering rows also moves the buttons.
const HushelButtonSpec hushelButtonSpecs[] {
    { ids::huOn, "ON" },  { ids::huEqIn, "EQ IN" }, { ids::huFiltIn, "FILTER IN" },
    { ids::huHiQ, "HI-Q" }, { ids::huPhase, "PHASE" },
};

// buildHushelSection indexes these tables by 0..numHushelKnobs-1 and 0..numHushelButtons-1. These
// asserts stop a table that is shorter than the panel's arrays from being read past its end.
static_assert (std::size (hushelKnobSpecs) == VantorPanel::numHushelKnobs, "one row for each Hushel knob");
static_assert (std::size (hushelButtonSpecs) == VantorPanel::numHushelButtons, "one row for each Hushel button");
} // namespace

// Section order matters: layoutKeyPanel pairs keySections[i] with the i-th entry of
// makeKeySectionLayouts(). Inside a section, each knob, toggle or choice takes the next control
// slot, while labels take none.
void VantorPanel::buildKeyPanel()
{
    // A knobGroup expands to {label, knob}. A braced single control such as the slope choice is a
    // group with no label.
    addKeySection ("HIGH-PASS", { knobGroup (ids::scHz, "FREQ"), { addKeyChoice (ids::scSlope) } });
    addKeySection ("LOW SHELF", { { addKeyToggle (ids::lsOn, "ON") }, knobGroup (ids::lsHz, "FREQ"),
                                  knobGroup (ids::lsDb, "GAIN") });
    addKeySection ("BELL", { { addKeyToggle (ids::bellOn, "ON") }, knobGroup (ids::bellHz, "FREQ"),
                             knobGroup (ids::bellDb, "GAIN"), knobGroup (ids::bellQ, "Q") });
    addKeySection ("HIGH SHELF", { { addKeyToggle (ids::hsOn, "ON") }, knobGroup (ids::hsHz, "FREQ"),
                                   knobGroup (ids::hsDb, "GAIN") });
    addKeySection ("LOW-PASS", { { addKeyToggle (ids::lpOn, "ON") }, knobGroup (ids::lpHz, "FREQ"),
                                 { addKeyChoice (ids::lpSlope) } });
    addKeySection ("EMPHASIS", { knobGroup (ids::emph, "HF dB") });
    // The toggle is made before its section so the panel keeps a direct pointer to it. The pointer
    // stays valid because keyToggles holds unique_ptrs, so the address does not change when the
    // vector grows.
    extKeyButton = addKeyToggle (ids::extKey, "ON");
    addKeySection ("EXT KEY", { { extKeyButton }, knobGroup (ids::extDb, "LEVEL") });
    addKeySection ("MONITOR", { { addKeyToggle (ids::listen, "LISTEN") } });
}

// Relies on addKeyKnob pushing its label last, so keyLabels.back() is this knob's own label. That
// only holds when nothing else adds a label between the two calls.
VantorPanel::Group VantorPanel::knobGroup (const juce::String& parameterId, const juce::String& caption)
{
    auto* knob = addKeyKnob (parameterId, caption);
    return { keyLabels.back().get(), knob };
}

juce::Slider* VantorPanel::addKeyKnob (const juce::String& parameterId, const juce::String& caption)
{
    // Every key knob is a rotary with its value box below it. The knob's own caption label is
    // positioned separately by layoutKeySection.
    auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag,
                                                juce::Slider::TextBoxBelow);
    knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 54, 16);
    colourKnob (*knob);

    auto label = std::make_unique<juce::Label>();
    label->setText (caption, juce::dontSendNotification);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, Palette::dimText);
    label->setFont (juce::Font (10.5f, juce::Font::bold));

    addAndMakeVisible (*label);
    addAndMakeVisible (*knob);
    // The attachment lives in keyKnobAttachments, apart from the slider it drives. It gives the
    // slider its range and value from the parameter state.
    keyKnobAttachments.push_back (
        std::make_unique<Attachments::SliderAttachment> (processor.parameterState, parameterId, *knob));
    keyLabels.push_back (std::move (label));
    keyKnobs.push_back (std::move (knob));
    // The returned pointer is owned by keyKnobs and stays valid while the panel lives.
    return keyKnobs.back().get();
}

juce::TextButton* VantorPanel::addKeyToggle (const juce::String& parameterId, const juce::String& caption)
{
    auto button = std::make_unique<juce::TextButton> (caption);
    button->setClickingTogglesState (true);
    styleButton (*button);
    addAndMakeVisible (*button);
    keyToggleAttachments.push_back (
        std::make_unique<Attachments::ButtonAttachment> (processor.parameterState, parameterId, *button));
    keyToggles.push_back (std::move (button));
    return keyToggles.back().get();
}

// Items are numbered from 1 because combo item IDs must be non-zero, so choice index k becomes
// item ID k+1. If the parameter is not a choice parameter, the box is left with no items.
juce::ComboBox* VantorPanel::addKeyChoice (const juce::String& parameterId)
{
    auto box = std::make_unique<juce::ComboBox>();

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameterState.getParameter (parameterId)))
        box->addItemList (choice->choices, 1);

    box->setColour (juce::ComboBox::backgroundColourId, Palette::panelFill);
    box->setColour (juce::ComboBox::textColourId, Palette::lightText);
    box->setColour (juce::ComboBox::outlineColourId, Palette::comboOutline);
    addAndMakeVisible (*box);
    keyChoiceAttachments.push_back (
        std::make_unique<Attachments::ComboBoxAttachment> (processor.parameterState, parameterId, *box));
    keyChoices.push_back (std::move (box));
    return keyChoices.back().get();
}

// Flattens the groups into one ordered component list, keeping each label directly before its
// control as layoutKeySection expects.
void VantorPanel::addKeySection (const juce::String& title, const std::vector<Group>& groups)
{
    KeySection section;
    section.title = title;

    for (const auto& group : groups)
        section.components.insert (section.components.end(), group.begin(), group.end());

    keySections.push_back (std::move (section));
}

// Both loops run over the full spec tables. Each widget is connected to the parameter state as it
// is set up.
void VantorPanel::buildHushelSection()
{
    for (int i = 0; i < numHushelKnobs; ++i)
        setupHushelKnob (hushelKnobs[i], hushelKnobSpecs[i].parameterId, hushelKnobSpecs[i].caption,
                         hushelKnobSpecs[i].stepped);

    for (int i = 0; i < numHushelButtons; ++i)
        setupHushelButton (i, hushelButtonSpecs[i].parameterId, hushelButtonSpecs[i].caption);
}

// The "hu" property is read by VantorPanelLook::drawRotarySlider: 2 draws one tick per step with
// no end signs, 1 draws 11 ticks with -/+ signs.
void VantorPanel::setupHushelKnob (HushelKnob& hushelKnob, const char* parameterId, const char* caption, bool stepped)
{
    auto& knob = hushelKnob.knob;
    styleKnob (knob);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 76, 16);
    knob.getProperties().set ("hu", stepped ? 2 : 1);
    // This is the drag distance in pixels for a full sweep, so a stepped knob covers its range in
    // 160 px instead of 250.
    knob.setMouseDragSensitivity (stepped ? 160 : 250);
    knob.setComponentID ("hu." + juce::String (parameterId));

    hushelKnob.label.setText (caption, juce::dontSendNotification);
    styleLabel (hushelKnob.label);
    hushelKnob.label.setFont (juce::Font (11.5f, juce::Font::bold));

    addAndMakeVisible (knob);
    addAndMakeVisible (hushelKnob.label);
    // The attachment is made last, after style and drag settings, and is held in the HushelKnob
    // next to the slider it drives.
    hushelKnob.attachment = std::make_unique<Attachments::SliderAttachment> (processor.parameterState, parameterId, knob);
}

// `index` must be below numHushelButtons; it selects both the button and its attachment slot.
void VantorPanel::setupHushelButton (int index, const char* parameterId, const char* caption)
{
    auto& button = hushelButtons[index];
    button.setButtonText (caption);
    button.setClickingTogglesState (true);
    styleButton (button);
    button.setComponentID ("hu." + juce::String (parameterId));
    addAndMakeVisible (button);
    hushelButtonAttachments[index] =
        std::make_unique<Attachments::ButtonAttachment> (processor.parameterState, parameterId, button);
}
