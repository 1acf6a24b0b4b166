// What the VM's test fixtures share: a heap and a collector entered on the
// test's thread, a core without the VM's built-in block, a console that
// keeps what is written to it, and crafted blocks loaded into a domain.
// Each fixture under tests/vm/ adds only what its tests need on top.
#pragma once

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "tests/support/AbcBuilder.h"
#include "vm/AbcParser.h"
#include "vm/AvmCore.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/ScriptBuffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qeltest {

// A core without the VM's block: no toplevel, API version 0, no interrupt
// handling; a stack overflow is a fault of the test. Fixtures that record
// these override them.
class BareCore : public skarvel::AvmCore {
public:
    explicit BareCore(QzGC::GC* gc) : AvmCore(gc, 0) {}
    skarvel::Toplevel* createToplevel(skarvel::AbcEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return 0; }
    void handleInterrupt(skarvel::Toplevel*, int32_t) override {}
    [[noreturn]] void handleStackOverflow(skarvel::Toplevel*) override { std::abort(); }
};

// Collects console text.
class TextSink final : public skarvel::OutputStream {
public:
    void write(const char* text) override { out += text; }
    void write(const void* bytes, size_t count) override { out.append(static_cast<const char*>(bytes), count); }
    std::string out;
};

// The heap of one test and its collector, entered on this thread. A
// fixture starts it first in SetUp and stops it last in TearDown, after
// deleting its core.
class VmFixtureBase : public ::testing::Test {
protected:
    // mode: a QzGC::GCConfig mode (kGreedy collects at every allocation, so
    // what is not held is found at once; kDisabled for fixtures whose
    // pointers live outside the heap's view).
    void startHeap(int mode, size_t initialPages) {
        QzGC::GCHeapConfig hc;
        hc.initialSize = initialPages;
        hc.heapLimit = QzGC::GCHeapConfig::kNoLimit;
        hc.heapSoftLimit = 0;
        QzGC::GCHeap::init(hc);
        QzGC::GCConfig c;
        c.mode = mode;
        gc = new QzGC::GC(QzGC::GCHeap::getHeap(), c);
        enter = new QzGC::GCScopedEnter(gc);
    }
    void stopHeap() {
        delete enter;
        delete gc;
        enter = nullptr;
        gc = nullptr;
        QzGC::GCHeap::destroy();
    }

    // A block's root class Object (dynamic) and the named types the core
    // knows, sealed and final; answers Object's name.
    static uint32_t addCoreTypes(AbcBuilder& b) {
        b.addClass("Object", 0, 0, 0);
        uint32_t object = b.addPublicQName("Object");
        for (const char* name : {"Class", "Function", "Boolean", "Number", "int", "uint", "String", "Namespace",
                                 "Array", "Math"})
            b.addClass(name, object, 0, abc::kClassSealed | abc::kClassFinal);
        return object;
    }

    // Parses a crafted block into `domain`; its bytes stay with the fixture.
    skarvel::PoolObject* loadBlock(skarvel::AvmCore* core, skarvel::Domain* domain, const AbcBuilder& b) {
        bytes.push_back(b.build());
        const std::vector<uint8_t>& v = bytes.back();
        skarvel::ScriptBuffer* buffer = skarvel::ScriptBuffer::createCopy(gc, v.data(), uint32_t(v.size()));
        return skarvel::AbcParser::decodeAbc(core, buffer, nullptr, domain, nullptr, 0);
    }

    QzGC::GC* gc = nullptr;
    QzGC::GCScopedEnter* enter = nullptr;
    std::vector<std::vector<uint8_t>> bytes;
};

} // namespace qeltest
