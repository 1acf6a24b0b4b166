/*
 * Lets script read, search, select and hit-test the static text of a container through one
 * TextSnapshot that each script object owns. build() has to come first: it resolves the root and
 * container atoms to nodes and creates the snapshot. The other natives forward to it, converting
 * strings and numbers on the way. Those that take a root resolve it to its node again on each
 * call. Until a snapshot exists, the natives give neutral answers such as 0, -1, false or an empty
 * string, and the setters do nothing.
 */
#include "api/media/TextSnapshotGlue.h"

#include <string>

#include "api/display/DisplayObjects.h"
#include "player/movie/SObject.h"
#include "player/movie/StaticTextSnapshot.h"

#include "vm/AvmCore.h"
#include "vm/String.h"
#include "vm/Toplevel.h"

using namespace skarvel;

namespace coreplayer {

namespace {

// The length counts UTF-16 units, so a surrogate pair counts as two.
String* scriptString(AvmCore* core, const std::u16string& text)
{
    return core->newStringUTF16(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()));
}

// Copies unit by unit, so indexes match those of the script string; a null string becomes empty
// text.
std::u16string unitsOf(String* s)
{
    std::u16string out;
    if (!s)
        return out;
    out.resize(size_t(s->length()));
    for (int32_t i = 0; i < s->length(); ++i)
        out[size_t(i)] = char16_t(s->charCodeAt(i));
    return out;
}

} // namespace

TextSnapshotClass::TextSnapshotClass(VTable* cvtable) : ClassClosure(cvtable)
{
    createInstanceProc = createInstanceOf<TextSnapshotObject>;
    createDefaultPrototype();
}

TextSnapshotObject::TextSnapshotObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}

// The selection stays drawn after the snapshot goes: whether the root's
// node still lives cannot be told from a finalizer.
TextSnapshotObject::~TextSnapshotObject() = default;

// If either atom has no node, snapshot_ stays as it was; a later successful call replaces and
// frees the previous snapshot.
void TextSnapshotObject::build(Atom root, Atom container)
{
    SObject* rootNode = nodeOf(root);
    SObject* clip = nodeOf(container);
    if (rootNode && clip)
        snapshot_ = TextSnapshot::create(*rootNode, *clip, true);
}

int32_t TextSnapshotObject::get_charCount() { return snapshot_ ? int32_t(snapshot_->charCount()) : 0; }

int32_t TextSnapshotObject::nativeFindText(int32_t beginIndex, String* text, bool caseSensitive)
{
    return snapshot_ ? snapshot_->findText(beginIndex, unitsOf(text), caseSensitive) : -1;
}

bool TextSnapshotObject::nativeGetSelected(Atom root, int32_t from, int32_t to)
{
    return snapshot_ && snapshot_->getSelected(nodeOf(root), from, to);
}

void TextSnapshotObject::nativeSetSelected(Atom root, int32_t from, int32_t to, bool select)
{
    if (snapshot_)
        snapshot_->setSelected(nodeOf(root), from, to, select);
}

void TextSnapshotObject::nativeSetSelectColor(Atom root, uint32_t rgb)
{
    // Drops whatever script put in the top byte and forces it to 0xFF: 0x12FF8000 becomes
    // 0xFFFF8000.
    if (snapshot_)
        snapshot_->setSelectColor(nodeOf(root), 0xFF000000u | (rgb & 0xFFFFFFu));
}

String* TextSnapshotObject::nativeGetText(Atom root, int32_t from, int32_t to, bool includeLineEndings)
{
    return scriptString(core(), snapshot_ ? snapshot_->getText(nodeOf(root), from, to, includeLineEndings)
                                          : std::u16string());
}

String* TextSnapshotObject::nativeGetSelectedText(Atom root, bool includeLineEndings)
{
    return scriptString(core(), snapshot_ ? snapshot_->getSelectedText(nodeOf(root), includeLineEndings)
                                          : std::u16string());
}

int32_t TextSnapshotObject::nativeHitTest(Atom root, double x, double y, double maxDistance)
{
    return snapshot_ ? snapshot_->hitTestTextNearPos(nodeOf(root), x, y, maxDistance) : -1;
}

// Builds one plain object per glyph reported. No snapshot gives an empty array, but a query that
// reports failure gives null, so callers must handle both.
ScriptObject* TextSnapshotObject::nativeRunInfo(Atom root, int32_t from, int32_t to)
{
    Toplevel* top = toplevel();
    AvmCore* c = core();
    ScriptObject* list = top->newArray(0);
    if (!snapshot_)
        return list;
    uint32_t n = 0;
    auto set = [&](ScriptObject* o, const char* name, Atom value) {
        o->setAtomProperty(c->internStringLatin1(name)->toAtom(), value);
    };
    // The callback captures locals by reference, so it must not outlive this call.
    const bool found = snapshot_->getTextRunInfo(nodeOf(root), from, to, [&](const StaticGlyphInfo& g) {
        ScriptObject* o = top->objectClass->newObject();
        set(o, "font", c->internStringUTF8(g.font.c_str())->toAtom());
        set(o, "color", c->doubleToAtom(g.color));
        set(o, "indexInRun", c->doubleToAtom(g.index));
        set(o, "height", c->doubleToAtom(g.height));
        static const char* const kMatrix[6] = {"matrix_a", "matrix_b", "matrix_c", "matrix_d", "matrix_tx", "matrix_ty"};
        for (int i = 0; i < 6; ++i)
            set(o, kMatrix[i], c->doubleToAtom(g.matrix[i]));
        set(o, "selected", g.selected ? trueAtom : falseAtom);
        // Glyphs without corners get no corner properties at all; the others get corner0x,
        // corner0y up to corner3x, corner3y.
        if (g.hasCorners) {
            for (int i = 0; i < 4; ++i) {
                const std::string stem = "corner" + std::to_string(i);
                set(o, (stem + "x").c_str(), c->doubleToAtom(g.corners[i][0]));
                set(o, (stem + "y").c_str(), c->doubleToAtom(g.corners[i][1]));
            }
        }
        // n advances once per glyph, so the array is dense and keeps the order of the callbacks.
        list->setUintProperty(n++, o->toAtom());
    });
    return found ? list : nullptr;
}

} // namespace coreplayer
