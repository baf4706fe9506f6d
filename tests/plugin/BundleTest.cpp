// What a VST 3 host sees of the built bundle, loaded through the VST 3 interfaces.
#include "host/BundleModule.h"
#include "host/Vst3Host.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// A failed load is recorded as a non-fatal failure with the loader's error text and returns null,
// so each caller still asserts on the pointer itself.
std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::String error;
    auto plugin = vst3host::loadPlugin (vst3host::builtBundle(), sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// The class IDs the framework derives from the manufacturer code Mrvn and the
// plug-in code Kvtf, as their four 32-bit words (whose byte order in a TUID
// differs between Windows and Linux).
struct ClassId
{
    // Compared as FUID long words rather than raw TUID bytes.
    Steinberg::uint32 words[4];
};
constexpr Steinberg::uint32 manufacturerCode = 0x4d72766e; // 'Mrvn'
constexpr Steinberg::uint32 pluginCode = 0x4b767466; // 'Kvtf'
// The component and the controller differ only in the second word; the last two words are the two
// codes.
constexpr ClassId componentId { { 0xabcdef01, 0x9182faeb, manufacturerCode, pluginCode } };
constexpr ClassId controllerId { { 0xabcdef01, 0x1234abcd, manufacturerCode, pluginCode } };

// Each mismatch is reported with its word index, 0 to 3.
void expectClassId (const Steinberg::TUID cid, const ClassId& expected)
{
    const auto id = Steinberg::FUID::fromTUID (cid);
    const Steinberg::uint32 words[] = { id.getLong1(), id.getLong2(), id.getLong3(), id.getLong4() };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (words[i], expected.words[i]) << "word " << i;
}

// The char8 fields of the SDK's info structs are read as UTF-8.
juce::String text (const Steinberg::char8* chars)
{
    return juce::String::fromUTF8 (chars);
}
} // namespace

TEST (Bundle, FactoryDescribesTheTwoClasses)
{
    vst3host::BundleModule module (vst3host::builtBundle());
    ASSERT_TRUE (module.isOpen()) << module.error();

    auto* factory = module.factory();
    ASSERT_NE (factory, nullptr);
    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_EQ (text (info.vendor), "Morvane AUDIO");
    // The URL and e-mail fields must both be empty.
    EXPECT_EQ (text (info.url), "");
    EXPECT_EQ (text (info.email), "");

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // The class category, version and SDK version are only in PClassInfo2, which needs the
    // IPluginFactory2 interface; its reference is released with the factory's at the end.
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2), Steinberg::kResultOk);
    // Exactly two classes: index 0 must be the component and index 1 the controller, in the order
    // of the two arrays below.
    ASSERT_EQ (factory->countClasses(), 2);
    const char* categories[] = { "Audio Module Class", "Component Controller Class" };
    const ClassId* classIds[] = { &componentId, &controllerId };
    for (int i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo2 classInfo;
        ASSERT_EQ (factory2->getClassInfo2 (i, &classInfo), Steinberg::kResultOk);
        EXPECT_EQ (text (classInfo.category), categories[i]);
        expectClassId (classInfo.cid, *classIds[i]);
        EXPECT_EQ (text (classInfo.name), "Kestrow Free");
        EXPECT_EQ (text (classInfo.vendor), "Morvane AUDIO");
        EXPECT_EQ (text (classInfo.version), "1.0.0");
        EXPECT_EQ (text (classInfo.sdkVersion), "VST 3.7.2") << "the VST 3 SDK of JUCE 7.0.5";
        // Only the component's subcategories are checked.
        if (i == 0)
            EXPECT_EQ (text (classInfo.subCategories), "Fx|Dynamics");
    }
    factory2->release();
    factory->release();
}

TEST (Bundle, DescriptionNamesTheProduct)
{
    juce::PluginDescription description;
    ASSERT_TRUE (vst3host::describePlugin (vst3host::builtBundle(), description));
    EXPECT_EQ (description.name, "Kestrow Free");
    EXPECT_EQ (description.manufacturerName, "Morvane AUDIO");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx|Dynamics");
    EXPECT_FALSE (description.isInstrument);
}

TEST (Bundle, ProcessesThirtyTwoBitAudioWithoutMidiAndOneProgram)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_FALSE (plugin->supportsDoublePrecisionProcessing());
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    // Zero programs or a single one both pass.
    EXPECT_LE (plugin->getNumPrograms(), 1);
}

TEST (Bundle, ShowsTheParametersWithTheirDefaultTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    struct Row { const char* id; const char* name; const char* defaultText; };
    const Row rows[] = {
        { "reduction", "Reduction", "27.7" }, { "gain", "Gain", "32.2" }, { "mode", "Mode", "Compress" },
        { "bypass", "Bypass", "Off" }, { "stereo", "Stereo Mode", "Stereo" }, { "mix", "Mix", "100 %" },
        { "meter", "Meter", "Gain Reduction" }, { "scHz", "Key High-Pass", "Off" },
        { "lpSlope", "Key Low-Pass Slope", "12 dB" }, { "bellQ", "Key Bell Q", "Q 1.00" },
        { "extDb", "External Key Level", "0.0 dB" }, { "huOn", "Hushel In", "On" },
        { "huLp", "Hushel Low Pass", "Off" }, { "huMidGain", "Hushel Mid Gain", "5.0" },
    };
    // Only parameters that are HostedAudioProcessorParameter objects count toward the 43.
    int count = 0;
    for (auto* parameter : plugin->getParameters())
        if (dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter) != nullptr)
            ++count;
    EXPECT_EQ (count, 43);

    for (const auto& row : rows)
    {
        auto* parameter = vst3host::findParameter (*plugin, row.id);
        ASSERT_NE (parameter, nullptr) << row.id;
        EXPECT_EQ (parameter->getName (100), row.name);
        // The text of the default value is compared for each listed parameter, and a fresh
        // instance must sit at that default.
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 100), row.defaultText) << row.id;
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << row.id;
    }

    // Stepped parameters: the stereo mode has three steps, the mode and bypass two each, and huMid
    // seven.
    const std::pair<const char*, int> steps[] = { { "stereo", 3 }, { "mode", 2 }, { "huMid", 7 }, { "bypass", 2 } };
    for (const auto& [id, numSteps] : steps)
        EXPECT_EQ (vst3host::findParameter (*plugin, id)->getNumSteps(), numSteps) << id;
}

TEST (Bundle, FlagsItsOwnBypassParameter)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // The host's bypass parameter must be the very object found under the "bypass" ID.
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, vst3host::findParameter (*plugin, "bypass"));
}

TEST (Bundle, HasItsThreeBusesAndTheirLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Two input buses, main and sidechain, and one output; the sidechain starts disabled.
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled());

    // The arrangements a host may ask for; the refused ones are covered by the
    // processor's own tests, as JUCE's hosting layer does not pass a refusal on.
    const std::pair<Set, Set> accepted[] = {
        { Set::mono(), Set::disabled() },  { Set::stereo(), Set::disabled() }, { Set::stereo(), Set::mono() },
        { Set::stereo(), Set::stereo() },  { Set::mono(), Set::stereo() },
    };
    for (const auto& [main, key] : accepted)
    {
        // Each case starts from the current layout, so only the main input, the main output and
        // input bus 1 change; the output always takes the input's channel set.
        auto layout = plugin->getBusesLayout();
        layout.getMainInputChannelSet() = main;
        layout.getMainOutputChannelSet() = main;
        layout.inputBuses.getReference (1) = key;
        EXPECT_TRUE (plugin->setBusesLayout (layout)) << main.getDescription() << " + " << key.getDescription();
        // The layout read back must equal the one just set.
        EXPECT_EQ (plugin->getBusesLayout(), layout);
    }
}

TEST (Bundle, ReportsLatencyForTheRate)
{
    // Latency by rate: 29 samples at both 44100 and 48000, and 23 at 96000.
    const std::pair<double, int> cases[] = { { 44100.0, 29 }, { 48000.0, 29 }, { 96000.0, 23 } };
    for (const auto& [rate, latency] : cases)
    {
        // A new instance for each rate, prepared at that rate before its latency is read.
        auto plugin = load (rate);
        ASSERT_NE (plugin, nullptr);
        vst3host::prepareAndSettle (*plugin, rate, 512);
        EXPECT_EQ (plugin->getLatencySamples(), latency) << rate;
        plugin->releaseResources();
    }
}

TEST (Bundle, StateRoundTripsThroughTheHost)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Normalised values in 0 to 1, set on a few continuous, stepped and toggle parameters.
    const std::pair<const char*, float> settings[] = {
        { "reduction", 0.8f }, { "stereo", 0.5f }, { "scHz", 0.25f }, { "huOn", 0.0f }, { "mix", 0.5f },
    };
    for (const auto& [id, value] : settings)
        vst3host::findParameter (*plugin, id)->setValueNotifyingHost (value);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    // The component part drawn from the host's state must hold some bytes.
    EXPECT_GT (vst3host::componentStateOf (saved).getSize(), 0u);

    // A second, separate instance restores the state, so the values it reads can only come from
    // the saved bytes.
    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    // Each restored value must be within 1e-6 of the value that was set.
    for (const auto& [id, value] : settings)
        EXPECT_NEAR (vst3host::findParameter (*restored, id)->getValue(), value, 1.0e-6f) << id;
}
