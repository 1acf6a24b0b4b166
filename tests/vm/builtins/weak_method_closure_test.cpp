// The weak form of a bound method on a core with the VM block: it is an
// instance of the same class as the strong form and has that class's layout,
// so destroying it releases its weak references and nothing else.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "tests/support/VmBlockCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ClassClosure.h"
#include "vm/MethodClosure.h"
#include "vm/Multiname.h"
#include "vm/Toplevel.h"
#include "vm/String.h"

#include <gtest/gtest.h>


namespace {

using namespace skarvel;

using qeltest::clearStack;

class WeakMethodClosureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.started); }

    // Made in a frame of their own so that no stale stack word keeps them.
    __attribute__((noinline)) static void dropWeakForms(MethodClosure* strong, int count) {
        for (int i = 0; i < count; i++)
            EXPECT_TRUE(strong->weaken()->isValid());
    }

    void collect() {
        clearStack();
        gc->Collect();
        gc->Collect();
    }

    qeltest::VmBlockSession session;
    QzGC::GC* gc = session.gc;
    qeltest::VmBlockCore* core = session.core;
};

TEST_F(WeakMethodClosureTest, ReapedWeakFormsLeaveTheSharedReferencesAlone) {
    ClassClosure* errorClass = core->toplevel->getBuiltinClass(kErrorClassId);
    ASSERT_TRUE(errorClass);
    Atom argv[1] = {errorClass->toAtom()};
    Atom error = undefinedAtom;
    ASSERT_TRUE(core->guarded([&] { error = errorClass->construct(0, argv); }));
    ScriptObject* receiver = AvmCore::atomToScriptObject(error);
    ASSERT_TRUE(receiver);

    Multiname getStackTrace(core->findPublicNamespace(), core->internConstantStringLatin1("getStackTrace"));
    Atom method = undefinedAtom;
    ASSERT_TRUE(core->guarded(
        [&] { method = core->toplevel->getProperty(error, &getStackTrace, receiver->vtable); }));
    ScriptObject* m = AvmCore::atomToScriptObject(method);
    MethodClosure* strong = m ? m->asMethodClosure() : nullptr;
    ASSERT_TRUE(strong);
    MethodClosure* weak = strong->weaken();
    ASSERT_NE(weak, strong);
    EXPECT_EQ(weak->traits(), strong->traits());
    EXPECT_LE(QzGC::GC::Size(weak), QzGC::GC::Size(strong));
    EXPECT_TRUE(weak->isValid());
    EXPECT_EQ(weak->get_savedThis(), receiver->toAtom());
    EXPECT_EQ(weak->get_callEnv(), strong->get_callEnv());

    // Weak forms nobody keeps, reaped: the references they held are the
    // collector's shared ones for the environment and the receiver, and
    // stay usable for the next weak form.
    dropWeakForms(strong, 8);
    collect();
    MethodClosure* again = strong->weaken();
    EXPECT_TRUE(again->isValid());
    EXPECT_EQ(again->get_savedThis(), receiver->toAtom());
    EXPECT_EQ(again->get_callEnv(), strong->get_callEnv());
    EXPECT_TRUE(again->equals(strong));
}

} // namespace
