// A VM core with the built-in block and a plain toplevel, for tests and
// benchmarks of natives that raise script errors or make built-in objects.
// Header only: users link qel_vm_builtins.
#pragma once

#include "gc/GC.h"
#include "vm/AvmCore.h"
#include "vm/CodeContext.h"
#include "vm/Toplevel.h"

#include <cstdlib>

namespace qeltest {

class ToplevelCore final : public skarvel::AvmCore {
public:
    explicit ToplevelCore(QzGC::GC* gc) : AvmCore(gc, 0) {}
    skarvel::Toplevel* createToplevel(skarvel::AbcEnv* abcEnv) override { return new (gc) skarvel::Toplevel(abcEnv); }
    int32_t defaultApiVersion() override { return apiValue(kApiCount - 1, apiSeries); }
    void handleInterrupt(skarvel::Toplevel*, int32_t) override {}
    [[noreturn]] void handleStackOverflow(skarvel::Toplevel*) override { std::abort(); }

    // Loads the built-in block and runs its scripts; the toplevel that results.
    skarvel::Toplevel* start() {
        struct Creator : skarvel::CodeContextCreator {
            skarvel::CodeContext* create(skarvel::DomainEnv* env, const skarvel::CompatibilityFlags* flags) override {
                return new (QzGC::GC::GetGC(env)) skarvel::CodeContext(env, flags);
            }
        } creator;
        initBuiltinPool(0);
        return initToplevel(creator);
    }
};

} // namespace qeltest
