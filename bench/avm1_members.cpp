// Member lookup in legacy script objects: the hashed index against the plain
// walk it replaces for objects with many members, and the collection of a
// heap of small rings.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "avm1/ScriptRuntime.h"

namespace {

using namespace avm1;

// Gives the object members member0 to member(n-1), with member i holding the integer i, and
// returns the interned names in that order for the lookups.
std::vector<ScriptString*> fill(ScriptRuntime& rt, ScriptObject* o, int n) {
    std::vector<ScriptString*> names;
    for (int i = 0; i < n; ++i) {
        std::string s = "member";
        s += std::to_string(i);
        names.push_back(rt.intern(s));
        o->setMember(names.back(), rt.integer(i));
    }
    return names;
}

void BM_IndexedLookup(benchmark::State& state) {
    const bool caseSensitive = state.range(1) != 0;
    // The runtime version follows the flag, so that the object is filled under the same case rule
    // that the lookup then uses.
    ScriptRuntime rt(caseSensitive ? 7 : 6);
    ScriptObject* o = rt.newObject();
    std::vector<ScriptString*> names = fill(rt, o, static_cast<int>(state.range(0)));
    size_t k = 0;
    for (auto _ : state) {
        // Alternate names so the last-hit cache does not answer.
        benchmark::DoNotOptimize(o->findVariable(names[k], caseSensitive));
        // 7919 is prime and the sizes are powers of two, so the step visits all names before one
        // repeats: with 8 names the order is 0, 7, 6, 5 and so on.
        k = (k + 7919) % names.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexedLookup)->ArgsProduct({{8, 64, 1024, 16384}, {0, 1}});

void BM_LinearWalk(benchmark::State& state) {
    ScriptRuntime rt(7);
    ScriptObject* o = rt.newObject();
    std::vector<ScriptString*> names = fill(rt, o, static_cast<int>(state.range(0)));
    size_t k = 0;
    for (auto _ : state) {
        ScriptVariable* hit = nullptr;
        // The walk has no early exit: after a hit it still passes the remaining members, so the
        // cost depends on the member count and not on the position. Comparing pointers suffices
        // because the names are interned.
        o->forEachMember([&](ScriptVariable& v) {
            if (!hit && v.name == names[k]) hit = &v;
        });
        benchmark::DoNotOptimize(hit);
        k = (k + 7919) % names.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LinearWalk)->Arg(8)->Arg(64)->Arg(1024)->Arg(16384);

void BM_CollectRings(benchmark::State& state) {
    ScriptRuntime rt(7);
    ScriptString* next = rt.intern("next");
    for (auto _ : state) {
        state.PauseTiming();
        // Each pair refers to each other and is stored nowhere else, so every iteration hands the
        // collector new rings. Building them is not timed.
        for (int i = 0; i < state.range(0); ++i) {
            ScriptObject* a = rt.newObject();
            ScriptObject* b = rt.newObject();
            a->setMember(next, rt.objectValue(b));
            b->setMember(next, rt.objectValue(a));
        }
        state.ResumeTiming();
        rt.collect();
    }
    // Two objects per ring: 1000 rings count as 2000 items per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_CollectRings)->Arg(1000)->Arg(100000);

} // namespace
