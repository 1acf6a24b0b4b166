// Traits built by hand: the subtype display, the secondary lists and both
// caches, machine compatibility, sizes and the dynamic table, printing.
#include "tests/vm/traits_fixture.h"

#include "vm/InlineHashtable.h"
#include "vm/StringOutputStream.h"

namespace traitsTest {
namespace {

using TraitsTest = TraitsFixture;

// The first eight types of the chain, at depths 0 to 7, have a place in the display; the ninth and
// later ones are secondary and are found through a list and a one-entry cache. The order of the
// queries matters, since a secondary query can change the cache that the next check reads.
TEST_F(TraitsTest, ChainOfNineMakesTheNinthSecondaryAndCachesHits) {
    Traits* t[11];
    t[0] = makeTraits(nullptr);
    for (int i = 1; i < 11; i++)
        t[i] = makeTraits(t[i - 1]);
    for (int i = 0; i < 8; i++) {
        EXPECT_TRUE(t[i]->isPrimary()) << i;
        EXPECT_EQ(t[i]->supertypeOffset(), i);
    }
    EXPECT_FALSE(t[8]->isPrimary());
    EXPECT_FALSE(t[9]->isPrimary());

    // Deep types against shallow ones: answered from the display.
    EXPECT_TRUE(t[8]->subtypeof(t[0]));
    EXPECT_TRUE(t[10]->subtypeof(t[7]));
    // Both answers above came from the display, which leaves the positive cache alone. This has to
    // be checked before t[10] is asked about a secondary type, because that query fills the cache.
    EXPECT_EQ(t[10]->positiveCache(), nullptr);

    // Against the ninth: the secondary list, then the positive cache.
    EXPECT_TRUE(t[8]->subtypeof(t[8]));
    EXPECT_EQ(t[8]->positiveCache(), t[8]);
    EXPECT_TRUE(t[9]->subtypeof(t[8]));
    EXPECT_EQ(t[9]->positiveCache(), t[8]);
    EXPECT_TRUE(t[9]->subtypeof(t[8]));
    EXPECT_TRUE(t[10]->subtypeof(t[8]));
    EXPECT_TRUE(t[10]->subtypeof(t[9]));
    // The cache holds one entry: the hit on t[9] has replaced the hit on t[8] from two lines up.
    EXPECT_EQ(t[10]->positiveCache(), t[9]);

    // A secondary base not at the head of its own list is put there, and
    // base and subclass share the list.
    EXPECT_EQ(t[8]->secondarySupertypes()[0], t[8]);
    EXPECT_EQ(t[10]->secondarySupertypes()[0], t[9]);
    EXPECT_EQ(t[10]->secondarySupertypes()[1], t[8]);
    EXPECT_EQ(t[10]->secondarySupertypes()[2], nullptr);
    // A pointer comparison: t[10] uses the very array of its base, {t[9], t[8], null}, and is not
    // in it itself.
    EXPECT_EQ(t[10]->secondarySupertypes(), t[9]->secondarySupertypes());

    // Never the other way round.
    EXPECT_FALSE(t[0]->subtypeof(t[8]));
    EXPECT_FALSE(t[7]->subtypeof(t[8]));
    // A refutation is kept on the type that was asked, not on the one it was asked about. The last
    // line of the test repeats this query with the entry replaced by nothing else, so it runs with
    // the cache filled.
    EXPECT_TRUE(t[7]->negativeCacheHolds(t[8]));
    EXPECT_FALSE(t[8]->subtypeof(t[9]));
    EXPECT_TRUE(t[8]->negativeCacheHolds(t[9]));
    EXPECT_FALSE(t[7]->subtypeof(t[8]));
}

// Interfaces are secondary even without a base, so a query for one is not settled by the display,
// and a failed one leaves its mark in the negative cache of the asking type.
TEST_F(TraitsTest, UnrelatedInterfaceIsRefutedFromTheNegativeCache) {
    Traits* object = makeTraits(nullptr);
    Traits* c = makeTraits(object);
    Traits* i = makeTraits(nullptr, TRAITSTYPE_INTERFACE);
    Traits* j = makeTraits(nullptr, TRAITSTYPE_INTERFACE);
    EXPECT_FALSE(i->isPrimary());
    EXPECT_TRUE(i->subtypeof(i));

    // Read before the first query, so that the entry seen two lines down must come from that
    // query.
    EXPECT_FALSE(c->negativeCacheHolds(i));
    EXPECT_FALSE(c->subtypeof(i));
    EXPECT_TRUE(c->negativeCacheHolds(i));
    EXPECT_FALSE(c->subtypeof(i));
    // One entry: another refutation replaces it.
    EXPECT_FALSE(c->subtypeof(j));
    EXPECT_TRUE(c->negativeCacheHolds(j));
    EXPECT_FALSE(c->negativeCacheHolds(i));
    // The refutation of j pushed i out, so this answer is worked out again and must be the same.
    EXPECT_FALSE(c->subtypeof(i));
    // An interface is not a subtype of a class.
    EXPECT_FALSE(i->subtypeof(c));
    EXPECT_FALSE(i->subtypeof(object));
}

TEST_F(TraitsTest, MachineCompatibility) {
    struct Row {
        BuiltinType a, b;
        bool compatible;
    };
    const Row rows[] = {
        {BUILTIN_any, BUILTIN_object, true},     {BUILTIN_object, BUILTIN_void, true},
        {BUILTIN_any, BUILTIN_void, true},       {BUILTIN_none, BUILTIN_string, true},
        {BUILTIN_array, BUILTIN_string, true},   {BUILTIN_object, BUILTIN_none, true},
        {BUILTIN_int, BUILTIN_uint, false},      {BUILTIN_int, BUILTIN_number, false},
        {BUILTIN_boolean, BUILTIN_object, false}, {BUILTIN_number, BUILTIN_any, false},
        {BUILTIN_void, BUILTIN_string, false},   {BUILTIN_int, BUILTIN_int, true},
    };
    Traits* object = makeTraits(nullptr);
    for (const Row& r : rows) {
        // The any type has no Traits object; a null pointer stands for it, so the compatibility
        // check has to accept null on either side.
        auto make = [&](BuiltinType bt) -> Traits* {
            if (bt == BUILTIN_any)
                return nullptr;
            // Each type made here keeps one of the fixture's 64 root slots until tear-down. The
            // table takes 20 and the whole test 26, which limits how far the table can grow.
            Traits* t = makeTraits(object);
            t->setBuiltinType(bt);
            return t;
        };
        Traits* a = make(r.a);
        // A row with equal types must use one object for both sides. Two separate int traits are
        // not compatible, as i1 and i2 show below, so the {int, int} row would fail with two.
        Traits* b = r.a == r.b && r.a != BUILTIN_any ? a : make(r.b);
        EXPECT_EQ(Traits::isMachineCompatible(a, b), r.compatible) << int(r.a) << " " << int(r.b);
        // The relation is symmetric, so each row is checked both ways round.
        EXPECT_EQ(Traits::isMachineCompatible(b, a), r.compatible) << int(r.b) << " " << int(r.a);
    }
    // Two different int-typed traits are different types.
    Traits* i1 = makeTraits(object);
    Traits* i2 = makeTraits(object);
    i1->setBuiltinType(BUILTIN_int);
    i2->setBuiltinType(BUILTIN_int);
    EXPECT_FALSE(Traits::isMachineCompatible(i1, i2));

    Traits* sub = makeTraits(i1);
    EXPECT_TRUE(i1->isSubclassOf(i1));
    EXPECT_FALSE(i1->isSubclassOf(object)); // int is not machine compatible with Object
    Traits* a = makeTraits(object);
    Traits* b = makeTraits(a);
    EXPECT_TRUE(b->isSubclassOf(object));
    EXPECT_FALSE(a->isSubclassOf(b));
    EXPECT_FALSE(sub->isSubclassOf(a));
}

TEST_F(TraitsTest, DynamicTableSlotRules) {
    const uint32_t size = sizeof(ScriptObject);
    Traits* object = makeTraits(nullptr);
    object->setDynamic(true);
    Traits* sealedChild = makeTraits(object);     // base has no base: no table
    Traits* dynamicGrandchild = makeTraits(sealedChild);
    dynamicGrandchild->setDynamic(true);
    Traits* sealedOfDynamic = makeTraits(dynamicGrandchild); // keeps the base's table
    Traits* xml = makeTraits(dynamicGrandchild);
    // The builtin type is set before resolution, which is where the layout is fixed. The base has
    // a table, so without this call the type would inherit one just as sealedOfDynamic does.
    xml->setBuiltinType(BUILTIN_xml);
    Traits* xmlList = makeTraits(dynamicGrandchild);
    xmlList->setBuiltinType(BUILTIN_xmlList);

    struct Row {
        Traits* t;
        bool table;
    } rows[] = {{object, true},          {sealedChild, false}, {dynamicGrandchild, true},
                {sealedOfDynamic, true}, {xml, false},         {xmlList, false}};
    for (const Row& r : rows) {
        r.t->resolveWithSupertypes(nullptr);
        EXPECT_TRUE(r.t->isResolved());
        if (r.table) {
            // The table sits straight behind the instance, so its offset equals the instance size
            // and the total grows by exactly one InlineHashtable.
            EXPECT_EQ(r.t->getHashtableOffset(), size);
            EXPECT_EQ(r.t->getTotalSize(), size + sizeof(InlineHashtable));
        } else {
            EXPECT_EQ(r.t->getHashtableOffset(), 0u);
            EXPECT_EQ(r.t->getTotalSize(), size);
        }
        // Offset 0, meaning no table, passes as well. For the others this shows that the instance
        // size is already a multiple of 8 and needs no padding before the table.
        EXPECT_EQ(r.t->getHashtableOffset() % 8, 0u);
    }
}

TEST_F(TraitsTest, ResolvingTwiceDoesNothingTheSecondTime) {
    // Resolution prints a line under this flag, so the length of the console text tells whether it
    // ran again. The flag must be set before the first resolve.
    core->verboseFlags = AvmCore::VB_traits;
    Traits* object = makeTraits(nullptr, TRAITSTYPE_INSTANCE, "Thing");
    object->resolve(nullptr);
    size_t first = console.out.size();
    EXPECT_NE(console.out.find("Resolved ::Thing, type:instance,domain:"), std::string::npos) << console.out;
    object->setDynamic(true); // would move the layout if resolution ran again
    object->resolve(nullptr);
    object->resolveWithSupertypes(nullptr);
    EXPECT_EQ(console.out.size(), first);
    // The type was sealed when it was resolved, so it still has no table although it is dynamic by
    // now.
    EXPECT_EQ(object->getHashtableOffset(), 0u);
}

TEST_F(TraitsTest, NamesInTextAndTheClassName) {
    Traits* nameless = makeTraits(nullptr);
    StringOutputStream text(gc);
    PrintWriter w(&text);
    nameless->format(w);
    // rfind with position 0 is a prefix test; what follows the @ is left open.
    EXPECT_EQ(std::string(text.c_str()).rfind("Traits@", 0), 0u);

    Traits* cls = makeTraits(nullptr, TRAITSTYPE_CLASS);
    cls->setNames(core->newNamespaceForURI(core->internStringLatin1("a.b"), Namespace::kPublic),
                  core->internStringLatin1("Foo$"));
    String* name = cls->getClassName();
    // The class type's name loses its trailing $ and gains the namespace. With an empty namespace,
    // as for Bar below, there is no "::" in front.
    EXPECT_TRUE(String::equalsLatin1(name, "a.b::Foo"));
    EXPECT_EQ(cls->getClassName(), name); // made once

    Traits* plain = makeTraits(nullptr, TRAITSTYPE_INSTANCE, "Bar");
    EXPECT_TRUE(String::equalsLatin1(plain->getClassName(), "Bar"));
    EXPECT_STREQ(Traits::kindName(TRAITSTYPE_RT), "rt");
    EXPECT_STREQ(Traits::kindName(TRAITSTYPE_NVA), "singleton");
}

TEST_F(TraitsTest, RuntimeAndCatchTypes) {
    Traits* object = makeTraits(nullptr);
    object->setDynamic(true);
    Traits* param = makeTraits(object);
    Traits* rt = Traits::newParameterizedTraits(object, core->internStringLatin1("Vector.<X>"),
                                                core->newNamespaceForURI(core->internStringLatin1(""), Namespace::kPublic),
                                                object, param);
    // The factory was called directly, not through makeTraits, so the test has to root the result
    // itself.
    hold(rt);
    EXPECT_EQ(rt->getPosType(), TRAITSTYPE_RT);
    EXPECT_EQ(rt->getParamTraits(), param);
    EXPECT_TRUE(rt->isDynamic());
    EXPECT_EQ(rt->traitsPos(), nullptr);
    rt->resolveWithSupertypes(nullptr);
    EXPECT_EQ(rt->getTotalSize() % 8, 0u);
    EXPECT_TRUE(rt->subtypeof(object));
}

} // namespace
} // namespace traitsTest
