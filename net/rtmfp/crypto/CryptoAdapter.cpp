/*
 * Implements the RTMFP cryptography profile: certificates and peer identities, the Diffie-Hellman
 * key exchange, and the protection of packets. An initiator calls makeInitiatorKeyComponent, the
 * far end answers through makeResponderKeyComponent, and the initiator finishes with
 * takeResponderKeyComponent; both ends then hold a SessionCrypto whose keys come from derive.
 * Negotiation has to run before derive, because derive keys just those HMAC objects that
 * negotiation created. encryptPacket and decryptPacket work on such a session, or on a shared
 * default one when given null. The adapter's own certificate and identity are built once, in the
 * constructor, and later calls compare or hash them.
 */
#include "net/rtmfp/crypto/CryptoAdapter.h"

#include <cstring>

namespace coreplayer::rtmfp {

namespace {

// The startup packets' key of this cryptography profile: 16 ASCII bytes
// every peer of the profile uses before a session has keys of its own.
const uint8_t kDefaultSessionKey[16] = {'Q', 'E', 'L', ' ', 'R', 'T', 'M', 'F', 'P', ' ', 'k', 'e', 'y', ' ', '0', '1'};

constexpr size_t kStaticPrivateKeyLength = 16;

// Private key length in bytes for each supported group, 0 for others. setUpGroup doubles it when
// bit 0 of settings_.flags is set.
size_t privateKeyLength(int group) { return group == 2 ? 16 : group == 5 ? 32 : group == 14 ? 48 : 0; }

void wipe(Bytes& b) {
    // The bytes are zeroed first because clear drops the size but leaves the old contents in the
    // vector's storage.
    secureZero(b.data(), b.size());
    b.clear();
}

bool appendOptionBytes(ByteBuffer& out, uint64_t type, const Bytes& value) {
    return appendOption(out, type, value.data(), uint32_t(value.size()));
}

Bytes vluThen(uint64_t v, const uint8_t* tail, size_t n) {
    // Ten bytes hold any 64-bit value at seven bits per byte.
    uint8_t head[10];
    int h = encodeVlu(v, head);
    Bytes b(head, head + h);
    if (n)
        b.insert(b.end(), tail, tail + n);
    return b;
}

Bytes toBytes(const ByteBuffer& b) { return Bytes(b.data(), b.data() + b.length()); }

} // namespace

// --- certificates -------------------------------------------------------------

void RtmfpCertificate::clear() {
    raw_.clear();
    signedLength_ = 0;
    hasHostname_ = false;
    hostname_.clear();
    for (Key& k : keys_)
        k = Key();
    flags_ = 0;
}

// Works on its own copy of the input, so key offsets refer to raw_ and the caller may free its
// buffer. Empty input succeeds and gives an empty certificate; a malformed option clears
// everything and fails. Options of unknown type are passed over.
bool RtmfpCertificate::parse(const uint8_t* bytes, size_t length) {
    clear();
    if (!bytes && length)
        return false;
    raw_.assign(bytes, bytes + length);
    const uint8_t* p = raw_.data();
    const uint8_t* end = p + raw_.size();
    bool marked = false;
    while (p < end) {
        // Remembers where the option starts, so that the signed part ends before the marker and
        // does not include it.
        const uint8_t* at = p;
        Option o;
        if (!nextOption(p, end, o)) {
            clear();
            return false;
        }
        if (o.marker) {
            // With options of 3 and 4 bytes ahead of the marker, signedLength_ is 7. What follows
            // the marker stays in raw_ but is not interpreted.
            signedLength_ = size_t(at - raw_.data());
            marked = true;
            break;
        }
        if (o.type == 0x00) {
            hostname_.assign(reinterpret_cast<const char*>(o.value), o.length);
            hasHostname_ = true;
        } else if (o.type == 0x0a) {
            flags_ |= kAncillary;
        } else if (o.type == 0x15 || o.type == 0x1d) {
            // Type 0x15 names a group the peer can use, while 0x1d names a group and carries the
            // peer's fixed public key for it. If the group number does not decode, the option is
            // skipped and the parse goes on.
            uint32_t group = 0;
            int n = decodeVlu32(o.value, &group, o.value + o.length);
            if (!n)
                continue;
            flags_ |= group == 14 ? kGroup14 : group == 5 ? kGroup5 : group == 2 ? kGroup2 : 0;
            if (o.type == 0x1d) {
                flags_ |= kStaticKeys;
                int slot = slotOf(int(group));
                if (slot >= 0) {
                    keys_[slot].present = true;
                    // The key is what remains after the n bytes of the group number. It is kept as
                    // an offset, which stays valid if raw_ is copied or moved to other storage.
                    keys_[slot].offset = uint32_t(o.value + n - raw_.data());
                    keys_[slot].length = o.length - uint32_t(n);
                }
            }
        }
    }
    // Without a marker the whole certificate counts as signed.
    if (!marked)
        signedLength_ = raw_.size();
    return true;
}

// A certificate with static keys supports a group only through a non-empty key for it; a group
// that was merely announced then does not count. Without static keys the announced flags decide.
// The last arm relies on slotOf to refuse groups other than 2, 5 and 14.
bool RtmfpCertificate::supportsGroup(int group) const {
    int slot = slotOf(group);
    if (slot < 0)
        return false;
    if (flags_ & kStaticKeys)
        return keys_[slot].present && keys_[slot].length > 0;
    return flags_ & (group == 2 ? kGroup2 : group == 5 ? kGroup5 : kGroup14);
}

// Returns a pointer into raw_, so it lasts no longer than the certificate's present contents. On
// null, length is left untouched.
const uint8_t* RtmfpCertificate::staticKey(int group, size_t* length) const {
    int slot = slotOf(group);
    if (slot < 0 || !keys_[slot].present || !keys_[slot].length)
        return nullptr;
    *length = keys_[slot].length;
    return raw_.data() + keys_[slot].offset;
}

// --- identities and EPDs --------------------------------------------------------------

bool PeerIdentity::setFromPeerIdText(const std::string& text) {
    ByteBuffer b;
    if (text.empty() || !b.appendFromHex(text.c_str()))
        return false;
    return setFromPeerIdBytes(b.data(), b.length());
}

// Takes an ID of any length, including zero; hasPeerId_ rather than the size tells whether one is
// set.
bool PeerIdentity::setFromPeerIdBytes(const uint8_t* bytes, size_t length) {
    if (!bytes && length)
        return false;
    peerId_.assign(bytes, bytes + length);
    hasPeerId_ = true;
    return true;
}

// The peer ID is the SHA-256 digest of the signed part, so bytes after the marker do not affect
// it. For the ancillary option just its presence is carried over, with an empty value.
bool PeerIdentity::setFromCertificate(const RtmfpCertificate& c) {
    uint8_t id[32];
    if (!sha256OneShot(c.raw().data(), c.signedLength(), id))
        return false;
    setFromPeerIdBytes(id, 32);
    hasAncillary_ = c.flags() & RtmfpCertificate::kAncillary;
    ancillary_.clear();
    hasHostname_ = c.hasHostname();
    hostname_ = c.hostname();
    return true;
}

void PeerIdentity::setHostname(const std::string& hostname) {
    hostname_ = hostname;
    hasHostname_ = true;
}

void PeerIdentity::setAncillary(const uint8_t* bytes, size_t length) {
    ancillary_.assign(bytes, bytes + length);
    hasAncillary_ = true;
}

// Writes the fields that are set, in the fixed order peer ID, hostname, ancillary data. The order
// matters because groupAddressText hashes the encoded bytes. On failure the buffer returns to its
// old length, so no partial EPD is left behind.
bool PeerIdentity::encodeEpd(ByteBuffer& out) const {
    uint32_t old = out.length();
    bool ok = (!hasPeerId_ || appendOptionBytes(out, 0x0f, peerId_)) &&
              (!hasHostname_ || appendOption(out, 0x00, hostname_.data(), uint32_t(hostname_.size()))) &&
              (!hasAncillary_ || appendOptionBytes(out, 0x0a, ancillary_));
    if (!ok)
        out.setLength(old);
    return ok;
}

void PeerIdentity::clear() {
    hasPeerId_ = hasHostname_ = hasAncillary_ = false;
    peerId_.clear();
    ancillary_.clear();
    hostname_.clear();
}

// Replaces the whole identity. When an option type is repeated the last one wins, and markers and
// unknown types are skipped. On a malformed option the fields read before it remain set, so the
// result counts only if this returns true.
bool PeerIdentity::parseEpd(const uint8_t* bytes, size_t length) {
    clear();
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    while (p < end) {
        Option o;
        if (!nextOption(p, end, o))
            return false;
        if (o.marker)
            continue;
        if (o.type == 0x0f)
            setFromPeerIdBytes(o.value, o.length);
        else if (o.type == 0x00)
            setHostname(std::string(reinterpret_cast<const char*>(o.value), o.length));
        else if (o.type == 0x0a)
            setAncillary(o.value, o.length);
    }
    return true;
}

std::string PeerIdentity::peerIdText() const {
    ByteBuffer b;
    b.appendHex(peerId_.data(), uint32_t(peerId_.size()));
    return std::string(reinterpret_cast<const char*>(b.data()), b.length());
}

// --- the adapter ------------------------------------------------------------------------

CryptoAdapter::CryptoAdapter(int mode, const char* hostname, RandomSource* random, const KeySettings& settings)
    : settings_(settings) {
    // Either way the adapter ends up with a reference of its own, which the destructor releases.
    random_ = random ? static_cast<RandomSource*>(RefObject::retain(random)) : new RandomSource;
    ByteBuffer cert;
    bool ok = true;
    // A server certificate announces groups 2, 5 and 14 and takes 64 random bytes, which make its
    // digest, and so its peer ID, differ between adapters. Otherwise the certificate carries a
    // public key for group 2 made from a fresh private key, which ties the peer ID to that key.
    if (mode == kServer) {
        uint8_t extra[64];
        ok = appendOption(cert, 0x0a, nullptr, 0) && random_->randomBytes(extra, 64) &&
             appendOption(cert, 0x0e, extra, 64);
        for (uint64_t g : {2, 5, 14}) {
            Bytes v = vluThen(g, nullptr, 0);
            ok = ok && appendOptionBytes(cert, 0x15, v);
        }
    } else {
        staticPrivateKey_.assign(kStaticPrivateKeyLength, 0);
        DhContext dh;
        size_t primeLength = 0;
        const uint8_t* prime = DhContext::groupPrime(2, &primeLength);
        size_t keyLength = 0;
        const uint8_t* key = nullptr;
        ok = random_->randomBytes(staticPrivateKey_.data(), staticPrivateKey_.size()) && dh.setGenerator(2) &&
             dh.setPrime(prime, primeLength) && dh.setPrivateKey(staticPrivateKey_.data(), staticPrivateKey_.size()) &&
             (key = dh.publicKey(&keyLength)) != nullptr;
        // The private key is kept only when its public half was computed; after a failure it is
        // wiped and no certificate is built.
        if (ok)
            ok = appendOptionBytes(cert, 0x1d, vluThen(2, key, keyLength));
        else
            wipe(staticPrivateKey_);
    }
    if (ok && hostname)
        ok = appendOption(cert, 0x00, hostname, uint32_t(std::strlen(hostname)));
    // Without a certificate every EPD match against this end fails.
    if (ok && ownCertificate_.parse(cert.data(), cert.length()))
        ownIdentity_.setFromCertificate(ownCertificate_);
}

CryptoAdapter::~CryptoAdapter() {
    wipe(staticPrivateKey_);
    RefObject::releaseIfAny(default_);
    RefObject::release(random_);
}

// The caller owns the returned certificate and gives it back through releaseCertificate. Malformed
// bytes give null.
RtmfpCertificate* CryptoAdapter::parseCertificate(const uint8_t* bytes, size_t length) const {
    auto* c = new RtmfpCertificate;
    if (!c->parse(bytes, length)) {
        RefObject::release(c);
        return nullptr;
    }
    return c;
}

void CryptoAdapter::releaseCertificate(RtmfpCertificate* certificate) const {
    // ownCertificate_ is a member of the adapter rather than a separate heap object, so it must
    // not be released here.
    if (certificate && certificate != &ownCertificate_)
        RefObject::release(certificate);
}

int CryptoAdapter::compareWithOwnCertificate(const RtmfpCertificate* c) const {
    if (!c)
        return -1;
    ByteBuffer own(ownCertificate_.raw().data(), uint32_t(ownCertificate_.raw().size()));
    return own.compare(c->raw().data(), uint32_t(c->raw().size()));
}

bool CryptoAdapter::certificatesEqual(const RtmfpCertificate* a, const RtmfpCertificate* b) const {
    // Compares all raw bytes, including those after the marker. Null equals nothing, not even
    // another null.
    return a && b && a->raw() == b->raw();
}

bool CryptoAdapter::encodeIdentityEpd(const PeerIdentity* identity, Bytes& out) const {
    // Cleared first, so out is empty after a failure. A null identity is a success with an empty
    // EPD.
    out.clear();
    if (!identity)
        return true;
    ByteBuffer b;
    if (!identity->encodeEpd(b))
        return false;
    out = toBytes(b);
    return true;
}

// The EPD made here holds one option, the certificate's fingerprint, in the same form encodeEpd
// gives an identity that has just a peer ID.
bool CryptoAdapter::encodeCertificateEpd(const RtmfpCertificate* certificate, Bytes& out) const {
    out.clear();
    if (!certificate)
        return true;
    uint8_t id[32];
    ByteBuffer b;
    if (!sha256OneShot(certificate->raw().data(), certificate->signedLength(), id) || !appendOption(b, 0x0f, id, 32))
        return false;
    out = toBytes(b);
    return true;
}

// Decides whether an EPD selects this certificate. A peer ID settles the matter alone. Otherwise a
// hostname, if given, must be equal, and ancillary data asks merely that the certificate has the
// ancillary option; its content is not compared. An EPD with none of the three matches nothing,
// because the last line then returns false.
bool CryptoAdapter::epdMatchesCertificate(const uint8_t* epd, size_t length, const RtmfpCertificate& c) const {
    PeerIdentity wanted, actual;
    if (!wanted.parseEpd(epd, length) || c.raw().empty() || !actual.setFromCertificate(c))
        return false;
    if (wanted.hasPeerId())
        return wanted.peerIdBytes() == actual.peerIdBytes();
    if (wanted.hasHostname() && (!actual.hasHostname() || actual.hostname() != wanted.hostname()))
        return false;
    if (wanted.hasAncillary())
        return c.flags() & RtmfpCertificate::kAncillary;
    return wanted.hasHostname();
}

bool CryptoAdapter::groupAddressOf(const uint8_t* bytes, size_t length, RingNumber& out) const {
    uint8_t digest[32];
    if (!bytes || !length || !sha256OneShot(bytes, length, digest))
        return false;
    out.fromBytes(digest);
    return true;
}

// The address is a digest of a digest: the certificate's fingerprint is wrapped in an EPD, and
// that EPD is hashed again.
bool CryptoAdapter::ownGroupAddress(RingNumber& out) const {
    Bytes epd;
    return encodeCertificateEpd(&ownCertificate_, epd) && groupAddressOf(epd.data(), epd.size(), out);
}

// Gives the same address as ownGroupAddress, as hex text, when the text is this end's peer ID,
// since both hash the same single-option EPD.
bool CryptoAdapter::groupAddressText(const std::string& peerIdText, std::string& out) {
    PeerIdentity id;
    ByteBuffer epd;
    uint8_t digest[32];
    if (!id.setFromPeerIdText(peerIdText) || !id.encodeEpd(epd) || !sha256OneShot(epd.data(), epd.length(), digest))
        return false;
    ByteBuffer text;
    text.appendHex(digest, 32);
    out.assign(reinterpret_cast<const char*>(text.data()), text.length());
    return true;
}

// A 32-byte nonce into d (at most capacity bytes); with no d, its length.
static size_t copyNonce(uint8_t* d, size_t capacity, const uint8_t* nonce) {
    // Gives 0 with no nonce, 32 with no destination, and otherwise the number of bytes copied: a
    // capacity of 20 copies the first 20.
    if (!nonce)
        return 0;
    if (!d)
        return 32;
    size_t n = capacity < 32 ? capacity : 32;
    std::memcpy(d, nonce, n);
    return n;
}

size_t CryptoAdapter::copyNearNonce(uint8_t* d, size_t capacity, const SessionCrypto* s) const {
    return copyNonce(d, capacity, s ? s->nearNonce_ : nullptr);
}

size_t CryptoAdapter::copyFarNonce(uint8_t* d, size_t capacity, const SessionCrypto* s) const {
    return copyNonce(d, capacity, s ? s->farNonce_ : nullptr);
}

SessionCrypto* CryptoAdapter::newSessionCrypto() { return new SessionCrypto; }

SessionCrypto* CryptoAdapter::defaultSessionCrypto() {
    // Created on first use and then shared. It belongs to the adapter, so callers must not drop
    // its reference; releaseSessionCrypto ignores it. If a key cannot be set nothing is stored,
    // and the next call tries again.
    if (!default_) {
        SessionCrypto* s = newSessionCrypto();
        s->encrypt_ = s->newCipher();
        s->decrypt_ = s->newCipher();
        // Mode 2 means not sending an HMAC or a sequence number, as neither has been negotiated
        // yet. Packets carry a checksum instead.
        s->sendHmacMode_ = 2;
        s->sendSeqMode_ = 2;
        if (!s->encrypt_->setKey(kDefaultSessionKey, 0, false) || !s->decrypt_->setKey(kDefaultSessionKey, 0, true)) {
            RefObject::release(s);
            return nullptr;
        }
        default_ = s;
    }
    return default_;
}

void CryptoAdapter::releaseSessionCrypto(SessionCrypto* session) {
    if (session && session != default_)
        RefObject::release(session);
}

// --- key agreement -----------------------------------------------------------------------

SessionCrypto::~SessionCrypto() {
    RefObject::releaseIfAny(encrypt_);
    RefObject::releaseIfAny(decrypt_);
    RefObject::releaseIfAny(dh_);
    RefObject::releaseIfAny(sendHmac_);
    RefObject::releaseIfAny(receiveHmac_);
    RefObject::releaseIfAny(seen_);
    wipe(nearComponent_);
    wipe(farComponent_);
    secureZero(nearNonce_, sizeof nearNonce_);
    secureZero(farNonce_, sizeof farNonce_);
}

void CryptoAdapter::copySettings(SessionCrypto& s) const {
    s.sendHmacMode_ = settings_.sendHmacMode;
    // A length of 0 in the settings selects 10 bytes, while send mode 2 forces 0, which the rest
    // of the code reads as no HMAC.
    s.sendHmacLength_ = settings_.sendHmacMode == 2 ? 0 : settings_.sendHmacLength == 0 ? 10 : settings_.sendHmacLength;
    s.receiveHmacMode_ = settings_.receiveHmacMode;
    s.sendSeqMode_ = settings_.sendSeqMode;
    s.receiveSeqMode_ = settings_.receiveSeqMode;
}

bool CryptoAdapter::setUpGroup(SessionCrypto& s, int group, bool useStatic) {
    size_t primeLength = 0;
    const uint8_t* prime = DhContext::groupPrime(group, &primeLength);
    if (!prime)
        return false;
    // A session set up again drops its earlier exchange first. An unknown group has already
    // returned by now, leaving the session untouched.
    RefObject::releaseIfAny(s.dh_);
    s.dh_ = new DhContext;
    s.groupId_ = group;
    if (!s.dh_->setGenerator(2) || !s.dh_->setPrime(prime, primeLength))
        return false;
    if (useStatic)
        return s.dh_->setPrivateKey(staticPrivateKey_.data(), staticPrivateKey_.size());
    // Group 14 uses 48 bytes, or 96 with bit 0 of the flags set.
    size_t n = privateKeyLength(group) * ((settings_.flags & 1) ? 2 : 1);
    return s.dh_->generatePrivateKey(n, *random_);
}

// Tells the far end what this end wants. Bit 0x01 asks it to send, 0x02 says this end sends on
// request, and 0x04 says this end sends regardless. Receive mode 1, send mode 0 and length 10 give
// the HMAC bytes 0x03 0x0a. A responder calls this after negotiating, so it reports the settled
// modes.
void SessionCrypto::appendNegotiation(ByteBuffer& out) const {
    uint8_t hmac[2] = {uint8_t((receiveHmacMode_ == 1 || receiveHmacMode_ == 2 ? 0x01 : 0) |
                               (sendHmacMode_ == 0 ? 0x02 : 0) | (sendHmacMode_ == 1 ? 0x04 : 0)),
                       uint8_t(sendHmacLength_ & 0x7F)};
    uint8_t seq = uint8_t((receiveSeqMode_ == 1 || receiveSeqMode_ == 2 ? 0x01 : 0) | (sendSeqMode_ == 0 ? 0x02 : 0) |
                          (sendSeqMode_ == 1 ? 0x04 : 0));
    appendOption(out, 0x1a, hmac, 2);
    appendOption(out, 0x1e, &seq, 1);
}

bool SessionCrypto::parseComponent(const uint8_t* bytes, size_t length, Negotiation& n) {
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    while (p < end) {
        Option o;
        if (!nextOption(p, end, o))
            return false;
        if (o.marker)
            continue;
        if (o.type == 0x0d || o.type == 0x1d) {
            uint32_t group = 0;
            int g = decodeVlu32(o.value, &group, o.value + o.length);
            // A second group option, an undecodable number or an unsupported group fails the whole
            // component.
            if (n.hasGroup || !g || (group != 2 && group != 5 && group != 14))
                return false;
            n.hasGroup = true;
            n.group = int(group);
            // For type 0x1d no key is taken from the component; the callers read it from the far
            // certificate.
            if (o.type == 0x0d)
                n.publicKey.assign(o.value + g, o.value + o.length);
        } else if (o.type == 0x1a) {
            if (!o.length)
                return false;
            n.hasHmac = true;
            n.hmacFlags = o.value[0];
            uint32_t len = 0;
            if (o.length > 1 && !decodeVlu32(o.value + 1, &len, o.value + o.length))
                return false;
            // A peer that offers to send an HMAC must give a length from 4 to 32, the size of a
            // SHA-256 digest. A peer that does not offer must give 0.
            if (n.hmacFlags & 0x06) {
                if (len < 4 || len > 32)
                    return false;
            } else if (len != 0) {
                return false;
            }
            n.hmacLength = len;
        } else if (o.type == 0x1e) {
            if (!o.length)
                return false;
            n.hasSeq = true;
            n.seqFlags = o.value[0];
        }
    }
    return true;
}

// Settles the session's modes from the initiator's offer. Receive mode 0 does not ask, 1 asks, and
// 2 insists and fails if the offer falls short. Send mode 0 sends if asked, 1 sends regardless,
// and 2 does not send.
bool SessionCrypto::negotiateAsResponder(const Negotiation& far) {
    uint8_t f = far.hmacFlags;
    uint32_t n = far.hmacLength;
    if (!(n > 0 && (f & 0x06)) && receiveHmacMode_ == 2)
        return false;
    // An offer to send on request lapses if this end does not ask: flags 0x02 with length 10 give
    // 0 in receive mode 0, but 10 in mode 1.
    if (!(f & 0x04) && receiveHmacMode_ == 0)
        n = 0;
    receiveHmacLength_ = int32_t(n);
    // The HMAC object made here has no key yet; derive sets it.
    if (sendHmacLength_ != 0 && (sendHmacMode_ == 1 || (f & 0x01))) {
        sendHmacMode_ = 1;
        sendHmac_ = new HmacSha256;
    } else {
        sendHmacLength_ = 0;
        sendHmacMode_ = 2;
    }
    if (receiveHmacLength_) {
        receiveHmacMode_ = 2;
        receiveHmac_ = new HmacSha256;
    }
    uint8_t s = far.seqFlags;
    if (!(s & 0x06) && receiveSeqMode_ == 2)
        return false;
    // Sequence numbers are expected if the far end sends them regardless, or sends on request and
    // this end asks. seen_ then exists, and decryptPacket takes its presence as the sign that
    // packets start with a number.
    if (((s & 0x02) && (receiveSeqMode_ == 1 || receiveSeqMode_ == 2)) || (s & 0x04)) {
        seen_ = new RangeSet;
        receiveSeqMode_ = 2;
    } else {
        receiveSeqMode_ = 0;
    }
    sendSeqMode_ = (sendSeqMode_ == 1 || (sendSeqMode_ != 2 && (s & 0x01))) ? 1 : 2;
    return true;
}

// Counterpart for the responder's answer, whose flags are already settled. A non-zero length
// therefore means the responder will send an HMAC, and no check of receive mode 0 is needed.
bool SessionCrypto::negotiateAsInitiator(const Negotiation& far) {
    uint8_t f = far.hmacFlags;
    uint32_t n = far.hmacLength;
    if (n == 0 && receiveHmacMode_ == 2)
        return false;
    if (sendHmacLength_ == 0) {
        receiveHmacLength_ = int32_t(n);
    } else if (sendHmacMode_ == 1 || (f & 0x01)) {
        receiveHmacLength_ = int32_t(n);
        sendHmacMode_ = 1;
        sendHmac_ = new HmacSha256;
    } else {
        sendHmacLength_ = 0;
        receiveHmacLength_ = int32_t(n);
    }
    if (n) {
        receiveHmacMode_ = 2;
        receiveHmac_ = new HmacSha256;
    }
    uint8_t s = far.seqFlags;
    // Only 0x04 counts here, since the responder has already turned a request into a definite
    // choice.
    if (!(s & 0x04) && receiveSeqMode_ == 2)
        return false;
    // This end will not send sequence numbers but the far end asks for them, so the session fails.
    if (sendSeqMode_ == 2 && (s & 0x01))
        return false;
    if (s & 0x04) {
        seen_ = new RangeSet;
        receiveSeqMode_ = 2;
    }
    sendSeqMode_ = ((s & 0x01) || sendSeqMode_ == 1) ? 1 : 2;
    return true;
}

// Turns the shared secret and both components into the session's keys. Swapping near and far swaps
// a and b, so one end's encryptKey is the other end's decryptKey. Both ends must therefore hold
// the exact component bytes that were exchanged.
bool SessionCrypto::derive(const uint8_t* farPublic, size_t farLength) {
    size_t secretLength = 0;
    const uint8_t* secret = nullptr;
    if (!dh_ || !dh_->computeSharedSecret(farPublic, farLength) || !(secret = dh_->sharedSecret(&secretLength)))
        return false;
    uint8_t a[32], b[32], encryptKey[32], decryptKey[32], k[32];
    bool ok = hmacSha256(farComponent_.data(), farComponent_.size(), nearComponent_.data(), nearComponent_.size(), a) &&
              hmacSha256(nearComponent_.data(), nearComponent_.size(), farComponent_.data(), farComponent_.size(), b) &&
              hmacSha256(secret, secretLength, a, 32, encryptKey) && hmacSha256(secret, secretLength, b, 32, decryptKey);
    if (ok) {
        if (!encrypt_)
            encrypt_ = newCipher();
        if (!decrypt_)
            decrypt_ = newCipher();
        ok = encrypt_->setKey(encryptKey, 0, false) && decrypt_->setKey(decryptKey, 0, true);
    }
    // Each HMAC key comes from the cipher key of the same direction, so the two ends pair up in
    // the same way. Directions without an HMAC object are skipped.
    if (ok && sendHmac_)
        ok = hmacSha256(secret, secretLength, encryptKey, 32, k) && sendHmac_->setKey(k, 32);
    if (ok && receiveHmac_)
        ok = hmacSha256(secret, secretLength, decryptKey, 32, k) && receiveHmac_->setKey(k, 32);
    if (ok) {
        // One end's near nonce is the other end's far nonce.
        hmacSha256(secret, secretLength, nearComponent_.data(), nearComponent_.size(), nearNonce_);
        hmacSha256(secret, secretLength, farComponent_.data(), farComponent_.size(), farNonce_);
    }
    // Intermediate values are erased whether or not the steps above succeeded. With dh_ gone as
    // well, a session cannot be derived a second time.
    secureZero(a, 32);
    secureZero(b, 32);
    secureZero(encryptKey, 32);
    secureZero(decryptKey, 32);
    secureZero(k, 32);
    RefObject::release(dh_);
    dh_ = nullptr;
    wipe(nearComponent_);
    wipe(farComponent_);
    return ok;
}

// Starts an exchange and returns a session that still waits for the responder's component. The
// caller gets one reference and must pass the same session to takeResponderKeyComponent.
SessionCrypto* CryptoAdapter::makeInitiatorKeyComponent(const RtmfpCertificate& far, Bytes& component) {
    Ref<SessionCrypto> s = Ref<SessionCrypto>::adopt(newSessionCrypto());
    copySettings(*s);
    ByteBuffer out;
    if (!hasStaticKey()) {
        int group = -1;
        if (ownCertificate_.supportsGroup(settings_.preferredGroup) && far.supportsGroup(settings_.preferredGroup))
            group = settings_.preferredGroup;
        // Falls back from the strongest group down. If group 14 is preferred but both certificates
        // share just 5 and 2, the result is 5.
        for (int g : {14, 5, 2})
            if (group < 0 && ownCertificate_.supportsGroup(g) && far.supportsGroup(g))
                group = g;
        size_t keyLength = 0;
        const uint8_t* key = nullptr;
        if (group < 0 || !setUpGroup(*s, group, false) || !(key = s->dh_->publicKey(&keyLength)) ||
            !appendOptionBytes(out, 0x0d, vluThen(uint64_t(group), key, keyLength)))
            return nullptr;
    } else {
        // With a static key the component names group 2 but omits the key, which the far end finds
        // in the certificate. Two static keys give the same shared secret each time, so the 64
        // random bytes are what make the session keys differ.
        uint8_t extra[64];
        if (!far.supportsGroup(2) || !appendOptionBytes(out, 0x1d, vluThen(2, nullptr, 0)) ||
            !random_->randomBytes(extra, 64) || !appendOption(out, 0x0e, extra, 64) || !setUpGroup(*s, 2, true))
            return nullptr;
    }
    s->appendNegotiation(out);
    // derive hashes these bytes later, so they must be exactly what is sent to the far end.
    s->nearComponent_ = toBytes(out);
    component = s->nearComponent_;
    // s gives up its own reference on return, so this one is for the caller.
    RefObject::retain(s.get());
    return s.get();
}

// Answers an initiator in one step: it has both components, so the session it returns already has
// its keys. Null is returned if the group is not supported by both certificates, no far key is
// found, or the modes do not agree.
SessionCrypto* CryptoAdapter::makeResponderKeyComponent(const RtmfpCertificate& far, const uint8_t* initiator,
                                                        size_t length, Bytes& component) {
    Ref<SessionCrypto> s = Ref<SessionCrypto>::adopt(newSessionCrypto());
    copySettings(*s);
    s->farComponent_.assign(initiator, initiator + length);
    SessionCrypto::Negotiation n;
    if (!initiator || !SessionCrypto::parseComponent(initiator, length, n) || !n.hasGroup ||
        !ownCertificate_.supportsGroup(n.group) || !far.supportsGroup(n.group))
        return nullptr;
    Bytes farKey = n.publicKey;
    // A static key in the far certificate replaces whatever key the component carried. If the
    // certificate has static keys but none for this group, farKey becomes empty and the exchange
    // fails below.
    if (far.flags() & RtmfpCertificate::kStaticKeys) {
        size_t kl = 0;
        const uint8_t* k = far.staticKey(n.group, &kl);
        farKey = k ? Bytes(k, k + kl) : Bytes();
    }
    if (farKey.empty() || !s->negotiateAsResponder(n))
        return nullptr;
    ByteBuffer out;
    // Must follow negotiateAsResponder, because the initiator acts on the settled modes written
    // here.
    s->appendNegotiation(out);
    if (hasStaticKey()) {
        uint8_t extra[64];
        if (!setUpGroup(*s, n.group, true) || !random_->randomBytes(extra, 64) || !appendOption(out, 0x0e, extra, 64))
            return nullptr;
    } else {
        size_t keyLength = 0;
        const uint8_t* key = nullptr;
        if (!setUpGroup(*s, n.group, false) || !(key = s->dh_->publicKey(&keyLength)) ||
            !appendOptionBytes(out, 0x0d, vluThen(uint64_t(n.group), key, keyLength)))
            return nullptr;
    }
    s->nearComponent_ = toBytes(out);
    // Copied before derive, which wipes nearComponent_.
    component = s->nearComponent_;
    if (!s->derive(farKey.data(), farKey.size())) {
        component.clear();
        return nullptr;
    }
    RefObject::retain(s.get());
    return s.get();
}

// Completes the session begun by makeInitiatorKeyComponent. It needs the dh_ made there, and
// derive removes it, so a second answer for the same session is refused.
bool CryptoAdapter::takeResponderKeyComponent(const RtmfpCertificate& far, const uint8_t* responder, size_t length,
                                              SessionCrypto* s) {
    SessionCrypto::Negotiation n;
    if (!s || !responder || !s->dh_ || !SessionCrypto::parseComponent(responder, length, n) ||
        !s->negotiateAsInitiator(n))
        return false;
    Bytes farKey = n.publicKey;
    if (far.flags() & RtmfpCertificate::kStaticKeys) {
        size_t kl = 0;
        const uint8_t* k = far.staticKey(s->groupId_, &kl);
        farKey = k ? Bytes(k, k + kl) : Bytes();
    }
    if (farKey.empty())
        return false;
    s->farComponent_.assign(responder, responder + length);
    return s->derive(farKey.data(), farKey.size());
}

// --- packet protection ---------------------------------------------------------------

bool CryptoAdapter::encryptPacket(SessionCrypto* s, uint8_t* plaintext, size_t n, uint8_t* output,
                                  size_t* outputLength) {
    if (!s)
        s = defaultSessionCrypto();
    if (!s || !s->encrypt_ || !plaintext || !n)
        return false;
    uint8_t first[16];
    size_t p = 0;
    if (s->sendSeqMode_ == 1)
        p = size_t(encodeVlu(s->sendSequence_++, first));
    size_t checksumAt = p;
    bool checksum = s->sendHmacLength_ == 0;
    if (checksum)
        p += 2;
    // With n 20 and a 2-byte checksum, p + n is 22, so padding is 10 and the packet fills two
    // blocks.
    size_t padding = (16 - (p + n) % 16) % 16;
    std::memset(plaintext + n, 0xFF, padding);
    size_t body = n + padding;
    if (checksum) {
        // The sum covers the padding too, since the receiver checks it before the padding is told
        // apart from the payload.
        uint16_t sum = internetChecksum(plaintext, body);
        first[checksumAt] = uint8_t(sum >> 8);
        first[checksumAt + 1] = uint8_t(sum);
    }
    // The header shifts the payload off block boundaries, so the first block is assembled apart:
    // with p 2 it takes 14 payload bytes, and the rest is encrypted straight from plaintext.
    std::memcpy(first + p, plaintext, 16 - p);
    uint8_t iv[16] = {};
    size_t rest = (p + body - 16) / 16;
    if (!s->encrypt_->cbcEncrypt(iv, first, 1, output) ||
        !s->encrypt_->cbcEncrypt(iv, plaintext + (16 - p), rest, output + 16))
        return false;
    size_t length = 16 * (rest + 1);
    if (s->sendHmacLength_ > 0 && s->sendHmac_) {
        // The HMAC covers the ciphertext and is cut to the negotiated length: 32 encrypted bytes
        // with a 10-byte HMAC make a packet of 42.
        uint8_t mac[32];
        if (!s->sendHmac_->reset() || !s->sendHmac_->update(output, length) || !s->sendHmac_->finish(mac))
            return false;
        std::memcpy(output + length, mac, size_t(s->sendHmacLength_));
        length += size_t(s->sendHmacLength_);
    }
    *outputLength = length;
    return true;
}

// Reverses encryptPacket using the receive side's settings. On success outputLength includes the
// padding, so the 20 bytes of the sender's example come back as 30, ending in ten 0xFF bytes. On
// failure outputLength is not set, though output may already have been written.
bool CryptoAdapter::decryptPacket(SessionCrypto* s, const uint8_t* ciphertext, size_t length, uint8_t* output,
                                  size_t* outputLength) {
    if (!s)
        s = defaultSessionCrypto();
    if (!s || !s->decrypt_ || !ciphertext || !output)
        return false;
    size_t l = size_t(s->receiveHmacLength_);
    // At least one block must remain beside the HMAC, and the remainder must be whole blocks: with
    // a 10-byte HMAC, 42 bytes pass and 41 do not.
    if (length < l + 16 || (length - l) % 16)
        return false;
    size_t body = length - l;
    // Checked before decryption, so a packet with a wrong HMAC does not reach the sequence record.
    if (l) {
        uint8_t mac[32];
        if (!s->receiveHmac_ || !s->receiveHmac_->reset() || !s->receiveHmac_->update(ciphertext, body) ||
            !s->receiveHmac_->finish(mac) || std::memcmp(mac, ciphertext + body, l) != 0)
            return false;
    }
    uint8_t iv[16] = {};
    uint8_t first[16];
    if (!s->decrypt_->cbcDecrypt(iv, ciphertext, 1, first))
        return false;
    size_t p = 0;
    uint64_t sequence = 0;
    if (s->seen_) {
        // Stopping at 14 bytes leaves room in the first block for the 2 checksum bytes. A number
        // already recorded is refused as a duplicate.
        int v = decodeVlu64(first, &sequence, first + 14);
        if (!v || s->seen_->contains(sequence))
            return false;
        p = size_t(v);
    }
    size_t checksumAt = p;
    bool checksum = l == 0;
    if (checksum)
        p += 2;
    std::memcpy(output, first + p, 16 - p);
    if (!s->decrypt_->cbcDecrypt(iv, ciphertext + 16, (body - 16) / 16, output + (16 - p)))
        return false;
    size_t n = body - p;
    if (checksum) {
        uint16_t stored = uint16_t(first[checksumAt] << 8 | first[checksumAt + 1]);
        if (internetChecksum(output, n) != stored)
            return false;
    }
    if (s->seen_) {
        // Recorded only after the checks above have passed, so a rejected packet does not use up
        // its number.
        s->seen_->add(sequence, sequence);
        // Gaps more than 32 behind are closed to keep the set small. If 0 to 3 were seen and 50
        // arrives, 0 to 18 are marked as seen: a late 10 is then refused, while 30 is still
        // accepted.
        if (s->seen_->rangeCount() > 1 && sequence > 32)
            s->seen_->add(0, sequence - 32);
    }
    *outputLength = n;
    return true;
}

} // namespace coreplayer::rtmfp
