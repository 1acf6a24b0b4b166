#include "net/UdpSocket.h"

#include "net/TcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace coreplayer {

UdpSocket::~UdpSocket() { close(); }

bool UdpSocket::close() {
    if (descriptor_ < 0)
        return true;
    shutdown(descriptor_, SHUT_RDWR);
    bool ok = ::close(descriptor_) == 0;
    descriptor_ = -1;
    return ok;
}

bool UdpSocket::open(int family) {
    family_ = family;
    if (descriptor_ < 0) {
        descriptor_ = createSocket(family, SOCK_DGRAM, IPPROTO_UDP);
        if (descriptor_ < 0)
            return false;
    }
    blocking_ = false;
    int flags = fcntl(descriptor_, F_GETFL, 0);
    if (flags >= 0)
        fcntl(descriptor_, F_SETFL, flags | O_NONBLOCK);
    int size = 262144;
    setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return true;
}

int64_t UdpSocket::receiveFrom(void* buffer, size_t size, SocketAddress& from) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ssize_t n = recvfrom(descriptor_, buffer, size, 0, reinterpret_cast<sockaddr*>(&address), &length);
    if (n >= 0 && length <= SocketAddress::kStorageSize)
        from.setFromSockaddr(&address, int32_t(length));
    if (n == 0)
        return blocking_ ? -1 : 0;
    return n;
}

int64_t UdpSocket::sendTo(const void* data, size_t length, const SocketAddress& to) {
    int off = 0;
    if (setsockopt(descriptor_, SOL_SOCKET, SO_BROADCAST, &off, sizeof off) != 0)
        return 0;
    return sendto(descriptor_, data, length, MSG_NOSIGNAL, to.raw(), socklen_t(to.length()));
}

int64_t UdpSocket::broadcast(const void* data, size_t length, uint16_t port, int family) {
    if (isOpen())
        return 0;
    int on = 1;
    if (family == AF_INET6) {
        addrinfo* list = nullptr;
        if (resolveHostAddress("ff02::1", port, false, &list) != 0)
            return 0;
        int64_t sent = 0;
        for (addrinfo* a = list; a && sent <= 0; a = a->ai_next) {
            int fd = createSocket(a->ai_family, SOCK_DGRAM, IPPROTO_UDP);
            if (fd < 0)
                continue;
            setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
            ssize_t n = sendto(fd, data, length, MSG_NOSIGNAL, a->ai_addr, a->ai_addrlen);
            if (n >= 0)
                sent = n;
            ::close(fd);
        }
        freeaddrinfo(list);
        return sent;
    }
    int fd = createSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0)
        return 0;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        ::close(fd);
        return 0;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    ssize_t n = sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
    return n > 0 ? n : 0;
}

bool UdpSocket::bind(const SocketAddress& address) {
    return address.isValid() && ::bind(descriptor_, address.raw(), socklen_t(address.length())) == 0;
}

bool UdpSocket::setReuse(bool flag) {
    int v = flag ? 1 : 0;
    bool a = setsockopt(descriptor_, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v) == 0;
    bool b = setsockopt(descriptor_, SOL_SOCKET, SO_REUSEPORT, &v, sizeof v) == 0;
    return a && b;
}

uint16_t UdpSocket::localPort() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

bool UdpSocket::setGroupMembership(bool join, const SocketAddress& group) {
    if (!isOpen() || !group.isValid())
        return false;
    if (family_ == AF_INET6) {
        if (group.family() != AF_INET6)
            return false;
        ipv6_mreq request{};
        request.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6*>(group.raw())->sin6_addr;
        request.ipv6mr_interface = 0;
        return setsockopt(descriptor_, IPPROTO_IPV6, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP,
                          &request, sizeof request) == 0;
    }
    if (group.family() != AF_INET)
        return false;
    ip_mreq request{};
    request.imr_multiaddr = reinterpret_cast<const sockaddr_in*>(group.raw())->sin_addr;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return setsockopt(descriptor_, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP,
                      &request, sizeof request) == 0;
}

bool UdpSocket::joinSourceGroup(bool, const SocketAddress& group, const SocketAddress& source) {
    if (!isOpen() || !group.isValid() || !source.isValid() || group.family() != source.family())
        return false;
    group_source_req request{};
    request.gsr_interface = 0;
    std::memcpy(&request.gsr_group, group.raw(), size_t(std::min<int32_t>(group.length(), sizeof request.gsr_group)));
    std::memcpy(&request.gsr_source, source.raw(), size_t(std::min<int32_t>(source.length(), sizeof request.gsr_source)));
    int level = group.family() == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP;
    return setsockopt(descriptor_, level, MCAST_JOIN_SOURCE_GROUP, &request, sizeof request) == 0;
}

// --- readiness wait ----------------------------------------------------------

WakePipe::WakePipe(bool) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        readDescriptor_ = fds[0];
        writeDescriptor_ = fds[1];
    }
}

WakePipe::~WakePipe() {
    if (readDescriptor_)
        ::close(readDescriptor_);
    if (writeDescriptor_)
        ::close(writeDescriptor_);
}

bool WakePipe::acknowledge() {
    uint8_t byte = 0;
    return readDescriptor_ && read(readDescriptor_, &byte, 1) == 1;
}

bool WakePipe::signal() {
    uint8_t byte = 0;
    return writeDescriptor_ && write(writeDescriptor_, &byte, 1) == 1;
}

int SocketWaitNode::watchedDescriptor() const {
    if (udp_)
        return udp_->descriptor();
    if (tcp_)
        return tcp_->descriptor();
    return -1;
}

void SocketWaitSet::remove(SocketWaitEntry* entry) {
    entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
}

int32_t SocketWaitSet::wait(int32_t timeoutMs, bool& failed) {
    failed = false;
    std::vector<pollfd> fds;
    std::vector<SocketWaitEntry*> watched;
    fds.reserve(entries_.size());
    for (SocketWaitEntry* e : entries_) {
        int fd = e->watchedDescriptor();
        if (fd < 0) {
            e->index = -1; // matches no ready index, nor the time-out's 0
            continue;
        }
        fds.push_back(pollfd{fd, POLLIN, 0});
        watched.push_back(e);
        e->index = int32_t(watched.size());
    }
    int r;
    do {
        r = poll(fds.data(), nfds_t(fds.size()), timeoutMs < 0 ? 0 : timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        failed = true;
        return 0;
    }
    if (r == 0)
        return 0;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
            continue;
        if (watched[i]->acknowledge())
            return watched[i]->index;
        break;
    }
    failed = true;
    return 0;
}

} // namespace coreplayer
