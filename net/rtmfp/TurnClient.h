#pragma once
// The client side of a TURN relay (messages framed as STUN): it allocates a
// relayed UDP address on the server, refreshes it at 7/8 of its lifetime,
// wraps outgoing datagrams into Send indications and unwraps Data
// indications. It owns no socket: it sends through its delegate and is fed
// every datagram of the socket towards the server. Runs on the instance's
// thread, on the instance's timers.
#include "net/rtmfp/RtmfpInstance.h"
#include "net/rtmfp/base/ByteBuffer.h"
#include "net/rtmfp/base/EndpointAddress.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace coreplayer::rtmfp {

class TurnClient;

class TurnDelegate {
public:
    virtual ~TurnDelegate() = default;
    virtual void onAllocated(TurnClient&, void* /*context*/) {}
    // The allocation or a refresh got no answer in time; the client is idle.
    virtual void onFailed(TurnClient&, void* /*context*/) {}
    // A datagram for the library: by default into the instance.
    virtual void onDatagram(TurnClient& client, void* context, const uint8_t* bytes, size_t length,
                            const EndpointAddress& from, int32_t interfaceId);
    virtual void sendToServer(TurnClient&, void* context, const uint8_t* bytes, size_t length,
                              const EndpointAddress& server) = 0;
};

class TurnClient : public RefObject {
public:
    static constexpr int kFamilyIPv4 = 2, kFamilyIPv6 = 30;
    static constexpr int32_t kRequestPeriodMs = 5000, kGiveUpMs = 39000;

    TurnClient(RtmfpInstance& instance, TurnDelegate& delegate, void* context);
    ~TurnClient() override;

    // At most 1024 bytes; a longer text is dropped (false).
    bool setSoftware(const std::string& text);
    // Towards the server (a relay of `family`, 2 IPv4 or 30 IPv6); false when
    // closed or for another family.
    bool start(const EndpointAddress& server, int family);
    void stop();
    void close();
    // A Send indication to `peer` through the relay; false unless allocated.
    bool send(const uint8_t* bytes, size_t length, const EndpointAddress& peer);
    void receive(const uint8_t* bytes, size_t length, const EndpointAddress& from, int32_t interfaceId);

    bool allocated() const { return flags_ & kAllocated; }
    bool closed() const { return flags_ & kClosed; }
    bool relayedAddress(EndpointAddress& out) const;
    const EndpointAddress& serverAddress() const { return server_; }
    RtmfpInstance& instance() { return instance_; }

    // The STUN header's type field and magic cookie (exposed for tests).
    static constexpr uint16_t kAllocate = 0x0003, kRefresh = 0x0004, kSendIndication = 0x0016,
                              kDataIndication = 0x0017, kAllocateSuccess = 0x0103, kRefreshSuccess = 0x0104;
    static constexpr uint32_t kMagicCookie = 0x2112A442;

private:
    enum : uint8_t { kClosed = 1, kAllocated = 2 };
    static void requestTick(Timer*, uint32_t, void*);
    static void giveUpFired(Timer*, uint32_t, void*);
    void reset();
    void sendRequest(uint16_t type, bool withLifetimeZero);
    // Begins a message of `type` with a fresh transaction ID.
    void beginMessage(uint16_t type, uint64_t transaction);
    void attribute(uint16_t type, const uint8_t* value, size_t length);
    void finishAndSend();
    void xorAddress(const EndpointAddress& address, uint8_t* out, size_t& length) const;

    RtmfpInstance& instance_;
    TurnDelegate& delegate_;
    void* context_;
    int family_ = 0;
    EndpointAddress server_;
    EndpointAddress relayed_;
    bool hasServer_ = false, hasRelayed_ = false;
    Timer* requestTimer_ = nullptr;
    Timer* giveUpTimer_ = nullptr;
    uint64_t transactions_ = 0;
    uint64_t latest_ = 0;
    bool hasLatest_ = false;
    std::string software_;
    bool hasSoftware_ = false;
    uint8_t flags_ = 0;
    Bytes message_;
    uint64_t messageTransaction_ = 0;
};

} // namespace coreplayer::rtmfp
