// Setting and laying out a 100 KB text field (plain and HTML), and drawing a
// screen of text per frame, with DejaVu Sans as the device font.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <memory>

#include "text/DeviceFonts.h"
#include "text/DistanceField.h"
#include "text/RichEdit.h"
#include "text/Saffron.h"
#include "text/SaffronRenderer.h"
#include "text/TextPainter.h"

namespace {

using namespace coreplayer;

// Fills a RichEdit with about 100 KB of text and times setting it, typing into it and painting one
// screen of it. words() makes the plain text and makeField() gives the field its format, wrapping
// and size before any text goes in. paintRichEdit then draws into a pixel array through a glyph
// drawer: either the font device itself or DistanceFieldDrawer, which takes outlines from the
// device's current face and hands them to Saffron. The two distance-field runs differ in whether
// the Saffron object, with its caches, lives across frames or is made anew for each.
std::string words(size_t bytes)
{
    static const char* const list[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
    std::string out;
    // The size is tested before a word is added, so the text can run past the request by up to 11
    // bytes: the longest word and its separator are 12.
    for (size_t i = 0; out.size() < bytes; ++i) {
        out += list[i % 8];
        // A paragraph ends after every 23rd word. As 23 is not a multiple of 8, the next paragraph
        // starts on another word: the second one with list[7].
        out += (i % 23 == 22) ? "\r" : " ";
    }
    return out;
}

void makeField(RichEdit& e, double widthPx, double heightPx)
{
    ECharFormat f;
    f.reset("DejaVu Sans", -240, 0, 0xff000000u, 10);
    e.setDefaultFormat(f);
    e.setFlag(RichEdit::kMultiline, true);
    e.setFlag(RichEdit::kWordWrap, true);
    // Bounds are in twips, 20 to a pixel, with the width second and the height fourth: 400 by 300
    // pixels gives {0, 8000, 0, 6000}.
    e.setBounds(SRECT{0, int32_t(widthPx * 20), 0, int32_t(heightPx * 20)});
}

void BM_SetText100K(benchmark::State& state)
{
    DeviceFontDevice device;
    std::string text = words(100 * 1024);
    for (auto _ : state) {
        // A new field per iteration means no pass starts with text from the last; building it is
        // part of the time.
        RichEdit e(device, 10);
        makeField(e, 400, 300);
        e.setText(text, false);
        benchmark::DoNotOptimize(e.lineCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SetText100K)->Unit(benchmark::kMillisecond);

void BM_SetHtml100K(benchmark::State& state)
{
    DeviceFontDevice device;
    std::string text;
    // Each piece is 81 bytes, so 1,265 of them make 102,465 bytes. The reported byte rate counts
    // the markup too.
    while (text.size() < 100 * 1024)
        text += "<p>lorem <b>ipsum</b> <font color=\"#ff0000\">dolor</font> sit amet consectetur</p>";
    for (auto _ : state) {
        RichEdit e(device, 10);
        makeField(e, 400, 300);
        e.setFlag(RichEdit::kHtml, true);
        e.setText(text, true);
        benchmark::DoNotOptimize(e.lineCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SetHtml100K)->Unit(benchmark::kMillisecond);

void BM_TypeInto100K(benchmark::State& state)
{
    DeviceFontDevice device;
    RichEdit e(device, 10);
    makeField(e, 400, 300);
    e.setText(words(100 * 1024), false);
    for (auto _ : state) {
        // The caret goes back to the same place for each character. The text is not reset, so the
        // field grows by one character per iteration.
        e.setSelection(50000, 50000);
        e.insertTypedChar(u'x');
    }
}
BENCHMARK(BM_TypeInto100K)->Unit(benchmark::kMicrosecond);

void BM_DrawScreenOfText(benchmark::State& state)
{
    DeviceFontDevice device;
    RichEdit e(device, 10);
    makeField(e, 1024, 768);
    e.setText(words(100 * 1024), false);
    std::vector<uint32_t> pixels(1024 * 768);
    SurfacePixels target{pixels.data(), 1024, 768, 1024 * 4};
    for (auto _ : state) {
        // Each frame starts from cleared pixels, so text is not blended over the last frame; the
        // clearing is timed as well.
        std::fill(pixels.begin(), pixels.end(), 0u);
        paintRichEdit(e, device, target, TextPaintOptions{});
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_DrawScreenOfText)->Unit(benchmark::kMillisecond);

// The device font's outlines as distance-field glyphs: the same layout as
// above, each glyph drawn through the CSM row, the glyph caches and the
// distance-field rasteriser.
class DistanceFieldDrawer : public GlyphDrawer {
public:
    // Only references are kept, so the device and the Saffron object must outlive the drawer.
    DistanceFieldDrawer(DeviceFontDevice& device, Saffron& saffron, double pixelsPerTwip)
        : device_(device), saffron_(saffron), scale_(pixelsPerTwip)
    {
    }
    // Must come before draw(), which reads the pixel size and the face from the device's current
    // selection.
    void select(const ECharFormat& f) override { device_.selectFormat(f, 10, scale_); }
    void draw(char32_t code, double x, double y, uint32_t argb, bool, const SurfacePixels& t, const SRECT& clip) override
    {
        SaffronGlyph g;
        // One key is enough because makeField() gives the whole field a single font.
        g.fontKey = 1;
        // The code is cut to 16 bits, which loses nothing for the ASCII text drawn here.
        g.charCode = uint16_t(code);
        g.x = float(x);
        g.y = float(y);
        g.heightTwips = float(device_.pixelSize() * 20);
        g.row = chooseCSMRow(saffron_, saffron_.builtinTables().find("default", 0), nullptr, TextRenderSettings{},
                             float(device_.pixelSize()), argb);
        FT_Face face = device_.currentFace();
        // The outline is passed as a callback, so it is built only when drawSaffronGlyph calls for
        // it. The face is captured by value, as selected at this moment.
        drawSaffronGlyph(saffron_, g, [face, code](GlyphOutline& out) { return outlineOf(face, code, out); }, argb, t,
                         clip);
    }

    // FreeType's outline in a 1024-unit em, y down.
    static bool outlineOf(FT_Face face, char32_t code, GlyphOutline& out)
    {
        if (!face || FT_Load_Char(face, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;
        // The callbacks share this through the user pointer. With a 2,048-unit em k is 0.5, so a
        // point 1,000 units above the baseline gets y = -500.
        struct Ctx {
            GlyphOutline& out;
            float k;
        } ctx{out, 1024.0f / float(face->units_per_EM)};
        // Clears whatever the caller's outline held, since the callbacks only append.
        out = GlyphOutline{};
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* u) {
            auto* c = static_cast<Ctx*>(u);
            c->out.segments.push_back({kGlyphMoveTo, float(to->x) * c->k, -float(to->y) * c->k, 0, 0});
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* u) {
            auto* c = static_cast<Ctx*>(u);
            c->out.segments.push_back({kGlyphLineTo, float(to->x) * c->k, -float(to->y) * c->k, 0, 0});
            return 0;
        };
        // FreeType passes the control point first, but the segment stores the end point first and
        // the control point after it.
        funcs.conic_to = [](const FT_Vector* ctrl, const FT_Vector* to, void* u) {
            auto* c = static_cast<Ctx*>(u);
            c->out.segments.push_back({kGlyphCurveTo, float(to->x) * c->k, -float(to->y) * c->k, float(ctrl->x) * c->k,
                                       -float(ctrl->y) * c->k});
            return 0;
        };
        // A cubic becomes a straight line to its end point. TrueType outlines hold only quadratic
        // curves, so they do not come through here.
        funcs.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* u) {
            auto* c = static_cast<Ctx*>(u);
            c->out.segments.push_back({kGlyphLineTo, float(to->x) * c->k, -float(to->y) * c->k, 0, 0});
            return 0;
        };
        // A glyph with no contours, such as the space, decomposes without error but leaves no
        // segments, and is reported as having no outline.
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &ctx) != 0 || out.segments.size() < 2)
            return false;
        // The control box covers the control points as well, so it may be larger than the curves
        // but does not cut them.
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        out.xMin = float(box.xMin) * ctx.k, out.xMax = float(box.xMax) * ctx.k;
        // Turning y over swaps the ends: with k = 0.5, a box from -200 to 1500 becomes -750 to
        // 100.
        out.yMin = -float(box.yMax) * ctx.k, out.yMax = -float(box.yMin) * ctx.k;
        out.glyphCode = int32_t(code);
        return true;
    }

private:
    DeviceFontDevice& device_;
    Saffron& saffron_;
    double scale_;
};

// Steady text: every glyph image comes from the image cache.
void BM_DrawScreenOfTextDistanceField(benchmark::State& state)
{
    DeviceFontDevice device;
    RichEdit e(device, 10);
    makeField(e, 1024, 768);
    e.setText(words(100 * 1024), false);
    std::vector<uint32_t> pixels(1024 * 768);
    SurfacePixels target{pixels.data(), 1024, 768, 1024 * 4};
    // Made once outside the loop, so the first frame fills the caches and later frames draw from
    // them.
    Saffron saffron;
    DistanceFieldDrawer glyphs(device, saffron, e.deviceScale());
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), 0u);
        paintRichEdit(e, glyphs, target, TextPaintOptions{});
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["images"] = double(saffron.imageCache().entryCount());
}
BENCHMARK(BM_DrawScreenOfTextDistanceField)->Unit(benchmark::kMillisecond);

// The first frame: outlines, distance-field records and images all made.
void BM_DrawScreenOfTextDistanceFieldCold(benchmark::State& state)
{
    DeviceFontDevice device;
    RichEdit e(device, 10);
    makeField(e, 1024, 768);
    e.setText(words(100 * 1024), false);
    std::vector<uint32_t> pixels(1024 * 768);
    SurfacePixels target{pixels.data(), 1024, 768, 1024 * 4};
    for (auto _ : state) {
        // A new object per frame starts with empty caches; making and freeing it is in the time.
        // The drawer is declared after it and so is destroyed first.
        auto saffron = std::make_unique<Saffron>();
        DistanceFieldDrawer glyphs(device, *saffron, e.deviceScale());
        std::fill(pixels.begin(), pixels.end(), 0u);
        paintRichEdit(e, glyphs, target, TextPaintOptions{});
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_DrawScreenOfTextDistanceFieldCold)->Unit(benchmark::kMillisecond);

}  // namespace
