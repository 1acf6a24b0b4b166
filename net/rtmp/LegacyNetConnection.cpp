#include "net/rtmp/LegacyNetConnection.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/media/RtmpService.h"
#include "avm1/LegacyExtensions.h"
#include "avm1/PlayerHost.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"
#include "avm1/SystemNatives.h"
#include "net/rtmp/Amf0Serializer.h"
#include "net/rtmp/AmfByteStream.h"
#include "net/rtmp/LegacyText.h"
#include "net/rtmp/LegacyClientCalls.h"
#include "net/rtmp/LegacyRemoteSharedObject.h"
#include "net/rtmp/LegacyRemoting.h"
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"
#include "player/SettingsManager.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"

namespace coreplayer {

using avm1::NativeCall;
using avm1::ScriptAtom;
using avm1::ScriptObject;
using avm1::ScriptRoot;
using avm1::ScriptRuntime;

namespace {

enum {
    Connect = 0,
    Close = 1,
    Call = 2,
    AddHeader = 3,
    ConnectedProxyType = 4,
    UsingTls = 5,
    Protocol = 6,
    NearId = 7,
    FarId = 8,
    NearNonce = 9,
    FarNonce = 10,
    Construct = 100
};

constexpr uint8_t kCommand = 20, kSharedObjectMessage = 19;
// Values of one command message that are read at most.
constexpr size_t kMostValues = 64;

struct Connection {
    std::unique_ptr<ScriptRoot> self; // set while the connection is open: it keeps the object
    int32_t id = 0;
    bool connected = false;
    bool failPending = false;
    // What the server said it can do in its connect answer.
    int32_t serverCapabilities = 0;
    uint32_t nextTransaction = 2; // 1 is the connect's
    std::map<uint32_t, std::unique_ptr<ScriptRoot>> responders;
    // Set while the connection talks to a remoting gateway.
    std::unique_ptr<LegacyRemoting> remoting;
    // The URL of the movie whose code made the object (a loaded movie's
    // own, not the root's); unset for the root movie or host code.
    std::optional<std::string> ownerUrl;
    // The identity of that movie (the root content's for the root or host
    // code): a gateway's calls are its requests.
    ContentSecurity owner;
    // The legacy NetStreams made on the connection; those waiting for the
    // answer to their "createStream" (by transaction) and those bound to a
    // server stream (by stream id).
    std::vector<std::weak_ptr<LegacyStreamSink>> streamSinks;
    std::map<uint32_t, std::weak_ptr<LegacyStreamSink>> streamRequests;
    std::map<uint32_t, std::weak_ptr<LegacyStreamSink>> boundStreams;
    // Over RTMFP: the groups joined through the connection (by handle), and
    // statuses about groups and streams for its next service pass.
    bool rtmfp = false;
    std::map<int32_t, std::weak_ptr<LegacyGroupSink>> groups;
    std::vector<std::unique_ptr<ScriptRoot>> pendingStatus;
    // The RTMFP session nearID made before any RTMFP connect: the next
    // one connects it, so the ID content read stays the connection's.
    int32_t reserved = 0;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (reserved != 0)
            if (RtmpService* s = rtmpService()) s->close(reserved);
    }
    // A route over RTMFP takes the session made for nearID, if any.
    void takeReserved(RtmpRouteRequest& route) {
        route.session = reserved;
        reserved = 0;
    }
};

// The URL of the movie whose code is running, when it is a movie loaded
// into a level or a clip rather than the root.
std::optional<std::string> callingMovieUrl(ScriptRuntime& rt) {
    auto* side = dynamic_cast<avm1::PlayerScriptSide*>(rt.player);
    coreplayer::SObject* clip = side ? side->callingClip() : nullptr;
    coreplayer::ScriptThread* timeline = clip ? side->timelineOf(clip) : nullptr;
    coreplayer::ScriptPlayer* movie = timeline ? timeline->movie() : nullptr;
    CorePlayer* player = side ? side->corePlayer() : nullptr;
    if (!movie || !player || movie == player->findLevel(0)) return std::nullopt;
    return movie->url();
}

struct ConnectionData final : avm1::NativeData {
    std::shared_ptr<Connection> connection;
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

std::mutex& openLock() {
    static std::mutex m;
    return m;
}
// The open connections of each runtime, serviced once a frame.
std::unordered_map<const ScriptRuntime*, std::vector<std::shared_ptr<Connection>>>& openConnections() {
    static std::unordered_map<const ScriptRuntime*, std::vector<std::shared_ptr<Connection>>> map;
    return map;
}

std::shared_ptr<Connection> connectionOf(ScriptAtom self) {
    ScriptObject* o = self.object();
    if (!o || o->kind() != ObjectKindNetConnection::Connection) return nullptr;
    auto* d = dynamic_cast<ConnectionData*>(o->nativeData.get());
    return d ? d->connection : nullptr;
}


ScriptAtom text(ScriptRuntime& rt, const char* s) { return rt.string(std::string_view(s)); }

ScriptAtom statusInfo(ScriptRuntime& rt, const char* code, const char* level) {
    ScriptObject* info = rt.newObject();
    rt.setMember(info, "code", text(rt, code));
    rt.setMember(info, "level", text(rt, level));
    return rt.objectValue(info);
}

// The object's "onStatus" with the info (a "netStatus" event for a bridged one).
void deliverStatus(ScriptRuntime& rt, ScriptAtom self, ScriptAtom info) {
    ScriptRoot keep(rt, info);
    const ScriptAtom args[1] = {info};
    callLegacyHandler(rt, self, self, "onStatus", args);
}

void setState(ScriptRuntime& rt, ScriptAtom self, bool connected, ScriptAtom uri) {
    if (ScriptObject* o = self.object()) {
        rt.setMember(o, "isConnected", ScriptAtom::boolean(connected));
        rt.setMember(o, "uri", uri);
    }
}

std::string encode(ScriptRuntime& rt, const std::vector<ScriptAtom>& values) { return encodeAmf0Values(rt, values); }

// Set while the connections are serviced, whose pass sends what their
// handlers wrote at its end, in one batch per connection.
bool& servicing() {
    static thread_local bool on = false;
    return on;
}

// What is sent outside a service pass (by an interval's or an input
// event's handler) goes out now: over a tunnel it would wait for the next
// pass, a frame later.
void sendNow(RtmpService& service, int32_t id, const RtmpMessageRecord& m) {
    service.send(id, m);
    if (!servicing()) service.flush(id);
}

void send(Connection& c, std::string payload) {
    RtmpService* service = rtmpService();
    if (!service || c.id == 0) return;
    RtmpMessageRecord m;
    m.type = kCommand;
    m.payload = std::move(payload);
    sendNow(*service, c.id, m);
}

// The connection's groups hear that it went; they are left with it.
void dropGroups(Connection& c) {
    std::map<int32_t, std::weak_ptr<LegacyGroupSink>> groups = std::move(c.groups);
    c.groups.clear();
    c.pendingStatus.clear();
    for (const auto& [handle, weak] : groups)
        if (auto sink = weak.lock()) sink->connectionGone();
}

// The connection's streams hear that it went (their server streams with it).
void dropStreams(Connection& c) {
    std::vector<std::weak_ptr<LegacyStreamSink>> sinks = std::move(c.streamSinks);
    c.streamSinks.clear();
    c.streamRequests.clear();
    c.boundStreams.clear();
    for (const auto& weak : sinks)
        if (auto sink = weak.lock()) sink->connectionGone();
}

// Takes the connection off the frame's list and its transport down.
void endConnection(ScriptRuntime& rt, Connection& c) {
    if (c.id != 0)
        if (RtmpService* service = rtmpService()) service->close(c.id);
    c.id = 0;
    c.failPending = false;
    c.responders.clear();
    c.remoting.reset();
    dropGroups(c);
    dropStreams(c);
    c.rtmfp = false;
    std::unique_ptr<ScriptRoot> self = std::move(c.self);
    std::lock_guard<std::mutex> g(openLock());
    auto it = openConnections().find(&rt);
    if (it == openConnections().end()) return;
    auto& list = it->second;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &c) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            break;
        }
}

void closed(ScriptRuntime& rt, Connection& c, ScriptAtom self) {
    const bool wasConnected = c.connected;
    c.connected = false;
    endConnection(rt, c);
    remoteSharedObjectsDisconnected(rt, self);
    setState(rt, self, false, ScriptAtom::null());
    deliverStatus(rt, self, wasConnected ? statusInfo(rt, "NetConnection.Connect.Closed", "status")
                                         : statusInfo(rt, "NetConnection.Connect.Failed", "error"));
}

LegacyIncomingPeer& incomingPeer() {
    static LegacyIncomingPeer handler = nullptr;
    return handler;
}

// The server introduces peers to us at these addresses: the interfaces'
// and a relayed one.
void sendPeerInfo(ScriptRuntime& rt, Connection& c) {
    RtmpService* s = rtmpService();
    if (!s || c.id == 0 || !c.rtmfp) return;
    std::vector<ScriptAtom> values{text(rt, "setPeerInfo"), rt.number(0), ScriptAtom::null()};
    const std::string addresses = s->peerText(c.id, 4, 0);
    std::vector<std::unique_ptr<ScriptRoot>> held;
    for (size_t at = 0; at < addresses.size();) {
        size_t end = addresses.find('\n', at);
        if (end == std::string::npos) end = addresses.size();
        if (end > at) {
            values.push_back(rt.string(std::string_view(addresses).substr(at, end - at)));
            held.push_back(std::make_unique<ScriptRoot>(rt, values.back()));
        }
        at = end + 1;
    }
    send(c, encode(rt, values));
}

// A notice of the RTMFP session (a message of type 0): 'N' a peer opened a
// stream to us, 'C' and 'R' of a peer or group stream, 'P' our addresses
// changed, 'G' a group event.
void peerNotice(ScriptRuntime& rt, Connection& c, const RtmpMessageRecord& m) {
    RtmpService* s = rtmpService();
    const char kind = m.payload.empty() ? '\0' : m.payload[0];
    if (kind == 'N') {
        // A stream for the far peer, or a refusal.
        const bool taken = incomingPeer() && c.self && m.streamId != 0 &&
                           incomingPeer()(c.self->get(), m.streamId, m.payload.substr(1));
        if (s) s->bindPeer(c.id, int32_t(m.streamId), taken);
    } else if (kind == 'C' || kind == 'R') {
        auto bound = c.boundStreams.find(m.streamId);
        if (bound != c.boundStreams.end())
            if (auto sink = bound->second.lock()) sink->peerNotice(kind);
    } else if (kind == 'P') {
        if (c.connected) sendPeerInfo(rt, c);
    } else if (kind == 'G') {
        auto group = c.groups.find(int32_t(m.streamId));
        if (group != c.groups.end())
            if (auto sink = group->second.lock()) sink->groupEvent(m.payload);
    }
}

// One command from the server: the connect's answer, a call's answer, a
// status or a call of one of the object's methods.
void processCommand(ScriptRuntime& rt, Connection& c, ScriptAtom self, const std::vector<ScriptAtom>& v) {
    if (v.size() < 3 || !v[0].isText()) return;
    const std::string name = rt.toUtf8(v[0]);
    const double number = v[1].isNumber() ? v[1].numberValue() : 0;
    const uint32_t id = number >= 0 && number < 4294967296.0 ? uint32_t(number) : 0;
    const ScriptAtom info = v.size() > 3 ? v[3] : ScriptAtom::undefined();
    if (id == 1 && (name == "_result" || name == "_error")) {
        c.connected = name == "_result";
        if (c.connected && v[2].isObject()) c.serverCapabilities = rt.toInt32(rt.getMember(v[2].object(), "capabilities"));
        // The proxy discovery found, for the content to see.
        RtmpDiscoveredRoute found;
        RtmpService* s = rtmpService();
        if (c.connected && s && c.id != 0 && s->discoveredRoute(c.id, found) && self.object()) {
            ScriptObject* tpad = rt.newObject();
            rt.setMember(self.object(), "tpadInfo", rt.objectValue(tpad));
            rt.setMember(tpad, "ip", rt.string(std::string_view(found.host)));
            rt.setMember(tpad, "port", rt.number(found.port));
            for (const auto& [key, value] : found.pairs)
                rt.setMember(tpad, key, rt.string(std::string_view(value)));
        }
        // Legacy content speaks AMF0 only: a server that answers in another
        // encoding is left.
        if (c.connected && info.isObject()) {
            const ScriptAtom theirs = rt.getMember(info.object(), "objectEncoding");
            if (!theirs.isUndefined() && rt.toNumber(theirs) != 0) {
                c.connected = false;
                endConnection(rt, c);
                setState(rt, self, false, ScriptAtom::null());
                ScriptAtom failed = statusInfo(rt, "NetConnection.Connect.Failed", "error");
                rt.setMember(failed.object(), "description", text(rt, "objectEncoding error"));
                deliverStatus(rt, self, failed);
                return;
            }
        }
        if (ScriptObject* o = self.object()) rt.setMember(o, "isConnected", ScriptAtom::boolean(c.connected));
        if (c.connected && c.rtmfp) sendPeerInfo(rt, c);
        deliverStatus(rt, self, info.isObject() ? info
                                                : statusInfo(rt, c.connected ? "NetConnection.Connect.Success"
                                                                             : "NetConnection.Connect.Rejected",
                                                             c.connected ? "status" : "error"));
        return;
    }
    if (name == "_result" || name == "_error") {
        if (auto asked = c.streamRequests.find(id); asked != c.streamRequests.end()) {
            // A legacy NetStream's "createStream": the stream id, 0 refused.
            std::weak_ptr<LegacyStreamSink> weak = asked->second;
            c.streamRequests.erase(asked);
            const double sid = name == "_result" && info.isNumber() ? info.numberValue() : 0;
            if (auto sink = weak.lock()) sink->streamCreated(sid >= 1 && sid < 4294967296.0 ? uint32_t(sid) : 0);
            return;
        }
        auto it = c.responders.find(id);
        if (it == c.responders.end()) return;
        std::unique_ptr<ScriptRoot> responder = std::move(it->second);
        c.responders.erase(it);
        bool called = false;
        const ScriptAtom args[1] = {info};
        callLegacyHandler(rt, self, responder->get(), name == "_result" ? "onResult" : "onStatus", args, &called);
        if (!called && name == "_error") deliverStatus(rt, self, info);
        return;
    }
    if (name == "onStatus") {
        // Our addresses changed: the sessions tell their far ends.
        if (c.rtmfp && info.isObject() &&
            rt.toUtf8(rt.getMember(info.object(), "code")) == "NetConnection.AddressChange.Notify")
            if (RtmpService* s = rtmpService(); s && c.id != 0) s->refreshAddresses(c.id);
        deliverStatus(rt, self, info);
        return;
    }
    // A server call of one of the object's methods; "/" names no method.
    bool called = false;
    ScriptAtom result;
    if (name.find('/') == std::string::npos) {
        std::vector<ScriptAtom> args(v.begin() + 3, v.end());
        result = callLegacyHandler(rt, self, self, name, args, &called);
    }
    if (id != 0 && c.id != 0) {
        ScriptRoot keep(rt, result);
        send(c, encode(rt, {text(rt, called ? "_result" : "_error"), rt.number(id), ScriptAtom::null(),
                            called ? result : statusInfo(rt, "NetConnection.Call.Failed", "error")}));
    }
}

void service(ScriptRuntime& rt, const std::shared_ptr<Connection>& c) {
    if (!c->self) return;
    const ScriptAtom self = c->self->get();
    ScriptRoot keepSelf(rt, self);
    if (c->failPending) {
        closed(rt, *c, self);
        return;
    }
    // Groups collected without a close were left as they went; the
    // connection hears them closed, naming no group (the object is gone).
    for (auto it = c->groups.begin(); it != c->groups.end();) {
        if (!it->second.expired()) {
            ++it;
            continue;
        }
        it = c->groups.erase(it);
        legacyConnectionStatus(self, "NetGroup.Connect.Closed", "status", "group", ScriptAtom::null(), false);
    }
    // Statuses of its groups and streams posted since the last pass.
    if (!c->pendingStatus.empty()) {
        std::vector<std::unique_ptr<ScriptRoot>> waiting = std::move(c->pendingStatus);
        c->pendingStatus.clear();
        for (const auto& info : waiting) {
            if (!c->self) return;
            deliverStatus(rt, self, info->get());
        }
    }
    RtmpService* s = rtmpService();
    if (!s || c->id == 0) return;
    const int32_t id = c->id;
    std::vector<RtmpMessageRecord> received;
    std::vector<std::string> codes;
    std::string reason;
    const int state = s->poll(id, received, codes, reason);
    for (const RtmpMessageRecord& m : received) {
        if (c->id != id) break;
        if (m.type == 0) {
            peerNotice(rt, *c, m);
            continue;
        }
        if (m.streamId != 0) {
            // A stream's own: its legacy NetStream takes it.
            auto bound = c->boundStreams.find(m.streamId);
            if (bound != c->boundStreams.end())
                if (auto sink = bound->second.lock()) sink->streamMessage(m);
            continue;
        }
        if (m.type == kSharedObjectMessage && m.streamId == 0) {
            remoteSharedObjectMessage(rt, self, m.payload);
            continue;
        }
        if (m.type != kCommand || m.streamId != 0) continue;
        std::vector<std::unique_ptr<ScriptRoot>> held;
        processCommand(rt, *c, self, decodeAmf0Values(rt, m.payload, kMostValues, held));
    }
    // What the routes said on the way (a proxy refusing the credentials).
    for (const std::string& code : codes) {
        if (c->id != id) break;
        // A connection over RTMFP without a server is up once its session runs.
        if (c->rtmfp && code == "NetConnection.Connect.Success") {
            if (c->connected) continue;
            c->connected = true;
            if (ScriptObject* o = self.object()) rt.setMember(o, "isConnected", ScriptAtom::boolean(true));
        }
        deliverStatus(rt, self, statusInfo(rt, code.c_str(), "status"));
    }
    if (c->id == id && state == RtmpService::kClosed) {
        c->id = 0;
        closed(rt, *c, self);
    }
}

// The runtime's open connections (false when it has none) serviced: each
// takes its answers, server calls and statuses, and what its handlers sent
// goes out at once rather than at its next poll (over a tunnel that would
// wait for news that only the answer can bring). `remoting` services the
// remoting connections too.
bool serviceConnections(ScriptRuntime& rt, bool remoting) {
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard<std::mutex> g(openLock());
        auto it = openConnections().find(&rt);
        if (it == openConnections().end()) return false;
        open = it->second;
    }
    struct Pass {
        bool outer = !servicing();
        Pass() { servicing() = true; }
        ~Pass() { if (outer) servicing() = false; }
    } pass;
    for (const auto& c : open) {
        if (c->remoting && !remoting) continue;
        service(rt, c);
        if (RtmpService* s = rtmpService(); s && c->id != 0) s->flush(c->id);
    }
    return true;
}

void frameConnections(ScriptRuntime& rt) {
    if (serviceConnections(rt, true)) LegacyRemoting::frame(rt);
}

// Between frames when a socket has news: the RTMP connections take their
// answers at once, as the script class's do (remoting over HTTP keeps to
// the frames: one frame's calls go in one packet).
void pollConnections(ScriptRuntime& rt) { serviceConnections(rt, false); }

void shutdownConnections(ScriptRuntime& rt) {
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard<std::mutex> g(openLock());
        auto it = openConnections().find(&rt);
        if (it == openConnections().end()) return;
        open = std::move(it->second);
        openConnections().erase(it);
    }
    for (const auto& c : open) {
        if (c->id != 0)
            if (RtmpService* s = rtmpService()) s->close(c->id);
        c->id = 0;
        c->responders.clear();
        c->remoting.reset();
        c->groups.clear();
        c->pendingStatus.clear();
        c->self.reset();
    }
    LegacyRemoting::shutdown(rt);
}

bool connect(NativeCall& call, Connection& c) {
    ScriptRuntime& rt = call.rt;
    const ScriptAtom self = call.thisValue;
    // A connection already made ends first and says so (a remoting one
    // posts what is queued and says so in its own way).
    const bool wasUp = c.connected && !c.remoting;
    if (c.remoting) {
        ScriptRoot keep(rt, self);
        c.remoting->flush();
        c.remoting.reset();
        LegacyRemoting::reconnected(rt, self);
    }
    c.connected = false;
    endConnection(rt, c);
    remoteSharedObjectsDisconnected(rt, self);
    if (wasUp) {
        ScriptRoot keep(rt, self);
        dropStreams(c);
        setState(rt, self, false, ScriptAtom::null());
        deliverStatus(rt, self, statusInfo(rt, "NetConnection.Connect.Closed", "status"));
    }
    const ScriptAtom target = call.arg(0);
    if (target.isUndefinedOrNull()) {
        // The local connection of progressive playback.
        c.connected = true;
        setState(rt, self, true, ScriptAtom::null());
        deliverStatus(rt, self, statusInfo(rt, "NetConnection.Connect.Success", "status"));
        return true;
    }
    const std::string uri = rt.toUtf8(target);
    self.object()->deleteMember(rt.intern("tpadInfo"));
    setState(rt, self, false, target);
    // Every refusal reaches the object as a failed connect.
    auto refuse = [&] {
        ScriptRoot keep(rt, self);
        setState(rt, self, false, target);
        deliverStatus(rt, self, statusInfo(rt, "NetConnection.Connect.Failed", "error"));
        return false;
    };
    const std::string lowered = lowerAscii(uri);
    // Encrypted RTMP is not offered, and script addresses are no servers.
    if (uri.empty() || lowered.rfind("rtmpe:", 0) == 0 || lowered.rfind("rtmpte:", 0) == 0 ||
        lowered.rfind("asfunction:", 0) == 0)
        return refuse();
    CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
    // The relay the administrator configured for RTMFP.
    auto turnProxy = [&] {
        SettingsManager* settings = player ? player->settings() : nullptr;
        return settings ? settings->getString("RTMFPTURNProxy") : std::string();
    };
    if (lowerAscii(uri) == "rtmfp:") {
        // No server: the session is up at once, for peers and groups (its
        // success comes with the next pass).
        RtmpRouteRequest route;
        route.scheme = RtmpRouteRequest::kRtmfp;
        route.uri = "rtmfp:";
        route.turnProxy = turnProxy();
        c.takeReserved(route);
        RtmpService* s = rtmpService();
        c.id = s ? s->open("", -1, route) : 0;
        if (c.id == 0) return refuse(); // no session started
        c.failPending = false;
        c.rtmfp = true;
        if (player && c.id != 0) player->networkDetector();
        c.self = std::make_unique<ScriptRoot>(rt, self);
        std::lock_guard<std::mutex> g(openLock());
        auto* data = dynamic_cast<ConnectionData*>(self.object()->nativeData.get());
        openConnections()[&rt].push_back(data->connection);
        return true;
    }
    // The movie that owns the connection: relative addresses are taken
    // against its URL, and the connect command names it.
    const std::string contentUrl =
        c.ownerUrl ? *c.ownerUrl : player ? rootContentSecurity(*player).url : std::string();
    std::string resolved;
    if (!normaliseConnectUri(uri, contentUrl, resolved)) return refuse();
    static const std::regex form("^([a-zA-Z]+)://([^/:]*)(:([0-9]+))?(/(.*))?$");
    std::smatch m;
    if (!std::regex_match(resolved, m, form)) return refuse();
    const std::string scheme = lowerAscii(m[1].str());
    RtmpRouteRequest route;
    if (scheme == "rtmp")
        route.scheme = RtmpRouteRequest::kRtmp;
    else if (scheme == "rtmpt")
        route.scheme = RtmpRouteRequest::kRtmpt;
    else if (scheme == "rtmps")
        route.scheme = RtmpRouteRequest::kRtmps;
    else if (scheme == "rtmfp") {
        // The whole URI is the server's endpoint discriminator.
        route.scheme = RtmpRouteRequest::kRtmfp;
        route.uri = resolved;
        route.turnProxy = turnProxy();
        c.takeReserved(route);
    } else if (scheme == "http" || scheme == "https") {
        // A remoting gateway: no transport, calls go out over HTTP.
        c.remoting = std::make_unique<LegacyRemoting>(rt, resolved, self, c.owner);
        std::lock_guard<std::mutex> g(openLock());
        auto* data = dynamic_cast<ConnectionData*>(self.object()->nativeData.get());
        openConnections()[&rt].push_back(data->connection);
        return true;
    } else
        return refuse(); // other schemes
    route.explicitPort = m[4].matched;
    int port = -1;
    if (route.explicitPort) {
        const std::string digits = m[4].str();
        port = digits.size() <= 5 ? std::stoi(digits) : 65536;
        if (port > 65535) return refuse(); // no transport starts
    }
    // The proxy mode the content set on the object ("none", "HTTP",
    // "CONNECT", "best").
    const std::string proxy = lowerAscii(rt.toUtf8(rt.getMember(self.object(), "proxyType")));
    route.proxy = proxy == "http" ? RtmpRouteRequest::kProxyHttp
                  : proxy == "connect" ? RtmpRouteRequest::kProxyConnect
                  : proxy == "best" ? RtmpRouteRequest::kProxyBest
                                    : RtmpRouteRequest::kProxyNone;
    route.olderContent = true;
    // Tunnel requests carry the object's "contentType" (none without one).
    const ScriptAtom contentType = rt.getMember(self.object(), "contentType");
    route.contentType = contentType.isText() ? rt.toUtf8(contentType) : std::string();
    // Proxy discovery, when the content chose a zone.
    ScriptObject* options = self.object();
    const ScriptAtom zone = rt.getMember(options, "tpadZone");
    if (zone.isNumber() && zone.numberValue() != -1 && route.scheme != RtmpRouteRequest::kRtmfp) {
        // The zone and the port go out as 16-bit unsigned values.
        route.discoveryZone = int(uint16_t(uint32_t(rt.toInt32(zone))));
        const ScriptAtom discoveryPort = rt.getMember(options, "tpadPort");
        if (discoveryPort.isNumber() && uint16_t(uint32_t(rt.toInt32(discoveryPort))) != 0)
            route.discoveryPort = int(uint16_t(uint32_t(rt.toInt32(discoveryPort))));
        route.discoveryUri = uri;
        const ScriptAtom only = rt.getMember(options, "tpadOnly");
        route.discoveryOnly = (only.isBoolean() || only.isNumber()) && rt.toBoolean(only);
        route.discoveryWaitMs = route.discoveryOnly ? 250 : 100;
        const ScriptAtom wait = rt.getMember(options, "tpadWait");
        if (wait.isNumber()) route.discoveryWaitMs = std::max(0, std::min(5000, rt.toInt32(wait)));
    }
    const std::string host = m[2].str().empty() ? "localhost" : m[2].str();
    RtmpService* s = rtmpService();
    c.id = s ? s->open(host, port, route) : 0;
    if (c.id == 0) return refuse(); // no transport started
    c.failPending = false;
    c.rtmfp = c.id != 0 && route.scheme == RtmpRouteRequest::kRtmfp;
    // The player watches the network from the first connection on.
    if (CorePlayer* player = c.id != 0 && rt.player ? rt.player->corePlayer() : nullptr) player->networkDetector();
    c.nextTransaction = 2;
    c.self = std::make_unique<ScriptRoot>(rt, self);
    {
        std::lock_guard<std::mutex> g(openLock());
        auto& list = openConnections()[&rt];
        auto* data = dynamic_cast<ConnectionData*>(self.object()->nativeData.get());
        list.push_back(data->connection);
    }
    if (c.id != 0) {
        ScriptObject* info = rt.newObject();
        ScriptRoot keep(rt, rt.objectValue(info));
        rt.setMember(info, "app", rt.string(std::string_view(m[6].str())));
        rt.setMember(info, "tevixVer", rt.string(std::string_view(avm1::CapabilitiesRecord{}.version)));
        // The URL of the movie that owns the connection; none for a movie
        // read from a file.
        rt.setMember(info, "swfUrl",
                     contentUrl.empty() || lowerAscii(contentUrl.substr(0, 5)) == "file:"
                         ? ScriptAtom::undefined()
                         : rt.string(std::string_view(contentUrl)));
        rt.setMember(info, "tcUrl", rt.string(std::string_view(uri)));
        rt.setMember(info, "tpad", ScriptAtom::boolean(false));
        rt.setMember(info, "capabilities", rt.number(232));
        rt.setMember(info, "audioCodecs", rt.number(2551));
        rt.setMember(info, "videoCodecs", rt.number(124));
        rt.setMember(info, "videoFunction", rt.number(1));
        rt.setMember(info, "pageUrl", ScriptAtom::undefined());
        rt.setMember(info, "objectEncoding", rt.number(0));
        std::vector<ScriptAtom> command{text(rt, "connect"), rt.number(1), rt.objectValue(info)};
        for (size_t i = 1; i < call.argc(); ++i) command.push_back(call.arg(i));
        send(c, encode(rt, command));
    }
    return true;
}

void dispatchNetConnection(NativeCall& call) {
    ScriptRuntime& rt = call.rt;
    if (call.selector == Construct) {
        if (!call.constructing) return;
        ScriptObject* o = call.thisValue.object();
        if (!o) return;
        o->setKind(ObjectKindNetConnection::Connection);
        auto data = std::make_unique<ConnectionData>();
        data->connection = std::make_shared<Connection>();
        data->connection->ownerUrl = callingMovieUrl(rt);
        data->connection->owner = avm1::actingIdentityOf(rt);
        o->nativeData = std::move(data);
        setState(rt, call.thisValue, false, ScriptAtom::undefined());
        // The Content-Type of tunnel requests, which content may change.
        rt.setMember(o, "contentType", text(rt, "application/x-tcs"));
        return;
    }
    std::shared_ptr<Connection> c = connectionOf(call.thisValue);
    if (!c) return;
    switch (call.selector) {
    case Connect:
        call.result = ScriptAtom::boolean(connect(call, *c));
        break;
    case Close:
        if (c->remoting) {
            // What is queued is dropped; answers in flight still come.
            endConnection(rt, *c);
            setState(rt, call.thisValue, false, ScriptAtom::null());
        } else if (c->self || c->connected) {
            const ScriptAtom self = call.thisValue;
            ScriptRoot keep(rt, self);
            if (c->connected && c->id == 0) {
                // The local connection: nothing goes over a network.
                c->connected = false;
                dropStreams(*c);
                setState(rt, self, false, ScriptAtom::null());
                deliverStatus(rt, self, statusInfo(rt, "NetConnection.Connect.Closed", "status"));
            } else if (c->connected) {
                closed(rt, *c, self);
            } else {
                endConnection(rt, *c);
                setState(rt, self, false, ScriptAtom::null());
            }
        }
        break;
    case Call: {
        if (c->remoting) {
            if (call.argc() < 1) {
                call.result = ScriptAtom::boolean(false);
                break;
            }
            std::vector<ScriptAtom> args;
            for (size_t i = 2; i < call.argc(); ++i) args.push_back(call.arg(i));
            c->remoting->queueCall(rt.toString16(call.arg(0)), call.arg(1), args);
            call.result = ScriptAtom::boolean(true);
            break;
        }
        if (!c->connected || c->id == 0 || call.argc() < 1) {
            call.result = ScriptAtom::boolean(false);
            break;
        }
        const ScriptAtom responder = call.arg(1);
        uint32_t id = 0;
        if (responder.isObject()) {
            id = c->nextTransaction++;
            c->responders[id] = std::make_unique<ScriptRoot>(rt, responder);
        }
        std::vector<ScriptAtom> command{rt.string(std::u16string_view(rt.toString16(call.arg(0)))), rt.number(id),
                                        ScriptAtom::null()};
        for (size_t i = 2; i < call.argc(); ++i) command.push_back(call.arg(i));
        send(*c, encode(rt, command));
        call.result = ScriptAtom::boolean(true);
        break;
    }
    case ConnectedProxyType:
    case UsingTls:
    case Protocol: {
        // How the transport got through; nothing while not connected.
        if (!c->connected) {
            if (call.selector != Protocol) call.result = ScriptAtom::null();
            break;
        }
        RtmpService* s = rtmpService();
        const int route = s && c->id != 0 ? s->route(c->id) : RtmpService::kDirect;
        const int kind = route & 3;
        if (call.selector == ConnectedProxyType)
            call.result = text(rt, kind == RtmpService::kHttpTunnel    ? "HTTP"
                                   : kind == RtmpService::kHttpsTunnel ? "HTTPS"
                                   : kind == RtmpService::kProxyTunnel ? "CONNECT"
                                                                       : "none");
        else if (call.selector == UsingTls)
            call.result = ScriptAtom::boolean((route & RtmpService::kUsingTls) != 0);
        else
            call.result = text(rt, c->rtmfp                           ? "rtmfp"
                                   : kind == RtmpService::kHttpsTunnel  ? "rtmps"
                                   : kind == RtmpService::kHttpTunnel ? "rtmpt"
                                                                      : "rtmp");
        break;
    }
    case NearId:
    case FarId: {
        // The identities of the connection's RTMFP session, which is made
        // when there is none: a peer ID before any connect (and no far one).
        RtmpService* s = rtmpService();
        const bool own = c->rtmfp && c->id != 0;
        if (s && !own && c->reserved == 0) c->reserved = s->reserveRtmfp();
        const int32_t session = own ? c->id : c->reserved;
        const std::string t = s && session != 0 ? s->peerText(session, call.selector - NearId, 0) : std::string();
        call.result = rt.string(std::string_view(t));
        break;
    }
    case NearNonce:
    case FarNonce: {
        // The nonces of the session with the server, while it is up.
        RtmpService* s = rtmpService();
        const std::string t =
            s && c->rtmfp && c->connected && c->id != 0 ? s->peerText(c->id, call.selector - NearId, 0) : std::string();
        call.result = rt.string(std::string_view(t));
        break;
    }
    case AddHeader:
        if (c->remoting && call.argc() >= 1 && call.arg(0).isText()) {
            const ScriptAtom value = call.arg(2);
            c->remoting->setHeader(rt.toString16(call.arg(0)), rt.toBoolean(call.arg(1)),
                                   value.isUndefinedOrNull() ? nullptr : &value);
        }
        break;
    default:
        break;
    }
}

} // namespace

void legacyNetworkChangeOf(const ScriptRuntime& rt) {
    std::vector<int32_t> ids;
    {
        std::lock_guard<std::mutex> g(openLock());
        auto it = openConnections().find(&rt);
        if (it == openConnections().end()) return;
        for (const auto& c : it->second)
            if (c->id != 0) ids.push_back(c->id);
    }
    if (RtmpService* s = rtmpService())
        for (int32_t id : ids) s->networkChange(id);
}

bool legacyConnectionUp(ScriptAtom connection) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    return c && c->connected && c->id != 0;
}

bool sendLegacyConnectionMessage(ScriptAtom connection, uint8_t type, std::string payload, uint32_t streamId) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    RtmpService* service = rtmpService();
    if (!c || !c->connected || c->id == 0 || !service) return false;
    RtmpMessageRecord m;
    m.type = type;
    m.streamId = streamId;
    m.payload = std::move(payload);
    sendNow(*service, c->id, m);
    return true;
}

int legacyConnectionMode(ScriptAtom connection) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    if (!c) return kLegacyNotAConnection;
    if (c->remoting) return kLegacyUnconnected;
    if (c->id != 0) return kLegacyServer;
    return c->connected ? kLegacyLocal : kLegacyUnconnected;
}

int32_t legacyConnectionCapabilities(ScriptAtom connection) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    return c && c->connected ? c->serverCapabilities : 0;
}

int32_t legacyConnectionTransport(ScriptAtom connection) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    return c ? c->id : 0;
}

static void attachSink(Connection& c, const std::weak_ptr<LegacyStreamSink>& sink) {
    auto same = [&](const std::weak_ptr<LegacyStreamSink>& w) { return !w.owner_before(sink) && !sink.owner_before(w); };
    std::erase_if(c.streamSinks, [](const std::weak_ptr<LegacyStreamSink>& w) { return w.expired(); });
    if (std::none_of(c.streamSinks.begin(), c.streamSinks.end(), same)) c.streamSinks.push_back(sink);
}

bool legacyCreateStream(ScriptAtom connection, std::weak_ptr<LegacyStreamSink> sink) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    if (!c || c->id == 0 || c->remoting) return false;
    ScriptObject* o = connection.object();
    ScriptRuntime& rt = o->runtime();
    attachSink(*c, sink);
    const uint32_t id = c->nextTransaction++;
    c->streamRequests[id] = std::move(sink);
    send(*c, encode(rt, {text(rt, "createStream"), rt.number(id), ScriptAtom::null()}));
    return true;
}

void bindLegacyStream(ScriptAtom connection, uint32_t streamId, std::weak_ptr<LegacyStreamSink> sink) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    if (!c) return;
    attachSink(*c, sink);
    if (streamId != 0) c->boundStreams[streamId] = std::move(sink);
}

void setLegacyIncomingPeer(LegacyIncomingPeer handler) { incomingPeer() = handler; }

bool legacyConnectionRtmfp(ScriptAtom connection) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    return c && c->rtmfp && c->connected && c->id != 0;
}

uint32_t legacyOpenPeerStream(ScriptAtom connection, const std::string& farId, std::weak_ptr<LegacyStreamSink> sink) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    RtmpService* s = rtmpService();
    if (!c || !c->rtmfp || c->id == 0 || !s) return 0;
    const int32_t id = s->openPeerStream(c->id, farId);
    if (id <= 0) return 0;
    attachSink(*c, sink);
    c->boundStreams[uint32_t(id)] = std::move(sink);
    return uint32_t(id);
}

void releaseLegacyPeerStream(ScriptAtom connection, uint32_t streamId) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    RtmpService* s = rtmpService();
    if (!c || streamId == 0) return;
    c->boundStreams.erase(streamId);
    if (s && c->rtmfp && c->id != 0) s->closeStream(c->id, int32_t(streamId));
}

std::string legacyPeerText(ScriptAtom connection, int what, uint32_t streamId) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    RtmpService* s = rtmpService();
    if (!c || !c->rtmfp || !c->connected || c->id == 0 || !s) return std::string();
    return s->peerText(c->id, what, int32_t(streamId));
}

int32_t legacyJoinGroup(ScriptAtom connection, const std::string& specifier, std::weak_ptr<LegacyGroupSink> sink) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    RtmpService* s = rtmpService();
    if (!c || !c->rtmfp || !c->connected || c->id == 0 || !s) return 0;
    const int32_t handle = s->joinGroup(c->id, specifier);
    if (handle > 0) c->groups[handle] = std::move(sink);
    return handle > 0 ? handle : 0;
}

void legacyLeaveGroup(ScriptAtom connection, int32_t handle) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    if (!c || handle <= 0 || !c->groups.erase(handle)) return;
    if (RtmpService* s = rtmpService(); s && c->id != 0) s->groupCall(c->id, handle, "close", "", "", 0, 0, "");
}

std::string legacyGroupCall(ScriptAtom connection, int32_t handle, const std::string& op, const std::string& text,
                            const std::string& text2, double first, double second, const std::string& bytes) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    RtmpService* s = rtmpService();
    if (!c || handle <= 0 || !c->groups.count(handle) || c->id == 0 || !s) return std::string();
    return s->groupCall(c->id, handle, op, text, text2, first, second, bytes);
}

std::string legacyStreamGroupCall(ScriptAtom connection, uint32_t streamId, const std::string& op,
                                  const std::string& text, double first, double second) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    RtmpService* s = rtmpService();
    if (!c || streamId == 0 || !c->boundStreams.count(streamId) || c->id == 0 || !s) return std::string();
    return s->groupCall(c->id, int32_t(streamId), op, text, "", first, second, "");
}

void legacyConnectionStatus(ScriptAtom connection, const char* code, const char* level, const char* member,
                            ScriptAtom value, bool now) {
    std::shared_ptr<Connection> c = connectionOf(connection);
    if (!c) return;
    ScriptRuntime& rt = connection.object()->runtime();
    ScriptAtom info = statusInfo(rt, code, level);
    ScriptRoot keep(rt, info);
    rt.setMember(info.object(), member, value);
    if (now) {
        std::erase_if(c->pendingStatus, [&](const std::unique_ptr<ScriptRoot>& waiting) {
            ScriptObject* o = waiting->get().object();
            return o && value.isObject() && rt.getMember(o, member).sameWord(value);
        });
        ScriptRoot keepSelf(rt, connection);
        deliverStatus(rt, connection, info);
    } else if (c->self) {
        c->pendingStatus.push_back(std::make_unique<ScriptRoot>(rt, info));
    }
}

void installLegacyNetConnectionNatives(ScriptRuntime& rt) {
    static const avm1::NativeMethod methods[] = {
        {"connect", Connect},       {"close", Close},         {"call", Call},       {"addHeader", AddHeader},
        {"connectedProxyType", ConnectedProxyType}, {"usingTLS", UsingTls}, {"protocol", Protocol},
        {"nearID", NearId},         {"farID", FarId},         {"nearNonce", NearNonce}, {"farNonce", FarNonce}};
    ScriptObject* ctor = nullptr;
    avm1::installNativeClass(rt, kLegacyNetConnectionNatives, dispatchNetConnection, Construct, "NetConnection",
                             methods, &ctor);
    if (ctor)
        if (ScriptObject* proto = rt.getMember(ctor, rt.nPrototype).object())
            rt.setMember(proto, "proxyType", text(rt, "none"), avm1::VarFlags::DontEnum | avm1::VarFlags::DontDelete);
}

void installLegacyNetConnections() {
    avm1::addLegacyExtension(
        {&installLegacyNetConnectionNatives, &shutdownConnections, &frameConnections, &pollConnections});
}

} // namespace coreplayer
