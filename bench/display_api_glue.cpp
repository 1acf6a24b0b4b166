// The display glue's overhead: addChild/removeChild and property writes and
// reads from script on display objects, against the same operations on plain
// script objects of the movie (per operation: one add plus one remove, or
// two writes plus two reads).
#include "api/display/PlayerNatives.h"
#include "player/PlayerAvmCore.h"
#include "tests/api/display/bridge_harness.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"

#include <benchmark/benchmark.h>

namespace {

// A complete running movie for one benchmark call: the constructor brings up heap, collector and
// core, loads GlueBench and runs its first frame, after which the document object can be asked
// for. run() builds one outside its timed loop, so none of this is in the figures.
struct GlueMovie {
    GlueMovie() {
        QzGC::GCHeapConfig hc;
        hc.returnMemory = false;
        QzGC::GCHeap::init(hc);
        gc = new QzGC::GC(QzGC::GCHeap::getHeap(), QzGC::GCConfig());
        enter = new QzGC::GCScopedEnter(gc);
        coreplayer::PlayerAvmSettings s;
        s.block = &coreplayer::playerBlockTables();
        s.host = &host;
        s.consoleLine = [](const std::string&) {};
        s.scriptTimeoutSeconds = 0;
        core = new coreplayer::PlayerAvmCore(gc, s);
        core->start();
        bridgeTest::MovieTags tags = bridgeTest::parseMovie(bridgeTest::readMovie("GlueBench"));
        for (auto& b : tags.blocks)
            core->loadAbcBlock(nullptr, b.bytes.data(), b.bytes.size(), b.flags, b.name.c_str());
        for (auto& [id, name] : tags.symbols)
            core->bindSymbolClass(nullptr, id, name.c_str());
        core->movieFrameReady(nullptr, 0);
        core->executeQueuedActions(1);
    }
    ~GlueMovie() {
        // The reverse of the order of creation: the core needs its collector, and the collector
        // its heap. host is a member, so it is destroyed after this body and outlives the core
        // that points to it.
        delete core;
        delete enter;
        delete gc;
        QzGC::GCHeap::destroy();
    }
    bridgeTest::VirtualHost host;
    QzGC::GC* gc = nullptr;
    QzGC::GCScopedEnter* enter = nullptr;
    coreplayer::PlayerAvmCore* core = nullptr;
};

// Calls one method of the document class by name and passes it the round count. The repeats happen
// in script, so the cost of a single call from C++ is spread over 1000 operations.
void run(benchmark::State& state, const char* method) {
    GlueMovie m;
    skarvel::ScriptObject* doc = m.core->documentObject();
    if (!doc) {
        state.SkipWithError("no document object");
        return;
    }
    const int32_t rounds = 1000;
    for (auto _ : state) {
        m.core->guarded([&] {
            skarvel::Atom argv[1] = {m.core->intToAtom(rounds)};
            benchmark::DoNotOptimize(m.core->callPublicMethod(doc, method, 1, argv));
        });
    }
    // One item is one round of the script method, so the time per item compares directly between
    // the cases.
    state.SetItemsProcessed(state.iterations() * rounds);
}

// The cases come in pairs, one on display objects and one on plain objects. The gap within a pair
// is the cost of the glue; a figure on its own also holds the script's loop and calls.
void BM_DisplayAddRemoveChild(benchmark::State& state) { run(state, "addRemove"); }
void BM_PlainAddRemoveChild(benchmark::State& state) { run(state, "plainAddRemove"); }
void BM_DisplayPropertyWriteRead(benchmark::State& state) { run(state, "properties"); }
void BM_PlainPropertyWriteRead(benchmark::State& state) { run(state, "plainProperties"); }

BENCHMARK(BM_DisplayAddRemoveChild);
BENCHMARK(BM_PlainAddRemoveChild);
BENCHMARK(BM_DisplayPropertyWriteRead);
BENCHMARK(BM_PlainPropertyWriteRead);

} // namespace
