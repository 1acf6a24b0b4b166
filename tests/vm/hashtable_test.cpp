// Atom hash tables: growth and purging, deletion, enumeration order (integer
// keys first, then slot order), don't-enumerate keys, reference counts, and
// weak keys and values, all with a collector that collects at every
// allocation.
#include "vm_fixture.h"

#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "vm/AtomTables.h"
#include "vm/InlineHashtable.h"
#include "vm/MathUtils.h"
#include "vm/StringKeyLookup.h"

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace skarvelTest {
namespace {

using HashtableTest = VmFixture;

struct Obj : public ScriptableBase {
    explicit Obj(int v) : value(v) {}
    Atom atom() const { return pointerToAtom(this, kObjectType); }
    int value;
};

// An object holding a table inline, as script objects hold their dynamic
// properties.
struct Holder : public QzGC::GCTraceableObject {
    bool gcTrace(QzGC::GC* gc, size_t) override {
        gc->markExact(ht.storage());
        return false;
    }
    InlineHashtable ht;
};

// Every enumerated key, through the enumeration protocol.
std::vector<Atom> keysOf(HeapAtomTable* t) {
    std::vector<Atom> keys;
    for (int32_t i = t->next(0); i != 0; i = t->next(i))
        keys.push_back(t->keyAt(i));
    return keys;
}

TEST_F(HashtableTest, GrowsAfterTheSixthKeyOfEightEntries) {
    HeapAtomTable* t = HeapAtomTable::create(gc, 8);
    EXPECT_EQ(t->table().capacity(), 16u);
    for (int i = 0; i < 5; i++)
        t->add(makeIntAtom(i), makeIntAtom(i * 10));
    EXPECT_EQ(t->table().capacity(), 16u);
    t->add(makeIntAtom(5), makeIntAtom(50));
    EXPECT_EQ(t->table().capacity(), 32u) << "6 x 5 + 5 >= 32";
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(t->get(makeIntAtom(i)), makeIntAtom(i * 10));
    EXPECT_EQ(HeapAtomTable::create(gc, 0)->table().capacity(), 4u) << "at least two entries";
    EXPECT_EQ(HeapAtomTable::create(gc, 5)->table().capacity(), 16u) << "rounded to a power of two";
}

TEST_F(HashtableTest, RemovalNeverShrinksAndAFullTableWithDeletionsPurges) {
    HeapAtomTable* t = HeapAtomTable::create(gc, 8);
    for (int i = 0; i < 5; i++)
        t->add(makeIntAtom(i), makeIntAtom(i + 100));
    EXPECT_EQ(t->remove(makeIntAtom(1)), makeIntAtom(101));
    EXPECT_EQ(t->remove(makeIntAtom(3)), makeIntAtom(103));
    EXPECT_EQ(t->remove(makeIntAtom(3)), undefinedAtom) << "already gone";
    EXPECT_FALSE(t->contains(makeIntAtom(1)));
    EXPECT_EQ(t->get(makeIntAtom(1)), undefinedAtom);
    EXPECT_EQ(t->table().size(), 5u) << "deleted entries still count";
    EXPECT_TRUE(t->table().hasDeletedItems());
    EXPECT_EQ(t->table().capacity(), 16u);
    t->add(makeIntAtom(7), makeIntAtom(107)); // the sixth key since the last rehash
    EXPECT_EQ(t->table().capacity(), 16u) << "a purge, not a doubling";
    EXPECT_EQ(t->table().size(), 4u);
    EXPECT_FALSE(t->table().hasDeletedItems());
    for (int k : {0, 2, 4, 7})
        EXPECT_EQ(t->get(makeIntAtom(k)), makeIntAtom(k + 100));
    // Replacing a value is not a new key.
    t->add(makeIntAtom(7), makeIntAtom(1));
    EXPECT_EQ(t->table().size(), 4u);
    EXPECT_EQ(t->get(makeIntAtom(7)), makeIntAtom(1));
}

TEST_F(HashtableTest, EmptyAndDeletedMarksAreNotKeys) {
    HeapAtomTable* t = HeapAtomTable::create(gc, 2);
    t->add(undefinedAtom, makeIntAtom(1));
    t->add(0, makeIntAtom(1));
    EXPECT_EQ(t->table().size(), 0u);
    EXPECT_FALSE(t->contains(undefinedAtom));
    EXPECT_EQ(t->get(undefinedAtom), undefinedAtom);
    EXPECT_EQ(t->next(0), 0);
    EXPECT_EQ(t->keyAt(1), nullStringAtom) << "past the end";
    EXPECT_EQ(t->valueAt(1), undefinedAtom);
    // Null atoms are ordinary keys of a general table.
    t->add(nullObjectAtom, trueAtom);
    EXPECT_EQ(t->get(nullObjectAtom), trueAtom);
    EXPECT_EQ(t->get(nullStringAtom), undefinedAtom);
}

TEST_F(HashtableTest, IntegerKeysEnumerateFirstInSlotOrder) {
    HeapAtomTable* t = HeapAtomTable::create(gc, 8);
    QzGC::GCRoot root(gc, &t, sizeof t);
    String* a = latin1("a");
    String* b = latin1("b");
    // In a 16-atom table integer v starts at slot 2v mod 16: 9 lands before 2.
    t->add(makeIntAtom(2), makeIntAtom(2));
    t->add(makeIntAtom(9), makeIntAtom(4));
    t->add(a->toAtom(), makeIntAtom(1));
    t->add(b->toAtom(), makeIntAtom(3));
    ASSERT_EQ(t->table().capacity(), 16u);
    std::vector<Atom> keys = keysOf(t);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], makeIntAtom(9)) << "slot order, not insertion or numeric order";
    EXPECT_EQ(keys[1], makeIntAtom(2));
    int32_t sa = t->table().find(a->toAtom()), sb = t->table().find(b->toAtom());
    EXPECT_EQ(keys[2], sa < sb ? a->toAtom() : b->toAtom());
    EXPECT_EQ(keys[3], sa < sb ? b->toAtom() : a->toAtom());
    // Values follow their keys; removing during the walk keeps the rest.
    std::vector<Atom> seen;
    for (int32_t i = t->next(0); i != 0; i = t->next(i)) {
        EXPECT_EQ(t->valueAt(i), t->get(t->keyAt(i)));
        seen.push_back(t->keyAt(i));
        if (t->keyAt(i) == makeIntAtom(2))
            t->removeAt(i);
    }
    EXPECT_EQ(seen, keys);
    EXPECT_EQ(keysOf(t), (std::vector<Atom>{keys[0], keys[2], keys[3]}));
    // Random access without the cache finds the same entries.
    EXPECT_EQ(t->keyAt(2), keys[2]);
    EXPECT_EQ(t->keyAt(1), keys[0]);
    EXPECT_EQ(t->keyAt(4), nullStringAtom);
}

TEST_F(HashtableTest, DontEnumKeysAreReadButNotEnumerated) {
    Holder* h = new (gc) Holder();
    QzGC::GCRoot root(gc, &h, sizeof h);
    h->ht.initialize(gc, 2, h, true);
    String* name = latin1("hidden");
    String* shown = latin1("shown");
    h->ht.add(name->toAtom(), makeIntAtom(1));
    h->ht.add(shown->toAtom(), makeIntAtom(2));
    h->ht.add(makeIntAtom(3), makeIntAtom(3));
    h->ht.setPropertyIsEnumerable(name->toAtom(), false);
    h->ht.setPropertyIsEnumerable(makeIntAtom(3), false);
    gc->Collect(); // the marked keys must still be traced as what they are
    EXPECT_FALSE(h->ht.propertyIsEnumerable(name->toAtom()));
    EXPECT_FALSE(h->ht.propertyIsEnumerable(makeIntAtom(3)));
    EXPECT_TRUE(h->ht.propertyIsEnumerable(shown->toAtom()));
    EXPECT_TRUE(h->ht.contains(name->toAtom()));
    EXPECT_EQ(h->ht.get(name->toAtom()), makeIntAtom(1));
    h->ht.add(name->toAtom(), makeIntAtom(5));
    EXPECT_EQ(h->ht.get(name->toAtom()), makeIntAtom(5)) << "written normally";
    EXPECT_EQ(h->ht.get(makeIntAtom(3)), makeIntAtom(3));
    std::vector<Atom> keys;
    for (int32_t i = h->ht.nextIndex(0); i != 0; i = h->ht.nextIndex(i))
        keys.push_back(h->ht.keyAt(i));
    EXPECT_EQ(keys, std::vector<Atom>{shown->toAtom()});
    h->ht.setPropertyIsEnumerable(makeIntAtom(3), true);
    EXPECT_TRUE(h->ht.propertyIsEnumerable(makeIntAtom(3)));
    EXPECT_EQ(h->ht.keyAt(h->ht.nextIndex(0)), makeIntAtom(3));
    // Only strings and integers can carry the bit.
    h->ht.add(trueAtom, makeIntAtom(1));
    EXPECT_FALSE(h->ht.contains(trueAtom));
    // A table without the support ignores the request.
    HeapAtomTable* t = HeapAtomTable::create(gc, 2);
    t->add(name->toAtom(), makeIntAtom(1));
    t->table().setPropertyIsEnumerable(name->toAtom(), false);
    EXPECT_TRUE(t->table().propertyIsEnumerable(name->toAtom()));
    EXPECT_EQ(keysOf(t).size(), 1u);
    h->ht.destroy();
    EXPECT_FALSE(h->ht.isInitialized());
}

TEST_F(HashtableTest, RandomAddsAndRemovesMatchAMap) {
    // Heap-double values are held by nothing but the table, and the collector
    // runs at every allocation.
    HeapAtomTable* t = HeapAtomTable::create(gc, 2);
    QzGC::GCRoot root(gc, &t, sizeof t);
    std::map<int32_t, double> model;
    std::mt19937 rng(11);
    for (int step = 0; step < 4000; step++) {
        int32_t k = int32_t(rng() % 300) - 150;
        if (rng() % 3 == 0) {
            Atom old = t->remove(makeIntAtom(k));
            auto it = model.find(k);
            ASSERT_EQ(old == undefinedAtom, it == model.end()) << step;
            if (it != model.end()) {
                EXPECT_EQ(atomDouble(old), it->second);
                model.erase(it);
            }
        } else {
            double v = k + step / 8.0 + 0.25;
            t->add(makeIntAtom(k), allocDoubleAtom(gc, v));
            model[k] = v;
        }
        if (step % 500 == 499) {
            std::map<int32_t, double> seen;
            for (int32_t i = t->next(0); i != 0; i = t->next(i))
                seen[atomInt(t->keyAt(i))] = atomDouble(t->valueAt(i));
            ASSERT_EQ(seen, model) << step;
        }
    }
    for (auto& [k, v] : model)
        EXPECT_EQ(atomDouble(t->get(makeIntAtom(k))), v);
    EXPECT_LE(t->table().capacity(), 2048u) << "purges keep a churning table from growing without bound";
}

TEST_F(HashtableTest, InlineStringLookupAgreesWithTheGeneralOne) {
    // String keys added, hidden and removed at random in tables with and
    // without don't-enumerate support: every name answers the same through
    // both lookups, also in an empty and in a destroyed table.
    String* names[60] = {};
    QzGC::GCRoot namesRoot(gc, names, sizeof names);
    for (int i = 0; i < 60; i++)
        names[i] = latin1(("n" + std::to_string(i * 7919)).c_str());
    for (bool dontEnum : {false, true}) {
        Holder* h = new (gc) Holder();
        QzGC::GCRoot root(gc, &h, sizeof h);
        Atom v = 0;
        EXPECT_FALSE(getStringIfPresent(h->ht, names[0]->toAtom(), &v)) << "never initialized";
        h->ht.initialize(gc, 2, h, dontEnum);
        std::mt19937 rng(dontEnum ? 5 : 3);
        for (int step = 0; step < 3000; step++) {
            Atom key = names[rng() % 60]->toAtom();
            switch (rng() % 4) {
            case 0:
                h->ht.remove(key);
                break;
            case 1:
                h->ht.setPropertyIsEnumerable(key, false);
                break;
            default:
                h->ht.add(key, makeIntAtom(step));
            }
            for (String* n : names) {
                Atom general = 1, inlined = 1;
                bool found = h->ht.getIfPresent(n->toAtom(), &general);
                ASSERT_EQ(getStringIfPresent(h->ht, n->toAtom(), &inlined), found) << step;
                if (found) {
                    ASSERT_EQ(inlined, general) << step;
                }
            }
        }
        h->ht.destroy();
        EXPECT_FALSE(getStringIfPresent(h->ht, names[0]->toAtom(), &v)) << "destroyed";
    }
}

TEST_F(HashtableTest, EntriesHoldCountsAndRemovalReleasesThem) {
    HeapAtomTable* t = HeapAtomTable::create(gc, 2);
    QzGC::GCRoot root(gc, &t, sizeof t);
    String* k = latin1("key");
    String* v = latin1("value");
    t->add(k->toAtom(), v->toAtom());
    EXPECT_EQ(k->refCount(), 1u);
    EXPECT_EQ(v->refCount(), 1u);
    String* v2 = latin1("other");
    t->add(k->toAtom(), v2->toAtom());
    EXPECT_EQ(v->refCount(), 0u) << "the replaced value is released";
    EXPECT_EQ(v2->refCount(), 1u);
    t->remove(k->toAtom());
    EXPECT_EQ(k->refCount(), 0u);
    EXPECT_EQ(v2->refCount(), 0u);
}

// Fills the table with keys and values that only the table holds.
__attribute__((noinline)) void fillWithStrings(StringFactory* core, HeapAtomTable* t, int n) {
    for (int i = 0; i < n; i++) {
        String* key = MathUtils::intToString(core, i);
        String* text = String::concat(core, key, String::createLatin1(core, ".5"));
        t->add(key->toAtom(), text->toAtom());
        t->add(makeIntAtom(i), allocDoubleAtom(core->gc(), i + 0.5));
    }
}

TEST_F(HashtableTest, ManyEntriesSurviveACollectionAtEveryAllocation) {
    HeapAtomTable* t = HeapAtomTable::create(gc, 2);
    QzGC::GCRoot root(gc, &t, sizeof t);
    fillWithStrings(core, t, 700);
    clearStack();
    gc->Collect();
    gc->reapZCT();
    EXPECT_EQ(t->table().size(), 1400u);
    // Keys are compared by identity, so check through enumeration: a string
    // key "i" holds the text "i.5", an integer key i the double i + 0.5.
    int strings = 0, ints = 0;
    for (int32_t i = t->next(0); i != 0; i = t->next(i)) {
        Atom k = t->keyAt(i), v = t->valueAt(i);
        if (isInteger(k)) {
            ASSERT_TRUE(isDouble(v));
            EXPECT_EQ(atomDouble(v), atomInt(k) + 0.5);
            ints++;
        } else {
            ASSERT_TRUE(isString(k) && isString(v));
            EXPECT_EQ(String::toNumber(static_cast<String*>(atomPtr(v))),
                      String::toNumber(static_cast<String*>(atomPtr(k))) + 0.5);
            EXPECT_EQ(t->get(k), v);
            EXPECT_EQ(ints, 700) << "integer keys come first";
            strings++;
        }
    }
    EXPECT_EQ(ints, 700);
    EXPECT_EQ(strings, 700);
    EXPECT_EQ(keysOf(t).size(), 1400u);
    EXPECT_GT(t->bytesUsed(), 1400 * 2 * sizeof(Atom));
}

class IncrementalHashtableTest : public VmFixture {
protected:
    int collectorMode() const override { return QzGC::GCConfig::kIncremental; }
};

// Adds string entries held by nothing but the table.
__attribute__((noinline)) void addStrings(StringFactory* core, HeapAtomTable* t, int from, int to) {
    for (int i = from; i < to; i++) {
        String* key = MathUtils::intToString(core, i);
        t->add(key->toAtom(), String::concat(core, key, String::createLatin1(core, ".5"))->toAtom());
    }
}

TEST_F(IncrementalHashtableTest, StoresWhileMarkingReachTheCollector) {
    // Marking runs over the table, then entries are added (and the storage
    // replaced) before the collection finishes: the barriers must keep them.
    HeapAtomTable* t = HeapAtomTable::create(gc, 2);
    QzGC::GCRoot root(gc, &t, sizeof t);
    for (int round = 0; round < 12; round++) {
        if (!gc->marking())
            gc->startIncrementalMark();
        gc->incrementalMark();
        addStrings(core, t, round * 100, round * 100 + 100);
        t->next(0); // replaces the storage once, with the iteration cache
        clearStack();
        if (gc->marking())
            gc->finishIncrementalMark(false);
        gc->reapZCT(false);
    }
    gc->Collect();
    int n = 0;
    for (int32_t i = t->next(0); i != 0; i = t->next(i), n++) {
        Atom k = t->keyAt(i), v = t->valueAt(i);
        ASSERT_TRUE(isString(k) && isString(v));
        EXPECT_EQ(String::toNumber(static_cast<String*>(atomPtr(v))),
                  String::toNumber(static_cast<String*>(atomPtr(k))) + 0.5);
    }
    EXPECT_EQ(n, 1200);
}

// Forty objects as keys (or values); a root holds them all during the fill,
// then only every thirteenth (four) stays in `keep`.
__attribute__((noinline)) void fillWeak(QzGC::GC* gc, HeapAtomTable* t, Obj** keep, bool keys) {
    Obj* all[40] = {};
    QzGC::GCRoot root(gc, all, sizeof all);
    for (int i = 0; i < 40; i++) {
        all[i] = new (gc) Obj(i);
        if (keys)
            t->add(all[i]->atom(), makeIntAtom(i));
        else
            t->add(makeIntAtom(i), all[i]->atom());
    }
    for (int i = 0; i < 40; i += 13)
        keep[i / 13] = all[i];
    std::memset(static_cast<void*>(all), 0, sizeof all);
}

// A weak table filled by fillWeak and collected: only `keep` survives. It
// sits on the test's stack and roots itself.
template <typename T>
struct WeakSetup {
    WeakSetup(QzGC::GC* gc, bool weakKeys) : root(gc, this, sizeof *this) {
        t = T::create(gc, 2);
        fillWeak(gc, t, keep, weakKeys);
        clearStack();
        gc->Collect();
        gc->Collect();
    }
    T* t = nullptr;
    Obj* keep[4] = {};
    QzGC::GCRoot root;
};

TEST_F(HashtableTest, WeakKeysOfCollectedObjectsDisappear) {
    WeakSetup<WeakKeyAtomTable> w(gc, true);
    WeakKeyAtomTable* t = w.t;
    Obj** keep = w.keep;
    EXPECT_TRUE(t->weakKeys());
    EXPECT_FALSE(t->weakValues());
    std::vector<int> live;
    for (int32_t i = t->next(0); i != 0; i = t->next(i)) {
        Atom k = t->keyAt(i);
        ASSERT_TRUE(isDouble(k)) << "keys enumerate as weak references";
        void* o = static_cast<QzGC::GCWeakRef*>(atomPtr(k))->get();
        ASSERT_NE(o, nullptr);
        live.push_back(static_cast<Obj*>(o)->value);
        EXPECT_EQ(t->valueAt(i), makeIntAtom(static_cast<Obj*>(o)->value));
    }
    EXPECT_EQ(live.size(), 4u);
    for (Obj* o : w.keep) {
        EXPECT_TRUE(t->contains(o->atom()));
        EXPECT_EQ(t->get(o->atom()), makeIntAtom(o->value));
    }
    // Lookups by an equal object find only the same object.
    Obj* other = new (gc) Obj(0);
    EXPECT_FALSE(t->contains(other->atom()));
    // Integer keys are held as they are.
    t->add(makeIntAtom(5), trueAtom);
    EXPECT_EQ(t->get(makeIntAtom(5)), trueAtom);
    EXPECT_EQ(t->remove(keep[0]->atom()), makeIntAtom(0));
    EXPECT_FALSE(t->contains(keep[0]->atom()));
}

TEST_F(HashtableTest, WeakKeyTablePrunesDeadEntriesBeforeGrowing) {
    WeakSetup<WeakKeyAtomTable> w(gc, true);
    WeakKeyAtomTable* t = w.t;
    uint32_t capacity = t->table().capacity();
    ASSERT_EQ(capacity, 128u);
    EXPECT_EQ(t->table().size(), 40u) << "dead keys stay until something meets them";
    // 64 entries want to grow at the 51st key: the 36 dead ones go first and
    // the table is rebuilt at the same capacity.
    for (int i = 0; i < 20; i++)
        t->add(makeIntAtom(1000 + i), trueAtom);
    EXPECT_EQ(t->table().capacity(), capacity);
    EXPECT_EQ(t->table().size(), 24u);
    EXPECT_FALSE(t->table().hasDeletedItems());
    for (Obj* o : w.keep)
        EXPECT_TRUE(t->contains(o->atom()));
    EXPECT_EQ(keysOf(t).size(), 24u);
}

TEST_F(HashtableTest, WeakValuesOfCollectedObjectsReadAsUndefined) {
    WeakSetup<WeakValueAtomTable> w(gc, false);
    WeakValueAtomTable* t = w.t;
    Obj** keep = w.keep;
    EXPECT_TRUE(t->weakValues());
    int liveCount = 0;
    for (int i = 0; i < 40; i++) {
        Atom v = t->get(makeIntAtom(i));
        if (i % 13 == 0) {
            EXPECT_EQ(v, keep[i / 13]->atom()) << "a live value reads as the object";
            liveCount++;
        } else {
            EXPECT_EQ(v, undefinedAtom) << i;
            EXPECT_FALSE(t->contains(makeIntAtom(i))) << "reading a dead value drops its entry";
        }
    }
    EXPECT_EQ(liveCount, 4);
    // Strings are held as they are.
    String* s = latin1("kept");
    t->add(makeIntAtom(100), s->toAtom());
    EXPECT_EQ(t->get(makeIntAtom(100)), s->toAtom());
    EXPECT_EQ(t->remove(makeIntAtom(13)), keep[1]->atom());
    EXPECT_EQ(t->get(makeIntAtom(13)), undefinedAtom);
}

TEST_F(HashtableTest, ExplicitDeleteReleasesTheEntries) {
    HeapAtomTable* t = HeapAtomTable::create(gc, 2);
    String* k = latin1("kk"); // one-unit strings are canonical and uncounted
    t->add(k->toAtom(), trueAtom);
    EXPECT_EQ(k->refCount(), 1u);
    delete t;
    EXPECT_EQ(k->refCount(), 0u);
}

} // namespace
} // namespace skarvelTest
