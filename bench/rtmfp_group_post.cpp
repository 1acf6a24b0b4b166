// A post in a group of eight members, each a library instance on its own
// UDP socket on loopback, all driven from this thread on the real clock
// (the goal: a post reaches all eight members within 500 ms). The time
// measured runs from post() at one member until the last of the other
// seven has it: a short post (sent whole) and a long one (announced by
// its ID, then fetched).
#include "net/UdpSocket.h"
#include "net/rtmfp/FlowMetadata.h"
#include "net/rtmfp/Groups.h"
#include "net/rtmfp/RtmfpInstance.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace coreplayer;
using namespace coreplayer::rtmfp;

namespace {

using Clock = std::chrono::steady_clock;
const char* kSpec = "G:010001020103020e7400"; // routing, replication, posting, name "t"
constexpr int kMembers = 8;

struct Swarm;

struct Member : InstanceHost, InstanceListener, GroupHost {
    Swarm& swarm;
    UdpSocket socket;
    Ref<CryptoAdapter> crypto = Ref<CryptoAdapter>::adopt(new CryptoAdapter(CryptoAdapter::kClient));
    FlowMetadataCodec codec{1};
    std::unique_ptr<RtmfpInstance> instance;
    std::unique_ptr<GroupManager> groups;
    EndpointAddress address;
    int32_t handle = 0;
    Bytes last; // the last post heard, and when
    Clock::time_point heardAt;

    explicit Member(Swarm& s);
    ~Member() override {
        groups.reset(); // the groups go before the instance, which still reports as it ends
        instance.reset();
    }
    uint32_t now() override;
    void sendDatagram(const uint8_t* b, size_t n, const EndpointAddress& to, int32_t) override {
        SocketAddress a;
        a.setFromSockaddr(to.sockaddrData(), int32_t(to.sockaddrLength()));
        socket.sendTo(b, n, a);
    }
    void onSessionOpened(PeerSession* s) override {
        if (groups)
            groups->onSessionOpened(s);
    }
    void onSessionClosed(PeerSession* s) override {
        if (groups)
            groups->onSessionClosed(s);
    }
    void onNewFlow(RtmfpRecvFlow* f) override {
        if (groups)
            groups->onNewFlow(f);
    }
    void onMessage(RtmfpRecvFlow* f, const uint8_t* b, size_t n) override {
        if (groups)
            groups->onMessage(f, b, n);
    }
    void onFlowClosed(RtmfpRecvFlow* f, bool) override {
        if (groups)
            groups->onFlowClosed(f);
    }
    void onSendFlowFailed(RtmfpSendFlow* f, uint64_t) override {
        if (groups)
            groups->onSendFlowFailed(f);
    }
    void groupEvent(int32_t, const GroupEvent& e) override {
        if (e.kind == GroupEvent::kPosting) {
            last = e.data;
            heardAt = Clock::now();
        }
    }
    PeerSession* sessionToPeer(const Bytes& peerId, const std::vector<Ref<EndpointAddress>>& addresses) override;
    PeerSession* serverSession() override { return nullptr; }
    Bytes epd() const {
        Bytes e;
        crypto->encodeCertificateEpd(&crypto->ownCertificate(), e);
        return e;
    }
};

struct Swarm {
    Clock::time_point start = Clock::now();
    std::vector<std::unique_ptr<Member>> members;

    // One turn: wait for a datagram or the next timer (at most 5 ms), take
    // what came, run the timers.
    void serve() {
        uint8_t buffer[9000];
        std::vector<SocketWaitNode> nodes(members.size());
        SocketWaitSet set;
        int wait = 5;
        for (size_t i = 0; i < members.size(); ++i) {
            nodes[i].setSocket(&members[i]->socket);
            set.add(&nodes[i]);
            wait = std::min(wait, members[i]->instance->timeUntilNextTimer());
        }
        bool failed = false;
        set.wait(std::max(wait, 0), failed);
        for (auto& m : members) {
            for (int i = 0; i < 256; ++i) {
                SocketAddress from;
                int64_t n = m->socket.receiveFrom(buffer, sizeof buffer, from);
                if (n <= 0)
                    break;
                EndpointAddress f;
                f.setFromSockaddr(from.raw());
                m->instance->receiveDatagram(buffer, size_t(n), f, 0);
            }
            m->instance->runTimers();
        }
    }
    void serveFor(double seconds) {
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until)
            serve();
    }

    // Every member joins and is told of the first; peer lists do the rest.
    // Formed: each member has a neighbour count that has not changed for
    // three seconds.
    bool form() {
        for (int i = 0; i < kMembers; ++i)
            members.push_back(std::make_unique<Member>(*this));
        for (auto& m : members)
            m->handle = m->groups->join(kSpec);
        for (int i = 1; i < kMembers; ++i)
            if (!members[size_t(i)]->groups->addPeer(members[size_t(i)]->handle, members[0]->crypto->peerIdText(),
                                                     GroupManager::kPlainPeer))
                return false;
        std::vector<double> counts(members.size(), -1);
        auto steadySince = Clock::now();
        auto giveUp = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < giveUp) {
            serveFor(0.1);
            bool changed = false, linked = true;
            for (size_t i = 0; i < members.size(); ++i) {
                double c = members[i]->groups->neighborCount(members[i]->handle);
                changed |= c != counts[i];
                linked &= c >= 1;
                counts[i] = c;
            }
            if (changed || !linked)
                steadySince = Clock::now();
            else if (Clock::now() - steadySince > std::chrono::seconds(3)) {
                std::fprintf(stderr, "group formed after %.1f s; neighbour counts:",
                             std::chrono::duration<double>(Clock::now() - start).count());
                for (double c : counts)
                    std::fprintf(stderr, " %g", c);
                std::fprintf(stderr, "\n");
                return true;
            }
        }
        return false;
    }
};

Member::Member(Swarm& s) : swarm(s) {
    socket.open(AF_INET);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SocketAddress any;
    any.setFromSockaddr(&a, sizeof a);
    socket.bind(any);
    a.sin_port = htons(socket.localPort());
    address.setFromSockaddr(&a);
    instance = std::make_unique<RtmfpInstance>(*this, *this, *crypto, &codec);
    instance->addInterface();
    groups = std::make_unique<GroupManager>(*instance, *this, codec);
}

uint32_t Member::now() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - swarm.start).count());
}

// No server: sessions go straight to the member's own socket, and to the
// addresses its peer lists gave.
PeerSession* Member::sessionToPeer(const Bytes& peerId, const std::vector<Ref<EndpointAddress>>& addresses) {
    for (auto& m : swarm.members)
        if (m->crypto->ownIdentity().peerIdBytes() == peerId) {
            if (PeerSession* s = instance->findSession(m->epd()))
                return s;
            std::vector<const EndpointAddress*> to{&m->address};
            for (const auto& a : addresses)
                to.push_back(a.get());
            return instance->openSession(m->epd(), to);
        }
    return nullptr;
}

Swarm* formed() {
    static std::unique_ptr<Swarm> swarm = [] {
        auto s = std::make_unique<Swarm>();
        return s->form() ? std::move(s) : nullptr;
    }();
    return swarm.get();
}

// Each iteration posts a new message (the same one twice is not sent
// again) from the next member in turn, and times it until the other seven
// have it. Besides the mean, the median and the slowest are given, how
// many of the posts were in by 500 ms, and the median time until the
// first of the seven had it.
void reachAll(benchmark::State& state, size_t length) {
    Swarm* swarm = formed();
    if (!swarm) {
        state.SkipWithError("the group did not form");
        return;
    }
    std::vector<double> times, firsts;
    size_t serial = 0, lost = 0;
    for (auto _ : state) {
        Member& poster = *swarm->members[serial % kMembers];
        std::string tag = std::to_string(serial++) + ":";
        Bytes post(std::max(length, tag.size()), uint8_t('p'));
        std::copy(tag.begin(), tag.end(), post.begin());
        auto t0 = Clock::now();
        if (!poster.groups->post(poster.handle, post)) {
            state.SkipWithError("post() refused");
            return;
        }
        auto heardByAll = [&] {
            for (auto& m : swarm->members)
                if (m.get() != &poster && m->last != post)
                    return false;
            return true;
        };
        auto giveUp = t0 + std::chrono::seconds(10);
        while (!heardByAll() && Clock::now() < giveUp)
            swarm->serve();
        double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        lost += !heardByAll();
        double first = seconds;
        for (auto& m : swarm->members)
            if (m.get() != &poster && m->last == post)
                first = std::min(first, std::chrono::duration<double>(m->heardAt - t0).count());
        firsts.push_back(first);
        times.push_back(seconds);
        state.SetIterationTime(seconds);
        swarm->serveFor(0.3); // what is still queued for links that already have it
    }
    std::sort(times.begin(), times.end());
    std::sort(firsts.begin(), firsts.end());
    if (times.empty())
        return;
    state.counters["median_first_ms"] = firsts[firsts.size() / 2] * 1e3;
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    state.counters["max_ms"] = times.back() * 1e3;
    state.counters["within_500ms"] =
        double(std::count_if(times.begin(), times.end(), [](double t) { return t <= 0.5; })) / double(times.size());
    state.counters["not_reached"] = double(lost);
}

void shortPost(benchmark::State& state) { reachAll(state, 12); }
void longPost(benchmark::State& state) { reachAll(state, 200); }
BENCHMARK(shortPost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);
BENCHMARK(longPost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

} // namespace
