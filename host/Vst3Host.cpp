// Loading a built bundle through JUCE's VST 3 hosting, preparing it, pumping
// the host's messages, and reaching parameters and states as a host does.

#include "host/Vst3Host.h"

#include "host/BundleModule.h"

#include <map>

namespace vst3host
{
// A non-empty KESTROW_VST3 environment variable takes precedence over the KESTROW_BUILT_VST3 path
// compiled into the program, so a run can point at another bundle without rebuilding; an empty
// value counts as unset.
juce::File builtBundle()
{
    if (auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("KESTROW_VST3", {}); fromEnvironment.isNotEmpty())
        return juce::File (fromEnvironment);
    return juce::File (KESTROW_BUILT_VST3);
}

bool describePlugin (const juce::File& bundle, juce::PluginDescription& description)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // hostedFileOf gives the file the VST 3 format inspects for this bundle; findAllTypesForFile
    // adds one description for each class it finds, and only the first is used, so a bundle with
    // several classes is described by its first.
    format.findAllTypesForFile (found, hostedFileOf (bundle).getFullPathName());
    if (found.isEmpty())
        return false;
    description = *found.getFirst();
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    // Checked before describing, so a missing path gets its own message instead of the "not
    // loadable" one.
    if (! bundle.exists())
    {
        error = "no plug-in bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    // Describing a bundle loads and inspects it, which costs as much as making
    // an instance; one description per bundle serves every later load.
    static std::map<juce::String, juce::PluginDescription> descriptions;
    // The cache is keyed by the full path text. A bundle that failed to describe is never stored,
    // so each later call tries it again.
    auto known = descriptions.find (bundle.getFullPathName());
    if (known == descriptions.end())
    {
        juce::PluginDescription description;
        if (! describePlugin (bundle, description))
        {
            error = "not a loadable VST 3 bundle: " + bundle.getFullPathName();
            return nullptr;
        }
        known = descriptions.emplace (bundle.getFullPathName(), description).first;
    }
    const auto& description = known->second;

    // Each load gets its own format manager. createPluginInstance fills error and returns null
    // when it fails, and that goes straight back to the caller.
    juce::AudioPluginFormatManager manager;
    manager.addFormat (new juce::VST3PluginFormat());
    auto instance = manager.createPluginInstance (description, sampleRate, blockSize, error);
    return instance;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void prepareAndSettle (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    constexpr int stepMs = 10;
    constexpr int patienceMs = 2000;
    // The loop below waits only if the latency was 0 before prepareToPlay. It stops once the
    // reported latency changes or 2000 ms have passed, in 10 ms pumps (at most 200). A plug-in
    // whose latency really is 0 therefore costs the full 2 s, and one that already reported a
    // non-zero latency costs no wait.
    const int before = plugin.getLatencySamples();
    plugin.prepareToPlay (sampleRate, blockSize);
    for (int waited = 0; waited < patienceMs && plugin.getLatencySamples() == before && before == 0; waited += stepMs)
        pumpMessages (stepMs);
}

juce::uint32 paramIdForTextId (const juce::String& textId)
{
    // The mask clears the top bit of the 32-bit hash, so the result lies in 0..0x7fffffff: a hash
    // of 0x80000005 gives 5.
    return (juce::uint32) textId.hashCode() & 0x7fffffffu;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& textId)
{
    // Hosted parameters give their VST 3 number as decimal text, so the number is compared as a
    // string. Parameters of any other type are skipped, and the result is null when nothing
    // matches.
    const auto wanted = juce::String (paramIdForTextId (textId));
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == wanted)
                return parameter;
    return nullptr;
}

juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    // The host's state is JUCE's binary XML wrapper, and its IComponent child holds the component
    // state as base64 text. The result is an empty block if the data is not that XML or has no
    // such child.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    juce::MemoryBlock result;
    // The result is empty if the state is not XML. XML without an IComponent child is re-encoded
    // unchanged. The old text is deleted first so the new base64 replaces it instead of being
    // appended.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (auto* element = xml->getChildByName ("IComponent"))
        {
            element->deleteAllTextElements();
            element->addTextElement (component.toBase64Encoding());
        }
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
    }
    return result;
}
} // namespace vst3host
