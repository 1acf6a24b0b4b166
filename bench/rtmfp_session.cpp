// RTMFP sessions between two library instances over UDP on loopback (the
// goals: a handshake within 30 ms, and one flow carrying 100 Mbit/s or
// more, and at least half of that when 1 % of the datagrams are lost).
// Both instances run on this thread, each on its own socket.
#include "net/UdpSocket.h"
#include "net/rtmfp/RtmfpInstance.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>

using namespace coreplayer;
using namespace coreplayer::rtmfp;

namespace {

// Two endpoints, each with its own socket and protocol instance, talk over real loopback datagrams
// while one thread drives both. An Endpoint is host and listener to its instance: the instance
// sends through sendDatagram, and incoming bytes and events end up in the counters `opened` and
// `received`. Nothing moves unless serve() is called, so both benchmarks loop on it until a
// counter reaches its target.
struct Endpoint : InstanceHost, InstanceListener {
    UdpSocket socket;
    Ref<CryptoAdapter> crypto = Ref<CryptoAdapter>::adopt(new CryptoAdapter(CryptoAdapter::kClient));
    std::unique_ptr<RtmfpInstance> instance;
    EndpointAddress address;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int opened = 0;
    size_t received = 0;
    // Seeded loss of the datagrams sent: one in `dropOneIn` (0: none).
    uint32_t dropOneIn = 0, seed = 1;
    Endpoint() {
        socket.open(AF_INET);
        sockaddr_in s{};
        s.sin_family = AF_INET;
        s.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        SocketAddress any;
        any.setFromSockaddr(&s, sizeof s);
        socket.bind(any);
        // The bind used port 0, so the system picked a port. It is known only now and must be in
        // `s` before `address` is set, as the other endpoint sends there.
        s.sin_port = htons(socket.localPort());
        address.setFromSockaddr(&s);
        instance = std::make_unique<RtmfpInstance>(*this, *this, *crypto);
        instance->addInterface();
    }
    uint32_t now() override {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                            .count());
    }
    void sendDatagram(const uint8_t* b, size_t n, const EndpointAddress& to, int32_t) override {
        if (dropOneIn) {
            // Unsigned wrap-around is intended in this generator. The test uses the high half,
            // since the low bits repeat with short periods; with 100, 656 of the 65536 values give
            // 0, about 1 %.
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % dropOneIn == 0)
                return;
        }
        SocketAddress a;
        a.setFromSockaddr(to.sockaddrData(), int32_t(to.sockaddrLength()));
        socket.sendTo(b, n, a);
    }
    void onSessionOpened(PeerSession*) override { ++opened; }
    void onNewFlow(RtmfpRecvFlow* f) override { f->accept(0xFFFC00); }
    void onMessage(RtmfpRecvFlow*, const uint8_t*, size_t n) override { received += n; }
    Bytes epd() const {
        Bytes e;
        crypto->encodeCertificateEpd(&crypto->ownCertificate(), e);
        return e;
    }
};

void serve(Endpoint& a, Endpoint& b) {
    uint8_t buffer[9000];
    SocketWaitNode na, nb;
    na.setSocket(&a.socket);
    nb.setSocket(&b.socket);
    SocketWaitSet set;
    set.add(&na);
    set.add(&nb);
    bool failed = false;
    // The wait ends at the nearest timer of either side and is never above 5: timers due in 12 and
    // 3 give 3.
    set.wait(std::min(5, std::min(a.instance->timeUntilNextTimer(), b.instance->timeUntilNextTimer())), failed);
    for (Endpoint* e : {&a, &b}) {
        // The cap keeps a busy sender from holding off the other endpoint and the timers.
        for (int i = 0; i < 256; ++i) {
            SocketAddress from;
            int64_t n = e->socket.receiveFrom(buffer, sizeof buffer, from);
            if (n <= 0)
                break;
            EndpointAddress f;
            f.setFromSockaddr(from.raw());
            e->instance->receiveDatagram(buffer, size_t(n), f, 0);
        }
        e->instance->runTimers();
    }
}

void handshake(benchmark::State& state) {
    for (auto _ : state) {
        Endpoint a, b;
        // The clock starts after both endpoints exist, so sockets and certificates are not part of
        // the figure.
        auto t0 = std::chrono::steady_clock::now();
        a.instance->openSession(b.epd(), {&b.address});
        while (!a.opened)
            serve(a, b);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(handshake)->UseManualTime()->Unit(benchmark::kMillisecond);

// The argument: one datagram in that many is lost both ways (0: none).
void bulk(benchmark::State& state) {
    Endpoint a, b;
    PeerSession* s = a.instance->openSession(b.epd(), {&b.address});
    while (!a.opened)
        serve(a, b);
    // Loss starts only once the session is open, so the handshake is never hit. The second seed
    // gives each direction its own pattern of losses.
    a.dropOneIn = b.dropOneIn = uint32_t(state.range(0));
    b.seed = 7;
    Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::share(s->openFlow(Bytes{'T', 'C', 0}));
    Bytes message(65536, 0x33);
    const size_t kBytes = 32 << 20;
    for (auto _ : state) {
        size_t start = b.received, written = 0;
        while (b.received - start < kBytes) {
            // The backlog is topped up below 256 KiB, so the flow stays busy without queuing
            // everything at once. 32 MiB is exactly 512 messages, so an iteration ends with
            // nothing left over for the next.
            while (written < kBytes && flow->queuedBytes() < 4 * message.size()) {
                flow->write(message.data(), message.size());
                written += message.size();
            }
            serve(a, b);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(bulk)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
