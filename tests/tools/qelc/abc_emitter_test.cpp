/*
 * Drives CodeBuffer by hand and compares the bytes, depth maxima and errors it yields with figures
 * worked out in advance. Instructions go into a buffer tied to an AbcFile, which receives the
 * pooled constants, while labels join branches to their targets. finish then resolves the labels
 * and fills a MethodBody. Two tests go on to add that body to the block and run the validator over
 * it, so the emitter's depth tracking is checked by a second reading of the code.
 */
#include <gtest/gtest.h>

#include "tests/tools/qelc/AbcTestBlocks.h"
#include "tools/qelc/AbcEmitter.h"
#include "tools/qelc/AbcError.h"
#include "tools/qelc/Validator.h"

namespace qelc::abc {
namespace {

TEST(CodeBuffer, TracksDepthsThroughBranchesLoopsAndHandlers) {
    AbcFile abc = testing::sampleBlock();
    uint32_t trace = abc.addPublicQName("", "trace");
    CodeBuffer cb(abc, 2);  // receiver and one parameter
    cb.getLocal(0);
    cb.emit(Op::pushscope);
    // Locals 0 and 1 are taken by the receiver and the parameter, so the first free one is 2.
    uint32_t i = cb.allocLocal();
    EXPECT_EQ(2u, i);
    cb.pushInt(0);
    cb.setLocal(i);
    Label head = cb.newLabel(), done = cb.newLabel();
    // A loop head is bound before the branch back to it is emitted. The jump at the end of the
    // loop must arrive with the same depths as here: empty stack, one scope.
    cb.bindLoopHead(head);
    cb.getLocal(i);
    cb.pushInt(10);
    cb.branch(Op::ifge, done);
    cb.emit(Op::findpropstrict, {trace});
    cb.getLocal(i);
    cb.pushInt(1000);   // pushshort
    cb.pushInt(100000); // pushint
    cb.emit(Op::add);
    cb.emit(Op::add);
    cb.emit(Op::callpropvoid, {trace, 1});
    cb.emit(Op::inclocal_i, {i});
    cb.jump(head);
    cb.bind(done);

    Label from = cb.newLabel(), to = cb.newLabel(), handler = cb.newLabel(), after = cb.newLabel();
    cb.bind(from);
    cb.getLocal(1);
    cb.emit(Op::throw_);
    cb.bind(to);
    // The returned index is the operand newcatch needs to find this handler's entry.
    uint32_t h = cb.addHandler(from, to, handler, 0, 0);
    // Entering a handler clears both stacks and pushes the exception, hence depth 1 and scope 0
    // whatever the protected code had pushed. The receiver's scope has to be pushed again.
    cb.bindHandler(handler);
    EXPECT_EQ(1, cb.stackDepth());
    EXPECT_EQ(0, cb.scopeDepth());
    cb.getLocal(0);
    cb.emit(Op::pushscope);
    cb.emit(Op::newcatch, {h});
    cb.emit(Op::pushscope);
    // Removes the exception, which still lies under the values the two pushscope calls consumed,
    // so the jump leaves with an empty stack.
    cb.emit(Op::pop);
    cb.emit(Op::popscope);
    cb.jump(after);
    cb.bind(after);
    cb.returnVoid();
    EXPECT_FALSE(cb.reachable());

    MethodBody body;
    // One untyped parameter, to agree with the two initial locals given to the buffer.
    body.method = abc.addMethod({{0}, 0, 0, 0, {}, {}});
    body.initScopeDepth = 3;
    cb.finish(body);
    EXPECT_EQ(4u, body.maxStack);  // findpropstrict, i, 1000, 100000
    EXPECT_EQ(3u, body.localCount);
    EXPECT_EQ(5u, body.maxScopeDepth);  // init 3 + two scopes in the handler
    ASSERT_EQ(1u, body.exceptions.size());
    EXPECT_LT(body.exceptions[0].from, body.exceptions[0].to);
    // Nothing is emitted between the end of the range and the handler, so both have the same
    // offset.
    EXPECT_EQ(body.exceptions[0].to, body.exceptions[0].target);
    abc.addBody(body);
    auto issues = validateBody(abc, static_cast<uint32_t>(abc.bodies.size() - 1));
    EXPECT_TRUE(issues.empty()) << formatIssues(abc, issues);
}

TEST(CodeBuffer, LookupSwitchAndRuntimeNameOperands) {
    AbcFile abc;
    uint32_t late = abc.addMultiname({MnKind::RTQNameL, 0, 0, 0, 0, {}});
    CodeBuffer cb(abc, 1);
    cb.getLocal(0);
    cb.emit(Op::pushnamespace, {abc.addNamespace(NsKind::Namespace, "u")});
    cb.pushString("key");
    cb.emit(Op::getproperty, {late});  // pops object, namespace and name
    EXPECT_EQ(1, cb.stackDepth());
    cb.emit(Op::convert_i);
    Label a = cb.newLabel(), b = cb.newLabel(), d = cb.newLabel();
    // The default label comes first, then the cases by index: 0 goes to a, 1 to b, anything else
    // to d. The index just converted to int is popped.
    cb.lookupSwitch(d, {a, b});
    cb.bind(a);
    cb.pushInt(1);
    cb.returnValue();
    cb.bind(b);
    cb.pushInt(2);
    cb.returnValue();
    cb.bind(d);
    cb.returnVoid();
    MethodBody body;
    body.method = abc.addMethod({});
    cb.finish(body);
    EXPECT_EQ(3u, body.maxStack);
    // The whole block is validated this time, so the method is also made the init of a script.
    abc.addScript({body.method, {}});
    abc.addBody(body);
    auto issues = validateAbc(abc);
    EXPECT_TRUE(issues.empty()) << formatIssues(abc, issues);
}

TEST(CodeBuffer, RejectsMisuse) {
    AbcFile abc;
    CodeBuffer cb(abc, 1);
    // These failed calls must leave the depths untouched, since the steps that follow count from
    // an empty stack.
    EXPECT_THROW(cb.emit(Op::pop), AbcError);              // underflow
    EXPECT_THROW(cb.emit(Op::popscope), AbcError);         // scope underflow
    EXPECT_THROW(cb.emit(Op::getlocal, {}), AbcError);     // operand count
    EXPECT_THROW(cb.emit(Op::jump), AbcError);             // branches go through branch()
    cb.pushInt(1);
    Label l = cb.newLabel();
    cb.branch(Op::jump, l);  // recorded with depth 1
    cb.bind(l);
    cb.emit(Op::pop);
    Label m = cb.newLabel();
    cb.branch(Op::jump, m);
    cb.pushInt(2);  // dead code after jump is not tracked
    cb.bind(m);
    EXPECT_EQ(0, cb.stackDepth());  // taken from the branch to m
    cb.pushInt(3);
    cb.pushInt(4);
    // l is already bound, so the mismatch is found as the branch is emitted, without waiting for
    // finish.
    EXPECT_THROW(cb.branch(Op::jump, l), AbcError);  // depth 2, but l was reached with 1
}

TEST(CodeBuffer, PushHelpersPickEncodings) {
    AbcFile abc;
    CodeBuffer cb(abc, 5);
    cb.pushInt(-128);      // pushbyte
    cb.pushInt(-200);      // pushshort, low 16 bits
    cb.pushInt(1 << 20);   // pushint
    cb.pushUInt(5);        // pushuint even when small
    cb.getLocal(3);        // getlocal3
    cb.getLocal(4);        // getlocal 4
    // Six pops match the six pushes above, which is also where the maximum stack of 6 comes from.
    cb.emit(Op::pop);
    cb.emit(Op::pop);
    cb.emit(Op::pop);
    cb.emit(Op::pop);
    cb.emit(Op::pop);
    cb.emit(Op::pop);
    cb.returnVoid();
    MethodBody body;
    cb.finish(body);
    std::vector<uint8_t> expect = {0x24, 0x80, 0x25, 0xB8, 0xFE, 0x03, 0x2D, 0x01, 0x2E, 0x01, 0xD3, 0x62, 0x04,
                                   0x29, 0x29, 0x29, 0x29, 0x29, 0x29, 0x47};
    EXPECT_EQ(expect, body.code);
    EXPECT_EQ(6u, body.maxStack);
    EXPECT_EQ(5u, body.localCount);
    // Entry 0 of a pool is reserved, so the first constant gets index 1. That is 1 << 20, as the
    // two smaller ints are held in their instructions and never reach the pool.
    EXPECT_EQ(1u << 20, static_cast<uint32_t>(abc.ints[1]));
    EXPECT_EQ(5u, abc.uints[1]);
}

TEST(CodeBuffer, UnboundLabelFailsAtFinish) {
    AbcFile abc;
    CodeBuffer cb(abc, 1);
    Label l = cb.newLabel();
    // A jump to an unbound label is accepted here, because a forward branch looks the same until
    // finish has to fill in its offset.
    cb.jump(l);
    MethodBody body;
    EXPECT_THROW(cb.finish(body), AbcError);
}

}  // namespace
}  // namespace qelc::abc
