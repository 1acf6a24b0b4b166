// A core without the VM block: enough for natives that need strings, number
// conversion and the compatibility flags, but no toplevel.
#pragma once

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/AvmCore.h"
#include "vm/CompatibilityFlags.h"
#include "vm/String.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace nativesTest {

using namespace skarvel;

class TestCore final : public AvmCore {
public:
    explicit TestCore(QzGC::GC* gc) : AvmCore(gc, 0) {}
    Toplevel* createToplevel(AbcEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return 0; }
    void handleInterrupt(Toplevel*, int32_t) override {}
    [[noreturn]] void handleStackOverflow(Toplevel*) override { std::abort(); }
};

class NativesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QzGC::GCHeapConfig hc;
        hc.initialSize = 256;
        hc.heapLimit = QzGC::GCHeapConfig::kNoLimit;
        hc.heapSoftLimit = 0;
        QzGC::GCHeap::init(hc);
        QzGC::GCConfig c;
        // Test locals live outside the heap's view: no collection during a test.
        c.mode = QzGC::GCConfig::kDisabled;
        gc = new QzGC::GC(QzGC::GCHeap::getHeap(), c);
        enter = new QzGC::GCScopedEnter(gc);
        core = new TestCore(gc);
    }
    void TearDown() override {
        delete core;
        delete enter;
        delete gc;
        QzGC::GCHeap::destroy();
    }
    // Content level of the running code's switches (none set: every switch clear).
    void setCompatibilityLevel(int32_t level) { core->defaultCompatibility = new (gc) CompatibilityFlags(level); }
    String* str(const char* s) { return core->newStringLatin1(s); }
    static std::string text(const String* s) {
        std::string r;
        for (int32_t i = 0; i < s->length(); i++) {
            uint32_t u = String::codeUnitAt(s, i);
            r += u < 0x80 ? char(u) : '?';
        }
        return r;
    }

    QzGC::GC* gc = nullptr;
    QzGC::GCScopedEnter* enter = nullptr;
    TestCore* core = nullptr;
};

} // namespace nativesTest
