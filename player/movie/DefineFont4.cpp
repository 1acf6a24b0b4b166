// DefineFont4 characters and the text engine: the font program's stream,
// face and scaled font, glyph lookup, outlines walked as curve records in
// twips, and glyph bitmaps.

#include <cmath>
#include <mutex>
#include <vector>

#include "player/movie/CharacterDef.h"
#include "render/raster/Curve.h"
#include "render/raster/Matrix.h"
#include "text/engine/CffFont.h"
#include "text/engine/EngineFont.h"

namespace coreplayer {

using namespace qel::textengine;

// State made on first use by dataOf and freed by releaseDefineFont4. The objects build on each
// other: stream, then face, then scaled. outline, cursor, end and pen belong to the walk that
// loadGlyphOutline starts and nextGlyphRecord advances, so a character has one walk at a time.
struct DefineFont4Data {
    FontStream* stream = nullptr;
    EngineFont* face = nullptr;
    CffGlyphRenderer* scaled = nullptr;
    uint32_t glyphCount = 0;
    // Set before the first attempt, so a font that failed to open is not tried again on later
    // calls.
    bool faceTried = false, scaledTried = false;
    std::vector<int32_t> outline; // words {command, points...}, 16.16
    size_t cursor = 0, end = 0;
    SPOINT pen{0, 0};
};

namespace {

// The text engine's lock for the DefineFont4 objects.
std::recursive_mutex& engineLock() {
    static std::recursive_mutex m;
    return m;
}

// Drops to 8 fraction bits, multiplies by 20 twips per pixel and rounds: 1.5 is 98304, then 384,
// 7680, 7808 with the half added, and 30.
int32_t toTwips(int32_t v) { return int32_t(((int64_t(v) >> 8) * 20 + 128) >> 8); }

// The matrix's a, b, c, d in 16.16.
void fixedElements(const MATRIX& m, int32_t out[4]) {
    if (!m.isFloat()) {
        out[0] = m.a, out[1] = m.b, out[2] = m.c, out[3] = m.d;
        return;
    }
    const float f[4] = {m.fa(), m.fb(), m.fc(), m.fd()};
    for (int i = 0; i < 4; ++i) {
        // Non-finite elements become 0 and the rest are clamped below, because converting an
        // out-of-range double to int32_t is undefined.
        double v = std::isfinite(f[i]) ? std::round(double(f[i]) * 65536.0) : 0.0;
        out[i] = int32_t(std::fmax(-2147483648.0, std::fmin(2147483647.0, v)));
    }
}

DefineFont4Data* dataOf(CharacterDef& c) {
    if (c.tag != 91) return nullptr;
    FontKindData& k = c.kindData.font;
    if (!k.font4) k.font4 = new DefineFont4Data;
    return k.font4;
}

} // namespace

EngineFont* CharacterDef::getDefineFont4Font() {
    DefineFont4Data* d = dataOf(*this);
    if (!d) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(engineLock());
    if (d->face || d->faceTried) return d->face;
    d->faceTried = true;
    const FontKindData& k = kindData.font;
    if (!(k.flags & 0x04) || !k.fontData || k.fontDataLength <= 0) return nullptr;
    TextEngineAllocator* a = defaultEngineAllocator();
    EngineStatus s = 0;
    d->stream = FontStream::createFromMemory(a, &s, k.fontData, k.fontDataLength, 0, nullptr);
    if (d->stream && !s) d->face = EngineFont::open(a, &s, d->stream, 0);
    // An error status overrules a returned face. The stream stays in d and is freed on release.
    if (s && d->face) {
        d->face->destroy();
        d->face = nullptr;
    }
    return d->face;
}

CffGlyphRenderer* CharacterDef::getDefineFont4ScaledFont() {
    EngineFont* face = getDefineFont4Font();
    DefineFont4Data* d = kindData.font.font4;
    if (!face) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(engineLock());
    if (d->scaled || d->scaledTried) return d->scaled;
    d->scaledTried = true;
    EngineStatus s = 0;
    CffGlyphRenderer* r = CffGlyphRenderer::create(defaultEngineAllocator(), &s, face, CffGlyphRenderer::kSubpixel,
                                                   CffGlyphRenderer::kHinting);
    // The quadratic form gives curves one control point, the only kind of curve nextGlyphRecord
    // can read.
    if (r && !s) r->setOutlineForm(&s, CffGlyphRenderer::kFormQuadratic);
    if (!r || s) {
        if (r) r->destroy();
        return nullptr;
    }
    d->scaled = r;
    d->glyphCount = r->glyphCount();
    return r;
}

uint16_t CharacterDef::getGlyphIndex(uint32_t codePoint) {
    EngineFont* face = getDefineFont4Font();
    if (!face) return 0xFFFF;
    std::lock_guard<std::recursive_mutex> lock(engineLock());
    EngineStatus s = 0;
    uint32_t g = face->glyphFor(&s, codePoint);
    // Glyph 0 counts as missing, and 0xFFFF is reserved as the answer for no glyph.
    return s || g == 0 || g > 0xFFFE ? uint16_t(0xFFFF) : uint16_t(g);
}

bool CharacterDef::loadGlyphOutline(uint32_t glyph, const MATRIX& m) {
    CffGlyphRenderer* r = getDefineFont4ScaledFont();
    DefineFont4Data* d = kindData.font.font4;
    if (d) {
        // Emptied before the renderer is tested, so after a false result nextGlyphRecord answers
        // 128 instead of walking the previous glyph.
        d->outline.clear();
        d->cursor = d->end = 0;
    }
    if (!r) return false;
    std::lock_guard<std::recursive_mutex> lock(engineLock());
    int32_t e[4];
    fixedElements(m, e);
    // Negating b and d flips y, since font outlines grow upward and movie coordinates downward.
    // The translation of m is not used.
    CffTransform t{e[0], -e[1], e[2], -e[3], 0, 0};
    CffOutline out;
    EngineStatus s = 0;
    if (!r->getGlyphOutline(&s, glyph, t, &out) || s) return false;
    d->outline = std::move(out.words);
    d->cursor = 0;
    d->end = d->outline.size();
    return true;
}

// Returns 1 for a move, 0 for a line or curve and 128 at the end. A segment starts at the pen left
// by the previous call, already transformed by m, so pass the same m for the whole walk.
int CharacterDef::nextGlyphRecord(const MATRIX* m, SCURVE& curve) {
    DefineFont4Data* d = tag == 91 ? kindData.font.font4 : nullptr;
    if (!d) return 128;
    auto point = [&](size_t at) {
        SPOINT p{toTwips(d->outline[at]), toTwips(d->outline[at + 1])};
        if (m) {
            SPOINT q;
            MATRIX::transformPoint(*m, p, q);
            p = q;
        }
        return p;
    };
    if (d->cursor >= d->end) return 128;
    int32_t command = d->outline[d->cursor];
    size_t points = command == 1 || command == 2 ? 1 : command == 3 ? 2 : 0;
    // A move or line takes 3 words and a curve 5. An unknown command or a record cut short sends
    // the cursor to the end, so later calls also give 128.
    if (!points || d->cursor + 1 + 2 * points > d->end) {
        d->cursor = d->end;
        return 128;
    }
    size_t at = d->cursor + 1;
    d->cursor += 1 + 2 * points;
    if (command == 1) {
        d->pen = point(at);
        curve.anchor2 = d->pen;
        return 1;
    }
    curve.anchor1 = d->pen;
    if (command == 2) {
        d->pen = point(at);
        curve.anchor2 = d->pen;
        // A line gets its midpoint as control, so it can also be read as a curve: 0 to 30 gives
        // 15.
        curve.control = {(curve.anchor1.x + curve.anchor2.x) >> 1, (curve.anchor1.y + curve.anchor2.y) >> 1};
        curve.isLine = 1;
        return 0;
    }
    curve.control = point(at);
    d->pen = point(at + 2);
    curve.anchor2 = d->pen;
    curve.isLine = 0;
    return 0;
}

bool CharacterDef::renderGlyph(uint32_t glyph, const MATRIX& m, uint32_t flags, bool modeFlag, CffBitmap* out) {
    CffGlyphRenderer* r = getDefineFont4ScaledFont();
    if (!r || !out) return false;
    std::lock_guard<std::recursive_mutex> lock(engineLock());
    int32_t e[4];
    fixedElements(m, e);
    CffTransform t{e[0], -e[1], e[2], -e[3], 0, 0};
    EngineStatus s = 0;
    r->setRenderMode(&s, modeFlag ? CffGlyphRenderer::kSubpixel : CffGlyphRenderer::kGrey);
    r->setFlags(&s, flags | CffGlyphRenderer::kDarkening);
    bool ok = !s && r->getGlyphBitmap(&s, glyph, t, out) && !s;
    // loadGlyphOutline uses the same renderer, so the settings it was created with are put back
    // even after a failure, with a fresh status that does not carry the error in s.
    EngineStatus restore = 0;
    r->setFlags(&restore, CffGlyphRenderer::kHinting);
    r->setRenderMode(&restore, CffGlyphRenderer::kSubpixel);
    return ok;
}

void CharacterDef::releaseDefineFont4() {
    DefineFont4Data* d = kind == kCharFont ? kindData.font.font4 : nullptr;
    if (!d) return;
    {
        std::lock_guard<std::recursive_mutex> lock(engineLock());
        // Freed in the reverse order of creation, since scaled was made from face and face from
        // stream.
        if (d->scaled) d->scaled->destroy();
        if (d->face) d->face->destroy();
        if (d->stream) d->stream->destroy(d->stream);
    }
    delete d;
    kindData.font.font4 = nullptr;
}

} // namespace coreplayer
