// Randomised collections in every collector mode, checked against a shadow
// model of the object graph.
#include "collector_fixture.h"

#include "gc/GCWeakRef.h"

#include <random>
#include <set>

namespace QzGCTest {
namespace {

// Drives the collector through 6000 random steps and, after each one, compares it with a plain
// integer model of the same graph. Every node counts its own destruction under its id, and that id
// also indexes the model's tables. Each change to a root or child slot is written twice, once to
// the real object and once to the model, so the two must be kept in step. During the run a
// reachable node must not die and none may die twice; only after the final collections must every
// unreachable node be dead. The parameter list repeats this over the collector settings.
struct Blob : public GCObject {};

struct SNode : public RCObject {
    static constexpr int kChildren = 3;
    // The extra bytes follow the object, and the exact flag lets one graph mix both kinds of node.
    static void* operator new(size_t size, GC* gc, size_t extra, bool exact) {
        return gc->allocExtra(size, extra, GC::kRCObject | (exact ? GC::kExact : 0));
    }
    static void operator delete(void* p) { GC::Free(p); }
    // Matches the placement new above; C++ calls it only if the constructor throws.
    static void operator delete(void* p, GC*, size_t, bool) { GC::Free(p); }
    explicit SNode(int i) : id(i) {}
    ~SNode() override { deathLog()[size_t(id)]++; }
    // Marks each child and the blob by hand. A pointer field added to the node must be marked here
    // as well, or an exact node would not report what it points to.
    bool gcTrace(GC* gc, size_t) override {
        for (auto& c : children)
            gc->markExact(c.value());
        gc->markExact(blob.value());
        return false;
    }
    int id;
    GCMember<SNode> children[kChildren];
    GCMember<Blob> blob;
};

struct StressParams {
    int mode;
    bool drc;
    bool eager;
    bool validation;
    // Seeds the generator that makes every random choice, so a failing case can be replayed.
    unsigned seed;
};

class StressTest : public CollectorFixture, public ::testing::WithParamInterface<StressParams> {};

TEST_P(StressTest, RandomGraphSurvivesExactlyAsReachable) {
    const StressParams p = GetParam();
    // This flag sits in the heap's config, not in GCConfig, so it is put back by hand at the end.
    heap->config().eagerSweeping = p.eager;
    GCConfig config;
    config.mode = p.mode;
    config.drc = p.drc;
    config.incrementalValidation = p.validation;
    config.initialSize = 32; // small cycles: automatic work happens often
    startCollector(config);

    const size_t kRoots = 32, kWeak = 64;
    auto* rootSlots = new std::vector<RCPtr<SNode>>(kRoots);
    auto* root = new GCRoot(gc, rootSlots->data(), kRoots * sizeof(RCPtr<SNode>));
    std::vector<int> rootIds(kRoots, -1);
    auto* weakSlots = new std::vector<GCWeakRef*>(kWeak, nullptr);
    // Roots the weak reference objects themselves, not the nodes they refer to.
    auto* weakRoot = new GCRoot(gc, weakSlots->data(), kWeak * sizeof(GCWeakRef*));
    std::vector<int> weakIds(kWeak, -1);

    // Indexed by id, and ids are never reused. This vector is not registered as a root, so an
    // entry may dangle once its node is collected; use it only for ids that the model says are
    // reachable.
    std::vector<SNode*> nodes;
    std::vector<std::array<int, SNode::kChildren>> edges;
    std::mt19937 rng(p.seed);

    // Computes reachability from ids alone, without touching the collector's memory. Random picks
    // depend only on this result, so when the collector runs cannot change the sequence of steps.
    auto reachable = [&]() {
        std::vector<char> seen(nodes.size(), 0);
        std::vector<int> work;
        for (int r : rootIds) {
            if (r >= 0)
                work.push_back(r);
        }
        while (!work.empty()) {
            int id = work.back();
            work.pop_back();
            // Nodes can form cycles or be queued twice; without this check a cycle would loop
            // forever.
            if (seen[size_t(id)])
                continue;
            seen[size_t(id)] = 1;
            for (int c : edges[size_t(id)]) {
                if (c >= 0)
                    work.push_back(c);
            }
        }
        return seen;
    };
    auto makeNode = [&]() {
        // One node in 16 gets up to 11999 extra bytes, the others at most 199.
        size_t extra = rng() % 16 == 0 ? rng() % 12000 : rng() % 200;
        int id = int(nodes.size());
        SNode* n = new (gc, extra, rng() % 2 == 0) SNode(id);
        nodes.push_back(n);
        edges.push_back({-1, -1, -1});
        if (rng() % 4 == 0)
            n->blob = static_cast<Blob*>(gc->alloc(8 + rng() % 3000, 0));
        return id;
    };

    const int kSteps = 6000;
    for (int step = 0; step < kSteps; step++) {
        std::vector<char> live = reachable();
        std::vector<int> liveIds;
        for (size_t i = 0; i < live.size(); i++) {
            if (live[i])
                liveIds.push_back(int(i));
        }
        // Gives -1 when nothing is reachable, as at the first step, so callers must test for it.
        auto pickLive = [&]() { return liveIds.empty() ? -1 : liveIds[rng() % liveIds.size()]; };
        switch (rng() % 10) {
        case 0:
        case 1: { // new node into a root
            size_t r = rng() % kRoots;
            int id = makeNode();
            (*rootSlots)[r] = nodes[size_t(id)];
            rootIds[r] = id;
            break;
        }
        case 2:
        case 3: { // new node under a live one
            int parent = pickLive();
            if (parent < 0)
                break;
            // May allocate and so collect, and may also reallocate both vectors. The parent is
            // therefore held as an id and looked up again afterwards.
            int id = makeNode();
            int k = int(rng() % SNode::kChildren);
            nodes[size_t(parent)]->children[k] = nodes[size_t(id)];
            edges[size_t(parent)][size_t(k)] = id;
            break;
        }
        case 4: { // rewire between live nodes
            // One time in five b is -1, which cuts the link. Otherwise b may equal a or one of its
            // ancestors, which makes a cycle.
            int a = pickLive(), b = rng() % 5 == 0 ? -1 : pickLive();
            if (a < 0)
                break;
            int k = int(rng() % SNode::kChildren);
            nodes[size_t(a)]->children[k] = b < 0 ? nullptr : nodes[size_t(b)];
            edges[size_t(a)][size_t(k)] = b;
            break;
        }
        case 5: { // drop or move a root
            size_t r = rng() % kRoots;
            int b = rng() % 2 ? -1 : pickLive();
            (*rootSlots)[r] = b < 0 ? nullptr : nodes[size_t(b)];
            rootIds[r] = b;
            break;
        }
        case 6: { // a temporary deleted at once
            // The node never enters a root or an edge, so the model already sees it as
            // unreachable, and no weak reference is taken to it.
            int id = makeNode();
            delete nodes[size_t(id)];
            nodes[size_t(id)] = nullptr;
            break;
        }
        case 7: { // weak reference to a live node
            int a = pickLive();
            if (a < 0)
                break;
            size_t w = rng() % kWeak;
            (*weakSlots)[w] = gc->getWeakRef(nodes[size_t(a)]);
            weakIds[w] = a;
            break;
        }
        case 8:
            if (rng() % 4 == 0)
                gc->reapZCT(rng() % 2 == 0);
            else
                gc->CollectionWork();
            break;
        default:
            // This branch is taken one step in ten and collects one time in 40, so about 15 of the
            // 6000 steps run a full collection.
            if (rng() % 40 == 0)
                gc->Collect(rng() % 2 == 0);
            break;
        }
        live = reachable();
        for (size_t i = 0; i < live.size(); i++) {
            if (live[i]) {
                ASSERT_EQ(deathLog()[i], 0) << "reachable node " << i << " freed at step " << step;
            }
            // An unreachable node may still be alive here, as its death can come later; only a
            // second death is wrong.
            ASSERT_LE(deathLog()[i], 1) << "node " << i << " finalized twice";
        }
        for (size_t w = 0; w < kWeak; w++) {
            int id = weakIds[w];
            if (id < 0)
                continue;
            // A node that is unreachable but not yet finalized matches neither branch, since its
            // weak reference may still read either way.
            if (deathLog()[size_t(id)]) {
                ASSERT_EQ((*weakSlots)[w]->get(), nullptr) << "weak reference to a dead node";
            } else if (live[size_t(id)]) {
                ASSERT_EQ((*weakSlots)[w]->get(), nodes[size_t(id)])
                    << "step " << step << " id " << id << " empty " << ((*weakSlots)[w] == gc->emptyWeakRef())
                    << " sweeps " << gc->sweeps() << " wrfree " << GC::IsFree((*weakSlots)[w]) << " wrmark "
                    << int(markByteOf((*weakSlots)[w])) << " nodemark " << int(markByteOf(nodes[size_t(id)]))
                    << " map " << gc->weakRefMap().get(nodes[size_t(id)]);
            }
        }
    }
    // A stale node pointer left on the stack could keep garbage alive and break the exact check
    // below.
    clearStack();
    gc->Collect(false);
    gc->Collect(false);
    std::vector<char> live = reachable();
    for (size_t i = 0; i < live.size(); i++) {
        if (!nodes[i])
            continue; // deleted explicitly
        // Now strict both ways: reachable means no deaths, unreachable means exactly one.
        ASSERT_EQ(deathLog()[i], live[i] ? 0 : 1) << "node " << i;
    }
    // Each root goes before the vector it covers, so that no registered range points at freed
    // memory.
    delete weakRoot;
    delete weakSlots;
    delete root;
    delete rootSlots;
    heap->config().eagerSweeping = false;
}

// Two modes, three switches and two seeds each give 2 * 2 * 2 * 2 * 2 = 32 cases with seeds 1 to
// 32; the greedy case makes 33.
std::vector<StressParams> allModes() {
    std::vector<StressParams> v;
    unsigned seed = 1;
    for (int mode : {int(GCConfig::kIncremental), int(GCConfig::kNonIncremental)}) {
        for (bool drc : {true, false}) {
            for (bool eager : {false, true}) {
                for (bool validation : {false, true}) {
                    for (int s = 0; s < 2; s++)
                        v.push_back({mode, drc, eager, validation, seed++});
                }
            }
        }
    }
    v.push_back({GCConfig::kGreedy, true, false, false, 99});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Modes, StressTest, ::testing::ValuesIn(allModes()),
                         [](const ::testing::TestParamInfo<StressParams>& info) {
                             const StressParams& p = info.param;
                             std::string s = p.mode == GCConfig::kIncremental ? "Incremental"
                                             : p.mode == GCConfig::kGreedy    ? "Greedy"
                                                                              : "StopTheWorld";
                             s += p.drc ? "Drc" : "NoDrc";
                             s += p.eager ? "Eager" : "Lazy";
                             s += p.validation ? "Validation" : "";
                             // Test names must be unique, and the seed separates cases with equal
                             // settings: the first two are IncrementalDrcLazySeed1 and
                             // IncrementalDrcLazySeed2.
                             return s + "Seed" + std::to_string(p.seed);
                         });

} // namespace
} // namespace QzGCTest
