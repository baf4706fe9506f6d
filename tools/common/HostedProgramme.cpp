// The programme's instance: loaded with a stereo sidechain, its parameters set
// through the plug-in's own layout, and the benchmark's cell and key settings.

#include "tools/common/HostedProgramme.h"

#include "host/Vst3Host.h"
#include "processor/ParameterIds.h"
#include "tools/common/BenchSignal.h"
#include "tools/render/ParameterTable.h"

namespace hostedprogramme
{
namespace
{
namespace ids = parameterids;

const ParameterTable& parameterTable()
{
    // Built once on first use and shared by every later call.
    static const ParameterTable table;
    return table;
}

bool arrangeStereoWithSidechain (juce::AudioPluginInstance& plugin)
{
    auto layout = plugin.getBusesLayout();
    layout.getMainInputChannelSet() = juce::AudioChannelSet::stereo();
    layout.getMainOutputChannelSet() = juce::AudioChannelSet::stereo();
    // Only a plug-in with a second input bus gets a stereo sidechain; one without it is still
    // asked for stereo main buses.
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    // Returns false if the plug-in rejects the combined layout.
    return plugin.setBusesLayout (layout);
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadWithStereoSidechain (const juce::File& bundle, double rate, int block,
                                                                    juce::String& error)
{
    auto plugin = vst3host::loadPlugin (bundle, rate, block, error);
    // A failed load returns null with the loader's error. A refused layout also ends as null, so
    // callers need only test the pointer.
    if (plugin != nullptr && ! arrangeStereoWithSidechain (*plugin))
    {
        error = "the plug-in refused a stereo layout with a stereo sidechain";
        plugin.reset();
    }
    return plugin;
}

void setRealValue (juce::AudioPluginInstance& plugin, const char* id, double value)
{
    // An id missing from either the table or the hosted plug-in is skipped without any report.
    const auto* range = parameterTable().find (id);
    auto* hosted = vst3host::findParameter (plugin, id);
    if (range != nullptr && hosted != nullptr)
        hosted->setValueNotifyingHost (range->convertTo0to1 (static_cast<float> (value)));
}

void setCellsAndKey (juce::AudioPluginInstance& plugin, bool limit, KeyUse key, bool bypassed)
{
    const auto set = [&plugin] (const char* id, double value) { setRealValue (plugin, id, value); };
    // These are the same cell values and mix that the engine runner writes directly: 0.6 and 0.4,
    // 0.55 and 0.4, and 0.9.
    set (ids::reduction, 0.6);
    set (ids::gain, 0.4);
    set (ids::reduction2, 0.55);
    set (ids::gain2, 0.4);
    // 1 when limiting for both cells, 0 otherwise.
    set (ids::mode, limit ? 1.0 : 0.0);
    set (ids::mode2, limit ? 1.0 : 0.0);
    set (ids::mix, 0.9);
    set (ids::bypass, bypassed ? 1.0 : 0.0);

    const bool sections = key != KeyUse::off;
    const KeySectionValues v;
    // With the key off, each section is switched off or zeroed, but the bell and low-pass
    // frequencies are still written.
    set (ids::scHz, sections ? v.highPassHz : 0.0);
    // The slope is a choice index, and the int converts to double here.
    set (ids::scSlope, sections ? v.highPassSlopeIndex : 0);
    set (ids::lsOn, sections ? 1.0 : 0.0);
    set (ids::lsDb, sections ? v.lowShelfDb : 0.0);
    set (ids::bellOn, sections ? 1.0 : 0.0);
    set (ids::bellHz, v.bellHz);
    set (ids::bellDb, sections ? v.bellDb : 0.0);
    set (ids::hsOn, sections ? 1.0 : 0.0);
    set (ids::hsDb, sections ? v.highShelfDb : 0.0);
    set (ids::lpOn, sections ? 1.0 : 0.0);
    set (ids::lpHz, v.lowPassHz);
    set (ids::emph, sections ? v.emphasisDb : 0.0);
    // On only in the external case; the other cases detect from the input.
    set (ids::extKey, key == KeyUse::external ? 1.0 : 0.0);
}
} // namespace hostedprogramme
