// The smallest concrete VM core, for loading crafted blocks without a
// toplevel (tests, fuzz targets, benchmarks). Header only: users link qel_vm.
#pragma once

#include "vm/AvmCore.h"

#include <cstdlib>

namespace qeltest {

class LoadingCore final : public skarvel::AvmCore {
public:
    explicit LoadingCore(QzGC::GC* gc) : AvmCore(gc, 0) {}
    skarvel::Toplevel* createToplevel(skarvel::AbcEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return 0; }
    void handleInterrupt(skarvel::Toplevel*, int32_t) override {}
    [[noreturn]] void handleStackOverflow(skarvel::Toplevel*) override { std::abort(); }
};

} // namespace qeltest
