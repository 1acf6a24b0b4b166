#include "net/ScriptNetService.h"
#include "net/PlayerURLStream.h"

#include "net/DownloadStream.h"
#include "net/HttpHeaders.h"
#include "net/URLStream.h"
#include "net/UrlStrings.h"
#include "player/UrlDomains.h"
#include "player/UrlResolution.h"

#include <cctype>
#include <climits>
#include <deque>
#include <optional>
#include <strings.h>
#include <unistd.h>

namespace coreplayer {

namespace {

// Names of the custom headers in a header text (the content type is no
// custom header: it needs no grant).
std::vector<std::string> customHeaderNames(const std::string& text) {
    std::vector<std::string> names;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find("\r\n", from);
        std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        size_t colon = line.find(':');
        if (colon != std::string::npos && colon > 0 && strncasecmp(line.c_str(), "Content-Type", colon) != 0)
            names.push_back(line.substr(0, colon));
        if (end == std::string::npos)
            break;
        from = end + 2;
    }
    return names;
}

bool trustedSandbox(int sandbox) {
    return sandbox == kSandboxApplication || sandbox == kSandboxRuntime || sandbox == kSandboxLocalTrusted;
}

std::string sandboxError(const std::string& requester, const std::string& target) {
    return "Error #2048: Security sandbox violation: " + (requester.empty() ? std::string("<unknown>") : requester) +
           " cannot load data from " + target + ".";
}

// The refusal of a load: a request with headers of its own is refused the
// headers (2170), any other the data (2048); the id travels in the event.
NetEvent loadRefusal(const std::string& requester, const std::string& target, bool customHeaders) {
    if (!customHeaders)
        return {NetEvent::kSecurityError, 2048, 0, sandboxError(requester, target)};
    return {NetEvent::kSecurityError, 2170, 0,
            "Error #2170: Security sandbox violation: " + (requester.empty() ? std::string("<unknown>") : requester) +
                " cannot send HTTP headers to " + target + "."};
}

// A script request resolved against its requester and turned into the
// stream's request.
struct ResolvedRequest {
    UrlResolution target;
    bool resolved = false;
    std::string url;
};

ResolvedRequest resolveRequest(const NetLoadRequest& r, const std::string& baseUrl, URLStreamRequest& q) {
    ResolvedRequest out;
    UrlResolution base;
    // Relative URLs name places beside the content that asks.
    const std::string& baseText = r.requester.url.empty() ? baseUrl : r.requester.url;
    base.resolve(baseText);
    std::string escaped = escapeUrlForRequest(r.url);
    // The sandbox's schemes name places inside their folders: ".." is
    // clamped there, so what is left holds no parent step. One that cannot
    // be put in that form stays as it is (and is refused below or fails).
    const std::string sandboxed = sandboxFormOf(escaped, baseText);
    if (!sandboxed.empty())
        escaped = sandboxed;
    // Resolution consumes the leading "../" steps of a relative URL; a
    // parent step left in what it gives is refused.
    out.resolved = out.target.resolve(escaped, &base) && !hasDotDotSegment(out.target.url(), true);
    out.url = out.resolved ? out.target.url() : escaped;
    q.url = out.url;
    q.method = r.method;
    q.body = r.body;
    q.bodyGiven = r.bodyGiven;
    q.headerText = r.headerText;
    q.explicitContentType = r.explicitContentType;
    q.deliverErrorBody = r.deliverErrorBody;
    q.requesterVersion = r.requesterVersion;
    q.followRedirects = r.followRedirects;
    q.manageCookies = r.manageCookies;
    q.useCache = r.useCache;
    q.authenticate = r.authenticate;
    q.idleTimeoutMs = r.idleTimeoutMs;
    q.userAgent = r.userAgent;
    q.userName = r.userName;
    q.password = r.password;
    q.acceptedCertificate = r.acceptedCertificate;
    // Application and runtime content send their own Referer and keep
    // custom headers across redirects; other content is held to the rules.
    q.trustedRequester = r.requester.sandbox == kSandboxApplication || r.requester.sandbox == kSandboxRuntime;
    if (!q.trustedRequester && r.requester.url.size())
        q.requesterUrl = r.requester.url;
    return out;
}

// Content held to its sandbox: a redirect may end where the sandbox allows
// outright (the policy answer covered the first URL), or, answered
// kLoadNeedsPolicy, where the final host's policy file grants it.
int redirectAccess(const ContentSecurity& requester, const UrlResolution& checked, const std::string& finalUrl) {
    if (trustedSandbox(requester.sandbox))
        return kLoadAllowed;
    UrlResolution final;
    if (!final.resolve(finalUrl))
        return kLoadRefused;
    return sameOrigin(final, checked) ? kLoadAllowed : scriptLoadAccess(requester, final);
}


} // namespace

class ScriptNetService::Load final : public URLStream {
public:
    std::string data;
    std::vector<NetEvent> events;
    double loaded = 0, total = 0;
    std::string url;
    std::string requesterUrl; // for the security error text
    URLStreamRequest request; // started once the sandbox allows it
    bool ended = false;
    bool customHeaders = false; // the request sends headers of its own

    bool onOpen() override {
        events.push_back({NetEvent::kOpen, 0, 0, ""});
        return true;
    }
    void onResponse(int64_t expected) override {
        total = expected < 0 ? 0 : double(expected);
        if (loaded > 0)
            events.push_back({NetEvent::kProgress, loaded, total, ""});
    }
    bool wantsResponseStatus = false;
    std::string responseHeaders;
    void deliverResponseHeaders() override { responseHeaders = provider().responseHeaders().text(); }
    // The final URL of a response: script hears the status, URL and headers.
    // Content held to its sandbox: a redirect may end only where the
    // sandbox allows outright (the policy answer covered the first URL).
    ContentSecurity requester;
    UrlResolution checkedTarget;
    bool checkRedirects = false;

    // Asks the policy files of a redirect's final URL; the answer comes to
    // release(). Until then what the stream delivers is held back.
    std::function<void(const std::string& finalUrl)> askPolicy;
    bool holding = false;
    std::vector<NetEvent> held;
    std::string heldData;
    std::string heldUrl;

    void emit(NetEvent e) { (holding ? held : events).push_back(std::move(e)); }
    bool finished() const { return ended && !holding; }
    void release(bool allowed) {
        if (!holding)
            return;
        holding = false;
        if (allowed) {
            data += heldData;
            for (NetEvent& e : held)
                events.push_back(std::move(e));
        } else {
            provider().close();
            events.push_back(loadRefusal(requesterUrl, heldUrl, customHeaders));
            ended = true;
        }
        held.clear();
        heldData.clear();
    }

    bool acceptUrl(const std::string& finalUrl) override {
        if (!URLStream::acceptUrl(finalUrl))
            return false;
        if (checkRedirects) {
            int access = redirectAccess(requester, checkedTarget, finalUrl);
            if (access == kLoadNeedsPolicy && askPolicy) {
                holding = true;
                heldUrl = finalUrl;
                askPolicy(finalUrl);
                if (ended)
                    return false; // refused at once by a policy already known
            } else if (access != kLoadAllowed) {
                events.push_back(loadRefusal(requesterUrl, finalUrl, customHeaders));
                ended = true;
                return false;
            }
        }
        if (wantsResponseStatus && provider().statusCode() > 0)
            emit({NetEvent::kResponseStatus, double(provider().statusCode()), 0, finalUrl + "\n" + responseHeaders});
        return true;
    }
    void onData(const uint8_t* bytes, size_t n) override {
        if (n == 0)
            return;
        (holding ? heldData : data).append(reinterpret_cast<const char*>(bytes), n);
        loaded += double(n);
        emit({NetEvent::kProgress, loaded, total, ""});
    }
    void onComplete() override {
        emit({NetEvent::kHttpStatus, double(provider().statusCode()), 0, ""});
        emit({NetEvent::kComplete, 0, 0, ""});
        ended = true;
    }
    void onFail() override {
        emit({NetEvent::kHttpStatus, double(provider().statusCode()), 0, ""});
        emit({NetEvent::kIOError, 0, 0, "Error #2032: Stream Error. URL: " + url});
        ended = true;
    }
};

ScriptNetService::ScriptNetService() {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd))
        baseUrl = std::string("file://") + cwd + "/";
}

// A file reference's download: the stream writes the file, its record turns
// what happens into the events script polls for.
class ScriptNetService::Download final : public DownloadRecord {
public:
    Download(const std::string& path, const std::string& requesterUrl)
        : stream(this, std::make_unique<FileDownloadTarget>(path), requesterUrl,
                 [this](const std::string& url) { ask(url); }) {}

    std::vector<NetEvent> events;
    std::string url;
    ContentSecurity requester;
    UrlResolution checkedTarget;
    bool ended = false;
    bool started = false;
    DownloadStream stream; // last: its callbacks use the fields above

    void downloadOpened() override { events.push_back({NetEvent::kOpen, 0, 0, ""}); }
    void downloadProgress(uint64_t loaded, uint64_t total) override {
        events.push_back({NetEvent::kProgress, double(loaded), double(total), ""});
    }
    void downloadCompleted() override {
        events.push_back({NetEvent::kHttpStatus, double(stream.provider().statusCode()), 0, ""});
        events.push_back({NetEvent::kComplete, 0, 0, ""});
        ended = true;
    }
    void downloadFailed(int detail) override {
        if (detail == kSecurityViolation) {
            events.push_back({NetEvent::kSecurityError, 0, 0, sandboxError(requester.url, url)});
        } else {
            events.push_back({NetEvent::kHttpStatus, double(stream.provider().statusCode()), 0, ""});
            events.push_back({NetEvent::kIOError, 0, 0, "Error #2038: File I/O Error. URL: " + url});
        }
        ended = true;
    }

private:
    // The first URL was decided before the stream began; a redirect's final
    // URL is held to the same rule as a load's.
    void ask(const std::string& finalUrl) {
        bool allowed = !started || redirectAccess(requester, checkedTarget, finalUrl) == kLoadAllowed;
        started = true;
        stream.answerPermission(allowed);
    }
};

ScriptNetService::~ScriptNetService() = default;

int32_t ScriptNetService::download(const NetLoadRequest& r, const std::string& path) {
    int32_t id = nextId_++;
    auto d = std::make_unique<Download>(path, r.requester.url);
    URLStreamRequest q;
    ResolvedRequest rr = resolveRequest(r, baseUrl, q);
    d->url = rr.url;
    d->requester = r.requester;
    d->checkedTarget = rr.target;
    Download* raw = d.get();
    downloads_[id] = std::move(d);
    int access = rr.resolved ? scriptLoadAccess(r.requester, rr.target) : kLoadAllowed;
    if (access == kLoadRefused) {
        raw->downloadFailed(DownloadRecord::kSecurityViolation);
    } else if (access == kLoadAllowed) {
        raw->stream.begin(std::move(q));
    } else {
        auto rq = std::make_shared<PolicyRequest>();
        rq->requesterUrl = r.requester.url;
        rq->localWithNetwork = r.requester.sandbox == kSandboxLocalWithNetwork;
        rq->targetUrl = rr.url;
        rq->complete = [this, id, q](bool allowed) mutable {
            auto it = downloads_.find(id);
            if (it == downloads_.end())
                return; // cancelled while its policy was fetched
            if (allowed)
                it->second->stream.begin(std::move(q));
            else
                it->second->downloadFailed(DownloadRecord::kSecurityViolation);
        };
        policiesOf(r.requester).check(rq);
    }
    return id;
}

int32_t ScriptNetService::load(const NetLoadRequest& r) {
    int32_t id = nextId_++;
    auto load = std::make_unique<Load>();
    ResolvedRequest rr = resolveRequest(r, baseUrl, load->request);
    UrlResolution& target = rr.target;
    bool resolved = rr.resolved;
    load->url = rr.url;
    load->requesterUrl = r.requester.url;
    load->requester = r.requester;
    load->checkedTarget = target;
    load->checkRedirects = !trustedSandbox(r.requester.sandbox) && !r.media;
    load->wantsResponseStatus = r.deliverErrorBody;
    load->customHeaders = !customHeaderNames(r.headerText).empty();
    if (load->checkRedirects) {
        load->askPolicy = [this, id, requester = r.requester, names = customHeaderNames(r.headerText)](
                              const std::string& finalUrl) {
            auto rq = std::make_shared<PolicyRequest>();
            rq->requesterUrl = requester.url;
            rq->localWithNetwork = requester.sandbox == kSandboxLocalWithNetwork;
            rq->targetUrl = finalUrl;
            rq->headerNames = names;
            rq->needsHeaders = !names.empty();
            rq->complete = [this, id](bool allowed) {
                if (auto it = loads_.find(id); it != loads_.end())
                    it->second->release(allowed);
            };
            policiesOf(requester).check(rq);
        };
    }
    Load* l = load.get();
    loads_[id] = std::move(load);
    // A URL that does not resolve goes to the stream, which fails it.
    int access = resolved ? scriptLoadAccess(r.requester, target) : kLoadAllowed;
    if (access == kLoadNeedsPolicy && r.media)
        access = kLoadAllowed;
    if (access == kLoadRefused) {
        refuse(*l);
    } else if (access == kLoadAllowed) {
        startLoad(id);
    } else {
        auto rq = std::make_shared<PolicyRequest>();
        rq->requesterUrl = r.requester.url;
        rq->localWithNetwork = r.requester.sandbox == kSandboxLocalWithNetwork;
        rq->targetUrl = l->url;
        rq->headerNames = customHeaderNames(r.headerText);
        rq->needsHeaders = !rq->headerNames.empty();
        rq->complete = [this, id](bool allowed) {
            auto it = loads_.find(id);
            if (it == loads_.end())
                return; // closed while its policy was fetched
            if (allowed)
                startLoad(id);
            else
                refuse(*it->second);
        };
        policiesOf(r.requester).check(rq);
    }
    return id;
}

void ScriptNetService::startLoad(int32_t id) {
    Load& l = *loads_.at(id);
    l.provider().prepare(l.request);
    if (!l.provider().start() && !l.ended)
        l.onFail();
}

void ScriptNetService::refuse(Load& l) {
    l.events.push_back(loadRefusal(l.requesterUrl, l.url, l.customHeaders));
    l.ended = true;
}

void ScriptNetService::loadPolicyFile(const std::string& url, const ContentSecurity& requester) {
    if (url.empty() || trustedSandbox(requester.sandbox))
        return; // trusted content needs no policy
    if (strncasecmp(url.c_str(), "xmlsocket:", 10) == 0 || strncasecmp(url.c_str(), "tlssocket:", 10) == 0) {
        policiesOf(requester).loadPolicyFile(url);
        return;
    }
    UrlResolution base, target;
    base.resolve(requester.url.empty() ? baseUrl : requester.url);
    if (target.resolve(url, &base))
        policiesOf(requester).loadPolicyFile(target.url());
}

int32_t ScriptNetService::policyCheck(const std::string& url, const ContentSecurity& requester,
                                      const std::string& headerText, bool forData) {
    UrlResolution base, target;
    base.resolve(requester.url.empty() ? baseUrl : requester.url);
    if (url.empty() || !target.resolve(url, &base))
        return -4;
    const int access = scriptLoadAccess(requester, target);
    if (access != kLoadNeedsPolicy)
        return access == kLoadAllowed ? -1 : -4;
    const std::vector<std::string> names = customHeaderNames(headerText);
    if (!forData && names.empty())
        return -1; // nothing to grant
    const int32_t id = nextId_++;
    policyAnswers_[id] = {0, requester.player};
    auto rq = std::make_shared<PolicyRequest>();
    rq->requesterUrl = requester.url;
    rq->localWithNetwork = requester.sandbox == kSandboxLocalWithNetwork;
    rq->targetUrl = target.url();
    rq->needsData = forData;
    rq->headerNames = names;
    rq->needsHeaders = !names.empty();
    rq->complete = [this, id](bool allowed) {
        if (auto it = policyAnswers_.find(id); it != policyAnswers_.end())
            it->second.answer = allowed ? 1 : 4;
    };
    policiesOf(requester).check(rq);
    return id;
}

int32_t ScriptNetService::policyAnswer(int32_t id) {
    auto it = policyAnswers_.find(id);
    if (it == policyAnswers_.end())
        return 4;
    if (it->second.answer == 0) {
        policiesOf(it->second.player).service();
        it = policyAnswers_.find(id);
        if (it == policyAnswers_.end() || it->second.answer == 0)
            return 0;
    }
    const int32_t answer = it->second.answer;
    policyAnswers_.erase(it);
    return answer;
}

void ScriptNetService::poll(int32_t id, std::string& data, std::vector<NetEvent>& events) {
    if (auto d = downloads_.find(id); d != downloads_.end()) {
        policiesOf(d->second->requester).service();
        d = downloads_.find(id);
        if (d == downloads_.end())
            return;
        d->second->stream.provider().service();
        events.swap(d->second->events);
        d->second->events.clear();
        if (d->second->ended)
            downloads_.erase(d);
        return;
    }
    auto it = loads_.find(id);
    if (it == loads_.end())
        return;
    policiesOf(it->second->requester).service();
    it = loads_.find(id); // a policy answer may have ended it
    if (it == loads_.end())
        return;
    Load& l = *it->second;
    l.provider().service();
    data.swap(l.data);
    l.data.clear();
    events.swap(l.events);
    l.events.clear();
    if (l.finished())
        loads_.erase(it); // everything has been handed over
}

void ScriptNetService::close(int32_t id) {
    loads_.erase(id);
    // A cancelled download reports nothing and leaves no partial file.
    if (auto d = downloads_.find(id); d != downloads_.end()) {
        d->second->stream.cancel();
        downloads_.erase(d);
    }
}

NetHeaderText ScriptNetService::headerText(const std::vector<std::pair<std::string, std::string>>& headers,
                                           const std::string* contentType, bool extended) {
    std::vector<std::pair<std::string, std::string>> pairs = headers;
    for (auto& [name, value] : pairs)
        if (!name.empty() && value.empty())
            value = "\"\""; // a named header with no value is sent with an empty quoted one
    // The extended permission's filter refuses no name (only bad characters).
    std::function<bool(const std::string&)> none;
    if (extended)
        none = [](const std::string&) { return false; };
    RequestHeaderResult r = buildRequestHeaderText(pairs, contentType, none);
    NetHeaderText out;
    out.text = r.text;
    out.refused = r.refused;
    out.refusedText = r.refusedText;
    out.explicitContentType = r.explicitContentType;
    return out;
}

constexpr size_t kSocketReadPerPoll = 65536;

// A socket and, until its sandbox allows it, the policy check it waits for.
struct ScriptNetService::Socket {
    ContentSecurity requester;
    std::string host;
    int port = 0;
    bool waitingForPolicy = false;
    // The policy allowed the connection, which started: script hears it
    // first at its next poll (bytes it wrote before then are not sent).
    bool startedLate = false;
    std::string refusal; // the security error still to report
    // Refused by the administrator's socket switch: told at once, where a
    // sandbox refusal waits for the socket's time-out.
    bool switchedOff = false;
    std::unique_ptr<SocketConnection> connection;
    std::deque<SocketConnection::Event> queued; // what the connection told and script has not heard yet
    // Where a policy check sent it (the address its host's policy server
    // was reached at); empty: what the host resolves to.
    std::string address;
    // TLS sockets: how the server is verified, and whether the result of
    // the attempt has been reported.
    bool secure = false;
    TlsSettings tls;
    bool resultReported = false;
};

bool ScriptNetService::startConnection(Socket& s) {
    s.connection = std::make_unique<SocketConnection>();
    if (s.secure)
        s.connection->useTls(s.tls);
    return s.connection->connect(s.host, s.port, s.address, true);
}

int32_t ScriptNetService::socketConnect(const std::string& host, int32_t port, const ContentSecurity& requester) {
    return openSocket(host, port, requester, false, {});
}

int32_t ScriptNetService::secureSocketConnect(const std::string& host, int32_t port,
                                              const ContentSecurity& requester) {
    TlsSettings tls;
    tls.caFile = NetOptions::shared().caFile;
    return openSocket(host, port, requester, true, std::move(tls));
}

int32_t ScriptNetService::openSocket(const std::string& host, int32_t port, const ContentSecurity& requester,
                                     bool secure, TlsSettings tls) {
    if (port < 0 || port > 65535)
        return 0;
    auto s = std::make_unique<Socket>();
    s->requester = requester;
    s->host = host;
    s->port = port;
    s->secure = secure;
    s->tls = std::move(tls);
    s->switchedOff = !NetOptions::shared().socketHostAllowed(host);
    int access = s->switchedOff ? kSocketRefused : socketAccess(requester, host, port);
    std::string target = host + ":" + std::to_string(port);
    int32_t id = nextId_++;
    if (access == kSocketRefused) {
        s->refusal = sandboxError(requester.url, target);
    } else if (access == kSocketNeedsPolicy) {
        s->waitingForPolicy = true;
    } else if (!startConnection(*s)) {
        return 0;
    }
    sockets_[id] = std::move(s);
    if (access == kSocketNeedsPolicy) {
        std::string canonical = canonicalIpLiteral(host);
        std::string policyHost = canonical.empty() ? host : canonical;
        for (char& c : policyHost)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        auto rq = std::make_shared<PolicyRequest>();
        rq->requesterUrl = requester.url;
        rq->localWithNetwork = requester.sandbox == kSandboxLocalWithNetwork;
        rq->socket = true;
        rq->wantsTls = secure;
        rq->socketHost = policyHost;
        rq->socketPort = port;
        rq->targetUrl = std::string(secure ? "tlssocket://" : "xmlsocket://") + policyHost + ":" + std::to_string(port);
        rq->complete = [this, id, target, rq = std::weak_ptr<PolicyRequest>(rq)](bool allowed) {
            auto it = sockets_.find(id);
            if (it == sockets_.end())
                return; // closed while its policy was fetched
            Socket& sk = *it->second;
            sk.waitingForPolicy = false;
            // The socket goes where the policy that allowed it came from.
            if (auto request = rq.lock())
                sk.address = request->targetAddress;
            if (allowed && startConnection(sk)) {
                sk.startedLate = true;
                return;
            }
            sk.refusal = sandboxError(sk.requester.url, target);
        };
        PolicyFileManager& policies = policiesOf(requester);
        policies.masterSocketPort = masterSocketPolicyPort;
        policies.check(rq);
    }
    return id;
}

bool ScriptNetService::secureSocketCertificate(int32_t id, NetCertificate& out) {
    auto it = sockets_.find(id);
    if (it == sockets_.end() || !it->second->connection)
        return false;
    std::string der = it->second->connection->peerCertificate();
    return !der.empty() && coreplayer::parseCertificate(der, out);
}

void ScriptNetService::socketPoll(int32_t id, std::string& data, std::vector<std::string>& events) {
    auto it = sockets_.find(id);
    if (it == sockets_.end())
        return;
    if (it->second->waitingForPolicy) {
        policiesOf(it->second->requester).service();
        it = sockets_.find(id);
        if (it == sockets_.end())
            return;
    }
    Socket& s = *it->second;
    if (!s.refusal.empty()) {
        events.push_back((s.switchedOff ? "switchedOff " : "securityError ") + s.refusal);
        sockets_.erase(it);
        return;
    }
    if (!s.connection)
        return;
    if (s.startedLate) {
        s.startedLate = false;
        events.push_back("started");
    }
    SocketConnection& c = *s.connection;
    c.flush();
    std::vector<SocketConnection::Event> happened;
    c.poll(happened);
    for (SocketConnection::Event& e : happened)
        s.queued.push_back(std::move(e));
    // A connection reads one buffer of 65536 bytes a poll (a frame); the
    // rest, and what follows it, waits for the next poll.
    size_t budget = kSocketReadPerPoll;
    bool read = false;
    while (!s.queued.empty()) {
        SocketConnection::Event& e = s.queued.front();
        if (e.kind == SocketConnection::Event::kData) {
            if (budget == 0)
                break;
            size_t n = std::min(budget, e.bytes.size());
            data.append(e.bytes, 0, n);
            budget -= n;
            if (!read)
                events.push_back("socketData");
            read = true;
            if (n < e.bytes.size()) {
                e.bytes.erase(0, n);
                break;
            }
            s.queued.pop_front();
            continue;
        }
        if (s.secure && !s.resultReported && e.kind != SocketConnection::Event::kData) {
            // The result of the TLS attempt comes before what it led to.
            s.resultReported = true;
            int result = c.tlsResult();
            events.push_back("tls " + std::to_string(result < 0 ? int(kTlsNoConnection) : result));
        }
        switch (e.kind) {
        case SocketConnection::Event::kConnect:
            c.flush(); // bytes written before the connection was made
            events.push_back("connect");
            break;
        case SocketConnection::Event::kData: break;
        case SocketConnection::Event::kClose: events.push_back("close"); break;
        case SocketConnection::Event::kError: events.push_back("ioError"); break;
        }
        s.queued.pop_front();
    }
}

uint32_t ScriptNetService::socketSend(int32_t id, const std::string& bytes) {
    auto it = sockets_.find(id);
    if (it == sockets_.end() || !it->second->connection)
        return 0;
    it->second->connection->write(bytes.data(), bytes.size());
    return uint32_t(it->second->connection->flush());
}

bool ScriptNetService::socketConnecting(int32_t id) {
    auto it = sockets_.find(id);
    if (it == sockets_.end() || !it->second->connection || !it->second->refusal.empty())
        return false;
    // Script asks only while it has not heard "connect": a connection made
    // since its last poll is still being made as far as script knows.
    int state = it->second->connection->state();
    return state == SocketConnection::kResolving || state == SocketConnection::kConnecting ||
           state == SocketConnection::kConnected;
}

void ScriptNetService::socketClose(int32_t id) { sockets_.erase(id); }

PolicyFileManager& ScriptNetService::policiesOf(const void* player) {
    std::unique_ptr<PolicyFileManager>& p = policies_[player];
    if (!p)
        p = std::make_unique<PolicyFileManager>(policyLog_);
    return *p;
}

void ScriptNetService::playerGone(const void* player) {
    // Requests still waiting on its fetches are never answered: their
    // player polls them no more.
    policies_.erase(player);
    for (auto it = policyAnswers_.begin(); it != policyAnswers_.end();)
        it = it->second.player == player ? policyAnswers_.erase(it) : std::next(it);
}

void installScriptNetService() {
    static ScriptNetService service;
    installNetService(&service);
    installPlayerURLStreams();
}

} // namespace coreplayer
