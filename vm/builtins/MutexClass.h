// tevix.concurrent.Mutex: the class object and the instance, a per-worker
// script face of a shared MutexState. One state has one Mutex object per
// worker, found again through the toplevel's shared-object table.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"
#include "vm/builtins/MutexState.h"

namespace skarvel {

class WorkerState;

class MutexClass : public ClassClosure {
public:
    explicit MutexClass(VTable* cvtable);
};

class MutexObject : public ScriptObject {
public:
    MutexObject(VTable* ivtable, ScriptObject* delegate);
    ~MutexObject() override;

    // ---- Natives ------------------------------------------------------------
    void ctor();
    void lock();
    bool tryLock();
    // IllegalOperationError 1514 when the calling thread does not own it.
    void unlock();

    MutexState* state() const { return state_.get(); }
    // Makes this object the face of `state` (a mutex from another worker).
    void adoptState(MutexState* state);

private:
    SharedRCPtr<MutexState> state_;
};

// The worker record of the core's worker, null when it runs none.
WorkerState* workerStateOf(AvmCore* core);

} // namespace skarvel
