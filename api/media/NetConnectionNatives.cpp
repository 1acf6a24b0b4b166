#include "api/media/NetConnectionNatives.h"

#include "api/display/ScriptText.h"
#include "api/media/RtmpService.h"
#include "api/media/ScriptAmf0.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/SettingsManager.h"
#include "player/UrlAccess.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ByteArrayObject.h"

#include <cctype>
#include <map>
#include <mutex>
#include <vector>
#include <set>
#include <cstring>
#include <strings.h>

using namespace skarvel;

namespace coreplayer {

static RtmpService* gRtmpService = nullptr;

void installRtmpService(RtmpService* service) { gRtmpService = service; }
RtmpService* rtmpService() { return gRtmpService; }

namespace {
std::mutex gWakeLock;
NetWakeHook gWakeHook = nullptr;
void* gWakeContext = nullptr;
} // namespace

void setNetWakeHook(NetWakeHook hook, void* context) {
    std::lock_guard<std::mutex> hold(gWakeLock);
    gWakeHook = hook;
    gWakeContext = context;
}

void netWake() {
    std::lock_guard<std::mutex> hold(gWakeLock);
    if (gWakeHook)
        gWakeHook(gWakeContext);
}

namespace {
// Each core's connections that are still open: they close with the core.
std::map<const AvmCore*, std::set<int32_t>>& openConnections() {
    static std::map<const AvmCore*, std::set<int32_t>> connections;
    return connections;
}
} // namespace

namespace {
struct ReleasedStream {
    int32_t connection;
    int32_t streamId;
    bool amf3;
};
std::mutex releasedLock;
std::vector<ReleasedStream>& releasedStreams() {
    static std::vector<ReleasedStream> list;
    return list;
}

void amf0String(std::string& out, const char* text) {
    const size_t n = strlen(text);
    out += char(0x02);
    out += char(n >> 8);
    out += char(n & 0xFF);
    out += text;
}

void amf0Number(std::string& out, double v) {
    uint64_t bits;
    memcpy(&bits, &v, 8);
    out += char(0x00);
    for (int i = 7; i >= 0; i--)
        out += char((bits >> (i * 8)) & 0xFF);
}

// "closeStream" on the stream, then "deleteStream" with its id on the
// connection's own channel: the commands of a stream's close with delete.
void sendReleases(RtmpService* service, int32_t connection, uint32_t now) {
    std::vector<ReleasedStream> mine;
    {
        std::lock_guard<std::mutex> lock(releasedLock);
        auto& list = releasedStreams();
        for (auto it = list.begin(); it != list.end();) {
            if (it->connection == connection) {
                mine.push_back(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const ReleasedStream& r : mine) {
        if (!service)
            break;
        for (int step = 0; step < 2; step++) {
            RtmpMessageRecord m;
            m.type = r.amf3 ? 17 : 20;
            m.timestamp = now;
            if (r.amf3)
                m.payload += char(0);
            amf0String(m.payload, step == 0 ? "closeStream" : "deleteStream");
            amf0Number(m.payload, 0);
            m.payload += char(0x05);
            if (step == 0) {
                m.streamId = uint32_t(r.streamId);
            } else {
                m.streamId = 0;
                amf0Number(m.payload, double(r.streamId));
            }
            service->send(connection, m);
        }
    }
}
} // namespace

void releaseServerStream(int32_t connection, int32_t streamId, bool amf3) {
    if (connection <= 0 || streamId <= 0)
        return;
    std::lock_guard<std::mutex> lock(releasedLock);
    // A bound on what waits for connections that are never polled again.
    if (releasedStreams().size() < 65536)
        releasedStreams().push_back({connection, streamId, amf3});
}

void closeRtmpConnectionsOf(const AvmCore* core) {
    auto it = openConnections().find(core);
    if (it == openConnections().end())
        return;
    if (gRtmpService)
        for (int32_t id : it->second)
            gRtmpService->close(id);
    openConnections().erase(it);
}

void rtmpNetworkChangeOf(const AvmCore* core) {
    auto it = openConnections().find(core);
    if (it == openConnections().end() || !gRtmpService)
        return;
    // A copy: nothing here closes a connection of the set, but a service
    // that reports at once must not pull it from under the walk.
    const std::set<int32_t> ids = it->second;
    for (int32_t id : ids)
        gRtmpService->networkChange(id);
    netWake();
}

namespace {

// The settings store of the player that runs this script (null without one).
SettingsManager* playerSettingsOf(MethodEnv* env) {
    auto& core = *static_cast<PlayerAvmCore*>(env->core());
    auto* player = dynamic_cast<CorePlayer*>(core.settings().host);
    return player ? player->settings() : nullptr;
}

// The host of a URL with an authority ("http://host:port/..."), without
// its port.
std::string urlHost(const std::string& url) {
    size_t at = url.find("//");
    if (at == std::string::npos)
        return std::string();
    at += 2;
    size_t end = url.find_first_of("/?#", at);
    std::string authority = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t user = authority.rfind('@');
    if (user != std::string::npos)
        authority = authority.substr(user + 1);
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        return close == std::string::npos ? authority : authority.substr(0, close + 1);
    }
    size_t colon = authority.find(':');
    return colon == std::string::npos ? authority : authority.substr(0, colon);
}

} // namespace

bool normaliseConnectUri(const std::string& uri, const std::string& contentUrl, std::string& out) {
    static const char* const kSchemes[] = {"http:", "https:", "rtmp:", "rtmpt:", "rtmps:", "rtmfp:"};
    std::string text = uri;
    const char* scheme = nullptr;
    bool rtmpLike = false;
    for (size_t i = 0; i < 6; i++)
        if (startsWithNoCase(text, kSchemes[i])) {
            scheme = kSchemes[i];
            rtmpLike = i >= 2;
            break;
        }
    if (!scheme) {
        text = "http:" + text;
        scheme = "http:";
    }
    size_t schemeLength = std::strlen(scheme);
    std::string rest = text.substr(schemeLength);
    if (rest.empty())
        return false;
    if (rest.compare(0, 2, "//") == 0) {
        out = text;
        return true;
    }
    std::string port;
    size_t at = 0;
    if (rest[0] == ':') {
        at = 1;
        while (at < rest.size() && std::isdigit(static_cast<unsigned char>(rest[at])))
            at++;
        port = rest.substr(0, at);
    }
    // Content that did not come over HTTP (a file, the application's own
    // folder) has no server host: "localhost" stands for it.
    bool fileContent = !startsWithNoCase(contentUrl, "http:") && !startsWithNoCase(contentUrl, "https:");
    if (at < rest.size() && rest[at] == '/') {
        std::string host = fileContent ? std::string("localhost") : urlHost(contentUrl);
        out = text.substr(0, schemeLength) + "//" + host + port + rest.substr(at);
        return true;
    }
    if (rtmpLike || fileContent)
        return false;
    size_t slash = contentUrl.rfind('/');
    out = contentUrl.substr(0, slash == std::string::npos ? 0 : slash) + port + "/" + rest.substr(at);
    return true;
}

} // namespace coreplayer

using coreplayer::RtmpMessageRecord;
using coreplayer::RtmpService;

int32_t net_rtmpOpen(MethodEnv* env, String* host, int32_t port, int32_t scheme, String* contentType,
                     String* proxyType) {
    RtmpService* service = coreplayer::rtmpService();
    if (!service || !host)
        return 0;
    coreplayer::RtmpRouteRequest route;
    route.scheme = scheme;
    // Port -1: the URI named none.
    route.explicitPort = port != -1;
    route.olderContent = static_cast<coreplayer::PlayerAvmCore*>(env->core())->runningSecurity().identity.swfVersion < 17;
    route.contentType = contentType ? coreplayer::scriptText(contentType) : "";
    std::string proxy = proxyType ? coreplayer::scriptText(proxyType) : "";
    if (strcasecmp(proxy.c_str(), "HTTP") == 0)
        route.proxy = coreplayer::RtmpRouteRequest::kProxyHttp;
    else if (strcasecmp(proxy.c_str(), "CONNECT") == 0)
        route.proxy = coreplayer::RtmpRouteRequest::kProxyConnect;
    else if (strcasecmp(proxy.c_str(), "best") == 0)
        route.proxy = coreplayer::RtmpRouteRequest::kProxyBest;
    if (scheme == coreplayer::RtmpRouteRequest::kRtmfp) {
        route.uri = contentType ? coreplayer::scriptText(contentType) : "";
        if (coreplayer::SettingsManager* settings = coreplayer::playerSettingsOf(env))
            route.turnProxy = settings->getString("RTMFPTURNProxy");
    }
    int32_t id = service->open(coreplayer::scriptText(host), port, route);
    if (id > 0) {
        coreplayer::openConnections()[env->core()].insert(id);
        // The player watches the network from the first connection on.
        if (auto* player = dynamic_cast<coreplayer::CorePlayer*>(
                static_cast<coreplayer::PlayerAvmCore*>(env->core())->settings().host))
            player->networkDetector();
    }
    return id;
}

void net_rtmpSend(MethodEnv*, int32_t id, int32_t type, int32_t streamId, double timestamp, ScriptObject* payload) {
    RtmpService* service = coreplayer::rtmpService();
    if (!service || id <= 0 || !payload)
        return;
    ByteArray& bytes = static_cast<ByteArrayObject*>(payload)->getByteArray();
    RtmpMessageRecord m;
    m.type = uint8_t(type);
    m.streamId = uint32_t(streamId);
    m.timestamp = timestamp >= 0 && timestamp < 4294967296.0 ? uint32_t(timestamp) : 0;
    m.payload.assign(reinterpret_cast<const char*>(bytes.getArray()), bytes.getLength());
    service->send(id, m);
}

ScriptObject* net_rtmpPoll(MethodEnv* env, int32_t id, ScriptObject* into) {
    RtmpService* service = coreplayer::rtmpService();
    std::vector<RtmpMessageRecord> received;
    std::vector<std::string> statusCodes;
    std::string reason = "no connection";
    int state = RtmpService::kClosed;
    if (service && id > 0) {
        coreplayer::sendReleases(service, id, uint32_t(static_cast<coreplayer::PlayerAvmCore*>(env->core())->timerMs()));
        state = service->poll(id, received, statusCodes, reason);
    }
    if (state == RtmpService::kClosed) {
        coreplayer::openConnections()[env->core()].erase(id);
        coreplayer::sendReleases(nullptr, id, 0); // nothing more goes out on it
    }
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = env->core();
    ScriptObject* list = toplevel->newArray();
    uint32_t i = 0;
    list->setUintProperty(i++, makeIntAtom(state));
    list->setUintProperty(i++, coreplayer::scriptString(env, reason));
    ScriptObject* codes = toplevel->newArray();
    for (uint32_t n = 0; n < statusCodes.size(); n++)
        codes->setUintProperty(n, coreplayer::scriptString(env, statusCodes[n]));
    list->setUintProperty(i++, codes->toAtom());
    ByteArray* bytes = into ? &static_cast<ByteArrayObject*>(into)->getByteArray() : nullptr;
    for (const RtmpMessageRecord& m : received) {
        if (!bytes)
            break;
        uint32_t position = bytes->getPosition();
        bytes->setPosition(bytes->getLength());
        bytes->write(m.payload.data(), uint32_t(m.payload.size()));
        bytes->setPosition(position);
        list->setUintProperty(i++, makeIntAtom(m.type));
        list->setUintProperty(i++, core->doubleToAtom(double(m.streamId)));
        list->setUintProperty(i++, core->doubleToAtom(double(m.payload.size())));
        list->setUintProperty(i++, core->doubleToAtom(double(m.timestamp)));
    }
    return list;
}

void net_amf0WriteStrict(MethodEnv* env, ScriptObject* into, Atom value) {
    if (!into)
        env->toplevel()->throwNullArgumentError("into");
    coreplayer::ScriptAmf0Output out(env->toplevel(), &static_cast<ByteArrayObject*>(into)->getByteArray(), true);
    out.writeValue(value);
}

namespace {

constexpr uint8_t kSwitchToAmf3Marker = 0x11;

} // namespace

void net_amfWriteValues(MethodEnv* env, ScriptObject* into, ScriptObject* values, bool amf3) {
    Toplevel* toplevel = env->toplevel();
    if (!into)
        toplevel->throwNullArgumentError("into");
    if (!values)
        toplevel->throwNullArgumentError("values");
    ByteArray& bytes = static_cast<ByteArrayObject*>(into)->getByteArray();
    bytes.setPosition(bytes.getLength());
    coreplayer::ScriptAmf0Output amf0(toplevel, &bytes, false);
    coreplayer::ScriptAmf3Output amf3Writer(toplevel, bytes);
    Atom lengthAtom = values->getAtomProperty(env->core()->internConstantStringLatin1("length")->toAtom());
    uint32_t length = env->core()->toUInt32(lengthAtom);
    for (uint32_t i = 0; i < length; i++) {
        Atom value = values->getUintProperty(i);
        if (amf3) {
            bytes.write(&kSwitchToAmf3Marker, 1);
            amf3Writer.writeAtom(value);
        } else {
            amf0.writeValue(value);
        }
    }
}

void net_amfReadValues(MethodEnv* env, ScriptObject* from, ScriptObject* out, int32_t max) {
    Toplevel* toplevel = env->toplevel();
    if (!from)
        toplevel->throwNullArgumentError("from");
    if (!out)
        toplevel->throwNullArgumentError("out");
    ByteArray& bytes = static_cast<ByteArrayObject*>(from)->getByteArray();
    coreplayer::ScriptAmf0Input amf0(toplevel, &bytes);
    coreplayer::ScriptAmf3Input amf3Reader(toplevel, bytes);
    // AMF3 values nested in AMF0 ones share the message's AMF3 tables.
    amf0.setAmf3Input(&amf3Reader);
    for (int32_t n = 0; n < max && bytes.available() > 0; n++) {
        Atom value;
        if (bytes.getArray()[bytes.getPosition()] == kSwitchToAmf3Marker) {
            bytes.setPosition(bytes.getPosition() + 1);
            value = amf3Reader.readAtom();
        } else {
            uint8_t marker;
            value = amf0.readValue(marker);
        }
        out->setUintProperty(uint32_t(n), value);
    }
}

int32_t net_rtmpRoute(MethodEnv*, int32_t id) {
    RtmpService* service = coreplayer::rtmpService();
    return service && id > 0 ? service->route(id) : 0;
}

void net_rtmpClose(MethodEnv* env, int32_t id) {
    coreplayer::sendReleases(nullptr, id, 0); // the connection's streams go with it
    coreplayer::openConnections()[env->core()].erase(id);
    if (RtmpService* service = coreplayer::rtmpService(); service && id > 0)
        service->close(id);
}

void net_rtmpFlush(MethodEnv* env, int32_t id) {
    if (!coreplayer::openConnections()[env->core()].count(id))
        return;
    if (RtmpService* service = coreplayer::rtmpService(); service && id > 0)
        service->flush(id);
}

String* net_rtmpResolve(MethodEnv* env, String* uri) {
    if (!uri)
        return nullptr;
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    std::string out;
    if (!coreplayer::normaliseConnectUri(coreplayer::scriptText(uri), core->runningSecurity().identity.url, out))
        return nullptr;
    return core->atomToString(coreplayer::scriptString(env, out));
}

String* net_rtmfpText(MethodEnv* env, int32_t id, int32_t what, int32_t streamId) {
    RtmpService* service = coreplayer::rtmpService();
    std::string text = service && id > 0 ? service->peerText(id, what, streamId) : std::string();
    return env->core()->atomToString(coreplayer::scriptString(env, text));
}

int32_t net_rtmfpPeerStream(MethodEnv*, int32_t id, String* farId) {
    RtmpService* service = coreplayer::rtmpService();
    return service && id > 0 && farId ? service->openPeerStream(id, coreplayer::scriptText(farId)) : 0;
}

String* net_groupAddressOf(MethodEnv* env, String* peerId) {
    RtmpService* service = coreplayer::rtmpService();
    std::string out = service && peerId ? service->groupAddressText(coreplayer::scriptText(peerId)) : std::string();
    return env->core()->atomToString(coreplayer::scriptString(env, out));
}

bool net_peerToPeerDisabled(MethodEnv* env) {
    coreplayer::SettingsManager* settings = coreplayer::playerSettingsOf(env);
    return settings && settings->getBool("RTMFPP2PDisable");
}

int32_t net_rtmfpJoinGroup(MethodEnv*, int32_t id, String* specifier) {
    RtmpService* service = coreplayer::rtmpService();
    return service && id > 0 && specifier ? service->joinGroup(id, coreplayer::scriptText(specifier)) : 0;
}

String* net_rtmfpGroupCall(MethodEnv* env, int32_t id, int32_t group, String* op, String* text, String* text2,
                           double first, double second, ScriptObject* bytes) {
    RtmpService* service = coreplayer::rtmpService();
    std::string data;
    if (bytes) {
        ByteArray& b = static_cast<ByteArrayObject*>(bytes)->getByteArray();
        data.assign(reinterpret_cast<const char*>(b.getArray()), b.getLength());
    }
    std::string result;
    if (service && id > 0 && group > 0 && op)
        result = service->groupCall(id, group, coreplayer::scriptText(op), text ? coreplayer::scriptText(text) : "",
                                    text2 ? coreplayer::scriptText(text2) : "", first, second, data);
    return env->core()->atomToString(coreplayer::scriptString(env, result));
}

void net_rtmfpBindPeer(MethodEnv*, int32_t id, int32_t streamId, bool accept) {
    if (RtmpService* service = coreplayer::rtmpService(); service && id > 0)
        service->bindPeer(id, streamId, accept);
}

void net_rtmfpCloseStream(MethodEnv*, int32_t id, int32_t streamId) {
    if (RtmpService* service = coreplayer::rtmpService(); service && id > 0)
        service->closeStream(id, streamId);
}

void net_rtmfpReliability(MethodEnv*, int32_t id, int32_t streamId, int32_t bits) {
    if (RtmpService* service = coreplayer::rtmpService(); service && id > 0)
        service->setReliability(id, streamId, bits);
}

void net_rtmfpRefreshAddresses(MethodEnv*, int32_t id) {
    if (RtmpService* service = coreplayer::rtmpService(); service && id > 0)
        service->refreshAddresses(id);
}
