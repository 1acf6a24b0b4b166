// Values crossing between the script VM and the legacy model: identity,
// cycles, wrapping and the values that cannot pass.

#include <gtest/gtest.h>

#include <cmath>

#include "NativesFixture.h"
#include "avm1/AVM1Bridge.h"
#include "tests/support/VmBlockCore.h"
#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/VMPlatformShims.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/DateObject.h"

using namespace avm1;
using skarvel::Atom;

namespace {

// Passes values through AVM1Bridge in both directions and checks what arrives on the other side.
// The fixture holds a session of the script VM and a legacy runtime side by side; in() converts
// towards the legacy runtime and out() back to the VM. For objects going in, the deep flag chooses
// between a member-by-member copy and a wrapper that refers to the original. Each test first
// asserts that the VM session started, because the helpers reach everything through its core.
class BridgeConversionTest : public ::testing::Test {
protected:
    // The session first: the legacy runtime (and the roots its wrappers
    // hold) goes before the collector.
    qeltest::VmBlockSession vm;
    // C++ destroys members in reverse order of declaration, so this one has to stay below the
    // session.
    avm1test::Natives n;
    skarvel::Toplevel* tl() { return vm.core->toplevel; }
    skarvel::String* name(const char* s) { return vm.core->internStringLatin1(s); }
    skarvel::ScriptObject* newObject() { return tl()->objectClass->newObject(); }
    void set(Atom o, const char* key, Atom v) { tl()->setPublicProperty(o, name(key), v); }
    Atom get(Atom o, const char* key) { return tl()->getPublicProperty(o, name(key)); }
    Atom str(const char* s) { return vm.core->newStringLatin1(s)->toAtom(); }
    // Each code unit is cut to one char, which suits the plain ASCII strings compared here. The
    // accented string below is checked through toUtf8 instead.
    std::string text(Atom a) {
        skarvel::String* s = vm.core->atomToString(a);
        std::string out;
        for (int32_t i = 0; i < s->length(); ++i) out += char(skarvel::String::codeUnitAt(s, i));
        return out;
    }
    ScriptAtom in(Atom a, bool deep) { return AVM1Bridge::atomToScriptAtom(n.rt, tl(), a, deep); }
    Atom out(ScriptAtom v) { return AVM1Bridge::scriptAtomToAtom(n.rt, tl(), v); }
};

TEST_F(BridgeConversionTest, PrimitivesGoInAndComeBack) {
    ASSERT_TRUE(vm.started);
    EXPECT_TRUE(in(skarvel::nullObjectAtom, false).isNull());
    // A null string and a null object both become the one legacy null. On the way back null turns
    // into the null object atom, so the string type of a null does not survive a round trip.
    EXPECT_TRUE(in(skarvel::nullStringAtom, false).isNull());
    EXPECT_TRUE(in(skarvel::undefinedAtom, false).isUndefined());
    EXPECT_TRUE(in(skarvel::trueAtom, false).sameWord(ScriptAtom::boolean(true)));
    EXPECT_TRUE(in(skarvel::falseAtom, false).sameWord(ScriptAtom::boolean(false)));
    // Integers that fit 29 bits stay integers; others are boxed doubles.
    EXPECT_TRUE(in(skarvel::makeIntAtom(-7), false).isInteger());
    EXPECT_EQ(in(vm.core->doubleToAtom(2.5), false).numberValue(), 2.5);
    EXPECT_EQ(in(vm.core->doubleToAtom(1e300), false).numberValue(), 1e300);
    // The single Latin-1 unit 0xE9 must come out as the two UTF-8 bytes C3 A9, which shows that
    // characters are converted and not copied as bytes.
    EXPECT_EQ(n.rt.toUtf8(in(str("h\xe9llo"), false)), "h\xc3\xa9llo");

    // Compared as numbers, so the test does not depend on whether the VM holds the value as an
    // integer atom or a double.
    EXPECT_EQ(vm.core->atomToNumber(out(n.num(-7))), -7);
    EXPECT_EQ(vm.core->atomToNumber(out(n.num(0.25))), 0.25);
    EXPECT_EQ(text(out(n.str("abc"))), "abc");
    EXPECT_EQ(out(ScriptAtom::null()), skarvel::nullObjectAtom);
    EXPECT_EQ(out(ScriptAtom::undefined()), skarvel::undefinedAtom);
    EXPECT_EQ(out(ScriptAtom::boolean(true)), skarvel::trueAtom);
    EXPECT_EQ(out(ScriptAtom::boolean(false)), skarvel::falseAtom);
    // primitiveToAtom passes no object.
    EXPECT_EQ(AVM1Bridge::primitiveToAtom(vm.core, n.rt.objectValue(n.rt.newObject())), skarvel::undefinedAtom);
    EXPECT_EQ(text(AVM1Bridge::primitiveToAtom(vm.core, n.str("x"))), "x");
}

TEST_F(BridgeConversionTest, DeepConversionInKeepsCyclesAndSharedObjects) {
    ASSERT_TRUE(vm.started);
    skarvel::ScriptObject* o = newObject();
    skarvel::ScriptObject* shared = newObject();
    set(shared->toAtom(), "v", skarvel::makeIntAtom(5));
    set(o->toAtom(), "self", o->toAtom());
    set(o->toAtom(), "a", shared->toAtom());
    set(o->toAtom(), "b", shared->toAtom());
    // The second element is a string, so finding "two" under the name "1" later proves both the
    // position and the value.
    Atom items[2] = {skarvel::makeIntAtom(1), str("two")};
    set(o->toAtom(), "list", skarvel::newArrayFromAtoms(tl(), 2, items)->toAtom());

    const ScriptAtom c = in(o->toAtom(), true);
    ASSERT_TRUE(c.isObject());
    EXPECT_EQ(c.object()->kind(), ObjectKind::Plain);
    // The copy's own member must lead back to the copy, not to a second one. A conversion that did
    // not remember the objects already met would never finish on this input.
    EXPECT_TRUE(n.rt.getMember(c.object(), "self").sameWord(c));
    const ScriptAtom a = n.rt.getMember(c.object(), "a");
    // Both names must give the very same object; two equal copies would fail this word comparison.
    EXPECT_TRUE(a.sameWord(n.rt.getMember(c.object(), "b")));
    EXPECT_EQ(n.rt.toNumber(n.rt.getMember(a.object(), "v")), 5);
    // Arrays get no treatment of their own in this mode.
    const ScriptAtom list = n.rt.getMember(c.object(), "list");
    ASSERT_TRUE(list.isObject());
    EXPECT_EQ(list.object()->kind(), ObjectKind::Plain);
    // The copied list is a plain object, so its elements are reached as members named by their
    // index.
    EXPECT_EQ(n.rt.toUtf8(n.rt.getMember(list.object(), "1")), "two");
}

TEST_F(BridgeConversionTest, WrappedObjectsComeBackAsThemselves) {
    ASSERT_TRUE(vm.started);
    Atom items[1] = {skarvel::makeIntAtom(1)};
    skarvel::ScriptObject* array = skarvel::newArrayFromAtoms(tl(), 1, items);
    const ScriptAtom w = in(array->toAtom(), false);
    ASSERT_TRUE(w.isObject());
    EXPECT_EQ(w.object()->kind(), ObjectKind::ScriptWrapper);
    // The wrapper copies nothing.
    EXPECT_TRUE(n.rt.getMember(w.object(), "0").isUndefined());
    // Coming back yields the original atom itself, not a new array with equal contents.
    EXPECT_EQ(out(w), array->toAtom());
    // The wrapper keeps its object through a collection.
    const Atom kept = array->toAtom();
    array = nullptr;
    qeltest::clearStack();
    vm.gc->Collect();
    EXPECT_EQ(AVM1Bridge::wrappedObject(w.object())->toAtom(), kept);
    // Reading element 0 after the collection shows that the array's contents are still there, not
    // just its address.
    EXPECT_EQ(vm.core->atomToNumber(AVM1Bridge::wrappedObject(w.object())->getUintProperty(0)), 1);
}

TEST_F(BridgeConversionTest, ConversionOutMakesArraysDatesAndObjects) {
    ASSERT_TRUE(vm.started);
    // An array's numeric names become elements.
    const Atom a = out(n.array({n.num(1), n.str("b"), ScriptAtom::boolean(true)}));
    skarvel::ScriptObject* array = skarvel::AvmCore::atomToScriptObject(a);
    ASSERT_NE(array, nullptr);
    // asArray() tells a real VM array from a plain object that merely has members named "0", "1"
    // and "2".
    ASSERT_NE(array->asArray(), nullptr);
    EXPECT_EQ(array->getLengthProperty(), 3u);
    EXPECT_EQ(text(array->getUintProperty(1)), "b");
    EXPECT_EQ(array->getUintProperty(2), skarvel::trueAtom);

    // A cycle is kept; native methods and hidden members stay behind.
    ScriptObject* o = n.rt.newObject();
    n.rt.setMember(o, "me", n.rt.objectValue(o));
    n.rt.setMember(o, "hidden", n.num(1), VarFlags::DontEnum);
    n.rt.setMember(o, "method", n.rt.objectValue(n.rt.newNativeFunction(kMathNatives, 0)));
    // The pointer is the same object that is stored under "me", but tagged as a clip. Since "me"
    // passes and "clip" comes out undefined, the kind of the value decides and not the object
    // behind it.
    n.rt.setMember(o, "clip", ScriptAtom::pointer(o, AtomKind::Clip));
    const Atom c = out(n.rt.objectValue(o));
    ASSERT_TRUE(skarvel::isObject(c));
    EXPECT_EQ(get(c, "me"), c);
    EXPECT_EQ(get(c, "hidden"), skarvel::undefinedAtom);
    EXPECT_EQ(get(c, "method"), skarvel::undefinedAtom);
    EXPECT_EQ(get(c, "clip"), skarvel::undefinedAtom);
    skarvel::ScriptObject* co = skarvel::AvmCore::atomToScriptObject(c);
    // Reading undefined, as above, would also fit a member that exists with that value, so the
    // absence of these two names is checked separately.
    EXPECT_FALSE(co->hasAtomProperty(name("hidden")->toAtom()));
    EXPECT_FALSE(co->hasAtomProperty(name("method")->toAtom()));

    // Dates keep their time; one without a time value is now.
    ScriptObject* d = n.rt.newObject(ObjectKind::Date);
    d->setPrimitive(n.num(86400000.5));
    skarvel::ScriptObject* date = skarvel::AvmCore::atomToScriptObject(out(n.rt.objectValue(d)));
    ASSERT_NE(date, nullptr);
    // The half millisecond is dropped: 86400000.5 becomes 86400000.
    EXPECT_EQ(static_cast<skarvel::DateObject*>(date)->value(), 86400000);
    ScriptObject* none = n.rt.newObject(ObjectKind::Date);
    // Taken before the conversion, so it is a lower bound for the date made next.
    const double before = skarvel::currentTimeMillisDouble();
    skarvel::ScriptObject* now = skarvel::AvmCore::atomToScriptObject(out(n.rt.objectValue(none)));
    ASSERT_NE(now, nullptr);
    // The bound is truncated because dates hold whole milliseconds: with a clock at 1000.7, a
    // correct date of 1000 would otherwise count as too early.
    EXPECT_GE(static_cast<skarvel::DateObject*>(now)->value(), std::trunc(before));
}

} // namespace
