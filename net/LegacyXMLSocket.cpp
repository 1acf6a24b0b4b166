#include "net/LegacyXMLSocket.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "api/display/NetService.h"
#include "avm1/LegacyExtensions.h"
#include "avm1/PlayerHost.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/QueryVariables.h"
#include "avm1/ScriptObject.h"
#include "avm1/ScriptRuntime.h"
#include "net/LegacyObjectList.h"
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"
#include "player/UrlResolution.h"

namespace coreplayer {

namespace {

using avm1::NativeCall;
using avm1::ScriptAtom;
using avm1::ScriptObject;
using avm1::ScriptRoot;
using avm1::ScriptRuntime;

enum Method : int { Connect = 0, Send = 1, Close = 2, Construct = 100 };
constexpr uint8_t kXMLSocketKind = 40;
constexpr int kAllowNetworkingNone = 2;
constexpr int kDefaultTimeoutMs = 20000, kMinTimeoutMs = 250, kMaxTimeoutMs = 600000;

// One XMLSocket object's connection: the service's socket, the connect
// time-out while a result is awaited, and the message being assembled.
struct SocketData final : avm1::NativeData {
    ScriptRuntime* rt = nullptr;
    ScriptObject* owner = nullptr;
    ContentSecurity who; // the code's that made the object
    int32_t id = 0; // the service's socket (0: none)
    bool connected = false;
    bool timing = false; // a connect result is awaited
    double deadline = 0;
    bool failureSeen = false;
    std::string message;

    ~SocketData() override;
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
    void detach() {
        if (id != 0)
            if (NetService* s = netService()) s->socketClose(id);
        id = 0;
        connected = false;
        message.clear();
    }
};

LegacyObjectList<SocketData>& liveSockets() {
    static LegacyObjectList<SocketData> sockets;
    return sockets;
}

SocketData::~SocketData() {
    detach();
    liveSockets().forget(this);
}

SocketData* socketOf(ScriptAtom v) {
    ScriptObject* o = v.object();
    return o && o->kind() == kXMLSocketKind ? dynamic_cast<SocketData*>(o->nativeData.get()) : nullptr;
}

void callHandler(ScriptRuntime& rt, ScriptObject* owner, const char* name, std::vector<ScriptAtom> args) {
    const ScriptAtom self = rt.objectValue(owner);
    ScriptRoot keep(rt, self);
    rt.callMethod(self, rt.intern(std::string_view(name)), args);
}

// The connect's answer: success at once; a first failure waits for the
// deadline, a second one is told at once.
void reportConnect(ScriptRuntime& rt, SocketData& s, bool ok) {
    if (!s.timing) return;
    if (!ok && !s.failureSeen) {
        s.failureSeen = true;
        return;
    }
    s.timing = false;
    callHandler(rt, s.owner, "onConnect", {ScriptAtom::boolean(ok)});
}

// A message's text: older content takes the bytes as they are; from
// version 6 a byte-order mark selects UTF-16, else the bytes are UTF-8, or
// the code page's when content switched it on.
ScriptAtom messageText(ScriptRuntime& rt, const std::string& m) {
    const bool be = m.size() >= 2 && uint8_t(m[0]) == 0xFE && uint8_t(m[1]) == 0xFF;
    const bool le = m.size() >= 2 && uint8_t(m[0]) == 0xFF && uint8_t(m[1]) == 0xFE;
    if (rt.contentVersion() >= 6 && (be || le)) {
        std::u16string t;
        for (size_t i = 2; i + 1 < m.size(); i += 2) {
            const uint8_t a = uint8_t(m[i]), b = uint8_t(m[i + 1]);
            t.push_back(char16_t(be ? (a << 8 | b) : (b << 8 | a)));
        }
        return rt.string(std::u16string_view(t));
    }
    return rt.string(std::u16string_view(avm1::normaliseVariableText(m, rt.contentVersion(), rt.useCodepage)));
}

// A value as the bytes send writes: UTF-8, or the code page's from version
// 6 when content switched it on (a character it lacks stops the values).
bool sendBytes(ScriptRuntime& rt, ScriptAtom v, std::string& out) {
    if (rt.contentVersion() < 6 || !rt.useCodepage) {
        out += rt.toUtf8(v);
        return true;
    }
    for (char16_t ch : rt.toString16(v)) {
        if (ch > 0xFF) return false;
        out.push_back(char(ch));
    }
    return true;
}

// Bytes in: every zero byte ends a message, which goes to onData; what
// follows the last one waits for the next chunk.
void receive(ScriptRuntime& rt, SocketData& s, const std::string& bytes) {
    ScriptObject* owner = s.owner;
    ScriptRoot keep(rt, rt.objectValue(owner));
    std::string pending = std::move(s.message);
    s.message.clear();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != 0) {
            pending.push_back(bytes[i]);
            continue;
        }
        const std::string m = std::move(pending);
        pending.clear();
        callHandler(rt, owner, "onData", {messageText(rt, m)});
        // A handler that closed or reconnected the socket ends this chunk.
        if (socketOf(rt.objectValue(owner)) != &s || s.id == 0) return;
    }
    s.message = std::move(pending);
}

bool startConnect(NativeCall& c, SocketData& s) {
    ScriptRuntime& rt = c.rt;
    CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
    NetService* service = netService();
    s.detach();
    if (c.argc() != 2 || !player || !service) return false;
    const int32_t port = rt.toInt32(c.arg(1));
    // Only a port above the range ends the call; a negative one is a port
    // nothing can be reached on, which fails at the time-out.
    if (port > 65535) return false;
    const ContentSecurity& who = s.who;
    std::string host = c.arg(0).isUndefinedOrNull() ? std::string() : rt.toUtf8(c.arg(0));
    if (host.empty()) {
        UrlResolution own;
        if (own.resolve(who.url)) host = own.host();
    }
    // Content that may not reach the network opens no socket, nor does any
    // content of a player whose networking is "none".
    if (host.empty() || who.sandbox == kSandboxLocalWithFile || player->allowNetworking() == kAllowNetworkingNone)
        return false;
    if (!s.timing) {
        int timeout = kDefaultTimeoutMs;
        const ScriptAtom t = rt.getMember(s.owner, "timeout");
        if (!t.isUndefined()) {
            const int32_t v = rt.toInt32(t);
            timeout = v < 0 ? kMaxTimeoutMs : std::clamp(v, kMinTimeoutMs, kMaxTimeoutMs);
        }
        s.timing = true;
        s.failureSeen = false;
        s.deadline = rt.currentTimeMs + timeout;
    }
    s.id = service->socketConnect(host, port, who);
    if (s.id == 0) reportConnect(rt, s, false);
    return true;
}

void dispatchXMLSocket(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == Construct) {
        if (SocketData* s = liveSockets().bind(c, kXMLSocketKind))
            if (auto* side = dynamic_cast<avm1::PlayerScriptSide*>(rt.player)) s->who = side->actingIdentity();
        return;
    }
    SocketData* s = socketOf(c.thisValue);
    if (!s) return;
    switch (c.selector) {
    case Connect: c.result = ScriptAtom::boolean(startConnect(c, *s)); break;
    case Send: {
        NetService* service = netService();
        if (!service || s->id == 0) break;
        std::string bytes;
        for (size_t i = 0; i < c.argc(); ++i)
            if (!sendBytes(rt, c.arg(i), bytes)) break;
        bytes.push_back('\0');
        service->socketSend(s->id, bytes);
        break;
    }
    case Close: s->detach(); break;
    default: break;
    }
}

// What the sockets of a runtime heard, and the connect time-outs.
void serviceSockets(ScriptRuntime& rt, bool frame) {
    NetService* service = netService();
    if (!service) return;
    const std::vector<SocketData*> sockets = liveSockets().of(rt);
    auto alive = [&](SocketData* s) { return liveSockets().contains(rt, s); };
    for (SocketData* s : sockets) {
        if (!alive(s)) continue;
        ScriptRoot keep(rt, rt.objectValue(s->owner));
        if (s->id != 0) {
            std::string data;
            std::vector<std::string> events;
            service->socketPoll(s->id, data, events);
            bool dataTaken = false;
            for (const std::string& e : events) {
                if (!alive(s) || s->id == 0) break;
                if (e == "started") {
                    // A connection that waited for its policy file has begun.
                    continue;
                } else if (e == "connect") {
                    s->connected = true;
                    reportConnect(rt, *s, true);
                } else if (e == "socketData") {
                    if (!dataTaken) receive(rt, *s, data);
                    dataTaken = true;
                } else if (s->connected) {
                    // The peer closed, or a read failed.
                    s->detach();
                    callHandler(rt, s->owner, "onClose", {});
                } else {
                    // Refused, unreachable or not allowed.
                    s->detach();
                    reportConnect(rt, *s, false);
                }
            }
        }
        if (frame && alive(s) && s->timing && rt.currentTimeMs >= s->deadline) {
            s->detach();
            s->failureSeen = true;
            reportConnect(rt, *s, false);
        }
    }
}

void frameSockets(ScriptRuntime& rt) { serviceSockets(rt, true); }
void pollSockets(ScriptRuntime& rt) { serviceSockets(rt, false); }

void shutdownSockets(ScriptRuntime& rt) {
    liveSockets().release(rt, [](SocketData& s) { s.detach(); });
    // The player's policy files go with its script side.
    if (auto* side = dynamic_cast<avm1::PlayerScriptSide*>(rt.player); side && side->corePlayer())
        if (NetService* service = netService())
            service->playerGone(side->corePlayer());
}

void installLegacyXMLSocketNatives(ScriptRuntime& rt) {
    const avm1::NativeMethod methods[] = {{"connect", Connect}, {"send", Send}, {"close", Close}};
    ScriptObject* ctor = nullptr;
    avm1::installNativeClass(rt, kLegacyXMLSocketNatives, dispatchXMLSocket, Construct, "XMLSocket", methods, &ctor);
    ScriptObject* proto = ctor ? rt.getMember(ctor, rt.nPrototype).object() : nullptr;
    if (!proto) return;
    // A message is parsed as XML and handed to onXML.
    ScriptObject* onData = rt.newHostFunction([](ScriptRuntime& r, ScriptAtom self, std::span<const ScriptAtom> args) {
        const ScriptAtom source[1] = {args.empty() ? ScriptAtom::undefined() : args[0]};
        ScriptAtom doc = r.construct(r.getMember(r.global, "XML"), source);
        ScriptRoot keep(r, doc);
        const ScriptAtom parsed[1] = {doc};
        r.callMethod(self, r.intern(std::string_view("onXML")), parsed);
        return ScriptAtom::undefined();
    });
    rt.setMember(proto, "onData", rt.objectValue(onData), avm1::VarFlags::DontEnum);
}

} // namespace

void installLegacyXMLSockets() {
    avm1::addLegacyExtension({&installLegacyXMLSocketNatives, &shutdownSockets, &frameSockets, &pollSockets});
}

} // namespace coreplayer
