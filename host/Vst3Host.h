#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A small VST 3 host: loads a built bundle through JUCE's VST 3 hosting, so the
// plug-in is exercised through the real VST 3 interfaces.
namespace vst3host
{
// The plug-in bundle that the build produced (set by the build as a definition).
juce::File builtBundle();

// Loads the first plug-in class of the bundle; null with a message on failure.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error);

// The description the factory gives of the bundle's first class.
bool describePlugin (const juce::File& bundle, juce::PluginDescription& description);

// Prepares the plug-in and runs the host's message loop until the plug-in's
// latency report has arrived (it comes asynchronously, as in any host).
void prepareAndSettle (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);

// Runs the host's message loop for a while, so asynchronous notifications arrive.
void pumpMessages (int milliseconds);

// The VST 3 parameter number the framework derives from a text ID.
juce::uint32 paramIdForTextId (const juce::String& textId);

// The hosted parameter for a text ID, or null.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& textId);

// Decodes the plug-in's own component state from the host's saved wrapper.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState);

// Replaces the component state inside the host's saved wrapper.
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component);

// Keeps Xlib from killing the process on a harmless error when no window
// manager runs (bare Xvfb); safe to call more than once.
void installXErrorLogger();
} // namespace vst3host
