/*
 * Keeps a relayed address allocated on a TURN server and carries datagrams through it. start()
 * arms a repeating timer whose tick sends Allocate until receive() sees a success answer, and
 * Refresh from then on; a one-shot timer ends the attempt when no valid answer comes. Outgoing
 * messages are built in the shared buffer message_, in the order beginMessage(), attribute(),
 * finishAndSend(), and leave through the delegate. receive() passes non-STUN datagrams on and
 * matches success answers against the latest request. A null requestTimer_ means the client is
 * idle, and STUN messages are then dropped.
 */
#include "net/rtmfp/TurnClient.h"

#include "net/rtmfp/crypto/CryptoAdapter.h"

#include <netinet/in.h>

#include <cstdlib>
#include <cstring>

namespace coreplayer::rtmfp {

namespace {
constexpr uint16_t kRequestedTransport = 0x0019, kRequestedAddressFamily = 0x0017, kSoftware = 0x8022,
                   kLifetime = 0x000D, kXorPeerAddress = 0x0012, kData = 0x0013, kXorRelayedAddress = 0x0016,
                   kErrorCode = 0x0009;
// 65552 is the 20-byte header plus 65532, the largest multiple of 4 that the 16-bit length field
// can hold.
constexpr size_t kHeader = 20, kLongestMessage = 65552, kLongestSoftware = 1024;
constexpr uint32_t kLongestLifetime = 3600;

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
// The casts come before the shifts because a byte promoted to int and shifted by 24 could reach
// the sign bit.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v >> 16));
    put16(p + 2, uint16_t(v));
}

// The 12-byte transaction ID of a counter value: its high word twice, then
// its low word.
void transactionBytes(uint64_t t, uint8_t* out) {
    put32(out, uint32_t(t >> 32));
    put32(out + 4, uint32_t(t >> 32));
    put32(out + 8, uint32_t(t));
}

// An XOR-MAPPED style address value: family 1 needs 8 bytes, family 2 20.
bool readXorAddress(const uint8_t* v, size_t n, const uint8_t* header, EndpointAddress& out) {
    // Byte 1 is the family, bytes 2 and 3 the port, and the address starts at byte 4.
    if (n < 4)
        return false;
    // The port is masked with the upper half of the magic cookie: 0x3E82 on the wire gives 0x1F90,
    // port 8080.
    uint16_t port = get16(v + 2) ^ 0x2112;
    if (v[1] == 0x01) {
        if (n < 8)
            return false;
        sockaddr_in s{};
        s.sin_family = AF_INET;
        s.sin_port = htons(port);
        auto* a = reinterpret_cast<uint8_t*>(&s.sin_addr);
        for (int i = 0; i < 4; ++i)
            a[i] = v[4 + i] ^ header[4 + i];
        return out.setFromSockaddr(&s);
    }
    if (v[1] == 0x02) {
        if (n < 20)
            return false;
        sockaddr_in6 s{};
        s.sin6_family = AF_INET6;
        s.sin6_port = htons(port);
        // The 16 mask bytes are header bytes 4 to 19, the cookie followed by the transaction ID,
        // so an IPv6 address can be read only with the header of its own message.
        for (int i = 0; i < 16; ++i)
            s.sin6_addr.s6_addr[i] = v[4 + i] ^ header[4 + i];
        return out.setFromSockaddr(&s);
    }
    return false;
}
} // namespace

// For unwrapped data `from` is the peer, so the instance sees the peer's address and not the
// relay's.
void TurnDelegate::onDatagram(TurnClient& client, void*, const uint8_t* bytes, size_t length,
                              const EndpointAddress& from, int32_t interfaceId) {
    client.instance().receiveDatagram(bytes, length, from, interfaceId);
}

// The transaction counter starts at a random 64-bit value, folded in with the first byte highest,
// and goes up by one per message.
TurnClient::TurnClient(RtmfpInstance& instance, TurnDelegate& delegate, void* context)
    : instance_(instance), delegate_(delegate), context_(context) {
    uint8_t seed[8] = {};
    instance_.crypto().randomBytes(seed, sizeof seed);
    for (uint8_t b : seed)
        transactions_ = transactions_ << 8 | b;
}

// Both timers hold a raw pointer to this object, so they must be cancelled before it goes. No
// releasing Refresh is sent here; that takes stop() or close().
TurnClient::~TurnClient() {
    TimerList::cancel(requestTimer_);
    TimerList::cancel(giveUpTimer_);
}

// The text goes out with Allocate requests, so a change made after the allocation shows up at the
// next one. An empty text still counts as set and sends an empty attribute.
bool TurnClient::setSoftware(const std::string& text) {
    if (text.size() > kLongestSoftware)
        return false;
    software_ = text;
    hasSoftware_ = true;
    return true;
}

bool TurnClient::start(const EndpointAddress& server, int family) {
    if (closed() || (family != kFamilyIPv4 && family != kFamilyIPv6))
        return false;
    // Stopping comes before server_ is replaced, so that the Refresh releasing an old allocation
    // still goes to the old server.
    stop();
    family_ = family;
    if (server.family() != AF_INET && server.family() != AF_INET6)
        return true;
    server_.copyFrom(&server);
    hasServer_ = true;
    requestTimer_ = instance_.newTimer(0, kRequestPeriodMs, requestTick, this);
    return true;
}

void TurnClient::reset() {
    TimerList::cancel(requestTimer_);
    TimerList::cancel(giveUpTimer_);
    requestTimer_ = giveUpTimer_ = nullptr;
    hasRelayed_ = false;
    hasLatest_ = false;
}

void TurnClient::stop() {
    bool wasAllocated = allocated();
    reset();
    // A Refresh with lifetime 0 asks the server to drop the allocation. Its answer is not awaited:
    // reset() has already cleared requestTimer_, which makes receive() ignore it.
    if (wasAllocated && hasServer_)
        sendRequest(kRefresh, true);
    flags_ &= uint8_t(~kAllocated);
}

void TurnClient::close() {
    stop();
    flags_ |= kClosed;
}

bool TurnClient::relayedAddress(EndpointAddress& out) const { return hasRelayed_ && out.copyFrom(&relayed_); }

void TurnClient::requestTick(Timer*, uint32_t, void* user) {
    auto* self = static_cast<TurnClient*>(user);
    // The give-up timer is armed by the first unanswered request and left alone by the repeats, so
    // the 39 s count from that first one. With a tick every 5 s, requests go out at 0, 5, and so
    // on up to 35 s.
    if (!self->giveUpTimer_)
        self->giveUpTimer_ = self->instance_.newTimer(kGiveUpMs, 0, giveUpFired, self);
    self->sendRequest(self->allocated() ? kRefresh : kAllocate, false);
}

void TurnClient::giveUpFired(Timer*, uint32_t, void* user) {
    auto* self = static_cast<TurnClient*>(user);
    self->giveUpTimer_ = nullptr; // a one-shot timer is gone once it fired
    // The state is cleared through reset() and not stop(), so no releasing Refresh goes to a
    // server that has stopped answering. The callback comes last, when the client is idle again
    // and the delegate may call start().
    self->flags_ &= uint8_t(~kAllocated);
    self->reset();
    self->delegate_.onFailed(*self, self->context_);
}

void TurnClient::beginMessage(uint16_t type, uint64_t transaction) {
    message_.assign(kHeader, 0);
    // The mask keeps the top two bits zero, which is what receive() checks with bytes[0] < 64 to
    // recognise STUN.
    put16(message_.data(), type & 0x3fff);
    put32(message_.data() + 4, kMagicCookie);
    transactionBytes(transaction, message_.data() + 8);
    messageTransaction_ = transaction;
}

// The length field holds the unpadded length, while the value is zero-padded to a multiple of 4: 5
// bytes of value add 4 + 8 = 12 bytes. The value must not point into message_, because the resize
// may move it.
void TurnClient::attribute(uint16_t type, const uint8_t* value, size_t length) {
    size_t at = message_.size();
    message_.resize(at + 4 + ((length + 3) & ~size_t(3)), 0);
    put16(message_.data() + at, type);
    put16(message_.data() + at + 2, uint16_t(length));
    if (length)
        std::memcpy(message_.data() + at + 4, value, length);
}

void TurnClient::finishAndSend() {
    if (message_.size() < kHeader || message_.size() > kLongestMessage || message_.size() % 4)
        return;
    // The length field leaves out the 20-byte header.
    put16(message_.data() + 2, uint16_t(message_.size() - kHeader));
    delegate_.sendToServer(*this, context_, message_.data(), message_.size(), server_);
}

void TurnClient::sendRequest(uint16_t type, bool withLifetimeZero) {
    if (!hasServer_)
        return;
    uint64_t t = ++transactions_;
    // Send indications draw from the same counter but leave latest_ alone, so data sent between a
    // request and its answer does not spoil the match.
    latest_ = t;
    hasLatest_ = true;
    beginMessage(type, t);
    if (type == kAllocate) {
        const uint8_t udp[4] = {17, 0, 0, 0};
        attribute(kRequestedTransport, udp, 4);
        if (family_ == kFamilyIPv6) {
            const uint8_t v6[4] = {0x02, 0, 0, 0};
            attribute(kRequestedAddressFamily, v6, 4);
        }
        if (hasSoftware_)
            attribute(kSoftware, reinterpret_cast<const uint8_t*>(software_.data()), software_.size());
    }
    if (withLifetimeZero) {
        const uint8_t zero[4] = {};
        attribute(kLifetime, zero, 4);
    }
    finishAndSend();
}

// The inverse of readXorAddress(). It masks with the header in message_, so beginMessage() must
// have run for the same message; `out` needs 20 bytes for IPv6.
void TurnClient::xorAddress(const EndpointAddress& address, uint8_t* out, size_t& length) const {
    const uint8_t* header = message_.data(); // the cookie and transaction ID at 4..19
    out[0] = 0;
    out[1] = address.family() == AF_INET6 ? 0x02 : 0x01;
    put16(out + 2, address.port() ^ 0x2112);
    size_t n = address.addressLength();
    const uint8_t* a = address.addressBytes();
    for (size_t i = 0; i < n; ++i)
        out[4 + i] = a[i] ^ header[4 + i];
    length = 4 + n;
}

bool TurnClient::send(const uint8_t* bytes, size_t length, const EndpointAddress& peer) {
    if (!allocated() || (peer.family() != AF_INET && peer.family() != AF_INET6) || length > 65532 ||
        (!bytes && length))
        return false;
    beginMessage(kSendIndication, ++transactions_);
    uint8_t address[20];
    size_t n = 0;
    xorAddress(peer, address, n);
    attribute(kXorPeerAddress, address, n);
    attribute(kData, bytes, length);
    // With header, peer address and padding counted, the longest payload is 65516 bytes for an
    // IPv4 peer (36 bytes of framing) and 65504 for an IPv6 peer (48 bytes).
    if (message_.size() > kLongestMessage)
        return false;
    finishAndSend();
    return true;
}

void TurnClient::receive(const uint8_t* bytes, size_t length, const EndpointAddress& from, int32_t interfaceId) {
    if (!bytes)
        return;
    // The length test comes first, so a datagram under 20 bytes is passed on without its header
    // being read.
    bool stun = length >= kHeader && bytes[0] < 64 && get16(bytes + 2) % 4 == 0 && get32(bytes + 4) == kMagicCookie;
    if (!stun) {
        delegate_.onDatagram(*this, context_, bytes, length, from, interfaceId);
        return;
    }
    size_t end = kHeader + get16(bytes + 2);
    if (closed() || !requestTimer_ || !hasServer_ || !from.equals(&server_) || end > length)
        return;
    uint16_t type = get16(bytes);
    bool hasError = false, hasLifetime = false, hasPeer = false, hasRelayed = false, hasData = false;
    uint32_t lifetime = 0;
    EndpointAddress peer, relayed;
    const uint8_t* data = nullptr;
    size_t dataLength = 0;
    // `at` and `end` are both multiples of 4, so once a value fits, its padding fits too and `at`
    // cannot step past `end`.
    for (size_t at = kHeader; at < end;) {
        if (end - at < 4)
            return;
        uint16_t t = get16(bytes + at);
        size_t n = get16(bytes + at + 2);
        const uint8_t* v = bytes + at + 4;
        if (n > end - at - 4)
            return;
        switch (t) {
        case kErrorCode:
            if (n < 4)
                return;
            hasError = true;
            break;
        case kLifetime:
            if (n < 4)
                return;
            lifetime = get32(v);
            hasLifetime = true;
            break;
        case kXorPeerAddress:
            if (!readXorAddress(v, n, bytes, peer))
                return;
            hasPeer = true;
            break;
        case kXorRelayedAddress:
            if (!readXorAddress(v, n, bytes, relayed))
                return;
            hasRelayed = true;
            break;
        case kData:
            data = v;
            dataLength = n;
            hasData = true;
            break;
        default:
            break;
        }
        at += 4 + ((n + 3) & ~size_t(3));
    }
    // An error answer changes no state: the ticks keep repeating the request until a success
    // arrives or the give-up timer fires.
    if (hasError)
        return;
    if (type == kDataIndication) {
        if (hasPeer && hasData)
            delegate_.onDatagram(*this, context_, data, dataLength, peer, interfaceId);
        return;
    }
    if (type != kAllocateSuccess && type != kRefreshSuccess)
        return;
    uint8_t expected[12];
    if (!hasLatest_)
        return;
    // An answer to an earlier request, overtaken by a newer tick, does not match and is dropped.
    transactionBytes(latest_, expected);
    if (std::memcmp(bytes + 8, expected, 12) != 0)
        return;
    if (type == kAllocateSuccess && !allocated()) {
        flags_ |= kAllocated;
        // A success without a relayed address still counts as allocated, but relayedAddress() then
        // returns false.
        hasRelayed_ = hasRelayed && relayed_.copyFrom(&relayed);
        TimerList::cancel(giveUpTimer_);
        giveUpTimer_ = nullptr;
        delegate_.onAllocated(*this, context_);
        if (!requestTimer_)
            return; // the delegate stopped the client
    }
    // This stops a Refresh success that comes without an allocation, and also the case where the
    // delegate restarted the client inside onAllocated(), when requestTimer_ is already the new
    // run's timer.
    if (!allocated())
        return;
    // The cap keeps the product within 32 bits. A lifetime of 600 s gives 525 s plus 1 s, so
    // 526000 ms; a missing lifetime counts as 0 and gives 1000 ms.
    uint32_t l = hasLifetime ? (lifetime > kLongestLifetime ? kLongestLifetime : lifetime) : 0;
    TimerList::setDelay(requestTimer_, int32_t(1000 + (l * 7 / 8) * 1000));
    TimerList::cancel(giveUpTimer_);
    giveUpTimer_ = nullptr;
}

} // namespace coreplayer::rtmfp
