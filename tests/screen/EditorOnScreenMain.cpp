// Puts the built bundle's editor on screen as a host does, so that the screen
// can be grabbed from outside (tests/screen/editor-on-screen.sh):
//
//     kestrow-editor-on-screen <per cent> <ready file> <grabbed file>
//
// Before the bundle loads, the editor's size is stored as the user's setting
// in the application-data folder the system gives this process (in a Wine
// prefix of the test's own), so a fresh instance opens at that size. The
// editor, in a window without a frame at the screen's top left corner, runs
// until it has painted; then the ready file is written and the program waits
// for the grabbed file. Then the host resizes the window to 150 % and closes
// the editor, which keeps the new size in the same settings file. Exit code 0
// when the editor had the stored size, took the new one and kept it.
#include "host/Vst3Host.h"

#include <cstdlib>
#include <iostream>

namespace
{
constexpr int designWidth = 944;
constexpr int designHeight = 840;
constexpr int resizedPercent = 150;

juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Morvane")
        .getChildFile ("Vantor.settings");
}

bool storePercent (int percent)
{
    juce::XmlElement root ("PROPERTIES");
    auto* value = root.createNewChildElement ("VALUE");
    value->setAttribute ("name", "uiSize");
    value->setAttribute ("val", percent);
    return settingsFile().getParentDirectory().createDirectory() && root.writeTo (settingsFile());
}

int storedPercent()
{
    const auto xml = juce::parseXML (settingsFile());
    const auto* value = xml != nullptr ? xml->getChildByAttribute ("name", "uiSize") : nullptr;
    return value != nullptr ? value->getIntAttribute ("val") : 0;
}

juce::Rectangle<int> boundsAt (int percent)
{
    return { 0, 0, juce::roundToInt (designWidth * percent / 100.0), juce::roundToInt (designHeight * percent / 100.0) };
}

// Within a pixel: the frame around the plug-in's view rounds the editor's
// fixed aspect ratio (at 50 %, 473 x 420 through the VST 3 view on either
// platform, where the editor itself is 472 x 420).
bool nearly (juce::Rectangle<int> bounds, juce::Rectangle<int> expected)
{
    return bounds.getPosition() == expected.getPosition() && std::abs (bounds.getWidth() - expected.getWidth()) <= 1
           && std::abs (bounds.getHeight() - expected.getHeight()) <= 1;
}

bool waitFor (const juce::File& file, int milliseconds)
{
    for (int waited = 0; waited < milliseconds && ! file.existsAsFile(); waited += 50)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return file.existsAsFile();
}

bool expect (bool condition, const juce::String& failure)
{
    if (! condition)
        std::cerr << "kestrow-editor-on-screen: " << failure << "\n";
    return condition;
}

bool showEditor (int percent, const juce::File& ready, const juce::File& grabbed)
{
    vst3host::installXErrorLogger();
    juce::String error;
    auto plugin = vst3host::loadPlugin (vst3host::builtBundle(), 48000.0, 512, error);
    if (! expect (plugin != nullptr, "cannot load the bundle: " + error))
        return false;

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    if (! expect (editor != nullptr, "no editor"))
        return false;
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

    bool ok = expect (nearly (editor->getBounds(), boundsAt (percent)),
                      "the editor opened at " + editor->getBounds().toString() + ", not at the stored size");
    ready.replaceWithText (editor->getBounds().toString());
    ok = expect (waitFor (grabbed, 60000), "the screen was not grabbed") && ok;

    editor->setSize (boundsAt (resizedPercent).getWidth(), boundsAt (resizedPercent).getHeight());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    ok = expect (nearly (editor->getBounds(), boundsAt (resizedPercent)),
                 "the editor did not take the host's new size: " + editor->getBounds().toString())
         && ok;

    plugin->editorBeingDeleted (editor.get());
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: kestrow-editor-on-screen <per cent> <ready file> <grabbed file>\n";
        return 2;
    }
    const int percent = juce::String (argv[1]).getIntValue();
    const auto here = juce::File::getCurrentWorkingDirectory();

    juce::ScopedJuceInitialiser_GUI juce;
    if (! expect (storePercent (percent), "cannot write " + settingsFile().getFullPathName()))
        return 1;

    bool ok = showEditor (percent, here.getChildFile (argv[2]), here.getChildFile (argv[3]));
    ok = expect (storedPercent() == resizedPercent,
                 settingsFile().getFullPathName() + " holds " + juce::String (storedPercent()) + " %, not the new size")
         && ok;
    std::cout << "settings: " << settingsFile().getFullPathName() << "\n";
    return ok ? 0 : 1;
}
