// The preset table as data, applying a preset to a processor without a
// window, one undo step per application, and recognising a preset.
#include "ParameterGestures.h"

#include "editor/Presets.h"

#include <climits>
#include <set>

namespace
{
using editortest::EditorTest;
using editortest::param;
using editortest::ParameterGestures;
using editortest::realValue;
using editortest::setReal;

// Fixture that works on the processor's parameter state directly, with no panel.
class BuiltInPresets : public EditorTest
{
protected:
    // True when the processor's current parameters fit table entry index.
    bool matches (int index) { return Presets::presetMatches (processor.parameterState, index); }
    juce::String storedName() { return processor.stateProperty ("preset").toString(); }

    void expectAtDefault (const juce::String& id)
    {
        auto& p = param (processor, id);
        // Compares in normalised 0..1 terms, within 1e-6.
        EXPECT_NEAR (p.getValue(), p.getDefaultValue(), 1e-6f) << id;
    }

    // Every key parameter a preset resets, moved away from its default.
    void moveResetParametersAway()
    {
        for (const auto* id : presetResetIds)
        {
            auto& p = param (processor, id);
            // Values go to 0.9 or 0.1, whichever side is farther from the default: a default of
            // 0.2 gets 0.9 and one of 0.7 gets 0.1, so each lands at least 0.4 away and a missed
            // reset cannot pass.
            p.setValueNotifyingHost (p.getDefaultValue() < 0.5f ? 0.9f : 0.1f);
        }
    }
};

TEST_F (BuiltInPresets, TheTableHoldsSixteenEntriesUnderTheirHeadings)
{
    // Expected table order, category and name; only Default has an empty category.
    struct Row
    {
        const char* category;
        const char* name;
    };
    const Row expected[] {
        { "", "Default" },
        { "Vocals", "Vocal Gentle" },
        { "Vocals", "Vocal Leveler" },
        { "Vocals", "Vocal Upfront" },
        { "Vocals", "Vocal Peak Limit" },
        { "Vocals", "Vocal Bright Control" },
        { "Bass", "Bass Even" },
        { "Bass", "Bass Tight Limit" },
        { "Drums", "Drum Bus Glue" },
        { "Drums", "Drums Parallel Squash" },
        { "Instruments", "Keys Even" },
        { "Instruments", "Lead Smooth" },
        { "Instruments", "Pad Glue" },
        { "Mix Bus", "Mix Bus Gentle" },
        { "Mix Bus", "Mix Bus Parallel" },
        { "Mix Bus", "Mix Bus M/S Glue" },
    };

    // Asserted first so the loop below never reads past expected.
    ASSERT_EQ (presetTable.size(), std::size (expected));
    for (size_t i = 0; i < presetTable.size(); ++i)
    {
        EXPECT_STREQ (presetTable[i].category, expected[i].category) << i;
        EXPECT_STREQ (presetTable[i].name, expected[i].name) << i;
    }
}

TEST_F (BuiltInPresets, TheDefaultEntryHoldsTheParameterDefaults)
{
    // Settings hold real values; each is normalised before it is compared with the parameter's
    // normalised default.
    for (const auto& setting : Presets::settingsOf (presetTable[0]))
    {
        auto& p = param (processor, setting.parameterId);
        EXPECT_NEAR (p.getDefaultValue(), p.convertTo0to1 (setting.value), 1e-6f) << setting.parameterId;
    }
}

TEST_F (BuiltInPresets, EveryIdAPresetTouchesIsATrackedParameter)
{
    std::set<juce::String> tracked;
    for (auto* p : processor.trackedParameters)
        tracked.insert (p->getParameterID());

    std::set<juce::String> touched;
    for (const auto& setting : Presets::settingsOf (presetTable[0]))
        touched.insert (setting.parameterId);
    for (const auto* id : presetResetIds)
        touched.insert (id);

    // 11 settings ids plus 15 reset ids: a set of 26 proves no id is repeated within either list
    // or shared between them.
    EXPECT_EQ (touched.size(), 11u + 15u) << "no ID twice";
    for (const auto& id : touched)
        EXPECT_EQ (tracked.count (id), 1u) << id;
}

TEST_F (BuiltInPresets, TheSecondChannelTakesTheFirstChannelsReductionAndGainAndItsOwnMode)
{
    // Distinct field values make each output traceable to one field; reduction2 and gain2 must
    // repeat the first channel's 0.25 and 0.75.
    const PresetEntry entry { "", "Odd", 0, 1, 7, 0.5f, 10.0f, 2, 3.0f, 0.25f, 0.75f };
    const auto settings = Presets::settingsOf (entry);

    const std::pair<const char*, float> expected[] {
        { "reduction", 0.25f }, { "gain", 0.75f }, { "mode", 0.0f }, { "stereo", 1.0f },
        { "reduction2", 0.25f }, { "gain2", 0.75f }, { "mode2", 1.0f }, { "mix", 0.5f },
        { "scHz", 10.0f }, { "scSlope", 2.0f }, { "emph", 3.0f },
    };

    ASSERT_EQ (settings.size(), std::size (expected));
    for (size_t i = 0; i < settings.size(); ++i)
    {
        EXPECT_STREQ (settings[i].parameterId, expected[i].first) << i;
        // Exact equality, since the settings carry the entry's values in a fixed order before any
        // range conversion.
        EXPECT_EQ (settings[i].value, expected[i].second) << i;
    }
}

TEST_F (BuiltInPresets, EachPresetSetsItsValuesResetsTheKeyAndLeavesTheRestAlone)
{
    // Parameters no preset may write; each is flipped before every application, so any write by a
    // preset would show.
    const char* untouched[] { "bypass", "meter", "match", "listen", "huOn", "huHf", "huLfGain", "huPhase" };

    for (int i = 0; i < numPresets; ++i)
    {
        const auto& entry = presetTable[(size_t) i];
        moveResetParametersAway();
        for (const auto* id : untouched)
            setReal (processor, id, realValue (processor, id) < 0.5f ? 1.0f : 0.0f);
        std::vector<float> before;
        for (const auto* id : untouched)
            before.push_back (param (processor, id).getValue());

        Presets::applyPreset (processor, i);

        for (const auto& setting : Presets::settingsOf (entry))
        {
            auto& p = param (processor, setting.parameterId);
            // The expected value is first snapped to a legal value of the range, so stepped
            // parameters are compared after the same rounding the parameter applies.
            EXPECT_NEAR (p.getValue(), p.getNormalisableRange().convertTo0to1 (p.getNormalisableRange().snapToLegalValue (setting.value)), 1e-6f)
                << entry.name << " " << setting.parameterId;
        }
        // Key parameters were just moved away, so each must be back at its default.
        for (const auto* id : presetResetIds)
            expectAtDefault (id);
        for (size_t k = 0; k < std::size (untouched); ++k)
            EXPECT_EQ (param (processor, untouched[k]).getValue(), before[k]) << entry.name << " " << untouched[k];

        EXPECT_EQ (storedName(), entry.name);
        // Right after applying, the entry must be recognised and its name stored.
        EXPECT_TRUE (matches (i)) << entry.name;
    }
}

TEST_F (BuiltInPresets, ApplyingGivesEachMovedParameterOneGestureAndTheOthersNone)
{
    // These three are moved first so that Mix Bus M/S Glue must move them again; mix is left at
    // its start value, which the preset also uses, so it must get no gesture.
    setReal (processor, "lsOn", 1.0f);
    setReal (processor, "extDb", 6.0f);
    setReal (processor, "gain2", 0.9f);

    ParameterGestures gestures (processor);
    Presets::applyPreset (processor, 15); // Mix Bus M/S Glue

    gestures.expectOneGesturePerMovedParameter();
    for (const auto* id : { "reduction", "gain", "stereo", "reduction2", "gain2", "scHz", "scSlope", "lsOn", "extDb" })
        EXPECT_TRUE (gestures.moved (id)) << id;
    EXPECT_FALSE (gestures.moved ("mix"));
}

TEST_F (BuiltInPresets, ApplyingThePresetAlreadyInPlaceSetsNoParameter)
{
    Presets::applyPreset (processor, 3);
    // Flushing records the ended gesture at once, so the step count is stable before the second
    // application.
    processor.flushPendingGesture();
    const auto steps = processor.history.size();

    ParameterGestures gestures (processor);
    Presets::applyPreset (processor, 3);
    processor.flushPendingGesture();

    EXPECT_EQ (gestures.totalGestures(), 0);
    // An identical preset sets nothing, so neither a gesture nor a history step appears.
    EXPECT_EQ (processor.history.size(), steps);
}

TEST_F (BuiltInPresets, AnApplicationIsOneUndoStepThatUndoAndRedoCross)
{
    setReal (processor, "lsOn", 1.0f);
    const auto before = processor.makeHistoryEntry();

    Presets::applyPreset (processor, 8); // Drum Bus Glue
    processor.flushPendingGesture();

    // History position 1 is the newest of the two entries.
    ASSERT_EQ (processor.history.size(), 2u) << "the settings before and the settings after";
    EXPECT_EQ (processor.historyPosition, 1);
    EXPECT_TRUE (processor.history[0].isSameAs (before));
    EXPECT_EQ (processor.history[1].current.presetName, "Drum Bus Glue");

    processor.undo();
    EXPECT_TRUE (processor.makeHistoryEntry().isSameAs (before));
    // Undo restores the stored name as well as the parameters; lsOn returns to 1.0 although the
    // preset reset it.
    EXPECT_EQ (storedName(), "");
    EXPECT_EQ (realValue (processor, "lsOn"), 1.0f);

    processor.redo();
    EXPECT_TRUE (matches (8));
    EXPECT_EQ (storedName(), "Drum Bus Glue");
}

TEST_F (BuiltInPresets, TheAsynchronousGestureEndRecordsTheAppliedPresetOnce)
{
    Presets::applyPreset (processor, 1);
    // Without flushing, running the pending messages lets the asynchronous gesture end record the
    // step, and it must do so once: two entries, not three.
    editortest::runPendingMessages();

    ASSERT_EQ (processor.history.size(), 2u);
    EXPECT_EQ (processor.history[1].current.presetName, "Vocal Gentle");
}

TEST_F (BuiltInPresets, AnIndexOutsideTheTableAppliesAndMatchesNothing)
{
    setReal (processor, "reduction", 0.9f);
    ParameterGestures gestures (processor);

    // 16 is one past the last index; each value must apply nothing, match nothing and write no
    // name.
    for (int index : { -1, 16, 17, INT_MAX, INT_MIN })
    {
        Presets::applyPreset (processor, index);
        EXPECT_FALSE (matches (index)) << index;
    }

    EXPECT_EQ (gestures.totalGestures(), 0);
    EXPECT_FALSE (processor.parameterState.state.hasProperty ("preset"));
}

TEST_F (BuiltInPresets, UnknownParameterIdsAreSkipped)
{
    // Setting an unknown id is skipped, and matching one reports true, so such ids never mark a
    // preset modified.
    Presets::setPresetParameter (processor.parameterState, "noSuchId", 1.0f);
    EXPECT_TRUE (Presets::matchPresetParameter (processor.parameterState, "noSuchId", 123.0f));
}

TEST_F (BuiltInPresets, OneParameterMatchesWithinATenThousandthNormalised)
{
    struct Case
    {
        float normalised;
        bool matches;
    };
    // The limit is one ten-thousandth normalised: 0.50009 is 0.00009 off and matches, 0.50011 is
    // 0.00011 off and fails.
    const Case cases[] {
        { 0.5f, true }, { 0.50009f, true }, { 0.49991f, true }, { 0.50011f, false }, { 0.4989f, false },
    };

    for (const auto& c : cases)
    {
        param (processor, "reduction").setValueNotifyingHost (c.normalised);
        EXPECT_EQ (Presets::matchPresetParameter (processor.parameterState, "reduction", 0.5f), c.matches)
            << c.normalised;
    }
}

// Which edits after a preset take the parameters out of it.
TEST_F (BuiltInPresets, OnlyTheParametersAPresetOwnsMarkItModified)
{
    struct Case
    {
        int preset;
        const char* id;
        float real;
        bool stillMatches;
    };
    // Preset 1 does not own the second channel, so editing reduction2, gain2 or mode2 keeps it
    // matched; preset 15 owns them. Reset keys such as lsOn or bellQ break a match; listen,
    // bypass, meter, match and huOn/huMidGain never do.
    const Case cases[] {
        { 1, "reduction", 0.5f, false },
        { 1, "gain", 0.5f, false },
        { 1, "mode", 1.0f, false },
        { 1, "stereo", 1.0f, false },
        { 1, "mix", 0.7f, false },
        { 1, "scHz", 300.0f, false },
        { 1, "scSlope", 2.0f, false },
        { 1, "emph", 4.0f, false },
        { 1, "reduction2", 0.5f, true },
        { 1, "gain2", 0.5f, true },
        { 1, "mode2", 1.0f, true },
        { 15, "reduction2", 0.5f, false },
        { 15, "gain2", 0.5f, false },
        { 15, "mode2", 1.0f, false },
        { 4, "lsOn", 1.0f, false },
        { 4, "extDb", -3.0f, false },
        { 4, "extKey", 1.0f, false },
        { 4, "lpSlope", 2.0f, false },
        { 0, "bellQ", 3.0f, false },
        { 0, "listen", 1.0f, true },
        { 0, "bypass", 1.0f, true },
        { 0, "meter", 2.0f, true },
        { 0, "match", 1.0f, true },
        { 0, "huOn", 0.0f, true },
        { 0, "huMidGain", 0.9f, true },
    };

    for (const auto& c : cases)
    {
        // Reapplying first undoes the previous case's edit on the ids the preset owns or resets.
        Presets::applyPreset (processor, c.preset);
        setReal (processor, c.id, c.real);
        EXPECT_EQ (matches (c.preset), c.stillMatches) << presetTable[(size_t) c.preset].name << " " << c.id;
        // The preset leaves these ids alone, so applying it would not undo their edits; they are
        // put back to default by hand.
        for (const auto* id : { "listen", "bypass", "meter", "match", "huOn", "huMidGain" })
            param (processor, id).setValueNotifyingHost (param (processor, id).getDefaultValue());
    }
}

TEST_F (BuiltInPresets, MixBusMidSideGlueHoldsItsSecondChannel)
{
    Presets::applyPreset (processor, 15);
    EXPECT_NEAR (realValue (processor, "reduction2"), 0.1853f, 1e-6f);
    EXPECT_NEAR (realValue (processor, "gain2"), 0.25757f, 1e-6f);
    EXPECT_EQ (realValue (processor, "stereo"), 2.0f);
    EXPECT_NEAR (realValue (processor, "scHz"), 80.0f, 1e-3f);
    EXPECT_EQ (realValue (processor, "scSlope"), 1.0f);
}

TEST_F (BuiltInPresets, ANewInstanceMatchesDefault)
{
    // A fresh instance equals Default and no other entry coincides with it.
    EXPECT_TRUE (matches (0));
    for (int i = 1; i < numPresets; ++i)
        EXPECT_FALSE (matches (i)) << presetTable[(size_t) i].name;
}

TEST_F (BuiltInPresets, StoredNamesFindTheirEntryExactly)
{
    struct Case
    {
        const char* stored;
        int index;
    };
    // Names match exactly and case-sensitively: lower case, a trailing " *" or a leading space all
    // give -1.
    const Case cases[] {
        { "", 0 },
        { "Default", 0 },
        { "Vocal Gentle", 1 },
        { "Mix Bus M/S Glue", 15 },
        { "vocal gentle", -1 },
        { "Vocal Gentle *", -1 },
        { " Default", -1 },
        { "My Mix", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Presets::indexOfName (c.stored), c.index) << c.stored;
}
} // namespace
