// A core without the VM's built-in block: a small crafted block supplies the
// types the verifier and the invokers know by name (Object, int, String...),
// and test code is loaded into the same domain. There is no toplevel, so
// load and verify errors arrive as AbcLoadError with their id.
#pragma once

#include "tests/support/VmFixture.h"
#include "vm/AbcParser.h"
#include "vm/Atom.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/CodeWriter.h"
#include "vm/Domain.h"
#include "vm/MethodInfo.h"
#include "vm/MethodSignature.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/ScopeChain.h"
#include "vm/ScriptBuffer.h"
#include "vm/Traits.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace execTest {

using namespace skarvel;
using qeltest::AbcBuilder;

using TestCore = qeltest::BareCore;
using qeltest::TextSink;

class ExecFixture : public qeltest::VmFixtureBase {
protected:
    void SetUp() override {
        // Fixture pointers live outside the heap: no collection during a test.
        startHeap(QzGC::GCConfig::kDisabled, 512);
        core = new TestCore(gc);
        core->setConsoleStream(&console);
        domain = Domain::newDomain(core, nullptr);
        core->traits = &builtins;
        loadBuiltins();
    }
    void TearDown() override {
        core->traits = nullptr;
        delete core;
        stopHeap();
    }

    // The named types of the fixture's "built-in" block.
    void loadBuiltins() {
        AbcBuilder b = AbcBuilder::minimal();
        addCoreTypes(b);
        builtinPool = load(b);
        builtins.initInstanceTypes(builtinPool);
        builtins.initClassTypes(builtinPool);
        if (builtins.object_itraits)
            builtins.object_itraits->setBuiltinType(BUILTIN_object);
        for (uint32_t i = 0; i < builtinPool->classCount(); i++) {
            Traits* ct = builtinPool->getClassTraits(i);
            ct->getItraits()->resolve(nullptr);
            ct->resolve(nullptr);
        }
    }

    PoolObject* load(const AbcBuilder& b) { return loadBlock(core, domain, b); }

    // The method with its signature resolved; a function no code creates
    // gets an empty declaring scope, as newfunction would give it.
    MethodInfo* prepared(PoolObject* pool, uint32_t methodId) {
        MethodInfo* m = pool->getMethodInfo(methodId);
        if (!m->hasDeclarer())
            m->setDeclaringScope(ScopeTypeChain::createEmpty(gc, builtins.function_itraits));
        m->resolveSignature(nullptr);
        return m;
    }

    TestCore* core = nullptr;
    Domain* domain = nullptr;
    BuiltinTraits builtins;
    PoolObject* builtinPool = nullptr;
    TextSink console;
};

} // namespace execTest
