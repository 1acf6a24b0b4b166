#include "net/SocketConnection.h"

#include <cerrno>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace coreplayer {

struct SocketConnection::Shared {
    std::mutex lock;
    std::vector<Event> events;
    int state = kClosed;
    int fd = -1;
    bool closing = false;

    void add(Event e) {
        std::lock_guard<std::mutex> g(lock);
        if (!closing)
            events.push_back(std::move(e));
    }
};

static void run(std::shared_ptr<SocketConnection::Shared> s, std::string host, int port) {
    using Event = SocketConnection::Event;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int fd = -1;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) == 0) {
        {
            std::lock_guard<std::mutex> g(s->lock);
            if (s->state == SocketConnection::kResolving)
                s->state = SocketConnection::kConnecting;
        }
        for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
            fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0)
                continue;
            {
                std::lock_guard<std::mutex> g(s->lock);
                if (s->closing) {
                    ::close(fd);
                    freeaddrinfo(list);
                    return;
                }
                s->fd = fd;
            }
            if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                std::lock_guard<std::mutex> g(s->lock);
                s->fd = -1;
                ::close(fd);
                fd = -1;
            }
        }
        freeaddrinfo(list);
    }
    if (fd < 0) {
        std::lock_guard<std::mutex> g(s->lock);
        s->state = SocketConnection::kClosed;
        if (!s->closing)
            s->events.push_back({Event::kError, ""});
        return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
        std::lock_guard<std::mutex> g(s->lock);
        if (s->closing) {
            s->fd = -1;
            ::close(fd);
            return;
        }
        s->state = SocketConnection::kConnected;
        s->events.push_back({Event::kConnect, ""});
    }
    char buf[65536];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            s->add({Event::kData, std::string(buf, size_t(n))});
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        std::lock_guard<std::mutex> g(s->lock);
        if (!s->closing)
            s->events.push_back({n == 0 ? Event::kClose : Event::kError, ""});
        s->state = SocketConnection::kClosed;
        s->fd = -1;
        ::close(fd); // this thread owns the descriptor: close() only shuts it
        return;
    }
}

SocketConnection::SocketConnection() : shared_(std::make_shared<Shared>()) {}

SocketConnection::~SocketConnection() { close(); }

bool SocketConnection::connect(const std::string& host, int port) {
    if (used_ || port < 1 || port > 65535)
        return false;
    used_ = true;
    shared_->state = kResolving;
    std::thread(run, shared_, host, port).detach();
    return true;
}

int SocketConnection::state() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->state;
}

void SocketConnection::write(const void* bytes, size_t length) {
    if (!used_ || state() == kClosed)
        return;
    out_.write(bytes, uint32_t(length));
}

size_t SocketConnection::flush() {
    int fd;
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        if (shared_->state != kConnected)
            return out_.available();
        fd = shared_->fd;
    }
    while (!out_.isDrained()) {
        uint32_t length = 0;
        const uint8_t* p = out_.contiguousRead(length);
        ssize_t n = send(fd, p, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        sent_ += uint64_t(n);
        out_.skip(uint32_t(n));
        if (uint32_t(n) < length)
            break;
    }
    return out_.available();
}

void SocketConnection::poll(std::vector<Event>& events) {
    std::lock_guard<std::mutex> g(shared_->lock);
    for (Event& e : shared_->events)
        events.push_back(std::move(e));
    shared_->events.clear();
}

void SocketConnection::close() {
    std::lock_guard<std::mutex> g(shared_->lock);
    shared_->closing = true;
    shared_->events.clear();
    if (shared_->fd >= 0)
        ::shutdown(shared_->fd, SHUT_RDWR); // unblocks the thread's connect or recv
    shared_->state = kClosed;
    out_.reset();
}

} // namespace coreplayer
