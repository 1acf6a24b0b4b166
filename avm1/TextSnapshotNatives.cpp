// Native class 1067: TextSnapshot, the static text of a clip's children as
// one string. Character ranges are end-exclusive in script; the selection
// is kept by the snapshot.

#include "avm1/TextSnapshotNatives.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "avm1/PlayerScriptSide.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/EditText.h"
#include "player/movie/EmbeddedFont.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/StaticText.h"

namespace avm1 {

using coreplayer::SObject;

namespace {

enum {
    Ctor = 0, GetCount = 1, SetSelected = 2, GetSelected = 3, GetText = 4, GetSelectedText = 5, HitTestNearPos = 6,
    FindText = 7, SetSelectColor = 8, GetTextRunInfo = 9,
};

struct SnapshotRun {
    size_t start = 0, count = 0;
    int32_t depth = 0; // of the static text among the clip's children
    std::vector<size_t> lineStarts; // run positions where a new line begins
};

struct SnapshotData final : NativeData {
    std::u16string text;
    std::vector<SnapshotRun> runs;
    std::vector<uint8_t> selected;
    uint32_t selectColor = 0xFFFFFF00u;
    // The clip's object (counted): glyph queries find the runs' texts
    // through it, and nothing once the clip went.
    ScriptAtom clip;
    void forEachHeldValue(const std::function<void(ScriptAtom)>& f) const override { f(clip); }
};

SnapshotData* snapshotOf(ScriptAtom v) {
    ScriptObject* o = v.object();
    if (!o || o->kind() != ObjectKindTextSnapshot::TextSnapshot) return nullptr;
    return dynamic_cast<SnapshotData*>(o->nativeData.get());
}

std::unique_ptr<SnapshotData> makeSnapshot(SObject& clip) {
    auto s = std::make_unique<SnapshotData>();
    for (SObject* k = clip.firstChild; k; k = k->nextSibling) {
        if (k->characterKind != SObject::kStaticText || !k->character) continue;
        std::u16string plain, lines;
        if (!coreplayer::staticTextString(*k->character, nullptr, plain)) continue;
        coreplayer::staticTextString(*k->character, u"\n", lines);
        SnapshotRun run;
        run.depth = k->depth;
        run.start = s->text.size();
        run.count = plain.size();
        // The line breaks are where the text with line ends has one more.
        for (size_t i = 0, j = 0; i < lines.size() && j <= plain.size(); ++i) {
            if (j < plain.size() && lines[i] == plain[j]) ++j;
            else if (lines[i] == u'\n') run.lineStarts.push_back(j);
        }
        s->text += plain;
        s->runs.push_back(std::move(run));
    }
    s->selected.assign(s->text.size(), 0);
    return s;
}

// The inclusive range of script's (start, end): end - 1, raised to start,
// both clamped to the characters; false when there are none.
bool range(ScriptRuntime& rt, const SnapshotData& s, ScriptAtom a, ScriptAtom b, size_t& from, size_t& to) {
    if (s.text.empty()) return false;
    const int64_t last = int64_t(s.text.size()) - 1;
    int64_t f = rt.toInt32(a), t = int64_t(rt.toInt32(b)) - 1;
    if (t < f) t = f;
    from = size_t(std::clamp<int64_t>(f, 0, last));
    to = size_t(std::clamp<int64_t>(t, 0, last));
    return true;
}

// Characters from..to (inclusive); with line ends, an LF at each line start
// inside a run and between runs.
std::u16string textOf(const SnapshotData& s, size_t from, size_t to, bool lineEnds, bool selectedOnly) {
    std::u16string out;
    if (!lineEnds) {
        for (size_t i = from; i <= to; ++i)
            if (!selectedOnly || s.selected[i]) out += s.text[i];
        return out;
    }
    bool anyRun = false;
    for (const SnapshotRun& r : s.runs) {
        bool inRun = false;
        for (size_t k = 0; k < r.count; ++k) {
            const size_t i = r.start + k;
            if (i < from || i > to || (selectedOnly && !s.selected[i])) continue;
            if (!inRun && anyRun) out += u'\n';
            if (inRun && std::find(r.lineStarts.begin(), r.lineStarts.end(), k) != r.lineStarts.end()) out += u'\n';
            out += s.text[i];
            inRun = anyRun = true;
        }
    }
    return out;
}

// A 2D affine map: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void map(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
    // This map after first.
    Affine after(const Affine& f) const {
        return {a * f.a + c * f.b, b * f.a + d * f.b, a * f.c + c * f.d, b * f.c + d * f.d, a * f.tx + c * f.ty + tx,
                b * f.tx + d * f.ty + ty};
    }
    bool invert(Affine& out) const {
        const double det = a * d - b * c;
        if (det == 0 || !std::isfinite(det)) return false;
        out = {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
        return true;
    }
};

// One character of a run's static text as drawn: its glyph, font and the
// map from the font's em units to the clip's twips.
struct PlacedGlyph {
    const coreplayer::StaticGlyph* glyph;
    coreplayer::CharacterDef* font;
    const coreplayer::FontTables* layout;
    Affine toClip;
    size_t index; // in the snapshot's text
    // The layout box in em units (advance wide, ascent over the baseline
    // to descent under it); false for fonts without layout.
    bool box(double& x0, double& y0, double& x1, double& y1) const {
        if (!layout || !layout->hasLayout || glyph->index >= layout->advances.size()) return false;
        x0 = 0;
        x1 = layout->advances[glyph->index];
        y0 = -layout->ascent;
        y1 = layout->descent;
        return true;
    }
};

// Walks the characters of every run whose static text is still the clip's
// child at its depth, in run order; f answers false to stop.
void forEachPlacedGlyph(const SnapshotData& s, const std::function<bool(const PlacedGlyph&)>& f) {
    SObject* clip = displayObjectNode(s.clip);
    if (!clip) return;
    for (const SnapshotRun& run : s.runs) {
        SObject* k = clip->firstChild;
        while (k && !(k->depth == run.depth && k->characterKind == SObject::kStaticText && k->character)) k = k->nextSibling;
        if (!k || !k->character->player) continue;
        std::vector<coreplayer::StaticGlyph> glyphs;
        double tm[6];
        coreplayer::readStaticText(*k->character, glyphs, tm);
        const coreplayer::MATRIX& om = k->matrix;
        const Affine object{coreplayer::MATRIX::getA(om), coreplayer::MATRIX::getB(om), coreplayer::MATRIX::getC(om),
                            coreplayer::MATRIX::getD(om), double(om.tx), double(om.ty)};
        const Affine text = object.after(Affine{tm[0], tm[1], tm[2], tm[3], tm[4], tm[5]});
        size_t n = 0;
        for (const coreplayer::StaticGlyph& g : glyphs) {
            if (n >= run.count) break;
            coreplayer::CharacterDef* font = k->character->player->findCharacter(g.font);
            const coreplayer::FontTables* layout = font ? coreplayer::embeddedFontLayout(*font) : nullptr;
            // Glyphs without a character code are not in the text.
            if (!layout || g.index >= layout->codes.size() || !layout->codes[g.index]) continue;
            const double scale = g.height / coreplayer::fontEmUnits(*font);
            PlacedGlyph p{&g, font, layout, text.after(Affine{scale, 0, 0, scale, double(g.x), double(g.y)}),
                          run.start + n};
            ++n;
            if (!f(p)) return;
        }
    }
}

// hitTestTextNearPos: the character whose layout box holds the point (clip
// twips), else, within maxDistance, the one whose box centre is nearest.
int32_t hitTestNearPos(const SnapshotData& s, double x, double y, double maxDistance) {
    auto twips = [](double px) { return std::isfinite(px) ? std::round(px * 20) : 0.0; };
    const double px = twips(x), py = twips(y);
    // A distance that is not a number allows direct hits only; one of
    // 32767 twips or more (infinity too) has no limit.
    const double d = std::isnan(maxDistance) ? 0 : std::abs(maxDistance) * 20;
    const double limit = d >= 32767 ? 32767 : std::round(d);
    int32_t hit = -1, nearest = -1;
    double best = limit * limit;
    forEachPlacedGlyph(s, [&](const PlacedGlyph& p) {
        double x0, y0, x1, y1;
        if (!p.box(x0, y0, x1, y1)) return true;
        Affine back;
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

// getTextRunInfo: one object per character from..to (inclusive).
ScriptAtom textRunInfo(ScriptRuntime& rt, const SnapshotData& s, size_t from, size_t to) {
    ScriptObject* list = rt.newArray();
    ScriptRoot keep(rt, rt.objectValue(list));
    forEachPlacedGlyph(s, [&](const PlacedGlyph& p) {
        if (p.index < from) return true;
        if (p.index > to) return false;
        ScriptObject* o = rt.newObject();
        ScriptRoot keepItem(rt, rt.objectValue(o));
        const double height = p.glyph->height;
        const double unit = height > 0 ? 1024 / height : 0;
        std::string name = coreplayer::embeddedFontName(*p.font);
        rt.setMember(o, "font", rt.string(std::string_view(name)));
        rt.setMember(o, "color", rt.number(double(p.glyph->color)));
        rt.setMember(o, "indexInRun", rt.number(double(p.index)));
        rt.setMember(o, "height", rt.number(height / 20));
        rt.setMember(o, "matrix_a", rt.number(p.toClip.a * unit));
        rt.setMember(o, "matrix_b", rt.number(p.toClip.b * unit));
        rt.setMember(o, "matrix_c", rt.number(p.toClip.c * unit));
        rt.setMember(o, "matrix_d", rt.number(p.toClip.d * unit));
        rt.setMember(o, "matrix_tx", rt.number(p.toClip.tx / 20));
        rt.setMember(o, "matrix_ty", rt.number(p.toClip.ty / 20));
        rt.setMember(o, "selected", ScriptAtom::boolean(p.index < s.selected.size() && s.selected[p.index]));
        double x0, y0, x1, y1;
        if (p.box(x0, y0, x1, y1)) {
            const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            for (int i = 0; i < 4; ++i) {
                double cx, cy;
                p.toClip.map(corners[i][0], corners[i][1], cx, cy);
                const std::string stem = "corner" + std::to_string(i);
                rt.setMember(o, (stem + "x").c_str(), rt.number(cx / 20));
                rt.setMember(o, (stem + "y").c_str(), rt.number(cy / 20));
            }
        }
        list->pushElement(rt.objectValue(o));
        return true;
    });
    return rt.objectValue(list);
}

char16_t folded(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

void dispatchTextSnapshot(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == Ctor) {
        ScriptObject* self = c.thisValue.object();
        ScriptObject* clipObject = c.arg(0).object();
        SObject* clip = clipObject && clipObject->kind() == ObjectKind::Clip ? displayObjectNode(clipObject) : nullptr;
        if (!c.constructing || !self || c.argc() != 1 || !clip) return;
        self->setKind(ObjectKindTextSnapshot::TextSnapshot);
        auto data = makeSnapshot(*clip);
        ScriptObject::assignCounted(data->clip, rt.objectValue(clipObject));
        self->nativeData = std::move(data);
        return;
    }
    SnapshotData* s = snapshotOf(c.thisValue);
    if (!s) return;
    const size_t n = c.argc();
    size_t from = 0, to = 0;
    switch (c.selector) {
    case GetCount:
        if (n == 0) c.result = rt.number(double(s->text.size()));
        break;
    case SetSelected:
        if (n == 3 && range(rt, *s, c.arg(0), c.arg(1), from, to))
            std::fill(s->selected.begin() + ptrdiff_t(from), s->selected.begin() + ptrdiff_t(to) + 1,
                      uint8_t(rt.toBoolean(c.arg(2))));
        break;
    case GetSelected:
        if (n != 2) break;
        c.result = ScriptAtom::boolean(range(rt, *s, c.arg(0), c.arg(1), from, to) &&
                                       std::any_of(s->selected.begin() + ptrdiff_t(from),
                                                   s->selected.begin() + ptrdiff_t(to) + 1, [](uint8_t b) { return b; }));
        break;
    case GetText:
        if (n != 2 && n != 3) break;
        c.result = rt.string(range(rt, *s, c.arg(0), c.arg(1), from, to)
                                 ? std::u16string_view(textOf(*s, from, to, n == 3 && rt.toBoolean(c.arg(2)), false))
                                 : std::u16string_view());
        break;
    case GetSelectedText:
        if (n > 1) break;
        c.result = rt.string(s->text.empty() ? std::u16string()
                                             : textOf(*s, 0, s->text.size() - 1, n == 1 && rt.toBoolean(c.arg(0)), true));
        break;
    case FindText: {
        if (n != 3) break;
        const int32_t start = rt.toInt32(c.arg(0));
        const std::u16string needle = rt.toString16(c.arg(1));
        const bool exact = rt.toBoolean(c.arg(2));
        int32_t found = -1;
        if (!needle.empty() && start >= 0 && size_t(start) < s->text.size()) {
            for (size_t i = size_t(start); i + needle.size() <= s->text.size() && found < 0; ++i) {
                size_t k = 0;
                while (k < needle.size() && (exact ? s->text[i + k] == needle[k] : folded(s->text[i + k]) == folded(needle[k])))
                    ++k;
                if (k == needle.size()) found = int32_t(i);
            }
        }
        c.result = rt.integer(found);
        break;
    }
    case SetSelectColor:
        if (n == 1) s->selectColor = 0xFF000000u | (uint32_t(rt.toInt32(c.arg(0))) & 0xFFFFFFu);
        break;
    case HitTestNearPos:
        if (n != 2 && n != 3) break;
        c.result = rt.integer(hitTestNearPos(*s, rt.toNumber(c.arg(0)), rt.toNumber(c.arg(1)),
                                             n == 3 ? rt.toNumber(c.arg(2)) : 0));
        break;
    case GetTextRunInfo:
        if (n != 2) break;
        c.result = range(rt, *s, c.arg(0), c.arg(1), from, to) ? textRunInfo(rt, *s, from, to) : ScriptAtom::null();
        break;
    default: break;
    }
}

} // namespace

void installTextSnapshotNatives(ScriptRuntime& rt) {
    const NativeMethod methods[] = {
        {"getCount", GetCount},   {"setSelected", SetSelected},         {"getSelected", GetSelected},
        {"getText", GetText},     {"getSelectedText", GetSelectedText}, {"hitTestTextNearPos", HitTestNearPos},
        {"findText", FindText},   {"setSelectColor", SetSelectColor},   {"getTextRunInfo", GetTextRunInfo}};
    installNativeClass(rt, kTextSnapshotNatives, dispatchTextSnapshot, Ctor, "TextSnapshot", methods);
}

} // namespace avm1
