// The class object of tevix.net.SecureSocket: secure sockets are not
// offered to script, so the class refuses to make instances (of itself or
// of any subclass) with IllegalOperationError 2014 before any constructor
// runs. The player's own code gets exactly one SecureSocket past the check
// for each call of net_secureSocketAllowOne.
#pragma once

#include "player/PlayerNatives.h"

#include "vm/ClassClosure.h"

namespace coreplayer {

class SecureSocketClass : public skarvel::ClassClosure {
public:
    explicit SecureSocketClass(skarvel::VTable* cvtable);
    SecureSocketClassSlots m_slots_SecureSocketClass;
};

} // namespace coreplayer

// Lets the next instance of SecureSocket itself (not of a subclass) be made.
void net_secureSocketAllowOne(skarvel::MethodEnv* env);
