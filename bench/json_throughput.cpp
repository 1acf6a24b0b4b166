// JSON parse and stringify throughput in MB/s on one generated document
// (records of strings, numbers, booleans and nested arrays, about 2 MB),
// beside python3's json module on the same text in the same run.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "tests/support/VmBlockCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/AtomTables.h"
#include "vm/String.h"
#include "vm/builtins/JSONClass.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace skarvel;

namespace {

std::string makeDocument() {
    std::string s = "[";
    for (int i = 0; i < 12000; i++) {
        if (i)
            s += ",";
        // Record 7 has id 55433, score 2.590000 (to_string writes six decimals), active true and
        // pos 7 and -7.5. The doubled backslash puts the six-character escape itself into the
        // text, so the parser has to decode it and the document stays pure ASCII.
        s += "{\"id\":" + std::to_string(i * 7919) + ",\"name\":\"record number " + std::to_string(i) +
             "\",\"score\":" + std::to_string(i * 0.37) + ",\"active\":" + (i % 3 ? "true" : "false") +
             ",\"tags\":[\"alpha\",\"beta\",\"caf\\u00e9\"],\"pos\":{\"x\":" + std::to_string(i % 640) +
             ",\"y\":-" + std::to_string(i % 480) + ".5},\"note\":null}";
    }
    return s + "]";
}

// One VM session with the document as a VM string and its parsed value, both kept alive for the
// benchmarks. Any failure during setup aborts the process, since no figure could be taken without
// them.
struct Env : qeltest::VmBlockSession {
    Env() {
        if (!started)
            std::abort();
        json = static_cast<JSONClass*>(core->toplevel->getBuiltinClass(kJSONClassId));
        text = makeDocument();
        // A table in a root: its entries count, so the reaper keeps them.
        held = new HeapAtomTable*[1]();
        // The cell is zeroed and registered as a root before the table is created, so the table is
        // reachable from the moment it is stored. Key 0 holds the source string and key 1 the
        // parsed value.
        root = new QzGC::GCRoot(gc, held, sizeof(HeapAtomTable*));
        held[0] = HeapAtomTable::create(gc, 2);
        held[0]->add(makeIntAtom(0), core->newStringLatin1(text.c_str(), int32_t(text.size()))->toAtom());
        Atom v = undefinedAtom;
        if (!core->guarded([&] { v = json->parseCore(source()); }))
            std::abort();
        held[0]->add(makeIntAtom(1), v);
    }
    String* source() const { return static_cast<String*>(atomPtr(held[0]->get(makeIntAtom(0)))); }
    Atom value() const { return held[0]->get(makeIntAtom(1)); }
    JSONClass* json;
    std::string text;
    HeapAtomTable** held;
    QzGC::GCRoot* root;
};

// Built on first use, shared by the benchmarks and deliberately left undeleted, so no VM teardown
// runs at exit.
Env& env() {
    static Env* e = new Env;
    return *e;
}

void BM_JsonParse(benchmark::State& state) {
    Env& e = env();
    for (auto _ : state) {
        Atom v = undefinedAtom;
        // The result is held only by a local, so earlier trees become garbage, and any collection
        // they cause during the loop counts in the time.
        e.core->guarded([&] { v = e.json->parseCore(e.source()); });
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.text.size()));
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);

void BM_JsonStringify(benchmark::State& state) {
    Env& e = env();
    size_t bytes = 0;
    for (auto _ : state) {
        String* out = nullptr;
        e.core->guarded([&] { out = e.json->stringifySpecializedToString(e.value(), nullptr, nullptr, e.core->emptyString()); });
        // The value is the same on each pass, so the last length stands for all of them. A failed
        // call leaves out null and gives 0.
        bytes = out ? size_t(out->length()) : 0;
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_JsonStringify)->Unit(benchmark::kMillisecond);

// python3's json on the same text: one run of the interpreter timing its
// own loops; its figures are reported as counters in MB/s.
void BM_Python3Json(benchmark::State& state) {
    Env& e = env();
    const char* path = "/tmp/qel_bench_json_document.json";
    {
        // The inner scope closes the stream, which flushes the whole text to disk before python3
        // opens it.
        std::ofstream f(path, std::ios::binary);
        f << e.text;
    }
    // The newlines are real ones inside the double-quoted shell argument, because a Python for
    // statement cannot follow a semicolon. The script uses single quotes only, as a double quote
    // would end the argument. For 2,000,000 characters, ten parses in 0.2 s print 100 MB/s.
    std::string cmd = std::string("python3 -c \"import json,time\ns=open('") + path +
                      "').read()\nn=10\nt=time.perf_counter()\nfor _ in range(n): v=json.loads(s)\n"
                      "p=time.perf_counter()-t\nt=time.perf_counter()\nfor _ in range(n): o=json.dumps(v,"
                      "ensure_ascii=False,separators=(',',':'))\nd=time.perf_counter()-t\n"
                      "print(len(s)*n/p/1e6, len(o.encode())*n/d/1e6)\" 2>/dev/null";
    double parseMBs = 0, dumpMBs = 0;
    for (auto _ : state) {
        FILE* p = popen(cmd.c_str(), "r");
        // Error output is discarded, so a missing interpreter shows up as fewer than two numbers
        // read.
        if (!p || std::fscanf(p, "%lf %lf", &parseMBs, &dumpMBs) != 2) {
            if (p)
                pclose(p);
            state.SkipWithError("python3 is not available");
            break;
        }
        pclose(p);
    }
    std::remove(path);
    state.counters["parse_MB/s"] = parseMBs;
    state.counters["dumps_MB/s"] = dumpMBs;
}
// The script repeats its own work ten times, so one iteration is enough. The benchmark's own time
// also includes the interpreter's start, which the two counters leave out.
BENCHMARK(BM_Python3Json)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
