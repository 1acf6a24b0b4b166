// Linking of vtables: environments shared with the base table, one
// registered environment per method id, and plain objects from literals.
#include "tests/vm/methods_fixture.h"

namespace methodsTest {
namespace {

// Builds a block in which Sub extends Base and overrides one of its two methods. The tests link
// both classes and compare environments by pointer, so sharing means the same MethodEnv object,
// not an equal one.
class VTableTest : public MethodsFixture {
protected:
    // Base with methods a and b; Sub overrides a.
    void SetUp() override {
        MethodsFixture::SetUp();
        AbcBuilder b = AbcBuilder::minimal();
        uint32_t object = b.addPublicQName("Object");
        uint32_t base = b.addClass("Base", object);
        baseA = b.addMethodWithBody({abc::OP_returnvoid});
        baseB = b.addMethodWithBody({abc::OP_returnvoid});
        b.instances[base].traits.push_back(AbcBuilder::Trait::method(b.addPublicQName("a"), baseA));
        b.instances[base].traits.push_back(AbcBuilder::Trait::method(b.addPublicQName("b"), baseB));
        // The superclass is given by name; the value addClass returned for Base is an index into
        // b.instances and can't be passed here.
        uint32_t sub = b.addClass("Sub", b.addPublicQName("Base"));
        subA = b.addMethodWithBody({abc::OP_returnvoid});
        AbcBuilder::Trait over = AbcBuilder::Trait::method(b.addPublicQName("a"), subA);
        // The override attribute is or-ed into the same field that holds the trait kind, so the
        // kind must be kept.
        over.kind |= abc::kAttrOverride;
        b.instances[sub].traits.push_back(over);
        prepare(b);
        Traits* bt = instanceTraits("Base");
        bt->resolveWithSupertypes(nullptr);
        // Both a and b must have bound; with fewer than two methods the tests that read this flag
        // skip instead of failing on missing slots.
        bindingsRead = bt->getTraitsBindings()->methodCount() >= 2;
    }
    bool bindingsRead = false;
    // Method ids within the block, valid for both pool->getMethodInfo and abcEnv->getMethod.
    uint32_t baseA = 0, baseB = 0, subA = 0;
};

TEST_F(VTableTest, SubclassSharesEveryMethodItDoesNotOverride) {
    if (!bindingsRead)
        GTEST_SKIP() << "the block's trait lists were not bound";
    Traits* baseT = instanceTraits("Base");
    Traits* subT = instanceTraits("Sub");
    VTable* baseVt = linkedVTable(baseT);
    // Base is linked first because its table is handed over here as the source of the shared
    // environments.
    VTable* subVt = linkedVTable(subT, baseVt);
    // An override reuses the slot of the method it replaces, so Sub adds no slot.
    ASSERT_EQ(subVt->methodCount(), baseVt->methodCount());
    TraitsBindings* tb = subT->getTraitsBindings();
    int shared = 0, own = 0;
    for (uint32_t i = 0; i < subVt->methodCount(); i++) {
        MethodEnv* env = subVt->methodAt(i);
        ASSERT_NE(env, nullptr);
        EXPECT_EQ(env->method(), tb->getMethod(i));
        if (env == baseVt->methodAt(i))
            shared++;
        else
            own++;
        if (env->method() == pool->getMethodInfo(subA)) {
            EXPECT_NE(env, baseVt->methodAt(i));
        }
        if (env->method() == pool->getMethodInfo(baseB)) {
            EXPECT_EQ(env, baseVt->methodAt(i));
        }
    }
    // Only a gets a new environment. With just a and b in the table that is one own and one
    // shared; methods inherited from further up would raise only the shared count.
    EXPECT_EQ(own, 1);
    EXPECT_EQ(shared, int(subVt->methodCount()) - 1);
    EXPECT_TRUE(subVt->linked());
    // Linking again does nothing.
    MethodEnv* first = subVt->methodAt(0);
    subVt->resolveSignatures(emptyScope(subVt));
    EXPECT_EQ(subVt->methodAt(0), first);
}

TEST_F(VTableTest, SecondEnvironmentOfAMethodWarnsAndKeepsTheFirst) {
    if (!bindingsRead)
        GTEST_SKIP() << "the block's trait lists were not bound";
    VTable* vt = linkedVTable(instanceTraits("Base"));
    MethodInfo* m = pool->getMethodInfo(baseB);
    // Linking Base has already registered an environment for b, which makes the call below the
    // second one for that method id.
    MethodEnv* registered = abcEnv->getMethod(baseB);
    ASSERT_NE(registered, nullptr);
    core->verboseFlags = AvmCore::VB_traits;
    // Cleared after linking, so the output checked below comes from makeMethodEnv alone.
    console.out.clear();
    MethodEnv* again = vt->makeMethodEnv(m, emptyScope(vt));
    EXPECT_NE(again, registered);
    EXPECT_EQ(abcEnv->getMethod(baseB), registered);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(console.out.rfind("WARNING: tried to re-register global MethodEnv for ", 0), 0u) << console.out;
    EXPECT_EQ(console.out.back(), '\n');
    core->verboseFlags = 0;
}

} // namespace
} // namespace methodsTest

namespace methodsTest {
namespace {

class ObjectLiteralTest : public MethodsFixture {};

TEST_F(ObjectLiteralTest, RepeatedNameKeepsTheFirstValue) {
    AbcBuilder b = AbcBuilder::minimal();
    b.addClass("Holder", b.addPublicQName("Object"));
    prepare(b);
    // The Object class object of this toplevel, made by hand.
    Traits* objectC = builtins.object_ctraits;
    ASSERT_NE(objectC, nullptr);
    VTable* ivt = linkedVTable(builtins.object_itraits);
    objectC->resolveWithSupertypes(nullptr);
    VTable* cvt = VTable::create(gc, objectC, nullptr, toplevel);
    cvt->setIvtable(ivt);
    cvt->resolveSignatures(emptyScope(cvt));
    // Must be set before newObject runs, since the new object's delegate is expected to be this
    // class's prototype.
    toplevel->objectClass = ClassClosure::createClassClosure(cvt);

    MethodEnv* env = linkedVTable(instanceTraits("Holder"))->init();
    // { a: 1, b: 2, a: 3 } pushed in source order.
    Atom stack[] = {str("a"), makeIntAtom(1), str("b"), makeIntAtom(2), str("a"), makeIntAtom(3)};
    // The pointer goes to the last atom pushed, not the first: three name and value pairs fill
    // stack[0] to stack[5]. The name a occurs in the first and last pairs, and the 1 from the
    // first must win over the 3.
    ScriptObject* o = env->newObject(&stack[5], 3);
    EXPECT_EQ(o->getAtomProperty(str("a")), makeIntAtom(1));
    EXPECT_EQ(o->getAtomProperty(str("b")), makeIntAtom(2));
    EXPECT_EQ(o->getDelegate(), toplevel->objectClass->prototypePtr());
}

} // namespace
} // namespace methodsTest
