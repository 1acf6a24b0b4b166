#include "net/rtmp/LegacyRemoteSharedObject.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "api/media/SharedObjectNatives.h"
#include "avm1/PlayerHost.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"
#include "api/media/RtmpService.h"
#include "net/rtmp/Amf0Serializer.h"
#include "net/rtmp/AmfByteStream.h"
#include "net/rtmp/LegacyText.h"
#include "net/rtmp/LegacyClientCalls.h"
#include "net/rtmp/LegacyNetConnection.h"
#include "net/rtmp/LegacySharedObject.h"
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"

namespace coreplayer {

using avm1::ScriptAtom;
using avm1::ScriptObject;
using avm1::ScriptRoot;
using avm1::ScriptRuntime;

// Synchronisation states of a property: bit 0 changed here, bit 1 sent.
enum : int { kChanged = 1, kSent = 2 };

// Kept on the device (flags bit 0): its ".sor" file.
struct RemoteSharedObject : LegacyStoredFile {
    std::u16string name; // without a leading '/'
    std::string uri;     // the remote path without query and fragment
    // The address and security domain of the movie whose code asked for it.
    std::string ownerUrl, ownerDomain;
    // bit 0 kept on the device, bit 1 persistent on the server, bit 3 secure
    uint32_t flags = 0;
    uint32_t version = 0;
    uint32_t extra = 0;
    std::unique_ptr<ScriptRoot> object;
    std::unique_ptr<ScriptRoot> connection; // while connected
    bool awaitingAnswer = false;
    bool awaitingUse = true;
    bool pending = false;
    // Milliseconds between automatic sends (0: every frame, infinity: none).
    double interval = 0;
    double lastSync = -std::numeric_limits<double>::infinity();
    std::map<std::u16string, int> state;
    // Each property's AMF0 bytes when last seen, to notice changes.
    std::map<std::u16string, std::string> known;
    // Properties script deleted, kept in data as undefined and not
    // enumerated until the server confirms their removal.
    std::set<std::u16string> heldRemovals;
};

namespace {

enum { Connect = 0, Send = 1, Flush = 2, Close = 3, GetSize = 4, SetFps = 5, Clear = 6 };
enum : uint8_t {
    kUse = 1, kRelease = 2, kRequestChange = 3, kChange = 4, kSuccess = 5, kSendMessage = 6, kStatus = 7,
    kClearEvent = 8, kRemove = 9, kRequestRemove = 10, kUseSuccess = 11
};
constexpr uint8_t kSharedObjectMessage = 19;
constexpr size_t kMostValues = 64;

struct RemoteData final : avm1::NativeData {
    RemoteSharedObject* remote = nullptr;
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

std::mutex& remoteLock() {
    static std::mutex m;
    return m;
}
// The remote objects of each runtime; they stay until it goes.
std::unordered_map<const ScriptRuntime*, std::vector<std::unique_ptr<RemoteSharedObject>>>& remoteObjects() {
    static std::unordered_map<const ScriptRuntime*, std::vector<std::unique_ptr<RemoteSharedObject>>> map;
    return map;
}
std::vector<RemoteSharedObject*> objectsOf(const ScriptRuntime& rt) {
    std::vector<RemoteSharedObject*> out;
    std::lock_guard<std::mutex> g(remoteLock());
    auto it = remoteObjects().find(&rt);
    if (it != remoteObjects().end())
        for (const auto& o : it->second) out.push_back(o.get());
    return out;
}


// An address made absolute against a movie's address (the relative forms
// "rtmp:/app" and "rtmp::1935/app" take its host); empty when it cannot be.
std::string absoluteUri(const std::string& uri, const std::string& ownerUrl) {
    std::string resolved;
    if (uri.empty() || !normaliseConnectUri(uri, ownerUrl, resolved)) return std::string();
    return resolved;
}

// The path of an address made absolute, without trailing '/', in lower case.
std::string uriPath(const std::string& address, const std::string& ownerUrl) {
    const std::string uri = absoluteUri(address, ownerUrl);
    const size_t scheme = uri.find("://");
    if (scheme == std::string::npos) return std::string();
    const size_t slash = uri.find('/', scheme + 3);
    if (slash == std::string::npos) return std::string();
    std::string path = uri.substr(slash, uri.find_first_of("?#", slash) - slash);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return lowerAscii(path);
}

// The address that names the server's object (one rule for both script worlds).
std::string stripUri(const std::string& uri) { return stripRemoteUri(uri); }

ScriptObject* dataOf(ScriptRuntime& rt, const RemoteSharedObject& so) {
    return rt.getMember(so.object->get().object(), "data").object();
}

std::string bytesOf(const AmfByteStream& s) {
    return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.position()));
}

std::string encoded(ScriptRuntime& rt, ScriptAtom value) {
    AmfByteStream s;
    Amf0Serializer amf(rt, s);
    amf.writeValue(value);
    return s.error() ? std::string() : bytesOf(s);
}

// Name, version, flags and the extra word.
void writeHeader(ScriptRuntime& rt, AmfByteStream& s, const RemoteSharedObject& so, const std::u16string& name) {
    Amf0Serializer amf(rt, s);
    amf.writeName(name);
    s.writeU32(so.version);
    s.writeU32(so.flags & 0xFFFF);
    s.writeU32(so.extra);
}

void writeEvent(AmfByteStream& s, uint8_t type, const std::string& body) {
    s.writeU8(type);
    s.writeU32(uint32_t(body.size()));
    if (!body.empty()) s.writeBytes(body.data(), int32_t(body.size()));
}

bool send(const RemoteSharedObject& so, const AmfByteStream& s) {
    if (!so.connection || s.error()) return false;
    return sendLegacyConnectionMessage(so.connection->get(), kSharedObjectMessage, bytesOf(s));
}

void deliverStatus(ScriptRuntime& rt, const RemoteSharedObject& so, const char* code, const char* level) {
    ScriptObject* info = rt.newObject();
    const ScriptAtom value = rt.objectValue(info);
    ScriptRoot keep(rt, value);
    rt.setMember(info, "code", rt.string(std::string_view(code)));
    rt.setMember(info, "level", rt.string(std::string_view(level)));
    const ScriptAtom self = so.object->get();
    const ScriptAtom args[1] = {value};
    callLegacyHandler(rt, self, self, "onStatus", args);
}

// Notices properties of "data" set or deleted since the last look. A
// deleted property comes back as undefined and not enumerated, and stays so
// until the server confirms its removal (or script sets it again).
void scanData(ScriptRuntime& rt, RemoteSharedObject& so) {
    ScriptObject* data = dataOf(rt, so);
    if (!data) return;
    std::map<std::u16string, bool> seen;
    data->forEachMember(
        [&](avm1::ScriptVariable& v) {
            if (v.value.isObject() && v.value.object()->hasNativeFunction()) return;
            const std::u16string& name = v.name->text;
            if (v.flags & avm1::VarFlags::DontEnum) {
                if (!so.heldRemovals.count(name)) return;
                if (!v.value.isUndefined()) {
                    // Set again while its removal was on its way.
                    v.flags &= uint16_t(~avm1::VarFlags::DontEnum);
                    so.heldRemovals.erase(name);
                }
            }
            seen[name] = true;
            std::string e = encoded(rt, v.value);
            auto it = so.known.find(name);
            if (it == so.known.end() || it->second != e) {
                so.known[name] = std::move(e);
                so.state[name] |= kChanged;
                so.pending = true;
            }
        },
        false);
    for (auto it = so.known.begin(); it != so.known.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        so.state[it->first] |= kChanged;
        so.pending = true;
        data->setMember(rt.intern(std::u16string_view(it->first)), ScriptAtom::undefined(),
                        avm1::VarFlags::DontEnum);
        so.heldRemovals.insert(it->first);

        it->second = encoded(rt, ScriptAtom::undefined());
        ++it;
    }
}

void sendPending(ScriptRuntime& rt, RemoteSharedObject& so, bool force) {
    if (!so.connection) return;
    scanData(rt, so);
    if (!so.pending || so.awaitingAnswer) return;
    if (!force) {
        if (std::isinf(so.interval)) return;
        const double now = std::floor(rt.currentTimeMs);
        if (now < so.lastSync + so.interval) return;
        so.lastSync = now;
    }
    ScriptObject* data = dataOf(rt, so);
    AmfByteStream s;
    writeHeader(rt, s, so, so.name);
    bool any = false;
    for (auto& [name, state] : so.state) {
        if (!(state & kChanged) || (state & kSent)) continue;
        state = kSent;
        ScriptAtom value = ScriptAtom::undefined();
        if (avm1::ScriptVariable* v = data ? data->findVariable(rt.intern(std::u16string_view(name))) : nullptr)
            value = v->value;
        AmfByteStream body;
        Amf0Serializer amf(rt, body);
        amf.writeName(name);
        if (value.isUndefinedOrNull()) {
            writeEvent(s, kRequestRemove, bytesOf(body));
        } else {
            amf.writeValue(value);
            writeEvent(s, kRequestChange, bytesOf(body));
        }
        any = true;
    }
    so.pending = false;
    if (any && send(so, s)) so.awaitingAnswer = true;
}

// The object is no longer connected; properties sent and not answered go
// again after the next connect.
void disconnect(RemoteSharedObject& so) {
    so.connection.reset();
    so.awaitingAnswer = false;
    so.awaitingUse = true;
    for (auto& [name, state] : so.state)
        if (state & kSent) {
            state = kChanged;
            so.pending = true;
        }
}

void release(ScriptRuntime& rt, RemoteSharedObject& so) {
    if (!so.connection) return;
    sendPending(rt, so, true);
    AmfByteStream s;
    writeHeader(rt, s, so, so.name);
    writeEvent(s, kRelease, std::string());
    send(so, s);
    disconnect(so);
}

// The ".sor" image of an object kept on the device: the properties of
// "data" with their synchronisation states, a removal not yet confirmed
// (undefined and not enumerated) among them.
std::string buildImage(ScriptRuntime& rt, RemoteSharedObject& so, bool& any) {
    return buildLegacySharedObjectImage(
        rt, so.name, dataOf(rt, so), so.version, so.extra, so.longPath,
        [&](avm1::ScriptVariable& v) {
            if ((v.flags & avm1::VarFlags::DontEnum) && !(v.value.isUndefined() && so.heldRemovals.count(v.name->text)))
                return -1;
            auto it = so.state.find(v.name->text);
            return it == so.state.end() ? 0 : it->second & 3;
        },
        any);
}

// Writes the ".sor" file when it is out of date; true when it holds the
// object afterwards (no property: no file).
bool flush(ScriptRuntime& rt, RemoteSharedObject& so) {
    if (!(so.flags & 1) || so.file.empty()) return false;
    // What script set or deleted since the last look gets its state first.
    scanData(rt, so);
    bool any = false;
    const std::string image = buildImage(rt, so, any);
    return !image.empty() && storeLegacySharedObjectFile(so, image, any);
}

// The object's ".sor" file into "data": its version and extra word, and
// each property with its state (a change sent or not and not confirmed is
// pending again; an unconfirmed removal is held as undefined).
void readFile(ScriptRuntime& rt, RemoteSharedObject& so) {
    ScriptObject* data = dataOf(rt, so);
    std::string bytes;
    if (!data || !loadLegacySharedObjectFile(so, bytes)) return;
    std::vector<std::pair<std::u16string, int>> states;
    if (!readLegacySharedObjectImage(rt, bytes, so.name, data, so.version, so.extra, states, true)) return;
    for (const auto& [name, state] : states) {
        avm1::ScriptVariable* v = data->findVariable(rt.intern(std::u16string_view(name)));
        if (!v) continue;
        if (state & 3) {
            so.state[name] = kChanged;
            so.pending = true;
            if (v->value.isUndefined()) {
                v->flags |= avm1::VarFlags::DontEnum;
                so.heldRemovals.insert(name);
            }
        }
        so.known[name] = encoded(rt, v->value);
    }
}

bool connect(ScriptRuntime& rt, RemoteSharedObject& so, std::span<const ScriptAtom> args) {
    if (args.empty()) return false;
    release(rt, so);
    const ScriptAtom nc = args[0];
    if (!legacyConnectionUp(nc)) return false;
    const std::string ncUri = stripUri(rt.toUtf8(rt.getMember(nc.object(), "uri")));
    if (!so.uri.empty() && uriPath(so.uri, so.ownerUrl) != uriPath(ncUri, so.ownerUrl)) {
        deliverStatus(rt, so, "SharedObject.UriMismatch", "error");
        return false;
    }
    so.connection = std::make_unique<ScriptRoot>(rt, nc);
    std::u16string useName = so.name;
    if (args.size() > 1 && !args[1].isUndefinedOrNull()) useName += u"?" + rt.toString16(args[1]);
    AmfByteStream s;
    writeHeader(rt, s, so, useName);
    writeEvent(s, kUse, std::string());
    if (!send(so, s)) {
        so.connection.reset();
        return false;
    }
    so.awaitingAnswer = true;
    so.awaitingUse = true;
    return true;
}

bool reservedName(const std::string& name) {
    static const char* const kReserved[] = {"connect", "send", "flush", "close", "getsize", "setfps",
                                            "onsync", "onstatus", "data", "deleteall", "getdiskusage"};
    const std::string lower = lowerAscii(name);
    for (const char* r : kReserved)
        if (lower == r) return true;
    return false;
}

ScriptObject* record(ScriptRuntime& rt, ScriptObject* list, const std::u16string* name, const char* code) {
    ScriptObject* r = rt.newObject();
    if (name) rt.setMember(r, "name", rt.string(std::u16string_view(*name)));
    rt.setMember(r, "code", rt.string(std::string_view(code)));
    const int32_t at = rt.toInt32(rt.getMember(list, "length"));
    list->setMember(rt.indexName(at), rt.objectValue(r));
    return r;
}

// The server's events, from `in`'s position to its end.
void handleEvents(ScriptRuntime& rt, RemoteSharedObject& so, AmfByteStream& in) {
    const ScriptAtom self = so.object->get();
    ScriptRoot keepSelf(rt, self);
    if (!dataOf(rt, so)) return;
    ScriptObject* list = rt.newArray();
    ScriptRoot keepList(rt, rt.objectValue(list));
    bool requestSync = false;
    bool answered = false;
    std::vector<std::unique_ptr<ScriptRoot>> held;
    while (!in.error() && in.size() - in.position() >= 5) {
        const uint8_t type = uint8_t(in.readU8());
        const uint32_t length = in.readU32();
        if (length > uint32_t(in.size() - in.position())) break;
        // Each event is read from its own bytes: a damaged one ends there.
        AmfByteStream body(in.buffer() + in.position(), int32_t(length));
        in.setPosition(in.position() + int32_t(length));
        if (so.awaitingUse && type != kUseSuccess) continue;
        Amf0Serializer amf(rt, body);
        ScriptObject* data = dataOf(rt, so);
        if (!data) break;
        switch (type) {
        case kChange: {
            const std::u16string name = amf.readName();
            const ScriptAtom value = amf.readValue();
            if (body.error()) break;
            held.push_back(std::make_unique<ScriptRoot>(rt, value));
            avm1::ScriptString* key = rt.intern(std::u16string_view(name));
            avm1::ScriptVariable* old = data->findVariable(key);
            const int state = so.state.count(name) ? so.state[name] : 0;
            ScriptObject* r = record(rt, list, &name, old && state != 0 ? "reject" : "change");
            if (old) rt.setMember(r, "oldValue", old->value);
            if (state & kSent) answered = true;
            so.state.erase(name);
            if (so.heldRemovals.erase(name) && old) old->flags &= uint16_t(~avm1::VarFlags::DontEnum);
            data->setMember(key, value);
            so.known[name] = encoded(rt, value);
            break;
        }
        case kSuccess:
            while (!body.error() && body.position() < body.size()) {
                const std::u16string name = amf.readName();
                if (body.error()) break;
                auto it = so.state.find(name);
                if (it == so.state.end()) continue;
                if (it->second == kSent) {
                    record(rt, list, &name, "success");
                    so.state.erase(it);
                    avm1::ScriptString* key = rt.intern(std::u16string_view(name));
                    avm1::ScriptVariable* v = data->findVariable(key);
                    if (v && v->value.isUndefinedOrNull()) {
                        data->deleteMember(key);
                        so.known.erase(name);
                        so.heldRemovals.erase(name);
                    }
                } else if (it->second == (kSent | kChanged)) {
                    it->second = kChanged;
                    so.pending = true;
                }
            }
            answered = true;
            if (length == 0) requestSync = true;
            break;
        case kSendMessage: {
            std::vector<ScriptAtom> values;
            while (body.position() < body.size() && values.size() < kMostValues) {
                const ScriptAtom v = amf.readValue();
                if (body.error()) break;
                held.push_back(std::make_unique<ScriptRoot>(rt, v));
                values.push_back(v);
            }
            if (values.empty() || !values[0].isText()) break;
            const std::string handler = rt.toUtf8(values[0]);
            if (reservedName(handler)) break;
            callLegacyHandler(rt, self, self, handler, std::span<const ScriptAtom>(values).subspan(1));
            break;
        }
        case kStatus: {
            const std::string code = body.readString(2);
            const std::string level = body.readString(2);
            if (body.error()) break;
            deliverStatus(rt, so, code.c_str(), level.c_str());
            // A status is no answer to the changes sent.
            break;
        }
        case kClearEvent:
            rt.setMember(self.object(), "data", rt.objectValue(rt.newObject(ObjectKindSharedObject::Data)),
                         avm1::VarFlags::DontEnum);
            // The properties go with their states: nothing of the old
            // data is sent.
            so.known.clear();
            so.state.clear();
            so.heldRemovals.clear();
            so.pending = false;
            record(rt, list, nullptr, "clear");
            requestSync = true;
            answered = true;
            break;
        case kRemove: {
            const std::u16string name = amf.readName();
            if (body.error()) break;
            avm1::ScriptString* key = rt.intern(std::u16string_view(name));
            if (data->findVariable(key)) {
                data->deleteMember(key);
                so.known.erase(name);
                record(rt, list, &name, "delete");
            }
            so.heldRemovals.erase(name);
            auto it = so.state.find(name);
            if (it != so.state.end()) {
                if (it->second & kSent) answered = true;
                so.state.erase(it); // gone with the property
            }
            break;
        }
        case kUseSuccess:
            so.awaitingUse = false;
            requestSync = true;
            answered = true;
            break;
        default:
            break;
        }
        // The object may have gone (closed from a handler).
        if (!so.object) return;
    }
    if (rt.toInt32(rt.getMember(list, "length")) > 0 || requestSync) {
        const ScriptAtom args[1] = {rt.objectValue(list)};
        callLegacyHandler(rt, self, self, "onSync", args);
    }
    if (answered) so.awaitingAnswer = false;
}

} // namespace

RemoteSharedObject* remoteSharedObjectOf(ScriptAtom self) {
    ScriptObject* o = self.object();
    if (!o || o->kind() != ObjectKindSharedObject::SharedObject) return nullptr;
    auto* d = dynamic_cast<RemoteData*>(o->nativeData.get());
    return d ? d->remote : nullptr;
}

ScriptAtom getRemoteSharedObject(ScriptRuntime& rt, std::span<const ScriptAtom> args) {
    CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
    if (args.empty()) return ScriptAtom::null();
    if (player && player->allowNetworking() == 2) {
        reportLegacySharedObjectFailure(rt);
        return ScriptAtom::null();
    }
    std::u16string name = rt.toString16(args[0]);
    const bool nameFits = isValidSharedObjectName(avm1::utf8(name));
    if (!name.empty() && name[0] == u'/') name.erase(0, 1);
    const std::string remotePath = args.size() > 1 && args[1].isText() ? stripUri(rt.toUtf8(args[1])) : std::string();
    // Only RTMP addresses (relative forms made absolute) whose path is fit
    // for a file name a server's object, and its name must be fit for a file:
    // the check of the script class.
    // The movie whose code asks: its address completes the path, and a kept
    // copy is filed under its domain.
    const ContentSecurity who = avm1::actingIdentityOf(rt);
    std::string path;
    if (!nameFits || !remoteSharedObjectPath(remotePath, who.url, path)) {
        reportLegacySharedObjectFailure(rt);
        return ScriptAtom::null();
    }
    const ScriptAtom persistence = args.size() > 2 ? args[2] : ScriptAtom::undefined();
    const bool secure = args.size() > 3 && args[3].isBoolean() && args[3].boolValue();
    // Persistent on the server when asked for (true or a local path); kept
    // on the device too, in a ".sor" file under the local path, for a path.
    const bool kept = persistence.isText();
    const uint32_t flags = (secure ? 8u : 0u) | (kept ? 3u : rt.toBoolean(persistence) ? 2u : 0u);
    for (RemoteSharedObject* open : objectsOf(rt))
        if (lowerAscii(open->name) == lowerAscii(name) && lowerAscii(open->uri) == lowerAscii(remotePath) &&
            (open->flags & 10) == (flags & 10) && open->ownerDomain == securityDomainOf(who)) {
            // The same server object, asked for with or without the device.
            if ((open->flags & 1) != (flags & 1)) deliverStatus(rt, *open, "SharedObject.BadPersistence", "error");
            return open->object->get();
        }
    std::string file, longPath, earlier;
    if (kept) {
        if (player)
            file = sharedObjectStoreFile(*player, who, avm1::utf8(name), rt.toUtf8(persistence), secure,
                                         who.swfVersion > 7, &path, &longPath, &earlier);
        if (file.empty()) {
            reportLegacySharedObjectFailure(rt);
            return ScriptAtom::null();
        }
    }

    auto so = std::make_unique<RemoteSharedObject>();
    so->name = name;
    so->uri = remotePath;
    so->ownerUrl = who.url;
    so->ownerDomain = securityDomainOf(who);
    so->flags = flags;
    so->file = file;
    so->longPath = longPath;
    so->earlier = earlier;
    ScriptObject* object = rt.newObject(ObjectKindSharedObject::SharedObject);
    so->object = std::make_unique<ScriptRoot>(rt, rt.objectValue(object));
    const ScriptAtom ctor = rt.getMember(rt.global, "SharedObject");
    if (ctor.isObject()) object->setPrototype(rt.getMember(ctor.object(), rt.nPrototype));
    auto data = std::make_unique<RemoteData>();
    data->remote = so.get();
    object->nativeData = std::move(data);
    rt.setMember(object, "data", rt.objectValue(rt.newObject(ObjectKindSharedObject::Data)), avm1::VarFlags::DontEnum);
    if (kept) {
        readFile(rt, *so);
        // Nothing is written until the data changes.
        bool any = false;
        so->lastImage = buildImage(rt, *so, any);
    }
    const ScriptAtom result = so->object->get();
    std::lock_guard<std::mutex> g(remoteLock());
    remoteObjects()[&rt].push_back(std::move(so));
    return result;
}

void callRemoteSharedObject(ScriptRuntime& rt, RemoteSharedObject& so, int method, ScriptAtom self,
                            std::span<const ScriptAtom> args, ScriptAtom& result) {
    ScriptRoot keep(rt, self);
    switch (method) {
    case Connect:
        result = ScriptAtom::boolean(connect(rt, so, args));
        break;
    case Send: {
        if (!so.connection || args.empty()) break;
        AmfByteStream s;
        writeHeader(rt, s, so, so.name);
        AmfByteStream body;
        Amf0Serializer amf(rt, body);
        for (ScriptAtom a : args) {
            amf.clearReferences();
            amf.writeValue(a);
        }
        writeEvent(s, kSendMessage, bytesOf(body));
        send(so, s);
        break;
    }
    case Flush:
        result = ScriptAtom::boolean(flush(rt, so)); // false when not kept on the device
        break;
    case Close:
        flush(rt, so);
        release(rt, so);
        break;
    case GetSize: {
        // The bytes of the object's file image (the local objects' layout:
        // chunk header, "TCSO", format, flags, name, encoding word, then
        // name, value and state byte per property); 0 without a property.
        double properties = 0;
        bool any = false;
        if (ScriptObject* data = dataOf(rt, so))
            data->forEachMember(
                [&](avm1::ScriptVariable& v) {
                    if (v.value.isObject() && v.value.object()->hasNativeFunction()) return;
                    properties += double(2 + avm1::utf8(v.name->text).size() + encoded(rt, v.value).size() + 1);
                    any = true;
                },
                true);
        result = rt.number(any ? 6 + 4 + 2 + 4 + double(2 + avm1::utf8(so.name).size()) + 4 + properties : 0);
        break;
    }
    case SetFps: {
        const double fps = args.empty() ? 0 : rt.toNumber(args[0]);
        so.interval = std::isnan(fps) || fps < 0 ? 0 : fps == 0 ? std::numeric_limits<double>::infinity() : 1000 / fps;
        sendPending(rt, so, true);
        break;
    }
    case Clear:
        callLegacyHandler(rt, self, self, "close", {});
        release(rt, so);
        rt.setMember(self.object(), "data", rt.objectValue(rt.newObject(ObjectKindSharedObject::Data)),
                     avm1::VarFlags::DontEnum);
        so.version = 0;
        so.state.clear();
        so.known.clear();
        so.heldRemovals.clear();
        so.pending = false;
        so.changed = true;
        flush(rt, so); // no property: the file goes
        break;
    default:
        break;
    }
}

namespace {

struct MessageHeader {
    std::u16string name; // in lower case
    uint32_t version = 0, flags = 0, extra = 0;
};

// The header of a shared-object message; false when it is short.
bool readHeader(ScriptRuntime& rt, AmfByteStream& in, MessageHeader& h) {
    Amf0Serializer amf(rt, in);
    h.name = lowerAscii(amf.readName());
    h.version = in.readU32();
    h.flags = in.readU32();
    h.extra = in.readU32();
    return !in.error();
}

} // namespace

void remoteSharedObjectMessage(ScriptRuntime& rt, ScriptAtom connection, const std::string& payload) {
    if (payload.size() > size_t(INT32_MAX)) return;
    AmfByteStream in(reinterpret_cast<const uint8_t*>(payload.data()), int32_t(payload.size()));
    MessageHeader h;
    if (!readHeader(rt, in, h)) return;
    for (RemoteSharedObject* so : objectsOf(rt)) {
        if (!so->connection || !so->connection->get().sameWord(connection)) continue;
        if (lowerAscii(so->name) != h.name || (so->flags & 10) != (h.flags & 10)) continue;
        so->version = h.version;
        so->extra = h.extra;
        handleEvents(rt, *so, in);
        return;
    }
}

void applyRemoteSharedObjectMessage(ScriptRuntime& rt, ScriptAtom self, const uint8_t* bytes, size_t size) {
    RemoteSharedObject* so = remoteSharedObjectOf(self);
    if (!so || size > size_t(INT32_MAX)) return;
    AmfByteStream in(bytes, int32_t(size));
    MessageHeader h;
    if (!readHeader(rt, in, h)) return;
    so->awaitingUse = false;
    so->version = h.version;
    so->extra = h.extra;
    handleEvents(rt, *so, in);
}

void remoteSharedObjectsDisconnected(ScriptRuntime& rt, ScriptAtom connection) {
    for (RemoteSharedObject* so : objectsOf(rt))
        if (so->connection && so->connection->get().sameWord(connection)) disconnect(*so);
}

void serviceRemoteSharedObjects(ScriptRuntime& rt) {
    for (RemoteSharedObject* so : objectsOf(rt)) sendPending(rt, *so, false);
}

void shutdownRemoteSharedObjects(ScriptRuntime& rt) {
    std::vector<std::unique_ptr<RemoteSharedObject>> gone;
    {
        std::lock_guard<std::mutex> g(remoteLock());
        auto it = remoteObjects().find(&rt);
        if (it == remoteObjects().end()) return;
        gone = std::move(it->second);
        remoteObjects().erase(it);
    }
    for (auto& so : gone) {
        flush(rt, *so);
        so->connection.reset();
        if (auto* d = dynamic_cast<RemoteData*>(so->object->get().object()->nativeData.get())) d->remote = nullptr;
        so->object.reset();
    }
}

} // namespace coreplayer
