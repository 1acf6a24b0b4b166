// The interpreter's cost of the debugger hooks: the same compiled loop (a
// function of typed locals, 200000 iterations) run by a core without a
// debugger and by one with a debugger attached that never stops. Without a
// debugger the hooks must cost nothing measurable. The same loop also runs
// with the telemetry sampler taking its samples every millisecond, and,
// compiled with debug information, without a debugger and with the player's
// script debugger connected to a remote debugger on loopback that sets no
// breakpoint.
#include "diagnostics/debugger/PlayerDebugger.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetrySampler.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "player/CorePlayer.h"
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
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace skarvel;

namespace {

// The sum cannot overflow an int: i & 7 adds 28 per eight passes, so 200000 passes give 25000 * 28
// = 700000. The count is repeated in runLoop's SetItemsProcessed and has to change with it.
const char* kProgram = "function loop(n:int):int {\n"
                       "    var s:int = 0;\n"
                       "    for (var i:int = 0; i < n; i++)\n"
                       "        s = s + (i & 7);\n"
                       "    return s;\n"
                       "}\n"
                       "loop(200000);\n";

// Gives the core a debugger object to call, while each override does nothing or answers no, so
// what is measured is the hooks and not a debugger's work.
class QuietDebugger final : public Debugger {
public:
    explicit QuietDebugger(AvmCore* core) : Debugger(core) {}
    void enterDebugger() override {}
    int32_t exceptionThrown(Exception*, bool) override { return 0; }
    bool stopRequested() override { return false; }
};

// The front of a connected remote debugger (option 2).
qeldiag::PlayerDebugger* remoteFront = nullptr;

class BenchCore final : public AvmCore {
public:
    explicit BenchCore(QzGC::GC* gc) : AvmCore(gc, 0) {}
    Toplevel* createToplevel(AbcEnv* abcEnv) override { return new (gc) Toplevel(abcEnv); }
    int32_t defaultApiVersion() override { return apiValue(kApiCount - 1, apiSeries); }
    void handleInterrupt(Toplevel*, int32_t) override {}
    [[noreturn]] void handleStackOverflow(Toplevel*) override { std::abort(); }
    // Option 0 gives no debugger and 1 the quiet one. Option 2 needs remoteFront to be set
    // already, which is why runLoop connects the front before it creates the core; with a null
    // front it falls through to the quiet debugger.
    Debugger* createDebugger(int32_t option) override {
        if (option == 2 && remoteFront)
            return remoteFront->createScriptDebugger(this);
        return option ? new (gc, QzGC::GC::kExact | QzGC::GC::kContainsPointers) QuietDebugger(this) : nullptr;
    }
};

class Creator final : public CodeContextCreator {
public:
    CodeContext* create(DomainEnv* domainEnv, const CompatibilityFlags* flags) override {
        return new (QzGC::GC::GetGC(domainEnv)) CodeContext(domainEnv, flags);
    }
};

// Compiles kProgram against the built-in block. A compile error prints the diagnostics and aborts,
// so callers always get a usable block.
std::vector<uint8_t> compiled(bool debugInfo = false) {
    qelc::Compiler compiler;
    compiler.setDebugInfo(debugInfo);
    compiler.addImport("builtin.abc", std::vector<uint8_t>(vm_abcData, vm_abcData + vm_abcLength));
    compiler.addSource("loop.as", kProgram);
    if (!compiler.compile()) {
        std::fprintf(stderr, "%s", compiler.diagnostics().formatAll().c_str());
        std::abort();
    }
    return compiler.bytes();
}

// Runs work() inside a VM exception frame. endTry() is reached only when work() returns normally;
// a script exception arrives as ScriptUnwind and ends the process, so a failed script can never be
// reported as a timing.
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
    // Constantly true, in line with connect() returning 1, so a caller that asks first still goes
    // through the work of sending.
    bool isConnected() const override { return true; }
    void send(const uint8_t*, size_t) override {}
    void flush() override {}
    uint32_t memoryUsed() const override { return 0; }
    uint64_t takeSendTime() override { return 0; }
    void service() override {}
};

// A remote debugger that sets no breakpoint: it continues every halt (the
// one for the newly loaded script), acknowledges frames and drops the rest.
struct DroppingDebugger {
    int listener = -1, port = 0;
    std::thread reader;
    // Binding to port 0 lets the system choose a free port, which getsockname() then reads back.
    // The socket is listening before the thread starts, so a client may connect before accept()
    // has been reached.
    DroppingDebugger() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::abort();
        port = ntohs(a.sin_port);
        reader = std::thread([this] {
            int fd = ::accept(listener, nullptr, nullptr);
            std::vector<uint8_t> in;
            uint8_t buf[4096];
            ssize_t n;
            while (fd >= 0 && (n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
                in.insert(in.end(), buf, buf + n);
                // One recv() may deliver part of a record or several, so bytes collect in `in`
                // until a record is whole. The header is 8 bytes, and its little-endian length
                // does not count the header: a length of 5 means waiting for 13 bytes.
                while (in.size() >= 8) {
                    uint32_t length = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
                    if (in.size() < 8 + size_t(length))
                        break;
                    uint32_t reply = in[4] == 16 ? 15 : in[4] == 25 ? 23 : 0; // BreakAt: Continue; AwaitingAck: Ack
                    if (reply) {
                        // A reply is a bare header with length 0 and the type in byte 4.
                        // MSG_NOSIGNAL keeps a send on a closed connection from raising SIGPIPE,
                        // which would by default end the whole process.
                        const uint8_t record[8] = {0, 0, 0, 0, uint8_t(reply), 0, 0, 0};
                        ::send(fd, record, 8, MSG_NOSIGNAL);
                    }
                    in.erase(in.begin(), in.begin() + 8 + length);
                }
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    // join() returns only once the other side has closed the connection, so runLoop must
    // disconnect the front before the peer is destroyed. The listener is closed after the join
    // because the thread uses it in accept().
    ~DroppingDebugger() {
        reader.join();
        ::close(listener);
    }
};

void runLoop(benchmark::State& state, int32_t debuggerOption, bool sampler = false, bool debugInfo = false) {
    static bool heap = [] {
        QzGC::GCHeap::init();
        return true;
    }();
    (void)heap;
    // Both variants are compiled once per process, before any timing, and reused by later calls.
    static const std::vector<uint8_t> plain = compiled();
    static const std::vector<uint8_t> withLines = compiled(true);
    const std::vector<uint8_t>& abc = debugInfo ? withLines : plain;
    // Declared ahead of the other per-run objects, so it is destroyed after them.
    QzGC::GC gc(QzGC::GCHeap::getHeap(), QzGC::GCConfig());
    QzGC::GCScopedEnter enter(&gc);
    std::unique_ptr<DroppingDebugger> peer;
    std::unique_ptr<coreplayer::CorePlayer> player;
    coreplayer::DebuggerAgentRef front;
    if (debuggerOption == 2) {
        peer = std::make_unique<DroppingDebugger>();
        coreplayer::PlayerSettings ps;
        ps.gc = &gc;
        front = new qeldiag::PlayerDebugger(qeldiag::DebuggerLaunch{});
        ps.debuggerAgent = front.get();
        player = std::make_unique<coreplayer::CorePlayer>(ps);
        remoteFront = static_cast<qeldiag::PlayerDebugger*>(front.get());
        remoteFront->setPassword("bench");
        remoteFront->connectTo("127.0.0.1", peer->port);
        if (!remoteFront->isConnected())
            std::abort();
    }
    auto* core = new BenchCore(&gc);
    Toplevel* toplevel = nullptr;
    CodeContext* cc = nullptr;
    // The results go to variables outside the lambda because the timed loop uses them in guarded
    // sections of its own.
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
            // The block is loaded afresh in each iteration, so the time covers loading and running
            // the script as well as its loop.
            ScriptBuffer* code = ScriptBuffer::createCopy(&gc, abc.data(), uint32_t(abc.size()));
            ScriptEnv* env = core->handleActionBlock(code, toplevel, nullptr, cc, core->defaultApiVersion());
            // The argument count passed below is 0, yet argv has one entry: slot 0 holds the
            // receiver, here the script's global object.
            Atom argv[1] = {env->initGlobal()->toAtom()};
            env->coerceEnter(0, argv);
        });
    }
    // One item is one pass of the script's loop, so ten iterations count as 2000000 items.
    state.SetItemsProcessed(state.iterations() * 200000);
    // The sampler was given both the core and the session, so it is stopped and destroyed while
    // both still exist.
    if (telemetrySampler) telemetrySampler->stop(true);
    telemetrySampler.reset();
    delete core;
    if (remoteFront) {
        // Disconnecting ends the peer's recv() loop, which its destructor waits for. Clearing the
        // pointer keeps a later run from reaching a front that is gone.
        remoteFront->disconnect(false);
        remoteFront = nullptr;
    }
    player.reset();
    front = coreplayer::DebuggerAgentRef();
}

void BM_InterpLoopNoDebugger(benchmark::State& state) { runLoop(state, 0); }
void BM_InterpLoopDebuggerAttached(benchmark::State& state) { runLoop(state, 1); }

BENCHMARK(BM_InterpLoopNoDebugger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpLoopDebuggerAttached)->Unit(benchmark::kMillisecond);
void BM_InterpLoopTelemetrySampler(benchmark::State& state) { runLoop(state, 0, true); }
BENCHMARK(BM_InterpLoopTelemetrySampler)->Unit(benchmark::kMillisecond);

} // namespace
// Both benchmarks from here on run the block with debug information, so the difference between
// them comes from the connected debugger and not from the extra information in the code.
void BM_InterpLoopDebugInfoNoDebugger(benchmark::State& state) { runLoop(state, 0, false, true); }
void BM_InterpLoopDebugInfoRemoteDebugger(benchmark::State& state) { runLoop(state, 2, false, true); }
BENCHMARK(BM_InterpLoopDebugInfoNoDebugger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpLoopDebugInfoRemoteDebugger)->Unit(benchmark::kMillisecond);
