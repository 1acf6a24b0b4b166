/*
 * Wraps one TCP descriptor for callers that do their own waiting. connect(), connectTo() and
 * attach() each close the current descriptor before they take a new one, then record the local and
 * peer addresses. The other calls work on whatever descriptor is held, and blocking_ decides how
 * receive() reports the end of the stream.
 */
#include "net/TcpSocket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace coreplayer {

TcpSocket::~TcpSocket() { close(); }

// Without a peer from the caller, the socket is asked for it. A query that fails, or an address
// longer than the 128 bytes of storage, leaves the earlier value in place.
void TcpSocket::readAddresses(const void* peer, int32_t peerLength) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(descriptor_, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        length <= SocketAddress::kStorageSize)
        localAddress_.setFromSockaddr(&local, int32_t(length));
    if (peer) {
        peerAddress_.setFromSockaddr(peer, peerLength);
        return;
    }
    sockaddr_storage remote{};
    length = sizeof remote;
    if (getpeername(descriptor_, reinterpret_cast<sockaddr*>(&remote), &length) == 0 &&
        length <= SocketAddress::kStorageSize)
        peerAddress_.setFromSockaddr(&remote, int32_t(length));
}

// Tries the resolved addresses in order and keeps the first that connects. The old connection is
// closed even when the lookup then fails.
bool TcpSocket::connect(const std::string& host, uint16_t port, bool keepDelay) {
    close();
    addrinfo* list = nullptr;
    if (resolveHostAddress(host, port, true, &list) != 0)
        return false;
    bool connected = false;
    for (addrinfo* a = list; a; a = a->ai_next) {
        int fd = createSocket(a->ai_family, SOCK_STREAM, IPPROTO_TCP);
        if (fd < 0)
            continue;
        // Stored before the blocking connect, so close() from another thread can find the
        // descriptor and shut it down.
        descriptor_ = fd;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            if (!keepDelay) {
                int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            }
            // Has to come before freeaddrinfo, since a->ai_addr lies in the list.
            readAddresses(a->ai_addr, int32_t(a->ai_addrlen));
            blocking_ = true;
            connected = true;
            break;
        }
        close();
        // Looked at only after a failed attempt: it stops the move to the next address, not a
        // connect that succeeded.
        if (cancelConnect)
            break;
    }
    freeaddrinfo(list);
    return connected;
}

bool TcpSocket::connectTo(const SocketAddress& address) {
    close();
    if (!address.isValid())
        return false;
    int fd = createSocket(address.family(), SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0)
        return false;
    descriptor_ = fd;
    if (::connect(fd, address.raw(), socklen_t(address.length())) != 0) {
        close();
        return false;
    }
    readAddresses(address.raw(), address.length());
    blocking_ = true;
    return true;
}

// The exchange hands the descriptor to one caller only, so it is not closed twice. With nothing
// open the result is true. The shutdown wakes a thread blocked on the socket, which closing alone
// might not do.
bool TcpSocket::close() {
    std::lock_guard<std::mutex> lock(closing_);
    int fd = descriptor_.exchange(-1);
    if (fd < 0)
        return true;
    shutdown(fd, SHUT_RDWR);
    return ::close(fd) == 0;
}

// Takes over the descriptor, which close() will later close. A negative one just leaves the socket
// empty.
void TcpSocket::attach(int descriptor) {
    close();
    descriptor_ = descriptor;
    if (descriptor < 0)
        return;
    setNoSigPipe(descriptor);
    readAddresses(nullptr, 0);
}

// An orderly end is -1 on a blocking socket, the same as an error. On a non-blocking one it is 0,
// because -1 there can also mean that nothing has arrived yet.
int64_t TcpSocket::receive(void* buffer, size_t size) {
    ssize_t n = recv(descriptor_, buffer, size, 0);
    if (n == 0)
        return blocking_ ? -1 : 0;
    return n;
}

// May take fewer bytes than given; the caller sends the rest. MSG_NOSIGNAL turns a broken
// connection into -1 instead of a SIGPIPE.
int64_t TcpSocket::send(const void* data, size_t length) {
    return ::send(descriptor_, data, length, MSG_NOSIGNAL);
}

// Also changes what receive() returns at the end of the stream; a later connect() or connectTo()
// that succeeds sets it back.
bool TcpSocket::setNonBlocking() {
    int on = 1;
    if (ioctl(descriptor_, FIONBIO, &on) != 0)
        return false;
    blocking_ = false;
    return true;
}

// Reading SO_ERROR clears it, so an error is seen once; 0 means none and -1 that the query failed.
int TcpSocket::pendingError() const {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return -1;
    return error;
}

// Does not wait. A peer's close or a socket error also gives 1, as receive() would then return at
// once.
int TcpSocket::isReadable() const {
    if (descriptor_ < 0)
        return 0;
    pollfd p{descriptor_, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r < 0)
        return -1;
    return r > 0 ? 1 : 0;
}

bool TcpSocket::localAddressText(std::string& text, int& family) const {
    uint16_t port = 0;
    // Qualified because the member's own name hides the free function.
    return coreplayer::localAddressText(descriptor_, text, port, family);
}

bool TcpSocket::peerAddressText(std::string& text, int& family) const {
    uint16_t port = 0;
    return coreplayer::peerAddressText(descriptor_, text, port, family);
}

// Stays 0 when the socket is closed or the query fails.
uint16_t TcpSocket::localPort() const {
    std::string text;
    uint16_t port = 0;
    int family = 0;
    coreplayer::localAddressText(descriptor_, text, port, family);
    return port;
}

uint16_t TcpSocket::peerPort() const {
    std::string text;
    uint16_t port = 0;
    int family = 0;
    coreplayer::peerAddressText(descriptor_, text, port, family);
    return port;
}

} // namespace coreplayer
