// The interpreter's cost of the debugger hooks: the same compiled loop (a
// function of typed locals, 200000 iterations) run by a core without a
// debugger and by one with a debugger attached that never stops. Without a
// debugger the hooks must cost nothing measurable. The same loop also runs
// with the telemetry sampler taking its samples every millisecond.
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetrySampler.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "tools/qelc/Compiler.h"
#include "vm/AvmCore.h"
#include "vm/CodeContext.h"
#include "vm/Debugger.h"
#include "vm/Domain.h"
#include "vm/Exception.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptBuffer.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"
#include "vm/VmNatives.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace skarvel;

namespace {

const char* kProgram = "function loop(n:int):int {\n"
                       "    var s:int = 0;\n"
                       "    for (var i:int = 0; i < n; i++)\n"
                       "        s = s + (i & 7);\n"
                       "    return s;\n"
                       "}\n"
                       "loop(200000);\n";

class QuietDebugger final : public Debugger {
public:
    explicit QuietDebugger(AvmCore* core) : Debugger(core) {}
    void enterDebugger() override {}
    int32_t exceptionThrown(Exception*, bool) override { return 0; }
    bool stopRequested() override { return false; }
};

class BenchCore final : public AvmCore {
public:
    explicit BenchCore(QzGC::GC* gc) : AvmCore(gc, 0) {}
    Toplevel* createToplevel(AbcEnv* abcEnv) override { return new (gc) Toplevel(abcEnv); }
    int32_t defaultApiVersion() override { return apiValue(kApiCount - 1, apiSeries); }
    void handleInterrupt(Toplevel*, int32_t) override {}
    [[noreturn]] void handleStackOverflow(Toplevel*) override { std::abort(); }
    Debugger* createDebugger(int32_t option) override {
        return option ? new (gc, QzGC::GC::kExact | QzGC::GC::kContainsPointers) QuietDebugger(this) : nullptr;
    }
};

class Creator final : public CodeContextCreator {
public:
    CodeContext* create(DomainEnv* domainEnv, const CompatibilityFlags* flags) override {
        return new (QzGC::GC::GetGC(domainEnv)) CodeContext(domainEnv, flags);
    }
};

std::vector<uint8_t> compiled() {
    qelc::Compiler compiler;
    compiler.addImport("builtin.abc", std::vector<uint8_t>(vm_abcData, vm_abcData + vm_abcLength));
    compiler.addSource("loop.as", kProgram);
    if (!compiler.compile()) {
        std::fprintf(stderr, "%s", compiler.diagnostics().formatAll().c_str());
        std::abort();
    }
    return compiler.bytes();
}

template <class F>
void guarded(AvmCore* core, F&& work) {
    ExceptionFrame ef;
    ef.beginTry(core);
    ef.catchAction = ExceptionFrame::kCatchActionReport;
    try {
        work();
        ef.endTry();
    } catch (const ScriptUnwind&) {
        ef.beginCatch();
        std::fprintf(stderr, "the benchmark program threw\n");
        std::abort();
    }
}

// The session the sampler writes into, over a transport that drops the bytes.
struct DroppingTransport final : qeldiag::TelemetryTransport {
    void setListener(qeldiag::TelemetryTransportListener*) override {}
    int connect() override { return 1; }
    int close() override { return 0; }
    bool isConnected() const override { return true; }
    void send(const uint8_t*, size_t) override {}
    void flush() override {}
    uint32_t memoryUsed() const override { return 0; }
    uint64_t takeSendTime() override { return 0; }
    void service() override {}
};

void runLoop(benchmark::State& state, int32_t debuggerOption, bool sampler = false) {
    static bool heap = [] {
        QzGC::GCHeap::init();
        return true;
    }();
    (void)heap;
    static const std::vector<uint8_t> abc = compiled();
    QzGC::GC gc(QzGC::GCHeap::getHeap(), QzGC::GCConfig());
    QzGC::GCScopedEnter enter(&gc);
    auto* core = new BenchCore(&gc);
    Toplevel* toplevel = nullptr;
    CodeContext* cc = nullptr;
    guarded(core, [&] {
        core->initBuiltinPool(debuggerOption);
        Creator creator;
        toplevel = core->initToplevel(creator);
        cc = new (&gc) CodeContext(toplevel->domainEnv(), core->defaultCompatibility);
    });
    DroppingTransport transport;
    qeldiag::Telemetry session(&transport);
    std::unique_ptr<qeldiag::TelemetrySampler> telemetrySampler;
    if (sampler) {
        session.start();
        telemetrySampler = std::make_unique<qeldiag::TelemetrySampler>(core, &session);
    }
    for (auto _ : state) {
        if (telemetrySampler) telemetrySampler->flush();
        guarded(core, [&] {
            ScriptBuffer* code = ScriptBuffer::createCopy(&gc, abc.data(), uint32_t(abc.size()));
            ScriptEnv* env = core->handleActionBlock(code, toplevel, nullptr, cc, core->defaultApiVersion());
            Atom argv[1] = {env->initGlobal()->toAtom()};
            env->coerceEnter(0, argv);
        });
    }
    state.SetItemsProcessed(state.iterations() * 200000);
    if (telemetrySampler) telemetrySampler->stop(true);
    telemetrySampler.reset();
    delete core;
}

void BM_InterpLoopNoDebugger(benchmark::State& state) { runLoop(state, 0); }
void BM_InterpLoopDebuggerAttached(benchmark::State& state) { runLoop(state, 1); }

BENCHMARK(BM_InterpLoopNoDebugger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpLoopDebuggerAttached)->Unit(benchmark::kMillisecond);
void BM_InterpLoopTelemetrySampler(benchmark::State& state) { runLoop(state, 0, true); }
BENCHMARK(BM_InterpLoopTelemetrySampler)->Unit(benchmark::kMillisecond);

} // namespace
