/*
 * Runs one RTMFP connection, or an endpoint without a server, on a network thread that owns the
 * sockets, the RtmfpInstance, the streams and the groups. Other threads reach that state by
 * queueing jobs with post or syncCall; the loop in run executes them between datagrams and timers.
 * Outgoing messages go from send through writeMessage to a flow for their media kind, which
 * flowFor opens when needed. Incoming flows and messages are matched to streams through the owner
 * maps, and what they bring collects under mutex_ until poll takes it. When the loop ends, run
 * takes everything apart on its own thread, with the instance last.
 */
#include "net/rtmfp/RtmfpSession.h"

#include "net/HttpHeaders.h"
#include "net/NetworkInfo.h"
#include "net/rtmp/FlvMessage.h"
#include "net/rtmfp/base/ByteBuffer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <future>
#include <netdb.h>
#include <sys/socket.h>

namespace coreplayer {

using namespace rtmfp;

namespace {

// Milliseconds of the monotonic clock, so a change of the wall clock can neither stretch nor cut
// the stop deadline or the time that now() reports.
uint64_t steadyMs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Reads four bytes in network order without checking the length, so callers make sure the bytes
// are there first. 00 00 4E 20 gives 20000.
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Holds a keepalive that the server asks for between 5 seconds and 5 minutes: 1000 becomes 5000,
// 20000 stays, 400000 becomes 300000.
uint32_t clampKeepalive(uint32_t ms) { return ms < 5000 ? 5000 : ms > 300000 ? 300000 : ms; }

// Builds the encoded identity by which the instance finds or opens a peer's session. An ID that
// cannot be set or encoded gives empty bytes, which sessionToPeer takes as "no such peer".
Bytes epdOfPeer(const Bytes& peerId) {
    PeerIdentity peer;
    ByteBuffer b;
    if (!peer.setFromPeerIdBytes(peerId.data(), peerId.size()) || !peer.encodeEpd(b))
        return Bytes();
    return Bytes(b.data(), b.data() + b.length());
}

} // namespace

// Only the pipes and the crypto adapter are set up here; the instance, the groups and the thread
// come with start. That is why text can read the own peer ID without going through the network
// thread.
RtmfpSession::RtmfpSession() : jobPipe_(false), stopPipe_(false) {
    crypto_ = Ref<CryptoAdapter>::adopt(new CryptoAdapter(CryptoAdapter::kClient));
}

// The network thread closes the sessions (for at most a second) and ends.
RtmfpSession::~RtmfpSession() {
    // Without a thread there is nothing to stop. With one the join is required, since destroying a
    // joinable std::thread ends the program, and the loop uses this object's members until it
    // returns.
    if (thread_.joinable()) {
        stopPipe_.signal();
        thread_.join();
    }
}

std::string RtmfpSession::hex(const uint8_t* bytes, size_t length) {
    ByteBuffer b;
    if (!b.appendHex(bytes, uint32_t(length)))
        return std::string();
    return std::string(reinterpret_cast<const char*>(b.data()), b.length());
}

// The metadata a flow is opened with: it names the stream the flow belongs to, with 0 for the
// connection itself. onNewFlow reads the same kind of metadata from the far side's flows.
Bytes RtmfpSession::signature(uint32_t streamId) {
    Bytes b;
    FlowMetadataCodec().encode(Ref<FlowMetadata>::adopt(new FlowMetadata(0, streamId)).get(), b);
    return b;
}

// The time stands still within one turn of the loop: run sets it once after each wait, so
// everything handled in that turn sees the same value. It counts milliseconds from start,
// beginning at 1, and wraps after about 49 days.
uint32_t RtmfpSession::now() { return lastTick_; }

// Works on the caller's thread, name lookups included, so it can block. An empty host means no
// server. The network thread starts as the last step, so everything before it can touch the
// members without locking; true means only that the thread runs, not that the server has answered.
bool RtmfpSession::start(const std::string& host, int port, const std::string& uri, const std::string& relayHost) {
    serverless_ = host.empty();
    if (!serverless_) {
        if (port <= 0 || port > 65535)
            return false;
        // The family stays unspecified, so the lookup returns both IPv4 and IPv6 addresses.
        addrinfo hints{};
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
            return false;
        // At most six addresses of each family, in the resolver's order.
        int v4 = 0, v6 = 0;
        for (addrinfo* a = found; a; a = a->ai_next) {
            // Skips rather than ends the loop: a host with ten IPv4 addresses followed by two IPv6
            // ones keeps six and two.
            if ((a->ai_family == AF_INET && v4 >= 6) || (a->ai_family == AF_INET6 && v6 >= 6))
                continue;
            if (a->ai_family != AF_INET && a->ai_family != AF_INET6)
                continue;
            Ref<EndpointAddress> e = makeRef<EndpointAddress>();
            if (!e->setFromSockaddr(a->ai_addr))
                continue;
            (a->ai_family == AF_INET ? v4 : v6)++;
            serverAddresses_.push_back(e);
        }
        freeaddrinfo(found);
        if (serverAddresses_.empty())
            return false;
        PeerIdentity server;
        // The server is identified by the URI, put into the identity as ancillary data, because no
        // peer ID of it is known beforehand.
        server.setAncillary(reinterpret_cast<const uint8_t*>(uri.data()), uri.size());
        ByteBuffer epd;
        if (!server.encodeEpd(epd))
            return false;
        serverEpd_.assign(epd.data(), epd.data() + epd.length());
    }
    SocketAddress any;
    // One family is enough to go on. A socket that opens but cannot be bound is closed again, so
    // that isOpen() alone later tells whether the family can be used.
    if (ipv4_.open(AF_INET)) {
        any.setAnyAddress(AF_INET);
        if (!ipv4_.bind(any))
            ipv4_.close();
    }
    if (ipv6_.open(AF_INET6)) {
        any.setAnyAddress(AF_INET6);
        if (!ipv6_.bind(any))
            ipv6_.close();
    }
    if (!ipv4_.isOpen() && !ipv6_.isOpen())
        return false;
    started_ = steadyMs();
    // Set before the instance is made, so that a call of now() from here on gets the value run
    // would compute for no time passed.
    lastTick_ = 1;
    instance_ = std::make_unique<RtmfpInstance>(*this, *this, *crypto_, &codec_);
    groups_ = std::make_unique<GroupManager>(*instance_, *this, codec_);
    if (ipv4_.isOpen()) {
        // The instance hands this ID back with each datagram it sends, and sendDatagram chooses
        // the socket by it.
        ipv4Interface_ = instance_->addInterface();
        ipv4Node_.setSocket(&ipv4_);
    }
    if (ipv6_.isOpen()) {
        ipv6Interface_ = instance_->addInterface();
        ipv6Node_.setSocket(&ipv6_);
    }
    // Needs the instance, which gives the relay its timers and its interface ID. The result is not
    // looked at, because the connection goes on without a relay.
    if (!relayHost.empty())
        startRelay(relayHost);
    // Values for the instance's sessions in general. The server's session gets its own two in
    // onSessionOpened.
    instance_->setRetransmitGiveUp(45000);
    instance_->setKeepaliveInterval(20000);
    // All fixed nodes are added here, even those without a socket. The relay's node stays in the
    // set while openRelaySocket changes the socket behind it, and run tells the nodes apart by
    // their index.
    waitSet_.add(&stopPipe_);
    waitSet_.add(&jobPipe_);
    waitSet_.add(&ipv4Node_);
    waitSet_.add(&ipv6Node_);
    waitSet_.add(&relayNode_);
    if (serverless_) {
        // There is no handshake to wait for, so the connection counts as open at once. With a
        // server the state becomes open in onSessionOpened.
        connected_ = true;
        state_ = RtmpService::kOpen;
        statusCodes_.push_back("NetConnection.Connect.Success");
    } else {
        std::vector<const EndpointAddress*> candidates;
        for (auto& a : serverAddresses_)
            candidates.push_back(a.get());
        // The session gets the whole list of candidate addresses at once. The outcome arrives
        // later on the network thread, in onSessionOpened or onSessionClosed.
        server_ = Ref<PeerSession>::share(instance_->openSession(serverEpd_, candidates));
        if (!server_)
            return false;
    }
    // Set before the thread exists, so that a post or a finished() right after start already sees
    // a running session.
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Only wakes the loop and returns at once. Closing takes up to about a second more; finished tells
// when the loop has ended.
void RtmfpSession::requestStop() {
    if (thread_.joinable())
        stopPipe_.signal();
}

// Becomes true when the loop ends, shortly before run has taken the flows, sockets and instance
// apart. Only the join in the destructor waits for that too.
bool RtmfpSession::finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !running_;
}

// Each turn waits for one ready node or the next timer, handles that node and then runs the due
// timers. Everything that touches the instance, the streams or the groups happens here or in a job
// run from here, which is why that state has no lock.
void RtmfpSession::run() {
    uint64_t stopDeadline = 0;
    for (;;) {
        int32_t wait = instance_->timeUntilNextTimer();
        // Never sleeps longer than 5 seconds, or 20 ms while stopping, so the stop deadline below
        // is checked in time. A timer due in 12000 ms gives a wait of 5000, or of 20 once
        // stopping.
        if (wait > 5000)
            wait = 5000;
        if (stopping_)
            wait = wait > 20 ? 20 : wait;
        bool failed = false;
        int32_t ready = waitSet_.wait(wait, failed);
        lastTick_ = uint32_t(steadyMs() - started_ + 1);
        // A wait that fails cannot be relied on for later turns, so the session ends itself as on
        // a stop. fail comes first so that this reason is kept instead of the plain "closed" set
        // at the end.
        if (failed && !stopping_) {
            fail("the network wait failed");
            stopping_ = true;
            stopDeadline = steadyMs() + 1000;
            instance_->shutdown();
        } else if (ready == stopPipe_.index && !stopping_) {
            // The groups close while their sessions still stand; shutdown then begins to close the
            // sessions. The loop goes on for at most another second so that the closing can be
            // exchanged with the far ends.
            stopping_ = true;
            stopDeadline = steadyMs() + 1000;
            groups_->closeAll();
            instance_->shutdown();
        } else if (ready == jobPipe_.index) {
            std::deque<std::function<void()>> jobs;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // The jobs are taken out under the lock and run without it, since a job may itself
                // call post, deliver or fail, which lock mutex_. One wake-up may stand for several
                // jobs, and jobs queued meanwhile wait for a later turn.
                jobs.swap(jobs_);
            }
            for (auto& job : jobs)
                job();
        } else if (ready == ipv4Node_.index) {
            receive(&ipv4_, ipv4Interface_);
        } else if (ready == ipv6Node_.index) {
            receive(&ipv6_, ipv6Interface_);
        } else if (ready == relayNode_.index) {
            receiveRelay();
        } else {
            // Multicast sockets come and go, so they are searched by index. The search ends right
            // after the match, because handling a datagram may lead to closeMulticast, which
            // erases from this very map.
            for (auto& [id, m] : multicastSockets_)
                if (ready == m->node.index) {
                    receiveMulticast(id);
                    break;
                }
        }
        instance_->runTimers();
        // Ends as soon as every session is gone, or when the deadline has passed with some still
        // open, so a silent far end cannot hold the thread.
        if (stopping_ && (instance_->sessionCount() == 0 || int64_t(steadyMs() - stopDeadline) > 0))
            break;
    }
    {
        // running_ falls under the lock that post and syncCall hold when they test it, so no job
        // can slip into the queue after it is cleared.
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        // A state already closed by fail keeps its reason; "closed" stands for an end that nobody
        // explained.
        if (state_ != RtmpService::kClosed) {
            state_ = RtmpService::kClosed;
            if (reason_.empty())
                reason_ = "closed";
        }
        jobs_.clear();
    }
    // Flows and sessions go with the instance, on this thread.
    pendingPeers_.clear();
    streams_.clear();
    serverControlFlow_ = Ref<RtmfpRecvFlow>();
    serverFlow_ = Ref<RtmfpSendFlow>();
    server_ = Ref<PeerSession>();
    // Both maps are keyed by bare flow pointers, so they are emptied along with the references.
    // Reports that still come while the instance ends then find no owner and change nothing.
    sendOwner_.clear();
    recvOwner_.clear();
    groups_.reset();
    // The wait set was given pointers to these nodes, so they leave it before the map that owns
    // them is cleared.
    for (auto& [id, m] : multicastSockets_)
        waitSet_.remove(&m->node);
    multicastSockets_.clear();
    // The allocation is released (a refresh of lifetime 0) before the
    // relay socket closes.
    TimerList::cancel(peerInfoTimer_);
    // The timer carries a pointer to this object and belongs to the instance, so it is cancelled
    // while both still exist.
    peerInfoTimer_ = nullptr;
    if (turn_) {
        turn_->close();
        turn_ = Ref<TurnClient>();
    }
    relaySocket_.close();
    instance_.reset();
}

// --- the TURN relay ---------------------------------------------------------------

// The relay host's UDP addresses on the TURN port, all kept (the first is
// tried first); a host that does not resolve leaves the connection without
// a relay.
bool RtmfpSession::startRelay(const std::string& relayHost) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* found = nullptr;
    if (getaddrinfo(relayHost.c_str(), "3478", &hints, &found) != 0 || !found)
        return false;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6)
            continue;
        Ref<EndpointAddress> e = makeRef<EndpointAddress>();
        if (e->setFromSockaddr(a->ai_addr))
            relayServers_.push_back(e);
    }
    freeaddrinfo(found);
    if (relayServers_.empty())
        return false;
    // The client gets its timers from the instance and reports back through onAllocated, onFailed
    // and sendToServer.
    turn_ = Ref<TurnClient>::adopt(new TurnClient(*instance_, *this, nullptr));
    turn_->setSoftware(std::string("Vexli Tevix Player; ") + kPlayerVersion);
    openRelaySocket();
    // openRelaySocket returns nothing; a socket left closed is the sign that it failed. The client
    // is dropped again then, so that turn_ is set only when the relay was really started.
    if (!relaySocket_.isOpen()) {
        turn_->close();
        turn_ = Ref<TurnClient>();
        return false;
    }
    // The relay counts as an interface of its own. Datagrams that the instance sends on it reach
    // sendDatagram with this ID and go out through the client.
    relayInterface_ = instance_->addInterface();
    return true;
}

// A socket of the current server's family on the wildcard address, and
// the client allocating an IPv4 relayed address through it.
void RtmfpSession::openRelaySocket() {
    // relayServers_ must not be empty here; the callers check that. onFailed moves relayCurrent_
    // on before it calls again.
    const EndpointAddress& server = *relayServers_[relayCurrent_];
    // The node lets go of the old socket first, so if opening or binding fails below, it is left
    // watching nothing instead of a closed socket.
    relayNode_.setSocket(static_cast<UdpSocket*>(nullptr));
    SocketAddress any;
    any.setAnyAddress(server.family());
    if (!relaySocket_.open(server.family()))
        return;
    if (!relaySocket_.bind(any)) {
        relaySocket_.close();
        return;
    }
    relayNode_.setSocket(&relaySocket_);
    // Comes after the socket is open and bound, since sendToServer drops whatever the client sends
    // while the socket is closed.
    turn_->start(server, TurnClient::kFamilyIPv4);
}

void RtmfpSession::receiveRelay() {
    uint8_t buffer[5000];
    // The client and the socket are tested again before each datagram, as handling one may close
    // or reopen the socket. At most 64 are read in a turn, so that timers and other sockets get
    // theirs.
    for (int n = 0; n < 64 && turn_ && relaySocket_.isOpen(); ++n) {
        SocketAddress from;
        int64_t length = relaySocket_.receiveFrom(buffer, sizeof buffer, from);
        if (length <= 0)
            return;
        EndpointAddress source;
        if (source.setFromSockaddr(from.raw()))
            turn_->receive(buffer, size_t(length), source, relayInterface_);
    }
}

// From now on a failure is worth another try even on a connected session. The far ends and the
// server are then told of the new address by way of scheduleRelayRefresh.
void RtmfpSession::onAllocated(TurnClient&, void*) {
    relayReady_ = true;
    scheduleRelayRefresh();
}

// Allocation or refresh gave up. A connection that works without ever
// having had a relay keeps going without one; otherwise the next of the
// server's addresses is tried, on a fresh socket.
void RtmfpSession::onFailed(TurnClient&, void*) {
    // While the connection is not up yet, a failure moves on to the next address as well, since
    // the relay may still be needed.
    if ((connected_ && !relayReady_) || relayServers_.empty() || !turn_)
        return;
    // Goes round the list: with three addresses 0, 1, 2 and then 0 again. With one address the
    // same one is tried again on a new socket.
    relayCurrent_ = (relayCurrent_ + 1) % relayServers_.size();
    relaySocket_.close();
    openRelaySocket();
}

void RtmfpSession::sendToServer(TurnClient&, void*, const uint8_t* bytes, size_t length, const EndpointAddress& server) {
    if (!relaySocket_.isOpen())
        return;
    SocketAddress a;
    a.setFromSockaddr(server.sockaddrData(), int32_t(server.sockaddrLength()));
    relaySocket_.sendTo(bytes, length, a);
}

// Pings the open sessions now and sets the address notice for 5 seconds later. While a notice is
// pending further calls do nothing, so several changes in quick succession give one notice.
void RtmfpSession::scheduleRelayRefresh() {
    if (peerInfoTimer_ || !instance_)
        return;
    peerInfoTimer_ = instance_->newTimer(5000, 0, peerInfoTimerFired, this);
    instance_->pingOpenSessions();
}

// The connection hears of it; the relay is allocated again from the new
// addresses, and the addresses the server knows are told afresh once the
// sessions were pinged (the far ends see where we are now).
void RtmfpSession::onNetworkChange() {
    {
        // The lock covers just the status code; the relay and session work below runs without it.
        std::lock_guard<std::mutex> lock(mutex_);
        statusCodes_.push_back("NetConnection.Connect.NetworkChange");
    }
    if (turn_ && !relayServers_.empty()) {
        relayReady_ = false;
        relaySocket_.close();
        openRelaySocket();
    }
    scheduleRelayRefresh();
}

// Clears the pointer first, so that the next change can set a new timer. The notice 'P' on stream
// 0 goes out only with a server, as it is the server that is told the addresses.
void RtmfpSession::peerInfoTimerFired(Timer*, uint32_t, void* user) {
    auto* self = static_cast<RtmfpSession*>(user);
    self->peerInfoTimer_ = nullptr;
    if (!self->serverless_ && !self->stopping_)
        self->notice(0, 'P', std::string());
}

void RtmfpSession::receiveMulticast(int32_t id) {
    uint8_t buffer[8192 + 16];
    for (int n = 0; n < 64; ++n) {
        // Looked up anew for each datagram, because the groups may close this socket while they
        // handle the previous one, and a kept iterator would then dangle.
        auto it = multicastSockets_.find(id);
        if (it == multicastSockets_.end())
            return;
        SocketAddress from;
        int64_t length = it->second->socket.receiveFrom(buffer, sizeof buffer, from);
        if (length <= 0)
            return;
        EndpointAddress source;
        if (source.setFromSockaddr(from.raw()) && groups_)
            groups_->multicastDatagram(buffer, size_t(length), source, id);
    }
}

namespace {

// QEL_RTMFP_MULTICAST_INTERFACE names the IPv4 interface address group
// datagrams use (the tests keep them on loopback); the system chooses
// without it.
bool multicastInterface(in_addr& out) {
    // Unset, empty or unreadable text all give false, and the system's choice of interface then
    // stands.
    const char* text = std::getenv("QEL_RTMFP_MULTICAST_INTERFACE");
    return text && *text && inet_pton(AF_INET, text, &out) == 1;
}

// The group address (4 or 16 bytes) and port as a socket address.
bool multicastAddress(const Bytes& bytes, uint16_t port, SocketAddress& out) {
    // The length alone chooses the family, and any length but 4 or 16 is refused with out left as
    // it was. The address bytes are already in network order; only the port needs turning.
    sockaddr_storage ss{};
    if (bytes.size() == 4) {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        std::memcpy(&a->sin_addr, bytes.data(), 4);
        out.setFromSockaddr(a, sizeof *a);
        return true;
    }
    if (bytes.size() == 16) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        std::memcpy(&a->sin6_addr, bytes.data(), 16);
        out.setFromSockaddr(a, sizeof *a);
        return true;
    }
    return false;
}

} // namespace

// A socket of the address's family on the wildcard address and the group's
// port, joined to the group (to a source of it when one is given).
int32_t RtmfpSession::openMulticast(const MulticastAddressSpec& spec) {
    SocketAddress group, source, any;
    // The source must have the same length as the group address, so that both are of one family.
    // Its port plays no part in the join and is given as 0.
    if (!multicastAddress(spec.address, spec.port, group) ||
        (!spec.source.empty() && (spec.source.size() != spec.address.size() ||
                                  !multicastAddress(spec.source, 0, source))))
        return -1;
    auto m = std::make_unique<MulticastSocket>();
    int family = spec.address.size() == 4 ? AF_INET : AF_INET6;
    // Zero bytes of the group's length make the wildcard address of the same family, here with the
    // group's port.
    Bytes zero(spec.address.size(), 0);
    multicastAddress(zero, spec.port, any);
    // Address reuse has to be set before bind to have an effect; it lets other sockets on this
    // host listen on the same group port.
    bool joined = m->socket.open(family) && m->socket.setReuse(true) && m->socket.bind(any);
    in_addr on{};
    if (joined && family == AF_INET && multicastInterface(on)) {
        // The test's interface (loopback): joined there.
        ip_mreq r{};
        std::memcpy(&r.imr_multiaddr, spec.address.data(), 4);
        r.imr_interface = on;
        joined = setsockopt(m->socket.descriptor(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &r, sizeof r) == 0;
    } else if (joined) {
        // With a source given, the join to that source is tried first. Where it fails, the socket
        // joins the whole group instead, so datagrams from other senders may arrive too.
        joined = (!spec.source.empty() && m->socket.joinSourceGroup(true, group, source)) ||
                 m->socket.setGroupMembership(true, group);
    }
    if (!joined) {
        m->socket.close();
        return -1;
    }
    int32_t id = nextMulticastId_++;
    // Registered only after the join worked, so a failure has nothing more to undo. The wait set
    // keeps a pointer to the node, which stays valid because moving the unique_ptr into the map
    // does not move the socket object.
    m->node.setSocket(&m->socket);
    waitSet_.add(&m->node);
    multicastSockets_[id] = std::move(m);
    return id;
}

// The node leaves the wait set before the erase frees it. An unknown ID, or one closed before,
// does nothing.
void RtmfpSession::closeMulticast(int32_t id) {
    auto it = multicastSockets_.find(id);
    if (it == multicastSockets_.end())
        return;
    waitSet_.remove(&it->second->node);
    it->second->socket.close();
    multicastSockets_.erase(it);
}

// Group datagrams leave from the session's own socket, so members answer
// and link to the address they come from.
void RtmfpSession::sendMulticast(const uint8_t* bytes, size_t length, const MulticastAddressSpec& to) {
    SocketAddress a;
    if (!multicastAddress(to.address, to.port, a))
        return;
    if (to.address.size() == 4 && ipv4_.isOpen()) {
        // Set on the shared IPv4 socket before each multicast send when the environment names an
        // interface. If the socket of the group's family is not open, the datagram is dropped.
        in_addr on{};
        if (multicastInterface(on))
            setsockopt(ipv4_.descriptor(), IPPROTO_IP, IP_MULTICAST_IF, &on, sizeof on);
        ipv4_.sendTo(bytes, length, a);
    }
    else if (to.address.size() == 16 && ipv6_.isOpen())
        ipv6_.sendTo(bytes, length, a);
}

// Reads up to 64 datagrams a turn and stops at the first read that brings nothing. A source
// address that cannot be used costs only its own datagram, as the loop goes on to the next.
void RtmfpSession::receive(UdpSocket* socket, int32_t interfaceId) {
    uint8_t buffer[5000];
    // Everything waiting, so a burst does not wait for later turns.
    for (int n = 0; n < 64; ++n) {
        SocketAddress from;
        int64_t length = socket->receiveFrom(buffer, sizeof buffer, from);
        if (length <= 0)
            return;
        EndpointAddress source;
        if (!source.setFromSockaddr(from.raw()))
            continue;
        instance_->receiveDatagram(buffer, size_t(length), source, interfaceId);
    }
}

// The instance's way out. The address family and the interface ID must both fit an open socket,
// otherwise the datagram is dropped without a report, as UDP itself may lose one. On the relay's
// interface the TURN client carries it.
void RtmfpSession::sendDatagram(const uint8_t* bytes, size_t length, const EndpointAddress& to, int32_t interfaceId) {
    SocketAddress a;
    a.setFromSockaddr(to.sockaddrData(), int32_t(to.sockaddrLength()));
    if (to.family() == AF_INET && interfaceId == ipv4Interface_ && ipv4_.isOpen())
        ipv4_.sendTo(bytes, length, a);
    else if (to.family() == AF_INET6 && interfaceId == ipv6Interface_ && ipv6_.isOpen())
        ipv6_.sendTo(bytes, length, a);
    else if (interfaceId >= 0 && interfaceId == relayInterface_ && turn_ && relaySocket_.isOpen())
        turn_->send(bytes, length, to); // dropped until the relay is allocated
}

// The library's way to have work run on the network thread: the code and item are handed back to
// the instance by runWork in a later turn. False means the loop has ended and nothing was queued.
bool RtmfpSession::post(int32_t code, rtmfp::RefObject* item) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_)
            return false;
        jobs_.push_back([this, code, item] {
            if (instance_)
                instance_->runWork(code, item);
        });
    }
    jobPipe_.signal();
    return true;
}

// Queues a job and returns without waiting. Since the caller may be gone when it runs, the jobs
// given here capture copies, not references to locals. Once the loop has ended the job is dropped.
void RtmfpSession::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_)
            return;
        jobs_.push_back(std::move(job));
    }
    jobPipe_.signal();
}

// Runs a job on the network thread and waits for it, so the job may write to the caller's locals
// by reference. It must not be called on the network thread, which would wait for itself, nor with
// mutex_ held. False means the job was not queued because the loop had ended.
bool RtmfpSession::syncCall(const std::function<void()>& job) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_)
            return false;
        jobs_.push_back([job, done] {
            job();
            done->set_value();
        });
    }
    jobPipe_.signal();
    // A job queued when the loop ends is dropped with its promise.
    try {
        finished.get();
    } catch (const std::future_error&) {
        return false;
    }
    return true;
}

// Records pile up here until poll takes them. It locks mutex_, so it must not be called with that
// lock held; the same goes for notice and fail.
void RtmfpSession::deliver(RtmpMessageRecord&& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(std::move(record));
}

// Notices travel in the same queue as media messages, so the reader sees them in order with what
// arrived before and after. The first payload byte is the kind: a lost stream 7 gives the payload
// "C" on stream ID 7.
void RtmfpSession::notice(int32_t streamId, char kind, const std::string& text) {
    RtmpMessageRecord r;
    r.type = kPeerNotice;
    r.streamId = uint32_t(streamId);
    r.payload = std::string(1, kind) + text;
    deliver(std::move(r));
}

// The first reason wins; later calls change nothing. This only marks the connection closed: the
// network thread keeps running until a stop.
void RtmfpSession::fail(const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == RtmpService::kClosed)
        return;
    state_ = RtmpService::kClosed;
    reason_ = reason;
}

// Appends to the caller's lists and empties its own, while the state and reason stay and come back
// on every call. One lock covers it all, so the last messages before a close arrive no later than
// the closed state.
int RtmfpSession::poll(std::vector<RtmpMessageRecord>& received, std::vector<std::string>& statusCodes,
                       std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& r : received_)
        received.push_back(std::move(r));
    received_.clear();
    for (auto& c : statusCodes_)
        statusCodes.push_back(std::move(c));
    statusCodes_.clear();
    reason = reason_;
    return state_;
}

// Copies the message into a job and returns, so it tells nothing about whether the message could
// be sent. Calls made from one thread keep their order.
void RtmfpSession::send(const RtmpMessageRecord& message) {
    post([this, message] { sendOnNetworkThread(message); });
}

// Asks whether the stream's flow for this kind can take more. No stream or no flow yet counts as
// writable, because the first message is what opens the flow. An existing flow must be open, in an
// open session, and hold less than 131072 bytes: 131071 queued is still writable, 131072 is not.
bool RtmfpSession::streamWritable(int32_t streamId, int kind) {
    if (kind < 0 || kind > 3)
        return true;
    bool writable = true;
    syncCall([&] {
        auto it = streams_.find(streamId);
        if (it == streams_.end() || !it->second.flows[kind])
            return;
        RtmfpSendFlow* flow = it->second.flows[kind].get();
        constexpr size_t kStreamFlowLimit = 131072;
        writable = flow->isOpen() && flow->session().state() == PeerSession::kOpen &&
                   flow->queuedBytes() < kStreamFlowLimit;
    });
    return writable;
}

// Answers by number: 0 the own peer ID, 1 the far one, 2 and 3 the near and far nonce as hex, 4
// the own addresses, 5 the stream's flow figures. What is not known, or not open yet, gives an
// empty string.
std::string RtmfpSession::text(int what, int32_t streamId) {
    if (what == 0 && streamId == 0)
        return crypto_->peerIdText();
    // Answered outside the job below, since peerInfoAddresses makes a syncCall itself and would
    // wait for its own thread if it were called from one.
    if (what == 4)
        return peerInfoAddresses();
    std::string out;
    syncCall([&] {
        if (what == 5) {
            auto it = streams_.find(streamId);
            if (it != streams_.end())
                out = flowFigures(it->second);
            return;
        }
        PeerSession* s = nullptr;
        if (streamId == 0) {
            s = server_.get();
        } else {
            auto it = streams_.find(streamId);
            if (it == streams_.end())
                return;
            if (what == 0) {
                out = crypto_->peerIdText();
                return;
            }
            // A stream that we opened to a peer knows the far ID from the start, so it can answer
            // before the session is open. A stream the far side opened goes by the identity of the
            // session that carries it.
            if (it->second.peer && what == 1 && !it->second.farPeerId.empty() && !it->second.lastIncoming) {
                out = hex(it->second.farPeerId.data(), it->second.farPeerId.size());
                return;
            }
            s = sessionOf(&it->second);
        }
        if (!s || s->state() != PeerSession::kOpen)
            return;
        if (what == 1) {
            const Bytes& id = s->farIdentity().peerIdBytes();
            out = s->farIdentity().hasPeerId() ? hex(id.data(), id.size()) : std::string();
        } else if (what == 2 || what == 3) {
            uint8_t nonce[32];
            size_t n = what == 2 ? crypto_->copyNearNonce(nonce, sizeof nonce, s->sessionCrypto())
                                 : crypto_->copyFarNonce(nonce, sizeof nonce, s->sessionCrypto());
            if (n > 0 && n <= sizeof nonce)
                out = hex(nonce, n);
        }
    });
    return out;
}

// The round trip of the first of the stream's send flows (its session's; a
// stream that only receives, its incoming flow's), and the loss rates of
// its sound and picture flows: those it sends on, else those the last
// sound and pictures came by. Only peer streams have peer flows.
std::string RtmfpSession::flowFigures(const Stream& s) const {
    // Three lines: round trip, sound loss, picture loss. Loss is one minus the share delivered, so
    // a ratio of 0.75 gives 0.25, and a round trip not measured yet gives 0. The 17 digits let the
    // reader get back exactly the same doubles.
    if (!s.peer)
        return std::string();
    const PeerSession* carrier = nullptr;
    for (const auto& f : s.flows)
        if (f) {
            carrier = &f->session();
            break;
        }
    if (!carrier && s.lastIncoming)
        carrier = &s.lastIncoming->session();
    const double srtt = carrier && carrier->rttMeasured() ? carrier->srtt() : 0;
    const double audio = s.flows[0] ? 1 - s.flows[0]->smoothedDeliveryRatio() : s.audioLoss;
    const double video = s.flows[1] ? 1 - s.flows[1]->smoothedDeliveryRatio() : s.videoLoss;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.17g\n%.17g\n%.17g", srtt, audio, video);
    return buf;
}

// Index 0 of ports is IPv4 and 1 is IPv6; a port of 0 leaves that family out. It uses its
// arguments and no member of the session, so peerInfoAddresses can call it off the network thread.
std::vector<Ref<EndpointAddress>> RtmfpSession::reachableAddresses(const uint16_t ports[2],
                                                                   const EndpointAddress* relayed) {
    std::vector<Ref<EndpointAddress>> out;
    for (int i = 0; i < 2; ++i) {
        std::vector<LocalInterfaceAddress> found;
        if (!ports[i] || !localInterfaceAddresses(i == 0 ? kFamilyIPv4 : kFamilyIPv6, ports[i], found))
            continue;
        // These point into found, which must stay unchanged until the list has been made from
        // them.
        std::vector<const void*> raw;
        for (const LocalInterfaceAddress& a : found)
            raw.push_back(&a.socketAddress);
        Ref<HandleList> list = EndpointAddress::listFromSockaddrs(raw.data(), raw.size());
        for (int32_t h = list ? list->next(0) : 0; h > 0; h = list->next(h)) {
            auto e = Ref<EndpointAddress>::share(static_cast<EndpointAddress*>(list->valueAt(h)));
            const uint8_t* b = e->addressBytes();
            // Loopback and link-local addresses reach no peer.
            if (e->family() == AF_INET && ((b[0] == 127 && b[1] == 0 && b[2] == 0 && b[3] == 1) ||
                                           (b[0] == 169 && b[1] == 254)))
                continue;
            if (e->family() == AF_INET6) {
                static const uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
                // The mask keeps the top two bits of the second byte, which covers all of
                // fe80::/10: fe80 and febf are left out, fec0 is kept.
                if (std::memcmp(b, loopback, 16) == 0 || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80))
                    continue;
            }
            out.push_back(e);
        }
    }
    if (relayed) {
        // The caller passes the address of a local variable, so the list gets a copy of its own.
        auto e = makeRef<EndpointAddress>();
        e->copyFrom(relayed);
        out.push_back(e);
    }
    return out;
}

// For code already on the network thread: it reads the sockets and the relay directly. Other
// threads use peerInfoAddresses.
std::vector<Ref<EndpointAddress>> RtmfpSession::ownAddresses() {
    uint16_t ports[2] = {uint16_t(ipv4_.isOpen() ? ipv4_.localPort() : 0),
                         uint16_t(ipv6_.isOpen() ? ipv6_.localPort() : 0)};
    EndpointAddress relayed;
    bool hasRelayed = turn_ && turn_->relayedAddress(relayed);
    return reachableAddresses(ports, hasRelayed ? &relayed : nullptr);
}

// Fetches the ports and the relayed address in one job and lists the interfaces afterwards on the
// caller's thread, so that the listing does not hold up the network. One address a line, empty
// once the loop has ended.
std::string RtmfpSession::peerInfoAddresses() {
    uint16_t ports[2] = {0, 0};
    EndpointAddress relayed;
    bool hasRelayed = false;
    if (!syncCall([&] {
            ports[0] = ipv4_.isOpen() ? ipv4_.localPort() : 0;
            ports[1] = ipv6_.isOpen() ? ipv6_.localPort() : 0;
            hasRelayed = turn_ && turn_->relayedAddress(relayed);
        }))
        return std::string();
    std::string out;
    for (const auto& e : reachableAddresses(ports, hasRelayed ? &relayed : nullptr)) {
        if (!out.empty())
            out += '\n';
        out += e->toText();
    }
    return out;
}

// Two kinds of stream come from here. Text that starts with "G:" joins a group and waits for the
// result; any other text is taken as a peer ID, and the ID of the new stream is returned before
// the network thread has made it. 0 means failure.
int32_t RtmfpSession::openPeerStream(const std::string& farId) {
    if (farId.size() >= 2 && (farId[0] == 'G' || farId[0] == 'g') && farId[1] == ':') {
        int32_t id = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!running_)
                return 0;
            // Taken under the lock because onNewFlow draws IDs from the same counter on the
            // network thread. An ID whose join fails is simply not used again.
            id = nextPeerStreamId_++;
        }
        bool joined = false;
        syncCall([&] {
            int32_t handle = groups_ ? groups_->join(farId) : 0;
            if (!handle)
                return;
            Stream& s = streams_[id];
            s.id = id;
            s.groupHandle = handle;
            // Lets groupEvent find the stream from the group handle, so that events of this group
            // become messages on the stream.
            groupStreams_[handle] = id;
            joined = true;
        });
        return joined ? id : 0;
    }
    // A peer ID is 32 bytes; a stream made with any other text reaches no
    // peer, and what it sends is dropped.
    PeerIdentity far;
    Bytes peerId;
    if (farId.size() == 64 && far.setFromPeerIdText(farId))
        peerId = far.peerIdBytes();
    int32_t id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_)
            return 0;
        id = nextPeerStreamId_++;
    }
    // Queued before the ID is returned, so the stream's record exists by the time any later send
    // or close for it runs.
    post([this, id, peerId] {
        Stream& s = streams_[id];
        s.id = id;
        s.peer = true;
        s.farPeerId = peerId;
        // The far peer's session starts now, through the server; the
        // stream uses it until it closes.
        if (peerId.empty())
            return;
        // A session that already leads to this peer is shared. Otherwise one is opened with the
        // server's address as the only candidate, which needs the server's session to be open.
        // Without a session the stream's messages wait in its queue.
        PeerSession* session = instance_->findSession(epdOfPeer(peerId));
        if (!session && server_ && server_->state() == PeerSession::kOpen) {
            const EndpointAddress* via = &server_->farAddress();
            session = instance_->openSession(epdOfPeer(peerId), {via});
        }
        s.farSession.reset(session);
    });
    return id;
}

// The player's answer to a notice 'N'. Accepting changes the flow from the held mode it was given
// in onNewFlow to normal delivery; refusing rejects it and forgets the stream.
void RtmfpSession::bindPeer(int32_t streamId, bool accept) {
    post([this, streamId, accept] {
        auto it = pendingPeers_.find(streamId);
        if (it == pendingPeers_.end())
            return;
        Ref<RtmfpRecvFlow> flow = it->second;
        // Taken out first, so a second answer for the same stream finds nothing and does no harm.
        // The local reference keeps the flow alive meanwhile.
        pendingPeers_.erase(it);
        auto s = streams_.find(streamId);
        if (!accept || !flow->isOpen()) {
            if (flow->isOpen())
                flow->reject();
            // With the owner gone, the later report that this flow closed finds no stream, and no
            // notice 'C' is given for a stream the player refused itself.
            recvOwner_.erase(flow.get());
            if (s != streams_.end())
                streams_.erase(s);
            return;
        }
        if (s == streams_.end())
            return;
        const FlowMetadata* m = flow->metadata();
        flow->setDeliveryMode(m && m->flag() == 1 ? 1 : 0);
    });
}

// Bit 1 is sound, 2 pictures, 4 data; a set bit asks for full delivery. The value 5 sends sound
// and data in full and lets pictures be lost.
void RtmfpSession::setReliability(int32_t streamId, int bits) {
    post([this, streamId, bits] {
        auto it = streams_.find(streamId);
        if (it == streams_.end()) {
            // A server's stream may be set before its first message, so its record is made here. A
            // peer stream's ID without a record belongs to a stream that is gone, and making one
            // would bring it back.
            if (streamId <= 0 || streamId >= kFirstPeerStreamId)
                return;
            it = streams_.emplace(streamId, Stream()).first; // a server's stream
            it->second.id = streamId;
        }
        it->second.audioReliable = bits & 1;
        it->second.videoReliable = bits & 2;
        it->second.dataReliable = bits & 4;
    });
}

void RtmfpSession::refreshAddresses() {
    post([this] { instance_->pingOpenSessions(); });
}

void RtmfpSession::networkChanged() {
    post([this] {
        if (!stopping_)
            onNetworkChange();
    });
}

// Ends what the stream publishes or plays but keeps its place in the group, so it can publish or
// play again under another name.
void RtmfpSession::leaveGroupStream(Stream& s) {
    if (s.groupStream)
        groups_->closeStream(s.groupStream);
    s.groupStream = 0;
    s.groupPublisher = false;
}

void RtmfpSession::closeStream(int32_t streamId) {
    post([this, streamId] {
        auto it = streams_.find(streamId);
        if (it == streams_.end())
            return;
        Stream& s = it->second;
        // The stream's publication ends before its group does, and the entries that name the
        // handle go last.
        if (s.groupHandle) {
            leaveGroupStream(s);
            groups_->close(s.groupHandle);
            groupStreams_.erase(s.groupHandle);
            streams_.erase(it);
            return;
        }
        s.closed = true;
        s.waiting.clear();
        for (auto& f : s.flows)
            if (f) {
                // The owner entry goes before the flow is closed, so that a report which the
                // closing brings finds no stream. The incoming flows below are treated the same
                // way. No notice 'C' follows, as the player closed the stream itself.
                sendOwner_.erase(f.get());
                f->close();
                f = Ref<RtmfpSendFlow>();
            }
        for (auto& f : s.incoming) {
            recvOwner_.erase(f.get());
            if (f->isOpen())
                f->reject();
        }
        s.incoming.clear();
        s.lastIncoming = nullptr;
        pendingPeers_.erase(streamId);
        // Last, because s is a reference into this entry.
        streams_.erase(it);
    });
}

// Chooses the session a stream lives in: the one whose flow it answers, else that of its newest
// incoming flow, else the one to its far peer, else the server's. The result can be null.
PeerSession* RtmfpSession::sessionOf(const Stream* stream) const {
    if (stream->lastIncoming)
        return &stream->lastIncoming->session();
    if (!stream->incoming.empty())
        return &stream->incoming.back()->session();
    if (stream->peer)
        return stream->farPeerId.empty() ? nullptr : instance_->findSession(epdOfPeer(stream->farPeerId));
    return server_.get();
}

// --- sending ---------------------------------------------------------------------

void RtmfpSession::sendOnNetworkThread(RtmpMessageRecord message) {
    if (stopping_)
        return;
    // Stream 0, and server streams without a record yet, go by way of the connection. writeMessage
    // makes the record when the first such message is written, and later messages then take the
    // stream's own queue.
    if (message.streamId == 0 || !streams_.count(int32_t(message.streamId))) {
        if (message.streamId >= uint32_t(kFirstPeerStreamId))
            return; // a peer stream already closed
        if (serverless_)
            return;
        // A message joins the queue whenever one is waiting already, even if the flow is open,
        // since going past it would change the order.
        if (!serverFlow_ || !serverWaiting_.empty()) {
            serverWaiting_.push_back(std::move(message));
            flushWaiting();
            return;
        }
        Stream* none = nullptr;
        writeMessage(none, message);
        return;
    }
    Stream& s = streams_[int32_t(message.streamId)];
    if (s.groupHandle) {
        // Into the group: the type, the timestamp and the payload, as on a
        // flow; nothing goes while the stream publishes nothing.
        if (!s.groupStream || !s.groupPublisher || s.closed)
            return;
        // One type byte, then the timestamp with its high byte first: 1000 goes out as 00 00 03
        // E8. groupEvent takes the same layout apart on the receiving side.
        Bytes bytes;
        bytes.reserve(5 + message.payload.size());
        bytes.push_back(message.type);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(message.timestamp >> shift));
        bytes.insert(bytes.end(), message.payload.begin(), message.payload.end());
        groups_->writeStreamMessage(s.groupStream, bytes);
        return;
    }
    // A peer stream with neither a far ID nor an incoming flow can never get a session, so
    // queueing for it would only pile up memory.
    if (s.closed || (s.peer && s.farPeerId.empty() && s.incoming.empty()))
        return;
    // Every message goes through the queue, even when it can leave at once, so that none overtakes
    // an earlier one that is still held back.
    s.waiting.push_back(std::move(message));
    flushWaiting();
}

// Returns the open flow for this kind or opens one. Null means that no open session can carry it
// yet; the callers then leave the message in its queue, and flushWaiting tries again when a
// session opens.
RtmfpSendFlow* RtmfpSession::flowFor(Stream* stream, int kind) {
    // Stream 0 is the connection's own: its messages go on the server flow
    // (writeMessage makes a server stream's record before it asks).
    if (!stream)
        return serverFlow_.get();
    if (stream->flows[kind] && stream->flows[kind]->isOpen())
        return stream->flows[kind].get();
    RtmfpSendFlow* flow = nullptr;
    // Sound gets 6, data 5, pictures 4 and the remaining kind 3. The connection's own flow is
    // opened with 7.
    uint32_t priority = kind == 0 ? 6 : kind == 1 ? 4 : kind == 2 ? 5 : 3;
    Bytes sig = signature(uint32_t(stream->id));
    if (stream->lastIncoming) {
        // In the session that carries the flow we answer.
        PeerSession* session = &stream->lastIncoming->session();
        // Opened as an answer to the incoming flow, which lets the far end tie it to the flow it
        // opened itself.
        if (session->state() == PeerSession::kOpen)
            flow = session->openFlow(sig, priority, stream->lastIncoming);
    } else if (!stream->peer) {
        if (server_ && server_->state() == PeerSession::kOpen)
            flow = server_->openFlow(sig, priority, serverControlFlow_.get());
    } else {
        PeerSession* session = instance_->findSession(epdOfPeer(stream->farPeerId));
        if (session && session->state() == PeerSession::kOpen)
            flow = session->openFlow(sig, priority);
    }
    if (!flow)
        return nullptr;
    // The flow has to be in the stream's table before the barrier is sent, since sendFlowSync goes
    // through that table. The new flow thus begins with the barrier, unless it is the stream's
    // only open one.
    stream->flows[kind] = Ref<RtmfpSendFlow>::share(flow);
    sendOwner_[flow] = stream->id;
    sendFlowSync(*stream);
    return flow;
}

// Sends the same barrier on all open flows of a stream. It carries an ID and the number of flows
// that bring it, so the receiver knows when it is complete.
void RtmfpSession::sendFlowSync(Stream& stream) {
    // Only flows that can still carry it: a barrier that one flow never
    // brings would hold the others at the far end for good.
    std::vector<RtmfpSendFlow*> open;
    for (auto& f : stream.flows)
        if (f && f->isOpen())
            open.push_back(f.get());
    if (open.size() < 2)
        return;
    // Five bytes of type and timestamp, two that mark the message, then the ID and the count in
    // network order. Barrier 3 over two flows ends in 00 00 00 03 00 00 00 02. onMessage reads
    // exactly this layout.
    uint32_t id = ++nextSyncId_;
    uint8_t m[15] = {4, 0, 0, 0, 0, 0x00, 0x22};
    for (int i = 0; i < 4; i++) {
        m[7 + i] = uint8_t(id >> (24 - 8 * i));
        m[11 + i] = uint8_t(uint32_t(open.size()) >> (24 - 8 * i));
    }
    for (RtmfpSendFlow* f : open)
        f->write(m, sizeof m, nullptr);
}

// Puts one message on its flow and returns false when it could not, in which case flushWaiting
// keeps it at the head of its queue. The media kind decides the flow, and the first payload byte
// decides whether the message may be lost.
bool RtmfpSession::writeMessage(Stream* stream, const RtmpMessageRecord& message) {
    int kind = FlvMessage::mediaKindOf(message.type);
    if (!stream && message.streamId != 0) {
        stream = &streams_[int32_t(message.streamId)];
        stream->id = int32_t(message.streamId);
    }
    if (stream) {
        // Where a stream turns from data to sound and pictures or back, its
        // flows meet at a barrier first, so that the far end keeps their order.
        // A message that opens its kind's flow needs no barrier of its own:
        // the one the new flow brings (flowFor) serves.
        int kindClass = kind == 2 ? 1 : 2;
        if (kindClass != stream->lastKindClass) {
            stream->lastKindClass = kindClass;
            if (stream->flows[kind] && stream->flows[kind]->isOpen())
                sendFlowSync(*stream);
        }
    }
    RtmfpSendFlow* flow = flowFor(stream, kind);
    if (!flow)
        return false;
    // Partly reliable kinds leave within their lifetime and are never sent
    // again: speech and other audio codecs that tolerate loss, unless the
    // stream asks for audio in full; Sorenson and H.264 video, and data, when
    // the stream lets them go.
    uint8_t first = message.payload.empty() ? 0 : uint8_t(message.payload[0]);
    bool partial = false;
    if (kind == 0) {
        // The codec is the high half of the first byte. B2 gives 11, which may be lost; AF gives
        // 10, which is sent in full. Sound without a stream record counts as allowed to be lost.
        int codec = first >> 4;
        partial = (codec >= 4 && codec <= 8) || codec == 11 ? !stream || !stream->audioReliable : false;
    } else if (kind == 1) {
        // Pictures keep their codec in the low half: 17 and 27 both give 7. They are sent in full
        // unless the stream exists and has given up full delivery.
        int codec = first & 15;
        partial = (codec == 7 || codec == 2) && stream && !stream->videoReliable;
    } else {
        partial = stream && !stream->dataReliable;
    }
    MessageOptions limits;
    if (partial) {
        // The lifetime follows the session's retransmission timeout but is at least a second: 300
        // ms gives 1000, 2500 stays 2500.
        uint32_t erto = flow->session().erto();
        limits.startWithin = int32_t(erto > 1000 ? erto : 1000);
        limits.finishWithin = -1;
    }
    std::string bytes;
    bytes.reserve(5 + message.payload.size());
    bytes += char(message.type);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((message.timestamp >> shift) & 0xFF);
    bytes += message.payload;
    return flow->write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), partial ? &limits : nullptr);
}

// Writes what can be written now, in order. A queue stops at its first refused message, but the
// other streams still get their turn, so one stream without a session does not hold up the rest.
void RtmfpSession::flushWaiting() {
    while (serverFlow_ && !serverWaiting_.empty()) {
        Stream* none = nullptr;
        if (!writeMessage(none, serverWaiting_.front()))
            break;
        serverWaiting_.pop_front();
    }
    for (auto& [id, s] : streams_) {
        while (!s.closed && !s.waiting.empty()) {
            if (!writeMessage(&s, s.waiting.front()))
                break;
            s.waiting.pop_front();
        }
    }
}

// --- the library's reports ------------------------------------------------------------

void RtmfpSession::onSessionOpened(PeerSession* session) {
    // The server's session has opened: the connection's flow is made, and only with it does the
    // connection count as open. Sessions to peers skip this part and just let the waiting messages
    // go.
    if (session == server_.get()) {
        serverFlow_ = Ref<RtmfpSendFlow>::share(session->openFlow(signature(0), 7));
        if (serverFlow_) {
            connected_ = true;
            sendOwner_[serverFlow_.get()] = 0;
            session->setKeepaliveInterval(serverKeepaliveMs_);
            session->setRetransmitGiveUp(120000);
            std::lock_guard<std::mutex> lock(mutex_);
            // Only a connection still waiting becomes open; one that fail has closed in the
            // meantime stays closed.
            if (state_ == RtmpService::kConnecting)
                state_ = RtmpService::kOpen;
        }
    }
    flushWaiting();
    if (groups_)
        groups_->onSessionOpened(session);
}

void RtmfpSession::onSessionClosed(PeerSession* session) {
    if (groups_)
        groups_->onSessionClosed(session);
    if (session == server_.get()) {
        serverFlow_ = Ref<RtmfpSendFlow>();
        serverControlFlow_ = Ref<RtmfpRecvFlow>();
        // A session that was open or already had its keys counts as closed by the server; one that
        // never got so far counts as unanswered.
        fail(session->state() == PeerSession::kOpen || session->keyed() ? "the server closed the session"
                                                                         : "the server did not answer");
        return;
    }
    // The streams carried by this session are lost; those in other sessions go on.
    for (auto& [id, s] : streams_)
        if (!s.closed && sessionOf(&s) == session)
            streamLost(&s);
}

void RtmfpSession::streamLost(Stream* s) {
    // The end of a stream can be reported by its session as well as by its flows, and the player
    // is to hear of it once. The record stays, marked closed, until closeStream removes it.
    if (s->noticed)
        return;
    s->noticed = true;
    s->closed = true;
    s->waiting.clear();
    notice(s->id, 'C', std::string());
}

// Null both for a flow without an owner and for one of the connection's own (owner 0), so
// onMessage looks at the owner before it asks.
RtmfpSession::Stream* RtmfpSession::streamOf(const RtmfpRecvFlow* flow) {
    auto it = recvOwner_.find(flow);
    if (it == recvOwner_.end() || it->second == 0)
        return nullptr;
    auto s = streams_.find(it->second);
    return s == streams_.end() ? nullptr : &s->second;
}

void RtmfpSession::onNewFlow(RtmfpRecvFlow* flow) {
    // The groups go before the instance, which may still report.
    if (stopping_ || !groups_ || groups_->onNewFlow(flow))
        return;
    // Only flows whose metadata names a stream are taken. Returning without accept, here and
    // below, leaves the flow refused.
    const FlowMetadata* m = flow->metadata();
    uint32_t streamId = 0;
    if (!m || m->type() != FlowMetadata::kStream || !m->streamId(streamId) || stopping_)
        return; // refused
    int mode = m->flag() == 1 ? 1 : 0;
    PeerSession* session = &flow->session();
    // The far end answers one of our flows, so the new flow belongs to whatever owns that one: the
    // connection for owner 0, else the stream.
    if (RtmfpSendFlow* answered = flow->returnFlow()) {
        auto owner = sendOwner_.find(answered);
        if (owner == sendOwner_.end())
            return;
        if (owner->second == 0) {
            if (answered != serverFlow_.get())
                return;
            // The first incoming flow for stream 0 is kept as the one that flowFor names when it
            // opens the flows of the server's streams.
            if (!serverControlFlow_ && streamId == 0)
                serverControlFlow_ = Ref<RtmfpRecvFlow>::share(flow);
        } else {
            auto s = streams_.find(owner->second);
            if (s == streams_.end() || s->second.closed)
                return;
            // lastIncoming stays unset here: it is for streams the far side opened. This stream
            // goes on opening its flows by its own peer or server.
            s->second.incoming.push_back(Ref<RtmfpRecvFlow>::share(flow));
        }
        recvOwner_[flow] = owner->second;
        flow->accept(kReceiveWindow, mode);
        return;
    }
    if (session == server_.get()) {
        // The server opens a flow of its own: its messages go by their stream id.
        recvOwner_[flow] = 0;
        if (!serverControlFlow_ && streamId == 0)
            serverControlFlow_ = Ref<RtmfpRecvFlow>::share(flow);
        flow->accept(kReceiveWindow, mode);
        return;
    }
    // A far peer opens a stream to us: held until the player's thread makes
    // a stream for it or refuses it.
    int32_t id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextPeerStreamId_++;
    }
    // Accepted in mode 2, which bindPeer later replaces when the player takes the stream. If
    // accepting fails nothing has been recorded, and just the ID is used up.
    if (!flow->accept(kReceiveWindow, 2))
        return;
    Stream& s = streams_[id];
    s.id = id;
    s.peer = true;
    s.incoming.push_back(Ref<RtmfpRecvFlow>::share(flow));
    s.lastIncoming = flow;
    if (session->farIdentity().hasPeerId())
        s.farPeerId = session->farIdentity().peerIdBytes();
    recvOwner_[flow] = id;
    pendingPeers_[id] = Ref<RtmfpRecvFlow>::share(flow);
    // The notice carries the far peer's ID as hex, from which the player decides. bindPeer brings
    // the answer back under the same stream ID.
    notice(id, 'N', hex(s.farPeerId.data(), s.farPeerId.size()));
}

void RtmfpSession::onMessage(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length) {
    if (!groups_ || groups_->onMessage(flow, bytes, length))
        return;
    // The groups had first look above. What remains needs a known owner and at least the five
    // bytes of type and timestamp; a message of exactly five has an empty payload.
    auto owner = recvOwner_.find(flow);
    if (owner == recvOwner_.end() || length < 5)
        return;
    const FlowMetadata* m = flow->metadata();
    uint32_t flowStreamId = 0;
    if (!m || !m->streamId(flowStreamId))
        return;
    // An owner other than 0 whose stream is gone means the stream was closed, and its late
    // messages are dropped.
    Stream* stream = owner->second ? streamOf(flow) : nullptr;
    if (owner->second && !stream)
        return;
    RtmpMessageRecord r;
    r.type = bytes[0];
    r.timestamp = be32(bytes + 1);
    // On the connection's own flows no stream is known, so the ID comes from the flow's metadata.
    r.streamId = stream ? uint32_t(stream->id) : flowStreamId;
    r.payload.assign(reinterpret_cast<const char*>(bytes + 5), length - 5);
    const uint8_t* p = bytes + 5;
    size_t n = length - 5;
    if (r.type == 4 && n > 1 && p[0] == 0x00) {
        if (p[1] == 0x29) {
            if (!stream && n >= 10) {
                // The message holds two 32-bit times after its two leading bytes, hence the ten
                // bytes asked for. The first is for the server's session, the second for the
                // instance as a whole; 1000 would become 5000 in both. It is used here and not
                // passed to the player.
                serverKeepaliveMs_ = clampKeepalive(be32(p + 2));
                flow->session().setKeepaliveInterval(serverKeepaliveMs_);
                instance_->setKeepaliveInterval(clampKeepalive(be32(p + 6)));
            }
            return;
        }
        if (p[1] == 0x22) {
            if (!stream && n >= 10) {
                // A flow of the connection's own that names a stream.
                auto named = streams_.find(int32_t(flowStreamId & 0xFFFFFF));
                if (named != streams_.end() && flowStreamId != 0)
                    stream = &named->second;
            }
            if (n >= 10 && stream) {
                if (!stream->sync)
                    stream->sync = makeRef<FlowSyncTable>();
                // The flow is held until the number of flows named in the barrier have all brought
                // this ID; sendFlowSync is the sending side. The table is made with the first
                // barrier, as many streams never see one.
                stream->sync->hold(flow, be32(p + 2), 0, int32_t(be32(p + 6)));
            }
            return;
        }
    }
    if (r.streamId == 0 && stream)
        return;
    // Kept on the stream, because flowFigures needs the loss of received sound and pictures (types
    // 8 and 9) for streams that send none themselves.
    if (stream && stream->peer && (r.type == 8 || r.type == 9))
        (r.type == 8 ? stream->audioLoss : stream->videoLoss) = 1 - flow->smoothedDeliveryRatio();
    deliver(std::move(r));
}

// Forgets the owner of a flow that ended; false when it had none.
template <class Flow>
static bool takeOwner(std::map<const Flow*, int32_t>& owners, const Flow* flow, int32_t& id) {
    auto owner = owners.find(flow);
    if (owner == owners.end())
        return false;
    // The ID is copied before the erase ends the entry. An ID of 0 is a real owner, the
    // connection, which is why "no owner" is told by the return value.
    id = owner->second;
    owners.erase(owner);
    return true;
}

void RtmfpSession::onFlowClosed(RtmfpRecvFlow* flow, bool sessionGone) {
    if (groups_ && groups_->onFlowClosed(flow))
        return;
    int32_t id;
    if (!takeOwner(recvOwner_, static_cast<const RtmfpRecvFlow*>(flow), id))
        return;
    if (id == 0) {
        if (flow == serverControlFlow_.get())
            serverControlFlow_ = Ref<RtmfpRecvFlow>();
        return;
    }
    auto it = streams_.find(id);
    if (it == streams_.end())
        return;
    Stream& s = it->second;
    // lastIncoming is a bare pointer, so it is cleared before the references that keep the flow
    // alive are given up.
    if (s.lastIncoming == flow)
        s.lastIncoming = nullptr;
    // Holds the flow until this method ends, since the entries removed below may hold the last
    // other references to it.
    Ref<RtmfpRecvFlow> keep = Ref<RtmfpRecvFlow>::share(flow);
    for (size_t i = 0; i < s.incoming.size(); ++i)
        if (s.incoming[i].get() == flow) {
            s.incoming.erase(s.incoming.begin() + long(i));
            break;
        }
    pendingPeers_.erase(id);
    // While we still send on an open flow, the stream lives on although the far side's flows have
    // ended, unless the whole session is gone.
    bool sending = false;
    for (auto& f : s.flows)
        sending = sending || (f && f->isOpen());
    // A peer stream whose far side left: the player is told.
    if (s.incoming.empty() && (!sending || sessionGone) && s.peer)
        streamLost(&s);
}

void RtmfpSession::onSendFlowFailed(RtmfpSendFlow* flow, uint64_t) {
    if (groups_ && groups_->onSendFlowFailed(flow))
        return;
    int32_t id;
    if (!takeOwner(sendOwner_, static_cast<const RtmfpSendFlow*>(flow), id))
        return;
    if (id == 0) {
        // Without its own flow the connection cannot send, so a refusal of it ends the connection,
        // while a refused stream flow concerns just its stream.
        if (flow == serverFlow_.get()) {
            serverFlow_ = Ref<RtmfpSendFlow>();
            fail("the server refused the connection's flow");
        }
        return;
    }
    auto it = streams_.find(id);
    if (it == streams_.end())
        return;
    Stream& s = it->second;
    // An emptied slot makes flowFor open a new flow for the next message of that kind. The stream
    // is lost only if it has no other flow in either direction.
    for (auto& f : s.flows)
        if (f.get() == flow)
            f = Ref<RtmfpSendFlow>();
    bool any = false;
    for (auto& f : s.flows)
        any = any || bool(f);
    if (!any && s.incoming.empty() && s.peer)
        streamLost(&s);
}

} // namespace coreplayer

namespace coreplayer {

// --- peer groups ------------------------------------------------------------------------

int32_t RtmfpSession::joinGroup(const std::string& specifier) {
    // Waits for the network thread. Unlike openPeerStream it makes no stream, so the group's
    // events reach the player as notices 'G' under the handle. 0 means there is no group.
    int32_t handle = 0;
    syncCall([&] { handle = groups_->join(specifier); });
    return handle;
}

// Gives the session to a group member, reusing one that exists. Otherwise it opens one over the
// given addresses, plus the server's as a way to be introduced. Null when the ID is unusable or no
// address is left to try.
PeerSession* RtmfpSession::sessionToPeer(const Bytes& peerId, const std::vector<Ref<EndpointAddress>>& addresses) {
    Bytes epd = epdOfPeer(peerId);
    if (epd.empty())
        return nullptr;
    if (PeerSession* s = instance_->findSession(epd))
        return s;
    std::vector<const EndpointAddress*> to;
    bool viaServer = false;
    for (const auto& a : addresses) {
        to.push_back(a.get());
        // Notes whether the list already has the server's address, so that it is not added a
        // second time below.
        viaServer = viaServer || (server_ && a->equals(&server_->farAddress()));
    }
    if (server_ && server_->state() == PeerSession::kOpen && !viaServer)
        to.push_back(&server_->farAddress());
    // Every address is tried at once, but a relay's (origin 3), which
    // waits its 5 s.
    return to.empty() ? nullptr : instance_->openSession(epd, to);
}

namespace {

// The length goes first, high byte first, so texts may hold any bytes: "ab" becomes 00 00 00 02 61
// 62 and an empty text four zero bytes.
void putText(std::string& out, const std::string& text) {
    uint32_t n = uint32_t(text.size());
    for (int i = 3; i >= 0; --i)
        out += char(n >> (8 * i));
    out += text;
}

} // namespace

// 'G', the event's kind, then the neighbour text, the peer ID (or `from`)
// and the stream name, each a 32-bit length and its bytes, the index as a big-endian
// double, the request ID (32 bits), the from-local byte, and the data.
void RtmfpSession::groupEvent(int32_t handle, const GroupEvent& e) {
    auto owner = groupStreams_.find(handle);
    if (owner != groupStreams_.end()) {
        // A multicast stream's own handle: only the messages of what it
        // plays reach it, as messages on the stream (at least the type and
        // the timestamp), with a notice 'R' before the first of each stream
        // it is bound to.
        auto s = streams_.find(owner->second);
        // Events of a stream that was bound before the present one may still arrive after a
        // change; the comparison drops them.
        if (s == streams_.end() || e.stream != s->second.groupStream)
            return;
        if (e.kind == GroupEvent::kStreamReset) {
            notice(s->first, 'R', std::string());
            return;
        }
        if (e.kind != GroupEvent::kStreamMessage || e.data.size() < 5)
            return;
        RtmpMessageRecord r;
        r.type = e.data[0];
        r.streamId = uint32_t(s->first);
        r.timestamp = uint32_t(e.data[1]) << 24 | uint32_t(e.data[2]) << 16 | uint32_t(e.data[3]) << 8 | e.data[4];
        r.payload.assign(reinterpret_cast<const char*>(e.data.data()) + 5, e.data.size() - 5);
        deliver(std::move(r));
        return;
    }
    std::string out(1, char(e.kind));
    putText(out, e.neighbor);
    putText(out, e.peerId);
    putText(out, e.name);
    // The bits of the double are copied out and written from the high end, so the reader need not
    // share this machine's byte order. An index of 1 goes out as 3F F0 and six zero bytes.
    double index = double(e.index);
    uint64_t bits;
    std::memcpy(&bits, &index, 8);
    for (int i = 7; i >= 0; --i)
        out += char(bits >> (8 * i));
    for (int i = 3; i >= 0; --i)
        out += char(e.requestId >> (8 * i));
    out += char(e.fromLocal ? 1 : 0);
    out.append(reinterpret_cast<const char*>(e.data.data()), e.data.size());
    notice(handle, 'G', out);
}

// One entry for all group operations, chosen by name; the other arguments mean something different
// for each. The work is done in a single job that the caller waits for. An empty result means
// failure, nothing to report, or an unknown name.
std::string RtmfpSession::groupCall(int32_t group, const std::string& op, const std::string& text,
                                    const std::string& text2, double first, double second, const std::string& bytes) {
    std::string result;
    Bytes data(bytes.begin(), bytes.end());
    // Written as !(v > 0) so that NaN becomes 0 along with negative numbers. Values from 2^64 up
    // are cut to the largest, as converting them directly is undefined.
    auto index = [](double v) -> uint64_t { return !(v > 0) ? 0 : v >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(v); };
    // A request ID comes as a script int (-1 is 0xffffffff); anything else is 0.
    auto requestId = [](double v) -> uint32_t {
        // Goes through a signed 64-bit integer, because converting a negative double straight to
        // unsigned is undefined. NaN fails both comparisons and gives 0.
        return v > -2147483649.0 && v < 4294967296.0 ? uint32_t(int64_t(v)) : 0;
    };
    auto word = [](int r) { return std::string(r == 0 || r == 1 ? "sent" : r == -1 ? "no route" : "error"); };
    // Numbers go to script whole (a member estimate such as 4 / f + 1 has
    // more than six decimals).
    auto number = [](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return std::string(buf);
    };
    syncCall([&] {
        GroupManager& g = *groups_;
        // Tested first, because here group is a stream ID rather than a group handle. A stream
        // that has no group gives an empty result.
        if (op.compare(0, 6, "stream") == 0) {
            // `group` is a multicast stream's id.
            auto s = streams_.find(group);
            if (s != streams_.end() && s->second.groupHandle)
                result = streamCall(s->second, op, text, first, second);
            return;
        }
        if (op == "close") {
            g.close(group);
        } else if (op == "post") {
            result = g.post(group, data) ? "1" : "";
        } else if (op == "sendToNearest") {
            // `first` set: the bounds are given (text2 "lower\nupper").
            if (first != 0) {
                // "00\nff" gives the bounds "00" and "ff". Without a line break the whole text is
                // the lower bound and the upper one is empty.
                size_t cut = text2.find('\n');
                std::string lower = text2.substr(0, cut), upper = cut == std::string::npos ? "" : text2.substr(cut + 1);
                result = word(g.sendToNearest(group, data, text, &lower, &upper));
            } else {
                result = word(g.sendToNearest(group, data, text, nullptr, nullptr));
            }
        } else if (op == "sendToNeighbor") {
            int mode = text == "nextIncreasing" ? 0 : text == "nextDecreasing" ? 1 : text == "allNeighbors" ? 2 : -1;
            result = mode < 0 ? "error" : word(g.sendToNeighbors(group, data, mode));
        } else if (op == "receiveMode") {
            result = g.receiveMode(group) ? "nearest" : "exact";
        } else if (op == "setReceiveMode") {
            if (text == "exact" || text == "nearest")
                g.setReceiveMode(group, text == "nearest" ? 1 : 0);
        } else if (op == "estimatedMemberCount") {
            result = number(g.estimatedMemberCount(group));
        } else if (op == "neighborCount") {
            result = number(g.neighborCount(group));
        } else if (op == "localCoverageFrom" || op == "localCoverageTo") {
            result = g.coverage(group, op == "localCoverageTo");
        } else if (op == "replicationStrategy") {
            int s = g.strategy(group);
            result = s == 0 ? "lowestFirst" : s == 2 ? "rarestFirst" : "error";
        } else if (op == "setReplicationStrategy") {
            if (text == "rarestFirst" || text == "lowestFirst")
                g.setStrategy(group, text == "rarestFirst" ? 2 : 0);
        } else if (op == "have" || op == "want") {
            g.changeObjects(group, op == "have", index(first), index(second), text == "add");
        } else if (op == "writeRequestedObject") {
            g.writeRequestedObject(group, requestId(first), data);
        } else if (op == "denyRequestedObject") {
            g.denyRequestedObject(group, requestId(first));
        } else if (op == "addNeighbor" || op == "addMemberHint") {
            int mode = op == "addMemberHint" ? GroupManager::kMemberHint : GroupManager::kPlainPeer;
            result = g.introducePeer(group, text, mode) ? "1" : "";
        } else if (op == "info") {
            double v[8];
            g.info(group, v);
            for (double d : v)
                result += number(d) + "\n";
        }
    });
    return result;
}

} // namespace coreplayer

namespace coreplayer {

// The operations of a multicast stream: "streamPublish" and "streamPlay"
// (the name; "1" when taken), "streamUnpublish", "streamStop",
// "streamSetParameter" and "streamParameter" (index 0 the push neighbour
// limit, 1 to 4 the window, relay margin, availability period and fetch
// period in seconds, 5 availability to all neighbours) and "streamInfo"
// (the 19 figures of the stream's statistics, one a line; "" without a
// stream).
std::string RtmfpSession::streamCall(Stream& s, const std::string& op, const std::string& text, double first,
                                     double second) {
    // Runs inside groupCall's job, so it may use the groups and the stream directly; a syncCall
    // from here would wait for itself.
    GroupManager& g = *groups_;
    // A stream's name is at most 64 characters.
    std::string name = text.substr(0, 64);
    if (op == "streamPublish" || op == "streamPlay") {
        // A stream publishes or plays one thing at a time, so what it had is given up first, even
        // if the new request then fails.
        leaveGroupStream(s);
        if (op == "streamPublish")
            s.groupStream = name.empty() ? 0 : g.publishStream(s.groupHandle, name, s.groupParameters);
        else
            s.groupStream = g.playStream(s.groupHandle, name);
        // sendOnNetworkThread lets messages into the group only with this set, so a stream that
        // plays sends nothing.
        s.groupPublisher = s.groupStream && op == "streamPublish";
        return s.groupStream ? "1" : "";
    }
    if (op == "streamUnpublish" || op == "streamStop") {
        leaveGroupStream(s);
        return std::string();
    }
    // Starts from the values kept with the stream and, while it is bound, replaces them with those
    // in force. Values set before publishing are thus kept and handed to publishStream.
    StreamParameters p = s.groupParameters;
    bool bound = s.groupStream && g.streamParameters(s.groupStream, p);
    int index = int(first);
    if (op == "streamSetParameter") {
        // Negative values are 0, the rest is cut to 32 bits; durations
        // come in seconds.
        double v = index >= 1 && index <= 4 ? second * 1000 : second;
        uint32_t n = !(v > 0) ? 0 : v >= 4294967295.0 ? 4294967295u : uint32_t(v);
        switch (index) {
        case 0: p.pushNeighbourLimit = n; break;
        case 1: p.windowMs = n; break;
        case 2: p.relayMarginMs = n; break;
        case 3: p.availabilityPeriodMs = n; break;
        case 4: p.fetchPeriodMs = n; break;
        // The comparison of second with itself is false for NaN, which therefore counts as off.
        case 5: p.availabilitySendToAll = second != 0 && second == second; break;
        default: return std::string();
        }
        // Kept for the next publication and, if one is bound now, put in force at once. An unknown
        // index has returned before this and changed nothing.
        s.groupParameters = p;
        if (bound)
            g.setStreamParameters(s.groupStream, p);
        return std::string();
    }
    // Gives back the same units that setting takes: 2500 ms is reported as 2.5. An unknown index
    // gives "0".
    if (op == "streamParameter") {
        double v = 0;
        switch (index) {
        case 0: v = p.pushNeighbourLimit; break;
        case 1: v = p.windowMs / 1000.0; break;
        case 2: v = p.relayMarginMs / 1000.0; break;
        case 3: v = p.availabilityPeriodMs / 1000.0; break;
        case 4: v = p.fetchPeriodMs / 1000.0; break;
        case 5: v = p.availabilitySendToAll ? 1 : 0; break;
        default: break;
        }
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return buf;
    }
    if (op == "streamInfo") {
        StreamStatistics st;
        if (!s.groupStream || !g.streamStatistics(s.groupStream, st))
            return std::string();
        // Rates and counters, then what went to and came from a server
        // that feeds the stream, then what came over IP multicast.
        std::string out;
        // The figures carry no names, so the reader knows them by line; a change of order here has
        // to be matched where they are read.
        auto rate = [&out](double r) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g\n", r);
            out += buf;
        };
        auto count = [&out](uint64_t c) { out += std::to_string(c) + "\n"; };
        for (double r : st.rates)
            rate(r);
        for (uint64_t c : st.counters)
            count(c);
        rate(st.serverControlRate);
        rate(st.serverDataRate);
        count(st.serverBytes);
        count(st.serverFragments);
        rate(st.ipRate);
        count(st.ipBytes);
        count(st.ipFragments);
        return out;
    }
    return std::string();
}

} // namespace coreplayer
