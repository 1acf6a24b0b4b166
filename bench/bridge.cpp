// The script bridge: start-up to a constructed document class of an empty
// movie with both built-in blocks, and one event through a five-level tree
// with ten listeners.
#include "api/display/PlayerNatives.h"
#include "player/PlayerAvmCore.h"
#include "tests/api/display/bridge_harness.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"

#include <benchmark/benchmark.h>

namespace {

using bridgeTest::MovieTags;
using bridgeTest::VirtualHost;

// The order matters: the blocks bring in the classes, the symbols are then bound to classes by
// name, and only then is frame 0 announced and the queued work run. Callers ask for
// documentObject() after this returns.
void handOver(coreplayer::PlayerAvmCore* core, const MovieTags& tags) {
    for (auto& b : tags.blocks)
        core->loadAbcBlock(nullptr, b.bytes.data(), b.bytes.size(), b.flags, b.name.c_str());
    for (auto& [id, name] : tags.symbols)
        core->bindSymbolClass(nullptr, id, name.c_str());
    core->movieFrameReady(nullptr, 0);
    core->executeQueuedActions(1);
}

// The settings hold a bare pointer to the host, so the host has to outlive the core. Console lines
// are dropped unless BRIDGE_BENCH_CONSOLE is set in the environment.
coreplayer::PlayerAvmSettings quietSettings(VirtualHost* host) {
    coreplayer::PlayerAvmSettings s;
    s.block = &coreplayer::playerBlockTables();
    s.host = host;
    s.consoleLine = [](const std::string& l) { if (getenv("BRIDGE_BENCH_CONSOLE")) std::fprintf(stderr, "%s\n", l.c_str()); };
    return s;
}

void BM_StartToDocumentClass(benchmark::State& state) {
    // Read and parsed once, outside the loop, so file access stays out of the start-up time.
    MovieTags tags = bridgeTest::parseMovie(bridgeTest::readMovie("Empty"));
    for (auto _ : state) {
        // Heap, collector and core are made and torn down within each iteration, so no run profits
        // from the one before. The teardown is timed as well.
        QzGC::GCHeapConfig hc;
        hc.returnMemory = false;
        QzGC::GCHeap::init(hc);
        {
            QzGC::GC gc(QzGC::GCHeap::getHeap(), QzGC::GCConfig());
            QzGC::GCScopedEnter enter(&gc);
            VirtualHost host;
            auto* core = new coreplayer::PlayerAvmCore(&gc, quietSettings(&host));
            if (!core->start())
                state.SkipWithError("the blocks did not load");
            handOver(core, tags);
            if (!core->documentObject())
                state.SkipWithError("no document object");
            // The core goes first, while its collector and host still exist. The end of the block
            // then destroys host, enter and gc in that order, and only afterwards may the heap be
            // destroyed.
            delete core;
        }
        QzGC::GCHeap::destroy();
    }
}
BENCHMARK(BM_StartToDocumentClass)->Unit(benchmark::kMillisecond);

void BM_DispatchThroughFiveLevels(benchmark::State& state) {
    QzGC::GCHeapConfig hc;
    hc.returnMemory = false;
    QzGC::GCHeap::init(hc);
    {
        QzGC::GC gc(QzGC::GCHeap::getHeap(), QzGC::GCConfig());
        QzGC::GCScopedEnter enter(&gc);
        VirtualHost host;
        auto* core = new coreplayer::PlayerAvmCore(&gc, quietSettings(&host));
        core->start();
        handOver(core, bridgeTest::parseMovie(bridgeTest::readMovie("DispatchTree")));
        skarvel::ScriptObject* doc = core->documentObject();
        // An error set before the loop keeps the loop from running, so a null doc is never called.
        if (!doc)
            state.SkipWithError("no document object");
        int32_t heard = 0;
        // With 1 round each dispatch pays for its own guarded entry; with 100 that cost is spread
        // over a hundred. Items count dispatches, so the two rates show what the entry costs.
        int32_t rounds = int32_t(state.range(0));
        for (auto _ : state) {
            core->guarded([&] {
                for (int32_t i = 0; i < rounds; i++)
                    heard = skarvel::atomToInt32(core->callPublicMethod(doc, "dispatchOnce", 0, nullptr));
            });
        }
        state.SetItemsProcessed(state.iterations() * rounds);
        // dispatchOnce returns a count, and ten listeners should give 10. Only the last round's
        // value is kept, so the check costs the timed loop nothing.
        if (heard != 10)
            state.SkipWithError("the listeners did not all hear it");
        delete core;
    }
    QzGC::GCHeap::destroy();
}
// One guarded entry per round of dispatches, as one frame's listeners run.
BENCHMARK(BM_DispatchThroughFiveLevels)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
