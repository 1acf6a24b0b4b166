/*
 * Connects script Condition objects to ConditionStates that workers share. A state arrives either
 * from ctor, which builds it on a mutex's state, or through adoptState, and notify and wait then
 * act on it. The toplevel's table of shared objects lets get_mutex find an existing script object
 * for a state before making one.
 */
#include "vm/builtins/ConditionClass.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/Toplevel.h"
#include "vm/builtins/MutexClass.h"

#include <cmath>

namespace skarvel {

ConditionClass::ConditionClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<ConditionObject>;
    createDefaultPrototype();
}

ConditionObject::ConditionObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}

ConditionObject::~ConditionObject() {
    state_.clear();
    // In a sweep the mutex object may already be gone, so the member is zeroed directly instead of
    // through clear().
    if (dyingInSweep())
        *mutex_.address() = nullptr;
    else
        mutex_.clear();
}

bool ConditionObject::gcTrace(QzGC::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    if (MutexObject* m = mutex_.value())
        gc->markExact(m);
    return false;
}

void ConditionObject::adoptState(ConditionState* state) {
    state_ = state;
    Toplevel* tl = toplevel();
    // The first object registered for a state stays its registered one.
    if (!tl->getSharedObject(state))
        tl->internSharedObject(state, this);
}

void ConditionObject::ctor(MutexObject* mutex) {
    if (!mutex || !mutex->state())
        toplevel()->throwErrorOfClass(kErrorClassId, 1519);
    mutex_ = mutex;
    adoptState(new ConditionState(mutex->state()));
}

MutexObject* ConditionObject::get_mutex() {
    if (MutexObject* m = mutex_.value())
        return m;
    if (!state_)
        return nullptr;
    MutexState* ms = state_->mutex();
    Toplevel* tl = toplevel();
    MutexObject* m = static_cast<MutexObject*>(tl->getSharedObject(ms));
    if (!m) {
        m = static_cast<MutexObject*>(tl->getBuiltinClass(kMutexClassId)->newInstance());
        m->adoptState(ms);
    }
    // Kept so that later reads return the same object.
    mutex_ = m;
    return m;
}

bool ConditionObject::notifyImpl() { return state_ && state_->notify(); }

bool ConditionObject::notifyAllImpl() { return state_ && state_->notifyAll(); }

bool ConditionObject::waitImpl(double timeout) {
    // -1 waits without limit; anything else is whole milliseconds.
    int32_t ms = -1;
    if (timeout != -1) {
        double t = std::trunc(timeout);
        // Written as !(t >= 0) so that NaN also becomes 0. 2.9 gives 2, 3e9 gives 2147483647, and
        // -1.5 gives 0, because only exactly -1 waits without limit.
        ms = !(t >= 0) ? 0 : t > 2147483647.0 ? 2147483647 : int32_t(t);
    }
    AvmCore* c = core();
    switch (state_->wait(ms, workerStateOf(c), &c->interruptRequest)) {
    case ConditionState::WaitOutcome::kNotOwned:
        toplevel()->throwIllegalOperationError(1518);
    case ConditionState::WaitOutcome::kTimedOut:
        return false;
    case ConditionState::WaitOutcome::kWoken:
        break;
    }
    return true;
}

} // namespace skarvel
