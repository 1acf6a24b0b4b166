// Hostile RTMFP datagrams: raw bytes through unprotection, the same bytes
// sealed with the startup key so that the header and chunk reader see them,
// sealed startup chunks of every handshake type (with a valid cookie spliced
// into keying chunks), and the real IHello and IIKeying of a handshake with
// bytes overwritten, handed to a responding instance. Nothing may crash.
#include "net/rtmfp/Packet.h"
#include "net/rtmfp/RtmfpInstance.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace coreplayer::rtmfp;

namespace {
#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "rtmfp_packets: check failed at line %d\n", line);
        std::abort();
    }
}

struct Host : InstanceHost, InstanceListener {
    uint32_t clock = 1;
    size_t sent = 0;
    uint32_t now() override { return clock; }
    void sendDatagram(const uint8_t*, size_t length, const EndpointAddress&, int32_t) override {
        check(length <= 4 + kSealedLimit);
        ++sent;
    }
};

// Records the startup chunks an initiator sends, to replay them mutated.
struct Recorder : InstanceHost, InstanceListener {
    Host& clock;
    CryptoAdapter& crypto;
    std::vector<std::pair<uint8_t, Bytes>> chunks;
    RtmfpInstance* responder = nullptr;
    EndpointAddress self;
    Recorder(Host& c, CryptoAdapter& k) : clock(c), crypto(k) {}
    uint32_t now() override { return clock.clock; }
    void sendDatagram(const uint8_t* d, size_t n, const EndpointAddress&, int32_t) override {
        uint8_t out[kReceiveBufferSize + 64];
        size_t m = 0;
        if (!crypto.decryptPacket(nullptr, d + 4, n - 4, out, &m))
            return;
        PacketHeader h;
        size_t at = parsePacketHeader(out, m, h);
        ChunkReader r(out + at, m - at);
        uint8_t type;
        const uint8_t* v;
        size_t len;
        while (r.nextChunk(type, v, len))
            chunks.emplace_back(type, Bytes(v, v + len));
        if (responder)
            responder->receiveDatagram(d, n, self, 0);
    }
};

struct World;
// The responder's answers go back to the recording initiator.
struct Answers : Host {
    World* world = nullptr;
    void sendDatagram(const uint8_t* d, size_t n, const EndpointAddress& to, int32_t i) override;
};

struct World {
    Answers host;
    CryptoAdapter* crypto = new CryptoAdapter(CryptoAdapter::kClient);
    RtmfpInstance instance{host, host, *crypto};
    CryptoAdapter* initiatorCrypto = new CryptoAdapter(CryptoAdapter::kClient);
    Recorder recorder{host, *initiatorCrypto};
    RtmfpInstance initiator{recorder, recorder, *initiatorCrypto};
    EndpointAddress from;
    bool recording = true;
    World() {
        sockaddr_in s{};
        s.sin_family = AF_INET;
        s.sin_port = htons(4000);
        s.sin_addr.s_addr = htonl(0x7F000001);
        from.setFromSockaddr(&s);
        recorder.self.copyFrom(&from);
        recorder.responder = &instance;
        host.world = this;
        EndpointAddress to;
        s.sin_port = htons(5000);
        to.setFromSockaddr(&s);
        Bytes epd;
        crypto->encodeCertificateEpd(&crypto->ownCertificate(), epd);
        initiator.openSession(epd, {&to});
        for (int i = 0; i < 5; ++i)
            initiator.runTimers();
        recording = false;
        recorder.responder = nullptr;
    }
};

void Answers::sendDatagram(const uint8_t* d, size_t n, const EndpointAddress& to, int32_t i) {
    Host::sendDatagram(d, n, to, i);
    if (world && world->recording)
        world->initiator.receiveDatagram(d, n, to, 0);
}

const uint8_t kTypes[] = {chunk::kIHello, chunk::kIIKeying, chunk::kRHello, chunk::kRedirect, chunk::kRIKeying,
                          chunk::kRHelloCookieChange, chunk::kPing, chunk::kCloseRequest, chunk::kUserData, 0xFF};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* w = new World;
    // Raw: whatever arrives.
    w->instance.receiveDatagram(data, size, w->from, 0);
    uint8_t out[kReceiveBufferSize + 64];
    size_t n = 0;
    if (size > 4 && size - 4 <= kReceiveBufferSize &&
        w->crypto->decryptPacket(nullptr, data + 4, size - 4, out, &n))
        check(n <= size);
    if (size < 1)
        return 0;
    // Sealed: the header parser and chunk reader over the input as plaintext.
    std::vector<uint8_t> plain(data, data + std::min<size_t>(size, 6000));
    plain.resize(plain.size() + CryptoAdapter::kPaddingRoom);
    std::vector<uint8_t> sealed(plain.size() + CryptoAdapter::kSealOverhead);
    size_t sealedLength = 0;
    check(w->crypto->encryptPacket(nullptr, plain.data(), plain.size() - CryptoAdapter::kPaddingRoom, sealed.data(),
                                   &sealedLength));
    check(w->crypto->decryptPacket(nullptr, sealed.data(), sealedLength, out, &n));
    check(std::memcmp(out, data, std::min<size_t>(size, 6000)) == 0);
    PacketHeader h;
    size_t at = parsePacketHeader(out, n, h);
    if (at) {
        ChunkReader r(out + at, n - at);
        uint8_t type;
        const uint8_t* v;
        size_t len;
        while (r.nextChunk(type, v, len))
            check(v >= out + at && v + len <= out + n);
    }
    // A startup chunk of a chosen type for the responder; "CK" in a keying
    // chunk's value is replaced by a valid cookie for the sender.
    std::vector<uint8_t> value(data + 1, data + std::min<size_t>(size, 4000));
    for (size_t i = 0; i + 1 < value.size(); ++i)
        if (value[i] == 'C' && value[i + 1] == 'K') {
            Bytes c = w->instance.cookieFor(w->from);
            value.erase(value.begin() + long(i), value.begin() + long(i + 2));
            value.insert(value.begin() + long(i), c.begin(), c.end());
            break;
        }
    PacketWriter writer;
    writer.beginPacket(0, true);
    writer.beginChunk(kTypes[data[0] % sizeof kTypes]);
    writer.appendToChunk(value.data(), std::min(value.size(), writer.room()));
    if (writer.sealPacket(*w->crypto, nullptr, data[0] & 0x80 ? 2 : 0, w->host.clock))
        w->instance.receiveDatagram(writer.data(), writer.length(), w->from, 0);
    // A recorded handshake chunk with bytes overwritten at (position, value)
    // pairs taken from the input.
    if (!w->recorder.chunks.empty()) {
        const auto& [type, recorded] = w->recorder.chunks[(data[0] >> 1) % w->recorder.chunks.size()];
        Bytes edited = recorded;
        for (size_t i = 1; i + 1 < size && !edited.empty(); i += 2)
            edited[data[i] % edited.size()] = data[i + 1];
        if (data[0] & 1)
            edited.resize(edited.size() * (data[0] % 7) / 7);
        writer.beginPacket(0, true);
        writer.beginChunk(type);
        writer.appendToChunk(edited.data(), edited.size());
        if (writer.sealPacket(*w->crypto, nullptr, 0, w->host.clock))
            w->instance.receiveDatagram(writer.data(), writer.length(), w->from, 0);
    }
    w->host.clock += 1;
    w->instance.runTimers();
    // Responder sessions can only come from a keying chunk with our cookie,
    // a certificate and a key component; the count stays bounded.
    check(w->instance.sessionCount() < 100000);
    return 0;
}
