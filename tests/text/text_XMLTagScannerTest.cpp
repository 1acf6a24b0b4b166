// The tag scanner's tokens, errors and entity decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/XMLTagScanner.h"

using namespace coreplayer;

namespace {

// Tokens as "type:value" with "[name=value]" per attribute and "/" for an
// empty tag; the result code of the call that ended the scan last.
std::string scan(const std::string& text, int version = 10, bool ignoreWhite = false, bool condense = false)
{
    XMLTagScanner s;
    s.setSource(text, version, ignoreWhite);
    s.setCondenseWhite(condense);
    XMLTag tag;
    std::string out;
    int rc;
    // A nonzero code ends the loop and is kept for the end of the string, so tokens read before an
    // error still show. One tag serves for the whole scan, so an attribute or empty flag left over
    // from an earlier token would appear in the result.
    while ((rc = s.nextToken(tag)) == 0) {
        out += std::to_string(tag.type) + ":" + tag.value;
        for (auto& [n, v] : tag.attributes)
            out += "[" + n + "=" + v + "]";
        // The slash goes after the attributes. A result of 1:a/b therefore means the slash belongs
        // to the value and the empty flag is off.
        if (tag.empty)
            out += "/";
        out += " ";
    }
    return out + std::to_string(rc);
}

}  // namespace

// In the table, -1 is the normal end of text. The other codes tell what was cut short or
// malformed: -2 CDATA, -3 the XML declaration, -4 DOCTYPE, -5 a comment, -6 a tag, -8 a quoted
// value.
TEST(TextTagScanner, TokensAndErrors)
{
    struct Case {
        const char* input;
        // Decides whether a quoted value may span lines: the same input gives -8 at version 6 and
        // keeps its line break at version 7.
        int version;
        // Drops a text token made up of white space, but leaves the blanks around real text, so "
        // x " stays as it is.
        bool ignoreWhite;
        // Folds a run of white space into one blank, so "a \r\n  b" becomes "a b".
        bool condense;
        const char* expected;
    } cases[] = {
        {"<p>", 10, false, false, "1:p -1"},
        {"</p>", 10, false, false, "1:/p -1"},
        {"<br/>", 10, false, false, "1:br/ -1"},
        {"<a/b>", 10, false, false, "1:a/b -1"},
        {"<font color=red>", 10, false, false, "-6"},
        {"<font color='red'>", 10, false, false, "1:font[color=red] -1"},
        {"<font color=\"red\" size = \"3\">", 10, false, false, "1:font[color=red][size=3] -1"},
        {"<font color>", 10, false, false, "-6"},
        {"<font color x=\"1\">", 10, false, false, "-6"},
        {"<font color=\"a<b\">", 10, false, false, "-8"},
        {"<font color=\"a", 10, false, false, "-8"},
        {"<p", 10, false, false, "-6"},
        {"<>", 10, false, false, "-6"},
        {"<font a=\"x\ny\">", 6, false, false, "-8"},
        {"<font a=\"x\ny\">", 7, false, false, "1:font[a=x\ny] -1"},
        {"<!-- note -->hello", 10, false, false, "3:hello -1"},
        {"<!-- note", 10, false, false, "-5"},
        {"<![CDATA[<b>&amp;</b>]]>x", 10, false, false, "6:<b>&amp;</b> 3:x -1"},
        {"<![CDATA[x", 10, false, false, "-2"},
        {"<?xml version=\"1.0\"?><a>", 10, false, false, "4:<?xml version=\"1.0\"?> 1:a -1"},
        {"<?xml version", 10, false, false, "-3"},
        {"<!DOCTYPE x [<!ENTITY y>]><a>", 10, false, false, "5:<!DOCTYPE x [<!ENTITY y>]> 1:a -1"},
        {"<!DOCTYPE x", 10, false, false, "-4"},
        {"a &amp; b &AMP; &foo; &#65;&#x41;&#X41; &lt&gt;", 10, false, false, "3:a & b & &foo; AA&#X41; &lt> -1"},
        {"<a> </a>", 10, true, false, "1:a 1:/a -1"},
        {"<a> x </a>", 10, true, false, "1:a 3: x  1:/a -1"},
        {"a \r\n  b", 10, false, true, "3:a b -1"},
        {"", 10, false, false, "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scan(c.input, c.version, c.ignoreWhite, c.condense), c.expected) << c.input;
}

TEST(TextTagScanner, AttributeLookupTakesTheLastDuplicateIgnoringCase)
{
    XMLTagScanner s;
    s.setSource("<img src='a.png' SRC='b.png' width=' -12'>", 10, false);
    XMLTag tag;
    ASSERT_EQ(s.nextToken(tag), 0);
    ASSERT_NE(tag.getAttribute("Src"), nullptr);
    EXPECT_EQ(*tag.getAttribute("Src"), "b.png");
    int32_t w = 0;
    EXPECT_TRUE(tag.getAttributeInt("width", w));
    EXPECT_EQ(w, -12);
    EXPECT_EQ(tag.getAttribute("height"), nullptr);
}

TEST(TextTagScanner, NumericReferencesFollowTheVersion)
{
    XMLTagScanner s;
    std::string text = "&#233;&#x4e2d;";
    // The source is empty because this call just sets the version that decodeEntities goes by.
    s.setSource("", 10, false);
    std::string v10 = text;
    s.decodeEntities(v10);
    // Version 10 writes UTF-8: 233 becomes two bytes and 0x4e2d three.
    EXPECT_EQ(v10, "\xc3\xa9\xe4\xb8\xad");
    s.setSource("", 5, false);
    std::string v5 = text;
    s.decodeEntities(v5);
    // Version 5 writes raw bytes, high byte first: 233 stays one byte and 0x4e2d becomes 4e 2d.
    EXPECT_EQ(v5, "\xe9\x4e\x2d");
}

TEST(TextTagScanner, DamagedInputEndsWithoutCrash)
{
    // Every prefix of a document with every construct ends in a token or an
    // error, never past the text.
    std::string doc = "<?xml v?><!DOCTYPE d [<x>]><!-- c --><a href='x' b=\"y\">t&amp;&#65;<![CDATA[z]]></a><br/>";
    for (size_t n = 0; n <= doc.size(); ++n) {
        XMLTagScanner s;
        s.setSource(doc.substr(0, n), 10, false);
        XMLTag tag;
        int guard = 0;
        // The guard counts successful tokens, so a scanner that stops advancing fails the check
        // below instead of hanging the test.
        while (s.nextToken(tag) == 0 && ++guard < 100) {
        }
        EXPECT_LT(guard, 100);
        EXPECT_LE(s.position(), n);
    }
}
