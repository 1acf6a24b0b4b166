// tevix.concurrent.Condition: the class object and the instance, a
// per-worker script face of a shared ConditionState. A condition received
// from another worker has no Mutex object yet; one is found or made on the
// first read of `mutex`.
#pragma once

#include "gc/GCMember.h"
#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"
#include "vm/builtins/ConditionState.h"

namespace skarvel {

class MutexObject;

class ConditionClass : public ClassClosure {
public:
    explicit ConditionClass(VTable* cvtable);
};

class ConditionObject : public ScriptObject {
public:
    ConditionObject(VTable* ivtable, ScriptObject* delegate);
    ~ConditionObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // ---- Natives ------------------------------------------------------------
    void ctor(MutexObject* mutex);
    MutexObject* get_mutex();
    bool notifyImpl();
    bool notifyAllImpl();
    // IllegalOperationError 1518 when the mutex is not owned; false when the
    // wait timed out.
    bool waitImpl(double timeout);

    ConditionState* state() const { return state_.get(); }
    // Makes this object the face of `state` (a condition from another worker).
    void adoptState(ConditionState* state);

private:
    QzGC::GCMember<MutexObject> mutex_;
    SharedRCPtr<ConditionState> state_;
};

} // namespace skarvel
