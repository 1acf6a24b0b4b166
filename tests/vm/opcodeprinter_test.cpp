// The one-line disassembly of instructions (pool references, branch targets,
// operands cut off by the end of the code) and the verbose category list.
#include "tests/vm/exec_fixture.h"
#include "gc/GCHeapConfig.h"
#include "vm/OpcodePrinter.h"
#include "vm/Opcodes.h"
#include "vm/Verifier.h"
#include "vm/VerboseFlags.h"

#include <string>
#include <vector>

namespace skarvel {
// The interpreter's per-instruction trace line (defined with the interpreter).
void showInterpreterState(MethodInfo* info, const uint8_t* codeStart, const uint8_t* instr, const Atom* frame,
                          const Atom* sp, int32_t scopeDepth, const Atom* scopeBase, int32_t maxScope);
} // namespace skarvel

namespace execTest {
namespace {

using Bytes = std::vector<uint8_t>;
using qeltest::AbcWriter;

// Variable-length encoding, seven bits to a byte with the lowest first: 300 becomes AC 02, while
// values below 128 take a single byte.
Bytes u30(uint32_t v) {
    AbcWriter w;
    w.u30(v);
    return w.bytes;
}
// Three bytes, lowest first, in two's complement: -8 becomes F8 FF FF.
Bytes s24(int32_t v) {
    AbcWriter w;
    w.s24(v);
    return w.bytes;
}
// Joins pieces in order. A braced opcode such as {OP_jump} is itself a one-byte piece, so an
// instruction can be written as opcode followed by encoded operands.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds one pool with an entry of each kind an operand can refer to and keeps the indices, so
// that the expected texts can be tied to known entries.
class OpcodePrinterTest : public ExecFixture {
protected:
    void SetUp() override {
        // The base fixture has to be up before load can be used.
        ExecFixture::SetUp();
        AbcBuilder b = AbcBuilder::minimal();
        uint32_t object = b.addPublicQName("Object");
        thing = b.addClass("Thing", object, 0);
        hello = b.addString("hello");
        i42 = b.addInt(42);
        iNeg = b.addInt(-7);
        // Above the signed 32-bit range: printed as a signed number it would read -294967296.
        uBig = b.addUint(4000000000u);
        d25 = b.addDouble(2.5);
        nsA = b.addNamespace(qeltest::abc::kNsNamespace, "urn:a");
        foo = b.addPublicQName("foo");
        // In a named namespace, so it prints with its qualifier, while the public foo prints bare.
        bar = b.addPublicQName("bar", "urn:b");
        fn = b.addMethodWithBody({qeltest::abc::OP_returnvoid});
        // The name is what callstatic and newfunction append after the method id.
        b.methods[fn].name = b.addString("fn");
        pool = load(b);
        ASSERT_NE(pool, nullptr);
    }

    // Disassembles `code` taken as one instruction at offset `off`.
    std::string print(const Bytes& code, ptrdiff_t off = 0, PoolObject* in = nullptr) {
        TextSink sink;
        PrintWriter out(&sink);
        // An exact copy on the heap, so any read past the end is caught.
        std::vector<uint8_t> exact(code);
        const uint8_t* start = exact.data();
        // `off` only affects the printed branch targets; the bytes are read from the start of
        // `code` whatever it is. `code` must hold at least the opcode. A null `in` selects the
        // fixture's pool, so printing without a pool needs a direct call to printOpcode.
        printOpcode(out, start, start + exact.size(), AbcOpcode(exact.at(0)), off, in ? in : pool);
        return sink.out;
    }

    PoolObject* pool = nullptr;
    uint32_t thing = 0, hello = 0, i42 = 0, iNeg = 0, uBig = 0, d25 = 0, nsA = 0, foo = 0, bar = 0, fn = 0;
};

TEST_F(OpcodePrinterTest, InstructionsPrintNameAndOperands) {
    // Worked targets: the jump at 10 with operand -8 goes to 10 + 4 - 8 = 6. The switch at 5 has
    // default 5 + 20 = 25 and, with maxcase 1, two cases: 5 + 7 = 12 and 5 - 3 = 2. Bad pool
    // indices print a message in place of the entry, except for newclass, which prints its name
    // alone. getlex and constructprop show the raw multiname index, and debug shows no operands.
    struct Row {
        Bytes code;
        ptrdiff_t off;
        std::string expected;
    } rows[] = {
        {{OP_nop}, 0, "nop"},
        {{OP_returnvoid}, 0, "returnvoid"},
        {{OP_getlocal0}, 0, "getlocal0"},
        {{OP_add_i}, 0, "add_i"},
        {{OP_restargc}, 0, "restargc"},
        // Branches: target = offset + 4 + the signed 24-bit operand.
        {cat({{OP_jump}, s24(-8)}), 10, "jump 6"},
        {cat({{OP_iftrue}, s24(0)}), 0, "iftrue 4"},
        {cat({{OP_ifstrictne}, s24(0x7FFFFF)}), 1, "ifstrictne 8388612"},
        {cat({{OP_ifnlt}, s24(-0x800000)}), 0x800000, "ifnlt 4"},
        // Case offsets count from the switch itself.
        {cat({{OP_lookupswitch}, s24(20), u30(1), s24(7), s24(-3)}), 5, "lookupswitch default:25 maxcase:1 12 2"},
        {cat({{OP_lookupswitch}, s24(4), u30(0), s24(4)}), 0, "lookupswitch default:4 maxcase:0 4"},
        {{OP_pushbyte, 0xFF}, 0, "pushbyte -1"},
        {{OP_pushbyte, 0x7F}, 0, "pushbyte 127"},
        {cat({{OP_pushshort}, u30(1000)}), 0, "pushshort 1000"},
        {cat({{OP_pushstring}, u30(hello)}), 0, "pushstring \"hello\""},
        {cat({{OP_debugfile}, u30(hello)}), 0, "debugfile \"hello\""},
        {cat({{OP_pushstring}, u30(0)}), 0, "pushstring invalid string index=0"},
        {cat({{OP_pushstring}, u30(999)}), 0, "pushstring invalid string index=999"},
        {cat({{OP_pushint}, u30(i42)}), 0, "pushint 42"},
        {cat({{OP_pushint}, u30(iNeg)}), 0, "pushint -7"},
        {cat({{OP_pushint}, u30(77)}), 0, "pushint invalid index=77"},
        {cat({{OP_pushuint}, u30(uBig)}), 0, "pushuint 4000000000"},
        {cat({{OP_pushuint}, u30(9)}), 0, "pushuint invalid index=9"},
        {cat({{OP_pushdouble}, u30(d25)}), 0, "pushdouble 2.5"},
        {cat({{OP_pushdouble}, u30(0)}), 0, "pushdouble invalid_index=0"},
        {cat({{OP_pushdouble}, u30(50)}), 0, "pushdouble invalid_index=50"},
        {cat({{OP_pushnamespace}, u30(nsA)}), 0, "pushnamespace urn:a"},
        {cat({{OP_pushnamespace}, u30(300)}), 0, "pushnamespace invalid index=300"},
        // Multiname operands.
        {cat({{OP_getproperty}, u30(foo)}), 0, "getproperty foo"},
        {cat({{OP_setproperty}, u30(bar)}), 0, "setproperty urn:b::bar"},
        {cat({{OP_findpropstrict}, u30(foo)}), 0, "findpropstrict foo"},
        {cat({{OP_findproperty}, u30(foo)}), 0, "findproperty foo"},
        {cat({{OP_finddef}, u30(foo)}), 0, "finddef foo"},
        {cat({{OP_initproperty}, u30(foo)}), 0, "initproperty foo"},
        {cat({{OP_deleteproperty}, u30(foo)}), 0, "deleteproperty foo"},
        {cat({{OP_getsuper}, u30(foo)}), 0, "getsuper foo"},
        {cat({{OP_setsuper}, u30(foo)}), 0, "setsuper foo"},
        {cat({{OP_coerce}, u30(foo)}), 0, "coerce foo"},
        {cat({{OP_astype}, u30(foo)}), 0, "astype foo"},
        {cat({{OP_istype}, u30(foo)}), 0, "istype foo"},
        {cat({{OP_getproperty}, u30(0)}), 0, "getproperty invalid multiname index 0"},
        {cat({{OP_getproperty}, u30(4096)}), 0, "getproperty invalid multiname index 4096"},
        {cat({{OP_callproperty}, u30(foo), u30(2)}), 0, "callproperty foo 2"},
        {cat({{OP_callpropvoid}, u30(bar), u30(0)}), 0, "callpropvoid urn:b::bar 0"},
        {cat({{OP_callproplex}, u30(foo), u30(1)}), 0, "callproplex foo 1"},
        {cat({{OP_callsuper}, u30(foo), u30(3)}), 0, "callsuper foo 3"},
        {cat({{OP_callsupervoid}, u30(foo), u30(4)}), 0, "callsupervoid foo 4"},
        // Methods and classes.
        {cat({{OP_callstatic}, u30(fn), u30(2)}), 0, "callstatic method_id=" + std::to_string(fn) + " argc=2 fn"},
        {cat({{OP_callstatic}, u30(500), u30(1)}), 0, "callstatic invalid method_id=500 argc=1"},
        {cat({{OP_newfunction}, u30(fn)}), 0, "newfunction method_id=" + std::to_string(fn) + " fn"},
        {cat({{OP_newfunction}, u30(500)}), 0, "newfunction invalid method_id=500"},
        {cat({{OP_newclass}, u30(thing)}), 0, "newclass Thing$"},
        {cat({{OP_newclass}, u30(40)}), 0, "newclass"},
        // Plain operands.
        {cat({{OP_getlocal}, u30(300)}), 0, "getlocal 300"},
        {cat({{OP_getlex}, u30(foo)}), 0, "getlex " + std::to_string(foo)},
        {cat({{OP_getscopeobject}, u30(2)}), 0, "getscopeobject 2"},
        {cat({{OP_kill}, u30(0x3FFFFFFF)}), 0, "kill 1073741823"},
        {cat({{OP_hasnext2}, u30(1), u30(2)}), 0, "hasnext2 1 2"},
        {cat({{OP_callmethod}, u30(7), u30(1)}), 0, "callmethod 7 1"},
        {cat({{OP_constructprop}, u30(foo), u30(5)}), 0, "constructprop " + std::to_string(foo) + " 5"},
        {cat({{OP_debugline}, u30(12)}), 0, "debugline 12"},
        {cat({{OP_debug, 1}, u30(hello), {0}, u30(0)}), 0, "debug"},
    };
    // The expected text doubles as the failure message, since it identifies the row.
    for (const Row& r : rows)
        EXPECT_EQ(print(r.code, r.off), r.expected) << r.expected;
}

// Builds the smallest well-formed encoding of each valid opcode and holds the decoder to its
// length, so an opcode whose table entry and decoding disagree shows up by name.
TEST_F(OpcodePrinterTest, EveryValidOpcodeDecodesToItsLength) {
    // Operand layout by opcode: each u30 below is one byte (value 1).
    for (uint32_t op = 0; op < 256; op++) {
        if (!isValidOpcode(op))
            continue;
        int n = opcodeInfo[op].operandCount;
        Bytes code{uint8_t(op)};
        size_t length = 1;
        // The opcodes in this range carry a signed 24-bit operand, three bytes, whatever
        // operandCount says.
        if (op >= OP_ifnlt && op <= OP_lookupswitch) {
            code.insert(code.end(), {0, 0, 0});
            length += 3;
            // These bytes are needed by the printer but are not added to `length`: readInstruction
            // stops after the default offset, at 4 bytes, and leaves the count and cases to its
            // caller.
            if (op == OP_lookupswitch)
                code.insert(code.end(), {0, 0, 0, 0}); // count 0, one case
        } else if (op == OP_pushbyte) {
            code.push_back(1);
            length += 1;
        } else if (op == OP_debug) {
            // One byte, a u30, one byte and another u30: four operand bytes, five with the opcode.
            code.insert(code.end(), {1, 1, 0, 1});
            length += 4;
        } else {
            // A u30 of value 1 is a single byte, so the operand count is also the byte count.
            for (int i = 0; i < n; i++)
                code.push_back(1);
            length += size_t(n);
        }
        const uint8_t* pc = code.data();
        uint32_t imm30, imm30b;
        int32_t imm24, imm8;
        ASSERT_TRUE(readInstruction(pc, code.data() + code.size(), imm30, imm24, imm30b, imm8)) << op;
        EXPECT_EQ(size_t(pc - code.data()), length) << opcodeInfo[op].name;
        std::string text = print(code);
        // A reverse search limited to position 0 succeeds only if the text starts with the
        // opcode's name.
        EXPECT_EQ(text.rfind(opcodeInfo[op].name, 0), 0u) << text;
        // Holds only while index 1 exists in every pool table whose lookups print "invalid", so
        // SetUp must not lose its constants.
        EXPECT_EQ(text.find("invalid"), std::string::npos) << text;
    }
}

// An opcode without an instruction still has a name in the table, here its own value in hex, and
// printing it must not take the bytes that follow as operands.
TEST_F(OpcodePrinterTest, InvalidOpcodesPrintTheirTableNames) {
    for (uint8_t op : {0x00, 0x3F, 0x69, 0x7C, 0xB5, 0xFF}) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", op);
        EXPECT_EQ(print({op}), hex);
        EXPECT_EQ(print({op, 0xFF, 0xFF}), hex) << "trailing bytes are not operands";
    }
    // An invalid opcode may also have a word for a name instead of its hex value.
    EXPECT_EQ(print({0x0A}), "DISABLED_lf32x4");
}

TEST_F(OpcodePrinterTest, OperandsCutByTheCodeEndAreNotRead) {
    // A case table that runs past the end stops after the cases that fit.
    EXPECT_EQ(print(cat({{OP_lookupswitch}, s24(8), u30(3), s24(1), s24(2), {0}})),
              "lookupswitch default:8 maxcase:3 1 2 invalid");
    // Here the code ends after the default offset, so not even the count can be read and no
    // maxcase appears.
    EXPECT_EQ(print(cat({{OP_lookupswitch}, s24(8)})), "lookupswitch default:8 invalid");
    // Every prefix of an instruction with operands.
    const Bytes whole[] = {
        cat({{OP_jump}, s24(5)}),
        cat({{OP_callproperty}, u30(0x3FFFFFFF), u30(0x3FFFFFFF)}),
        cat({{OP_debug, 1}, u30(300), {2}, u30(300)}),
        {OP_pushbyte, 3},
    };
    for (const Bytes& code : whole) {
        // Starts at 1 because print needs the opcode and stops short of the whole instruction. The
        // large callproperty operands take five bytes each, so many of the cuts fall inside a u30
        // whose last byte announces another.
        for (size_t len = 1; len < code.size(); len++) {
            Bytes cut(code.begin(), code.begin() + ptrdiff_t(len));
            std::string text = print(cut);
            EXPECT_NE(text.find("invalid"), std::string::npos) << text << " len " << len;
            const uint8_t* pc = cut.data();
            uint32_t imm30, imm30b;
            int32_t imm24, imm8;
            EXPECT_FALSE(readInstruction(pc, cut.data() + cut.size(), imm30, imm24, imm30b, imm8));
            // Even a failed read must leave pc within the code, so that a caller can still compare
            // it with the end.
            EXPECT_LE(pc, cut.data() + cut.size());
        }
    }
}

// Four instructions in one stream, each read starting where the previous one left pc. Outputs an
// instruction does not use are not checked.
TEST_F(OpcodePrinterTest, DecoderReturnsEachOperand) {
    // 300 and 70000 need two and three bytes, so a decoder that took a u30 for one byte would lose
    // its place. The 7 between them is stepped over and is not returned in any checked output.
    Bytes code = cat({{OP_debug, 1}, u30(300), {7}, u30(70000), {OP_pushbyte, 0xF0, OP_jump}, s24(-2),
                      {OP_callproperty}, u30(5), u30(6)});
    const uint8_t* pc = code.data();
    const uint8_t* end = code.data() + code.size();
    uint32_t imm30, imm30b;
    int32_t imm24, imm8;
    ASSERT_TRUE(readInstruction(pc, end, imm30, imm24, imm30b, imm8));
    EXPECT_EQ(imm8, 1);
    // The first u30 goes to imm30 and the second to imm30b.
    EXPECT_EQ(imm30, 300u);
    EXPECT_EQ(imm30b, 70000u);
    ASSERT_TRUE(readInstruction(pc, end, imm30, imm24, imm30b, imm8));
    // The decoder hands over the raw byte, 240. Taking it as signed is left to the user of the
    // value, as in the printer, where pushbyte 0xFF reads -1.
    EXPECT_EQ(imm8, 0xF0);
    ASSERT_TRUE(readInstruction(pc, end, imm30, imm24, imm30b, imm8));
    EXPECT_EQ(imm24, -2);
    ASSERT_TRUE(readInstruction(pc, end, imm30, imm24, imm30b, imm8));
    EXPECT_EQ(imm30, 5u);
    EXPECT_EQ(imm30b, 6u);
    // Ending exactly at the end shows that the four lengths add up to the whole stream.
    EXPECT_EQ(pc, end);
}

// The walk over a body steps over a lookupswitch whole (default, count and
// case table), whatever the count, and goes on with what follows it.
TEST_F(OpcodePrinterTest, WalkStepsOverLookupswitchTables) {
    // 200 is the one count that needs two bytes as a u30, which moves the start of its case table.
    for (uint32_t count : {0u, 1u, 3u, 200u}) {
        Bytes code = cat({{OP_getlocal0, OP_lookupswitch}, s24(0), u30(count)});
        // The table has count + 1 entries, hence the <=.
        for (uint32_t i = 0; i <= count; i++) {
            Bytes c = s24(int32_t(i));
            code.insert(code.end(), c.begin(), c.end());
        }
        // For count 1 this is 12: getlocal0 takes 1 byte and the switch 11, made up of opcode 1,
        // default 3, count 1 and two cases of 3. For count 200 it is 610.
        uint32_t after = uint32_t(code.size());
        code.push_back(OP_pushnull);
        code.push_back(OP_returnvalue);
        std::vector<DecodedInstruction> seen;
        forEachInstruction(code.data(), uint32_t(code.size()), [&](const DecodedInstruction& in) { seen.push_back(in); });
        // getlocal0, the switch, pushnull and returnvalue. If the table were not skipped, its
        // bytes would be taken for instructions and the number would differ.
        ASSERT_EQ(seen.size(), 4u) << count;
        EXPECT_EQ(seen[1].op, OP_lookupswitch);
        // The walk reports the case count in imm30b, a field readInstruction does not fill for a
        // switch.
        EXPECT_EQ(seen[1].imm30b, count);
        EXPECT_EQ(seen[1].offset + seen[1].length, after) << count;
        EXPECT_EQ(seen[2].offset, after);
        EXPECT_EQ(seen[3].op, OP_returnvalue);
    }
}

// Calls the printers directly, because the fixture's print replaces a null pool with its own. With
// no pool even index 1 has nothing to refer to and must print as invalid.
TEST_F(OpcodePrinterTest, WithoutAPoolReferencesPrintAsInvalid) {
    TextSink sink;
    PrintWriter out(&sink);
    Bytes code = cat({{OP_pushstring}, u30(1)});
    printOpcode(out, code.data(), code.data() + code.size(), OP_pushstring, 0, nullptr);
    EXPECT_EQ(sink.out, "pushstring invalid string index=1");
    sink.out.clear();
    printMultinameIndex(out, 1, nullptr);
    EXPECT_EQ(sink.out, "invalid multiname index 1");
}

TEST_F(OpcodePrinterTest, VerifierTraceDisassemblesInstructions) {
    // Set before the verifier runs, since the trace is written during verification.
    core->verboseFlags = AvmCore::VB_verify;
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t s = b.addString("hi");
    // Offsets: pushstring at 0, pop at 2, jump at 3, returnvoid at 7. The jump's zero operand
    // leads to 3 + 4 = 7, the next instruction. Writing the string index as one byte is right only
    // while it is below 128.
    b.bodies[0].code = {OP_pushstring, uint8_t(s), OP_pop, OP_jump, 0, 0, 0, OP_returnvoid};
    PoolObject* p = load(b);
    MethodInfo* m = prepared(p, 0);
    NullWriter nullWriter;
    Verifier v(m, m->getMethodSignature(), nullptr, nullptr);
    v.verify(&nullWriter);
    // The trace arrives on the core's console, not in the writer given to verify. The number
    // before the colon is the instruction's offset in the body.
    EXPECT_NE(console.out.find("0:pushstring \"hi\"\n"), std::string::npos) << console.out;
    EXPECT_NE(console.out.find("3:jump 7\n"), std::string::npos) << console.out;
}

// Uses the same body as the verifier test, but prints single trace lines on a frame made by hand,
// without running the code.
TEST_F(OpcodePrinterTest, InterpreterTraceLineEndsWithTheDisassembly) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t s = b.addString("hi");
    b.bodies[0].code = {OP_pushstring, uint8_t(s), OP_pop, OP_jump, 0, 0, 0, OP_returnvoid};
    PoolObject* p = load(b);
    MethodInfo* m = prepared(p, 0);
    const uint8_t* code = m->getMethodSignature()->abc_code_start();
    ASSERT_NE(code, nullptr);
    // Room for the locals, then four more atoms for the scope entry and operands, all undefined so
    // that whatever the trace reads is a valid atom.
    std::vector<Atom> frame(size_t(m->getMethodSignature()->local_count()) + 4, undefinedAtom);
    const Atom* scopeBase = frame.data() + m->getMethodSignature()->local_count();
    // An empty operand stack: sp one below its base (after the one scope entry).
    showInterpreterState(m, code, code + 3, frame.data(), scopeBase, 0, scopeBase, 1);
    // The closing parenthesis ends the state part, and the disassembly follows on its own line.
    // code + 3 is the jump, so the offset shown is 3.
    EXPECT_NE(console.out.find(")\n  3:jump 7\n"), std::string::npos) << console.out;
    console.out.clear();
    showInterpreterState(m, code, code, frame.data(), scopeBase, 0, scopeBase, 1);
    EXPECT_NE(console.out.find(")\n  0:pushstring \"hi\"\n"), std::string::npos) << console.out;
}

TEST(VerboseFlagsTest, CategoryListsGiveTheirBits) {
    // Rules behind the rows: a newline or tab ends the list, so "verify\nparse" gives verify
    // alone; empty items are skipped; names must match in full; and of several unknown names the
    // last is reported, "yy" rather than "xx". The heap names are known but add no bits.
    struct Row {
        const char* text;
        uint32_t expected;
        const char* unknown;
    } rows[] = {
        {"interp,traits", AvmCore::VB_interp | AvmCore::VB_traits, ""},
        {"interpreter", AvmCore::VB_interp, ""},
        {"parse,verify,builtins,execpolicy",
         AvmCore::VB_parse | AvmCore::VB_verify | AvmCore::VB_builtins | AvmCore::VB_execpolicy, ""},
        {"bogus", 0, "bogus"},
        {"parse,xx,verify,yy", AvmCore::VB_parse | AvmCore::VB_verify, "yy"},
        {"int", 0, "int"}, // a prefix of a name is not the name
        {"verify\nparse", AvmCore::VB_verify, ""},
        {"traits\tinterp", AvmCore::VB_traits, ""},
        {",,parse,", AvmCore::VB_parse, ""},
        {"", 0, ""},
        {"memstats,occupancy,sweep", 0, ""},
    };
    for (const Row& r : rows) {
        // Fresh for each row, so an unknown name from an earlier one cannot show up here.
        std::string unknown;
        EXPECT_EQ(parseVerboseFlags(r.text, &unknown), r.expected) << r.text;
        EXPECT_EQ(unknown, r.unknown) << r.text;
    }
    // Both the text and the place for the unknown name may be null.
    EXPECT_EQ(parseVerboseFlags(nullptr, nullptr), 0u);
}

TEST(VerboseFlagsTest, HeapNamesSetHeapSwitches) {
    VerboseHeapSwitches heap;
    std::string unknown;
    EXPECT_EQ(parseVerboseFlags("memstats,interp", &unknown, &heap), AvmCore::VB_interp);
    EXPECT_TRUE(heap.memstats);
    EXPECT_FALSE(heap.occupancy);
    EXPECT_FALSE(heap.sweep);
    // Uses the same switches as the first call, so that by applyTo names from both lists have been
    // given.
    parseVerboseFlags("occupancy,sweep", &unknown, &heap);
    EXPECT_TRUE(heap.occupancy && heap.sweep);
    EXPECT_TRUE(unknown.empty());

    QzGC::GCHeapConfig config;
    // Cleared first, so the checks below can pass only if applyTo sets them.
    config.gcstats = false;
    config.verbose = false;
    heap.applyTo(config);
    EXPECT_TRUE(config.gcstats);
    EXPECT_TRUE(config.verbose);
}

} // namespace
} // namespace execTest
