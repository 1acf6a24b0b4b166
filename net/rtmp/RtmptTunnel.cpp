/*
 * Carries one RTMP byte stream as a series of HTTP POSTs made by a detached thread running run().
 * Bytes pass from write() into out_, from flush() into Shared::outgoing, and from there in batches
 * into requests; answer bytes return as events that poll() hands over. Both sides hold Shared
 * through a shared_ptr, so the thread can finish its last request after the tunnel object is gone.
 * An owner calls setWake() before open(), and a tunnel opens once. Setting Shared::closed stops
 * the thread at its next check.
 */
#include "net/rtmp/RtmptTunnel.h"

#include "net/NetAddress.h"
#include "net/URLStream.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace coreplayer {

namespace rtmpt {

// Code 5 gives 4 * 16 = 64 ms, code 1 gives 0 and code 255 gives 4064. On false both outputs keep
// their old values.
bool parseAnswer(const std::string& body, int& pollIntervalMs, std::string& data) {
    if (body.empty())
        return false;
    uint8_t code = uint8_t(body[0]);
    if (!(code & 1))
        return false;
    pollIntervalMs = int(code & 0xFE) * 16;
    data.assign(body, 1, std::string::npos);
    return true;
}

// With "ab\r\ncd" the newline is at 3, the cut gives "ab\r" and the '\r' is dropped. Without a
// newline `end` is npos, so min() picks the limit.
std::string firstLine(const std::string& body, size_t limit) {
    size_t end = body.find('\n');
    std::string line = body.substr(0, std::min(end, limit));
    if (end != std::string::npos && end <= limit && !line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string identAddress(const std::string& body) {
    std::string line = firstLine(body, 40);
    NetAddress a;
    if (line.empty() || !a.parse(line, false))
        return "";
    return a.toString();
}

} // namespace rtmpt

// `closed` goes from false to true and never back. The lock guards everything but `wake`, which
// the thread reads without it.
struct RtmptTunnel::Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false; // the owner is done: the thread ends the session
    std::string outgoing;
    std::vector<SocketConnection::Event> events;
    // Told after each event, outside the lock; set before the thread starts.
    void (*wake)() = nullptr;

    bool isClosed() {
        std::lock_guard<std::mutex> g(lock);
        return closed;
    }
    void post(SocketConnection::Event::Kind kind, std::string bytes = {}) {
        {
            std::lock_guard<std::mutex> g(lock);
            if (closed)
                return;
            events.push_back({kind, std::move(bytes)});
        }
        // Called after the lock is released because a callback that goes on to poll() would
        // otherwise deadlock on this mutex.
        if (wake)
            wake();
    }
};

namespace {

// A request that moves no byte for this long fails; so does the connect.
constexpr int kRequestIdleMs = 10000;
// "/close" is sent on the way out: it may not keep the thread long.
constexpr int kCloseIdleMs = 1000;
constexpr int kStepMs = 20;

struct Answer final : URLStreamCallback {
    std::string body;
    HttpHeaders headers;
    bool done = false;
    bool failed = false;
    void onData(const uint8_t* bytes, size_t length) override {
        // A body of exactly kMaxAnswer bytes still passes. `done` stays false here, which is why
        // the loop in Session::post() tests both flags.
        if (body.size() + length > rtmpt::kMaxAnswer) {
            failed = true; // no answer of a tunnel is this long
            return;
        }
        body.append(reinterpret_cast<const char*>(bytes), length);
    }
    void onComplete() override { done = true; }
    void onFail() override {
        done = true;
        failed = true;
    }
};

// The reference to Shared stays valid because run() holds the shared_ptr for as long as its
// Session lives.
struct Session {
    RtmptTunnel::Shared& shared;
    std::string scheme;
    int port;
    std::string contentType;

    std::string url(const std::string& host, const std::string& path) const {
        return scheme + host + ":" + std::to_string(port) + path;
    }

    // One POST and its whole answer, on this thread. False when the transfer
    // failed, the answer is no success, or (unless `afterClose`) the owner
    // closed the tunnel meanwhile.
    bool post(const std::string& url, const std::string& body, Answer& answer, bool afterClose = false) {
        URLStreamProvider provider(&answer);
        URLStreamRequest r;
        r.url = url;
        r.method = "POST";
        r.body = body;
        r.bodyGiven = true;
        r.headerText = contentType;
        r.explicitContentType = !contentType.empty();
        r.followRedirects = false;
        r.useCache = false;
        r.idleTimeoutMs = afterClose ? kCloseIdleMs : kRequestIdleMs;
        r.trustedRequester = true;
        provider.prepare(std::move(r));
        if (!provider.start())
            return false;
        // Each wait is bounded by kStepMs, so a close() is noticed between steps instead of after
        // the whole transfer. Breaking out leaves `done` false, and the request counts as failed.
        while (!answer.done && !answer.failed) {
            if (!afterClose && shared.isClosed())
                break;
            provider.waitAndService(kStepMs);
        }
        bool ok = answer.done && !answer.failed && provider.statusCode() >= 200 && provider.statusCode() <= 299;
        if (ok)
            answer.headers = provider.responseHeaders();
        provider.close();
        return ok;
    }
};

// The body of requests that carry no RTMP bytes. It is built by count because a "\0" literal would
// convert to an empty string.
const std::string kZero(1, '\0');

// The arguments are taken by value since the detached thread outlives the call to open() that
// supplied them.
void run(std::shared_ptr<RtmptTunnel::Shared> shared, std::string host, int port, bool secure,
         std::string contentType) {
    using Event = SocketConnection::Event;
    Session s{*shared, secure ? "https://" : "http://", port, std::move(contentType)};
    // Over plain HTTP the server may name the address the session goes to.
    std::string sessionHost = host;
    // A failed ident request or an unusable answer is not an error: the session then goes to the
    // host given to open().
    if (!secure) {
        Answer ident;
        if (s.post(s.url(host, "/tcs/ident2"), kZero, ident)) {
            std::string address = rtmpt::identAddress(ident.body);
            if (!address.empty())
                sessionHost = address;
        }
    }
    std::string id;
    // At most two attempts: the ident address if there is one, then the original host. An empty id
    // counts as failure like a failed request, and no "/close" follows since no session exists.
    for (;;) {
        if (shared->isClosed())
            return;
        Answer open;
        if (s.post(s.url(sessionHost, "/open/1"), kZero, open))
            id = rtmpt::firstLine(open.body, 32);
        if (!id.empty())
            break;
        if (sessionHost == host) {
            shared->post(Event::kError);
            return;
        }
        sessionHost = host; // the ident address did not serve: the URI's host once more
    }
    // Requests go one at a time, which every pipeline limit the server
    // names allows, so its limit is not read.
    shared->post(Event::kConnect);
    uint64_t sequence = 0;
    // Each call uses up a number, so it must be called once per request. The first request ends in
    // "/0", and "/close" takes the next number in the same series.
    auto path = [&](const char* command) { return std::string(command) + "/" + id + "/" + std::to_string(sequence++); };
    int interval = 0;
    auto lastPoll = std::chrono::steady_clock::now();
    for (;;) {
        std::string batch;
        {
            std::unique_lock<std::mutex> g(shared->lock);
            auto due = lastPoll + std::chrono::milliseconds(std::max(interval, kStepMs));
            // Waiting bytes or a close end the wait at once; otherwise an "/idle" goes out when
            // the pace is due. With a pace of 64 ms that is 64 ms after the last answer, a "/send"
            // answer included, and never sooner than kStepMs.
            shared->changed.wait_until(g, due, [&] { return shared->closed || !shared->outgoing.empty(); });
            if (shared->closed)
                break;
            // 20000 waiting bytes leave as 8192, 8192 and 3616, without a pause because the wait's
            // condition already holds. They are removed before the request, and a failed request
            // ends the session, so no batch is sent twice.
            size_t n = std::min(shared->outgoing.size(), rtmpt::kSendBatch);
            batch = shared->outgoing.substr(0, n);
            shared->outgoing.erase(0, n);
        }
        Answer answer;
        bool sending = !batch.empty();
        bool ok = s.post(s.url(sessionHost, sending ? path("/send") : path("/idle")), sending ? batch : kZero, answer);
        lastPoll = std::chrono::steady_clock::now();
        std::string data;
        // Leaves the loop instead of returning, so "/close" is still tried. If the request failed
        // because the owner closed, post() drops the error event.
        if (!ok || !rtmpt::parseAnswer(answer.body, interval, data)) {
            shared->post(Event::kError);
            break;
        }
        if (!data.empty())
            shared->post(Event::kData, std::move(data));
    }
    Answer closing;
    // `afterClose` is needed because `closed` is usually set by now and would abort the request.
    // The result is ignored.
    s.post(s.url(sessionHost, path("/close")), kZero, closing, true);
}

} // namespace

RtmptTunnel::RtmptTunnel() : shared_(std::make_shared<Shared>()) {}

// Does not wait for the thread, which ends by itself once it sees `closed`.
RtmptTunnel::~RtmptTunnel() { close(); }

void RtmptTunnel::setWake(void (*wake)()) {
    if (!used_)
        shared_->wake = wake;
}

bool RtmptTunnel::open(const std::string& host, int port, bool secure, const std::string& contentType) {
    if (used_ || host.empty() || port <= 0 || port > 65535)
        return false;
    // Session::url() joins the host in unescaped, so these characters would shift where the host
    // ends or break the request line.
    if (host.find_first_of("/?#@ \r\n") != std::string::npos)
        return false;
    // Set only after the checks, so a refused target leaves the tunnel free for another open().
    used_ = true;
    std::thread(run, shared_, host, port, secure, contentType).detach();
    return true;
}

void RtmptTunnel::write(const void* bytes, size_t length) {
    if (!shared_->isClosed())
        out_.append(static_cast<const char*>(bytes), length);
}

size_t RtmptTunnel::flush() {
    if (out_.empty())
        return 0;
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        if (!shared_->closed)
            shared_->outgoing += out_;
    }
    out_.clear();
    shared_->changed.notify_all();
    return 0;
}

void RtmptTunnel::poll(std::vector<SocketConnection::Event>& events) {
    std::lock_guard<std::mutex> g(shared_->lock);
    for (auto& e : shared_->events)
        events.push_back(std::move(e));
    shared_->events.clear();
}

// Bytes not yet taken by the thread are discarded, not sent. Setting the flag under the lock keeps
// the waiting thread from missing it between its test and its sleep. A second call does no harm.
void RtmptTunnel::close() {
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->closed = true;
        shared_->events.clear();
        shared_->outgoing.clear();
    }
    out_.clear();
    shared_->changed.notify_all();
}

} // namespace coreplayer
