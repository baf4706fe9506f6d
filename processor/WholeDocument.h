#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Tells whether UTF-8 text is one whole XML document: before the root element
// only white space, comments and processing instructions (the XML declaration
// among them); one root element in which every element is closed by an end
// tag of its own name, with quoted attribute values and the five predefined
// or numeric character references; after it only white space, comments and
// processing instructions. The framework's parser reads a document cut short
// or closed by another name as if it were whole; this check comes before it.
//
// Two things a saved state never holds are refused as well: a document type
// declaration, whose brackets the framework's parser counts without regard to
// quotes and whose entities it expands without limit, and elements nested
// deeper than maxNestingDepth, since the parser recurses once per level.
class WholeDocument
{
public:
    // A saved state nests three levels deep.
    static constexpr size_t maxNestingDepth = 64;

    static bool check (std::string_view text);

private:
    explicit WholeDocument (std::string_view documentText);

    bool readDocument();
    bool readContent();
    bool readMarkupOutsideRoot();
    bool readStartTag();
    bool readEndTag();
    bool readAttribute();
    bool readQuotedValue();
    bool readCharacter();
    bool readReference();
    bool readCharacterData();
    bool readName();
    bool skipSection (std::string_view opening, std::string_view terminator);
    bool skipWhiteSpace();

    bool startsWith (std::string_view prefix) const;
    bool atEnd() const;
    char current() const;

    std::string_view text;
    size_t position = 0;
    std::string_view lastName;
    std::vector<std::string_view> openElements;
};
