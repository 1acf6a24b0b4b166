// Dictionary with weak keys on a core with the VM block: entries whose key
// object is collected leave the enumeration, and a table that must grow
// drops them first; strong keys stay.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "tests/support/VmBlockCore.h"
#include "vm/AtomTables.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ClassClosure.h"
#include "vm/String.h"
#include "vm/builtins/DictionaryObject.h"

#include <gtest/gtest.h>


namespace {

using namespace skarvel;

using qeltest::clearStack;

class DictionaryWeakKeys : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.started); }

    DictionaryObject* newDictionary(bool weak) {
        ClassClosure* cls = core->toplevel->getBuiltinClass(kDictionaryClassId);
        Atom argv[2] = {cls->toAtom(), booleanToAtom(weak)};
        Atom d = undefinedAtom;
        EXPECT_TRUE(core->guarded([&] { d = cls->construct(1, argv); }));
        return static_cast<DictionaryObject*>(AvmCore::atomToScriptObject(d));
    }

    // Keys nothing else refers to, made in a frame of their own so that no
    // stale stack word keeps them.
    __attribute__((noinline)) void addLooseKeys(DictionaryObject* d, int32_t count) {
        for (int32_t i = 0; i < count; i++) {
            ScriptObject* key = core->toplevel->objectClass->newObject();
            d->setAtomProperty(key->toAtom(), makeIntAtom(i));
        }
    }

    void collect() {
        clearStack();
        gc->Collect();
        gc->Collect();
    }

    static int32_t entries(DictionaryObject* d) {
        int32_t n = 0;
        for (int32_t i = d->nextNameIndex(0); i != 0; i = d->nextNameIndex(i))
            n++;
        return n;
    }

    qeltest::VmBlockSession session;
    QzGC::GC* gc = session.gc;
    qeltest::VmBlockCore* core = session.core;
};

TEST_F(DictionaryWeakKeys, CollectedKeysLeaveTheEnumeration) {
    DictionaryObject* weak = newDictionary(true);
    DictionaryObject* strong = newDictionary(false);
    ASSERT_TRUE(weak && strong);
    EXPECT_TRUE(weak->weakKeys());
    EXPECT_FALSE(strong->weakKeys());
    ScriptObject* kept = core->toplevel->objectClass->newObject();
    weak->setAtomProperty(kept->toAtom(), makeIntAtom(99));
    Atom name = core->internConstantStringLatin1("name")->toAtom();
    weak->setAtomProperty(name, makeIntAtom(7));
    // A cycle that the session's own allocations started would otherwise
    // finish while the loose keys are added, and take some of them early.
    collect();
    addLooseKeys(weak, 20);
    addLooseKeys(strong, 20);
    EXPECT_EQ(entries(weak), 22);
    collect();

    // The kept key, its value and the string-named entry remain.
    EXPECT_EQ(entries(weak), 2);
    EXPECT_EQ(weak->getAtomProperty(kept->toAtom()), makeIntAtom(99));
    EXPECT_EQ(weak->getAtomProperty(name), makeIntAtom(7));
    bool sawKept = false;
    for (int32_t i = weak->nextNameIndex(0); i != 0; i = weak->nextNameIndex(i))
        sawKept = sawKept || weak->nextName(i) == kept->toAtom();
    EXPECT_TRUE(sawKept);
    EXPECT_EQ(entries(strong), 20);
}

TEST_F(DictionaryWeakKeys, GrowthDropsDeadKeysFirst) {
    DictionaryObject* weak = newDictionary(true);
    ASSERT_TRUE(weak);
    // Rounds of keys that die between rounds: without the pruning the table
    // would keep doubling; with it, it stays at the size of one round.
    uint32_t capacityAfterFirst = 0;
    for (int round = 0; round < 8; round++) {
        addLooseKeys(weak, 64);
        collect();
        if (round == 0)
            capacityAfterFirst = weak->getTable()->table().capacity();
    }
    EXPECT_LE(weak->getTable()->table().capacity(), capacityAfterFirst * 2);
    EXPECT_EQ(entries(weak), 0);
}

} // namespace
