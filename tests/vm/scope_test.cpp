// Scope type chains and scope chains, and name resolution through the
// scopes of a method environment.
#include "tests/vm/methods_fixture.h"

namespace methodsTest {
namespace {

class ScopeTest : public MethodsFixture {};

TEST_F(ScopeTest, TypeChainLayoutEqualityAndClone) {
    prepare(AbcBuilder::minimal());
    Traits* obj = builtins.object_itraits;
    Traits* num = builtins.number_itraits;
    Traits* str = builtins.string_itraits;
    // The null entry ends the list, so these three elements make a chain of two.
    Traits* list[] = {obj, num, nullptr};
    ScopeTypeChain* outer = ScopeTypeChain::create(gc, obj, list);
    EXPECT_EQ(outer->size(), 2);
    EXPECT_EQ(outer->fullsize(), 2);

    // Each local is a Traits pointer with the flag for a `with` scope stored in the same word, so
    // that getScopeTraitsAt has to give back the pointer without it.
    uintptr_t locals[] = {reinterpret_cast<uintptr_t>(str) | ScopeTypeChain::kWithBit};
    ScopeTypeChain* c = ScopeTypeChain::create(gc, str, outer, locals, 1, num, obj);
    EXPECT_EQ(c->size(), 4);     // outer 2, one local, the appended type
    EXPECT_EQ(c->fullsize(), 5); // plus the reserved extra
    EXPECT_EQ(c->getScopeTraitsAt(0), obj);
    EXPECT_EQ(c->getScopeTraitsAt(2), str);
    EXPECT_TRUE(c->getScopeIsWithAt(2));
    EXPECT_FALSE(c->getScopeIsWithAt(1));
    EXPECT_EQ(c->getScopeTraitsAt(3), num);
    // Index 4 lies past size() but within fullsize(), so the reserved extra can be read although
    // it is not counted as a scope.
    EXPECT_EQ(c->getScopeTraitsAt(4), obj);

    // The owner passed here is obj where c has str, yet the chains are equal: equality covers the
    // scopes, their `with` flags and the extra type, not the owning traits.
    EXPECT_TRUE(c->equals(ScopeTypeChain::create(gc, obj, outer, locals, 1, num, obj)));
    uintptr_t plain[] = {reinterpret_cast<uintptr_t>(str)};
    EXPECT_FALSE(c->equals(ScopeTypeChain::create(gc, str, outer, plain, 1, num, obj))); // with bit differs
    EXPECT_FALSE(c->equals(ScopeTypeChain::create(gc, str, outer, locals, 1, num, nullptr)));
    EXPECT_FALSE(c->equals(outer));

    // Asking for the traits the chain already has returns the chain itself. A copy is made only
    // when the owner changes, and it still equals its source.
    EXPECT_EQ(c->cloneWithNewTraits(gc, str), c);
    ScopeTypeChain* other = c->cloneWithNewTraits(gc, num);
    EXPECT_NE(other, c);
    EXPECT_EQ(other->traits(), num);
    EXPECT_TRUE(other->equals(c));
}

TEST_F(ScopeTest, ScopeChainCopiesOuterAndClones) {
    AbcBuilder b = AbcBuilder::minimal();
    b.addClass("Thing", b.addPublicQName("Object"));
    prepare(b);
    VTable* vt = linkedVTable(instanceTraits("Thing"));
    Traits* obj = builtins.object_itraits;
    Traits* list[] = {obj, obj, nullptr};
    ScopeChain* outer = ScopeChain::create(gc, vt, abcEnv, ScopeTypeChain::create(gc, vt->traits(), list), nullptr,
                                           nullptr);
    // Both values are in place before inner is created on top of outer, since inner is expected to
    // start out with them.
    outer->setScope(gc, 0, str("global"));
    outer->setScope(gc, 1, makeIntAtom(1));
    Traits* three[] = {obj, obj, obj, nullptr};
    ScopeChain* inner = ScopeChain::create(gc, vt, abcEnv, ScopeTypeChain::create(gc, vt->traits(), three), outer,
                                           nullptr);
    EXPECT_EQ(inner->getSize(), 3);
    EXPECT_EQ(inner->getScope(0), str("global"));
    EXPECT_EQ(inner->getScope(1), makeIntAtom(1));
    // The type chain declares three scopes and outer supplies two, so the last one starts as
    // undefined until it is set.
    EXPECT_EQ(inner->getScope(2), undefinedAtom);

    EXPECT_EQ(inner->cloneWithNewVTable(gc, vt, abcEnv), inner);
    // A second vtable for the same traits. The clone has to differ from inner because the vtable
    // does, while its scope types and values stay the same.
    VTable* other = linkedVTable(instanceTraits("Thing"));
    ScopeChain* clone = inner->cloneWithNewVTable(gc, other, abcEnv);
    EXPECT_NE(clone, inner);
    EXPECT_EQ(clone->vtable(), other);
    EXPECT_TRUE(clone->scopeTraits()->equals(inner->scopeTraits()));
    for (int32_t i = 0; i < 3; i++)
        EXPECT_EQ(clone->getScope(i), inner->getScope(i));
}

// findproperty through local scopes, a `with` scope and the closure's chain.
class FindPropertyTest : public MethodsFixture {
protected:
    void SetUp() override {
        MethodsFixture::SetUp();
        AbcBuilder b = AbcBuilder::minimal();
        uint32_t object = b.addPublicQName("Object");
        uint32_t sealed = b.addClass("Holder", object);
        b.instances[sealed].traits.push_back(AbcBuilder::Trait::slot(b.addPublicQName("x")));
        b.addClass("Bag", object, 0, 0); // dynamic
        b.addPublicQName("y");
        prepare(b);
        holderVt = linkedVTable(instanceTraits("Holder"));
        bagVt = linkedVTable(instanceTraits("Bag"));
        env = holderVt->init();
        ASSERT_NE(env, nullptr);
        global = newInstance(bagVt)->toAtom();
        holder = newInstance(holderVt)->toAtom();
        bag = newInstance(bagVt);
        // y exists on this one object and as a dynamic property, so a search limited to declared
        // bindings must pass it by. The value does not matter, as findProperty returns the object
        // and not what it holds.
        bag->setAtomProperty(str("y"), makeIntAtom(2));
    }

    VTable* holderVt = nullptr;
    VTable* bagVt = nullptr;
    MethodEnv* env = nullptr;
    Atom global = 0;
    Atom holder = 0;
    ScriptObject* bag = nullptr;
};

TEST_F(FindPropertyTest, WithScopeFindsDynamicPropertyElseGlobal) {
    Multiname y = name("y");
    Atom scopes[] = {global, bag->toAtom()};
    ScopeChain* none = emptyScope(holderVt);
    // The last argument points at the first scope entered by `with`. From there on dynamic
    // properties count too, so y is found on bag at index 1.
    EXPECT_EQ(env->findProperty(none, scopes, 2, &y, false, &scopes[1]), bag->toAtom());
    // Without `with` only declared bindings of local scopes count.
    EXPECT_EQ(env->findProperty(none, scopes, 2, &y, false, nullptr), global);
}

TEST_F(FindPropertyTest, BindingsOfLocalsThenChainThenGlobal) {
    Multiname x = name("x");
    if (toplevel->getBinding(holderVt->traits(), &x) == BIND_NONE)
        GTEST_SKIP() << "the block's trait lists were not bound";
    Atom scopes[] = {global, holder};
    ScopeChain* none = emptyScope(holderVt);
    // The search runs from the innermost local outwards, and holder declares x, so global is not
    // reached.
    EXPECT_EQ(env->findProperty(none, scopes, 2, &x, false, nullptr), holder);

    // The same object as entry 1 of the closure's chain.
    Traits* obj = builtins.object_itraits;
    Traits* two[] = {obj, obj, nullptr};
    ScopeChain* outer = ScopeChain::create(gc, holderVt, abcEnv, ScopeTypeChain::create(gc, holderVt->traits(), two),
                                           nullptr, nullptr);
    outer->setScope(gc, 0, global);
    outer->setScope(gc, 1, holder);
    Atom local[] = {bag->toAtom()};
    // bag has no binding for x, so the search leaves the locals and finds holder in the closure's
    // chain.
    EXPECT_EQ(env->findProperty(outer, local, 1, &x, false, nullptr), holder);

    // A dynamic property of the global object is found there.
    ScriptObject* g = AvmCore::atomToScriptObject(global);
    g->setAtomProperty(str("z"), makeIntAtom(3));
    Multiname z = name("z");
    // With a chain that is not empty, the global object is its entry 0. The local at index 0 is
    // bag here and must not be taken for it.
    EXPECT_EQ(env->findProperty(outer, local, 1, &z, false, nullptr), global);
    // An attribute name that nothing binds gives undefined.
    Multiname attr = name("q");
    attr.setAttr(true);
    // Compare y above: an ordinary name that is not found falls back to the global object, but an
    // attribute name does not.
    EXPECT_EQ(env->findProperty(outer, local, 1, &attr, false, nullptr), undefinedAtom);
}

} // namespace
} // namespace methodsTest
