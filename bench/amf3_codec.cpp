// AMF3 encode and decode throughput: a record list (1000 plain objects with
// four members, names and a repeated string shared through the tables) and a
// dense array of 10000 numbers. The AMF0 coder of script values runs on the
// same graphs in the same run (the goal: at least 0.7 times AMF3's rate in
// values per second, the items counter).
#include "api/media/ScriptAmf0.h"
#include "tests/vm/builtins/amf_core.h"

#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace amftest;

namespace {

// Holds one session and the two graphs that the benchmarks share. The atoms are plain fields; what
// keeps their objects alive is their entry in `held`, which `root` makes known to the collector.
struct Env : AmfSession {
    Env() {
        // A counted list under a root keeps the values past any stack frame.
        held = new AtomList(gc, 2);
        root = new QzGC::GCRoot(gc, held, sizeof(AtomList));
        Toplevel* tl = core->toplevel;
        core->guarded([&] {
            ArrayObject* list = newArray(tl, 1000);
            // One string serves all 1000 objects, while the names "item 0" to "item 999" are all
            // different. The string table of AMF3 thus sees both repeats and new entries.
            String* kind = core->internStringLatin1("record");
            for (int i = 0; i < 1000; i++) {
                ScriptObject* o = tl->objectClass->newObject();
                char name[32];
                std::snprintf(name, sizeof name, "item %d", i);
                o->setAtomProperty(core->internStringLatin1("id")->toAtom(), core->intToAtom(i));
                o->setAtomProperty(core->internStringLatin1("name")->toAtom(), core->newStringLatin1(name)->toAtom());
                o->setAtomProperty(core->internStringLatin1("kind")->toAtom(), kind->toAtom());
                o->setAtomProperty(core->internStringLatin1("score")->toAtom(), core->doubleToAtom(i * 0.25));
                list->setUintProperty(uint32_t(i), o->toAtom());
            }
            records = list->toAtom();
            // Must follow the building at once: until the list is in `held`, only local variables
            // refer to it.
            held->add(records);
            ArrayObject* nums = newArray(tl, 10000);
            // The 0.1 keeps each value off the whole numbers (0.1, 1.6, 3.1 and so on), so none
            // can be coded as an integer.
            for (int i = 0; i < 10000; i++)
                nums->setUintProperty(uint32_t(i), core->doubleToAtom(i * 1.5 + 0.1));
            numbers = nums->toAtom();
            held->add(numbers);
        });
    }
    // A new writer for each call means that nothing carries over from the previous encoding. The
    // result is a copy of the writer's bytes, and that copy is part of the measured time.
    std::vector<uint8_t> encode(Atom value) {
        VectorWriter w(core->toplevel);
        core->guarded([&] { w.writeAtom(value); });
        return w.bytes;
    }
    // Here the `VectorWriter` serves only as the byte sink beneath the AMF0 coder. The bytes are
    // copied out as in `encode`, so both formats bear the same extra cost.
    std::vector<uint8_t> encodeAmf0(Atom value) {
        VectorWriter sink(core->toplevel);
        core->guarded([&] {
            coreplayer::ScriptAmf0Output w(core->toplevel, &sink, false);
            w.writeValue(value);
        });
        return sink.bytes;
    }

    Atom records = 0;
    Atom numbers = 0;
    AtomList* held = nullptr;
    QzGC::GCRoot* root = nullptr;
};

// Built on first use and never deleted, so the graphs last until the program ends. The benchmarks
// call it for their argument, before the timed loop starts, which keeps the building out of the
// figures.
Env& env() {
    static Env* e = new Env();
    return *e;
}

// The time covers the writer, the growth of its buffer and the release of the result, not the
// coding alone.
void encodeBench(benchmark::State& state, Atom value) {
    Env& e = env();
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out = e.encode(value);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void decodeBench(benchmark::State& state, Atom value) {
    Env& e = env();
    // Encoded once ahead of the loop, so only reading is timed.
    std::vector<uint8_t> in = e.encode(value);
    size_t bytes = 0;
    for (auto _ : state) {
        // Reading uses up the source, so each iteration needs a new reader on the same bytes. The
        // decoded graph is dropped afterwards and left to the collector.
        VectorReader r(e.core->toplevel, in);
        Atom a = 0;
        e.core->guarded([&] { a = r.readAtom(); });
        benchmark::DoNotOptimize(a);
        bytes += in.size();
    }
    state.SetBytesProcessed(int64_t(bytes));
}

// Kept parallel to `encodeBench`, so that the two rates differ by the coder and not by the loop
// around it.
void amf0EncodeBench(benchmark::State& state, Atom value) {
    Env& e = env();
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out = e.encodeAmf0(value);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void amf0DecodeBench(benchmark::State& state, Atom value) {
    Env& e = env();
    std::vector<uint8_t> in = e.encodeAmf0(value);
    size_t bytes = 0;
    for (auto _ : state) {
        VectorReader source(e.core->toplevel, in);
        Atom a = 0;
        e.core->guarded([&] {
            // The input is created inside the loop, so each iteration decodes with a new one.
            // `readValue` also reports a marker, which is not needed here.
            coreplayer::ScriptAmf0Input r(e.core->toplevel, &source);
            uint8_t marker;
            a = r.readValue(marker);
        });
        benchmark::DoNotOptimize(a);
        bytes += in.size();
    }
    state.SetBytesProcessed(int64_t(bytes));
}

// Values per graph (the records count their object and four members), so
// both encodings compare by the items counter.
void countValues(benchmark::State& state, int64_t values) { state.SetItemsProcessed(int64_t(state.iterations()) * values); }

// The count is 1 list + 1000 * (1 object + 4 members) = 5001. `countValues` must run after the
// loop, when the iteration count is final.
void BM_EncodeRecords(benchmark::State& state) { encodeBench(state, env().records); countValues(state, 5001); }
void BM_Amf0EncodeRecords(benchmark::State& state) { amf0EncodeBench(state, env().records); countValues(state, 5001); }
void BM_Amf0DecodeRecords(benchmark::State& state) { amf0DecodeBench(state, env().records); countValues(state, 5001); }
// The list itself and its 10000 numbers make 10001 values; a change to the sizes in `Env` must be
// carried into these constants.
void BM_Amf0EncodeNumbers(benchmark::State& state) { amf0EncodeBench(state, env().numbers); countValues(state, 10001); }
void BM_Amf0DecodeNumbers(benchmark::State& state) { amf0DecodeBench(state, env().numbers); countValues(state, 10001); }
void BM_DecodeRecords(benchmark::State& state) { decodeBench(state, env().records); countValues(state, 5001); }
void BM_EncodeNumbers(benchmark::State& state) { encodeBench(state, env().numbers); countValues(state, 10001); }
void BM_DecodeNumbers(benchmark::State& state) { decodeBench(state, env().numbers); countValues(state, 10001); }

} // namespace

BENCHMARK(BM_EncodeRecords);
BENCHMARK(BM_DecodeRecords);
BENCHMARK(BM_EncodeNumbers);
BENCHMARK(BM_DecodeNumbers);
BENCHMARK(BM_Amf0EncodeRecords);
BENCHMARK(BM_Amf0DecodeRecords);
BENCHMARK(BM_Amf0EncodeNumbers);
BENCHMARK(BM_Amf0DecodeNumbers);
