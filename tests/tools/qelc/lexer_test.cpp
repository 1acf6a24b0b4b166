// Tokens, literals, positions, and the operand rule behind "/" and "<".
#include "tools/qelc/Lexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qelc::Tok;

// Collects tokens up to the end of input, which is not stored, so sizes in the tests count real
// tokens only. Diagnostics are dropped unless the caller passes diagsOut; a test that leaves it
// out does not notice lexical errors.
std::vector<qelc::Token> lex(const std::string& src, qelc::Diagnostics* diagsOut = nullptr) {
    qelc::Diagnostics diags;
    qelc::Lexer lx(src, "t.as", diags);
    std::vector<qelc::Token> out;
    // The bound ends the loop even if the lexer stops advancing and never reaches Eof, so such a
    // defect fails a test instead of hanging it.
    for (int guard = 0; guard < 10000; ++guard) {
        qelc::Token t = lx.next();
        if (t.kind == Tok::Eof) break;
        out.push_back(t);
    }
    // Copied after the loop, because errors are found only as next() is called.
    if (diagsOut) *diagsOut = diags;
    return out;
}

std::vector<Tok> kinds(const std::string& src) {
    std::vector<Tok> k;
    for (const auto& t : lex(src)) k.push_back(t.kind);
    return k;
}

TEST(lexer, PunctuatorsTakeTheLongestMatch) {
    // The spaces separate the operators; within each, the lexer must not stop at a shorter one,
    // such as ">>>" followed by "=" for ">>>=".
    EXPECT_EQ(kinds(">>>= >>> >> >= > === == = !== != ..."),
              (std::vector<Tok>{Tok::UShrAssign, Tok::UShr, Tok::Shr, Tok::Ge, Tok::Gt, Tok::EqEqEq, Tok::EqEq,
                                Tok::Assign, Tok::NotEqEq, Tok::NotEq, Tok::Ellipsis}));
    // ".<", ".." and ".(" are single tokens, while the ">" that closes a type argument is the
    // ordinary Gt.
    EXPECT_EQ(kinds("a.<b> x..y z::w &&= ||= .("),
              (std::vector<Tok>{Tok::Identifier, Tok::DotLt, Tok::Identifier, Tok::Gt, Tok::Identifier, Tok::DotDot,
                                Tok::Identifier, Tok::Identifier, Tok::ColonColon, Tok::Identifier, Tok::AmpAmpAssign,
                                Tok::PipePipeAssign, Tok::DotLParen}));
}

TEST(lexer, KeywordsAndContextualWords) {
    auto t = lex("class get set each namespace function");
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].kind, Tok::KwClass);
    // These four words arrive as plain identifiers, so code that gives them a special meaning has
    // to look at more than the token kind.
    for (int i = 1; i < 5; ++i) EXPECT_EQ(t[size_t(i)].kind, Tok::Identifier);
    EXPECT_EQ(t[5].kind, Tok::KwFunction);
}

// Integrality follows the spelling, not the value: "1e3" equals 1000 but is not integral, while
// 4294967295 is, although it exceeds a signed 32-bit integer.
TEST(lexer, NumbersKeepValueAndIntegrality) {
    struct Case {
        const char* src;
        double value;
        bool integral;
    } cases[] = {
        {"0", 0, true}, {"42", 42, true}, {"0x1F", 31, true}, {"0XfF", 255, true}, {"1.5", 1.5, false},
        {".25", 0.25, false}, {"1e3", 1000, false}, {"2E-2", 0.02, false}, {"4294967295", 4294967295.0, true},
    };
    for (const Case& c : cases) {
        auto t = lex(c.src);
        ASSERT_EQ(t.size(), 1u) << c.src;
        EXPECT_EQ(t[0].kind, Tok::Number);
        EXPECT_DOUBLE_EQ(t[0].number, c.value) << c.src;
        EXPECT_EQ(t[0].integral, c.integral) << c.src;
    }
    // "1..2" is the number 1 followed by ".." so that ranges of E4X descend
    EXPECT_EQ(kinds("1..x"), (std::vector<Tok>{Tok::Number, Tok::DotDot, Tok::Identifier}));
}

TEST(lexer, StringEscapes) {
    auto t = lex(R"('a\nb' "q\"\\" '\x41\u00e9' "\u{1F600}" '\uD83D\uDE00' "\z")");
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].text, "a\nb");
    EXPECT_EQ(t[1].text, "q\"\\");
    EXPECT_EQ(t[2].text, "A\xC3\xA9");
    EXPECT_EQ(t[3].text, "\xF0\x9F\x98\x80");
    EXPECT_EQ(t[4].text, "\xF0\x9F\x98\x80");   // surrogate pair joined
    EXPECT_EQ(t[5].text, "z");
}

// The token before the slash decides. If x did not count as an operand, "/ y /" would be read as a
// regular expression.
TEST(lexer, SlashIsDivisionAfterAnOperandAndRegExpOtherwise) {
    auto a = lex("x / y / z");
    EXPECT_EQ(a[1].kind, Tok::Slash);
    EXPECT_EQ(a[3].kind, Tok::Slash);
    auto b = lex("x = /a[/]b\\/c/gi;");
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(b[2].kind, Tok::RegExp);
    // Neither the slash inside the brackets nor the escaped one ends the literal, and the text
    // keeps its backslash.
    EXPECT_EQ(b[2].text, "a[/]b\\/c");
    EXPECT_EQ(b[2].flags, "gi");
    EXPECT_EQ(lex("(a) / 2")[3].kind, Tok::Slash);
    // "return" is a word but not an operand, so a regular expression may follow it.
    EXPECT_EQ(lex("return /x/")[1].kind, Tok::RegExp);
}

TEST(lexer, XmlLiteralsSplitIntoTextAndExpressions) {
    auto t = lex("x = <a b={v} c=\"{lit}\">t{e}<!-- {no} --><![CDATA[{}]]></a>;");
    ASSERT_GE(t.size(), 3u);
    ASSERT_EQ(t[2].kind, Tok::Xml);
    const auto& parts = t[2].xml;
    std::vector<qelc::XmlPart::Kind> k;
    for (const auto& p : parts) k.push_back(p.kind);
    // The whole literal is one token with five parts. Only {v} and {e} split it; the braces in the
    // quoted attribute {lit} stay in the text.
    EXPECT_EQ(k, (std::vector<qelc::XmlPart::Kind>{qelc::XmlPart::Text, qelc::XmlPart::AttrValue, qelc::XmlPart::Text,
                                                    qelc::XmlPart::Content, qelc::XmlPart::Text}));
    EXPECT_EQ(parts[1].text, "v");
    EXPECT_EQ(parts[3].text, "e");
    EXPECT_NE(parts[4].text.find("{no}"), std::string::npos);   // comments and CDATA stay literal
    EXPECT_EQ(t[3].kind, Tok::Semicolon);
    EXPECT_EQ(lex("a < b")[1].kind, Tok::Lt);
    auto list = lex("<><i/></>");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kind, Tok::Xml);
    // No operand stands before this "<", yet after "new" it opens a type argument and not an XML
    // literal.
    EXPECT_EQ(lex("new <int>[1]")[1].kind, Tok::Lt);
}

TEST(lexer, PositionsAndLineBreaks) {
    auto t = lex("a\n  b /* x\n y */ c // d\ne");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].loc.line, 1);
    EXPECT_EQ(t[1].loc.line, 2);
    EXPECT_EQ(t[1].loc.col, 3);
    EXPECT_TRUE(t[1].newlineBefore);
    EXPECT_EQ(t[2].loc.line, 3);
    EXPECT_EQ(t[2].loc.col, 7);
    EXPECT_TRUE(t[2].newlineBefore);   // the comment spans a line break
    EXPECT_EQ(t[3].loc.line, 4);
}

TEST(lexer, BadInputIsReportedAndConsumed) {
    qelc::Diagnostics d;
    auto t = lex("a # \x01 'open", &d);
    // One error each for "#", the control character and the open string. The exact count shows
    // that the lexer moves past a bad character instead of reporting it again.
    EXPECT_EQ(d.count(), 3u);
    EXPECT_EQ(d.list()[0].message, "Unexpected character '#'.");
    EXPECT_EQ(d.list()[1].message, "Unexpected character 0x01.");
    EXPECT_EQ(d.list()[2].loc.col, 7);
}

} // namespace
