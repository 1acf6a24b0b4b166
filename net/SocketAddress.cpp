/*
 * Keeps an IPv4 or IPv6 socket address as raw sockaddr bytes, and wraps the system calls that
 * resolve names, create sockets and read a descriptor's addresses. The address methods pick the
 * struct to view the bytes through by the family stored in them, which reads as 0 while the
 * address is not valid. Ports go in and come out in host byte order and are stored in network
 * order. The free functions share no state with the class and work on plain descriptors.
 */
#include "net/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace coreplayer {

// The old address is dropped before the input is checked, so null bytes or a length outside 0 to
// kStorageSize leave this object invalid rather than unchanged.
void SocketAddress::setFromSockaddr(const void* bytes, int32_t length) {
    std::memset(storage_, 0, sizeof storage_);
    valid_ = false;
    length_ = 0;
    if (!bytes || length < 0 || length > kStorageSize)
        return;
    std::memcpy(storage_, bytes, size_t(length));
    length_ = length;
    valid_ = true;
}

void SocketAddress::setAnyAddress(int family) {
    std::memset(storage_, 0, sizeof storage_);
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(storage_);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_any;
        length_ = sizeof(sockaddr_in6);
        valid_ = true;
    } else if (family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(storage_);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_ANY);
        length_ = sizeof(sockaddr_in);
        valid_ = true;
    }
}

int SocketAddress::family() const {
    return valid_ ? reinterpret_cast<const sockaddr*>(storage_)->sa_family : 0;
}

uint16_t SocketAddress::port() const {
    if (family() == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(storage_)->sin_port);
    if (family() == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(storage_)->sin6_port);
    return 0;
}

void SocketAddress::setPort(uint16_t port) {
    if (family() == AF_INET)
        reinterpret_cast<sockaddr_in*>(storage_)->sin_port = htons(port);
    else if (family() == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(storage_)->sin6_port = htons(port);
}

// An invalid source leaves this address, port included, as it was.
void SocketAddress::copyWithPort(const SocketAddress& other, uint16_t port) {
    if (!other.valid_)
        return;
    *this = other;
    setPort(port);
}

// Two invalid addresses are equal; an invalid one never equals a valid one.
bool SocketAddress::operator==(const SocketAddress& other) const {
    if (!valid_ || !other.valid_)
        return valid_ == other.valid_;
    if (family() != other.family())
        return false;
    // The whole struct is compared, so port counts, and for IPv6 the flow label and scope id too.
    // Other families give 0 and compare unequal, even to themselves.
    size_t n = family() == AF_INET ? sizeof(sockaddr_in) : family() == AF_INET6 ? sizeof(sockaddr_in6) : 0;
    return n && std::memcmp(storage_, other.storage_, n) == 0;
}

bool SocketAddress::sameHost(const SocketAddress& other) const {
    SocketAddress a = *this, b = other;
    a.setPort(0);
    b.setPort(0);
    return a == b;
}

// Returns 0 on success, else kResolveFailure or getaddrinfo's own code. The list in `result` is
// the caller's to release with freeaddrinfo.
int resolveHostAddress(const std::string& host, uint16_t port, bool tcp, addrinfo** result) {
    if (!result)
        return kResolveFailure;
    *result = nullptr;
    std::string name = host;
    if (!name.empty() && name[0] == '[') {
        if (name.size() < 2 || name.back() != ']')
            return kResolveFailure;
        // Strips the brackets of an IPv6 literal, which getaddrinfo does not accept: "[::1]" has
        // size 5, so substr(1, 3) gives "::1".
        name = name.substr(1, name.size() - 2);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = tcp ? SOCK_STREAM : SOCK_DGRAM;
    hints.ai_protocol = tcp ? IPPROTO_TCP : IPPROTO_UDP;
    std::string service = std::to_string(port);
    return getaddrinfo(name.c_str(), service.c_str(), &hints, result);
}

void setNoSigPipe(int descriptor) {
#ifdef SO_NOSIGPIPE
    int one = 1;
    if (setsockopt(descriptor, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one) == 0)
        return;
#endif
    (void)descriptor;
    // Linux has no per-socket option: sends here would raise SIGPIPE on a
    // closed peer, so it is ignored for the process.
    std::signal(SIGPIPE, SIG_IGN);
}

// Family 0 prefers IPv6 and falls back to IPv4, so the caller must not assume which it got.
// Returns -1 on failure; otherwise the caller owns the descriptor.
int createSocket(int family, int type, int protocol) {
    int fd = -1;
    if (family == 0) {
        fd = socket(AF_INET6, type | SOCK_CLOEXEC, protocol);
        if (fd < 0)
            fd = socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    } else {
        fd = socket(family, type | SOCK_CLOEXEC, protocol);
    }
    if (fd >= 0)
        setNoSigPipe(fd);
    return fd;
}

namespace {

// The outputs are reset first, so a failure leaves them empty and zero. A socket of another family
// still returns true, with empty text and family 0.
bool addressText(int descriptor, bool peer, std::string& text, uint16_t& port, int& family) {
    text.clear();
    port = 0;
    family = 0;
    if (descriptor == -1)
        return false;
    sockaddr_storage address{};
    socklen_t length = sizeof(sockaddr_in6);
    int r = peer ? getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length)
                 : getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    if (r != 0)
        return false;
    char buffer[64] = {};
    if (address.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        if (inet_ntop(AF_INET6, &a->sin6_addr, buffer, sizeof buffer))
            text = buffer;
        port = ntohs(a->sin6_port);
        family = AF_INET6;
    } else if (address.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        if (inet_ntop(AF_INET, &a->sin_addr, buffer, sizeof buffer))
            text = buffer;
        port = ntohs(a->sin_port);
        family = AF_INET;
    }
    return true;
}

} // namespace

bool localAddressText(int descriptor, std::string& text, uint16_t& port, int& family) {
    return addressText(descriptor, false, text, port, family);
}

bool peerAddressText(int descriptor, std::string& text, uint16_t& port, int& family) {
    return addressText(descriptor, true, text, port, family);
}

} // namespace coreplayer
