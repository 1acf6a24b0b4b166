// Native class 1067: TextSnapshot, the static text of a clip's children as
// one string. Character ranges are end-exclusive in script; the selection
// is kept by the static texts, which draw it.

#include "avm1/TextSnapshotNatives.h"

#include <memory>
#include <string>

#include "avm1/PlayerScriptSide.h"
#include "player/movie/SObject.h"
#include "player/movie/StaticTextSnapshot.h"

namespace avm1 {

using coreplayer::SObject;

namespace {

// These selectors are what installTextSnapshotNatives binds to the script names and what
// dispatchTextSnapshot switches on, so a new method needs an entry in the enum, the method table
// and the switch.
enum {
    Ctor = 0, GetCount = 1, SetSelected = 2, GetSelected = 3, GetText = 4, GetSelectedText = 5, HitTestNearPos = 6,
    FindText = 7, SetSelectColor = 8, GetTextRunInfo = 9,
};

struct SnapshotData final : NativeData {
    std::unique_ptr<coreplayer::TextSnapshot> snapshot;
    // The objects of the root the snapshot's path starts at and of the clip
    // (counted): the path is resolved from the root on every call.
    ScriptAtom root, clip;
    // Reports both atoms this data holds. An atom field added to the struct has to be reported
    // here as well.
    void forEachHeldValue(const std::function<void(ScriptAtom)>& f) const override {
        f(root);
        f(clip);
    }
    // Looked up from the atom at each use instead of being kept as a raw pointer, because the
    // display object can go away between two script calls.
    SObject* rootNode() const { return displayObjectNode(root); }
};

// Null for a non-object, an object of another kind, and an object whose constructor returned
// early, as that one got neither kind nor data.
SnapshotData* snapshotOf(ScriptAtom v) {
    ScriptObject* o = v.object();
    if (!o || o->kind() != ObjectKindTextSnapshot::TextSnapshot) return nullptr;
    auto* s = dynamic_cast<SnapshotData*>(o->nativeData.get());
    return s && s->snapshot ? s : nullptr;
}

// The inclusive range of script's (start, end): end - 1.
void range(ScriptRuntime& rt, ScriptAtom a, ScriptAtom b, int64_t& from, int64_t& to) {
    // Script's (2, 5) becomes 2..4, and (3, 3) becomes 3..2, an empty range. The subtraction is
    // done in 64 bits so that the lowest int32 end does not overflow.
    from = rt.toInt32(a);
    to = int64_t(rt.toInt32(b)) - 1;
}

// getTextRunInfo: one object per character from..to (inclusive); null when
// the clip is gone.
ScriptAtom textRunInfo(ScriptRuntime& rt, const SnapshotData& s, int64_t from, int64_t to) {
    ScriptObject* list = rt.newArray();
    // Roots the list while the callback below allocates objects and strings; keepItem does the
    // same for each item until it is pushed.
    ScriptRoot keep(rt, rt.objectValue(list));
    const bool found = s.snapshot->getTextRunInfo(s.rootNode(), from, to, [&](const coreplayer::StaticGlyphInfo& g) {
        ScriptObject* o = rt.newObject();
        ScriptRoot keepItem(rt, rt.objectValue(o));
        rt.setMember(o, "font", rt.string(std::string_view(g.font)));
        rt.setMember(o, "color", rt.number(g.color));
        rt.setMember(o, "indexInRun", rt.number(g.index));
        rt.setMember(o, "height", rt.number(g.height));
        static const char* const kMatrix[6] = {"matrix_a", "matrix_b", "matrix_c", "matrix_d", "matrix_tx", "matrix_ty"};
        for (int i = 0; i < 6; ++i) rt.setMember(o, kMatrix[i], rt.number(g.matrix[i]));
        rt.setMember(o, "selected", ScriptAtom::boolean(g.selected));
        // Without corners the eight members are left off the object, not set to zero. With them
        // the names run from corner0x, corner0y to corner3x, corner3y.
        if (g.hasCorners) {
            for (int i = 0; i < 4; ++i) {
                const std::string stem = "corner" + std::to_string(i);
                rt.setMember(o, (stem + "x").c_str(), rt.number(g.corners[i][0]));
                rt.setMember(o, (stem + "y").c_str(), rt.number(g.corners[i][1]));
            }
        }
        list->pushElement(rt.objectValue(o));
    });
    // The list is dropped when the lookup fails, so script can tell a vanished clip (null) from a
    // range without characters (an empty array).
    return found ? rt.objectValue(list) : ScriptAtom::null();
}

void dispatchTextSnapshot(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    // Handled ahead of snapshotOf, since the object under construction has no snapshot yet. Each
    // early return leaves it a plain object, on which the other methods then do nothing.
    if (c.selector == Ctor) {
        ScriptObject* self = c.thisValue.object();
        ScriptObject* clipObject = c.arg(0).object();
        SObject* clip = clipObject && clipObject->kind() == ObjectKind::Clip ? displayObjectNode(clipObject) : nullptr;
        if (!c.constructing || !self || c.argc() != 1 || !clip) return;
        // The path starts at the highest ancestor that script can hold.
        auto* shown = dynamic_cast<DisplayObjectData*>(clipObject->nativeData.get());
        ScriptObject* rootObject = clipObject;
        // The loop does not stop at the first match: a later, higher ancestor overwrites
        // rootObject, and ancestors without a script object are skipped. With parents A (object),
        // B (none) and C (object), C is taken; with no match the clip itself stays the root.
        for (SObject* k = clip->parent; k && shown && shown->side; k = k->parent)
            if (ScriptObject* o = shown->side->objectFor(k)) rootObject = o;
        SObject* rootNode = displayObjectNode(rootObject);
        auto data = std::make_unique<SnapshotData>();
        data->snapshot = rootNode ? coreplayer::TextSnapshot::create(*rootNode, *clip, false) : nullptr;
        if (!data->snapshot) return;
        // Kind and data are set only once the snapshot exists, which is what snapshotOf relies on.
        self->setKind(ObjectKindTextSnapshot::TextSnapshot);
        ScriptObject::assignCounted(data->root, rt.objectValue(rootObject));
        ScriptObject::assignCounted(data->clip, rt.objectValue(clipObject));
        self->nativeData = std::move(data);
        return;
    }
    SnapshotData* s = snapshotOf(c.thisValue);
    if (!s) return;
    const size_t n = c.argc();
    const coreplayer::TextSnapshot& snap = *s->snapshot;
    SObject* root = s->rootNode();
    int64_t from = 0, to = 0;
    // Argument counts are checked per method, and a call with the wrong count breaks out with
    // c.result untouched.
    switch (c.selector) {
    case GetCount:
        if (n == 0) c.result = rt.number(double(snap.charCount()));
        break;
    case SetSelected:
        if (n != 3) break;
        range(rt, c.arg(0), c.arg(1), from, to);
        snap.setSelected(root, from, to, rt.toBoolean(c.arg(2)));
        break;
    case GetSelected:
        if (n != 2) break;
        range(rt, c.arg(0), c.arg(1), from, to);
        c.result = ScriptAtom::boolean(snap.getSelected(root, from, to));
        break;
    case GetText:
        if (n != 2 && n != 3) break;
        range(rt, c.arg(0), c.arg(1), from, to);
        // The third argument is optional and counts as false when left out.
        c.result = rt.string(std::u16string_view(snap.getText(root, from, to, n == 3 && rt.toBoolean(c.arg(2)))));
        break;
    case GetSelectedText:
        if (n > 1) break;
        c.result = rt.string(std::u16string_view(snap.getSelectedText(root, n == 1 && rt.toBoolean(c.arg(0)))));
        break;
    case FindText:
        if (n != 3) break;
        // The first argument is passed on as a plain index, not through range(), and the search
        // needs no root node.
        c.result = rt.integer(snap.findText(rt.toInt32(c.arg(0)), rt.toString16(c.arg(1)), rt.toBoolean(c.arg(2))));
        break;
    case SetSelectColor:
        // Keeps the low 24 bits and forces the alpha byte to 0xFF: 0x12FF8000 becomes 0xFFFF8000.
        if (n == 1) snap.setSelectColor(root, 0xFF000000u | (uint32_t(rt.toInt32(c.arg(0))) & 0xFFFFFFu));
        break;
    case HitTestNearPos:
        if (n != 2 && n != 3) break;
        // A missing third argument is passed as 0.
        c.result = rt.integer(snap.hitTestTextNearPos(root, rt.toNumber(c.arg(0)), rt.toNumber(c.arg(1)),
                                                      n == 3 ? rt.toNumber(c.arg(2)) : 0));
        break;
    case GetTextRunInfo:
        if (n != 2) break;
        range(rt, c.arg(0), c.arg(1), from, to);
        c.result = textRunInfo(rt, *s, from, to);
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
