// The XML tokenizer on its own: token types and strings, attribute pairs,
// the error codes, and character references.
#include "tests/vm/builtins/natives_fixture.h"

#include "vm/builtins/XMLParser16.h"

#include <vector>

namespace nativesTest {
namespace {

// A copy of one parser step that outlives the reused token. The attrs vector is flat, with names
// and values alternating, so two attributes give four strings.
struct Tok {
    int32_t code;
    int32_t type;
    std::string text;
    bool empty;
    std::vector<std::string> attrs;
};

class XMLParser : public NativesFixture {
protected:
    std::vector<Tok> tokens(String* src, bool ignoreWhitespace);
};

// Collects steps until getNext returns a nonzero code. That last step is pushed too, so back()
// holds the end or error code and the size is one more than the number of real tokens.
std::vector<Tok> XMLParser::tokens(String* src, bool ignoreWhitespace) {
    XMLParser16 p(core, src);
    p.setIgnoreWhitespace(ignoreWhitespace);
    // One token object is refilled by each getNext call, which is why its strings are copied out
    // before the next step.
    XMLParserToken t(gc);
    std::vector<Tok> out;
    // The bound makes the test finish even if the parser kept returning 0. A source used here must
    // have fewer than 64 tokens for its final code to be seen.
    for (int i = 0; i < 64; i++) {
        int32_t r = p.getNext(t);
        Tok k{r, t.type, t.text ? text(t.text) : "", t.empty, {}};
        // The cursor belongs to one token's attribute walk and has to restart at 0 for the next
        // token.
        uint32_t cursor = 0;
        String *n, *v;
        while (t.nextAttribute(cursor, n, v)) {
            k.attrs.push_back(text(n));
            k.attrs.push_back(text(v));
        }
        out.push_back(k);
        if (r != 0)
            break;
    }
    return out;
}

TEST_F(XMLParser, TokenTypesAndStrings) {
    auto t = tokens(
                    str("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"<x>\">]><r a='1' b = \"x>y\">"
                        "t&amp;<![CDATA[<c>]]><!--k--><?pi d?><e/></r>"),
                    false);
    // Nine tokens and the closing end step.
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t[0].type, XMLParserToken::kXMLDeclaration);
    EXPECT_EQ(t[0].text, "xml version=\"1.0\"");
    EXPECT_EQ(t[1].type, XMLParserToken::kDoctype);
    // The doctype keeps its delimiters while the XML declaration above loses them. The '>'
    // characters inside the bracketed subset do not end it.
    EXPECT_EQ(t[1].text, "<!DOCTYPE r [<!ENTITY e \"<x>\">]>");
    EXPECT_EQ(t[2].type, XMLParserToken::kTag);
    EXPECT_EQ(t[2].text, "r");
    // Either quote style and spaces around '=' are accepted, and a '>' inside a quoted value does
    // not close the tag.
    EXPECT_EQ(t[2].attrs, (std::vector<std::string>{"a", "1", "b", "x>y"}));
    EXPECT_EQ(t[3].type, XMLParserToken::kText);
    EXPECT_EQ(t[3].text, "t&");
    EXPECT_EQ(t[4].type, XMLParserToken::kCDATA);
    EXPECT_EQ(t[4].text, "<c>");
    EXPECT_EQ(t[5].type, XMLParserToken::kComment);
    EXPECT_EQ(t[5].text, "k");
    EXPECT_EQ(t[6].type, XMLParserToken::kProcessingInstruction);
    EXPECT_EQ(t[6].text, "pi d");
    EXPECT_EQ(t[7].text, "e");
    EXPECT_TRUE(t[7].empty);
    // An end tag is told from a start tag by the leading slash in its text, not by the empty flag.
    EXPECT_EQ(t[8].text, "/r");
    EXPECT_FALSE(t[8].empty);
    EXPECT_EQ(t[9].code, XMLParser16::kEnd);
}

TEST_F(XMLParser, ErrorCodes) {
    // Each source breaks off or goes wrong in one construct. The parser's own negative code names
    // the construct, and errorId maps it to the script error number, so several sources can share
    // one pair.
    struct Row {
        const char* src;
        int32_t code;
        int32_t id;
    } rows[] = {
        {"<![CDATA[x", -2, 1091}, {"<?xml v", -3, 1092}, {"<!DOCTYPE a [<b>", -4, 1093},
        {"<!-- x", -5, 1094},     {"<>", -6, 1090},      {"<a", -6, 1090},
        {"<a b>", -6, 1090},      {"<a b=c>", -6, 1090}, {"<a b='c", -8, 1095},
        {"<a b='<'>", -8, 1095},  {"<?pi", -11, 1097},
    };
    for (const Row& r : rows) {
        auto t = tokens(str(r.src), false);
        EXPECT_EQ(t.back().code, r.code) << r.src;
        EXPECT_EQ(XMLParser16::errorId(r.code), r.id) << r.src;
    }
}

TEST_F(XMLParser, WhitespaceTextFollowsTheFlag) {
    // The five steps are a, the blank text, b, /a and the end. With the flag set the blank text is
    // dropped and four remain.
    EXPECT_EQ(tokens(str("<a> <b/></a>"), false).size(), 5u);
    EXPECT_EQ(tokens(str("<a> <b/></a>"), true).size(), 4u);
}

TEST_F(XMLParser, CharacterReferences) {
    // References that cannot be decoded stay as written: an unknown name, an upper-case X as the
    // hex mark, a stray letter among the digits, or 65536, which is one more than a 16-bit unit
    // can hold.
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"a&lt;b&gt;", "a<b>"}, {"&#65;&#x42;", "AB"}, {"&#X42;", "&#X42;"}, {"&foo;", "&foo;"},
        {"& no semicolon", "& no semicolon"}, {"&#65536;", "&#65536;"}, {"&#;", ";"}, {"&a;", "&a;"},
        {"&quot;&apos;", "\"'"}, {"&#x4g;", "&#x4g;"},
    };
    for (const Row& r : rows) {
        String* s = str(r.in);
        XMLParser16 p(core, s);
        EXPECT_EQ(text(p.unescape(0, s->length(), false)), r.out) << r.in;
    }
    String* s = str("&nbsp;");
    XMLParser16 p(core, s);
    // With the last argument true, the six characters of the reference become one unit, 0xA0.
    EXPECT_EQ(String::codeUnitAt(p.unescape(0, s->length(), true), 0), 0xA0u);
}

TEST_F(XMLParser, SourceEndsAtNul) {
    // The units spell "<a/>", a NUL and a lone '<'. By default the NUL ends the source, so the '<'
    // is not reached and the run finishes with kEnd.
    uint16_t units[] = {'<', 'a', '/', '>', 0, '<'};
    String* s = core->newStringUTF16(units, 6);
    EXPECT_EQ(tokens(s, false).back().code, XMLParser16::kEnd);
    // With the third argument false the NUL no longer ends the source, so the lone '<' after it is
    // reached and reported as malformed.
    XMLParser16 keep(core, s, false);
    XMLParserToken t(gc);
    EXPECT_EQ(keep.getNext(t), 0);
    EXPECT_EQ(keep.getNext(t), 0); // the NUL is text
    EXPECT_EQ(keep.getNext(t), XMLParser16::kMalformedElement);
}

} // namespace
} // namespace nativesTest
