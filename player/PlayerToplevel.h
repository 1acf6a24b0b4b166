// The player's script toplevel: the VM's toplevel of the core's one security
// domain, with the player's classes found by name and kept.
#pragma once

#include "vm/Toplevel.h"

namespace coreplayer {

class ComponentFactory;

class PlayerToplevel : public skarvel::Toplevel {
public:
    explicit PlayerToplevel(skarvel::AbcEnv* abcEnv) : skarvel::Toplevel(abcEnv) {}
    // A factory of the toplevel's own; null: the player's.
    ComponentFactory* componentFactory = nullptr;
    // A ByteArray subclass bound to binary data starts with its bytes.
    void onByteArrayCreated(skarvel::ScriptObject* byteArray) override;
};

} // namespace coreplayer
