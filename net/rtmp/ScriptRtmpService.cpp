/*
 * Gives script code RTMP connections by integer id, translating between the service's plain
 * records and RtmpConnection's own types. open() hands out an id, the other calls look it up in
 * one map, and repeated poll() calls drive the connection and collect what it received. An id
 * stays valid until close(), or until the poll() that reports kClosed. After that, calls with it
 * do nothing or give a neutral answer.
 */
#include "net/rtmp/ScriptRtmpService.h"

#include "api/media/RtmpService.h"
#include "net/rtmp/RtmpConnection.h"

#include <map>
#include <memory>

namespace coreplayer {

namespace {

// Nothing here locks the map, so calls must not overlap across threads.
class ScriptRtmpService final : public RtmpService {
public:
    int32_t open(const std::string& host, int port, const RtmpRouteRequest& route) override {
        auto c = std::make_unique<RtmpConnection>();
        RtmpConnection::Target t;
        t.host = host;
        t.scheme = route.scheme;
        t.explicitPort = route.explicitPort;
        // The caller's port counts only when it was given explicitly: RTMPT with port 8080
        // explicit uses 8080, without it 80.
        t.port = route.explicitPort ? port
                 : route.scheme == RtmpRouteRequest::kRtmpt ? 80
                 : route.scheme == RtmpRouteRequest::kRtmps ? 443
                                                             : 1935;
        t.proxy = route.proxy;
        t.contentType = route.contentType;
        t.spacedConnectLine = route.olderContent;
        t.discoveryZone = route.discoveryZone;
        t.discoveryPort = route.discoveryPort;
        t.discoveryUri = route.discoveryUri;
        t.discoveryOnly = route.discoveryOnly;
        t.discoveryWaitMs = route.discoveryWaitMs;
        // On failure the unique_ptr destroys the connection, and no id is used up.
        if (!c->start(t))
            return 0;
        int32_t id = next_++;
        connections_[id] = std::move(c);
        return id;
    }

    void send(int32_t id, const RtmpMessageRecord& message) override {
        auto it = connections_.find(id);
        if (it == connections_.end())
            return;
        FlvMessage* m = FlvMessage::create(uint32_t(message.payload.size()));
        if (!m)
            return;
        m->setType(message.type);
        m->setStreamId(message.streamId);
        m->setTimestamp(message.timestamp);
        m->append(message.payload.data(), uint32_t(message.payload.size()));
        // No release follows, unlike in poll(): the message is left to the connection.
        it->second->send(m);
    }

    // Messages and status codes are gathered before the state is looked at, so whatever arrived
    // just before the end is delivered by the same call that reports kClosed.
    int poll(int32_t id, std::vector<RtmpMessageRecord>& received, std::vector<std::string>& statusCodes,
             std::string& reason) override {
        auto it = connections_.find(id);
        if (it == connections_.end()) {
            reason = "no connection";
            return kClosed;
        }
        std::vector<FlvMessage*> messages;
        it->second->pump(messages);
        // The payload is copied into the record first, since the release gives up the message that
        // holds it.
        for (FlvMessage* m : messages) {
            RtmpMessageRecord r;
            r.type = m->type();
            r.streamId = m->streamId();
            r.timestamp = m->timestamp();
            r.payload.assign(reinterpret_cast<const char*>(m->data()), m->dataSize());
            received.push_back(std::move(r));
            FlvMessage::release(m);
        }
        for (std::string& code : it->second->takeStatusCodes())
            statusCodes.push_back(std::move(code));
        int state = it->second->state();
        if (state == RtmpConnection::kClosed) {
            // Read before the erase, which destroys the connection. A later poll() of this id
            // answers "no connection".
            reason = it->second->closeReason();
            connections_.erase(it);
            return kClosed;
        }
        return state == RtmpConnection::kOpen ? kOpen : kConnecting;
    }

    void flush(int32_t id) override {
        auto it = connections_.find(id);
        if (it != connections_.end())
            it->second->flush();
    }

    size_t backlog(int32_t id) override {
        auto it = connections_.find(id);
        return it == connections_.end() ? 0 : it->second->backlog();
    }

    int route(int32_t id) override {
        auto it = connections_.find(id);
        if (it == connections_.end())
            return kDirect;
        // The TLS flag is combined into the route value, so a caller has to mask it off before
        // comparing routes.
        return int(it->second->route()) | (it->second->usingTls() ? kUsingTls : 0);
    }

    // Erasing destroys the connection; an unknown id changes nothing.
    void close(int32_t id) override { connections_.erase(id); }

    void networkChange(int32_t id) override {
        auto it = connections_.find(id);
        if (it != connections_.end())
            it->second->onNetworkChange();
    }

    // `out` is written only on success. The values are copied out, so they do not depend on the
    // connection living on.
    bool discoveredRoute(int32_t id, RtmpDiscoveredRoute& out) override {
        auto it = connections_.find(id);
        const ProxyDiscoveryResponse* found = it == connections_.end() ? nullptr : it->second->discoveredRoute();
        if (!found)
            return false;
        out.host = found->host;
        out.port = found->port;
        out.pairs = found->pairs;
        return true;
    }

private:
    // Starts at 1 because open() returns 0 for failure. Ids are not handed out again after a
    // close.
    int32_t next_ = 1;
    std::map<int32_t, std::unique_ptr<RtmpConnection>> connections_;
};

} // namespace

void installScriptRtmpService() {
    // A static, because the installed pointer must stay valid after this function returns. Calling
    // again installs the same object with its connections kept.
    static ScriptRtmpService service;
    installRtmpService(&service);
}

} // namespace coreplayer
