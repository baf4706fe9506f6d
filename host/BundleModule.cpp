// Opening a bundle's module with the platform's own loader and its VST 3 entry
// and exit functions.

#include "host/BundleModule.h"

#if defined(_WIN32)
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace vst3host
{
namespace
{
using ExitFunction = bool (*)();

#if defined(_WIN32)
constexpr const char* moduleFolder = "Contents/x86_64-win/";
constexpr const char* moduleExtension = ".vst3";
// When this is true, hostedFileOf hands the module file to JUCE rather than the bundle.
constexpr bool hostsTheModuleFile = true;

void* openModule (const juce::File& file, juce::String& error)
{
    // The path is passed in wide characters. On failure the error records the system error code
    // and the path.
    auto* module = LoadLibraryW (file.getFullPathName().toWideCharPointer());
    if (module == nullptr)
        error = "LoadLibrary failed with error " + juce::String ((int) GetLastError()) + " for " + file.getFullPathName();
    return (void*) module;
}

void* findSymbol (void* module, const char* name) { return (void*) GetProcAddress ((HMODULE) module, name); }
void closeModule (void* module) { FreeLibrary ((HMODULE) module); }

bool enterModule (void* module)
{
    // InitDll takes no argument, whereas ModuleEntry on the other platform is passed the module
    // handle.
    auto entry = reinterpret_cast<bool (*)()> (findSymbol (module, "InitDll"));
    return entry != nullptr && entry();
}

ExitFunction exitFunction (void* module) { return reinterpret_cast<ExitFunction> (findSymbol (module, "ExitDll")); }
#else
constexpr const char* moduleFolder = "Contents/x86_64-linux/";
constexpr const char* moduleExtension = ".so";
constexpr bool hostsTheModuleFile = false;

void* openModule (const juce::File& file, juce::String& error)
{
    // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps the
    // module's symbols away from libraries loaded later.
    void* module = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        error = dlerror();
    return module;
}

void* findSymbol (void* module, const char* name) { return dlsym (module, name); }
void closeModule (void* module) { dlclose (module); }

bool enterModule (void* module)
{
    auto entry = reinterpret_cast<bool (*) (void*)> (findSymbol (module, "ModuleEntry"));
    return entry != nullptr && entry (module);
}

ExitFunction exitFunction (void* module) { return reinterpret_cast<ExitFunction> (findSymbol (module, "ModuleExit")); }
#endif
} // namespace

juce::File moduleFileOf (const juce::File& bundle)
{
    // For a bundle named Gain.vst3, the extension is dropped, giving the child
    // Contents/x86_64-linux/Gain.so.
    return bundle.getChildFile (moduleFolder + bundle.getFileNameWithoutExtension() + moduleExtension);
}

juce::File hostedFileOf (const juce::File& bundle)
{
    return hostsTheModuleFile ? moduleFileOf (bundle) : bundle;
}

BundleModule::BundleModule (const juce::File& bundle)
{
    handle = openModule (moduleFileOf (bundle), failure);
    if (handle == nullptr)
        return;
    // The exit function must exist before entry is tried, so the destructor can call it without a
    // check whenever entered is true; if it is missing, entry is never called.
    entered = exitFunction (handle) != nullptr && enterModule (handle);
    if (! entered)
        failure = "the module's entry function is missing or failed";
}

BundleModule::~BundleModule()
{
    if (handle == nullptr)
        return;
    // Exit runs only after a successful entry, while the module is closed whenever it was opened.
    if (entered)
        exitFunction (handle)();
    closeModule (handle);
}

Steinberg::IPluginFactory* BundleModule::factory() const
{
    // No factory is looked up unless entry succeeded, so GetPluginFactory is never called on a
    // module that was not entered.
    if (! entered)
        return nullptr;
    auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (symbol ("GetPluginFactory"));
    return getFactory != nullptr ? getFactory() : nullptr;
}

void* BundleModule::symbol (const char* name) const
{
    return findSymbol (handle, name);
}
} // namespace vst3host
