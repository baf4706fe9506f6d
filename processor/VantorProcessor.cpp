// The processor's framework hooks and its block path: buses, the parameters
// handed to the engine before each block, the block itself and what it
// publishes for the editor.

#include "processor/VantorProcessor.h"
#include "editor/VantorEditor.h"

#include "engine/CellMath.h"
#include "engine/SampleMath.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterValues.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace
{
// The orders of mainParameterValues and keyParameterValues.
enum MainIndex { reduction, gain, mode, reduction2, gain2, mode2, stereo, mix, match, numMainParameters };
// Indexes keyParameterValues and keyParameterDefaults, and must list the parameters in the same
// order as inKeyOrder.
enum KeyIndex { scHz, scSlope, emph, extKey, extDb, listen, lsOn, lsHz, lsDb, bellOn,
                bellHz, bellDb, bellQ, hsOn, hsHz, hsDb, lpOn, lpHz, lpSlope, numKeyParameters };

// Lists channel one's three parameters, then channel two's, then stereo, mix and match, matching
// MainIndex. Bypass and meter are left out.
auto inMainOrder (const MainParameters& p)
{
    const auto& [first, second] = p.channels;
    return inOrder (first.reduction, first.gain, first.mode, second.reduction, second.gain, second.mode,
                    p.stereo, p.mix, p.match);
}

auto inKeyOrder (const KeyParameters& p)
{
    return inOrder (p.scHz, p.scSlope, p.emph, p.extKey, p.extDb, p.listen, p.lsOn, p.lsHz, p.lsDb, p.bellOn,
                    p.bellHz, p.bellDb, p.bellQ, p.hsOn, p.hsHz, p.hsDb, p.lpOn, p.lpHz, p.lpSlope);
}

// These catch a parameter added to a list but not to its enum, or the reverse; they check counts
// only, not order.
static_assert (std::tuple_size_v<decltype (inMainOrder (std::declval<MainParameters>()))> == numMainParameters);
static_assert (std::tuple_size_v<decltype (inKeyOrder (std::declval<KeyParameters>()))> == numKeyParameters);

bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

// A sample counts towards the key peak only when it is finite and below 10000.
float peakOfCountedSamples (const float* samples, int numSamples, float peak)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float magnitude = std::abs (samples[i]);
        // A NaN fails every comparison, and zero, infinities and values at or above sampleLimit
        // fail one of them, so none of these can become the peak. Example: {0.5, NaN, -0.8} with
        // peak 0 gives 0.8.
        if (magnitude > 0.0f && magnitude < samplemath::sampleLimit && magnitude > peak)
            peak = magnitude;
    }
    return peak;
}

int slopeFromIndex (float value)
{
    static constexpr int slopes[3] = { 6, 12, 24 };
    // The choice index is rounded and clamped before lookup. Example: 1.4 gives index 1 and 12,
    // and 5 clamps to index 2 and gives 24.
    return slopes[juce::jlimit (0, 2, (int) std::rint (value))];
}

} // namespace

//==============================================================================
juce::AudioProcessor::BusesProperties VantorProcessor::makeBusesProperties()
{
    // The sidechain is the second input bus, so getBus (true, 1) and inputBuses index 1 refer to
    // it. It starts disabled.
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

VantorProcessor::Later::~Later()
{
    // The callback captures the processor, so a pending update must not run once this object is
    // gone.
    cancelPendingUpdate();
}

void VantorProcessor::Later::handleAsyncUpdate()
{
    callback();
}

//==============================================================================
VantorProcessor::VantorProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      parameterState (*this, nullptr, "Vantor", createParameterLayout()),
      parameters (parameterState)
{
    // These tie the cached arrays' sizes (9 and 19) to the enum counts.
    static_assert (std::extent_v<decltype (mainParameterValues)> == numMainParameters
                   && std::extent_v<decltype (mainParameterDefaults)> == numMainParameters);
    static_assert (std::extent_v<decltype (keyParameterValues)> == numKeyParameters
                   && std::extent_v<decltype (keyParameterDefaults)> == numKeyParameters);
    // Each raw atomic and real default is looked up once here, so the block path reads values by
    // index with no ID lookup.
    const auto main = inMainOrder (parameters.main);
    for (size_t i = 0; i < main.size(); ++i)
        mainParameterValues[i] = parametervalues::rawValueOf (parameterState, *main[i], mainParameterDefaults[i]);
    const auto key = inKeyOrder (parameters.key);
    for (size_t i = 0; i < key.size(); ++i)
        keyParameterValues[i] = parametervalues::rawValueOf (parameterState, *key[i], keyParameterDefaults[i]);

    bypassParameter = &parameters.main.bypass;
    hushel.attach (parameterState, parameters.hushel);

    // These three, together with bypass, stay out of trackedParameters, so slots and undo steps
    // never hold them.
    const juce::AudioProcessorParameter* const untracked[] = { &parameters.main.meter, &parameters.key.listen,
                                                              &parameters.main.match };
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // getParameters follows the layout order, so trackedParameters, and with it each slot's
        // value list, keeps that order too.
        if (ranged == nullptr || ! ranged->isAutomatable() || ranged == bypassParameter
            || std::find (std::begin (untracked), std::end (untracked), ranged) != std::end (untracked))
            continue;
        trackedParameters.push_back (ranged);
    }

    // Runs only after trackedParameters is filled, because a slot holds one value per tracked
    // parameter.
    otherSlot = captureCurrentSlot();
    later.callback = [this] { onGestureSettled(); };
    // The processor listens to itself, which is how it learns of bypass turning on and of gesture
    // begins and ends.
    addListener (this);
}

VantorProcessor::~VantorProcessor()
{
    removeListener (this);
    // Listening stops first, so no new update can be posted while the pending one is cancelled.
    later.cancelPendingUpdate();
}

const juce::String VantorProcessor::getName() const { return "Vantor"; }
void VantorProcessor::releaseResources() {}
double VantorProcessor::getTailLengthSeconds() const { return 0.0; }
bool VantorProcessor::acceptsMidi() const { return false; }
bool VantorProcessor::producesMidi() const { return false; }
juce::AudioProcessorParameter* VantorProcessor::getBypassParameter() const { return bypassParameter; }
bool VantorProcessor::hasEditor() const { return true; }
// Only one unnamed program exists, and the program calls that change anything do nothing.
int VantorProcessor::getNumPrograms() { return 1; }
int VantorProcessor::getCurrentProgram() { return 0; }
void VantorProcessor::setCurrentProgram (int) {}
const juce::String VantorProcessor::getProgramName (int) { return {}; }
void VantorProcessor::changeProgramName (int, const juce::String&) {}
void VantorProcessor::audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) {}

juce::AudioProcessorEditor* VantorProcessor::createEditor()
{
    return new VantorEditor (*this);
}

bool VantorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainSet = layouts.getMainInputChannelSet();
    // Main input and output must be the same set, either mono or stereo. Example: mono in with
    // stereo out is refused.
    if (mainSet != layouts.getMainOutputChannelSet() || ! isMonoOrStereo (mainSet))
        return false;

    if (layouts.inputBuses.size() > 1)
    {
        const auto& key = layouts.inputBuses.getReference (1);
        // The key bus may be disabled, or mono or stereo, whatever the main set is.
        return key.isDisabled() || isMonoOrStereo (key);
    }
    return true;
}

//==============================================================================
std::uint64_t VantorProcessor::packLevel (float sum, float count)
{
    // The sum goes in the low 32 bits and the count in the high 32, so both can change together in
    // one atomic compare-exchange.
    return (std::uint64_t) cellmath::floatBits (sum) | ((std::uint64_t) cellmath::floatBits (count) << 32);
}

float VantorProcessor::levelSumOf (std::uint64_t word) { return cellmath::bitsToFloat ((std::uint32_t) (word & 0xffffffffu)); }
float VantorProcessor::levelCountOf (std::uint64_t word) { return cellmath::bitsToFloat ((std::uint32_t) (word >> 32)); }

KeyFilterSettings VantorProcessor::keyFilterSettings() const
{
    const auto key = [this] (int i) { return keyValue (i); };

    KeyFilterSettings k;
    const float highPass = key (scHz);
    // A setting below 20 Hz switches the key high-pass off (0). Example: 15 gives 0, and 80 gives
    // 80.
    k.highPassHz = highPass >= 20.0f ? highPass : 0.0;
    k.highPassSlope = slopeFromIndex (key (scSlope));
    k.emphasisDb = key (emph);
    // A switch counts as on from 0.5 upward.
    k.externalKey = key (extKey) >= 0.5f;
    k.externalKeyDb = key (extDb);
    k.lowShelfOn = key (lsOn) >= 0.5f;
    k.lowShelfHz = key (lsHz);
    k.lowShelfDb = key (lsDb);
    k.bellOn = key (bellOn) >= 0.5f;
    k.bellHz = key (bellHz);
    k.bellDb = key (bellDb);
    k.bellQ = key (bellQ);
    k.highShelfOn = key (hsOn) >= 0.5f;
    k.highShelfHz = key (hsHz);
    k.highShelfDb = key (hsDb);
    k.lowPassOn = key (lpOn) >= 0.5f;
    k.lowPassHz = key (lpHz);
    k.lowPassSlope = slopeFromIndex (key (lpSlope));
    return k;
}

float VantorProcessor::keyValue (int parameter) const
{
    const float v = keyParameterValues[parameter]->load (std::memory_order_relaxed);
    // A value that is not finite falls back to the real default that was cached in the
    // constructor.
    return std::isfinite (v) ? v : keyParameterDefaults[parameter];
}

void VantorProcessor::pushParametersToEngine (bool active)
{
    // A host may send any normalised value; one that is not finite counts as
    // the parameter's default so the engine never runs on a non-finite setting.
    const auto main = [this] (int i) {
        const float v = mainParameterValues[i]->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : mainParameterDefaults[i];
    };

    engine.channelSettings[0].reduction = main (reduction);
    engine.channelSettings[0].gain = main (gain);
    engine.channelSettings[0].limit = main (mode) >= 0.5f;
    engine.channelSettings[1].reduction = main (reduction2);
    engine.channelSettings[1].gain = main (gain2);
    engine.channelSettings[1].limit = main (mode2) >= 0.5f;
    // The stereo choice index is rounded and clamped to 0..2.
    engine.stereoMode = juce::jlimit (0, 2, (int) std::rint (main (stereo)));

    engine.keySettings = keyFilterSettings();
    engine.listen = keyValue (listen) >= 0.5f ? 1.0f : 0.0f;

    engine.mix = juce::jlimit (0.0f, 1.0f, main (mix));
    engine.matchEnabled = main (match) >= 0.5f;
    engine.active = active;
    // The hushel section is asked to run only while processing is active and listen is off.
    engine.hushelSettings = hushel.readSettings (active && engine.listen == 0.0f);
}

// A bypass value that is not a number counts as off, its default.
bool VantorProcessor::isBypassed() const
{
    // The value is the normalised one, and 0.5 or more means bypassed.
    return static_cast<const juce::AudioProcessorParameter*> (bypassParameter)->getValue() >= 0.5f;
}

void VantorProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Clearing this makes the first block after prepare reset the engine.
    processedSinceReset.exchange (false);

    const auto* input = getBus (true, 0);
    const int inputChannels = input != nullptr ? input->getNumberOfChannels() : 0;
    // With no input bus or zero channels this is 1; otherwise the input's channel count is clamped
    // to 1..2.
    numChannels = inputChannels > 0 ? juce::jlimit (1, 2, inputChannels) : 1;

    // The engine holds the current settings before prepare runs.
    pushParametersToEngine (! isBypassed());
    engine.prototypeCell.linkChannels = true;
    engine.prepare (sampleRate, numChannels, maximumExpectedSamplesPerBlock);
    // The latency reported to the host is the prototype cell's, read after prepare.
    setLatencySamples (engine.prototypeCell.latency);
}

void VantorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer, ! isBypassed());
}

void VantorProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Host bypass still runs audio through the engine, only with active false.
    processAudio (buffer, false);
}

void VantorProcessor::processAudio (juce::AudioBuffer<float>& buffer, bool active)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    // Example: if numChannels is 2 but the buffer has 1 channel, ch is 1.
    const int ch = juce::jmin (numChannels, buffer.getNumChannels());
    if (n <= 0 || ch <= 0)
        return;

    pushParametersToEngine (active);

    // exchange clears a pending request even when the first-block condition alone would have
    // caused the reset.
    if (resetRequested.exchange (false) || ! processedSinceReset.load())
        engine.reset();

    // With one channel, both pointers refer to channel 0.
    float* const channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (ch - 1) };

    const float* key1 = nullptr;
    const float* key2 = nullptr;
    if (const auto* keyBus = getBus (true, 1); keyBus != nullptr && keyBus->isEnabled())
    {
        const int first = keyBus->getChannelIndexInProcessBlockBuffer (0);
        const int count = keyBus->getNumberOfChannels();
        // A key bus whose channels fall outside the buffer is treated as absent.
        if (count > 0 && first >= 0 && first + count <= buffer.getNumChannels())
        {
            key1 = buffer.getReadPointer (first);
            // The last key channel; for a mono key this is the same pointer as key1.
            key2 = buffer.getReadPointer (first + count - 1);
        }
    }
    engine.keyInputs[0] = key1;
    // The engine is never left with a second key input of null while the first is set.
    engine.keyInputs[1] = key2 != nullptr ? key2 : key1;
    sidechainPresent.store (key1 != nullptr, std::memory_order_relaxed);

    if (key1 != nullptr)
        publishKeyPeak (key1, key2, n);

    engine.process (channels, n);
    processedSinceReset.store (true);

    // Channels past ch, such as the sidechain's channels in the shared buffer, are cleared, so the
    // key signal never reaches the output.
    for (int c = ch; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);

    publishMeters (active);
}

void VantorProcessor::publishKeyPeak (const float* key1, const float* key2, int numSamples)
{
    float peak = peakOfCountedSamples (key1, numSamples, 0.0f);
    // A mono key is scanned only once.
    if (key2 != key1)
        peak = peakOfCountedSamples (key2, numSamples, peak);

    // This path only raises the published peak and never lowers it.
    if (peak > sidechainPeak.load())
        sidechainPeak.store (peak);
}

void VantorProcessor::publishMeters (bool active)
{
    for (int i = 0; i < 2; ++i)
    {
        // While inactive, the published reduction is 0 dB.
        const float reductionDb = active ? samplemath::reductionDb (engine.meterChannelGain (i)) : 0.0f;
        gainReductionDb[i].store (reductionDb, std::memory_order_relaxed);

        auto word = levelAccumulators[i].load();
        for (;;)
        {
            // The block's level sum and sample count are added onto whatever the word holds now.
            const auto next = packLevel (levelSumOf (word) + (float) engine.levelSums[i],
                                         levelCountOf (word) + (float) engine.blockSize);
            // On failure, word is reloaded with the current value and the sum is rebuilt from it,
            // so a change made in between is neither lost nor counted twice.
            if (levelAccumulators[i].compare_exchange_weak (word, next))
                break;
        }
    }
}

void VantorProcessor::reset()
{
    const double sinceBypassOn = juce::Time::getMillisecondCounterHiRes() - lastBypassOnMs.load();
    // A reset that comes within 100 ms of bypass turning on, after audio has run, is ignored.
    // Example: bypass on at 1000 ms, reset at 1050 is ignored, while one at 1200 is requested. The
    // initial -1e9 lets early resets through.
    if (processedSinceReset.load() && sinceBypassOn < 100.0)
        return;
    // Only a flag is raised here; the next block does the engine reset on the audio thread.
    resetRequested.exchange (true);
}

void VantorProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    // The time is stored only when bypass turns on (0.5 or more), for reset to compare against.
    if (bypassParameter != nullptr && parameterIndex == bypassParameter->getParameterIndex() && newValue >= 0.5f)
        lastBypassOnMs.exchange (juce::Time::getMillisecondCounterHiRes());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework's plug-in wrapper calls this to create each instance.
    return new VantorProcessor();
}
