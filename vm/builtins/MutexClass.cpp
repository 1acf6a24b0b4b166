#include "vm/builtins/MutexClass.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/Toplevel.h"

namespace skarvel {

WorkerState* workerStateOf(AvmCore* core) {
    // None for a core without workers: such a core is never stopped.
    return core->workerState;
}

MutexClass::MutexClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<MutexObject>;
    createDefaultPrototype();
}

MutexObject::MutexObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}

MutexObject::~MutexObject() {
    // A collected Mutex never stays locked by the thread that collects it.
    if (MutexState* s = state_.get()) {
        while (s->ownedByCurrentThread())
            s->unlock();
    }
    state_.clear();
}

void MutexObject::adoptState(MutexState* state) {
    state_ = state;
    Toplevel* tl = toplevel();
    if (!tl->getSharedObject(state))
        tl->internSharedObject(state, this);
}

void MutexObject::ctor() {
    MutexState* s = new MutexState();
    state_ = s;
    if (!s->isInitialized())
        toplevel()->throwErrorOfClass(kErrorClassId, 1520);
    adoptState(s);
}

void MutexObject::lock() {
    AvmCore* c = core();
    state_->lock(workerStateOf(c), &c->interruptRequest);
}

bool MutexObject::tryLock() { return state_->tryLock(); }

void MutexObject::unlock() {
    if (!state_->unlock())
        toplevel()->throwIllegalOperationError(1514);
}

} // namespace skarvel
