// Atom hash tables against std::unordered_map over the same atom words:
// insertion into a fresh table and lookup of present keys, for integer keys
// and for string keys (distinct strings, compared by identity).
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "vm/AtomTables.h"
#include "vm/MathUtils.h"
#include "vm/String.h"
#include "vm/StringFactory.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

using namespace skarvel;

namespace {

// Setup shared by the benchmarks below, built on the first call of env() and never deleted. Each
// benchmark fetches its keys ahead of its timing loop, so this cost is not measured.
struct Env {
    Env() {
        QzGC::GCHeap::init();
        gc = new QzGC::GC(QzGC::GCHeap::getHeap());
        enter = new QzGC::GCScopedEnter(gc);
        core = new StringFactory(gc);
        strings = new HeapAtomTable*[1]();
        // The slot is zeroed by the trailing () and registered before a table is stored in it. The
        // key vectors are ordinary C++ memory and are not registered themselves.
        root = new QzGC::GCRoot(gc, strings, sizeof(HeapAtomTable*));
        // A table keeps the key strings alive.
        strings[0] = HeapAtomTable::create(gc, kMaxKeys);
        // Keys are distinct within each kind: the strings run from "1000" to "66535", the integers
        // are multiples of 7 from 0 to 458745.
        for (int i = 0; i < kMaxKeys; i++) {
            Atom s = MathUtils::intToString(core, i + 1000)->toAtom();
            strings[0]->add(s, trueAtom);
            stringKeys.push_back(s);
            intKeys.push_back(makeIntAtom(i * 7));
        }
    }
    // Must not be smaller than the largest key count in args(), 65536, because the loops index the
    // key vectors without a bounds check.
    static constexpr int kMaxKeys = 1 << 16;
    QzGC::GC* gc;
    QzGC::GCScopedEnter* enter;
    StringFactory* core;
    HeapAtomTable** strings;
    QzGC::GCRoot* root;
    std::vector<Atom> stringKeys, intKeys;
};

Env& env() {
    static Env* e = new Env;
    return *e;
}

const std::vector<Atom>& keysFor(int kind) { return kind == 0 ? env().intKeys : env().stringKeys; }

void BM_AtomTableInsert(benchmark::State& state) {
    const std::vector<Atom>& keys = keysFor(int(state.range(1)));
    size_t n = size_t(state.range(0));
    for (auto _ : state) {
        // Starts from 2 rather than n, so growing is part of the measured time, as it is for the
        // map, which gets no reserve(). The delete is timed too, like the map's destructor.
        HeapAtomTable* t = HeapAtomTable::create(env().gc, 2);
        for (size_t i = 0; i < n; i++)
            t->add(keys[i], keys[i]);
        benchmark::DoNotOptimize(t);
        delete t;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_UnorderedMapInsert(benchmark::State& state) {
    const std::vector<Atom>& keys = keysFor(int(state.range(1)));
    size_t n = size_t(state.range(0));
    for (auto _ : state) {
        std::unordered_map<Atom, Atom> m;
        for (size_t i = 0; i < n; i++)
            m[keys[i]] = keys[i];
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_AtomTableLookup(benchmark::State& state) {
    const std::vector<Atom>& keys = keysFor(int(state.range(1)));
    size_t n = size_t(state.range(0));
    HeapAtomTable* t = HeapAtomTable::create(env().gc, 2);
    // Registers the local variable t itself, so the collector can reach the table while it is
    // filled and read.
    QzGC::GCRoot root(env().gc, &t, sizeof t);
    for (size_t i = 0; i < n; i++)
        t->add(keys[i], keys[i]);
    for (auto _ : state)
        for (size_t i = 0; i < n; i++)
            benchmark::DoNotOptimize(t->get(keys[i]));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
    delete t;
}

void BM_UnorderedMapLookup(benchmark::State& state) {
    const std::vector<Atom>& keys = keysFor(int(state.range(1)));
    size_t n = size_t(state.range(0));
    std::unordered_map<Atom, Atom> m;
    for (size_t i = 0; i < n; i++)
        m[keys[i]] = keys[i];
    // Each key looked up here was inserted above, so find() never returns end() and the
    // dereference is valid.
    for (auto _ : state)
        for (size_t i = 0; i < n; i++)
            benchmark::DoNotOptimize(m.find(keys[i])->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

// Arguments: key count, key kind (0 integers, 1 strings).
void args(benchmark::internal::Benchmark* b) {
    // Six runs per benchmark. The order {n, kind} has to match range(0) and range(1) in the
    // bodies.
    for (int kind : {0, 1})
        for (int n : {64, 4096, 65536})
            b->Args({n, kind});
}

BENCHMARK(BM_AtomTableInsert)->Apply(args);
BENCHMARK(BM_UnorderedMapInsert)->Apply(args);
BENCHMARK(BM_AtomTableLookup)->Apply(args);
BENCHMARK(BM_UnorderedMapLookup)->Apply(args);

} // namespace
