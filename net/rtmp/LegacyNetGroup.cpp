/*
 * Gives legacy scripts a group object: a native record is attached to the script object, joined to
 * a peer-to-peer group through an RTMFP connection, and reached again from each native call.
 * Script calls go through one dispatcher, which finds the record, checks that the connection is up
 * and passes an operation name with texts and numbers to the service. Events come back as packed
 * notices, which the record decodes into an info object and hands to "onStatus". A joined handle
 * above 0 is the state both directions share; once it is 0, operations yield an empty text and
 * notices are dropped.
 */
#include "net/rtmp/LegacyNetGroup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/media/RtmpService.h"
#include "avm1/LegacyExtensions.h"
#include "avm1/PlayerHost.h"
#include "avm1/ScriptRuntime.h"
#include "net/rtmp/Amf0Serializer.h"
#include "net/rtmp/LegacyClientCalls.h"
#include "net/rtmp/LegacyNetConnection.h"
#include "player/CorePlayer.h"
#include "player/SettingsManager.h"
#include "player/movie/AssetCache.h"

namespace coreplayer {

using avm1::NativeCall;
using avm1::ScriptAtom;
using avm1::ScriptObject;
using avm1::ScriptRoot;
using avm1::ScriptRuntime;

namespace {

// Method numbers of the class; 500 and up are the prototype's own forms of
// them (fixed arguments), 1000 the setter of the read-only members.
enum {
    Close = 0,
    Construct = 203,
    Post = 344,
    SendToNearest = 345,
    SendToNeighbor = 346,
    GetReceiveMode = 347,
    SetReceiveMode = 348,
    GetEstimatedMemberCount = 349,
    GetNeighborCount = 350,
    GetLocalCoverageFrom = 353,
    GetLocalCoverageTo = 354,
    GetReplicationStrategy = 355,
    SetReplicationStrategy = 356,
    // The two update forms take an add-or-remove flag ahead of the range; 501 to 504 fix that flag
    // and the side (have or want), and all six end in the same helper of the dispatcher.
    UpdateHaveBlocks = 357,
    UpdateWantBlocks = 358,
    WriteRequestedBlock = 359,
    DenyRequestedBlock = 360,
    AddNeighbor = 361,
    AddMemberHint = 362,
    SendToAllNeighbors = 500,
    AddHaveObjects = 501,
    RemoveHaveObjects = 502,
    AddWantObjects = 503,
    RemoveWantObjects = 504,
    GetInfo = 505,
    ConvertPeerIdToGroupAddress = 506,
    // The dispatcher returns on this number before its switch, so assigning to a read-only member
    // changes nothing.
    ReadOnly = 1000,
};

// Object indices of replication run from 0 to 2^53.
constexpr double kMostIndex = 9007199254740992.0;

ScriptAtom text(ScriptRuntime& rt, std::string_view s) { return rt.string(s); }

// Each byte gives two lowercase digits, high half first, so 0xAF becomes "af" and the whole digest
// 64 characters.
std::string sha256Hex(const std::string& bytes) {
    uint8_t digest[32];
    AssetCache::sha256(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), digest);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Held by shared_ptr from the object's native data; the connection gets only a weak reference as
// its sink, so a join does not keep the record alive.
struct Group final : LegacyGroupSink, std::enable_shared_from_this<Group> {
    explicit Group(ScriptRuntime& r) : rt(r) {}
    ~Group() override {
        // The object went without a close: the group is left. (No script
        // value is touched here: the object is going.)
        if (handle && transport)
            if (RtmpService* s = rtmpService()) s->groupCall(transport, handle, "close", "", "", 0, 0, "");
    }

    ScriptRuntime& rt;
    // Cleared by the native data's destructor. Someone who still holds the record after that finds
    // null here, and the event handlers return before using it.
    ScriptObject* object = nullptr; // the object whose native data owns this record
    ScriptAtom connection;          // counted by that native data
    // Remembered at the join for the destructor's use, and set and cleared together with the
    // handle.
    int32_t transport = 0;
    // 0 means not joined: never, refused, closed, or ended with the connection.
    int32_t handle = 0;
    bool inStatus = false;
    bool closePending = false;

    ScriptAtom selfValue() const { return rt.objectValue(object); }
    // Asked afresh each time instead of being cached, since the connection can drop between two
    // script calls.
    bool up() const { return legacyConnectionRtmfp(connection); }

    // The specifier given: a "G:" text joins (the connection hears how it
    // went at its next pass); any other fails. Nothing at all while the
    // administrator switched peer-to-peer networking off.
    void join(ScriptAtom specifier) {
        // Without a player or its settings the switch counts as not set, and the join goes ahead.
        CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
        SettingsManager* settings = player ? player->settings() : nullptr;
        if ((settings && settings->getBool("RTMFPP2PDisable")) || !specifier.isText()) return;
        const std::string spec = rt.toUtf8(specifier);
        // Either case of the letter is taken. The length test comes first so that a text of one
        // character is not read past its end.
        if (spec.size() >= 2 && (spec[0] == 'G' || spec[0] == 'g') && spec[1] == ':') {
            // weak_from_this works only once a shared_ptr owns the record, which is why joining is
            // a separate step after construction.
            handle = legacyJoinGroup(connection, spec, weak_from_this());
            transport = handle ? legacyConnectionTransport(connection) : 0;
        }
        // Queued rather than said now, so the constructor can return and the script can set its
        // "onStatus" before the result arrives.
        legacyConnectionStatus(connection, handle ? "NetGroup.Connect.Success" : "NetGroup.Connect.Failed",
                               handle ? "status" : "error", "group", selfValue(), false);
    }

    // Deferred while a status of the group is being delivered.
    void close() {
        // The handler may call close from inside an event; deliver then runs the close after the
        // handler has returned.
        if (inStatus) {
            closePending = true;
            return;
        }
        if (!handle) return;
        // The handle is cleared before the status goes out, because the script's handler runs
        // inside that call: a second close from there finds 0 and returns, and other operations
        // see a closed group. The saved copy is what the group is left with afterwards.
        const int32_t was = handle;
        handle = 0;
        transport = 0;
        ScriptRoot keep(rt, selfValue());
        // With the connection down there is no status, but the leave below still happens.
        if (up()) legacyConnectionStatus(connection, "NetGroup.Connect.Closed", "status", "group", selfValue(), true);
        legacyLeaveGroup(connection, was);
    }

    // No leave is sent, as the group went with the connection. The handle test keeps a group that
    // was closed before from reporting its closing a second time.
    void connectionGone() override {
        if (!handle || !object) return;
        handle = 0;
        transport = 0;
        ScriptRoot keep(rt, selfValue());
        legacyConnectionStatus(connection, "NetGroup.Connect.Closed", "status", "group", selfValue(), true);
    }

    std::string call(const std::string& op, const std::string& t = std::string(), const std::string& t2 = std::string(),
                     double first = 0, double second = 0, const std::string& bytes = std::string()) {
        // An empty text stands for "no group"; callers turn it into their own default, such as
        // "error", "exact" or 0.
        return handle ? legacyGroupCall(connection, handle, op, t, t2, first, second, bytes) : std::string();
    }

    std::string serialise(ScriptAtom value) {
        const ScriptAtom values[1] = {value};
        return encodeAmf0Values(rt, values);
    }

    // The service's notice: 'G', the kind, the neighbour, peer ID (or
    // `from`) and stream name texts (each a 32-bit length and its bytes),
    // the index (a big-endian double), the request ID (32 bits), the
    // from-local byte, then the data.
    void groupEvent(const std::string& notice) override {
        if (!handle || !object) return;
        // Starts behind the leading 'G'.
        size_t at = 1;
        // Gives -1 at the end of the notice without moving on, so the position cannot run away on
        // repeated reads.
        auto byte = [&]() -> int { return at < notice.size() ? uint8_t(notice[at++]) : -1; };
        // Most significant byte first: 00 00 01 02 gives 258.
        auto word = [&]() {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) v = v << 8 | uint32_t(std::max(0, byte()));
            return v;
        };
        auto piece = [&]() {
            const uint32_t n = word();
            // A length that reaches past the end moves the position to one past the size, a place
            // normal reading never gets to. With 10 bytes, position 6 and length 8, 14 exceeds 10
            // and the position becomes 11. It stays there through the remaining reads, and the
            // check before the data drops the notice.
            if (at + n > notice.size()) {
                at = notice.size() + 1;
                return std::string();
            }
            std::string out = notice.substr(at, n);
            at += n;
            return out;
        };
        const int kind = byte();
        // The three texts are read whatever the kind, because the fields behind them can only be
        // found by stepping over their lengths.
        const std::string neighbor = piece(), peerId = piece(), name = piece();
        uint64_t bits = 0;
        // Building the integer by shifts makes the result independent of the machine's byte order;
        // its bits are then copied into the double. The bytes 40 08 followed by six zeros give
        // 3.0.
        for (int i = 0; i < 8; ++i) bits = bits << 8 | uint64_t(std::max(0, byte()));
        double index;
        std::memcpy(&index, &bits, 8);
        const uint32_t requestId = word();
        const bool fromLocal = byte() == 1;
        if (at > notice.size()) return; // cut short
        const std::string data = notice.substr(at);

        // Keeps the object, and through its native data this record, alive while the handler runs,
        // even if the script drops its last reference there.
        ScriptRoot keep(rt, selfValue());
        ScriptObject* info = rt.newObject();
        // The info object is not reachable from any script value yet, so it needs a root before
        // the strings and decoded values below are allocated.
        ScriptRoot hold(rt, rt.objectValue(info));
        // Declared outside the decoding lambda so that the roots it receives last until the
        // handler has returned.
        std::vector<std::unique_ptr<ScriptRoot>> held;
        // In the sender's encoding: a script peer may speak AMF3.
        auto decoded = [&]() { return decodePeerValue(rt, data, held); };
        auto set = [&](const char* member, ScriptAtom value) { rt.setMember(info, member, value); };
        // Indexed by the notice's kind, so the order must agree with the service's numbers and
        // with the switch below.
        static const char* const codes[] = {"NetGroup.Replication.Fetch.SendNotify",
                                            "NetGroup.Replication.Fetch.Failed",
                                            "NetGroup.Replication.Request",
                                            "NetGroup.Replication.Fetch.Result",
                                            "NetGroup.Posting.Notify",
                                            "NetGroup.SendTo.Notify",
                                            "NetGroup.Neighbor.Connect",
                                            "NetGroup.Neighbor.Disconnect",
                                            "NetGroup.LocalCoverage.Notify",
                                            "NetGroup.MulticastStream.PublishNotify",
                                            "NetGroup.MulticastStream.UnpublishNotify"};
        // Must precede the table lookup: a notice without a kind gives -1, and a kind above 10 has
        // no entry.
        if (kind < 0 || kind > 10) return;
        set("code", text(rt, codes[kind]));
        set("level", text(rt, "status"));
        switch (kind) {
        case 0:
        case 1: set("index", rt.number(index)); break;
        // The request ID goes out as a signed 32-bit number, the form that writing or denying the
        // request converts its argument back to. All bits set reads as -1.
        case 2:
            set("index", rt.number(index));
            set("requestID", rt.number(double(int32_t(requestId))));
            break;
        case 3:
            set("index", rt.number(index));
            set("object", decoded());
            break;
        // The ID is the hash of the bytes as received, not of the decoded value. Posting returns
        // the same hash over the bytes it sends, so equal bytes give equal IDs at both ends.
        case 4:
            set("message", decoded());
            set("messageID", text(rt, sha256Hex(data)));
            break;
        case 5:
            set("message", decoded());
            set("from", text(rt, peerId));
            set("fromLocal", ScriptAtom::boolean(fromLocal));
            break;
        case 6:
        case 7:
            set("neighbor", text(rt, neighbor));
            set("peerID", text(rt, peerId));
            break;
        case 9:
        case 10: set("name", text(rt, name)); break;
        // Kind 8, the coverage notice, ends here with only its code and level; the script reads
        // the new range from the group's members.
        default: break;
        }
        deliver(rt.objectValue(info));
    }

    // The group's "onStatus" (a "netStatus" event for a bridged one); a
    // close asked for inside it runs once it returned.
    void deliver(ScriptAtom info) {
        const ScriptAtom args[1] = {info};
        inStatus = true;
        callLegacyHandler(rt, selfValue(), selfValue(), "onStatus", args);
        // Must be reset before the pending close runs, or that close would only defer itself
        // again.
        inStatus = false;
        if (closePending) {
            closePending = false;
            close();
        }
    }
};

// The native data of a group object: the record, and the connection it was
// made on (counted like a member).
struct GroupData final : avm1::NativeData {
    // Usually the only lasting owner, so the record goes with the object and its destructor leaves
    // the group.
    std::shared_ptr<Group> group;
    ScriptAtom connection;
    ~GroupData() override {
        // The record may outlive this data for a moment if someone holds it; clearing the pointer
        // stops it from touching the dead object.
        if (group) group->object = nullptr;
    }
    // Reports the counted connection to the runtime as a value this object holds.
    void forEachHeldValue(const std::function<void(ScriptAtom)>& f) const override { f(connection); }
};

// Null for any value that is not a group object; the dispatcher then returns without setting a
// result.
std::shared_ptr<Group> groupOf(ScriptAtom v) {
    ScriptObject* o = v.object();
    if (!o || o->kind() != ObjectKindNetGroup::Group) return nullptr;
    auto* d = dynamic_cast<GroupData*>(o->nativeData.get());
    return d ? d->group : nullptr;
}

// Binds a new group to `self` and joins; nothing unless `connection` is a
// legacy NetConnection.
void construct(ScriptRuntime& rt, ScriptAtom self, ScriptAtom connection, ScriptAtom specifier) {
    ScriptObject* o = self.object();
    // An object that is already a group keeps its first record, so constructing it again neither
    // replaces nor leaves the joined group.
    if (!o || o->kind() == ObjectKindNetGroup::Group) return;
    if (legacyConnectionMode(connection) == kLegacyNotAConnection) return;
    auto group = std::make_shared<Group>(rt);
    group->object = o;
    // This copy is not counted; it stays valid because the native data below counts the same
    // value.
    group->connection = connection;
    auto data = std::make_unique<GroupData>();
    data->group = group;
    ScriptObject::assignCounted(data->connection, connection);
    o->setKind(ObjectKindNetGroup::Group);
    o->nativeData = std::move(data);
    // Comes last: joining queues a status about this object, which by then must have its kind, its
    // native data and its counted connection.
    group->join(specifier);
}

bool inRange(ScriptRuntime& rt, ScriptAtom a, ScriptAtom b) {
    const double x = rt.toNumber(a), y = rt.toNumber(b);
    // NaN fails every comparison, so a value that is not a number is refused along with negatives.
    // 2^53 itself is accepted.
    return x >= 0 && x <= kMostIndex && y >= 0 && y <= kMostIndex;
}

// Text or null; false for another kind of value.
bool textOrNull(ScriptAtom v) { return v.isText() || v.isUndefinedOrNull(); }

void dispatchNetGroup(NativeCall& call) {
    ScriptRuntime& rt = call.rt;
    // Handled before the record lookup, since the object has no record yet.
    if (call.selector == Construct) {
        // new NetGroup(connection, groupspec), or (group object, connection, groupspec).
        if (call.constructing)
            construct(rt, call.thisValue, call.arg(0), call.arg(1));
        else if (call.argc() >= 2)
            construct(rt, call.arg(0), call.arg(1), call.arg(2));
        return;
    }
    std::shared_ptr<Group> g = groupOf(call.thisValue);
    if (!g) return;
    // Ahead of the connection check, so a group can still be closed and its handle given up after
    // the connection went down.
    if (call.selector == Close) {
        g->close();
        return;
    }
    // Everything else needs the connection up.
    if (!g->up() || call.selector == ReadOnly) return;
    // The service answers in text; an empty answer, as from a closed group, reads as 0.
    auto number = [&](const std::string& t) { return rt.number(t.empty() ? 0 : std::strtod(t.c_str(), nullptr)); };
    // For example, adding wanted objects 5 to 9 calls "want" with "add", 5 and 9. A range with an
    // end outside the limits is dropped silently.
    auto have = [&](bool want, bool add, ScriptAtom start, ScriptAtom end) {
        if (!inRange(rt, start, end)) return;
        g->call(want ? "want" : "have", add ? "add" : "remove", "", rt.toNumber(start), rt.toNumber(end));
    };
    switch (call.selector) {
    case Post: {
        // Serialised once and kept, because the returned ID has to be the hash of exactly the
        // bytes posted. Anything but "1" from the service gives null.
        const std::string bytes = g->serialise(call.arg(0));
        call.result = g->call("post", "", "", 0, 0, bytes) == "1" ? text(rt, sha256Hex(bytes)) : ScriptAtom::null();
        break;
    }
    case SendToNearest: {
        const ScriptAtom address = call.arg(1), lower = call.arg(2), upper = call.arg(3);
        // An argument of a wrong type leaves the result unset, while a null address answers
        // "error" below.
        if (!textOrNull(address) || !textOrNull(lower) || !textOrNull(upper)) break;
        if (!address.isText()) {
            call.result = text(rt, "error");
            break;
        }
        // The bounds count only as a pair: they travel as one text split by a newline, with the
        // number 1 marking that they are there. A single bound is ignored and the number is 0.
        const bool bounds = lower.isText() && upper.isText();
        call.result = text(rt, g->call("sendToNearest", rt.toUtf8(address),
                                       bounds ? rt.toUtf8(lower) + "\n" + rt.toUtf8(upper) : std::string(),
                                       bounds ? 1 : 0, 0, g->serialise(call.arg(0))));
        break;
    }
    case SendToNeighbor:
    case SendToAllNeighbors: {
        // The form for all neighbours is the same operation with a fixed mode.
        const ScriptAtom mode = call.selector == SendToAllNeighbors ? text(rt, "allNeighbors") : call.arg(1);
        if (!textOrNull(mode)) break;
        // A null mode does not reach the service; the empty word becomes "error" below, as does an
        // empty answer.
        const std::string word =
            mode.isText() ? g->call("sendToNeighbor", rt.toUtf8(mode), "", 0, 0, g->serialise(call.arg(0))) : "";
        call.result = text(rt, word.empty() ? "error" : word);
        break;
    }
    case GetReceiveMode: {
        const std::string mode = g->call("receiveMode");
        // The default reported when there is no joined group to ask.
        call.result = text(rt, mode.empty() ? "exact" : mode);
        break;
    }
    case SetReceiveMode:
        if (call.arg(0).isText()) g->call("setReceiveMode", rt.toUtf8(call.arg(0)));
        break;
    case GetEstimatedMemberCount: call.result = number(g->call("estimatedMemberCount")); break;
    case GetNeighborCount: call.result = number(g->call("neighborCount")); break;
    case GetLocalCoverageFrom: call.result = text(rt, g->call("localCoverageFrom")); break;
    case GetLocalCoverageTo: call.result = text(rt, g->call("localCoverageTo")); break;
    case GetReplicationStrategy: {
        // "error" once the group is closed or when it was never joined.
        const std::string strategy = g->call("replicationStrategy");
        call.result = text(rt, strategy.empty() ? "error" : strategy);
        break;
    }
    case SetReplicationStrategy:
        if (call.arg(0).isText()) g->call("setReplicationStrategy", rt.toUtf8(call.arg(0)));
        break;
    case UpdateHaveBlocks:
    case UpdateWantBlocks:
        // The flag must be a real Boolean; other values are not converted, and the call does
        // nothing.
        if (call.argc() >= 3 && call.arg(0).isBoolean())
            have(call.selector == UpdateWantBlocks, call.arg(0).boolValue(), call.arg(1), call.arg(2));
        break;
    case AddHaveObjects: have(false, true, call.arg(0), call.arg(1)); break;
    case RemoveHaveObjects: have(false, false, call.arg(0), call.arg(1)); break;
    case AddWantObjects: have(true, true, call.arg(0), call.arg(1)); break;
    case RemoveWantObjects: have(true, false, call.arg(0), call.arg(1)); break;
    case WriteRequestedBlock:
        // The request ID is the one from the request's info object; the value is sent serialised,
        // as a post is.
        if (call.argc() >= 2)
            g->call("writeRequestedObject", "", "", rt.toInt32(call.arg(0)), 0, g->serialise(call.arg(1)));
        break;
    case DenyRequestedBlock:
        if (call.argc() >= 1) g->call("denyRequestedObject", "", "", rt.toInt32(call.arg(0)));
        break;
    case AddNeighbor:
    case AddMemberHint:
        // A non-text argument leaves the result unset; otherwise it is true only when the service
        // answers "1".
        if (call.arg(0).isText())
            call.result = ScriptAtom::boolean(g->call(call.selector == AddNeighbor ? "addNeighbor" : "addMemberHint",
                                                      rt.toUtf8(call.arg(0))) == "1");
        break;
    case GetInfo: {
        // Eight byte rates; all 0 once the group is closed or when it was
        // never joined.
        static const char* const names[] = {"postingSendDataBytesPerSecond",
                                            "postingSendControlBytesPerSecond",
                                            "postingReceiveDataBytesPerSecond",
                                            "postingReceiveControlBytesPerSecond",
                                            "routingSendBytesPerSecond",
                                            "routingReceiveBytesPerSecond",
                                            "objectReplicationSendBytesPerSecond",
                                            "objectReplicationReceiveBytesPerSecond"};
        const std::string rates = g->call("info");
        ScriptObject* info = rt.newObject();
        ScriptRoot hold(rt, rt.objectValue(info));
        size_t at = 0;
        for (const char* name : names) {
            // The rates come one to a line in the order of the names. For "12\n7", the first name
            // gets 12 from 0 to 2, the second 7 from 3 to 4; the position is then 5, past the size
            // of 4, and the remaining names get 0. An empty answer gives 0 throughout.
            size_t end = std::min(rates.find('\n', at), rates.size());
            rt.setMember(info, name, number(at < rates.size() ? rates.substr(at, end - at) : std::string()));
            at = end + 1;
        }
        call.result = rt.objectValue(info);
        break;
    }
    case ConvertPeerIdToGroupAddress: {
        // Asks the service itself, not the group, so no joined handle is needed, though the
        // connection must be up. Without a service or a text argument the result is an empty text.
        RtmpService* s = rtmpService();
        const std::string address =
            s && call.arg(0).isText() ? s->groupAddressText(rt.toUtf8(call.arg(0))) : std::string();
        call.result = text(rt, address);
        break;
    }
    default: break;
    }
}

} // namespace

void installLegacyNetGroupNatives(ScriptRuntime& rt) {
    // Names on the prototype and the selectors they reach the dispatcher with.
    static const avm1::NativeMethod methods[] = {{"close", Close},
                                                 {"post", Post},
                                                 {"sendToNearest", SendToNearest},
                                                 {"sendToNeighbor", SendToNeighbor},
                                                 {"sendToAllNeighbors", SendToAllNeighbors},
                                                 {"addHaveObjects", AddHaveObjects},
                                                 {"removeHaveObjects", RemoveHaveObjects},
                                                 {"addWantObjects", AddWantObjects},
                                                 {"removeWantObjects", RemoveWantObjects},
                                                 {"writeRequestedObject", WriteRequestedBlock},
                                                 {"denyRequestedObject", DenyRequestedBlock},
                                                 {"addNeighbor", AddNeighbor},
                                                 {"addMemberHint", AddMemberHint},
                                                 {"convertPeerIDToGroupAddress", ConvertPeerIdToGroupAddress}};
    ScriptObject* proto =
        avm1::installNativeClass(rt, kLegacyNetGroupNatives, dispatchNetGroup, Construct, "NetGroup", methods);
    // Without a prototype there is nothing to hang the members on.
    if (!proto) return;
    static const struct {
        const char* name;
        int get, set;
    } members[] = {{"receiveMode", GetReceiveMode, SetReceiveMode},
                   {"replicationStrategy", GetReplicationStrategy, SetReplicationStrategy},
                   {"estimatedMemberCount", GetEstimatedMemberCount, ReadOnly},
                   {"neighborCount", GetNeighborCount, ReadOnly},
                   {"localCoverageFrom", GetLocalCoverageFrom, ReadOnly},
                   {"localCoverageTo", GetLocalCoverageTo, ReadOnly},
                   {"info", GetInfo, ReadOnly}};
    // Each member becomes a getter and setter pair of native functions carrying their selector, so
    // reading one asks the service anew. They are hidden from enumeration.
    for (const auto& m : members)
        proto->addProperty(rt.intern(m.name), rt.objectValue(rt.newNativeFunction(kLegacyNetGroupNatives, m.get)),
                           rt.objectValue(rt.newNativeFunction(kLegacyNetGroupNatives, m.set)),
                           avm1::VarFlags::DontEnum);
}

// Registers the installer only; the class itself is built when the installer is called with a
// runtime.
void installLegacyNetGroups() { avm1::addLegacyExtension({&installLegacyNetGroupNatives, nullptr, nullptr, nullptr}); }

} // namespace coreplayer
