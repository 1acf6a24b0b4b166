// TextSnapshot: the script class over the player's text snapshot of a
// container's static text. Ranges reach these natives inclusive.
#pragma once

#include "player/PlayerNatives.h"

#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"

#include <memory>

namespace coreplayer {

class TextSnapshot;

class TextSnapshotClass : public skarvel::ClassClosure {
public:
    explicit TextSnapshotClass(skarvel::VTable* cvtable);
};

class TextSnapshotObject : public skarvel::ScriptObject {
public:
    TextSnapshotObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);
    ~TextSnapshotObject() override;
    TextSnapshotObjectSlots m_slots_TextSnapshotObject;

    // ---- Natives -----------------------------------------------------------
    // Takes the snapshot of the container's text objects, its path from root.
    void build(skarvel::Atom root, skarvel::Atom container);
    int32_t get_charCount();
    int32_t nativeFindText(int32_t beginIndex, skarvel::String* text, bool caseSensitive);
    bool nativeGetSelected(skarvel::Atom root, int32_t from, int32_t to);
    void nativeSetSelected(skarvel::Atom root, int32_t from, int32_t to, bool select);
    void nativeSetSelectColor(skarvel::Atom root, uint32_t rgb);
    skarvel::String* nativeGetText(skarvel::Atom root, int32_t from, int32_t to, bool includeLineEndings);
    skarvel::String* nativeGetSelectedText(skarvel::Atom root, bool includeLineEndings);
    int32_t nativeHitTest(skarvel::Atom root, double x, double y, double maxDistance);
    skarvel::ScriptObject* nativeRunInfo(skarvel::Atom root, int32_t from, int32_t to);

private:
    std::unique_ptr<TextSnapshot> snapshot_;
};

} // namespace coreplayer
