// Hostile TURN server messages: the client, allocated or still allocating,
// takes datagrams whose header is made to pass as STUN (cookie, length,
// often the latest request's transaction ID) so that the attribute walker
// sees the input. What it hands on must lie inside the input; nothing may
// read past it or crash.
#include "net/rtmfp/TurnClient.h"
#include "net/rtmfp/crypto/CryptoAdapter.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace coreplayer::rtmfp;

namespace {
#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "rtmfp_turn: check failed at line %d\n", line);
        std::abort();
    }
}

struct Host : InstanceHost, InstanceListener, TurnDelegate {
    uint32_t clock = 1000;
    Bytes lastRequest;
    const uint8_t *begin = nullptr, *end = nullptr;
    uint32_t now() override { return clock; }
    void sendDatagram(const uint8_t*, size_t, const EndpointAddress&, int32_t) override {}
    void onDatagram(TurnClient&, void*, const uint8_t* b, size_t n, const EndpointAddress&, int32_t) override {
        check(b >= begin && b + n <= end);
    }
    void sendToServer(TurnClient&, void*, const uint8_t* b, size_t n, const EndpointAddress&) override {
        check(n >= 20 && n % 4 == 0);
        lastRequest.assign(b, b + n);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(data, data + size);
    static CryptoAdapter* crypto = new CryptoAdapter(CryptoAdapter::kClient);
    Host host;
    RtmfpInstance instance(host, host, *crypto);
    auto client = Ref<TurnClient>::adopt(new TurnClient(instance, host, nullptr));
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_port = htons(3478);
    s.sin_addr.s_addr = htonl(0x7f000001);
    EndpointAddress server;
    server.setFromSockaddr(&s);
    client->start(server, (size & 1) ? TurnClient::kFamilyIPv6 : TurnClient::kFamilyIPv4);
    instance.runTimers();
    check(host.lastRequest.size() >= 20);
    if (in.size() >= 20) {
        in[0] &= 0x3f;
        size_t body = (in.size() - 20) & ~size_t(3);
        if (in[1] & 0x80)
            body = in[2] << 8 | in[3]; // as it came: may be past the end
        else {
            in[2] = uint8_t(body >> 8);
            in[3] = uint8_t(body);
        }
        in[4] = 0x21, in[5] = 0x12, in[6] = 0xA4, in[7] = 0x42;
        if (!(in[1] & 0x40))
            std::copy(host.lastRequest.begin() + 8, host.lastRequest.begin() + 20, in.begin() + 8);
    }
    host.begin = in.data();
    host.end = in.data() + in.size();
    // Twice: while allocating, then (if the first made it) allocated.
    for (int round = 0; round < 2; ++round) {
        client->receive(in.data(), in.size(), server, 3);
        if (client->allocated()) {
            EndpointAddress relayed;
            client->relayedAddress(relayed);
            uint8_t payload[3] = {1, 2, 3};
            client->send(payload, sizeof payload, server);
        }
    }
    client->close();
    return 0;
}
