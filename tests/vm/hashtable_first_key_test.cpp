// Script objects make their dynamic table with four entries when a key is
// about to go in: a two-entry table grows to four on its first key, and the
// layout after any run of insertions must be the same either way, since
// for-in order is slot order.
#include "vm_fixture.h"

#include "gc/GCRoot.h"
#include "vm/InlineHashtable.h"

#include <random>
#include <vector>

namespace skarvelTest {
namespace {

using HashtableFirstKeyTest = VmFixture;

struct Holder : public QzGC::GCTraceableObject {
    bool gcTrace(QzGC::GC* gc, size_t) override {
        gc->markExact(a.storage());
        gc->markExact(b.storage());
        return false;
    }
    InlineHashtable a;
    InlineHashtable b;
};

std::vector<Atom> slots(const InlineHashtable& t) {
    return std::vector<Atom>(t.atoms(), t.atoms() + t.capacity());
}

TEST_F(HashtableFirstKeyTest, FourEntriesAtFirstGiveTheLayoutOfTwoGrownByTheFirstKey) {
    std::mt19937 rng(7);
    // Int keys from a small range collide often; their start slot is their value.
    std::uniform_int_distribution<int32_t> value(0, 40);
    for (int round = 0; round < 300; round++) {
        Holder* h = new (gc) Holder();
        QzGC::GCRoot root(gc, &h, sizeof h);
        h->a.initialize(gc, 2, h, true);
        h->b.initialize(gc, 4, h, true);
        int32_t count = 1 + round % 14;
        for (int32_t i = 0; i < count; i++) {
            Atom key = makeIntAtom(value(rng));
            h->a.add(key, makeIntAtom(i));
            h->b.add(key, makeIntAtom(i));
            if (i == 0 && round % 3 == 0) {
                // A key hidden right after it went in, as the prototype's
                // "constructor" is.
                h->a.setPropertyIsEnumerable(key, false);
                h->b.setPropertyIsEnumerable(key, false);
            }
            ASSERT_EQ(h->a.capacity(), h->b.capacity()) << "round " << round << " key " << i;
            ASSERT_EQ(h->a.size(), h->b.size());
            ASSERT_EQ(slots(h->a), slots(h->b)) << "round " << round << " key " << i;
        }
    }
}

} // namespace
} // namespace skarvelTest
