// The debugger's registry, stepping, breakpoints, frames and traces, driven
// through its hooks the way the interpreter calls them.
#include "tests/vm/exec_fixture.h"

#include "vm/BitSet.h"
#include "vm/CallStackEntry.h"
#include "vm/Debugger.h"

#include <memory>
#include <utility>

namespace {

using namespace execTest;

// Records every stop and answers it with the next scripted command.
class StepDebugger final : public Debugger {
public:
    // One stop consumes one command. kOverThenContinue is the exception in that it makes two calls
    // within a single stop, so a test can see how a later command acts on an earlier one given in
    // the same pause.
    enum Command { kNone, kInto, kOver, kOut, kContinue, kOverThenContinue };
    explicit StepDebugger(AvmCore* core) : Debugger(core) {}
    // Stands in for an interactive user. It reads the innermost call stack entry without a null
    // check, so it may run only while some entry is active. The stop is recorded before the
    // command is applied, and a stop beyond the end of the script is still recorded but makes no
    // stepping call.
    void enterDebugger() override {
        CallStackEntry* e = core()->callStack;
        stops.emplace_back(e->lineNumber, e->depth);
        Command c = commands.empty() ? kNone : commands.front();
        if (!commands.empty())
            commands.erase(commands.begin());
        switch (c) {
        case kInto: stepInto(); break;
        case kOver: stepOver(); break;
        case kOut: stepOut(); break;
        case kContinue: stepContinue(); break;
        case kOverThenContinue:
            stepOver();
            stepContinue();
            break;
        case kNone: break;
        }
    }
    int32_t exceptionThrown(Exception*, bool) override { return 0; }
    // A request works once: the exchange hands back the flag and clears it, so after one `stopNext
    // = true` any further stop must come from stepping or from a breakpoint.
    bool stopRequested() override { return std::exchange(stopNext, false); }

    std::vector<std::pair<int32_t, int32_t>> stops; // line, depth
    std::vector<Command> commands;
    bool stopNext = false;
};

class DebuggerTest : public ExecFixture {
protected:
    // The base set-up runs first because the allocation and the constructor below use the
    // inherited gc and core. The debugger has to be in the core before a test enters its first
    // call.
    void SetUp() override {
        ExecFixture::SetUp();
        dbg = new (gc, QzGC::GC::kExact | QzGC::GC::kContainsPointers) StepDebugger(core);
        core->debugger = dbg;
    }
    // Detaches the debugger before the base fixture tears down, so the core no longer points to it
    // during that work. There is no delete, as the object was allocated from the collector.
    void TearDown() override {
        core->debugger = nullptr;
        ExecFixture::TearDown();
    }
    // A call: a new innermost entry.
    void enter(CallStackEntry& e, const char* name) { e.initFake(core, core->internStringLatin1(name)); }
    // A return as the method exit reports it: the caller's line again, with
    // the first-line marker.
    void leave(CallStackEntry& e) {
        // The entry is popped first, so that core->callStack below is the caller and the report is
        // made at the caller's depth.
        e.exit();
        CallStackEntry* caller = core->callStack;
        // A caller that has not reported a line yet has nothing to repeat, and an outermost call
        // has no caller at all.
        if (caller && caller->lineNumber > 0) {
            int32_t line = caller->lineNumber;
            // Without this reset the report would repeat the line the entry already holds, and a
            // repeated line is ignored. A step out could then not stop at the return.
            caller->lineNumber = -1;
            dbg->debugLine(line);
        }
    }
    using Stops = std::vector<std::pair<int32_t, int32_t>>;
    StepDebugger* dbg = nullptr;
};

TEST_F(DebuggerTest, StepOverRunsTheCalleeAndStopsOnTheCallersNextLine) {
    CallStackEntry main, callee;
    enter(main, "main");
    dbg->stopNext = true;
    dbg->commands = {StepDebugger::kOver, StepDebugger::kOver};
    dbg->debugLine(10); // stop requested
    dbg->debugLine(11); // step over stops here
    enter(callee, "f");
    dbg->debugLine(20);
    dbg->debugLine(21);
    leave(callee);
    dbg->debugLine(12);
    EXPECT_EQ(dbg->stops, (Stops{{10, 1}, {11, 1}, {12, 1}}));
}

TEST_F(DebuggerTest, StepIntoStopsInTheCalleeAndStepOutAtTheReturn) {
    CallStackEntry main, callee;
    enter(main, "main");
    dbg->stopNext = true;
    dbg->commands = {StepDebugger::kInto, StepDebugger::kOut};
    dbg->debugLine(10);
    enter(callee, "f");
    dbg->debugLine(20); // into
    dbg->debugLine(21); // stepping out: no stop inside
    leave(callee);      // the first report in the caller stops
    dbg->debugLine(12);
    EXPECT_EQ(dbg->stops, (Stops{{10, 1}, {20, 2}, {10, 1}}));
}

TEST_F(DebuggerTest, ContinueDuringAPauseRestoresTheSteppingOfTheStop) {
    CallStackEntry main;
    enter(main, "main");
    dbg->stopNext = true;
    // The stop came from a request, not from stepping: continuing leaves
    // stepping off, so later lines run freely.
    dbg->commands = {StepDebugger::kOverThenContinue};
    dbg->debugLine(1);
    dbg->debugLine(2);
    dbg->debugLine(3);
    EXPECT_EQ(dbg->stops, (Stops{{1, 1}}));
    EXPECT_FALSE(dbg->stepping());
}

TEST_F(DebuggerTest, TheSameLineTwiceNeitherTracesNorStopsAgain) {
    CallStackEntry main;
    enter(main, "main");
    main.setFile(core->internStringLatin1("a.as"));
    dbg->setTraceLevel(3);
    dbg->stopNext = true;
    // Stepping into keeps the debugger ready to stop at the next new line, so the single stop
    // shows that the second report of 7 was dropped, not that stepping was off.
    dbg->commands = {StepDebugger::kInto};
    dbg->debugLine(7);
    dbg->debugLine(7);
    EXPECT_EQ(dbg->stops, (Stops{{7, 1}}));
    size_t at = console.out.find(" AVMINF: LINE    7\t\t a.as\n");
    ASSERT_NE(at, std::string::npos) << console.out;
    // The first match starts one character after `at`, behind the leading space. Searching from
    // `at + 10` is past that start, so only a second trace line could be found.
    EXPECT_EQ(console.out.find("AVMINF: LINE", at + 10), std::string::npos);
}

// With no call entered, the hooks must return before reaching enterDebugger, which would
// dereference a null entry. The pending stop request does not change that.
TEST_F(DebuggerTest, NoEntryNoHook) {
    dbg->stopNext = true;
    dbg->debugLine(3);
    dbg->debugFile(core->internStringLatin1("x.as"));
    EXPECT_TRUE(dbg->stops.empty());
    EXPECT_EQ(dbg->frameCount(), 0);
    EXPECT_EQ(dbg->frameAt(0), nullptr);
}

// Frames count from the innermost call outwards: of 600 entries, frame 0 is entries[599] and frame
// 499 is entries[100]. The outer 100 cannot be reached, and indexes outside 0 to 499 give null.
TEST_F(DebuggerTest, FrameCountStopsAt500) {
    const int n = 600;
    std::unique_ptr<CallStackEntry[]> entries(new CallStackEntry[n]);
    for (int i = 0; i < n; i++)
        enter(entries[i], "f");
    EXPECT_EQ(dbg->frameCount(), 500);
    EXPECT_EQ(dbg->frameAt(-1), nullptr);
    EXPECT_EQ(dbg->frameAt(500), nullptr);
    ASSERT_NE(dbg->frameAt(0), nullptr);
    EXPECT_EQ(dbg->frameAt(0)->entry(), &entries[n - 1]);
    EXPECT_EQ(dbg->frameAt(499)->entry(), &entries[n - 500]);
    // Entries leave in the reverse order of entering, 599 down to 0, since each exit must pop the
    // innermost one.
    for (int i = n; i-- > 0;)
        entries[i].exit();
}

// ---- The registry built from the debug instructions -----------------------------------

constexpr uint8_t OP_debug = 0xEF, OP_debugline = 0xF0, OP_debugfile = 0xF1;

class DebuggerRegistryTest : public DebuggerTest {
protected:
    // Method 1: two parameters; debugfile, lines 3 and 5, register 3 named,
    // then `tail` before the return.
    PoolObject* loadDebugged(std::vector<uint8_t> tail = {}, uint8_t flags = 0) {
        namespace abc = qeltest::abc;
        AbcBuilder b = AbcBuilder::minimal();
        uint32_t file = b.addString("src;a.as");
        uint32_t name = b.addString("total");
        // Every operand here takes one byte, which holds for string indexes below 128. The
        // debugfile instruction fills bytes 0 and 1, so the first debugline sits at offset 2, the
        // lowest offset the registry test expects.
        std::vector<uint8_t> code = {OP_debugfile, uint8_t(file), OP_debugline, 3, OP_debug, 1, uint8_t(name), 3, 0,
                                     OP_debugline, 5};
        code.insert(code.end(), tail.begin(), tail.end());
        code.push_back(qeltest::abc::OP_returnvoid);
        uint32_t id = b.addMethodWithBody(code, flags, 5);
        b.methods[id].paramTypes = {0, 0};
        method = id;
        PoolObject* pool = load(b);
        dbg->processAbc(pool, bytes.back().data(), bytes.back().size());
        return pool;
    }
    // Set by loadDebugged, so a test must call that before it looks up the method.
    uint32_t method = 0;
};

TEST_F(DebuggerRegistryTest, LinesFilesAndRegisterNamesComeFromTheCode) {
    PoolObject* pool = loadDebugged();
    ASSERT_EQ(dbg->abcCount(), 1);
    DebugAbcFile* abc = dbg->abcFileOf(pool);
    ASSERT_EQ(abc, dbg->abcAt(0));
    EXPECT_EQ(abc->size(), bytes.back().size());
    ASSERT_EQ(abc->sourceCount(), 1);
    DebugSourceFile* src = abc->sourceAt(0);
    EXPECT_TRUE(String::equalsLatin1(src->name(), "src;a.as"));
    ASSERT_EQ(src->functionCount(), 1);
    EXPECT_EQ(src->functionAt(0), pool->getMethodInfo(method));
    EXPECT_TRUE(src->hasCode(3));
    EXPECT_TRUE(src->hasCode(5));
    EXPECT_FALSE(src->hasCode(4));

    auto* dmi = static_cast<DebuggerMethodInfo*>(pool->_method_dmi.get(method));
    ASSERT_NE(dmi, nullptr);
    EXPECT_EQ(dmi->firstSourceLine, 3);
    EXPECT_EQ(dmi->lastSourceLine, 5);
    EXPECT_EQ(dmi->lowestOffset, 2);
    EXPECT_EQ(dmi->localCount, 5);
    EXPECT_TRUE(String::equalsLatin1(dmi->registerName(3), "total"));
    // A register without a name and one beyond the five of the method give the same answer, so
    // callers need no range check of their own.
    EXPECT_EQ(dmi->registerName(2), core->kundefined);
    EXPECT_EQ(dmi->registerName(99), core->kundefined);
    EXPECT_TRUE(String::equalsLatin1(dmi->localName(1, 2), "total"));
    // A name is kept once given.
    dmi->setRegisterName(3, core->internStringLatin1("other"));
    EXPECT_TRUE(String::equalsLatin1(dmi->registerName(3), "total"));
}

TEST_F(DebuggerRegistryTest, BreakpointsOnlyOnLinesWithCode) {
    PoolObject* pool = loadDebugged();
    DebugSourceFile* src = dbg->abcFileOf(pool)->sourceAt(0);
    EXPECT_FALSE(src->setBreakpoint(4));
    EXPECT_FALSE(src->setBreakpoint(100000));
    EXPECT_TRUE(src->setBreakpoint(5));
    EXPECT_TRUE(src->hasBreakpoint(5));
    // The result tells whether a breakpoint was there to remove, hence true once and then false.
    EXPECT_TRUE(src->clearBreakpoint(5));
    EXPECT_FALSE(src->clearBreakpoint(5));
    EXPECT_FALSE(src->hasBreakpoint(5));
}

TEST_F(DebuggerRegistryTest, ABreakpointStopsItsLineInItsFileOnly) {
    PoolObject* pool = loadDebugged();
    DebugSourceFile* src = dbg->abcFileOf(pool)->sourceAt(0);
    ASSERT_TRUE(src->setBreakpoint(5));
    CallStackEntry e;
    enter(e, "m");
    e.method = pool->getMethodInfo(method);
    e.setFile(core->internStringLatin1("other.as"));
    dbg->debugLine(5);
    EXPECT_TRUE(dbg->stops.empty());
    e.setFile(core->internStringLatin1("src;a.as"));
    dbg->debugLine(3);
    dbg->debugLine(5);
    EXPECT_EQ(dbg->stops, (Stops{{5, 1}}));
}

TEST_F(DebuggerRegistryTest, AnInvalidOpcodeEndsTheScanOfItsMethod) {
    // 0x00 has no handler: the line after it is not registered.
    PoolObject* pool = loadDebugged({0x00, OP_debugline, 9});
    DebugSourceFile* src = dbg->abcFileOf(pool)->sourceAt(0);
    EXPECT_TRUE(src->hasCode(5));
    EXPECT_FALSE(src->hasCode(9));
}

TEST_F(DebuggerRegistryTest, FramesShowAndChangeArgumentsLocalsAndThis) {
    PoolObject* pool = loadDebugged({}, qeltest::abc::kMethodNeedArguments);
    MethodInfo* m = prepared(pool, method);
    // this, two arguments, the arguments array, one local.
    Atom regs[5] = {makeIntAtom(100), makeIntAtom(1), makeIntAtom(2), nullObjectAtom, makeIntAtom(7)};
    CallStackEntry e;
    enter(e, "m");
    e.method = m;
    // The frame works directly on this array, so the setters' effects can be checked in `regs`.
    e.frame = regs;
    e.setFile(core->internStringLatin1("src;a.as"));
    e.lineNumber = 5;
    DebugFrame* f = dbg->frameAt(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->thisValue(), makeIntAtom(100));
    EXPECT_EQ(f->paramCount(), 2);
    DebugSourceFile* file = nullptr;
    int32_t line = 0;
    EXPECT_TRUE(f->sourceLocation(file, line));
    EXPECT_EQ(file, dbg->abcFileOf(pool)->sourceAt(0));
    EXPECT_EQ(line, 5);
    EXPECT_TRUE(String::equalsLatin1(f->registerName(3), "total"));

    // Argument i lives in register 1 + i, after `this`: argument 1 is regs[2]. Index 2 is refused
    // because the method has two parameters.
    EXPECT_TRUE(f->setArgument(1, makeIntAtom(22)));
    EXPECT_FALSE(f->setArgument(2, makeIntAtom(0)));
    EXPECT_EQ(regs[2], makeIntAtom(22));
    // Local 0 holds the arguments array: refused.
    EXPECT_FALSE(f->setLocal(0, makeIntAtom(0)));
    // Locals follow `this` and the two arguments, so local 1 is register 1 + 2 + 1 = 4. Local 2
    // would be register 5, past the end of the five.
    EXPECT_TRUE(f->setLocal(1, makeIntAtom(8)));
    EXPECT_FALSE(f->setLocal(2, makeIntAtom(9)));
    EXPECT_EQ(regs[4], makeIntAtom(8));
}

TEST_F(DebuggerRegistryTest, MethodTraceAtLevelTwoListsTheArguments) {
    PoolObject* pool = loadDebugged();
    MethodInfo* m = prepared(pool, method);
    Atom regs[5] = {undefinedAtom, makeIntAtom(1), makeIntAtom(2), undefinedAtom, undefinedAtom};
    CallStackEntry e;
    enter(e, "m");
    e.method = m;
    e.frame = regs;
    dbg->setTraceLevel(2);
    dbg->traceMethod(m, true);
    EXPECT_NE(console.out.find(" AVMINF: MTHD "), std::string::npos) << console.out;
    EXPECT_NE(console.out.find(" (1,2)\n"), std::string::npos) << console.out;
    // Emptied so that the next search sees only the trace made at level 1, where the argument list
    // is left blank.
    console.out.clear();
    dbg->setTraceLevel(1);
    dbg->traceMethod(m, true);
    EXPECT_NE(console.out.find(" ()\n"), std::string::npos) << console.out;
    // Lines are traced only above level 2.
    console.out.clear();
    dbg->debugLine(3);
    EXPECT_EQ(console.out, "");
}

// Words hold 32 bits, so the initial four cover bits 0 to 127. Reading or clearing bit 5000 leaves
// the size alone; only setting grows it, doubling until the word fits. Bits set earlier must
// survive each growth.
TEST(BitSetTest, GrowsByDoublingAndReadsBeyondAsClear) {
    BitSet bits;
    EXPECT_EQ(bits.wordCount(), 4u);
    EXPECT_FALSE(bits.get(5000));
    bits.clear(5000);
    EXPECT_EQ(bits.wordCount(), 4u);
    bits.set(3);
    bits.set(200); // word 6: 4 -> 8 words
    EXPECT_EQ(bits.wordCount(), 8u);
    bits.set(1000); // word 31: 8 -> 16 -> 32
    EXPECT_EQ(bits.wordCount(), 32u);
    EXPECT_TRUE(bits.get(3));
    EXPECT_TRUE(bits.get(200));
    EXPECT_TRUE(bits.get(1000));
    // Bit 999 shares word 31 with bit 1000, so this checks that setting one bit leaves its
    // neighbour clear.
    EXPECT_FALSE(bits.get(999));
    bits.clear(200);
    EXPECT_FALSE(bits.get(200));
}

} // namespace
