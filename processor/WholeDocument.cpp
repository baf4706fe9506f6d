// A single pass over the text with a stack of the open elements' names; it
// builds nothing and never recurses, so any text costs time in proportion to
// its length.

#include "processor/WholeDocument.h"

namespace
{
bool isAsciiLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isWhiteSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Every byte of a multi-byte character may be part of a name, as the
// framework's parser allows letters beyond ASCII.
bool isNameStart (char c) { return (unsigned char) c >= 0x80 || isAsciiLetter (c) || c == '_' || c == ':'; }
bool isNameCharacter (char c) { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

bool isPredefinedEntity (std::string_view name)
{
    for (const char* entity : { "lt", "gt", "amp", "apos", "quot" })
        if (name == entity)
            return true;
    return false;
}
} // namespace

bool WholeDocument::check (std::string_view text)
{
    return WholeDocument (text).readDocument();
}

WholeDocument::WholeDocument (std::string_view documentText) : text (documentText) {}

bool WholeDocument::readDocument()
{
    if (! readMarkupOutsideRoot() || ! startsWith ("<") || ! readStartTag() || ! readContent())
        return false;
    return readMarkupOutsideRoot() && atEnd();
}

// White space, comments and processing instructions, up to the next other markup or the end.
bool WholeDocument::readMarkupOutsideRoot()
{
    for (;;)
    {
        skipWhiteSpace();
        if (startsWith ("<!--"))
        {
            if (! skipSection ("<!--", "-->"))
                return false;
        }
        else if (startsWith ("<?"))
        {
            if (! skipSection ("<?", "?>"))
                return false;
        }
        else
        {
            return true;
        }
    }
}

// Everything up to the end tag that closes the root.
bool WholeDocument::readContent()
{
    while (! openElements.empty())
    {
        if (atEnd())
            return false;

        bool read = true;
        if (startsWith ("</"))
            read = readEndTag();
        else if (startsWith ("<!--"))
            read = skipSection ("<!--", "-->");
        else if (startsWith ("<![CDATA["))
            read = skipSection ("<![CDATA[", "]]>");
        else if (startsWith ("<?"))
            read = skipSection ("<?", "?>");
        else if (current() == '<')
            read = readStartTag();
        else
            read = readCharacterData();

        if (! read)
            return false;
    }
    return true;
}

bool WholeDocument::readStartTag()
{
    ++position;
    if (! readName())
        return false;
    const auto name = lastName;

    for (;;)
    {
        const bool spaced = skipWhiteSpace();
        if (startsWith ("/>"))
        {
            position += 2;
            return true;
        }
        if (startsWith (">"))
        {
            ++position;
            openElements.push_back (name);
            return openElements.size() <= maxNestingDepth;
        }
        if (! spaced || ! readAttribute())
            return false;
    }
}

bool WholeDocument::readEndTag()
{
    position += 2;
    if (! readName() || lastName != openElements.back())
        return false;
    skipWhiteSpace();
    if (! startsWith (">"))
        return false;
    ++position;
    openElements.pop_back();
    return true;
}

bool WholeDocument::readAttribute()
{
    if (! readName())
        return false;
    skipWhiteSpace();
    if (! startsWith ("="))
        return false;
    ++position;
    skipWhiteSpace();
    return readQuotedValue();
}

bool WholeDocument::readQuotedValue()
{
    if (atEnd() || (current() != '"' && current() != '\''))
        return false;
    const char quote = current();
    ++position;

    while (! atEnd())
    {
        const char c = current();
        if (c == quote)
        {
            ++position;
            return true;
        }
        if (c == '<' || ! readCharacter())
            return false;
    }
    return false;
}

// One character of text or of a value: a reference, or one byte of UTF-8.
bool WholeDocument::readCharacter()
{
    if (current() == '&')
        return readReference();
    ++position;
    return true;
}

// "&lt;", "&gt;", "&amp;", "&apos;", "&quot;", "&#" digits ";" or "&#x" hex digits ";".
bool WholeDocument::readReference()
{
    ++position;
    if (startsWith ("#"))
    {
        ++position;
        const bool hex = startsWith ("x");
        position += hex ? 1 : 0;
        const auto digitsStart = position;
        while (! atEnd() && (hex ? isHexDigit (current()) : isDigit (current())))
            ++position;
        if (position == digitsStart)
            return false;
    }
    else if (! readName() || ! isPredefinedEntity (lastName))
    {
        return false;
    }

    if (! startsWith (";"))
        return false;
    ++position;
    return true;
}

// Text between tags, up to the next markup.
bool WholeDocument::readCharacterData()
{
    while (! atEnd() && current() != '<')
        if (! readCharacter())
            return false;
    return true;
}

bool WholeDocument::readName()
{
    const auto start = position;
    if (atEnd() || ! isNameStart (current()))
        return false;
    while (! atEnd() && isNameCharacter (current()))
        ++position;
    lastName = text.substr (start, position - start);
    return true;
}

// A comment, processing instruction or CDATA section: its closing is looked
// for after its opening, as the framework's parser does, so "<!-->" is not a
// whole comment.
bool WholeDocument::skipSection (std::string_view opening, std::string_view terminator)
{
    const auto found = text.find (terminator, position + opening.size());
    if (found == std::string_view::npos)
        return false;
    position = found + terminator.size();
    return true;
}

bool WholeDocument::skipWhiteSpace()
{
    const auto start = position;
    while (! atEnd() && isWhiteSpace (current()))
        ++position;
    return position != start;
}

bool WholeDocument::startsWith (std::string_view prefix) const
{
    return text.substr (position, prefix.size()) == prefix;
}

bool WholeDocument::atEnd() const
{
    return position >= text.size();
}

char WholeDocument::current() const
{
    return text[position];
}
