// Rendering one case: the benchmark's settings for the cells and the key, the
// case's extra setting, then the programme (main input and key) through the
// plug-in block by block, the last block as long as what remains.

#include "tools/compare/CaseRender.h"

#include "host/Vst3Host.h"
#include "processor/ParameterIds.h"
#include "tools/common/HostedProgramme.h"

namespace
{
namespace ids = parameterids;

// Applies the case's one extra setting after the benchmark's settings, so a parameter that both
// set takes the extra's value: the mix-match case's Mix 0.5 replaces the 0.9 that setCellsAndKey
// sets. none changes nothing.
void setExtra (juce::AudioPluginInstance& plugin, CaseExtra extra)
{
    const auto set = [&plugin] (const char* id, double value) { hostedprogramme::setRealValue (plugin, id, value); };
    switch (extra)
    {
        case CaseExtra::mixWithLevelMatch:
            set (ids::mix, 0.5);
            set (ids::match, 1.0);
            break;
        case CaseExtra::keyListen:
            set (ids::listen, 1.0);
            break;
        case CaseExtra::hushelBands:
            set (ids::huOn, 1.0);
            set (ids::huHf, 2);   // 12 kHz
            set (ids::huHfGain, 0.7);
            set (ids::huMid, 3);  // 1.6 kHz
            set (ids::huMidGain, 0.35);
            set (ids::huLf, 2);   // 60 Hz
            set (ids::huLfGain, 0.65);
            set (ids::huHp, 1);   // 45 Hz
            set (ids::huLp, 3);   // 14 kHz
            break;
        case CaseExtra::none: break;
    }
}

void setCase (juce::AudioPluginInstance& plugin, const RenderCase& c)
{
    // Not bypassed. The stereo mode and the extra are set after this call, so either can override
    // a value it sets.
    hostedprogramme::setCellsAndKey (plugin, c.limit, c.key, false);
    hostedprogramme::setRealValue (plugin, ids::stereo, c.stereoMode);
    setExtra (plugin, c.extra);
}
} // namespace

bool renderCase (const juce::File& bundle, const RenderCase& c, const BenchProgramme& programme, size_t frames,
                 std::vector<float>& interleaved, juce::String& error)
{
    auto plugin = hostedprogramme::loadWithStereoSidechain (bundle, c.rate, c.block, error);
    if (plugin == nullptr)
        return false;
    vst3host::prepareAndSettle (*plugin, c.rate, c.block);
    setCase (*plugin, c);

    const float* sources[4] { programme.left.data(), programme.right.data(), programme.keyLeft.data(),
                              programme.keyRight.data() };
    // At least four channels, because the main pair and the key pair are copied into channels 0 to
    // 3, and more if the plug-in's buses ask for them.
    const int channels = juce::jmax (4, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, c.block);
    juce::MidiBuffer midi;
    frames = std::min (frames, programme.left.size());
    interleaved.assign (frames * renderedChannels, 0.0f);
    // Example: 3 s at 44100 Hz is 132300 frames. Blocks of 512 give 258 full blocks and a last one
    // of 204; blocks of 333 give 397 full blocks and a last one of 99.
    for (size_t start = 0; start < frames; start += static_cast<size_t> (c.block))
    {
        const int length = static_cast<int> (std::min (frames - start, static_cast<size_t> (c.block)));
        // Sized to this block's length without reallocating; clear then zeroes any channels past
        // the four sources.
        buffer.setSize (channels, length, false, false, true);
        buffer.clear();
        for (int ch = 0; ch < 4; ++ch)
            buffer.copyFrom (ch, 0, sources[ch] + start, length);
        plugin->processBlock (buffer, midi);
        // The plug-in processes in place, so channels 0 and 1 now hold the main output; frame f's
        // channel c lands at f * 2 + c.
        for (int ch = 0; ch < renderedChannels; ++ch)
            for (int i = 0; i < length; ++i)
                interleaved[(start + static_cast<size_t> (i)) * renderedChannels + static_cast<size_t> (ch)] = buffer.getSample (ch, i);
    }
    plugin->releaseResources();
    return true;
}
