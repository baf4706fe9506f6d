// The saved state's bytes: its frame, what it holds in which order, and round trips
// that give the same bytes.
#include "processor/VantorProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Saves into a fresh block on each call.
juce::MemoryBlock saved (VantorProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (VantorProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Reads the four bytes at offset, lowest first. The block must hold offset + 4 bytes.
std::uint32_t littleEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
{
    // JUCE's getXmlFromBinary returns null when the block is not framed XML, so callers check the
    // result before using it.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

void set (VantorProcessor& processor, const char* id, float value)
{
    processor.parameterState.getParameter (id)->setValueNotifyingHost (value);
}

SlotState storedOtherSlot (VantorProcessor& processor)
{
    // otherSlot is always read under slotLock, and a copy is returned.
    const juce::ScopedLock lock (processor.slotLock);
    return processor.otherSlot;
}

// Slot A with one set of edits and a preset name, slot B active with others.
void makeTwoDifferentSlots (VantorProcessor& processor)
{
    set (processor, "reduction", 0.61f);
    set (processor, "bellHz", 0.37f);
    set (processor, "huOn", 0.0f);
    processor.parameterState.state.setProperty ("preset", "Slot A", nullptr);
    // Selecting slot 1 stores the first three edits and "Slot A" as the other slot, as the ABOTHER
    // checks below confirm. The remaining edits go to slot B.
    processor.selectSlot (1);
    set (processor, "gain", 0.83f);
    set (processor, "scSlope", 1.0f);
    set (processor, "lpHz", 0.123456f);
    processor.parameterState.state.setProperty ("preset", "Slot B", nullptr);
    processor.parameterState.state.setProperty ("uiSize", 150, nullptr);
}
// A state saved by the released plug-in: slot B active, every parameter away
// from its default in both slots, "preset", "uiSize" and "graphView" set.
juce::MemoryBlock storedTwoSlotState()
{
    juce::MemoryBlock block;
    // If the file cannot be read the block stays empty, documentOf returns null, and the test's
    // ASSERT fails.
    juce::File (KESTROW_PROCESSOR_FIXTURES "/TwoSlotsSlotBActive.state").loadFileAsData (block);
    return block;
}

float storedValue (const juce::XmlElement& param)
{
    // Saved values are in real units, not normalised.
    return (float) param.getDoubleAttribute ("value");
}
} // namespace

TEST (SavedStateLayout, AStoredStateLoadsEveryValueAndResavesByteForByte)
{
    const auto stored = storedTwoSlotState();
    const auto document = documentOf (stored);
    ASSERT_NE (document, nullptr);

    VantorProcessor processor;
    restore (processor, stored);
    // One restore counts exactly one load.
    EXPECT_EQ (processor.stateLoadCounter.load(), 1);
    EXPECT_EQ (processor.activeSlot.load(), 1);
    EXPECT_EQ (processor.stateProperty ("preset").toString(), "Slot B mix");
    EXPECT_EQ (processor.stateProperty ("uiSize").toString(), "150");
    EXPECT_EQ (processor.stateProperty ("graphView").toString(), "1");

    int params = 0;
    // Each top-level PARAM must name a live parameter whose raw value, in real units, equals the
    // saved one.
    for (const auto* param : document->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        const auto* value = processor.parameterState.getRawParameterValue (id);
        ASSERT_NE (value, nullptr) << id;
        EXPECT_FLOAT_EQ (value->load(), storedValue (*param)) << id;
        ++params;
    }
    EXPECT_EQ (params, 43);

    const auto* storedOther = document->getChildByName ("ABOTHER");
    ASSERT_NE (storedOther, nullptr);
    const auto other = storedOtherSlot (processor);
    EXPECT_EQ (other.presetName, "Slot A mix");
    // The other slot's children follow trackedParameters' order. otherSlot stores normalised
    // values, so each is converted to real units before comparing.
    ASSERT_EQ (storedOther->getNumChildElements(), (int) other.values.size());
    for (int i = 0; i < storedOther->getNumChildElements(); ++i)
    {
        const auto* param = storedOther->getChildElement (i);
        const auto& parameter = *processor.trackedParameters[(size_t) i];
        EXPECT_EQ (param->getStringAttribute ("id"), parameter.getParameterID());
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (other.values[(size_t) i]), storedValue (*param))
            << parameter.getParameterID();
    }

    const auto bytes = [] (const juce::MemoryBlock& block) {
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    };
    // The re-save must match the file byte for byte, so element order, attribute order and number
    // text must all come out the same.
    EXPECT_EQ (bytes (saved (processor)), bytes (stored));
}

TEST (SavedStateLayout, HeaderLengthAndTerminatorFrameTheXmlText)
{
    VantorProcessor processor;
    const auto block = saved (processor);
    // More than 9 bytes means the header, terminator and at least one byte of text.
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    EXPECT_EQ (littleEndianAt (block, 0), 0x21324356u);
    const auto length = littleEndianAt (block, 4);
    // The length excludes the 8-byte header and the trailing zero, so a 509-byte block holds
    // length 500.
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (block[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (block.getData()) + 8), length);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n')) << "single-line text";
    EXPECT_FALSE (text.contains ("JUCEPrivateData"));
}

TEST (SavedStateLayout, ParametersAreSavedAsRealValuesAndTheOtherSlotLast)
{
    VantorProcessor processor;
    processor.parameterState.state.setProperty ("preset", "Gentle", nullptr);
    set (processor, "scSlope", 1.0f);
    const auto document = documentOf (saved (processor));
    ASSERT_NE (document, nullptr);

    EXPECT_EQ (document->getTagName(), "Vantor");
    EXPECT_EQ (document->getStringAttribute ("preset"), "Gentle");
    // 43 PARAM children plus the ABOTHER element.
    EXPECT_EQ (document->getNumChildElements(), 44);

    const auto realValue = [&document] (const char* id) {
        return document->getChildByAttribute ("id", id)->getDoubleAttribute ("value", -1.0);
    };
    EXPECT_NEAR (realValue ("bellHz"), 1000.0, 1.0e-3) << "through the skewed range in single precision";
    EXPECT_NEAR (realValue ("lsHz"), 100.0, 1.0e-4);
    // scSlope was set to normalised 1.0, which saves as 2.0, the top of its range.
    EXPECT_DOUBLE_EQ (realValue ("scSlope"), 2.0);
    EXPECT_DOUBLE_EQ (realValue ("huOn"), 1.0);
    EXPECT_NEAR (realValue ("reduction"), 0.277466, 1.0e-6);

    // ABOTHER is always the last child, after the 43 parameters.
    const auto* other = document->getChildElement (43);
    ASSERT_TRUE (other->hasTagName ("ABOTHER"));
    // Slot A is active, so the stored slot is 0. It has no preset name because none was ever set
    // for it.
    EXPECT_EQ (other->getStringAttribute ("slot"), "0");
    EXPECT_EQ (other->getStringAttribute ("preset"), "");
    ASSERT_EQ (other->getNumChildElements(), (int) processor.trackedParameters.size());
    for (int i = 0; i < other->getNumChildElements(); ++i)
    {
        const auto* child = other->getChildElement (i);
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        EXPECT_EQ (child->getStringAttribute ("id"), processor.trackedParameters[(size_t) i]->getParameterID());
    }
    EXPECT_NEAR (other->getChildByAttribute ("id", "bellHz")->getDoubleAttribute ("value"), 1000.0, 1.0e-3);
    // Only the live slot's scSlope was changed. The stored slot keeps 0.
    EXPECT_DOUBLE_EQ (other->getChildByAttribute ("id", "scSlope")->getDoubleAttribute ("value"), 0.0);
}

TEST (SavedStateLayout, SlotBActiveWritesSlotOneAndSlotAsSettings)
{
    VantorProcessor processor;
    makeTwoDifferentSlots (processor);
    const auto document = documentOf (saved (processor));

    const auto* other = document->getChildByName ("ABOTHER");
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getStringAttribute ("slot"), "1");
    EXPECT_EQ (other->getStringAttribute ("preset"), "Slot A");
    EXPECT_NEAR (other->getChildByAttribute ("id", "reduction")->getDoubleAttribute ("value"), 0.61, 1.0e-6);
    EXPECT_DOUBLE_EQ (other->getChildByAttribute ("id", "huOn")->getDoubleAttribute ("value"), 0.0);
    EXPECT_EQ (document->getStringAttribute ("preset"), "Slot B");
}

TEST (SavedStateLayout, SavingChangesNothing)
{
    VantorProcessor processor;
    makeTwoDifferentSlots (processor);
    const auto before = processor.makeHistoryEntry();
    const auto first = saved (processor);

    // Saving twice gives the same bytes and leaves the settings unchanged. It adds no ABOTHER to
    // the live tree and counts no load.
    EXPECT_EQ (saved (processor), first);
    EXPECT_TRUE (processor.makeHistoryEntry().isSameAs (before));
    EXPECT_FALSE (processor.parameterState.state.getChildWithName ("ABOTHER").isValid());
    EXPECT_EQ (processor.stateLoadCounter.load(), 0);
}

TEST (SavedStateLayout, ARoundTripIntoAFreshInstanceGivesIdenticalBytes)
{
    VantorProcessor original;
    makeTwoDifferentSlots (original);
    const auto first = saved (original);

    VantorProcessor restored;
    restore (restored, first);

    // A fresh instance that restored the bytes saves them back unchanged.
    EXPECT_EQ (saved (restored), first);
    EXPECT_EQ (restored.activeSlot.load(), 1);
    EXPECT_TRUE (restored.makeHistoryEntry().isSameAs (original.makeHistoryEntry()));
    EXPECT_EQ (restored.parameterState.state["uiSize"].toString(), "150");
    EXPECT_EQ (restored.stateLoadCounter.load(), 1);
}

TEST (SavedStateLayout, BothSlotsComeBackAndSwitchAsTheyDidBeforeSaving)
{
    VantorProcessor original;
    makeTwoDifferentSlots (original);
    const auto block = saved (original);

    VantorProcessor restored;
    restore (restored, block);
    // Switching both instances to slot 0 brings back the stored slot A. Afterwards both the live
    // settings and the stored slots must still agree.
    original.selectSlot (0);
    restored.selectSlot (0);

    EXPECT_TRUE (restored.makeHistoryEntry().isSameAs (original.makeHistoryEntry()));
    EXPECT_EQ (restored.parameterState.state["preset"].toString(), "Slot A");
    EXPECT_TRUE (storedOtherSlot (restored).isSameAs (storedOtherSlot (original)));
}

TEST (SavedStateLayout, TwoRestoresOfTheSameDataGiveTheSameSettingsAndCountTwice)
{
    VantorProcessor original;
    makeTwoDifferentSlots (original);
    const auto block = saved (original);

    VantorProcessor restored;
    restore (restored, block);
    const auto once = restored.makeHistoryEntry();
    // The same data restored again must give the same settings, and the counter counts both loads.
    restore (restored, block);

    EXPECT_TRUE (restored.makeHistoryEntry().isSameAs (once));
    EXPECT_EQ (restored.stateLoadCounter.load(), 2);
}

TEST (SavedStateLayout, AShortOtherSlotSavesTheValuesItHasAndRestoresDefaultsForTheRest)
{
    VantorProcessor processor;
    {
        const juce::ScopedLock lock (processor.slotLock);
        // A stored slot shorter than trackedParameters, with only two values.
        processor.otherSlot.values = { 0.9f, 0.1f };
    }
    const auto block = saved (processor);
    // Only the values present are written.
    EXPECT_EQ (documentOf (block)->getChildByName ("ABOTHER")->getNumChildElements(), 2);

    VantorProcessor restored;
    restore (restored, block);
    const auto other = storedOtherSlot (restored);
    ASSERT_EQ (other.values.size(), restored.trackedParameters.size());
    EXPECT_NEAR (other.values[0], 0.9f, 1.0e-6f);
    EXPECT_NEAR (other.values[1], 0.1f, 1.0e-6f);
    // Entries missing from the saved slot come back as each parameter's default.
    for (size_t i = 2; i < other.values.size(); ++i)
        EXPECT_FLOAT_EQ (other.values[i], restored.trackedParameters[i]->getDefaultValue()) << i;
}
