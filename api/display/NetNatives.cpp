/*
 * Carries network calls from script to the installed service and its answers back. Script strings
 * and byte arrays are copied into plain C++ values, and loads, sockets and policy files are
 * requested under the root movie's rights. A load or socket is known to script by an integer id
 * alone: the start call gives it, polling with it drains bytes and events, and closing ends it.
 * With no service installed each call still answers, loads with ids that fail when polled and the
 * others with empty or neutral results.
 */
#include "api/display/NetNatives.h"

#include "api/display/NetService.h"

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Utf8String.h"
#include "vm/builtins/ByteArrayObject.h"

#include <string>
#include <vector>

using namespace skarvel;

namespace coreplayer {

static NetService* gService = nullptr;

void installNetService(NetService* service) { gService = service; }
NetService* netService() { return gService; }

} // namespace coreplayer

namespace {

// Null and empty strings both come out as "", so a caller that must tell them apart tests the
// pointer itself, as net_headerText does. The explicit length keeps embedded zero characters.
std::string text(String* s) {
    if (!s)
        return "";
    Utf8String u(s);
    return std::string(u.c_str(), size_t(u.length()));
}

Atom str(MethodEnv* env, const std::string& s) {
    return env->core()->newStringUTF8(s.c_str(), int32_t(s.size()))->toAtom();
}

// The rights script of this core acts under: the root movie's.
coreplayer::ContentSecurity requester(MethodEnv* env) {
    // `env` serves just to reach the core, so which method called makes no difference to the
    // rights. A host that is not a CorePlayer yields a default-constructed ContentSecurity.
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    if (auto* player = dynamic_cast<coreplayer::CorePlayer*>(core->settings().host))
        return coreplayer::rootContentSecurity(*player);
    return {};
}

// Loads that were asked for while no service was installed fail with the
// stream error when polled.
int32_t gNextOrphan = -1;

} // namespace

int32_t net_streamLoad(MethodEnv* env, String* url, String* method, String* headerText, ScriptObject* body,
                       String* bodyText, bool explicitContentType, bool deliverErrorBody, bool followRedirects,
                       bool manageCookies, bool useCache, bool authenticate, double idleTimeout, String* userAgent) {
    coreplayer::NetLoadRequest r;
    r.url = text(url);
    r.method = text(method);
    r.headerText = text(headerText);
    // A ByteArray wins over `bodyText`. One of length 0 still counts as a given body, while empty
    // text leaves bodyGiven false.
    if (body) {
        ByteArray& bytes = static_cast<ByteArrayObject*>(body)->getByteArray();
        r.body.assign(reinterpret_cast<const char*>(bytes.getArray()), bytes.getLength());
        r.bodyGiven = true;
    } else if (bodyText) {
        r.body = text(bodyText);
        r.bodyGiven = !r.body.empty();
    }
    r.explicitContentType = explicitContentType;
    r.deliverErrorBody = deliverErrorBody;
    r.followRedirects = followRedirects;
    r.manageCookies = manageCookies;
    r.useCache = useCache;
    r.authenticate = authenticate;
    // Negative and NaN timeouts fail the comparison and become 0.
    r.idleTimeoutMs = idleTimeout > 0 ? idleTimeout : 0;
    r.userAgent = text(userAgent);
    r.requester = requester(env);
    coreplayer::NetService* service = coreplayer::netService();
    // Orphan ids run -1, -2, -3 and so on, apart from the service's own, which are above 0. The
    // sign is all net_streamPoll needs to recognise one.
    if (!service)
        return gNextOrphan--;
    return service->load(r);
}

ScriptObject* net_streamPoll(MethodEnv* env, int32_t id, ScriptObject* into) {
    std::string data;
    std::vector<coreplayer::NetEvent> events;
    // Nothing records that an orphan was reported, so each further poll of its id gives this same
    // pair again: status 0, then the error.
    if (id < 0) {
        events.push_back({coreplayer::NetEvent::kHttpStatus, 0, 0, ""});
        events.push_back({coreplayer::NetEvent::kIOError, 0, 0, ""});
    } else if (coreplayer::NetService* service = coreplayer::netService()) {
        service->poll(id, data, events);
    }
    if (into && !data.empty()) {
        ByteArray& bytes = static_cast<ByteArrayObject*>(into)->getByteArray();
        // Writing happens at the array's position, hence the move to the end and back. With length
        // 10, position 4 and 6 new bytes, they land at 10 to 15 and script still reads on from 4.
        uint32_t position = bytes.getPosition();
        bytes.setPosition(bytes.getLength());
        bytes.write(data.data(), uint32_t(data.size()));
        bytes.setPosition(position);
    }
    Toplevel* toplevel = env->toplevel();
    ScriptObject* list = toplevel->newArray();
    // Indexed by NetEvent::Kind, so the order must follow that enum: kIOError is 4 and picks
    // "ioError".
    static const char* const kNames[] = {"open", "progress", "httpStatus", "complete", "ioError", "securityError",
                                         "httpResponseStatus"};
    uint32_t i = 0;
    for (const coreplayer::NetEvent& e : events) {
        Atom parts[4] = {str(env, kNames[e.kind]), env->core()->doubleToAtom(e.loaded),
                         env->core()->doubleToAtom(e.total), str(env, e.text)};
        list->setUintProperty(i++, toplevel->newArray(4, parts)->toAtom());
    }
    return list;
}

void net_streamClose(MethodEnv*, int32_t id) {
    if (coreplayer::NetService* service = coreplayer::netService())
        service->close(id);
}

ScriptObject* net_headerText(MethodEnv* env, ScriptObject* names, ScriptObject* values, String* contentType) {
    std::vector<std::pair<std::string, std::string>> headers;
    // `values` is read at the same indexes without a check of its own, so it must be non-null
    // whenever `names` has entries.
    uint32_t n = names ? names->getLengthProperty() : 0;
    for (uint32_t i = 0; i < n; i++)
        headers.push_back({text(env->core()->string(names->getUintProperty(i))),
                           text(env->core()->string(values->getUintProperty(i)))});
    std::string type = text(contentType);
    coreplayer::NetHeaderText result;
    // The service gets a null pointer, not an empty string, when script gave no content type.
    // Without a service the headers are left out, and the form type stands in for a null type but
    // not for an empty one.
    if (coreplayer::NetService* service = coreplayer::netService())
        result = service->headerText(headers, contentType ? &type : nullptr);
    else
        result.text = contentType ? type : "application/x-www-form-urlencoded";
    // The middle element is null unless a header was refused, so a refusal with empty text still
    // differs from none.
    Atom parts[3] = {str(env, result.text), result.refused ? str(env, result.refusedText) : nullObjectAtom,
                     result.explicitContentType ? trueAtom : falseAtom};
    return env->toplevel()->newArray(3, parts);
}

int32_t net_socketConnect(MethodEnv* env, String* host, int32_t port) {
    coreplayer::NetService* service = coreplayer::netService();
    // A null host or an absent service gives 0, the same answer as a refused connection.
    return service && host ? service->socketConnect(text(host), port, requester(env)) : 0;
}

void net_loadPolicyFile(MethodEnv* env, String* url) {
    if (coreplayer::NetService* service = coreplayer::netService(); service && url)
        service->loadPolicyFile(text(url), requester(env));
}

String* net_sandboxType(MethodEnv* env) {
    const char* name = coreplayer::sandboxTypeName(requester(env).sandbox);
    return name ? env->core()->internStringUTF8(name) : nullptr;
}

ScriptObject* net_socketPoll(MethodEnv* env, int32_t id, ScriptObject* into) {
    std::string data;
    std::vector<std::string> events;
    // Unlike an orphan load, a socket polled without a service reports no error, just an empty
    // list.
    if (coreplayer::NetService* service = coreplayer::netService())
        service->socketPoll(id, data, events);
    if (into && !data.empty()) {
        ByteArray& bytes = static_cast<ByteArrayObject*>(into)->getByteArray();
        uint32_t position = bytes.getPosition();
        bytes.setPosition(bytes.getLength());
        bytes.write(data.data(), uint32_t(data.size()));
        bytes.setPosition(position);
    }
    ScriptObject* list = env->toplevel()->newArray();
    uint32_t i = 0;
    for (const std::string& e : events)
        list->setUintProperty(i++, str(env, e));
    return list;
}

uint32_t net_socketSend(MethodEnv*, int32_t id, ScriptObject* bytes) {
    std::string out;
    // The bytes are copied out before the array is cleared, and it is cleared whether or not a
    // service takes them. A null `bytes` still reaches the service as an empty string, so the
    // count returned is that of the bytes queued earlier and not yet sent.
    if (bytes) {
        ByteArray& b = static_cast<ByteArrayObject*>(bytes)->getByteArray();
        out.assign(reinterpret_cast<const char*>(b.getArray()), b.getLength());
        b.setLength(0);
        b.setPosition(0);
    }
    coreplayer::NetService* service = coreplayer::netService();
    return service ? service->socketSend(id, out) : 0;
}

bool net_socketConnected(MethodEnv*, int32_t id) {
    coreplayer::NetService* service = coreplayer::netService();
    return service && service->socketConnected(id);
}

void net_socketClose(MethodEnv*, int32_t id) {
    if (coreplayer::NetService* service = coreplayer::netService())
        service->socketClose(id);
}
