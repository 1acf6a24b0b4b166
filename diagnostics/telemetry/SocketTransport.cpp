/*
 * Carries the stream over a TCP socket that a worker thread connects and reads, while the caller's
 * thread does the sending. The two sides meet in the Connection: run() stores the state and
 * received bytes under its lock and raises news, and service() takes them and calls the listener.
 * Bytes given to send() too early wait in sendBuffer until a later writeOut() finds the connection
 * up. To end a connection, stop is set, the worker joined and the socket closed, in that order.
 */
#include "diagnostics/telemetry/SocketTransport.h"

#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qeldiag {

namespace {
constexpr int kConnectTimeoutMs = 10000;
constexpr int kPollSliceMs = 50;

// Tries the resolved addresses in turn and returns a connected socket, or -1. The socket is
// non-blocking so that the wait for the connection can look at stop between poll slices.
int connectTo(const std::string& host, int port, const std::atomic<bool>& stop) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list)
        return -1;
    int fd = -1;
    for (addrinfo* a = list; a && fd < 0 && !stop; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        if (errno != EINPROGRESS) {
            ::close(fd);
            fd = -1;
            continue;
        }
        int waited = 0;
        bool ok = false;
        // A slice counts in full even when poll returns early, so one address gets at most 10000 /
        // 50 = 200 polls before the next is tried.
        while (!stop && waited < kConnectTimeoutMs) {
            pollfd p{fd, POLLOUT, 0};
            const int r = ::poll(&p, 1, kPollSliceMs);
            waited += kPollSliceMs;
            if (r > 0) {
                // POLLOUT also wakes the poll when the attempt was refused; only SO_ERROR tells
                // success from failure.
                int err = 0;
                socklen_t len = sizeof err;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                ok = err == 0;
                break;
            }
        }
        if (!ok) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(list);
    if (fd >= 0) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}
} // namespace

SocketTransport::SocketTransport(std::string host, int port) : host_(std::move(host)), port_(port) {}

SocketTransport::~SocketTransport() { dropConnection(); }

void SocketTransport::run(Connection* c, std::string host, int port) {
    const int fd = connectTo(host, port, c->stop);
    {
        std::lock_guard<std::mutex> g(c->lock);
        c->fd = fd;
        c->state = fd >= 0 ? Connection::Connected : Connection::Closed;
        c->news = true;
    }
    if (fd < 0) return;
    uint8_t buf[4096];
    while (!c->stop) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, kPollSliceMs);
        if (r < 0 && errno != EINTR) break;
        // A timeout and an interrupted poll both lead back to the stop check, so a raised stop is
        // noticed within about one slice.
        if (r <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            std::lock_guard<std::mutex> g(c->lock);
            // A profiler that floods commands the player does not take gets
            // the connection closed rather than unbounded memory.
            if (c->received.size() + size_t(n) > kMaxSendBuffer) break;
            c->received.insert(c->received.end(), buf, buf + n);
            c->news = true;
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        break; // peer closed or failed
    }
    std::lock_guard<std::mutex> g(c->lock);
    c->state = Connection::Closed;
    c->news = true;
}

// Starts afresh: bytes still unsent on a previous connection are dropped with it. The result 1
// means that the worker runs, not that the peer answered; the listener learns that from service().
int SocketTransport::connect() {
    dropConnection();
    connection_ = std::make_unique<Connection>();
    Connection* c = connection_.get();
    try {
        c->worker = std::thread(run, c, host_, port_);
    } catch (...) {
        connection_.reset();
        return 0;
    }
    return 1;
}

void SocketTransport::dropConnection() {
    if (!connection_) return;
    connection_->stop = true;
    // Join before closing: the worker may still be polling this descriptor, and a closed number
    // can be reused by another open. After the join, fd can be read without the lock.
    if (connection_->worker.joinable()) connection_->worker.join();
    if (connection_->fd >= 0) ::close(connection_->fd);
    connection_.reset();
}

int SocketTransport::close() {
    if (connection_) {
        flush(); // what was handed over goes out if the socket takes it now
        dropConnection();
    }
    connected_ = false;
    return 0;
}

void SocketTransport::send(const uint8_t* bytes, size_t length) {
    if (!connection_) return;
    Connection& c = *connection_;
    if (c.overflowed) return;
    // Only unsent bytes count, and a call is taken whole or not at all. With 16777216 bytes
    // waiting, one more byte ends the connection.
    if (c.sendBuffer.size() - c.sendOffset + length > kMaxSendBuffer) {
        // The worker ends the connection; the next service() reports it closed.
        c.overflowed = true;
        c.stop = true;
        return;
    }
    c.sendBuffer.insert(c.sendBuffer.end(), bytes, bytes + length);
    writeOut();
}

void SocketTransport::flush() {
    if (connection_) writeOut();
}

void SocketTransport::writeOut() {
    Connection& c = *connection_;
    int fd;
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (c.state != Connection::Connected) return; // held until connected
        fd = c.fd;
    }
    const auto t0 = std::chrono::steady_clock::now();
    size_t sent = 0;
    while (c.sendOffset < c.sendBuffer.size()) {
        const ssize_t n = ::send(fd, c.sendBuffer.data() + c.sendOffset, c.sendBuffer.size() - c.sendOffset,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.sendOffset += size_t(n);
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break; // full (the rest waits for the next flush) or failed (the reader sees it)
    }
    // A fully sent buffer is emptied at once. Otherwise the sent front is cut off only past 65536
    // bytes, so that small partial sends don't move the rest each time: with 70000 of 100000 sent,
    // 30000 move to the front; with 60000 sent, only the offset advances.
    if (c.sendOffset == c.sendBuffer.size()) {
        c.sendBuffer.clear();
        c.sendOffset = 0;
    } else if (c.sendOffset > (1u << 16)) {
        c.sendBuffer.erase(c.sendBuffer.begin(), c.sendBuffer.begin() + ptrdiff_t(c.sendOffset));
        c.sendOffset = 0;
    }
    if (!sent) return;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    // A send that took less than a microsecond counts as 1, so sent bytes never leave the time at
    // zero.
    c.sendTime += uint64_t(us > 0 ? us : 1);
}

uint32_t SocketTransport::memoryUsed() const {
    size_t n = 872 + host_.size();
    if (connection_) n += connection_->sendBuffer.size() - connection_->sendOffset;
    return uint32_t(n);
}

uint64_t SocketTransport::takeSendTime() {
    if (!connection_) return 0;
    const uint64_t t = connection_->sendTime;
    connection_->sendTime = 0;
    return t;
}

void SocketTransport::service() {
    // The flag is cleared before the data is taken: whatever the worker adds afterwards raises it
    // again and is seen by the next call.
    if (!connection_ || !connection_->news.exchange(false)) return; // nothing happened since the last frame
    Connection& c = *connection_;
    std::vector<uint8_t> data;
    Connection::State state;
    bool report;
    {
        std::lock_guard<std::mutex> g(c.lock);
        data.swap(c.received);
        state = c.state;
        // A connection that failed, or came up and closed between two calls, is Closed here: the
        // listener then gets onClosed() without onConnected().
        report = !c.stateReported && state != Connection::Connecting;
        if (report && state == Connection::Connected) c.stateReported = true;
    }
    if (report && state == Connection::Connected) {
        connected_ = true;
        if (listener_) listener_->onConnected();
        writeOut(); // what was written before the connection came up
    }
    // Received bytes go out before the close is reported, since the listener may drop its session
    // in onClosed().
    if (!data.empty() && listener_) listener_->onData(data.data(), data.size());
    if (state == Connection::Closed) {
        connected_ = false;
        // The listener stops the session, which closes (and drops) this connection.
        if (listener_) listener_->onClosed();
        // The listener may already have dropped or replaced the connection, so c is only compared
        // by address here.
        if (connection_.get() == &c) dropConnection();
    }
}

} // namespace qeldiag
