// How a restore reads a saved state: each rule's value, slots, root tag and
// unknown content.
#include "processor/VantorProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Edit = std::function<void (juce::XmlElement& root)>;

// Assumes the root has an ABOTHER child and dereferences it without a check.
juce::XmlElement& otherSlotOf (juce::XmlElement& root) { return *root.getChildByName ("ABOTHER"); }

juce::XmlElement* childWithId (juce::XmlElement& element, const char* id)
{
    return element.getChildByAttribute ("id", id);
}

Edit setTopLevelValue (const char* id, const char* text)
{
    // Each Edit captures id and text by value. They are string literals, so the pointers stay
    // valid for as long as the Edit is used.
    return [=] (juce::XmlElement& root) { childWithId (root, id)->setAttribute ("value", text); };
}

Edit removeTopLevelValue (const char* id)
{
    return [=] (juce::XmlElement& root) { childWithId (root, id)->removeAttribute ("value"); };
}

Edit removeTopLevel (const char* id)
{
    // Passing true deletes the removed child.
    return [=] (juce::XmlElement& root) { root.removeChildElement (childWithId (root, id), true); };
}

Edit setOtherValue (const char* id, const char* text)
{
    return [=] (juce::XmlElement& root) { childWithId (otherSlotOf (root), id)->setAttribute ("value", text); };
}

Edit removeOtherValue (const char* id)
{
    return [=] (juce::XmlElement& root) { childWithId (otherSlotOf (root), id)->removeAttribute ("value"); };
}

Edit removeOther (const char* id)
{
    return [=] (juce::XmlElement& root) { otherSlotOf (root).removeChildElement (childWithId (otherSlotOf (root), id), true); };
}

// A processor whose every tracked setting differs from its default, in both slots.
void moveEverythingAwayFromDefaults (VantorProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
    processor.copyToOtherSlot();
}

struct SavedStateRules : public ::testing::Test
{
    void SetUp() override
    {
        // The document comes from a separate processor, and each test edits only a copy of it.
        VantorProcessor source;
        moveEverythingAwayFromDefaults (source);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        document = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (document, nullptr);
        startFreshProcessor();
    }

    // Live settings unlike the document's, so every rule shows in the result.
    void startFreshProcessor()
    {
        // A new processor each time makes stateLoadCounter start at 0. gain at 0.123 and huOn at
        // 1.0 differ from the values the document holds.
        processor = std::make_unique<VantorProcessor>();
        moveEverythingAwayFromDefaults (*processor);
        processor->parameterState.getParameter ("gain")->setValueNotifyingHost (0.123f);
        processor->parameterState.getParameter ("huOn")->setValueNotifyingHost (1.0f);
    }

    void restoreEdited (const Edit& edit)
    {
        // Edits go to a copy, so the document stays the same for every case.
        juce::XmlElement edited (*document);
        edit (edited);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (edited, block);
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor->parameterState.getParameter (id); }
    float liveValue (const char* id) { return parameter (id).getValue(); }
    float defaultOf (const char* id) { return parameter (id).getDefaultValue(); }
    float normalisedOf (const char* id, float real) { return parameter (id).convertTo0to1 (real); }

    float otherValue (const char* id)
    {
        const juce::ScopedLock lock (processor->slotLock);
        // Returns the stored slot's normalised value for id, or -1 for an unknown id, which
        // matches no expected value.
        for (size_t i = 0; i < processor->trackedParameters.size(); ++i)
            if (processor->trackedParameters[i]->getParameterID() == id)
                return processor->otherSlot.values[i];
        return -1.0f;
    }

    std::unique_ptr<juce::XmlElement> document;
    std::unique_ptr<VantorProcessor> processor;
};

struct ValueCase
{
    const char* name;
    Edit edit;
    const char* id;
    bool inOtherSlot;
    // NAN means the expected value is the parameter's default.
    float expectedReal; // NAN: the parameter's default
};
} // namespace

TEST_F (SavedStateRules, EachRestoreRuleGivesItsValue)
{
    // By these cases, non-finite, missing or overflowing values give the default, and out-of-range
    // values clamp to the range's ends, 20 to 1000 for lsHz. Text and vanishing exponents read as
    // zero, which clamps to 20. A missing huOn means off at top level and on in the other slot. A
    // choice value takes the item it rounds to.
    const ValueCase cases[] = {
        { "top-level inf", setTopLevelValue ("gain", "inf"), "gain", false, NAN },
        { "top-level -inf", setTopLevelValue ("gain", "-inf"), "gain", false, NAN },
        { "top-level nan", setTopLevelValue ("gain", "nan"), "gain", false, NAN },
        { "top-level without value", removeTopLevelValue ("gain"), "gain", false, NAN },
        { "top-level missing", removeTopLevel ("gain"), "gain", false, NAN },
        { "top-level missing bell", removeTopLevel ("bellHz"), "bellHz", false, NAN },
        { "top-level missing huOn is off", removeTopLevel ("huOn"), "huOn", false, 0.0f },
        { "top-level above range", setTopLevelValue ("lsHz", "5000"), "lsHz", false, 1000.0f },
        { "top-level below range", setTopLevelValue ("lsHz", "-5"), "lsHz", false, 20.0f },
        { "top-level beyond a float", setTopLevelValue ("lsHz", "1e300"), "lsHz", false, 1000.0f },
        { "top-level choice above range", setTopLevelValue ("scSlope", "7"), "scSlope", false, 2.0f },
        { "top-level text", setTopLevelValue ("lsHz", "abc"), "lsHz", false, 20.0f },
        { "top-level exponent past an int", setTopLevelValue ("lsHz", "0.27746e9991264343"), "lsHz", false, NAN },
        { "top-level negative exponent past an int", setTopLevelValue ("lsHz", "-1e-00099999999999"), "lsHz", false, 20.0f },
        { "top-level five-digit exponent", setTopLevelValue ("lsHz", "1e+10000 "), "lsHz", false, NAN },
        { "top-level four-digit exponent", setTopLevelValue ("lsHz", "5e-0009999"), "lsHz", false, 20.0f },
        { "other inf", setOtherValue ("gain", "inf"), "gain", true, NAN },
        { "other nan", setOtherValue ("gain", "nan"), "gain", true, NAN },
        { "other missing", removeOther ("gain"), "gain", true, NAN },
        { "other missing huOn is on", removeOther ("huOn"), "huOn", true, 1.0f },
        { "other without value is zero, clamped", removeOtherValue ("lsHz"), "lsHz", true, 20.0f },
        { "other above range", setOtherValue ("lsHz", "5000"), "lsHz", true, 1000.0f },
        { "other beyond a float", setOtherValue ("lsHz", "-1e300"), "lsHz", true, 20.0f },
        { "other choice between items", setOtherValue ("scSlope", "1.4"), "scSlope", true, 1.0f },
        { "other choice above range", setOtherValue ("scSlope", "9"), "scSlope", true, 2.0f },
        { "other exponent past an int", setOtherValue ("gain", "5E+4294967296"), "gain", true, NAN },
    };

    for (const auto& c : cases)
    {
        startFreshProcessor();
        restoreEdited (c.edit);
        // Either the default or the normalised real value. lsHz "5000", for example, expects the
        // normalised value of 1000.
        const float expected = std::isnan (c.expectedReal) ? defaultOf (c.id) : normalisedOf (c.id, c.expectedReal);
        EXPECT_NEAR (c.inOtherSlot ? otherValue (c.id) : liveValue (c.id), expected, 1.0e-6f) << c.name;
        // A bad value never refuses the whole state: each case still counts one load.
        EXPECT_EQ (processor->stateLoadCounter.load(), 1) << c.name;
    }
}

TEST_F (SavedStateRules, AStateWithoutHushelRestoresTheSectionOffAndTheOtherSlotOn)
{
    restoreEdited ([] (juce::XmlElement& root) {
        // The 13 hu parameters are removed from both slots.
        for (const char* id : { "huOn", "huHf", "huHfGain", "huMid", "huMidGain", "huHiQ", "huLf",
                                "huLfGain", "huHp", "huLp", "huEqIn", "huFiltIn", "huPhase" })
        {
            root.removeChildElement (childWithId (root, id), true);
            otherSlotOf (root).removeChildElement (childWithId (otherSlotOf (root), id), true);
        }
    });

    EXPECT_EQ (liveValue ("huOn"), 0.0f);
    EXPECT_EQ (otherValue ("huOn"), 1.0f);
    for (const char* id : { "huHf", "huHfGain", "huMid", "huMidGain", "huHiQ", "huLf",
                            "huLfGain", "huHp", "huLp", "huEqIn", "huFiltIn", "huPhase" })
    {
        EXPECT_FLOAT_EQ (liveValue (id), defaultOf (id)) << id;
        EXPECT_FLOAT_EQ (otherValue (id), defaultOf (id)) << id;
    }
    // The parameters that were still present must keep the state's values.
    EXPECT_NE (liveValue ("reduction"), defaultOf ("reduction")) << "the main parameters come from the state";
}

TEST_F (SavedStateRules, TheActiveSlotIsBOnlyForSlotOne)
{
    // Only "1", "01", " 1" and "1.9" select slot B. Every other text, and a missing attribute,
    // selects slot A.
    const std::pair<const char*, int> cases[] = {
        { "1", 1 }, { "0", 0 }, { "2", 0 }, { "-1", 0 }, { "", 0 }, { "01", 1 }, { " 1", 1 },
        { "1.9", 1 }, { "B", 0 }, { "99999999999999999999", 0 }, { nullptr, 0 },
    };

    for (const auto& [text, expected] : cases)
    {
        startFreshProcessor();
        // The structured binding is copied into an init-capture, because C++17 cannot capture a
        // structured binding in a lambda.
        restoreEdited ([text = text] (juce::XmlElement& root) {
            if (text == nullptr)
                otherSlotOf (root).removeAttribute ("slot");
            else
                otherSlotOf (root).setAttribute ("slot", text);
        });
        EXPECT_EQ (processor->activeSlot.load(), expected) << (text != nullptr ? text : "missing");
    }
}

TEST_F (SavedStateRules, WithoutTheOtherSlotBothSlotsAreTheRestoredSettingsAndAIsActive)
{
    // Slot B is selected first, so that falling back to slot A shows.
    processor->selectSlot (1);
    // The preset is set on the document itself, so every copy made from it carries the name.
    document->setAttribute ("preset", "Saved");
    restoreEdited ([] (juce::XmlElement& root) { root.removeChildElement (&otherSlotOf (root), true); });

    EXPECT_EQ (processor->activeSlot.load(), 0);
    const juce::ScopedLock lock (processor->slotLock);
    // With no ABOTHER, the stored slot equals the restored live settings and takes the root's
    // preset.
    EXPECT_TRUE (processor->otherSlot.isSameAs (processor->captureCurrentSlot()));
    EXPECT_EQ (processor->otherSlot.presetName, "Saved");
}

TEST_F (SavedStateRules, TheRootTagIsMatchedIgnoringCase)
{
    restoreEdited ([] (juce::XmlElement& root) { root.setTagName ("vantor"); });
    EXPECT_EQ (processor->stateLoadCounter.load(), 1);
    // gain no longer holds its pre-restore 0.123, so the document's values were applied.
    EXPECT_NE (liveValue ("gain"), 0.123f);
}

TEST_F (SavedStateRules, AnotherRootTagChangesNothing)
{
    const auto before = processor->makeHistoryEntry();
    restoreEdited ([] (juce::XmlElement& root) { root.setTagName ("Other"); });

    // With the wrong root tag nothing loads and the settings stay the same.
    EXPECT_EQ (processor->stateLoadCounter.load(), 0);
    EXPECT_TRUE (processor->makeHistoryEntry().isSameAs (before));
}

TEST_F (SavedStateRules, TheOtherSlotNeverReachesTheLiveTree)
{
    restoreEdited ([] (juce::XmlElement&) {});
    EXPECT_FALSE (processor->parameterState.state.getChildWithName ("ABOTHER").isValid());
    // The live tree keeps exactly the 43 parameter children.
    EXPECT_EQ (processor->parameterState.state.getNumChildren(), 43);
}

TEST_F (SavedStateRules, UnknownChildrenAndIdsChangeNothingElse)
{
    restoreEdited ([] (juce::XmlElement& root) {
        // An unknown PARAM id and an unknown element, each with a non-finite value, must be
        // skipped while the rest of the state loads.
        auto* stranger = root.createNewChildElement ("PARAM");
        stranger->setAttribute ("id", "noSuchParameter");
        stranger->setAttribute ("value", "inf");
        root.createNewChildElement ("Extra")->setAttribute ("value", "nan");
    });

    EXPECT_EQ (processor->stateLoadCounter.load(), 1);
    EXPECT_NEAR (liveValue ("gain"), document->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 1.0e-6);
}
