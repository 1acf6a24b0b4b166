/*
 * Runs RTMFP sessions from handshake to close: one instance owns the session list, the shared
 * packet buffers and the timers, and each session keeps its own keys, addresses and state. A
 * received datagram is matched to a session by its ID, decrypted, and handed either to the startup
 * handlers or to the session's onPacket. An initiator moves from kIHelloSent through kIIKeyingSent
 * to kOpen, while a responder gets a session object only once keying has arrived. The session list
 * holds counted references; the lookups by tag, address and epd hold plain pointers, which
 * closeSession must remove.
 */
#include "net/rtmfp/RtmfpInstance.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace coreplayer::rtmfp {

namespace {

constexpr uint32_t kOpenLimitMs = 95000;
constexpr uint32_t kResendStepMs = 1500;
// An address of origin 3 is a relay's (the server a group member joined
// through): the far end's own addresses have this long to answer first.
constexpr uint32_t kRelayAddressDelayMs = 5000;
// How long a session stays reachable by its ID after the far end asked to close, so that a
// repeated request still gets its acknowledgement.
constexpr uint32_t kFarCloseLingerMs = 19000;
constexpr uint32_t kNearCloseGiveUpMs = 90000;
constexpr uint32_t kCloseResendMs = 5000;
constexpr size_t kTagLength = 16;
constexpr uint32_t kTimeCriticalHoldMs = 800;

void putLe32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t getLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putVlu(Bytes& out, uint64_t v) {
    uint8_t b[10];
    int n = encodeVlu(v, b);
    out.insert(out.end(), b, b + n);
}

void putVluBytes(Bytes& out, const Bytes& b) {
    putVlu(out, b.size());
    out.insert(out.end(), b.begin(), b.end());
}

// Reads VLU length and that many bytes; false when either runs past end.
bool readVluBytes(const uint8_t*& p, const uint8_t* end, const uint8_t*& bytes, size_t& length) {
    uint64_t n = 0;
    int h = decodeLengthField(p, &n, end);
    if (!h)
        return false;
    // The result points into the caller's buffer and nothing is copied, so it is good only as long
    // as the chunk being parsed.
    bytes = p + h;
    length = size_t(n);
    p = bytes + length;
    return true;
}

} // namespace

// --- instance -------------------------------------------------------------------------

RtmfpInstance::RtmfpInstance(InstanceHost& host, InstanceListener& listener, CryptoAdapter& crypto,
                             const FlowMetadataCodec* codec)
    : host_(host), listener_(listener), crypto_(crypto), codec_(codec), timers_(host) {
    if (!crypto_.randomBytes(cookieSecret_, sizeof cookieSecret_) ||
        !crypto_.randomBytes(instanceNonce_, sizeof instanceNonce_))
        std::abort(); // no secret, no cookies: the instance cannot run
    secondsTimer_ = newTimer(1000, 1000, secondsTick, this);
    lastSendTime_ = host_.now() - 1;
    silenceTimer_ = newTimer(int32_t(kSilencePeriodMs), 5000, silenceTick, this);
}

// Keeps a reference in pendingWork_ until runWork takes it out, so the item outlives the wait in
// the host's queue. When the host refuses the post, the work runs here, before postWork returns.
void RtmfpInstance::postWork(int32_t code, RefObject* item) {
    if (!item)
        return;
    pendingWork_.push_back(Ref<RefObject>::share(item));
    if (!host_.post(code, item))
        runWork(code, item);
}

// Work that is no longer pending is ignored. An item posted twice has two entries, and each run
// removes one of them.
void RtmfpInstance::runWork(int32_t code, RefObject* item) {
    auto it = std::find_if(pendingWork_.begin(), pendingWork_.end(),
                           [item](const Ref<RefObject>& w) { return w.get() == item; });
    if (it == pendingWork_.end())
        return;
    // The entry is erased before the work runs, so the local reference is what keeps the item
    // alive during the call.
    Ref<RefObject> held = *it;
    pendingWork_.erase(it);
    if (code == kWorkAddressChanged)
        static_cast<PeerSession*>(item)->tellFlowsAddressChanged();
}

// Puts the session in line for one interface and priority, then writes until no session has
// anything left. Returns 0 for a missing session or a priority above 7, otherwise 1.
int RtmfpInstance::requestWrite(PeerSession* session, uint32_t priority, int32_t interfaceId) {
    if (!session || priority > 7)
        return 0;
    InterfaceScheduler& scheduler = schedulers_[interfaceId];
    // The queued set mirrors the waiting deque, so a session stands in line at most once per
    // priority, however often it asks.
    if (scheduler.queued[priority].insert(session).second)
        scheduler.waiting[priority].push_back(Ref<PeerSession>::share(session));
    // writePacket can lead back here. The nested call only queues, and the loop of the outermost
    // call picks the session up, which keeps the recursion flat.
    if (scheduling_)
        return 1;
    // Every interface in turn until nobody waits anywhere (what the packets
    // written start, acknowledgements or a flow's next data on another
    // session, waits on its own interface meanwhile).
    scheduling_ = true;
    for (bool again = true; again;) {
        again = false;
        for (auto& [id, each] : schedulers_)
            while (interfaceWritable(id) == 2)
                again = true;
    }
    scheduling_ = false;
    return 1;
}

// Writes at most one packet and returns 2 if it did, 0 if nobody had one. Priority 7 is looked at
// first, and a lower one gets its turn only when all higher queues have run empty.
int RtmfpInstance::interfaceWritable(int32_t interfaceId) {
    auto it = schedulers_.find(interfaceId);
    if (it == schedulers_.end())
        return 0;
    InterfaceScheduler& scheduler = it->second;
    for (int priority = 7; priority >= 0; --priority) {
        std::deque<Ref<PeerSession>>& waiting = scheduler.waiting[priority];
        while (!waiting.empty()) {
            Ref<PeerSession> sender = waiting.front();
            waiting.pop_front();
            if (sender->writePacket(interfaceId, uint32_t(priority)) == 2) {
                // A session that wrote goes to the back of its queue, so sessions of equal
                // priority take turns packet by packet. It stays in the queued set because it is
                // still in line.
                waiting.push_back(sender);
                return 2;
            }
            scheduler.queued[priority].erase(sender.get());
        }
    }
    return 0;
}

void RtmfpInstance::sendDatagram(const uint8_t* bytes, size_t length, const EndpointAddress& to,
                                 int32_t interfaceId) {
    host_.sendDatagram(bytes, length, to, interfaceId);
    lastSendTime_ = host_.now();
}

// Sends a single ping when the whole instance has been silent for kSilencePeriodMs. A datagram
// sent since the timer was set only moves the check to that send time plus the period.
void RtmfpInstance::silenceTick(Timer* t, uint32_t now, void* user) {
    auto* self = static_cast<RtmfpInstance*>(user);
    uint32_t end = self->lastSendTime_ + kSilencePeriodMs;
    if (timeBefore(now, end)) {
        TimerList::setFireTime(t, end);
        return;
    }
    // Of the open sessions with no retransmit armed, the one that has been silent longest is
    // chosen.
    PeerSession* quietest = nullptr;
    for (auto& [key, s] : self->byAddress_)
        if (s->state() == PeerSession::kOpen && !s->retransmitArmed_ &&
            (!quietest || timeBefore(s->lastSendTime_, quietest->lastSendTime_)))
            quietest = s;
    if (quietest)
        quietest->sendKeepalivePing();
}

RtmfpInstance::~RtmfpInstance() {
    shutdown();
    TimerList::cancel(secondsTimer_);
    TimerList::cancel(silenceTimer_);
    // Sessions still lingering are dropped without their timers.
    for (int32_t h = sessions_.next(0); h > 0; h = sessions_.next(h)) {
        // Marking these as finalized makes a later finalize() return at once, so it cannot reach
        // back into the list while that list is being cleared.
        auto* s = static_cast<PeerSession*>(sessions_.valueAt(h));
        s->cancelTimers();
        s->finalized_ = true;
    }
    sessions_.clear();
}

// This counter is the clock for cookie periods and for mobility probes. It starts with the
// instance and is not wall time.
void RtmfpInstance::secondsTick(Timer*, uint32_t, void* user) { ++static_cast<RtmfpInstance*>(user)->seconds_; }

// The returned pointer is borrowed from the timer list. A session that stores one has to clear its
// field when the timer ends or is cancelled, as the callbacks below do.
Timer* RtmfpInstance::newTimer(int32_t delayMs, int32_t periodMs, Timer::Callback callback, void* user) {
    if (!callback)
        return nullptr;
    auto* t = new Timer(callback, user, false);
    timers_.schedule(t, delayMs, periodMs);
    RefObject::release(t); // the list holds the only reference
    return t;
}

// The origin is zeroed before encoding, so one address learned in two ways, say typed in and from
// a relay, gives the same key in byAddress_.
std::string RtmfpInstance::addressKey(const EndpointAddress& a) {
    uint8_t wire[19];
    EndpointAddress copy;
    copy.copyFrom(&a);
    copy.setOrigin(0);
    int n = copy.encode(wire);
    return std::string(reinterpret_cast<char*>(wire), size_t(n));
}

// The cookie is a SHA-256 over period, address, port and secret, followed by the instance nonce.
// It can be computed again from the sender's address, so answering a hello stores nothing.
Bytes RtmfpInstance::cookieFor(const EndpointAddress& address, uint32_t periodsBack) const {
    uint32_t period = seconds_ / kCookiePeriodSeconds - periodsBack;
    Bytes input;
    putLe32(input, period);
    if (const uint8_t* a = address.addressBytes())
        input.insert(input.end(), a, a + address.addressLength());
    putLe32(input, address.port());
    input.insert(input.end(), cookieSecret_, cookieSecret_ + sizeof cookieSecret_);
    Bytes cookie(32);
    sha256OneShot(input.data(), input.size(), cookie.data());
    cookie.insert(cookie.end(), instanceNonce_, instanceNonce_ + sizeof instanceNonce_);
    // The input holds the cookie secret, so it is wiped before its memory goes back to the heap.
    secureZero(input.data(), input.size());
    return cookie;
}

bool RtmfpInstance::cookieValid(const uint8_t* cookie, size_t length, const EndpointAddress& from) const {
    if (length != kCookieLength)
        return false;
    // The current and the previous period are accepted, so a cookie handed out just before a
    // period ends still works. In period 0 the check below stops at back = 1, which would
    // otherwise wrap the subtraction in cookieFor.
    for (uint32_t back = 0; back < 2; ++back) {
        if (back > seconds_ / kCookiePeriodSeconds)
            break;
        Bytes c = cookieFor(from, back);
        if (std::memcmp(c.data(), cookie, kCookieLength) == 0)
            return true;
    }
    return false;
}

PeerSession* RtmfpInstance::sessionAt(uint32_t id) const {
    // Session IDs are handles of the session list, which are positive 32-bit signed numbers. ID 0
    // is left for startup packets.
    if (id == 0 || id > 0x7FFFFFFF)
        return nullptr;
    return static_cast<PeerSession*>(sessions_.valueAt(int32_t(id)));
}

PeerSession* RtmfpInstance::sessionByTag(const uint8_t* tag, size_t length) const {
    auto it = byTag_.find(Bytes(tag, tag + length));
    return it == byTag_.end() ? nullptr : it->second;
}

PeerSession* RtmfpInstance::findSession(const Bytes& epd) const {
    auto it = byEpd_.find(epd);
    return it == byEpd_.end() || it->second.empty() ? nullptr : *it->second.begin();
}

// ID 0 means a startup packet, decrypted without session keys. Any other ID must name a listed
// session or the datagram is dropped.
void RtmfpInstance::receiveDatagram(const uint8_t* bytes, size_t length, const EndpointAddress& from,
                                    int32_t interfaceId) {
    if (!bytes || length <= 3)
        return;
    uint32_t id = recoverSessionId(bytes, length);
    PeerSession* session = nullptr;
    if (id != 0 && !(session = sessionAt(id)))
        return;
    // At least 16 protected bytes must follow the ID, and no more than the buffer takes. A
    // datagram outside these bounds still goes to onUndecryptable when it names a session.
    if (length < 4 + 16 || length - 4 > kReceiveBufferSize)
        return session ? session->onUndecryptable(bytes, length) : void();
    // Handling the packet may close the session and take it off the list, so this reference keeps
    // it alive until the call returns.
    Ref<PeerSession> hold = Ref<PeerSession>::share(session);
    size_t n = 0;
    if (!crypto_.decryptPacket(session ? session->cryptoContext() : nullptr, bytes + 4, length - 4, decrypted_, &n)) {
        if (session)
            session->onUndecryptable(bytes, length);
        return;
    }
    PacketHeader header;
    size_t at = parsePacketHeader(decrypted_, n, header);
    if (!at)
        return;
    // The chunks are parsed from a copy: handlers may receive datagrams of
    // their own (early packets fed again) into the shared buffer.
    Bytes chunks(decrypted_ + at, decrypted_ + n);
    if (!session) {
        if (header.mode() == packetflag::kModeStartup)
            onStartupPacket(chunks.data(), chunks.size(), from, interfaceId);
        return;
    }
    session->onPacket(header, chunks.data(), chunks.size(), from, interfaceId);
}

// Sends one chunk in a packet of its own. Despite the name it also serves keyed sessions: with
// startup false, the session supplies keys and mode bits. A value that does not fit is dropped
// without a report.
void RtmfpInstance::sendStartupChunk(uint8_t type, const uint8_t* value, size_t length, PeerSession* session,
                                     uint32_t farSessionId, int32_t interfaceId, const EndpointAddress& to,
                                     bool startup) {
    writer_.beginPacket(kStartupPacketLimit, startup);
    if (!writer_.beginChunk(type) || !writer_.appendToChunk(value, length))
        return;
    SessionCrypto* keys = nullptr;
    if (!startup && session) {
        writer_.setFlags(session->sendMode());
        writer_.addFlags(session->timeCriticalReverseBit());
        keys = session->cryptoContext();
    }
    if (writer_.sealPacket(crypto_, keys, farSessionId, host_.now()))
        sendDatagram(writer_.data(), writer_.length(), to, interfaceId);
}

// Handles the chunks in order and stops at the first one whose handler returns false, which means
// malformed. Handlers return true for chunks they merely ignore, so the rest of the packet is
// still read. Unknown types are skipped.
void RtmfpInstance::onStartupPacket(const uint8_t* chunks, size_t length, const EndpointAddress& from,
                                    int32_t interfaceId) {
    ChunkReader reader(chunks, length);
    uint8_t type;
    const uint8_t* v;
    size_t n;
    while (reader.nextChunk(type, v, n)) {
        bool ok = true;
        switch (type) {
        case chunk::kIHello:
            ok = onIHello(v, n, from, interfaceId);
            break;
        case chunk::kIIKeying:
            ok = onIIKeying(v, n, from, interfaceId);
            break;
        case chunk::kRHello:
            ok = onRHello(v, n, from, interfaceId);
            break;
        case chunk::kRedirect:
            ok = onRedirect(v, n, from);
            break;
        default:
            break;
        }
        if (!ok)
            return;
    }
}

// Answers a hello whose epd matches our own certificate and passes a direct one for somebody else
// to the listener. With forwarded set, the value carries an extra address between the epd and the
// tag.
bool RtmfpInstance::onIHello(const uint8_t* v, size_t n, const EndpointAddress& from, int32_t interfaceId,
                             bool forwarded) {
    if (shuttingDown_)
        return true;
    const uint8_t* p = v;
    const uint8_t *epd, *end = v + n;
    size_t epdLength;
    if (!readVluBytes(p, end, epd, epdLength))
        return false;
    // A forwarded hello names the initiator's address, to be answered there
    // on every interface.
    EndpointAddress reply;
    if (forwarded) {
        int used = reply.decode(p, end);
        if (!used)
            return false;
        p += used;
    }
    // The tag has no length of its own: it is whatever remains of the chunk, and may be empty.
    const uint8_t* tag = p;
    size_t tagLength = size_t(end - p);
    if (crypto_.epdMatchesOwn(epd, epdLength))
        answerHello(tag, tagLength, forwarded ? reply : from, forwarded ? -1 : interfaceId);
    else if (!forwarded) // forwarded hellos for another end are dropped
        listener_.onForeignHello(epd, epdLength, tag, tagLength, from, interfaceId);
    return true;
}

// The answer echoes the tag, so the initiator can find its attempt, and adds a cookie bound to the
// address replied to. No session is created here.
void RtmfpInstance::answerHello(const uint8_t* tag, size_t tagLength, const EndpointAddress& to, int32_t interfaceId) {
    Bytes answer;
    putVluBytes(answer, Bytes(tag, tag + tagLength));
    putVluBytes(answer, cookieFor(to));
    Bytes cert = crypto_.copyOwnCertificate();
    answer.insert(answer.end(), cert.begin(), cert.end());
    // A negative interfaceId stands for all interfaces. With three of them, -1 gives the range 0
    // to 2, while 1 gives only 1.
    int32_t first = interfaceId < 0 ? 0 : interfaceId;
    int32_t last = interfaceId < 0 ? int32_t(interfaces_) - 1 : interfaceId;
    for (int32_t i = first; i <= last; ++i)
        sendStartupChunk(chunk::kRHello, answer.data(), answer.size(), nullptr, 0, i, to, true);
}

// The responder's half of keying. The value holds the initiator's session ID, then cookie,
// certificate and key component, each with its length, and the signature as the remainder.
// Returning true without a reply means the request was ignored, and the initiator's resends or its
// open limit decide what follows.
bool RtmfpInstance::onIIKeying(const uint8_t* v, size_t n, const EndpointAddress& from, int32_t interfaceId) {
    if (shuttingDown_)
        return true;
    const uint8_t* end = v + n;
    if (n <= 3)
        return false;
    uint32_t initiatorId = getLe32(v);
    if (n < 4 || initiatorId == 0)
        return false;
    const uint8_t* p = v + 4;
    const uint8_t *cookie, *cert, *component;
    size_t cookieLength, certLength, componentLength;
    if (!readVluBytes(p, end, cookie, cookieLength) || !readVluBytes(p, end, cert, certLength) ||
        !readVluBytes(p, end, component, componentLength))
        return false;
    // The signature covers everything from the session ID up to this point, the same bytes
    // sendIIKeying signs.
    const uint8_t* signedEnd = p;
    // The cookie is compared before the certificate is parsed or a signature checked, so a request
    // with a wrong one costs only a few hashes.
    if (!cookieValid(cookie, cookieLength, from)) {
        // A cookie of our own form but an old period: tell the initiator the
        // current one. Anything else is ignored.
        if (cookieLength == kCookieLength &&
            std::memcmp(cookie + 32, instanceNonce_, sizeof instanceNonce_) == 0) {
            Bytes change;
            putVluBytes(change, Bytes(cookie, cookie + cookieLength));
            Bytes current = cookieFor(from);
            change.insert(change.end(), current.begin(), current.end());
            sendStartupChunk(chunk::kRHelloCookieChange, change.data(), change.size(), nullptr, initiatorId,
                             interfaceId, from, true);
        }
        return true;
    }
    // farCert belongs to this function until a session takes it over, so each return before that
    // has to release it. The same goes for keys further down.
    RtmfpCertificate* farCert = crypto_.parseCertificate(cert, certLength);
    if (!farCert)
        return true;
    if (crypto_.compareWithOwnCertificate(farCert) == 0) {
        crypto_.releaseCertificate(farCert);
        return true;
    }
    Bytes initiatorComponent(component, component + componentLength);
    auto known = byAddress_.find(addressKey(from));
    if (known != byAddress_.end()) {
        PeerSession* s = known->second;
        bool sameCert = crypto_.certificatesEqual(s->farCertificate_, farCert);
        if (s->state_ == PeerSession::kOpen && !s->initiator_ && s->farId_ == initiatorId && sameCert &&
            s->farComponent_ == initiatorComponent) {
            // A repeat: the kept RIKeying again, no second session.
            sendStartupChunk(chunk::kRIKeying, s->keyingPayload_.data(), s->keyingPayload_.size(), nullptr,
                             initiatorId, interfaceId, from, true);
            crypto_.releaseCertificate(farCert);
            return true;
        }
        // A different certificate coming from the same address does not displace the session that
        // is there. The new request is dropped instead.
        if (!sameCert) {
            crypto_.releaseCertificate(farCert);
            return true;
        }
        // The same end restarted: its old session goes.
        s->closeSession(PeerSession::kAbort);
    }
    Bytes signature(signedEnd, end);
    if (!crypto_.checkCertificate(farCert, 0) || !crypto_.verifySignature(v, size_t(signedEnd - v), signature.data(),
                                                                          signature.size(), farCert)) {
        crypto_.releaseCertificate(farCert);
        return true;
    }
    // Simultaneous open: our own attempt towards this address yields only to
    // a peer whose certificate sorts lower than ours. So does one towards
    // this end tried elsewhere (through the server, say) once its keying is
    // out; before that it simply gives way (the far end reached us).
    PeerSession* own = nullptr;
    bool ownHere = false;
    for (auto& [tag, s] : byTag_)
        for (auto& c : s->candidates_)
            if (c->equals(&from)) {
                own = s;
                ownHere = true;
            }
    for (auto& [tag, s] : byTag_)
        if (!own && !s->epd_.empty() && crypto_.epdMatchesCertificate(s->epd_.data(), s->epd_.size(), *farCert))
            own = s;
    if (own && (ownHere || own->state_ == PeerSession::kIIKeyingSent) && crypto_.compareWithOwnCertificate(farCert) < 1) {
        crypto_.releaseCertificate(farCert);
        return true;
    }
    Bytes responderComponent;
    SessionCrypto* keys =
        crypto_.makeResponderKeyComponent(*farCert, component, componentLength, responderComponent);
    Bytes farEpd;
    if (!keys || !crypto_.encodeCertificateEpd(farCert, farEpd)) {
        crypto_.releaseSessionCrypto(keys);
        crypto_.releaseCertificate(farCert);
        return true;
    }
    auto* s = new PeerSession(*this);
    // The list takes its own reference and its handle becomes the local session ID, the one
    // sessionAt looks up when packets arrive. When the list is full, keys and certificate have not
    // yet been handed over and are released here.
    int32_t handle = sessions_.append(s);
    RefObject::release(s);
    if (handle < 0) {
        crypto_.releaseSessionCrypto(keys);
        crypto_.releaseCertificate(farCert);
        return true;
    }
    s->localId_ = uint32_t(handle);
    s->farId_ = initiatorId;
    s->farAddress_.copyFrom(&from);
    s->interface_ = interfaceId;
    s->epd_ = farEpd;
    // From here on the session owns the certificate and the keys, and its destructor releases
    // both.
    s->farCertificate_ = farCert;
    s->farIdentity_.setFromCertificate(*farCert);
    s->crypto_ = keys;
    s->keyed_ = true;
    s->nearComponent_ = responderComponent;
    s->farComponent_ = initiatorComponent;
    Bytes riKeying;
    putLe32(riKeying, s->localId_);
    putVluBytes(riKeying, responderComponent);
    // The signature also covers the initiator's component, which is not sent back. That ties the
    // answer to this one exchange, and onRIKeying appends its own nearComponent_ to check it.
    Bytes toSign = riKeying;
    toSign.insert(toSign.end(), initiatorComponent.begin(), initiatorComponent.end());
    Bytes sig = crypto_.sign(toSign.data(), toSign.size());
    riKeying.insert(riKeying.end(), sig.begin(), sig.end());
    // Kept so that a repeated IIKeying gets the identical bytes again without new keys or a new
    // signature.
    s->keyingPayload_ = riKeying;
    // Opening tells the listener, which may let go of our own attempt (its
    // last user): it stays alive until it has been looked at below.
    Ref<PeerSession> ownAlive = Ref<PeerSession>::share(own);
    s->opened();
    // Our own attempt to the same end is given up once this one stands: left
    // to run, its keying would reach the far end after the far end's own
    // session opened, and there it would look like a restart that closes it.
    if (own && ((own->state_ == PeerSession::kIIKeyingSent && crypto_.certificatesEqual(own->farCertificate_, farCert)) ||
                (own->state_ == PeerSession::kIHelloSent && !own->epd_.empty() &&
                 crypto_.epdMatchesCertificate(own->epd_.data(), own->epd_.size(), *farCert))))
        own->closeSession(PeerSession::kAbort);
    if (s->state_ == PeerSession::kOpen)
        sendStartupChunk(chunk::kRIKeying, riKeying.data(), riKeying.size(), nullptr, initiatorId, interfaceId, from,
                         true);
    return true;
}

// Takes the first usable answer among the addresses being tried and moves the attempt on to
// keying. The value is tag, cookie and, as the remainder, the certificate.
bool RtmfpInstance::onRHello(const uint8_t* v, size_t n, const EndpointAddress& from, int32_t interfaceId) {
    const uint8_t* p = v;
    const uint8_t *tag, *cookie, *end = v + n;
    size_t tagLength, cookieLength;
    if (!readVluBytes(p, end, tag, tagLength) || !readVluBytes(p, end, cookie, cookieLength))
        return false;
    PeerSession* s = sessionByTag(tag, tagLength);
    if (!s) {
        listener_.onUnknownTag(tag, tagLength, from);
        return true;
    }
    // Answers from further candidates arrive after the state has moved on and end here, so the
    // first one accepted fixes the far address.
    if (s->state_ != PeerSession::kIHelloSent)
        return true;
    RtmfpCertificate* farCert = crypto_.parseCertificate(p, size_t(end - p));
    if (!farCert)
        return true;
    Bytes certEpd;
    crypto_.encodeCertificateEpd(farCert, certEpd);
    // The certificate must be that of the end asked for, unless the attempt was started with an
    // empty epd, which accepts any. After a mismatch the attempt goes on and other addresses can
    // still answer.
    if (!s->epd_.empty() && certEpd != s->epd_ &&
        !crypto_.epdMatchesCertificate(s->epd_.data(), s->epd_.size(), *farCert)) {
        crypto_.releaseCertificate(farCert);
        return true;
    }
    Bytes component;
    SessionCrypto* keys = crypto_.checkCertificate(farCert, 0) ? crypto_.makeInitiatorKeyComponent(*farCert, component)
                                                               : nullptr;
    if (!keys) {
        crypto_.releaseCertificate(farCert);
        return true;
    }
    s->crypto_ = keys;
    s->farCertificate_ = farCert;
    s->farIdentity_.setFromCertificate(*farCert);
    s->cookie_.assign(cookie, cookie + cookieLength);
    s->nearComponent_ = component;
    s->farAddress_.copyFrom(&from);
    s->interface_ = interfaceId;
    // An end can be named by an epd other than the one its certificate encodes to. The connecting
    // entry is moved to the certificate's form, so openSession calls using that form find this
    // attempt.
    if (s->epd_ != certEpd) {
        auto it = connectingByEpd_.find(s->epd_);
        if (it != connectingByEpd_.end() && it->second == s)
            connectingByEpd_.erase(it);
        s->epd_ = certEpd;
        connectingByEpd_.emplace(certEpd, s);
    }
    s->state_ = PeerSession::kIIKeyingSent;
    // The other addresses are given up now, and the timers must go before the lists that describe
    // them.
    for (Timer* t : s->helloTimers_)
        TimerList::cancel(t);
    s->helloTimers_.clear();
    s->helloSends_.clear();
    s->sendIIKeying();
    return true;
}

// Adds the listed addresses to the attempt the tag names. All of them are decoded before the first
// is used, so a malformed list changes nothing.
bool RtmfpInstance::onRedirect(const uint8_t* v, size_t n, const EndpointAddress& from) {
    const uint8_t* p = v;
    const uint8_t *tag, *end = v + n;
    size_t tagLength;
    if (!readVluBytes(p, end, tag, tagLength))
        return false;
    std::vector<Ref<EndpointAddress>> listed;
    while (p < end) {
        Ref<EndpointAddress> a = makeRef<EndpointAddress>();
        int used = a->decode(p, end);
        if (!used)
            return false; // a truncated address spoils the whole chunk
        p += used;
        listed.push_back(a);
    }
    PeerSession* s = sessionByTag(tag, tagLength);
    if (!s) {
        listener_.onUnknownTag(tag, tagLength, from);
        return true;
    }
    if (s->state_ != PeerSession::kIHelloSent)
        return true;
    // A redirect without addresses points to its own sender.
    if (listed.empty())
        s->tryAddress(from, 0);
    // tryAddress returns false when the candidate list is full or the attempt has moved on, and
    // then the remaining addresses would fail as well.
    for (auto& a : listed)
        if (!s->tryAddress(*a, 0))
            break;
    return true;
}

// Returns an open session to this end if there is one, then an attempt already under way, and only
// then starts a new one. The addresses are used only in the last case. The pointer is borrowed
// from the session list.
PeerSession* RtmfpInstance::openSession(const Bytes& epd, const std::vector<const EndpointAddress*>& addresses,
                                        uint32_t spacingMs) {
    if (shuttingDown_)
        return nullptr;
    if (PeerSession* open = findSession(epd))
        return open;
    auto connecting = connectingByEpd_.find(epd);
    if (connecting != connectingByEpd_.end())
        return connecting->second;
    auto* s = new PeerSession(*this);
    int32_t handle = sessions_.append(s);
    RefObject::release(s);
    if (handle < 0)
        return nullptr;
    s->localId_ = uint32_t(handle);
    if (!s->startInitiator(epd)) {
        s->closeSession(PeerSession::kAbort);
        return nullptr;
    }
    uint32_t delay = 0;
    for (const EndpointAddress* a : addresses) {
        // With a spacing of 1000 ms and three addresses, the last of origin 3, the delays are 0,
        // 1000 and 5000, since 2000 is raised to the relay minimum. An empty entry still uses up
        // its step.
        if (a)
            s->tryAddress(*a, a->origin() == 3 ? std::max(delay, kRelayAddressDelayMs) : delay);
        delay += spacingMs;
    }
    return s;
}

void RtmfpInstance::sessionRemoved(PeerSession* session) {
    int32_t h = sessions_.find(session);
    if (h > 0)
        sessions_.remove(h);
}

void RtmfpInstance::pingOpenSessions() {
    for (int32_t h = sessions_.next(0); h > 0; h = sessions_.next(h)) {
        auto* s = static_cast<PeerSession*>(sessions_.valueAt(h));
        if (s->state() == PeerSession::kOpen)
            s->ping(nullptr, 0);
    }
}

// The flag goes up first, so a listener that reacts to a closing session cannot open another, and
// hellos that arrive now go unanswered.
void RtmfpInstance::shutdown() {
    shuttingDown_ = true;
    // Aborting a session removes it from sessions_, so the loop runs over a copy that also keeps
    // each one alive.
    std::vector<Ref<PeerSession>> all;
    for (int32_t h = sessions_.next(0); h > 0; h = sessions_.next(h))
        all.push_back(Ref<PeerSession>::share(static_cast<PeerSession*>(sessions_.valueAt(h))));
    for (auto& s : all)
        s->closeSession(PeerSession::kAbort);
}

// --- sessions --------------------------------------------------------------------------

PeerSession::PeerSession(RtmfpInstance& instance)
    : instance_(instance), keepaliveMs_(instance.keepaliveMs_), retransmitGiveUpMs_(instance.retransmitGiveUpMs_),
      lastSendTime_(instance.host().now() - 1), idleCloseMs_(RtmfpInstance::kIdleCloseMs) {}

PeerSession::~PeerSession() {
    cancelTimers();
    instance_.crypto().releaseSessionCrypto(crypto_);
    instance_.crypto().releaseCertificate(farCertificate_);
}

// Timers carry a plain pointer to the session, so all of them must be gone before it is destroyed.
// A session with a time-critical timer is counted in the instance, and the counters are lowered
// before the pointers are cleared.
void PeerSession::cancelTimers() {
    if (recvTcTimer_)
        --instance_.tcReceiving_;
    if (sendTcTimer_)
        --instance_.tcSending_;
    TimerList::cancel(recvTcTimer_);
    TimerList::cancel(sendTcTimer_);
    recvTcTimer_ = sendTcTimer_ = nullptr;
    for (Timer* t : helloTimers_)
        TimerList::cancel(t);
    helloTimers_.clear();
    helloSends_.clear();
    for (Timer** t : {&keyingTimer_, &openLimit_, &closeTimer_, &retransmitTimer_, &ackTimer_, &keepaliveTimer_,
                      &idleTimer_}) {
        TimerList::cancel(*t);
        *t = nullptr;
    }
}

// Starts the initiator role with a fresh random tag and the overall time limit. If it returns
// false, the state has already left kNew and the caller has to close the session.
bool PeerSession::startInitiator(const Bytes& epd) {
    if (state_ != kNew)
        return false;
    state_ = kIHelloSent;
    initiator_ = true;
    // Draws again if another attempt already uses the tag, because byTag_ must lead an answer to
    // exactly one session.
    do {
        tag_.assign(kTagLength, 0);
        if (!instance_.crypto().randomBytes(tag_.data(), tag_.size()))
            return false;
    } while (instance_.byTag_.count(tag_));
    instance_.byTag_[tag_] = this;
    epd_ = epd;
    // An attempt without an epd is not listed, so such attempts are not shared. emplace keeps an
    // existing entry, which is why the code that erases one first checks that it points to this
    // session.
    if (!epd.empty())
        instance_.connectingByEpd_.emplace(epd, this);
    openLimit_ = instance_.newTimer(int32_t(kOpenLimitMs), 0, openLimitTimer, this);
    return true;
}

// True means the address is being tried, including when it was already on the list. False means
// the list is full or the attempt is past its hello stage.
bool PeerSession::tryAddress(const EndpointAddress& address, uint32_t delayMs) {
    if (state_ != kIHelloSent || candidates_.size() >= kMaxCandidates)
        return false;
    for (auto& c : candidates_)
        if (c->equals(&address))
            return true;
    Ref<EndpointAddress> a = makeRef<EndpointAddress>();
    a->copyFrom(&address);
    candidates_.push_back(a);
    // The timer's index in helloTimers_ names its candidate.
    auto* t = new Timer(helloTimer, this, false);
    instance_.timers_.schedule(t, int32_t(delayMs), 0);
    RefObject::release(t);
    // candidates_, helloTimers_ and helloSends_ grow together, one entry each per address, and
    // helloTimer relies on equal indexes.
    helloTimers_.push_back(t);
    helloSends_.push_back(0);
    return true;
}

void PeerSession::helloTimer(Timer* t, uint32_t, void* user) {
    auto* s = static_cast<PeerSession*>(user);
    if (s->state_ != kIHelloSent)
        return;
    auto it = std::find(s->helloTimers_.begin(), s->helloTimers_.end(), t);
    if (it == s->helloTimers_.end())
        return;
    size_t index = size_t(it - s->helloTimers_.begin());
    Bytes hello;
    putVluBytes(hello, s->epd_);
    hello.insert(hello.end(), s->tag_.begin(), s->tag_.end());
    // The hello goes out on every interface, since the one that leads to the address is not known
    // yet. With no interfaces counted, interface 0 is still tried.
    for (int32_t i = 0; i < int32_t(s->instance_.interfaces_ ? s->instance_.interfaces_ : 1); ++i)
        s->instance_.sendStartupChunk(chunk::kIHello, hello.data(), hello.size(), nullptr, 0, i,
                                      *s->candidates_[index], true);
    // Resends after 1500, 3000, 4500 ... ms: 1500 x n after the n-th send.
    uint32_t n = ++s->helloSends_[index];
    // For an address tried at once the sends fall at 0, 1.5, 4.5 and 9 s, and so on. The eleventh,
    // at 82.5 s, is the last before the 95 s open limit ends the attempt.
    TimerList::setFireTime(t, s->instance_.host().now() + kResendStepMs * n);
}

// Builds and signs the keying chunk once and keeps it, so resends repeat the same bytes.
// onCookieChange calls this again with a new cookie, which restarts the count and the timer. The
// delay of 0 makes the timer do the first send.
void PeerSession::sendIIKeying() {
    Bytes v;
    putLe32(v, localId_);
    putVluBytes(v, cookie_);
    putVluBytes(v, instance_.crypto().copyOwnCertificate());
    putVluBytes(v, nearComponent_);
    Bytes sig = instance_.crypto().sign(v.data(), v.size());
    v.insert(v.end(), sig.begin(), sig.end());
    keyingPayload_ = v;
    keyingSends_ = 0;
    TimerList::cancel(keyingTimer_);
    keyingTimer_ = instance_.newTimer(0, 0, keyingTimer, this);
}

void PeerSession::keyingTimer(Timer* t, uint32_t now, void* user) {
    auto* s = static_cast<PeerSession*>(user);
    // A timer that is no longer the session's current one must not send. If it is the current one
    // but the state has moved on, the field is cleared as the timer ends.
    if (s->state_ != kIIKeyingSent || s->keyingTimer_ != t) {
        if (s->keyingTimer_ == t)
            s->keyingTimer_ = nullptr;
        return;
    }
    s->instance_.sendStartupChunk(chunk::kIIKeying, s->keyingPayload_.data(), s->keyingPayload_.size(), nullptr, 0,
                                  s->interface_, s->farAddress_, true);
    ++s->keyingSends_;
    TimerList::setFireTime(t, now + kResendStepMs * s->keyingSends_);
}

// Limits hello and keying together: the time runs from startInitiator and does not start over when
// keying begins.
void PeerSession::openLimitTimer(Timer*, uint32_t, void* user) {
    auto* s = static_cast<PeerSession*>(user);
    s->openLimit_ = nullptr;
    if (s->state_ == kIHelloSent || s->state_ == kIIKeyingSent)
        s->closeSession(kAbort);
}

// The responder can send session packets as soon as its keying answer is out, and these may
// overtake that answer. They are kept undecrypted until onRIKeying has the keys; when there are
// too many, the oldest go first.
void PeerSession::onUndecryptable(const uint8_t* datagram, size_t length) {
    if (state_ != kIIKeyingSent)
        return;
    early_.emplace_back(datagram, datagram + length);
    while (early_.size() > kMaxEarlyPackets)
        early_.pop_front();
}

// Sends one chunk in its own packet to the current far address. False means there are no keys yet,
// so nothing could be protected for the far end.
bool PeerSession::sendChunk(uint8_t type, const uint8_t* value, size_t length) {
    if (!keyed_)
        return false;
    instance_.sendStartupChunk(type, value, length, this, farId_, interface_, farAddress_, false);
    lastSendTime_ = instance_.host().now();
    return true;
}

void PeerSession::keepaliveTimer(Timer* t, uint32_t now, void* user) {
    auto* s = static_cast<PeerSession*>(user);
    if (s->state_ != kOpen) {
        s->keepaliveTimer_ = nullptr;
        TimerList::cancel(t);
        return;
    }
    // With an interval of 10000 ms and a last send at 7000, a check at 10000 moves itself to
    // 17000. While a retransmit is armed the check moves a full interval on from now, since that
    // timer already watches the path.
    uint32_t deadline = (s->retransmitArmed_ ? now : s->lastSendTime_) + s->keepaliveMs_;
    if (timeBefore(now, deadline)) {
        TimerList::setFireTime(t, deadline);
        return;
    }
    s->sendKeepalivePing(); // silence for the whole interval
}

// The pending flag and the armed retransmit stay set until onPacket sees a ping reply or an
// acknowledgement.
void PeerSession::sendKeepalivePing() {
    sendChunk(chunk::kPing, nullptr, 0);
    keepalivePending_ = true;
    armRetransmit();
}

void PeerSession::noteTimeCriticalReceived(uint8_t packetFlags) {
    uint32_t now = instance_.host().now();
    if (packetFlags & packetflag::kTimeCritical) {
        lastTcReceived_ = now;
        // The timer pointer doubles as the mark that this session is counted in tcReceiving_, so
        // the count goes up only when a timer is created.
        if (!recvTcTimer_) {
            recvTcTimer_ = instance_.newTimer(int32_t(kTimeCriticalHoldMs), 0, recvTcTimer, this);
            ++instance_.tcReceiving_;
        }
    }
    // Without the bit, the stored time is held at no more than 1600 ms ago: last heard at 1000 and
    // now 5000, it becomes 3400. So it does not age without limit.
    if (packetFlags & packetflag::kTimeCriticalReverse)
        lastTcrReceived_ = now;
    else if (timeBefore(lastTcrReceived_, now - 2 * kTimeCriticalHoldMs))
        lastTcrReceived_ = now - 2 * kTimeCriticalHoldMs;
}

void PeerSession::noteTimeCriticalSent() {
    lastTcSent_ = instance_.host().now();
    if (!sendTcTimer_) {
        sendTcTimer_ = instance_.newTimer(int32_t(kTimeCriticalHoldMs), 0, sendTcTimer, this);
        ++instance_.tcSending_;
    }
}

// Each moves itself on while time-critical packets keep coming (going);
// 800 ms after the last one the session no longer counts.
static void holdTimeCritical(Timer* t, uint32_t now, uint32_t last, Timer*& field, uint32_t& count) {
    // A packet at 1000 sets the timer for 1800. If another came at 1500, the callback at 1800
    // finds the hold running to 2300 and moves itself there.
    if (timeBefore(now, last + kTimeCriticalHoldMs)) {
        TimerList::setFireTime(t, last + kTimeCriticalHoldMs);
        return;
    }
    // Clearing the field and lowering the count belong together. If the field stayed set,
    // cancelTimers would lower the count a second time.
    field = nullptr;
    --count;
}

void PeerSession::recvTcTimer(Timer* t, uint32_t now, void* user) {
    auto* s = static_cast<PeerSession*>(user);
    holdTimeCritical(t, now, s->lastTcReceived_, s->recvTcTimer_, s->instance_.tcReceiving_);
}

void PeerSession::sendTcTimer(Timer* t, uint32_t now, void* user) {
    auto* s = static_cast<PeerSession*>(user);
    holdTimeCritical(t, now, s->lastTcSent_, s->sendTcTimer_, s->instance_.tcSending_);
}

uint8_t PeerSession::timeCriticalReverseBit() const {
    uint32_t n = instance_.tcReceiving_;
    return n > 1 || (n == 1 && !sendTcTimer_) ? packetflag::kTimeCriticalReverse : 0;
}

bool PeerSession::noCompetingTimeCritical() const { return !sendTcTimer_ && instance_.tcSending_ == 0; }

// Gives back one use. With the last one gone, an attempt still connecting is aborted, while an
// open session only starts its idle time and can be picked up again.
void PeerSession::releaseSession() {
    if (useCount_ > 0)
        --useCount_;
    if (inUse())
        return;
    if (state_ == kNew || state_ == kIHelloSent || state_ == kIIKeyingSent)
        closeSession(kAbort); // nobody waits for it any more
    else
        flowGone();
}

void PeerSession::flowGone() {
    if (!inUse())
        idleSince_ = instance_.host().now();
}

void PeerSession::idleTimer(Timer* t, uint32_t now, void* user) {
    auto* s = static_cast<PeerSession*>(user);
    if (s->state_ != kOpen) {
        s->idleTimer_ = nullptr;
        TimerList::cancel(t);
        return;
    }
    // The timer repeats every 5000 ms, so returning is enough to be asked again, and an idle
    // session may close up to about 5 seconds late. A session in use does not close, however long
    // ago idleSince_ was.
    if (s->inUse() || now - s->idleSince_ < s->idleCloseMs_)
        return;
    s->idleTimer_ = nullptr;
    TimerList::cancel(t);
    s->closeSession(kOrderly);
}

void PeerSession::setKeepaliveInterval(uint32_t ms) {
    keepaliveMs_ = ms;
    // A shorter interval counts from the last send now, not from the next
    // check of the old one.
    if (keepaliveTimer_)
        TimerList::setFireTime(keepaliveTimer_, lastSendTime_ + ms);
}

// The reply brings the body back to the listener, except for a body starting with 0x00: onPacket
// takes that for the answer to a mobility probe.
bool PeerSession::ping(const uint8_t* body, size_t length) {
    return state_ == kOpen && sendChunk(chunk::kPing, body, length);
}

// Walks the chunks of one decrypted packet. Flows and acknowledgements are updated as they come,
// while acknowledging, loss handling and sending wait until the whole packet has been read. A
// chunk that fails ends the walk, but what came before it stays in effect.
void PeerSession::onPacket(const PacketHeader& header, const uint8_t* chunks, size_t length,
                           const EndpointAddress& from, int32_t interfaceId) {
    bool startup = header.mode() == packetflag::kModeStartup;
    uint8_t expected = initiator_ ? packetflag::kModeResponder : packetflag::kModeInitiator;
    // Each side sends with its own role in the mode bits, so a packet carrying our own role did
    // not come from the far end.
    if (!startup && header.mode() != expected)
        return;
    if (!startup) {
        updateRtt(header);
        noteTimeCriticalReceived(header.flags);
    }
    ChunkReader reader(chunks, length);
    uint8_t type;
    const uint8_t* v;
    size_t n;
    Ref<PeerSession> hold = Ref<PeerSession>::share(this);
    // The last three numbers pass from one data chunk to the next, so that a kNextUserData chunk
    // can build on the one before it. They start afresh with each packet.
    bool haveLast = false, anyData = false, anyAck = false;
    uint64_t lastFlow = 0, lastSequence = 0, lastForward = 0, highestPacket = 0;
    // Taken before any acknowledgement chunk lowers the figure, because the loss handling after
    // the loop needs what was in flight when the packet arrived.
    uint32_t inFlightBefore = outstandingBytes_;
    bool stopped = false;
    while (!stopped && reader.nextChunk(type, v, n)) {
        bool ok = true;
        // Startup packets are not protected by the session's keys, so only the two chunks that
        // finish a handshake are read from them.
        if (startup) {
            if (type == chunk::kRIKeying)
                ok = onRIKeying(v, n);
            else if (type == chunk::kRHelloCookieChange)
                ok = onCookieChange(v, n);
        } else {
            // Compared anew for each chunk, as an earlier chunk in the same packet may have
            // changed the far address. Close chunks count only when they come over the session's
            // current path.
            bool sameEnd = from.equals(&farAddress_) && interfaceId == interface_;
            switch (type) {
            case chunk::kPing:
                ok = state_ == kOpen && sendChunk(chunk::kPingReply, v, n);
                break;
            case chunk::kPingReply:
                keepalivePending_ = false;
                retransmitArmed_ = false;
                ok = state_ == kOpen;
                if (ok && n > 0 && v[0] == 0x00)
                    onMobilityReply(v, n, from, interfaceId);
                else if (ok)
                    instance_.listener().onPingReply(this, v, n);
                break;
            case chunk::kCloseRequest:
                ok = keyed_ && sameEnd;
                if (ok) {
                    // When the session is already closing this call returns at once, but the
                    // acknowledgement is still sent. A far end that missed the first one and asks
                    // again therefore gets another.
                    closeSession(kFarAsked);
                    sendChunk(chunk::kCloseAck, nullptr, 0);
                }
                break;
            case chunk::kCloseAck:
                ok = keyed_ && sameEnd;
                if (ok) {
                    // For a session that is already closing the call does nothing, so the state is
                    // set and the session finalized right after it. An open one has gone through
                    // the full close by then and is skipped.
                    closeSession(kAcknowledged);
                    if (state_ != kClosed) {
                        state_ = kClosed;
                        finalize();
                    }
                }
                break;
            case chunk::kUserData:
            case chunk::kNextUserData:
                ok = state_ == kOpen &&
                     onUserDataChunk(type, v, n, haveLast, lastFlow, lastSequence, lastForward);
                anyData = anyData || ok;
                break;
            case chunk::kAckBitmap:
            case chunk::kAckRanges:
                ok = state_ == kOpen && onAckChunk(type, v, n, highestPacket);
                anyAck = anyAck || ok;
                break;
            case chunk::kForwardedIHello:
                ok = state_ == kOpen && instance_.onIHello(v, n, from, interfaceId, true);
                break;
            case chunk::kBufferProbe: {
                uint64_t id = 0;
                // A probe for a flow we receive makes the acknowledgement go out without waiting.
                // An unknown flow ID is not an error, and the walk continues.
                ok = state_ == kOpen && decodeVlu64(v, &id, v + n) > 0;
                auto it = ok ? recvFlows_.find(id) : recvFlows_.end();
                if (it != recvFlows_.end()) {
                    ackNow_ = true;
                    scheduleAck(it->second.get());
                }
                break;
            }
            case chunk::kFlowException: {
                uint64_t id = 0, code = 0;
                const uint8_t* p = v;
                int a = decodeVlu64(p, &id, v + n);
                int b = a ? decodeVlu64(p + a, &code, v + n) : 0;
                ok = state_ == kOpen && b > 0;
                // Send flow IDs are list handles, so a value of 0x80000000 or more cannot name one
                // and would turn negative in the cast.
                if (ok && id < 0x80000000u) {
                    if (auto* f = static_cast<RtmfpSendFlow*>(sendFlows_.valueAt(int32_t(id))))
                        f->onException(code);
                }
                break;
            }
            default:
                break;
            }
        }
        if (!ok)
            stopped = true;
    }
    // Only a packet that was understood to its end may start a probe of a new address.
    if (!startup && !stopped && reader.endedCleanly())
        checkMobility(from, interfaceId);
    // Any of the chunks may have closed the session, and a closed one must not acknowledge or
    // send.
    if (state_ != kOpen)
        return;
    // The first packet with data leaves its acknowledgement to the delay timer. A second one
    // arriving while acknowledgements are still owed asks for them at once.
    if (anyData) {
        if (dataSinceAck_ && !needAck_.empty())
            ackNow_ = true;
        dataSinceAck_ = true;
    }
    if (anyAck) {
        packetsSinceAck_ = 0;
        keepalivePending_ = false;
        processAckedLoss(highestPacket, inFlightBefore);
        retransmitArmed_ = false;
    }
    // Acknowledgements may have made room for more data, and owed ones may be due, so sending is
    // tried once, after all the chunks.
    pump();
}

// Called when a good packet came from another address or interface. The session does not move yet:
// it sends a ping there, and only a matching reply in onMobilityReply changes the address.
void PeerSession::checkMobility(const EndpointAddress& from, int32_t interfaceId) {
    if (state_ != kOpen || (from.equals(&farAddress_) && interfaceId == interface_))
        return;
    uint32_t counter = instance_.seconds_;
    // Allows one probe per second. A probe in second 7 stores 8, so a second one in that second is
    // refused (8 <= 8), and in second 8 the test passes with 9.
    if (counter + 1 <= lastMobilityProbe_)
        return;
    lastMobilityProbe_ = counter + 1;
    Bytes body = mobilityBody(counter, from);
    instance_.sendStartupChunk(chunk::kPing, body.data(), body.size(), this, farId_, interfaceId, from, false);
    lastSendTime_ = instance_.host().now();
}

// Marker 0x00, the seconds counter (least significant byte first), then the
// hash of those, the probed address and the instance's secret.
Bytes PeerSession::mobilityBody(uint32_t counter, const EndpointAddress& to) const {
    // The body carries all that is needed to check the reply, so no list of probed addresses is
    // kept.
    Bytes body{0x00};
    putLe32(body, counter);
    Bytes input = body;
    std::string address = RtmfpInstance::addressKey(to);
    input.insert(input.end(), address.begin(), address.end());
    input.insert(input.end(), instance_.cookieSecret_, instance_.cookieSecret_ + sizeof instance_.cookieSecret_);
    size_t at = body.size();
    body.resize(at + 32);
    sha256OneShot(input.data(), input.size(), body.data() + at);
    secureZero(input.data(), input.size());
    return body;
}

// Accepts the new path if the echoed body is one we would have made for the address the reply came
// from. A body sent to one address and returned from another gives a different hash.
void PeerSession::onMobilityReply(const uint8_t* v, size_t n, const EndpointAddress& from, int32_t interfaceId) {
    constexpr size_t kBodyLength = 5 + 32;
    constexpr uint32_t kOldestSeconds = 132;
    if (n != kBodyLength)
        return;
    uint32_t counter = getLe32(v + 1);
    // At second 200 a counter of 68 is 132 seconds old and passes, while 67 is refused. A counter
    // ahead of the clock wraps to a huge difference and fails too. The second test lets each
    // counter be used once and refuses older ones.
    if (instance_.seconds_ - counter > kOldestSeconds || counter + 1 <= lastMobilityAccepted_)
        return;
    Bytes expected = mobilityBody(counter, from);
    if (std::memcmp(expected.data(), v, kBodyLength) != 0)
        return;
    lastMobilityAccepted_ = counter + 1;
    Ref<PeerSession> hold = Ref<PeerSession>::share(this);
    // The address is set before the interface, because setInterface pumps waiting data and that
    // must already go to the new address.
    setFarAddress(from);
    setInterface(interfaceId);
    instance_.postWork(RtmfpInstance::kWorkAddressChanged, this);
}

void PeerSession::tellFlowsAddressChanged() {
    Ref<PeerSession> hold = Ref<PeerSession>::share(this);
    // An owner's call may close flows, so they are held and taken from
    // copies of the lists.
    std::vector<Ref<RtmfpSendFlow>> sends;
    for (int32_t h = sendFlows_.next(0); h > 0; h = sendFlows_.next(h))
        sends.push_back(Ref<RtmfpSendFlow>::share(static_cast<RtmfpSendFlow*>(sendFlows_.valueAt(h))));
    std::vector<Ref<RtmfpRecvFlow>> recvs;
    for (auto& [id, f] : recvFlows_)
        recvs.push_back(f);
    // The state is tested before each call, since an owner told earlier may have closed the whole
    // session.
    for (auto& f : sends)
        if (state_ == kOpen)
            f->sessionAddressChanged();
    for (auto& f : recvs)
        if (state_ == kOpen)
            f->sessionAddressChanged();
}

// Keeps byAddress_ in step with the address. The old key is removed only if it still leads to this
// session, as another may have taken it over. The round-trip time belongs to the old path, so it
// has to be measured again.
void PeerSession::setFarAddress(const EndpointAddress& address) {
    auto a = instance_.byAddress_.find(RtmfpInstance::addressKey(farAddress_));
    if (a != instance_.byAddress_.end() && a->second == this)
        instance_.byAddress_.erase(a);
    farAddress_.copyFrom(&address);
    if (state_ == kOpen)
        instance_.byAddress_[RtmfpInstance::addressKey(farAddress_)] = this;
    rttMeasured_ = false;
}

void PeerSession::setInterface(int32_t interfaceId) {
    interface_ = interfaceId;
    rttMeasured_ = false;
    pump(); // what waited goes out on the new path
}

// The initiator's last handshake step. False is returned when keying is not under way or the chunk
// is cut short; a bad signature gives true and leaves the attempt running.
bool PeerSession::onRIKeying(const uint8_t* v, size_t n) {
    if (state_ != kIIKeyingSent || n <= 3)
        return false;
    uint32_t responderId = getLe32(v);
    const uint8_t* p = v + 4;
    const uint8_t *component, *end = v + n;
    size_t componentLength;
    if (!readVluBytes(p, end, component, componentLength))
        return false;
    cookieChangeAllowed_ = false;
    // Signed are the responder's ID and component as received, followed by our own component,
    // which the responder adds without sending it.
    Bytes signedPart(v, p);
    signedPart.insert(signedPart.end(), nearComponent_.begin(), nearComponent_.end());
    CryptoAdapter& c = instance_.crypto();
    if (!c.verifySignature(signedPart.data(), signedPart.size(), p, size_t(end - p), farCertificate_) ||
        !c.takeResponderKeyComponent(*farCertificate_, component, componentLength, crypto_))
        return true; // the far end's resends or the open limit decide
    farId_ = responderId;
    farComponent_.assign(component, component + componentLength);
    keyed_ = true;
    // The attempt leaves the tag and connecting lookups before opened() enters it under its
    // address and epd, so it is not found as both connecting and open.
    instance_.byTag_.erase(tag_);
    auto it = instance_.connectingByEpd_.find(epd_);
    if (it != instance_.connectingByEpd_.end() && it->second == this)
        instance_.connectingByEpd_.erase(it);
    opened();
    // Datagrams that came before the keys, oldest first.
    std::deque<Bytes> kept;
    // Swapped into a local list because handling these packets may close the session or reach this
    // code's members again. They are replayed as coming from the far address, so they start no
    // mobility probe.
    kept.swap(early_);
    for (const Bytes& d : kept)
        instance_.receiveDatagram(d.data(), d.size(), farAddress_, interface_);
    return true;
}

// Replaces a cookie whose period has run out and signs the keying anew. This is honoured once per
// attempt, so the two ends cannot go round in circles.
bool PeerSession::onCookieChange(const uint8_t* v, size_t n) {
    if (state_ != kIIKeyingSent || !cookieChangeAllowed_)
        return false;
    const uint8_t* p = v;
    const uint8_t *old, *end = v + n;
    size_t oldLength;
    if (!readVluBytes(p, end, old, oldLength) || p == end)
        return false;
    cookieChangeAllowed_ = false;
    cookie_.assign(p, end);
    sendIIKeying();
    return true;
}

// Shared last step of both roles. Keys, far ID, address and epd must be set before the call. The
// listener is told last, when the session can already be found and has its timers, and it may
// close the session from within that call.
void PeerSession::opened() {
    state_ = kOpen;
    TimerList::cancel(openLimit_);
    openLimit_ = nullptr;
    TimerList::cancel(keyingTimer_);
    keyingTimer_ = nullptr;
    instance_.byAddress_[RtmfpInstance::addressKey(farAddress_)] = this;
    instance_.byEpd_[epd_].insert(this);
    keepaliveTimer_ = instance_.newTimer(int32_t(keepaliveMs_), 5000, keepaliveTimer, this);
    idleSince_ = instance_.host().now();
    idleTimer_ = instance_.newTimer(int32_t(idleCloseMs_), 5000, idleTimer, this);
    instance_.listener().onSessionOpened(this);
}

void PeerSession::closeTimer(Timer* t, uint32_t now, void* user) {
    auto* s = static_cast<PeerSession*>(user);
    if (s->closeTimer_ != t)
        return;
    // A near close repeats its request every 5 seconds. With punctual timers that makes 18
    // requests, from 0 to 85 s, and at 90 s it gives up. A lingering session gets here once, after
    // its 19 seconds, and goes straight on to the end.
    if (s->state_ == kNearClose && now - s->closeStarted_ < kNearCloseGiveUpMs) {
        s->sendChunk(chunk::kCloseRequest, nullptr, 0);
        TimerList::setFireTime(t, now + kCloseResendMs);
        return;
    }
    s->closeTimer_ = nullptr;
    s->state_ = kClosed;
    s->finalize();
}

// Ends the session for any reason. The lookups are cleared at once, so a new session to the same
// end can start, while the list entry stays until finalize() and the ID still works during a near
// close or linger.
void PeerSession::closeSession(int reason) {
    // A close in progress can be cut short only by an abort. Repeats of the other reasons have no
    // effect.
    if (closing_ && reason != kAbort)
        return;
    bool wasClosing = closing_;
    closing_ = true;
    // finalize() below gives up the list's reference, which may be the last one, so the object is
    // held until this method is done.
    Ref<PeerSession> hold = Ref<PeerSession>::share(this);
    instance_.byTag_.erase(tag_);
    auto a = instance_.byAddress_.find(RtmfpInstance::addressKey(farAddress_));
    if (a != instance_.byAddress_.end() && a->second == this)
        instance_.byAddress_.erase(a);
    auto e = instance_.byEpd_.find(epd_);
    if (e != instance_.byEpd_.end()) {
        e->second.erase(this);
        if (e->second.empty())
            instance_.byEpd_.erase(e);
    }
    auto c = instance_.connectingByEpd_.find(epd_);
    if (c != instance_.connectingByEpd_.end() && c->second == this)
        instance_.connectingByEpd_.erase(c);
    for (Timer* t : helloTimers_)
        TimerList::cancel(t);
    helloTimers_.clear();
    helloSends_.clear();
    TimerList::cancel(keyingTimer_);
    keyingTimer_ = nullptr;
    TimerList::cancel(openLimit_);
    openLimit_ = nullptr;
    // Remembered before the flows are dropped and the state changes, because both the abort branch
    // and the notice to the listener depend on it.
    int before = state_;
    dropFlows();
    switch (reason) {
    case kOrderly:
        state_ = kNearClose;
        break;
    case kFarAsked:
        state_ = kFarCloseLinger;
        break;
    case kAcknowledged:
        state_ = kClosed;
        break;
    default:
        // An abort sends a close acknowledgement instead of a request, so the far end can drop the
        // session at once and no answer is awaited. An attempt that never opened has nothing to
        // send and ends as kFailed.
        if (before == kOpen || before == kNearClose) {
            sendChunk(chunk::kCloseAck, nullptr, 0);
            state_ = kClosed;
        } else if (before == kNew || before == kIHelloSent || before == kIIKeyingSent) {
            state_ = kFailed;
        } else {
            state_ = kClosed;
        }
    }
    // The listener hears of a close once, and only for a session that was open. An attempt that
    // fails is not reported through this call.
    if (!wasClosing && before == kOpen)
        instance_.listener().onSessionClosed(this);
    TimerList::cancel(closeTimer_);
    closeTimer_ = nullptr;
    if (state_ == kFarCloseLinger) {
        closeTimer_ = instance_.newTimer(int32_t(kFarCloseLingerMs), 0, closeTimer, this);
    } else if (state_ == kNearClose) {
        // The start time is set before the first request, as closeTimer measures the 90 seconds
        // from it.
        closeStarted_ = instance_.host().now();
        sendChunk(chunk::kCloseRequest, nullptr, 0);
        closeTimer_ = instance_.newTimer(int32_t(kCloseResendMs), 0, closeTimer, this);
    } else {
        finalize();
    }
}

// The single way out of the session list, guarded so that it runs once. Removing the entry may
// destroy the session, so nothing here touches it afterwards, and a caller that goes on using it
// needs a reference of its own.
void PeerSession::finalize() {
    if (finalized_)
        return;
    finalized_ = true;
    cancelTimers();
    instance_.sessionRemoved(this);
}

} // namespace coreplayer::rtmfp
