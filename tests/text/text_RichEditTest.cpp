// Line breaking, geometry, scrolling, autosize and editing of the text field
// model, against widths worked out from DejaVu Sans's advance table.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/text/text_fixture.h"
#include "text/TextStrings.h"

using namespace coreplayer;
using namespace texttest;

TEST(TextRichEdit, NewFieldHoldsOneEmptyLine)
{
    Field f;
    EXPECT_EQ(f.edit->lineCount(), 1);
    EXPECT_EQ(f.edit->length(), 0);
    EXPECT_EQ(f.edit->getMaxScrollV(), 0);
    EXPECT_EQ(f.edit->getText(), "");
}

TEST(TextRichEdit, FontMetricsComeFromTheFace)
{
    Field f;
    f.edit->setText("ab", false);
    LineMetrics m = f.edit->getLineMetrics(0);
    // 1901 and 483 of 2048 units at 20 px, truncated.
    EXPECT_EQ(m.ascent, 18);
    EXPECT_EQ(m.descent, 4);
    EXPECT_EQ(m.leading, 0);
    EXPECT_EQ(m.height, 22);
    // Places in a run are whole device units from its start: truncated.
    EXPECT_NEAR(f.edit->getCharX(0, 1, nullptr, true) - f.edit->getCharX(0, 0, nullptr, true),
                std::trunc(dejavuAdvance('a', 20)), 1e-9);
}

TEST(TextRichEdit, WrapsAtBreakOpportunitiesForSeveralWidths)
{
    struct Case {
        int version;
        double width;
        const char* text;
        const char* lines;
    } cases[] = {
        {10, 200, "abc def ghi", "abc def ghi"},
        {10, 80, "abc def ghi", "abc def |ghi"},
        {10, 40, "abc def ghi", "abc |def |ghi"},
        // A word longer than the line is cut between characters, each line
        // filled as far as it fits.
        {10, 20, "abc def ghi", "a|b|c |d|ef |g|hi"},
        // Spaces at the break stay on the line, however many.
        {10, 40, "abc    def", "abc    |def"},
        // Before a hyphen only the older rule breaks.
        {7, 46, "x ab-cd", "x ab|-cd"},
        {8, 46, "x ab-cd", "x |ab-|cd"},
        // Paragraph ends split lines also without wrapping, and text ending
        // with a line end leaves an empty last line.
        {10, 200, "ab\ncd\n", "ab^|cd^|"},
        {10, 40, "abc def\rgh", "abc |def^|gh"},
    };
    for (const Case& c : cases) {
        Field f(c.version, c.width);
        f.edit->setFlag(RichEdit::kWordWrap, true);
        f.edit->setFlag(RichEdit::kMultiline, true);
        f.edit->setText(c.text, false);
        EXPECT_EQ(f.lines(), c.lines) << c.version << " " << c.width << " " << c.text;
    }
}

// The same text wraps differently in fonts of different advances: DejaVu
// Sans (abc 35.9 px, def 32.0, ghi 30.9, a space 6.4 at 20 px) and DejaVu
// Sans Mono (12.04 px every character), also named by the device family
// "_typewriter".
TEST(TextRichEdit, WrapsEachFontAtItsOwnAdvances)
{
    struct Case {
        const char* font;
        double width;
        const char* lines;
    } cases[] = {
        {"DejaVu Sans", 80, "abc def |ghi abc"},       {"DejaVu Sans Mono", 80, "abc |def |ghi |abc"},
        {"DejaVu Sans", 120, "abc def ghi |abc"},      {"DejaVu Sans Mono", 120, "abc def |ghi abc"},
        {"DejaVu Sans", 160, "abc def ghi abc"},       {"DejaVu Sans Mono", 160, "abc def ghi |abc"},
        {"_typewriter", 120, "abc def |ghi abc"},      {"DejaVu Sans Mono", 40, "abc |def |ghi |abc"},
    };
    for (const Case& c : cases) {
        Field f(10, c.width);
        ECharFormat format;
        format.reset(c.font, -20 * 20, 0, 0xff000000u, 10);
        f.edit->setDefaultFormat(format);
        f.edit->setFlag(RichEdit::kWordWrap, true);
        f.edit->setFlag(RichEdit::kMultiline, true);
        f.edit->setText("abc def ghi abc", false);
        EXPECT_EQ(f.lines(), c.lines) << c.font << " " << c.width;
    }
}

TEST(TextRichEdit, RewrapsWhenTheWidthOrTheTextChanges)
{
    Field f(10, 80);
    f.edit->setFlag(RichEdit::kWordWrap, true);
    f.edit->setText("abc def ghi", false);
    EXPECT_EQ(f.lines(), "abc def |ghi");
    f.setArea(40, 100);
    EXPECT_EQ(f.lines(), "abc |def |ghi");
    f.setArea(200, 100);
    EXPECT_EQ(f.lines(), "abc def ghi");
    // Deleting the line end joins two paragraphs and rewraps them as one.
    f.setArea(80, 100);
    f.edit->setText("abc\rdef", false);
    EXPECT_EQ(f.lines(), "abc^|def");
    f.edit->deleteRange(3, 4);
    EXPECT_EQ(f.lines(), "abcdef");
    f.edit->setSelection(3, 3);
    f.edit->replaceSel(u" ", false);
    EXPECT_EQ(f.lines(), "abc def");
}

TEST(TextRichEdit, AlignmentPlacesLines)
{
    struct Case {
        int align;
        double expectedStart;  // in px, the area starting at 2
    } cases[] = {
        // The line's end in whole device units (the trailing space off).
        {0, 2},
        {1, 2 + 200 - std::trunc(dejavuWidth("ab", 20)) - 1},
        {2, 2 + std::floor((200 - std::trunc(dejavuWidth("ab", 20))) / 2)},
    };
    for (const Case& c : cases) {
        Field f(10, 200);
        f.edit->currentParaFormat().align = c.align;
        f.edit->setText("ab ", false);
        EXPECT_NEAR(f.edit->getCharX(0, 0, nullptr, false), c.expectedStart, 1e-9) << c.align;
    }
}

TEST(TextRichEdit, ScrollLimitsFollowLineHeights)
{
    // Ten lines of 22 px in an area of 95 px: lines 6 to 9 take 88.
    Field f(10, 200, 95);
    f.edit->setFlag(RichEdit::kMultiline, true);
    f.edit->setText("a\rb\rc\rd\re\rf\rg\rh\ri\rx", false);
    ASSERT_EQ(f.edit->lineCount(), 10);
    EXPECT_EQ(f.edit->getMaxScrollV(), 6);
    EXPECT_EQ(f.edit->getVisibleLineCount(), 4);
    f.edit->setScrollV(1000);
    EXPECT_EQ(f.edit->scrollV(), 6);
    f.edit->setScrollV(0);
    EXPECT_EQ(f.edit->scrollV(), 0);
    // Ten lines of 22 less the last line's leading (0).
    EXPECT_EQ(f.edit->getTextHeight(), 220);
    // A wrapping field does not scroll sideways; a long line in a field
    // that does not wrap scrolls by the overflow plus the typing room.
    Field g(10, 40, 95);
    g.edit->setText("abc def ghi", false);
    int32_t expected = int32_t(2 + dejavuWidth("abc def ghi", 20) + 16 - 42);
    EXPECT_EQ(g.edit->getMaxScrollH(), expected);
    g.edit->setFlag(RichEdit::kWordWrap, true);
    EXPECT_EQ(g.edit->getMaxScrollH(), 0);
}

TEST(TextRichEdit, AutoSizeFitsTheText)
{
    struct Case {
        int mode;
        bool readOnly;
        int32_t xmin, xmax;
    } cases[] = {
        // Text width 35 px (35.9 truncated), 20 twips a pixel, 40-twip gutters.
        {RichEdit::kAutoLeft, true, 0, 780},
        // An editable field keeps half the nominal size (10 px) for the caret.
        {RichEdit::kAutoLeft, false, 0, 980},
        {RichEdit::kAutoRight, true, 4080 - 780, 4080},
        {RichEdit::kAutoCenter, true, 2040 - 390, 2040 + 390},
    };
    for (const Case& c : cases) {
        Field f(10, 200, 100);
        f.edit->setFlag(RichEdit::kReadOnly, c.readOnly);
        f.edit->setText("abc", false);
        f.edit->setAutoSize(c.mode);
        const SRECT& b = f.edit->bounds();
        EXPECT_EQ(b.xmin, c.xmin) << c.mode << c.readOnly;
        EXPECT_EQ(b.xmax, c.xmax) << c.mode << c.readOnly;
        EXPECT_EQ(b.ymin, 0);
        EXPECT_EQ(b.ymax, 22 * 20 + 80);
        EXPECT_TRUE(f.edit->boundsChanged());
    }
    // An empty read-only field shrinks to its gutters... and its line height.
    Field e(10, 200, 100);
    e.edit->setFlag(RichEdit::kReadOnly, true);
    e.edit->setAutoSize(RichEdit::kAutoLeft);
    EXPECT_EQ(e.edit->bounds().xmax, 80);
}

TEST(TextRichEdit, TypedInputFollowsRestrictAndMaxChars)
{
    struct Case {
        const char16_t* restrict;
        int32_t maxChars;
        const char* start;
        const char16_t* typed;
        const char* result;
    } cases[] = {
        {u"A-Z", 0, "", u"aB1", "AB"},
        {u"^0-9", 0, "", u"a1b2", "ab"},
        {u"a\\-z", 0, "", u"abz-y", "az-"},
        {u"", 0, "", u"abc\n", "\r"},  // an empty restrict (version 9 on) refuses all but line ends
        {nullptr, 5, "abcd", u"xy", "abcdx"},
        {u"a-c^b", 0, "", u"abc", "ac"},
    };
    for (const Case& c : cases) {
        Field f(10);
        f.edit->setFlag(RichEdit::kMultiline, true);
        f.edit->setText(c.start, false);
        if (c.restrict)
            f.edit->setRestrict(c.restrict, false);
        f.edit->setMaxChars(c.maxChars);
        f.edit->setSelection(f.edit->length(), f.edit->length());
        for (const char16_t* p = c.typed; *p; ++p)
            f.edit->insertTypedChar(*p);
        EXPECT_EQ(f.edit->getText(), c.result) << c.start;
    }
    // Script text ignores both.
    Field f(10);
    f.edit->setRestrict(u"a", false);
    f.edit->setMaxChars(2);
    f.edit->setText("xyz", false);
    EXPECT_EQ(f.edit->getText(), "xyz");
    f.edit->appendText(u"12");
    EXPECT_EQ(f.edit->getText(), "xyz12");
    // A read-only field takes no typing.
    f.edit->setFlag(RichEdit::kReadOnly, true);
    f.edit->insertTypedChar(u'a');
    EXPECT_EQ(f.edit->getText(), "xyz12");
}

TEST(TextRichEdit, ReplaceTextKeepsTheSelectionAroundTheEdit)
{
    Field f(10);
    f.edit->setText("hello world", false);
    f.edit->setSelection(6, 11);
    f.edit->replaceText(0, 5, u"hi");
    EXPECT_EQ(f.edit->getText(), "hi world");
    EXPECT_EQ(f.edit->selectionBegin(), 3);
    EXPECT_EQ(f.edit->selectionEnd(), 8);
    f.edit->replaceSel(u"there", false);
    EXPECT_EQ(f.edit->getText(), "hi there");
    EXPECT_EQ(f.edit->selectionEnd(), 8);
}

TEST(TextRichEdit, QueriesAnswerLinesAndParagraphs)
{
    Field f(10, 40);
    f.edit->setFlag(RichEdit::kWordWrap, true);
    f.edit->setFlag(RichEdit::kMultiline, true);
    f.edit->setText("abc def\rgh", false);
    ASSERT_EQ(f.lines(), "abc |def^|gh");
    EXPECT_EQ(f.edit->getLineOffset(1), 4);
    EXPECT_EQ(f.edit->getLineLength(1), 4);
    EXPECT_EQ(f.edit->getLineIndexOfChar(5), 1);
    // Past the last character there is no character's line, but a caret's.
    EXPECT_EQ(f.edit->getLineIndexOfChar(9), 2);
    EXPECT_EQ(f.edit->getLineIndexOfChar(10), -1);
    EXPECT_EQ(f.edit->caretLine(10), 2);
    EXPECT_EQ(f.edit->caretLine(11), -1);
    EXPECT_EQ(f.edit->getLineOffset(3), -1);
    EXPECT_EQ(f.edit->getFirstCharInParagraph(5), 0);
    EXPECT_EQ(f.edit->getFirstCharInParagraph(9), 8);
    EXPECT_EQ(f.edit->getParagraphLength(2), 8);
    double box[4];
    ASSERT_TRUE(f.edit->getCharBoundaries(4, box));
    EXPECT_NEAR(box[0], 2, 1e-9);   // the gutter
    EXPECT_NEAR(box[1], 24, 1e-9);  // the gutter and one line
    EXPECT_NEAR(box[2], std::trunc(dejavuAdvance('d', 20)), 1e-9);  // d starts its line's run
    EXPECT_NEAR(box[3], 22, 1e-9);
    EXPECT_FALSE(f.edit->getCharBoundaries(11, box));
    EXPECT_EQ(f.edit->getCharIndexAtPoint(3, 25), 4);
    EXPECT_EQ(f.edit->getLineIndexAtPoint(3, 50), 2);
    EXPECT_EQ(f.edit->getCharIndexAtPoint(3, 500), -1);
}

// Where a scrolled field shows a character's box (the caret the host's
// window keeps in view): the script box moved left by the horizontal scroll
// and, before SWF 13 (whose script box already counts from the first
// visible line), up by the lines scrolled off the top.
TEST(TextRichEdit, ShownBoxesFollowTheScrollPositions)
{
    for (int version : {10, 13}) {
        SCOPED_TRACE(version);
        Field f(version, 40, 24);
        f.edit->setFlag(RichEdit::kMultiline, true);
        f.edit->setText("aaaaaaaaaaaa\rb\rc\rd", false);
        f.edit->setSelection(0, 0);
        f.edit->setScrollH(30, true);
        f.edit->setScrollV(2);
        ASSERT_EQ(f.edit->scrollV(), 2);
        ASSERT_GT(f.edit->scrollH(), 0);
        double box[4], shown[4];
        ASSERT_TRUE(f.edit->getCharBoundaries(15, box));  // c, the first line in view
        ASSERT_TRUE(f.edit->getShownCharBoundaries(15, shown));
        EXPECT_NEAR(box[0], 2, 1e-9);
        EXPECT_NEAR(shown[0], 2 - f.edit->scrollH(), 1e-9);
        const double lineHeight = f.edit->getLineMetrics(0).height;
        EXPECT_NEAR(box[1], version >= 13 ? 2 : 2 + 2 * lineHeight, 1e-9);
        EXPECT_NEAR(shown[1], 2, 1e-9);
        EXPECT_NEAR(shown[2], box[2], 1e-9);
        EXPECT_NEAR(shown[3], box[3], 1e-9);
    }
}

TEST(TextRichEdit, BreakRules)
{
    struct Case {
        char16_t prev, next;
        int language;
        bool classic, modern;
    } cases[] = {
        {u' ', u'a', 1, true, true},
        {u'a', u'-', 1, true, false},
        {u'-', u'a', 1, true, true},
        {u'a', u' ', 1, true, true},
        {u'a', u'b', 1, false, false},
        {0x4e00, 0x3001, 1, false, false},  // an ideographic comma never starts a line
        {0x0028, 0x4e00, 1, false, false},  // an opening parenthesis never ends one
        {0x4e00, 0x4e01, 1, true, true},
        {u'$', u'1', 1, false, false},      // simple pair: no break
        {0xff04, u'1', 1, false, false},    // a full-width dollar before a digit
        {u'1', 0xff05, 1, false, false},    // a digit before a full-width percent
        {0x4e00, 0x4e01, 0, false, false},  // language 0: only after spaces and hyphens
        {u'-', 0x4e01, 0, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RichEdit::canBreakLine(c.prev, c.next, c.language), c.classic) << int(c.prev) << " " << int(c.next);
        EXPECT_EQ(RichEdit::canBreakLineModern(c.prev, c.next, c.language), c.modern) << int(c.prev) << " " << int(c.next);
    }
    // From version 10 only the character before the break counts.
    Field f(10);
    f.edit->setText("a b", false);
    EXPECT_TRUE(f.edit->canBreakAfter(1));
    EXPECT_FALSE(f.edit->canBreakAfter(2));
}

TEST(TextRichEdit, HugeAndDamagedInputStaysBounded)
{
    Field f(10, 100, 100);
    f.edit->setFlag(RichEdit::kWordWrap, true);
    f.edit->setFlag(RichEdit::kMultiline, true);
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "word ";
    EXPECT_TRUE(f.edit->setText(big, false));
    EXPECT_EQ(f.edit->length(), 100000);
    EXPECT_GT(f.edit->lineCount(), 1000);
    // One huge word without break opportunities, and invalid UTF-8.
    std::string word(30000, 'W');
    word += "\xff\xfe\xc3";
    EXPECT_TRUE(f.edit->setText(word, false));
    EXPECT_EQ(f.edit->length(), 30003);
    EXPECT_GT(f.edit->lineCount(), 1000);
    // A size far beyond the font's: the metrics stay in range.
    ECharFormat huge;
    huge.reset("DejaVu Sans", -2000000, 0, 0xff000000u, 10);
    f.edit->setDefaultFormat(huge);
    f.edit->setText("abc", false);
    EXPECT_GT(f.edit->getLineMetrics(0).height, 0);
    // A missing font falls back to an installed one.
    ECharFormat missing;
    missing.reset("No Such Font Family", -240, 0, 0xff000000u, 10);
    f.edit->setDefaultFormat(missing);
    f.edit->setText("abc", false);
    EXPECT_GT(f.edit->getTextWidth(), 0);
}

TEST(TextRichEdit, EditsRelayOutLikeAFreshField)
{
    // Edits wrap only their own paragraph; the result must equal the same
    // text set afresh.
    struct Edit {
        int32_t begin, end;
        const char16_t* text;
    } edits[] = {{5, 5, u"xx yy zz "}, {0, 3, u""}, {20, 30, u"\n"}, {12, 13, u"long-word-without-spaces"},
                 {40, 41, u"a\nb\nc"}, {2, 60, u"q"}};
    Field f(10, 60);
    f.edit->setFlag(RichEdit::kWordWrap, true);
    f.edit->setFlag(RichEdit::kMultiline, true);
    f.edit->setText("abc def ghi\rjkl mno pqr stu\rvwx yz abc def ghi jkl\rmno pqr", false);
    for (const Edit& e : edits) {
        f.edit->setSelection(e.begin, e.end);
        f.edit->replaceSel(e.text, false);
        Field fresh(10, 60);
        fresh.edit->setFlag(RichEdit::kWordWrap, true);
        fresh.edit->setFlag(RichEdit::kMultiline, true);
        fresh.edit->setText(f.edit->getText(), false);
        EXPECT_EQ(f.lines(), fresh.lines()) << e.begin;
    }
}

TEST(TextRichEdit, RangeFormatsRelayOutLikeAWholeRelayout)
{
    // A range format wraps only the paragraphs it touches; the lines, their
    // formats and their metrics must be those of a whole relayout of the
    // same field. Sizes and margins change how lines wrap; ranges start and
    // end inside paragraphs, on their line ends, and span several.
    struct Step {
        int32_t begin, end;
        int size;       // px, 0: unchanged
        int leftMargin; // px, -1: unchanged
    } steps[] = {{0, 3, 30, -1},  {5, 9, 0, 15},   {11, 12, 12, -1}, {12, 30, 40, -1}, {27, 28, 0, 0},
                 {30, 80, 16, 8}, {79, 80, 0, 30}, {0, 80, 20, 0},   {44, 45, 50, -1}, {60, 61, 0, 3}};
    Field f(10, 90);
    f.edit->setFlag(RichEdit::kWordWrap, true);
    f.edit->setFlag(RichEdit::kMultiline, true);
    f.edit->setText("abc def ghi\rjkl mno pqr stu\rvwx yz abc def ghi jkl\rmno pqr\r\rst uvw xyz abc def", false);
    auto snapshot = [](RichEdit& e) {
        std::vector<std::string> out;
        for (int i = 0; i < e.lineCount(); ++i) {
            std::string line;
            for (const coreplayer::EChar& ch : e.line(i).chars)
                line += std::to_string(ch.code) + "/" + std::to_string(ch.charFormat) + "/" + std::to_string(ch.paraFormat) + " ";
            LineMetrics m = e.getLineMetrics(i);
            line += "m" + std::to_string(m.ascent) + "," + std::to_string(m.descent) + "," + std::to_string(m.leading) +
                    "," + std::to_string(m.height) + " x" + std::to_string(e.lineStartX(i));
            out.push_back(line);
        }
        out.push_back("w" + std::to_string(e.getTextWidth()) + " h" + std::to_string(e.getTextHeight()) + " s" +
                      std::to_string(e.getMaxScrollV()));
        return out;
    };
    for (const Step& st : steps) {
        f.edit->setRangeFormat(
            st.begin, st.end,
            [&](ECharFormat& c) {
                if (st.size)
                    c.size = -st.size * 20;
                c.invalidateMetrics();
            },
            [&](EParaFormat& p) {
                if (st.leftMargin >= 0)
                    p.leftMargin = st.leftMargin * 20;
            });
        std::vector<std::string> ranged = snapshot(*f.edit);
        f.edit->deviceChanged(); // every cache dropped, every line wrapped again
        EXPECT_EQ(ranged, snapshot(*f.edit)) << st.begin << ".." << st.end;
    }
    EXPECT_GT(f.edit->lineCount(), 8);
}

TEST(TextRichEdit, EditingKeysMoveTheCaretAndDelete)
{
    Field f(10, 40);
    f.edit->setFlag(RichEdit::kWordWrap, true);
    f.edit->setFlag(RichEdit::kMultiline, true);
    f.edit->setText("abc def\rgh", false);
    ASSERT_EQ(f.lines(), "abc |def^|gh");
    struct Step {
        RichEdit::EditCommand command;
        bool extend;
        int32_t begin, end;  // the selection after it
        const char* text;
    } steps[] = {
        {RichEdit::kCmdEnd, false, 3, 3, "abc def\rgh"},      // a wrapped line's end stays before its space
        {RichEdit::kCmdDown, false, 7, 7, "abc def\rgh"},     // the same x on the next line, before its line end
        {RichEdit::kCmdLeft, true, 7, 6, "abc def\rgh"},
        {RichEdit::kCmdBackspace, false, 6, 6, "abc de\rgh"},
        {RichEdit::kCmdBackspace, false, 5, 5, "abc d\rgh"},
        {RichEdit::kCmdDelete, false, 5, 5, "abc dgh"},        // the line end goes, the paragraphs join
        {RichEdit::kCmdHome, false, 4, 4, "abc dgh"},
        {RichEdit::kCmdEnter, false, 5, 5, "abc \rdgh"},
        {RichEdit::kCmdSelectAll, false, 0, 8, "abc \rdgh"},
        {RichEdit::kCmdRight, false, 8, 8, "abc \rdgh"},
        {RichEdit::kCmdHome, false, 5, 5, "abc \rdgh"},
        {RichEdit::kCmdUp, false, 0, 0, "abc \rdgh"},
    };
    f.edit->setSelection(0, 0);
    for (const Step& s : steps) {
        EXPECT_TRUE(f.edit->editCommand(s.command, s.extend)) << int(s.command);
        EXPECT_EQ(f.edit->selectionBegin(), s.begin) << int(s.command);
        EXPECT_EQ(f.edit->selectionEnd(), s.end) << int(s.command);
        EXPECT_EQ(f.edit->getText(), s.text) << int(s.command);
    }
    // A read-only field takes the keys but changes nothing; a single-line
    // field leaves enter alone.
    f.edit->setFlag(RichEdit::kReadOnly, true);
    EXPECT_TRUE(f.edit->editCommand(RichEdit::kCmdBackspace, false));
    EXPECT_EQ(f.edit->getText(), "abc \rdgh");
    Field single(10);
    EXPECT_FALSE(single.edit->editCommand(RichEdit::kCmdEnter, false));
}

TEST(TextRichEdit, GenericFontNames)
{
    // Without regard to ASCII case; the Japanese generic names as written,
    // mincho without its underscore (with it, the name stays as it is).
    const struct {
        const char* given;
        const char* device;
        const char* engine;
    } cases[] = {
        {"_sans", "Helvetica", "Arial"},
        {"_SANS", "Helvetica", "Arial"},
        {"_Serif", "Times New Roman", "Times New Roman"},
        {"_typewriter", "Courier New", "Courier New"},
        {"_\u30B4\u30B7\u30C3\u30AF", "Hiragino Kaku Gothic ProN", "Hiragino Kaku Gothic ProN"},
        {"_\u7B49\u5E45", "Hiragino Kaku Gothic ProN", "Hiragino Kaku Gothic ProN"},
        {"\u660E\u671D", "Heiti J", "Heiti J"},
        {"_\u660E\u671D", "_\u660E\u671D", "_\u660E\u671D"},
        {"_sans,Courier New", "_sans,Courier New", "_sans,Courier New"},
        {"Verdana", "Verdana", "Verdana"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapGenericFontName(c.given), c.device) << c.given;
        EXPECT_EQ(mapEngineFontName(c.given), c.engine) << c.given;
    }
}

TEST(TextRichEdit, DeviceTextSpacesLettersFromSwf8)
{
    // Letter spacing of 2 pixels after every character of "abc" in device
    // text: SWF 8 fields take it, SWF 7 fields do not.
    for (int version : {7, 8}) {
        Field f(version, 200);
        ECharFormat format;
        format.reset("DejaVu Sans", -20 * 20, 0, 0xff000000u, version);
        format.letterSpacing = 40;
        f.edit->setDefaultFormat(format);
        f.edit->setText("abc", false);
        const double spacing = version >= 8 ? 2 : 0;
        EXPECT_NEAR(f.edit->getCharX(0, 2, nullptr, true) - f.edit->getCharX(0, 0, nullptr, true),
                    std::trunc(dejavuWidth("ab", 20) + 2 * spacing), 1e-6)
            << version;
    }
}

TEST(TextRichEdit, DeviceFontsComeInWholePixelSizes)
{
    // 12 pixels drawn at 1.125 times: 13.5 pixels, rounded to 14 from SWF 8
    // on and truncated to 13 before.
    for (int version : {7, 8}) {
        Field f(version, 200, 100, 12);
        f.edit->setDeviceScale(0.05 * 1.125);
        f.edit->setText("iiiiiiii", false);
        const double px = version >= 8 ? 14 : 13;
        EXPECT_NEAR(f.edit->getCharX(0, 7, nullptr, true) - f.edit->getCharX(0, 0, nullptr, true),
                    std::trunc(7 * dejavuAdvance('i', px)), 1e-6)
            << version;
    }
}
