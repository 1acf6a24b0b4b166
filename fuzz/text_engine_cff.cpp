// CFF font bytes through the engine's own glyph renderer: as an OpenType
// font with a "CFF " table, or as bare CFF data. Outlines in every form and
// bitmaps in every mode of the first glyphs, at a small size and rotated;
// damaged programs must never crash, hang or grow memory without bound
// (the charstring step budget and the outline and path caps bound them).
#include "text/engine/CffFont.h"
#include "text/engine/FontStream.h"

#include <cstddef>
#include <cstdint>

using namespace qel::textengine;

namespace {

void renderAll(CffGlyphRenderer* r) {
    const CffTransform transforms[] = {
        {16 << 16, 0, 0, 16 << 16, 0x8000, 0x4000},
        {0, 12 << 16, -(12 << 16), 0, 0, 0},         // rotated a quarter turn
        {9 << 16, 3 << 16, 2 << 16, -(9 << 16), 0, 0}, // sheared and flipped
    };
    uint32_t glyphs = r->glyphCount() < 24 ? r->glyphCount() : 24;
    for (uint32_t g = 0; g <= glyphs; ++g) { // one past the count: refused
        for (int form = 0; form <= 3; ++form) {
            EngineStatus s = 0;
            r->setOutlineForm(&s, form);
            CffOutline o;
            r->getGlyphOutline(&s, g, transforms[form % 3], &o);
        }
        for (int mode = 0; mode <= 2; ++mode) {
            EngineStatus s = 0;
            r->setRenderMode(&s, mode);
            r->setFlags(&s, uint32_t(g & 0xF));
            CffBitmap b;
            r->getGlyphBitmap(&s, g, transforms[(g + uint32_t(mode)) % 3], &b);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TextEngineAllocator* a = defaultEngineAllocator();
    EngineStatus s = 0;
    int faces = 0;
    FontStream* fs = FontStream::createFromMemory(a, &s, data, int64_t(size), 0, &faces);
    if (fs) {
        EngineFont* f = faces > 0 ? EngineFont::open(a, &s, fs, 0) : nullptr;
        CffGlyphRenderer* r = f ? CffGlyphRenderer::create(a, &s, f, CffGlyphRenderer::kGrey, 0) : nullptr;
        if (r) {
            renderAll(r);
            r->destroy();
        }
        if (f) f->destroy();
        fs->destroy(fs);
        return 0;
    }
    s = 0;
    CffGlyphRenderer* r = CffGlyphRenderer::createOnData(a, &s, data, int64_t(size), CffGlyphRenderer::kGrey, 0);
    if (r) {
        renderAll(r);
        r->destroy();
    }
    return 0;
}
