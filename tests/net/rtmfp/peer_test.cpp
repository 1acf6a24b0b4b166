// The library against an independent responder in Python over UDP on
// loopback: the handshake with a server certificate and ephemeral keys,
// pings on the session's keys, the peer's verdict on our wire forms, and an
// orderly close.
#include "../net_peers.h"
#include "net/UdpSocket.h"
#include "net/rtmfp/RtmfpInstance.h"
#include "rtmfp_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <string>

using namespace coreplayer;
using namespace coreplayer::rtmfp;

namespace {

Bytes stream() { return testsupport::streamSignature(); }

// Plays both roles the instance needs, the host that gives time and sends datagrams and the
// listener that hears events. The callbacks only record what happened; tests wait by polling those
// fields from a run loop on the same thread, so nothing here is locked.
struct UdpHost : InstanceHost, InstanceListener {
    UdpSocket socket;
    Ref<CryptoAdapter> crypto = Ref<CryptoAdapter>::adopt(new CryptoAdapter(CryptoAdapter::kClient));
    // Declared after the socket and crypto so that it is destroyed before them; it is built with a
    // reference to the crypto and sends through the socket.
    std::unique_ptr<RtmfpInstance> instance;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int opened = 0, closed = 0;
    std::string lastReply;

    UdpHost() {
        socket.open(AF_INET);
        SocketAddress any;
        // The zeroed port lets the system pick a free one, so several hosts can run side by side.
        // A test reads the choice back with localPort().
        sockaddr_in s{};
        s.sin_family = AF_INET;
        s.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        any.setFromSockaddr(&s, sizeof s);
        socket.bind(any);
        instance = std::make_unique<RtmfpInstance>(*this, *this, *crypto);
        instance->addInterface();
    }
    // Milliseconds since this host was built, cut to 32 bits. Each host therefore has its own zero
    // point, and times from two hosts can't be compared.
    uint32_t now() override {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                            .count());
    }
    void sendDatagram(const uint8_t* bytes, size_t length, const EndpointAddress& to, int32_t) override {
        SocketAddress a;
        a.setFromSockaddr(to.sockaddrData(), int32_t(to.sockaddrLength()));
        socket.sendTo(bytes, length, a);
    }
    void onSessionOpened(PeerSession*) override { ++opened; }
    void onSessionClosed(PeerSession*) override { ++closed; }
    void onPingReply(PeerSession*, const uint8_t* v, size_t n) override {
        lastReply.assign(reinterpret_cast<const char*>(v), n);
    }
    // Runs the I/O loop until `done` or the time limit.
    template <class F>
    bool runUntil(F done, int limitMs = 5000) {
        SocketWaitNode node;
        node.setSocket(&socket);
        SocketWaitSet set;
        set.add(&node);
        uint32_t end = now() + uint32_t(limitMs);
        uint8_t buffer[9000];
        while (!done()) {
            // The signed difference stays right when the 32-bit clock wraps. With end at 5000, a
            // pass at 5000 still runs and one at 5001 gives up.
            if (int32_t(now() - end) > 0)
                return false;
            bool failed = false;
            int32_t wait = instance->timeUntilNextTimer();
            // The 50 ms cap brings the loop back to check `done` and the limit even if the next
            // timer is far off.
            set.wait(wait < 50 ? wait : 50, failed);
            for (;;) {
                SocketAddress from;
                int64_t n = socket.receiveFrom(buffer, sizeof buffer, from);
                if (n <= 0)
                    break;
                EndpointAddress e;
                e.setFromSockaddr(from.raw());
                instance->receiveDatagram(buffer, size_t(n), e, 0);
            }
            // Timers run after the socket is drained, so an answer that has already arrived is
            // taken in before a timer acts on its absence.
            instance->runTimers();
        }
        return true;
    }
};

} // namespace

TEST(RtmfpPeer, HandshakePingAndCloseWithAnIndependentResponder) {
    qelnettest::PeerProcess peer({"python3", "tests/net/rtmfp/rtmfp_peer.py"});
    ASSERT_GT(peer.port(), 0);
    UdpHost host;
    EndpointAddress server;
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_port = htons(uint16_t(peer.port()));
    s.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.setFromSockaddr(&s);
    // The rendezvous service is named by its hostname.
    ByteBuffer epd;
    // 15 is the length of the name without its terminating zero.
    appendOption(epd, 0x00, "rendezvous.test", 15);
    PeerSession* session =
        host.instance->openSession(Bytes(epd.data(), epd.data() + epd.length()), {&server});
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(host.runUntil([&] { return host.opened > 0; }));
    EXPECT_EQ(session->state(), PeerSession::kOpen);
    EXPECT_EQ(session->sessionCrypto()->groupId(), 2);
    EXPECT_TRUE(session->farIdentity().hasHostname());
    EXPECT_EQ(session->farIdentity().hostname(), "rendezvous.test");
    std::string big(1000, 'p');
    ASSERT_TRUE(session->ping(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
    ASSERT_TRUE(host.runUntil([&] { return !host.lastReply.empty(); }));
    EXPECT_EQ(host.lastReply, big);
    // The next wait ends on any non-empty reply, so the old one must go first or the wait would
    // end at once.
    host.lastReply.clear();
    // This ping is a question rather than an echo: the peer answers with its verdict as the
    // reply's text.
    ASSERT_TRUE(session->ping(reinterpret_cast<const uint8_t*>("report"), 6));
    ASSERT_TRUE(host.runUntil([&] { return !host.lastReply.empty(); }));
    EXPECT_EQ(host.lastReply, "report:ok");
    // The wait below reads the state after the instance has let the session go, so the test needs
    // its own reference, taken before the close.
    Ref<PeerSession> kept = Ref<PeerSession>::share(session);
    session->closeSession(PeerSession::kOrderly);
    ASSERT_TRUE(host.runUntil([&] { return kept->state() == PeerSession::kClosed; }));
    EXPECT_EQ(host.instance->sessionCount(), 0u);
}

namespace {

// Runs several hosts' I/O on this thread until `done` or the limit.
template <class F>
bool runHosts(std::vector<UdpHost*> hosts, F done, int limitMs) {
    // The limit is measured apart from the hosts' clocks, which start at different moments.
    auto start = std::chrono::steady_clock::now();
    uint8_t buffer[9000];
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limitMs))
            return false;
        SocketWaitSet set;
        // The wait set is given raw pointers, so each node is allocated on its own and stays put
        // when the vector grows.
        std::vector<std::unique_ptr<SocketWaitNode>> nodes;
        // The shortest wait wins: with timers due in 35 ms and 8 ms, the wait is 8 ms; with none
        // due within 20 ms, it is 20 ms.
        int32_t wait = 20;
        for (UdpHost* h : hosts) {
            nodes.push_back(std::make_unique<SocketWaitNode>());
            nodes.back()->setSocket(&h->socket);
            set.add(nodes.back().get());
            wait = std::min(wait, h->instance->timeUntilNextTimer());
        }
        bool failed = false;
        set.wait(wait, failed);
        for (UdpHost* h : hosts) {
            // At most 256 datagrams per host and pass, so that a busy sender can't keep the other
            // host or the timers from their turn.
            for (int i = 0; i < 256; ++i) {
                SocketAddress from;
                int64_t n = h->socket.receiveFrom(buffer, sizeof buffer, from);
                if (n <= 0)
                    break;
                EndpointAddress e;
                e.setFromSockaddr(from.raw());
                h->instance->receiveDatagram(buffer, size_t(n), e, 0);
            }
            h->instance->runTimers();
        }
    }
    return true;
}

// Hashes messages as they come instead of keeping them. The digest covers the joined bytes, so
// lost, altered or reordered data changes it, while message boundaries don't.
struct Receiver : UdpHost {
    Sha256 digest;
    size_t bytes = 0;
    bool finished = false;
    void onNewFlow(RtmfpRecvFlow* f) override { f->accept(0xFFFC00); }
    void onMessage(RtmfpRecvFlow*, const uint8_t* b, size_t n) override {
        digest.update(b, n);
        bytes += n;
    }
    // A flow that ends because its session went away doesn't count as finished; the run then
    // reaches its time limit and the test fails.
    void onFlowClosed(RtmfpRecvFlow*, bool sessionGone) override { finished = !sessionGone; }
};

} // namespace

TEST(RtmfpPeer, TenMegabytesThroughLossAndDelayArriveIntact) {
    Receiver b;
    UdpHost a;
    // The proxy needs the receiver's port, so `b` must be bound first. The sender is given only
    // the proxy's address.
    qelnettest::PeerProcess proxy({"python3", "tests/net/rtmfp/impair_proxy.py", std::to_string(b.socket.localPort()),
                                   "--loss=0.01", "--delay=20", "--jitter=2", "--seed=5"});
    ASSERT_GT(proxy.port(), 0);
    EndpointAddress via;
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_port = htons(uint16_t(proxy.port()));
    s.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    via.setFromSockaddr(&s);
    Bytes epd;
    b.crypto->encodeCertificateEpd(&b.crypto->ownCertificate(), epd);
    PeerSession* session = a.instance->openSession(epd, {&via});
    ASSERT_TRUE(runHosts({&a, &b}, [&] { return a.opened > 0; }, 10000));
    // The reference keeps the flow valid for `refill`, which goes on asking about it after closing
    // it.
    Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::share(session->openFlow(stream()));
    ASSERT_TRUE(flow);
    // 10 MB in 64 KiB messages of a seeded pattern, written as the queue drains.
    const size_t kTotal = 10 * 1000 * 1000, kMessage = 65536;
    Sha256 sent;
    size_t written = 0;
    uint32_t x = 12345;
    Bytes message(kMessage);
    auto refill = [&] {
        // Queues a message only while less than 128 KiB is waiting, so the queue stays under 192
        // KiB. The total makes 152 full messages and a last one of 38528 bytes.
        while (written < kTotal && flow->queuedBytes() < 2 * kMessage) {
            size_t n = std::min(kMessage, kTotal - written);
            for (size_t i = 0; i < n; ++i) {
                // Unsigned overflow wraps, so the pattern is the same in every run. From 12345 the
                // first step gives 3554416254, whose bits 16 to 23 are the byte 220.
                x = x * 1103515245u + 12345u;
                message[i] = uint8_t(x >> 16);
            }
            // A failed assertion here leaves only the lambda, not the test.
            ASSERT_TRUE(flow->write(message.data(), n));
            sent.update(message.data(), n);
            written += n;
        }
        if (written == kTotal && flow->isOpen())
            flow->close();
    };
    auto startTime = std::chrono::steady_clock::now();
    // The condition also does the writing: it is evaluated before each pass, so the queue is
    // topped up between rounds of I/O.
    ASSERT_TRUE(runHosts({&a, &b}, [&] { refill(); return b.finished; }, 240000))
        << "received " << b.bytes << " of " << kTotal;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
    // The speed is printed but not checked; 20 seconds would show as 4.0 Mbit/s.
    std::printf("10 MB through 1%% loss and 20 ms delay: %.1f s (%.1f Mbit/s)\n", seconds, kTotal * 8 / seconds / 1e6);
    uint8_t want[32], got[32];
    ASSERT_TRUE(sent.finish(want));
    ASSERT_TRUE(b.digest.finish(got));
    EXPECT_EQ(b.bytes, kTotal);
    EXPECT_EQ(std::memcmp(want, got, 32), 0);
}
