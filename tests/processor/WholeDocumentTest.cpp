// Which texts hold one whole XML document: the well-formed ones, in whatever
// form a host or a tool rewrote them, and none that was cut short or damaged.
#include "processor/WholeDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A label printed on failure, and the text to check.
struct TextCase
{
    const char* what;
    std::string text;
};

// Concatenates count copies of text; a count of 0 gives an empty string.
std::string repeated (const std::string& text, size_t count)
{
    std::string result;
    for (size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

// depth opening tags followed by depth closing tags; depth 2 gives "<a><a></a></a>".
std::string nested (size_t depth)
{
    return repeated ("<a>", depth) + repeated ("</a>", depth);
}
} // namespace

TEST (WholeDocument, WellFormedDocumentsAreWhole)
{
    // Covers a declaration followed by blank lines and a trailing CRLF, whitespace and single
    // quotes inside tags, comments and instructions on both sides of the root, CDATA holding '<',
    // decimal and hex character references, UTF-8 names, 1100 siblings, and nesting of exactly
    // maxNestingDepth.
    const TextCase cases[] = {
        { "the framework's form", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Vantor a=\"1\"><PARAM id=\"gain\" value=\"0.5\"/></Vantor>\r\n" },
        { "a self-closed root", "<Vantor/>" },
        { "white space in the tags", "<Vantor\n  a = '1'\tb=\"2\" ><PARAM id=\"x\" /></Vantor >" },
        { "comments and instructions around the root", "<!-- before --><?tool x?>\n<Vantor/>\n<!-- after -->\n<?tool y?>" },
        { "a comment after the root's content", "<Vantor><PARAM/><!-- about the children --></Vantor>" },
        { "text, references and CDATA", "<Vantor>a &lt; b &#62; &#x3C;<![CDATA[<not markup>]]><?p <x>?></Vantor>" },
        { "references in values", "<Vantor preset=\"&quot;A&amp;B&apos; &#233;\"/>" },
        { "names beyond ASCII", "<Vantor \xc3\xa9t\xc3\xa9=\"\xe2\x82\xac\"><v.x-1:y/></Vantor>" },
        { "many empty children", "<Vantor>" + repeated ("<extra/>", 1100) + "</Vantor>" },
        { "nesting at the bound", nested (WholeDocument::maxNestingDepth) },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (WholeDocument::check (c.text)) << c.what;
}

// Each text is damaged or cut at a different construct, and each must be rejected.
TEST (WholeDocument, CutOrDamagedTextIsNotWhole)
{
    // Covers truncation inside every construct, end-tag names that differ even only in letter
    // case, stray text or a second root, malformed attributes and references, any DOCTYPE, and
    // nesting one level past maxNestingDepth.
    const TextCase cases[] = {
        { "nothing", "" },
        { "only white space and a declaration", "<?xml version=\"1.0\"?>\n" },
        { "text before the root", "x<Vantor/>" },
        { "a root's start tag cut short", "<Vantor a=\"1\"" },
        { "a root never closed", "<Vantor><PARAM/>" },
        { "an end tag cut short", "<Vantor></Vantor" },
        { "an end tag of another name", "<Vantor></Other>" },
        { "an end tag of the name in other letter case", "<Vantor></vantor>" },
        { "a child closed by its parent's end tag", "<Vantor><a></Vantor>" },
        { "an end tag with nothing open", "<Vantor/></Vantor>" },
        { "a second root", "<Vantor/><Vantor/>" },
        { "text after the root", "<Vantor/>x" },
        { "a value cut short", "<Vantor a=\"1" },
        { "a value without quotes", "<Vantor a=1/>" },
        { "an attribute without a value", "<Vantor a/>" },
        { "attributes without space between", "<Vantor a=\"1\"b=\"2\"/>" },
        { "a '<' inside a value", "<Vantor a=\"<b>\"/>" },
        { "a space after '<'", "< Vantor/>" },
        { "an unknown entity", "<Vantor a=\"&nbsp;\"/>" },
        { "a reference without its ';'", "<Vantor>&amp</Vantor>" },
        { "a character reference without digits", "<Vantor>&#x;</Vantor>" },
        { "a comment never closed", "<Vantor><!-- </Vantor>" },
        { "a comment closed by its own opening", "<Vantor><!--></Vantor>" },
        { "a comment after the root cut short", "<Vantor/><!-- cut" },
        { "a CDATA section never closed", "<Vantor><![CDATA[</Vantor>" },
        { "an instruction never closed", "<?xml version=\"1.0\"<Vantor/>" },
        { "a document type declaration", "<!DOCTYPE Vantor [<!ENTITY e \"<a>&e;</a>\">]><Vantor>&e;</Vantor>" },
        { "a declaration inside the root", "<Vantor><!DOCTYPE x></Vantor>" },
        { "nesting beyond the bound", nested (WholeDocument::maxNestingDepth + 1) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (WholeDocument::check (c.text)) << c.what;
}

// Every strict prefix, from empty to one character short, must be rejected, and only the full text
// accepted. check therefore cannot accept on a closed-looking tail such as "</Vantor".
TEST (WholeDocument, NoPrefixOfADocumentIsWhole)
{
    // Combines a declaration, a reference inside a value, a comment, a single-quoted value, CDATA,
    // a nested character reference and an end tag with a space before '>'.
    const std::string whole = "<?xml version=\"1.0\"?><Vantor a=\"&amp;1\"><!--c--><PARAM id=\"x\" value='2'/>"
                              "<![CDATA[d]]><e>&#65;</e></Vantor >";
    for (size_t size = 0; size < whole.size(); ++size)
        EXPECT_FALSE (WholeDocument::check (whole.substr (0, size))) << whole.substr (0, size);
    EXPECT_TRUE (WholeDocument::check (whole));
}
