#pragma once
// Socket address values and the helpers every TCP and UDP user of the runtime
// shares: host resolution, socket creation without SIGPIPE, and the text form
// of a descriptor's local and peer addresses. Families are the platform's
// (AF_INET, AF_INET6).
#include <cstdint>
#include <string>

struct addrinfo;
struct sockaddr;

namespace coreplayer {

class SocketAddress {
public:
    static constexpr int32_t kStorageSize = 128;

    SocketAddress() = default;
    virtual ~SocketAddress() = default;
    SocketAddress(const SocketAddress&) = default;
    SocketAddress& operator=(const SocketAddress&) = default;

    // No text form here: the address value classes give text forms.
    virtual std::string toString() const { return "TR_SDK_COCOA_TOUCH_IMPLEMENTATION_HOLE"; }
    virtual bool isValid() const { return valid_; }

    // Copies at most 128 bytes; longer input leaves the address invalid.
    void setFromSockaddr(const void* bytes, int32_t length);
    // The any-address of AF_INET or AF_INET6; other families only clear it.
    void setAnyAddress(int family);
    void setPort(uint16_t port);
    void copyWithPort(const SocketAddress& other, uint16_t port);
    bool operator==(const SocketAddress& other) const;
    bool operator!=(const SocketAddress& other) const { return !(*this == other); }
    bool sameHost(const SocketAddress& other) const;

    int family() const;
    uint16_t port() const;
    const sockaddr* raw() const { return reinterpret_cast<const sockaddr*>(storage_); }
    int32_t length() const { return length_; }

private:
    bool valid_ = false;
    alignas(8) uint8_t storage_[kStorageSize] = {};
    int32_t length_ = 0;
};

// The resolver's failure code returned when there is nowhere to put a result
// or a bracketed host is not closed.
constexpr int kResolveFailure = 4;

// Resolves host and port for TCP (stream, protocol 6) or UDP (datagram,
// protocol 17); "[...]" hosts are resolved without their brackets. 0 or a
// resolver error; the caller frees *result with freeaddrinfo.
int resolveHostAddress(const std::string& host, uint16_t port, bool tcp, addrinfo** result);
// family 0 prefers IPv6 and falls back to IPv4. Every new descriptor is
// protected from SIGPIPE.
int createSocket(int family, int type, int protocol);
void setNoSigPipe(int descriptor);
// 1 on success (text and port filled; other families leave the text empty
// and family 0), 0 when the descriptor is -1 or the call fails.
bool localAddressText(int descriptor, std::string& text, uint16_t& port, int& family);
bool peerAddressText(int descriptor, std::string& text, uint16_t& port, int& family);

} // namespace coreplayer
