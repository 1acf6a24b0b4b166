// The script-object property protocol: dynamic and sealed objects, index
// keys, the delegate chain, slots and their coercions, conversions and calls.
#include "tests/vm/objects_fixture.h"

#include "vm/Binding.h"
#include "vm/InlineHashtable.h"
#include "vm/Multiname.h"
#include "vm/NamespaceSet.h"
#include "vm/PrintWriter.h"
#include "vm/StringOutputStream.h"
#include "vm/TraitsBindings.h"

#include <cmath>
#include <functional>
#include <string>

namespace objectsTest {
namespace {

class ScriptObjectTest : public ObjectsFixture {
protected:
    // Looks the slot up by name, so the tests don't depend on the order in which the class
    // declares its slots. A name that isn't a variable is reported as a failure, but the method
    // still returns.
    uint32_t slotOf(const char* cls, const char* name) {
        Binding b = itraits(cls)->getTraitsBindings()->findBindingByName(str(name));
        EXPECT_TRUE(isVarBinding(b)) << name;
        return bindingToSlotId(b);
    }
    Atom intAtom(int32_t v) { return makeIntAtom(v); }
};

TEST_F(ScriptObjectTest, IndexLikeStringNamesShareTheIntegerKey) {
    ScriptObject* o = newObject("Dyn");
    // Text that is the canonical form of an index is stored under the integer, so "5" and 5 name
    // one property whichever way it is written or read.
    o->setAtomProperty(strAtom("5"), intAtom(50));
    EXPECT_EQ(o->getUintProperty(5), intAtom(50));
    EXPECT_EQ(o->getAtomProperty(intAtom(5)), intAtom(50));
    EXPECT_TRUE(o->hasUintProperty(5));

    // Not canonical indexes: their own string keys.
    o->setAtomProperty(strAtom("05"), intAtom(1));
    o->setAtomProperty(strAtom("-1"), intAtom(2));
    EXPECT_EQ(o->getAtomProperty(strAtom("5")), intAtom(50));
    EXPECT_EQ(o->getAtomProperty(strAtom("05")), intAtom(1));
    // Neither odd name may be turned into index 0.
    EXPECT_FALSE(o->hasUintProperty(0));
    EXPECT_EQ(o->getAtomProperty(strAtom("-1")), intAtom(2));
}

TEST_F(ScriptObjectTest, LargestIntegerKeyAndFirstIndexThroughText) {
    ScriptObject* o = newObject("Dyn");
    // 0x0FFFFFFF is 268435455, the largest index kept as an integer key. Text with the same digits
    // has to reach the same entry.
    o->setUintProperty(0x0FFFFFFF, intAtom(1));
    EXPECT_TRUE(o->hasAtomProperty(intAtom(0x0FFFFFFF)));
    EXPECT_EQ(o->getAtomProperty(strAtom("268435455")), intAtom(1));

    // One higher, 268435456 no longer fits an integer key and is stored under its text. The uint
    // calls must hide that change for reading, testing and deleting alike.
    o->setUintProperty(0x10000000, intAtom(2));
    EXPECT_TRUE(o->hasAtomProperty(strAtom("268435456")));
    EXPECT_EQ(o->getUintProperty(0x10000000), intAtom(2));
    EXPECT_TRUE(o->hasUintProperty(0x10000000));
    EXPECT_TRUE(o->delUintProperty(0x10000000));
    EXPECT_FALSE(o->hasAtomProperty(strAtom("268435456")));

    // An index whose text was never interned reads undefined without a table search.
    EXPECT_EQ(o->getUintProperty(0xFFFFFFF0u), undefinedAtom);
}

TEST_F(ScriptObjectTest, SealedAndDynamicDifferOnMissingNames) {
    ScriptObject* dyn = newObject("Dyn");
    ScriptObject* sealed = newObject("Sealed");
    Atom missing = strAtom("missing");
    // One operation and the packed error it must raise, with 0 for none. The rows run in order on
    // the same two objects.
    struct Row {
        const char* what;
        std::function<void()> op;
        int32_t error;
    };
    Atom v;
    const Row rows[] = {
        {"dynamic read", [&] { v = dyn->getAtomProperty(missing); }, 0},
        {"sealed read", [&] { sealed->getAtomProperty(missing); }, err(kReference, 1069)},
        {"sealed write", [&] { sealed->setAtomProperty(missing, intAtom(1)); }, err(kReference, 1056)},
        {"sealed enumerable flag", [&] { sealed->setAtomPropertyIsEnumerable(missing, false); },
         err(kReference, 1056)},
        {"sealed index write", [&] { sealed->setUintProperty(3, intAtom(1)); }, err(kReference, 1056)},
        // Once the text of the index is interned, the read searches and misses.
        {"sealed interned index read", [&] {
             // Interning the text inside the operation is what makes this row throw. Without it
             // the read would stop early and give undefined, as a test further down expects for
             // another index.
             str("7");
             sealed->getUintProperty(7);
         },
         err(kReference, 1069)},
        {"call", [&] {
             // Element 0 is the receiver and is not counted, so zero arguments still need an array
             // of one.
             Atom argv[1] = {dyn->toAtom()};
             dyn->call(0, argv);
         },
         err(kType, 1006)},
        {"construct", [&] {
             Atom argv[1] = {dyn->toAtom()};
             dyn->construct(0, argv);
         },
         err(kType, 1007)},
        {"descendants", [&] { dyn->getDescendants(nullptr); }, err(kType, 1016)},
        {"type arguments", [&] { dyn->applyTypeArgs(0, nullptr); }, err(kType, 1127)},
        {"cannot instantiate", [&] { dyn->throwCantInstantiateError(); }, err(kArgument, 2012)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(thrown(r.op), r.error) << r.what;
    // Checked after the loop because the first row's operation fills v.
    EXPECT_EQ(v, undefinedAtom);

    // Deleting a missing name gives false on a sealed object but true on a dynamic one, and
    // neither throws.
    EXPECT_FALSE(sealed->deleteAtomProperty(missing));
    EXPECT_FALSE(sealed->hasAtomProperty(missing));
    EXPECT_FALSE(sealed->delUintProperty(3));
    // An index of 0 means there is nothing left to enumerate. Asking for entry 1 regardless gives
    // harmless defaults, not an error.
    EXPECT_EQ(sealed->nextNameIndex(0), 0);
    EXPECT_EQ(sealed->nextName(1), nullStringAtom);
    EXPECT_EQ(sealed->nextValue(1), undefinedAtom);
    EXPECT_TRUE(dyn->deleteAtomProperty(missing));
}

TEST_F(ScriptObjectTest, UninternedIndexOnSealedObjectReadsUndefined) {
    ScriptObject* sealed = newObject("Sealed");
    String* text = nullptr;
    // The precondition of this test. If these digits had been interned earlier in this core, the
    // read would search, miss and raise 1069.
    ASSERT_FALSE(core->findInternedIndexString(987654, text));
    EXPECT_EQ(sealed->getUintProperty(987654), undefinedAtom);
}

TEST_F(ScriptObjectTest, DelegateChainAndAbsentZeroWords) {
    ScriptObject* proto = newObject("Dyn");
    ScriptObject* dyn = newObject("Dyn", proto);
    // The chain runs from sealed through dyn to proto. Reads follow it, while the has calls look
    // at the object's own table.
    ScriptObject* sealed = newObject("Sealed", dyn);
    Atom x = strAtom("x");
    proto->setAtomProperty(x, intAtom(7));
    // A sealed object can read an inherited name although it could not store one itself.
    EXPECT_EQ(sealed->getAtomProperty(x), intAtom(7));
    EXPECT_FALSE(sealed->hasAtomProperty(x)); // own table only
    EXPECT_FALSE(dyn->hasAtomProperty(x));

    // A stored word of 0 is no value: the search goes on to the delegate.
    dyn->getTable()->add(x, 0);
    Atom out = undefinedAtom;
    EXPECT_FALSE(dyn->getOwnAtomProperty(x, &out));
    EXPECT_EQ(dyn->getAtomProperty(x), intAtom(7));

    // A real value replaces the 0 and hides the 7 on proto, so the read through sealed changes
    // from 7 to 8.
    dyn->setAtomProperty(x, intAtom(8));
    EXPECT_TRUE(dyn->getOwnAtomProperty(x, &out));
    EXPECT_EQ(out, intAtom(8));
    EXPECT_EQ(sealed->getAtomProperty(x), intAtom(8));
}

// The read the property fast path takes for plain objects gives what the
// virtual read gives, for each way a name can be found or missed.
TEST_F(ScriptObjectTest, PlainReadMatchesTheVirtualRead) {
    // The chain is o, then sealed, then proto, so a search from o has to pass a link in the middle
    // that holds none of these names.
    ScriptObject* proto = newObject("Dyn");
    ScriptObject* sealed = newObject("Sealed", proto);
    ScriptObject* o = newObject("Dyn", sealed);
    ScriptObject* bare = newObject("Dyn"); // no table, no delegate
    proto->setAtomProperty(strAtom("inherited"), intAtom(1));
    proto->setAtomProperty(strAtom("shadowed"), intAtom(2));
    o->setAtomProperty(strAtom("shadowed"), intAtom(3));
    o->setAtomProperty(strAtom("own"), intAtom(4));
    o->setAtomProperty(strAtom("7"), intAtom(5));
    o->setAtomProperty(strAtom("gone"), intAtom(6));
    // The name is deleted from o and then set on proto. What the deletion leaves in the table must
    // not end the search, so the read has to give 7.
    o->deleteAtomProperty(strAtom("gone"));
    proto->setAtomProperty(strAtom("gone"), intAtom(7));
    o->getTable()->add(strAtom("zero"), 0);
    proto->setAtomProperty(strAtom("zero"), intAtom(8));
    // The list covers own, inherited, shadowed, deleted, zero and absent names. "7" and the
    // integer 7 must lead to one entry, while "07" must miss.
    const Atom names[] = {strAtom("own"),  strAtom("inherited"), strAtom("shadowed"), strAtom("7"),
                          intAtom(7),      strAtom("07"),        strAtom("gone"),     strAtom("zero"),
                          strAtom("none"), intAtom(9)};
    // sealed is not a target itself, because a name missing from a sealed object raises an error
    // where a dynamic one gives undefined.
    for (ScriptObject* target : {o, proto, bare})
        for (size_t i = 0; i < std::size(names); i++)
            EXPECT_EQ(target->getPlainProperty(names[i]), target->getAtomProperty(names[i])) << "name " << i;
    // These fixed values are needed because the loop compares the two reads with each other, and
    // both could be wrong in the same way.
    EXPECT_EQ(o->getPlainProperty(strAtom("gone")), intAtom(7));
    EXPECT_EQ(o->getPlainProperty(intAtom(7)), intAtom(5));
}

TEST_F(ScriptObjectTest, MultinameAccessReachesOnlyPublicNames) {
    ScriptObject* o = newObject("Dyn");
    Namespace* pub = core->publicNamespace;
    Namespace* priv = core->newNamespaceWithApi(str("secret"), Namespace::kPrivate, 0);
    Multiname publicName(pub, str("p"));
    Multiname privateName(priv, str("p"));
    Namespace* both[] = {priv, pub};
    Namespace* onlyPrivate[] = {priv};
    // The private namespace comes first in the set, so the lookup must find the public one at any
    // position and not just at the front.
    Multiname inPublicSet(NamespaceSet::create(gc, both, 2), str("p"));
    Multiname inPrivateSet(NamespaceSet::create(gc, onlyPrivate, 1), str("p"));
    Multiname attribute(pub, str("p"), true);

    o->setMultinameProperty(&publicName, intAtom(3));
    EXPECT_EQ(o->getMultinameProperty(&inPublicSet), intAtom(3));
    EXPECT_TRUE(o->hasMultinameProperty(&publicName));
    EXPECT_FALSE(o->hasMultinameProperty(&privateName));
    EXPECT_FALSE(o->hasMultinameProperty(&attribute));
    EXPECT_FALSE(o->deleteMultinameProperty(&privateName));
    // The object is dynamic, and still a name that is not public raises an error on reading or
    // writing. Asking whether it exists, or deleting it, gives false instead.
    EXPECT_EQ(thrown([&] { o->getMultinameProperty(&privateName); }), err(kReference, 1069));
    // A set without the public namespace fails with a different error number from a single private
    // namespace.
    EXPECT_EQ(thrown([&] { o->getMultinameProperty(&inPrivateSet); }), err(kReference, 1081));
    EXPECT_EQ(thrown([&] { o->setMultinameProperty(&privateName, intAtom(1)); }), err(kReference, 1056));
    EXPECT_TRUE(o->deleteMultinameProperty(&publicName));
    // Once deleted, the public name reads as undefined and doesn't throw, in contrast to the
    // private one above.
    EXPECT_EQ(o->getMultinameProperty(&publicName), undefinedAtom);
}

TEST_F(ScriptObjectTest, EnumerationGivesIntegerKeysFirstAndSkipsHiddenOnes) {
    ScriptObject* o = newObject("Dyn");
    o->setAtomProperty(strAtom("b"), intAtom(2));
    o->setAtomProperty(strAtom("3"), intAtom(3));
    o->setAtomProperty(strAtom("hidden"), intAtom(4));
    o->setAtomPropertyIsEnumerable(strAtom("hidden"), false);
    EXPECT_FALSE(o->getAtomPropertyIsEnumerable(strAtom("hidden")));
    EXPECT_TRUE(o->getAtomPropertyIsEnumerable(strAtom("b")));
    EXPECT_EQ(o->getAtomProperty(strAtom("hidden")), intAtom(4)); // hidden, still readable

    std::vector<std::pair<Atom, Atom>> seen;
    // 0 both starts the walk and ends it, so an index handed out for a property can't be 0.
    for (int32_t i = o->nextNameIndex(0); i != 0; i = o->nextNameIndex(i))
        seen.push_back({o->nextName(i), o->nextValue(i)});
    ASSERT_EQ(seen.size(), 2u);
    // "3" was added after "b" but comes first, and its name comes back as the integer atom 3, not
    // as text.
    EXPECT_EQ(seen[0].first, intAtom(3));
    EXPECT_EQ(seen[0].second, intAtom(3));
    EXPECT_EQ(seen[1].first, strAtom("b"));
}

TEST_F(ScriptObjectTest, SlotStoresCoerceByKind) {
    ScriptObject* s = newObject("Sealed");
    uint32_t a = slotOf("Sealed", "a"), o = slotOf("Sealed", "o"), i = slotOf("Sealed", "i"),
             d = slotOf("Sealed", "d"), st = slotOf("Sealed", "s"), k = slotOf("Sealed", "k");
    // One store and the text the slot must give afterwards. The rows share one object, so a row
    // can see what an earlier one left in its slot.
    struct Row {
        uint32_t slot;
        Atom value;
        std::string expect; // the slot read back as text, or "error"
    };
    // Same class as s, which the slot k accepts. The Dyn instance and the integer in the last two
    // rows are refused with error 1034.
    ScriptObject* other = newObject("Sealed");
    // The large number is 2^32 + 1. Kept modulo 2^32 in an integer slot, it leaves 1.
    const Row rows[] = {
        {a, undefinedAtom, "undefined"}, // untyped keeps undefined
        {o, undefinedAtom, "null"},      // typed atom slot stores null
        {o, strAtom("x"), "x"},
        {i, strAtom("12"), "12"},
        {i, core->doubleToAtom(4294967297.0), "1"},
        {d, strAtom("1.5"), "1.5"},
        {st, intAtom(3), "3"},
        {st, undefinedAtom, "null"},
        {k, other->toAtom(), "object"},
        {k, nullObjectAtom, "null"},
        {k, newObject("Dyn")->toAtom(), "error"},
        {k, intAtom(1), "error"},
    };
    for (const Row& r : rows) {
        int32_t e = thrown([&] { s->coerceAndSetSlotAtom(r.slot, r.value); });
        if (r.expect == "error") {
            EXPECT_EQ(e, err(kType, 1034)) << r.slot;
            continue;
        }
        ASSERT_EQ(e, 0) << r.slot << " " << r.expect;
        Atom back = s->getSlotAtom(r.slot);
        // Objects are compared by identity, as the text of two instances of one class would not
        // tell them apart.
        if (r.expect == "object") {
            EXPECT_EQ(back, other->toAtom());
        } else {
            EXPECT_EQ(text(back), r.expect) << r.slot;
        }
    }
    // The last successful store into k was null and the two after it threw. Finding null here
    // shows that a refused value leaves the slot untouched.
    EXPECT_EQ(s->getSlotObject(k), nullptr);
    s->coerceAndSetSlotAtom(k, other->toAtom());
    EXPECT_EQ(s->getSlotObject(k), other);
    // This slot holds an integer, so there is no object to return, and its bits must not be taken
    // for a pointer.
    EXPECT_EQ(s->getSlotObject(i), nullptr);
}

TEST_F(ScriptObjectTest, DefaultValueAndToStringTakeTheFirstPrimitive) {
    Atom obj = newObject("Dyn")->toAtom();
    // What the two conversion methods return and what both conversions must then give. A method
    // that returns an object does not count, and the other one is tried.
    struct Row {
        Atom valueOf, toString; // 0: absent
        int32_t error;
        Atom defaultValue;
        const char* string;
    };
    // defaultValue asks valueOf first and toString() asks toString first. Row one thus gives 5 and
    // "s", while in row three toString yields an object, so both end at 5. With no primitive from
    // either method, both raise 1050.
    const Row rows[] = {
        {makeIntAtom(5), strAtom("s"), 0, makeIntAtom(5), "s"},
        {obj, strAtom("s"), 0, strAtom("s"), "s"},
        {makeIntAtom(5), obj, 0, makeIntAtom(5), "5"},
        {0, makeIntAtom(9), 0, makeIntAtom(9), "9"},
        {obj, obj, err(kType, 1050), 0, nullptr},
        {0, 0, err(kType, 1050), 0, nullptr},
    };
    for (const Row& r : rows) {
        // The methods sit on a dynamic delegate because the sealed object can't take new names, so
        // the conversions must find them through the chain.
        ScriptObject* proto = newObject("Dyn");
        if (r.valueOf)
            proto->setAtomProperty(core->kvalueOf->toAtom(), newCallable(r.valueOf)->toAtom());
        if (r.toString)
            proto->setAtomProperty(core->ktoString->toAtom(), newCallable(r.toString)->toAtom());
        ScriptObject* o = newObject("Sealed", proto);
        Atom dv = 0;
        String* s = nullptr;
        EXPECT_EQ(thrown([&] { dv = o->defaultValue(); }), r.error);
        EXPECT_EQ(thrown([&] { s = o->toString(); }), r.error);
        if (!r.error) {
            EXPECT_EQ(dv, r.defaultValue);
            EXPECT_EQ(text(s), r.string);
        }
    }
}

TEST_F(ScriptObjectTest, CallPropertyCallsTheValueWithThisObject) {
    ScriptObject* o = newObject("Dyn");
    Multiname f(core->publicNamespace, str("f"));
    Multiname g(core->publicNamespace, str("g"));
    o->setMultinameProperty(&f, newCallable(makeIntAtom(42))->toAtom());
    o->setMultinameProperty(&g, makeIntAtom(1));
    // The array needs room for the receiver even with no arguments. The call writes it there,
    // which is why element 0 goes from 0 to o.
    Atom argv[1] = {0};
    EXPECT_EQ(o->callProperty(&f, 0, argv), makeIntAtom(42));
    EXPECT_EQ(argv[0], o->toAtom());
    // g exists but holds an integer, so the error is that of calling something that is not a
    // function, not that of a missing property.
    EXPECT_EQ(thrown([&] { o->callProperty(&g, 0, argv); }), err(kType, 1006));
}

TEST_F(ScriptObjectTest, DescriptionsAndSizes) {
    ScriptObject* o = newObject("Dyn");
    EXPECT_EQ(text(o->objectDescription()), "[object Dyn]");
    StringOutputStream out(gc);
    PrintWriter w(&out);
    o->describe(w);
    char expect[64];
    // The description is the class name and the object's atom word in hexadecimal, so the expected
    // text has to be built at run time.
    std::snprintf(expect, sizeof expect, "Dyn@%lx", static_cast<unsigned long>(o->toAtom()));
    EXPECT_STREQ(out.c_str(), expect);

    uint64_t before = o->bytesUsed();
    EXPECT_GE(before, itraits("Dyn")->getTotalSize());
    // This first dynamic property brings the table into being, so the growth is its whole storage
    // and not just one entry.
    o->setAtomProperty(strAtom("q"), makeIntAtom(1));
    EXPECT_GT(o->bytesUsed(), before); // the table's storage counts
}

TEST_F(ScriptObjectTest, CapacityConstructorMakesTheTableAtOnce) {
    VTable* vt = ivtable("Dyn");
    auto* o = ScriptObject::createWithTable(vt, nullptr, 16);
    ASSERT_NE(o->findTable(), nullptr);
    // Sixteen properties take a key and a value each, so 32 is the least that can hold them.
    EXPECT_GE(o->findTable()->capacity(), 32u);
    EXPECT_EQ(newObject("Dyn")->findTable(), nullptr); // lazily otherwise
}

// A small table made at once lives inside the object; past its growth
// point it moves to a block of its own. Either way the keys stay readable
// and the table's bytes count as a block of its own would.
TEST_F(ScriptObjectTest, TableMadeAtOnceInsideTheObjectOrApart) {
    struct Case {
        // The limit lies between 16 and 17, and both sides of it are covered.
        int32_t capacity;
        bool embedded;
    } cases[] = {{1, true}, {6, true}, {16, true}, {17, false}, {40, false}};
    VTable* vt = ivtable("Dyn");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        auto* o = ScriptObject::createWithTable(vt, nullptr, c.capacity);
        InlineHashtable* t = o->findTable();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->storage()->embedded(), c.embedded);
        // The expected size is the table's bytes rounded up to the collector's size class, added
        // to the object's own size. The same sum applies to an embedded table, although that one
        // has no block of its own.
        size_t block = AtomStorage::bytesFor(t->capacity());
        EXPECT_EQ(o->bytesUsed(), itraits("Dyn")->getTotalSize() +
                                      QzGC::GC::kSizeClasses[QzGC::GC::sizeClassIndex(block)]);
        // Fifty properties are more than the largest starting capacity of 40, so the tables have
        // to grow whatever they started with.
        for (int32_t k = 0; k < 50; k++)
            o->setAtomProperty(strAtom(("p" + std::to_string(k)).c_str()), makeIntAtom(k * 3));
        // The storage is fetched again through the object, since the growth has replaced what was
        // there before.
        EXPECT_FALSE(o->findTable()->storage()->embedded());
        // Reading back after the growth shows that the move took the earlier entries along and not
        // just those added later.
        for (int32_t k = 0; k < 50; k++)
            EXPECT_EQ(o->getAtomProperty(strAtom(("p" + std::to_string(k)).c_str())), makeIntAtom(k * 3));
    }
}

} // namespace
} // namespace objectsTest
