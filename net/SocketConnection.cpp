/*
 * Runs one TCP connection, optionally through a proxy tunnel and TLS, on a detached thread, while
 * the owner's thread sends and collects events. run() goes from resolving and connecting through
 * the proxy exchange and the handshake to the receive loop; the two sides meet in Shared, which
 * the thread keeps alive through its shared_ptr. Options have to be set before connect(), which
 * starts at most one attempt per object. Outgoing bytes stay in the owner's buffer until flush()
 * sends them, and received ones wait in Shared until poll() takes them.
 */
#include "net/SocketConnection.h"
#include "net/SocketAddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace coreplayer {

// Where both locks are held at once, lock is taken before tlsLock; the reverse order could
// deadlock. The thread sets fd to -1 under lock before it closes the descriptor, so close() and
// unacknowledged() do not touch a number the system has already given to something else.
struct SocketConnection::Shared {
    std::mutex lock;
    std::vector<Event> events;
    int state = kClosed;
    int fd = -1;
    // Set by close() and not cleared again. The thread tests it under lock before it publishes a
    // descriptor, a state or an event.
    bool closing = false;
    int tlsResult = -1;
    int proxyStatus = -1;
    std::string peerCertificate, peerAddress;
    // The TLS session, used by the receiving thread and the sender under
    // its own lock; freed by the thread before it closes the descriptor.
    std::mutex tlsLock;
    std::unique_ptr<TlsSession> tls;
    // Told (on the connection's thread, outside the lock) after new events;
    // set before the thread starts.
    void (*wake)() = nullptr;

    // Events that arrive after close() are dropped without a wake. The lock is released before
    // wake runs, so a callback that calls poll() or state() does not block on this non-recursive
    // mutex.
    void add(Event e) {
        {
            std::lock_guard<std::mutex> g(lock);
            if (closing)
                return;
            events.push_back(std::move(e));
        }
        if (wake)
            wake();
    }
};

// Empty when the peer cannot be queried or its family is neither IPv4 nor IPv6.
static std::string addressText(int fd) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    char text[INET6_ADDRSTRLEN] = {};
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return "";
    if (a.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
    else if (a.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
    return text;
}

// Receives through the TLS session until the stream ends.
static void receiveTls(const std::shared_ptr<SocketConnection::Shared>& s, int fd) {
    using Event = SocketConnection::Event;
    char buf[65536];
    for (;;) {
        long n;
        {
            // Held for the read only, not for the wait below, so flush() can write while this
            // thread waits for bytes.
            std::lock_guard<std::mutex> g(s->tlsLock);
            n = s->tls->read(buf, sizeof buf);
        }
        if (n > 0) {
            s->add({Event::kData, std::string(buf, size_t(n))});
            continue;
        }
        // Zero means nothing can be read yet: wait without limit for the descriptor, then read
        // again. The shutdown in close() ends this wait. A poll that fails for any reason but a
        // signal becomes -2 and is reported as an error.
        if (n == 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, -1) >= 0 || errno == EINTR)
                continue;
            n = -2;
        }
        // Here -1 is the end of the stream and other negative values are errors. No wake is
        // needed, because the thread's function gives one when run() returns.
        std::lock_guard<std::mutex> g(s->lock);
        if (!s->closing)
            s->events.push_back({n == -1 ? Event::kClose : Event::kError, ""});
        return;
    }
}

// Resolves `name` (an IP literal when `numeric`; a name in brackets is an
// IPv6 literal, looked up without them) and connects to the first of its
// addresses that answers: the descriptor, -1 when none does, -2 when the
// connection was closed meanwhile.
static int connectToName(SocketConnection::Shared& s, const std::string& name, bool numeric, int port) {
    addrinfo* list = nullptr;
    if (numeric) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST;
        if (getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &list) != 0)
            return -1;
    } else if (resolveHostAddress(name, uint16_t(port), true, &list) != 0) {
        return -1;
    }
    {
        // Only kResolving moves on, so a kClosed set by close() during the lookup is not
        // overwritten. On a retry by name the state is already kConnecting and stays so.
        std::lock_guard<std::mutex> g(s.lock);
        if (s.state == SocketConnection::kResolving)
            s.state = SocketConnection::kConnecting;
    }
    int fd = -1;
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        {
            // Checking closing and publishing fd under one lock leaves no gap: either close() came
            // first and the attempt stops here, or it finds fd and can shut down the blocking
            // connect below.
            std::lock_guard<std::mutex> g(s.lock);
            if (s.closing) {
                ::close(fd);
                freeaddrinfo(list);
                return -2;
            }
            s.fd = fd;
        }
        // A failed address leaves fd at -1, which lets the loop go on to the next one. After a
        // shutdown by close(), the next round sees closing and returns -2.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            std::lock_guard<std::mutex> g(s.lock);
            s.fd = -1;
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(list);
    return fd;
}

// The longest wait for a step of the TLS handshake.
constexpr int kTlsHandshakeWaitMs = 15000;

// The most bytes of a proxy's answer header.
constexpr size_t kMaxProxyAnswer = 4096;

// Sends the tunnel request to the proxy on `fd` and reads the answer's
// header: the status (0 when the answer is too short to hold one, -1 when
// the proxy sent nothing), with the bytes after the header in `rest`. A
// header not complete within `waitMs` fails the exchange.
static int proxyExchange(int fd, const std::string& request, int waitMs, std::string& rest) {
    size_t at = 0;
    // send may take only part of the request, so at moves on by what was taken, and a signal just
    // repeats the call.
    while (at < request.size()) {
        ssize_t n = send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        at += size_t(n);
    }
    std::string answer;
    size_t end = std::string::npos;
    char buf[512];
    // One deadline covers the whole header, so a proxy that sends a byte now and then cannot
    // stretch the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (end == std::string::npos && answer.size() < kMaxProxyAnswer) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // With no time left the result is 0, as for a poll that ran out, and the loop ends with
        // what has been read so far.
        int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        // Asks for no more than what is left of the 4096 bytes: with 4000 read, at most 96 are
        // taken.
        ssize_t n = recv(fd, buf, std::min(sizeof buf, kMaxProxyAnswer - answer.size()), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buf, size_t(n));
        // Searches the whole answer, not just the new bytes, because the blank line may be split
        // between two reads.
        end = answer.find("\r\n\r\n");
    }
    if (answer.empty())
        return -1;
    // "HTTP/1.x NNN ...": the three characters from offset 9.
    int status = 0;
    // For "HTTP/1.1 200 OK", offsets 9 to 11 hold 2, 0 and 0, and status grows from 2 to 20 to
    // 200. At least 12 characters are needed; a character that is no digit gives 0.
    if (answer.size() > 11) {
        for (size_t i = 9; i < 12; i++) {
            if (answer[i] < '0' || answer[i] > '9')
                return 0;
            status = status * 10 + (answer[i] - '0');
        }
    }
    // A 200 whose header was cut off becomes 0 so that the caller does not take it for an open
    // tunnel; other codes are still reported.
    if (end == std::string::npos)
        return status == 200 ? 0 : status; // a tunnel needs the whole header
    // Skips the four bytes of the blank line. What follows already belongs to the tunnelled stream
    // and would be lost if it were not handed back.
    rest = answer.substr(end + 4);
    return status;
}

// The parameters are copies because the thread is detached and may outlive the SocketConnection
// that started it. Each way out leaves the descriptor closed and Shared::fd at -1.
static void run(std::shared_ptr<SocketConnection::Shared> s, std::string host, int port, std::string address,
                bool retryByName, bool tls, TlsSettings settings, std::string proxyHost, int proxyPort,
                std::string proxyRequest, int proxyWaitMs) {
    using Event = SocketConnection::Event;
    int fd;
    // Through a proxy only the proxy's name is looked up here; host, port and address play no part
    // in this connect.
    if (!proxyHost.empty())
        fd = connectToName(*s, proxyHost, false, proxyPort);
    else
        fd = connectToName(*s, address.empty() ? host : address, !address.empty(), port);
    // The address a policy was fetched from may not be where the host
    // listens for this port: once more by the host's name.
    if (fd == -1 && proxyHost.empty() && retryByName && !address.empty() && address != host)
        fd = connectToName(*s, host, false, port);
    // close() has already set the state, and connectToName has closed its descriptor, so nothing
    // is left to report.
    if (fd == -2)
        return;
    std::string early; // bytes of the server that came with the proxy's answer
    if (fd >= 0 && !proxyHost.empty()) {
        int status = proxyExchange(fd, proxyRequest, proxyWaitMs, early);
        std::lock_guard<std::mutex> g(s->lock);
        // Stores 0 even when the proxy sent nothing, so -1 keeps meaning that no exchange has
        // ended.
        s->proxyStatus = status < 0 ? 0 : status;
        // TLS starts on a tunnel with nothing of the server read ahead.
        if (status != 200 || (tls && !early.empty()) || s->closing) {
            if (tls)
                s->tlsResult = kTlsNoConnection;
            s->state = SocketConnection::kClosed;
            s->fd = -1;
            ::close(fd);
            if (!s->closing)
                s->events.push_back({Event::kError, ""});
            return;
        }
    }
    if (fd < 0) {
        std::lock_guard<std::mutex> g(s->lock);
        if (tls)
            s->tlsResult = kTlsNoConnection;
        s->state = SocketConnection::kClosed;
        if (!s->closing)
            s->events.push_back({Event::kError, ""});
        return;
    }
    // Sends small writes at once instead of letting the system hold them back to join them.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Asked of the socket itself, so through a tunnel this is the proxy's address, not the host's.
    std::string reached = addressText(fd);
    if (tls) {
        int result = kTlsApiFailure;
        std::string peer;
        // A server that leaves the handshake unanswered fails it instead of
        // holding the connection for ever.
        timeval wait{kTlsHandshakeWaitMs / 1000, (kTlsHandshakeWaitMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        std::unique_ptr<TlsSession> session = TlsSession::open(fd, host, settings, result, peer);
        // A zero timeval takes the limits off again; they are meant for the handshake, not for an
        // idle connection.
        timeval none{0, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
        // receiveTls reads while it holds tlsLock. On a blocking descriptor a quiet server would
        // keep that lock taken and stall flush() on the owner's thread.
        if (session)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        std::lock_guard<std::mutex> g(s->lock);
        // Stored before the outcome is tested, so tlsResult() and peerCertificate() also tell
        // about a failed handshake.
        s->tlsResult = result;
        s->peerCertificate = peer;
        s->peerAddress = reached;
        if (!session || s->closing) {
            if (!s->closing)
                s->events.push_back({Event::kError, ""});
            s->state = SocketConnection::kClosed;
            s->fd = -1;
            ::close(fd);
            return;
        }
        std::lock_guard<std::mutex> t(s->tlsLock);
        s->tls = std::move(session);
    }
    {
        // closing is tested again because the lock was free since the last test. If close() came
        // in between, its kClosed must stand, and no connect event may follow it.
        std::lock_guard<std::mutex> g(s->lock);
        s->peerAddress = reached;
        if (s->closing) {
            s->fd = -1;
            {
                std::lock_guard<std::mutex> t(s->tlsLock);
                s->tls.reset();
            }
            ::close(fd);
            return;
        }
        s->state = SocketConnection::kConnected;
        // Pushed directly rather than with add(), which would lock the same mutex again. The
        // connect event goes first, so the owner hears of the connection before it gets the bytes
        // that came with the proxy's answer.
        s->events.push_back({Event::kConnect, ""});
        if (!early.empty())
            s->events.push_back({Event::kData, std::move(early)});
    }
    if (s->wake)
        s->wake();
    if (tls) {
        receiveTls(s, fd);
        std::lock_guard<std::mutex> g(s->lock);
        s->state = SocketConnection::kClosed;
        s->fd = -1;
        {
            // Waits for a flush() in progress, then drops the session; a later flush() finds it
            // null and sends nothing.
            std::lock_guard<std::mutex> t(s->tlsLock);
            s->tls.reset();
        }
        ::close(fd);
        return;
    }
    char buf[65536];
    for (;;) {
        // This descriptor stays blocking, so the thread sleeps here until bytes, the peer's close,
        // an error or the shutdown from close().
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

// Does not wait for the thread, which ends by itself and then releases Shared.
SocketConnection::~SocketConnection() { close(); }

// True means only that the thread was started; success or failure comes later as an event. A
// refused port leaves the object unused, but after an accepted call there is no second attempt,
// even when the first one fails.
bool SocketConnection::connect(const std::string& host, int port, const std::string& address, bool retryByName) {
    if (used_ || port < 1 || port > 65535)
        return false;
    used_ = true;
    shared_->state = kResolving;
    std::string literal = address;
    // The numeric lookup takes no brackets: "[::1]" has 5 characters, and substr(1, 3) leaves
    // "::1".
    if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']')
        literal = literal.substr(1, literal.size() - 2);
    // The thread's last events (a failure, the close) are told when it ends.
    std::thread(
        [](std::shared_ptr<Shared> s, std::string host, int port, std::string address, bool retryByName, bool tls,
           TlsSettings settings, std::string proxyHost, int proxyPort, std::string proxyRequest, int proxyWaitMs) {
            run(s, std::move(host), port, std::move(address), retryByName, tls, std::move(settings),
                std::move(proxyHost), proxyPort, std::move(proxyRequest), proxyWaitMs);
            if (s->wake)
                s->wake();
        },
        shared_, host, port, literal, retryByName, tls_, tlsSettings_, proxyHost_, proxyPort_, proxyRequest_,
        proxyWaitMs_)
        .detach();
    return true;
}

void SocketConnection::setWake(void (*wake)()) {
    // The thread reads wake without the lock, so it may not change once connect() has started it.
    if (!used_)
        shared_->wake = wake;
}

void SocketConnection::useTls(TlsSettings settings) {
    if (used_)
        return;
    tls_ = true;
    tlsSettings_ = std::move(settings);
}

// Ignored after connect(), with an empty host or with a port outside 1 to 65535; the connection
// then stays as it was set up before. A wait of 0 or less becomes 1 ms.
void SocketConnection::throughProxy(const std::string& proxyHost, int proxyPort, std::string request, int waitMs) {
    if (used_ || proxyHost.empty() || proxyPort < 1 || proxyPort > 65535)
        return;
    proxyWaitMs_ = waitMs > 0 ? waitMs : 1;
    proxyHost_ = proxyHost;
    proxyPort_ = proxyPort;
    proxyRequest_ = std::move(request);
}

int SocketConnection::proxyStatus() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->proxyStatus;
}

int SocketConnection::tlsResult() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->tlsResult;
}

std::string SocketConnection::peerCertificate() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->peerCertificate;
}

std::string SocketConnection::peerAddress() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->peerAddress;
}

int SocketConnection::state() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->state;
}

size_t SocketConnection::unacknowledged() const {
    // Held through the ioctl as well, so the thread cannot close the descriptor in the middle of
    // the query.
    std::lock_guard<std::mutex> g(shared_->lock);
    int queued = 0;
    if (shared_->state != kConnected || shared_->fd < 0 || ioctl(shared_->fd, TIOCOUTQ, &queued) != 0 || queued < 0)
        return 0;
    return size_t(queued);
}

// Only buffers, and does so while the connection is still resolving or connecting; the bytes leave
// with the first flush() after it is connected.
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
    if (tls_) {
        // Keeps the thread from reading or freeing the session during the writes. A result of 0 or
        // less ends the loop with the bytes still buffered for the next call; sent_ counts the
        // bytes given to the session, not the encrypted ones.
        std::lock_guard<std::mutex> t(shared_->tlsLock);
        while (shared_->tls && !out_.isDrained()) {
            uint32_t length = 0;
            const uint8_t* p = out_.contiguousRead(length);
            long n = shared_->tls->write(p, length);
            if (n <= 0)
                break;
            sent_ += uint64_t(n);
            out_.skip(uint32_t(n));
        }
        return out_.available();
    }
    while (!out_.isDrained()) {
        uint32_t length = 0;
        const uint8_t* p = out_.contiguousRead(length);
        // MSG_DONTWAIT is needed because the descriptor is blocking for the receiving thread; a
        // full socket buffer then ends the loop instead of stopping the owner.
        ssize_t n = send(fd, p, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        sent_ += uint64_t(n);
        out_.skip(uint32_t(n));
        // A short send means the socket is full for now. If it takes 600 of a last piece of 1000
        // bytes, 600 are skipped and the call returns 400.
        if (uint32_t(n) < length)
            break;
    }
    return out_.available();
}

// Appends to what the caller's vector already holds, in the order the events happened.
void SocketConnection::poll(std::vector<Event>& events) {
    std::lock_guard<std::mutex> g(shared_->lock);
    for (Event& e : shared_->events)
        events.push_back(std::move(e));
    shared_->events.clear();
}

// Can be called more than once. It does not interrupt a name lookup; the thread notices closing
// once the lookup returns. Events not yet collected and bytes not yet sent are discarded.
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
