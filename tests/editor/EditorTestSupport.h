#pragma once

// Helpers for driving the editor without a window: parameter access, gesture
// counting, synthetic mouse events and the settings file of the test's home.
#include "editor/VantorEditor.h"
#include "editor/VantorPanel.h"
#include "processor/VantorProcessor.h"

#include <gtest/gtest.h>

namespace juce
{
// The framework's own step of the message loop (defined in its Linux messaging).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
inline juce::RangedAudioParameter& param (VantorProcessor& processor, const juce::String& id)
{
    auto* p = processor.parameterState.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// Real (not normalised) value of a parameter.
inline float realValue (VantorProcessor& processor, const juce::String& id)
{
    auto& p = param (processor, id);
    return p.convertFrom0to1 (p.getValue());
}

inline void setReal (VantorProcessor& processor, const juce::String& id, float value)
{
    auto& p = param (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

// Runs the messages that are already queued (asynchronous parameter updates).
inline void runPendingMessages()
{
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// Counts the gestures and value changes of one parameter.
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    int begins = 0, ends = 0, changes = 0;

private:
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
};

inline juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &target, &target, now, position, now, 1, false };
}

// A left-button press and release in the middle of a component, delivered
// straight to its mouse handlers.
inline void click (juce::Component& component)
{
    const auto e = mouseEventAt (component, component.getLocalBounds().getCentre().toFloat(),
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    component.mouseDown (e);
    component.mouseUp (e);
}

inline juce::File settingsFile()
{
    return VantorEditor::getSettingsFile();
}

inline void writeSettings (const juce::String& uiSizeText)
{
    juce::XmlElement root ("PROPERTIES");
    auto* value = root.createNewChildElement ("VALUE");
    value->setAttribute ("name", "uiSize");
    value->setAttribute ("val", uiSizeText);
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (root.writeTo (settingsFile()));
}

// Each test starts without a settings file.
class EditorTest : public testing::Test
{
protected:
    void SetUp() override { settingsFile().deleteFile(); }
    void TearDown() override { settingsFile().deleteFile(); }

    VantorProcessor processor;
};
} // namespace editortest
