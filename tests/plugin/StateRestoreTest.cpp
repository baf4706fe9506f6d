// Saved states through the bundle as a host saves and restores them.
#include "host/Vst3Host.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One loaded instance at 48 kHz with 256-sample blocks. Its helpers set parameters as host
// automation would, run a block, and read or restore either the host's saved state or the
// plug-in's component part of it.
struct HostedPlugin
{
    HostedPlugin()
    {
        juce::String error;
        plugin = vst3host::loadPlugin (vst3host::builtBundle(), 48000.0, 256, error);
        EXPECT_NE (plugin, nullptr) << error;
    }

    juce::AudioProcessorParameter& parameter (const char* id)
    {
        auto* found = vst3host::findParameter (*plugin, id);
        // A missing ID fails the test, with the ID in the message.
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    // As host automation would: the value, then a block so the plug-in takes it.
    void automate (std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [id, value] : values)
            parameter (id).setValueNotifyingHost (value);
        processOneBlock();
    }

    void processOneBlock()
    {
        // The instance is prepared again before each block, so a block can follow construction or
        // a restore without a separate prepare step.
        plugin->prepareToPlay (48000.0, 256);
        // The buffer is sized by the input channel count and cleared, so the plug-in processes
        // silence.
        juce::AudioBuffer<float> buffer (plugin->getTotalNumInputChannels(), 256);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }

    juce::MemoryBlock hostState()
    {
        juce::MemoryBlock block;
        plugin->getStateInformation (block);
        return block;
    }

    // The plug-in's own chunk inside the host's state; the tests parse and compare these bytes.
    juce::MemoryBlock componentState() { return vst3host::componentStateOf (hostState()); }

    void restore (const juce::MemoryBlock& block) { plugin->setStateInformation (block.getData(), (int) block.getSize()); }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// Parses component bytes in the framework's binary XML format and gives null when the bytes are
// not such a block.
std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& component)
{
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

juce::MemoryBlock binaryOf (const juce::XmlElement& document)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (document, block);
    return block;
}

const char* const checkedIds[] = { "reduction", "gain", "mode", "stereo", "bellHz", "scSlope", "huOn", "mix" };
} // namespace

TEST (StateRestore, TheHostSavesTheParameterTreeWithTheOtherSlot)
{
    HostedPlugin a;
    ASSERT_NE (a.plugin, nullptr);
    a.automate ({ { "gain", 0.8f }, { "bellHz", 0.25f } });

    const auto component = a.componentState();
    // The state must be longer than nine bytes before its 4-byte marker and its document are read.
    ASSERT_GT (component.getSize(), 9u);
    EXPECT_EQ (std::memcmp (component.getData(), "VC2!", 4), 0);
    const auto document = documentOf (component);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "Vantor");
    // The stored gain matches the 0.8 the host set, and the ABOTHER element must carry its own 39
    // children.
    EXPECT_NEAR (document->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 0.8, 1.0e-6);
    ASSERT_NE (document->getChildByName ("ABOTHER"), nullptr);
    EXPECT_EQ (document->getChildByName ("ABOTHER")->getNumChildElements(), 39);
}

TEST (StateRestore, ARestoreInAFreshInstanceGivesTheSameSettingsAndBytes)
{
    HostedPlugin a, b;
    ASSERT_NE (a.plugin, nullptr);
    ASSERT_NE (b.plugin, nullptr);
    a.automate ({ { "reduction", 0.7f }, { "gain", 0.2f }, { "mode", 1.0f }, { "stereo", 1.0f },
                  { "bellHz", 0.33f }, { "scSlope", 0.5f }, { "huOn", 0.0f }, { "mix", 0.4f } });

    // b takes a's whole host state, so the parameters and the re-saved component bytes must match
    // exactly.
    b.restore (a.hostState());

    for (const char* id : checkedIds)
        EXPECT_NEAR (b.parameter (id).getValue(), a.parameter (id).getValue(), 1.0e-6f) << id;
    EXPECT_EQ (b.componentState(), a.componentState());
}

TEST (StateRestore, TheOtherSlotAndTheActiveSlotSurviveTheHost)
{
    HostedPlugin a, b;
    ASSERT_NE (a.plugin, nullptr);
    auto document = documentOf (a.componentState());
    auto* other = document->getChildByName ("ABOTHER");
    // Edits a slot number, a preset name and a gain inside ABOTHER, which no host parameter
    // reaches, then splices the document back into a's host state.
    other->setAttribute ("slot", 1);
    other->setAttribute ("preset", "Kept");
    other->getChildByAttribute ("id", "gain")->setAttribute ("value", 0.9);
    const auto edited = vst3host::withComponentState (a.hostState(), binaryOf (*document));

    b.restore (edited);
    const auto saved = documentOf (b.componentState());

    const auto* savedOther = saved->getChildByName ("ABOTHER");
    ASSERT_NE (savedOther, nullptr);
    EXPECT_EQ (savedOther->getStringAttribute ("slot"), "1");
    EXPECT_EQ (savedOther->getStringAttribute ("preset"), "Kept");
    EXPECT_NEAR (savedOther->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 0.9, 1.0e-6);
}

TEST (StateRestore, AParameterMissingFromTheStateTakesItsDefaultThroughTheHost)
{
    HostedPlugin a, b;
    ASSERT_NE (a.plugin, nullptr);
    auto document = documentOf (a.componentState());
    // Deletes the two parameter elements so the restore finds no value for them. b is first moved
    // away from the defaults, so the checks show a reset and not a leftover.
    for (const char* id : { "gain", "huOn" })
        document->removeChildElement (document->getChildByAttribute ("id", id), true);
    const auto edited = vst3host::withComponentState (a.hostState(), binaryOf (*document));

    b.automate ({ { "gain", 0.9f }, { "huOn", 1.0f } });
    b.restore (edited);
    b.processOneBlock();

    EXPECT_NEAR (b.parameter ("gain").getValue(), b.parameter ("gain").getDefaultValue(), 1.0e-6f);
    EXPECT_EQ (b.parameter ("huOn").getValue(), 0.0f);
    const auto saved = documentOf (b.componentState());
    // The -1 fallback makes the check fail if the huOn element is missing from the re-saved state.
    EXPECT_EQ (saved->getChildByAttribute ("id", "huOn")->getDoubleAttribute ("value", -1.0), 0.0);
}

TEST (StateRestore, DamagedComponentStatesChangeNothing)
{
    HostedPlugin a, b;
    ASSERT_NE (a.plugin, nullptr);
    ASSERT_NE (b.plugin, nullptr);
    const auto host = a.hostState();
    const auto component = vst3host::componentStateOf (host);

    b.automate ({ { "reduction", 0.1f }, { "gain", 0.95f }, { "huOn", 0.0f } });
    const auto before = b.componentState();
    ASSERT_NEAR (documentOf (before)->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 0.95, 1.0e-6);

    // The plug-in's own bytes end with the text's zero byte; the framework's block follows.
    const size_t textEnd = 8 + juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
    std::vector<std::pair<juce::String, juce::MemoryBlock>> damaged;
    // Each entry keeps only a prefix of the bytes: nothing, the 4-byte marker alone, nine bytes,
    // sixty bytes, then cuts through the text up to one byte short of textEnd, which is 8 plus the
    // length read from bytes 4 to 7.
    for (size_t size : { (size_t) 0, (size_t) 4, (size_t) 9, (size_t) 60, textEnd / 2, textEnd - 12, textEnd - 1 })
        damaged.push_back ({ "cut to " + juce::String ((int) size), juce::MemoryBlock (component.getData(), size) });
    auto wrongMagic = component;
    wrongMagic[0] = 'X';
    damaged.push_back ({ "wrong magic", wrongMagic });
    auto negativeLength = component;
    // Byte 7 is the high byte of the little-endian length, so 0x80 sets its top bit.
    negativeLength[7] = (char) 0x80;
    damaged.push_back ({ "negative length", negativeLength });
    auto otherRoot = documentOf (component);
    // Well-formed XML under a different root tag.
    otherRoot->setTagName ("Other");
    damaged.push_back ({ "other root", binaryOf (*otherRoot) });

    for (const auto& [what, bytes] : damaged)
    {
        // Each damaged state goes in inside a's valid host state. After a block, b's component
        // bytes must still equal its own save from before the restore, and gain must stay at 0.95.
        b.restore (vst3host::withComponentState (host, bytes));
        b.processOneBlock();
        EXPECT_EQ (b.componentState(), before) << what;
        EXPECT_NEAR (b.parameter ("gain").getValue(), 0.95f, 1.0e-6f) << what;
    }
}
