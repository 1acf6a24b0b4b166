// Two library instances handshaking over an in-memory network with a hand-
// driven clock: the four-message handshake, pings, closes, cookies, repeats,
// redirects and the drops of bad datagrams.
#include "net/rtmfp/RtmfpInstance.h"
#include "rtmfp_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <memory>
#include <random>

using namespace coreplayer::rtmfp;

namespace {

using testsupport::setV4;
Bytes stream() { return testsupport::streamSignature(); }

struct Net;

struct Node : InstanceHost, InstanceListener {
    Net& net;
    EndpointAddress address;
    Ref<CryptoAdapter> crypto;
    std::unique_ptr<RtmfpInstance> instance;
    int opened = 0, closed = 0, pingReplies = 0, foreignHellos = 0, flowsClosed = 0, sendFailures = 0;
    int sendFlowsMoved = 0, recvFlowsMoved = 0;
    bool acceptFlows = true;
    int acceptMode = 0;
    // Work the instance puts off waits here until run, when deferred.
    bool deferWork = false;
    std::vector<std::pair<int32_t, RefObject*>> work;
    bool post(int32_t code, RefObject* item) override {
        if (deferWork)
            work.emplace_back(code, item);
        return deferWork;
    }
    std::vector<Bytes> messages;
    std::vector<RtmfpRecvFlow*> newFlows;
    void onNewFlow(RtmfpRecvFlow* f) override {
        newFlows.push_back(f);
        if (acceptFlows)
            f->accept(0xFFFC00, acceptMode);
    }
    void onMessage(RtmfpRecvFlow*, const uint8_t* b, size_t n) override { messages.emplace_back(b, b + n); }
    void onFlowClosed(RtmfpRecvFlow*, bool) override { ++flowsClosed; }
    void onSendFlowFailed(RtmfpSendFlow*, uint64_t) override { ++sendFailures; }
    void onSendFlowAddressChanged(RtmfpSendFlow*) override { ++sendFlowsMoved; }
    void onRecvFlowAddressChanged(RtmfpRecvFlow*) override { ++recvFlowsMoved; }
    Node(Net& n, const char* ip, uint16_t port, int mode = CryptoAdapter::kClient);
    uint32_t now() override;
    void sendDatagram(const uint8_t* bytes, size_t length, const EndpointAddress& to, int32_t) override;
    void onSessionOpened(PeerSession*) override { ++opened; }
    void onSessionClosed(PeerSession*) override { ++closed; }
    void onPingReply(PeerSession*, const uint8_t*, size_t) override { ++pingReplies; }
    void onForeignHello(const uint8_t*, size_t, const uint8_t*, size_t, const EndpointAddress&, int32_t) override {
        ++foreignHellos;
    }
};

struct Datagram {
    Bytes bytes;
    EndpointAddress from, to;
};

struct Net {
    uint32_t clock = 1000;
    // Seeded impairment of session traffic: loss and reordering.
    std::mt19937 random{7};
    double loss = 0;
    double reorder = 0;
    size_t dropped = 0;
    std::vector<Node*> nodes;
    std::deque<std::unique_ptr<Datagram>> queue;
    std::vector<Bytes> log; // everything sent, for replays
    std::vector<uint8_t> firstChunkTypes;
    void deliver(size_t limit = 1000) {
        while (!queue.empty() && limit--) {
            std::unique_ptr<Datagram> d = std::move(queue.front());
            queue.pop_front();
            for (Node* n : nodes)
                if (n->address.equals(&d->to))
                    n->instance->receiveDatagram(d->bytes.data(), d->bytes.size(), d->from, 0);
        }
    }
    void tick() {
        for (Node* n : nodes)
            n->instance->runTimers();
    }
    void advance(uint32_t ms) {
        for (uint32_t step = 0; step < ms; step += 100) {
            clock += 100;
            for (Node* n : nodes)
                n->instance->runTimers();
            deliver();
        }
    }
};

Node::Node(Net& n, const char* ip, uint16_t port, int mode) : net(n) {
    setV4(address, ip, port);
    crypto = Ref<CryptoAdapter>::adopt(new CryptoAdapter(mode));
    instance = std::make_unique<RtmfpInstance>(*this, *this, *crypto);
    instance->addInterface();
    net.nodes.push_back(this);
}

uint32_t Node::now() { return net.clock; }

void Node::sendDatagram(const uint8_t* bytes, size_t length, const EndpointAddress& to, int32_t) {
    auto d = std::make_unique<Datagram>();
    d->bytes.assign(bytes, bytes + length);
    d->from.copyFrom(&address);
    d->to.copyFrom(&to);
    net.log.push_back(d->bytes);
    std::uniform_real_distribution<double> u(0, 1);
    if (net.loss > 0 && u(net.random) < net.loss) {
        ++net.dropped;
        return;
    }
    if (net.reorder > 0 && !net.queue.empty() && u(net.random) < net.reorder) {
        net.queue.insert(net.queue.end() - 1, std::move(d));
        return;
    }
    net.queue.push_back(std::move(d));
}

Bytes epdOf(const Node& n) {
    Bytes epd;
    n.crypto->encodeCertificateEpd(&n.crypto->ownCertificate(), epd);
    return epd;
}

// A session from one node to another, opened: null when it did not open.
PeerSession* openedSession(Net& net, Node& from, Node& to) {
    PeerSession* s = from.instance->openSession(epdOf(to), {&to.address});
    net.advance(200);
    return s && s->state() == PeerSession::kOpen ? s : nullptr;
}

} // namespace

TEST(RtmfpInstance, HandshakePingAndOrderlyClose) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    PeerSession* s = a.instance->openSession(epdOf(b), {&b.address});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state(), PeerSession::kIHelloSent);
    net.advance(200);
    EXPECT_EQ(s->state(), PeerSession::kOpen);
    EXPECT_EQ(a.opened, 1);
    EXPECT_EQ(b.opened, 1);
    ASSERT_EQ(b.instance->sessionCount(), 1u);
    EXPECT_EQ(s->farIdentity().peerIdText(), b.crypto->peerIdText());
    // The same EPD finds the open session instead of a second one.
    EXPECT_EQ(a.instance->openSession(epdOf(b), {&b.address}), s);
    ASSERT_TRUE(s->ping(reinterpret_cast<const uint8_t*>("hi"), 2));
    net.deliver();
    EXPECT_EQ(a.pingReplies, 1);
    s->closeSession(PeerSession::kOrderly);
    EXPECT_EQ(s->state(), PeerSession::kNearClose);
    net.deliver();
    EXPECT_EQ(a.instance->sessionCount(), 0u); // acknowledged at once: closed and removed
    EXPECT_EQ(b.closed, 1);
    net.advance(20000);
    EXPECT_EQ(b.instance->sessionCount(), 0u); // the far end lingered 19 s
}

// An address of origin 3 names a relay (the server a group member joined
// through): it is tried 5 s after the start, when the far end's own
// addresses had their chance; other addresses go at once.
TEST(RtmfpInstance, ARelaysAddressIsTriedFiveSecondsAfterTheStart) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000), c(net, "10.0.0.3", 3000);
    EndpointAddress relayed, nobody;
    relayed.copyFrom(&b.address);
    relayed.setOrigin(3);
    setV4(nobody, "10.0.0.9", 9);
    PeerSession* late = a.instance->openSession(epdOf(b), {&nobody, &relayed});
    PeerSession* direct = a.instance->openSession(epdOf(c), {&c.address});
    ASSERT_TRUE(late && direct);
    Ref<PeerSession> held = Ref<PeerSession>::share(late);
    net.advance(4800);
    EXPECT_EQ(direct->state(), PeerSession::kOpen);
    EXPECT_EQ(late->state(), PeerSession::kIHelloSent);
    EXPECT_EQ(b.opened, 0);
    net.advance(500);
    EXPECT_EQ(late->state(), PeerSession::kOpen);
    EXPECT_EQ(b.opened, 1);
}

TEST(RtmfpInstance, RepeatedKeyingGetsTheSameAnswerAndNoSecondSession) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    a.instance->openSession(epdOf(b), {&b.address});
    net.advance(200);
    ASSERT_EQ(b.instance->sessionCount(), 1u);
    // Replay everything a sent (IHello, IIKeying) to b: one RHello and the
    // kept RIKeying come back, no new session.
    size_t before = net.log.size();
    for (size_t i = 0; i < before; ++i) {
        if (net.log[i].size() < 20)
            continue;
        b.instance->receiveDatagram(net.log[i].data(), net.log[i].size(), a.address, 0);
    }
    EXPECT_EQ(b.instance->sessionCount(), 1u);
    std::vector<Bytes> answers(net.log.begin() + long(before), net.log.end());
    net.queue.clear();
    bool sawRepeat = false;
    for (const Bytes& d : answers)
        for (size_t i = 0; i < before; ++i)
            sawRepeat = sawRepeat || (net.log[i] == d);
    EXPECT_TRUE(sawRepeat); // the RIKeying bytes are those sent the first time
}

TEST(RtmfpInstance, CookiesAgeAcrossPeriods) {
    Net net;
    Node b(net, "10.0.0.2", 2000);
    EndpointAddress from;
    setV4(from, "10.0.0.9", 9);
    net.advance(76000); // into the second period
    Bytes current = b.instance->cookieFor(from), previous = b.instance->cookieFor(from, 1);
    EXPECT_NE(current, previous);
    EXPECT_EQ(current.size(), 64u);
    net.advance(75000);
    EXPECT_EQ(b.instance->cookieFor(from, 1), current);
}

TEST(RtmfpInstance, StaleCookieGetsACookieChangeAndTheInitiatorRetries) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    net.advance(149000); // the last second of b's second cookie period
    a.instance->openSession(epdOf(b), {&b.address});
    // Deliver IHello and RHello, then let b's cookie age two periods before
    // the IIKeying arrives (76 s later, inside the initiator's 95 s).
    net.tick();
    net.deliver(2);
    net.tick();
    ASSERT_FALSE(net.queue.empty());
    std::unique_ptr<Datagram> iiKeying = std::move(net.queue.front());
    net.queue.clear();
    for (int i = 0; i < 760; ++i) {
        net.clock += 100;
        b.instance->runTimers();
    }
    b.instance->receiveDatagram(iiKeying->bytes.data(), iiKeying->bytes.size(), a.address, 0);
    EXPECT_EQ(b.instance->sessionCount(), 0u);
    ASSERT_EQ(net.queue.size(), 1u); // the cookie change
    net.deliver();
    net.advance(200);
    EXPECT_EQ(a.opened, 1);
    EXPECT_EQ(b.opened, 1);
}

TEST(RtmfpInstance, BadDatagramsAreDroppedWithoutStateChange) {
    Net net;
    Node b(net, "10.0.0.2", 2000);
    EndpointAddress from;
    setV4(from, "10.0.0.9", 9);
    std::vector<Bytes> bad = {
        {},
        {1, 2, 3},
        {0, 0, 0, 0},
        Bytes(20, 0),
        Bytes(21, 0x55),
        Bytes(36, 0xAA),
        Bytes(9000, 0),
    };
    // A session ID that names no session, and one that names a freed handle.
    Bytes unknown(36, 0);
    unknown[0] = 7;
    bad.push_back(unknown);
    for (const Bytes& d : bad)
        b.instance->receiveDatagram(d.data(), d.size(), from, 0);
    EXPECT_TRUE(net.queue.empty());
    EXPECT_EQ(b.instance->sessionCount(), 0u);
    // Well-protected startup packets with malformed chunks: a hello whose EPD
    // length runs past the end, a keying chunk of 3 bytes, an IIKeying with
    // session ID 0, and a foreign EPD (told to the listener, no answer).
    CryptoAdapter& c = *b.crypto;
    auto startup = [&](uint8_t type, const Bytes& value) {
        PacketWriter w;
        w.beginPacket(0, true);
        w.beginChunk(type);
        w.appendToChunk(value.data(), value.size());
        w.sealPacket(c, nullptr, 0, net.clock);
        b.instance->receiveDatagram(w.data(), w.length(), from, 0);
    };
    startup(chunk::kIHello, {0x40, 1, 2});
    startup(chunk::kIIKeying, {1, 2, 3});
    startup(chunk::kIIKeying, {0, 0, 0, 0, 0, 0, 0});
    startup(chunk::kIHello, {0x22, 0x21, 0x0f, 1, 2, 3}); // EPD length past the end
    EXPECT_TRUE(net.queue.empty());
    ByteBuffer other;
    appendOption(other, 0x0f, Bytes(32, 0x11).data(), 32);
    Bytes hello = {uint8_t(other.length())};
    hello.insert(hello.end(), other.data(), other.data() + other.length());
    hello.insert(hello.end(), 16, 0x77);
    startup(chunk::kIHello, hello);
    EXPECT_TRUE(net.queue.empty());
    EXPECT_EQ(b.foreignHellos, 1);
    EXPECT_EQ(b.instance->sessionCount(), 0u);
}

TEST(RtmfpInstance, RedirectsTryAtMost24AddressesAndTruncationSpoilsTheChunk) {
    Net net;
    Node a(net, "10.0.0.1", 1000);
    EndpointAddress server;
    setV4(server, "10.0.0.50", 1935);
    PeerSession* s = a.instance->openSession(Bytes{0x05, 0x00, 'h', 'o', 's', 't'}, {&server});
    ASSERT_NE(s, nullptr);
    net.tick();
    // The IHello's tag is its last 16 bytes; answer with a Redirect.
    ASSERT_FALSE(net.log.empty());
    Bytes opened(kReceiveBufferSize);
    size_t n = 0;
    const Bytes& hello = net.log.front();
    ASSERT_TRUE(a.crypto->decryptPacket(nullptr, hello.data() + 4, hello.size() - 4, opened.data(), &n));
    PacketHeader h;
    size_t at = parsePacketHeader(opened.data(), n, h);
    ChunkReader r(opened.data() + at, n - at);
    uint8_t type;
    const uint8_t* v;
    size_t len;
    ASSERT_TRUE(r.nextChunk(type, v, len));
    ASSERT_EQ(type, chunk::kIHello);
    Bytes tag(v + len - 16, v + len);
    auto redirect = [&](size_t count, bool truncate) {
        Bytes value = {16};
        value.insert(value.end(), tag.begin(), tag.end());
        for (size_t i = 0; i < count; ++i) {
            EndpointAddress e;
            setV4(e, "10.1.0.1", uint16_t(3000 + i));
            uint8_t wire[19];
            int m = e.encode(wire);
            value.insert(value.end(), wire, wire + m);
        }
        if (truncate)
            value.resize(value.size() - 3);
        PacketWriter w;
        w.beginPacket(0, true);
        w.beginChunk(chunk::kRedirect);
        w.appendToChunk(value.data(), value.size());
        w.sealPacket(*a.crypto, nullptr, 0, net.clock);
        a.instance->receiveDatagram(w.data(), w.length(), server, 0);
    };
    net.log.clear();
    net.queue.clear();
    redirect(5, true);
    net.advance(100);
    EXPECT_TRUE(net.log.empty()); // truncated: nothing tried
    redirect(40, false);
    net.advance(100);
    EXPECT_EQ(net.log.size(), 23u); // 24 candidates in all, the server being the first
}

TEST(RtmfpInstance, UndecryptableDatagramsWhileKeyingAreCappedAndReplayed) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    PeerSession* s = a.instance->openSession(epdOf(b), {&b.address});
    net.tick();
    net.deliver(2); // IHello, RHello: a now sends IIKeying
    ASSERT_EQ(s->state(), PeerSession::kIIKeyingSent);
    Bytes junk(36, 0);
    uint32_t id = s->localSessionId();
    for (int i = 0; i < 4; ++i)
        junk[size_t(i)] = uint8_t(id >> (8 * i));
    for (int i = 0; i < 13; ++i) {
        junk[30] = uint8_t(i);
        a.instance->receiveDatagram(junk.data(), junk.size(), b.address, 0);
    }
    EXPECT_EQ(s->earlyPacketCount(), 12u);
    net.advance(200);
    EXPECT_EQ(s->state(), PeerSession::kOpen);
    EXPECT_EQ(s->earlyPacketCount(), 0u);
}

TEST(RtmfpInstance, ServerModeResponderAndShutdown) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000, CryptoAdapter::kServer);
    PeerSession* s = openedSession(net, a, b);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sessionCrypto()->groupId(), 2);
    b.instance->shutdown();
    EXPECT_EQ(b.instance->sessionCount(), 0u);
    net.deliver();
    EXPECT_EQ(a.instance->sessionCount(), 0u); // the abort's close acknowledgement ends it
    EXPECT_EQ(b.instance->openSession(epdOf(a), {&a.address}), nullptr);
}

TEST(RtmfpFlows, MessagesArriveInOrderThroughLossAndReordering) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    PeerSession* s = openedSession(net, a, b);
    ASSERT_TRUE(s);
    net.loss = 0.03;
    net.reorder = 0.05;
    Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    ASSERT_TRUE(flow);
    std::mt19937 sizes(3);
    std::vector<Bytes> sent;
    size_t total = 0;
    for (int i = 0; total < 400000; ++i) {
        Bytes m(1 + sizes() % 5000);
        for (size_t j = 0; j < m.size(); ++j)
            m[j] = uint8_t(i * 31 + j);
        ASSERT_TRUE(flow->write(m.data(), m.size()));
        sent.push_back(m);
        total += m.size();
    }
    flow->close();
    for (int i = 0; i < 600 && (b.messages.size() < sent.size() || b.flowsClosed == 0); ++i)
        net.advance(100);
    EXPECT_GT(net.dropped, 0u);
    ASSERT_EQ(b.newFlows.size(), 1u);
    EXPECT_EQ(b.newFlows[0]->signature(), stream());
    uint32_t id = 0;
    ASSERT_TRUE(b.newFlows[0]->metadata()->streamId(id));
    EXPECT_EQ(id, 3u);
    ASSERT_EQ(b.messages.size(), sent.size());
    EXPECT_TRUE(b.messages == sent);
    EXPECT_EQ(b.flowsClosed, 1); // the final fragment ended the flow
    net.loss = 0;
    net.reorder = 0;
    net.advance(1000);
    EXPECT_EQ(s->outstandingCount(), 0u);
    EXPECT_EQ(a.sendFailures, 0);
}

// A retransmission timeout with data in flight drops the window to 1024 and
// keeps three quarters of the window it cut short as the threshold, so that
// slow start climbs back that far; a timeout of a keepalive Ping alone
// restarts from 3072.
TEST(RtmfpFlows, ATimeoutKeepsThreeQuartersOfTheWindowAsItsThreshold) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    PeerSession* s = openedSession(net, a, b);
    ASSERT_TRUE(s);
    Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    Bytes m(4000, 7);
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(flow->write(m.data(), m.size()));
    // Losses bring the threshold down; a quiet stretch then lets the window
    // grow well past it.
    net.loss = 0.05;
    for (int i = 0; i < 40 && s->ssthresh() == 0x3FFFFFFFu; ++i)
        net.advance(100);
    ASSERT_LT(s->ssthresh(), 0x3FFFFFFFu);
    net.loss = 0;
    for (int i = 0; i < 600 && uint64_t(s->cwnd()) * 3 / 4 <= s->ssthresh(); ++i)
        net.advance(100);
    uint32_t before = s->cwnd();
    ASSERT_GT(uint64_t(before) * 3 / 4, s->ssthresh());
    ASSERT_GT(s->outstandingCount(), 0u);
    net.loss = 1;
    // Acknowledgements already on their way still arrive: the window is
    // the one the timeout finds.
    for (int i = 0; i < 200 && s->cwnd() != 1024u; ++i) {
        before = s->cwnd();
        net.advance(100);
    }
    EXPECT_EQ(s->cwnd(), 1024u);
    EXPECT_EQ(s->ssthresh(), uint32_t(uint64_t(before) * 3 / 4));

    Net quiet;
    Node c(quiet, "10.0.0.3", 3000), d(quiet, "10.0.0.4", 4000);
    PeerSession* t = openedSession(quiet, c, d);
    ASSERT_TRUE(t);
    t->setKeepaliveInterval(1000);
    quiet.loss = 1;
    uint32_t erto = t->erto();
    for (int i = 0; i < 200 && t->erto() == erto; ++i)
        quiet.advance(100);
    ASSERT_GT(t->erto(), erto); // the Ping timed out
    EXPECT_EQ(t->outstandingCount(), 0u);
    EXPECT_EQ(t->cwnd(), 3072u);
}

TEST(RtmfpFlows, RefusedFlowsGetAnExceptionAndReturnFlowsFindTheirOwner) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    PeerSession* s = openedSession(net, a, b);
    ASSERT_TRUE(s);
    b.acceptFlows = false;
    // The caller keeps a reference: the session lets a finished flow go.
    Ref<RtmfpSendFlow> refused = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    ASSERT_TRUE(refused->write(reinterpret_cast<const uint8_t*>("hello"), 5));
    net.advance(500);
    EXPECT_EQ(a.sendFailures, 1);
    EXPECT_FALSE(refused->isOpen());
    EXPECT_TRUE(b.messages.empty());
    EXPECT_FALSE(refused->write(reinterpret_cast<const uint8_t*>("more"), 4));
    // A flow closed before it carried anything sends nothing at all.
    size_t flows = b.newFlows.size(), datagrams = net.log.size();
    Ref<RtmfpSendFlow> unused = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    unused->close();
    net.advance(500);
    EXPECT_EQ(net.log.size(), datagrams);
    EXPECT_EQ(b.newFlows.size(), flows);
    // One larger than a packet: the far end grants a refused flow no
    // window, so the rest would wait for one for ever. It fails once, the
    // rest goes as abandon markers only, and no probes follow.
    Ref<RtmfpSendFlow> large = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    Bytes big(20000, 0x5A);
    ASSERT_TRUE(large->write(big.data(), big.size()));
    net.advance(3000);
    EXPECT_EQ(a.sendFailures, 2);
    EXPECT_TRUE(large->idle());
    EXPECT_EQ(s->outstandingCount(), 0u);
    EXPECT_TRUE(b.messages.empty());
    size_t sent = net.log.size();
    net.advance(60000);
    EXPECT_EQ(net.log.size(), sent);
    EXPECT_EQ(a.sendFailures, 2);
    // An accepted flow answered by a return flow on the far side.
    b.acceptFlows = true;
    Ref<RtmfpSendFlow> ask = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    ASSERT_TRUE(ask->write(reinterpret_cast<const uint8_t*>("ping"), 4));
    net.advance(500);
    ASSERT_EQ(b.newFlows.size(), 3u);
    PeerSession* far = b.instance->sessionAt(1) ? b.instance->sessionAt(1) : b.instance->sessionAt(2);
    ASSERT_NE(far, nullptr);
    RtmfpSendFlow* answer = far->openFlow(stream(), 3, b.newFlows[2]);
    ASSERT_TRUE(answer->write(reinterpret_cast<const uint8_t*>("pong"), 4));
    net.advance(500);
    ASSERT_EQ(a.newFlows.size(), 1u);
    EXPECT_EQ(a.newFlows[0]->returnFlow(), ask.get());
    ASSERT_EQ(a.messages.size(), 1u);
    EXPECT_EQ(a.messages[0], (Bytes{'p', 'o', 'n', 'g'}));
}

TEST(RtmfpFlows, AFlowHeldPausedAndRefusedLaterFailsAtItsSender) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    PeerSession* s = openedSession(net, a, b);
    ASSERT_TRUE(s);
    // Taken paused: the message is acknowledged and held, nothing is delivered.
    b.acceptMode = 2;
    Ref<RtmfpSendFlow> held = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    ASSERT_TRUE(held->write(reinterpret_cast<const uint8_t*>("play"), 4));
    net.advance(500);
    ASSERT_EQ(b.newFlows.size(), 1u);
    EXPECT_TRUE(b.messages.empty());
    EXPECT_EQ(s->outstandingCount(), 0u);
    EXPECT_EQ(a.sendFailures, 0);
    // Refused long after its data arrived: the sender hears of it without
    // sending anything more, also when the first report is lost.
    Ref<RtmfpRecvFlow> far = Ref<RtmfpRecvFlow>::share(b.newFlows[0]);
    far->reject();
    ASSERT_FALSE(net.queue.empty());
    net.queue.clear();
    net.advance(500);
    EXPECT_EQ(a.sendFailures, 0);
    net.advance(10000);
    EXPECT_EQ(a.sendFailures, 1);
    EXPECT_FALSE(held->isOpen());
    EXPECT_TRUE(b.messages.empty());
}

TEST(RtmfpInstance, SimultaneousOpenEndsWithOneSessionPair) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    PeerSession* fromA = a.instance->openSession(epdOf(b), {&b.address});
    PeerSession* fromB = b.instance->openSession(epdOf(a), {&a.address});
    ASSERT_TRUE(fromA && fromB);
    net.advance(1000);
    // The end whose certificate sorts higher answered as responder and gave
    // up its own attempt; the other completed its own.
    bool aHigher = a.crypto->compareWithOwnCertificate(&b.crypto->ownCertificate()) > 0;
    EXPECT_EQ(a.opened, 1);
    EXPECT_EQ(b.opened, 1);
    PeerSession* winner = aHigher ? fromB : fromA;
    EXPECT_EQ(winner->state(), PeerSession::kOpen);
    EXPECT_EQ(a.instance->findSession(epdOf(b))->farIdentity().peerIdText(), b.crypto->peerIdText());
    EXPECT_EQ(b.instance->findSession(epdOf(a))->farIdentity().peerIdText(), a.crypto->peerIdText());
    // And the pair carries data.
    PeerSession* far = a.instance->findSession(epdOf(b));
    Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::share(far->openFlow(stream()));
    ASSERT_TRUE(flow);
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("x"), 1));
    net.advance(500);
    EXPECT_EQ(b.messages.size(), 1u);
}

// One end's attempt is still looking for the other (at an address where
// nobody answers, as through a slow server) when the other's own session
// reaches it. The attempt gives way: were it to go on and key later, the
// other end would take its keying for a restart and close the session that
// already carries their flows.
TEST(RtmfpInstance, AnAttemptElsewhereGivesWayToTheFarEndsSession) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    EndpointAddress nobody;
    setV4(nobody, "10.0.0.9", 9);
    PeerSession* fromA = a.instance->openSession(epdOf(b), {&nobody});
    PeerSession* fromB = b.instance->openSession(epdOf(a), {&a.address});
    ASSERT_TRUE(fromA && fromB);
    Ref<PeerSession> heldA = Ref<PeerSession>::share(fromA), heldB = Ref<PeerSession>::share(fromB);
    net.advance(1000);
    ASSERT_EQ(fromB->state(), PeerSession::kOpen);
    Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::share(fromB->openFlow(stream()));
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("x"), 1));
    net.advance(500);
    ASSERT_EQ(a.messages.size(), 1u);
    // The attempt then learns the right address.
    fromA->tryAddress(b.address, 0);
    net.advance(10000);
    EXPECT_NE(fromA->state(), PeerSession::kOpen);
    EXPECT_EQ(fromB->state(), PeerSession::kOpen);
    EXPECT_EQ(b.closed, 0);
    EXPECT_EQ(b.opened, 1);
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("y"), 1));
    net.advance(500);
    EXPECT_EQ(a.messages.size(), 2u);
    EXPECT_EQ(a.instance->findSession(epdOf(b))->farIdentity().peerIdText(), b.crypto->peerIdText());
}

TEST(RtmfpFlows, AFinishedFlowKeepsItsIdUntilTheFarEndLetItGo) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    PeerSession* s = openedSession(net, a, b);
    ASSERT_TRUE(s);
    Ref<RtmfpSendFlow> first = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    ASSERT_TRUE(first->write(reinterpret_cast<const uint8_t*>("a"), 1));
    first->close();
    net.advance(1000);
    EXPECT_EQ(b.flowsClosed, 1);
    Ref<RtmfpSendFlow> second = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    EXPECT_NE(second->flowId(), first->flowId());
    net.advance(131000);
    Ref<RtmfpSendFlow> third = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    EXPECT_EQ(third->flowId(), first->flowId()); // free again after the linger
    ASSERT_TRUE(third->write(reinterpret_cast<const uint8_t*>("c"), 1));
    net.advance(1000);
    ASSERT_EQ(b.newFlows.size(), 2u);
    EXPECT_EQ(b.messages.size(), 2u); // a new flow at the far end, not the finished one
}

TEST(RtmfpFlows, SignaturesEncodeAndDecode) {
    FlowMetadataCodec codec, plain(0);
    Bytes b;
    ASSERT_TRUE(codec.encode(Ref<FlowMetadata>::adopt(new FlowMetadata(0, 3)).get(), b));
    EXPECT_EQ(b, (Bytes{0x54, 0x43, 0x04, 0x03}));
    Ref<FlowMetadata> noValue = makeRef<FlowMetadata>();
    EXPECT_FALSE(codec.encode(noValue.get(), b)); // no type yet
    EXPECT_TRUE(noValue->setType(FlowMetadata::kGroupControl));
    EXPECT_FALSE(noValue->setType(FlowMetadata::kFragmentData));
    ASSERT_TRUE(codec.encode(noValue.get(), b));
    EXPECT_EQ(b, (Bytes{'G', 'C'}));
    const uint8_t tc[] = {0x54, 0x43, 0x05, 0x81, 0x00};
    Ref<FlowMetadata> m = Ref<FlowMetadata>::adopt(codec.decode(tc, sizeof tc));
    ASSERT_TRUE(m);
    uint32_t id = 0;
    EXPECT_EQ(m->type(), FlowMetadata::kStream);
    EXPECT_EQ(m->flag(), 1);
    ASSERT_TRUE(m->streamId(id));
    EXPECT_EQ(id, 128u);
    const uint8_t tcEmpty[] = {0x54, 0x43, 0x00};
    m = Ref<FlowMetadata>::adopt(codec.decode(tcEmpty, 3));
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->streamId(id));
    const uint8_t gc[] = {'G', 'C'};
    EXPECT_EQ(plain.decode(gc, 2), nullptr);
    m = Ref<FlowMetadata>::adopt(codec.decode(gc, 2));
    ASSERT_TRUE(m);
    const uint8_t gr[] = {'G', 'R', 0x07};
    m = Ref<FlowMetadata>::adopt(codec.decode(gr, 3));
    ASSERT_TRUE(m && codec.replyFlowId(m.get(), id));
    EXPECT_EQ(id, 7u);
    const uint8_t broken[] = {0x54, 0x43, 0x04, 0x81};
    EXPECT_EQ(codec.decode(broken, sizeof broken), nullptr);
    EXPECT_EQ(codec.decode(reinterpret_cast<const uint8_t*>("zz"), 2), nullptr);
}

namespace {
// A node that accepts flows in a given delivery mode and can hold them.
struct ModeNode : Node {
    using Node::Node;
    int mode = 0;
    void onNewFlow(RtmfpRecvFlow* f) override {
        newFlows.push_back(f);
        f->accept(0xFFFC00, mode);
    }
};
} // namespace

TEST(RtmfpFlows, UnknownSignaturesAreRefusedAndDeliveryModesHoldOrRelease) {
    Net net;
    Node a(net, "10.0.0.1", 1000);
    ModeNode b(net, "10.0.0.2", 2000);
    PeerSession* s = openedSession(net, a, b);
    ASSERT_TRUE(s);
    Ref<RtmfpSendFlow> odd = Ref<RtmfpSendFlow>::share(s->openFlow(Bytes{'z', 'z'}));
    ASSERT_TRUE(odd->write(reinterpret_cast<const uint8_t*>("x"), 1));
    net.advance(300);
    EXPECT_EQ(a.sendFailures, 1);
    EXPECT_TRUE(b.newFlows.empty());
    // Paused delivery keeps messages until the barrier of two flows is met.
    b.mode = 0;
    Ref<RtmfpSendFlow> one = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    Ref<RtmfpSendFlow> two = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    ASSERT_TRUE(one->write(reinterpret_cast<const uint8_t*>("1"), 1));
    net.advance(300);
    ASSERT_EQ(b.newFlows.size(), 1u);
    EXPECT_EQ(b.messages.size(), 1u);
    Ref<FlowSyncTable> table = makeRef<FlowSyncTable>();
    ASSERT_TRUE(table->hold(b.newFlows[0], 9, 0, 2));
    EXPECT_EQ(b.newFlows[0]->deliveryMode(), 2);
    ASSERT_TRUE(one->write(reinterpret_cast<const uint8_t*>("2"), 1));
    ASSERT_TRUE(two->write(reinterpret_cast<const uint8_t*>("3"), 1));
    net.advance(300);
    ASSERT_EQ(b.newFlows.size(), 2u);
    EXPECT_EQ(b.messages.size(), 2u); // "3" on the second flow; "2" is held
    ASSERT_TRUE(table->hold(b.newFlows[1], 9, 0, 2));
    EXPECT_EQ(table->barrierCount(), 0u);
    EXPECT_EQ(b.newFlows[0]->deliveryMode(), 0);
    ASSERT_EQ(b.messages.size(), 3u);
    EXPECT_EQ(b.messages[2], (Bytes{'2'}));
}

namespace {
// Holds each flow at barrier 1 (of two flows) when it brings a message
// that begins with 'B', as the
// session does with a stream's barrier controls: from inside the delivery.
struct BarrierNode : ModeNode {
    using ModeNode::ModeNode;
    Ref<FlowSyncTable> table = makeRef<FlowSyncTable>();
    // A flow's message handed over while its previous one is still being
    // handled: its delivery ran inside itself.
    std::vector<RtmfpRecvFlow*> handling;
    bool reentered = false;
    void onMessage(RtmfpRecvFlow* f, const uint8_t* b, size_t n) override {
        reentered = reentered || std::find(handling.begin(), handling.end(), f) != handling.end();
        handling.push_back(f);
        ModeNode::onMessage(f, b, n);
        if (n > 0 && b[0] == 'B')
            table->hold(f, 1, 0, 2);
        handling.pop_back();
    }
};

// Messages of a packet each, named by their first two bytes.
void sendNamed(RtmfpSendFlow* f, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        std::string m(900, '.');
        m.replace(0, 2, name);
        ASSERT_TRUE(f->write(reinterpret_cast<const uint8_t*>(m.data()), m.size()));
    }
}

// A session from one node to a BarrierNode, and two flows of stream
// metadata in it (the far end hears of each with its first message).
class RtmfpFlowBarriers : public ::testing::Test {
protected:
    void SetUp() override {
        PeerSession* s = openedSession(net, a, b);
        ASSERT_TRUE(s);
        one = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
        two = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    }
    Net net;
    Node a{net, "10.0.0.1", 1000};
    BarrierNode b{net, "10.0.0.2", 2000};
    Ref<RtmfpSendFlow> one, two;
};

std::vector<std::string> namesOf(const std::vector<Bytes>& messages) {
    std::vector<std::string> got;
    for (const Bytes& m : messages)
        got.emplace_back(m.begin(), m.begin() + 2);
    return got;
}
} // namespace

TEST_F(RtmfpFlowBarriers, TheFlowThatCompletesABarrierDeliversOnWithinItsOwnDelivery) {
    sendNamed(two.get(), {"t0"});
    net.advance(300);
    sendNamed(one.get(), {"B1", "a1", "a2"});
    net.advance(300);
    ASSERT_EQ(b.messages.size(), 2u); // the first flow waits at the barrier
    // The second flow's barrier comes last, behind what follows it: all of
    // it is delivered at once when the barrier arrives.
    net.reorder = 1;
    sendNamed(two.get(), {"B2", "b1", "b2"});
    net.advance(100);
    net.reorder = 0;
    net.advance(300);
    EXPECT_EQ(namesOf(b.messages), (std::vector<std::string>{"t0", "B1", "B2", "a1", "a2", "b1", "b2"}));
    EXPECT_FALSE(b.reentered);
    EXPECT_EQ(b.table->barrierCount(), 0u);
}

// A far end that names one barrier twice on a flow: the flow released from
// it meets the same barrier again inside that release, and is held anew
// until another flow brings it once more.
TEST_F(RtmfpFlowBarriers, ABarrierMetAgainInsideItsOwnReleaseHoldsTheFlowAnew) {
    sendNamed(two.get(), {"t0"});
    net.advance(300);
    sendNamed(one.get(), {"B1", "B3", "a1"});
    net.advance(300);
    ASSERT_EQ(namesOf(b.messages), (std::vector<std::string>{"t0", "B1"}));
    sendNamed(two.get(), {"B2"});
    net.advance(300);
    EXPECT_EQ(namesOf(b.messages), (std::vector<std::string>{"t0", "B1", "B2", "B3"}));
    EXPECT_EQ(b.table->barrierCount(), 1u);
    sendNamed(two.get(), {"B4", "b1"});
    net.advance(300);
    EXPECT_EQ(namesOf(b.messages), (std::vector<std::string>{"t0", "B1", "B2", "B3", "B4", "a1", "b1"}));
    EXPECT_FALSE(b.reentered);
    EXPECT_EQ(b.table->barrierCount(), 0u);
}

// Barriers that a flow delivering each message as it completes brings, and
// no other flow meets: the table keeps a bounded number of them, the newest,
// and a flow held at one that goes is resumed.
TEST_F(RtmfpFlowBarriers, BarriersThatNoOtherFlowMeetsAreBounded) {
    sendNamed(one.get(), {"m1"});
    net.advance(300);
    b.mode = 1;
    sendNamed(two.get(), {"n1"});
    net.advance(300);
    ASSERT_EQ(b.newFlows.size(), 2u);
    Ref<FlowSyncTable> table = makeRef<FlowSyncTable>();
    ASSERT_TRUE(table->hold(b.newFlows[0], 0, 0, 2));
    EXPECT_EQ(b.newFlows[0]->deliveryMode(), 2);
    for (uint32_t id = 1; id <= 1000; ++id)
        ASSERT_TRUE(table->hold(b.newFlows[1], id, 0, 2));
    EXPECT_EQ(table->barrierCount(), FlowSyncTable::kMaxBarriers);
    EXPECT_EQ(b.newFlows[0]->deliveryMode(), 0);
    EXPECT_EQ(b.newFlows[1]->deliveryMode(), 1);
}

// A flow that the far end finishes while it is paused keeps its messages:
// it ends only once it is resumed and has delivered them.
TEST_F(RtmfpFlowBarriers, AFlowFinishedWhilePausedEndsAfterItsMessages) {
    b.mode = 2;
    sendNamed(one.get(), {"m1", "m2"});
    one->close();
    net.advance(300);
    ASSERT_EQ(b.newFlows.size(), 1u);
    RtmfpRecvFlow* f = b.newFlows[0];
    EXPECT_TRUE(f->complete());
    EXPECT_TRUE(f->isOpen());
    EXPECT_TRUE(b.messages.empty());
    EXPECT_EQ(b.flowsClosed, 0);
    ASSERT_TRUE(f->setDeliveryMode(0));
    EXPECT_EQ(namesOf(b.messages), (std::vector<std::string>{"m1", "m2"}));
    EXPECT_FALSE(f->isOpen());
    EXPECT_EQ(b.flowsClosed, 1);
}

TEST(RtmfpFlows, ExpiredMessagesAreAbandonedAndTheFlowMovesOn) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    PeerSession* s = openedSession(net, a, b);
    ASSERT_TRUE(s);
    Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    EXPECT_DOUBLE_EQ(flow->smoothedDeliveryRatio(), 1.0);
    EXPECT_DOUBLE_EQ(flow->throughput(), 0.0);
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("first"), 5));
    net.advance(300);
    ASSERT_EQ(b.messages.size(), 1u);
    RtmfpRecvFlow* in = b.newFlows.at(0);
    // Both ends count what went through.
    EXPECT_EQ(flow->totalBytes(), 5u);
    EXPECT_EQ(in->totalBytes(), 5u);
    EXPECT_DOUBLE_EQ(flow->throughput(), 5 * 1000.0 / 5000);
    EXPECT_DOUBLE_EQ(in->throughput(), 5 * 1000.0 / 5000);
    // Sent once and lost: a message that may not be sent again is given up,
    // and the next one is delivered past it.
    MessageOptions once;
    once.finishWithin = -1;
    net.loss = 1.0;
    Bytes big(3000, 'x');
    ASSERT_TRUE(flow->write(big.data(), big.size(), &once));
    net.advance(300);
    net.loss = 0;
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("after"), 5));
    net.advance(8000);
    ASSERT_EQ(b.messages.size(), 2u);
    EXPECT_EQ(b.messages[1], (Bytes{'a', 'f', 't', 'e', 'r'}));
    EXPECT_EQ(s->outstandingCount(), 0u);
    // Two fragments delivered and the three given up (the sender's) or
    // skipped (the receiver's), weighed by the part of the window gone;
    // their windows started apart.
    EXPECT_EQ(flow->totalBytes(), 10u);
    EXPECT_EQ(in->totalBytes(), 10u);
    double sent = flow->smoothedDeliveryRatio(), got = in->smoothedDeliveryRatio();
    EXPECT_LT(sent, 0.9);
    EXPECT_GT(sent, 0.4);
    EXPECT_NEAR(sent, got, 0.05);
    // Quiet for two windows: no rate, and the ratios are back at the base.
    net.advance(11000);
    EXPECT_DOUBLE_EQ(flow->throughput(), 0.0);
    EXPECT_DOUBLE_EQ(in->throughput(), 0.0);
    EXPECT_DOUBLE_EQ(flow->smoothedDeliveryRatio(), 1.0);
    EXPECT_DOUBLE_EQ(in->smoothedDeliveryRatio(), 1.0);
    // A message that must start within 0 ms while the window is shut is
    // never sent at all.
    MessageOptions now;
    now.startWithin = 0;
    net.advance(10);
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("late"), 4, &now));
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("kept"), 4));
    net.advance(1000);
    ASSERT_GE(b.messages.size(), 3u);
    EXPECT_EQ(b.messages.back(), (Bytes{'k', 'e', 'p', 't'}));
}

TEST(RtmfpInstance, HelloFloodsAreAnsweredWithoutState) {
    Net net;
    Node b(net, "10.0.0.2", 2000);
    Bytes epd = epdOf(b);
    for (int i = 0; i < 2000; ++i) {
        EndpointAddress from;
        setV4(from, "10.9.0.1", uint16_t(1000 + i));
        Bytes hello = {uint8_t(epd.size())};
        hello.insert(hello.end(), epd.begin(), epd.end());
        hello.insert(hello.end(), 16, uint8_t(i));
        PacketWriter w;
        w.beginPacket(0, true);
        w.beginChunk(chunk::kIHello);
        w.appendToChunk(hello.data(), hello.size());
        w.sealPacket(*b.crypto, nullptr, 0, net.clock);
        b.instance->receiveDatagram(w.data(), w.length(), from, 0);
    }
    EXPECT_EQ(net.queue.size(), 2000u); // one RHello each, with a cookie
    EXPECT_EQ(b.instance->sessionCount(), 0u);
}

TEST(RtmfpInstance, KeepalivePingsAndTheGiveUpOnASilentPeer) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    a.instance->setKeepaliveInterval(2000);
    a.instance->setRetransmitGiveUp(6000);
    PeerSession* s = openedSession(net, a, b);
    ASSERT_TRUE(s);
    net.advance(2500);
    EXPECT_GE(a.pingReplies, 1); // the silence was broken by a keepalive
    net.loss = 1.0;              // the far end goes away
    net.advance(20000);
    EXPECT_NE(s->state(), PeerSession::kOpen);
    EXPECT_EQ(a.closed, 1);
    a.instance->setKeepaliveInterval(0); // restores the default
}

namespace {
struct SmallWindowNode : Node {
    using Node::Node;
    void onNewFlow(RtmfpRecvFlow* f) override {
        newFlows.push_back(f);
        f->accept(4096, 2); // paused, room for 4 KiB
    }
};
} // namespace

TEST(RtmfpFlows, AShutWindowIsProbedAndReopens) {
    Net net;
    Node a(net, "10.0.0.1", 1000);
    SmallWindowNode b(net, "10.0.0.2", 2000);
    PeerSession* s = openedSession(net, a, b);
    ASSERT_TRUE(s);
    Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    std::vector<Bytes> sent;
    for (int i = 0; i < 20; ++i) {
        Bytes m(1000, uint8_t(i));
        ASSERT_TRUE(flow->write(m.data(), m.size()));
        sent.push_back(m);
    }
    net.advance(5000);
    ASSERT_EQ(b.newFlows.size(), 1u);
    EXPECT_TRUE(b.messages.empty());
    // Past what went out before the first acknowledgement told the sender
    // the window, nothing more was taken.
    size_t held = b.newFlows[0]->pendingMessagesBytes();
    EXPECT_GE(held, 4096u);
    EXPECT_LT(held, 20000u);
    size_t before = net.log.size();
    net.advance(5000);
    EXPECT_GT(net.log.size(), before); // probes and their answers go on
    EXPECT_LT(net.log.size() - before, 40u); // but slowly
    ASSERT_TRUE(b.newFlows[0]->setDeliveryMode(0));
    net.advance(5000);
    EXPECT_TRUE(b.messages == sent);
}

// The far end's address changes (a NAT maps it anew). Its packets from
// there bring one probe a second to the new address; only the probe's
// answer from that very address moves the session, and an older answer
// replayed later does not move it back.
TEST(RtmfpInstance, AFarEndThatMovesIsFollowedOnceItAnswersFromThere) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    PeerSession* s = a.instance->openSession(epdOf(b), {&b.address});
    net.advance(2000);
    ASSERT_EQ(s->state(), PeerSession::kOpen);
    PeerSession* t = b.instance->sessionAt(s->farSessionId());
    ASSERT_NE(t, nullptr);
    EndpointAddress home, moved, elsewhere;
    home.copyFrom(&b.address);
    setV4(moved, "10.0.0.3", 3000);
    setV4(elsewhere, "10.0.0.9", 9000);
    b.address.copyFrom(&moved);
    const uint8_t hi[] = {'h', 'i'};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(t->ping(hi, sizeof hi));
    net.deliver(3); // the three pings reach a
    size_t probes = 0;
    for (auto& d : net.queue)
        probes += d->to.equals(&moved);
    EXPECT_EQ(probes, 1u);
    EXPECT_TRUE(s->farAddress().equals(&home)); // a packet alone moves nothing
    net.deliver(net.queue.size()); // the probe reaches b, which answers it
    ASSERT_EQ(net.queue.size(), 1u);
    Bytes answer = net.queue.front()->bytes;
    net.queue.clear();
    // The answer forwarded from elsewhere is refused; from where it was
    // probed it moves the session.
    a.instance->receiveDatagram(answer.data(), answer.size(), elsewhere, 0);
    EXPECT_TRUE(s->farAddress().equals(&home));
    a.instance->receiveDatagram(answer.data(), answer.size(), moved, 0);
    EXPECT_TRUE(s->farAddress().equals(&moved));
    int replies = a.pingReplies;
    ASSERT_TRUE(s->ping(hi, sizeof hi));
    net.deliver();
    EXPECT_EQ(a.pingReplies, replies + 1); // reached b where it is now
    // b goes back home and is followed there; the first answer replayed
    // from the address it proved then is too old now.
    b.address.copyFrom(&home);
    net.advance(1100);
    ASSERT_TRUE(t->ping(hi, sizeof hi));
    net.deliver();
    EXPECT_TRUE(s->farAddress().equals(&home));
    a.instance->receiveDatagram(answer.data(), answer.size(), moved, 0);
    net.queue.clear();
    EXPECT_TRUE(s->farAddress().equals(&home));
}

// A far end that moves in the instance's first second (its seconds counter
// still 0) and sends one packet from there is probed and followed; every
// open flow of the session, each way, is told once.
TEST(RtmfpInstance, AMoveInTheFirstSecondIsFollowedAndTheFlowsAreTold) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    PeerSession* s = openedSession(net, a, b);
    ASSERT_TRUE(s);
    PeerSession* t = b.instance->sessionAt(s->farSessionId());
    ASSERT_NE(t, nullptr);
    Ref<RtmfpSendFlow> out = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    Ref<RtmfpSendFlow> closed = Ref<RtmfpSendFlow>::share(s->openFlow(stream()));
    Ref<RtmfpSendFlow> back = Ref<RtmfpSendFlow>::share(t->openFlow(stream()));
    const uint8_t hi[] = {'h', 'i'};
    ASSERT_TRUE(out->write(hi, sizeof hi));
    ASSERT_TRUE(closed->write(hi, sizeof hi));
    ASSERT_TRUE(back->write(hi, sizeof hi));
    closed->close(); // no longer open: not told
    for (int i = 0; i < 5; ++i) {
        net.tick();
        net.deliver();
    }
    ASSERT_EQ(a.messages.size(), 1u);
    ASSERT_EQ(a.instance->secondsCounter(), 0u);
    EndpointAddress moved;
    setV4(moved, "10.0.0.3", 3000);
    b.address.copyFrom(&moved);
    ASSERT_TRUE(t->ping(hi, sizeof hi)); // the one packet from there
    a.deferWork = true;
    net.deliver();
    EXPECT_TRUE(s->farAddress().equals(&moved));
    // The flows are told on a later turn of the network thread.
    EXPECT_EQ(a.sendFlowsMoved + a.recvFlowsMoved, 0);
    ASSERT_EQ(a.work.size(), 1u);
    a.instance->runWork(a.work[0].first, a.work[0].second);
    a.instance->runWork(a.work[0].first, a.work[0].second); // once only
    a.deferWork = false;
    EXPECT_EQ(a.sendFlowsMoved, 1);
    EXPECT_EQ(a.recvFlowsMoved, 1);
    EXPECT_EQ(b.sendFlowsMoved + b.recvFlowsMoved, 0); // b did not move a
    int replies = a.pingReplies;
    ASSERT_TRUE(s->ping(hi, sizeof hi));
    net.deliver();
    EXPECT_EQ(a.pingReplies, replies + 1);
}

// The last user of a session still saying hello gives it up at once: no
// more hellos; an open session it lets go closes only after its idle time.
TEST(RtmfpInstance, TheLastUserOfAnOpeningSessionGivesItUp) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    EndpointAddress nobody;
    setV4(nobody, "10.0.0.9", 9000);
    Node absent(net, "10.0.0.8", 8000);
    PeerSession* s = a.instance->openSession(epdOf(absent), {&nobody});
    ASSERT_NE(s, nullptr);
    {
        SessionUse first(s), second(s);
        EXPECT_EQ(s->useCount(), 2);
        net.advance(3000);
        EXPECT_EQ(s->state(), PeerSession::kIHelloSent);
        first.reset();
        EXPECT_EQ(s->state(), PeerSession::kIHelloSent); // another user holds it
        net.log.clear();
    }
    EXPECT_EQ(a.instance->sessionCount(), 0u);
    net.advance(20000);
    EXPECT_TRUE(net.log.empty()) << net.log.size() << " datagrams after the last user went";
    PeerSession* open = a.instance->openSession(epdOf(b), {&b.address});
    {
        SessionUse user(open);
        net.advance(200);
        ASSERT_EQ(open->state(), PeerSession::kOpen);
    }
    net.advance(290000);
    EXPECT_EQ(open->state(), PeerSession::kOpen);
    net.advance(20000);
    EXPECT_EQ(b.closed, 1);
}

// A session outlives its flows by the idle time (300 s) and then closes in
// order; one whose flow is still open stays.
TEST(RtmfpInstance, ASessionWithoutFlowsClosesAfterTheIdleTime) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000), c(net, "10.0.0.3", 3000);
    PeerSession* done = a.instance->openSession(epdOf(b), {&b.address});
    PeerSession* busy = a.instance->openSession(epdOf(c), {&c.address});
    net.advance(200);
    ASSERT_EQ(done->state(), PeerSession::kOpen);
    ASSERT_EQ(busy->state(), PeerSession::kOpen);
    Ref<RtmfpSendFlow> finished = Ref<RtmfpSendFlow>::share(done->openFlow(stream()));
    Ref<RtmfpSendFlow> open = Ref<RtmfpSendFlow>::share(busy->openFlow(stream()));
    const uint8_t hi[] = {'h', 'i'};
    ASSERT_TRUE(finished->write(hi, sizeof hi));
    ASSERT_TRUE(open->write(hi, sizeof hi));
    finished->close();
    net.advance(1000);
    EXPECT_EQ(b.messages.size(), 1u);
    EXPECT_EQ(c.messages.size(), 1u);
    // The finished flow keeps its ID 130 s (the far end keeps its side
    // 120 s); the session stays another 300 s after that.
    net.advance(415000);
    EXPECT_EQ(b.closed, 0);
    EXPECT_EQ(a.instance->sessionCount(), 2u);
    net.advance(40000); // and the closing end lingers 19 s
    EXPECT_EQ(b.closed, 1);
    EXPECT_EQ(a.instance->sessionCount(), 1u);
    EXPECT_EQ(b.instance->sessionCount(), 0u);
    EXPECT_EQ(busy->state(), PeerSession::kOpen);
    EXPECT_EQ(c.closed, 0);
}

// An hour without sending anything on any interface: the instance pings its
// longest silent session, even when the sessions' own keepalive is longer.
TEST(RtmfpInstance, AnHourOfSilenceBringsAPing) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    a.instance->setKeepaliveInterval(7200000);
    b.instance->setKeepaliveInterval(7200000);
    PeerSession* s = openedSession(net, a, b);
    ASSERT_TRUE(s);
    Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::share(s->openFlow(stream())); // in use: no idle close
    const uint8_t hi[] = {'h', 'i'};
    ASSERT_TRUE(flow->write(hi, sizeof hi));
    net.advance(3590000);
    EXPECT_EQ(a.pingReplies, 0);
    net.advance(20000);
    EXPECT_EQ(a.pingReplies, 1);
    EXPECT_EQ(s->state(), PeerSession::kOpen);
}

// Sessions wait for their turns on the interface by priority: once the
// window opens again, the waiting data of a priority-6 flow goes out before
// more of a priority-2 flow that was written first, on the same session
// and on another.
TEST(RtmfpFlows, TheSchedulerServesHigherPrioritiesFirst) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000), c(net, "10.0.0.3", 3000);
    PeerSession* toB = openedSession(net, a, b);
    PeerSession* toC = openedSession(net, a, c);
    ASSERT_TRUE(toB && toC);
    for (PeerSession* high : {toB, toC}) {
        b.messages.clear();
        c.messages.clear();
        Ref<RtmfpSendFlow> low = Ref<RtmfpSendFlow>::share(toB->openFlow(stream(), 2));
        Ref<RtmfpSendFlow> urgent = Ref<RtmfpSendFlow>::share(high->openFlow(testsupport::streamSignature(4), 6));
        ASSERT_TRUE(low && urgent);
        const Bytes l(1000, 'l'), h(1000, 'h');
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(low->write(l.data(), l.size()));
        // What the window let go at once is on its way; the rest waits.
        const size_t early = net.queue.size();
        ASSERT_GT(early, 0u);
        ASSERT_LT(early, 20u);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(urgent->write(h.data(), h.size()));
        if (high == toB) {
            EXPECT_EQ(net.queue.size(), early) << "the window is full";
        }
        net.advance(2000);
        ASSERT_EQ(b.messages.size(), high == toB ? 25u : 20u);
        if (high == toB) {
            // The urgent flow's five come together, right after what had left.
            std::string order;
            for (const Bytes& m : b.messages)
                order += char(m[0]);
            const size_t first = order.find('h');
            ASSERT_NE(first, std::string::npos);
            EXPECT_EQ(order.substr(first, 5), "hhhhh") << order;
            EXPECT_LE(first, early) << order;
        } else {
            EXPECT_EQ(c.messages.size(), 5u);
        }
        low->close();
        urgent->close();
        net.advance(1000);
    }
}

// Two flows of one priority on a session take turns, a packet each, once
// both have data waiting.
TEST(RtmfpFlows, FlowsOfOnePriorityTakeTurns) {
    Net net;
    Node a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    PeerSession* s = openedSession(net, a, b);
    ASSERT_TRUE(s);
    Ref<RtmfpSendFlow> first = Ref<RtmfpSendFlow>::share(s->openFlow(stream(), 3));
    Ref<RtmfpSendFlow> second = Ref<RtmfpSendFlow>::share(s->openFlow(testsupport::streamSignature(4), 3));
    ASSERT_TRUE(first && second);
    const Bytes x(1000, 'x'), y(1000, 'y');
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(first->write(x.data(), x.size()));
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(second->write(y.data(), y.size()));
    net.advance(2000);
    ASSERT_EQ(b.messages.size(), 24u);
    std::string order;
    for (const Bytes& m : b.messages)
        order += char(m[0]);
    // What the window let go at once is the first's; then they alternate.
    const size_t start = order.find('y');
    ASSERT_NE(start, std::string::npos);
    ASSERT_LE(start + 8, order.size()) << order;
    EXPECT_GE(std::count(order.begin() + long(start), order.begin() + long(start) + 8, 'x'), 3) << order;
}
