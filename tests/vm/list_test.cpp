// List containers: growth and capacity rules, the element kinds' store and
// release rules, weak entries and chunked tracing, with a collector that
// collects at every allocation.
#include "vm_fixture.h"

#include "gc/GCRoot.h"
#include "vm/List.h"
#include "vm/MathUtils.h"

#include <vector>

namespace skarvelTest {
namespace {

using ListTest = VmFixture;

// The destructor overwrites `value`, so a test that reads the original number back also shows that
// the destructor has not run.
struct Node : public QzGC::RCObject {
    explicit Node(int v) : value(v) {}
    ~Node() override { value = -1; }
    int value;
};

TEST_F(ListTest, CapacityGrowthAndClear) {
    IntList small(gc, 0);
    EXPECT_GE(small.capacity(), 4u);
    IntList list(gc, 4);
    uint32_t cap = list.capacity();
    // Fills the list exactly to its capacity, so that the next add has to grow it. With a capacity
    // of 4 the bound checked below is 5 + 5 / 4 = 6.
    for (uint32_t i = 0; i < cap; i++)
        list.add(int32_t(i));
    list.add(99);
    EXPECT_GE(list.capacity(), (cap + 1) + (cap + 1) / 4);
    EXPECT_EQ(list.get(cap), 99);
    for (int i = 0; i < 1000; i++)
        list.add(i);
    EXPECT_EQ(list.length(), cap + 1001);
    list.clear();
    EXPECT_EQ(list.length(), 0u);
    EXPECT_LT(list.capacity(), 32u) << "a big block is replaced by a small one";
    IntList four(gc, 4);
    const void* block = four.block();
    // The block is compared only when the capacity came out as exactly 4; a list that was given a
    // larger block skips the check.
    if (four.capacity() == 4) {
        four.clear();
        EXPECT_EQ(four.block(), block) << "capacity 4 keeps its block";
    }
    EXPECT_GT(gc->externalBytes(1), 0u) << "data blocks are reported to the collector";
}

TEST_F(ListTest, InsertRemoveReverseAndFillingLength) {
    int32_t src[] = {1, 2, 3};
    IntList l(gc, 0, src, 3);
    // Puts two copies of 7 in front of index 1, so 1,2,3 becomes 1,7,7,2,3.
    l.insert(1, 7, 2);
    EXPECT_EQ(l.length(), 5u);
    std::vector<int32_t> got;
    for (uint32_t i = 0; i < l.length(); i++)
        got.push_back(l.get(i));
    EXPECT_EQ(got, (std::vector<int32_t>{1, 7, 7, 2, 3}));
    EXPECT_EQ(l.removeAt(0), 1);
    EXPECT_EQ(l.removeLast(), 3);
    // The two removals leave 7,7,2, which reverses to 2,7,7. The first 7 is then at index 1 and
    // the last at index 2.
    l.reverse();
    EXPECT_EQ(l.get(0), 2);
    EXPECT_EQ(l.indexOf(7), 1);
    EXPECT_EQ(l.lastIndexOf(7), 2);
    EXPECT_EQ(l.indexOf(42), -1);
    l.setLength(6);
    EXPECT_EQ(l.get(5), 0);
    // A capacity below the length cuts the list: six elements become two.
    l.setCapacity(2);
    EXPECT_EQ(l.length(), 2u);
    DoubleList d(gc, 1);
    d.setLength(3);
    d.set(2, 2.5);
    EXPECT_EQ(d.get(2), 2.5);
    EXPECT_EQ(d.get(0), 0.0);
}

TEST_F(ListTest, AtomListReleasesToTheNullAtom) {
    String* s = latin1("held by the list");
    AtomList atoms(gc, 2);
    atoms.add(s->toAtom());
    // This atom does not refer to `s`, so the count of 1 comes from the first add alone.
    atoms.add(Atom(6 | (5 << 3)));
    EXPECT_EQ(s->refCount(), 1u);
    atoms.setLength(5);
    for (uint32_t i = 2; i < 5; i++)
        EXPECT_EQ(atoms.get(i), Atom(1));
    atoms.setLength(0);
    EXPECT_EQ(s->refCount(), 0u);
    atoms.add(s->toAtom());
    // Removal by index gives up the list's count just as shortening the list does.
    atoms.removeAt(0);
    EXPECT_EQ(s->refCount(), 0u);
}

TEST_F(ListTest, RCListCountsAndRemovalReturnsTheObject) {
    RCList<Node> list(gc, 0);
    Node* n = new (gc) Node(5);
    list.add(n);
    EXPECT_EQ(n->refCount(), 1u);
    EXPECT_FALSE(n->inZCT());
    // The list counts each slot, not each distinct object, so the same node held twice has a count
    // of 2.
    list.insert(0, n);
    EXPECT_EQ(n->refCount(), 2u);
    Node* r = list.removeAt(0);
    EXPECT_EQ(r, n);
    EXPECT_EQ(n->refCount(), 1u);
    // The last removal takes the count from 1 to 0. The node is not destroyed at once but entered
    // in the zero-count table, which is why `r` can still be read here.
    r = list.removeLast();
    EXPECT_EQ(r->value, 5) << "still alive, waiting in the zero-count table";
    EXPECT_TRUE(r->inZCT());
}

TEST_F(ListTest, ListsKeepTheirElementsThroughCollections) {
    // The list sits on the stack; its block and the strings in it must survive
    // a collection at every allocation.
    GCList<String> list(gc, 0);
    RCList<String> counted(gc, 0);
    for (int i = 0; i < 600; i++) {
        String* s = MathUtils::intToString(core, i);
        list.add(s);
        counted.add(s);
    }
    // Every string also has a count from `counted`, so the reap must leave it alone, while the
    // collection must find it through the lists.
    gc->Collect();
    gc->reapZCT();
    for (int i = 0; i < 600; i++) {
        EXPECT_EQ(String::toNumber(list.get(uint32_t(i))), i);
        EXPECT_EQ(counted.get(uint32_t(i)), list.get(uint32_t(i)));
    }
}

// Five nodes into `weak`, 0, 2 and 4 also into `keep`. Made in a frame of
// their own, so that the last pointers to 1 and 3 are stale words of a frame
// that clearStack() then overwrites.
__attribute__((noinline)) void addNodes(QzGC::GC* gc, WeakRefList<Node>& weak, Node** keep) {
    for (int i = 0, k = 0; i < 5; i++) {
        Node* n = new (gc) Node(i);
        weak.add(n);
        if (i != 1 && i != 3)
            keep[k++] = n;
    }
}

TEST_F(ListTest, WeakEntriesOfCollectedObjectsReadAsNull) {
    WeakRefList<Node> weak(gc, 0);
    Node* keep[3];
    QzGC::GCRoot root(gc, keep, sizeof keep);
    addNodes(gc, weak, keep);
    clearStack();
    gc->Collect();
    gc->Collect();
    EXPECT_EQ(weak.get(0), keep[0]);
    // The two cleared entries are taken out and the rest close up in their old order, so nodes 0,
    // 2 and 4 end at indexes 0, 1 and 2.
    EXPECT_EQ(weak.removeCollected(), 2u);
    ASSERT_EQ(weak.length(), 3u);
    EXPECT_EQ(weak.get(0)->value, 0);
    EXPECT_EQ(weak.get(1)->value, 2);
    EXPECT_EQ(weak.get(2)->value, 4);
    EXPECT_EQ(weak.indexOf(keep[2]), 2);
}

} // namespace
} // namespace skarvelTest
