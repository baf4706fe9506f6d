// Which parameter each control edits and shows, the stereo link of the right
// strip, the lights that follow their parameters and the gestures of clicks.
#include "EditorTestSupport.h"

#include <set>
#include <thread>

namespace
{
using editortest::click;
using editortest::EditorTest;
using editortest::GestureCounter;
using editortest::param;
using editortest::realValue;
using editortest::setReal;

// Tells expectShows how to read a control. `toggle` and `lights` are both read as a button's
// toggle state. `lights` marks the one lit button of a choice.
enum class Kind
{
    knob,
    toggle,
    choice,
    lights
};

// One parameter, the control that edits and shows it, and a value away from the default that the
// tests set and then look for.
struct Binding
{
    const char* parameterId;
    float value; // a real value away from the default
    Kind kind;
    std::function<juce::Component& (VantorPanel&)> control;
};

// at() throws if a test names a key control the panel does not have.
juce::Component& keyKnob (VantorPanel& p, size_t i) { return *p.keyKnobs.at (i); }
juce::Component& keyToggle (VantorPanel& p, size_t i) { return *p.keyToggles.at (i); }
juce::Component& keyChoice (VantorPanel& p, size_t i) { return *p.keyChoices.at (i); }

// Captureless lambda that returns the component picked out of the panel by `expr`.
#define AT(expr) [] (VantorPanel & p) -> juce::Component& { return expr; }

// One row per parameter; the right strip's rows hold in Dual L/R.
std::vector<Binding> bindings()
{
    // Order matters: entry 4 is "stereo", which ControlsFollowParameterChanges reads back by
    // index.
    return {
        { "reduction", 0.6f, Kind::knob, AT (p.strips[0].reductionKnob) },
        { "gain", 0.7f, Kind::knob, AT (p.strips[0].gainKnob) },
        { "mode", 1.0f, Kind::lights, AT (p.strips[0].limitButton) },
        { "bypass", 1.0f, Kind::toggle, AT (p.bypassButton) },
        { "stereo", 2.0f, Kind::lights, AT (p.stereoModeButtons[2]) },
        { "reduction2", 0.2f, Kind::knob, AT (p.strips[1].reductionKnob) },
        { "gain2", 0.9f, Kind::knob, AT (p.strips[1].gainKnob) },
        { "mode2", 1.0f, Kind::lights, AT (p.strips[1].limitButton) },
        { "meter", 1.0f, Kind::lights, AT (p.meterButtons[1]) },
        { "mix", 0.25f, Kind::knob, AT (p.mixKnob) },
        { "match", 1.0f, Kind::toggle, AT (p.matchButton) },
        { "scHz", 500.0f, Kind::knob, AT (keyKnob (p, 0)) },
        { "scSlope", 2.0f, Kind::choice, AT (keyChoice (p, 0)) },
        { "emph", 6.0f, Kind::knob, AT (keyKnob (p, 9)) },
        { "extKey", 1.0f, Kind::toggle, AT (keyToggle (p, 4)) },
        { "extDb", -12.0f, Kind::knob, AT (keyKnob (p, 10)) },
        { "listen", 1.0f, Kind::toggle, AT (keyToggle (p, 5)) },
        { "lsOn", 1.0f, Kind::toggle, AT (keyToggle (p, 0)) },
        { "lsHz", 200.0f, Kind::knob, AT (keyKnob (p, 1)) },
        { "lsDb", 6.0f, Kind::knob, AT (keyKnob (p, 2)) },
        { "bellOn", 1.0f, Kind::toggle, AT (keyToggle (p, 1)) },
        { "bellHz", 2000.0f, Kind::knob, AT (keyKnob (p, 3)) },
        { "bellDb", -6.0f, Kind::knob, AT (keyKnob (p, 4)) },
        { "bellQ", 2.0f, Kind::knob, AT (keyKnob (p, 5)) },
        { "hsOn", 1.0f, Kind::toggle, AT (keyToggle (p, 2)) },
        { "hsHz", 8000.0f, Kind::knob, AT (keyKnob (p, 6)) },
        { "hsDb", 3.0f, Kind::knob, AT (keyKnob (p, 7)) },
        { "lpOn", 1.0f, Kind::toggle, AT (keyToggle (p, 3)) },
        { "lpHz", 5000.0f, Kind::knob, AT (keyKnob (p, 8)) },
        { "lpSlope", 0.0f, Kind::choice, AT (keyChoice (p, 1)) },
        { "huOn", 0.0f, Kind::toggle, AT (p.hushelButtons[0]) },
        { "huHf", 2.0f, Kind::knob, AT (p.hushelKnobs[0].knob) },
        { "huHfGain", 0.8f, Kind::knob, AT (p.hushelKnobs[1].knob) },
        { "huMid", 3.0f, Kind::knob, AT (p.hushelKnobs[2].knob) },
        { "huMidGain", 0.1f, Kind::knob, AT (p.hushelKnobs[3].knob) },
        { "huHiQ", 0.0f, Kind::toggle, AT (p.hushelButtons[3]) },
        { "huLf", 1.0f, Kind::knob, AT (p.hushelKnobs[4].knob) },
        { "huLfGain", 0.3f, Kind::knob, AT (p.hushelKnobs[5].knob) },
        { "huHp", 4.0f, Kind::knob, AT (p.hushelKnobs[6].knob) },
        { "huLp", 1.0f, Kind::knob, AT (p.hushelKnobs[7].knob) },
        { "huEqIn", 0.0f, Kind::toggle, AT (p.hushelButtons[1]) },
        { "huFiltIn", 0.0f, Kind::toggle, AT (p.hushelButtons[2]) },
        { "huPhase", 1.0f, Kind::toggle, AT (p.hushelButtons[4]) },
    };
}

// Checks that the control shows the binding's value.
void expectShows (VantorPanel& panel, const Binding& b)
{
    auto& control = b.control (panel);

    switch (b.kind)
    {
        case Kind::knob:
            // The tolerance grows with the value: 0.6 allows 0.0016, and 2000 allows 2.001.
            EXPECT_NEAR (dynamic_cast<juce::Slider&> (control).getValue(), b.value, 1e-3 * (1.0 + std::abs (b.value)))
                << b.parameterId;
            break;
        case Kind::toggle:
        case Kind::lights:
            // A button counts as on for any value at or above 0.5. For a lights row this means the
            // chosen choice's button is lit.
            EXPECT_EQ (dynamic_cast<juce::Button&> (control).getToggleState(), b.value >= 0.5f) << b.parameterId;
            break;
        case Kind::choice:
            // Combo box item ids start at 1, so choice index 2 shows as id 3.
            EXPECT_EQ (dynamic_cast<juce::ComboBox&> (control).getSelectedId(), (int) b.value + 1) << b.parameterId;
            break;
    }
}

// The panel is built on demand, so a test can set parameters before opening it. Its callback
// ignores the int it is given.
class PanelWiring : public EditorTest
{
protected:
    std::unique_ptr<VantorPanel> panel;

    void open() { panel = std::make_unique<VantorPanel> (processor, [] (int) {}); }
};

// Every row's id is unique, each processor parameter matches exactly one row, and the counts are
// equal, so no row names a parameter that does not exist.
TEST_F (PanelWiring, EveryParameterHasExactlyOneRow)
{
    std::set<juce::String> ids;

    for (const auto& b : bindings())
        EXPECT_TRUE (ids.insert (b.parameterId).second) << b.parameterId;

    for (auto* p : processor.getParameters())
        EXPECT_EQ (ids.count (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()), 1u);

    EXPECT_EQ (ids.size(), (size_t) processor.getParameters().size());
}

// Stereo is put in Dual L/R first so the right strip's rows hold. The stereo row is then skipped,
// so the later settings do not move the panel out of that mode.
TEST_F (PanelWiring, ControlsShowParameterValuesAlreadySetWhenOpened)
{
    setReal (processor, "stereo", 1.0f);

    for (const auto& b : bindings())
        if (juce::String (b.parameterId) != "stereo")
            setReal (processor, b.parameterId, b.value);

    open();

    for (const auto& b : bindings())
        if (juce::String (b.parameterId) != "stereo")
            expectShows (*panel, b);
}

// Each change is checked as soon as it is made, with the panel already open. Stereo is moved last,
// to Mid/Side, and checked against row 4.
TEST_F (PanelWiring, ControlsFollowParameterChanges)
{
    setReal (processor, "stereo", 1.0f);
    open();

    for (const auto& b : bindings())
    {
        if (juce::String (b.parameterId) == "stereo")
            continue;

        setReal (processor, b.parameterId, b.value);
        expectShows (*panel, b);
    }

    setReal (processor, "stereo", 2.0f);
    expectShows (*panel, bindings()[4]);
}

// A synchronous notification pushes the knob's value to its parameter before it is read back.
TEST_F (PanelWiring, KnobsEditTheirParameters)
{
    setReal (processor, "stereo", 1.0f);
    open();

    for (const auto& b : bindings())
    {
        if (b.kind != Kind::knob)
            continue;

        dynamic_cast<juce::Slider&> (b.control (*panel)).setValue (b.value, juce::sendNotificationSync);
        EXPECT_NEAR (realValue (processor, b.parameterId), b.value, 1e-3 * (1.0 + std::abs (b.value)))
            << b.parameterId;
    }
}

// One click sets the parameter from 0 to 1 or from 1 to 0, updates the button, and wraps the
// change in exactly one begin and one end gesture.
TEST_F (PanelWiring, ToggleClickIsOneGestureAndFlipsItsParameter)
{
    open();

    for (const auto& b : bindings())
    {
        if (b.kind != Kind::toggle)
            continue;

        auto& button = dynamic_cast<juce::Button&> (b.control (*panel));
        const float before = realValue (processor, b.parameterId);
        GestureCounter gestures (param (processor, b.parameterId));
        click (button);

        EXPECT_EQ (realValue (processor, b.parameterId), 1.0f - before) << b.parameterId;
        EXPECT_EQ (button.getToggleState(), before < 0.5f) << b.parameterId;
        EXPECT_EQ (gestures.begins, 1) << b.parameterId;
        EXPECT_EQ (gestures.ends, 1) << b.parameterId;
    }
}

// Both slope boxes list the same three items with ids 1 to 3. They open on their parameters'
// starting values, and selecting id 3 sets the real value 2.
TEST_F (PanelWiring, ChoiceBoxesListTheSlopesAndSelectTheirParameter)
{
    open();
    auto& highPass = *panel->keyChoices[0];
    auto& lowPass = *panel->keyChoices[1];

    for (auto* box : { &highPass, &lowPass })
    {
        ASSERT_EQ (box->getNumItems(), 3);
        EXPECT_EQ (box->getItemText (0), "6 dB");
        EXPECT_EQ (box->getItemText (1), "12 dB");
        EXPECT_EQ (box->getItemText (2), "24 dB");
        EXPECT_EQ (box->getItemId (2), 3);
    }

    EXPECT_EQ (highPass.getText(), "6 dB");
    EXPECT_EQ (lowPass.getText(), "12 dB");

    lowPass.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (realValue (processor, "lpSlope"), 2.0f);
}

// Ids combine the channel and the control word. For example, the right strip's limit button is
// "u1.limit".
TEST_F (PanelWiring, StripControlsCarryTheirIds)
{
    open();
    const char* words[4] { "gain", "reduction", "compress", "limit" };

    for (int ch = 0; ch < 2; ++ch)
    {
        auto& s = panel->strips[ch];
        const juce::Component* controls[4] { &s.gainKnob, &s.reductionKnob, &s.compressButton, &s.limitButton };

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (controls[i]->getComponentID(), "u" + juce::String (ch) + "." + words[i]);
    }
}

// ---------------------------------------------------------------------------
// The right strip in Stereo mode

class StereoLink : public PanelWiring
{
protected:
    // The two strips get different values on purpose: the left is in limit mode and the right in
    // compress mode. A check can then tell which set of parameters the right strip shows.
    void SetUp() override
    {
        PanelWiring::SetUp();
        setReal (processor, "gain", 0.7f);
        setReal (processor, "reduction", 0.6f);
        setReal (processor, "mode", 1.0f);
        setReal (processor, "gain2", 0.1f);
        setReal (processor, "reduction2", 0.2f);
        setReal (processor, "mode2", 0.0f);
    }

    // Compress and limit are exclusive, so exactly one of them is lit.
    void expectRightShows (float gain, float reduction, bool limit)
    {
        auto& right = panel->strips[1];
        EXPECT_NEAR (right.gainKnob.getValue(), gain, 1e-4);
        EXPECT_NEAR (right.reductionKnob.getValue(), reduction, 1e-4);
        EXPECT_EQ (right.limitButton.getToggleState(), limit);
        EXPECT_EQ (right.compressButton.getToggleState(), ! limit);
    }
};

// In Stereo mode the right gain knob edits "gain", leaves "gain2" alone, and moves the left knob
// along with it. Clicking the right COMPRESS button changes the left strip's "mode".
TEST_F (StereoLink, OpenedInStereoTheRightStripShowsAndEditsTheLeftParameters)
{
    open();
    EXPECT_TRUE (panel->rightStripLinked);
    expectRightShows (0.7f, 0.6f, true);

    panel->strips[1].gainKnob.setValue (0.4, juce::sendNotificationSync);
    EXPECT_NEAR (realValue (processor, "gain"), 0.4f, 1e-4);
    EXPECT_NEAR (realValue (processor, "gain2"), 0.1f, 1e-4);
    EXPECT_NEAR (panel->strips[0].gainKnob.getValue(), 0.4, 1e-4);

    click (panel->strips[1].compressButton);
    EXPECT_EQ (realValue (processor, "mode"), 0.0f);
    EXPECT_TRUE (panel->strips[0].compressButton.getToggleState());
}

TEST_F (StereoLink, OpenedInDualTheRightStripUsesItsOwnParameters)
{
    setReal (processor, "stereo", 1.0f);
    open();
    EXPECT_FALSE (panel->rightStripLinked);
    expectRightShows (0.1f, 0.2f, false);
}

// Leaving Stereo unlinks the right strip. Going from Dual to Mid/Side keeps the same attachment
// object. Returning to Stereo links the strip again.
TEST_F (StereoLink, HostSwitchesRelinkTheRightStripOnlyAcrossStereo)
{
    open();
    setReal (processor, "stereo", 1.0f);
    EXPECT_FALSE (panel->rightStripLinked);
    expectRightShows (0.1f, 0.2f, false);

    const auto* attachment = panel->strips[1].gainAttachment.get();
    setReal (processor, "stereo", 2.0f);
    EXPECT_EQ (panel->strips[1].gainAttachment.get(), attachment) << "Dual to Mid/Side rebinds nothing";
    EXPECT_EQ (panel->stereoMode, 2);

    setReal (processor, "stereo", 0.0f);
    EXPECT_TRUE (panel->rightStripLinked);
    expectRightShows (0.7f, 0.6f, true);
}

// A change made on another thread is not acted on at once. The relink, the lights and the shown
// values wait until the message loop's pending messages run.
TEST_F (StereoLink, AutomationFromAnotherThreadRelinksOnTheMessageThread)
{
    setReal (processor, "stereo", 1.0f);
    open();
    std::thread host ([this] { setReal (processor, "stereo", 0.0f); });
    host.join();
    EXPECT_FALSE (panel->rightStripLinked) << "not before the message thread runs";

    editortest::runPendingMessages();
    EXPECT_TRUE (panel->rightStripLinked);
    EXPECT_TRUE (panel->stereoModeButtons[0].getToggleState());
    expectRightShows (0.7f, 0.6f, true);
}

// Clicking Dual copies the left gain, reduction and mode into the right strip's parameters, so the
// right knobs do not jump. After that the right knob edits only "gain2".
TEST_F (StereoLink, ClickingDualCopiesTheLeftSettingsAndKeepsTheKnobs)
{
    open();
    click (panel->stereoModeButtons[1]);

    EXPECT_EQ (realValue (processor, "stereo"), 1.0f);
    EXPECT_NEAR (realValue (processor, "gain2"), 0.7f, 1e-4);
    EXPECT_NEAR (realValue (processor, "reduction2"), 0.6f, 1e-4);
    EXPECT_EQ (realValue (processor, "mode2"), 1.0f);
    EXPECT_FALSE (panel->rightStripLinked);
    expectRightShows (0.7f, 0.6f, true);

    panel->strips[1].gainKnob.setValue (0.3, juce::sendNotificationSync);
    EXPECT_NEAR (realValue (processor, "gain2"), 0.3f, 1e-4);
    EXPECT_NEAR (realValue (processor, "gain"), 0.7f, 1e-4);

    const auto* attachment = panel->strips[1].gainAttachment.get();
    click (panel->stereoModeButtons[2]);
    EXPECT_EQ (realValue (processor, "stereo"), 2.0f);
    EXPECT_EQ (panel->strips[1].gainAttachment.get(), attachment);
}

// ---------------------------------------------------------------------------
// Lights that only follow their parameters

struct LightCase
{
    // `count` is the number of buttons in the choice. `button` picks the button for a given choice
    // index.
    const char* name;
    const char* parameterId;
    std::function<juce::Button& (VantorPanel&, int)> button;
    int count;
};

class ChoiceLights : public PanelWiring, public testing::WithParamInterface<LightCase>
{
};

// The buttons are clicked from the last down to the first. A click that picks the current choice
// makes no gesture, and any other click makes exactly one. After each click only the clicked
// button is lit.
TEST_P (ChoiceLights, ClickSetsTheChoiceAsOneGestureAndLightsOnlyIt)
{
    const auto& c = GetParam();
    setReal (processor, "stereo", 1.0f); // unlinked, so "mode2" has its own lights
    open();

    for (int i = c.count - 1; i >= 0; --i)
    {
        GestureCounter gestures (param (processor, c.parameterId));
        const float before = realValue (processor, c.parameterId);
        click (c.button (*panel, i));

        EXPECT_EQ (realValue (processor, c.parameterId), (float) i) << c.name << i;
        EXPECT_EQ (gestures.begins, before == (float) i ? 0 : 1) << c.name << i;
        EXPECT_EQ (gestures.ends, gestures.begins) << c.name << i;

        for (int j = 0; j < c.count; ++j)
            EXPECT_EQ (c.button (*panel, j).getToggleState(), i == j) << c.name << i << j;
    }
}

// Test names come from the case name with spaces removed, for example "left mode" becomes
// "leftmode".
INSTANTIATE_TEST_SUITE_P (
    Buttons, ChoiceLights,
    testing::Values (
        LightCase { "meter", "meter", [] (VantorPanel& p, int i) -> juce::Button& { return p.meterButtons[i]; }, 3 },
        LightCase { "left mode", "mode",
                    [] (VantorPanel& p, int i) -> juce::Button& {
                        return i == 0 ? p.strips[0].compressButton : p.strips[0].limitButton;
                    },
                    2 },
        LightCase { "right mode", "mode2",
                    [] (VantorPanel& p, int i) -> juce::Button& {
                        return i == 0 ? p.strips[1].compressButton : p.strips[1].limitButton;
                    },
                    2 }),
    [] (const auto& info) { return juce::String (info.param.name).removeCharacters (" ").toStdString(); });

// The test expects the first meter button and the left COMPRESS button to be lit when the panel
// opens. Clicking them again starts no gesture, changes nothing, and leaves them lit.
TEST_F (PanelWiring, ClickingTheLitLightChangesNothing)
{
    open();
    GestureCounter meter (param (processor, "meter"));
    GestureCounter mode (param (processor, "mode"));
    click (panel->meterButtons[0]);
    click (panel->strips[0].compressButton);

    EXPECT_EQ (meter.begins + meter.changes + mode.begins + mode.changes, 0);
    EXPECT_TRUE (panel->meterButtons[0].getToggleState());
    EXPECT_TRUE (panel->strips[0].compressButton.getToggleState());
}

// The real value runs 1, 0, 1 over the three clicks.
TEST_F (PanelWiring, BypassTogglesOnEveryClick)
{
    open();

    for (int i = 1; i <= 3; ++i)
    {
        click (panel->bypassButton);
        EXPECT_EQ (realValue (processor, "bypass"), (float) (i % 2));
        EXPECT_EQ (panel->bypassButton.getToggleState(), i % 2 == 1);
    }
}

// getComponentAt returns the panel itself at the title's centre, so the title takes no mouse
// clicks. It also takes no keyboard focus and never shows as toggled.
TEST_F (PanelWiring, TitleTakesNoClicksOrFocus)
{
    open();
    panel->setVisible (true);
    const auto onTitle = panel->titleButton.getBounds().getCentre();
    EXPECT_EQ (panel->getComponentAt (onTitle), panel.get());
    EXPECT_FALSE (panel->titleButton.getWantsKeyboardFocus());
    EXPECT_EQ (panel->titleButton.getButtonText(), "Kestrow  OPTICAL COMPRESSOR");
    EXPECT_FALSE (panel->titleButton.getToggleState());
}

// Both the panel and each direct child use the panel's own look object.
TEST_F (PanelWiring, EveryChildDrawsWithThePanelLook)
{
    open();
    EXPECT_EQ (&panel->getLookAndFeel(), &panel->look);

    for (auto* child : panel->getChildren())
        EXPECT_EQ (&child->getLookAndFeel(), &panel->look);
}

// ---------------------------------------------------------------------------
// Capturing the engine's rings

TEST_F (PanelWiring, CapturesRunWhileAPanelExistsAndStartAtTheCurrentHistory)
{
    // The panel starts reading history at the current write count, 1234, so entries written before
    // it opened are never copied. Opening the panel turns both capture flags on and starts the 16
    // ms timer. Destroying the panel turns the flags off.
    auto& engine = processor.engine;
    engine.grHistoryWriteCount.store (1234);

    open();
    EXPECT_TRUE (engine.grHistoryCaptureEnabled.load());
    EXPECT_TRUE (engine.keyScopeCaptureEnabled.load());
    EXPECT_EQ (panel->grHistoryReadCount, 1234);
    EXPECT_TRUE (panel->isTimerRunning());
    EXPECT_EQ (panel->getTimerInterval(), 16);

    panel.reset();
    EXPECT_FALSE (engine.grHistoryCaptureEnabled.load());
    EXPECT_FALSE (engine.keyScopeCaptureEnabled.load());
}

// The FFT buffer holds 4096 values for a 2048-point transform. The 1024 spectrum bins start at the
// -120 dB floor.
TEST_F (PanelWiring, BuffersAreAllocatedAtFullSize)
{
    open();
    EXPECT_EQ (panel->fftBuffer.size(), 4096u);
    EXPECT_EQ (panel->spectrumDb.size(), 1024u);
    EXPECT_EQ (panel->spectrumDb.front(), -120.0f);
    EXPECT_EQ (panel->grHistory.size(), 4096u);
    EXPECT_EQ (panel->fft.getSize(), 2048);
}
} // namespace
