#include "player/movie/StaticTextSnapshot.h"

#include <cmath>

#include "player/movie/CharacterDef.h"
#include "player/movie/EmbeddedFont.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/StaticText.h"

namespace coreplayer {

std::vector<StaticTextRun> staticTextRunsOf(SObject& clip, std::u16string& text) {
    std::vector<StaticTextRun> runs;
    for (SObject* k = clip.firstChild; k; k = k->nextSibling) {
        if (k->characterKind != SObject::kStaticText || !k->character) continue;
        std::u16string plain, lines;
        if (!staticTextString(*k->character, nullptr, plain)) continue;
        staticTextString(*k->character, u"\n", lines);
        StaticTextRun run;
        run.depth = k->depth;
        run.start = text.size();
        run.count = plain.size();
        // The line breaks are where the text with line ends has one more.
        for (size_t i = 0, j = 0; i < lines.size() && j <= plain.size(); ++i) {
            if (j < plain.size() && lines[i] == plain[j]) ++j;
            else if (lines[i] == u'\n') run.lineStarts.push_back(j);
        }
        text += plain;
        runs.push_back(std::move(run));
    }
    return runs;
}

bool GlyphMap::invert(GlyphMap& out) const {
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return false;
    out = {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    return true;
}

bool PlacedStaticGlyph::box(double& x0, double& y0, double& x1, double& y1) const {
    if (!layout || !layout->hasLayout || glyph->index >= layout->advances.size()) return false;
    x0 = 0;
    x1 = layout->advances[glyph->index];
    y0 = -layout->ascent;
    y1 = layout->descent;
    return true;
}

void forEachPlacedStaticGlyph(SObject& clip, const std::vector<StaticTextRun>& runs,
                              const std::function<bool(const PlacedStaticGlyph&)>& f) {
    for (const StaticTextRun& run : runs) {
        SObject* k = clip.firstChild;
        while (k && !(k->depth == run.depth && k->characterKind == SObject::kStaticText && k->character)) k = k->nextSibling;
        if (!k || !k->character->player) continue;
        std::vector<StaticGlyph> glyphs;
        double tm[6];
        readStaticText(*k->character, glyphs, tm);
        const MATRIX& om = k->matrix;
        const GlyphMap object{MATRIX::getA(om), MATRIX::getB(om), MATRIX::getC(om), MATRIX::getD(om), double(om.tx),
                              double(om.ty)};
        const GlyphMap text = object.after(GlyphMap{tm[0], tm[1], tm[2], tm[3], tm[4], tm[5]});
        size_t n = 0;
        for (const StaticGlyph& g : glyphs) {
            if (n >= run.count) break;
            CharacterDef* font = k->character->player->findCharacter(g.font);
            const FontTables* layout = font ? embeddedFontLayout(*font) : nullptr;
            // Glyphs without a character code are not in the text.
            if (!layout || g.index >= layout->codes.size() || !layout->codes[g.index]) continue;
            const double scale = g.height / fontEmUnits(*font);
            PlacedStaticGlyph p{&g, font, layout, text.after(GlyphMap{scale, 0, 0, scale, double(g.x), double(g.y)}),
                                run.start + n};
            ++n;
            if (!f(p)) return;
        }
    }
}

int32_t hitTestStaticTextNearPos(SObject& clip, const std::vector<StaticTextRun>& runs, double x, double y,
                                 double maxDistance) {
    auto twips = [](double px) { return std::isfinite(px) ? std::round(px * 20) : 0.0; };
    const double px = twips(x), py = twips(y);
    // A distance that is not a number allows direct hits only; one of
    // 32767 twips or more (infinity too) has no limit.
    const double d = std::isnan(maxDistance) ? 0 : std::abs(maxDistance) * 20;
    const double limit = d >= 32767 ? 32767 : std::round(d);
    int32_t hit = -1, nearest = -1;
    double best = limit * limit;
    forEachPlacedStaticGlyph(clip, runs, [&](const PlacedStaticGlyph& p) {
        double x0, y0, x1, y1;
        if (!p.box(x0, y0, x1, y1)) return true;
        GlyphMap back;
        if (p.toClip.invert(back)) {
            double u, v;
            back.map(px, py, u, v);
            if (u >= x0 && u <= x1 && v >= y0 && v <= y1) {
                hit = int32_t(p.index);
                return false;
            }
        }
        double cx, cy;
        p.toClip.map((x0 + x1) / 2, (y0 + y1) / 2, cx, cy);
        const double dx = cx - px, dy = cy - py;
        if (limit > 0 && std::abs(dx) <= 32766 && std::abs(dy) <= 32766 && dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = int32_t(p.index);
        }
        return true;
    });
    if (hit >= 0) return hit;
    return nearest;
}

void forEachStaticGlyphInfo(SObject& clip, const std::vector<StaticTextRun>& runs, size_t from, size_t to,
                            const std::function<void(const StaticGlyphInfo&)>& f) {
    forEachPlacedStaticGlyph(clip, runs, [&](const PlacedStaticGlyph& p) {
        if (p.index < from) return true;
        if (p.index > to) return false;
        StaticGlyphInfo info;
        const double height = p.glyph->height;
        const double unit = height > 0 ? 1024 / height : 0;
        info.font = embeddedFontName(*p.font);
        info.color = double(p.glyph->color);
        info.index = double(p.index);
        info.height = height / 20;
        info.matrix[0] = p.toClip.a * unit;
        info.matrix[1] = p.toClip.b * unit;
        info.matrix[2] = p.toClip.c * unit;
        info.matrix[3] = p.toClip.d * unit;
        info.matrix[4] = p.toClip.tx / 20;
        info.matrix[5] = p.toClip.ty / 20;
        double x0, y0, x1, y1;
        if (p.box(x0, y0, x1, y1)) {
            info.hasCorners = true;
            const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            for (int i = 0; i < 4; ++i) {
                p.toClip.map(corners[i][0], corners[i][1], info.corners[i][0], info.corners[i][1]);
                info.corners[i][0] /= 20;
                info.corners[i][1] /= 20;
            }
        }
        f(info);
        return true;
    });
}

} // namespace coreplayer
