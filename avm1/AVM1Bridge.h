#pragma once
// Values passing between the two script worlds: script-VM atoms made into
// legacy values (conversion in) and legacy values made into atoms
// (conversion out). Objects keep their identity inside one conversion
// (each is entered into the visited table before its members are read), so
// cycles and shared sub-objects keep their shape; values that cannot pass
// become undefined and nothing reports an error. Converted in without a
// table, a bridged object (AVM1BridgedObject) is its own legacy object.

#include <cstdint>
#include <unordered_map>

#include "avm1/ScriptAtom.h"
#include "avm1/ScriptObject.h"
#include "avm1/ScriptRuntime.h"
#include "vm/Atom.h"
#include "vm/VmForward.h"

namespace QzGC {
class GC;
}
namespace coreplayer {
class SObject;
}

namespace avm1 {

class ScriptRuntime;

namespace ObjectKind {
// A legacy object standing for a script-VM object (kept in its native data).
constexpr uint8_t ScriptWrapper = 39;
} // namespace ObjectKind

class AVM1Bridge {
public:
    // Visited tables: script-VM object to legacy value, legacy object to atom.
    using InTable = std::unordered_map<const void*, ScriptAtom>;
    using OutTable = std::unordered_map<const ScriptObject*, skarvel::Atom>;

    // Conversion in. With a visited table, objects other than those the
    // hook below claims are copied member by member (arrays too, as plain
    // objects named "0", "1", ...); without one, they are wrapped, their
    // members not copied.
    static ScriptAtom atomToScriptAtom(ScriptRuntime& rt, skarvel::Toplevel* toplevel, skarvel::Atom value,
                                       InTable* visited);
    // Conversion in with a fresh table, or without one.
    static ScriptAtom atomToScriptAtom(ScriptRuntime& rt, skarvel::Toplevel* toplevel, skarvel::Atom value,
                                       bool deep);
    // Conversion out, deep, with a fresh visited table.
    static skarvel::Atom scriptAtomToAtom(ScriptRuntime& rt, skarvel::Toplevel* toplevel, ScriptAtom value);
    // Numbers, strings, booleans and null only; every other value gives undefined.
    static skarvel::Atom primitiveToAtom(skarvel::AvmCore* core, ScriptAtom value);

    // Runs one native operation of a legacy class directly (not through
    // the class's methods): the record gets the object as this, the
    // selector and the arguments; its result.
    static ScriptAtom callNativeOperation(ScriptRuntime& rt, NativeDispatch operation, ScriptObject* avm1Object,
                                          int32_t selector, std::span<const ScriptAtom> args);

    // The display-list node behind a script-VM Sprite (movie clips
    // included); null for every other object. The display library sets
    // it; without it sprites are wrapped like other objects. A sprite goes
    // in, with or without a visited table, as the legacy object standing
    // for its node (made on first use by the player's legacy side).
    using SpriteNodeLookup = coreplayer::SObject* (*)(skarvel::ScriptObject* object);
    static inline SpriteNodeLookup spriteNode = nullptr;

    // A script-VM device object (a Microphone or a Camera) going in without
    // a visited table: true, with the legacy object kept for its device in
    // `device` (undefined when there is none); false for every other
    // object. The media library sets it; without it devices are wrapped.
    using DeviceLookup = bool (*)(ScriptRuntime& rt, skarvel::ScriptObject* object, ScriptAtom& device);
    static inline DeviceLookup deviceObject = nullptr;

    // A legacy object wrapping a script-VM object (kept alive while the
    // wrapper lives), and the object a wrapper holds (null for others).
    static ScriptObject* wrap(ScriptRuntime& rt, skarvel::ScriptObject* object);
    static skarvel::ScriptObject* wrappedObject(const ScriptObject* wrapper);

private:
    static skarvel::Atom convertOut(ScriptRuntime& rt, skarvel::Toplevel* toplevel, ScriptAtom value,
                                    OutTable& visited);
};

} // namespace avm1
