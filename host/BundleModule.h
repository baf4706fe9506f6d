#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>

// A bundle's plug-in module opened by hand, as a VST 3 host opens it: the
// platform's module file inside the bundle loaded, its entry function called
// (ModuleEntry on Linux, InitDll on Windows), its factory reached, and its exit
// function called and the module unloaded on destruction.
namespace vst3host
{
// The module file inside a bundle: Contents/x86_64-linux/NAME.so on Linux,
// Contents/x86_64-win/NAME.vst3 on Windows.
juce::File moduleFileOf (const juce::File& bundle);

// The file JUCE's VST 3 hosting is given for a bundle: the bundle on Linux;
// on Windows, where JUCE 7 takes only a file, its module file.
juce::File hostedFileOf (const juce::File& bundle);

class BundleModule
{
public:
    explicit BundleModule (const juce::File& bundle);
    ~BundleModule();
    BundleModule (const BundleModule&) = delete;
    BundleModule& operator= (const BundleModule&) = delete;

    // Whether the module loaded and its entry function succeeded; if not, why.
    bool isOpen() const { return entered; }
    const juce::String& error() const { return failure; }

    // The module's factory (one reference, for the caller to release), or null.
    Steinberg::IPluginFactory* factory() const;

private:
    void* symbol (const char* name) const;

    void* handle = nullptr;
    bool entered = false;
    juce::String failure;
};
} // namespace vst3host
