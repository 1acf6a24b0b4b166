/*
 * Runs the validator over small blocks, some valid and some with one defect, and looks for the
 * expected message in its formatted issues. Raw bytecode is wrapped into a one-method block by
 * blockWithCode, while the pool index test damages a copy of the shared sample block. An empty
 * issue text means that the block was accepted.
 */
#include <gtest/gtest.h>

#include "tests/tools/qelc/AbcTestBlocks.h"
#include "tools/qelc/Validator.h"

namespace qelc::abc {
namespace {

// A block with one script whose init body is the given code.
AbcFile blockWithCode(std::vector<uint8_t> code, uint32_t maxStack = 4, uint32_t locals = 2, uint32_t maxScope = 1) {
    // The cases lean on these contents and on the default limits: string index 5 lies beyond the
    // one string, five pushes exceed a maxStack of 4, a second scope exceeds maxScope 1, and
    // register 7 lies beyond 2 locals.
    AbcFile abc;
    abc.addString("s");
    abc.addInt(100000);
    MethodInfo m;
    uint32_t mi = abc.addMethod(m);
    abc.addScript({mi, {}});
    MethodBody b;
    b.method = mi;
    b.maxStack = maxStack;
    b.localCount = locals;
    b.initScopeDepth = 0;
    b.maxScopeDepth = maxScope;
    b.code = std::move(code);
    abc.addBody(b);
    return abc;
}

std::string issuesOf(const AbcFile& abc) { return formatIssues(abc, validateAbc(abc)); }

TEST(Validator, AcceptsTheSampleBlock) {
    // The sample has to pass unchanged, because the pool index test below starts from it and puts
    // its findings down to its own edits.
    AbcFile abc = testing::sampleBlock();
    EXPECT_EQ("", issuesOf(abc));
}

TEST(Validator, CatchesDefectiveBodies) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        // A fragment of the message, searched for anywhere in the formatted issues, so further
        // issues in the same block do not disturb a case.
        const char* expect;
    };
    const Case cases[] = {
        {"pop of an empty stack", {0x29, 0x47}, "stack underflow at pop"},
        {"popscope of an empty scope stack", {0x1D, 0x47}, "scope stack underflow"},
        {"unbalanced join", {0x26, 0x11, 0x02, 0x00, 0x00, 0x24, 0x01, 0x47}, "stack depth is unbalanced"},
        {"unbalanced scope join", {0x26, 0x11, 0x02, 0x00, 0x00, 0xD0, 0x30, 0x47}, "scope depth is unbalanced"},
        {"branch outside the code", {0x10, 0x10, 0x00, 0x00, 0x47}, "outside the code"},
        {"branch into an instruction", {0x10, 0x01, 0x00, 0x00, 0x24, 0x05, 0x29, 0x47},
         "not on an instruction boundary"},
        {"backward branch without label", {0x02, 0x10, 0xFB, 0xFF, 0xFF}, "neither a label nor a block start"},
        {"falls off the end", {0x02}, "falls off the end"},
        {"stack above max_stack", {0x24, 1, 0x24, 2, 0x24, 3, 0x24, 4, 0x24, 5, 0x47}, "exceeds max_stack"},
        {"scope above max scope", {0xD0, 0x30, 0xD0, 0x30, 0x47}, "scope depth 2 exceeds"},
        {"string index out of range", {0x2C, 0x05, 0x29, 0x47}, "string index 5"},
        {"int index 0", {0x2D, 0x00, 0x29, 0x47}, "int index 0"},
        {"register out of range", {0x62, 0x07, 0x29, 0x47}, "register index 7"},
        {"lookupswitch case into the middle", {0x24, 0x00, 0x1B, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x24, 0x01, 0x47},
         "not on an instruction boundary"},
        {"illegal opcode", {0x00}, "illegal opcode"},
        {"truncated operand", {0x24}, "exceeds the code size"},
        {"getscopeobject past the scope", {0x65, 0x00, 0x29, 0x47}, "getscopeobject 0 out of bounds"},
        {"hasnext2 with one register", {0x32, 0x01, 0x01, 0x29, 0x47}, "distinct registers"},
        {"callmethod", {0xD0, 0x43, 0x01, 0x00, 0x29, 0x47}, "callmethod"},
    };
    for (const Case& c : cases) {
        std::string text = issuesOf(blockWithCode(c.code));
        EXPECT_NE(std::string::npos, text.find(c.expect)) << c.name << ":\n" << text;
    }
}

TEST(Validator, AcceptsLoopsSwitchesAndHandlers) {
    // 0: label; 1: pushfalse; 2: iftrue -> 0 (backward to the label); 6: pushbyte 0;
    // 8: lookupswitch (offsets relative to 8) default 21, cases 19 and 21;
    // 19: returnvoid; 20: nop; 21: returnvoid.
    std::vector<uint8_t> loop = {0x09, 0x27, 0x11, 0xFA, 0xFF, 0xFF, 0x24, 0x00, 0x1B, 0x0D, 0x00, 0x00,
                                 0x01, 0x0B, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x47, 0x02, 0x47};
    EXPECT_EQ("", issuesOf(blockWithCode(loop)));

    // try { throw 1 } catch: handler entered with one value on the stack.
    AbcFile abc = blockWithCode({0x24, 0x01, 0x03, 0x29, 0x47});
    // The range ends at 3 and the handler starts at 3, which is allowed: a target may equal the
    // end of its range. The pop at 3 is balanced by the caught value.
    abc.bodies[0].exceptions.push_back({0, 3, 3, 0, 0});
    EXPECT_EQ("", issuesOf(abc));
    abc.bodies[0].exceptions[0].target = 2;  // target below "to"
    EXPECT_NE(std::string::npos, issuesOf(abc).find("illegal range or target"));
}

TEST(Validator, CatchesBadPoolIndexesOutsideCode) {
    AbcFile abc = testing::sampleBlock();
    abc.instances[0].traits[0].typeName = 999;
    abc.methods[0].returnType = 998;
    abc.instances[0].superName = 997;
    // The three bad indexes sit in different tables and are expected from a single run, so the
    // validator has to go on after its first finding.
    std::string text = issuesOf(abc);
    EXPECT_NE(std::string::npos, text.find("slot type: index 999"));
    EXPECT_NE(std::string::npos, text.find("return type: index 998"));
    EXPECT_NE(std::string::npos, text.find("base class: index 997"));
}

}  // namespace
}  // namespace qelc::abc
