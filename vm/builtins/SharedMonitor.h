// A platform monitor shared between workers: the base of the state of a
// Mutex and of a Condition. Waiters record the monitor they block on, so a
// worker being stopped can be woken from it.
#pragma once

#include "gc/VMPI.h"
#include "vm/builtins/SharedRCObject.h"

namespace skarvel {

class SharedMonitor : public SharedRCObject {
public:
    SharedMonitor() = default;
    void destroy() override { delete this; }

    QzGC::WaitNotifyMonitor monitor;
};

} // namespace skarvel
