#include "processor/VantorProcessor.h"

#include "processor/ParameterValues.h"
#include "processor/WholeDocument.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

// The saved state is the parameter tree as binary XML: one "PARAM" child per
// parameter with its real value, and an "ABOTHER" child holding the inactive
// comparison slot and the number of the active one.

namespace
{
const char* const otherSlotTag = "ABOTHER";
const char* const parameterTag = "PARAM";

using parametervalues::realValueOf;

// A saved real value narrowed to a float; one beyond what a float holds
// becomes the largest float of its sign, which the range then clamps.
float narrowedToFloat (double real)
{
    return (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, real);
}

// The normalised value of a saved real value: clamped to the range, snapped to its interval.
float normalisedValueOf (const juce::RangedAudioParameter& parameter, double real)
{
    return parametervalues::normalisedValueOf (parameter, narrowedToFloat (real));
}

constexpr std::uint32_t stateMagic = 0x21324356; // "VC2!"

// The framework's text of a document ends at its first zero byte, if any.
std::string_view textUpToZero (const char* bytes, size_t size)
{
    const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, size));
    return { bytes, zero != nullptr ? (size_t) (zero - bytes) : size };
}

// The framework reads a number's exponent into an int without checking for
// overflow. An exponent of more than four digits (after its leading zeros)
// already makes any saved value infinite or zero, so it is written as 9999:
// the value read is the same, and no reader can overflow on it.
juce::String withBoundedExponent (const juce::String& text)
{
    const auto bytes = text.toStdString();
    size_t i = 0;
    while (i < bytes.size() && juce::CharacterFunctions::isWhitespace (bytes[i]))
        ++i;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-'))
        ++i;
    const auto mantissa = i;
    while (i < bytes.size() && (juce::CharacterFunctions::isDigit (bytes[i]) || bytes[i] == '.'))
        ++i;
    if (i == mantissa || i >= bytes.size() || (bytes[i] != 'e' && bytes[i] != 'E'))
        return text;
    if (++i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-'))
        ++i;
    while (i < bytes.size() && bytes[i] == '0')
        ++i;
    auto end = i;
    while (end < bytes.size() && juce::CharacterFunctions::isDigit (bytes[end]))
        ++end;
    if (end - i <= 4)
        return text;
    return juce::String (bytes.substr (0, i) + "9999" + bytes.substr (end));
}

// Bounds the exponent of every "value" in the document, at any depth.
void boundValueExponents (juce::XmlElement& element)
{
    if (element.hasAttribute ("value"))
        element.setAttribute ("value", withBoundedExponent (element.getStringAttribute ("value")));
    for (auto* child : element.getChildIterator())
        boundValueExponents (*child);
}

// Reads the document the way AudioProcessor::getXmlFromBinary does, but only
// from text that holds one whole document.
std::unique_ptr<juce::XmlElement> readStateDocument (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    // The framework's text and parser trust their bytes: a multi-byte
    // character cut short would be read past the end of the text.
    const auto text = textUpToZero (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
    if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()) || ! WholeDocument::check (text))
        return {};

    auto document = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    if (document != nullptr)
        boundValueExponents (*document);
    return document;
}

// Tags match ignoring case, as XmlElement::hasTagName does, but without its
// debug-build assertion: a saved state is data, not a programming error.
bool hasTag (const juce::XmlElement& element, const juce::String& tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

// Takes the first "ABOTHER" child out of the document, so what remains is the parameter tree.
std::unique_ptr<juce::XmlElement> takeOtherSlotElement (juce::XmlElement& document)
{
    for (auto* child : document.getChildIterator())
    {
        if (hasTag (*child, otherSlotTag))
        {
            auto copy = std::make_unique<juce::XmlElement> (*child);
            document.removeChildElement (child, true);
            return copy;
        }
    }
    return {};
}

// A value that is not finite takes the parameter's default; one too large for
// a float is clamped before the framework narrows it.
void repairSavedValues (juce::XmlElement& document, juce::AudioProcessorValueTreeState& state)
{
    for (auto* child : document.getChildIterator())
    {
        if (! hasTag (*child, parameterTag))
            continue;

        const double value = child->getDoubleAttribute ("value", 0.0);
        if (std::isfinite (value) && std::abs (value) <= FLT_MAX)
            continue;

        if (auto* parameter = state.getParameter (child->getStringAttribute ("id")))
        {
            const float real = std::isfinite (value) ? realValueOf (*parameter, normalisedValueOf (*parameter, value))
                                                     : realValueOf (*parameter, parameter->getDefaultValue());
            child->setAttribute ("value", (double) real);
        }
    }
}

const juce::XmlElement* childWithId (const juce::XmlElement& element, const juce::String& id)
{
    for (auto* child : element.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

// The "slot" attribute read as C's text-to-integer conversion would, without
// its overflow: only a leading 1 selects slot B.
int activeSlotFromText (const juce::String& text)
{
    return std::strtol (text.toRawUTF8(), nullptr, 10) == 1 ? 1 : 0;
}
} // namespace

void VantorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock saving (saveLock);
    auto tree = parameterState.copyState();

    if (auto stale = tree.getChildWithName (otherSlotTag); stale.isValid())
        tree.removeChild (stale, nullptr);
    tree.appendChild (makeOtherSlotTree(), nullptr);

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

juce::ValueTree VantorProcessor::makeOtherSlotTree() const
{
    juce::ValueTree element (otherSlotTag);
    const juce::ScopedLock lock (slotLock);
    element.setProperty ("slot", activeSlot.load(), nullptr);
    element.setProperty ("preset", otherSlot.presetName, nullptr);

    const auto count = std::min (trackedParameters.size(), otherSlot.values.size());
    for (size_t i = 0; i < count; ++i)
    {
        juce::ValueTree child (parameterTag);
        child.setProperty ("id", trackedParameters[i]->getParameterID(), nullptr);
        child.setProperty ("value", (double) realValueOf (*trackedParameters[i], otherSlot.values[i]), nullptr);
        element.appendChild (child, nullptr);
    }
    return element;
}

void VantorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto document = readStateDocument (data, sizeInBytes);
    const juce::ScopedLock restoring (restoreLock);
    const juce::ScopedLock saving (saveLock);
    if (document == nullptr || ! hasTag (*document, parameterState.state.getType().toString()))
        return;

    const auto otherSlotElement = takeOtherSlotElement (*document);
    repairSavedValues (*document, parameterState);

    parameterState.replaceState (juce::ValueTree::fromXml (*document));
    // The framework keeps a parameter's old value when the tree lacks it, so
    // the document, not the installed tree, tells which ones are missing.
    setParametersMissingFrom (*document);

    auto slot = captureCurrentSlot();
    const int newActiveSlot = otherSlotElement != nullptr ? readOtherSlot (*otherSlotElement, slot) : 0;
    installOtherSlot (std::move (slot), newActiveSlot);

    historyClearRequested.exchange (true);
    ++stateLoadCounter;
}

// A state written before the Hushel section existed restores it switched off.
void VantorProcessor::setParametersMissingFrom (const juce::XmlElement& document)
{
    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr || childWithId (document, withId->getParameterID()) != nullptr)
            continue;

        parameter->setValueNotifyingHost (parameter == &parameters.hushel.huOn ? 0.0f : parameter->getDefaultValue());
    }
}

// Fills the slot from an "ABOTHER" element; returns the active slot it names.
int VantorProcessor::readOtherSlot (const juce::XmlElement& element, SlotState& slot) const
{
    slot.presetName = element.getStringAttribute ("preset");

    for (size_t i = 0; i < trackedParameters.size() && i < slot.values.size(); ++i)
    {
        const auto& parameter = *trackedParameters[i];
        const auto* saved = childWithId (element, parameter.getParameterID());
        const double value = saved != nullptr ? saved->getDoubleAttribute ("value", 0.0) : 0.0;
        slot.values[i] = saved != nullptr && std::isfinite (value) ? normalisedValueOf (parameter, value)
                                                                    : parameter.getDefaultValue();
    }

    return activeSlotFromText (element.getStringAttribute ("slot"));
}

void VantorProcessor::installOtherSlot (SlotState&& slot, int newActiveSlot)
{
    const juce::ScopedLock lock (slotLock);
    otherSlot.values = std::move (slot.values);
    otherSlot.presetName.swapWith (slot.presetName);
    activeSlot.exchange (newActiveSlot);
}

juce::var VantorProcessor::stateProperty (const juce::Identifier& name) const
{
    const juce::ScopedLock restoring (restoreLock);
    return parameterState.state.getProperty (name);
}

void VantorProcessor::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock restoring (restoreLock);
    const juce::ScopedLock saving (saveLock);
    parameterState.state.setProperty (name, value, nullptr);
}
