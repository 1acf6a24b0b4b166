// Bindings of types loaded from crafted blocks: slot layout and tracing
// bits, accessor pairs, the override rules, interface bindings, generated
// initializers and rebuilding through a one-entry cache.
#include "tests/vm/traits_fixture.h"

#include "vm/MethodInfo.h"
#include "vm/QCache.h"
#include "vm/QualifiedNameTable.h"

namespace traitsTest {
namespace {

namespace abc = qeltest::abc;
using Trait = AbcBuilder::Trait;

class BindingsTest : public TraitsFixture {
protected:
    void SetUp() override {
        TraitsFixture::SetUp();
        AbcBuilder b = AbcBuilder::minimal();
        // Object gets no base and no flags, which leaves it dynamic; the classes added after it
        // are sealed and final.
        b.addClass("Object", 0, 0, 0);
        uint32_t object = b.addPublicQName("Object");
        for (const char* name : {"Class", "Function", "Boolean", "Number", "int", "uint", "String", "Namespace"})
            b.addClass(name, object, 0, abc::kClassSealed | abc::kClassFinal);
        PoolObject* pool = load(b);
        // The builtin table is filled from this pool, so both calls must come before a test reads
        // builtins.object_itraits or loads a class with slots typed int or String.
        builtins.initInstanceTypes(pool);
        builtins.initClassTypes(pool);
        if (builtins.object_itraits)
            builtins.object_itraits->setBuiltinType(BUILTIN_object);
    }

    String* str(const char* s) { return core->internStringLatin1(s); }
    Traits* itraits(PoolObject* p, uint32_t cls) { return p->getClassTraits(cls)->getItraits(); }
    Binding bindingOf(Traits* t, const char* name) { return t->getTraitsBindings()->findBindingByName(str(name)); }
    // ASSERT_ macros need a void function, so a binding of another kind is recorded as a failure
    // and the function still returns a value.
    uint32_t slotOffset(Traits* t, const char* name) {
        Binding b = bindingOf(t, name);
        EXPECT_TRUE(isSlotBinding(b)) << name;
        return t->getTraitsBindings()->getSlotOffset(bindingToSlotId(b));
    }
};

// The slots are declared in mixed order and sorted into runs. The 4-byte values i, f and u take
// base, +4 and +8, in declaration order, and end at +12. The 8-byte references start at the next
// multiple of 8, giving o +16 and s +24, and the Number follows at +32. These offsets assume
// 8-byte pointers.
TEST_F(BindingsTest, SlotRunsAreInt32ThenReferencesThenNumbers) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t object = b.addPublicQName("Object");
    uint32_t c = b.addClass("C", object);
    b.instances[c].traits = {
        Trait::slot(b.addPublicQName("n"), b.addPublicQName("Number")),
        Trait::slot(b.addPublicQName("i"), b.addPublicQName("int")),
        Trait::slot(b.addPublicQName("o"), object),
        Trait::slot(b.addPublicQName("f"), b.addPublicQName("Boolean")),
        Trait::slot(b.addPublicQName("s"), b.addPublicQName("String")),
        Trait::slot(b.addPublicQName("u"), b.addPublicQName("uint")),
    };
    PoolObject* p = load(b);
    Traits* t = itraits(p, c);
    t->resolveWithSupertypes(nullptr);
    // Object is dynamic: the slots start where its table was.
    const uint32_t base = builtins.object_itraits->getHashtableOffset();
    ASSERT_EQ(base, t->getSizeOfInstance());

    struct Row {
        const char* name;
        uint32_t offset;
        SlotStorageType sst;
    } rows[] = {{"i", base, SST_int32},          {"f", base + 4, SST_bool32},       {"u", base + 8, SST_uint32},
                {"o", base + 16, SST_atom},      {"s", base + 24, SST_string},      {"n", base + 32, SST_double}};
    for (const Row& r : rows) {
        EXPECT_EQ(slotOffset(t, r.name), r.offset) << r.name;
        TraitsBindings* tb = t->getTraitsBindings();
        EXPECT_EQ(tb->getSlotSST(bindingToSlotId(bindingOf(t, r.name))), r.sst) << r.name;
    }
    // Sealed, over a root: no table of its own; the area ends after the Number.
    EXPECT_EQ(t->getHashtableOffset(), 0u);
    EXPECT_EQ(t->getTotalSize(), base + 40);
    // Tracing bits for the words of o (word 2) and s (word 3), in place.
    EXPECT_EQ(t->slotDestroyInfo(), uintptr_t(1 | 2 | (1 << (2 + 2)) | (1 << (3 + 2))));
}

TEST_F(BindingsTest, SubclassSlotsFollowTheBaseAndIntOnlyTypesTraceNothing) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t object = b.addPublicQName("Object");
    uint32_t a = b.addClass("A", object);
    b.instances[a].traits = {Trait::slot(b.addPublicQName("k"), b.addPublicQName("int"))};
    uint32_t sub = b.addClass("B", b.addPublicQName("A"));
    b.instances[sub].traits = {Trait::slot(b.addPublicQName("r"), b.addPublicQName("String"))};
    PoolObject* p = load(b);
    Traits* ta = itraits(p, a);
    Traits* tb = itraits(p, sub);
    tb->resolveWithSupertypes(nullptr);
    const uint32_t base = builtins.object_itraits->getHashtableOffset();
    ASSERT_EQ(base, tb->getSizeOfInstance());
    EXPECT_EQ(slotOffset(ta, "k"), base);
    // A holds one int and no reference, so bit 0 stands alone. Bit 1 is set in the masks of the
    // types here that do have references.
    EXPECT_EQ(ta->slotDestroyInfo(), uintptr_t(1));
    // The base's area is rounded to 8 bytes, so the reference stays aligned.
    EXPECT_EQ(ta->getTotalSize(), base + 8);
    // k uses 4 of the 8 bytes in A's area. r starts after the rounding at +8, which is word 1, and
    // so sets bit 1 + 2 = 3 in the mask checked below.
    EXPECT_EQ(slotOffset(tb, "r"), base + 8);
    EXPECT_EQ(slotOffset(tb, "k"), base);
    EXPECT_EQ(tb->getTotalSize(), base + 16);
    EXPECT_EQ(tb->slotDestroyInfo(), uintptr_t(1 | 2 | (1 << 3)));
    EXPECT_TRUE(tb->subtypeof(ta));
}

TEST_F(BindingsTest, GetterAndSetterShareOneBindingOfKind7) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t object = b.addPublicQName("Object");
    uint32_t c = b.addClass("G", object);
    uint32_t x = b.addPublicQName("x");
    uint32_t getter = b.addMethodWithBody();
    uint32_t setter = b.addMethodWithBody();
    uint32_t plain = b.addMethodWithBody();
    b.instances[c].traits = {Trait::method(x, getter, abc::kTraitGetter), Trait::method(x, setter, abc::kTraitSetter),
                             Trait::method(b.addPublicQName("m"), plain)};
    PoolObject* p = load(b);
    Traits* t = itraits(p, c);
    t->resolveWithSupertypes(nullptr);
    Binding bx = bindingOf(t, "x");
    EXPECT_EQ(bindingKind(bx), BKIND_GETSET);
    TraitsBindings* tb = t->getTraitsBindings();
    EXPECT_EQ(tb->getMethod(bindingToGetterId(bx)), p->getMethodInfo(getter));
    EXPECT_EQ(tb->getMethod(bindingToSetterId(bx)), p->getMethodInfo(setter));
    // One binding can serve a pair because the setter id is the getter id plus 1, so the two must
    // be neighbours in the method table. With three entries the ids are 0 and 1 for x and 2 for m.
    EXPECT_EQ(bindingToSetterId(bx), bindingToGetterId(bx) + 1);
    Binding bm = bindingOf(t, "m");
    EXPECT_EQ(bindingKind(bm), BKIND_METHOD);
    EXPECT_EQ(bindingToMethodId(bm), bindingToGetterId(bx) + 2);
    EXPECT_EQ(tb->methodCount(), 3u);
}

// Base member, derived trait, whether the derived trait says override.
TEST_F(BindingsTest, OverrideRules) {
    enum Member { kNone, kMethod, kVar, kGetter };
    // An override needs the flag and a base member of a matching kind. A setter over a lone getter
    // fills the missing half and needs no flag, while a getter over a method is refused even with
    // it.
    struct Row {
        Member base;
        uint8_t derivedKind;
        bool override_;
        bool legal;
    } rows[] = {
        {kNone, abc::kTraitMethod, true, false},    // override with nothing to override
        {kMethod, abc::kTraitMethod, false, false}, // shadowing without override
        {kMethod, abc::kTraitMethod, true, true},
        {kVar, abc::kTraitGetter, true, false},     // a getter over a variable
        {kVar, abc::kTraitGetter, false, false},
        {kGetter, abc::kTraitSetter, false, true},  // completes the pair
        {kGetter, abc::kTraitGetter, false, false},
        {kGetter, abc::kTraitGetter, true, true},
        {kMethod, abc::kTraitGetter, true, false},
        {kNone, abc::kTraitGetter, false, true},
    };
    core->verifyOnly = true;
    int n = 0;
    for (const Row& r : rows) {
        // SCOPED_TRACE turns n into text at this point, so the increment below does not change the
        // row number it reports.
        SCOPED_TRACE(n);
        // Rows share one core, so the row number keeps class names apart: row 3 loads Base3 and
        // Sub3. It also ties the message searched for below to this row.
        std::string baseName = "Base" + std::to_string(n), subName = "Sub" + std::to_string(n);
        n++;
        AbcBuilder b = AbcBuilder::minimal();
        uint32_t object = b.addPublicQName("Object");
        uint32_t base = b.addClass(baseName, object);
        uint32_t m = b.addPublicQName("m");
        if (r.base == kMethod)
            b.instances[base].traits = {Trait::method(m, b.addMethodWithBody())};
        else if (r.base == kVar)
            b.instances[base].traits = {Trait::slot(m)};
        else if (r.base == kGetter)
            b.instances[base].traits = {Trait::method(m, b.addMethodWithBody(), abc::kTraitGetter)};
        uint32_t sub = b.addClass(subName, b.addPublicQName(baseName));
        Trait t = Trait::method(m, b.addMethodWithBody(), r.derivedKind);
        if (r.override_)
            t.kind |= abc::kAttrOverride;
        b.instances[sub].traits = {t};
        // Console text accumulates, so output from earlier rows is dropped before this one loads.
        console.out.clear();
        PoolObject* p = load(b);
        itraits(p, sub)->resolveWithSupertypes(nullptr);
        bool reported = console.out.find("illegal override in " + subName + ": m") != std::string::npos;
        EXPECT_EQ(reported, !r.legal) << console.out;
    }
}

TEST_F(BindingsTest, InterfaceMethodsBindUnderTheInterfaceNamespace) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t object = b.addPublicQName("Object");
    uint32_t ins = b.addNamespace(abc::kNsNamespace, "IFace");
    uint32_t pub = b.addNamespace(abc::kNsPackage, "");
    uint32_t fInterface = b.addQName(ins, b.addString("f"));

    // The interface is assembled by hand, with methods that have no bodies. Its class entry must
    // be pushed together with the instance, since both lists are addressed by the same index.
    AbcBuilder::Instance itf;
    itf.name = b.addPublicQName("IFace");
    itf.flags = abc::kClassInterface;
    itf.iinit = b.addMethod({});
    itf.traits = {Trait::method(fInterface, b.addMethod({}))};
    b.instances.push_back(itf);
    b.classes.push_back({b.addMethodWithBody(), {}});
    uint32_t itfIndex = uint32_t(b.classes.size() - 1);

    uint32_t good = b.addClass("Impl", object);
    b.instances[good].interfaces = {itf.name};
    b.instances[good].traits = {Trait::method(b.addPublicQName("f"), b.addMethodWithBody())};
    uint32_t bad = b.addClass("Missing", object);
    b.instances[bad].interfaces = {itf.name};
    uint32_t plain = b.addClass("Plain", object);

    core->verifyOnly = true;
    PoolObject* p = load(b);
    Traits* iface = itraits(p, itfIndex);
    Traits* impl = itraits(p, good);
    EXPECT_TRUE(iface->isInterface());
    EXPECT_TRUE(impl->hasInterfaces());
    EXPECT_TRUE(impl->subtypeof(iface));
    EXPECT_FALSE(itraits(p, plain)->subtypeof(iface));
    EXPECT_FALSE(itraits(p, plain)->hasInterfaces());

    impl->resolveWithSupertypes(nullptr);
    Namespace* ifaceNs = p->getNamespace(ins);
    TraitsBindings* tb = impl->getTraitsBindings();
    Binding viaInterface = tb->findBinding(str("f"), ifaceNs);
    EXPECT_EQ(bindingKind(viaInterface), BKIND_METHOD);
    // Equal bindings mean that a call through the interface name reaches the same method table
    // entry as a call through the public name.
    EXPECT_EQ(viaInterface, tb->findBinding(str("f"), p->getNamespace(pub)));
    // Missing has to stay unresolved until this point: its report goes to the same console text
    // and would break the check that Impl is accepted.
    EXPECT_EQ(console.out.find("ILLEGAL OVERRIDE"), std::string::npos) << console.out;

    itraits(p, bad)->resolveWithSupertypes(nullptr);
    EXPECT_NE(console.out.find("ILLEGAL OVERRIDE"), std::string::npos);
}

TEST_F(BindingsTest, GeneratedInitializerOnlyForNonZeroDefaults) {
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t intType = b.addPublicQName("int");
    struct Row {
        int32_t value;
        bool generated;
    } rows[] = {{0, false}, {5, true}};
    std::vector<uint32_t> methodIds;
    for (const Row& r : rows) {
        // The next statement attaches the slot to bodies.back(), so no other body may be added in
        // between. With the activation flag, the body's traits describe the activation object
        // checked below.
        uint32_t m = b.addMethodWithBody({abc::OP_returnvoid}, abc::kMethodNeedActivation);
        b.bodies.back().traits = {Trait::slot(b.addPublicQName("x"), intType, b.addInt(r.value), abc::kValInt)};
        methodIds.push_back(m);
    }
    // A class keeps its own initializer whatever its defaults.
    uint32_t c = b.addClass("WithInit", b.addPublicQName("Object"));
    b.instances[c].traits = {Trait::slot(b.addPublicQName("y"), intType, b.addInt(7), abc::kValInt)};
    PoolObject* p = load(b);
    for (size_t i = 0; i < methodIds.size(); i++) {
        Traits* at = p->getMethodInfo(methodIds[i])->activationTraits();
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->getPosType(), TRAITSTYPE_ACTIVATION);
        at->resolve(nullptr);
        MethodInfo* init = at->getInit();
        EXPECT_EQ(init != nullptr, rows[i].generated) << rows[i].value;
        if (init) {
            const uint8_t* body = init->abcBodyPos();
            ASSERT_NE(body, nullptr);
            // Four bytes come before code_length. The code is a lone returnvoid, so the generated
            // method carries the default 5 nowhere in its instructions.
            EXPECT_EQ(body[4], 1); // code_length
            EXPECT_EQ(body[5], abc::OP_returnvoid);
        }
    }
    Traits* t = itraits(p, c);
    // Taken before resolution, so the comparison shows that resolving with a default of 7 did not
    // swap in a generated method.
    MethodInfo* iinit = t->getInit();
    t->resolveWithSupertypes(nullptr);
    EXPECT_EQ(t->getInit(), iinit);
}

class CachedBindingsTest : public BindingsTest {
protected:
    int collectorMode() const override { return QzGC::GCConfig::kGreedy; }
};

TEST_F(CachedBindingsTest, OneEntryCacheRebuildsIdenticalBindings) {
    CacheSizes sizes;
    // With one entry for two types, looking up one displaces the other. The size is set before the
    // block loads, so both types are built under it.
    sizes.bindings = 1;
    core->setCacheSize(sizes);
    AbcBuilder b = AbcBuilder::minimal();
    uint32_t object = b.addPublicQName("Object");
    uint32_t c1 = b.addClass("One", object);
    b.instances[c1].traits = {Trait::slot(b.addPublicQName("a"), b.addPublicQName("Number")),
                              Trait::slot(b.addPublicQName("b"), b.addPublicQName("int"))};
    uint32_t c2 = b.addClass("Two", object);
    b.instances[c2].traits = {Trait::slot(b.addPublicQName("c"), b.addPublicQName("String")),
                              Trait::method(b.addPublicQName("d"), b.addMethodWithBody())};
    PoolObject* p = load(b);
    Traits* one = itraits(p, c1);
    Traits* two = itraits(p, c2);
    one->resolveWithSupertypes(nullptr);
    two->resolveWithSupertypes(nullptr);

    // Plain values are kept, not TraitsBindings pointers, because a displaced table may be
    // collected during the rounds.
    const uint32_t aOffset = slotOffset(one, "a"), bOffset = slotOffset(one, "b");
    const Binding cBinding = bindingOf(two, "c"), dBinding = bindingOf(two, "d");
    for (int round = 0; round < 4; round++) {
        // Collecting between the lookups gives a displaced table the chance to be reclaimed before
        // its type is asked for again. Each round goes from One to Two, so both types lose the
        // entry in turn.
        gc->Collect();
        EXPECT_EQ(slotOffset(one, "a"), aOffset);
        EXPECT_EQ(slotOffset(one, "b"), bOffset);
        gc->Collect();
        EXPECT_EQ(bindingOf(two, "c"), cBinding);
        EXPECT_EQ(bindingOf(two, "d"), dBinding);
        EXPECT_EQ(core->bindingCache->count(), 1u);
    }
    // The last lookup of Two pushed One's table out of the cache, so this asks for it once more
    // and expects a complete table, not a partly built one.
    EXPECT_TRUE(one->getTraitsBindings()->isFull());
}

} // namespace
} // namespace traitsTest
