// HTML import and export of the text field model: markup cases with the
// text, the export and the formats they leave.
#include <gtest/gtest.h>

#include "tests/text/text_fixture.h"
#include "text/TextStyleSheet.h"

using namespace coreplayer;
using namespace texttest;

namespace {

const char* kFont = "<FONT FACE=\"DejaVu Sans\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">";

std::string p(const std::string& inner) { return "<P ALIGN=\"LEFT\">" + std::string(kFont) + inner + "</FONT></P>"; }

// A paragraph whose first run has other attributes: its FONT carries all five.
std::string pf(const std::string& face, int size, const std::string& color, const std::string& spacing, int kerning,
               const std::string& inner)
{
    return "<P ALIGN=\"LEFT\"><FONT FACE=\"" + face + "\" SIZE=\"" + std::to_string(size) + "\" COLOR=\"" + color +
           "\" LETTERSPACING=\"" + spacing + "\" KERNING=\"" + std::to_string(kerning) + "\">" + inner + "</FONT></P>";
}

struct HtmlField : Field {
    explicit HtmlField(int version = 10, bool multiline = true) : Field(version, 400, 100, 12)
    {
        edit->setFlag(RichEdit::kHtml, true);
        edit->setFlag(RichEdit::kMultiline, multiline);
    }
};

}  // namespace

TEST(TextHtml, ImportAndExportRoundTrips)
{
    struct Case {
        int version;
        bool multiline;
        const char* html;
        const char* text;  // the text getter (paragraph ends as "\r")
        std::string exported;
    } cases[] = {
        {10, true, "ab", "ab", p("ab")},
        {10, true, "<b>x</b>y", "xy", p("<B>x</B>y")},
        {10, true, "<i>a<u>b</u></i>", "ab", p("<I>a</I><I><U>b</U></I>")},
        {10, true, "a&amp;b&lt;c&gt;&quot;&apos;", "a&b<c>\"'", p("a&amp;b&lt;c&gt;&quot;&apos;")},
        {10, true, "a&nbsp;b", "a\xc2\xa0" "b", p("a\xc2\xa0" "b")},
        // An inner colour change opens a second FONT, closed when the outer format returns.
        {10, true, "a<font color=\"#ff0000\">b</font>a", "aba",
         p("a<FONT COLOR=\"#FF0000\">b</FONT>a")},
        {10, true, "<p>a</p><p>b</p>", "a\rb\r", p("a") + p("b")},
        // A single-line field of version 9 on joins the paragraphs.
        {10, false, "<p>a</p><p>b</p>", "ab", p("ab")},
        // sbr breaks the line even in a single-line field; its CR is not text.
        {10, false, "a<sbr>b", "ab", p("a") + p("b")},
        // br breaks only in multiline fields from version 7 on.
        {10, false, "a<br>b", "ab", p("ab")},
        {10, true, "a<br>b", "a\rb", p("a") + p("b")},
        {10, true, "<p align=\"right\">r</p>", "r\r", "<P ALIGN=\"RIGHT\">" + std::string(kFont) + "r</FONT></P>"},
        {10, true, "<p align=\"sideways\">r</p>", "r\r", p("r")},
        {10, true, "<a href=\"http://x/\" target=\"_blank\">l</a>", "l",
         p("<A HREF=\"http://x/\" TARGET=\"_blank\">l</A>")},
        {10, true, "<li>x</li>", "x\r", "<LI>" + std::string(kFont) + "x</FONT></LI>"},
        {10, true, "<textformat leftmargin=\"5\" indent=\"-2\" tabstops=\"10,20\">x</textformat>", "x",
         "<TEXTFORMAT LEFTMARGIN=\"5\" INDENT=\"-2\" TABSTOPS=\"10,20\">" + p("x") + "</TEXTFORMAT>"},
        {10, true, "a<tab/>b", "a\tb", p("a\tb")},
        // Font sizes: relative, capped at 127 points, at least 1 point.
        {10, true, "<font size=\"+2\">x</font>", "x", pf("DejaVu Sans", 14, "#000000", "0", 0, "x")},
        {10, true, "a<font size=\"+2\">x</font>", "ax", p("a<FONT SIZE=\"14\">x</FONT>")},
        {10, true, "<font size=\"200\">x</font>", "x", pf("DejaVu Sans", 127, "#000000", "0", 0, "x")},
        {10, true, "<font size=\"0\">x</font>", "x", pf("DejaVu Sans", 1, "#000000", "0", 0, "x")},
        {10, true, "<font size=\"big\">x</font>", "x", p("x")},
        {10, true, "<font letterspacing=\"1.5\" kerning=\"1\">x</font>", "x", pf("DejaVu Sans", 12, "#000000", "1.5", 1, "x")},
        {10, true, "<font face=\"DejaVu Serif\">x</font>", "x", pf("DejaVu Serif", 12, "#000000", "0", 0, "x")},
        // A closing b under an open i does not match: both stay in effect.
        {10, true, "<b>a<i>b</b>c", "abc", p("<B>a</B><B><I>bc</I></B>")},
        // Unknown tags without a style have no effect.
        {10, true, "<blink>x</blink>", "x", p("x")},
        // Images keep their normalised tag on the placeholder.
        {10, true, "<img src=\"a.png\" width=\"10\" align=\"right\">", " ",
         pf("DejaVu Sans", 2, "#000000", "0", 0, "<IMG SRC=\"a.png\" WIDTH=\"10\" ALIGN=\"right\"> ")},
        // Malformed markup keeps what was read before the fault.
        {10, true, "x<font color=red>y", "x", p("x")},
        {10, true, "<b>x", "x", p("<B>x</B>")},
        // A character beyond the basic plane is one four-byte sequence.
        {10, true, "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", p("\xf0\x9f\x98\x80")},
    };
    for (const Case& c : cases) {
        HtmlField f(c.version, c.multiline);
        EXPECT_TRUE(f.edit->setText(c.html, true)) << c.html;
        EXPECT_EQ(f.edit->getText(), c.text) << c.html;
        EXPECT_EQ(f.edit->getHtmlText(), c.exported) << c.html;
        // Reading the export back gives the same export (not for images,
        // whose tag comes back with its placeholder and gains another, nor
        // for a forced break, whose two paragraphs a single-line field joins).
        std::string html = c.html;
        if (html.find("img") != std::string::npos || html.find("sbr") != std::string::npos)
            continue;
        HtmlField g(c.version, c.multiline);
        g.edit->setText(f.edit->getHtmlText(), true);
        EXPECT_EQ(g.edit->getHtmlText(), c.exported) << "again: " << c.html;
    }
}

TEST(TextHtml, ImagesAreDroppedWhereTheFieldRefusesThem)
{
    HtmlField f(10, true);
    f.edit->setImagesAllowed(false);
    EXPECT_TRUE(f.edit->setText("a<img src=\"a.png\" id=\"i\">b", true));
    EXPECT_EQ(f.edit->getText(), "ab");
    EXPECT_EQ(f.edit->getHtmlText().find("IMG"), std::string::npos);
}

TEST(TextHtml, ImagesAreKeptOnlyWhereTheOwnerMakesTheirObjects)
{
    // A field whose owner makes no image objects keeps the tag as its
    // placeholder only: no room is taken beside the text.
    HtmlField plain(10, true);
    EXPECT_TRUE(plain.edit->setText("<img src=\"a.png\" width=\"30\" height=\"20\">b", true));
    EXPECT_EQ(plain.edit->getText(), " b");
    EXPECT_TRUE(plain.edit->images().empty());
    EXPECT_NE(plain.edit->getHtmlText().find("<IMG SRC=\"a.png\" WIDTH=\"30\" HEIGHT=\"20\">"), std::string::npos);
    EXPECT_EQ(plain.edit->line(0).imageLeft, 0);

    HtmlField f(10, true);
    f.edit->setImageObjects(true);
    EXPECT_TRUE(f.edit->setText("<img src=\"a.png\" width=\"30\" height=\"20\" hspace=\"0\">b", true));
    ASSERT_EQ(f.edit->images().size(), 1u);
    EXPECT_TRUE(f.edit->images()[0].isFile);
    EXPECT_TRUE(f.edit->images()[0].sizeGiven);
    EXPECT_EQ(f.edit->line(0).imageLeft, 30);
}

TEST(TextHtml, ManyImagesStackAndGoWithTheirPlaceholders)
{
    // Right-aligned images of one paragraph stack under each other, each
    // box 10 pixels high; deleting the first half of the placeholders
    // removes those images and the rest move up.
    HtmlField f(10, true);
    f.edit->setFlag(RichEdit::kWordWrap, true);
    f.edit->setImageObjects(true);
    const int n = 3000;
    std::string html;
    for (int i = 0; i < n; ++i)
        html += "<img src=\"Sym\" width=\"10\" height=\"6\" align=\"right\" hspace=\"1\" vspace=\"2\">";
    html += "text";
    EXPECT_TRUE(f.edit->setText(html, true));
    ASSERT_EQ(f.edit->images().size(), size_t(n));
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(f.edit->images()[size_t(i)].placed) << i;
        ASSERT_EQ(f.edit->images()[size_t(i)].y, 10 * i) << i;
    }
    EXPECT_EQ(f.edit->line(0).imageRight, 12);
    f.edit->deleteRange(0, n / 2);
    f.edit->relayout(0, 0);
    ASSERT_EQ(f.edit->images().size(), size_t(n / 2));
    EXPECT_EQ(f.edit->images()[0].anchor, 0);
    EXPECT_EQ(f.edit->images().back().anchor, n / 2 - 1);
    EXPECT_EQ(f.edit->images().back().y, 10 * (n / 2 - 1));
}

TEST(TextHtml, SettingTheSameHtmlTwiceChangesNothing)
{
    HtmlField f;
    EXPECT_TRUE(f.edit->setText("<b>x</b>", true));
    std::string html = f.edit->getHtmlText();
    EXPECT_FALSE(f.edit->setText(html, true));
    EXPECT_TRUE(f.edit->setText("<b>y</b>", true));
}

TEST(TextHtml, PlainFieldsReturnTheText)
{
    Field f(10);
    f.edit->setFlag(RichEdit::kMultiline, true);
    f.edit->setText("a\nb", false);
    EXPECT_EQ(f.edit->getText(), "a\rb");
    EXPECT_EQ(f.edit->getHtmlText(), "a\rb");
    EXPECT_EQ(f.edit->getTextRange(0, 3, "\n"), "a\nb");
}

TEST(TextHtml, ExportBelowVersion6UsesParagraphsAndBytes)
{
    HtmlField f(5);
    f.edit->setText("<li>\xe9</li>", true);
    // No LI below version 6, and the text is one byte per character.
    EXPECT_EQ(f.edit->getHtmlText(),
              "<P ALIGN=\"LEFT\"><FONT FACE=\"DejaVu Sans\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
              "KERNING=\"0\">\xe9</FONT></P>");
}

TEST(TextHtml, StyleSheetsStyleTagsAndClasses)
{
    auto sheet = std::make_shared<TextStyleSheet>();
    ASSERT_TRUE(sheet->parseCSS("p { color: #00ff00; font-size: 20 }\n.hot, h1 { font-weight: bold; display: inline }"
                                " .gone { display: none }"));
    HtmlField f;
    f.edit->setStyleSheet(sheet);
    f.edit->setText("<p>a<span class=\"hot\">b</span></p><h1>c</h1><span class='gone'>hidden</span>d", true);
    EXPECT_EQ(f.edit->getText(), "ab\rcd");
    // With a style sheet the source is handed back unchanged, and no typing reaches the field.
    EXPECT_EQ(f.edit->getHtmlText(), "<p>a<span class=\"hot\">b</span></p><h1>c</h1><span class='gone'>hidden</span>d");
    EXPECT_TRUE(f.edit->isTextEditBlocked());
    const ECharFormat* first = f.edit->getCharFormat(f.edit->line(0).chars[0].charFormat);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->color, 0xff00ff00u);
    EXPECT_EQ(first->size, -400);
    const ECharFormat* hot = f.edit->getCharFormat(f.edit->line(0).chars[1].charFormat);
    EXPECT_TRUE(hot->flags & ECharFormat::kBold);
    EXPECT_FALSE(sheet->parseCSS("p { color: red"));
}

TEST(TextHtml, FormatTablesShareEqualFormats)
{
    HtmlField f;
    f.edit->setText("<b>a</b>b<b>c</b>d", true);
    const ELine& l = f.edit->line(0);
    EXPECT_EQ(l.chars[0].charFormat, l.chars[2].charFormat);
    EXPECT_EQ(l.chars[1].charFormat, l.chars[3].charFormat);
    EXPECT_NE(l.chars[0].charFormat, l.chars[1].charFormat);
    EXPECT_EQ(f.edit->getCharFormat(-1), nullptr);
    EXPECT_EQ(f.edit->getCharFormat(100), nullptr);
}

TEST(TextHtml, FormatRecordsKeepTheirLimits)
{
    ECharFormat f;
    f.setTarget(std::string(40, 't'));
    EXPECT_EQ(f.target.size(), 31u);
    f.setUrl(std::string(200, 'u'), false);
    EXPECT_EQ(f.url.size(), 128u);
    f.setUrl(std::string(200, 'u'), true);
    EXPECT_EQ(f.url.size(), 200u);
    // A name stored for version 5 is not seen by later readers.
    f.setFontName("Old", 5);
    EXPECT_EQ(f.font.nameFor(5), "Old");
    EXPECT_EQ(f.font.nameFor(6), "");
    ECharFormat g = f;
    g.flags |= ECharFormat::kMetricsValid;
    EXPECT_TRUE(f.equals(g));
    g.url = "x";
    EXPECT_FALSE(f.equals(g));
    EXPECT_TRUE(f.equalsForRendering(g));
    EParaFormat p;
    p.parseTabStops("10,,20x");
    ASSERT_EQ(p.tabStops.size(), 3u);
    EXPECT_EQ(p.formatTabStops(), "10,0,20");
}

TEST(TextHtml, HostileMarkupStaysBounded)
{
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<font color=\"#" + std::to_string(100000 + i) + "\"><b>x";
    HtmlField f;
    f.edit->setFlag(RichEdit::kWordWrap, true);
    EXPECT_TRUE(f.edit->setText(deep, true));
    EXPECT_EQ(f.edit->length(), 20000);
    std::string junk;
    for (int i = 0; i < 5000; ++i)
        junk += "<p align='x'><li><textformat tabstops='1,2,,99999999999999'><img src='a'></p></li>&#xffff;&";
    EXPECT_TRUE(f.edit->setText(junk, true));
    EXPECT_GT(f.edit->length(), 0);
    std::string html = f.edit->getHtmlText();
    EXPECT_FALSE(html.empty());
}
