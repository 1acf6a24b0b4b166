#include "net/ScriptNetService.h"

#include "net/HttpHeaders.h"
#include "net/URLStream.h"
#include "net/UrlStrings.h"
#include "player/UrlResolution.h"

#include <climits>
#include <unistd.h>

namespace coreplayer {

class ScriptNetService::Load final : public URLStream {
public:
    std::string data;
    std::vector<NetEvent> events;
    double loaded = 0, total = 0;
    std::string url;
    bool ended = false;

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
    bool acceptUrl(const std::string& finalUrl) override {
        if (!URLStream::acceptUrl(finalUrl))
            return false;
        if (wantsResponseStatus && provider().statusCode() > 0)
            events.push_back({NetEvent::kResponseStatus, double(provider().statusCode()), 0,
                              finalUrl + "\n" + responseHeaders});
        return true;
    }
    void onData(const uint8_t* bytes, size_t n) override {
        if (n == 0)
            return;
        data.append(reinterpret_cast<const char*>(bytes), n);
        loaded += double(n);
        events.push_back({NetEvent::kProgress, loaded, total, ""});
    }
    void onComplete() override {
        events.push_back({NetEvent::kHttpStatus, double(provider().statusCode()), 0, ""});
        events.push_back({NetEvent::kComplete, 0, 0, ""});
        ended = true;
    }
    void onFail() override {
        events.push_back({NetEvent::kHttpStatus, double(provider().statusCode()), 0, ""});
        events.push_back({NetEvent::kIOError, 0, 0, "Error #2032: Stream Error. URL: " + url});
        ended = true;
    }
};

ScriptNetService::ScriptNetService() {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd))
        baseUrl = std::string("file://") + cwd + "/";
}

ScriptNetService::~ScriptNetService() = default;

int32_t ScriptNetService::load(const NetLoadRequest& r) {
    int32_t id = nextId_++;
    auto load = std::make_unique<Load>();
    UrlResolution base, target;
    base.resolve(baseUrl);
    std::string escaped = escapeUrlForRequest(r.url);
    // A parent step is refused before resolution could hide it.
    load->url = target.resolve(escaped, &base) && !hasDotDotSegment(escaped, true) ? target.url() : escaped;
    URLStreamRequest q;
    q.url = load->url;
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
    // Script runs as application content here: its own Referer goes out and
    // its custom headers follow redirects.
    q.trustedRequester = true;
    load->wantsResponseStatus = r.deliverErrorBody;
    load->provider().prepare(q);
    if (!load->provider().start() && !load->ended)
        load->onFail();
    loads_[id] = std::move(load);
    return id;
}

void ScriptNetService::poll(int32_t id, std::string& data, std::vector<NetEvent>& events) {
    auto it = loads_.find(id);
    if (it == loads_.end())
        return;
    Load& l = *it->second;
    l.provider().service();
    data.swap(l.data);
    l.data.clear();
    events.swap(l.events);
    l.events.clear();
    if (l.ended)
        loads_.erase(it); // everything has been handed over
}

void ScriptNetService::close(int32_t id) { loads_.erase(id); }

NetHeaderText ScriptNetService::headerText(const std::vector<std::pair<std::string, std::string>>& headers,
                                           const std::string* contentType) {
    std::vector<std::pair<std::string, std::string>> pairs = headers;
    for (auto& [name, value] : pairs)
        if (!name.empty() && value.empty())
            value = "\"\""; // a named header with no value is sent with an empty quoted one
    RequestHeaderResult r = buildRequestHeaderText(pairs, contentType);
    NetHeaderText out;
    out.text = r.text;
    out.refused = r.refused;
    out.refusedText = r.refusedText;
    out.explicitContentType = r.explicitContentType;
    return out;
}

int32_t ScriptNetService::socketConnect(const std::string& host, int32_t port) {
    auto c = std::make_unique<SocketConnection>();
    if (!c->connect(host, port))
        return 0;
    int32_t id = nextId_++;
    sockets_[id] = std::move(c);
    return id;
}

void ScriptNetService::socketPoll(int32_t id, std::string& data, std::vector<std::string>& events) {
    auto it = sockets_.find(id);
    if (it == sockets_.end())
        return;
    it->second->flush();
    std::vector<SocketConnection::Event> happened;
    it->second->poll(happened);
    for (SocketConnection::Event& e : happened) {
        switch (e.kind) {
        case SocketConnection::Event::kConnect:
            it->second->flush(); // bytes written before the connection was made
            events.push_back("connect");
            break;
        case SocketConnection::Event::kData:
            data += e.bytes;
            events.push_back("socketData");
            break;
        case SocketConnection::Event::kClose: events.push_back("close"); break;
        case SocketConnection::Event::kError: events.push_back("ioError"); break;
        }
    }
}

uint32_t ScriptNetService::socketSend(int32_t id, const std::string& bytes) {
    auto it = sockets_.find(id);
    if (it == sockets_.end())
        return 0;
    it->second->write(bytes.data(), bytes.size());
    return uint32_t(it->second->flush());
}

bool ScriptNetService::socketConnected(int32_t id) {
    auto it = sockets_.find(id);
    return it != sockets_.end() && it->second->state() == SocketConnection::kConnected;
}

void ScriptNetService::socketClose(int32_t id) { sockets_.erase(id); }

void installScriptNetService() {
    static ScriptNetService service;
    installNetService(&service);
}

} // namespace coreplayer
