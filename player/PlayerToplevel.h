// The player's script toplevel: the VM's toplevel of the core's one security
// domain, with the player's classes found by name and kept.
#pragma once

#include "vm/Toplevel.h"

namespace coreplayer {

class PlayerToplevel : public skarvel::Toplevel {
public:
    explicit PlayerToplevel(skarvel::AbcEnv* abcEnv) : skarvel::Toplevel(abcEnv) {}
};

} // namespace coreplayer
