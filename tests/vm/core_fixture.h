// A VM core without the built-in block: the abstract operations record what
// they were asked, and the collector runs at every allocation by default.
#pragma once

#include "tests/support/ClearStack.h"
#include "tests/support/VmFixture.h"
#include "vm/AvmCore.h"
#include "vm/CompatibilityFlags.h"
#include "vm/Debugger.h"
#include "vm/String.h"

#include <cstring>
#include <string>

namespace skarvelTest {

using namespace skarvel;
using QzGC::GC;
using QzGC::GCHeap;

// Stands in for an embedding: each hook the core calls is recorded in a list or counter that the
// tests read back, and no built-in classes are loaded.
class TestCore : public qeltest::BareCore {
public:
    explicit TestCore(GC* gc) : BareCore(gc) {}
    int32_t defaultApiVersion() override { return apiValue(24, 0); }
    void handleInterrupt(Toplevel*, int32_t reason) override { interrupts.push_back(reason); }
    // Must not return. It throws the number 1023 as the script value, so the caller unwinds to the
    // nearest exception frame.
    [[noreturn]] void handleStackOverflow(Toplevel*) override {
        overflows++;
        throwAtom(makeIntAtom(1023));
    }
    void stackRecoveryOnCatch(int32_t action) override { catchActions.push_back(action); }
    void setStackBase() override { stackBases++; }

    std::vector<int32_t> interrupts;
    std::vector<int32_t> catchActions;
    int overflows = 0;
    int stackBases = 0;
};

// Counts the core's reports, remembers the last catch prediction and gives back whatever answer
// the test has set.
class TestDebugger : public Debugger {
public:
    explicit TestDebugger(AvmCore* core) : Debugger(core) {}
    void enterDebugger() override {}
    bool stopRequested() override { return false; }
    int32_t exceptionThrown(Exception*, bool willBeCaught) override {
        calls++;
        lastCaught = willBeCaught;
        return answer;
    }
    int calls = 0;
    bool lastCaught = false;
    int32_t answer = 0;
};

using qeltest::clearStack;

class CoreFixture : public qeltest::VmFixtureBase {
protected:
    // Tests that need collections on demand override this, as SetUp reads it before the heap
    // exists.
    virtual int collectorMode() const { return QzGC::GCConfig::kGreedy; }
    void SetUp() override {
        startHeap(collectorMode(), 256);
        core = new TestCore(gc);
        core->defaultCompatibility = core->newCompatibilityFlags(8);
    }
    void TearDown() override {
        // A test's debugger is a local object that is gone by now. If the test left early, this
        // pointer would still refer to it.
        core->debugger = nullptr;
        // The core lives on the heap set up before it, so it has to go first.
        delete core;
        stopHeap();
    }
    String* str(const char* s) { return core->newStringLatin1(s); }
    Atom strAtom(const char* s) { return str(s)->toAtom(); }
    Atom dbl(double d) { return core->allocDouble(d); }
    // Turns each unit into one char, cutting off anything above 8 bits. A null string gives an
    // empty result.
    static std::string narrow(const String* s) {
        std::string r;
        for (int32_t i = 0; s && i < s->length(); i++)
            r.push_back(char(String::codeUnitAt(s, i)));
        return r;
    }

    TestCore* core = nullptr;
};

} // namespace skarvelTest
