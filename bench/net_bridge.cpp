// The script network classes as built (NetConnection, NetStream and
// SharedObject classes of their own over their own natives) beside the
// bridged form (each script object keeps a legacy object of the legacy
// network classes and works it by method index through AVM1BridgedObject,
// its arguments converted with the visited table), inside one player: a
// call on a null connection (a responder and three arguments), a
// connect/close of the null connection (two "netStatus" events), one
// "netStatus" dispatched to a listener, and the bytes an instance of each
// form keeps (collected heap and malloc heap, after a collection of both
// worlds) for a connection, a stream and a shared object.
//
// The bridged form's script objects here are plain dispatchers with one
// member: the bridged classes' script objects would hold at least that, so
// its figures are a lower bound of that form's cost.
#include "api/display/PlayerNatives.h"
#include "player/PlayerAvmCore.h"
#include "tests/api/display/bridge_harness.h"

#include "avm1/AVM1Bridge.h"
#include "avm1/AVM1BridgedObject.h"
#include "avm1/LegacyExtensions.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "net/rtmp/LegacyNetConnection.h"
#include "net/rtmp/LegacyNetStream.h"
#include "net/rtmp/LegacySharedObject.h"
#include "net/rtmp/ScriptRtmpService.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/AtomConversions.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using avm1::AVM1BridgedObject;
using avm1::ScriptAtom;
using skarvel::Atom;

// The legacy NetConnection's method indexes.
enum { kConnect = 0, kClose = 1, kCall = 2 };

// A player with the movie's classes, and a legacy runtime beside it.
struct World {
    // Brings the parts up in order of dependence: heap, collector, collector entry, player core,
    // the movie's classes, then the legacy runtime. A core that does not start or a class that is
    // not found leaves ok false, so a benchmark must test ok before it calls into the movie.
    World() {
        // The static initialiser makes the installs run once per process, although each benchmark
        // builds a World of its own.
        static bool installed = [] {
            coreplayer::installScriptRtmpService();
            coreplayer::installLegacyNetConnections();
            coreplayer::installLegacySharedObjects();
            coreplayer::installLegacyNetStreams();
            return true;
        }();
        (void)installed;
        QzGC::GCHeapConfig hc;
        hc.returnMemory = false;
        QzGC::GCHeap::init(hc);
        gc = new QzGC::GC(QzGC::GCHeap::getHeap(), QzGC::GCConfig());
        enter = new QzGC::GCScopedEnter(gc);
        settings.block = &coreplayer::playerBlockTables();
        // The core works with this host by pointer, so the host has to outlive it. It does,
        // because the destructor deletes the core before any member is destroyed.
        settings.host = &host;
        settings.consoleLine = [](const std::string& l) {
            // Console lines are dropped unless the environment variable is set, and any value will
            // do.
            if (getenv("BRIDGE_BENCH_CONSOLE")) std::fprintf(stderr, "%s\n", l.c_str());
        };
        // A benchmark runs its whole timed loop inside one guarded entry, so the script time limit
        // has to be much longer than that loop.
        settings.scriptTimeoutSeconds = 600;
        settings.swfVersion = 13;
        core = new coreplayer::PlayerAvmCore(gc, settings);
        ok = core->start();
        bridgeTest::MovieTags tags = bridgeTest::parseMovie(bridgeTest::readMovie("NetBridgeForms"));
        // The code blocks are loaded first, because the symbols bound next refer to classes by
        // name. The frame is then announced and the queued actions run before the movie's class is
        // looked up.
        for (auto& b : tags.blocks) core->loadAbcBlock(nullptr, b.bytes.data(), b.bytes.size(), b.flags, b.name.c_str());
        for (auto& [id, name] : tags.symbols) core->bindSymbolClass(nullptr, id, name.c_str());
        core->movieFrameReady(nullptr, 0);
        core->executeQueuedActions(1);
        rt = std::make_unique<avm1::ScriptRuntime>(8, 8);
        avm1::installAllNatives(*rt);
        // The lookup can raise a script error, so it runs guarded. ok stays true only if the start
        // succeeded, the guard returned normally and the class is not null.
        ok = ok && core->guarded([&] {
            forms = skarvel::AvmCore::atomToScriptObject(
                core->lookupDefinition(core->internStringUTF8("NetBridgeForms"), true));
        }) && forms;
    }
    ~World() {
        bridges.clear(); // they hold objects of both worlds: they go first
        // The legacy runtime goes while the core still exists, then the core, then the collector
        // entry before the collector it refers to. Destroying the heap comes last and lets the
        // next World initialise a new one.
        avm1::shutdownLegacyExtensions(*rt);
        rt.reset();
        delete core;
        delete enter;
        delete gc;
        QzGC::GCHeap::destroy();
    }
    // A static function of the movie's class (inside a guarded entry).
    Atom call(const char* name, std::vector<Atom> args = {}) {
        return core->callPublicMethod(forms, name, int32_t(args.size()), args.data());
    }
    Atom str(const char* s) { return core->newStringUTF8(s)->toAtom(); }
    // A running total kept by the movie. Benchmarks compare two readings, so events from their
    // setup do not matter.
    int heard() { return skarvel::atomToInt32(call("heardCount")); }

    // Makes a legacy connection behind the given script object and connects it with a single null
    // argument, the null connection. bridges owns the result. The returned reference stays valid
    // while the vector grows, since the vector moves only pointers, but ends when that entry is
    // removed.
    avm1::NetConnectionBridge& bridgedConnection(skarvel::ScriptObject* glue) {
        bridges.push_back(std::make_unique<avm1::NetConnectionBridge>(*rt, *core, glue));
        auto& b = static_cast<avm1::NetConnectionBridge&>(*bridges.back());
        b.createAVM1Object("NetConnection", AVM1BridgedObject::kNetConnectionClass, {});
        Atom none[1] = {skarvel::nullObjectAtom};
        b.invoke(kConnect, none);
        return b;
    }

    bridgeTest::VirtualHost host;
    coreplayer::PlayerAvmSettings settings;
    QzGC::GC* gc = nullptr;
    QzGC::GCScopedEnter* enter = nullptr;
    coreplayer::PlayerAvmCore* core = nullptr;
    std::unique_ptr<avm1::ScriptRuntime> rt;
    std::vector<std::unique_ptr<AVM1BridgedObject>> bridges;
    skarvel::ScriptObject* forms = nullptr;
    bool ok = false;
};

// Operations per benchmark iteration. Batching them makes the cost of one entry into the movie
// small beside the work, and the item counts are multiplied by it to give rates per single
// operation.
constexpr int kRounds = 1000;

// The round count is passed to the movie's function, so one entry from C++ covers 1000 calls and
// the repetition stays on the script side. The connection, responder and argument are made before
// the timing starts.
void BM_CallBuilt(benchmark::State& state) {
    World w;
    if (!w.ok) return state.SkipWithError("the movie did not load");
    // The timed loop sits inside the guard, so a script error leaves the loop at once and the
    // benchmark is reported as skipped instead of giving a rate.
    if (!w.core->guarded([&] {
        Atom nc = w.call("connection");
        Atom r = w.call("responder");
        Atom arg = w.call("argument");
        for (auto _ : state) w.call("calls", {nc, skarvel::makeIntAtom(kRounds), r, arg});
    }))
        return state.SkipWithError("a script error");
    state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(BM_CallBuilt)->Unit(benchmark::kMicrosecond);

// Unlike the built form, the repetition is a C++ loop here, and each round includes making and
// filling the argument array as well as the bridged call.
void BM_CallBridged(benchmark::State& state) {
    World w;
    if (!w.ok) return state.SkipWithError("the movie did not load");
    if (!w.core->guarded([&] {
        avm1::NetConnectionBridge& nc = w.bridgedConnection(skarvel::AvmCore::atomToScriptObject(w.call("glue")));
        // The benchmark runs once with deep copying on and once with it off, so the difference
        // between the two is the price of converting the arguments deeply.
        nc.deepCopyArguments = state.range(0) != 0;
        Atom r = w.call("responder");
        Atom arg = w.call("argument");
        Atom command = w.str("echo"), two = w.str("two");
        for (auto _ : state) {
            for (int i = 0; i < kRounds; i++) {
                // What the class's call would do: its arguments in one array
                // for the legacy method.
                skarvel::ScriptObject* a = skarvel::newArray(nc.toplevel(), 5);
                a->setUintProperty(0, command);
                a->setUintProperty(1, r);
                a->setUintProperty(2, skarvel::makeIntAtom(1));
                a->setUintProperty(3, two);
                a->setUintProperty(4, arg);
                benchmark::DoNotOptimize(nc.invokeWithArgsArray(kCall, a->toAtom()));
            }
        }
    }))
        return state.SkipWithError("a script error");
    state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(BM_CallBridged)->ArgName("deep")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ConnectCloseBuilt(benchmark::State& state) {
    World w;
    if (!w.ok) return state.SkipWithError("the movie did not load");
    int before = 0, after = 0;
    if (!w.core->guarded([&] {
        Atom nc = w.call("connection");
        // The connection is closed before the first reading, so an event from this close is not
        // counted and the cycles start from the closed state.
        w.call("close", {nc});
        before = w.heard();
        for (auto _ : state) w.call("statusCycles", {nc, skarvel::makeIntAtom(kRounds)});
        after = w.heard();
    }))
        return state.SkipWithError("a script error");
    // Each cycle must deliver two events, one for the connect and one for the close. Three
    // iterations have to raise the count by exactly 6000, otherwise the timing covers less or more
    // work than it claims.
    if (after - before != 2 * kRounds * int(state.iterations()))
        state.SkipWithError(("not every status was heard: " + std::to_string(after - before)).c_str());
    state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(BM_ConnectCloseBuilt)->Unit(benchmark::kMicrosecond);

void BM_ConnectCloseBridged(benchmark::State& state) {
    World w;
    if (!w.ok) return state.SkipWithError("the movie did not load");
    int before = 0, after = 0;
    if (!w.core->guarded([&] {
        avm1::NetConnectionBridge& nc = w.bridgedConnection(skarvel::AvmCore::atomToScriptObject(w.call("glue")));
        // bridgedConnection returns a connected object, so it is closed here first to give the
        // same starting state as the built form.
        nc.invoke(kClose, {});
        before = w.heard();
        // One null argument selects the null connection. The array is made once and reused, so
        // only the two calls by index are timed.
        Atom none[1] = {skarvel::nullObjectAtom};
        for (auto _ : state) {
            for (int i = 0; i < kRounds; i++) {
                nc.invoke(kConnect, none);
                nc.invoke(kClose, {});
            }
        }
        after = w.heard();
    }))
        return state.SkipWithError("a script error");
    if (after - before != 2 * kRounds * int(state.iterations())) state.SkipWithError("not every status was heard");
    state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(BM_ConnectCloseBridged)->Unit(benchmark::kMicrosecond);

// Measures event delivery without connecting or closing: the movie's function raises kRounds
// statuses on one connection, and the check below expects exactly one heard event for each.
void BM_NetStatusBuilt(benchmark::State& state) {
    World w;
    if (!w.ok) return state.SkipWithError("the movie did not load");
    int before = 0, after = 0;
    if (!w.core->guarded([&] {
        Atom nc = w.call("connection");
        before = w.heard();
        for (auto _ : state) w.call("statuses", {nc, skarvel::makeIntAtom(kRounds)});
        after = w.heard();
    }))
        return state.SkipWithError("a script error");
    if (after - before != kRounds * int(state.iterations())) state.SkipWithError("not every status was heard");
    state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(BM_NetStatusBuilt)->Unit(benchmark::kMicrosecond);

void BM_NetStatusBridged(benchmark::State& state) {
    World w;
    if (!w.ok) return state.SkipWithError("the movie did not load");
    int before = 0, after = 0;
    if (!w.core->guarded([&] {
        avm1::NetConnectionBridge& nc = w.bridgedConnection(skarvel::AvmCore::atomToScriptObject(w.call("glue")));
        before = w.heard();
        // The bridge is told directly to dispatch the status, so no legacy method runs. The figure
        // covers building the event and delivering it to the script listener.
        for (auto _ : state)
            for (int i = 0; i < kRounds; i++)
                nc.dispatchNetStatus("NetConnection.Connect.Success", "status", nullptr, nullptr, nullptr);
        after = w.heard();
    }))
        return state.SkipWithError("a script error");
    if (after - before != kRounds * int(state.iterations())) state.SkipWithError("not every status was heard");
    state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(BM_NetStatusBridged)->Unit(benchmark::kMicrosecond);

// Bytes held by both heaps, after a collection of each.
size_t heldBytes(World& w) {
    // Both collections come before the reading, so garbage left by earlier steps is not counted as
    // held. Some callers ignore the result and use only this effect.
    w.gc->Collect();
    w.rt->collect();
    struct mallinfo2 m = mallinfo2();
    // Adds the collected heap, the malloc blocks in use and the large blocks that malloc maps
    // separately. Without hblkhd a big allocation would be missed.
    return w.gc->getBytesInUse() + m.uordblks + m.hblkhd;
}

// Makes 1000 instances of each kind in both forms and divides the growth of the two heaps by 1000,
// so 512000 more bytes read as 512 per instance. Nothing here depends on the time measured.
void BM_BytesPerInstance(benchmark::State& state) {
    constexpr int n = 1000;
    const char* uri = "rtmp://127.0.0.1/app";
    double built[3] = {0, 0, 0}, bridged[3] = {0, 0, 0};
    for (auto _ : state) {
        World w;
        if (!w.ok) return state.SkipWithError("the movie did not load");
        if (!w.core->guarded([&] {
            // Built: the classes of their own.
            Atom nc = w.call("connection");
            // Kinds 0, 1 and 2 are connections, streams and shared objects, the order of names
            // below. The connection the streams use is made before the loop and is not charged to
            // them.
            for (int kind = 0; kind < 3; kind++) {
                const size_t before = heldBytes(w);
                if (kind == 0) w.call("makeConnections", {skarvel::makeIntAtom(n)});
                if (kind == 1) w.call("makeStreams", {nc, skarvel::makeIntAtom(n)});
                if (kind == 2) w.call("makeSharedObjects", {skarvel::makeIntAtom(n), w.str(uri)});
                // The sizes are converted to double before subtracting, because an unsigned
                // difference would wrap if the heaps had shrunk.
                built[kind] = (double(heldBytes(w)) - double(before)) / n;
                // The movie is told to release its instances and both worlds are collected, so the
                // next kind starts from a baseline without them.
                w.call("release");
                heldBytes(w);
            }
            // Bridged: a script object, its legacy object and the bridge.
            avm1::NetConnectionBridge& base = w.bridgedConnection(skarvel::AvmCore::atomToScriptObject(w.call("glue")));
            for (int kind = 0; kind < 3; kind++) {
                // The bridges from here on belong to this kind. The shared base connection lies
                // below the mark and so survives the removal at the end of the pass.
                const size_t mark = w.bridges.size();
                const size_t before = heldBytes(w);
                // The script objects are made after the baseline was read, so their bytes are part
                // of the bridged figure.
                skarvel::ScriptObject* glues = skarvel::AvmCore::atomToScriptObject(w.call("makeGlues", {skarvel::makeIntAtom(n)}));
                for (int i = 0; i < n; i++) {
                    skarvel::ScriptObject* glue =
                        skarvel::AvmCore::atomToScriptObject(glues->getUintProperty(uint32_t(i)));
                    if (kind == 0) {
                        w.bridgedConnection(glue);
                    } else if (kind == 1) {
                        w.bridges.push_back(std::make_unique<avm1::ClientBridge>(*w.rt, *w.core, glue));
                        // The stream is given its connection as the script object, not as the
                        // legacy object, so the bridge has to convert it.
                        Atom args[1] = {base.glue()->toAtom()};
                        w.bridges.back()->createAVM1Object("NetStream", AVM1BridgedObject::kNetStreamClass, args);
                    } else {
                        const ScriptAtom ctor = w.rt->getMember(w.rt->global, "SharedObject");
                        // A name of its own, room0 to room999, gives each instance a separate
                        // shared object, since getRemote hands back the existing one for a
                        // repeated name and address.
                        const std::string name = "room" + std::to_string(i);
                        const ScriptAtom getArgs[2] = {w.rt->string(std::string_view(name)),
                                                       w.rt->string(std::string_view(uri))};
                        const ScriptAtom legacy = w.rt->callMethod(ctor, w.rt->intern("getRemote"), getArgs);
                        // Shared objects come from the static getRemote function and not from a
                        // constructor, so the bridge is attached to the finished object instead of
                        // creating one.
                        w.bridges.push_back(std::make_unique<avm1::ClientBridge>(*w.rt, *w.core, glue));
                        if (legacy.isObject())
                            w.bridges.back()->attach(legacy.object(), AVM1BridgedObject::kSharedObjectClass);
                    }
                    // Catches a result that was not an object as well as a failed creation.
                    // Otherwise the average would include bridges with nothing behind them.
                    if (!w.bridges.back()->avm1Object()) state.SkipWithError(("a legacy object was not made: " + std::to_string(kind)).c_str());
                }
                bridged[kind] = (double(heldBytes(w)) - double(before)) / n;
                // Destroying this kind's bridges drops their hold on both worlds. This has to come
                // before the release and the collection, or the objects would still count in the
                // next baseline.
                w.bridges.resize(mark);
                w.call("release");
                heldBytes(w);
            }
        }))
            return state.SkipWithError("a script error");
    }
    const char* names[3] = {"connection", "stream", "shared_object"};
    for (int k = 0; k < 3; k++) {
        state.counters[std::string("built_") + names[k]] = built[k];
        state.counters[std::string("bridged_") + names[k]] = bridged[k];
    }
}
// A single iteration is enough, since each pass starts a new World and overwrites the byte figures
// instead of averaging them.
BENCHMARK(BM_BytesPerInstance)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
