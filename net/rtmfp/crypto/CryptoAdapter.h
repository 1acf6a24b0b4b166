#pragma once
// The crypto profile of the RTMFP library: the instance's certificate and
// static Diffie-Hellman key, peer IDs (SHA-256 of a certificate's signed
// part), endpoint discriminators (EPDs), the session key agreement and the
// packet protection (AES-128-CBC with a checksum or a truncated HMAC, and
// optional sequence numbers against replays).
#include "net/rtmfp/base/ByteBuffer.h"
#include "net/rtmfp/base/RangeSet.h"
#include "net/rtmfp/base/RingNumber.h"
#include "net/rtmfp/base/Timer.h"
#include "net/rtmfp/crypto/Primitives.h"

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer::rtmfp {

// The parsed form of a certificate (an option list).
class RtmfpCertificate : public RefObject {
public:
    enum : uint8_t { kAncillary = 0x01, kStaticKeys = 0x02, kGroup2 = 0x04, kGroup5 = 0x08, kGroup14 = 0x10 };
    bool parse(const uint8_t* bytes, size_t length);
    void clear();
    const Bytes& raw() const { return raw_; }
    size_t signedLength() const { return signedLength_; }
    bool hasHostname() const { return hasHostname_; }
    // Without its NUL.
    const std::string& hostname() const { return hostname_; }
    uint8_t flags() const { return flags_; }
    bool supportsGroup(int group) const;
    // The static public key published for a group, null when none.
    const uint8_t* staticKey(int group, size_t* length) const;

private:
    static int slotOf(int group) { return group == 2 ? 0 : group == 5 ? 1 : group == 14 ? 2 : -1; }
    Bytes raw_;
    size_t signedLength_ = 0;
    bool hasHostname_ = false;
    std::string hostname_;
    struct Key {
        bool present = false;
        uint32_t offset = 0;
        uint32_t length = 0;
    } keys_[3];
    uint8_t flags_ = 0;
};

// What identifies a far end: peer ID, hostname, ancillary data.
class PeerIdentity : public RefObject {
public:
    bool setFromPeerIdText(const std::string& text);
    bool setFromPeerIdBytes(const uint8_t* bytes, size_t length);
    bool setFromCertificate(const RtmfpCertificate& certificate);
    void setHostname(const std::string& hostname);
    void setAncillary(const uint8_t* bytes, size_t length);
    // Options 0x0f (peer ID), 0x00 (hostname), 0x0a (ancillary), each when
    // present; the buffer is cut back on failure.
    bool encodeEpd(ByteBuffer& out) const;
    bool parseEpd(const uint8_t* bytes, size_t length);
    void clear();
    std::string peerIdText() const;
    const Bytes& peerIdBytes() const { return peerId_; }
    bool hasPeerId() const { return hasPeerId_; }
    bool hasHostname() const { return hasHostname_; }
    const std::string& hostname() const { return hostname_; }
    bool hasAncillary() const { return hasAncillary_; }

private:
    bool hasPeerId_ = false, hasHostname_ = false, hasAncillary_ = false;
    Bytes peerId_, ancillary_;
    std::string hostname_;
};

class CryptoAdapter;

// The key state of one session.
class SessionCrypto : public RefObject {
public:
    ~SessionCrypto() override;
    virtual AesCipher* newCipher() { return new AesCipher; }

    bool hasReceiveSequenceNumbers() const { return seen_ != nullptr; }
    int32_t sendHmacLength() const { return sendHmacLength_; }
    int32_t receiveHmacLength() const { return receiveHmacLength_; }
    int32_t sendSequenceMode() const { return sendSeqMode_; }
    int32_t groupId() const { return groupId_; }
    const uint8_t* nearNonce() const { return nearNonce_; }
    const uint8_t* farNonce() const { return farNonce_; }
    bool keysReady() const { return encrypt_ && decrypt_; }

private:
    friend class CryptoAdapter;
    struct Negotiation {
        int group = -1;
        bool hasGroup = false;
        Bytes publicKey;
        bool hasHmac = false, hasSeq = false;
        uint8_t hmacFlags = 0, seqFlags = 0;
        uint32_t hmacLength = 0;
    };
    static bool parseComponent(const uint8_t* bytes, size_t length, Negotiation& out);
    void appendNegotiation(ByteBuffer& out) const;
    bool negotiateAsResponder(const Negotiation& far);
    bool negotiateAsInitiator(const Negotiation& far);
    bool derive(const uint8_t* farPublic, size_t farLength);

    AesCipher* encrypt_ = nullptr;
    AesCipher* decrypt_ = nullptr;
    DhContext* dh_ = nullptr;
    int32_t groupId_ = -1;
    HmacSha256* sendHmac_ = nullptr;
    int32_t sendHmacMode_ = 0;
    int32_t sendHmacLength_ = 0;
    HmacSha256* receiveHmac_ = nullptr;
    int32_t receiveHmacMode_ = 0;
    int32_t receiveHmacLength_ = 0;
    int32_t sendSeqMode_ = 0;
    uint64_t sendSequence_ = 0;
    int32_t receiveSeqMode_ = 0;
    RangeSet* seen_ = nullptr;
    Bytes nearComponent_, farComponent_;
    uint8_t nearNonce_[32] = {};
    uint8_t farNonce_[32] = {};
};

// The key-agreement settings, fixed for the adapter's life: by default
// both ends offer HMAC on request, ask for nothing, and so protect with
// the checksum alone.
struct CryptoKeySettings {
    int32_t preferredGroup = 2;
    int32_t flags = 0; // bit 0: ephemeral private keys of twice the length
    int32_t sendHmacMode = 0;
    int32_t sendHmacLength = 10;
    int32_t receiveHmacMode = 0;
    int32_t sendSeqMode = 0;
    int32_t receiveSeqMode = 0;
};

class CryptoAdapter : public RefObject {
public:
    enum Mode { kClient = 0, kServer = 1 };
    // The room a plaintext buffer needs behind its payload, and the most a
    // sealed packet grows by.
    static constexpr size_t kPaddingRoom = 15;
    static constexpr size_t kSealOverhead = 16 + 32;

    using KeySettings = CryptoKeySettings;

    CryptoAdapter(int mode, const char* hostname = nullptr, RandomSource* random = nullptr,
                  const KeySettings& settings = KeySettings());
    ~CryptoAdapter() override;

    std::string peerIdText() const { return ownIdentity_.peerIdText(); }
    const PeerIdentity& ownIdentity() const { return ownIdentity_; }
    const RtmfpCertificate& ownCertificate() const { return ownCertificate_; }
    bool hasStaticKey() const { return !staticPrivateKey_.empty(); }

    virtual SessionCrypto* makeInitiatorKeyComponent(const RtmfpCertificate& far, Bytes& component);
    virtual SessionCrypto* makeResponderKeyComponent(const RtmfpCertificate& far, const uint8_t* initiator,
                                                     size_t length, Bytes& component);
    virtual bool takeResponderKeyComponent(const RtmfpCertificate& far, const uint8_t* responder, size_t length,
                                           SessionCrypto* session);
    virtual size_t copyNearNonce(uint8_t* destination, size_t capacity, const SessionCrypto* session) const;
    virtual size_t copyFarNonce(uint8_t* destination, size_t capacity, const SessionCrypto* session) const;
    virtual RtmfpCertificate* parseCertificate(const uint8_t* bytes, size_t length) const;
    virtual void releaseCertificate(RtmfpCertificate* certificate) const;
    virtual Bytes copyOwnCertificate() const { return ownCertificate_.raw(); }
    // Signatures carry nothing in this profile.
    virtual Bytes sign(const uint8_t*, size_t) const { return Bytes{'X'}; }
    virtual bool verifySignature(const uint8_t*, size_t, const uint8_t*, size_t, const RtmfpCertificate*) const {
        return true;
    }
    virtual bool checkCertificate(const RtmfpCertificate*, int) const { return true; }
    virtual SessionCrypto* defaultSessionCrypto();
    virtual void releaseSessionCrypto(SessionCrypto* session);
    // The plaintext buffer must have kPaddingRoom bytes behind `length`; the
    // output must hold length + kSealOverhead bytes.
    virtual bool encryptPacket(SessionCrypto* session, uint8_t* plaintext, size_t length, uint8_t* output,
                               size_t* outputLength);
    // A refused packet (short, misaligned, bad HMAC or checksum, replayed
    // sequence number) changes no state.
    virtual bool decryptPacket(SessionCrypto* session, const uint8_t* ciphertext, size_t length, uint8_t* output,
                               size_t* outputLength);
    virtual int compareWithOwnCertificate(const RtmfpCertificate* certificate) const;
    virtual bool certificatesEqual(const RtmfpCertificate* a, const RtmfpCertificate* b) const;
    virtual bool randomBytes(void* destination, size_t length) { return random_->randomBytes(destination, length); }
    virtual bool encodeIdentityEpd(const PeerIdentity* identity, Bytes& out) const;
    virtual bool encodeCertificateEpd(const RtmfpCertificate* certificate, Bytes& out) const;
    virtual bool epdMatchesOwn(const uint8_t* epd, size_t length) const {
        return epdMatchesCertificate(epd, length, ownCertificate_);
    }
    virtual bool epdMatchesCertificate(const uint8_t* epd, size_t length, const RtmfpCertificate& certificate) const;
    virtual bool groupAddressOf(const uint8_t* bytes, size_t length, RingNumber& out) const;
    virtual bool ownGroupAddress(RingNumber& out) const;
    virtual SessionCrypto* newSessionCrypto();

    // The group address of a peer ID text, as 64 hexadecimal digits.
    static bool groupAddressText(const std::string& peerIdText, std::string& out);

private:
    void copySettings(SessionCrypto& s) const;
    bool setUpGroup(SessionCrypto& s, int group, bool useStatic);

    Bytes staticPrivateKey_;
    RandomSource* random_ = nullptr;
    SessionCrypto* default_ = nullptr;
    PeerIdentity ownIdentity_;
    RtmfpCertificate ownCertificate_;
    KeySettings settings_;
};

} // namespace coreplayer::rtmfp
