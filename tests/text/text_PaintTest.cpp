// Text field drawing against FreeType drawing the same glyphs itself from
// the font file, at pen positions worked out from the font's advance table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <cstdlib>
#include <vector>

#include "tests/text/text_fixture.h"
#include "text/TextPainter.h"

using namespace coreplayer;
using namespace texttest;

namespace {

struct Buffer {
    std::vector<uint32_t> pixels;
    SurfacePixels view;
    Buffer(int w, int h) : pixels(size_t(w) * h, 0)
    {
        view.pixels = pixels.data();
        view.width = w;
        view.height = h;
        view.rowBytes = w * 4;
    }
};

// The reference: FreeType's own rendering of each glyph, placed by hand.
void reference(const std::string& text, double px, double x, double baseline, bool aa, Buffer& out)
{
    ASSERT_TRUE(freetypeDejaVuRun(text, px, x, baseline, aa, [&](int X, int Y, unsigned v) {
        if (X < 0 || Y < 0 || X >= out.view.width || Y >= out.view.height)
            return;
        unsigned& dst = reinterpret_cast<unsigned&>(out.pixels[size_t(Y) * out.view.width + X]);
        dst = std::min(255u, (dst >> 24) + v) << 24;
    }));
}

}  // namespace

TEST(TextPaint, DeviceTextMatchesFreeTypeReference)
{
    struct Case {
        int sizePx;
        double scale;  // drawing scale over the field's own pixels
        bool antialias;
    } cases[] = {{12, 1, true}, {20, 1, true}, {20, 1, false}, {33, 1, true}, {12, 2.5, true}, {16, 0.5, false}};
    for (const Case& c : cases) {
        Field f(10, 300, 60, c.sizePx);
        f.edit->setDeviceScale(0.05 * c.scale);
        f.edit->setText("abcdefghi", false);
        int w = int(std::ceil((300 + 4) * c.scale)), h = int(std::ceil((60 + 4) * c.scale));
        Buffer painted(w, h), expected(w, h);
        TextPaintOptions o;
        o.antialias = c.antialias;
        paintRichEdit(*f.edit, f.device, painted.view, o);
        // The pen starts at the 2-pixel gutter; the baseline is the truncated ascent below it.
        double px = c.sizePx * c.scale;
        double gutter = std::lround(40 * 0.05 * c.scale);
        double ascent = std::trunc(1901 * px / 2048);
        reference("abcdefghi", px, gutter, gutter + ascent, c.antialias, expected);
        // Coverage (black text: alpha) within one step, and nearly everywhere exact.
        int differing = 0, inked = 0;
        for (size_t i = 0; i < painted.pixels.size(); ++i) {
            int a = int(painted.pixels[i] >> 24), e = int(expected.pixels[i] >> 24);
            if (e)
                ++inked;
            if (std::abs(a - e) > 2)
                ++differing;
            ASSERT_EQ(painted.pixels[i] & 0xffffff, 0u);
        }
        EXPECT_GT(inked, 20) << c.sizePx;
        // Drawn again from the glyph cache: the same pixels.
        Buffer again(w, h);
        paintRichEdit(*f.edit, f.device, again.view, o);
        EXPECT_EQ(again.pixels, painted.pixels);
        EXPECT_LE(differing, inked / 50) << c.sizePx << " " << c.scale << " " << c.antialias;
    }
}

TEST(TextPaint, ColourBackgroundBorderAndScrolling)
{
    Field f(10, 100, 30, 20);
    f.edit->setFlag(RichEdit::kBackground, true);
    f.edit->setFlag(RichEdit::kBorder, true);
    f.edit->setBackgroundColor(0xff0000ffu);
    f.edit->setBorderColor(0xffff0000u);
    f.edit->currentFormat().color = 0xff00ff00u;
    f.edit->setFlag(RichEdit::kMultiline, true);
    f.edit->setText("W\rW\rW", false);
    Buffer b(104, 34);
    paintRichEdit(*f.edit, f.device, b.view, TextPaintOptions{});
    EXPECT_EQ(b.pixels[0], 0xffff0000u);              // border
    EXPECT_EQ(b.pixels[size_t(33) * 104 + 50], 0xffff0000u);
    EXPECT_EQ(b.pixels[size_t(30) * 104 + 90], 0xff0000ffu);  // background
    // Green ink on the first line, in the area.
    bool green = false;
    for (int y = 2; y < 24; ++y)
        for (int x = 2; x < 30; ++x)
            green |= b.pixels[size_t(y) * 104 + x] == 0xff00ff00u;
    EXPECT_TRUE(green);
    // Scrolled down a line, the first line's place holds the second: same picture rows.
    Buffer scrolled(104, 34);
    f.edit->setScrollV(1);
    paintRichEdit(*f.edit, f.device, scrolled.view, TextPaintOptions{});
    for (int y = 2; y < 20; ++y)
        for (int x = 2; x < 30; ++x)
            ASSERT_EQ(scrolled.pixels[size_t(y) * 104 + x], b.pixels[size_t(y) * 104 + x]);
}

TEST(TextPaint, PasswordFieldsDrawStars)
{
    Field a(10, 100, 30, 20), b(10, 100, 30, 20);
    a.edit->setFlag(RichEdit::kPassword, true);
    a.edit->setText("abc", false);
    b.edit->setText("***", false);
    Buffer pa(104, 34), pb(104, 34);
    paintRichEdit(*a.edit, a.device, pa.view, TextPaintOptions{});
    paintRichEdit(*b.edit, b.device, pb.view, TextPaintOptions{});
    EXPECT_EQ(pa.pixels, pb.pixels);
    EXPECT_EQ(a.edit->getText(), "abc");
}

namespace {

// Records what a drawer is handed: each glyph with its pen, and for a
// drawer that takes runs, where each run ends.
class RecordingDrawer : public GlyphDrawer {
public:
    explicit RecordingDrawer(DeviceFontDevice& device, bool runs) : device_(device), runs_(runs) {}
    struct Glyph {
        char32_t code;
        double x, y;
        uint32_t argb;
    };
    void select(const ECharFormat& f) override
    {
        ++selects;
        device_.selectFormat(f, 10, 0.05);
    }
    void draw(char32_t code, double x, double y, uint32_t argb, bool, const SurfacePixels&, const SRECT&) override
    {
        glyphs.push_back(Glyph{code, x, y, argb});
    }
    bool takesRuns() const override { return runs_; }
    void drawRun(const GlyphRun& run, const SurfacePixels& t, const SRECT& clip) override
    {
        GlyphDrawer::drawRun(run, t, clip);
        runEnds.push_back(glyphs.size());
    }
    std::vector<Glyph> glyphs;
    std::vector<size_t> runEnds;
    int selects = 0;

private:
    DeviceFontDevice& device_;
    bool runs_;
};

}  // namespace

TEST(TextPaint, RunsGroupALinesGlyphsOfOneFormatAndColour)
{
    // Each case: text, a range made red, a selection shown, and the runs'
    // lengths expected (line ends, format and colour changes end a run).
    struct Case {
        const char* text;
        int32_t redBegin, redEnd;
        int32_t selBegin, selEnd;
        std::vector<size_t> runs;
    } cases[] = {
        {"plain text", 0, 0, 0, 0, {10}},
        {"one red word", 4, 7, 0, 0, {4, 3, 5}},
        {"sel in it", 0, 0, 2, 5, {2, 3, 4}},
        {"ab\rcd\ref", 0, 0, 0, 0, {2, 2, 2}},
        {"red sel", 0, 5, 2, 7, {2, 3, 2}},
        {"tab\tin a run", 0, 0, 0, 0, {11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto paint = [&c](bool runs, RecordingDrawer*& out, Field& f) {
            f.edit->setText(c.text, false);
            if (c.redEnd > c.redBegin)
                f.edit->setRangeFormat(c.redBegin, c.redEnd, [](ECharFormat& cf) { cf.color = 0xffc02020u; }, [](EParaFormat&) {});
            f.edit->setSelection(c.selBegin, c.selEnd);
            Buffer b(320, 120);
            TextPaintOptions o;
            o.showSelection = c.selEnd > c.selBegin;
            out = new RecordingDrawer(f.device, runs);
            paintRichEdit(*f.edit, *out, b.view, o);
        };
        Field plainField(10, 300, 100, 16), runField(10, 300, 100, 16);
        RecordingDrawer *plain = nullptr, *runs = nullptr;
        paint(false, plain, plainField);
        paint(true, runs, runField);
        std::unique_ptr<RecordingDrawer> keepPlain(plain), keepRuns(runs);
        // The same glyphs at the same pens in the same colours either way.
        ASSERT_EQ(runs->glyphs.size(), plain->glyphs.size());
        for (size_t i = 0; i < plain->glyphs.size(); ++i) {
            EXPECT_EQ(runs->glyphs[i].code, plain->glyphs[i].code);
            EXPECT_DOUBLE_EQ(runs->glyphs[i].x, plain->glyphs[i].x);
            EXPECT_DOUBLE_EQ(runs->glyphs[i].y, plain->glyphs[i].y);
            EXPECT_EQ(runs->glyphs[i].argb, plain->glyphs[i].argb);
        }
        std::vector<size_t> lengths;
        for (size_t i = 0; i < runs->runEnds.size(); ++i)
            lengths.push_back(runs->runEnds[i] - (i ? runs->runEnds[i - 1] : 0));
        EXPECT_EQ(lengths, c.runs);
        // A format is selected once for each change, not for every glyph.
        EXPECT_LT(runs->selects, plain->selects);
    }
}
