/*
 * Calls are encoded when they are queued; flush() joins them with the headers into one packet and
 * hands that, with the responders, to a Post. A Post moves from waiting or posted to answered or
 * failed and then to done. The player's callbacks just record bytes and state; frame() later
 * decodes the answer and runs the content's handlers. Two maps keyed by runtime hold the queued
 * remoting objects and the posts in flight. One mutex guards both maps and is released before
 * content runs, because handlers can queue or flush again.
 */
#include "net/rtmp/LegacyRemoting.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "avm1/PlayerHost.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptRuntime.h"
#include "net/rtmp/Amf0Serializer.h"
#include "net/rtmp/AmfByteStream.h"
#include "net/rtmp/LegacyText.h"
#include "net/rtmp/LegacyClientCalls.h"
#include "player/CorePlayer.h"
#include "player/PlayerStream.h"
#include "player/SecuritySandbox.h"

namespace coreplayer {

using avm1::ScriptAtom;
using avm1::ScriptObject;
using avm1::ScriptRoot;
using avm1::ScriptRuntime;

namespace {

// An answer longer than this is not read (it fails as a transfer would).
constexpr size_t kMostAnswer = size_t(64) << 20;

// The stream's position after writing is the count of bytes written, so it bounds the copy.
std::string bytesOf(const AmfByteStream& s) {
    return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.position()));
}

// High byte first, and only the low 16 bits of the value are kept: 0x1234 goes out as 12 34.
void putU16(std::string& out, uint32_t v) {
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}
// The high half goes first, so 0x00012345 becomes 00 01 23 45.
void putU32(std::string& out, uint32_t v) {
    putU16(out, v >> 16);
    putU16(out, v & 0xFFFF);
}
// A u16 length and the UTF-8 text (cut at 65,535 bytes).
void putUtf(std::string& out, const std::string& text) {
    // The same n gives the length field and the bytes copied, so the record stays readable even
    // when cut: 70,000 bytes go out as length 65,535 followed by that many bytes.
    const size_t n = std::min<size_t>(text.size(), 0xFFFF);
    putU16(out, uint32_t(n));
    out.append(text, 0, n);
}

// Null when the runtime has no host or the host no player; flush() turns that into a failure
// status.
CorePlayer* playerOf(ScriptRuntime& rt) { return rt.player ? rt.player->corePlayer() : nullptr; }

// One posted packet: it waits for the gateway's policy answer, then for the
// transfer, and its answer or failure reaches the content at the next frame.
struct Post final : RemotingConnection {
    // start() moves a waiting post to kPosted, the callbacks move it to kAnswered or kFailed, and
    // servicePost() ends both in kDone. The callbacks test the state first, so what arrives late
    // changes nothing.
    enum State { kWaitingForPolicy, kPosted, kAnswered, kFailed, kDone };

    ScriptRuntime* rt = nullptr;
    CorePlayer* player = nullptr;
    std::string gateway, uriText, packet;
    ContentSecurity who; // the movie the post is requested as
    // The post's own root, so the connection can still be told the outcome after the
    // LegacyRemoting that made the post is gone.
    std::unique_ptr<ScriptRoot> connection;
    // Keyed by the id sent in each call's "/<id>", which the answer's targets name again.
    std::map<uint32_t, std::unique_ptr<ScriptRoot>> responders;
    int32_t policyId = 0;
    State state = kPosted;
    std::string answer;
    bool overflow = false;
    std::string failLevel, failCode, failDescription, failDetail;
    bool listed = false; // on the player's list of remoting connections

    // The same address start() puts in targetRecord; the player matches the stream's answer to
    // this post by it.
    const void* nativeRecord() const override { return this; }
    void appendResponse(const uint8_t* bytes, size_t length) override {
        if (state != kPosted) return;
        // Tested before appending, so the answer holds at most 67,108,864 bytes. Once over, what
        // was collected is dropped and later pieces are ignored, and processResponse() reports the
        // failure.
        if (overflow || answer.size() + length > kMostAnswer) {
            overflow = true;
            answer.clear();
            return;
        }
        answer.append(reinterpret_cast<const char*>(bytes), length);
    }
    // Marks the outcome and decodes nothing, so content does not run inside the transfer's
    // callback; servicePost() does that at the next frame.
    void processResponse() override {
        if (state != kPosted) return;
        if (overflow)
            fail("error", "NetConnection.Call.Failed", "HTTP: Failed", uriText);
        else
            state = kAnswered;
    }
    void dispatchStatus(const std::string& level, const std::string& code, const std::string& description,
                        const std::string& detail) override {
        // The first outcome stands: a status that comes after an answer or an earlier failure is
        // ignored.
        if (state == kPosted || state == kWaitingForPolicy) fail(level, code, description, detail);
    }
    bool uri(std::string& out) const override {
        out = uriText;
        return true;
    }
    void fail(std::string level, std::string code, std::string description, std::string detail) {
        state = kFailed;
        // A partial answer must not be kept beside the failure, since only the status is
        // delivered.
        answer.clear();
        failLevel = std::move(level);
        failCode = std::move(code);
        failDescription = std::move(description);
        failDetail = std::move(detail);
    }
    // The listed flag makes repeated calls harmless; servicePost(), shutdown() and the destructor
    // can each get here for the same post.
    void unlist() {
        if (listed && player) player->removeNetConnection(this);
        listed = false;
    }
    // The player's list holds a plain pointer to this post, so it has to be taken off before the
    // memory goes.
    ~Post() override { unlist(); }
};

// Guards both maps below. It is not recursive, and flush() takes it itself, so a caller must have
// released it before calling flush().
std::mutex& postsLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<const ScriptRuntime*, std::vector<std::shared_ptr<Post>>>& postsOf() {
    // Shared ownership lets frame() work on a copy of the list while handlers add posts to the map
    // or shutdown() empties it.
    static std::unordered_map<const ScriptRuntime*, std::vector<std::shared_ptr<Post>>> map;
    return map;
}
// The remoting objects of each runtime with calls waiting for the frame.
std::unordered_map<const ScriptRuntime*, std::vector<LegacyRemoting*>>& queuedOf() {
    // Plain pointers that own nothing: flush() and the destructor take the object off, and frame()
    // looks it up again before using one.
    static std::unordered_map<const ScriptRuntime*, std::vector<LegacyRemoting*>> map;
    return map;
}

// What a remoting stream feeds: the answer goes to the post (the player
// hands it over by the request's record), the target only marks the load.
struct AnswerTarget final : StreamTargetMovie {
    void setBytesTotal(int32_t total) override { total_ = total; }
    int32_t bytesTotal() const override { return total_; }
    void dataReceived(const uint8_t*, size_t length, bool) override { received_ += int64_t(length); }
    void streamEnded() override {}
    void loadFinished(bool, int) override {}
    void markOpen() override { open_ = true; }
    bool isOpen() const override { return open_; }
    int64_t receivedBytes() const override { return received_; }

private:
    int32_t total_ = 0;
    int64_t received_ = 0;
    bool open_ = false;
};

// Needs a player. The state and the listing are set before the stream is started, so that a status
// reported during startUrlStream() is already accepted; the check after it then leaves that status
// in place instead of overwriting it.
void start(Post& p) {
    p.state = Post::kPosted;
    PlayerStreamRequest request;
    request.url = p.gateway;
    request.body = p.packet;
    request.bodyGiven = true;
    request.headerText = "application/x-amf";
    request.requestFlags = PlayerStream::kRemoting;
    request.targetRecord = &p;
    request.makeTarget = [] { return std::make_unique<AnswerTarget>(); };
    request.requesterUrl = p.who.url;
    request.swfVersion = p.who.swfVersion;
    p.player->addNetConnection(&p);
    p.listed = true;
    p.packet.clear();
    // A request the player's queue refuses fails like a transfer.
    if (!p.player->startUrlStream(std::move(request)) && p.state == Post::kPosted)
        p.fail("error", "NetConnection.Call.Failed", "HTTP: Failed", p.uriText);
}

ScriptAtom text(ScriptRuntime& rt, const std::string& s) { return rt.string(std::string_view(s)); }

// Only an object whose "level" is exactly the text "error" counts; a missing or non-text level is
// no error.
bool levelIsError(ScriptRuntime& rt, ScriptAtom value) {
    ScriptObject* o = value.object();
    if (!o) return false;
    const ScriptAtom level = rt.getMember(o, "level");
    return level.isText() && rt.toUtf8(level) == "error";
}

// A header's or a body's value to its receiver: the clip a target path in
// its target names, else a responder by the id there, or a method of the
// connection.
bool dispatch(Post& p, const std::string& target, ScriptAtom value, bool isBody) {
    ScriptRuntime& rt = *p.rt;
    const ScriptAtom client = p.connection->get();
    // Split at the last slash: "/3/onResult" gives prefix "/3" and method "onResult", while plain
    // "onStatus" gives an empty prefix and so addresses the connection itself.
    const size_t slash = target.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash);
    const std::string method = slash == std::string::npos ? target : target.substr(slash + 1);
    // 1 is a result, 2 an error, 3 a status that is no error and 0 any other method. An "onStatus"
    // whose value has the level "error" counts as an error, which opens the fallback below.
    int kind = 0;
    if (method == "onResult")
        kind = 1;
    else if (method == "onError")
        kind = 2;
    else if (method == "onStatus")
        kind = levelIsError(rt, value) ? 2 : 3;
    ScriptAtom receiver = client;
    bool found = true;
    ScriptObject* clip = nullptr;
    // Clips are tried before ids, so a prefix that resolves to a clip is not looked up among the
    // responders. With another kind of host no clip is found and the prefix can only be an id.
    if (!prefix.empty())
        if (auto* side = dynamic_cast<avm1::PlayerScriptSide*>(rt.player))
            if (SObject* node = side->resolveTarget(nullptr, rt.toString16(rt.string(std::string_view(prefix)))))
                clip = side->objectFor(node);
    if (clip) {
        // A target path: the clip it names.
        receiver = rt.objectValue(clip);
    } else if (!prefix.empty()) {
        // "/<id>": the responder of that call.
        const std::string idText = prefix.substr(prefix.rfind('/') + 1);
        uint64_t id = 0;
        // One to ten digits and nothing else, which keeps stoull() from throwing: the largest,
        // 9,999,999,999, fits 64 bits.
        found = !idText.empty() && idText.size() <= 10 &&
                std::all_of(idText.begin(), idText.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (found) id = std::stoull(idText);
        auto it = found ? p.responders.find(uint32_t(id)) : p.responders.end();
        // The lookup above cut the id to 32 bits, so the full value is tested too: 4,294,967,297
        // would otherwise be taken for responder 1.
        found = it != p.responders.end() && id <= 0xFFFFFFFFu;
        if (found) receiver = it->second->get();
    }
    std::vector<ScriptAtom> args;
    // Results, errors and statuses pass their value whole as one argument. For any other method an
    // array is spread, so ["a", 2] calls it with two arguments, and a value that is no array gives
    // none.
    if (!isBody || kind != 0) {
        args.push_back(value);
    } else if (ScriptObject* list = value.object(); list && list->kind() == avm1::ObjectKind::Array) {
        // The length is a member read from the decoded value, so it is held to 0 to 65,535 before
        // it drives the loop.
        const int32_t n = std::max(0, std::min(rt.toInt32(rt.getMember(list, "length")), 0xFFFF));
        for (int32_t i = 0; i < n; ++i) args.push_back(rt.getMember(list, std::to_string(i)));
    }
    bool called = false;
    // An unknown id leaves the receiver at the connection, so found must be tested or the answer
    // would reach the wrong object.
    if (found && !method.empty()) callLegacyHandler(rt, client, receiver, method, args, &called);
    if (!called && kind == 2) {
        // An error nobody took: the connection's onStatus, then System's.
        const ScriptAtom one[1] = {value};
        bool heard = false;
        callLegacyHandler(rt, client, client, "onStatus", one, &heard);
        if (!heard && rt.global) {
            const ScriptAtom system = rt.getMember(rt.global, "System");
            if (system.isObject()) rt.callMethod(system, rt.intern("onStatus"), one);
        }
    }
    // True only if the addressed receiver took the value; being heard by a fallback does not
    // count.
    return called;
}

// The target "onStatus" has no prefix, so the status goes to the connection and not to the
// packet's responders. With the level "error" it can go on to System.onStatus.
void deliverStatus(Post& p, const std::string& level, const std::string& code, const std::string& description,
                   const std::string& details) {
    ScriptRuntime& rt = *p.rt;
    ScriptObject* info = rt.newObject();
    // Rooted because the strings and members made below allocate while nothing else refers to the
    // object.
    ScriptRoot keep(rt, rt.objectValue(info));
    rt.setMember(info, "level", text(rt, level));
    rt.setMember(info, "code", text(rt, code));
    rt.setMember(info, "description", text(rt, description));
    rt.setMember(info, "details", text(rt, details));
    dispatch(p, "onStatus", rt.objectValue(info), true);
}

// One AMF0 value; false when it could not be read.
bool readValue(ScriptRuntime& rt, AmfByteStream& in, std::vector<std::unique_ptr<ScriptRoot>>& held,
               ScriptAtom& out) {
    Amf0Serializer amf(rt, in);
    out = amf.readValue();
    // The reader returns a value even when the bytes ran out, so the stream's error flag decides.
    // A good value is rooted in held, where it outlives the handlers called for later headers and
    // bodies.
    if (in.error()) return false;
    held.push_back(std::make_unique<ScriptRoot>(rt, out));
    return true;
}

void processAnswer(Post& p) {
    ScriptRuntime& rt = *p.rt;
    // The stream reads from this local copy, which has to live until the last body is dispatched.
    const std::string bytes = std::move(p.answer);
    p.answer.clear();
    // Version, header count and body count take two bytes each, so six bytes or fewer carry no
    // content and end without a status.
    if (bytes.size() <= 6) return;
    AmfByteStream in(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    // Legacy content speaks AMF0 (version 0) only.
    if (in.readU16() > 0) {
        deliverStatus(p, "error", "NetConnection.Call.BadVersion", "", "");
        return;
    }
    std::vector<std::unique_ptr<ScriptRoot>> held;
    const uint32_t headers = in.readU16();
    for (uint32_t i = 0; i < headers; ++i) {
        const std::string name = in.readString(2);
        const bool mustUnderstand = in.readU8() != 0;
        // The stated length is read past and not used; decoding the value finds its end.
        in.readU32();
        ScriptAtom value;
        if (in.error() || !readValue(rt, in, held, value)) return;
        bool called = false;
        const ScriptAtom one[1] = {value};
        // The header's name is the name of the connection's method that gets the value.
        callLegacyHandler(rt, p.connection->get(), p.connection->get(), name, one, &called);
        // A required header nobody handled ends the packet here, before any body reaches its
        // responder.
        if (!called && mustUnderstand) {
            deliverStatus(p, "error", "Client.Header.MustUnderstand", name, "");
            return;
        }
    }
    const uint32_t bodies = in.readU16();
    if (in.error()) return;
    // A count larger than the bytes present just ends the loop. A body that begins but cannot be
    // read gives the underflow status, and the bodies before it have been delivered by then.
    for (uint32_t i = 0; i < bodies && in.position() < in.size(); ++i) {
        const std::string target = in.readString(2);
        // The second string and the length are read only to get to the value.
        in.readString(2);
        in.readU32();
        ScriptAtom value;
        if (in.error() || !readValue(rt, in, held, value)) {
            deliverStatus(p, "error", "Client.Data.UnderFlow", "", "");
            return;
        }
        dispatch(p, target, value, true);
    }
}

// The steps are separate tests and not one chain, so a policy refusal, or a request refused inside
// start(), is delivered in the same frame. A policy answer of 0 means keep waiting.
void servicePost(Post& p) {
    if (p.state == Post::kWaitingForPolicy) {
        const int32_t answer = p.player->policyAnswer(p.policyId);
        if (answer == 1)
            start(p);
        else if (answer != 0)
            p.fail("error", "NetConnection.Call.Prohibited", "", p.uriText);
    }
    if (p.state == Post::kAnswered) {
        p.unlist();
        // Done is set before content runs, so the answer cannot be delivered twice. The responders
        // stay until afterwards because dispatch() still looks them up.
        p.state = Post::kDone;
        processAnswer(p);
    } else if (p.state == Post::kFailed) {
        p.unlist();
        p.state = Post::kDone;
        deliverStatus(p, p.failLevel, p.failCode, p.failDescription, p.failDetail);
    }
    if (p.state == Post::kDone) {
        p.responders.clear(); // no answer can come any more
        p.unlist();
    }
}

} // namespace

LegacyRemoting::LegacyRemoting(ScriptRuntime& rt, std::string gateway, ScriptAtom connection, ContentSecurity owner)
    : rt_(rt), gateway_(std::move(gateway)), owner_(std::move(owner)),
      connection_(std::make_unique<ScriptRoot>(rt, connection)) {}

// Takes the plain pointer out of the queue, so frame() cannot reach a destroyed object. Posts
// already made go on with their own roots. The list may be gone already if shutdown() ran first.
LegacyRemoting::~LegacyRemoting() {
    std::lock_guard<std::mutex> g(postsLock());
    auto it = queuedOf().find(&rt_);
    if (it == queuedOf().end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void LegacyRemoting::queueCall(const std::u16string& command, ScriptAtom responder,
                               std::span<const ScriptAtom> args) {
    if (command.empty()) return;
    std::string uri = "/";
    if (responder.isObject()) {
        // The first responder gives "/1", which a target such as "/1/onResult" leads back to; a
        // call without one sends just "/". The counter runs on from packet to packet.
        const uint32_t id = nextResponder_++;
        responders_[id] = std::make_unique<ScriptRoot>(rt_, responder);
        uri += std::to_string(id);
    }
    AmfByteStream name;
    Amf0Serializer names(rt_, name);
    if (!names.writeName(command)) return;
    AmfByteStream value;
    Amf0Serializer amf(rt_, value);
    // Encoded now, so later changes to the arguments do not alter the call. A separate stream is
    // used because the length has to precede the bytes.
    amf.writeArguments(args);
    // The record is the command's name, the response target, the 32-bit length of the arguments
    // and the arguments.
    std::string body = bytesOf(name);
    putUtf(body, uri);
    putU32(body, uint32_t(value.position()));
    body += bytesOf(value);
    // Taken before the push: only the change from empty to one body enters the object in the
    // queue, so it stands there once.
    const bool first = bodies_.empty();
    bodies_.push_back(std::move(body));
    if (bodies_.size() >= kMaxBodies) {
        flush();
    } else if (first) {
        std::lock_guard<std::mutex> g(postsLock());
        queuedOf()[&rt_].push_back(this);
    }
}

// The value is encoded here, not at flush. Headers are not cleared by flush(), so one goes out
// with each packet until it is replaced or removed.
void LegacyRemoting::setHeader(const std::u16string& name, bool mustUnderstand, const ScriptAtom* value) {
    if (name.empty()) return;
    std::string encoded;
    if (value) {
        AmfByteStream s;
        Amf0Serializer amf(rt_, s);
        amf.writeValue(*value);
        encoded = bytesOf(s);
    }
    const std::u16string lower = lowerAscii(name);
    auto same = std::find_if(headers_.begin(), headers_.end(),
                             [&](const Header& h) { return lowerAscii(h.name) == lower; });
    if (same != headers_.end()) {
        if (value) {
            *same = Header{name, mustUnderstand, std::move(encoded)};
        } else {
            headers_.erase(same);
        }
    } else if (value) {
        headers_.push_back(Header{name, mustUnderstand, std::move(encoded)});
    }
}

void LegacyRemoting::flush() {
    {
        std::lock_guard<std::mutex> g(postsLock());
        auto it = queuedOf().find(&rt_);
        // Leaving the queue comes first, so a flush outside the frame is not repeated by it.
        if (it != queuedOf().end()) it->second.erase(std::remove(it->second.begin(), it->second.end(), this),
                                                     it->second.end());
    }
    // Headers alone are not posted.
    if (bodies_.empty()) return;
    CorePlayer* player = playerOf(rt_);
    auto p = std::make_shared<Post>();
    p->rt = &rt_;
    p->player = player;
    p->gateway = gateway_;
    p->who = owner_;
    p->connection = std::make_unique<ScriptRoot>(rt_, connection_->get());
    // Read at flush time and kept as text, since failures report it as their "details".
    const ScriptAtom uri = connection_->get().isObject() ? rt_.getMember(connection_->get().object(), "uri")
                                                         : ScriptAtom::undefined();
    p->uriText = uri.isText() ? rt_.toUtf8(uri) : std::string();
    p->responders = std::move(responders_);
    responders_.clear();
    std::string& packet = p->packet;
    // Version 0, the header count and headers, then the body count and bodies. One call without
    // headers starts 00 00 00 00 00 01.
    putU16(packet, 0);
    putU16(packet, uint32_t(headers_.size()));
    for (const Header& h : headers_) {
        AmfByteStream name;
        Amf0Serializer names(rt_, name);
        names.writeName(h.name);
        packet += bytesOf(name);
        packet.push_back(char(h.mustUnderstand ? 1 : 0));
        putU32(packet, uint32_t(h.value.size()));
        packet += h.value;
    }
    putU16(packet, uint32_t(bodies_.size()));
    for (const std::string& b : bodies_) packet += b;
    bodies_.clear();
    // This and the refusals below only record the failure; the status is delivered by a later
    // frame(), not inside this call.
    if (!player) {
        p->fail("error", "NetConnection.Call.Failed", "HTTP: Failed", p->uriText);
    } else {
        // The owning movie's sandbox decides, with the gateway's policy
        // file when it is another domain.
        const int32_t check = player->policyCheck(gateway_, owner_);
        // -1 allows the post at once, a positive number is the id to ask policyAnswer() with, and
        // anything else is a refusal.
        if (check == -1) {
            start(*p);
        } else if (check > 0) {
            p->state = Post::kWaitingForPolicy;
            p->policyId = check;
        } else {
            p->fail("error", "NetConnection.Call.Prohibited", "", p->uriText);
        }
    }
    std::lock_guard<std::mutex> g(postsLock());
    postsOf()[&rt_].push_back(std::move(p));
}

void LegacyRemoting::frame(ScriptRuntime& rt) {
    std::vector<LegacyRemoting*> queued;
    std::vector<std::shared_ptr<Post>> posts;
    {
        std::lock_guard<std::mutex> g(postsLock());
        // Both lists are copied so that handlers can change the maps meanwhile. A post made by a
        // handler is not in the copy and is first looked at next frame.
        if (auto it = queuedOf().find(&rt); it != queuedOf().end()) queued = it->second;
        if (auto it = postsOf().find(&rt); it != postsOf().end()) posts = it->second;
    }
    // What came back first: answers of the last frame's packets reach the
    // content before this frame's calls go out.
    for (const auto& p : posts) servicePost(*p);
    {
        std::lock_guard<std::mutex> g(postsLock());
        if (auto it = postsOf().find(&rt); it != postsOf().end()) {
            auto& list = it->second;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [](const std::shared_ptr<Post>& p) { return p->state == Post::kDone; }),
                       list.end());
        }
    }
    for (LegacyRemoting* r : queued) {
        bool still = false;
        {
            std::lock_guard<std::mutex> g(postsLock());
            auto it = queuedOf().find(&rt);
            // A handler run above may have flushed or destroyed this object, so its address is
            // looked up before it is used. Calls a handler added to an object still queued go out
            // in this frame's packet.
            still = it != queuedOf().end() && std::find(it->second.begin(), it->second.end(), r) != it->second.end();
        }
        if (still) r->flush();
    }
}

void LegacyRemoting::shutdown(ScriptRuntime& rt) {
    std::vector<std::shared_ptr<Post>> posts;
    {
        std::lock_guard<std::mutex> g(postsLock());
        // The remoting objects themselves are not touched; their destructors cope with the missing
        // list.
        queuedOf().erase(&rt);
        if (auto it = postsOf().find(&rt); it != postsOf().end()) {
            posts = std::move(it->second);
            postsOf().erase(it);
        }
    }
    for (const auto& p : posts) {
        // Taken off the player's list first; the done state then makes any late callback do
        // nothing. The roots are released here, not when the last holder of the post lets go.
        p->unlist();
        p->state = Post::kDone;
        p->responders.clear();
        p->connection.reset();
    }
}

// Level "status" with empty texts for the rest. It goes straight to the connection's handler and
// not through dispatch(), so System.onStatus is not tried.
void LegacyRemoting::reconnected(ScriptRuntime& rt, ScriptAtom connection) {
    ScriptObject* info = rt.newObject();
    ScriptRoot keep(rt, rt.objectValue(info));
    rt.setMember(info, "level", text(rt, "status"));
    for (const char* name : {"code", "description", "details"}) rt.setMember(info, name, text(rt, ""));
    const ScriptAtom one[1] = {rt.objectValue(info)};
    callLegacyHandler(rt, connection, connection, "onStatus", one);
}

} // namespace coreplayer
