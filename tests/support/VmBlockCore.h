// A core with the VM's built-in block and a toplevel, for native code that
// needs the real built-in classes (tests, fuzz targets, benchmarks). Script
// errors raised while it starts or inside `guarded` are caught there.
#pragma once

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/VMPI.h"
#include "tests/support/ClearStack.h"
#include "vm/AvmCore.h"
#include "vm/CodeContext.h"
#include "vm/ErrorObject.h"
#include "vm/Exception.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"

#include <cstring>

namespace qeltest {

class VmBlockCore : public skarvel::AvmCore {
public:
    explicit VmBlockCore(QzGC::GC* gc) : AvmCore(gc, 0) {}

    skarvel::Toplevel* createToplevel(skarvel::AbcEnv* abcEnv) override {
        return new (gc) skarvel::Toplevel(abcEnv);
    }
    int32_t defaultApiVersion() override { return apiValue(kApiCount - 1, apiSeries); }
    void handleInterrupt(skarvel::Toplevel*, int32_t) override {}
    [[noreturn]] void handleStackOverflow(skarvel::Toplevel* toplevel) override { toplevel->throwError(1023); }
    // A limit well above the thread's lowest stack address, so deep nesting
    // ends in the stack-overflow error.
    void setStackBase() override {
        if (void* low = QzGC::currentThreadStackLow()) {
            uintptr_t limit = reinterpret_cast<uintptr_t>(low) + 256 * 1024;
            minStack = limit;
            setStackLimit(limit);
        }
    }

    // Loads the block and makes the toplevel; false when that throws.
    bool start() {
        return guarded([&] {
            initBuiltinPool(0);
            Creator creator;
            toplevel = initToplevel(creator);
        });
    }

    // Runs `work` in a try frame; false when a script error came out of it,
    // which is then in `lastError`.
    template <class F>
    bool guarded(F&& work) {
        skarvel::ExceptionFrame ef;
        ef.beginTry(this);
        ef.catchAction = skarvel::ExceptionFrame::kCatchActionReport;
        try {
            work();
            ef.endTry();
            return true;
        } catch (const skarvel::ScriptUnwind&) {
            ef.beginCatch();
            lastError = exceptionAddr()->atom;
            return false;
        }
    }

    // The id of the Error in `lastError`; -1 when it holds something else.
    int32_t lastErrorId() {
        skarvel::ScriptObject* o = atomToScriptObject(lastError);
        if (!o || !o->traits()->subtypeof(traits->error_itraits))
            return -1;
        return static_cast<skarvel::ErrorObject*>(o)->m_slots_ErrorObject.m__errorID;
    }

    skarvel::Toplevel* toplevel = nullptr;
    skarvel::Atom lastError = skarvel::undefinedAtom;

private:
    class Creator : public skarvel::CodeContextCreator {
    public:
        skarvel::CodeContext* create(skarvel::DomainEnv* domainEnv, const skarvel::CompatibilityFlags* flags) override {
            return new (QzGC::GC::GetGC(domainEnv)) skarvel::CodeContext(domainEnv, flags);
        }
    };
};

// A heap, a collector entered on this thread and a started core, torn down
// in the reverse order.
struct VmBlockSession {
    VmBlockSession() {
        QzGC::GCHeapConfig hc;
        hc.heapLimit = QzGC::GCHeapConfig::kNoLimit;
        QzGC::GCHeap::init(hc);
        gc = new QzGC::GC(QzGC::GCHeap::getHeap(), QzGC::GCConfig());
        enter = new QzGC::GCScopedEnter(gc);
        core = new VmBlockCore(gc);
        started = core->start();
    }
    ~VmBlockSession() {
        delete core;
        delete enter;
        delete gc;
        QzGC::GCHeap::destroy();
    }
    VmBlockSession(const VmBlockSession&) = delete;
    VmBlockSession& operator=(const VmBlockSession&) = delete;

    QzGC::GC* gc;
    QzGC::GCScopedEnter* enter;
    VmBlockCore* core;
    bool started;
};

} // namespace qeltest
