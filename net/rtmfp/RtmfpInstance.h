#pragma once
// One RTMFP endpoint: its sessions, the startup session that carries the
// handshake (IHello, RHello, IIKeying, RIKeying, cookie change, redirect),
// cookies, timers, and the session control chunks (Ping, close). It does no
// I/O: the host hands it datagrams and the time and sends what it asks.
// Everything runs on the host's one network thread.
#include "net/rtmfp/FlowMetadata.h"
#include "net/rtmfp/Flows.h"
#include "net/rtmfp/Packet.h"
#include "net/rtmfp/base/EndpointAddress.h"
#include "net/rtmfp/base/Timer.h"
#include "net/rtmfp/crypto/CryptoAdapter.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace coreplayer::rtmfp {

class PeerSession;
class RtmfpInstance;

class InstanceHost {
public:
    virtual ~InstanceHost() = default;
    virtual uint32_t now() = 0;
    virtual void wake() {}
    virtual void sendDatagram(const uint8_t* bytes, size_t length, const EndpointAddress& to, int32_t interfaceId) = 0;
    // Arranges that the instance's runWork(code, item) runs on a later turn
    // of the network thread; false when this host cannot come back later
    // (the instance then runs it at once).
    virtual bool post(int32_t /*code*/, RefObject* /*item*/) { return false; }
};

class InstanceListener {
public:
    virtual ~InstanceListener() = default;
    virtual void onSessionOpened(PeerSession*) {}
    virtual void onSessionClosed(PeerSession*) {}
    virtual void onPingReply(PeerSession*, const uint8_t*, size_t) {}
    // An initiator hello for an EPD this instance does not answer.
    virtual void onForeignHello(const uint8_t*, size_t, const uint8_t*, size_t, const EndpointAddress&, int32_t) {}
    virtual void onUnknownTag(const uint8_t*, size_t, const EndpointAddress&) {}
    // A new incoming flow: accept it during the call (RtmfpRecvFlow::accept)
    // or it is refused.
    virtual void onNewFlow(RtmfpRecvFlow*) {}
    virtual void onMessage(RtmfpRecvFlow*, const uint8_t*, size_t) {}
    // The far end finished the flow (sessionGone false) or its session went.
    virtual void onFlowClosed(RtmfpRecvFlow*, bool /*sessionGone*/) {}
    virtual void onSendFlowFailed(RtmfpSendFlow*, uint64_t /*exceptionCode*/) {}
    // The flow's session follows its far end to a new address.
    virtual void onSendFlowAddressChanged(RtmfpSendFlow*) {}
    virtual void onRecvFlowAddressChanged(RtmfpRecvFlow*) {}
};

class PeerSession : public RefObject {
public:
    enum State { kNew = -1, kIHelloSent = 1, kIIKeyingSent = 2, kOpen = 3, kFailed = 4, kNearClose = 5,
                 kFarCloseLinger = 6, kClosed = 7 };
    enum CloseReason { kOrderly = 0, kFarAsked = 1, kAbort = 2, kAcknowledged = 3 };
    static constexpr size_t kMaxCandidates = 24;
    static constexpr size_t kMaxEarlyPackets = 12;
    // Reassembly bytes all receive flows of a session hold at most.
    static constexpr size_t kMaxStoredBytes = 64u << 20;

    explicit PeerSession(RtmfpInstance& instance);
    ~PeerSession() override;

    int state() const { return state_; }
    uint32_t localSessionId() const { return localId_; }
    uint32_t farSessionId() const { return farId_; }
    bool isInitiator() const { return initiator_; }
    bool keyed() const { return keyed_; }
    const EndpointAddress& farAddress() const { return farAddress_; }
    int32_t interfaceId() const { return interface_; }
    const PeerIdentity& farIdentity() const { return farIdentity_; }
    size_t earlyPacketCount() const { return early_.size(); }
    SessionCrypto* sessionCrypto() const { return crypto_; }

    // Initiator: state 1 with a fresh tag and the 95 s limit; then hellos to
    // each address tried.
    bool startInitiator(const Bytes& epd);
    bool tryAddress(const EndpointAddress& address, uint32_t delayMs);
    bool ping(const uint8_t* body, size_t length);
    void closeSession(int reason);
    // Users of the session beside its flows (a stream that plays the far
    // end, a group link to it). When the last user goes and no flow is
    // left, a session still opening is given up at once and an open one
    // starts its idle time.
    void acquireSession() { ++useCount_; }
    void releaseSession();
    int32_t useCount() const { return useCount_; }

    // A send flow on this open session carrying the signature (option 0x00
    // metadata, at most 512 bytes), answering `answering` when given.
    RtmfpSendFlow* openFlow(const Bytes& signature, uint32_t priority = 3, RtmfpRecvFlow* answering = nullptr);
    // This session's keepalive interval and retransmission give-up time.
    void setKeepaliveInterval(uint32_t ms);
    void setRetransmitGiveUp(uint32_t ms) { retransmitGiveUpMs_ = ms; }
    uint32_t cwnd() const { return cwnd_; }
    uint32_t ssthresh() const { return ssthresh_; }
    uint32_t erto() const { return erto_; }
    uint32_t srtt() const { return srtt_; }
    // Whether a round trip was measured yet (srtt() is a guess before).
    bool rttMeasured() const { return rttMeasured_; }
    size_t outstandingCount() const { return outstanding_.size(); }

private:
    friend class RtmfpInstance;
    friend class RtmfpSendFlow;
    friend class RtmfpRecvFlow;
    // Asks for the interface's turns that its flows and acknowledgements
    // need (the instance's scheduler then calls writePacket).
    void pump();
    int writePacket(int32_t interfaceId, uint32_t priority);
    bool writeAcks(PacketWriter& w);
    void stamp(PacketWriter& w);
    void scheduleAck(RtmfpRecvFlow* flow);
    void armRetransmit();
    bool onUserDataChunk(uint8_t type, const uint8_t* v, size_t n, bool& haveLast, uint64_t& lastFlow,
                         uint64_t& lastSequence, uint64_t& lastForward);
    bool onAckChunk(uint8_t type, const uint8_t* v, size_t n, uint64_t& highestPacket);
    void processAckedLoss(uint64_t highestPacket, uint32_t inFlightBefore);
    void updateWindow(uint32_t inFlight, bool loss);
    void updateRtt(const PacketHeader& header);
    void takeOutstanding(SendFragment* f);
    void dropFlows();
    static void retransmitTimer(Timer*, uint32_t, void*);
    static void ackTimer(Timer*, uint32_t, void*);
    static void keepaliveTimer(Timer*, uint32_t, void*);
    // An empty Ping, sent again by the retransmission timer until anything
    // answers or the give-up closes.
    void sendKeepalivePing();
    // An open session without flows either way for the idle time closes.
    static void idleTimer(Timer*, uint32_t, void*);
    bool inUse() const { return useCount_ > 0 || sendFlows_.count() > 0 || !recvFlows_.empty(); }
    // Time-critical traffic: a packet with TC keeps this session counted
    // as receiving it for 800 ms, user data of a flow above priority 3 as
    // sending it; the instance counts such sessions for the TCR bit and the
    // congestion window.
    void noteTimeCriticalReceived(uint8_t packetFlags);
    void noteTimeCriticalSent();
    static void recvTcTimer(Timer*, uint32_t, void*);
    static void sendTcTimer(Timer*, uint32_t, void*);
    uint8_t timeCriticalReverseBit() const;
    bool noCompetingTimeCritical() const;
    void flowGone();
    SessionCrypto* cryptoContext() const { return keyed_ ? crypto_ : nullptr; }
    uint8_t sendMode() const { return initiator_ ? packetflag::kModeInitiator : packetflag::kModeResponder; }
    void onPacket(const PacketHeader& header, const uint8_t* chunks, size_t length, const EndpointAddress& from,
                  int32_t interfaceId);
    void onUndecryptable(const uint8_t* datagram, size_t length);
    bool onRIKeying(const uint8_t* v, size_t n);
    bool onCookieChange(const uint8_t* v, size_t n);
    bool sendChunk(uint8_t type, const uint8_t* value, size_t length);
    // Address mobility: a packet from another address or interface gets a
    // Ping there (at most one a second) whose body only this instance can
    // make; the reply from there moves the session.
    void checkMobility(const EndpointAddress& from, int32_t interfaceId);
    Bytes mobilityBody(uint32_t counter, const EndpointAddress& to) const;
    void onMobilityReply(const uint8_t* v, size_t n, const EndpointAddress& from, int32_t interfaceId);
    // Every open flow of the session is told that it moved.
    void tellFlowsAddressChanged();
    void setFarAddress(const EndpointAddress& address);
    void setInterface(int32_t interfaceId);
    void sendIIKeying();
    void opened();
    void finalize();
    void cancelTimers();
    static void helloTimer(Timer*, uint32_t, void*);
    static void keyingTimer(Timer*, uint32_t, void*);
    static void openLimitTimer(Timer*, uint32_t, void*);
    static void closeTimer(Timer*, uint32_t, void*);

    RtmfpInstance& instance_;
    int state_ = kNew;
    uint32_t localId_ = 0;
    uint32_t farId_ = 0;
    EndpointAddress farAddress_;
    int32_t interface_ = -1;
    bool initiator_ = false;
    bool keyed_ = false;
    bool closing_ = false;
    bool finalized_ = false;
    bool cookieChangeAllowed_ = true;
    Bytes epd_, tag_, cookie_, keyingPayload_, nearComponent_, farComponent_;
    std::vector<Ref<EndpointAddress>> candidates_;
    std::vector<Timer*> helloTimers_;
    std::vector<uint32_t> helloSends_;
    Timer* keyingTimer_ = nullptr;
    uint32_t keyingSends_ = 0;
    Timer* openLimit_ = nullptr;
    Timer* closeTimer_ = nullptr;
    uint32_t closeStarted_ = 0;
    // The seconds counter of the last probe sent and of the last reply
    // taken, plus one: 0 is none yet, so that a far end that moves in the
    // instance's first second is probed and followed too.
    uint32_t lastMobilityProbe_ = 0, lastMobilityAccepted_ = 0;
    RtmfpCertificate* farCertificate_ = nullptr;
    PeerIdentity farIdentity_;
    SessionCrypto* crypto_ = nullptr;
    std::deque<Bytes> early_;

    HandleList sendFlows_{true};
    std::map<uint64_t, Ref<RtmfpRecvFlow>> recvFlows_;
    std::set<RtmfpRecvFlow*> needAck_;
    std::list<SendFragment*> outstanding_;
    uint32_t outstandingBytes_ = 0; // max(64, chunk length + 32) per fragment in flight
    uint32_t rto_ = 3000, erto_ = 3000, rttVar_ = 0, srtt_ = 200;
    uint32_t cwnd_ = 3072, ssthresh_ = 0x3FFFFFFF, cwndAccumulator_ = 0, packetsSinceAck_ = 0;
    uint64_t packetCounter_ = 1;
    bool ackNow_ = false, dataSinceAck_ = false, lossAllowsOne_ = false, rttMeasured_ = false;
    uint32_t tsReceivedAt_ = 0, lastTsReceived_ = 0, lastTseReceived_ = 0xFFFFFFFF, lastTseSent_ = 0xFFFFFFFF;
    Timer* retransmitTimer_ = nullptr;
    uint32_t retransmitDeadline_ = 0, outstandingSince_ = 0;
    bool retransmitArmed_ = false;
    Timer* ackTimer_ = nullptr;
    uint32_t lastAckTime_ = 0;
    size_t storedBytes_ = 0;
    uint32_t keepaliveMs_, retransmitGiveUpMs_;
    uint32_t lastSendTime_ = 0;
    bool keepalivePending_ = false;
    Timer* keepaliveTimer_ = nullptr;
    Timer* idleTimer_ = nullptr;
    Timer* recvTcTimer_ = nullptr;
    Timer* sendTcTimer_ = nullptr;
    uint32_t lastTcReceived_ = 0, lastTcSent_ = 0, lastTcrReceived_ = 0;
    uint32_t idleCloseMs_;
    uint32_t idleSince_ = 0;
    int32_t useCount_ = 0;
    uint32_t packetSizeLimit = kSessionPacketLimit;
};

// A user's hold on a session: acquires it while set, releases it when
// reset, replaced or destroyed.
class SessionUse {
public:
    SessionUse() = default;
    explicit SessionUse(PeerSession* s) { reset(s); }
    SessionUse(const SessionUse& other) { reset(other.get()); }
    SessionUse& operator=(const SessionUse& other) {
        if (this != &other)
            reset(other.get());
        return *this;
    }
    ~SessionUse() { reset(); }
    void reset(PeerSession* s = nullptr) {
        if (s == session_.get())
            return;
        Ref<PeerSession> old = session_;
        session_ = Ref<PeerSession>::share(s);
        if (s)
            s->acquireSession();
        if (old)
            old->releaseSession();
    }
    PeerSession* get() const { return session_.get(); }
    PeerSession* operator->() const { return session_.get(); }
    explicit operator bool() const { return bool(session_); }

private:
    Ref<PeerSession> session_;
};

class RtmfpInstance : public RefObject {
public:
    static constexpr uint32_t kCookiePeriodSeconds = 75;
    static constexpr size_t kCookieLength = 64;

    // The codec decodes the signatures of arriving flows (a flow whose
    // signature it does not know is refused); none gives the standard one.
    RtmfpInstance(InstanceHost& host, InstanceListener& listener, CryptoAdapter& crypto,
                  const FlowMetadataCodec* codec = nullptr);
    ~RtmfpInstance() override;

    // One received datagram from `from` on an interface of the host's.
    void receiveDatagram(const uint8_t* bytes, size_t length, const EndpointAddress& from, int32_t interfaceId);
    int32_t addInterface() { return int32_t(interfaces_++); }
    int32_t timeUntilNextTimer() const { return timers_.msUntilNext(5000); }
    void runTimers() { timers_.runDue(); }
    Timer* newTimer(int32_t delayMs, int32_t periodMs, Timer::Callback callback, void* user);

    // Opens a session to the end named by the EPD, trying the addresses in
    // turn (the n-th n * spacing ms after the start; one of origin 3, a
    // relay's, not before 5000 ms). Null while shutting down.
    PeerSession* openSession(const Bytes& epd, const std::vector<const EndpointAddress*>& addresses,
                             uint32_t spacingMs = 0);
    PeerSession* findSession(const Bytes& epd) const;
    // An empty Ping on every open session (the host's addresses changed:
    // the far ends learn the new ones from the packets).
    void pingOpenSessions();
    PeerSession* sessionAt(uint32_t id) const;
    size_t sessionCount() const { return size_t(sessions_.count()); }
    void shutdown();
    bool shuttingDown() const { return shuttingDown_; }
    // Sessions that want to send on an interface wait there by priority
    // (7 first, each at most once a priority) and write one packet a turn:
    // a session that wrote goes to the back of its priority, one with
    // nothing to write leaves it. requestWrite is 0 for a priority above
    // 7. interfaceWritable gives 2 when a packet went out (its sender
    // waits again), 0 when nobody could write and nobody waits. A UDP
    // socket here takes every datagram it is given (one it drops is made
    // good by retransmission), so a request is served at once, every
    // interface in turn until nobody waits; one made while the scheduler
    // runs further up the stack is served before that returns.
    int requestWrite(PeerSession* session, uint32_t priority, int32_t interfaceId);
    // Work put off to a later turn of the network thread (through the
    // host's post): the item is held until it ran. Codes: 14, a session's
    // address changed (its flows are told).
    enum WorkCode { kWorkAddressChanged = 14 };
    void postWork(int32_t code, RefObject* item);
    void runWork(int32_t code, RefObject* item);
    int interfaceWritable(int32_t interfaceId);
    // Copied into sessions made afterwards; 0 restores the default.
    void setKeepaliveInterval(uint32_t ms) { keepaliveMs_ = ms ? ms : kDefaultKeepaliveMs; }
    void setRetransmitGiveUp(uint32_t ms) { retransmitGiveUpMs_ = ms ? ms : kDefaultRetransmitGiveUpMs; }
    static constexpr uint32_t kDefaultKeepaliveMs = 3600000;
    static constexpr uint32_t kIdleCloseMs = 300000;
    static constexpr uint32_t kSilencePeriodMs = 3600000;
    static constexpr uint32_t kDefaultRetransmitGiveUpMs = 120000;

    CryptoAdapter& crypto() { return crypto_; }
    const FlowMetadataCodec& metadataCodec() const { return codec_ ? *codec_ : defaultCodec_; }
    InstanceHost& host() { return host_; }
    InstanceListener& listener() { return listener_; }
    uint32_t secondsCounter() const { return seconds_; }
    // The cookie for an address in the current period (or `periodsBack`
    // periods earlier).
    Bytes cookieFor(const EndpointAddress& address, uint32_t periodsBack = 0) const;

private:
    friend class PeerSession;
    class Timers : public TimerList {
    public:
        explicit Timers(InstanceHost& host) : host_(host) {}
        uint32_t now() const override { return host_.now(); }

    private:
        InstanceHost& host_;
    };

    // Seals one chunk and sends it: startup-mode chunks with the default
    // keys, a session's own chunks with its keys and mode.
    void sendStartupChunk(uint8_t type, const uint8_t* value, size_t length, PeerSession* session,
                          uint32_t farSessionId, int32_t interfaceId, const EndpointAddress& to, bool startup);
    void onStartupPacket(const uint8_t* chunks, size_t length, const EndpointAddress& from, int32_t interfaceId);
    // An initiator's hello, or (forwarded) one that a rendezvous service
    // passed on over its session with this end, with the reply address.
    bool onIHello(const uint8_t* v, size_t n, const EndpointAddress& from, int32_t interfaceId,
                  bool forwarded = false);
    // RHello with a cookie for `to`; interface -1 sends it on every one.
    void answerHello(const uint8_t* tag, size_t tagLength, const EndpointAddress& to, int32_t interfaceId);
    bool onRHello(const uint8_t* v, size_t n, const EndpointAddress& from, int32_t interfaceId);
    bool onRedirect(const uint8_t* v, size_t n, const EndpointAddress& from);
    bool onIIKeying(const uint8_t* v, size_t n, const EndpointAddress& from, int32_t interfaceId);
    bool cookieValid(const uint8_t* cookie, size_t length, const EndpointAddress& from) const;
    PeerSession* sessionByTag(const uint8_t* tag, size_t length) const;
    void sessionRemoved(PeerSession* session);
    static std::string addressKey(const EndpointAddress& a);
    static void secondsTick(Timer*, uint32_t, void*);
    // After an hour without sending anything on any interface, one session
    // (the longest silent) pings, and so on every 5 s while the silence lasts.
    static void silenceTick(Timer*, uint32_t, void*);
    void sendDatagram(const uint8_t* bytes, size_t length, const EndpointAddress& to, int32_t interfaceId);

    InstanceHost& host_;
    InstanceListener& listener_;
    CryptoAdapter& crypto_;
    const FlowMetadataCodec* codec_;
    FlowMetadataCodec defaultCodec_;
    Timers timers_;
    HandleList sessions_{true};
    std::map<Bytes, PeerSession*> byTag_;
    std::map<std::string, PeerSession*> byAddress_;
    std::map<Bytes, PeerSession*> connectingByEpd_;
    std::map<Bytes, std::set<PeerSession*>> byEpd_;
    uint8_t cookieSecret_[64] = {};
    uint8_t instanceNonce_[32] = {};
    uint32_t seconds_ = 0;
    uint32_t interfaces_ = 0;
    // Sessions receiving, and sending, time-critical data now.
    uint32_t tcReceiving_ = 0, tcSending_ = 0;
    bool shuttingDown_ = false;
    uint32_t keepaliveMs_ = kDefaultKeepaliveMs;
    uint32_t retransmitGiveUpMs_ = kDefaultRetransmitGiveUpMs;
    Timer* secondsTimer_ = nullptr;
    Timer* silenceTimer_ = nullptr;
    uint32_t lastSendTime_ = 0;
    struct InterfaceScheduler {
        std::deque<Ref<PeerSession>> waiting[8];
        std::set<PeerSession*> queued[8];
    };
    std::map<int32_t, InterfaceScheduler> schedulers_;
    std::list<Ref<RefObject>> pendingWork_;
    bool scheduling_ = false;
    PacketWriter writer_;
    uint8_t decrypted_[kReceiveBufferSize + 64] = {};
};

} // namespace coreplayer::rtmfp
