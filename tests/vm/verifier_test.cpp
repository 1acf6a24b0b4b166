// The verifier on crafted method bodies: each defect is refused with its
// error id, well-formed bodies pass, and the emit pass reports what the
// rules decided.
#include "tests/vm/exec_fixture.h"
#include "vm/Opcodes.h"
#include "vm/TraitsBindings.h"
#include "vm/Verifier.h"

#include <algorithm>
#include <initializer_list>

namespace execTest {
namespace {

// Bytes of a body.
struct Code {
    std::vector<uint8_t> bytes;
    // Left implicit so that a plain brace list in a row becomes a Code. The list holds ints
    // because opcodes, operands and the S24 parts are mixed in it; each is cut to its low byte, so
    // S24(-5) becomes FB FF FF.
    Code(std::initializer_list<int> list) {
        for (int b : list)
            bytes.push_back(uint8_t(b));
    }
};
// A signed 24-bit branch offset as three bytes, inline in a Code list.
#define S24(v) ((v) & 0xFF), (((v) >> 8) & 0xFF), (((v) >> 16) & 0xFF)

// Limits and flags that program() copies onto method 0 and its body. The order of the fields
// matters, because one test fills them by position. With the default of two locals, registers 0
// and 1 are valid and 2 is the first bad one.
struct BodyShape {
    uint32_t maxStack = 4;
    uint32_t localCount = 2;
    uint32_t maxScopeDepth = 2;
    uint8_t flags = 0;
};

// Records what the emit pass reports.
class RecordingWriter final : public CodeWriter {
public:
    // The base constructor runs before end_ is built, so it must not call through this pointer,
    // only keep it.
    RecordingWriter() : CodeWriter(&end_) {}
    // Each override records first and then hands the call to the base class, so the chain behind
    // it still runs. Only this method and writeOp1 fill ops; method calls and coercions are
    // recorded apart and do not show up there through their own overrides.
    void write(FrameState* s, const uint8_t* pc, int32_t opcode, Traits* type) override {
        ops.push_back(opcode);
        CodeWriter::write(s, pc, opcode, type);
    }
    // The operand is not kept, so two recordings can compare equal while their operands differ.
    void writeOp1(FrameState* s, const uint8_t* pc, int32_t opcode, uint32_t operand, Traits* type) override {
        ops.push_back(opcode);
        CodeWriter::writeOp1(s, pc, opcode, operand, type);
    }
    void writeMethodCall(FrameState* s, const uint8_t* pc, int32_t opcode, MethodInfo* m, uint32_t dispId,
                         uint32_t argc, Traits* type) override {
        methodCalls++;
        CodeWriter::writeMethodCall(s, pc, opcode, m, dispId, argc, type);
    }
    // Keeps the types in the order of the coercions, which lets a test look at the last one; the
    // frame index is dropped.
    void writeCoerce(FrameState* s, uint32_t index, Traits* type) override {
        coerced.push_back(type);
        CodeWriter::writeCoerce(s, index, type);
    }
    void writePrologue(FrameState* s, const uint8_t* code, Verifier* v) override {
        prologues++;
        CodeWriter::writePrologue(s, code, v);
    }
    void cleanup() override {
        cleanups++;
        CodeWriter::cleanup();
    }
    std::vector<int32_t> ops;
    std::vector<Traits*> coerced;
    int methodCalls = 0;
    int prologues = 0;
    int cleanups = 0;

private:
    NullWriter end_;
};

class VerifierTest : public ExecFixture {
protected:
    // Puts the code and its limits into method 0 and body 0 of a minimal block. The builder is
    // returned by value, so a test can still add constants, names or handlers before it loads the
    // block.
    AbcBuilder program(const Code& code, const BodyShape& shape = BodyShape()) {
        AbcBuilder b = AbcBuilder::minimal();
        b.methods[0].flags = shape.flags;
        b.bodies[0].code = code.bytes;
        b.bodies[0].maxStack = shape.maxStack;
        b.bodies[0].localCount = shape.localCount;
        b.bodies[0].maxScopeDepth = shape.maxScopeDepth;
        // Gives operand 1 a name to refer to. Names that a test adds afterwards start at index 2.
        b.addPublicQName("unused");
        return b;
    }
    // 0 when the method verifies, else the error id.
    int verify(const AbcBuilder& b, CodeWriter* writer = nullptr, uint32_t method = 0) {
        // Loading and preparing stay outside the try block: an error raised there leaves this
        // function as an exception and cannot be mistaken for a verdict of the verifier.
        PoolObject* pool = load(b);
        MethodInfo* m = prepared(pool, method);
        NullWriter nullWriter;
        try {
            Verifier v(m, m->getMethodSignature(), nullptr, nullptr);
            // With no writer from the caller the verdict is all that counts, and a null writer
            // takes the output.
            v.verify(writer ? writer : &nullWriter);
            return 0;
        } catch (const AbcLoadError& e) {
            return e.errorId();
        }
    }
    int verify(const Code& code, const BodyShape& shape = BodyShape()) { return verify(program(code, shape)); }
};

struct Row {
    const char* what;
    Code code;
    int expected;
    BodyShape shape;
};

// Bodies each refused with one id.
std::vector<Row> defectRows() {
    // The shapes tighten one limit at a time, so that a short body can reach it. With one stack
    // slot, for example, the second pushnull already overflows.
    BodyShape oneSlot;
    oneSlot.maxStack = 1;
    BodyShape noScope;
    noScope.maxScopeDepth = 0;
    BodyShape oneLocal;
    oneLocal.localCount = 1;
    // Makes register 2 valid, so hasnext2 on registers 1 and 2 gets past the range check and fails
    // on the type of the index, 1058 instead of 1025.
    BodyShape threeLocals;
    threeLocals.localCount = 3;
    // Branch offsets count from the end of the branch. In the backward row the jump starts at 2
    // and ends at 6, so -5 leads to 1, the pop in the middle of a block with no label. In the row
    // with differing stack depths the branch reaches the return at 6 with an empty stack, while
    // the fall-through arrives with one value.
    return {
        {"stack underflow", {OP_pop, OP_returnvoid}, 1024, {}},
        {"stack overflow", {OP_pushnull, OP_pushnull, OP_pop, OP_pop, OP_returnvoid}, 1023, oneSlot},
        {"dup above max stack", {OP_pushnull, OP_dup, OP_pop, OP_pop, OP_returnvoid}, 1023, oneSlot},
        {"scope underflow", {OP_popscope, OP_returnvoid}, 1018, {}},
        {"scope overflow", {OP_getlocal0, OP_pushscope, OP_returnvoid}, 1017, noScope},
        {"with overflow", {OP_getlocal0, OP_pushwith, OP_returnvoid}, 1017, noScope},
        {"branch past the end", {OP_jump, S24(10), OP_returnvoid}, 1021, {}},
        {"backward branch into a block", {OP_pushnull, OP_pop, OP_jump, S24(-5)}, 1021, {}},
        {"bad local read", {OP_getlocal, 5, OP_pop, OP_returnvoid}, 1025, oneLocal},
        {"bad local write", {OP_pushnull, OP_setlocal, 3, OP_returnvoid}, 1025, {}},
        {"bad kill", {OP_kill, 2, OP_returnvoid}, 1025, {}},
        {"bad inclocal", {OP_inclocal_i, 9, OP_returnvoid}, 1025, {}},
        {"switch table past the end", {OP_pushbyte, 0, OP_lookupswitch, S24(0), 5, S24(0)}, 1012, {}},
        {"hasnext2 with one register", {OP_hasnext2, 1, 1, OP_pop, OP_returnvoid}, 1124, {}},
        {"hasnext2 index not int", {OP_hasnext2, 1, 2, OP_pop, OP_returnvoid}, 1058, threeLocals},
        {"nextname index not int", {OP_pushnull, OP_pushnull, OP_nextname, OP_pop, OP_returnvoid}, 1058, {}},
        {"fall off the end", {OP_pushnull, OP_pop}, 1020, {}},
        {"empty body falls off", {OP_nop}, 1020, {}},
        {"illegal opcode", {0xFF}, 1011, {}},
        {"reserved opcode", {OP_lix8, OP_returnvoid}, 1011, {}},
        {"callmethod dispatch id 0", {OP_getlocal1, OP_callmethod, 0, 0, OP_pop, OP_returnvoid}, 1072, {}},
        {"callmethod known receiver", {OP_pushnull, OP_callmethod, 1, 0, OP_pop, OP_returnvoid}, 1051, {}},
        {"callmethod any receiver", {OP_getlocal1, OP_callmethod, 1, 0, OP_pop, OP_returnvoid}, 1107, {}},
        {"pushint index 0", {OP_pushint, 0, OP_pop, OP_returnvoid}, 1032, {}},
        {"pushuint past the pool", {OP_pushuint, 3, OP_pop, OP_returnvoid}, 1032, {}},
        {"pushdouble past the pool", {OP_pushdouble, 1, OP_pop, OP_returnvoid}, 1032, {}},
        {"pushstring index 0", {OP_pushstring, 0, OP_pop, OP_returnvoid}, 1032, {}},
        {"pushnamespace past the pool", {OP_pushnamespace, 7, OP_pop, OP_returnvoid}, 1032, {}},
        {"getscopeobject without scopes", {OP_getscopeobject, 0, OP_pop, OP_returnvoid}, 1019, {}},
        {"getscopeobject past the depth", {OP_getlocal0, OP_pushscope, OP_getscopeobject, 1, OP_returnvoid}, 1019, {}},
        {"getouterscope without outer scopes", {OP_getouterscope, 0, OP_pop, OP_returnvoid}, 1019, {}},
        {"getglobalscope without scopes", {OP_getglobalscope, OP_pop, OP_returnvoid}, 1019, {}},
        {"setglobalslot without scopes", {OP_pushnull, OP_setglobalslot, 1, OP_returnvoid}, 1114, {}},
        {"stack depths disagree", {OP_pushtrue, OP_iftrue, S24(1), OP_pushnull, OP_returnvoid}, 1030, {}},
        {"scope depths disagree", {OP_pushtrue, OP_iftrue, S24(2), OP_getlocal0, OP_pushscope, OP_returnvoid}, 1031, {}},
        {"operand past the end", {OP_pushbyte}, 1012, {}},
        {"branch offset past the end", {OP_jump, 0}, 1012, {}},
        {"operand above u30", {OP_pushstring, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, OP_returnvoid}, 1107, {}},
        {"newactivation without the flag", {OP_newactivation, OP_pop, OP_returnvoid}, 1113, {}},
        {"newcatch without handlers", {OP_newcatch, 0, OP_pop, OP_returnvoid}, 1113, {}},
        {"dxns without the flag", {OP_dxns, 1, OP_returnvoid}, 1015, {}},
        {"dxnslate without the flag", {OP_pushnull, OP_dxnslate, OP_returnvoid}, 1015, {}},
        {"newfunction past the methods", {OP_newfunction, 40, OP_pop, OP_returnvoid}, 1027, {}},
        {"newclass past the classes", {OP_pushnull, OP_newclass, 40, OP_pop, OP_returnvoid}, 1060, {}},
        {"throw of nothing", {OP_throw}, 1024, {}},
        {"returnvalue of nothing", {OP_returnvalue}, 1024, {}},
        {"add of one operand", {OP_pushnull, OP_add, OP_pop, OP_returnvoid}, 1024, {}},
        {"newobject with a non-string name", {OP_pushnull, OP_pushnull, OP_newobject, 1, OP_pop, OP_returnvoid}, 1058, {}},
    };
}

// Bodies that verify.
std::vector<Row> wellFormedRows() {
    BodyShape shape;
    // The offsets of lookupswitch count from its own opcode, unlike those of the other branches.
    // In the int row it stands at 2, so 9 leads to the second return at 11. In the loop row the
    // jump ends at 5 and -5 leads back to the label at 0.
    return {
        {"return", {OP_returnvoid}, 0, shape},
        {"scope push and pop", {OP_getlocal0, OP_pushscope, OP_popscope, OP_returnvoid}, 0, shape},
        {"loop back to a label", {OP_label, OP_jump, S24(-5)}, 0, shape},
        {"conditional join", {OP_pushtrue, OP_iffalse, S24(3), OP_pushbyte, 1, OP_pop, OP_returnvoid}, 0, shape},
        {"switch on an int", {OP_pushbyte, 1, OP_lookupswitch, S24(9), 0, S24(9), OP_returnvoid, OP_returnvoid}, 0, shape},
        // Other compilers switch on untyped values; the index is coerced to int.
        {"switch on a non-int", {OP_pushnull, OP_lookupswitch, S24(9), 0, S24(9), OP_returnvoid, OP_returnvoid}, 0, shape},
        {"arithmetic", {OP_pushbyte, 2, OP_pushbyte, 3, OP_add_i, OP_convert_d, OP_negate, OP_pop, OP_returnvoid}, 0, shape},
        {"swap and dup", {OP_pushtrue, OP_pushnull, OP_swap, OP_dup, OP_pop, OP_pop, OP_pop, OP_returnvoid}, 0, shape},
        {"kill then read", {OP_kill, 1, OP_getlocal1, OP_pop, OP_returnvoid}, 0, shape},
        {"memory ops", {OP_pushbyte, 0, OP_li8, OP_sxi8, OP_pushbyte, 4, OP_si32, OP_returnvoid}, 0, shape},
    };
}

TEST_F(VerifierTest, DefectsAreRefusedWithTheirIds) {
    for (const Row& r : defectRows())
        EXPECT_EQ(verify(r.code, r.shape), r.expected) << r.what;
}

TEST_F(VerifierTest, WellFormedBodiesPass) {
    for (const Row& r : wellFormedRows())
        EXPECT_EQ(verify(r.code, r.shape), r.expected) << r.what;
}

// Built-in code that runs straight to its return is checked by the emit pass
// alone: every body, sound or not, gets the same verdict and the same emitted
// operations and coercions as with the type-checking pass before it.
TEST_F(VerifierTest, BuiltinStraightLineCodeVerifiesAsWithBothPasses) {
    // The expected ids in the rows play no part here; the two-pass run of the same body supplies
    // the expectation.
    std::vector<Row> rows = defectRows();
    // The temporary vector lives until the loop ends, so its rows can be moved out.
    for (Row& r : wellFormedRows())
        rows.push_back(std::move(r));
    // Typed operations whose coercions and early bindings the emit pass decides.
    rows.push_back({"typed arithmetic", {OP_getlocal1, OP_convert_i, OP_pushbyte, 3, OP_add, OP_coerce_a, OP_setlocal1,
                                         OP_getlocal0, OP_pushscope, OP_getlocal1, OP_returnvalue}, 0, {}});
    // A body may end in a throw; there is no way to run off the end behind it.
    rows.push_back({"throw at the end", {OP_pushnull, OP_throw}, 0, {}});
    // Nothing reaches the bytes behind the return, so neither the pop on an empty stack nor the
    // illegal 0xFF is reported.
    rows.push_back({"code after the return", {OP_returnvoid, OP_pop, 0xFF}, 0, {}});
    rows.push_back({"debug records", {OP_debug, 1, 0, 0, 0, OP_debugline, 3, OP_returnvoid}, 0, {}});
    int straight = 0;
    for (const Row& r : rows) {
        RecordingWriter both, emitOnly;
        AbcBuilder b = program(r.code, r.shape);
        const int plain = verify(b, &both);
        // The block is loaded a second time so that the second run starts from a method that has
        // not been verified. The pool has to be marked as built-in before the verifier runs, since
        // the mark selects the single pass.
        PoolObject* pool = load(b);
        pool->isBuiltin = true;
        MethodInfo* m = prepared(pool, 0);
        int fast = 0;
        try {
            Verifier v(m, m->getMethodSignature(), nullptr, nullptr);
            v.verify(&emitOnly);
        } catch (const AbcLoadError& e) {
            fast = e.errorId();
        }
        EXPECT_EQ(fast, plain) << r.what;
        // Recordings are compared for sound bodies only. With two passes a defect is found while
        // the output still goes to a null writer; the emit pass alone may have written some
        // operations before it meets the same defect.
        if (plain == 0) {
            EXPECT_EQ(emitOnly.ops, both.ops) << r.what;
            EXPECT_EQ(emitOnly.coerced, both.coerced) << r.what;
            EXPECT_EQ(emitOnly.methodCalls, both.methodCalls) << r.what;
            EXPECT_EQ(emitOnly.prologues, 1) << r.what;
            EXPECT_EQ(both.prologues, 1) << r.what;
        }
        straight += plain == 0;
    }
    // Guards against a loop that compares nothing: straight counts the rows that verified,
    // including those with branches. The ten well-formed rows and the four added above should all
    // be among them.
    EXPECT_GT(straight, 5);
}

TEST_F(VerifierTest, ExceptionHandlerRanges) {
    // 0 pushnull, 1 throw, 2 pop, 3 returnvoid: the handler code starts at 2.
    Code code = {OP_pushnull, OP_throw, OP_pop, OP_returnvoid};
    // The code is four bytes long. The range runs from `from` to `to`, and the handler must start
    // at or after its end and inside the code.
    struct Case {
        uint32_t from, to, target;
        int expected;
    } cases[] = {
        {0, 2, 2, 0},    // target equal to `to` is accepted
        {0, 2, 1, 1054}, // target inside the range
        {2, 1, 2, 1054}, // from after to
        {0, 2, 9, 1054}, // target past the code
    };
    for (const Case& c : cases) {
        AbcBuilder b = program(code);
        b.methods[0].flags = 0;
        // The two zeros are the type and the name of the caught value; type 0 catches anything.
        b.bodies[0].handlers.push_back({c.from, c.to, c.target, 0, 0});
        EXPECT_EQ(verify(b), c.expected) << c.from << "-" << c.to << "->" << c.target;
    }
}

TEST_F(VerifierTest, CatchOfAnUnknownClassIs1014) {
    AbcBuilder b = program({OP_pushnull, OP_throw, OP_pop, OP_returnvoid});
    // The name itself is valid in the pool, so the handler refers to a proper entry. What fails is
    // finding a class for it.
    uint32_t missing = b.addPublicQName("NoSuchClass");
    b.bodies[0].handlers.push_back({0, 2, 2, missing, 0});
    EXPECT_EQ(verify(b), 1014);
}

TEST_F(VerifierTest, NewcatchPushesTheHandlerScope) {
    // The handler at 2 makes its catch scope and pops it.
    AbcBuilder b = program({OP_pushnull, OP_throw, OP_pop, OP_newcatch, 0, OP_pop, OP_returnvoid});
    b.bodies[0].handlers.push_back({0, 2, 2, 0, 0});
    EXPECT_EQ(verify(b), 0);
    // The operand of newcatch is an index into the body's handlers. With a single handler only 0
    // is valid, and 1 gets the same id as a body with no handlers.
    AbcBuilder bad = program({OP_pushnull, OP_throw, OP_pop, OP_newcatch, 1, OP_pop, OP_returnvoid});
    bad.bodies[0].handlers.push_back({0, 2, 2, 0, 0});
    EXPECT_EQ(verify(bad), 1113);
}

TEST_F(VerifierTest, FlagsAllowDxnsAndActivation) {
    BodyShape dxns;
    // This bit permits dxns and 0x02 below permits newactivation. The same instructions without
    // the bits are among the defect rows, with 1015 and 1113.
    dxns.flags = 0x40;
    AbcBuilder b = program({OP_dxns, 1, OP_returnvoid}, dxns);
    b.addString("ns");
    EXPECT_EQ(verify(b), 0);
    BodyShape activation;
    activation.flags = 0x02;
    EXPECT_EQ(verify(Code{OP_newactivation, OP_pop, OP_returnvoid}, activation), 0);
}

TEST_F(VerifierTest, FindpropertyNeedsAScope) {
    AbcBuilder b = program({OP_findproperty, 1, OP_pop, OP_returnvoid});
    b.addPublicQName("x");
    // The scope stack is empty and there is no outer scope to search. Pushing the receiver as a
    // scope, as the next body does, is enough to pass.
    EXPECT_EQ(verify(b), 1013);
    AbcBuilder scoped = program({OP_getlocal0, OP_pushscope, OP_findpropstrict, 1, OP_pop, OP_returnvoid});
    scoped.addPublicQName("x");
    EXPECT_EQ(verify(scoped), 0);
    // program() adds one name (index 1); the run-time name is index 2.
    AbcBuilder late = program({OP_getlocal0, OP_pushscope, OP_pushnull, OP_getlex, 2, OP_pop, OP_returnvoid});
    qeltest::AbcBuilder::Multiname rt;
    // A name of this kind takes its parts from the operand stack at run time, whereas getlex needs
    // one that is complete in the pool.
    rt.kind = qeltest::abc::kRTQNameL;
    // The operand 2 was written into the code before this name existed, so the index is checked
    // before the verdict means anything.
    ASSERT_EQ(late.addMultiname(rt), 2u);
    EXPECT_EQ(verify(late), 1078);
}

TEST_F(VerifierTest, ConstantsInRangeAreAccepted) {
    // Index 0 is refused for these pools, so 1 is the first usable entry. The four pushes fill the
    // default stack of four exactly.
    AbcBuilder b = program({OP_pushint, 1, OP_pushuint, 1, OP_pushdouble, 1, OP_pushstring, 1, OP_pop, OP_pop,
                            OP_pop, OP_pop, OP_returnvoid});
    b.addInt(-7);
    b.addUint(7);
    b.addDouble(0.5);
    b.addString("s");
    EXPECT_EQ(verify(b), 0);
}

TEST_F(VerifierTest, LocalCountBelowParametersIs1107) {
    // One local is too few: the receiver and the two parameters added below need three.
    AbcBuilder b = program({OP_returnvoid}, BodyShape{4, 1, 2, 0});
    b.methods[0].paramTypes = {0, 0};
    EXPECT_EQ(verify(b), 1107);
}

TEST_F(VerifierTest, TheEmitPassFusesASignExtendingLoad) {
    RecordingWriter w;
    // The load and the sign extension after it are fused: lix8 is written in place of li8, and
    // sxi8 is still reported. lix8 exists for the writers only; in the incoming code it is an
    // illegal opcode, as the defect rows show.
    ASSERT_EQ(verify(program({OP_pushbyte, 0, OP_li8, OP_sxi8, OP_pop, OP_pushbyte, 0, OP_li16, OP_pop,
                              OP_returnvoid}),
                     &w),
              0);
    auto count = [&](int32_t op) { return std::count(w.ops.begin(), w.ops.end(), op); };
    EXPECT_EQ(count(OP_lix8), 1);
    EXPECT_EQ(count(OP_li8), 0);
    EXPECT_EQ(count(OP_sxi8), 1);
    EXPECT_EQ(count(OP_li16), 1) << "li16 not followed by sxi16 stays itself";
    // The real writer sees one prologue (the type-checking pass writes to a null writer) and the clean-up.
    EXPECT_EQ(w.prologues, 1);
    EXPECT_EQ(w.cleanups, 1);
}

TEST_F(VerifierTest, MergesFindTheCommonBase) {
    PoolObject* pool = load(program({OP_returnvoid}));
    MethodInfo* m = prepared(pool, 0);
    // The verifier is only built, not run; findCommonBase can be asked without a pass over the
    // code.
    Verifier v(m, m->getMethodSignature(), nullptr, nullptr);
    Traits* str = builtins.string_itraits;
    Traits* i = builtins.int_itraits;
    // A null pointer means the any type in these calls, so an unfilled entry would quietly test
    // something else.
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(v.findCommonBase(str, i), builtins.object_itraits);
    EXPECT_EQ(v.findCommonBase(builtins.null_itraits, str), str);
    EXPECT_EQ(v.findCommonBase(str, builtins.null_itraits), str);
    // int has no null value, so null and int meet only in the any type, returned as a null
    // pointer. A string can be null, so there the string type itself is kept.
    EXPECT_EQ(v.findCommonBase(builtins.null_itraits, i), nullptr);
    EXPECT_EQ(v.findCommonBase(str, nullptr), nullptr);
    EXPECT_EQ(v.findCommonBase(str, str), str);
}

TEST_F(VerifierTest, AForwardBranchIntoAVerifiedBlockRequeuesIt) {
    // Set before verifying, because the checks below read the trace that the run leaves on the
    // console.
    core->verboseFlags = AvmCore::VB_verify;
    // 0 pushtrue, 1 iftrue ->10, 5 pushtrue, 6 iftrue ->14, 10 jump ->16, 14 nop, 15 nop, 16 returnvoid.
    Code code = {OP_pushtrue, OP_iftrue, S24(5), OP_pushtrue, OP_iftrue, S24(4), OP_jump, S24(2),
                 OP_nop,      OP_nop,    OP_returnvoid};
    EXPECT_EQ(verify(code), 0);
    EXPECT_NE(console.out.find("RE-QUEUE B14:"), std::string::npos) << console.out;
    // Both headings must appear: one from the type-checking pass and one from the emit pass.
    EXPECT_NE(console.out.find("\ntypecheck "), std::string::npos);
    EXPECT_NE(console.out.find("\nverify "), std::string::npos);
}

TEST_F(VerifierTest, AFailureIsTracedOnceOnASecondTry) {
    // The flags are left alone here, unlike in the tests around this one. The caller still gets
    // the error id even though the body is gone through twice.
    EXPECT_EQ(verify(Code{OP_pushnull, OP_pop}), 1020);
    // Tracing was off, so the second try wrote the trace.
    EXPECT_NE(console.out.find("typecheck"), std::string::npos);
    size_t first = console.out.find("typecheck");
    // The search starts one character past the first match, so a hit would be a second trace.
    EXPECT_EQ(console.out.find("typecheck", first + 1), std::string::npos);
}

TEST_F(VerifierTest, StateTraceShowsTypesAndNotNullMarks) {
    core->verboseFlags = AvmCore::VB_verify;
    AbcBuilder b = program({OP_pushstring, 1, OP_pushnull, OP_pop, OP_pop, OP_returnvoid});
    b.addString("s");
    EXPECT_EQ(verify(b), 0);
    // The string constant is not-null ("~"); the int pushed by nothing here.
    EXPECT_NE(console.out.find("String~"), std::string::npos) << console.out;
    EXPECT_NE(console.out.find("null"), std::string::npos);
}

// A class Thing (base Object) with a slot x:int and a method m(int); its
// instance initializer takes (Thing, *) and runs the test code.
class BoundTest : public VerifierTest {
protected:
    // Builds the class afresh for each call, puts the code into its instance initializer and
    // returns 0 or the error id like verify(). Register 0 is the receiver, 1 a parameter of type
    // Thing and 2 an untyped one, so the code can choose between known and unknown types.
    int verifyInThing(const Code& code, RecordingWriter* writer = nullptr) {
        AbcBuilder b = AbcBuilder::minimal();
        uint32_t object = b.addPublicQName("Object");
        uint32_t cls = b.addClass("Thing", object, 0);
        uint32_t thing = b.addPublicQName("Thing");
        uint32_t intType = b.addPublicQName("int");
        uint32_t method = b.addMethodWithBody({OP_returnvoid}, 0, 2);
        b.methods[method].paramTypes = {intType};
        uint32_t x = b.addPublicQName("x"), mName = b.addPublicQName("m");
        // The test bodies already contain kX and kM as operands. The indices follow from the order
        // of the calls above, so adding or moving a name there would make the bodies refer to
        // something else.
        EXPECT_EQ(x, uint32_t(kX));
        EXPECT_EQ(mName, uint32_t(kM));
        b.instances[cls].traits.push_back(AbcBuilder::Trait::slot(x, intType));
        b.instances[cls].traits.push_back(AbcBuilder::Trait::method(mName, method));
        uint32_t iinit = b.instances[cls].iinit;
        // Type 0 is the any type. With the receiver these two parameters use up the three locals
        // set below.
        b.methods[iinit].paramTypes = {thing, 0};
        // A body names its method by index, so it is looked up and not assumed to stand at the
        // same position.
        for (auto& body : b.bodies)
            if (body.method == iinit) {
                body.code = code.bytes;
                body.localCount = 3;
                body.maxStack = 4;
            }
        PoolObject* pool = load(b);
        Traits* itraits = pool->getClassTraits(cls)->getItraits();
        // The type is resolved before verification so that its slot and method are known. Without
        // bindings the code could be left late-bound, and the early-binding checks would fail for
        // a reason the next lines make visible.
        itraits->resolve(nullptr);
        TraitsBindings* tb = itraits->getTraitsBindings();
        EXPECT_TRUE(tb && tb->slotCount() == 1 && tb->methodCount() >= 1) << "Thing's bindings were not built";
        MethodInfo* m = prepared(pool, iinit);
        NullWriter nullWriter;
        try {
            Verifier v(m, m->getMethodSignature(), nullptr, nullptr);
            // The cast gives both branches a common type; the two writer classes are siblings and
            // do not convert to each other.
            v.verify(writer ? static_cast<CodeWriter*>(writer) : &nullWriter);
            return 0;
        } catch (const AbcLoadError& e) {
            return e.errorId();
        }
    }
    static constexpr int kX = 4, kM = 5; // multiname indices of x and m
};

TEST_F(BoundTest, SlotsOfAKnownTypeAreEarlyBound) {
    RecordingWriter w;
    // getlocal1 (Thing); getslot 1; pop; getlocal0; getslot 9 would be past the slots.
    EXPECT_EQ(verifyInThing({OP_getlocal1, OP_getslot, 1, OP_pop, OP_returnvoid}, &w), 0);
    EXPECT_EQ(verifyInThing({OP_getlocal0, OP_getslot, 9, OP_pop, OP_returnvoid}), 1026);
    EXPECT_EQ(verifyInThing({OP_getlocal2, OP_getslot, 1, OP_pop, OP_returnvoid}), 1051);
    // setslot needs an object and a value, and only the object is there.
    EXPECT_EQ(verifyInThing({OP_getlocal0, OP_setslot, 1, OP_returnvoid}), 1024);
    RecordingWriter set;
    EXPECT_EQ(verifyInThing({OP_getlocal0, OP_pushnull, OP_setslot, 1, OP_returnvoid}, &set), 0);
    // back() on an empty vector is undefined, so the test stops here if nothing was coerced.
    ASSERT_FALSE(set.coerced.empty());
    EXPECT_EQ(set.coerced.back(), builtins.int_itraits) << "the value is coerced to the slot type";
}

TEST_F(BoundTest, PropertiesAndCallsOnAKnownTypeAreEarlyBound) {
    RecordingWriter get;
    EXPECT_EQ(verifyInThing({OP_getlocal1, OP_getproperty, kX, OP_pop, OP_returnvoid}, &get), 0);
    // The property was found as slot x, so the writer receives a getslot in place of the lookup by
    // name.
    EXPECT_NE(std::find(get.ops.begin(), get.ops.end(), int32_t(OP_getslot)), get.ops.end());
    RecordingWriter call;
    // One argument fits m(int), so the call is bound to the method and reaches writeMethodCall.
    // With no argument, as below, it still verifies but stays a call by name and the counter
    // remains 0.
    EXPECT_EQ(verifyInThing({OP_getlocal1, OP_pushbyte, 1, OP_callproperty, kM, 1, OP_pop, OP_returnvoid}, &call), 0);
    EXPECT_EQ(call.methodCalls, 1);
    RecordingWriter late;
    EXPECT_EQ(verifyInThing({OP_getlocal1, OP_callproperty, kM, 0, OP_pop, OP_returnvoid}, &late), 0)
        << "a call whose count does not fit is left late-bound";
    EXPECT_EQ(late.methodCalls, 0);
    EXPECT_EQ(verifyInThing({OP_getlocal1, OP_pushbyte, 2, OP_setproperty, kX, OP_returnvoid}), 0);
}

TEST_F(BoundTest, ConstructsuperChecksTheBaseInitializersArguments) {
    // The base of Thing is Object, whose initializer accepts a call with no arguments; a single
    // extra one is refused with 1063.
    EXPECT_EQ(verifyInThing({OP_getlocal0, OP_constructsuper, 0, OP_returnvoid}), 0);
    EXPECT_EQ(verifyInThing({OP_getlocal0, OP_pushbyte, 1, OP_constructsuper, 1, OP_returnvoid}), 1063);
}

} // namespace
} // namespace execTest
