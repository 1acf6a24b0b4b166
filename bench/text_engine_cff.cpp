// The engine's CFF renderer beside FreeType on every glyph of a CJK font
// (Noto Sans CJK JP, CID-keyed, 65,535 glyphs): outlines in font units and
// 16 px grey bitmaps, unhinted on both sides. The goal: each within 2 times
// FreeType in the same run.
#include <benchmark/benchmark.h>

#include "text/engine/CffFont.h"
#include "text/engine/FontStream.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <fstream>
#include <iterator>
#include <vector>

using namespace qel::textengine;

namespace {

// Times two renderers over face 0 of the same font collection, one pair of functions for outlines
// and one for grey bitmaps, each walking every glyph index once per iteration. engine() and
// freetype() open the file on first use and keep it open, so loading stays outside the timed
// loops. A failed open leaves a null renderer or face, which each function tests before its loop.
// The engine runs share one renderer, so a run that changes its flags has to put them back.
const char* const kFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

struct Engine {
    std::vector<uint8_t> bytes;
    FontStream* stream = nullptr;
    EngineFont* font = nullptr;
    CffGlyphRenderer* renderer = nullptr;
    Engine() {
        std::ifstream in(kFont, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        EngineStatus s = 0;
        stream = FontStream::createFromMemory(defaultEngineAllocator(), &s, bytes.data(), int64_t(bytes.size()), 0,
                                              nullptr);
        // Each step runs only if the one before gave a pointer, so a failure anywhere ends as a
        // null renderer, the one thing the benchmarks test.
        font = stream ? EngineFont::open(defaultEngineAllocator(), &s, stream, 0) : nullptr;
        renderer = font ? CffGlyphRenderer::create(defaultEngineAllocator(), &s, font, CffGlyphRenderer::kGrey, 0)
                        : nullptr;
        if (renderer) renderer->setOutlineForm(&s, CffGlyphRenderer::kFormCubic);
    }
};

Engine& engine() {
    static Engine e;
    return e;
}

struct FreeType {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FreeType() {
        // A failed open sets the face back to null, and it stays null if the library does not
        // start, so one test of face covers both.
        if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, kFont, 0, &face) != 0) face = nullptr;
    }
};

FreeType& freetype() {
    static FreeType f;
    return f;
}

void engineOutlines(benchmark::State& state) {
    Engine& e = engine();
    if (!e.renderer) {
        state.SkipWithError("no CJK font");
        return;
    }
    CffOutline o;
    // The diagonal holds 1000 in 16.16 fixed point, so a 1,000-unit em keeps its font units.
    const CffTransform t{1000 << 16, 0, 0, 1000 << 16, 0, 0};
    for (auto _ : state)
        for (uint32_t g = 0; g < e.renderer->glyphCount(); ++g) {
            // A fresh status per glyph keeps an error from one glyph out of the next call.
            EngineStatus s = 0;
            e.renderer->getGlyphOutline(&s, g, t, &o);
            benchmark::DoNotOptimize(o.words.data());
        }
    state.counters["glyphs"] = e.renderer->glyphCount();
}

// The four callbacks only count segments through the user pointer. The comma makes each return 0,
// since any other value would stop FT_Outline_Decompose.
int ftMove(const FT_Vector*, void* u) { return ++*static_cast<long*>(u), 0; }
int ftLine(const FT_Vector*, void* u) { return ++*static_cast<long*>(u), 0; }
int ftConic(const FT_Vector*, const FT_Vector*, void* u) { return ++*static_cast<long*>(u), 0; }
int ftCubic(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* u) { return ++*static_cast<long*>(u), 0; }

void freetypeOutlines(benchmark::State& state) {
    FreeType& f = freetype();
    if (!f.face) {
        state.SkipWithError("no CJK font");
        return;
    }
    FT_Outline_Funcs funcs{ftMove, ftLine, ftConic, ftCubic, 0, 0};
    long n = 0;
    for (auto _ : state)
        for (FT_Long g = 0; g < f.face->num_glyphs; ++g)
            if (FT_Load_Glyph(f.face, FT_UInt(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
                FT_Outline_Decompose(&f.face->glyph->outline, &funcs, &n);
    benchmark::DoNotOptimize(n);
}

// Argument 1: with the engine's vertical hinting, as DefineFont4 text asks.
void engineBitmaps(benchmark::State& state) {
    Engine& e = engine();
    if (!e.renderer) {
        state.SkipWithError("no CJK font");
        return;
    }
    EngineStatus s = 0;
    e.renderer->setFlags(&s, state.range(0) ? CffGlyphRenderer::kHinting : 0);
    CffBitmap b;
    const CffTransform t{16 << 16, 0, 0, 16 << 16, 0, 0};
    for (auto _ : state)
        for (uint32_t g = 0; g < e.renderer->glyphCount(); ++g) {
            s = 0;
            e.renderer->getGlyphBitmap(&s, g, t, &b);
            benchmark::DoNotOptimize(b.buffer.data());
        }
    // The renderer outlives this run and engineOutlines sets no flags itself, so hinting must not
    // stay on.
    e.renderer->setFlags(&s, 0);
}

void freetypeBitmaps(benchmark::State& state) {
    FreeType& f = freetype();
    if (!f.face) {
        state.SkipWithError("no CJK font");
        return;
    }
    // A width of 0 means the same as the height. The outline run loads unscaled, so this size does
    // not affect it.
    FT_Set_Pixel_Sizes(f.face, 0, 16);
    for (auto _ : state)
        for (FT_Long g = 0; g < f.face->num_glyphs; ++g) {
            FT_Load_Glyph(f.face, FT_UInt(g), FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
            benchmark::DoNotOptimize(f.face->glyph->bitmap.buffer);
        }
}

} // namespace

// The time is per pass over the whole font: with 65,535 glyphs, 65.5 ms is about 1 microsecond a
// glyph.
BENCHMARK(engineOutlines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(freetypeOutlines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(engineBitmaps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(freetypeBitmaps)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
