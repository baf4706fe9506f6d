// Damaged saved states: truncated, broken, flipped or random bytes change nothing
// or leave only legal settings. A state that a host or a tool rewrote as other
// well-formed XML is read as the state it holds.
#include "processor/VantorProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Writes the four bytes of value lowest first over bytes offset to offset + 3, so 100 becomes 100,
// 0, 0, 0. The block must already hold those bytes, because indexing does not grow it.
void writeLittleEndian (juce::MemoryBlock& block, size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        block[offset + (size_t) i] = (char) ((value >> (8 * i)) & 0xffu);
}

// Copies the first size bytes into a new block, so size must not exceed the block's size.
juce::MemoryBlock prefixOf (const juce::MemoryBlock& block, size_t size)
{
    return { block.getData(), size };
}

// The state's framing around bytes of text that may not even be UTF-8.
juce::MemoryBlock binaryOf (const std::string& text)
{
    // The layout is a 4-byte magic, a 4-byte length, the text and one zero byte, so the block is
    // always 9 bytes longer than the text.
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    // These zeros only reserve the length field. It is filled in once the text is appended.
    block.append ("\0\0\0\0", 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    writeLittleEndian (block, 4, (std::uint32_t) text.size());
    return block;
}

// Sets the legal value nearest to a normalised value, as the parameter would save it.
void setLegalValue (juce::AudioProcessorParameter& parameter, float normalised)
{
    // The round trip through real units snaps a normalised value to one the parameter can hold,
    // such as a choice's nearest item. The cast throws if a parameter is not ranged, which fails
    // SetUp.
    auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (parameter);
    parameter.setValueNotifyingHost (ranged.convertTo0to1 (ranged.convertFrom0to1 (normalised)));
}

struct SavedStateDamage : public ::testing::Test
{
    void SetUp() override
    {
        // A default below 0.5 gives 0.75 and any other default gives 0.25, so every setting sits
        // away from its default.
        for (auto* parameter : processor.getParameters())
            setLegalValue (*parameter, 0.25f + 0.5f * (parameter->getDefaultValue() < 0.5f));
        processor.parameterState.state.setProperty ("preset", "Before", nullptr);
        // Both slots hold the same settings and slot 1 is active before saving, so `good`,
        // `before` and `stepsBefore` all describe this one state.
        processor.copyToOtherSlot();
        processor.selectSlot (1);
        processor.getStateInformation (good);
        before = processor.makeHistoryEntry();
        stepsBefore = processor.history.size();
    }

    // Acceptance is judged only by whether stateLoadCounter moved, so a refused block must leave
    // the counter alone.
    bool restore (const juce::MemoryBlock& block)
    {
        const int loads = processor.stateLoadCounter.load();
        processor.setStateInformation (block.getData(), (int) block.getSize());
        return processor.stateLoadCounter.load() != loads;
    }

    void expectNothingChanged (const juce::String& what)
    {
        // The history entry covers both slots and the active slot, so any setting touched by a
        // refused restore shows here.
        EXPECT_TRUE (processor.makeHistoryEntry().isSameAs (before)) << what;
        EXPECT_EQ (processor.history.size(), stepsBefore) << what;
        // The history must not shrink here either, which proves the refused restore asked for no
        // history clear.
        processor.clearHistoryIfRequested();
        EXPECT_EQ (processor.history.size(), stepsBefore) << what << ": no history clear was requested";
    }

    // Whatever a readable document held, the settings in force are legal values.
    void expectLegalSettings (const juce::String& what)
    {
        const auto entry = processor.makeHistoryEntry();
        // These ASSERTs leave the helper before the loops if a slot has the wrong number of
        // values.
        ASSERT_EQ (entry.current.values.size(), processor.trackedParameters.size()) << what;
        ASSERT_EQ (entry.other.values.size(), processor.trackedParameters.size()) << what;
        for (const auto* slot : { &entry.current, &entry.other })
            for (float v : slot->values)
                EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << what << ": " << v;
        EXPECT_TRUE (entry.activeSlot == 0 || entry.activeSlot == 1) << what;
        for (auto* parameter : processor.getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << what;
    }

    // Gives the offset of the terminating zero: the 8 header bytes plus the length stored in the
    // saved header.
    size_t textEnd() const { return 8 + juce::ByteOrder::littleEndianInt (static_cast<const char*> (good.getData()) + 4); }

    std::string goodText() const { return { static_cast<const char*> (good.getData()) + 8, textEnd() - 8 }; }

    // The saved text with its root's end tag, the last thing in it, replaced.
    std::string withRootEnd (const std::string& rootEnd) const
    {
        auto text = goodText();
        // rfind takes the last end tag. Everything from there to the end of the text is replaced.
        return text.replace (text.rfind ("</Vantor>"), std::string::npos, rootEnd);
    }

    // Every setting moved off the saved one, so a restore shows in all of them.
    void moveAwayFromTheSavedSettings()
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        processor.copyToOtherSlot();
        processor.selectSlot (0);
    }

    VantorProcessor processor;
    juce::MemoryBlock good;
    HistoryEntry before;
    size_t stepsBefore = 0;
};
} // namespace

TEST_F (SavedStateDamage, EveryTruncationShortOfTheWholeTextChangesNothing)
{
    // Every prefix up to textEnd() - 1 lacks at least the text's last byte. The loop stops at the
    // first failure so one fault does not print hundreds of messages.
    for (size_t size = 0; size < textEnd(); ++size)
    {
        EXPECT_FALSE (restore (prefixOf (good, size))) << size;
        if (HasFailure())
            break;
    }
    expectNothingChanged ("truncated");

    // This prefix is the whole text without the trailing zero byte.
    EXPECT_TRUE (restore (prefixOf (good, textEnd()))) << "the terminating zero is not needed";
}

TEST_F (SavedStateDamage, BrokenHeadersChangeNothing)
{
    // 0x80000000 and 0xffffffff are negative when read as a signed 32-bit length.
    const std::pair<const char*, std::uint32_t> lengths[] = {
        { "zero length", 0u }, { "negative length", 0x80000000u }, { "minus one", 0xffffffffu },
    };
    for (const auto& [what, length] : lengths)
    {
        auto block = good;
        writeLittleEndian (block, 4, length);
        EXPECT_FALSE (restore (block)) << what;
    }

    auto wrongMagic = good;
    // Changes only the last byte of the magic.
    wrongMagic[3] = '?';
    EXPECT_FALSE (restore (wrongMagic));

    auto shortLength = good;
    // A length of 100 falls inside the text, so the reader sees only its first 100 bytes and no
    // complete document.
    writeLittleEndian (shortLength, 4, 100u);
    EXPECT_FALSE (restore (shortLength)) << "a length inside the text cuts it short";

    // The cases are null data, a negative size and a header with no text. None may crash or change
    // anything.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (good.getData(), -5);
    processor.setStateInformation (good.getData(), 8);
    expectNothingChanged ("broken headers");
}

TEST_F (SavedStateDamage, AHugeLengthReadsOnlyTheBytesPresent)
{
    auto huge = good;
    writeLittleEndian (huge, 4, 0x7fffffffu);
    // With the length far past the block, half the bytes are still an incomplete document and must
    // be refused.
    EXPECT_FALSE (restore (prefixOf (huge, huge.getSize() / 2)));
    expectNothingChanged ("huge length, half the text");

    // The whole block is read only as far as its bytes go, so it loads the same settings that
    // `before` holds.
    EXPECT_TRUE (restore (huge));
    EXPECT_TRUE (processor.makeHistoryEntry().isSameAs (before));
}

TEST_F (SavedStateDamage, TextThatIsNotAStateChangesNothing)
{
    // The texts are empty, not XML, unclosed, an unclosed root with a child, another root, a bare
    // declaration, a mismatched end tag, and bytes that are not UTF-8.
    const char* texts[] = {
        "", "not xml at all", "<Vantor", "<Vantor><PARAM id=\"gain\" value=\"0\"/>", "<Other/>",
        "<?xml version=\"1.0\"?>", "<Vantor></Other>", "<Vantor \xff\xfe=\"\x80\"><PARAM id=\"\xc0\xaf",
    };
    for (const char* text : texts)
        EXPECT_FALSE (restore (binaryOf (text))) << text;
    expectNothingChanged ("not a state");
}

TEST_F (SavedStateDamage, ACharacterCutShortAtTheEndOfTheTextIsRefused)
{
    // Takes length - 1 bytes, so `whole` is the saved text without its final byte.
    const std::string whole (static_cast<const char*> (good.getData()) + 8, textEnd() - 9);
    // Adding 8 keeps "<PARAM" plus two more bytes, so the cut falls inside the tag.
    const std::string insideATag = whole.substr (0, whole.find ("<PARAM", whole.size() / 2) + 8);
    for (const auto& start : { whole, insideATag })
        for (const char* cut : { "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xfe\xff\xff\xff", "\xff" })
            EXPECT_FALSE (restore (binaryOf (start + cut))) << start.size() << " + " << std::strlen (cut) << " bytes";
    expectNothingChanged ("cut character");
}

TEST_F (SavedStateDamage, CharactersThatAreNotUtf8InsideAValueAreRefused)
{
    const auto whole = goodText();
    // Adding 7 steps past `value="`, so the bad bytes land just after the opening quote.
    const auto insideAValue = whole.find ("value=\"", whole.size() / 2) + 7;
    for (const char* bad : { "\xff", "\xc3(", "\xe2\x28\xa1", "\x80", "\xf8\x88\x80\x80\x80" })
        EXPECT_FALSE (restore (binaryOf (std::string (whole).insert (insideAValue, bad)))) << std::strlen (bad) << " bytes";
    expectNothingChanged ("not UTF-8");
}

namespace
{
// Joins count copies of text. A count of zero or less gives an empty string.
std::string repeated (const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

struct RewriteCase
{
    const char* what;
    // The text that replaces the root's end tag and everything after it.
    std::string rootEnd;
};

// The forms tools that rewrite a project's XML give a state.
const RewriteCase rewrites[] = {
    { "a space before the end tag's '>'", "</Vantor >" },
    { "a comment after the root", "</Vantor>\n<!-- rewritten -->\n" },
    { "1100 extra empty children", repeated ("<extra/>", 1100) + "</Vantor>" },
};
} // namespace

TEST_F (SavedStateDamage, WellFormedRewritesOfAStateAreRead)
{
    for (const auto& c : rewrites)
    {
        // Resetting before each case keeps an earlier accepted case from making a later one pass.
        moveAwayFromTheSavedSettings();
        EXPECT_TRUE (restore (binaryOf (withRootEnd (c.rootEnd)))) << c.what;
        EXPECT_TRUE (processor.makeHistoryEntry().isSameAs (before)) << c.what;
    }
}

TEST_F (SavedStateDamage, EveryCutOfARewrittenStateChangesNothing)
{
    const auto spaced = withRootEnd ("</Vantor >");
    const struct
    {
        const char* what;
        std::string text;
        // The shortest prefix tried. For the comment case this is `spaced` plus "<", so every cut
        // leaves part of the comment.
        size_t firstCut;
    } cuts[] = {
        { "an end tag with a space, cut anywhere", spaced, 0 },
        { "a comment after the root, cut inside it", spaced + "<!-- rewritten -->", spaced.size() + 1 },
    };
    for (const auto& c : cuts)
    {
        // The loop stops before text.size(), so the complete text is never tried here.
        for (size_t size = c.firstCut; size < c.text.size(); ++size)
        {
            EXPECT_FALSE (restore (binaryOf (c.text.substr (0, size)))) << c.what << ": " << size << " bytes";
            if (HasFailure())
                break;
        }
    }
    expectNothingChanged ("cut rewrites");
}

TEST_F (SavedStateDamage, BitFlipsNeverLeaveIllegalSettings)
{
    // A fixed seed makes the random flips the same on every run.
    juce::Random random (20240611);
    for (int flip = 0; flip < 3000; ++flip)
    {
        auto block = good;
        // The first 64 flips cover each bit of the 8-byte header in turn. Later flips pick any bit
        // of the header or text, but never of the terminating zero.
        const auto bit = flip < 64 ? flip : random.nextInt ((int) textEnd() * 8);
        // Bit 13, for example, flips mask 0x20 in byte 1.
        block[(size_t) bit / 8] = (char) (block[(size_t) bit / 8] ^ (1 << (bit % 8)));

        const auto what = "bit " + juce::String (bit);
        // An accepted block must leave legal settings. A refused flip in the text must change
        // nothing. A refused header flip is not checked further.
        if (restore (block))
            expectLegalSettings (what);
        else if (bit >= 64)
            expectNothingChanged (what);
        if (HasFailure())
            break;

        // Restoring `good` and clearing any requested history resets each iteration to SetUp's
        // settings with an empty history, which is why stepsBefore becomes 0.
        processor.setStateInformation (good.getData(), (int) good.getSize());
        processor.clearHistoryIfRequested();
        stepsBefore = 0;
    }
}

TEST_F (SavedStateDamage, RandomBytesChangeNothing)
{
    juce::Random random (77);
    for (int i = 0; i < 500; ++i)
    {
        // Sizes run from 0 to 599 bytes.
        juce::MemoryBlock block ((size_t) random.nextInt (600));
        random.fillBitsRandomly (block.getData(), block.getSize());
        // Every other block of 4 or more bytes gets the right magic, so its bytes reach the later
        // checks.
        if (block.getSize() >= 4 && i % 2 == 0)
            block.copyFrom ("VC2!", 0, 4);
        EXPECT_FALSE (restore (block)) << i;
    }
    expectNothingChanged ("random bytes");
}

TEST_F (SavedStateDamage, DeeplyNestedElementsDoNotCrash)
{
    std::string text ("<Vantor>");
    // The root wraps 200000 nested elements. Besides not crashing, the restore must be refused.
    for (int i = 0; i < 200000; ++i)
        text += "<a>";
    for (int i = 0; i < 200000; ++i)
        text += "</a>";
    text += "</Vantor>";

    EXPECT_FALSE (restore (binaryOf (text)));
    expectNothingChanged ("deep nesting");
}
