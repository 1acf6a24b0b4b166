// The execution fixture plus the run-time side of one test block: a domain
// environment, an ABC environment and a bare toplevel, so that vtables,
// method environments and plain objects can be made without the VM block.
#pragma once

#include "tests/vm/exec_fixture.h"
#include "vm/AbcEnv.h"
#include "vm/ClassClosure.h"
#include "vm/CodeContext.h"
#include "vm/Domain.h"
#include "vm/MethodEnv.h"
#include "vm/ScopeChain.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"
#include "vm/TraitsBindings.h"
#include "vm/VTable.h"

#include <new>
#include <string>

namespace methodsTest {

using namespace skarvel;
using execTest::ExecFixture;
using execTest::TextSink;
using qeltest::AbcBuilder;
namespace abc = qeltest::abc;

class MethodsFixture : public ExecFixture {
protected:
    // Loads `b` and makes its environments; `b` must define classes only
    // through the builder's helpers.
    void prepare(const AbcBuilder& b) {
        builder = b;
        pool = load(b);
        domainEnv = DomainEnv::newDomainEnv(core, domain, nullptr);
        codeContext = new (gc) CodeContext(domainEnv, nullptr);
        abcEnv = AbcEnv::create(core, pool, codeContext);
        toplevel = new (gc) Toplevel(abcEnv);
    }

    Traits* instanceTraits(const char* name) {
        for (uint32_t i = 0; i < pool->classCount(); i++) {
            Traits* ct = pool->getClassTraits(i);
            Traits* it = ct->getItraits();
            if (it->name() && String::equalsLatin1(it->name(), name))
                return it;
        }
        return nullptr;
    }

    // A linked table of `traits` over an empty scope chain of its own.
    VTable* linkedVTable(Traits* traits, VTable* base = nullptr) {
        traits->resolveWithSupertypes(nullptr);
        VTable* vt = VTable::create(gc, traits, base, toplevel);
        vt->resolveSignatures(emptyScope(vt));
        return vt;
    }
    ScopeChain* emptyScope(VTable* vt) {
        const ScopeTypeChain* stc = ScopeTypeChain::createEmpty(gc, vt->traits());
        return ScopeChain::create(gc, vt, abcEnv, stc, nullptr, nullptr);
    }
    ScriptObject* newInstance(VTable* vt) {
        void* mem = ClassClosure::allocScriptObject(vt, sizeof(ScriptObject));
        return ::new (mem) ScriptObject(vt, nullptr);
    }
    // A multiname of the block (the same interned names as its traits).
    Multiname name(const std::string& n) {
        Multiname mn;
        pool->parseMultiname(mn, builder.addPublicQName(n));
        return mn;
    }
    Atom str(const char* s) { return core->internStringLatin1(s)->toAtom(); }

    AbcBuilder builder;
    PoolObject* pool = nullptr;
    DomainEnv* domainEnv = nullptr;
    CodeContext* codeContext = nullptr;
    AbcEnv* abcEnv = nullptr;
    Toplevel* toplevel = nullptr;
};

} // namespace methodsTest
