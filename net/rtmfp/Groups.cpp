#include "net/rtmfp/Groups.h"

#include "net/rtmfp/FlowMetadata.h"
#include "net/rtmfp/crypto/CryptoAdapter.h"
#include "net/rtmfp/crypto/Primitives.h"

#include <algorithm>
#include <array>
#include <climits>
#include <limits>
#include <cstring>

namespace coreplayer::rtmfp {

namespace {

constexpr uint32_t kControl = 28, kDirect = 29, kReplication = 21, kPosting = 24, kContent = 25;
// A multicast stream's flows between neighbours: its control flow (the
// header first) and the flow of its fragments.
constexpr uint32_t kStreamControl = 17, kStreamFragments = 18;
// Streams a group takes from the keys its datagrams name while it receives
// fewer than this many (the streams a member publishes and those that ended
// do not count), and the most streams it knows of in all (published,
// received and ended ones, however they were heard of).
constexpr size_t kMostStreams = 16;
constexpr size_t kMostKnownStreams = 64;
// A publisher's stream ID (random), and the option of a group datagram that
// gives it after the stream's key (0x01 or 0x21); after a 0x21 key and its
// ID, the stream's header as the publisher sends it to its neighbours (so
// that a member that hears the stream only there has the publisher's
// settings, and passes them on).
constexpr size_t kStreamIdLength = 32;
constexpr uint64_t kDatagramStreamId = 0x02, kDatagramStreamHeader = 0x03;
// Multicast streams: how often their timers are looked at, the most
// fragments a member keeps track of without holding them, and the longest
// push mask taken from a neighbour.
constexpr uint32_t kStreamWorkMs = 25;
constexpr uint32_t kStreamKeepaliveMs = 60000, kPublishedIdleTimeoutMs = 300000;
constexpr size_t kMostMissing = 32768;
constexpr size_t kLongestPushMask = 1024;
constexpr uint32_t kLinkWindow = 0xFFFC00, kControlWindow = 130048;
// A server feed asks its server this long before the window passes a fragment.
constexpr uint32_t kServerFallbackMs = 2000;
constexpr size_t kMostPosting = 16384;       // relayed up to this length
constexpr uint32_t kPostLifetimeMs = 300000; // a post seen is remembered this long
constexpr uint32_t kFetchLifetimeMs = 120000;
// Posting: a member offers what it has to one neighbour at a time, every
// 50 to 149 ms, and asks for an announced post 350 ms after it first heard
// of it (by then more neighbours may have offered it, or sent it whole).
constexpr uint32_t kRelaySpreadMs = 100, kFetchDelayMs = 350;
constexpr size_t kMostRequests = 4;
// Neighbours whose requests this member takes: every round it picks the
// interested ones by rate and one more by chance; between rounds a free
// place goes to a neighbour that opens replication or becomes interested.
constexpr size_t kUnchokeByRate = 3, kUnchokeByChance = 1;
constexpr uint32_t kUnchokeFirstMs = 1000, kUnchokeRoundMs = 10000;
// The meter window of an incoming replication flow; how long such a flow
// is kept after its link closed while objects were asked of it (again and
// again while it still brings at least kLingerRate bytes a second).
constexpr uint32_t kReplicationMeterMs = 30000;
constexpr uint32_t kLingerMs = 30000;
constexpr double kLingerRate = 128;
// What a neighbour can make this member hold: links of a group, post
// records, bytes of stored posts, requests waiting for the host, ranges
// of what a neighbour has, members known, addresses of one member.
constexpr size_t kMostNeighbours = 32;
constexpr size_t kMostRecords = 1024;
constexpr size_t kMostRecordAddresses = 8;
// Topology: how many links are picked by speed and by chance beyond the
// ring's own, the maintenance period, the record expiry period, back-off
// of a member whose link failed (doubling), how long a member learnt from
// others stays a candidate, and the age of a link before it may be let go
// and between two requests to re-evaluate it (seconds).
constexpr size_t kExtraNeighbours = 6;
constexpr uint32_t kTopologyMs = 15000, kRecordExpiryMs = 16381;
constexpr uint32_t kFirstBackoff = 64, kLongestBackoff = 900;
constexpr uint32_t kCandidateAge = 300;
constexpr uint32_t kLinkKeptAtLeast = 45, kCheckPeriod = 90;
constexpr uint32_t kRecordLifetimeMs = 3600000, kJoinedRecordLifetimeMs = 360000;
enum : uint8_t { kRecordConnected = 1, kRecordHeard = 2, kRecordPinned = 4, kRecordHint = 8 };
constexpr size_t kMostPosts = 16384;
constexpr size_t kMostPostBytes = 16 << 20;
constexpr size_t kMostPendingRequests = 64;
constexpr int32_t kMostRanges = 4096;

std::string hexOf(const uint8_t* b, size_t n) {
    ByteBuffer text;
    text.appendHex(b, uint32_t(n));
    return std::string(reinterpret_cast<const char*>(text.data()), text.length());
}

void put(Bytes& out, uint64_t v) {
    uint8_t b[10];
    out.insert(out.end(), b, b + encodeVlu(v, b));
}

void putOption(Bytes& out, uint64_t type, const uint8_t* v, size_t n) {
    uint8_t t[10];
    int tn = encodeVlu(type, t);
    put(out, uint64_t(tn) + n);
    out.insert(out.end(), t, t + tn);
    out.insert(out.end(), v, v + n);
}

// Adds the addresses not in `to` yet, up to the most a member keeps.
void addAddresses(std::vector<Ref<EndpointAddress>>& to, const std::vector<Ref<EndpointAddress>>& from) {
    for (const auto& a : from) {
        bool known = false;
        for (const auto& have : to)
            known = known || have->equals(a.get());
        if (!known && to.size() < kMostRecordAddresses)
            to.push_back(a);
    }
}

template <typename T> void toBack(std::vector<T*>& list, T* n) {
    auto it = std::find(list.begin(), list.end(), n);
    if (it != list.end())
        list.erase(it);
    list.push_back(n);
}

template <typename T> void toFront(std::vector<T*>& list, T* n) {
    auto it = std::find(list.begin(), list.end(), n);
    if (it != list.end())
        list.erase(it);
    list.insert(list.begin(), n);
}

template <typename T> void forget(std::vector<T*>& list, T* n) {
    list.erase(std::remove(list.begin(), list.end(), n), list.end());
}

bool write(RtmfpSendFlow* flow, const Bytes& m) { return flow && flow->isOpen() && flow->write(m.data(), m.size()); }

} // namespace

struct GroupManager::Post {
    Bytes id;
    Bytes message;
    bool present = false, fetchQueued = false;
    uint32_t createdAt = 0;
    Neighbour* requestedFrom = nullptr;
    uint32_t requestDeadline = 0;
    std::vector<Neighbour*> holders;
    bool holds(Neighbour* n) const { return std::find(holders.begin(), holders.end(), n) != holders.end(); }
};

// A member this one has heard of: where it sits on the ring, its link
// while there is one, the addresses it was heard at, when it was last
// heard of (directly or through others), and the back-off after links to
// it that never opened.
struct GroupManager::PeerRecord {
    Bytes peerId;
    RingNumber address;
    Neighbour* neighbour = nullptr;
    std::vector<Ref<EndpointAddress>> addresses;
    uint32_t lastHeard = 0, connectedAt = 0, lastFailure = 0, backoff = kFirstBackoff; // seconds
    uint8_t flags = 0;
};

struct GroupManager::Neighbour {
    Group* group = nullptr;
    Bytes peerId;
    std::string peerIdText;
    RingNumber address;
    SessionUse session; // of the control flow we opened, used while the link lasts
    std::vector<Ref<EndpointAddress>> addresses; // where it was heard of
    uint32_t lastTry = 0;                         // seconds counter
    bool waited = false;
    Ref<RtmfpSendFlow> controlOut, directOut, replicationOut, postingOut, contentOut;
    Ref<RtmfpRecvFlow> controlIn;
    std::vector<Ref<RtmfpRecvFlow>> linksIn;
    uint32_t createdAt = 0;
    bool open = false, closed = false, coverage = false;
    // Replication: what it has, what we asked of it, its interest and
    // whether it takes our requests.
    RangeSet has, requested;
    bool weWant = false, theyWant = false, acceptsOurs = false;
    // Whether we take its requests (0x17 said so, 0x16 stopped it): the
    // unchoke rounds decide, and refusing three in a row stops it too.
    bool weAccept = false;
    int deniedCount = 0;
    uint32_t chanceRank = 0; // drawn afresh every round
    // Topology: when the link opened and when we last asked the neighbour
    // to re-evaluate it (seconds), whether its last peer list said it is
    // overloaded, and this member's address as it sees it.
    uint32_t openedAt = 0, lastCheckSent = 0;
    bool saidOverloaded = false;
    Ref<EndpointAddress> seenAddress;
    // Posting: the IDs of posts to offer it at its next turn.
    std::vector<Bytes> postsToAnnounce;
};

// A stream's state with one neighbour: the flows each way, what the
// neighbour holds (its last availability), the pushes it asked of us (a
// bit per fragment index modulo the mask's bit count) and those we asked
// of it (8 bits).
struct GroupManager::StreamLink {
    Ref<RtmfpSendFlow> controlOut, fragmentsOut;
    Ref<RtmfpRecvFlow> controlIn, fragmentsIn;
    RangeSet neighbourHas;
    Bytes pushMaskReceived;
    uint8_t pushMaskSent = 0;
    uint64_t windowStart = 0;
    uint64_t haveMarker = 0; // our count of stored fragments when it last heard our availability
};

// One multicast stream a member knows: published here or heard of from a
// neighbour. Every member keeps the recent fragments, tells its neighbours
// which it holds, fetches what it lacks from those that have it, pushes new
// ones to the neighbours that asked for a share and delivers whole messages
// to the handles that play it.
struct GroupManager::McStream {
    Group* group = nullptr;
    Bytes id;
    std::string name;
    Bytes header;
    bool publisher = false, ended = false;
    // Made of a key a datagram named without the publisher's ID: its ID is
    // made of the key (the same at every member that hears the key, so that
    // they take it for one stream), until it learns the publisher's from the
    // first header or datagram of its key; it answers to the key's ID
    // (`keyId`) after that too.
    bool byKey = false;
    Bytes keyId;
    // Its header was made here, of this member's settings (a stream made of
    // a datagram's key without the publisher's header): the publisher's
    // header replaces it when one comes in a datagram.
    bool headerMade = false;
    // Made at the join for a key the specifier names: the group hears of the
    // name, and the neighbours of the stream, once something of it comes (a
    // fragment, a neighbour's header, a datagram naming it).
    bool quiet = false;
    // A handle took the stream: what it holds goes to it on the stream's
    // next turn (after the handle's maker has it).
    bool deliverDue = false;
    // The index of the end marker once it came (0 before): the stream ends
    // when nothing before it is missing any more (see endReached).
    uint64_t endAt = 0;
    // The publisher sends a keepalive after kStreamKeepaliveMs without a
    // message; a member ends a stream that brought nothing new for its
    // idle time (the header's).
    uint32_t lastWritten = 0, lastReceived = 0;
    uint32_t idleTimeoutMs = 120000;
    uint64_t nextIndex = 1;
    StreamReassembler store;
    std::deque<std::pair<uint64_t, uint32_t>> stored; // index, time stored
    std::map<Neighbour*, StreamLink> links;
    std::set<int32_t> players;
    StreamParameters params;
    StreamStatistics stats;
    ThroughputMeter ipMeter; // fragments over IP multicast
    // Fragments heard of and not held: when first heard of, and the
    // neighbour asked for one (with the time the request is given up).
    struct Missing {
        uint32_t createdAt = 0;
        Neighbour* requestedFrom = nullptr;
        uint32_t requestDeadline = 0;
        bool givenUp = false;
    };
    std::map<uint64_t, Missing> missing;
    std::vector<Neighbour*> pushRotation, fetchRotation, availabilityRotation;
    uint64_t storedCount = 0;
    bool availabilityDue = false, needPushSubscription = true, sawAvailability = false;
    uint32_t nextAvailabilityAt = 0, nextPushAt = 0;
    uint32_t pushTick = 0;
    uint64_t fetchFloor = 0; // a late joiner fetches nothing older
    // Fed by a server too: neighbours are asked for a missing fragment only
    // until this long before the window passes it, then the server is.
    std::unique_ptr<ServerFeed> server;
    uint32_t fallbackMarginMs = 0;
};

// A server's feed of one stream: the data flow, our reply flow (opened on
// first need) and five counters: the highest fragment delivered in
// messages, fragments and bytes delivered in messages, fragments and bytes
// received on the data flow.
struct GroupManager::ServerFeed {
    Ref<RtmfpRecvFlow> data;
    Ref<RtmfpSendFlow> reply;
    uint64_t counters[5] = {0, 0, 0, 0, 0};
};

struct GroupManager::Group {
    Bytes groupId;
    std::string prefix; // the specifier's text up to the marker
    // What members prove they know on joining: the prefix, and for a
    // member with peer-to-peer networking off something no other knows.
    std::string authentication;
    ParsedSpecifier spec;
    std::set<int32_t> handles;
    std::map<int32_t, bool> mayPost, mayPublish;
    std::map<Bytes, std::unique_ptr<Neighbour>> neighbours; // by peer ID
    std::vector<Neighbour*> ring; // open ones, clockwise from this peer
    std::map<Bytes, Post> posts;
    std::deque<Bytes> postOrder;
    // Posting: the open links in the order they opened, as posts are
    // offered to them in turn and fetched from them; the posts waiting to
    // be fetched, and the two timers.
    std::vector<Neighbour*> relayTargets, fetchCandidates;
    std::deque<Bytes> fetchQueue;
    Timer* relayTimer = nullptr;
    Timer* fetchTimer = nullptr;
    RangeSet have, want, requestedSet;
    struct Request {
        Neighbour* neighbour;
        uint64_t index;
    };
    std::map<uint32_t, Request> pending;
    int strategy = 0;
    int receiveMode = 0; // exact
    // Exact mode at the join: this member covers only its own address.
    RingNumber coverageFrom, coverageTo;
    GroupManager* manager = nullptr;
    // IP multicast: the addresses with the host's ids, the announce timer
    // and its counters, the datagram ciphers.
    std::vector<std::pair<MulticastAddressSpec, int32_t>> multicast;
    Timer* announceTimer = nullptr;
    int burst = 0;
    uint32_t suppression = 0, introductions = 0;
    Ref<AesCipher> encrypt, decrypt;
    Ref<RtmfpSendFlow> channel;
    Ref<PeerSession> channelSession;
    bool closed = false;
    // The members heard of, the topology's timers, and whether this member
    // has many more links than it wants.
    std::map<Bytes, PeerRecord> records;
    Timer* topologyTimer = nullptr;
    Timer* recordTimer = nullptr;
    Timer* streamKeysTimer = nullptr; // makes the specifier's streams after the join
    uint32_t lastMaintenance = 0;
    uint32_t recordLifetimeMs = kRecordLifetimeMs;
    int peerListsReceived = 0;
    bool overloaded = false;
    std::vector<Ref<EndpointAddress>> ownAddresses; // beside the host's

    size_t postBytes = 0; // of the posts stored
    std::map<Bytes, std::unique_ptr<McStream>> streams; // by stream ID
};

GroupManager::GroupManager(RtmfpInstance& instance, GroupHost& host, const FlowMetadataCodec& codec)
    : instance_(instance), host_(host), codec_(codec) {
    ownPeerId_ = instance_.crypto().ownIdentity().peerIdBytes();
    parseAddress(groupAddressText(instance_.crypto().peerIdText()), own_);
    timer_ = instance_.newTimer(1000, 1000, tick, this);
    unchokeTimer_ = instance_.newTimer(int32_t(kUnchokeFirstMs), int32_t(kUnchokeRoundMs), unchokeTimer, this);
}

GroupManager::~GroupManager() {
    closeAll();
    while (!lingering_.empty())
        endLingering(lingering_.begin()->second.get(), false);
    TimerList::cancel(timer_);
    TimerList::cancel(unchokeTimer_);
    if (streamTimer_)
        TimerList::cancel(streamTimer_);
}

std::string GroupManager::groupAddressText(const std::string& peerIdText) {
    std::string out;
    return CryptoAdapter::groupAddressText(peerIdText, out) ? out : std::string();
}

bool GroupManager::parseAddress(const std::string& text, RingNumber& out) {
    uint8_t bytes[32] = {};
    for (size_t i = 0; i < text.size() && i < 64; ++i) {
        int d = hexDigit(text[i]);
        if (d < 0)
            return false;
        bytes[i / 2] |= uint8_t(i % 2 ? d : d << 4);
    }
    out.fromBytes(bytes);
    return true;
}

std::string GroupManager::addressText(const RingNumber& n) {
    uint8_t b[32];
    n.toBytes(b);
    return hexOf(b, 32);
}

GroupManager::Group* GroupManager::groupOf(int32_t handle) {
    auto it = handles_.find(handle);
    return it == handles_.end() || it->second->closed ? nullptr : it->second;
}

// --- joining and closing ----------------------------------------------------------------

int32_t GroupManager::join(const std::string& specifier) {
    ParsedSpecifier spec;
    if (!parseSpecifier(specifier, spec))
        return 0;
    Bytes id = groupIdOf(specifier, spec);
    if (id.empty())
        return 0;
    std::string prefix = specifier.substr(0, spec.prefixLength);
    std::string authentication = prefix;
    if (spec.peerToPeerDisabled) {
        // Such a member links to no one (its datagrams still carry the
        // group's own keys).
        uint8_t r[32];
        instance_.crypto().randomBytes(r, sizeof r);
        authentication += hexOf(r, sizeof r);
    }
    auto& slot = groups_[id];
    bool fresh = !slot;
    if (fresh) {
        slot = std::make_unique<Group>();
        slot->groupId = id;
        slot->prefix = prefix;
        slot->authentication = authentication;
        slot->spec = spec;
        slot->coverageFrom.assign(&own_);
        slot->coverageTo.assign(&own_);
        slot->manager = this;
        // Members a joined group hears nothing of are forgotten after six
        // minutes; the server's address is one of ours (peers may reach us
        // through it).
        slot->recordLifetimeMs = kJoinedRecordLifetimeMs;
        if (Ref<EndpointAddress> a = serverAddress()) {
            a->setOrigin(3);
            slot->ownAddresses.push_back(a);
        }
        slot->lastMaintenance = instance_.host().now();
        slot->topologyTimer = instance_.newTimer(int32_t(kTopologyMs), 0, topologyTimer, slot.get());
        slot->recordTimer =
            instance_.newTimer(int32_t(kRecordExpiryMs), int32_t(kRecordExpiryMs), recordTimer, slot.get());
        // The streams the specifier names are received from the start.
        if (spec.multicast && !spec.streamNames.empty())
            slot->streamKeysTimer = instance_.newTimer(0, 0, streamKeysTimer, slot.get());
    }
    Group* g = slot.get();
    int32_t handle = nextHandle_++;
    g->handles.insert(handle);
    g->mayPost[handle] = checkAuthorization(spec.posting, spec.postingSalt, spec.hasPostingHash, spec.postingHash,
                                            spec.hasPostingPassword, spec.postingPassword);
    g->mayPublish[handle] = checkAuthorization(spec.multicast, spec.publishSalt, spec.hasPublishHash,
                                               spec.publishHash, spec.hasPublishPassword, spec.publishPassword);
    handles_[handle] = g;
    if (fresh && spec.serverChannel)
        serverChannel(g);
    // Each join may name addresses of its own (they follow the marker).
    openMulticast(g, spec.multicastAddresses);
    // Bootstrap peers are linked to while the group has few links, and
    // remembered as hints after that; the server is the way to them, and
    // without one they are not introduced.
    if (Ref<EndpointAddress> viaServer = serverAddress())
        for (const Bytes& peer : spec.bootstrapPeers)
            introduce(g, peer, {viaServer}, g->neighbours.size() < 10 ? kPlainPeer : kMemberHint);
    // The new handle hears of the neighbours the group already has, and of
    // the stream names the group's handles were told of.
    for (Neighbour* n : g->ring) {
        GroupEvent e;
        e.kind = GroupEvent::kNeighborConnect;
        e.neighbor = addressText(n->address);
        e.peerId = n->peerIdText;
        host_.groupEvent(handle, e);
    }
    std::set<std::string> named;
    for (auto& [sid, st] : g->streams) {
        if (st->publisher || st->ended || st->quiet || st->name.empty() || !named.insert(st->name).second)
            continue;
        GroupEvent e;
        e.kind = GroupEvent::kStreamPublish;
        e.name = st->name;
        host_.groupEvent(handle, e);
    }
    return handle;
}

void GroupManager::close(int32_t handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end())
        return;
    Group* g = it->second;
    handles_.erase(it);
    g->handles.erase(handle);
    g->mayPost.erase(handle);
    g->mayPublish.erase(handle);
    if (g->handles.empty())
        closeGroup(g);
}

void GroupManager::closeAll() {
    while (!groups_.empty())
        closeGroup(groups_.begin()->second.get());
    handles_.clear();
}

void GroupManager::closeGroup(Group* g) {
    g->closed = true;
    std::vector<Lingering*> kept;
    for (auto& [flow, l] : lingering_)
        if (l->group == g)
            kept.push_back(l.get());
    for (Lingering* l : kept)
        endLingering(l, false);
    std::vector<Neighbour*> all;
    for (auto& [id, n] : g->neighbours)
        all.push_back(n.get());
    for (Neighbour* n : all)
        closeNeighbour(n);
    for (auto it = streamHandles_.begin(); it != streamHandles_.end();)
        if (it->second.group == g)
            it = streamHandles_.erase(it);
        else
            ++it;
    for (auto& [id, st] : g->streams)
        closeFeed(st.get());
    for (auto it = incoming_.begin(); it != incoming_.end();)
        if (it->second.feedGroup == g) {
            RtmfpRecvFlow* flow = const_cast<RtmfpRecvFlow*>(it->first);
            it = incoming_.erase(it);
            flow->reject();
        } else
            ++it;
    g->streams.clear();
    if (g->channel) {
        channelOwners_.erase(g->channel.get());
        g->channel->close();
    }
    for (int32_t h : g->handles)
        handles_.erase(h);
    TimerList::cancel(g->announceTimer);
    g->announceTimer = nullptr;
    for (Timer** t : {&g->topologyTimer, &g->recordTimer, &g->relayTimer, &g->fetchTimer, &g->streamKeysTimer})
        if (*t) {
            TimerList::cancel(*t);
            *t = nullptr;
        }
    for (auto& [address, id] : g->multicast)
        if (id >= 0) {
            multicastOwners_.erase(id);
            host_.closeMulticast(id);
        }
    for (auto it = incoming_.begin(); it != incoming_.end();)
        if (it->second.channelGroup == g)
            it = incoming_.erase(it);
        else
            ++it;
    Bytes id = g->groupId;
    groups_.erase(id);
}

// The server introduces the group's members on a channel of the group's.
void GroupManager::serverChannel(Group* g) {
    PeerSession* server = host_.serverSession();
    if (!server || server->state() != PeerSession::kOpen)
        return;
    Ref<FlowMetadata> m = makeRef<FlowMetadata>();
    m->setType(FlowMetadata::kGroupControl);
    Bytes sig;
    codec_.encode(m.get(), sig);
    g->channel = Ref<RtmfpSendFlow>::share(server->openFlow(sig, 3));
    if (!g->channel)
        return;
    g->channelSession = Ref<PeerSession>::share(server);
    channelOwners_[g->channel.get()] = g;
    Bytes join{0x01};
    putOption(join, 0x15, g->groupId.data(), g->groupId.size());
    if (!write(g->channel.get(), join)) {
        channelOwners_.erase(g->channel.get());
        g->channel->close();
        g->channel = Ref<RtmfpSendFlow>();
    }
}

Ref<EndpointAddress> GroupManager::serverAddress() {
    PeerSession* server = host_.serverSession();
    if (!server || server->state() != PeerSession::kOpen)
        return Ref<EndpointAddress>();
    auto a = makeRef<EndpointAddress>();
    a->copyFrom(&server->farAddress());
    return a;
}

bool GroupManager::introduce(Group* g, const Bytes& peerId, const std::vector<Ref<EndpointAddress>>& addresses,
                             int mode) {
    if (g->closed)
        return false;
    PeerRecord* r = recordOf(g, peerId, true, mode != kMemberHint);
    if (!r)
        return false;
    if (!r->neighbour && r->addresses.empty())
        for (size_t i = 0; i < addresses.size() && i < kMostRecordAddresses; ++i)
            r->addresses.push_back(addresses[i]);
    if (!(r->flags & kRecordHeard)) {
        if (mode == kMemberHint)
            r->flags |= kRecordHint;
        else
            r->flags &= uint8_t(~kRecordHint);
    }
    if (mode == kPinnedPeer)
        r->flags |= kRecordPinned;
    else
        r->flags &= uint8_t(~kRecordPinned);
    if (mode != kMemberHint)
        connectTo(g, r, addresses);
    return true;
}

void GroupManager::connectTo(Group* g, PeerRecord* r, const std::vector<Ref<EndpointAddress>>& addresses) {
    Neighbour* n = neighbourFor(g, r->peerId, false);
    if (!n) {
        if (g->neighbours.size() >= kMostNeighbours)
            return;
        n = neighbourFor(g, r->peerId, true);
        if (!n)
            return;
        n->addresses = r->addresses;
    }
    addAddresses(n->addresses, addresses);
    if (!n->controlOut) {
        n->lastTry = instance_.secondsCounter();
        // Of two members that may name each other at once, the one with the
        // higher peer ID waits a moment (onTick) for the other's session, so
        // that two sessions do not open between them.
        if (ownPeerId_ > r->peerId && !n->waited && !n->session) {
            n->waited = true;
            return;
        }
        PeerSession* s = host_.sessionToPeer(r->peerId, n->addresses);
        if (s && s->state() == PeerSession::kOpen)
            openControl(n, s);
        else
            n->session.reset(s);
    }
}

bool GroupManager::addPeer(int32_t handle, const std::string& peerIdText, int mode) {
    Group* g = groupOf(handle);
    PeerIdentity id;
    if (!g || peerIdText.size() != 64 || !id.setFromPeerIdText(peerIdText) || mode < 0 || mode > kMemberHint)
        return false;
    return introduce(g, id.peerIdBytes(), {}, mode);
}

bool GroupManager::introducePeer(int32_t handle, const std::string& peerIdText, int mode) {
    Group* g = groupOf(handle);
    Ref<EndpointAddress> via = serverAddress();
    PeerIdentity id;
    if (!g || !via || peerIdText.size() != 64 || !id.setFromPeerIdText(peerIdText) || mode < 0 || mode > kMemberHint)
        return false;
    // False when no record could be kept (a hint past the cap on records).
    return introduce(g, id.peerIdBytes(), {via}, mode);
}

size_t GroupManager::peerRecordCount(int32_t handle) {
    Group* g = groupOf(handle);
    return g ? g->records.size() : 0;
}

bool GroupManager::peerRecord(int32_t handle, const std::string& peerIdText, PeerRecordInfo& out) {
    Group* g = groupOf(handle);
    PeerIdentity id;
    if (!g || peerIdText.size() != 64 || !id.setFromPeerIdText(peerIdText))
        return false;
    PeerRecord* r = recordOf(g, id.peerIdBytes(), false);
    if (!r)
        return false;
    out.backoff = r->backoff;
    out.lastHeard = r->lastHeard;
    out.lastFailure = r->lastFailure;
    out.flags = r->flags;
    out.hasNeighbour = r->neighbour != nullptr;
    out.addresses = r->addresses.size();
    return true;
}

void GroupManager::setPeerRecordLifetime(int32_t handle, uint32_t ms) {
    if (Group* g = groupOf(handle))
        g->recordLifetimeMs = ms;
}

std::vector<std::string> GroupManager::neighbourIds(int32_t handle) {
    std::vector<std::string> out;
    if (Group* g = groupOf(handle))
        for (Neighbour* n : g->ring)
            out.push_back(n->peerIdText);
    return out;
}

// --- IP multicast ---------------------------------------------------------------------

namespace {
constexpr size_t kMostDatagram = 8192;
} // namespace

uint32_t GroupManager::random32() {
    uint32_t r = 0;
    instance_.crypto().randomBytes(&r, sizeof r);
    return r;
}

// Datagrams are AES-128-CBC under the group ID's first 16 bytes with a zero
// IV, then 8 bytes of HMAC-SHA-256 over the ciphertext keyed with the
// specifier's prefix.
void GroupManager::openMulticast(Group* g, const std::vector<MulticastAddressSpec>& addresses) {
    bool added = false;
    for (const MulticastAddressSpec& a : addresses) {
        bool known = false;
        for (auto& [have, id] : g->multicast)
            known = known || have == a;
        if (known)
            continue;
        int32_t id = host_.openMulticast(a);
        g->multicast.emplace_back(a, id);
        if (id >= 0)
            multicastOwners_[id] = g;
        added = true;
    }
    if (!added)
        return;
    if (!g->encrypt) {
        g->encrypt = makeRef<AesCipher>();
        g->decrypt = makeRef<AesCipher>();
        g->encrypt->setKey(g->groupId.data(), 0, false);
        g->decrypt->setKey(g->groupId.data(), 0, true);
    }
    if (g->spec.memberUpdates) {
        g->burst = 2;
        scheduleAnnounce(g, 20 + random32() % 60);
    }
}

void GroupManager::scheduleAnnounce(Group* g, uint32_t delayMs) {
    TimerList::cancel(g->announceTimer);
    g->announceTimer = instance_.newTimer(int32_t(delayMs), 0, announceTimer, g);
}

void GroupManager::announceTimer(Timer* timer, uint32_t, void* user) {
    auto* g = static_cast<Group*>(user);
    if (g->announceTimer == timer)
        g->announceTimer = nullptr;
    g->manager->announce(g);
}

void GroupManager::announce(Group* g) {
    if (g->closed)
        return;
    Bytes plain;
    putOption(plain, 0x1a, ownPeerId_.data(), ownPeerId_.size());
    if (g->burst > 0) {
        putOption(plain, 0x2a, nullptr, 0);
        --g->burst;
    }
    // The streams published here, as many as the datagram holds by key and
    // ID; then their headers, from the first, while they all still fit.
    if (g->spec.multicast) {
        std::vector<std::pair<const McStream*, Bytes>> named;
        size_t length = plain.size();
        for (auto& [sid, st] : g->streams) {
            if (!st->publisher || st->ended || st->name.empty())
                continue;
            Bytes naming = streamNaming(st.get(), false);
            if (datagramHolds(length + naming.size())) {
                length += naming.size();
                named.emplace_back(st.get(), std::move(naming));
            }
        }
        for (auto& [st, naming] : named) {
            Bytes whole = streamNaming(st, true);
            if (datagramHolds(length - naming.size() + whole.size())) {
                length += whole.size() - naming.size();
                naming = std::move(whole);
            }
        }
        for (const auto& [st, naming] : named)
            plain.insert(plain.end(), naming.begin(), naming.end());
    }
    sendGroupDatagram(g, std::move(plain));
    g->suppression = 0;
    scheduleAnnounce(g, g->burst > 0 ? 1000 : 25000 + random32() % 5000);
}

// A stream published here as a datagram names it: its key (0x21), then its
// ID, then (`withHeader`) its header.
Bytes GroupManager::streamNaming(const McStream* st, bool withHeader) {
    Bytes naming;
    putOption(naming, 0x21, reinterpret_cast<const uint8_t*>(st->name.data()), st->name.size());
    putOption(naming, kDatagramStreamId, st->id.data(), st->id.size());
    if (withHeader)
        putOption(naming, kDatagramStreamHeader, st->header.data(), st->header.size());
    return naming;
}

// Whether a datagram of that many plain bytes can go (padded, with its check).
bool GroupManager::datagramHolds(size_t plainLength) {
    return (plainLength + 15) / 16 * 16 + 8 <= kMostDatagram;
}

// Names a stream published here in a datagram, with its header when that
// fits. Left out when the datagram, with `more` bytes still to come, would
// then be too long to go even without the header (the rest of it still goes).
void GroupManager::nameStream(Bytes& plain, const McStream* st, size_t more) {
    for (bool withHeader : {true, false}) {
        Bytes naming = streamNaming(st, withHeader);
        if (datagramHolds(plain.size() + naming.size() + more)) {
            plain.insert(plain.end(), naming.begin(), naming.end());
            return;
        }
    }
}

void GroupManager::sendGroupDatagram(Group* g, Bytes plain) {
    if (!g->encrypt)
        return;
    plain.resize((plain.size() + 15) / 16 * 16, 0);
    if (!datagramHolds(plain.size()))
        return;
    Bytes datagram(plain.size() + 8);
    uint8_t iv[16] = {}, mac[32];
    if (!g->encrypt->cbcEncrypt(iv, plain.data(), plain.size() / 16, datagram.data()) ||
        !hmacSha256(g->prefix.data(), g->prefix.size(), datagram.data(), plain.size(), mac))
        return;
    std::copy(mac, mac + 8, datagram.begin() + long(plain.size()));
    for (auto& [address, id] : g->multicast)
        if (address.source.empty())
            host_.sendMulticast(datagram.data(), datagram.size(), address);
}

// What a member publishes also goes to the group's IP-multicast addresses,
// a fragment a datagram (so that one fits a packet): the stream named as
// in announcements (so that a member that hears the publisher only here
// receives it from its first fragment, not from the next announcement,
// which may be half a minute away or never come without member updates),
// then the stream's key and ID and the fragment as it goes to neighbours
// (the end marker does not name the stream: it would make it at a member
// that heard nothing of it before, only to end it). Members on the network take it as a fragment from no neighbour and pass
// it on to theirs.
void GroupManager::multicastFragment(McStream* st, const StreamFragment& f) {
    Group* g = st->group;
    if (!st->publisher || g->closed || !g->encrypt || st->name.empty())
        return;
    Bytes fragment;
    putOption(fragment, 0x01, reinterpret_cast<const uint8_t*>(st->name.data()), st->name.size());
    putOption(fragment, kDatagramStreamId, st->id.data(), st->id.size());
    Bytes m = encodeStreamFragment(f);
    putOption(fragment, 0x0d, m.data(), m.size());
    Bytes plain;
    if (g->spec.multicast && !(f.flags & streamflag::kEnd))
        nameStream(plain, st, fragment.size());
    plain.insert(plain.end(), fragment.begin(), fragment.end());
    sendGroupDatagram(g, std::move(plain));
}

void GroupManager::multicastDatagram(const uint8_t* b, size_t length, const EndpointAddress& from, int32_t id) {
    auto owner = multicastOwners_.find(id);
    if (owner == multicastOwners_.end())
        return;
    Group* g = owner->second;
    if (g->closed || length < 8 || length > kMostDatagram || (length - 8) % 16 || !g->decrypt)
        return;
    size_t n = length - 8;
    uint8_t mac[32];
    if (!hmacSha256(g->prefix.data(), g->prefix.size(), b, n, mac) || memcmp(mac, b + n, 8))
        return;
    Bytes plain(n);
    uint8_t iv[16] = {};
    if (n && !g->decrypt->cbcDecrypt(iv, b, n / 16, plain.data()))
        return;
    const uint8_t* p = plain.data();
    const uint8_t* end = p + n;
    bool own = false, asked = false;
    // Media fragments of a stream (named by the last stream key, and by the
    // ID after it when the publisher gave one).
    Bytes key, keyId;
    bool hasKey = false;
    std::vector<std::pair<const uint8_t*, size_t>> fragments;
    // The streams published in the group, by their keys (each with the ID
    // and the header after it, when given).
    struct Named {
        std::string key;
        Bytes id, header;
    };
    std::vector<Named> published;
    uint64_t lastType = 0;
    bool naming = false; // the options since the last 0x21 were its ID and header
    Option o;
    while (p < end && nextOption(p, end, o)) {
        if (o.marker)
            continue;
        uint64_t previous = lastType;
        lastType = o.type;
        if (o.type == kDatagramStreamHeader) {
            if (naming && published.back().header.empty())
                published.back().header.assign(o.value, o.value + o.length);
            continue;
        }
        naming = naming && o.type == kDatagramStreamId;
        if (o.type == 0x01) {
            key.assign(o.value, o.value + o.length);
            keyId.clear();
            hasKey = true;
            continue;
        }
        if (o.type == kDatagramStreamId) {
            // The ID of the stream whose key came just before.
            if (o.length != kStreamIdLength)
                continue;
            if (previous == 0x01)
                keyId.assign(o.value, o.value + o.length);
            else if (previous == 0x21 && !published.empty())
                published.back().id.assign(o.value, o.value + o.length);
            continue;
        }
        if (o.type == 0x0d) {
            fragments.emplace_back(o.value, o.length);
            continue;
        }
        if (o.type == 0x21 && g->spec.multicast) {
            published.push_back({std::string(reinterpret_cast<const char*>(o.value), o.length), {}, {}});
            naming = true;
            continue;
        }
        if (o.type == 0x1a && g->spec.memberUpdates && o.length == 32) {
            Bytes peer(o.value, o.value + 32);
            if (peer == ownPeerId_) {
                own = true;
                continue;
            }
            // The sender's address, as this datagram came from it.
            std::vector<Ref<EndpointAddress>> at;
            auto a = makeRef<EndpointAddress>();
            a->copyFrom(&from);
            at.push_back(a);
            // Both members hear each other: the one with the lower peer ID
            // opens the link, so that no two sessions open at once. The
            // first ten are linked to; the others, and those that open the
            // link themselves, are remembered as hints for the topology.
            if (g->introductions < 10 && ownPeerId_ < peer) {
                ++g->introductions;
                introduce(g, peer, at);
            } else {
                introduce(g, peer, at, kMemberHint);
            }
            if (g->suppression > 0)
                --g->suppression;
            else if (g->burst == 0 && g->announceTimer)
                scheduleAnnounce(g, 15000 + random32() % 15000);
        } else if (o.type == 0x1b && g->spec.memberUpdates && o.length == 32) {
            // A member update: a hint, reached through the server (none
            // without one).
            if (Ref<EndpointAddress> via = serverAddress())
                introduce(g, Bytes(o.value, o.value + 32), {via}, kMemberHint);
        } else if (o.type == 0x2a) {
            asked = true;
        }
    }
    for (const Named& named : published)
        receiveStreamKey(g, named.key, named.id, false, named.header);
    if (asked && !own && g->announceTimer && g->burst == 0) {
        scheduleAnnounce(g, 125 + random32() % 375);
        g->suppression = 5;
    }
    if (fragments.empty() || !hasKey || !g->spec.multicast)
        return;
    // The stream is looked up, not made.
    McStream* st = datagramStream(g, std::string(key.begin(), key.end()), keyId);
    if (!st)
        return;
    uint32_t now = instance_.host().now();
    for (const auto& [bytes, size] : fragments) {
        if (st->ended)
            break;
        st->stats.ipFragments++;
        st->stats.ipBytes += size;
        st->ipMeter.add(size, now);
        StreamFragment f;
        if (decodeStreamFragment(bytes, size, f))
            takeFragment(st, f, nullptr);
    }
}

// The one stream a datagram's fragments belong to. With the publisher's ID:
// the stream of that ID, or the stream made of the key that does not know
// its publisher's ID yet (it takes this one). With the key alone: the
// stream made of the key, or the only stream of the name.
GroupManager::McStream* GroupManager::datagramStream(Group* g, const std::string& key, const Bytes& id) {
    if (key.empty())
        return nullptr;
    if (!id.empty()) {
        if (McStream* st = findStream(g, id))
            return st->publisher ? nullptr : st;
        return adoptKeyStream(g, key, id) ? findStream(g, id) : nullptr;
    }
    if (McStream* st = findStream(g, keyStreamId(key)))
        return st->publisher ? nullptr : st;
    McStream* only = nullptr;
    for (auto& [sid, s] : g->streams)
        if (!s->publisher && !s->ended && s->name == key) {
            if (only)
                return nullptr; // two publishers of the name: neither is known to be this one
            only = s.get();
        }
    return only;
}

GroupManager::McStream* GroupManager::findStream(Group* g, const Bytes& id) {
    if (id.empty())
        return nullptr;
    if (auto it = g->streams.find(id); it != g->streams.end())
        return it->second.get();
    for (auto& [sid, s] : g->streams)
        if (s->keyId == id)
            return s.get();
    return nullptr;
}

size_t GroupManager::receivedStreams(Group* g) {
    size_t n = 0;
    for (auto& [sid, s] : g->streams)
        n += !s->publisher && !s->ended;
    return n;
}

// A stream known by its key alone (a server feeds it, or a datagram names
// it without its publisher's ID) has an ID made of the key: every member
// makes the same, so their neighbours take it for one stream. Publishers'
// IDs are 32 bytes: this one is never one of them.
Bytes GroupManager::keyStreamId(const std::string& key) {
    Bytes id{'F', 'D'};
    id.insert(id.end(), key.begin(), key.end());
    if (id.size() == kStreamIdLength)
        id.push_back(0);
    return id;
}

// A stream this member made of a key alone is the one a neighbour's header
// or a publisher's datagram of that key names by its publisher's ID: it
// takes that ID and goes on, with what it holds and delivered, its players
// and its neighbours (those that know it by the key's ID still reach it).
bool GroupManager::adoptKeyStream(Group* g, const std::string& key, const Bytes& id) {
    if (key.empty() || id.empty() || g->streams.count(id))
        return false;
    Bytes made = keyStreamId(key);
    auto it = g->streams.find(made);
    if (it == g->streams.end())
        return false;
    McStream* k = it->second.get();
    if (!k->byKey || k->ended)
        return false;
    k->byKey = false;
    k->keyId = made;
    std::unique_ptr<McStream> moved = std::move(it->second);
    g->streams.erase(it);
    moved->id = id;
    g->streams[id] = std::move(moved);
    return true;
}

// A stream named by a datagram. With its publisher's ID: the stream of that
// ID (its own too), else one made with it; with the publisher's header too,
// the stream has the publisher's settings and header (one whose header was
// made here takes them). With the key alone: a stream of that name this
// member knows serves, else one is made with the key's ID. Streams are made
// while the group receives fewer than kMostStreams; the group hears of the
// name when no other stream of it lives, and the neighbours hear of the
// stream, as of any other.
void GroupManager::receiveStreamKey(Group* g, const std::string& key, const Bytes& publisherId, bool quiet,
                                    const Bytes& header) {
    if (key.empty() || g->closed)
        return;
    StreamHeader h;
    bool withHeader = !publisherId.empty() && !header.empty() &&
                      decodeStreamHeader(header.data(), header.size(), h) && h.hasKey &&
                      h.key == Bytes(key.begin(), key.end()) && h.streamId == publisherId;
    auto publishersHeader = [&](McStream* st) {
        if (st && withHeader && st->headerMade && !st->publisher)
            takeHeader(st, h, header.data(), header.size());
    };
    Bytes id = publisherId;
    if (!id.empty()) {
        if (McStream* st = findStream(g, id)) {
            publishersHeader(st);
            wake(st);
            return;
        }
        if (adoptKeyStream(g, key, id)) {
            McStream* st = findStream(g, id);
            publishersHeader(st);
            wake(st);
            return;
        }
    } else {
        for (auto& [sid, s] : g->streams)
            if (!s->ended && s->name == key) {
                if (!quiet)
                    wake(s.get());
                return;
            }
        id = keyStreamId(key);
    }
    if (auto it = g->streams.find(id); it != g->streams.end()) {
        // Its ended stream: one a neighbour knows by this ID relays what
        // it holds till it goes. One known by the key alone holds nothing
        // anyone asks for: the key is the name published again, and a
        // stream made afresh takes its fragments from the first.
        if (!it->second->ended || !it->second->byKey)
            return;
        dropStream(g, id);
    }
    if (receivedStreams(g) >= kMostStreams)
        return;
    McStream* st = streamFor(g, id, true);
    if (!st)
        return;
    st->name = key;
    st->byKey = publisherId.empty();
    st->lastReceived = instance_.host().now();
    st->nextPushAt = st->lastReceived + 1950 + random32() % 100;
    st->header = headerOf(st);
    st->headerMade = true;
    publishersHeader(st);
    if (g->spec.streamNames.count(Bytes(key.begin(), key.end())))
        st->idleTimeoutMs = 0;
    st->quiet = true;
    attachPlayers(st);
    if (!quiet)
        wake(st);
}

// The publisher's header (from a neighbour, or from a datagram of the
// publisher's) of a stream received here: the stream passes it on as it
// came, and takes the publisher's settings from it.
void GroupManager::takeHeader(McStream* st, const StreamHeader& h, const uint8_t* bytes, size_t length) {
    st->header.assign(bytes, bytes + length);
    st->headerMade = false;
    st->params.pushNeighbourLimit = h.pushNeighbours ? 4 : 0;
    st->params.windowMs = h.windowMs;
    st->params.availabilityPeriodMs = h.availabilityPeriodMs;
    st->params.fetchPeriodMs = h.fetchPeriodMs;
    st->params.availabilitySendToAll = h.sendToAll;
    st->idleTimeoutMs = h.idleTimeoutMs;
    // A stream the specifier names is received for good: no idle end.
    if (st->group->spec.streamNames.count(h.key))
        st->idleTimeoutMs = 0;
}

// A stream that came to be known: the group hears of its name unless
// another live stream has it, and the neighbours hear of the stream.
void GroupManager::wake(McStream* st) {
    if (!st || !st->quiet || st->ended)
        return;
    st->quiet = false;
    Group* g = st->group;
    bool named = false;
    for (auto& [sid, other] : g->streams)
        named = named || (other.get() != st && !other->ended && !other->quiet && other->name == st->name);
    if (!named && !st->name.empty()) {
        GroupEvent e;
        e.kind = GroupEvent::kStreamPublish;
        e.name = st->name;
        fanOut(g, e);
    }
    announceToNeighbours(st);
}

void GroupManager::announceToNeighbours(McStream* st) {
    for (auto& [pid, n] : st->group->neighbours)
        if (n->open)
            announceStream(st, n.get());
}

void GroupManager::streamKeysTimer(Timer* timer, uint32_t, void* user) {
    auto* g = static_cast<Group*>(user);
    if (g->streamKeysTimer == timer)
        g->streamKeysTimer = nullptr;
    if (g->closed)
        return;
    for (const Bytes& key : g->spec.streamNames)
        g->manager->receiveStreamKey(g, std::string(key.begin(), key.end()), {}, true);
}

// --- neighbours -----------------------------------------------------------------------

GroupManager::Neighbour* GroupManager::neighbourFor(Group* g, const Bytes& peerId, bool make) {
    auto it = g->neighbours.find(peerId);
    if (it != g->neighbours.end())
        return it->second.get();
    if (!make || g->closed)
        return nullptr;
    auto n = std::make_unique<Neighbour>();
    n->group = g;
    n->peerId = peerId;
    n->peerIdText = hexOf(peerId.data(), peerId.size());
    parseAddress(groupAddressText(n->peerIdText), n->address);
    n->createdAt = instance_.secondsCounter();
    n->lastCheckSent = n->createdAt;
    Neighbour* raw = n.get();
    g->neighbours[peerId] = std::move(n);
    if (PeerRecord* r = recordOf(g, peerId, true, true))
        r->neighbour = raw;
    return raw;
}

GroupManager::PeerRecord* GroupManager::recordOf(Group* g, const Bytes& peerId, bool make, bool force, bool* made) {
    if (made)
        *made = false;
    if (peerId.size() != 32 || peerId == ownPeerId_)
        return nullptr;
    auto it = g->records.find(peerId);
    if (it != g->records.end())
        return &it->second;
    if (!make || (!force && g->records.size() >= kMostRecords))
        return nullptr;
    PeerRecord& r = g->records[peerId];
    r.peerId = peerId;
    parseAddress(groupAddressText(hexOf(peerId.data(), peerId.size())), r.address);
    r.lastHeard = instance_.secondsCounter();
    if (made)
        *made = true;
    return &r;
}

GroupManager::PeerRecord* GroupManager::recordOf(Neighbour* n) { return recordOf(n->group, n->peerId, false); }

bool GroupManager::inBackoff(const PeerRecord& r) const {
    return !r.neighbour && r.lastFailure && int32_t(instance_.secondsCounter() - (r.lastFailure + r.backoff)) < 0;
}

// Every flow but the control flow answers the neighbour's control flow, in
// its session (when both ends opened sessions at once, the two control
// flows may run in different ones).
RtmfpSendFlow* GroupManager::openLink(Neighbour* n, uint32_t kind, uint32_t priority) {
    RtmfpRecvFlow* answering = kind == kControl ? nullptr : n->controlIn.get();
    if (kind != kControl && !answering)
        return nullptr;
    PeerSession* session = answering ? &answering->session() : n->session.get();
    if (!session || session->state() != PeerSession::kOpen)
        return nullptr;
    Ref<FlowMetadata> m = Ref<FlowMetadata>::adopt(FlowMetadata::groupLink(kind));
    Bytes sig;
    if (!codec_.encode(m.get(), sig))
        return nullptr;
    return session->openFlow(sig, priority, answering);
}

void GroupManager::openControl(Neighbour* n, PeerSession* session) {
    if (n->controlOut || n->closed)
        return;
    n->session.reset(session);
    n->controlOut = Ref<RtmfpSendFlow>::share(openLink(n, kControl, 3));
    if (!n->controlOut)
        return;
    controlOwners_[n->controlOut.get()] = n;
    // The join: group ID, the proof over the far nonce, the target.
    Bytes join{0x01};
    putOption(join, 0, n->group->groupId.data(), n->group->groupId.size());
    if (SessionCrypto* c = session->sessionCrypto()) {
        uint8_t mac[32];
        if (hmacSha256(n->group->authentication.data(), n->group->authentication.size(), c->farNonce(), 32, mac))
            putOption(join, 1, mac, 32);
    }
    putOption(join, 3, n->peerId.data(), n->peerId.size());
    write(n->controlOut.get(), join);
    write(n->controlOut.get(), Bytes{0x02});
    write(n->controlOut.get(), Bytes{uint8_t(n->group->receiveMode ? 0x0F : 0x0E)});
    if (n->controlIn)
        linkOpened(n);
}

void GroupManager::onJoin(RtmfpRecvFlow* flow, const uint8_t* b, size_t length) {
    incoming_.erase(flow);
    if (length < 1 || b[0] != 0x01) {
        flow->reject();
        return;
    }
    const uint8_t* p = b + 1;
    const uint8_t* end = b + length;
    Bytes groupId, proof, target;
    bool hasProof = false, hasTarget = false;
    Option o;
    while (p < end) {
        if (!nextOption(p, end, o)) {
            flow->reject();
            return;
        }
        if (o.marker)
            continue;
        if (o.type == 0)
            groupId.assign(o.value, o.value + o.length);
        else if (o.type == 1) {
            proof.assign(o.value, o.value + o.length);
            hasProof = true;
        } else if (o.type == 3) {
            target.assign(o.value, o.value + o.length);
            hasTarget = true;
        }
    }
    auto it = groupId.empty() ? groups_.end() : groups_.find(groupId);
    PeerSession& session = flow->session();
    if (it == groups_.end() || it->second->closed || !session.farIdentity().hasPeerId()) {
        flow->reject();
        return;
    }
    Group* g = it->second.get();
    // Members prove they know the group's name over this session's nonce.
    SessionCrypto* c = session.sessionCrypto();
    uint8_t mac[32];
    if (!hasProof || proof.size() != 32 || !c ||
        !hmacSha256(g->authentication.data(), g->authentication.size(), c->nearNonce(), 32, mac) ||
        memcmp(mac, proof.data(), 32)) {
        flow->reject();
        return;
    }
    const Bytes& far = session.farIdentity().peerIdBytes();
    Neighbour* n = g->neighbours.size() < kMostNeighbours || g->neighbours.count(far) ? neighbourFor(g, far, true)
                                                                                        : nullptr;
    if (!n) {
        flow->reject();
        return;
    }
    bool forUs = !hasTarget || target == ownPeerId_;
    if (!forUs || n->controlIn) {
        flow->reject();
        if (!n->controlOut)
            openControl(n, &session);
        return;
    }
    n->controlIn = Ref<RtmfpRecvFlow>::share(flow);
    Incoming in;
    in.neighbour = n;
    in.kind = kControl;
    incoming_[flow] = in;
    if (!n->controlOut)
        openControl(n, &session);
    else
        linkOpened(n);
}

void GroupManager::ringInsert(Group* g, Neighbour* n) {
    // Clockwise from this peer: smaller (address - own) first.
    RingNumber d;
    RingNumber::subtract(n->address, own_, d);
    auto at = g->ring.begin();
    for (; at != g->ring.end(); ++at) {
        RingNumber e;
        RingNumber::subtract((*at)->address, own_, e);
        if (RingNumber::less(d, e))
            break;
    }
    g->ring.insert(at, n);
}

void GroupManager::linkOpened(Neighbour* n) {
    if (n->open || n->closed || !n->controlIn || !n->controlOut)
        return;
    Group* g = n->group;
    n->open = true;
    n->openedAt = instance_.secondsCounter();
    if (PeerRecord* r = recordOf(g, n->peerId, true, true)) {
        r->neighbour = n;
        r->backoff = kFirstBackoff;
        r->connectedAt = n->openedAt;
        r->lastHeard = n->openedAt;
        r->flags = uint8_t((r->flags | kRecordConnected | kRecordHeard) & ~kRecordHint);
        if (r->addresses.empty() && n->session) {
            auto a = makeRef<EndpointAddress>();
            a->copyFrom(&n->session->farAddress());
            a->setOrigin(2);
            r->addresses.push_back(a);
        }
    }
    ringInsert(g, n);
    GroupEvent e;
    e.kind = GroupEvent::kNeighborConnect;
    e.neighbor = addressText(n->address);
    e.peerId = n->peerIdText;
    fanOut(g, e);
    sendPeerList(n);
    if (!g->have.isEmpty() || !g->want.isEmpty())
        openReplication(n);
    // Posts made from now on are offered to it, and fetched from it.
    g->relayTargets.push_back(n);
    g->fetchCandidates.push_back(n);
    // The streams we know.
    for (auto& [id, st] : g->streams)
        if (!st->ended && !st->quiet)
            announceStream(st.get(), n);
}

void GroupManager::closeNeighbour(Neighbour* n) {
    if (n->closed)
        return;
    n->closed = true;
    Group* g = n->group;
    bool wasOpen = n->open;
    n->open = false;
    for (auto* f : {&n->controlOut, &n->directOut, &n->replicationOut, &n->postingOut, &n->contentOut})
        if (*f) {
            controlOwners_.erase(f->get());
            (*f)->close();
        }
    if (n->controlIn) {
        incoming_.erase(n->controlIn.get());
        n->controlIn->reject();
    }
    if (RtmfpRecvFlow* in = linkIn(n, kReplication); in && in->isOpen() && !n->requested.isEmpty() && !g->closed)
        linger(n, in);
    for (auto& f : n->linksIn) {
        if (lingering_.count(f.get()))
            continue;
        incoming_.erase(f.get());
        f->reject();
    }
    dropStreamLinks(n);
    g->ring.erase(std::remove(g->ring.begin(), g->ring.end(), n), g->ring.end());
    forget(g->relayTargets, n);
    forget(g->fetchCandidates, n);
    if (PeerRecord* r = recordOf(n); r && r->neighbour == n) {
        r->neighbour = nullptr;
        r->flags &= uint8_t(~kRecordConnected);
        // A link that never opened: the member is left alone for a while,
        // twice as long after each such failure.
        if (!wasOpen) {
            r->backoff = std::min(r->backoff * 2, kLongestBackoff);
            r->lastFailure = std::max(instance_.secondsCounter(), 1u);
        }
    }
    for (auto& [id, p] : g->posts) {
        p.holders.erase(std::remove(p.holders.begin(), p.holders.end(), n), p.holders.end());
        if (p.requestedFrom == n) {
            p.requestedFrom = nullptr;
            if (!g->closed)
                requestPost(g, &p);
        }
    }
    std::vector<uint64_t> lost;
    if (lingering_.count(linkIn(n, kReplication)))
        n->requested.clear(); // the flow that brings them is kept
    for (const auto& r : n->requested.ranges())
        for (uint64_t i = r.low; i <= r.high && lost.size() < kMostRequests; ++i)
            lost.push_back(i);
    for (auto it = g->pending.begin(); it != g->pending.end();)
        if (it->second.neighbour == n)
            it = g->pending.erase(it);
        else
            ++it;
    if (wasOpen && !g->closed) {
        GroupEvent e;
        e.kind = GroupEvent::kNeighborDisconnect;
        e.neighbor = addressText(n->address);
        e.peerId = n->peerIdText;
        fanOut(g, e);
    }
    if (!g->closed)
        recomputeCoverage(g);
    Bytes id = n->peerId;
    auto keep = std::move(g->neighbours[id]);
    g->neighbours.erase(id);
    if (!g->closed)
        for (uint64_t i : lost)
            fetchFailed(g, i, nullptr);
}

void GroupManager::onSessionOpened(PeerSession* session) {
    for (auto& [gid, g] : groups_)
        for (auto& [pid, n] : g->neighbours)
            if (!n->controlOut && !n->closed && session->farIdentity().hasPeerId() &&
                session->farIdentity().peerIdBytes() == n->peerId)
                openControl(n.get(), session);
}

void GroupManager::onSessionClosed(PeerSession* session) {
    for (auto& [gid, g] : groups_) {
        std::vector<Neighbour*> gone;
        for (auto& [pid, n] : g->neighbours) {
            if (n->session.get() != session)
                continue;
            if (n->open || n->controlIn) {
                gone.push_back(n.get());
            } else {
                // A link that never opened tries again (onTick) until its
                // two minutes are up.
                if (n->controlOut) {
                    controlOwners_.erase(n->controlOut.get());
                    n->controlOut->close();
                    n->controlOut = Ref<RtmfpSendFlow>();
                }
                n->session.reset();
            }
        }
        for (Neighbour* n : gone)
            closeNeighbour(n);
        if (g->channelSession.get() == session) {
            channelOwners_.erase(g->channel.get());
            g->channel = Ref<RtmfpSendFlow>();
            g->channelSession = Ref<PeerSession>();
        }
    }
}

// --- flows ------------------------------------------------------------------------

bool GroupManager::onNewFlow(RtmfpRecvFlow* flow) {
    const FlowMetadata* m = flow->metadata();
    if (!m || (m->type() != FlowMetadata::kGroupLink && m->type() != FlowMetadata::kGroupControl &&
               m->type() != FlowMetadata::kFragmentData))
        return false;
    if (m->type() == FlowMetadata::kFragmentData) {
        // A server feeds a stream of a group: the flow answers the group's
        // channel to it.
        auto owner = flow->returnFlow() ? channelOwners_.find(flow->returnFlow()) : channelOwners_.end();
        if (owner == channelOwners_.end() || owner->second->closed)
            return true; // refused
        Incoming in;
        in.feedGroup = owner->second;
        in.kind = FlowMetadata::kFragmentData;
        incoming_[flow] = in;
        flow->accept(kControlWindow);
        return true;
    }
    if (m->type() == FlowMetadata::kGroupControl) {
        // The server's side of a group's channel: it introduces members.
        auto owner = flow->returnFlow() ? channelOwners_.find(flow->returnFlow()) : channelOwners_.end();
        if (owner == channelOwners_.end())
            return true; // refused
        Incoming in;
        in.channelGroup = owner->second;
        in.kind = 2;
        incoming_[flow] = in;
        flow->accept(kControlWindow);
        return true;
    }
    uint32_t kind = m->linkKind();
    if (kind == kControl) {
        Incoming in;
        in.kind = kControl;
        incoming_[flow] = in;
        flow->accept(kControlWindow);
        return true;
    }
    if (kind == kStreamFragments) {
        // Answers the control flow of one of our streams to that neighbour.
        auto stream = flow->returnFlow() ? streamControlOwners_.find(flow->returnFlow()) : streamControlOwners_.end();
        if (stream == streamControlOwners_.end() || stream->second.second->closed)
            return true; // refused
        Incoming in;
        in.neighbour = stream->second.second;
        in.kind = kind;
        in.stream = stream->second.first;
        incoming_[flow] = in;
        streamLink(in.stream, in.neighbour).fragmentsIn = Ref<RtmfpRecvFlow>::share(flow);
        flow->accept(kLinkWindow, 1);
        return true;
    }
    auto owner = flow->returnFlow() ? controlOwners_.find(flow->returnFlow()) : controlOwners_.end();
    if (owner == controlOwners_.end() || (kind != kDirect && kind != kReplication && kind != kPosting &&
                                          kind != kContent && kind != kStreamControl))
        return true; // refused
    Neighbour* n = owner->second;
    if (n->closed)
        return true;
    Incoming in;
    in.neighbour = n;
    in.kind = kind;
    incoming_[flow] = in;
    n->linksIn.push_back(Ref<RtmfpRecvFlow>::share(flow));
    if (kind == kReplication)
        flow->setMeterWindow(kReplicationMeterMs);
    flow->accept(kind == kStreamControl ? kControlWindow : kLinkWindow, kind == kContent ? 1 : 0);
    return true;
}

bool GroupManager::onMessage(RtmfpRecvFlow* flow, const uint8_t* b, size_t length) {
    auto it = incoming_.find(flow);
    if (it == incoming_.end())
        return flow->metadata() && (flow->metadata()->type() == FlowMetadata::kGroupLink ||
                                    flow->metadata()->type() == FlowMetadata::kGroupControl ||
                                    flow->metadata()->type() == FlowMetadata::kFragmentData);
    Incoming in = it->second;
    if (in.kind == uint32_t(FlowMetadata::kFragmentData)) {
        onFeedMessage(flow, b, length);
        return true;
    }
    if (auto l = lingering_.find(flow); l != lingering_.end()) {
        onLingeringMessage(l->second.get(), b, length);
        return true;
    }
    if (in.channelGroup) {
        uint64_t type = 0;
        int k = decodeVlu64(b, &type, b + length);
        // 0x0b introduces a member to link to; 0x1b, a member hint, is
        // only remembered. The server is the way to either.
        if (k && (type == 0x0b || type == 0x1b) && length - size_t(k) == 32)
            if (Ref<EndpointAddress> via = serverAddress())
                introduce(in.channelGroup, Bytes(b + k, b + length), {via}, type == 0x0b ? kPlainPeer : kMemberHint);
        return true;
    }
    if (!in.neighbour) {
        onJoin(flow, b, length);
        return true;
    }
    Neighbour* n = in.neighbour;
    Group* g = n->group;
    if (n->closed || g->closed)
        return true;
    switch (in.kind) {
    case kControl: onControl(n, b, length); break;
    case kDirect:
        if (g->spec.routing) {
            GroupEvent e;
            e.kind = GroupEvent::kSendTo;
            e.peerId = addressText(n->address);
            e.data.assign(b, b + length);
            fanOut(g, e);
        }
        break;
    case kReplication: onReplication(n, b, length); break;
    case kPosting: onPostingMessage(n, b, length); break;
    case kContent:
        receivePosting(g, Bytes(b, b + length), n);
        break;
    case kStreamControl: onStreamControl(flow, n, in.stream, b, length); break;
    case kStreamFragments: onStreamFragment(in.stream, n, b, length); break;
    default: break;
    }
    return true;
}

bool GroupManager::onFlowClosed(RtmfpRecvFlow* flow) {
    auto it = incoming_.find(flow);
    if (it == incoming_.end())
        return false;
    Incoming in = it->second;
    if (auto l = lingering_.find(flow); l != lingering_.end()) {
        endLingering(l->second.get(), true);
        return true;
    }
    incoming_.erase(it);
    if (in.kind == uint32_t(FlowMetadata::kFragmentData)) {
        if (in.stream && in.stream->server && in.stream->server->data.get() == flow)
            closeFeed(in.stream);
        return true;
    }
    if (in.neighbour && in.kind == kControl && flow == in.neighbour->controlIn.get())
        closeNeighbour(in.neighbour);
    // A stream's flow from a neighbour that ended: the neighbour no longer
    // takes that stream's fragments from us.
    if (in.neighbour && in.stream && (in.kind == kStreamControl || in.kind == kStreamFragments)) {
        auto link = in.stream->links.find(in.neighbour);
        if (link != in.stream->links.end()) {
            if (link->second.controlIn.get() == flow)
                link->second.controlIn = Ref<RtmfpRecvFlow>();
            if (link->second.fragmentsIn.get() == flow)
                link->second.fragmentsIn = Ref<RtmfpRecvFlow>();
        }
    }
    return true;
}

bool GroupManager::onSendFlowFailed(RtmfpSendFlow* flow) {
    for (auto& [gid, g] : groups_)
        for (auto& [id, st] : g->streams)
            if (st->server && st->server->reply.get() == flow) {
                // The server takes no more requests: neighbours only.
                st->server->reply = Ref<RtmfpSendFlow>();
                st->fallbackMarginMs = 0;
                return true;
            }
    auto it = controlOwners_.find(flow);
    if (it != controlOwners_.end()) {
        Neighbour* n = it->second;
        controlOwners_.erase(it);
        closeNeighbour(n);
        return true;
    }
    auto c = channelOwners_.find(flow);
    if (c != channelOwners_.end()) {
        c->second->channel = Ref<RtmfpSendFlow>();
        channelOwners_.erase(c);
        return true;
    }
    auto st = streamControlOwners_.find(flow);
    if (st != streamControlOwners_.end()) {
        auto [stream, n] = st->second;
        streamControlOwners_.erase(st);
        auto link = stream->links.find(n);
        if (link != stream->links.end() && link->second.controlOut.get() == flow)
            link->second.controlOut = Ref<RtmfpSendFlow>();
        return true;
    }
    return false;
}

void GroupManager::onControl(Neighbour* n, const uint8_t* b, size_t length) {
    if (!length)
        return;
    if (PeerRecord* r = recordOf(n)) {
        r->lastHeard = instance_.secondsCounter();
        r->flags |= kRecordHeard;
    }
    switch (b[0]) {
    case 0x0A: onPeerList(n, b + 1, length - 1); break;
    case 0x0C: onCheck(n); break;
    case 0x0E:
    case 0x0F:
        n->coverage = b[0] == 0x0F;
        recomputeCoverage(n->group);
        break;
    default: break; // hello
    }
}

namespace {

bool linkLocal(const EndpointAddress& a) {
    const uint8_t* b = a.addressBytes();
    return a.family() == AF_INET6 && b[0] == 0xfe && (b[1] & 0xc0) == 0x80;
}

void putAddresses(Bytes& m, const std::vector<Ref<EndpointAddress>>& addresses) {
    uint8_t a[32];
    for (const auto& address : addresses)
        if (!linkLocal(*address))
            putOption(m, 10, a, size_t(address->encode(a)));
}

} // namespace

// Options (0 asks for the neighbour's list, 15 says this member is
// overloaded, 13 the neighbour's address as this member sees it, 10 this
// member's addresses), then an entry for each member chosen for the
// neighbour: peer ID, age in seconds, its addresses.
void GroupManager::sendPeerList(Neighbour* n, bool askForReply) {
    if (!n->session || !n->controlOut)
        return;
    Group* g = n->group;
    Bytes m{0x0A};
    uint8_t a[32];
    if (askForReply)
        putOption(m, 0, nullptr, 0);
    if (g->overloaded)
        putOption(m, 15, nullptr, 0);
    EndpointAddress seen;
    seen.copyFrom(&n->session->farAddress());
    seen.setOrigin(2);
    putOption(m, 13, a, size_t(seen.encode(a)));
    // This member's addresses: first where its neighbours see it (behind
    // a NAT, the only ones a far member can reach), then its own.
    std::vector<Ref<EndpointAddress>> mine;
    for (Neighbour* o : g->ring)
        if (o->seenAddress)
            addAddresses(mine, {o->seenAddress});
    addAddresses(mine, host_.ownAddresses());
    addAddresses(mine, g->ownAddresses);
    putAddresses(m, mine);
    m.push_back(0);
    uint32_t now = instance_.secondsCounter();
    for (PeerRecord* r : selectPeers(g, n->address, false)) {
        if (r->neighbour == n)
            continue;
        put(m, r->peerId.size());
        m.insert(m.end(), r->peerId.begin(), r->peerId.end());
        put(m, int32_t(now - r->lastHeard) > 0 ? now - r->lastHeard : 0);
        putAddresses(m, r->addresses);
        m.push_back(0);
    }
    write(n->controlOut.get(), m);
}

// What the neighbour says of itself and of the members it knows: records
// for them (an entry older than the records' lifetime is left out), then
// the topology takes its pick. A malformed entry ends the list.
bool decodePeerList(const uint8_t* b, size_t length, PeerList& out) {
    const uint8_t* p = b;
    const uint8_t* end = b + length;
    auto address = [](const Option& o, std::vector<Ref<EndpointAddress>>& to) {
        auto a = makeRef<EndpointAddress>();
        if (!a->decode(o.value, o.value + o.length))
            return false;
        if (to.size() < kMostRecordAddresses && !linkLocal(*a))
            to.push_back(a);
        return true;
    };
    Option o;
    for (;;) {
        if (p >= end || !nextOption(p, end, o))
            return false;
        if (o.marker)
            break;
        if (o.type == 0) {
            out.askForReply = true;
        } else if (o.type == 15) {
            out.overloaded = true;
        } else if (o.type == 13) {
            auto a = makeRef<EndpointAddress>();
            if (!a->decode(o.value, o.value + o.length))
                return false;
            a->setOrigin(2);
            out.seenAs = a;
        } else if (o.type == 10) {
            out.listsOwn = true;
            if (!address(o, out.own))
                return false;
        }
    }
    while (p < end) {
        PeerList::Entry e;
        uint64_t idLength = 0;
        int k = decodeLengthField(p, &idLength, end);
        if (!k)
            return false;
        e.peerId.assign(p + k, p + k + idLength);
        p += k + idLength;
        if (!(k = decodeVlu64(p, &e.ageSeconds, end)))
            return false;
        p += k;
        for (;;) {
            if (p >= end || !nextOption(p, end, o))
                return false;
            if (o.marker)
                break;
            if (o.type == 10 && !address(o, e.addresses))
                return false;
        }
        out.entries.push_back(std::move(e));
    }
    return true;
}

// What the neighbour says of itself and of the members it knows: records
// for them (an entry older than the records' lifetime is left out), then
// the topology takes its pick.
void GroupManager::onPeerList(Neighbour* n, const uint8_t* b, size_t length) {
    Group* g = n->group;
    PeerList list;
    decodePeerList(b, length, list);
    n->saidOverloaded = list.overloaded;
    if (list.seenAs)
        n->seenAddress = list.seenAs;
    std::vector<Ref<EndpointAddress>> theirs;
    if (n->session) {
        auto a = makeRef<EndpointAddress>();
        a->copyFrom(&n->session->farAddress());
        a->setOrigin(2);
        theirs.push_back(a);
    }
    addAddresses(theirs, list.own);
    if (PeerRecord* r = recordOf(n)) {
        if (list.listsOwn)
            r->addresses.clear();
        addAddresses(r->addresses, theirs);
    }
    uint32_t now = instance_.secondsCounter();
    uint64_t lifetime = (uint64_t(g->recordLifetimeMs) + 999) / 1000;
    for (PeerList::Entry& e : list.entries) {
        if (e.ageSeconds > lifetime)
            continue;
        bool made = false;
        PeerRecord* r = recordOf(g, e.peerId, true, false, &made);
        if (!r)
            continue;
        uint32_t heard = e.ageSeconds + 1 < now ? uint32_t(now - e.ageSeconds - 1) : 0;
        // A member learnt of here for the first time takes the entry's
        // time and addresses.
        if (made || int32_t(heard - r->lastHeard) > 0) {
            r->lastHeard = heard;
            if (!e.addresses.empty())
                r->addresses = std::move(e.addresses);
        }
    }
    if (list.askForReply)
        sendPeerList(n);
    if (++g->peerListsReceived <= 2)
        connectChosen(g);
}

// --- topology ----------------------------------------------------------------------

double GroupManager::randomFraction() { return double(random32()) / 4294967296.0; }

GroupManager::PeerRecord* GroupManager::closestKnownPeer(Group* g, const RingNumber& point, bool connectedOnly) {
    PeerRecord* best = nullptr;
    RingNumber bestDistance;
    for (auto& [id, r] : g->records) {
        if (!r.neighbour && (connectedOnly || inBackoff(r)))
            continue;
        RingNumber d;
        RingNumber::ringDistance(point, r.address, d);
        if (!best || RingNumber::less(d, bestDistance)) {
            best = &r;
            bestDistance.assign(&d);
        }
    }
    return best;
}

std::vector<GroupManager::PeerRecord*> GroupManager::selectPeers(Group* g, const RingNumber& target,
                                                                 bool connectedOnly) {
    const bool own = RingNumber::equals(target, own_);
    const uint32_t now = instance_.secondsCounter();
    std::vector<PeerRecord*> out;
    std::set<PeerRecord*> chosen;
    auto add = [&](PeerRecord* r) {
        if (chosen.insert(r).second)
            out.push_back(r);
    };
    auto connected = [](const PeerRecord& r) { return r.neighbour && r.neighbour->open; };
    auto qualifies = [&](const PeerRecord& r) { return connectedOnly ? connected(r) : !inBackoff(r); };
    // Members learnt of only as hints, or not heard of for long, are not
    // passed on.
    auto stale = [&](const PeerRecord& r) {
        return !r.neighbour && ((r.flags & kRecordHint) || now - r.lastHeard > kCandidateAge);
    };
    if (own)
        for (auto& [id, r] : g->records)
            if ((r.flags & kRecordPinned) && qualifies(r))
                add(&r);
    // Clockwise from the target, nearest first (distances as big-endian
    // bytes compare as numbers).
    using Distance = std::array<uint8_t, 32>;
    auto distance = [](const RingNumber& d) {
        Distance out;
        d.toBytes(out.data());
        return out;
    };
    std::vector<std::pair<Distance, PeerRecord*>> candidates;
    for (auto& [id, r] : g->records) {
        if (!qualifies(r) || (!own && stale(r)))
            continue;
        RingNumber d;
        RingNumber::subtract(r.address, target, d);
        candidates.emplace_back(distance(d), &r);
    }
    std::sort(candidates.begin(), candidates.end());
    if (candidates.empty())
        return out;
    size_t taken = 0;
    for (const auto& c : candidates) {
        if (taken == 3)
            break;
        if (RingNumber::differs(c.second->address, target)) {
            add(c.second);
            ++taken;
        }
    }
    for (size_t i = candidates.size(), k = 0; i-- > 0 && k < 3; ++k)
        add(candidates[i].second);
    // Fingers: the members nearest the points half, a quarter, an eighth,
    // ... of the ring away.
    double x = 0.5;
    for (int step = 0; step < 256; ++step, x /= 2) {
        RingNumber offset, point;
        RingNumber::fromFraction(x, offset);
        RingNumber::add(target, offset, point);
        PeerRecord* c = closestKnownPeer(g, point, connectedOnly);
        if (!c || c == candidates.front().second)
            break;
        add(c);
    }
    // The fastest links (lowest smoothed round trip; of equal ones the
    // farthest from the target first).
    std::vector<std::pair<Distance, PeerRecord*>> fast;
    for (auto& [id, r] : g->records)
        if (connected(r)) {
            RingNumber d;
            RingNumber::ringDistance(r.address, target, d);
            fast.emplace_back(distance(d), &r);
        }
    auto rtt = [](const PeerRecord* r) {
        return r->neighbour->session ? r->neighbour->session->srtt() : std::numeric_limits<uint32_t>::max();
    };
    std::sort(fast.begin(), fast.end(), [&](const auto& a, const auto& b) {
        uint32_t ra = rtt(a.second), rb = rtt(b.second);
        return ra != rb ? ra < rb : b.first < a.first;
    });
    size_t fastAdded = 0;
    for (const auto& [d, r] : fast) {
        if (fastAdded >= kExtraNeighbours)
            break;
        if (chosen.count(r) || (r->neighbour->saidOverloaded && !(own && randomFraction() < 0.9)))
            continue;
        add(r);
        ++fastAdded;
    }
    // A few more by chance.
    std::vector<PeerRecord*> rest;
    for (const auto& c : candidates)
        if (!stale(*c.second) && !chosen.count(c.second))
            rest.push_back(c.second);
    const size_t wanted = kExtraNeighbours - fastAdded + 1;
    const double remaining = double(rest.size());
    size_t drawn = 0;
    for (PeerRecord* r : rest) {
        if (drawn >= wanted)
            break;
        if (r->neighbour && r->neighbour->saidOverloaded)
            continue;
        if (randomFraction() * remaining < double(wanted)) {
            add(r);
            ++drawn;
        }
    }
    std::sort(out.begin(), out.end(), [](const PeerRecord* a, const PeerRecord* b) { return a->peerId < b->peerId; });
    return out;
}

// Links to the chosen members this one has none to.
void GroupManager::connectChosen(Group* g) {
    for (PeerRecord* r : selectPeers(g, own_, false))
        if (!r->neighbour && !g->closed)
            connectTo(g, r);
}

void GroupManager::topologyTimer(Timer* timer, uint32_t, void* user) {
    auto* g = static_cast<Group*>(user);
    if (g->topologyTimer == timer)
        g->topologyTimer = nullptr;
    g->manager->maintainTopology(g);
}

void GroupManager::recordTimer(Timer*, uint32_t, void* user) {
    auto* g = static_cast<Group*>(user);
    g->manager->expireRecords(g);
}

// At random times a period apart on average: link to the chosen members,
// send a peer list to one neighbour drawn by chance (asking for its own),
// and let go of links no longer wanted: each neighbour not chosen is
// asked to re-evaluate its link, or, when this member has far too many,
// sometimes closed.
void GroupManager::maintainTopology(Group* g) {
    if (g->closed)
        return;
    uint32_t now = instance_.host().now();
    int32_t left = int32_t(g->lastMaintenance + kTopologyMs - now);
    left = std::min(std::max(left, 0), int32_t(kTopologyMs));
    g->lastMaintenance = now;
    TimerList::cancel(g->topologyTimer);
    g->topologyTimer =
        instance_.newTimer(int32_t(randomFraction() * kTopologyMs) + left, 0, topologyTimer, g);
    connectChosen(g);
    std::vector<Neighbour*> open;
    for (auto& [id, n] : g->neighbours)
        if (n->open)
            open.push_back(n.get());
    if (!open.empty()) {
        size_t at = std::min(size_t(randomFraction() * double(g->ring.size())), open.size() - 1);
        sendPeerList(open[at], true);
    }
    std::set<Neighbour*> desired;
    for (PeerRecord* r : selectPeers(g, own_, true))
        if (r->neighbour)
            desired.insert(r->neighbour);
    size_t count = g->neighbours.size();
    g->overloaded = double(count) > 2.5 * double(desired.size());
    double p = double(count) > 3.0 * double(desired.size()) ? 0.1 : 0;
    uint32_t seconds = instance_.secondsCounter();
    for (Neighbour* n : open) {
        if (desired.count(n) || n->closed)
            continue;
        if (p > 0 && randomFraction() < p && seconds - n->openedAt >= kLinkKeptAtLeast)
            closeNeighbour(n);
        else
            sendCheckIfDue(n);
    }
}

void GroupManager::sendCheckIfDue(Neighbour* n) {
    uint32_t seconds = instance_.secondsCounter();
    if (!n->open || seconds - n->lastCheckSent < kCheckPeriod)
        return;
    if (write(n->controlOut.get(), Bytes{0x0C}))
        n->lastCheckSent = seconds;
}

// A neighbour asks whether its link is still wanted: once the link is old
// enough, it goes unless this member chooses it too.
void GroupManager::onCheck(Neighbour* n) {
    if (!n->open || instance_.secondsCounter() - n->openedAt < kLinkKeptAtLeast)
        return;
    for (PeerRecord* r : selectPeers(n->group, own_, true))
        if (r->neighbour == n)
            return;
    closeNeighbour(n);
}

// Members without a link are forgotten once not heard of for the records'
// lifetime; when many are known, some at random besides.
void GroupManager::expireRecords(Group* g) {
    if (g->closed)
        return;
    uint32_t now = instance_.secondsCounter();
    uint32_t lifetime = uint32_t((uint64_t(g->recordLifetimeMs) + 999) / 1000);
    std::vector<PeerRecord*> considered;
    for (auto& [id, r] : g->records)
        if (!r.neighbour)
            considered.push_back(&r);
    std::stable_sort(considered.begin(), considered.end(), [&](const PeerRecord* a, const PeerRecord* b) {
        return int32_t(a->lastHeard - b->lastHeard) < 0;
    });
    bool crowded = considered.size() >= 20 && considered.size() >= 2 * g->neighbours.size();
    size_t removed = 0;
    std::vector<Bytes> gone;
    for (PeerRecord* r : considered) {
        if (r->flags & kRecordPinned)
            continue;
        bool old = int32_t(now - r->lastHeard) > int32_t(lifetime);
        if (old || (crowded && removed * 8 < considered.size() && random32() < 0x40000000u)) {
            gone.push_back(r->peerId);
            ++removed;
        }
    }
    for (const Bytes& id : gone)
        g->records.erase(id);
}

void GroupManager::fanOut(Group* g, const GroupEvent& e) {
    std::vector<int32_t> handles(g->handles.begin(), g->handles.end());
    for (int32_t h : handles)
        host_.groupEvent(h, e);
}

void GroupManager::recomputeCoverage(Group* g) {
    RingNumber from, to;
    if (g->receiveMode == 0) {
        from.assign(&own_);
        to.assign(&own_);
    } else {
        Neighbour *s = nullptr, *p = nullptr;
        for (Neighbour* n : g->ring)
            if (n->coverage) {
                if (!s)
                    s = n;
                p = n;
            }
        if (s && p) {
            RingNumber d, h;
            RingNumber::subtract(own_, p->address, d);
            RingNumber::halve(d, h);
            RingNumber::subtract(own_, h, from);
            RingNumber::subtract(s->address, own_, d);
            RingNumber::halve(d, h);
            RingNumber::add(own_, h, to);
        } else {
            RingNumber half, one;
            half.setHalf();
            one.setOne();
            RingNumber::add(own_, half, from);
            RingNumber::subtract(from, one, to);
        }
    }
    if (RingNumber::equals(from, g->coverageFrom) && RingNumber::equals(to, g->coverageTo))
        return;
    g->coverageFrom.assign(&from);
    g->coverageTo.assign(&to);
    GroupEvent e;
    e.kind = GroupEvent::kLocalCoverage;
    fanOut(g, e);
}

// --- posting ------------------------------------------------------------------------

// The record of a post ID, made (and queued for expiry) on first sight.
GroupManager::Post* GroupManager::recordFor(Group* g, const Bytes& id) {
    if (g->posts.size() >= kMostPosts && !g->posts.count(id))
        return nullptr;
    auto [it, made] = g->posts.try_emplace(id);
    Post& p = it->second;
    if (made) {
        p.id = id;
        p.createdAt = instance_.host().now();
        g->postOrder.push_back(id);
    }
    return &p;
}

bool GroupManager::post(int32_t handle, const Bytes& message) {
    Group* g = groupOf(handle);
    if (!g || !g->mayPost[handle])
        return false;
    uint8_t digest[32];
    if (!sha256OneShot(message.data(), message.size(), digest))
        return false;
    Bytes id(digest, digest + 8);
    auto known = g->posts.find(id);
    if (known != g->posts.end() && known->second.present)
        return true;
    // The posts kept (ours and those heard) are bounded as those heard are.
    if (g->postBytes + message.size() > kMostPostBytes)
        return false;
    Post* record = recordFor(g, id);
    if (!record)
        return false;
    Post& p = *record;
    g->postBytes += message.size();
    p.message = message;
    p.present = true;
    relay(g, &p);
    return true;
}

void GroupManager::receivePosting(Group* g, const Bytes& message, Neighbour* from) {
    uint8_t digest[32];
    if (!sha256OneShot(message.data(), message.size(), digest))
        return;
    Post* record = recordFor(g, Bytes(digest, digest + 8));
    if (!record || g->postBytes + message.size() > kMostPostBytes)
        return;
    Post& p = *record;
    if (from && !p.holds(from))
        p.holders.push_back(from);
    if (p.present)
        return;
    p.present = true;
    p.message = message;
    g->postBytes += message.size();
    p.requestedFrom = nullptr;
    if (!g->spec.posting)
        return;
    GroupEvent e;
    e.kind = GroupEvent::kPosting;
    e.data = message;
    fanOut(g, e);
    if (!g->closed && message.size() <= kMostPosting)
        relay(g, &p);
}

void GroupManager::relay(Group* g, Post* p) {
    for (Neighbour* n : g->relayTargets)
        n->postsToAnnounce.push_back(p->id);
    if (!g->relayTargets.empty())
        startRelayTimer(g);
}

void GroupManager::startRelayTimer(Group* g) {
    if (g->relayTimer || g->closed)
        return;
    int32_t delay = int32_t(random32() % kRelaySpreadMs + kRelaySpreadMs / 2);
    g->relayTimer = instance_.newTimer(delay, 0, relayTimerFired, g);
}

void GroupManager::relayTimerFired(Timer* timer, uint32_t, void* user) {
    auto* g = static_cast<Group*>(user);
    if (g->relayTimer == timer)
        g->relayTimer = nullptr;
    g->manager->relayTurn(g);
}

// One link a turn: the first one with something to send goes last, and the
// next turn comes 50 to 149 ms later.
void GroupManager::relayTurn(Group* g) {
    if (g->closed)
        return;
    for (size_t i = 0; i < g->relayTargets.size(); ++i) {
        if (!announcePosts(g->relayTargets[i]))
            continue;
        std::rotate(g->relayTargets.begin(), g->relayTargets.begin() + long(i) + 1, g->relayTargets.end());
        startRelayTimer(g);
        return;
    }
}

// Posts up to twice the ID's length go whole on the post-content flow;
// longer ones are announced by their IDs, and the neighbour asks for them.
bool GroupManager::announcePosts(Neighbour* n) {
    Group* g = n->group;
    std::vector<Bytes> queued;
    queued.swap(n->postsToAnnounce);
    Bytes announcement{0x30};
    bool sent = false;
    for (const Bytes& id : queued) {
        auto it = g->posts.find(id);
        if (it == g->posts.end() || !it->second.present || it->second.holds(n) || !n->open)
            continue;
        Post& p = it->second;
        if (p.message.size() > 2 * p.id.size()) {
            announcement.insert(announcement.end(), p.id.begin(), p.id.end());
            continue;
        }
        if (!n->contentOut)
            n->contentOut = Ref<RtmfpSendFlow>::share(openLink(n, kContent, 1));
        sent = write(n->contentOut.get(), p.message) || sent;
    }
    if (announcement.size() > 1) {
        if (!n->postingOut)
            n->postingOut = Ref<RtmfpSendFlow>::share(openLink(n, kPosting, 1));
        sent = write(n->postingOut.get(), announcement) || sent;
    }
    return sent;
}

void GroupManager::queueFetch(Group* g, Post* p) {
    uint32_t now = instance_.host().now();
    if (p->present || p->requestedFrom || p->fetchQueued || !timeBefore(now, p->createdAt + kFetchLifetimeMs))
        return;
    p->fetchQueued = true;
    g->fetchQueue.push_back(p->id);
    if (!g->fetchTimer && !g->closed)
        g->fetchTimer = instance_.newTimer(int32_t(kFetchDelayMs), 0, fetchTimerFired, g);
}

void GroupManager::fetchTimerFired(Timer* timer, uint32_t, void* user) {
    auto* g = static_cast<Group*>(user);
    if (g->fetchTimer == timer)
        g->fetchTimer = nullptr;
    g->manager->fetchDue(g);
}

void GroupManager::fetchDue(Group* g) {
    if (g->closed)
        return;
    uint32_t now = instance_.host().now();
    while (!g->fetchQueue.empty()) {
        auto it = g->posts.find(g->fetchQueue.front());
        if (it != g->posts.end() && timeBefore(now, it->second.createdAt + kFetchDelayMs)) {
            g->fetchTimer = instance_.newTimer(int32_t(it->second.createdAt + kFetchDelayMs - now), 0,
                                               fetchTimerFired, g);
            return;
        }
        g->fetchQueue.pop_front();
        if (it == g->posts.end())
            continue;
        it->second.fetchQueued = false;
        requestPost(g, &it->second);
    }
}

// Asks the first link (in turn) that offered the post and takes the
// request; that link goes last. False when none takes it: a later
// announcement queues the post again.
bool GroupManager::requestPost(Group* g, Post* p) {
    uint32_t now = instance_.host().now();
    if (p->present || p->requestedFrom || !timeBefore(now, p->createdAt + kFetchLifetimeMs))
        return false;
    for (size_t i = 0; i < g->fetchCandidates.size(); ++i) {
        Neighbour* n = g->fetchCandidates[i];
        if (!n->open || !p->holds(n))
            continue;
        if (!n->postingOut)
            n->postingOut = Ref<RtmfpSendFlow>::share(openLink(n, kPosting, 1));
        Bytes m{0x3A};
        m.insert(m.end(), p->id.begin(), p->id.end());
        MessageOptions limits;
        limits.startWithin = 5000;
        if (n->postingOut && n->postingOut->isOpen() && n->postingOut->write(m.data(), m.size(), &limits)) {
            p->requestedFrom = n;
            p->requestDeadline = now + n->session->erto() + 10000;
            toBack(g->fetchCandidates, n);
            return true;
        }
    }
    return false;
}

void GroupManager::onPostingMessage(Neighbour* n, const uint8_t* b, size_t length) {
    Group* g = n->group;
    if (!length)
        return;
    const uint8_t type = b[0];
    for (size_t at = 1; at + 8 <= length; at += 8) {
        Bytes id(b + at, b + at + 8);
        if (type == 0x30) {
            Post* record = recordFor(g, id);
            if (!record)
                continue;
            Post& p = *record;
            if (!p.holds(n))
                p.holders.push_back(n);
            queueFetch(g, &p);
            continue;
        }
        auto it = g->posts.find(id);
        if (type == 0x3A) {
            if (it != g->posts.end() && it->second.present) {
                if (!n->contentOut)
                    n->contentOut = Ref<RtmfpSendFlow>::share(openLink(n, kContent, 1));
                MessageOptions limits;
                limits.startWithin = int32_t(5000 + n->session->srtt());
                if (n->contentOut)
                    n->contentOut->write(it->second.message.data(), it->second.message.size(), &limits);
            } else {
                Bytes m{0x3E};
                m.insert(m.end(), id.begin(), id.end());
                if (n->postingOut)
                    write(n->postingOut.get(), m);
            }
            break; // one ID a request
        }
        if ((type == 0x3E || type == 0x39) && it != g->posts.end()) {
            Post& p = it->second;
            if (type == 0x3E)
                p.holders.erase(std::remove(p.holders.begin(), p.holders.end(), n), p.holders.end());
            if (p.requestedFrom == n) {
                p.requestedFrom = nullptr;
                requestPost(g, &p);
            }
            break;
        }
    }
}

void GroupManager::tick(Timer*, uint32_t, void* user) { static_cast<GroupManager*>(user)->onTick(); }

// Requests that went unanswered go to another holder; posts seen long ago
// are forgotten.
void GroupManager::onTick() {
    uint32_t now = instance_.host().now();
    // The streams' timer runs only while there are streams.
    bool streams = false;
    for (auto& [gid, g] : groups_)
        streams |= !g->streams.empty();
    if (!streams && streamTimer_) {
        TimerList::cancel(streamTimer_);
        streamTimer_ = nullptr;
    }
    for (auto& [gid, g] : groups_) {
        streamTick(g.get(), now);
        for (auto& [id, p] : g->posts)
            if (p.requestedFrom && int32_t(now - p.requestDeadline) >= 0) {
                p.requestedFrom = nullptr;
                requestPost(g.get(), &p);
            }
        while (!g->postOrder.empty()) {
            auto it = g->posts.find(g->postOrder.front());
            if (it != g->posts.end() && int32_t(now - (it->second.createdAt + kPostLifetimeMs)) < 0)
                break;
            if (it != g->posts.end()) {
                g->postBytes -= it->second.message.size();
                g->posts.erase(it);
            }
            g->postOrder.pop_front();
        }
        // Links that never opened go after two minutes; until then a link
        // whose session failed is tried again every two seconds.
        std::vector<Neighbour*> stale;
        uint32_t seconds = instance_.secondsCounter();
        for (auto& [pid, n] : g->neighbours) {
            if (!n->open && seconds - n->createdAt >= 120) {
                stale.push_back(n.get());
            } else if (!n->open && !n->controlOut && !n->closed && seconds - n->lastTry >= 2 &&
                       (!n->session || n->session->state() >= PeerSession::kFailed)) {
                n->lastTry = seconds;
                PeerSession* again = host_.sessionToPeer(n->peerId, n->addresses);
                n->session.reset(again);
                if (again && again->state() == PeerSession::kOpen)
                    openControl(n.get(), again);
            }
        }
        for (Neighbour* n : stale)
            closeNeighbour(n);
    }
}

// --- routing ------------------------------------------------------------------------

int GroupManager::sendToNearest(int32_t handle, const Bytes& message, const std::string& address,
                                const std::string* lower, const std::string* upper) {
    Group* g = groupOf(handle);
    if (!g || !g->spec.routing || bool(lower) != bool(upper))
        return -2;
    RingNumber dest, start, end;
    if (!parseAddress(address, dest))
        return -2;
    if (lower) {
        if (!parseAddress(*lower, start) || !parseAddress(*upper, end))
            return -2;
    } else {
        start.setZero();
        end.setMax();
    }
    RingNumber best;
    best.setMax();
    bool self = false;
    Neighbour* chosen = nullptr;
    if (RingNumber::withinArc(start, end, dest) && (g->receiveMode == 1 || RingNumber::equals(dest, own_))) {
        RingNumber::ringDistance(dest, own_, best);
        self = true;
    }
    for (Neighbour* n : g->ring) {
        if (!RingNumber::withinArc(start, end, n->address))
            continue;
        RingNumber d;
        RingNumber::ringDistance(dest, n->address, d);
        if ((n->coverage && RingNumber::less(d, best)) || RingNumber::isZero(d)) {
            best.assign(&d);
            chosen = n;
            self = false;
        }
    }
    if (chosen) {
        if (!chosen->directOut)
            chosen->directOut = Ref<RtmfpSendFlow>::share(openLink(chosen, kDirect, 2));
        if (!write(chosen->directOut.get(), message))
            return -2;
        return 0;
    }
    if (!self)
        return -1;
    GroupEvent e;
    e.kind = GroupEvent::kSendTo;
    e.peerId = addressText(own_);
    e.fromLocal = true;
    e.data = message;
    fanOut(g, e);
    return 1;
}

int GroupManager::sendToNeighbors(int32_t handle, const Bytes& message, int mode) {
    Group* g = groupOf(handle);
    if (!g || !g->spec.routing)
        return -2;
    std::vector<Neighbour*> targets;
    if (mode == 2)
        targets = g->ring;
    else if (!g->ring.empty())
        targets.push_back(mode == 0 ? g->ring.front() : g->ring.back());
    if (targets.empty())
        return -1;
    // To one neighbour: -2 when the write fails; to all: 0 when one took it.
    int result = mode == 2 ? -1 : -2;
    for (Neighbour* n : targets) {
        if (!n->directOut)
            n->directOut = Ref<RtmfpSendFlow>::share(openLink(n, kDirect, 2));
        if (write(n->directOut.get(), message))
            result = 0;
    }
    return result;
}

int GroupManager::receiveMode(int32_t handle) {
    Group* g = groupOf(handle);
    return g ? g->receiveMode : 0;
}

void GroupManager::setReceiveMode(int32_t handle, int mode) {
    Group* g = groupOf(handle);
    if (!g || g->receiveMode == mode)
        return;
    g->receiveMode = mode;
    for (Neighbour* n : g->ring)
        write(n->controlOut.get(), Bytes{uint8_t(mode ? 0x0F : 0x0E)});
    recomputeCoverage(g);
}

double GroupManager::estimatedMemberCount(int32_t handle) {
    Group* g = groupOf(handle);
    if (!g)
        return 0;
    size_t n = g->ring.size();
    if (n <= 3)
        return double(n + 1);
    RingNumber d;
    RingNumber::subtract(g->ring[1]->address, g->ring[n - 2]->address, d);
    double f = RingNumber::toFraction(d);
    return f == 0 ? double(n + 1) : 4 / f + 1;
}

double GroupManager::neighborCount(int32_t handle) {
    Group* g = groupOf(handle);
    return g ? double(g->ring.size()) : 0;
}

std::string GroupManager::coverage(int32_t handle, bool to) {
    Group* g = groupOf(handle);
    if (!g)
        return std::string();
    return addressText(to ? g->coverageTo : g->coverageFrom);
}

void GroupManager::info(int32_t handle, double out[8]) {
    for (int i = 0; i < 8; ++i)
        out[i] = 0;
    Group* g = groupOf(handle);
    if (!g)
        return;
    // Sums of the flows' meters over the neighbours.
    auto rate = [](const Ref<RtmfpSendFlow>& f) { return f ? f->throughput() : 0.0; };
    for (auto& [pid, n] : g->neighbours) {
        out[0] += rate(n->contentOut);
        out[1] += rate(n->postingOut);
        out[4] += rate(n->directOut);
        out[6] += rate(n->replicationOut);
        for (auto& f : n->linksIn) {
            auto in = incoming_.find(f.get());
            if (in == incoming_.end())
                continue;
            int slot = in->second.kind == kContent ? 2 : in->second.kind == kPosting ? 3
                     : in->second.kind == kDirect  ? 5 : in->second.kind == kReplication ? 7 : -1;
            if (slot >= 0)
                out[slot] += f->throughput();
        }
    }
}

// --- replication ------------------------------------------------------------------------

namespace {

// First index, then (run length - 1, gap length - 1) pairs.
void putRanges(Bytes& m, const RangeSet& set) {
    const auto& r = set.ranges();
    for (size_t i = 0; i < r.size(); ++i) {
        if (i == 0)
            put(m, r[i].low);
        else
            put(m, r[i].low - r[i - 1].high - 2);
        put(m, r[i].high - r[i].low);
    }
}

} // namespace

int GroupManager::strategy(int32_t handle) {
    Group* g = groupOf(handle);
    return g ? g->strategy : -1;
}

void GroupManager::setStrategy(int32_t handle, int s) {
    if (Group* g = groupOf(handle))
        g->strategy = s;
}

void GroupManager::openReplication(Neighbour* n) {
    if (n->replicationOut || !n->open)
        return;
    n->replicationOut = Ref<RtmfpSendFlow>::share(openLink(n, kReplication, 0));
    if (!n->replicationOut)
        return;
    if (n->weAccept)
        write(n->replicationOut.get(), Bytes{0x17});
    if (!n->group->have.isEmpty()) {
        Bytes m{0x10};
        putRanges(m, n->group->have);
        write(n->replicationOut.get(), m);
    }
    updateInterest(n);
}

bool GroupManager::changeObjects(int32_t handle, bool have, uint64_t first, uint64_t last, bool add) {
    Group* g = groupOf(handle);
    if (!g || !g->spec.objectReplication || first > last)
        return false;
    RangeSet& set = have ? g->have : g->want;
    if (add) {
        set.add(first, last);
        (have ? g->want : g->have).remove(first, last);
    } else {
        set.remove(first, last);
    }
    for (Neighbour* n : g->ring) {
        if (!n->replicationOut) {
            openReplication(n);
            if (!n->replicationOut)
                continue;
        } else if (have) {
            Bytes m{uint8_t(add ? 0x10 : 0x11)};
            put(m, first);
            if (last > first)
                put(m, last - first);
            write(n->replicationOut.get(), m);
        }
        updateInterest(n);
        requestObjects(n);
    }
    return true;
}

void GroupManager::updateInterest(Neighbour* n) {
    RangeSet both;
    both.addAll(&n->has);
    both.intersectWith(&n->group->want);
    bool want = !both.isEmpty();
    if (want != n->weWant && n->replicationOut) {
        n->weWant = want;
        write(n->replicationOut.get(), Bytes{uint8_t(want ? 0x14 : 0x15)});
    }
}

void GroupManager::requestObjects(Neighbour* n) {
    Group* g = n->group;
    if (!n->acceptsOurs || !n->replicationOut || !n->weWant || n->closed || g->closed)
        return;
    RangeSet candidates;
    candidates.addAll(&n->has);
    candidates.intersectWith(&g->want);
    candidates.subtract(&g->requestedSet);
    while (n->requested.valueCount() < kMostRequests && !candidates.isEmpty()) {
        uint64_t index;
        if (g->strategy == 2) {
            // Rarest first: the wanted index fewest neighbours have.
            CountedRangeList counts;
            for (Neighbour* m : g->ring)
                counts.addCountedAll(m->has);
            std::vector<CountedRange> over;
            counts.countsOver(candidates, over);
            index = candidates.lowest();
            int32_t fewest = INT32_MAX;
            for (const auto& c : over)
                if (c.count && c.count < fewest) {
                    fewest = c.count;
                    index = c.low;
                }
        } else {
            index = g->strategy == 1 ? candidates.highest() : candidates.lowest();
        }
        candidates.remove(index, index);
        Bytes m{0x1A};
        put(m, index);
        if (!write(n->replicationOut.get(), m))
            break;
        n->requested.add(index, index);
        g->requestedSet.add(index, index);
        GroupEvent e;
        e.kind = GroupEvent::kFetchSendNotify;
        e.index = index;
        fanOut(g, e);
    }
}

void GroupManager::objectReceived(Group* g, uint64_t index, const uint8_t* from, const uint8_t* end) {
    if (!g->requestedSet.contains(index))
        return;
    g->requestedSet.remove(index, index);
    g->want.remove(index, index);
    GroupEvent e;
    e.kind = GroupEvent::kFetchResult;
    e.index = index;
    e.data.assign(from, end);
    fanOut(g, e);
}

void GroupManager::linger(Neighbour* n, RtmfpRecvFlow* flow) {
    auto l = std::make_unique<Lingering>();
    l->manager = this;
    l->group = n->group;
    l->flow = Ref<RtmfpRecvFlow>::share(flow);
    l->requested.addAll(&n->requested);
    l->timer = instance_.newTimer(int32_t(kLingerMs), int32_t(kLingerMs), lingerTimer, l.get());
    // The flow now answers to no link.
    incoming_[flow].neighbour = nullptr;
    lingering_[flow] = std::move(l);
}

// Objects asked of the old neighbour, and its refusals; nothing else
// matters now.
void GroupManager::onLingeringMessage(Lingering* l, const uint8_t* b, size_t length) {
    Group* g = l->group;
    uint64_t index = 0;
    int k = length ? decodeVlu64(b + 1, &index, b + length) : 0;
    if (!k || (b[0] != 0x18 && b[0] != 0x19) || !l->requested.contains(index))
        return;
    l->requested.remove(index, index);
    if (b[0] == 0x19)
        fetchFailed(g, index, nullptr);
    else
        objectReceived(g, index, b + 1 + k, b + length);
    if (l->requested.isEmpty())
        endLingering(l, true);
}

void GroupManager::lingerTimer(Timer*, uint32_t, void* user) {
    auto* l = static_cast<Lingering*>(user);
    if (l->requested.isEmpty() || l->flow->throughput() < kLingerRate)
        l->manager->endLingering(l, true);
}

void GroupManager::endLingering(Lingering* l, bool fetchElsewhere) {
    auto it = lingering_.find(l->flow.get());
    if (it == lingering_.end())
        return;
    std::unique_ptr<Lingering> own = std::move(it->second);
    lingering_.erase(it);
    TimerList::cancel(own->timer);
    incoming_.erase(own->flow.get());
    own->flow->reject();
    if (!fetchElsewhere || own->group->closed)
        return;
    std::vector<uint64_t> owed;
    for (const auto& r : own->requested.ranges())
        for (uint64_t i = r.low; i <= r.high && owed.size() < kMostRequests; ++i)
            owed.push_back(i);
    for (uint64_t i : owed)
        fetchFailed(own->group, i, nullptr);
}

void GroupManager::fetchFailed(Group* g, uint64_t index, Neighbour* from) {
    if (g->closed || !g->requestedSet.contains(index))
        return;
    g->requestedSet.remove(index, index);
    GroupEvent e;
    e.kind = GroupEvent::kFetchFailed;
    e.index = index;
    fanOut(g, e);
    for (Neighbour* n : g->ring)
        if (n != from)
            requestObjects(n);
    if (from && !from->closed)
        requestObjects(from);
}

void GroupManager::onReplication(Neighbour* n, const uint8_t* b, size_t length) {
    Group* g = n->group;
    if (!length)
        return;
    const uint8_t* p = b + 1;
    const uint8_t* end = b + length;
    uint64_t index = 0;
    switch (b[0]) {
    case 0x10:
    case 0x11: {
        uint64_t first = 0;
        int k = decodeVlu64(p, &first, end);
        if (!k)
            return;
        p += k;
        bool any = false;
        while (p < end) {
            uint64_t count = 0, gap = 0;
            if (!(k = decodeVlu64(p, &count, end)))
                break;
            p += k;
            if (count > UINT64_MAX - first)
                break;
            if (b[0] == 0x10) {
                if (n->has.rangeCount() >= kMostRanges)
                    break;
                n->has.add(first, first + count);
            } else
                n->has.remove(first, first + count);
            any = true;
            if (first + count == UINT64_MAX)
                break;
            first = first + count + 1;
            if (!(k = decodeVlu64(p, &gap, end)))
                break;
            p += k;
            if (gap >= UINT64_MAX - first)
                break;
            first = first + gap + 1;
        }
        if (!any) {
            if (b[0] == 0x10)
                n->has.add(first, first);
            else
                n->has.remove(first, first);
        }
        updateInterest(n);
        requestObjects(n);
        break;
    }
    case 0x14:
        n->theyWant = true; // the next unchoke round decides
        break;
    case 0x15: n->theyWant = false; break;
    case 0x16: n->acceptsOurs = false; break;
    case 0x17:
        n->acceptsOurs = true;
        requestObjects(n);
        break;
    case 0x18: {
        int k = decodeVlu64(p, &index, end);
        if (!k || !n->requested.contains(index))
            return;
        n->requested.remove(index, index);
        objectReceived(g, index, p + k, end);
        updateInterest(n);
        requestObjects(n);
        break;
    }
    case 0x19: {
        int k = decodeVlu64(p, &index, end);
        if (!k || !n->requested.contains(index))
            return;
        n->requested.remove(index, index);
        fetchFailed(g, index, n);
        break;
    }
    case 0x1A: {
        int k = decodeVlu64(p, &index, end);
        if (!k)
            return;
        if (!n->replicationOut)
            openReplication(n);
        size_t waiting = 0;
        for (const auto& [id, r] : g->pending)
            waiting += r.neighbour == n;
        if (!n->weAccept || !g->have.contains(index) || !n->replicationOut || waiting >= kMostPendingRequests) {
            Bytes m{0x19};
            put(m, index);
            write(n->replicationOut.get(), m);
            return;
        }
        uint32_t id = nextRequest_++;
        g->pending[id] = {n, index};
        GroupEvent e;
        e.kind = GroupEvent::kReplicationRequest;
        e.index = index;
        e.requestId = id;
        fanOut(g, e);
        break;
    }
    default: break;
    }
}

bool GroupManager::writeRequestedObject(int32_t handle, uint32_t requestId, const Bytes& object) {
    return answerRequest(handle, requestId, &object);
}

bool GroupManager::denyRequestedObject(int32_t handle, uint32_t requestId) {
    return answerRequest(handle, requestId, nullptr);
}

// The object (0x18) or a refusal (0x19) to the neighbour that asked; an
// unknown request ID does nothing.
bool GroupManager::answerRequest(int32_t handle, uint32_t requestId, const Bytes* object) {
    Group* g = groupOf(handle);
    if (!g || !g->spec.objectReplication)
        return false;
    auto it = g->pending.find(requestId);
    if (it == g->pending.end())
        return true;
    Group::Request r = it->second;
    g->pending.erase(it);
    Neighbour* n = r.neighbour;
    Bytes m{uint8_t(object ? 0x18 : 0x19)};
    put(m, r.index);
    if (object)
        m.insert(m.end(), object->begin(), object->end());
    write(n->replicationOut.get(), m);
    if (object)
        n->deniedCount = 0;
    else if (++n->deniedCount > 2)
        choke(n);
    return true;
}

// The neighbour is told that its requests are no longer taken, and those
// still waiting for the host are refused.
void GroupManager::choke(Neighbour* n) {
    Group* g = n->group;
    n->weAccept = false;
    write(n->replicationOut.get(), Bytes{0x16});
    for (auto it = g->pending.begin(); it != g->pending.end();) {
        if (it->second.neighbour != n) {
            ++it;
            continue;
        }
        Bytes m{0x19};
        put(m, it->second.index);
        write(n->replicationOut.get(), m);
        it = g->pending.erase(it);
    }
}

void GroupManager::unchoke(Neighbour* n) {
    if (n->weAccept || n->closed)
        return;
    n->weAccept = true;
    n->deniedCount = 0;
    write(n->replicationOut.get(), Bytes{0x17});
}

RtmfpRecvFlow* GroupManager::linkIn(Neighbour* n, uint32_t kind) const {
    for (auto& f : n->linksIn) {
        auto in = incoming_.find(f.get());
        if (in != incoming_.end() && in->second.kind == kind)
            return f.get();
    }
    return nullptr;
}

void GroupManager::unchokeTimer(Timer*, uint32_t, void* user) { static_cast<GroupManager*>(user)->unchokeRound(); }

// Every round the interested neighbours with the lowest rates take this
// member's requests, and one of the others drawn by chance; the rate is
// what comes from a neighbour while this member still wants objects, else
// what goes to it. Everyone else is choked.
void GroupManager::unchokeRound() {
    bool wanting = false;
    for (auto& [gid, g] : groups_)
        wanting |= !g->closed && !g->want.isEmpty();
    std::vector<Neighbour*> all;
    std::vector<std::pair<double, Neighbour*>> candidates;
    for (auto& [flow, n] : controlOwners_) {
        if (flow != n->controlOut.get())
            continue;
        all.push_back(n);
        n->chanceRank = random32();
        if (!n->theyWant || n->closed || !n->open)
            continue;
        double rate = 0;
        if (wanting) {
            if (RtmfpRecvFlow* in = linkIn(n, kReplication))
                rate = in->throughput();
        } else if (n->replicationOut) {
            rate = n->replicationOut->throughput();
        }
        candidates.emplace_back(rate, n);
    }
    // Equal rates go by chance.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->chanceRank < b.second->chanceRank;
    });
    std::set<Neighbour*> chosen;
    size_t byRate = std::min(kUnchokeByRate, candidates.size());
    for (size_t i = 0; i < byRate; ++i)
        chosen.insert(candidates[i].second);
    std::vector<Neighbour*> rest;
    for (size_t i = byRate; i < candidates.size(); ++i)
        rest.push_back(candidates[i].second);
    std::sort(rest.begin(), rest.end(), [](Neighbour* a, Neighbour* b) { return a->chanceRank < b->chanceRank; });
    for (size_t i = 0; i < rest.size() && i < kUnchokeByChance; ++i)
        chosen.insert(rest[i]);
    for (Neighbour* n : all) {
        if (chosen.count(n))
            unchoke(n);
        else if (!n->closed)
            choke(n);
    }
}

// --- multicast streams --------------------------------------------------------------

int32_t GroupManager::publishStream(int32_t handle, const std::string& name, const StreamParameters& parameters) {
    Group* g = groupOf(handle);
    if (!g || !g->mayPublish[handle] || name.empty())
        return 0;
    Bytes id(kStreamIdLength);
    do {
        if (!instance_.crypto().randomBytes(id.data(), id.size()))
            return 0;
    } while (g->streams.count(id));
    McStream* st = streamFor(g, id, true);
    if (!st)
        return 0;
    st->publisher = true;
    st->name = name;
    st->params = parameters;
    if (st->params.windowMs < StreamHeader::kShortestWindowMs)
        st->params.windowMs = StreamHeader::kShortestWindowMs;
    st->idleTimeoutMs = kPublishedIdleTimeoutMs;
    st->header = headerOf(st);
    st->lastWritten = instance_.host().now();
    int32_t ref = nextStreamHandle_++;
    StreamHandle& sh = streamHandles_[ref];
    sh.group = g;
    sh.groupHandle = handle;
    sh.name = name;
    sh.publisher = true;
    sh.stream = st;
    for (auto& [pid, n] : g->neighbours)
        if (n->open)
            announceStream(st, n.get());
    return ref;
}

bool GroupManager::writeStreamMessage(int32_t stream, const Bytes& message) {
    auto it = streamHandles_.find(stream);
    if (it == streamHandles_.end() || !it->second.publisher || !it->second.stream || it->second.stream->ended)
        return false;
    McStream* st = it->second.stream;
    uint32_t now = instance_.host().now();
    st->lastWritten = now;
    for (StreamFragment& f : cutStreamMessage(message.data(), message.size(), st->nextIndex)) {
        st->nextIndex = f.index + 1;
        if (st->store.store(f) == 0)
            storedFragment(st, f, nullptr);
    }
    return true;
}

int32_t GroupManager::playStream(int32_t handle, const std::string& name) {
    Group* g = groupOf(handle);
    if (!g || !g->spec.multicast)
        return 0;
    int32_t ref = nextStreamHandle_++;
    StreamHandle& sh = streamHandles_[ref];
    sh.group = g;
    sh.groupHandle = handle;
    sh.name = name;
    for (auto& [id, st] : g->streams)
        if (!st->publisher && !st->ended && st->name == name) {
            bindWaiting(st.get());
            st->deliverDue = true;
            break;
        }
    return ref;
}

void GroupManager::closeStream(int32_t stream) {
    auto it = streamHandles_.find(stream);
    if (it == streamHandles_.end())
        return;
    McStream* st = it->second.stream;
    bool publisher = it->second.publisher;
    streamHandles_.erase(it);
    if (!st)
        return;
    st->players.erase(stream);
    if (publisher && !st->ended) {
        // The end marker: an empty fragment that ends the stream.
        StreamFragment f;
        f.flags = streamflag::kFirst | streamflag::kEnd;
        f.index = st->nextIndex++;
        if (st->store.store(f) == 0)
            storedFragment(st, f, nullptr);
        st->ended = true;
    }
}

bool GroupManager::streamParameters(int32_t stream, StreamParameters& out) {
    auto it = streamHandles_.find(stream);
    if (it == streamHandles_.end() || !it->second.stream)
        return false;
    out = it->second.stream->params;
    return true;
}

void GroupManager::setStreamParameters(int32_t stream, const StreamParameters& parameters) {
    auto it = streamHandles_.find(stream);
    if (it == streamHandles_.end() || !it->second.stream)
        return;
    StreamParameters& p = it->second.stream->params;
    p = parameters;
    if (p.windowMs < StreamHeader::kShortestWindowMs)
        p.windowMs = StreamHeader::kShortestWindowMs;
}

bool GroupManager::streamStatistics(int32_t stream, StreamStatistics& out) {
    auto it = streamHandles_.find(stream);
    if (it == streamHandles_.end() || !it->second.stream)
        return false;
    McStream* st = it->second.stream;
    out = st->stats;
    // Sums of the meters of the stream's flows with its neighbours.
    auto rate = [](const auto& flow) { return flow ? flow->throughput() : 0.0; };
    for (const auto& [n, link] : st->links) {
        out.rates[0] += rate(link.fragmentsOut);
        out.rates[1] += rate(link.controlOut);
        out.rates[2] += rate(link.fragmentsIn);
        out.rates[3] += rate(link.controlIn);
    }
    if (const ServerFeed* feed = st->server.get()) {
        out.serverControlRate = rate(feed->reply);
        out.serverDataRate = rate(feed->data);
        out.serverFragments = feed->counters[3];
        out.serverBytes = feed->counters[4];
    }
    out.ipRate = st->ipMeter.rate(instance_.host().now());
    // What went to the server and came from it or over IP multicast counts
    // in the totals too.
    out.rates[1] += out.serverControlRate;
    out.rates[2] += out.serverDataRate + out.ipRate;
    return true;
}

// The stream's header: its name as the key, its ID and its settings.
Bytes GroupManager::headerOf(const McStream* st) {
    StreamHeader h;
    h.hasKey = true;
    h.key.assign(st->name.begin(), st->name.end());
    h.streamId = st->id;
    h.pushNeighbours = st->params.pushNeighbourLimit != 0;
    h.sendToAll = st->params.availabilitySendToAll;
    h.windowMs = st->params.windowMs;
    h.idleTimeoutMs = st->idleTimeoutMs;
    h.availabilityPeriodMs = st->params.availabilityPeriodMs;
    h.fetchPeriodMs = st->params.fetchPeriodMs;
    return encodeStreamHeader(h);
}

GroupManager::McStream* GroupManager::streamFor(Group* g, const Bytes& id, bool make) {
    auto it = g->streams.find(id);
    if (it != g->streams.end())
        return it->second.get();
    if (!make || g->streams.size() >= kMostKnownStreams || id.empty())
        return nullptr;
    auto st = std::make_unique<McStream>();
    st->group = g;
    st->id = id;
    McStream* raw = st.get();
    g->streams[id] = std::move(st);
    if (!streamTimer_)
        streamTimer_ = instance_.newTimer(kStreamWorkMs, kStreamWorkMs, streamTimer, this);
    return raw;
}

// A neighbour's state is made when the stream first needs it: first in the
// push and fetch rotations, last in the availability one.
GroupManager::StreamLink& GroupManager::streamLink(McStream* st, Neighbour* n) {
    auto it = st->links.find(n);
    if (it != st->links.end())
        return it->second;
    st->pushRotation.insert(st->pushRotation.begin(), n);
    st->fetchRotation.insert(st->fetchRotation.begin(), n);
    st->availabilityRotation.push_back(n);
    return st->links[n];
}


bool GroupManager::sendStreamControl(McStream* st, Neighbour* n, const Bytes& m) {
    auto it = st->links.find(n);
    if (it == st->links.end() || !write(it->second.controlOut.get(), m))
        return false;
    return true;
}

void GroupManager::storedFragment(McStream* st, const StreamFragment& f, Neighbour* from) {
    uint32_t now = instance_.host().now();
    st->stored.emplace_back(f.index, now);
    st->storedCount++;
    st->availabilityDue = true;
    st->lastReceived = now;
    auto m = st->missing.find(f.index);
    bool asked = m != st->missing.end() && from && m->second.requestedFrom == from;
    if (m != st->missing.end())
        st->missing.erase(m);
    if (from) {
        // Received: as asked (the neighbour moves to the front of the fetch
        // rotation) or pushed.
        st->stats.counters[asked ? 6 : 4] += f.data.size();
        st->stats.counters[asked ? 7 : 5]++;
        if (asked)
            toFront(st->fetchRotation, from);
        st->needPushSubscription = true;
    }
    if (st->publisher && !from)
        multicastFragment(st, f);
    spreadFragment(st, f, from);
}

// What a neighbour says it holds: records of what we lack (inside the
// window, and for a member that just came not older than the live edge),
// to be fetched once the fetch period passed without a push bringing them.
void GroupManager::onStreamHave(McStream* st, Neighbour* n) {
    StreamLink& link = streamLink(st, n);
    uint64_t highest = link.neighbourHas.highest();
    if (st->publisher) {
        // A neighbour that claims fragments we never published speaks of
        // another life of the stream: what it asked us to push no longer
        // stands (until it asks again). The publisher lacks nothing else.
        if (highest && highest >= st->nextIndex)
            link.pushMaskReceived.clear();
        return;
    }
    if (!highest)
        return;
    if (!st->sawAvailability) {
        st->sawAvailability = true;
        if (st->store.count() == 0)
            st->fetchFloor = highest > 1 ? highest - 1 : 1;
    }
    // Availability names at most the kAvailabilityBits indices below its
    // highest; a longer bitmap (from a hostile neighbour) is not walked.
    uint64_t oldest = highest > kAvailabilityBits ? highest - kAvailabilityBits : 0;
    uint64_t floor = std::max({st->fetchFloor, st->store.nextToDeliver(), st->store.lowWater() + 1, oldest});
    uint32_t now = instance_.host().now();
    const auto& ranges = link.neighbourHas.ranges();
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
        if (r->high < floor)
            break;
        for (uint64_t i = r->high;; --i) {
            if (i < floor || i < r->low)
                break;
            if (!st->store.held(i) && !st->missing.count(i)) {
                if (st->missing.size() >= kMostMissing)
                    return;
                st->missing[i].createdAt = now;
            }
            if (i == 0)
                break;
        }
    }
}

// Asks the first neighbour of the fetch rotation that holds the fragment
// and can answer before the window passes it; none: it is given up.
void GroupManager::fetchFragment(McStream* st, uint64_t index, uint32_t now) {
    McStream::Missing& m = st->missing[index];
    uint32_t deadline = m.createdAt + st->params.windowMs;
    if (int32_t(now - (deadline - st->fallbackMarginMs)) < 0) {
        std::vector<Neighbour*> order = st->fetchRotation;
        for (Neighbour* n : order) {
            StreamLink& link = st->links[n];
            if (!link.controlOut || !link.neighbourHas.contains(index))
                continue;
            uint32_t rto = link.controlOut->session().erto();
            if (int32_t(now + rto - deadline) >= 0)
                continue;
            Bytes q{streammsg::kFetch};
            put(q, index);
            if (!sendStreamControl(st, n, q))
                continue;
            m.requestedFrom = n;
            m.requestDeadline = now + 1000 + 2 * rto;
            toBack(st->fetchRotation, n);
            return;
        }
    }
    m.givenUp = true;
    if (st->fallbackMarginMs && !st->ended && !st->publisher)
        fragmentUnavailable(st, index);
}

void GroupManager::streamTimer(Timer*, uint32_t, void* user) {
    auto* self = static_cast<GroupManager*>(user);
    uint32_t now = self->instance_.host().now();
    for (auto& [gid, g] : self->groups_)
        for (auto& [id, st] : g->streams)
            self->streamWork(st.get(), now);
}

void GroupManager::streamWork(McStream* st, uint32_t now) {
    if (st->deliverDue) {
        st->deliverDue = false;
        deliverStream(st);
    }
    // Availability: to one neighbour a period (the next in turn that has
    // not heard of what we stored since), or to all of them.
    if (st->availabilityDue && int32_t(now - st->nextAvailabilityAt) >= 0) {
        bool sent = false;
        std::vector<Neighbour*> order = st->availabilityRotation;
        for (Neighbour* n : order) {
            StreamLink& link = st->links[n];
            if (!link.controlOut || link.haveMarker == st->storedCount)
                continue;
            if (!sendStreamControl(st, n, encodeStreamAvailability(st->store.have(), link.windowStart)))
                continue;
            link.haveMarker = st->storedCount;
            toBack(st->availabilityRotation, n);
            sent = true;
            if (!st->params.availabilitySendToAll)
                break;
        }
        st->availabilityDue = sent && !st->params.availabilitySendToAll;
        st->nextAvailabilityAt = now + st->params.availabilityPeriodMs;
    }
    if (st->publisher)
        return;
    // Push subscription: one more bit (in turn) from the next neighbour.
    if (int32_t(now - st->nextPushAt) >= 0) {
        st->nextPushAt = now + 1950 + random32() % 100;
        if (st->needPushSubscription) {
            uint8_t bit = uint8_t(1u << (st->pushTick % 8));
            std::vector<Neighbour*> order = st->pushRotation;
            for (Neighbour* n : order) {
                StreamLink& link = st->links[n];
                if (!link.controlOut || (link.pushMaskSent & bit))
                    continue;
                link.pushMaskSent |= bit;
                sendStreamControl(st, n, Bytes{streammsg::kPushMask, link.pushMaskSent});
                st->needPushSubscription = false;
                toBack(st->pushRotation, n);
                st->pushTick++;
                break;
            }
        }
    }
    // Fetching: what is still missing once the fetch period passed.
    uint64_t next = st->store.nextToDeliver();
    for (auto it = st->missing.begin(); it != st->missing.end();) {
        if (it->first < next || it->first <= st->store.lowWater() || st->store.held(it->first)) {
            it = st->missing.erase(it);
            continue;
        }
        McStream::Missing& m = it->second;
        if (m.requestedFrom && int32_t(now - m.requestDeadline) >= 0) {
            toBack(st->fetchRotation, m.requestedFrom);
            m.requestedFrom = nullptr;
            fetchFragment(st, it->first, now);
        } else if (!m.requestedFrom && !m.givenUp &&
                   int32_t(now - (m.createdAt + st->params.fetchPeriodMs - 20)) >= 0) {
            fetchFragment(st, it->first, now);
        }
        ++it;
    }
}

// Our control flow of the stream to the neighbour, with the header first
// (answering its group control flow).
void GroupManager::announceStream(McStream* st, Neighbour* n) {
    StreamLink& link = streamLink(st, n);
    if (link.controlOut || !n->open || n->closed)
        return;
    RtmfpSendFlow* flow = openLink(n, kStreamControl, 3);
    if (!flow)
        return;
    link.controlOut = Ref<RtmfpSendFlow>::share(flow);
    streamControlOwners_[flow] = {st, n};
    write(flow, st->header);
    // Then what we hold.
    st->availabilityDue = true;
}

void GroupManager::onStreamControl(RtmfpRecvFlow* flow, Neighbour* n, McStream* st, const uint8_t* b, size_t length) {
    if (st) {
        if (length == 0)
            return;
        StreamLink& link = streamLink(st, n);
        uint64_t index = 0;
        switch (b[0]) {
        case streammsg::kAvailability: {
            RangeSet has;
            uint64_t highest = 0;
            if (!decodeStreamAvailability(b, length, has, highest))
                return;
            link.neighbourHas.clear();
            link.neighbourHas.addAll(&has);
            onStreamHave(st, n);
            return;
        }
        case streammsg::kPushMask:
            link.pushMaskReceived.assign(b + 1, b + std::min(length, kLongestPushMask + 1));
            return;
        case streammsg::kWindowStart:
            if (decodeVlu64(b + 1, &index, b + length) <= 0)
                return;
            link.windowStart = index;
            link.haveMarker = 0;
            st->availabilityDue = true;
            return;
        case streammsg::kFetch:
            if (decodeVlu64(b + 1, &index, b + length) <= 0)
                return;
            if (const StreamFragment* f = st->store.fragment(index))
                sendFragment(st, n, *f, true);
            return;
        default:
            return;
        }
    }
    Group* g = n->group;
    StreamHeader h;
    bool parsed = g->spec.multicast && decodeStreamHeader(b, length, h);
    std::string key(h.key.begin(), h.key.end());
    st = parsed ? findStream(g, h.streamId) : nullptr;
    bool known = st != nullptr;
    bool adopted = parsed && !known && h.hasKey && adoptKeyStream(g, key, h.streamId);
    if (parsed && !known)
        st = streamFor(g, h.streamId, true);
    // A second control flow of the stream from the same neighbour (it knew
    // the stream by two IDs) is not taken.
    auto had = st ? st->links.find(n) : std::map<Neighbour*, StreamLink>::iterator();
    if (!st || (had != st->links.end() && had->second.controlIn)) {
        incoming_.erase(flow);
        flow->reject();
        return;
    }
    incoming_[flow].stream = st;
    streamLink(st, n).controlIn = Ref<RtmfpRecvFlow>::share(flow);
    // A neighbour's header makes a quiet stream known.
    bool wasQuiet = st->quiet;
    if (known && wasQuiet)
        wake(st);
    st->quiet = false;
    if (!known) {
        st->name.assign(h.key.begin(), h.key.end());
        takeHeader(st, h, b, length);
        st->lastReceived = instance_.host().now();
        st->nextPushAt = instance_.host().now() + 1950 + random32() % 100;
        // The group hears of a name once, while any stream of it lives.
        bool named = false;
        for (auto& [sid, other] : g->streams)
            named = named || (other.get() != st && !other->ended && !other->quiet && other->name == st->name);
        if (!st->name.empty() && !named && (!adopted || wasQuiet)) {
            GroupEvent e;
            e.kind = GroupEvent::kStreamPublish;
            e.name = st->name;
            fanOut(g, e);
        }
        attachPlayers(st);
    }
    if (st->ended)
        return;
    // Every neighbour hears of the stream from us too (so that each may
    // relay to the others), and this one gets the fragments we still hold.
    if (!known)
        for (auto& [pid, other] : g->neighbours)
            if (other->open)
                announceStream(st, other.get());
    announceStream(st, n);
}

void GroupManager::onStreamFragment(McStream* st, Neighbour* from, const uint8_t* b, size_t length) {
    StreamFragment f;
    if (!st)
        return;
    if (decodeStreamFragment(b, length, f))
        takeFragment(st, f, from);
}

int GroupManager::takeFragment(McStream* st, const StreamFragment& f, Neighbour* from) {
    if (st->publisher)
        return -1;
    int stored = st->store.store(f);
    if (stored == 1 && from) {
        // A duplicate pushed by a neighbour we did not ask: it pushes that
        // share no more.
        auto m = st->missing.find(f.index);
        bool asked = m != st->missing.end() && m->second.requestedFrom == from;
        StreamLink& link = streamLink(st, from);
        uint8_t bit = uint8_t(1u << (f.index % 8));
        if (!asked && (link.pushMaskSent & bit)) {
            link.pushMaskSent &= uint8_t(~bit);
            sendStreamControl(st, from, Bytes{streammsg::kPushMask, link.pushMaskSent});
            toBack(st->pushRotation, from);
            st->needPushSubscription = true;
        }
    }
    if (stored != 0)
        return stored; // held already, or outside what is kept
    wake(st);
    storedFragment(st, f, from);
    deliverStream(st);
    if ((f.flags & streamflag::kEnd) && (!st->endAt || f.index < st->endAt))
        st->endAt = f.index;
    if (endReached(st, 0))
        endStream(st);
    return 0;
}

// A stream whose end marker came ends once delivery reached the marker,
// or nothing before it is missing, or the window passed it (`late`: the
// newest index stored a window ago): the fragments still on their way
// before the marker (fetched or pushed later than it came) are taken,
// delivered and relayed first.
bool GroupManager::endReached(McStream* st, uint64_t late) {
    if (!st->endAt || st->ended)
        return false;
    if (st->store.ended() || late >= st->endAt)
        return true;
    const RangeSet& have = st->store.have();
    uint64_t from = std::max(st->store.nextToDeliver(), have.lowest());
    for (const auto& r : have.ranges())
        if (r.low <= st->endAt && st->endAt <= r.high)
            return r.low <= from;
    return false;
}

// The stream ended (its end marker came, or nothing for its idle time): its
// players go to another stream of the name when there is one (the name was
// published again), else the group hears the name is unpublished and they
// wait for it.
void GroupManager::endStream(McStream* st) {
    st->ended = true;
    closeFeed(st);
    for (int32_t ref : st->players)
        if (auto sh = streamHandles_.find(ref); sh != streamHandles_.end())
            sh->second.stream = nullptr;
    st->players.clear();
    McStream* other = nullptr;
    for (auto& [id, s] : st->group->streams)
        if (s.get() != st && !s->ended && !s->publisher && s->name == st->name && (!other || other->quiet))
            other = s.get();
    if (other)
        attachPlayers(other);
    if (other && !other->quiet)
        return;
    if (!st->name.empty()) {
        GroupEvent e;
        e.kind = GroupEvent::kStreamUnpublish;
        e.name = st->name;
        fanOut(st->group, e);
    }
}

// Pushes a new fragment to the neighbours that asked for its share (its
// index modulo their mask's bit count), that do not hold it and whose
// window has not passed it: at most the push neighbour limit plus one.
// The end of the stream goes to every neighbour that knows the stream.
void GroupManager::spreadFragment(McStream* st, const StreamFragment& f, Neighbour* except) {
    bool end = f.flags & streamflag::kEnd;
    if (!end && st->params.pushNeighbourLimit == 0)
        return;
    std::vector<Neighbour*> to;
    for (Neighbour* n : st->pushRotation) {
        StreamLink& link = st->links[n];
        if (n == except || !link.controlIn || !n->open || n->closed)
            continue;
        if (!end) {
            size_t bits = link.pushMaskReceived.size() * 8;
            if (!bits || !(link.pushMaskReceived[(f.index % bits) / 8] >> ((f.index % bits) % 8) & 1))
                continue;
            if (link.neighbourHas.contains(f.index) || link.windowStart >= f.index)
                continue;
        }
        to.push_back(n);
        if (!end && to.size() > st->params.pushNeighbourLimit)
            break;
    }
    for (Neighbour* n : to)
        sendFragment(st, n, f);
}

bool GroupManager::sendFragment(McStream* st, Neighbour* n, const StreamFragment& f, bool asked) {
    StreamLink& link = streamLink(st, n);
    if (!link.controlIn)
        return false;
    if (link.fragmentsOut && !link.fragmentsOut->isOpen())
        link.fragmentsOut = Ref<RtmfpSendFlow>();
    if (!link.fragmentsOut) {
        PeerSession& session = link.controlIn->session();
        Ref<FlowMetadata> m = Ref<FlowMetadata>::adopt(FlowMetadata::groupLink(kStreamFragments));
        Bytes sig;
        if (session.state() != PeerSession::kOpen || !codec_.encode(m.get(), sig))
            return false;
        link.fragmentsOut = Ref<RtmfpSendFlow>::share(session.openFlow(sig, 4, link.controlIn.get()));
    }
    Bytes m = encodeStreamFragment(f);
    if (!write(link.fragmentsOut.get(), m))
        return false;
    st->stats.counters[asked ? 2 : 0] += f.data.size();
    st->stats.counters[asked ? 3 : 1]++;
    return true;
}

// Handles that wait for the stream's name play it (told afresh with their
// next message); false when none waits.
bool GroupManager::bindWaiting(McStream* st) {
    bool any = false;
    uint32_t now = instance_.host().now();
    for (auto& [ref, sh] : streamHandles_)
        if (sh.group == st->group && !sh.publisher && !sh.stream && sh.name == st->name && !st->ended) {
            sh.stream = st;
            sh.streamChanged = true;
            sh.lastMessageAt = now;
            st->players.insert(ref);
            any = true;
        }
    return any;
}

void GroupManager::attachPlayers(McStream* st) {
    bindWaiting(st);
    deliverStream(st);
}

// Whole messages to the handles that play the stream; a handle that waits
// for the name (it gave up a silent stream) takes it with its next message.
void GroupManager::deliverStream(McStream* st) {
    if (st->publisher || st->ended)
        return;
    bool waiting = false;
    for (auto& [ref, sh] : streamHandles_)
        waiting |= sh.group == st->group && !sh.publisher && !sh.stream && sh.name == st->name;
    if (st->players.empty() && !waiting)
        return;
    uint32_t now = instance_.host().now();
    // A member that came late starts at the live edge its first
    // availability showed (what it fetches from there), not at the first
    // fragment a push brought, which may be later.
    if (st->fetchFloor)
        st->store.startBy(st->fetchFloor);
    st->store.deliver([&](const Bytes& message, uint64_t first, uint64_t count) {
        if (st->server && count) {
            ServerFeed& feed = *st->server;
            feed.counters[1] += count;
            feed.counters[2] += message.size();
            feed.counters[0] = std::max(feed.counters[0], first + count - 1);
        }
        if (waiting) {
            bindWaiting(st);
            waiting = false;
        }
        for (int32_t ref : st->players) {
            auto sh = streamHandles_.find(ref);
            if (sh == streamHandles_.end())
                continue;
            GroupEvent e;
            e.name = st->name;
            e.stream = ref;
            if (sh->second.streamChanged) {
                sh->second.streamChanged = false;
                e.kind = GroupEvent::kStreamReset;
                host_.groupEvent(sh->second.groupHandle, e);
            }
            e.kind = GroupEvent::kStreamMessage;
            e.data = message;
            sh->second.lastMessageAt = now;
            host_.groupEvent(sh->second.groupHandle, e);
        }
    });
}

void GroupManager::dropStreamLinks(Neighbour* n) {
    for (auto& [id, st] : n->group->streams) {
        forget(st->pushRotation, n);
        forget(st->fetchRotation, n);
        forget(st->availabilityRotation, n);
        for (auto& [index, m] : st->missing)
            if (m.requestedFrom == n)
                m.requestedFrom = nullptr;
        auto link = st->links.find(n);
        if (link == st->links.end())
            continue;
        for (auto* f : {&link->second.controlOut, &link->second.fragmentsOut})
            if (*f) {
                streamControlOwners_.erase(f->get());
                (*f)->close();
            }
        for (auto* f : {&link->second.controlIn, &link->second.fragmentsIn})
            if (*f) {
                incoming_.erase(f->get());
                (*f)->reject();
            }
        st->links.erase(link);
    }
}

// Delivery moves past what the window left behind; fragments are dropped
// once older than they are kept for; an ended stream goes with its last
// fragment.
void GroupManager::streamTick(Group* g, uint32_t now) {
    std::vector<Bytes> gone;
    for (auto& [id, stp] : g->streams) {
        McStream* st = stp.get();
        if (st->publisher && !st->ended && int32_t(now - st->lastWritten) >= int32_t(kStreamKeepaliveMs)) {
            // A keepalive: an empty fragment that carries no data.
            StreamFragment f;
            f.flags = streamflag::kFirst | streamflag::kNoData;
            f.index = st->nextIndex++;
            st->lastWritten = now;
            if (st->store.store(f) == 0)
                storedFragment(st, f, nullptr);
        }
        // A handle whose stream delivered nothing for a window and 5 s
        // gives it up and waits for the name again.
        for (auto it = st->players.begin(); it != st->players.end();) {
            auto sh = streamHandles_.find(*it);
            if (sh != streamHandles_.end() &&
                int64_t(int32_t(now - sh->second.lastMessageAt)) < int64_t(st->params.windowMs) + 5000) {
                ++it;
                continue;
            }
            if (sh != streamHandles_.end())
                sh->second.stream = nullptr;
            it = st->players.erase(it);
        }
        if (!st->publisher && !st->ended && st->idleTimeoutMs &&
            int64_t(int32_t(now - st->lastReceived)) >= int64_t(st->idleTimeoutMs)) {
            // Nothing new for the idle time.
            endStream(st);
        }
        uint64_t late = 0, expired = 0;
        // Delivery waits a window for what is missing; fragments are kept
        // a relay margin longer for neighbours that lack them.
        uint64_t window = st->params.windowMs, keep = window + st->params.relayMarginMs;
        for (const auto& [index, at] : st->stored) {
            if (int64_t(int32_t(now - at)) >= int64_t(window))
                late = index;
            if (int64_t(int32_t(now - at)) >= int64_t(keep))
                expired = index;
        }
        if (!st->publisher && !st->players.empty()) {
            for (int guard = 0; late && st->store.nextToDeliver() <= late && guard < 64; ++guard) {
                uint64_t before = st->store.nextToDeliver();
                deliverStream(st);
                if (st->store.nextToDeliver() == before)
                    st->store.skipPast(before);
            }
        }
        if (endReached(st, late))
            endStream(st);
        if (expired) {
            st->store.dropThrough(expired);
            while (!st->stored.empty() && st->stored.front().first <= expired)
                st->stored.pop_front();
        }
        if (st->ended && st->stored.empty())
            gone.push_back(id);
    }
    for (const Bytes& id : gone)
        dropStream(g, id);
}

// A stream leaves the group: its feed and its flows with neighbours close
// and its handles let it go.
void GroupManager::dropStream(Group* g, const Bytes& id) {
    McStream* st = g->streams[id].get();
    closeFeed(st);
    std::vector<Neighbour*> linked;
    for (auto& [n, link] : st->links)
        linked.push_back(n);
    for (Neighbour* n : linked) {
        StreamLink& link = st->links[n];
        for (auto* f : {&link.controlOut, &link.fragmentsOut})
            if (*f) {
                streamControlOwners_.erase(f->get());
                (*f)->close();
            }
        for (auto* f : {&link.controlIn, &link.fragmentsIn})
            if (*f) {
                incoming_.erase(f->get());
                (*f)->reject();
            }
    }
    for (auto& [ref, sh] : streamHandles_)
        if (sh.stream == st)
            sh.stream = nullptr;
    g->streams.erase(id);
}

// --- the server's feed of a stream -------------------------------------------------

void GroupManager::onFeedMessage(RtmfpRecvFlow* flow, const uint8_t* b, size_t length) {
    auto it = incoming_.find(flow);
    if (it == incoming_.end())
        return;
    Group* g = it->second.feedGroup;
    McStream* st = it->second.stream;
    if (!st) {
        // The first message is the stream's key: a stream of that name this
        // member knows, or one made for it.
        std::string key(reinterpret_cast<const char*>(b), length);
        McStream* found = nullptr;
        if (!g->closed && g->spec.multicast && !key.empty()) {
            for (auto& [id, s] : g->streams)
                if (!s->publisher && !s->ended && !s->byKey && s->name == key)
                    found = s.get();
            if (!found) {
                // (One a datagram named has this ID already. One of this ID
                // that ended is the name fed again: it goes, and the feed
                // makes the stream afresh.)
                Bytes id = keyStreamId(key);
                if (auto old = g->streams.find(id); old != g->streams.end() && old->second->ended)
                    dropStream(g, id);
                found = streamFor(g, id, true);
                if (found && found->quiet) {
                    found->byKey = false;
                    wake(found);
                } else if (found && (found->name.empty() || found->byKey)) {
                    // Every member the server feeds makes the same ID of the
                    // key, so their neighbours take it for one stream and
                    // relay it between them.
                    found->name = key;
                    found->byKey = false;
                    found->lastReceived = instance_.host().now();
                    found->header = headerOf(found);
                    for (auto& [pid, n] : g->neighbours)
                        if (n->open)
                            announceStream(found, n.get());
                }
            }
        }
        if (!found || found->ended || found->server) {
            incoming_.erase(it);
            flow->reject();
            return;
        }
        it->second.stream = st = found;
        st->server = std::make_unique<ServerFeed>();
        st->server->data = Ref<RtmfpRecvFlow>::share(flow);
        flow->setDeliveryMode(1);
        st->fallbackMarginMs = kServerFallbackMs;
        attachPlayers(st);
        return;
    }
    if (!st->server || st->server->data.get() != flow || g->closed)
        return;
    uint64_t type = 0;
    int k = decodeVlu64(b, &type, b + length);
    if (!k)
        return;
    const uint8_t* rest = b + k;
    size_t restLength = length - size_t(k);
    switch (type) {
    case 0x20: {
        StreamFragment f;
        if (st->ended || st->publisher || !decodeStreamFragment(rest, restLength, f))
            return;
        int stored = takeFragment(st, f, nullptr);
        if (stored == 1) {
            // Held already: the server need not send it again.
            Bytes refusal{0x2d};
            put(refusal, f.index);
            feedReply(st->server.get(), refusal);
        } else if (stored == 0 && st->server) {
            st->server->counters[3]++;
            st->server->counters[4] += restLength;
        }
        break;
    }
    case 0x22: {
        // The server holds this fragment: a source to ask when neighbours
        // have none of it.
        uint64_t index = 0;
        if (st->ended || st->publisher || !decodeVlu64(rest, &index, rest + restLength))
            return;
        uint32_t now = instance_.host().now();
        if (!st->sawAvailability) {
            st->sawAvailability = true;
            if (st->store.count() == 0)
                st->fetchFloor = index > 1 ? index - 1 : 1;
        }
        uint64_t floor = std::max({st->fetchFloor, st->store.nextToDeliver(), st->store.lowWater() + 1});
        if (index >= floor && !st->store.held(index) && !st->missing.count(index) &&
            st->missing.size() < kMostMissing)
            st->missing[index].createdAt = now;
        break;
    }
    case 0x25:
        feedReply(st->server.get(), feedStatistics(st));
        break;
    default: break;
    }
}

// On the reply flow, opened on first need in the session of the data flow
// and answering it.
bool GroupManager::feedReply(ServerFeed* feed, const Bytes& message, const MessageOptions* limits) {
    if (!feed->reply) {
        if (!feed->data)
            return false;
        PeerSession& session = feed->data->session();
        Ref<FlowMetadata> m = makeRef<FlowMetadata>();
        m->setType(FlowMetadata::kFragmentControl);
        Bytes sig;
        if (session.state() != PeerSession::kOpen || !codec_.encode(m.get(), sig))
            return false;
        feed->reply = Ref<RtmfpSendFlow>::share(session.openFlow(sig, 1, feed->data.get()));
    }
    return feed->reply && feed->reply->isOpen() && feed->reply->write(message.data(), message.size(), limits);
}

// 0x25, then the IP-multicast fragments and bytes (0x0d, 0x0e), the feed's
// five counters (0x00-0x04) and the stream's eight (0x05-0x0c: pushed,
// sent as asked, received unasked, received as asked, fragments before
// bytes), each a VLU.
Bytes GroupManager::feedStatistics(McStream* st) {
    Bytes m{0x25};
    auto number = [&](uint64_t type, uint64_t value) {
        uint8_t v[10];
        putOption(m, type, v, size_t(encodeVlu(value, v)));
    };
    number(0x0d, st->stats.ipFragments);
    number(0x0e, st->stats.ipBytes);
    for (int i = 0; i < 5; ++i)
        number(uint64_t(i), st->server ? st->server->counters[i] : 0);
    static constexpr int kOrder[8] = {1, 0, 3, 2, 5, 4, 7, 6};
    for (int i = 0; i < 8; ++i)
        number(uint64_t(5 + i), st->stats.counters[kOrder[i]]);
    return m;
}

void GroupManager::closeFeed(McStream* st) {
    if (!st->server)
        return;
    Bytes last = feedStatistics(st);
    std::unique_ptr<ServerFeed> feed = std::move(st->server);
    st->fallbackMarginMs = 0;
    if (feed->data) {
        incoming_.erase(feed->data.get());
        feed->data->reject();
    }
    if (feed->reply) {
        if (feed->reply->isOpen())
            feed->reply->write(last.data(), last.size());
        feed->reply->close();
    }
}

void GroupManager::fragmentUnavailable(McStream* st, uint64_t index) {
    if (!st->server)
        return;
    Bytes q{streammsg::kFetch};
    put(q, index);
    MessageOptions limits;
    limits.startWithin = limits.finishWithin = 2000;
    if (!feedReply(st->server.get(), q, &limits))
        st->fallbackMarginMs = 0;
}

} // namespace coreplayer::rtmfp
