// The natives of the classes of features this device lacks: the legacy
// movie's display object (its script bridge reported unavailable), host
// commands, and the digest and random texts of group specifiers.
#pragma once

#include "api/display/DisplayObjects.h"

#include "vm/ClassClosure.h"

namespace coreplayer {

class AVM1MovieClass : public skarvel::ClassClosure {
public:
    explicit AVM1MovieClass(skarvel::VTable* cvtable);
};

// Bound to the root node of a loaded legacy movie; script cannot make one
// (ArgumentError 2012).
class AVM1MovieObject : public DisplayObjectObject {
public:
    AVM1MovieObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);
    AVM1MovieObjectSlots m_slots_AVM1MovieObject;

    // ---- Natives -----------------------------------------------------------
    bool get__interopAvailable() { return false; }
    void _callAS2(skarvel::String*, skarvel::ScriptObject*) {}
    void _setCallAS3(skarvel::ScriptObject*) {}
};

} // namespace coreplayer

// svcommand(command, args): null when the request was queued (or dropped
// as too long); else [2149, caller, page, script access] for a refused one.
skarvel::ScriptObject* player_svcommand(skarvel::MethodEnv* env, skarvel::String* command, skarvel::String* args);
// The SHA-256 of all the bytes as 64 lowercase hexadecimal digits.
skarvel::String* player_sha256Hex(skarvel::MethodEnv* env, skarvel::ScriptObject* bytes);
// `length` random bytes as 2 x length lowercase hexadecimal digits; null
// above 32.
skarvel::String* player_randomHex(skarvel::MethodEnv* env, uint32_t length);
