#pragma once
// Peer groups of one RTMFP instance: the joined groups with their handles,
// the neighbour links between members (a control flow each way and, on
// the far end's control flow, the direct, replication, posting and
// post-content flows), posting by flooding, routing towards ring
// positions, and object replication. Runs on the instance's thread.
#include "net/rtmfp/Flows.h"
#include "net/rtmfp/GroupSpecifier.h"
#include "net/rtmfp/RtmfpInstance.h"
#include "net/rtmfp/StreamFragments.h"
#include "net/rtmfp/base/EndpointAddress.h"
#include "net/rtmfp/base/RangeSet.h"
#include "net/rtmfp/base/RingNumber.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace coreplayer::rtmfp {

class FlowMetadataCodec;

// One event for a host's group handle.
struct GroupEvent {
    enum Kind {
        kFetchSendNotify, kFetchFailed, kReplicationRequest, kFetchResult, kPosting, kSendTo,
        kNeighborConnect, kNeighborDisconnect, kLocalCoverage,
        // Multicast streams: a name published or unpublished in the group,
        // a message of a stream a handle plays (`stream`), and, before the
        // first message of each stream a played handle is bound to, that it
        // plays a stream afresh.
        kStreamPublish, kStreamUnpublish, kStreamMessage, kStreamReset
    };
    Kind kind = kPosting;
    std::string neighbor, peerId; // group address text, peer ID text (or `from`)
    bool fromLocal = false;
    uint64_t index = 0;
    uint32_t requestId = 0;
    std::string name;   // of a stream
    int32_t stream = 0; // the stream handle a message is for
    Bytes data;
};

class GroupHost {
public:
    virtual ~GroupHost() = default;
    virtual void groupEvent(int32_t handle, const GroupEvent& event) = 0;
    // A session to the peer, opened at the addresses given and through the
    // server when there is none (null without a way to it).
    virtual PeerSession* sessionToPeer(const Bytes& peerId, const std::vector<Ref<EndpointAddress>>& addresses) = 0;
    // The flow to the server, or null.
    virtual PeerSession* serverSession() = 0;
    // IP multicast: joins the address (with its port, and its source when
    // one is given); an id, or -1. What arrives there comes back through
    // GroupManager::multicastDatagram with the id.
    virtual int32_t openMulticast(const MulticastAddressSpec&) { return -1; }
    virtual void closeMulticast(int32_t) {}
    virtual void sendMulticast(const uint8_t*, size_t, const MulticastAddressSpec&) {}
    // The addresses this member tells its neighbours it has.
    virtual std::vector<Ref<EndpointAddress>> ownAddresses() { return {}; }
};

// What a member knows of another member of a group (for tests and
// diagnostics): back-off in seconds, the seconds counter when it was last
// heard of, and its flags (1 linked, 2 heard directly, 4 pinned, 8 hint only).
struct PeerRecordInfo {
    uint32_t backoff = 0, lastHeard = 0, lastFailure = 0;
    uint8_t flags = 0;
    bool hasNeighbour = false;
    size_t addresses = 0;
};

// The settings of a multicast stream (durations in milliseconds): the
// publisher's go out in its stream header, a member that plays takes the
// header's.
struct StreamParameters {
    uint32_t pushNeighbourLimit = 4;
    uint32_t windowMs = 8000;
    uint32_t relayMarginMs = 2000;
    uint32_t availabilityPeriodMs = 100;
    uint32_t fetchPeriodMs = 2500;
    bool availabilitySendToAll = false;
};

// What a member knows of the traffic of one multicast stream: four byte
// rates (fragments out, control out, fragments in, control in), then the
// counters: bytes and fragments pushed to neighbours, sent to neighbours
// that asked for them, received unasked, received as asked.
struct StreamStatistics {
    double rates[4] = {0, 0, 0, 0};
    uint64_t counters[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // A server's feed of the stream: the rates of our reply flow and of
    // its data flow, and the fragments and bytes taken from the data flow.
    double serverControlRate = 0, serverDataRate = 0;
    uint64_t serverBytes = 0, serverFragments = 0;
    // Fragments of the stream in the group's IP-multicast datagrams.
    double ipRate = 0;
    uint64_t ipBytes = 0, ipFragments = 0;
};

// A peer list from a neighbour (the message after its type byte): what
// the sender says of itself, then the members it tells of. Addresses are
// kept up to 8 a member, IPv6 link-local ones left out.
struct PeerList {
    bool askForReply = false, overloaded = false;
    Ref<EndpointAddress> seenAs; // the receiver, as the sender sees it
    bool listsOwn = false;       // the sender named its addresses
    std::vector<Ref<EndpointAddress>> own;
    struct Entry {
        Bytes peerId;
        uint64_t ageSeconds = 0;
        std::vector<Ref<EndpointAddress>> addresses;
    };
    std::vector<Entry> entries;
};
// False when something is malformed: what came before it is kept.
bool decodePeerList(const uint8_t* bytes, size_t length, PeerList& out);

class GroupManager {
public:
    GroupManager(RtmfpInstance& instance, GroupHost& host, const FlowMetadataCodec& codec);
    ~GroupManager();
    GroupManager(const GroupManager&) = delete;
    GroupManager& operator=(const GroupManager&) = delete;

    // A handle above 0, or 0 when the specifier does not parse.
    int32_t join(const std::string& specifier);
    void close(int32_t handle);
    void closeAll();

    // The host's operations; every one checks the handle (Part of NetGroup).
    bool post(int32_t handle, const Bytes& message);
    // 0/1 sent, -1 no route, -2 not allowed.
    int sendToNearest(int32_t handle, const Bytes& message, const std::string& address, const std::string* lower,
                      const std::string* upper);
    int sendToNeighbors(int32_t handle, const Bytes& message, int mode);
    int receiveMode(int32_t handle);
    void setReceiveMode(int32_t handle, int mode);
    double estimatedMemberCount(int32_t handle);
    double neighborCount(int32_t handle);
    std::string coverage(int32_t handle, bool to);
    int strategy(int32_t handle);
    void setStrategy(int32_t handle, int strategy);
    bool changeObjects(int32_t handle, bool have, uint64_t first, uint64_t last, bool add);
    bool writeRequestedObject(int32_t handle, uint32_t requestId, const Bytes& object);
    bool denyRequestedObject(int32_t handle, uint32_t requestId);
    // Modes: 0 a member to link to, 1 the same kept as a neighbour,
    // 2 a member hint (remembered, no link of its own).
    enum { kPlainPeer = 0, kPinnedPeer = 1, kMemberHint = 2 };
    bool addPeer(int32_t handle, const std::string& peerIdText, int mode);
    // The host's introduction of a member: needs the flow to the server,
    // whose address is the way to the member given (false without one).
    bool introducePeer(int32_t handle, const std::string& peerIdText, int mode);
    // The members this one knows of, and how long one that is not heard of
    // again is remembered (ms).
    size_t peerRecordCount(int32_t handle);
    bool peerRecord(int32_t handle, const std::string& peerIdText, PeerRecordInfo& out);
    void setPeerRecordLifetime(int32_t handle, uint32_t ms);
    // Peer ID texts of the open links, clockwise from this member.
    std::vector<std::string> neighbourIds(int32_t handle);
    // 8 byte rates: posting send data, control, receive data, control,
    // routing send, receive, replication send, receive.
    void info(int32_t handle, double out[8]);

    // Multicast streams (groups whose specifier enables them): a stream
    // handle above 0, or 0. A published stream's messages reach every
    // member that knows the stream; a played one delivers the messages of
    // the name's stream (when one is published, now or later) as
    // kStreamMessage events for its handle, in order and whole.
    int32_t publishStream(int32_t handle, const std::string& name, const StreamParameters& parameters = {});
    bool writeStreamMessage(int32_t stream, const Bytes& message);
    int32_t playStream(int32_t handle, const std::string& name);
    // Unpublishes (an end marker goes out) or stops playing.
    void closeStream(int32_t stream);
    // The settings of the stream a handle publishes or plays (a played one
    // has them from its publisher's header once it is found); false for
    // none. Setting them changes what this member does with the stream.
    bool streamParameters(int32_t stream, StreamParameters& out);
    void setStreamParameters(int32_t stream, const StreamParameters& parameters);
    // False while the handle has no stream (a played name not found yet).
    bool streamStatistics(int32_t stream, StreamStatistics& out);

    // A datagram received on a multicast socket of the host's.
    void multicastDatagram(const uint8_t* bytes, size_t length, const EndpointAddress& from, int32_t id);

    // Flows and sessions, from the host's listener. True when the flow is
    // a group's (taken or refused here).
    bool onNewFlow(RtmfpRecvFlow* flow);
    bool onMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length);
    bool onFlowClosed(RtmfpRecvFlow* flow);
    bool onSendFlowFailed(RtmfpSendFlow* flow);
    void onSessionOpened(PeerSession* session);
    void onSessionClosed(PeerSession* session);

    // Group address of a peer ID text (64 hexadecimal digits), "" when it
    // is no peer ID.
    static std::string groupAddressText(const std::string& peerIdText);
    // Hexadecimal text of a 256-bit address: two digits a byte from the
    // first, missing ones zero; false for other characters.
    static bool parseAddress(const std::string& text, RingNumber& out);
    static std::string addressText(const RingNumber& n);

    struct Group;
    struct Neighbour;
    struct Post;
    struct McStream;
    struct StreamLink;
    struct ServerFeed;
    struct PeerRecord;

private:
    friend struct Group;
    friend struct Neighbour;
    Group* groupOf(int32_t handle);
    Neighbour* neighbourFor(Group* g, const Bytes& peerId, bool make);
    void openControl(Neighbour* n, PeerSession* session);
    void linkOpened(Neighbour* n);
    void closeNeighbour(Neighbour* n);
    void closeGroup(Group* g);
    RtmfpSendFlow* openLink(Neighbour* n, uint32_t kind, uint32_t priority);
    void onJoin(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length);
    void onControl(Neighbour* n, const uint8_t* bytes, size_t length);
    void onPostingMessage(Neighbour* n, const uint8_t* bytes, size_t length);
    // Null past the cap on records.
    Post* recordFor(Group* g, const Bytes& id);
    void receivePosting(Group* g, const Bytes& message, Neighbour* from);
    // Queues the post at every open link; the relay timer offers each
    // link its queue in turn.
    void relay(Group* g, Post* p);
    void startRelayTimer(Group* g);
    static void relayTimerFired(Timer*, uint32_t, void*);
    void relayTurn(Group* g);
    // Offers the link what is queued for it: small posts whole, others by
    // their ID. True when something was sent.
    bool announcePosts(Neighbour* n);
    // An announced post is fetched a while after it was first heard of,
    // from the first link (in turn) that offered it.
    void queueFetch(Group* g, Post* p);
    static void fetchTimerFired(Timer*, uint32_t, void*);
    void fetchDue(Group* g);
    bool requestPost(Group* g, Post* p);
    void onReplication(Neighbour* n, const uint8_t* bytes, size_t length);
    void openReplication(Neighbour* n);
    void updateInterest(Neighbour* n);
    void requestObjects(Neighbour* n);
    void fetchFailed(Group* g, uint64_t index, Neighbour* from);
    // An object asked for came: the host has it.
    void objectReceived(Group* g, uint64_t index, const uint8_t* from, const uint8_t* end);
    bool answerRequest(int32_t handle, uint32_t requestId, const Bytes* object);
    void choke(Neighbour* n);
    void unchoke(Neighbour* n);
    // The open incoming flow of that kind from the neighbour, or null.
    RtmfpRecvFlow* linkIn(Neighbour* n, uint32_t kind) const;
    // A replication flow from a neighbour whose link closed while objects
    // were asked of it: kept while they may still come.
    struct Lingering {
        GroupManager* manager = nullptr;
        Group* group = nullptr;
        Ref<RtmfpRecvFlow> flow;
        RangeSet requested;
        Timer* timer = nullptr;
    };
    void linger(Neighbour* n, RtmfpRecvFlow* flow);
    void onLingeringMessage(Lingering* l, const uint8_t* bytes, size_t length);
    static void lingerTimer(Timer*, uint32_t, void*);
    // Ends the flow; what it still owed is fetched elsewhere unless the
    // group is closing.
    void endLingering(Lingering* l, bool fetchElsewhere);
    std::map<const RtmfpRecvFlow*, std::unique_ptr<Lingering>> lingering_;
    static void unchokeTimer(Timer*, uint32_t, void*);
    void unchokeRound();
    void serverChannel(Group* g);
    // addPeer's modes for a member heard of (by the server, a bootstrap
    // entry, the host, an announcement): false when it has no record (a
    // hint past the cap on records, this member's own ID).
    bool introduce(Group* g, const Bytes& peerId, const std::vector<Ref<EndpointAddress>>& addresses = {},
                   int mode = kPlainPeer);
    // The open server session's address (a copy), or null.
    Ref<EndpointAddress> serverAddress();
    // Opens a link to the member unless there is one.
    void connectTo(Group* g, PeerRecord* r, const std::vector<Ref<EndpointAddress>>& addresses = {});
    // Null for this member's own ID and other lengths; when `force` is
    // false also past the cap on records.
    PeerRecord* recordOf(Group* g, const Bytes& peerId, bool make, bool force = false, bool* made = nullptr);
    PeerRecord* recordOf(Neighbour* n);
    bool inBackoff(const PeerRecord& r) const;
    // The members to keep linked (or tell a neighbour of) near `target`:
    // the nearest three on each side, fingers at halving distances, the
    // fastest links and a few drawn by chance.
    std::vector<PeerRecord*> selectPeers(Group* g, const RingNumber& target, bool connectedOnly);
    PeerRecord* closestKnownPeer(Group* g, const RingNumber& point, bool connectedOnly);
    void connectChosen(Group* g);
    static void topologyTimer(Timer*, uint32_t, void*);
    static void recordTimer(Timer*, uint32_t, void*);
    void maintainTopology(Group* g);
    void expireRecords(Group* g);
    void sendCheckIfDue(Neighbour* n);
    void onCheck(Neighbour* n);
    double randomFraction();
    void sendPeerList(Neighbour* n, bool askForReply = false);
    void onPeerList(Neighbour* n, const uint8_t* bytes, size_t length);
    void fanOut(Group* g, const GroupEvent& e);
    void recomputeCoverage(Group* g);
    void ringInsert(Group* g, Neighbour* n);
    // The addresses of a join's specifier that the group has not opened yet.
    void openMulticast(Group* g, const std::vector<MulticastAddressSpec>& addresses);
    void scheduleAnnounce(Group* g, uint32_t delayMs);
    void announce(Group* g);
    // Pads, encrypts and checks a group datagram's options and sends it to
    // every address of the group that names no source.
    void sendGroupDatagram(Group* g, Bytes plain);
    void multicastFragment(McStream* s, const StreamFragment& f);
    static void nameStream(Bytes& plain, const McStream* st, size_t more);
    static Bytes streamNaming(const McStream* st, bool withHeader);
    static bool datagramHolds(size_t plainLength);
    bool endReached(McStream* st, uint64_t late);
    uint32_t random32();
    McStream* streamFor(Group* g, const Bytes& id, bool make);
    // By its ID, or the key's ID a stream made of a key answers to.
    McStream* findStream(Group* g, const Bytes& id);
    // The streams the group receives (not published here, not ended).
    size_t receivedStreams(Group* g);
    static Bytes keyStreamId(const std::string& key);
    // A datagram's key of a stream published in the group, with the
    // publisher's ID when it gave one.
    // `quiet`: one the specifier names, made at the join (see McStream).
    // `header`: the publisher's, when the datagram gave it after the ID.
    void receiveStreamKey(Group* g, const std::string& key, const Bytes& publisherId = {}, bool quiet = false,
                          const Bytes& header = {});
    void takeHeader(McStream* st, const StreamHeader& h, const uint8_t* bytes, size_t length);
    void wake(McStream* st);
    void announceToNeighbours(McStream* st);
    static void streamKeysTimer(Timer*, uint32_t, void*);
    bool adoptKeyStream(Group* g, const std::string& key, const Bytes& id);
    McStream* datagramStream(Group* g, const std::string& key, const Bytes& id);
    static Bytes headerOf(const McStream* s);
    StreamLink& streamLink(McStream* s, Neighbour* n);
    void announceStream(McStream* s, Neighbour* n);
    void onStreamControl(RtmfpRecvFlow* flow, Neighbour* n, McStream* s, const uint8_t* bytes, size_t length);
    void onStreamFragment(McStream* s, Neighbour* from, const uint8_t* bytes, size_t length);
    // A fragment from a neighbour (or none: IP multicast): -1 refused, 1
    // held already, 0 new (stored, relayed, delivered).
    int takeFragment(McStream* s, const StreamFragment& f, Neighbour* from);
    void spreadFragment(McStream* s, const StreamFragment& f, Neighbour* except);
    // `asked`: the neighbour fetched it (else it is pushed).
    bool sendFragment(McStream* s, Neighbour* n, const StreamFragment& f, bool asked = false);
    bool sendStreamControl(McStream* s, Neighbour* n, const Bytes& message);
    // A fragment new here (from a neighbour, or none when published here).
    void storedFragment(McStream* s, const StreamFragment& f, Neighbour* from);
    void onStreamHave(McStream* s, Neighbour* n);
    void fetchFragment(McStream* s, uint64_t index, uint32_t now);
    // Availability, push subscriptions and fetching, every few tens of ms.
    void streamWork(McStream* s, uint32_t now);
    static void streamTimer(Timer*, uint32_t, void*);
    void deliverStream(McStream* s);
    void attachPlayers(McStream* s);
    bool bindWaiting(McStream* s);
    void endStream(McStream* s);
    void dropStreamLinks(Neighbour* n);
    void streamTick(Group* g, uint32_t now);
    void dropStream(Group* g, const Bytes& id);
    // The server's feed of a stream: a data flow ("FD") from the server
    // that names the stream's key first, then brings fragments (0x20),
    // what the server holds (0x22) and requests for statistics (0x25); and
    // our reply flow ("FC") to it, for fetch requests (0x2b), refusals of
    // fragments held already (0x2d) and statistics.
    void onFeedMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length);
    bool feedReply(ServerFeed* feed, const Bytes& message, const MessageOptions* limits = nullptr);
    Bytes feedStatistics(McStream* s);
    // Closes the data flow, sends the last statistics and closes the reply.
    void closeFeed(McStream* s);
    // A fragment no neighbour can bring before the window passes it.
    void fragmentUnavailable(McStream* s, uint64_t index);
    static void announceTimer(Timer*, uint32_t, void*);
    static void tick(Timer*, uint32_t, void*);
    void onTick();

    RtmfpInstance& instance_;
    GroupHost& host_;
    const FlowMetadataCodec& codec_;
    RingNumber own_;
    Bytes ownPeerId_;
    std::map<Bytes, std::unique_ptr<Group>> groups_; // by group ID
    std::map<int32_t, Group*> handles_;
    int32_t nextHandle_ = 1;
    uint32_t nextRequest_ = 1;
    // Flow owners: neighbour control flows we opened, and the group's
    // server channel.
    std::map<const RtmfpSendFlow*, Neighbour*> controlOwners_;
    std::map<const RtmfpSendFlow*, Group*> channelOwners_;
    struct Incoming {
        Neighbour* neighbour = nullptr;
        Group* channelGroup = nullptr;
        uint32_t kind = 0;
        McStream* stream = nullptr; // of a stream fragments flow
        // A server's stream data flow: the group, until its first message
        // names the stream (then `stream`).
        Group* feedGroup = nullptr;
    };
    std::map<const RtmfpRecvFlow*, Incoming> incoming_;
    std::map<int32_t, Group*> multicastOwners_;
    // Stream control flows we opened (by the stream and neighbour they
    // serve), and the stream handles.
    std::map<const RtmfpSendFlow*, std::pair<McStream*, Neighbour*>> streamControlOwners_;
    struct StreamHandle {
        Group* group = nullptr;
        int32_t groupHandle = 0;
        std::string name;
        bool publisher = false;
        McStream* stream = nullptr;
        bool streamChanged = false; // bound to a stream since its last message
        uint32_t lastMessageAt = 0;
    };
    std::map<int32_t, StreamHandle> streamHandles_;
    int32_t nextStreamHandle_ = 1;
    Timer* timer_ = nullptr;
    Timer* streamTimer_ = nullptr;
    Timer* unchokeTimer_ = nullptr;
};

} // namespace coreplayer::rtmfp
