// The telemetry stream: records encoded per second into the session's
// buffer, and the frame cycle of bench_player_frame's empty movie with no
// session against one connected to a draining profiler on loopback (the
// player's default metrics: spans, frame metrics, memory every tick).
#include "diagnostics/telemetry/PlayerTelemetry.h"
#include "diagnostics/telemetry/SocketTransport.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "player/CorePlayer.h"

#include "gc/GCHeap.h"
#include "tests/support/SwfWriter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qeldiag;

namespace {

struct NullTransport : TelemetryTransport {
    size_t bytes = 0;
    void setListener(TelemetryTransportListener*) override {}
    int connect() override { return 1; }
    int close() override { return 0; }
    bool isConnected() const override { return true; }
    void send(const uint8_t*, size_t n) override { bytes += n; }
    void flush() override {}
    uint32_t memoryUsed() const override { return 0; }
    uint64_t takeSendTime() override { return 0; }
    void service() override {}
};

void BM_EncodeRecords(benchmark::State& state) {
    NullTransport t;
    Telemetry s(&t);
    s.start();
    static const char* const names[] = {".player.cpu", ".mem.total", ".swf.frame", ".rend.display"};
    int i = 0;
    for (auto _ : state) {
        s.writeInt(names[i & 3], i);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes/record"] = double(t.bytes) / double(state.iterations());
}
BENCHMARK(BM_EncodeRecords);

void BM_EncodeSpans(benchmark::State& state) {
    NullTransport t;
    Telemetry s(&t);
    s.start();
    s.spanThreshold = 0;
    for (auto _ : state)
        s.writeSpan(".tlm.doplay", s.elapsedMicroseconds(), false, false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeSpans);

// Each frame's command reading while the profiler has left a value cut
// off: an array announced with more elements than the 480,000 sent (about
// 1 MB held). Nothing new came, so nothing is decoded again.
void BM_HeldCutOffCommand(benchmark::State& state) {
    NullTransport t;
    Telemetry s(&t);
    s.start();
    std::vector<uint8_t> bytes = {0x09, 0xBA, 0xCC, 0x15, 0x01}; // U29 960,021: 480,010 dense elements
    for (int i = 0; i < 480000; i++) {
        bytes.push_back(0x04);
        bytes.push_back(0x01);
    }
    static_cast<TelemetryTransportListener&>(s).onData(bytes.data(), bytes.size());
    for (auto _ : state)
        s.processCommands();
}
BENCHMARK(BM_HeldCutOffCommand);

// A profiler that accepts one connection and reads until it closes.
struct DrainingProfiler {
    int server = -1;
    int port = 0;
    std::thread thread;
    DrainingProfiler() {
        server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(server, 1);
        socklen_t len = sizeof a;
        ::getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        thread = std::thread([this] {
            const int c = ::accept(server, nullptr, nullptr);
            if (c < 0) return;
            char buf[65536];
            while (::recv(c, buf, sizeof buf, 0) > 0) {}
            ::close(c);
        });
    }
    ~DrainingProfiler() {
        ::shutdown(server, SHUT_RDWR);
        ::close(server);
        if (thread.joinable()) thread.join();
    }
};

std::string emptyMovie(int frames) {
    qeltest::SwfMovie m(10, 11000, 8000, 60 << 8);
    for (int i = 0; i < frames; i++) m.showFrame();
    std::vector<uint8_t> bytes = m.build();
    std::string path = "/tmp/qel-bench-telemetry-" + std::to_string(getpid()) + ".swf";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// Argument 0: no telemetry; 1: a connected session with the player's
// reporter; 2: the session alone (what the reporter adds is 1 less 2).
void BM_FrameCycleTelemetry(benchmark::State& state) {
    QzGC::GCHeapConfig c;
    c.initialSize = 64;
    c.heapLimit = QzGC::GCHeapConfig::kNoLimit;
    QzGC::GCHeap::init(c);
    {
        coreplayer::VirtualClock clock;
        coreplayer::PlayerSettings s;
        s.clock = &clock;
        std::unique_ptr<DrainingProfiler> profiler;
        std::unique_ptr<SocketTransport> transport;
        std::unique_ptr<Telemetry> session;
        if (state.range(0) >= 1) {
            profiler = std::make_unique<DrainingProfiler>();
            transport = std::make_unique<SocketTransport>("127.0.0.1", profiler->port);
            session = std::make_unique<Telemetry>(transport.get());
            session->start();
            s.telemetry = session.get();
        }
        std::string path = emptyMovie(16000);
        {
            coreplayer::CorePlayer player(s);
            std::unique_ptr<PlayerTelemetry> reporter;
            if (session && state.range(0) == 1) reporter = std::make_unique<PlayerTelemetry>(&player, session.get(), TelemetrySettings(), false, 0);
            if (!player.loadRootMovie(path).ok) {
                state.SkipWithError("cannot load the movie");
            } else {
                // Connected before the timing starts (the connect runs on its own thread).
                for (int i = 0; session && i < 2000 && !transport->isConnected(); ++i) {
                    transport->service();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                int k = 0;
                for (auto _ : state) {
                    clock.setMs(++k * (1000.0 / 60));
                    player.doPlay(1, true); // as the host ticks it
                }
                if (session && !transport->isConnected())
                    state.SkipWithError("the session never connected");
            }
        }
        std::remove(path.c_str());
        session.reset();
        transport.reset();
    }
    QzGC::GCHeap::destroy();
}
BENCHMARK(BM_FrameCycleTelemetry)->Arg(0)->Arg(1)->Arg(2);

} // namespace

namespace {
// The collector figures the reporter reads every tick.
void BM_ReporterMemoryFigures(benchmark::State& state) {
    QzGC::GCHeapConfig c;
    c.initialSize = 64;
    c.heapLimit = QzGC::GCHeapConfig::kNoLimit;
    QzGC::GCHeap::init(c);
    {
        coreplayer::VirtualClock clock;
        coreplayer::PlayerSettings s;
        s.clock = &clock;
        coreplayer::CorePlayer player(s);
        size_t sum = 0;
        for (auto _ : state)
            sum += player.gc()->getBytesInUse() + player.gc()->statsPagesOwned();
        benchmark::DoNotOptimize(sum);
    }
    QzGC::GCHeap::destroy();
}
BENCHMARK(BM_ReporterMemoryFigures);
} // namespace
