// A core without the VM's built-in block: a small crafted block supplies the
// types the verifier and the invokers know by name (Object, int, String...),
// and test code is loaded into the same domain. There is no toplevel, so
// load and verify errors arrive as AbcLoadError with their id.
#pragma once

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "tests/support/AbcBuilder.h"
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

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace execTest {

using namespace skarvel;
using qeltest::AbcBuilder;

class TestCore final : public AvmCore {
public:
    explicit TestCore(QzGC::GC* gc) : AvmCore(gc, 0) {}
    Toplevel* createToplevel(AbcEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return 0; }
    void handleInterrupt(Toplevel*, int32_t) override {}
    [[noreturn]] void handleStackOverflow(Toplevel*) override { std::abort(); }
};

// Collects console text.
class TextSink final : public OutputStream {
public:
    void write(const char* text) override { out += text; }
    void write(const void* bytes, size_t count) override { out.append(static_cast<const char*>(bytes), count); }
    std::string out;
};

class ExecFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QzGC::GCHeapConfig hc;
        hc.initialSize = 512;
        hc.heapLimit = QzGC::GCHeapConfig::kNoLimit;
        hc.heapSoftLimit = 0;
        QzGC::GCHeap::init(hc);
        QzGC::GCConfig c;
        // Fixture pointers live outside the heap: no collection during a test.
        c.mode = QzGC::GCConfig::kDisabled;
        gc = new QzGC::GC(QzGC::GCHeap::getHeap(), c);
        enter = new QzGC::GCScopedEnter(gc);
        core = new TestCore(gc);
        core->setConsoleStream(&console);
        domain = Domain::newDomain(core, nullptr);
        core->traits = &builtins;
        loadBuiltins();
    }
    void TearDown() override {
        core->traits = nullptr;
        delete core;
        delete enter;
        delete gc;
        QzGC::GCHeap::destroy();
    }

    // The named types of the fixture's "built-in" block.
    void loadBuiltins() {
        AbcBuilder b = AbcBuilder::minimal();
        b.addClass("Object", 0, 0, 0);
        uint32_t object = b.addPublicQName("Object");
        for (const char* name : {"Class", "Function", "Boolean", "Number", "int", "uint", "String", "Namespace",
                                 "Array", "Math"})
            b.addClass(name, object, 0, qeltest::abc::kClassSealed | qeltest::abc::kClassFinal);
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

    PoolObject* load(const AbcBuilder& b) {
        bytes.push_back(b.build());
        const std::vector<uint8_t>& v = bytes.back();
        ScriptBuffer* buffer = ScriptBuffer::createCopy(gc, v.data(), uint32_t(v.size()));
        return AbcParser::decodeAbc(core, buffer, nullptr, domain, nullptr, 0);
    }

    // The method with its signature resolved; a function no code creates
    // gets an empty declaring scope, as newfunction would give it.
    MethodInfo* prepared(PoolObject* pool, uint32_t methodId) {
        MethodInfo* m = pool->getMethodInfo(methodId);
        if (!m->hasDeclarer())
            m->setDeclaringScope(ScopeTypeChain::createEmpty(gc, builtins.function_itraits));
        m->resolveSignature(nullptr);
        return m;
    }

    QzGC::GC* gc = nullptr;
    QzGC::GCScopedEnter* enter = nullptr;
    TestCore* core = nullptr;
    Domain* domain = nullptr;
    BuiltinTraits builtins;
    PoolObject* builtinPool = nullptr;
    TextSink console;
    std::vector<std::vector<uint8_t>> bytes;
};

} // namespace execTest
