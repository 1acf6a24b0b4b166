// The member index of large objects, reference counts with the zero-count
// table, and the full collection that frees cycles.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "avm1/ScriptRuntime.h"

using namespace avm1;

namespace {

ScriptString* nameOf(ScriptRuntime& rt, int i, const char* prefix = "m") {
    std::string s(prefix);
    s += std::to_string(i);
    return rt.intern(s);
}

// The index must answer exactly what a plain walk of the records answers.
ScriptVariable* linearFind(ScriptObject* o, const ScriptString* name, bool caseSensitive) {
    ScriptVariable* hit = nullptr;
    o->forEachMember([&](ScriptVariable& v) {
        if (!hit && (v.name == name || (!caseSensitive && v.name->folded == name->folded))) hit = &v;
    });
    return hit;
}

} // namespace

TEST(MemberIndex, CreatedWithTheNinthRecord) {
    ScriptRuntime rt(7);
    ScriptObject* o = rt.newObject();
    for (int i = 0; i < 8; ++i) o->setMember(nameOf(rt, i), rt.integer(i));
    EXPECT_EQ(o->index(), nullptr);
    o->setMember(nameOf(rt, 8), rt.integer(8));
    ASSERT_NE(o->index(), nullptr);
    EXPECT_EQ(o->index()->capacity(), 16u);
}

TEST(MemberIndex, RebuildsAtFourFifths) {
    struct Case { int deletions; uint32_t capacity; };
    // used 12 of 16: 65 >= 64 rebuilds before the insert; five deleted slots
    // keep the capacity, fewer double it.
    for (Case c : {Case{0, 32}, Case{4, 32}, Case{5, 16}}) {
        ScriptRuntime rt(7);
        ScriptObject* o = rt.newObject();
        o->setMember(nameOf(rt, 0), rt.integer(0));
        for (int i = 1; i <= 8; ++i) o->setMember(nameOf(rt, i), rt.integer(i));
        for (int d = 0; d < c.deletions; ++d) EXPECT_TRUE(o->deleteMember(nameOf(rt, d)));
        int next = 100;
        while (o->index()->used() < 12) o->setMember(nameOf(rt, next++), rt.integer(1));
        EXPECT_EQ(o->index()->capacity(), 16u) << c.deletions;
        o->setMember(nameOf(rt, next), rt.integer(1));
        EXPECT_EQ(o->index()->capacity(), c.capacity) << c.deletions;
    }
}

TEST(MemberIndex, AgreesWithAPlainWalk) {
    for (int root : {6, 7}) {
        ScriptRuntime rt(root);
        const bool cs = root >= 7;
        ScriptObject* o = rt.newObject();
        std::mt19937 gen(1234);
        std::map<int, int> model; // live member -> value
        for (int step = 0; step < 20000; ++step) {
            int k = static_cast<int>(gen() % 600);
            int op = static_cast<int>(gen() % 3);
            ScriptString* n = nameOf(rt, k);
            if (op == 0) {
                ASSERT_NE(o->setMember(n, rt.integer(step)), nullptr);
                model[k] = step;
            } else if (op == 1) {
                EXPECT_EQ(o->deleteMember(n), model.erase(k) == 1);
            } else {
                // Another spelling of the same name: found only when case is ignored.
                ScriptString* upper = nameOf(rt, k, "M");
                for (ScriptString* q : {n, upper}) {
                    ScriptVariable* a = o->findVariable(q, cs);
                    ASSERT_EQ(a, linearFind(o, q, cs)) << k;
                }
                ScriptVariable* v = o->findVariable(n, cs);
                ASSERT_EQ(v != nullptr, model.count(k) == 1) << k;
                if (v) {
                    EXPECT_EQ(v->value.intValue(), model[k]);
                }
            }
        }
        EXPECT_EQ(o->memberCount(), model.size());
    }
}

TEST(RefCount, CountWordRules) {
    ScriptRuntime rt(7);
    ScriptObject* o = rt.newObject();
    EXPECT_TRUE(o->inZeroCountTable()); // new objects start there
    EXPECT_EQ(o->refCount(), 0u);
    o->retain();
    EXPECT_FALSE(o->inZeroCountTable());
    o->release();
    EXPECT_TRUE(o->inZeroCountTable());
    o->release(); // already at zero: nothing
    EXPECT_EQ(o->refCount(), 0u);

    o->setRefCountForTest(253);
    o->retain(); // low byte reaches 255: permanent
    EXPECT_TRUE(o->isPermanent());
    uint32_t word = o->countWord();
    o->release();
    o->retain();
    EXPECT_EQ(o->countWord(), word);
}

TEST(RefCount, ReapFreesWhatNothingCounts) {
    ScriptRuntime rt(7);
    ScriptRoot holder(rt, rt.objectValue(rt.newObject()));
    ScriptObject* h = holder.get().object();
    // A chain hanging off the holder, and loose objects nobody stores.
    ScriptObject* a = rt.newObject();
    ScriptObject* b = rt.newObject();
    rt.setMember(h, "a", rt.objectValue(a));
    rt.setMember(a, "b", rt.objectValue(b));
    for (int i = 0; i < 10; ++i) rt.newObject();
    rt.reap();
    EXPECT_EQ(rt.objectCount(), 3u);
    EXPECT_EQ(a->refCount(), 1u);
    // Overwriting the member drops a, which drops b in the same reap.
    rt.setMember(h, "a", rt.integer(0));
    EXPECT_TRUE(a->inZeroCountTable());
    rt.reap();
    EXPECT_EQ(rt.objectCount(), 1u);
    EXPECT_EQ(rt.zeroCountTableSize(), 0u);
    // Deleting a member, and an object stored twice and released once.
    ScriptObject* c = rt.newObject();
    rt.setMember(h, "c", rt.objectValue(c));
    rt.setMember(h, "d", rt.objectValue(c));
    EXPECT_EQ(c->refCount(), 2u);
    EXPECT_TRUE(h->deleteMember(rt.intern("c")));
    rt.reap();
    EXPECT_EQ(rt.objectCount(), 2u);
    EXPECT_TRUE(h->deleteMember(rt.intern("d")));
    rt.reap();
    EXPECT_EQ(rt.objectCount(), 1u);
}

TEST(RefCount, StoreAndDeleteChurnKeepsTheTableSmall) {
    ScriptRuntime rt(7);
    ScriptRoot holder(rt, rt.objectValue(rt.newObject()));
    ScriptObject* o = rt.newObject();
    ScriptRoot keep(rt, rt.objectValue(o));
    for (int i = 0; i < 100000; ++i) {
        rt.setMember(holder.get().object(), "x", rt.objectValue(o));
        holder.get().object()->deleteMember(rt.intern("x"));
    }
    EXPECT_LT(rt.zeroCountTableSize(), 4u);
}

TEST(Collection, CyclesAreFreed) {
    ScriptRuntime rt(7);
    ScriptRoot holder(rt, rt.objectValue(rt.newObject()));
    ScriptObject* h = holder.get().object();
    ScriptObject* live = rt.newObject();
    rt.setMember(h, "live", rt.objectValue(live));
    {
        // A garbage ring that also points at a live object.
        ScriptObject* a = rt.newObject();
        ScriptObject* b = rt.newObject();
        rt.setMember(a, "next", rt.objectValue(b));
        rt.setMember(b, "next", rt.objectValue(a));
        rt.setMember(b, "live", rt.objectValue(live));
        rt.setMember(b, "text", rt.string("garbage text"));
        rt.setMember(b, "number", rt.number(1.5));
        // A reachable ring: held from the holder.
        ScriptObject* c = rt.newObject();
        ScriptObject* d = rt.newObject();
        rt.setMember(c, "next", rt.objectValue(d));
        rt.setMember(d, "next", rt.objectValue(c));
        rt.setMember(h, "ring", rt.objectValue(c));
        // A self-referencing object through a getter hook.
        ScriptObject* e = rt.newHostFunction([](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom>) {
            return ScriptAtom::undefined();
        });
        e->addProperty(rt.intern("self"), rt.objectValue(e), ScriptAtom::null());
    }
    EXPECT_EQ(live->refCount(), 2u);
    rt.reap();
    EXPECT_EQ(rt.objectCount(), 7u); // the rings keep themselves counted
    const size_t strings = rt.stringCount(), numbers = rt.numberCount();
    rt.collect();
    EXPECT_EQ(rt.objectCount(), 4u); // holder, live and the reachable ring
    EXPECT_EQ(live->refCount(), 1u);
    EXPECT_EQ(rt.stringCount(), strings - 1);
    EXPECT_EQ(rt.numberCount(), numbers - 1);
    ScriptObject* ring = rt.getMember(h, "ring").object();
    ASSERT_NE(ring, nullptr);
    EXPECT_NE(rt.getMember(ring, "next").object(), nullptr);
    // Dropping the holder's link makes the second ring garbage as well.
    h->deleteMember(rt.intern("ring"));
    rt.collect();
    EXPECT_EQ(rt.objectCount(), 2u);
}

TEST(Collection, HostCountsAndRootsKeepObjects) {
    ScriptRuntime rt(7);
    ScriptObject* counted = rt.newObject();
    counted->retain(); // held by host code outside the heap
    ScriptObject* rooted = rt.newObject();
    ScriptRoot root(rt, rt.objectValue(rooted));
    ScriptRoot text(rt, rt.string("kept"));
    ScriptObject* child = rt.newObject();
    rt.setMember(counted, "child", rt.objectValue(child));
    rt.setMember(child, "parent", rt.objectValue(counted));
    rt.collect();
    EXPECT_EQ(rt.objectCount(), 3u);
    EXPECT_EQ(rt.toUtf8(text.get()), "kept");
    counted->release();
    rt.collect();
    EXPECT_EQ(rt.objectCount(), 1u);
    root.set(ScriptAtom::undefined());
    rt.reap();
    EXPECT_EQ(rt.objectCount(), 0u);
}

TEST(Collection, InstalledNativesSurvive) {
    ScriptRuntime rt(7);
    installObjectNatives(rt);
    installWrapperNatives(rt);
    installMathNatives(rt);
    const size_t before = rt.objectCount();
    // Wrappers made for primitive calls are garbage at once.
    for (int i = 0; i < 100; ++i) rt.callMethod(rt.integer(i), rt.intern("toString"), {});
    EXPECT_GT(rt.objectCount(), before);
    rt.reap();
    EXPECT_EQ(rt.objectCount(), before);
    rt.collect();
    EXPECT_EQ(rt.objectCount(), before);
    ScriptAtom math = rt.getMember(rt.global, "Math");
    const ScriptAtom arg[1] = {rt.number(-2.5)};
    EXPECT_EQ(rt.toNumber(rt.callMethod(math, rt.intern("abs"), arg)), 2.5);
}

TEST(HostileShapes, CyclesAndDeepChainsEnd) {
    ScriptRuntime rt(7);
    installObjectNatives(rt);
    installArrayNatives(rt);
    installStringNatives(rt);
    // A prototype cycle: reads, stores and prototype tests all stop.
    ScriptObject* a = rt.newObject();
    ScriptObject* b = rt.newObject();
    a->setPrototype(rt.objectValue(b));
    b->setPrototype(rt.objectValue(a));
    EXPECT_TRUE(rt.getMember(a, "absent").isUndefined());
    EXPECT_TRUE(rt.scriptAborted);
    rt.scriptAborted = false;
    EXPECT_NE(rt.setMember(a, "fresh", rt.integer(1)), nullptr);
    const ScriptAtom arg[1] = {rt.objectValue(a)};
    EXPECT_FALSE(rt.toBoolean(rt.callMethod(rt.objectValue(rt.objectPrototype), rt.intern("isPrototypeOf"), arg)));
    // A chain far deeper than the walk bound.
    ScriptObject* deep = rt.newObject();
    ScriptObject* top = deep;
    for (int i = 0; i < 5000; ++i) {
        ScriptObject* next = rt.newObject();
        next->setPrototype(rt.objectValue(top));
        top = next;
    }
    rt.setMember(deep, "far", rt.integer(7));
    EXPECT_TRUE(rt.getMember(top, "far").isUndefined());
    EXPECT_TRUE(rt.scriptAborted);
    rt.scriptAborted = false; // the next case as in a fresh player
    // An array that holds itself: its text form nests until the call bound.
    ScriptObject* self = rt.newArray();
    self->pushElement(rt.objectValue(self));
    self->pushElement(rt.string(std::string_view("x")));
    std::u16string text = rt.toString16(rt.objectValue(self));
    EXPECT_NE(text.find(u",x"), std::u16string::npos);
    // All of it is garbage to the full collection.
    const size_t before = rt.objectCount();
    rt.collect();
    EXPECT_LT(rt.objectCount() + 5000, before); // the chain, the cycle and the array are gone
    EXPECT_TRUE(rt.getMember(rt.arrayPrototype, "push").isObject());
}

TEST(MemberIndex, ManyHooksFindTheirMembers) {
    for (int root : {6, 7}) {
        ScriptRuntime rt(root);
        int calls = 0;
        ScriptAtom count = rt.objectValue(rt.newHostFunction([&](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom> a) {
            ++calls;
            return a[2];
        }));
        ScriptObject* o = rt.newObject();
        for (int i = 0; i < 300; i += 2) ASSERT_TRUE(o->watch(nameOf(rt, i), count, ScriptAtom::undefined()));
        for (int i = 0; i < 300; ++i) o->setMember(nameOf(rt, i), rt.integer(i));
        EXPECT_EQ(calls, 150);
        for (int i = 0; i < 300; i += 4) EXPECT_TRUE(o->unwatch(nameOf(rt, i)));
        calls = 0;
        for (int i = 0; i < 300; ++i) o->setMember(nameOf(rt, i), rt.integer(i));
        EXPECT_EQ(calls, 75);
        // Another spelling reaches the hook only where case is ignored.
        calls = 0;
        o->setMember(nameOf(rt, 2, "M"), rt.integer(1));
        EXPECT_EQ(calls, root >= 7 ? 0 : 1) << root;
    }
}

// Objects are made again in the room of gone ones: a fresh object of every
// kind starts with its prototype only, whatever the one before it held.
TEST(Collection, ObjectsMadeAfterManyWentStartEmpty) {
    ScriptRuntime rt(7);
    installObjectNatives(rt);
    installWrapperNatives(rt);
    installArrayNatives(rt);
    installDateNatives(rt);
    int watched = 0;
    ScriptAtom watcher = rt.objectValue(rt.newHostFunction([&](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom> a) {
        ++watched;
        return a[2];
    }));
    ScriptRoot keepWatcher(rt, watcher);
    rt.collect();
    const size_t before = rt.objectCount();
    const ScriptAtom date = rt.getMember(rt.global, "Date"), array = rt.getMember(rt.global, "Array");
    for (int round = 0; round < 3; ++round) {
        {
            ScriptRoot holder(rt, rt.objectValue(rt.newObject()));
            for (int i = 0; i < 3000; ++i) {
                ScriptAtom made = i % 5 == 0 ? rt.construct(date, {}) : i % 5 == 1 ? rt.construct(array, {}) : rt.objectValue(rt.newObject());
                ScriptObject* x = made.object();
                ASSERT_NE(x, nullptr);
                for (int m = 0; m < i % 12; ++m) rt.setMember(x, "m" + std::to_string(m), rt.integer(m));
                if (i % 3 == 0) x->watch(rt.intern("k"), watcher, ScriptAtom::undefined());
                if (i % 7 == 0) x->addProperty(rt.intern("g"), watcher, ScriptAtom::null());
                if (i % 4 == 0) rt.setMember(x, "onEnterFrame", watcher);
                if (i % 6 == 0) rt.setMember(x, "__resolve", watcher);
                if (i % 11 == 0) rt.setMember(x, "self", made); // a cycle for the collection
                (void)x->className();
                rt.setMember(holder.get().object(), "h" + std::to_string(i % 500), made);
            }
        }
        rt.collect();
        EXPECT_EQ(rt.objectCount(), before) << round;
        for (int i = 0; i < 3000; ++i) {
            ScriptObject* x = i % 2 ? rt.newObject() : rt.newArray();
            ASSERT_EQ(x->memberCount(), i % 2 ? 1u : 2u) << i; // "__proto__", and an array's "length"
            EXPECT_FALSE(x->hasHooks() || x->hasResolve() || x->eventMask() || x->hasNativeFunction() || x->nativeData) << i;
            EXPECT_TRUE(x->primitive().isUndefined()) << i;
            EXPECT_EQ(x->getPrototype(), i % 2 ? rt.objectPrototype : rt.arrayPrototype) << i;
            EXPECT_EQ(utf8(x->className()), i % 2 ? "Object" : "Array") << i;
            for (const char* gone : {"k", "g", "m3", "self", "onEnterFrame"})
                EXPECT_TRUE(rt.getMember(x, gone).isUndefined()) << i << gone;
            watched = 0;
            rt.setMember(x, "k", rt.integer(1));
            EXPECT_EQ(watched, 0) << i;
        }
        rt.collect();
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define QEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_TEST_ASAN 1
#endif
#endif

// The room of a gone object is poisoned in the sanitizer's build: a read of
// any member through a stale pointer is reported, the first ones included
// (the free rooms' link is kept where they were).
TEST(CollectionDeathTest, GoneObjectsAreCaughtUnderTheSanitizer) {
#if QEL_TEST_ASAN
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool second : {false, true}) {
        EXPECT_DEATH(
            {
                ScriptRuntime rt(7);
                ScriptObject* first = rt.newObject();
                ScriptObject* other = rt.newObject();
                rt.reap(); // nothing counts either: both go, "first" last into the free rooms
                ScriptObject* stale = second ? other : first;
                volatile int selector = stale->nativeClass;
                (void)selector;
            },
            "use-after-poison");
    }
#else
    GTEST_SKIP() << "only the address sanitizer's build sees the rooms' poison";
#endif
}
