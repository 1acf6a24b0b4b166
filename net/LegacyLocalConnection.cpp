/*
 * Script calls on a LocalConnection object arrive at one dispatcher, which checks their arguments
 * and passes them to a channel, one per runtime for the global block and one for the per-user
 * block, made on first use. Each object's native data is also the client its channel calls back,
 * and those callbacks turn messages into script method calls on the owning object. The frame hook
 * pumps whichever channels exist. At the runtime's end the live objects are cut loose from it
 * before its channels are destroyed.
 */
#include "net/LegacyLocalConnection.h"

#include <cctype>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "avm1/LegacyExtensions.h"
#include "avm1/PlayerHost.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/ScriptObject.h"
#include "avm1/ScriptRuntime.h"
#include "net/LegacyObjectList.h"
#include "net/LocalConnection.h"
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"

namespace coreplayer {

namespace {

using namespace avm1;

// These are the selectors the natives are registered with and the dispatcher switches on, so both
// sides must agree. Construct is handled ahead of the switch because no native data exists yet at
// that point.
enum Method : int { Connect = 0, Send = 1, Close = 2, Domain = 3, GetPerUser = 4, SetPerUser = 5, Construct = 100 };
constexpr uint8_t kLocalConnectionKind = 46;
constexpr int kAllowNetworkingNone = 2;

// A runtime's channels onto the global and the per-user block.
struct Channels {
    // Either stays null until a connect, send or close needs that block, so a runtime that uses
    // neither has no entry and costs nothing per frame.
    std::unique_ptr<LocalConnectionChannel> global, perUser;
};
struct LcData;
LegacyObjectList<LcData>& liveObjects() {
    static LegacyObjectList<LcData> all;
    return all;
}
std::map<ScriptRuntime*, Channels>& channels() {
    static std::map<ScriptRuntime*, Channels> all;
    return all;
}
// Finds the runtime's channel for one block, and creates it only when `make` is set; destructors
// and frames pass false so that they never open a block. Null also covers a channel that exists
// but has no block. Such a channel stays stored, so later calls ask it again instead of building
// another.
LocalConnectionChannel* channelFor(ScriptRuntime& rt, bool perUser, bool make) {
    auto it = channels().find(&rt);
    if (it == channels().end()) {
        if (!make) return nullptr;
        it = channels().emplace(&rt, Channels{}).first;
    }
    std::unique_ptr<LocalConnectionChannel>& c = perUser ? it->second.perUser : it->second.global;
    if (!c && make) c = std::make_unique<LocalConnectionChannel>(perUser);
    return c && c->hasBlock() ? c.get() : nullptr;
}

// The receiving half of toMessage: the number 3 comes back as 3, while an object, sent as
// undefined, arrives as undefined.
ScriptAtom toScript(ScriptRuntime& rt, const LcValue& v) {
    switch (v.kind) {
    case LcValue::kNumber: return rt.number(v.number);
    case LcValue::kBoolean: return ScriptAtom::boolean(v.boolean);
    case LcValue::kString: return rt.string(std::string_view(v.text));
    case LcValue::kNull: return ScriptAtom::null();
    default: return ScriptAtom::undefined();
    }
}

// Numbers, booleans, texts, null and undefined travel; other values go as
// undefined.
LcValue toMessage(ScriptRuntime& rt, ScriptAtom v) {
    if (v.isNumber()) return LcValue::num(v.numberValue());
    if (v.isBoolean()) return LcValue::boolean_(v.boolValue());
    if (v.isText()) return LcValue::str(rt.toUtf8(v));
    LcValue x;
    x.kind = v.isNull() ? LcValue::kNull : LcValue::kUndefined;
    return x;
}

// One LocalConnection object: its channel's client, calling the object's
// own methods.
struct LcData final : avm1::NativeData, LocalConnectionClient {
    // Set by the list's bind; null again once the runtime has ended, which the destructor relies
    // on.
    ScriptRuntime* rt = nullptr;
    ScriptObject* owner = nullptr;
    ContentSecurity who; // the code's that made the object
    // `perUser` picks the block for every later call. `used` is set once a connect, send or close
    // gets as far as asking for a channel, even if the call then fails, and from then on `perUser`
    // is fixed.
    bool perUser = false, used = false, listening = false;

    ~LcData() override {
        if (!rt) return;
        // The object may be known to either block's channel, so both are told to drop this pointer
        // before it dangles.
        for (bool kind : {false, true})
            if (LocalConnectionChannel* c = channelFor(*rt, kind, false)) c->forget(this);
        liveObjects().forget(this);
    }
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}

    // Runs the object's own handler named by `method`. An empty optional means no method was
    // called, which the channel can tell apart from a handler that answered false.
    std::optional<bool> allowDomain(const std::string& method, const std::string& domain) override {
        const ScriptAtom self = rt->objectValue(owner);
        ScriptRoot keep(*rt, self);
        const ScriptAtom args[1] = {rt->string(std::string_view(domain))};
        bool called = false;
        const ScriptAtom answer = rt->callMethod(self, rt->intern(std::string_view(method)), args, &called);
        if (!called) return std::nullopt;
        return rt->toBoolean(answer);
    }
    void call(const std::string& method, const std::vector<LcValue>& args) override {
        const ScriptAtom self = rt->objectValue(owner);
        ScriptRoot keep(*rt, self);
        std::vector<ScriptAtom> values;
        // Each converted value is rooted as soon as it is made, since making the next one may
        // allocate and the plain vector protects nothing. The roots sit behind pointers so that
        // they keep their addresses when this vector grows.
        std::vector<std::unique_ptr<ScriptRoot>> held;
        for (const LcValue& v : args) {
            values.push_back(toScript(*rt, v));
            held.push_back(std::make_unique<ScriptRoot>(*rt, values.back()));
        }
        rt->callMethod(self, rt->intern(std::string_view(method)), values);
    }
    void onStatus(const std::string& level) override {
        const ScriptAtom self = rt->objectValue(owner);
        ScriptRoot keep(*rt, self);
        ScriptObject* info = rt->newObject();
        // The info object is held before its level text is created, because nothing else refers to
        // it yet.
        ScriptRoot keepInfo(*rt, rt->objectValue(info));
        rt->setMember(info, "level", rt->string(std::string_view(level)));
        const ScriptAtom args[1] = {rt->objectValue(info)};
        rt->callMethod(self, rt->intern(std::string_view("onStatus")), args);
    }
};

// Null for anything but a LocalConnection object, so a method borrowed by another object does
// nothing and leaves its result unset.
LcData* dataOf(ScriptAtom v) {
    ScriptObject* o = v.object();
    return o && o->kind() == kLocalConnectionKind ? dynamic_cast<LcData*>(o->nativeData.get()) : nullptr;
}

// Equal only when both texts end together: "SEND" matches "send", but "sender" stops at index 4 of
// 6 and does not.
bool sameNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return i == a.size() && !b[i];
}

void dispatchLocalConnection(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == Construct) {
        // The identity is taken once, here, so later calls are judged by the code that constructed
        // the object, whichever code makes them.
        if (LcData* d = liveObjects().bind(c, kLocalConnectionKind))
            if (auto* side = dynamic_cast<PlayerScriptSide*>(rt.player)) d->who = side->actingIdentity();
        return;
    }
    LcData* d = dataOf(c.thisValue);
    CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
    if (!d || !player) return;
    const ContentSecurity& who = d->who;
    const bool networking = player->allowNetworking() != kAllowNetworkingNone;
    switch (c.selector) {
    case Connect: {
        if (!c.argc()) break;
        // From here each early exit answers false; with no argument at all the result is left
        // unset. Send does the same below two arguments.
        c.result = ScriptAtom::boolean(false);
        if (!networking || !c.arg(0).isText()) break;
        const std::string name = rt.toUtf8(c.arg(0));
        // A name such as "a:b" is refused for listening. Send has no such check and hands the name
        // to the channel as it is.
        if (name.empty() || name.find(':') != std::string::npos) break;
        d->used = true;
        LocalConnectionChannel* channel = channelFor(rt, d->perUser, true);
        if (channel && channel->connect(d, who, name)) {
            d->listening = true;
            c.result = ScriptAtom::boolean(true);
        }
        break;
    }
    case Send: {
        if (c.argc() < 2) break;
        c.result = ScriptAtom::boolean(false);
        if (!networking || !c.arg(0).isText() || !c.arg(1).isText()) break;
        const std::string name = rt.toUtf8(c.arg(0)), method = rt.toUtf8(c.arg(1));
        if (name.empty() || method.empty()) break;
        // Names of the object's own methods and handlers cannot be sent as messages, in any letter
        // case: "OnStatus" is refused like "onStatus". The result is already false when this
        // returns.
        for (const char* reserved :
             {"connect", "send", "close", "domain", "allowDomain", "allowInsecureDomain", "onStatus"})
            if (sameNoCase(method, reserved)) return;
        // A sender whose content yields no domain sends nothing, and since this comes before
        // `used` is set, it may still change isPerUser.
        if (LocalConnectionChannel::contentDomain(who, false).empty()) break;
        std::vector<LcValue> args;
        // Arguments 0 and 1 are the connection and method names; the message's values start at 2.
        for (size_t i = 2; i < c.argc(); ++i) args.push_back(toMessage(rt, c.arg(i)));
        d->used = true;
        LocalConnectionChannel* channel = channelFor(rt, d->perUser, true);
        c.result = ScriptAtom::boolean(channel && channel->send(d, who, name, method, args));
        break;
    }
    case Close: {
        // Closing counts as use even on an object that never connected, so isPerUser is fixed
        // afterwards.
        d->used = true;
        LocalConnectionChannel* channel = channelFor(rt, d->perUser, true);
        const bool removed = channel && channel->close(d);
        if (removed) d->listening = false;
        c.result = ScriptAtom::boolean(removed);
        break;
    }
    case Domain:
        // The flag is false only for remote content below version 7: version 6 in the remote
        // sandbox passes false, version 7 there or version 6 in a local one passes true.
        c.result = rt.string(std::string_view(
            LocalConnectionChannel::contentDomain(who, who.swfVersion >= 7 || who.sandbox != kSandboxRemote)));
        break;
    case GetPerUser: c.result = ScriptAtom::boolean(d->perUser); break;
    case SetPerUser: {
        if (!c.argc()) break;
        const bool v = rt.toBoolean(c.arg(0));
        // Assigning the value already held is accepted quietly, even after use; only a real change
        // can bring the warning.
        if (v == d->perUser) break;
        if (d->used) {
            // Switching blocks after the object used one is refused.
            player->reportDebuggerWarning(std::string(), who.url, 102);
            break;
        }
        d->perUser = v;
        break;
    }
    default: break;
    }
}

void frameChannels(ScriptRuntime& rt) {
    auto it = channels().find(&rt);
    if (it == channels().end()) return;
    // Read once so that both blocks are pumped with the same time.
    const uint32_t clock = LocalConnectionChannel::systemClock();
    for (bool kind : {false, true})
        if (LocalConnectionChannel* c = channelFor(rt, kind, false)) c->pump(clock);
}

void shutdownChannels(ScriptRuntime& rt) {
    // The objects' data forgets the runtime: their channels go now.
    liveObjects().release(rt);
    channels().erase(&rt);
}

void installLegacyLocalConnectionNatives(ScriptRuntime& rt) {
    const avm1::NativeMethod methods[] = {{"connect", Connect}, {"send", Send}, {"close", Close}, {"domain", Domain}};
    ScriptObject* ctor = nullptr;
    avm1::installNativeClass(rt, kLegacyLocalConnectionNatives, dispatchLocalConnection, Construct, "LocalConnection",
                             methods, &ctor);
    ScriptObject* proto = ctor ? rt.getMember(ctor, rt.nPrototype).object() : nullptr;
    if (!proto) return;
    // isPerUser is an accessor pair on the prototype, unlike the plain methods above, so that
    // assigning it runs the check on earlier use.
    proto->addProperty(rt.intern(std::string_view("isPerUser")),
                       rt.objectValue(rt.newNativeFunction(kLegacyLocalConnectionNatives, GetPerUser)),
                       rt.objectValue(rt.newNativeFunction(kLegacyLocalConnectionNatives, SetPerUser)),
                       avm1::VarFlags::DontEnum);
}

} // namespace

void installLegacyLocalConnections() {
    // The hooks go in the order install, shutdown, frame, poll; with no poll hook, channels are
    // pumped from frames alone.
    avm1::addLegacyExtension({&installLegacyLocalConnectionNatives, &shutdownChannels, &frameChannels, nullptr});
}

} // namespace coreplayer
