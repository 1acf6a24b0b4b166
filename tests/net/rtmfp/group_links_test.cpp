// Group members on an in-memory network with a hand-driven clock: links
// through introductions and peer lists, posting once to every member,
// routing, object replication, and joins that are refused.
#include "net/rtmfp/Groups.h"
#include "rtmfp_test_support.h"

#include "net/rtmfp/FlowMetadata.h"
#include "net/rtmfp/crypto/CryptoAdapter.h"
#include "net/rtmfp/crypto/Primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

using namespace coreplayer::rtmfp;

namespace {

struct Net;

struct Member : InstanceHost, InstanceListener, GroupHost {
    Net& net;
    EndpointAddress address;
    Ref<CryptoAdapter> crypto;
    FlowMetadataCodec codec{1};
    std::unique_ptr<RtmfpInstance> instance;
    std::unique_ptr<GroupManager> groups;
    std::vector<GroupEvent> events;
    std::deque<std::pair<int32_t, uint32_t>> requests; // handle, request ID
    size_t answerSize = 0; // of the objects it gives (0: two bytes)
    bool muted = false;    // what it sends is lost
    int heard = 0; // datagrams that reached it
    int answered = 0;
    int foreignFlows = 0, sendFailures = 0;

    Member(Net& n, const char* ip, uint16_t port);
    ~Member() override {
        taken.clear(); // before the instance that owns their timers
        groups.reset();
        instance.reset();
    }
    uint32_t now() override;
    void sendDatagram(const uint8_t* bytes, size_t length, const EndpointAddress& to, int32_t) override;
    // The groups go before the instance, which still reports as it ends.
    void onSessionOpened(PeerSession* s) override {
        if (groups)
            groups->onSessionOpened(s);
    }
    void onSessionClosed(PeerSession* s) override {
        if (groups)
            groups->onSessionClosed(s);
    }
    // A server: it takes every flow and keeps what comes on them.
    bool serverRole = false;
    Member* server = nullptr;
    std::vector<Ref<RtmfpRecvFlow>> taken;
    std::vector<std::pair<RtmfpRecvFlow*, Bytes>> received;
    std::vector<RtmfpRecvFlow*> closedFlows;
    std::set<uint32_t> refusedLinks; // link flows of these kinds are refused
    void onNewFlow(RtmfpRecvFlow* f) override {
        if (f->metadata() && refusedLinks.count(f->metadata()->linkKind())) {
            f->reject();
            return;
        }
        if (serverRole) {
            f->accept(130048);
            taken.push_back(Ref<RtmfpRecvFlow>::share(f));
            return;
        }
        if (groups && !groups->onNewFlow(f))
            ++foreignFlows;
    }
    void onMessage(RtmfpRecvFlow* f, const uint8_t* b, size_t n) override {
        if (serverRole)
            received.emplace_back(f, Bytes(b, b + n));
        else if (groups)
            groups->onMessage(f, b, n);
    }
    void onFlowClosed(RtmfpRecvFlow* f, bool) override {
        if (serverRole)
            closedFlows.push_back(f);
        else if (groups)
            groups->onFlowClosed(f);
    }
    void onSendFlowFailed(RtmfpSendFlow* f, uint64_t) override {
        ++sendFailures;
        if (groups)
            groups->onSendFlowFailed(f);
    }
    void groupEvent(int32_t handle, const GroupEvent& e) override {
        events.push_back(e);
        if (e.kind == GroupEvent::kReplicationRequest)
            requests.emplace_back(handle, e.requestId);
    }
    PeerSession* sessionToPeer(const Bytes& peerId, const std::vector<Ref<EndpointAddress>>& addresses) override;
    PeerSession* serverSession() override { return server ? instance->findSession(server->epd()) : nullptr; }
    // IP multicast: every member on one shared medium.
    std::vector<Bytes> multicastSent;
    bool multicastLost = false; // what this member sends reaches nobody
    bool multicastDeaf = false; // it hears nothing sent there
    std::vector<MulticastAddressSpec> multicastOpened;
    int32_t openMulticast(const MulticastAddressSpec& a) override {
        multicastOpened.push_back(a);
        return 7;
    }
    void sendMulticast(const uint8_t* b, size_t n, const MulticastAddressSpec&) override;
    std::vector<Ref<EndpointAddress>> advertised; // what its peer lists say it has
    // Behind a NAT towards one member: what it sends there comes from
    // `mappedAs`, and what comes to that address reaches it.
    Member* mappedFor = nullptr;
    Ref<EndpointAddress> mappedAs;
    std::set<const Member*> unreachable; // no session is opened to these
    std::vector<Ref<EndpointAddress>> ownAddresses() override { return advertised; }
    Bytes epd() const {
        Bytes e;
        crypto->encodeCertificateEpd(&crypto->ownCertificate(), e);
        return e;
    }
    int count(GroupEvent::Kind kind) const {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind;
        return n;
    }
    // The multicast stream messages its handles got, in order.
    std::vector<Bytes> messages() const {
        std::vector<Bytes> got;
        for (const auto& e : events)
            if (e.kind == GroupEvent::kStreamMessage)
                got.push_back(e.data);
        return got;
    }
};

struct Net {
    uint32_t clock = 1000;
    std::vector<Member*> members;
    struct Datagram {
        Bytes bytes;
        Ref<EndpointAddress> from, to;
    };
    std::deque<Datagram> queue;
    // Seeded loss: of datagrams between members and of each member's copy
    // of an IP-multicast datagram.
    std::mt19937 random{52};
    double loss = 0;
    size_t dropped = 0;
    bool lose() {
        if (loss <= 0 || std::uniform_real_distribution<double>(0, 1)(random) >= loss)
            return false;
        ++dropped;
        return true;
    }
    void advance(uint32_t ms) {
        for (uint32_t step = 0; step < ms; step += 50) {
            clock += 50;
            for (Member* m : members)
                m->instance->runTimers();
            for (int limit = 0; !queue.empty() && limit < 5000; ++limit) {
                Datagram d = std::move(queue.front());
                queue.pop_front();
                if (lose())
                    continue;
                for (Member* m : members)
                    if (m->address.equals(d.to.get()) || (m->mappedAs && m->mappedAs->equals(d.to.get()))) {
                        ++m->heard;
                        m->instance->receiveDatagram(d.bytes.data(), d.bytes.size(), *d.from, 0);
                    }
            }
            // The hosts answer the requests they were told of.
            for (Member* m : members)
                while (!m->requests.empty()) {
                    auto [h, id] = m->requests.front();
                    m->requests.pop_front();
                    if (m->answerSize)
                        m->groups->writeRequestedObject(h, id, Bytes(m->answerSize, uint8_t('0' + id % 10)));
                    else
                        m->groups->writeRequestedObject(h, id, Bytes{'o', uint8_t('0' + id % 10)});
                    ++m->answered;
                }
        }
    }
};

Member::Member(Net& n, const char* ip, uint16_t port) : net(n) {
    testsupport::setV4(address, ip, port);
    crypto = Ref<CryptoAdapter>::adopt(new CryptoAdapter(CryptoAdapter::kClient));
    instance = std::make_unique<RtmfpInstance>(*this, *this, *crypto, &codec);
    instance->addInterface();
    groups = std::make_unique<GroupManager>(*instance, *this, codec);
    net.members.push_back(this);
}

uint32_t Member::now() { return net.clock; }

void Member::sendMulticast(const uint8_t* b, size_t n, const MulticastAddressSpec&) {
    multicastSent.emplace_back(b, b + n);
    if (multicastLost)
        return;
    // Looped back to the sender too, as a network does.
    for (Member* m : net.members)
        if (!m->multicastDeaf && (m == this || !net.lose()))
            m->groups->multicastDatagram(b, n, address, 7);
}

void Member::sendDatagram(const uint8_t* bytes, size_t length, const EndpointAddress& to, int32_t) {
    if (muted)
        return;
    Net::Datagram d;
    d.bytes.assign(bytes, bytes + length);
    d.from = makeRef<EndpointAddress>();
    d.from->copyFrom(mappedFor && mappedFor->address.equals(&to) ? mappedAs.get() : &address);
    d.to = makeRef<EndpointAddress>();
    d.to->copyFrom(&to);
    net.queue.push_back(std::move(d));
}

// Sessions go straight to the member's address (peer lists carry them
// too); this network has no server.
PeerSession* Member::sessionToPeer(const Bytes& peerId, const std::vector<Ref<EndpointAddress>>& addresses) {
    for (Member* m : net.members)
        if (m->crypto->ownIdentity().peerIdBytes() == peerId) {
            if (unreachable.count(m))
                return nullptr;
            if (PeerSession* s = instance->findSession(m->epd()))
                return s;
            std::vector<const EndpointAddress*> to{&m->address};
            for (const auto& a : addresses)
                to.push_back(a.get());
            return instance->openSession(m->epd(), to);
        }
    return nullptr;
}

const char* kSpec = "G:010001020103020e7400"; // routing, replication, posting, name "t"

} // namespace

// A link to a member that never answers goes after two minutes, and the
// session it was still saying hello on goes with it: nothing more is sent
// there.
TEST(GroupLinks, ALinkThatNeverOpenedTakesItsHellosWithIt) {
    Net net;
    Member a(net, "10.0.0.1", 1000), c(net, "10.0.0.3", 3000);
    c.muted = true;
    int32_t ha = a.groups->join(kSpec);
    ASSERT_TRUE(ha);
    ASSERT_TRUE(a.groups->addPeer(ha, c.crypto->peerIdText(), false));
    net.advance(121000);
    EXPECT_EQ(a.groups->neighborCount(ha), 0);
    int before = c.heard;
    EXPECT_GT(before, 0);
    net.advance(30000);
    EXPECT_EQ(c.heard, before);
}

TEST(GroupLinks, PeerListsPostingRoutingAndReplication) {
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000), c(net, "10.0.0.3", 3000);
    int32_t ha = a.groups->join(kSpec), hb = b.groups->join(kSpec), hc = c.groups->join(kSpec);
    ASSERT_TRUE(ha && hb && hc);
    // B and C know only A; A's peer lists tell each of the other.
    // (A member with the higher peer ID waits up to two seconds first.)
    ASSERT_TRUE(b.groups->addPeer(hb, a.crypto->peerIdText(), false));
    net.advance(4000);
    ASSERT_TRUE(c.groups->addPeer(hc, a.crypto->peerIdText(), false));
    net.advance(8000);
    for (Member* m : {&a, &b, &c}) {
        EXPECT_EQ(m->count(GroupEvent::kNeighborConnect), 2);
        EXPECT_EQ(m->foreignFlows, 0);
    }
    EXPECT_EQ(a.groups->neighborCount(ha), 2);
    EXPECT_EQ(a.groups->estimatedMemberCount(ha), 3);
    // A short post goes whole, a long one by its ID: each member gets each
    // once, the poster none; the same post again is not sent twice.
    Bytes shortPost{'h', 'i'}, longPost(100, 'x');
    ASSERT_TRUE(a.groups->post(ha, shortPost));
    ASSERT_TRUE(b.groups->post(hb, longPost));
    ASSERT_TRUE(b.groups->post(hb, longPost));
    net.advance(2000);
    EXPECT_EQ(a.count(GroupEvent::kPosting), 1);
    EXPECT_EQ(b.count(GroupEvent::kPosting), 1);
    EXPECT_EQ(c.count(GroupEvent::kPosting), 2);
    // Routing to a neighbour's address reaches it, from the sender's.
    std::string bAddress = GroupManager::groupAddressText(b.crypto->peerIdText());
    EXPECT_EQ(a.groups->sendToNearest(ha, Bytes{'r'}, bAddress, nullptr, nullptr), 0);
    std::string lower = "00", upper = "01";
    EXPECT_EQ(a.groups->sendToNearest(ha, Bytes{'r'}, bAddress, &lower, nullptr), -2);
    EXPECT_EQ(a.groups->sendToNeighbors(ha, Bytes{'n'}, 2), 0);
    net.advance(1000);
    EXPECT_EQ(b.count(GroupEvent::kSendTo), 2);
    EXPECT_EQ(c.count(GroupEvent::kSendTo), 1);
    for (const auto& e : b.events) {
        if (e.kind == GroupEvent::kSendTo) {
            EXPECT_EQ(e.peerId, GroupManager::groupAddressText(a.crypto->peerIdText()));
        }
    }
    // Replication: A has 0 to 9; B and C want them; each index once. A
    // takes their requests only from its next unchoke round (at 22 s):
    // saying it wants objects does not open the holder at once.
    ASSERT_TRUE(a.groups->changeObjects(ha, true, 0, 9, true));
    ASSERT_TRUE(b.groups->changeObjects(hb, false, 0, 9, true));
    ASSERT_TRUE(c.groups->changeObjects(hc, false, 0, 9, true));
    net.advance(3000);
    for (Member* m : {&b, &c})
        EXPECT_EQ(m->count(GroupEvent::kFetchResult), 0);
    net.advance(8000);
    for (Member* m : {&b, &c}) {
        std::map<uint64_t, int> got;
        for (const auto& e : m->events)
            if (e.kind == GroupEvent::kFetchResult) {
                ++got[e.index];
                EXPECT_EQ(e.data.size(), 2u);
            }
        EXPECT_EQ(got.size(), 10u);
        for (auto [index, times] : got)
            EXPECT_EQ(times, 1) << index;
    }
    // A member that closes its group is seen to go.
    a.groups->close(ha);
    net.advance(2000);
    EXPECT_EQ(b.count(GroupEvent::kNeighborDisconnect), 1);
    EXPECT_EQ(b.groups->neighborCount(hb), 1);
}

// A holder with six requesters takes the requests of four at a time: none
// before its first round after they asked, then each round of 10 s the
// three with the lowest rates (the two that waited have none) and one by
// chance.
// A member offers a post to one link a turn, 50 to 149 ms apart; an
// announced post is asked for 350 ms after it was first heard of. Nothing
// waits longer: the links (three here) have a whole post within three
// turns of the post, an announced one 350 ms after that (the clock moves
// 50 ms a step, and the network takes no time). Links that open later are
// offered only what is posted after.
TEST(GroupLinks, PostsAreOfferedALinkATurnAndFetchedAfterADelay) {
    Net net;
    std::vector<std::unique_ptr<Member>> m;
    for (int i = 0; i < 4; ++i)
        m.push_back(std::make_unique<Member>(net, ("10.0.2." + std::to_string(i + 1)).c_str(), 1000));
    std::vector<int32_t> h;
    for (auto& x : m)
        h.push_back(x->groups->join(kSpec));
    for (int i = 1; i < 4; ++i) {
        ASSERT_TRUE(m[i]->groups->addPeer(h[i], m[0]->crypto->peerIdText(), GroupManager::kPlainPeer));
        net.advance(4000);
    }
    net.advance(8000);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(m[i]->groups->neighborCount(h[i]), 3) << i;
    // The clock of each member's first post event from now on.
    auto arrivals = [&](const Bytes& post, uint32_t ms) {
        std::vector<size_t> before;
        for (auto& x : m)
            before.push_back(size_t(x->count(GroupEvent::kPosting)));
        uint32_t at = net.clock;
        EXPECT_TRUE(m[0]->groups->post(h[0], post));
        std::vector<uint32_t> first(4, 0);
        for (uint32_t t = 0; t < ms; t += 50) {
            net.advance(50);
            for (int i = 1; i < 4; ++i)
                if (!first[i] && size_t(m[i]->count(GroupEvent::kPosting)) > before[i])
                    first[i] = net.clock - at;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(size_t(m[i]->count(GroupEvent::kPosting)), before[i] + (i ? 1 : 0)) << i;
        return std::vector<uint32_t>(first.begin() + 1, first.end());
    };
    // Whole posts: not all three links hear it in the same turn.
    std::vector<uint32_t> small = arrivals(Bytes{'h', 'i'}, 3000);
    for (uint32_t t : small)
        EXPECT_GE(t, 50u);
    EXPECT_LT(*std::min_element(small.begin(), small.end()), *std::max_element(small.begin(), small.end()));
    EXPECT_LE(*std::min_element(small.begin(), small.end()), 150u) << "the first turn";
    EXPECT_LE(*std::max_element(small.begin(), small.end()), 450u) << "three turns";
    // Announced posts: a turn, then the fetch delay.
    std::vector<uint32_t> large = arrivals(Bytes(100, 'x'), 3000);
    for (uint32_t t : large)
        EXPECT_GE(t, 400u);
    EXPECT_LE(*std::min_element(large.begin(), large.end()), 500u) << "the first turn and the delay";
    EXPECT_LE(*std::max_element(large.begin(), large.end()), 800u) << "three turns and the delay";
    // A fifth member that links now hears nothing of the posts before.
    Member e(net, "10.0.2.9", 1000);
    int32_t he = e.groups->join(kSpec);
    ASSERT_TRUE(e.groups->addPeer(he, m[0]->crypto->peerIdText(), GroupManager::kPlainPeer));
    net.advance(6000);
    ASSERT_GE(e.groups->neighborCount(he), 1);
    EXPECT_EQ(e.count(GroupEvent::kPosting), 0);
    ASSERT_TRUE(m[0]->groups->post(h[0], Bytes{'n', 'e', 'w'}));
    net.advance(3000);
    EXPECT_EQ(e.count(GroupEvent::kPosting), 1);
}

TEST(GroupLinks, AHolderServesFourRequestersARound) {
    Net net; // the holder's rounds come at 2 s, 12 s, 22 s, ...
    Member a(net, "10.0.0.1", 1000);
    std::vector<std::unique_ptr<Member>> requesters;
    for (int i = 0; i < 6; ++i)
        requesters.push_back(std::make_unique<Member>(net, ("10.0.1." + std::to_string(i + 1)).c_str(), 1000));
    int32_t ha = a.groups->join(kSpec);
    std::vector<int32_t> handles;
    for (auto& r : requesters) {
        handles.push_back(r->groups->join(kSpec));
        ASSERT_TRUE(r->groups->addPeer(handles.back(), a.crypto->peerIdText(), false));
    }
    while (net.clock < 12500)
        net.advance(50);
    ASSERT_EQ(a.groups->neighborCount(ha), 6);
    ASSERT_TRUE(a.groups->changeObjects(ha, true, 0, 1000000, true));
    for (size_t i = 0; i < requesters.size(); ++i)
        ASSERT_TRUE(requesters[i]->groups->changeObjects(handles[i], false, 0, 1000000, true));
    auto served = [&](uint32_t until) {
        std::vector<size_t> before, got;
        for (auto& r : requesters)
            before.push_back(r->events.size());
        while (net.clock < until)
            net.advance(50);
        for (size_t i = 0; i < requesters.size(); ++i) {
            size_t n = 0;
            for (size_t e = before[i]; e < requesters[i]->events.size(); ++e)
                n += requesters[i]->events[e].kind == GroupEvent::kFetchResult;
            got.push_back(n);
        }
        return got;
    };
    std::vector<size_t> before = served(21500);
    EXPECT_EQ(std::count(before.begin(), before.end(), 0u), 6);
    served(22500); // the first round: all rates are 0
    std::vector<size_t> first = served(31500);
    EXPECT_EQ(std::count(first.begin(), first.end(), 0u), 2);
    // The group's rates come from the flows' meters: replication sent and
    // received (objects one way, requests the other).
    double info[8];
    a.groups->info(ha, info);
    EXPECT_GT(info[6], 0);
    EXPECT_GT(info[7], 0);
    size_t busy = std::find_if(first.begin(), first.end(), [](size_t n) { return n > 0; }) - first.begin();
    size_t idle = std::find(first.begin(), first.end(), 0u) - first.begin();
    requesters[busy]->groups->info(handles[busy], info);
    double busyRate = info[7];
    requesters[idle]->groups->info(handles[idle], info); // announcements and refusals only
    EXPECT_GT(busyRate, 20 * info[7]);
    served(32500); // the round
    std::vector<size_t> second = served(41500);
    EXPECT_EQ(std::count(second.begin(), second.end(), 0u), 2);
    for (size_t i = 0; i < first.size(); ++i)
        if (!first[i])
            EXPECT_GT(second[i], 0u) << i; // waited a round: its rate was the lowest
    size_t kept = 0;
    for (size_t i = 0; i < first.size(); ++i)
        kept += first[i] && second[i];
    EXPECT_EQ(kept, 2u);
}

// A holder that leaves right after answering: its link closes before the
// objects are through, and they still arrive on the replication flow,
// kept for them.
TEST(GroupLinks, ObjectsInFlightArriveAfterTheLinkCloses) {
    Net net;
    Member a(net, "10.0.4.1", 1000), b(net, "10.0.4.2", 2000);
    a.answerSize = 12000;
    int32_t ha = a.groups->join(kSpec), hb = b.groups->join(kSpec);
    ASSERT_TRUE(b.groups->addPeer(hb, a.crypto->peerIdText(), GroupManager::kPlainPeer));
    net.advance(4000);
    ASSERT_EQ(b.groups->neighborCount(hb), 1);
    ASSERT_TRUE(a.groups->changeObjects(ha, true, 0, 3, true));
    ASSERT_TRUE(b.groups->changeObjects(hb, false, 0, 3, true));
    for (int i = 0; i < 200 && a.answered < 4; ++i)
        net.advance(50);
    ASSERT_EQ(a.answered, 4);
    EXPECT_LT(b.count(GroupEvent::kFetchResult), 4); // some still on the way
    a.groups->close(ha);
    net.advance(5000);
    EXPECT_EQ(b.count(GroupEvent::kNeighborDisconnect), 1);
    EXPECT_EQ(b.count(GroupEvent::kFetchResult), 4);
    EXPECT_EQ(b.count(GroupEvent::kFetchFailed), 0);
    for (const auto& e : b.events)
        if (e.kind == GroupEvent::kFetchResult)
            EXPECT_EQ(e.data.size(), 12000u);
}

// The same, but nothing more comes from the holder once it told its
// link closed: the kept flow brings nothing, and after 30 s what it owed
// is given up.
TEST(GroupLinks, AKeptReplicationFlowThatBringsNothingEndsAfterThirtySeconds) {
    Net net;
    Member a(net, "10.0.4.1", 1000), b(net, "10.0.4.2", 2000);
    a.answerSize = 12000;
    int32_t ha = a.groups->join(kSpec), hb = b.groups->join(kSpec);
    ASSERT_TRUE(b.groups->addPeer(hb, a.crypto->peerIdText(), GroupManager::kPlainPeer));
    net.advance(4000);
    ASSERT_TRUE(a.groups->changeObjects(ha, true, 0, 3, true));
    ASSERT_TRUE(b.groups->changeObjects(hb, false, 0, 3, true));
    for (int i = 0; i < 200 && a.answered < 4; ++i)
        net.advance(50);
    ASSERT_EQ(a.answered, 4);
    // What the holder sent before it left is lost, then all it sends after
    // the datagrams that tell its link closed.
    size_t before = net.queue.size();
    a.groups->close(ha);
    a.muted = true;
    for (size_t i = before; i-- > 0;)
        if (net.queue[i].from->equals(&a.address))
            net.queue.erase(net.queue.begin() + long(i));
    net.advance(50);
    int results = b.count(GroupEvent::kFetchResult);
    ASSERT_EQ(b.count(GroupEvent::kNeighborDisconnect), 1);
    ASSERT_LT(results, 4);
    net.advance(29000);
    EXPECT_EQ(b.count(GroupEvent::kFetchFailed), 0);
    net.advance(2000);
    EXPECT_EQ(b.count(GroupEvent::kFetchResult), results);
    EXPECT_EQ(b.count(GroupEvent::kFetchFailed), 4 - results);
}

// A neighbour that refuses the flow of messages addressed to it: a send to
// it fails from then on, which is an error (-2), not "no route"; to all
// neighbours it is "no route" when none took it.
TEST(GroupLinks, AFailedSendToANeighbourIsAnError) {
    Net net;
    Member a(net, "10.0.5.1", 1000), b(net, "10.0.5.2", 2000);
    b.refusedLinks.insert(29);
    int32_t ha = a.groups->join(kSpec), hb = b.groups->join(kSpec);
    ASSERT_TRUE(b.groups->addPeer(hb, a.crypto->peerIdText(), GroupManager::kPlainPeer));
    net.advance(4000);
    ASSERT_EQ(a.groups->neighborCount(ha), 1);
    EXPECT_EQ(a.groups->sendToNeighbors(ha, Bytes{'x'}, 0), 0); // queued on a new flow
    net.advance(1000);
    EXPECT_EQ(a.groups->sendToNeighbors(ha, Bytes{'x'}, 0), -2);
    EXPECT_EQ(a.groups->sendToNeighbors(ha, Bytes{'x'}, 1), -2);
    EXPECT_EQ(a.groups->sendToNeighbors(ha, Bytes{'x'}, 2), -1);
    std::string bAddress = GroupManager::groupAddressText(b.crypto->peerIdText());
    EXPECT_EQ(a.groups->sendToNearest(ha, Bytes{'x'}, bAddress, nullptr, nullptr), -2);
    net.advance(1000);
    EXPECT_EQ(b.count(GroupEvent::kSendTo), 0);
    EXPECT_EQ(a.groups->neighborCount(ha), 1);
}

TEST(GroupLinks, JoinsWithoutTheGroupOrItsProofAreRefused) {
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    int32_t ha = a.groups->join(kSpec);
    ASSERT_TRUE(ha);
    PeerSession* s = b.instance->openSession(a.epd(), {&a.address});
    net.advance(500);
    ASSERT_EQ(s->state(), PeerSession::kOpen);
    Bytes sig;
    FlowMetadataCodec(1).encode(Ref<FlowMetadata>::adopt(FlowMetadata::groupLink(28)).get(), sig);
    // A join for a group A is in, without the nonce proof; one for a
    // group A is not in; one that is no join at all.
    ParsedSpecifier parsed;
    ASSERT_TRUE(parseSpecifier(kSpec, parsed));
    Bytes groupId = groupIdOf(kSpec, parsed);
    Bytes noProof{0x01, uint8_t(1 + groupId.size()), 0x00};
    noProof.insert(noProof.end(), groupId.begin(), groupId.end());
    Bytes otherGroup = noProof;
    otherGroup[3] ^= 1;
    for (const Bytes& join : {noProof, otherGroup, Bytes{0x02}, Bytes{0x01, 0x7f}}) {
        RtmfpSendFlow* f = s->openFlow(sig);
        ASSERT_TRUE(f->write(join.data(), join.size()));
    }
    net.advance(1000);
    EXPECT_EQ(b.sendFailures, 4);
    EXPECT_EQ(a.count(GroupEvent::kNeighborConnect), 0);
    EXPECT_EQ(a.groups->neighborCount(ha), 0);
    // Link flows that answer no control flow of A's are refused too.
    Bytes direct;
    FlowMetadataCodec(1).encode(Ref<FlowMetadata>::adopt(FlowMetadata::groupLink(29)).get(), direct);
    ASSERT_TRUE(s->openFlow(direct)->write(reinterpret_cast<const uint8_t*>("x"), 1));
    net.advance(1000);
    EXPECT_EQ(b.sendFailures, 5);
    EXPECT_EQ(a.count(GroupEvent::kSendTo), 0);
}

TEST(GroupLinks, MulticastAnnouncements) {
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    // Posting, member updates, name "m"; after the marker 239.1.2.3:30000.
    const char* spec = "G:0103011b020e6d00070aef0102037530";
    int32_t ha = a.groups->join(spec);
    net.advance(200);
    // The first of the burst asks for answers; alone, A links to nobody.
    ASSERT_EQ(a.multicastSent.size(), 1u);
    EXPECT_EQ(a.multicastSent[0].size(), 48u + 8u); // two options, padded, and the check
    EXPECT_EQ(a.groups->neighborCount(ha), 0);
    int32_t hb = b.groups->join(spec);
    net.advance(3000);
    EXPECT_EQ(a.groups->neighborCount(ha), 1);
    EXPECT_EQ(b.groups->neighborCount(hb), 1);
    // The burst is over: nothing for at least 15 s after the last one heard;
    // then the members go on announcing, though hearing one another holds
    // each back.
    size_t sent = a.multicastSent.size() + b.multicastSent.size();
    EXPECT_LE(a.multicastSent.size(), 4u);
    net.advance(13000);
    EXPECT_EQ(a.multicastSent.size() + b.multicastSent.size(), sent);
    net.advance(60000);
    EXPECT_GE(a.multicastSent.size() + b.multicastSent.size(), sent + 2);
    // Datagrams of wrong sizes or checks change nothing.
    Bytes good = a.multicastSent.back();
    Bytes badCheck = good;
    badCheck.back() ^= 1;
    for (const Bytes& d : {Bytes(20, 0), Bytes(7, 0), Bytes(8, 0), badCheck})
        b.groups->multicastDatagram(d.data(), d.size(), a.address, 7);
    b.groups->multicastDatagram(good.data(), good.size(), a.address, 99); // no such socket
    net.advance(500);
    EXPECT_EQ(b.groups->neighborCount(hb), 1);
    EXPECT_EQ(b.count(GroupEvent::kNeighborConnect), 1);
}

// Every join adds the addresses its specifier names after the marker, once
// each.
TEST(GroupLinks, EachJoinAddsItsMulticastAddresses) {
    Net net;
    Member a(net, "10.0.0.1", 1000);
    // Posting, member updates, name "m"; then 239.1.2.3:30000, 239.1.2.4:30000.
    const std::string first = "G:0103011b020e6d00070aef0102037530";
    const std::string second = "G:0103011b020e6d00070aef0102047530";
    const std::string both = "G:0103011b020e6d00070aef0102037530070aef0102047530";
    int32_t h1 = a.groups->join(first);
    ASSERT_EQ(a.multicastOpened.size(), 1u);
    int32_t h2 = a.groups->join(second);
    int32_t h3 = a.groups->join(both);
    ASSERT_TRUE(h1 && h2 && h3);
    ASSERT_EQ(a.multicastOpened.size(), 2u);
    EXPECT_EQ(a.multicastOpened[1].address, (Bytes{0xef, 1, 2, 4}));
}

TEST(GroupLinks, MulticastStreams) {
    const char* spec = "G:01010103020e7300"; // multicast, posting, name "s"
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000), c(net, "10.0.0.3", 3000);
    int32_t ha = a.groups->join(spec), hb = b.groups->join(spec), hc = c.groups->join(spec);
    ASSERT_TRUE(ha && hb && hc);
    ASSERT_TRUE(b.groups->addPeer(hb, a.crypto->peerIdText(), false));
    net.advance(4000);
    ASSERT_TRUE(c.groups->addPeer(hc, a.crypto->peerIdText(), false));
    net.advance(8000);
    ASSERT_EQ(a.groups->neighborCount(ha), 2);

    // C plays before anything is published, B a second after the first
    // message. Fragments go out on request (after availability) and, once
    // the members asked for shares, by push; each player gets the messages
    // whole and in order from where it came in to the last one.
    int32_t playC = c.groups->playStream(hc, "live");
    ASSERT_GT(playC, 0);
    int32_t pub = a.groups->publishStream(ha, "live");
    ASSERT_GT(pub, 0);
    net.advance(500);
    for (Member* m : {&b, &c}) {
        ASSERT_EQ(m->count(GroupEvent::kStreamPublish), 1);
        for (const auto& e : m->events) {
            if (e.kind == GroupEvent::kStreamPublish) {
                EXPECT_EQ(e.name, "live");
            }
        }
    }
    std::vector<Bytes> sent;
    int32_t playB = 0;
    for (int i = 0; i < 60; ++i) {
        Bytes m{'m', uint8_t(i >> 8), uint8_t(i)};
        if (i % 10 == 5) {
            m.resize(2500);
            for (size_t k = 3; k < m.size(); ++k)
                m[k] = uint8_t(k * 13 + i);
        }
        sent.push_back(m);
        ASSERT_TRUE(a.groups->writeStreamMessage(pub, m));
        net.advance(100);
        if (i == 10)
            playB = b.groups->playStream(hb, "live");
    }
    ASSERT_GT(playB, 0);
    net.advance(4000);
    StreamStatistics sc;
    ASSERT_TRUE(c.groups->streamStatistics(playC, sc));
    EXPECT_GE(sc.counters[5] + sc.counters[7], 60u) << "fragments received (72 were sent)";
    EXPECT_GT(sc.counters[7], 0u) << "some were fetched";
    EXPECT_GT(sc.counters[5], 0u) << "some were pushed";
    a.groups->closeStream(pub);
    EXPECT_FALSE(a.groups->writeStreamMessage(pub, Bytes{'x'})) << "unpublished";
    net.advance(1000);
    for (auto [m, ref] : {std::pair<Member*, int32_t>{&b, playB}, {&c, playC}}) {
        std::vector<Bytes> got;
        for (const auto& e : m->events)
            if (e.kind == GroupEvent::kStreamMessage) {
                EXPECT_EQ(e.stream, ref);
                got.push_back(e.data);
            }
        ASSERT_GE(got.size(), 40u);
        auto first = std::find(sent.begin(), sent.end(), got.front());
        ASSERT_NE(first, sent.end());
        EXPECT_EQ(got, std::vector<Bytes>(first, sent.end())) << "a run of what was sent, to the last";
        EXPECT_EQ(m->count(GroupEvent::kStreamReset), 1) << "bound once, told before the first message";
        EXPECT_EQ(m->count(GroupEvent::kStreamUnpublish), 1);
        EXPECT_EQ(m->foreignFlows, 0);
    }
    EXPECT_EQ(a.count(GroupEvent::kStreamMessage), 0) << "the publisher plays nothing";
    EXPECT_FALSE(c.groups->streamStatistics(playC, sc)) << "the ended stream's player waits for the name";

    // Published again under the name: C's handle plays the new stream (told
    // afresh) from its start, and the group hears of it.
    int32_t pub2 = a.groups->publishStream(ha, "live");
    ASSERT_GT(pub2, 0);
    net.advance(500);
    std::vector<Bytes> republished;
    for (int i = 0; i < 30; ++i) {
        republished.push_back(Bytes{'n', uint8_t(i)});
        ASSERT_TRUE(a.groups->writeStreamMessage(pub2, republished.back()));
        net.advance(100);
    }
    net.advance(4000);
    std::vector<Bytes> second;
    for (const auto& e : c.events)
        if (e.kind == GroupEvent::kStreamMessage && !e.data.empty() && e.data[0] == 'n')
            second.push_back(e.data);
    EXPECT_EQ(c.count(GroupEvent::kStreamReset), 2);
    EXPECT_EQ(c.count(GroupEvent::kStreamPublish), 2);
    ASSERT_FALSE(second.empty());
    auto from = std::find(republished.begin(), republished.end(), second.front());
    ASSERT_NE(from, republished.end());
    EXPECT_EQ(second, std::vector<Bytes>(from, republished.end()));
    a.groups->closeStream(pub2);
    net.advance(1000);

    // A group whose specifier has no multicast streams publishes none.
    int32_t plain = a.groups->join(kSpec);
    EXPECT_EQ(a.groups->publishStream(plain, "live"), 0);
    EXPECT_EQ(a.groups->playStream(plain, "live"), 0);
    // The ended stream goes once its fragments are no longer kept.
    net.advance(12000);
    int32_t again = c.groups->playStream(hc, "live");
    net.advance(500);
    for (const auto& e : c.events)
        EXPECT_NE(e.stream, again);
}

namespace {

// A group datagram as a member sends it on the group's IP-multicast
// address: the options, zero-padded, encrypted with the group ID's first 16
// bytes and checked with the specifier's prefix.
Bytes sealGroupDatagram(const std::string& spec, Bytes plain) {
    ParsedSpecifier p;
    EXPECT_TRUE(parseSpecifier(spec, p));
    Bytes id = groupIdOf(spec, p);
    std::string prefix = spec.substr(0, p.prefixLength);
    plain.resize((plain.size() + 15) / 16 * 16, 0);
    Bytes out(plain.size());
    AesCipher aes;
    uint8_t iv[16] = {};
    EXPECT_TRUE(aes.setKey(id.data(), 0, false));
    EXPECT_TRUE(out.empty() || aes.cbcEncrypt(iv, plain.data(), plain.size() / 16, out.data()));
    uint8_t mac[32];
    EXPECT_TRUE(hmacSha256(prefix.data(), prefix.size(), out.data(), out.size(), mac));
    out.insert(out.end(), mac, mac + 8);
    return out;
}

Bytes groupDatagramPlain(const std::vector<std::pair<uint8_t, Bytes>>& options) {
    Bytes plain;
    for (const auto& [type, value] : options) {
        plain.push_back(uint8_t(1 + value.size())); // lengths below 128 are one byte
        plain.push_back(type);
        plain.insert(plain.end(), value.begin(), value.end());
    }
    return plain;
}

Bytes groupDatagram(const std::string& spec, const std::vector<std::pair<uint8_t, Bytes>>& options) {
    return sealGroupDatagram(spec, groupDatagramPlain(options));
}

// The options of a group datagram (types and values), or none when it
// does not decrypt under the group's keys.
std::vector<std::pair<uint8_t, Bytes>> groupDatagramOptions(const std::string& spec, const Bytes& d) {
    std::vector<std::pair<uint8_t, Bytes>> out;
    ParsedSpecifier p;
    if (!parseSpecifier(spec, p) || d.size() < 8 || (d.size() - 8) % 16)
        return out;
    Bytes id = groupIdOf(spec, p);
    std::string prefix = spec.substr(0, p.prefixLength);
    size_t n = d.size() - 8;
    uint8_t mac[32];
    if (!hmacSha256(prefix.data(), prefix.size(), d.data(), n, mac) || memcmp(mac, d.data() + n, 8))
        return out;
    Bytes plain(n);
    AesCipher aes;
    uint8_t iv[16] = {};
    if (!aes.setKey(id.data(), 0, true) || (n && !aes.cbcDecrypt(iv, d.data(), n / 16, plain.data())))
        return out;
    for (size_t i = 0; i < n && plain[i];) {
        uint64_t length = 0;
        int k = decodeVlu64(plain.data() + i, &length, plain.data() + n);
        if (k <= 0 || i + size_t(k) + length > n)
            break;
        i += size_t(k); // (types below 128 are one byte)
        out.emplace_back(plain[i], Bytes(plain.begin() + long(i) + 1, plain.begin() + long(i + length)));
        i += length;
    }
    return out;
}

// A and B in the group of `spec`, not linked; A publishes `name` and B
// plays it.
struct PublishedAndPlayed {
    int32_t ha = 0, hb = 0, pub = 0, play = 0;
};
PublishedAndPlayed publishAndPlay(const std::string& spec, Member& a, Member& b, const std::string& name) {
    PublishedAndPlayed h;
    h.ha = a.groups->join(spec);
    h.hb = b.groups->join(spec);
    h.play = b.groups->playStream(h.hb, name);
    h.pub = a.groups->publishStream(h.ha, name);
    EXPECT_TRUE(h.ha && h.hb && h.play && h.pub);
    return h;
}

// A datagram with one fragment (the first of a message) of the stream with
// the key, named by the key alone.
Bytes keyFragmentDatagram(const std::string& spec, const std::string& key, uint64_t index, const Bytes& data) {
    StreamFragment f;
    f.flags = streamflag::kFirst;
    f.index = index;
    f.data = data;
    return groupDatagram(spec, {{0x01, Bytes(key.begin(), key.end())}, {0x0d, encodeStreamFragment(f)}});
}

} // namespace

// Fragments of a stream that arrive in the group's IP-multicast datagrams
// (option 0x01 the stream's key, its name here; 0x0d a fragment) join what
// came from neighbours; they are counted as received over IP multicast.
TEST(GroupLinks, StreamFragmentsOverIpMulticast) {
    // Multicast, posting, name "s"; after the marker 239.1.2.3:30000.
    const std::string spec = "G:01010103020e7300070aef0102037530";
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    int32_t ha = a.groups->join(spec), hb = b.groups->join(spec);
    ASSERT_TRUE(ha && hb);
    ASSERT_TRUE(b.groups->addPeer(hb, a.crypto->peerIdText(), false));
    net.advance(4000);
    ASSERT_EQ(b.groups->neighborCount(hb), 1);
    int32_t play = b.groups->playStream(hb, "live");
    int32_t pub = a.groups->publishStream(ha, "live");
    ASSERT_TRUE(play && pub);
    net.advance(500);
    ASSERT_TRUE(a.groups->writeStreamMessage(pub, Bytes{'o', 'n', 'e'})); // fragment 1
    // The publisher sends it to the group's address too: the stream named
    // as in announcements (its key, 0x21, ID and header), the key and the
    // ID again for the fragment, then the fragment as neighbours get it.
    ASSERT_FALSE(a.multicastSent.empty());
    auto sent = groupDatagramOptions(spec, a.multicastSent.back());
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0], (std::pair<uint8_t, Bytes>{0x21, Bytes{'l', 'i', 'v', 'e'}}));
    EXPECT_EQ(sent[1].first, 0x02);
    EXPECT_EQ(sent[1].second.size(), 32u);
    EXPECT_EQ(sent[2].first, 0x03);
    StreamHeader h;
    ASSERT_TRUE(decodeStreamHeader(sent[2].second.data(), sent[2].second.size(), h));
    EXPECT_EQ(h.key, (Bytes{'l', 'i', 'v', 'e'}));
    EXPECT_EQ(h.streamId, sent[1].second);
    EXPECT_EQ(sent[3], (std::pair<uint8_t, Bytes>{0x01, Bytes{'l', 'i', 'v', 'e'}}));
    EXPECT_EQ(sent[4], sent[1]);
    EXPECT_EQ(sent[5], (std::pair<uint8_t, Bytes>{0x0d, Bytes{0x20, 1, 'o', 'n', 'e'}}));
    net.advance(4000);
    ASSERT_EQ(b.messages(), std::vector<Bytes>{Bytes({'o', 'n', 'e'})});

    // Fragment 2 of "live" over IP multicast, with the key after a fragment
    // of a stream nobody has and a fragment that does not parse.
    Bytes live{'l', 'i', 'v', 'e'};
    Bytes fragment{0x20, 2, 'i', 'p'};
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, Bytes>> options;
    } cases[] = {
        {"another stream's key", {{0x01, Bytes{'o', 't', 'h', 'e', 'r'}}, {0x0d, Bytes{0x20, 3, 'x'}}}},
        {"no key", {{0x0d, Bytes{0x20, 3, 'x'}}}},
        {"the stream's key", {{0x01, Bytes{'x'}}, {0x0d, Bytes{}}, {0x01, live}, {0x0d, fragment}, {0x0d, Bytes{0x30}}}},
    };
    for (const Case& c : cases) {
        Bytes d = groupDatagram(spec, c.options);
        b.groups->multicastDatagram(d.data(), d.size(), a.address, 7);
    }
    net.advance(100);
    EXPECT_EQ(b.messages(), (std::vector<Bytes>{Bytes({'o', 'n', 'e'}), Bytes({'i', 'p'})}));
    StreamStatistics st;
    ASSERT_TRUE(b.groups->streamStatistics(play, st));
    // Every fragment of a datagram goes to the stream of its last key (the
    // two that do not parse are counted but carry nothing); the publisher's
    // own came that way before its neighbour pushed it.
    EXPECT_EQ(st.ipFragments, 4u);
    EXPECT_EQ(st.ipBytes, 5 + 0 + fragment.size() + 1);
    EXPECT_EQ(st.counters[5] + st.counters[7], 0u) << "from neighbours";
    // The end marker's datagram does not name the stream (it would make it
    // at a member that knew nothing of it, only to end it).
    a.groups->closeStream(pub);
    sent = groupDatagramOptions(spec, a.multicastSent.back());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, 0x01);
}

// A member that hears a publisher only by IP multicast learns of its stream
// from the first fragment's datagram, which names it (0x21 and the ID), and
// plays what the datagrams bring from the first; a datagram naming the key
// alone makes no second stream;
// once linked, the publisher's own header names the same stream again, and
// the group is told of the name once.
TEST(GroupLinks, AStreamKeyInADatagramMakesItsStream) {
    // Multicast, posting, name "s"; after the marker 239.1.2.3:30000.
    const std::string spec = "G:01010103020e7300070aef0102037530";
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    auto [ha, hb, pub, play] = publishAndPlay(spec, a, b, "live");
    ASSERT_TRUE(play && pub);
    std::vector<Bytes> sent;
    auto write = [&](int i) {
        sent.push_back(Bytes{'m', uint8_t(i)});
        ASSERT_TRUE(a.groups->writeStreamMessage(pub, sent.back()));
        net.advance(100);
    };
    write(1);
    EXPECT_EQ(b.messages(), sent) << "its datagram named the stream";
    EXPECT_EQ(b.count(GroupEvent::kStreamPublish), 1);
    // Named twice (and by an empty key): one stream.
    Bytes d = groupDatagram(spec, {{0x21, Bytes{}}, {0x21, Bytes{'l', 'i', 'v', 'e'}}, {0x21, Bytes{'l', 'i', 'v', 'e'}}});
    b.groups->multicastDatagram(d.data(), d.size(), a.address, 7);
    ASSERT_EQ(b.count(GroupEvent::kStreamPublish), 1);
    // The publisher hears its own key and makes nothing of it.
    a.groups->multicastDatagram(d.data(), d.size(), b.address, 7);
    EXPECT_EQ(a.count(GroupEvent::kStreamPublish), 0);
    for (int i = 2; i <= 5; ++i)
        write(i);
    EXPECT_EQ(b.messages(), sent);
    EXPECT_EQ(b.groups->neighborCount(hb), 0);

    // Linked: the publisher's header names the stream by its own ID.
    ASSERT_TRUE(b.groups->addPeer(hb, a.crypto->peerIdText(), false));
    net.advance(4000);
    ASSERT_EQ(b.groups->neighborCount(hb), 1);
    for (int i = 6; i <= 30; ++i)
        write(i);
    a.groups->closeStream(pub);
    net.advance(12000);
    EXPECT_EQ(b.messages(), sent) << "each once, in order";
    EXPECT_EQ(b.count(GroupEvent::kStreamPublish), 1) << "the name, once";
    EXPECT_EQ(b.count(GroupEvent::kStreamReset), 1);
    EXPECT_EQ(b.count(GroupEvent::kStreamUnpublish), 1);
}

// A datagram names a stream by its key and its publisher's ID, and may give
// the publisher's header after them. A member that hears of the stream
// there takes the publisher's settings only from a whole header of that key
// and ID; anything else leaves it its own settings (and breaks nothing).
TEST(GroupLinks, AStreamHeaderInADatagramIsTakenOnlyWhenItIsThatStreams) {
    // Multicast, posting, name "s"; after the marker 239.1.2.3:30000.
    const std::string spec = "G:01010103020e7300070aef0102037530";
    const Bytes key{'l', 'i', 'v', 'e'}, id(32, 0x5a);
    StreamHeader publishers;
    publishers.hasKey = true;
    publishers.key = key;
    publishers.streamId = id;
    publishers.windowMs = 7000;
    publishers.fetchPeriodMs = 2000;
    publishers.availabilityPeriodMs = 150;
    publishers.sendToAll = true;
    const Bytes whole = encodeStreamHeader(publishers);
    auto header = [&](void (*change)(StreamHeader&)) {
        StreamHeader h = publishers;
        change(h);
        return encodeStreamHeader(h);
    };
    const std::pair<uint8_t, Bytes> named{0x21, key}, byId{0x02, id};
    // A length that runs past the datagram, in place of a header.
    Bytes runsOver = groupDatagramPlain({named, byId});
    for (uint8_t b : {0x83, 0xff, 0x7f, 0x03})
        runsOver.push_back(b);
    runsOver.insert(runsOver.end(), whole.begin(), whole.end());
    struct Case {
        const char* what;
        std::vector<Bytes> plains; // datagrams, in turn
        bool taken;
    };
    const std::vector<Case> cases = {
        {"a whole header", {groupDatagramPlain({named, byId, {0x03, whole}})}, true},
        {"after one without", {groupDatagramPlain({named, byId}), groupDatagramPlain({named, byId, {0x03, whole}})},
         true},
        {"the first of two",
         {groupDatagramPlain({named, byId, {0x03, whole},
                              {0x03, header([](StreamHeader& h) { h.windowMs = 3000; })}})},
         true},
        {"of another key",
         {groupDatagramPlain({named, byId, {0x03, header([](StreamHeader& h) { h.key = {'d', 'e', 'a', 'd'}; })}})},
         false},
        {"of another ID",
         {groupDatagramPlain({named, byId, {0x03, header([](StreamHeader& h) { h.streamId = Bytes(32, 0x5b); })}})},
         false},
        {"without a key",
         {groupDatagramPlain({named, byId, {0x03, header([](StreamHeader& h) {
                                                  h.hasKey = false;
                                                  h.key.clear();
                                              })}})},
         false},
        {"cut short", {groupDatagramPlain({named, byId, {0x03, Bytes(whole.begin(), whole.begin() + 20)}})}, false},
        {"not a header", {groupDatagramPlain({named, byId, {0x03, Bytes(whole.begin() + 1, whole.end())}})}, false},
        {"empty", {groupDatagramPlain({named, byId, {0x03, Bytes{}}})}, false},
        {"before the key", {groupDatagramPlain({{0x03, whole}, named, byId})}, false},
        {"without the ID", {groupDatagramPlain({named, {0x03, whole}})}, false},
        {"after a fragment's key", {groupDatagramPlain({named, byId, {0x01, key}, {0x03, whole}})}, false},
        {"whose length runs over", {runsOver}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Net net;
        Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
        int32_t hb = b.groups->join(spec);
        ASSERT_TRUE(hb);
        int32_t play = b.groups->playStream(hb, "live");
        ASSERT_TRUE(play);
        for (const Bytes& plain : c.plains) {
            Bytes d = sealGroupDatagram(spec, plain);
            b.groups->multicastDatagram(d.data(), d.size(), a.address, 7);
            net.advance(100);
        }
        EXPECT_EQ(b.count(GroupEvent::kStreamPublish), 1);
        StreamParameters p;
        ASSERT_TRUE(b.groups->streamParameters(play, p));
        EXPECT_EQ(p.windowMs, c.taken ? 7000u : 8000u);
        EXPECT_EQ(p.fetchPeriodMs, c.taken ? 2000u : 2500u);
        EXPECT_EQ(p.availabilityPeriodMs, c.taken ? 150u : 100u);
        EXPECT_EQ(p.availabilitySendToAll, c.taken);
    }
}

// A stream known by its key alone ends and is published again: the next
// key makes it afresh, and its messages arrive from the first.
TEST(GroupLinks, AStreamKeyAfterItsStreamEndedMakesItAgain) {
    const std::string spec = "G:01010103020e7300070aef0102037530";
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    int32_t ha = a.groups->join(spec), hb = b.groups->join(spec);
    ASSERT_TRUE(ha && hb);
    ASSERT_TRUE(b.groups->playStream(hb, "live"));
    Bytes key = groupDatagram(spec, {{0x21, Bytes{'l', 'i', 'v', 'e'}}});
    std::vector<Bytes> sent;
    for (int run = 1; run <= 3; ++run) {
        int32_t pub = a.groups->publishStream(ha, "live");
        ASSERT_TRUE(pub);
        b.groups->multicastDatagram(key.data(), key.size(), a.address, 7);
        ASSERT_EQ(b.count(GroupEvent::kStreamPublish), run);
        for (int i = 1; i <= 3; ++i) {
            sent.push_back(Bytes{'m', uint8_t(run), uint8_t(i)});
            ASSERT_TRUE(a.groups->writeStreamMessage(pub, sent.back()));
            net.advance(100);
        }
        a.groups->closeStream(pub);
        net.advance(1000);
        EXPECT_EQ(b.count(GroupEvent::kStreamUnpublish), run);
    }
    EXPECT_EQ(b.messages(), sent);
    EXPECT_EQ(b.count(GroupEvent::kStreamReset), 3);
    // Ended, they go once their fragments are old.
    net.advance(15000);
    b.groups->multicastDatagram(key.data(), key.size(), a.address, 7);
    EXPECT_EQ(b.count(GroupEvent::kStreamPublish), 4);
}

namespace {

// The ID a publisher's datagrams give after the stream's key (option 0x02).
Bytes streamIdSent(const std::string& spec, const Member& m) {
    for (const Bytes& d : m.multicastSent) {
        auto options = groupDatagramOptions(spec, d);
        for (size_t i = 1; i < options.size(); ++i)
            if (options[i].first == 0x02 && (options[i - 1].first == 0x01 || options[i - 1].first == 0x21))
                return options[i].second;
    }
    return {};
}

// The messages a member's handles got, as text.
std::vector<std::string> texts(const Member& m) {
    std::vector<std::string> out;
    for (const Bytes& b : m.messages())
        out.emplace_back(b.begin(), b.end());
    return out;
}

// Whether `got` is a run of `sent` to its last, each once.
::testing::AssertionResult aRunToTheLast(const std::vector<std::string>& got, const std::vector<std::string>& sent) {
    if (got.empty())
        return ::testing::AssertionFailure() << "nothing";
    auto first = std::find(sent.begin(), sent.end(), got.front());
    if (first == sent.end() || got != std::vector<std::string>(first, sent.end()))
        return ::testing::AssertionFailure() << ::testing::PrintToString(got);
    return ::testing::AssertionSuccess();
}

} // namespace

// A publisher names its stream in its announcements with the stream's ID
// after its key. B hears the publisher only by IP multicast (no session can
// open between them), C hears no multicast and links to B alone, or to B
// and to D, a neighbour of the publisher. B's stream is the publisher's
// stream under its ID: B relays it to C like any other, and C plays every
// message once, in order, whichever way it came.
TEST(GroupLinks, AStreamHeardOnlyByIpMulticastIsRelayed) {
    // Multicast, posting, member updates, name "r"; after the marker 239.1.2.3:30000.
    const std::string spec = "G:01010103011b020e7200070aef0102037530";
    for (bool throughD : {false, true}) {
        SCOPED_TRACE(throughD ? "through B and D" : "through B alone");
        Net net;
        Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000), c(net, "10.0.0.3", 3000), d(net, "10.0.0.4", 4000);
        a.unreachable = {&b, &c};
        b.unreachable = {&a, &d};
        c.unreachable = {&a};
        d.unreachable = {&b};
        if (!throughD) {
            c.unreachable.insert(&d);
            d.unreachable.insert(&c);
        }
        c.multicastDeaf = c.multicastLost = d.multicastDeaf = d.multicastLost = true;
        int32_t ha = a.groups->join(spec);
        // Settings of the publisher's own, which B and C take (B from the
        // header in A's datagrams, C from B's header).
        StreamParameters settings;
        settings.windowMs = 7000;
        settings.fetchPeriodMs = 2000;
        settings.availabilityPeriodMs = 150;
        settings.availabilitySendToAll = true;
        int32_t pub = a.groups->publishStream(ha, "live", settings);
        int32_t hb = b.groups->join(spec), hc = c.groups->join(spec), hd = d.groups->join(spec);
        ASSERT_TRUE(ha && pub && hb && hc && hd);
        ASSERT_TRUE(c.groups->addPeer(hc, b.crypto->peerIdText(), false));
        ASSERT_TRUE(d.groups->addPeer(hd, a.crypto->peerIdText(), false));
        if (throughD)
            ASSERT_TRUE(c.groups->addPeer(hc, d.crypto->peerIdText(), false));
        net.advance(4000);
        ASSERT_EQ(b.count(GroupEvent::kStreamPublish), 1) << "named in the publisher's announcement";
        EXPECT_EQ(b.groups->neighborCount(hb), 1);
        EXPECT_EQ(c.groups->neighborCount(hc), throughD ? 2 : 1);
        int32_t playB = b.groups->playStream(hb, "live"), playC = c.groups->playStream(hc, "live");
        ASSERT_TRUE(playB && playC);
        std::vector<std::string> sent;
        for (int i = 0; i < 60; ++i) {
            sent.push_back("m" + std::to_string(i) + std::string(i % 10 == 5 ? 2000 : 0, 'x'));
            ASSERT_TRUE(a.groups->writeStreamMessage(pub, Bytes(sent.back().begin(), sent.back().end())));
            net.advance(100);
        }
        net.advance(4000);
        EXPECT_TRUE(aRunToTheLast(texts(b), sent));
        EXPECT_TRUE(aRunToTheLast(texts(c), sent));
        EXPECT_GE(texts(c).size(), 40u);
        StreamStatistics sb, sc;
        ASSERT_TRUE(b.groups->streamStatistics(playB, sb));
        ASSERT_TRUE(c.groups->streamStatistics(playC, sc));
        EXPECT_GE(sb.ipFragments, 60u);
        EXPECT_EQ(sc.ipFragments, 0u);
        EXPECT_GT(sc.counters[5] + sc.counters[7], 40u) << "from neighbours";
        for (Member* m : {&b, &c}) {
            EXPECT_EQ(m->count(GroupEvent::kStreamPublish), 1);
            EXPECT_EQ(m->count(GroupEvent::kStreamReset), 1) << "one stream";
            EXPECT_EQ(m->foreignFlows, 0);
            StreamParameters p;
            ASSERT_TRUE(m->groups->streamParameters(m == &b ? playB : playC, p));
            EXPECT_EQ(p.windowMs, 7000u);
            EXPECT_EQ(p.fetchPeriodMs, 2000u);
            EXPECT_EQ(p.availabilityPeriodMs, 150u);
            EXPECT_TRUE(p.availabilitySendToAll);
            EXPECT_EQ(p.pushNeighbourLimit, 4u);
        }
        a.groups->closeStream(pub);
        net.advance(2000);
        EXPECT_EQ(c.count(GroupEvent::kStreamUnpublish), 1) << "the end marker came through B";
    }
}

// Two members publish streams of one name, and both send their fragments
// to the group's IP-multicast address with the same indices. B, linked to
// both, and E, which hears them only by multicast and learns of the first
// one's stream from a datagram that gives its key and ID, play the name:
// each gets the messages of one publisher, none of the other's.
TEST(GroupLinks, TwoPublishersOfOneNameDoNotMix) {
    // Multicast, posting, name "m"; after the marker 239.1.2.3:30000.
    const std::string spec = "G:01010103020e6d00070aef0102037530";
    Net net;
    Member a1(net, "10.0.0.1", 1000), a2(net, "10.0.0.2", 2000), b(net, "10.0.0.3", 3000), e(net, "10.0.0.5", 5000);
    int32_t h1 = a1.groups->join(spec), h2 = a2.groups->join(spec), hb = b.groups->join(spec),
            he = e.groups->join(spec);
    ASSERT_TRUE(h1 && h2 && hb && he);
    ASSERT_TRUE(b.groups->addPeer(hb, a1.crypto->peerIdText(), false));
    ASSERT_TRUE(b.groups->addPeer(hb, a2.crypto->peerIdText(), false));
    e.unreachable = {&a1, &a2, &b};
    a1.unreachable = a2.unreachable = b.unreachable = {&e};
    net.advance(4000);
    int32_t p1 = a1.groups->publishStream(h1, "live"), p2 = a2.groups->publishStream(h2, "live");
    int32_t playB = b.groups->playStream(hb, "live"), playE = e.groups->playStream(he, "live");
    ASSERT_TRUE(p1 && p2 && playB && playE);
    net.advance(500);
    std::vector<std::string> sent1, sent2;
    for (int i = 0; i < 40; ++i) {
        sent1.push_back("a" + std::to_string(i));
        sent2.push_back("b" + std::to_string(i));
        // Each first in turn (what comes over IP multicast arrives at once).
        for (int k = 0; k < 2; ++k) {
            if ((i + k) % 2 == 0)
                ASSERT_TRUE(a1.groups->writeStreamMessage(p1, Bytes(sent1.back().begin(), sent1.back().end())));
            else
                ASSERT_TRUE(a2.groups->writeStreamMessage(p2, Bytes(sent2.back().begin(), sent2.back().end())));
        }
        if (i == 0) {
            Bytes id = streamIdSent(spec, a1);
            EXPECT_EQ(id.size(), 32u);
            Bytes named = groupDatagram(spec, {{0x21, Bytes{'l', 'i', 'v', 'e'}}, {0x02, id}});
            e.groups->multicastDatagram(named.data(), named.size(), a1.address, 7);
            EXPECT_EQ(e.count(GroupEvent::kStreamPublish), 1);
        }
        net.advance(100);
    }
    net.advance(4000);
    std::vector<std::string> got = texts(b);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(aRunToTheLast(got, got.front()[0] == 'a' ? sent1 : sent2));
    EXPECT_TRUE(aRunToTheLast(texts(e), sent1));
    // A fragment that names the key alone belongs to neither of B's two
    // streams of the name.
    StreamStatistics before, after;
    ASSERT_TRUE(b.groups->streamStatistics(playB, before));
    Bytes keyOnly = keyFragmentDatagram(spec, "live", 41, Bytes{'?'});
    b.groups->multicastDatagram(keyOnly.data(), keyOnly.size(), a1.address, 7);
    ASSERT_TRUE(b.groups->streamStatistics(playB, after));
    EXPECT_EQ(after.ipFragments, before.ipFragments);
}

// The bound on the streams a group takes from datagram keys counts the
// live streams it receives: ended ones free their place, and a stream a
// neighbour's header names is taken past it.
TEST(GroupLinks, StreamKeyBoundCountsLiveStreams) {
    const std::string spec = "G:01010103020e6b00070aef0102037530";
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    int32_t ha = a.groups->join(spec), hb = b.groups->join(spec);
    ASSERT_TRUE(ha && hb);
    auto name = [&](const std::string& key) {
        Bytes d = groupDatagram(spec, {{0x21, Bytes(key.begin(), key.end())}});
        b.groups->multicastDatagram(d.data(), d.size(), a.address, 7);
    };
    for (int k = 0; k < 16; ++k)
        name("s" + std::to_string(k));
    name("extra");
    ASSERT_EQ(b.count(GroupEvent::kStreamPublish), 16) << "sixteen at most";
    // Two end (their end markers come by IP multicast): two more are taken.
    for (int k = 0; k < 2; ++k) {
        std::string key = "s" + std::to_string(k);
        Bytes d = groupDatagram(spec, {{0x01, Bytes(key.begin(), key.end())}, {0x0d, Bytes{0x21, 1}}});
        b.groups->multicastDatagram(d.data(), d.size(), a.address, 7);
    }
    ASSERT_EQ(b.count(GroupEvent::kStreamUnpublish), 2);
    name("extra");
    name("extra2");
    name("extra3");
    EXPECT_EQ(b.count(GroupEvent::kStreamPublish), 18);
    // A stream of a neighbour's header.
    ASSERT_TRUE(b.groups->addPeer(hb, a.crypto->peerIdText(), false));
    net.advance(4000);
    int32_t play = b.groups->playStream(hb, "more");
    int32_t pub = a.groups->publishStream(ha, "more");
    ASSERT_TRUE(play && pub);
    net.advance(500);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(a.groups->writeStreamMessage(pub, Bytes{'m', uint8_t(i)}));
        net.advance(100);
    }
    net.advance(3000);
    EXPECT_EQ(b.messages().size(), 5u);
}

// A member that publishes names its streams in its announcements; a stream
// that the specifier names (option 0x21) is received for good, with no end
// for idleness.
TEST(GroupLinks, PublishedStreamKeysInAnnouncementsAndSpecifierStreams) {
    // Multicast, posting, member updates, stream "live" (0x21), name "k";
    // after the marker 239.1.2.3:30000.
    const std::string spec = "G:0101010305216c697665011b020e6b00070aef0102037530";
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    int32_t ha = a.groups->join(spec), hb = b.groups->join(spec);
    ASSERT_TRUE(ha && hb);
    net.advance(4000);
    ASSERT_EQ(b.groups->neighborCount(hb), 1);
    int32_t play = b.groups->playStream(hb, "live");
    int32_t pub = a.groups->publishStream(ha, "live");
    ASSERT_TRUE(play && pub);
    ASSERT_TRUE(a.groups->writeStreamMessage(pub, Bytes{'o', 'n', 'e'}));
    // The announcements go on (every 25 to 30 s, put off by 15 to 30 s
    // each time the other member's is heard, so that now and then one
    // member stays quiet for several of the other's).
    size_t was = a.multicastSent.size();
    bool named = false;
    for (int waited = 0; !named && waited < 600000; waited += 30000) {
        net.advance(30000);
        for (size_t i = was; i < a.multicastSent.size(); ++i) {
            auto options = groupDatagramOptions(spec, a.multicastSent[i]);
            if (!options.empty() && options[0].first == 0x1a)
                for (const auto& [type, value] : options)
                    named = named || (type == 0x21 && value == Bytes{'l', 'i', 'v', 'e'});
        }
        was = a.multicastSent.size();
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(b.count(GroupEvent::kStreamMessage), 1);
    // The publisher goes without unpublishing: B keeps the stream (and the
    // handle that plays it) well past the five minutes of idleness that
    // end a stream otherwise.
    a.groups->close(ha);
    net.advance(400000);
    EXPECT_EQ(b.count(GroupEvent::kStreamUnpublish), 0);
    StreamStatistics st;
    int32_t play2 = b.groups->playStream(hb, "live");
    EXPECT_TRUE(b.groups->streamStatistics(play2, st));
}

// A stream the specifier names is received from the join: its fragments
// are taken before any datagram names the stream, and only then does the
// group hear of the name (a name nobody publishes is never told), and the
// neighbours of the stream.
TEST(GroupLinks, SpecifierStreamsAreReceivedFromTheJoin) {
    // Multicast, posting, stream "live" (0x21), name "j"; after the marker 239.1.2.3:30000.
    const std::string spec = "G:0101010305216c697665020e6a00070aef0102037530";
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000), c(net, "10.0.0.3", 3000);
    int32_t ha = a.groups->join(spec), hb = b.groups->join(spec), hc = c.groups->join(spec);
    ASSERT_TRUE(ha && hb && hc);
    ASSERT_TRUE(c.groups->addPeer(hc, b.crypto->peerIdText(), false));
    c.multicastDeaf = true;
    int32_t playB = b.groups->playStream(hb, "live"), playC = c.groups->playStream(hc, "live");
    ASSERT_TRUE(playB && playC);
    net.advance(4000);
    for (Member* m : {&a, &b, &c})
        EXPECT_EQ(m->count(GroupEvent::kStreamPublish), 0) << "nothing of the stream came";
    // Fragments that name the key alone, as a publisher that links to no
    // one sends them.
    std::vector<std::string> sent;
    for (int i = 1; i <= 30; ++i) {
        sent.push_back("k" + std::to_string(i));
        Bytes d = keyFragmentDatagram(spec, "live", uint64_t(i), Bytes(sent.back().begin(), sent.back().end()));
        for (Member* m : {&a, &b})
            m->groups->multicastDatagram(d.data(), d.size(), a.address, 7);
        net.advance(100);
    }
    net.advance(4000);
    EXPECT_EQ(texts(b), sent) << "from the first";
    EXPECT_TRUE(aRunToTheLast(texts(c), sent)) << "relayed by B";
    for (Member* m : {&b, &c})
        EXPECT_EQ(m->count(GroupEvent::kStreamPublish), 1);
}

// A handle that plays a stream whose messages are already held gets them
// after playStream returned (its maker knows the handle by then), the
// notice of the stream first.
TEST(GroupLinks, APlayedStreamDeliversAfterThePlayReturned) {
    const std::string spec = "G:01010103020e7000070aef0102037530";
    Net net;
    Member b(net, "10.0.0.2", 2000);
    int32_t hb = b.groups->join(spec);
    ASSERT_TRUE(hb);
    Bytes named = groupDatagram(spec, {{0x21, Bytes{'l', 'i', 'v', 'e'}}});
    b.groups->multicastDatagram(named.data(), named.size(), b.address, 7);
    for (uint8_t i = 1; i <= 3; ++i) {
        Bytes d = keyFragmentDatagram(spec, "live", i, Bytes{'m', i});
        b.groups->multicastDatagram(d.data(), d.size(), b.address, 7);
    }
    size_t before = b.events.size();
    int32_t play = b.groups->playStream(hb, "live");
    ASSERT_TRUE(play);
    EXPECT_EQ(b.events.size(), before) << "nothing during the call";
    net.advance(100);
    std::vector<GroupEvent::Kind> kinds;
    for (size_t i = before; i < b.events.size(); ++i) {
        EXPECT_EQ(b.events[i].stream, play);
        kinds.push_back(b.events[i].kind);
    }
    EXPECT_EQ(kinds, (std::vector<GroupEvent::Kind>{GroupEvent::kStreamReset, GroupEvent::kStreamMessage,
                                                    GroupEvent::kStreamMessage, GroupEvent::kStreamMessage}));
}

// A multicast stream on a lossy network (5 % of the datagrams between
// members and of each member's IP-multicast copies lost, seeded): a
// publisher and three players linked to it and to each other get every
// message whole and in order from where they came in, what was lost on one
// path fetched from another within the window.
TEST(GroupLinks, MulticastStreamOverSeededLoss) {
    // Multicast, posting, name "l"; after the marker 239.1.2.3:30000.
    const std::string spec = "G:01010103020e6c00070aef0102037530";
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000), c(net, "10.0.0.3", 3000), d(net, "10.0.0.4", 4000);
    int32_t ha = a.groups->join(spec);
    std::vector<std::pair<Member*, int32_t>> players{{&b, b.groups->join(spec)}, {&c, c.groups->join(spec)},
                                                     {&d, d.groups->join(spec)}};
    for (auto& [m, h] : players)
        ASSERT_TRUE(h && m->groups->addPeer(h, a.crypto->peerIdText(), false));
    net.advance(8000);
    for (auto& [m, h] : players) {
        ASSERT_EQ(m->groups->neighborCount(h), 3) << "peer lists link the players to each other";
        h = m->groups->playStream(h, "live");
        ASSERT_GT(h, 0);
    }
    int32_t pub = a.groups->publishStream(ha, "live");
    ASSERT_GT(pub, 0);
    net.advance(500);
    net.loss = 0.05;
    std::vector<Bytes> sent;
    for (int i = 0; i < 200; ++i) {
        Bytes m{'m', uint8_t(i >> 8), uint8_t(i)};
        if (i % 7 == 3) {
            m.resize(1500 + size_t(i) * 11);
            for (size_t k = 3; k < m.size(); ++k)
                m[k] = uint8_t(k * 13 + i);
        }
        sent.push_back(m);
        ASSERT_TRUE(a.groups->writeStreamMessage(pub, m));
        net.advance(100);
    }
    net.advance(6000);
    EXPECT_GT(net.dropped, 100u);
    for (auto& [m, h] : players) {
        std::vector<Bytes> got;
        for (const auto& e : m->events)
            if (e.kind == GroupEvent::kStreamMessage)
                got.push_back(e.data);
        ASSERT_GE(got.size(), 190u);
        auto first = std::find(sent.begin(), sent.end(), got.front());
        ASSERT_NE(first, sent.end());
        EXPECT_EQ(got, std::vector<Bytes>(first, sent.end())) << "whole, in order, none missing";
        StreamStatistics st;
        ASSERT_TRUE(m->groups->streamStatistics(h, st));
        EXPECT_GT(st.ipFragments, 0u);
        EXPECT_GT(st.counters[7], 0u) << "some lost ones were fetched";
    }
}

// Two members of a multicast group, B linked to A: B plays "live", A
// publishes it and sends one message.
struct StreamPair {
    Net net;
    Member a{net, "10.0.0.1", 1000}, b{net, "10.0.0.2", 2000};
    int32_t ha = 0, hb = 0, play = 0, pub = 0;
    StreamPair() {
        const char* spec = "G:01010103020e7300"; // multicast, posting, name "s"
        ha = a.groups->join(spec);
        hb = b.groups->join(spec);
        EXPECT_TRUE(b.groups->addPeer(hb, a.crypto->peerIdText(), false));
        net.advance(4000);
        play = b.groups->playStream(hb, "live");
        pub = a.groups->publishStream(ha, "live");
        net.advance(500);
        EXPECT_TRUE(a.groups->writeStreamMessage(pub, Bytes{'o', 'n', 'e'}));
    }
};

// A publisher that sends nothing keeps its stream alive with keepalives
// (a minute apart, delivered as no message); a stream that brings nothing
// new for its idle time (five minutes for a published one) ends, and its
// player waits for the name again.
TEST(GroupLinks, MulticastStreamKeepaliveAndIdleEnd) {
    StreamPair pair;
    Net& net = pair.net;
    Member &a = pair.a, &b = pair.b;
    int32_t ha = pair.ha, hb = pair.hb, play = pair.play;
    net.advance(130000);
    // The first player gave the silent stream up; one that plays now finds
    // it alive.
    StreamStatistics st;
    EXPECT_FALSE(b.groups->streamStatistics(play, st));
    int32_t play2 = b.groups->playStream(hb, "live");
    ASSERT_TRUE(b.groups->streamStatistics(play2, st));
    EXPECT_EQ(st.counters[5] + st.counters[7], 3u) << "the message and two keepalives";
    EXPECT_EQ(b.count(GroupEvent::kStreamMessage), 1);
    EXPECT_EQ(b.count(GroupEvent::kStreamUnpublish), 0);
    // The publisher goes without unpublishing.
    a.groups->close(ha);
    net.advance(280000);
    EXPECT_EQ(b.count(GroupEvent::kStreamUnpublish), 0) << "not yet idle";
    net.advance(30000);
    EXPECT_EQ(b.count(GroupEvent::kStreamUnpublish), 1);
    EXPECT_FALSE(b.groups->streamStatistics(play2, st)) << "waiting for the name again";
}

// A played stream that delivers nothing for its window and 5 s is given up
// (its keepalives are no messages); its next message binds the handle
// again, told afresh.
TEST(GroupLinks, SilentStreamIsGivenUpAndTakenAgain) {
    StreamPair pair;
    Net& net = pair.net;
    Member &a = pair.a, &b = pair.b;
    int32_t play = pair.play, pub = pair.pub;
    net.advance(4000);
    StreamStatistics st;
    EXPECT_TRUE(b.groups->streamStatistics(play, st));
    EXPECT_EQ(b.count(GroupEvent::kStreamMessage), 1);
    // It came (fetched) 2.5 to 4 s after it was written.
    net.advance(8000); // at most 9.5 s since: still within 8 + 5 s
    EXPECT_TRUE(b.groups->streamStatistics(play, st));
    net.advance(6000);
    EXPECT_FALSE(b.groups->streamStatistics(play, st)) << "given up";
    ASSERT_TRUE(a.groups->writeStreamMessage(pub, Bytes{'t', 'w', 'o'}));
    net.advance(4000);
    EXPECT_TRUE(b.groups->streamStatistics(play, st)) << "taken again";
    EXPECT_EQ(b.count(GroupEvent::kStreamMessage), 2);
    EXPECT_EQ(b.count(GroupEvent::kStreamReset), 2);
    EXPECT_EQ(b.count(GroupEvent::kStreamUnpublish), 0);
}

// A publisher whose neighbour claims fragments it never published (another
// life of the stream, or a forged datagram the neighbour took in) stops
// pushing to it, since what that neighbour asked for no longer stands; the
// neighbour still fetches what it lacks and plays on.
TEST(GroupLinks, PublisherDropsAStaleSubscription) {
    // Multicast, posting, name "s"; after the marker 239.1.2.3:30000.
    const std::string spec = "G:01010103020e7300070aef0102037530";
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    int32_t ha = a.groups->join(spec), hb = b.groups->join(spec);
    ASSERT_TRUE(ha && hb);
    ASSERT_TRUE(b.groups->addPeer(hb, a.crypto->peerIdText(), false));
    net.advance(4000);
    // What A sends to the group's address is lost on the way: B has its
    // neighbour alone.
    a.multicastLost = true;
    int32_t play = b.groups->playStream(hb, "live");
    int32_t pub = a.groups->publishStream(ha, "live");
    ASSERT_TRUE(play && pub);
    net.advance(500);
    int written = 0;
    auto write = [&](int count) {
        for (int i = 0; i < count; ++i, ++written) {
            ASSERT_TRUE(a.groups->writeStreamMessage(pub, Bytes{'m', uint8_t(written >> 8), uint8_t(written)}));
            net.advance(100);
        }
    };
    auto pushed = [&] {
        StreamStatistics st;
        EXPECT_TRUE(a.groups->streamStatistics(pub, st));
        return st.counters[1];
    };
    // B asks for one more eighth of the pushes about every two seconds:
    // after some 20 s every new fragment is pushed to it.
    write(220);
    uint64_t before = pushed();
    write(10);
    ASSERT_EQ(pushed() - before, 10u) << "all pushed once B asked for every share";

    // Over IP multicast B takes a fragment far past what A published; its
    // next availability names it, and A pushes no more.
    Bytes d = keyFragmentDatagram(spec, "live", 5000, Bytes{'x'});
    b.groups->multicastDatagram(d.data(), d.size(), a.address, 7);
    net.advance(300);
    before = pushed();
    write(10);
    EXPECT_EQ(pushed(), before) << "the stale subscription is dropped";
    net.advance(3500);
    StreamStatistics sb;
    ASSERT_TRUE(b.groups->streamStatistics(play, sb));
    EXPECT_GE(sb.counters[7], 10u) << "the last ten were fetched";
    std::vector<Bytes> got;
    for (const auto& e : b.events)
        if (e.kind == GroupEvent::kStreamMessage)
            got.push_back(e.data);
    // From where B came in (the live edge) to the last, in order.
    ASSERT_GE(got.size(), 200u);
    size_t first = size_t(written) - got.size();
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], (Bytes{'m', uint8_t((first + i) >> 8), uint8_t(first + i)})) << i;
}

namespace {

// The server's messages on the reply flows of its feeds, and the reply
// flows themselves (by the data flow they answer).
std::vector<Bytes> repliesTo(Member& server, RtmfpSendFlow* feed) {
    std::vector<Bytes> out;
    for (auto& [flow, m] : server.received)
        if (flow->returnFlow() == feed)
            out.push_back(m);
    return out;
}

Bytes feedFragment(uint64_t index, const std::string& text) {
    StreamFragment f;
    f.flags = streamflag::kFirst;
    f.index = index;
    f.data.assign(text.begin(), text.end());
    Bytes m{0x20};
    Bytes body = encodeStreamFragment(f);
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

bool send(RtmfpSendFlow* flow, const Bytes& m) { return flow->write(m.data(), m.size()); }

std::map<uint64_t, uint64_t> statisticsOf(const Bytes& m) {
    std::map<uint64_t, uint64_t> out;
    for (size_t i = 1; i < m.size();) {
        uint64_t n = 0, type = 0, value = 0;
        int k = decodeVlu64(m.data() + i, &n, m.data() + m.size());
        if (k <= 0 || n == 0 || i + k + n > m.size())
            return {};
        const uint8_t* o = m.data() + i + k;
        int t = decodeVlu64(o, &type, o + n);
        if (t <= 0 || decodeVlu64(o + t, &value, o + n) <= 0)
            return {};
        out[type] = value;
        i += size_t(k) + n;
    }
    return out;
}

// A member with a session to a server, in a group with a server channel
// (name "f"), playing "live"; `channel` is the server's end of the group
// channel (null when there is none).
struct FedMember {
    Net net;
    Member server{net, "10.0.0.9", 9000}, m{net, "10.0.0.1", 1000};
    int32_t group = 0, play = 0;
    RtmfpRecvFlow* channel = nullptr;
    FedMember() {
        server.serverRole = true;
        m.server = &server;
        std::vector<const EndpointAddress*> to{&server.address};
        m.instance->openSession(server.epd(), to);
        net.advance(1000);
        group = m.groups->join("G:0101010c020e6600"); // multicast, server channel, name "f"
        play = m.groups->playStream(group, "live");
        net.advance(500);
        if (server.taken.size() == 1)
            channel = server.taken[0].get();
    }
};

} // namespace

// A server feeds a stream into a group on a data flow ("FD") answering the
// member's group channel: the key first, then fragments, what it holds and
// requests for statistics. A fragment no neighbour has is asked of the
// server on the member's reply flow ("FC"); one held already is refused;
// a second feed of the stream is refused; closing the feed brings the last
// statistics and closes the reply flow, and the stream may be fed again.
TEST(GroupLinks, ServerFeedOfAStream) {
    FedMember fed;
    Net& net = fed.net;
    Member &server = fed.server, &m = fed.m;
    ASSERT_TRUE(m.serverSession() && m.serverSession()->state() == PeerSession::kOpen);
    ASSERT_TRUE(fed.group);
    int32_t play = fed.play;
    ASSERT_EQ(server.taken.size(), 1u) << "the group channel";
    RtmfpRecvFlow* channel = fed.channel;
    auto openFeed = [&]() {
        RtmfpSendFlow* f = channel->session().openFlow(Bytes{'F', 'D'}, 3, channel);
        EXPECT_TRUE(f && send(f, Bytes{'l', 'i', 'v', 'e'}));
        return f;
    };
    RtmfpSendFlow* feed = openFeed();
    for (uint64_t i : {1, 2, 4})
        ASSERT_TRUE(send(feed, feedFragment(i, "m" + std::to_string(i))));
    ASSERT_TRUE(send(feed, Bytes{0x22, 3})); // the server holds 3
    // Cut short or empty: ignored.
    ASSERT_TRUE(send(feed, Bytes{0x20}));
    ASSERT_TRUE(send(feed, Bytes{0x20, 0x20, 0x85}));
    net.advance(1000);
    EXPECT_EQ(m.count(GroupEvent::kStreamMessage), 2);
    StreamStatistics st;
    EXPECT_TRUE(m.groups->streamStatistics(play, st));

    // A second feed of the stream is refused.
    int failures = server.sendFailures;
    RtmfpSendFlow* second = openFeed();
    ASSERT_TRUE(send(second, feedFragment(5, "m5")));
    net.advance(1000);
    EXPECT_GT(server.sendFailures, failures);

    // No neighbour has 3: the server is asked, on a reply flow that answers
    // the data flow.
    net.advance(2500);
    std::vector<Bytes> replies = repliesTo(server, feed);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], (Bytes{0x2b, 3}));
    ASSERT_TRUE(send(feed, feedFragment(3, "m3")));
    ASSERT_TRUE(send(feed, feedFragment(4, "m4"))); // held already
    ASSERT_TRUE(send(feed, Bytes{0x25}));
    net.advance(500);
    ASSERT_EQ(m.count(GroupEvent::kStreamMessage), 4);
    std::vector<std::string> texts;
    for (const auto& e : m.events)
        if (e.kind == GroupEvent::kStreamMessage)
            texts.emplace_back(e.data.begin(), e.data.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
    replies = repliesTo(server, feed);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[1], (Bytes{0x2d, 4})) << "refused: held already";
    // Delivered: highest 4, 4 fragments, 8 bytes; received on the feed: 4
    // fragments of 4 bytes (flags, index, two of text); nothing from
    // neighbours or IP multicast.
    std::map<uint64_t, uint64_t> want{{0, 4}, {1, 4}, {2, 8}, {3, 4}, {4, 16}, {0x0d, 0}, {0x0e, 0}};
    for (uint64_t i = 5; i <= 0x0c; ++i)
        want[i] = 0;
    EXPECT_EQ(replies[2][0], 0x25);
    EXPECT_EQ(statisticsOf(replies[2]), want);

    // The server ends the feed: the last statistics, then the reply flow
    // closes.
    feed->close();
    net.advance(1000);
    replies = repliesTo(server, feed);
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(statisticsOf(replies[3]), want);
    bool replyClosed = false;
    for (RtmfpRecvFlow* f : server.closedFlows)
        replyClosed |= f->returnFlow() == feed;
    EXPECT_TRUE(replyClosed);
    // And it may feed the stream again.
    RtmfpSendFlow* again = openFeed();
    ASSERT_TRUE(send(again, feedFragment(5, "m5")));
    net.advance(500);
    EXPECT_EQ(m.count(GroupEvent::kStreamMessage), 5);
}

// A fed stream ends (the server's end marker): the server feeds the name
// again at once, and the new feed is taken.
TEST(GroupLinks, AFeedAfterItsStreamEndedIsTakenAtOnce) {
    FedMember fed;
    ASSERT_TRUE(fed.group && fed.play && fed.channel);
    Net& net = fed.net;
    Member& m = fed.m;
    RtmfpRecvFlow* channel = fed.channel;
    for (int run = 1; run <= 2; ++run) {
        RtmfpSendFlow* feed = channel->session().openFlow(Bytes{'F', 'D'}, 3, channel);
        ASSERT_TRUE(feed && send(feed, Bytes{'l', 'i', 'v', 'e'}));
        for (uint64_t i : {1, 2})
            ASSERT_TRUE(send(feed, feedFragment(i, "r" + std::to_string(run) + "m" + std::to_string(i))));
        ASSERT_TRUE(send(feed, Bytes{0x20, 0x21, 3})); // the end of the stream
        net.advance(500);
        EXPECT_EQ(m.count(GroupEvent::kStreamMessage), 2 * run) << "run " << run;
    }
}

namespace {

// Ring positions of the members, clockwise from `from`: the members'
// indices in that order.
std::vector<size_t> clockwise(const std::vector<std::unique_ptr<Member>>& members, size_t from) {
    std::vector<std::pair<std::string, size_t>> order;
    RingNumber own;
    GroupManager::parseAddress(GroupManager::groupAddressText(members[from]->crypto->peerIdText()), own);
    for (size_t i = 0; i < members.size(); ++i) {
        if (i == from)
            continue;
        RingNumber a, d;
        GroupManager::parseAddress(GroupManager::groupAddressText(members[i]->crypto->peerIdText()), a);
        RingNumber::subtract(a, own, d);
        order.emplace_back(GroupManager::addressText(d), i);
    }
    std::sort(order.begin(), order.end());
    std::vector<size_t> out;
    for (auto& [d, i] : order)
        out.push_back(i);
    return out;
}

// Forty members on 10.0.<subnet>.x join the group, each told of one that
// joined before it, and the net runs 400 s so the links settle.
void joinForty(Net& net, int subnet, std::vector<std::unique_ptr<Member>>& members, std::vector<int32_t>& handles) {
    for (int i = 0; i < 40; ++i) {
        const std::string address = "10.0." + std::to_string(subnet) + "." + std::to_string(i + 1);
        members.push_back(std::make_unique<Member>(net, address.c_str(), 1000));
        handles.push_back(members.back()->groups->join(kSpec));
        ASSERT_TRUE(handles.back());
        if (i > 0)
            ASSERT_TRUE(members[i]->groups->addPeer(handles[i], members[size_t(i) / 2]->crypto->peerIdText(), 0));
    }
    net.advance(400000);
}

} // namespace

// Forty members, each told of one that joined before it: peer lists spread
// the others, each member links to the three nearest on each side of the
// ring and a few more, and links that neither end chooses are let go
// after a re-evaluation. A post still reaches every member once.
TEST(GroupLinks, ALargeGroupKeepsTheRingAndFewLinks) {
    Net net;
    std::vector<std::unique_ptr<Member>> members;
    std::vector<int32_t> handles;
    ASSERT_NO_FATAL_FAILURE(joinForty(net, 2, members, handles));
    size_t most = 0, disconnects = 0, total = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        Member& m = *members[i];
        std::vector<std::string> ids = m.groups->neighbourIds(handles[i]);
        most = std::max(most, ids.size());
        disconnects += size_t(m.count(GroupEvent::kNeighborDisconnect));
        total += ids.size();
        std::vector<size_t> ring = clockwise(members, i);
        for (size_t k : {size_t(0), size_t(1), size_t(2), ring.size() - 1, ring.size() - 2, ring.size() - 3}) {
            const std::string& id = members[ring[k]]->crypto->peerIdText();
            EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << i << " lacks its ring neighbour " << k;
        }
        // And to the member nearest the point half the ring away (its
        // first finger).
        RingNumber own, half, far, best;
        GroupManager::parseAddress(GroupManager::groupAddressText(m.crypto->peerIdText()), own);
        half.setHalf();
        RingNumber::add(own, half, far);
        std::string finger;
        for (size_t k : ring) {
            RingNumber a, d;
            GroupManager::parseAddress(GroupManager::groupAddressText(members[k]->crypto->peerIdText()), a);
            RingNumber::ringDistance(far, a, d);
            if (finger.empty() || RingNumber::less(d, best)) {
                best.assign(&d);
                finger = members[k]->crypto->peerIdText();
            }
        }
        EXPECT_NE(std::find(ids.begin(), ids.end(), finger), ids.end()) << i << " lacks its finger";
        // Its nearest links come first and last on its ring.
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids.front(), members[ring.front()]->crypto->peerIdText());
        EXPECT_EQ(ids.back(), members[ring.back()]->crypto->peerIdText());
        EXPECT_EQ(m.foreignFlows, 0);
    }
    EXPECT_LT(most, 39u);
    EXPECT_LT(total / members.size(), 32u);
    EXPECT_GT(disconnects, 0u);
    for (auto& m : members)
        m->events.clear();
    Bytes message(100, 'p');
    ASSERT_TRUE(members[7]->groups->post(handles[7], message));
    net.advance(5000);
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(members[i]->count(GroupEvent::kPosting), i == 7 ? 0 : 1) << i;
}

// A member that never answers: each link that does not open within two
// minutes doubles the time before the topology tries it again (64 s at
// first, at most 900 s). A member hint opens no link by itself; records
// not heard of for their lifetime are forgotten, pinned ones kept.
TEST(GroupLinks, BackOffHintsAndRecordExpiry) {
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    int32_t ha = a.groups->join(kSpec), hb = b.groups->join(kSpec);
    // A hint: a record that is not passed on, and no link of its own (the
    // topology's first look comes 15 s after the join).
    PeerRecordInfo info;
    ASSERT_TRUE(a.groups->addPeer(ha, b.crypto->peerIdText(), GroupManager::kMemberHint));
    net.advance(10000);
    EXPECT_EQ(a.groups->neighborCount(ha), 0);
    EXPECT_EQ(b.groups->neighborCount(hb), 0);
    ASSERT_TRUE(a.groups->peerRecord(ha, b.crypto->peerIdText(), info));
    EXPECT_EQ(info.flags, 8);
    // A plain introduction links, and the record is heard directly. A's
    // peer list tells B of A's addresses (an IPv6 link-local one is left
    // out) beside the one B's session sees.
    for (const char* text : {"10.9.9.9", "fe80::1"}) {
        auto address = makeRef<EndpointAddress>();
        sockaddr_in6 s6{};
        sockaddr_in s4{};
        if (inet_pton(AF_INET, text, &s4.sin_addr) == 1) {
            s4.sin_family = AF_INET;
            s4.sin_port = htons(1000);
            address->setFromSockaddr(&s4);
        } else {
            ASSERT_EQ(inet_pton(AF_INET6, text, &s6.sin6_addr), 1);
            s6.sin6_family = AF_INET6;
            s6.sin6_port = htons(1000);
            address->setFromSockaddr(&s6);
        }
        a.advertised.push_back(address);
    }
    ASSERT_TRUE(a.groups->addPeer(ha, b.crypto->peerIdText(), GroupManager::kPlainPeer));
    net.advance(5000);
    EXPECT_EQ(a.groups->neighborCount(ha), 1);
    ASSERT_TRUE(a.groups->peerRecord(ha, b.crypto->peerIdText(), info));
    EXPECT_EQ(info.flags, 1 | 2);
    EXPECT_EQ(info.backoff, 64u);
    ASSERT_TRUE(b.groups->peerRecord(hb, a.crypto->peerIdText(), info));
    EXPECT_EQ(info.addresses, 2u);
    // No member has this ID (a session to it cannot be made).
    const std::string nobody(64, 'a');
    ASSERT_TRUE(a.groups->addPeer(ha, nobody, GroupManager::kPinnedPeer));
    std::vector<uint32_t> backoffs;
    for (int failure = 0; failure < 6; ++failure) {
        net.advance(125000);
        ASSERT_TRUE(a.groups->peerRecord(ha, nobody, info));
        EXPECT_FALSE(info.hasNeighbour);
        backoffs.push_back(info.backoff);
        ASSERT_TRUE(a.groups->addPeer(ha, nobody, GroupManager::kPinnedPeer));
    }
    EXPECT_EQ(backoffs, (std::vector<uint32_t>{128, 256, 512, 900, 900, 900}));
    EXPECT_EQ(info.flags & 4, 4);
    // While backing off, the topology leaves it alone.
    net.advance(125000);
    ASSERT_TRUE(a.groups->peerRecord(ha, nobody, info));
    EXPECT_FALSE(info.hasNeighbour);
    EXPECT_EQ(a.groups->neighborCount(ha), 1);
    // Forty more hints, and a lifetime of 20 s: the crowd thins by chance
    // at the next expiry (at most an eighth), and after the lifetime only
    // the linked and the pinned are left.
    // (The topology may try to link to some of them meanwhile: those are
    // kept while their links are tried.)
    a.groups->setPeerRecordLifetime(ha, 20000);
    std::vector<std::string> hints;
    for (int i = 0; i < 40; ++i) {
        hints.emplace_back(64, '0');
        hints.back()[0] = char('1' + i / 10);
        hints.back()[1] = char('0' + i % 10);
        ASSERT_TRUE(a.groups->addPeer(ha, hints.back(), GroupManager::kMemberHint));
    }
    EXPECT_EQ(a.groups->peerRecordCount(ha), 42u);
    net.advance(16500);
    size_t thinned = a.groups->peerRecordCount(ha);
    EXPECT_LT(thinned, 42u);
    EXPECT_GE(thinned, 42u - 6);
    net.advance(40000);
    size_t kept = 0;
    for (const std::string& id : hints)
        if (a.groups->peerRecord(ha, id, info)) {
            EXPECT_TRUE(info.hasNeighbour);
            ++kept;
        }
    EXPECT_LT(kept, 20u);
    EXPECT_TRUE(a.groups->peerRecord(ha, nobody, info));
    EXPECT_TRUE(a.groups->peerRecord(ha, b.crypto->peerIdText(), info));
}

// A joined group forgets a member it has heard nothing of for six minutes
// (tries to link to it do not count as hearing of it).
// A member behind a NAT advertises no address of its own; the address its
// neighbour sees it at (told back in that neighbour's peer list) is what
// it tells its other neighbours it has.
TEST(GroupLinks, PeerListsPassOnWhereNeighboursSeeThisMember) {
    Net net;
    Member a(net, "10.0.3.1", 1000), b(net, "10.0.3.2", 2000), c(net, "10.0.3.3", 3000);
    b.mappedFor = &a;
    b.mappedAs = makeRef<EndpointAddress>();
    sockaddr_in x{};
    x.sin_family = AF_INET;
    x.sin_port = htons(9999);
    inet_pton(AF_INET, "10.9.9.9", &x.sin_addr);
    b.mappedAs->setFromSockaddr(&x);
    c.unreachable.insert(&a); // C hears of A only through B
    int32_t ha = a.groups->join(kSpec), hb = b.groups->join(kSpec), hc = c.groups->join(kSpec);
    ASSERT_TRUE(b.groups->addPeer(hb, a.crypto->peerIdText(), GroupManager::kPlainPeer));
    net.advance(4000);
    ASSERT_EQ(a.groups->neighborCount(ha), 1);
    ASSERT_TRUE(c.groups->addPeer(hc, b.crypto->peerIdText(), GroupManager::kPlainPeer));
    net.advance(4000);
    ASSERT_EQ(c.groups->neighborCount(hc), 1);
    PeerRecordInfo info;
    ASSERT_TRUE(c.groups->peerRecord(hc, b.crypto->peerIdText(), info));
    EXPECT_EQ(info.addresses, 2u); // where C sees it, and where A does
    ASSERT_TRUE(a.groups->peerRecord(ha, b.crypto->peerIdText(), info));
    EXPECT_EQ(info.addresses, 1u); // what A sees is already known to it
}

TEST(GroupLinks, JoinedGroupsForgetMembersAfterSixMinutes) {
    Net net;
    Member a(net, "10.0.0.1", 1000);
    int32_t ha = a.groups->join(kSpec);
    const std::string nobody(64, 'b');
    ASSERT_TRUE(a.groups->addPeer(ha, nobody, GroupManager::kMemberHint));
    PeerRecordInfo info;
    net.advance(340000);
    EXPECT_TRUE(a.groups->peerRecord(ha, nobody, info));
    net.advance(200000);
    EXPECT_FALSE(a.groups->peerRecord(ha, nobody, info));
}

// Members named by the server (its group channel: 0x0b a member to link
// to, 0x1b a hint), by the specifier's bootstrap entries and by member
// updates in the group's datagrams (0x1b) are reached through the server:
// their records hold its address. Without a server none of them is taken.
TEST(GroupLinks, MembersNamedThroughTheServerAreReachedThroughIt) {
    Net net;
    Member server(net, "10.0.6.9", 9000), m(net, "10.0.6.1", 1000), alone(net, "10.0.6.2", 2000);
    server.serverRole = true;
    m.server = &server;
    m.multicastLost = alone.multicastLost = true;
    std::vector<const EndpointAddress*> to{&server.address};
    ASSERT_TRUE(m.instance->openSession(server.epd(), to));
    net.advance(1000);
    ASSERT_TRUE(m.serverSession() && m.serverSession()->state() == PeerSession::kOpen);
    auto id = [](char c) { return std::string(64, c); };
    auto bytesOf = [](const std::string& text) {
        Bytes out;
        for (size_t i = 0; i < text.size(); i += 2)
            out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
        return out;
    };
    // Server channel, member updates, name "b"; after the marker
    // 239.1.2.3:30000 and a bootstrap peer.
    const std::string spec = "G:010c011b020e6200070aef0102037530210b" + id('1');
    int32_t h = m.groups->join(spec), ha = alone.groups->join(spec);
    ASSERT_TRUE(h && ha);
    net.advance(500);
    ASSERT_EQ(server.taken.size(), 1u) << "the group channel";
    RtmfpRecvFlow* channel = server.taken[0].get();
    RtmfpSendFlow* introductions = channel->session().openFlow(Bytes{'G', 'C'}, 3, channel);
    ASSERT_TRUE(introductions);
    for (auto [type, c] : {std::pair<uint8_t, char>{0x0b, '2'}, {0x1b, '3'}}) {
        Bytes message{type};
        Bytes peer = bytesOf(id(c));
        message.insert(message.end(), peer.begin(), peer.end());
        ASSERT_TRUE(send(introductions, message));
    }
    Bytes update = groupDatagram(spec, {{0x1b, bytesOf(id('4'))}});
    for (Member* x : {&m, &alone})
        x->groups->multicastDatagram(update.data(), update.size(), server.address, 7);
    net.advance(1000);
    struct Case {
        char id;
        uint8_t hintFlag;
    };
    for (Case c : {Case{'1', 0}, Case{'2', 0}, Case{'3', 8}, Case{'4', 8}}) {
        PeerRecordInfo info;
        ASSERT_TRUE(m.groups->peerRecord(h, id(c.id), info)) << c.id;
        EXPECT_EQ(info.addresses, 1u) << c.id;
        EXPECT_EQ(info.flags & 8, c.hintFlag) << c.id;
        EXPECT_FALSE(alone.groups->peerRecord(ha, id(c.id), info)) << c.id;
    }
    EXPECT_EQ(alone.groups->peerRecordCount(ha), 0u);
}

// A stream's end marker may come before fragments that precede it (they
// are fetched or pushed later): the stream ends once nothing before the
// marker is missing, after delivering it all, or once the window passed
// the marker; not as soon as the marker comes.
TEST(GroupLinks, TheEndMarkerWaitsForTheFragmentsBeforeIt) {
    const std::string spec = "G:01010103020e7000070aef0102037530";
    struct Case {
        const char* what;
        std::vector<int> order; // indices as they come; 5 is the end marker
        size_t messages;
    };
    for (const Case& c : {Case{"in order", {1, 2, 3, 4, 5}, 4}, Case{"the marker before the last", {1, 2, 5, 3, 4}, 4},
                          Case{"the last never comes", {1, 2, 3, 5}, 3}}) {
        SCOPED_TRACE(c.what);
        Net net;
        Member b(net, "10.0.0.2", 2000);
        int32_t hb = b.groups->join(spec);
        ASSERT_TRUE(hb);
        Bytes named = groupDatagram(spec, {{0x21, Bytes{'l', 'i', 'v', 'e'}}});
        b.groups->multicastDatagram(named.data(), named.size(), b.address, 7);
        ASSERT_TRUE(b.groups->playStream(hb, "live"));
        for (int i : c.order) {
            Bytes d;
            if (i == 5) {
                StreamFragment end;
                end.flags = streamflag::kFirst | streamflag::kEnd;
                end.index = 5;
                d = groupDatagram(spec, {{0x01, Bytes{'l', 'i', 'v', 'e'}}, {0x0d, encodeStreamFragment(end)}});
            } else {
                d = keyFragmentDatagram(spec, "live", uint64_t(i), Bytes{'m', uint8_t('0' + i)});
            }
            b.groups->multicastDatagram(d.data(), d.size(), b.address, 7);
            net.advance(200);
        }
        net.advance(1000);
        EXPECT_EQ(texts(b).size(), c.messages);
        EXPECT_EQ(b.count(GroupEvent::kStreamUnpublish), c.messages == 4 ? 1 : 0);
        net.advance(9000);
        EXPECT_EQ(texts(b).size(), c.messages);
        EXPECT_EQ(b.count(GroupEvent::kStreamUnpublish), 1) << "ended";
    }
}

// A member that publishes more streams than its announcement can name
// still announces itself: the announcement names as many as fit by key and
// ID alone, each key with its ID after it; the headers go after them only
// where the datagram still has room for them all.
TEST(GroupLinks, AnAnnouncementNamesTheStreamsThatFit) {
    // Multicast, posting, member updates, name "k"; after the marker 239.1.2.3:30000.
    const std::string spec = "G:01010103011b020e6b00070aef0102037530";
    Net net;
    Member a(net, "10.0.0.1", 1000);
    int32_t ha = a.groups->join(spec);
    ASSERT_TRUE(ha);
    net.advance(4000);
    std::vector<int32_t> published;
    for (int i = 0; i < 64; ++i) { // 120-byte names: about 20 KB of keys, IDs and headers
        published.push_back(a.groups->publishStream(ha, std::string(117, 's') + std::to_string(100 + i)));
        ASSERT_TRUE(published.back());
    }
    // The names and the headers after them in the next announcement.
    auto announced = [&](size_t& headers) {
        size_t was = a.multicastSent.size();
        net.advance(31000);
        std::vector<std::pair<uint8_t, Bytes>> announcement;
        for (size_t i = was; i < a.multicastSent.size(); ++i) {
            auto options = groupDatagramOptions(spec, a.multicastSent[i]);
            if (!options.empty() && options[0].first == 0x1a)
                announcement = options;
        }
        EXPECT_FALSE(announcement.empty()) << "announced";
        size_t named = 0;
        headers = 0;
        for (size_t i = 1; i < announcement.size(); ++i)
            if (announcement[i].first == 0x21) {
                ++named;
                EXPECT_LT(i + 1, announcement.size());
                EXPECT_EQ(i + 1 < announcement.size() ? announcement[i + 1].first : 0, 0x02);
                if (i + 2 < announcement.size() && announcement[i + 2].first == 0x03)
                    ++headers;
            }
        return named;
    };
    // The own ID's option (34 bytes), then per stream the key (122) and the
    // ID (34), in a datagram of at most 8192 bytes: 8 of them the check, the
    // rest whole 16-byte blocks (8176).
    size_t headers = 0;
    EXPECT_EQ(announced(headers), (8176u - 34) / (122 + 34));
    EXPECT_EQ(headers, 0u) << "no room left for any";
    for (size_t i = 10; i < published.size(); ++i)
        a.groups->closeStream(published[i]);
    EXPECT_EQ(announced(headers), 10u);
    EXPECT_EQ(headers, 10u);
}

// A stream whose name is so long that its header would not fit beside a
// fragment is still named in the fragment's datagram, by key and ID alone,
// and a member that hears only that receives it.
TEST(GroupLinks, AFragmentsDatagramNamesALongNamedStreamWithoutItsHeader) {
    // Multicast, posting, name "s"; after the marker 239.1.2.3:30000.
    const std::string spec = "G:01010103020e7300070aef0102037530";
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    int32_t pub = publishAndPlay(spec, a, b, std::string(3000, 'n')).pub;
    ASSERT_TRUE(pub);
    net.advance(500);
    ASSERT_TRUE(a.groups->writeStreamMessage(pub, Bytes{'o', 'n', 'e'}));
    ASSERT_FALSE(a.multicastSent.empty());
    std::vector<uint8_t> types;
    for (const auto& [type, value] : groupDatagramOptions(spec, a.multicastSent.back()))
        types.push_back(type);
    EXPECT_EQ(types, (std::vector<uint8_t>{0x21, 0x02, 0x01, 0x02, 0x0d}));
    net.advance(4000);
    EXPECT_EQ(b.count(GroupEvent::kStreamPublish), 1);
    EXPECT_EQ(b.messages(), std::vector<Bytes>{Bytes({'o', 'n', 'e'})});
}

// Two members publish "live"; B hears both only by IP multicast and relays
// to C, which hears no datagram. B's handle stops playing half way: B still
// relays. C plays one publisher's messages, none of the other's, through
// the last, from the live edge B's first availability showed it (not from
// the first fragment B pushed, two seconds later, when the fragments
// before it were still being fetched).
TEST(GroupLinks, TwinStreamsHeardByMulticastAreRelayedApart) {
    // Multicast, posting, member updates, name "r"; after the marker 239.1.2.3:30000.
    const std::string spec = "G:01010103011b020e7200070aef0102037530";
    Net net;
    Member a1(net, "10.0.0.1", 1000), a2(net, "10.0.0.5", 5000), b(net, "10.0.0.2", 2000), c(net, "10.0.0.3", 3000);
    a1.unreachable = {&b, &c, &a2};
    a2.unreachable = {&b, &c, &a1};
    b.unreachable = {&a1, &a2};
    c.unreachable = {&a1, &a2};
    c.multicastDeaf = c.multicastLost = true;
    int32_t h1 = a1.groups->join(spec), h2 = a2.groups->join(spec);
    int32_t hb = b.groups->join(spec), hc = c.groups->join(spec);
    ASSERT_TRUE(h1 && h2 && hb && hc);
    ASSERT_TRUE(c.groups->addPeer(hc, b.crypto->peerIdText(), false));
    net.advance(4000);
    int32_t playB = b.groups->playStream(hb, "live"), playC = c.groups->playStream(hc, "live");
    // Published after the join's announcements: the fragments' datagrams
    // name the streams.
    int32_t pub1 = a1.groups->publishStream(h1, "live"), pub2 = a2.groups->publishStream(h2, "live");
    ASSERT_TRUE(playB && playC && pub1 && pub2);
    std::vector<std::string> sent1, sent2;
    for (int i = 0; i < 60; ++i) {
        sent1.push_back("1:" + std::to_string(i));
        sent2.push_back("2:" + std::to_string(i));
        ASSERT_TRUE(a1.groups->writeStreamMessage(pub1, Bytes(sent1.back().begin(), sent1.back().end())));
        ASSERT_TRUE(a2.groups->writeStreamMessage(pub2, Bytes(sent2.back().begin(), sent2.back().end())));
        net.advance(100);
        if (i == 30)
            b.groups->closeStream(playB);
    }
    net.advance(4000);
    EXPECT_EQ(b.groups->neighborCount(hb), 1);
    auto got = texts(c);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(aRunToTheLast(got, got.front()[0] == '1' ? sent1 : sent2));
    EXPECT_GE(got.size(), 55u);
    EXPECT_EQ(c.count(GroupEvent::kStreamPublish), 1);
    EXPECT_EQ(c.foreignFlows, 0);
}

// A post heard from a link is passed on only up to 16384 bytes: in a group
// too large for every member to link to every other, one byte more reaches
// the poster's own links and no one else. (Links may change while a post
// spreads: a member is told of the long post when it was a link of the
// poster's before or after, and it is when it was both.)
TEST(GroupLinks, OnlyPostsUpToSixteenKilobytesArePassedOn) {
    Net net;
    std::vector<std::unique_ptr<Member>> members;
    std::vector<int32_t> handles;
    ASSERT_NO_FATAL_FAILURE(joinForty(net, 3, members, handles));
    auto linked = [&](const std::vector<std::string>& links, size_t i) {
        return std::find(links.begin(), links.end(), members[i]->crypto->peerIdText()) != links.end();
    };
    for (size_t length : {size_t(16384), size_t(16385)}) {
        for (auto& m : members)
            m->events.clear();
        std::vector<std::string> before = members[7]->groups->neighbourIds(handles[7]);
        ASSERT_LT(before.size(), members.size() - 2) << "nearly every member is a link of the poster";
        ASSERT_TRUE(members[7]->groups->post(handles[7], Bytes(length, uint8_t('a' + length % 26))));
        net.advance(8000);
        std::vector<std::string> after = members[7]->groups->neighbourIds(handles[7]);
        size_t heard = 0, others = 0;
        for (size_t i = 0; i < members.size(); ++i) {
            if (i == 7)
                continue;
            int got = members[i]->count(GroupEvent::kPosting);
            heard += size_t(got);
            if (length == 16384)
                EXPECT_EQ(got, 1) << "at " << i;
            else if (linked(before, i) && linked(after, i))
                EXPECT_EQ(got, 1) << "at the link " << i;
            else if (!linked(before, i) && !linked(after, i))
                EXPECT_EQ(got, 0) << "at " << i << ", never a link";
            if (!linked(before, i) && !linked(after, i))
                others++;
        }
        if (length == 16385)
            EXPECT_GT(others, 0u);
        EXPECT_GE(heard, before.size() < after.size() ? before.size() - 3 : after.size() - 3) << length;
    }
}

// Members of a group with peer-to-peer networking off never link (each
// proves a group of its own), but their datagrams to the group's IP
// multicast address are sealed with the group's own keys: a stream
// published by one reaches the other that way alone.
TEST(GroupLinks, PeerToPeerOffMembersShareAStreamOverIpMulticast) {
    // Multicast, posting, peer-to-peer off, name "s"; after the marker
    // 239.1.2.3:30000.
    const std::string spec = "G:01010103010d020e7300070aef0102037530";
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    int32_t ha = a.groups->join(spec), hb = b.groups->join(spec);
    ASSERT_TRUE(ha && hb);
    b.groups->addPeer(hb, a.crypto->peerIdText(), false);
    net.advance(4000);
    EXPECT_EQ(b.groups->neighborCount(hb), 0) << "linked";
    int32_t play = b.groups->playStream(hb, "live");
    int32_t pub = a.groups->publishStream(ha, "live");
    ASSERT_TRUE(play && pub);
    net.advance(500);
    ASSERT_TRUE(a.groups->writeStreamMessage(pub, Bytes{'o', 'n', 'e'}));
    ASSERT_FALSE(a.multicastSent.empty());
    EXPECT_FALSE(groupDatagramOptions(spec, a.multicastSent.back()).empty()) << "sealed with the group's keys";
    net.advance(4000);
    EXPECT_EQ(a.groups->neighborCount(ha), 0);
    EXPECT_EQ(b.groups->neighborCount(hb), 0);
    EXPECT_EQ(b.messages(), std::vector<Bytes>{Bytes({'o', 'n', 'e'})});
}

// A handle that joins a group already joined hears first of the neighbours
// the group has and of the streams it knows.
TEST(GroupLinks, ALaterHandleHearsOfTheNeighboursAndTheStreamsKnown) {
    const std::string spec = "G:01010103020e7300"; // multicast, posting, name "s"
    Net net;
    Member a(net, "10.0.0.1", 1000), b(net, "10.0.0.2", 2000);
    int32_t ha = a.groups->join(spec), hb = b.groups->join(spec);
    ASSERT_TRUE(ha && hb);
    ASSERT_TRUE(b.groups->addPeer(hb, a.crypto->peerIdText(), false));
    net.advance(4000);
    ASSERT_EQ(b.groups->neighborCount(hb), 1);
    int32_t pub = a.groups->publishStream(ha, "live");
    ASSERT_TRUE(pub);
    net.advance(500);
    ASSERT_TRUE(a.groups->writeStreamMessage(pub, Bytes{'o', 'n', 'e'}));
    net.advance(4000);
    ASSERT_EQ(b.count(GroupEvent::kStreamPublish), 1);
    b.events.clear();
    int32_t again = b.groups->join(spec);
    ASSERT_TRUE(again);
    net.advance(100);
    EXPECT_EQ(b.count(GroupEvent::kNeighborConnect), 1);
    ASSERT_EQ(b.count(GroupEvent::kStreamPublish), 1);
    for (const auto& e : b.events)
        if (e.kind == GroupEvent::kStreamPublish)
            EXPECT_EQ(e.name, "live");
    // The publisher's own handles are not told of its stream.
    a.events.clear();
    ASSERT_TRUE(a.groups->join(spec));
    net.advance(100);
    EXPECT_EQ(a.count(GroupEvent::kNeighborConnect), 1);
    EXPECT_EQ(a.count(GroupEvent::kStreamPublish), 0);
}
