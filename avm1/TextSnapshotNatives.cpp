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
#include "player/movie/StaticTextSnapshot.h"

namespace avm1 {

using coreplayer::SObject;

namespace {

enum {
    Ctor = 0, GetCount = 1, SetSelected = 2, GetSelected = 3, GetText = 4, GetSelectedText = 5, HitTestNearPos = 6,
    FindText = 7, SetSelectColor = 8, GetTextRunInfo = 9,
};

struct SnapshotData final : NativeData {
    std::u16string text;
    std::vector<coreplayer::StaticTextRun> runs;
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
    s->runs = coreplayer::staticTextRunsOf(clip, s->text);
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
    for (const coreplayer::StaticTextRun& r : s.runs) {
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

// getTextRunInfo: one object per character from..to (inclusive).
ScriptAtom textRunInfo(ScriptRuntime& rt, const SnapshotData& s, size_t from, size_t to) {
    ScriptObject* list = rt.newArray();
    ScriptRoot keep(rt, rt.objectValue(list));
    SObject* clip = displayObjectNode(s.clip);
    if (!clip) return rt.objectValue(list);
    coreplayer::forEachStaticGlyphInfo(*clip, s.runs, from, to, [&](const coreplayer::StaticGlyphInfo& g) {
        ScriptObject* o = rt.newObject();
        ScriptRoot keepItem(rt, rt.objectValue(o));
        rt.setMember(o, "font", rt.string(std::string_view(g.font)));
        rt.setMember(o, "color", rt.number(g.color));
        rt.setMember(o, "indexInRun", rt.number(g.index));
        rt.setMember(o, "height", rt.number(g.height));
        static const char* const kMatrix[6] = {"matrix_a", "matrix_b", "matrix_c", "matrix_d", "matrix_tx", "matrix_ty"};
        for (int i = 0; i < 6; ++i) rt.setMember(o, kMatrix[i], rt.number(g.matrix[i]));
        const size_t index = size_t(g.index);
        rt.setMember(o, "selected", ScriptAtom::boolean(index < s.selected.size() && s.selected[index]));
        if (g.hasCorners) {
            for (int i = 0; i < 4; ++i) {
                const std::string stem = "corner" + std::to_string(i);
                rt.setMember(o, (stem + "x").c_str(), rt.number(g.corners[i][0]));
                rt.setMember(o, (stem + "y").c_str(), rt.number(g.corners[i][1]));
            }
        }
        list->pushElement(rt.objectValue(o));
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
        if (SObject* clip = displayObjectNode(s->clip))
            c.result = rt.integer(coreplayer::hitTestStaticTextNearPos(*clip, s->runs, rt.toNumber(c.arg(0)),
                                                                       rt.toNumber(c.arg(1)),
                                                                       n == 3 ? rt.toNumber(c.arg(2)) : 0));
        else
            c.result = rt.integer(-1);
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
