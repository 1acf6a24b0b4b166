#include "diagnostics/debugger/RemoteDebugger.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qeldiag {

void DebuggerSocketEventQueue::push(std::unique_ptr<DebuggerEvent> event) {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(std::move(event));
    count_.fetch_add(1, std::memory_order_release);
}

std::unique_ptr<DebuggerEvent> DebuggerSocketEventQueue::pop() {
    if (empty())
        return nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    if (events_.empty())
        return nullptr;
    std::unique_ptr<DebuggerEvent> e = std::move(events_.front());
    events_.pop_front();
    count_.fetch_sub(1, std::memory_order_release);
    return e;
}

RemoteDebugger::~RemoteDebugger() { close(); }

void RemoteDebugger::join() {
    if (thread_.joinable())
        thread_.join();
}

bool RemoteDebugger::connect(const std::string& host, int port, DebuggerSocketEventQueue* queue) {
    close();
    queue_ = queue;
    stop_ = false;
    state_ = kConnecting;
    thread_ = std::thread([this, host, port] { run(host, port, -1); });
    return true;
}

bool RemoteDebugger::adopt(int socket, DebuggerSocketEventQueue* queue) {
    if (socket < 0)
        return false;
    close();
    queue_ = queue;
    stop_ = false;
    state_ = kConnecting;
    thread_ = std::thread([this, socket] { run(std::string(), 0, socket); });
    return true;
}

namespace {

// A non-blocking connect bounded by the time-out; the socket or -1.
int connectWithTimeout(const std::string& host, int port, int timeoutMs, const std::atomic<bool>& stop) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return -1;
    int result = -1;
    for (addrinfo* a = found; a && result < 0 && !stop; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int flags = fcntl(fd, F_GETFL, 0);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            while (!stop && std::chrono::steady_clock::now() < until) {
                pollfd p{fd, POLLOUT, 0};
                int n = ::poll(&p, 1, 20);
                if (n > 0) {
                    int err = 0;
                    socklen_t len = sizeof err;
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                    rc = err == 0 ? 0 : -1;
                    break;
                }
                if (n < 0 && errno != EINTR) {
                    rc = -1;
                    break;
                }
            }
        }
        if (rc == 0) {
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            result = fd;
        } else {
            ::close(fd);
        }
    }
    freeaddrinfo(found);
    return result;
}

std::unique_ptr<DebuggerEvent> eventOf(DebuggerEvent::Kind kind, int32_t value = 0) {
    auto e = std::make_unique<DebuggerEvent>();
    e->kind = kind;
    e->value = value;
    return e;
}

} // namespace

void RemoteDebugger::run(std::string host, int port, int socket) {
    int fd = socket >= 0 ? socket : connectWithTimeout(host, port, kConnectTimeoutMs, stop_);
    if (fd < 0) {
        state_ = kClosed;
        queue_->push(eventOf(DebuggerEvent::kConnectResult, 1));
        return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
        std::lock_guard<std::mutex> hold(lock_);
        fd_ = fd;
    }
    state_ = kConnected;
    queue_->push(eventOf(DebuggerEvent::kConnectResult, 0));
    RecordFramer framer;
    uint8_t chunk[16384];
    bool peerClosed = false;
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        int n = ::poll(&p, 1, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            continue;
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            peerClosed = true;
            break;
        }
        bool ok = framer.append(chunk, size_t(got));
        RecordFramer::Record record;
        while (framer.next(record)) {
            auto e = std::make_unique<DebuggerEvent>();
            e->kind = DebuggerEvent::kMessage;
            e->id = record.id;
            e->payload = std::move(record.payload);
            queue_->push(std::move(e));
        }
        // A length the player does not take drops the connection with the
        // rest of its input.
        if (!ok || framer.refused()) {
            peerClosed = true;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        fd_ = -1;
    }
    state_ = kClosed;
    if (peerClosed && !stop_)
        queue_->push(eventOf(DebuggerEvent::kConnectionClosed));
}

void RemoteDebugger::send(const uint8_t* bytes, size_t length) {
    std::lock_guard<std::mutex> hold(lock_);
    if (fd_ < 0)
        return;
    size_t sent = 0;
    while (sent < length) {
        ssize_t n = ::send(fd_, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::shutdown(fd_, SHUT_RDWR); // the worker sees the close
            return;
        }
        sent += size_t(n);
    }
}

void RemoteDebugger::close() {
    stop_ = true;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
    }
    join();
    state_ = kClosed;
}

} // namespace qeldiag
