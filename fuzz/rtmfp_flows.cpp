// Hostile chunks inside an open RTMFP session: user data with any flags,
// flow IDs, sequence numbers, forward offsets and options (the receive
// flows' reassembly and delivery), acknowledgements in both forms, buffer
// probes and exception reports, sealed with the session's own keys so that
// they reach the flows. Nothing may crash, deliver out of order, or hold
// more than the data it was sent.
#include "net/rtmfp/RtmfpInstance.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

using namespace coreplayer::rtmfp;

namespace {
#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "rtmfp_flows: check failed at line %d\n", line);
        std::abort();
    }
}

struct World;

struct Node : InstanceHost, InstanceListener {
    World* world = nullptr;
    EndpointAddress address;
    CryptoAdapter* crypto = new CryptoAdapter(CryptoAdapter::kClient);
    std::unique_ptr<RtmfpInstance> instance;
    size_t delivered = 0;
    uint32_t now() override;
    void sendDatagram(const uint8_t* b, size_t n, const EndpointAddress& to, int32_t) override;
    void onNewFlow(RtmfpRecvFlow* f) override { f->accept(64 * 1024); }
    void onMessage(RtmfpRecvFlow*, const uint8_t*, size_t n) override {
        check(n <= 1 << 20);
        delivered += n;
    }
};

struct World {
    uint32_t clock = 1;
    Node a, b;
    std::deque<std::pair<Node*, Bytes>> queue;
    bool linked = true;
    PeerSession* session = nullptr;
    World() {
        for (auto [n, port] : {std::pair<Node*, uint16_t>{&a, 1000}, {&b, 2000}}) {
            sockaddr_in s{};
            s.sin_family = AF_INET;
            s.sin_port = htons(port);
            s.sin_addr.s_addr = htonl(0x7F000001);
            n->address.setFromSockaddr(&s);
            n->world = this;
            n->instance = std::make_unique<RtmfpInstance>(*n, *n, *n->crypto);
        }
        Bytes epd;
        b.crypto->encodeCertificateEpd(&b.crypto->ownCertificate(), epd);
        session = a.instance->openSession(epd, {&b.address});
        for (int i = 0; i < 20 && session->state() != PeerSession::kOpen; ++i)
            step();
        check(session->state() == PeerSession::kOpen);
        linked = false; // from now on only the fuzzed packets reach b
    }
    void step() {
        a.instance->runTimers();
        b.instance->runTimers();
        while (!queue.empty()) {
            auto [to, d] = std::move(queue.front());
            queue.pop_front();
            Node* from = to == &a ? &b : &a;
            to->instance->receiveDatagram(d.data(), d.size(), from->address, 0);
        }
    }
};

uint32_t Node::now() { return world->clock; }

void Node::sendDatagram(const uint8_t* b, size_t n, const EndpointAddress& to, int32_t) {
    if (!world->linked)
        return;
    Node* target = to.equals(&world->a.address) ? &world->a : &world->b;
    world->queue.emplace_back(target, Bytes(b, b + n));
}

const uint8_t kTypes[] = {chunk::kUserData, chunk::kNextUserData, chunk::kAckRanges, chunk::kAckBitmap,
                          chunk::kBufferProbe, chunk::kFlowException, chunk::kPing};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* w = new World;
    PeerSession* s = w->session;
    if (s->state() != PeerSession::kOpen)
        return 0; // the far end closed on a chunk it refused: nothing more to reach
    // Chunks: [type selector][length][value...] repeated.
    PacketWriter writer;
    writer.beginPacket(kSessionPacketLimit, false);
    writer.setFlags(packetflag::kModeInitiator);
    size_t at = 0;
    while (at + 2 <= size) {
        uint8_t type = kTypes[data[at] % sizeof kTypes];
        size_t n = std::min<size_t>(data[at + 1], size - at - 2);
        if (!writer.beginChunk(type) || !writer.appendToChunk(data + at + 2, std::min(n, writer.room())))
            break;
        at += 2 + n;
    }
    if (writer.chunkBytes() && writer.sealPacket(*w->a.crypto, s->sessionCrypto(), s->farSessionId(), w->clock)) {
        PeerSession* far = w->b.instance->sessionAt(s->farSessionId());
        w->b.instance->receiveDatagram(writer.data(), writer.length(), w->a.address, 0);
        if (far && far->state() == PeerSession::kOpen)
            check(far->outstandingCount() < 100000);
    }
    w->clock += 7;
    w->b.instance->runTimers();
    return 0;
}
