#pragma once
// The primitives of the RTMFP crypto profile: AES with CBC chaining and
// SHA-256 from libcrypto (opened at first use), HMAC-SHA-256 over them, and
// Diffie-Hellman over the stored MODP groups with big integers of our own.
#include "net/rtmfp/base/ByteBuffer.h"
#include "net/rtmfp/base/RefObject.h"
#include "net/rtmfp/base/Timer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer::rtmfp {

// Overwrites key material with zeros where the compiler cannot drop it.
void secureZero(void* p, size_t n);

// False (and standard error says why, once) when libcrypto cannot be opened.
bool cryptoLibraryAvailable();

class AesCipher : public RefObject {
public:
    AesCipher() = default;
    ~AesCipher() override;
    bool isDecryptMode() const { return (flags_ & kKeyReady) && !(flags_ & kEncryptMode); }
    // sizeCode 0, 1, 2: 128-, 192-, 256-bit keys.
    bool setKey(const uint8_t* key, int sizeCode, bool forDecryption);
    bool encryptBlock(const uint8_t in[16], uint8_t out[16]);
    bool decryptBlock(const uint8_t in[16], uint8_t out[16]);
    // The chain continues from iv16, which holds the last ciphertext block
    // afterwards. Input and output of cbcDecrypt must differ.
    bool cbcEncrypt(uint8_t iv16[16], const uint8_t* input, size_t blockCount, uint8_t* output);
    bool cbcDecrypt(uint8_t iv16[16], const uint8_t* input, size_t blockCount, uint8_t* output);
    int rounds() const { return rounds_; }

private:
    enum : uint32_t { kEncryptMode = 1, kKeyReady = 2 };
    void* context_ = nullptr;
    int rounds_ = 0;
    uint32_t flags_ = 0;
};

class Sha256 : public RefObject {
public:
    Sha256();
    ~Sha256() override;
    void reset();
    bool update(const void* bytes, size_t length);
    bool finish(uint8_t digest[32]);
    bool copyFrom(const Sha256* other);
    bool unusable() const { return unusable_; }

private:
    void* context_ = nullptr;
    bool finished_ = false;
    bool unusable_ = false;
    uint8_t digest_[32] = {};
};

bool sha256OneShot(const void* bytes, size_t length, uint8_t digest[32]);

class HmacSha256 : public RefObject {
public:
    bool setKey(const void* key, size_t length);
    bool update(const void* bytes, size_t length) { return working_.update(bytes, length); }
    bool finish(uint8_t mac[32]);
    bool reset() { return working_.copyFrom(&innerStart_); }

private:
    Sha256 innerStart_, outerStart_, working_;
};

bool hmacSha256(const void* key, size_t keyLength, const void* data, size_t dataLength, uint8_t mac[32]);

// Non-negative big integers in 32-bit limbs, least significant first, with
// the modular exponentiation of Diffie-Hellman. Limbs are zeroed when freed.
class BigInt {
public:
    enum Code { kOk = 0, kAlloc = 1, kBadInput = 4, kTooSmall = 6, kNegative = 8, kDivideByZero = 10 };
    BigInt() = default;
    BigInt(const BigInt& o) = default;
    BigInt& operator=(const BigInt& o);
    ~BigInt();
    int readBytes(const uint8_t* bytes, size_t n);
    // Needs ceil(bitLength / 8) bytes; fewer sets *n to that and gives 6.
    // Otherwise zero-fills the buffer and writes the number right-aligned.
    int writeBytes(uint8_t* buffer, size_t* n) const;
    int setInt(uint32_t v);
    size_t bitLength() const;
    static int compare(const BigInt& a, const BigInt& b);
    // x = a - b; 8 when a < b.
    static int subtract(BigInt& x, const BigInt& a, const BigInt& b);
    static int mod(BigInt& r, const BigInt& a, const BigInt& n);
    // x = a^e mod n; 4 when n is zero or even.
    static int expMod(BigInt& x, const BigInt& a, const BigInt& e, const BigInt& n);
    bool isZero() const { return significant() == 0; }
    size_t significant() const;
    std::vector<uint32_t> limbs;
};

class DhContext : public RefObject {
public:
    ~DhContext() override;
    bool setGenerator(int32_t g);
    bool setPrime(const uint8_t* bytes, size_t length);
    bool setPrivateKey(const uint8_t* bytes, size_t length);
    bool generatePrivateKey(size_t length, RandomSource& random);
    // g^x mod p, big-endian without leading zero bytes; null without
    // generator, prime and private key.
    const uint8_t* publicKey(size_t* length);
    // Refuses y outside 1 < y < p - 1 and values with fewer than 16 one
    // bits or 16 zero bits below their highest set bit.
    bool computeSharedSecret(const uint8_t* peerPublic, size_t length);
    const uint8_t* sharedSecret(size_t* length) const;

    // Group 2 (1024 bits), 5 (1536) or 14 (2048); null for any other.
    static const uint8_t* groupPrime(int group, size_t* length);
    static bool publicValueAcceptable(const uint8_t* y, size_t length);

private:
    enum : uint32_t { kGenerator = 1, kPrime = 2, kPrivate = 4, kPublic = 8, kSecret = 16 };
    static void wipe(std::vector<uint8_t>& v);
    int32_t generator_ = 0;
    std::vector<uint8_t> prime_, privateKey_, publicKey_, sharedSecret_;
    uint32_t flags_ = 0;
};

} // namespace coreplayer::rtmfp
