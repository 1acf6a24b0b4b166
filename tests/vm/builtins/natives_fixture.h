// A core without the VM block: enough for natives that need strings, number
// conversion and the compatibility flags, but no toplevel.
#pragma once

#include "tests/support/VmFixture.h"
#include "vm/AvmCore.h"
#include "vm/CompatibilityFlags.h"
#include "vm/String.h"


#include <string>

namespace nativesTest {

using namespace skarvel;

using TestCore = qeltest::BareCore;

class NativesFixture : public qeltest::VmFixtureBase {
protected:
    void SetUp() override {
        // Test locals live outside the heap's view: no collection during a test.
        startHeap(QzGC::GCConfig::kDisabled, 256);
        core = new TestCore(gc);
    }
    void TearDown() override {
        delete core;
        stopHeap();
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

    TestCore* core = nullptr;
};

} // namespace nativesTest
