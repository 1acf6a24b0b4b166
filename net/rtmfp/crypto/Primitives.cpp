/*
 * Wraps libcrypto's AES-CBC and SHA-256 behind small classes and does the Diffie-Hellman
 * arithmetic in its own code. Both halves report trouble through return values, so callers have to
 * test them. The cipher and hash classes reach libcrypto through the one function table behind
 * lib(); when that table is incomplete, setKey() fails and hash objects start out unusable. HMAC
 * is built from three Sha256 objects whose states are copied rather than recomputed. DhContext
 * stores its inputs as big-endian bytes, turns them into BigInt for a Montgomery exponentiation,
 * and caches the results under flag bits that each setter clears. Buffers that held keys or
 * secrets are zeroed before they are released.
 */
#include "net/rtmfp/crypto/Primitives.h"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string.h>

namespace coreplayer::rtmfp {

namespace {

#include "net/rtmfp/crypto/ModpPrimes.inc"

// libcrypto is opened at the first use: linking it would make the dynamic
// loader bind its symbols at every start of the player.
#define QEL_RTMFP_CRYPTO_FUNCTIONS(X) \
    X(EVP_CIPHER_CTX_new) \
    X(EVP_CIPHER_CTX_free) \
    X(EVP_aes_128_cbc) \
    X(EVP_aes_192_cbc) \
    X(EVP_aes_256_cbc) \
    X(EVP_CipherInit_ex) \
    X(EVP_CIPHER_CTX_set_padding) \
    X(EVP_CipherUpdate) \
    X(EVP_MD_CTX_new) \
    X(EVP_MD_CTX_free) \
    X(EVP_sha256) \
    X(EVP_DigestInit_ex) \
    X(EVP_DigestUpdate) \
    X(EVP_DigestFinal_ex) \
    X(EVP_MD_CTX_copy_ex)

// Two steps are needed: # does not expand its argument, so QEL_STR first lets
// OPENSSL_VERSION_MAJOR become its number and QEL_STR2 then quotes it. With a major version of 3
// the file name is "libcrypto.so.3".
#define QEL_STR2(x) #x
#define QEL_STR(x) QEL_STR2(x)

// One pointer per listed function, each named and typed after its declaration in the OpenSSL
// headers. decltype does not evaluate its operand, so no link-time reference to the symbol arises.
struct LibCrypto {
#define X(name) decltype(&::name) name = nullptr;
    QEL_RTMFP_CRYPTO_FUNCTIONS(X)
#undef X
    bool ok = false;
};

// The table is filled once, also when several threads arrive together; later callers see the
// finished result. A failed attempt is not repeated, so ok then stays false for the life of the
// process.
const LibCrypto& lib() {
    static LibCrypto l;
    static std::once_flag once;
    std::call_once(once, [] {
        const char* file = "libcrypto.so." QEL_STR(OPENSSL_VERSION_MAJOR);
        // The handle is deliberately not closed on success, as the pointers taken from it stay in
        // use. RTLD_LOCAL keeps these symbols from satisfying lookups by other libraries.
        void* h = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "rtmfp: %s cannot be opened (%s): secure peer sessions are unavailable\n", file,
                         dlerror());
            return;
        }
        bool all = true;
#define X(name) \
    l.name = reinterpret_cast<decltype(&::name)>(dlsym(h, #name)); \
    all = all && l.name;
        QEL_RTMFP_CRYPTO_FUNCTIONS(X)
#undef X
        if (!all)
            std::fprintf(stderr, "rtmfp: %s lacks a needed function: secure peer sessions are unavailable\n", file);
        // Set last and just when each lookup succeeded, so testing ok once covers all the
        // pointers.
        l.ok = all;
    });
    return l;
}

// The classes hold their contexts as void*, which keeps the OpenSSL headers out of Primitives.h;
// these two casts restore the types.
EVP_CIPHER_CTX* cipherOf(void* p) { return static_cast<EVP_CIPHER_CTX*>(p); }
EVP_MD_CTX* digestOf(void* p) { return static_cast<EVP_MD_CTX*>(p); }

} // namespace

// The first call opens the library if nothing else has done so yet.
bool cryptoLibraryAvailable() { return lib().ok; }

// The guard lets callers pass data() and size() of an empty vector, where the pointer may be null.
void secureZero(void* p, size_t n) {
    if (p && n)
        explicit_bzero(p, n);
}

// --- AES ------------------------------------------------------------------------

AesCipher::~AesCipher() {
    // A context exists only if lib().ok held when it was made, so the function pointer is valid
    // here without another test.
    if (context_)
        lib().EVP_CIPHER_CTX_free(cipherOf(context_)); // clears the key schedule
}

// May be called again to change key, size or direction; the context is reused. One object works in
// one direction at a time, and the flags decide which of cbcEncrypt() and cbcDecrypt() will accept
// it. A null key or bad size code is refused before anything changes, so an earlier key stays in
// force.
bool AesCipher::setKey(const uint8_t* key, int sizeCode, bool forDecryption) {
    const LibCrypto& l = lib();
    if (!key || sizeCode < 0 || sizeCode > 2 || !l.ok)
        return false;
    if (!context_ && !(context_ = l.EVP_CIPHER_CTX_new()))
        return false;
    const EVP_CIPHER* cipher = sizeCode == 0 ? l.EVP_aes_128_cbc() : sizeCode == 1 ? l.EVP_aes_192_cbc()
                                                                                 : l.EVP_aes_256_cbc();
    // Just a starting value for the initialisation: both CBC methods load the caller's iv16 before
    // they process data.
    static const uint8_t zero[16] = {};
    if (l.EVP_CipherInit_ex(cipherOf(context_), cipher, nullptr, key, zero, forDecryption ? 0 : 1) != 1) {
        // The context may be half initialised by now, so clearing the flags makes the block and
        // CBC methods refuse it until a key is set successfully.
        flags_ = 0;
        rounds_ = 0;
        return false;
    }
    // Callers pass whole blocks and expect as many back. With padding on, EVP_CipherUpdate would
    // hold back the last block when decrypting.
    l.EVP_CIPHER_CTX_set_padding(cipherOf(context_), 0);
    // AES runs 10, 12 or 14 rounds for size codes 0, 1 and 2.
    rounds_ = 10 + 2 * sizeCode;
    flags_ = kKeyReady | (forDecryption ? 0u : uint32_t(kEncryptMode));
    return true;
}

// CBC over one block with a zero IV equals the bare block cipher, since the XOR with zeros changes
// nothing.
bool AesCipher::encryptBlock(const uint8_t in[16], uint8_t out[16]) {
    uint8_t iv[16] = {};
    return in && out && cbcEncrypt(iv, in, 1, out);
}

bool AesCipher::decryptBlock(const uint8_t in[16], uint8_t out[16]) {
    uint8_t iv[16] = {};
    if (!in || !out || !isDecryptMode())
        return false;
    // cbcDecrypt() reads the last ciphertext block from its input after writing the output, so an
    // in-place call has to work from a copy.
    if (in == out) {
        uint8_t copy[16];
        std::memcpy(copy, in, 16);
        return cbcDecrypt(iv, copy, 1, out);
    }
    return cbcDecrypt(iv, in, 1, out);
}

bool AesCipher::cbcEncrypt(uint8_t iv16[16], const uint8_t* input, size_t blockCount, uint8_t* output) {
    if (!(flags_ & kKeyReady) || !(flags_ & kEncryptMode) || !iv16 || !input)
        return false;
    // Zero blocks succeed when an output is given, and leave iv16 as it was.
    if (!output || blockCount == 0)
        return output != nullptr;
    const LibCrypto& l = lib();
    int n = 0;
    // Null cipher and key keep the key schedule that setKey() made, and -1 keeps the direction;
    // just the IV is reloaded.
    if (l.EVP_CipherInit_ex(cipherOf(context_), nullptr, nullptr, nullptr, iv16, -1) != 1 ||
        l.EVP_CipherUpdate(cipherOf(context_), output, &n, input, int(blockCount * 16)) != 1)
        return false;
    // The last ciphertext block becomes the next IV, so two calls of 2 and 3 blocks give the same
    // bytes as one call of 5.
    std::memcpy(iv16, output + (blockCount - 1) * 16, 16);
    return true;
}

bool AesCipher::cbcDecrypt(uint8_t iv16[16], const uint8_t* input, size_t blockCount, uint8_t* output) {
    if (!isDecryptMode() || !iv16 || !output)
        return false;
    if (!input || blockCount == 0)
        return input != nullptr;
    const LibCrypto& l = lib();
    int n = 0;
    if (l.EVP_CipherInit_ex(cipherOf(context_), nullptr, nullptr, nullptr, iv16, -1) != 1 ||
        l.EVP_CipherUpdate(cipherOf(context_), output, &n, input, int(blockCount * 16)) != 1)
        return false;
    // Here the ciphertext is the input, which is why it must still be intact after the decryption.
    std::memcpy(iv16, input + (blockCount - 1) * 16, 16);
    return true;
}

// --- SHA-256 and HMAC --------------------------------------------------------------

Sha256::Sha256() {
    // Without libcrypto the context stays null; reset() then marks the object unusable instead of
    // calling through null pointers.
    if (lib().ok)
        context_ = lib().EVP_MD_CTX_new();
    reset();
}

Sha256::~Sha256() {
    if (context_)
        lib().EVP_MD_CTX_free(digestOf(context_));
    secureZero(digest_, sizeof digest_);
}

void Sha256::reset() {
    finished_ = false;
    unusable_ = !context_ || lib().EVP_DigestInit_ex(digestOf(context_), lib().EVP_sha256(), nullptr) != 1;
}

bool Sha256::update(const void* bytes, size_t length) {
    if (unusable_)
        return false;
    // Data after finish() is a misuse that sticks: later update() and finish() calls fail until
    // reset() or copyFrom() starts a new state.
    if (finished_) {
        unusable_ = true;
        return false;
    }
    if (length == 0)
        return true;
    if (!bytes)
        return false;
    return lib().EVP_DigestUpdate(digestOf(context_), bytes, length) == 1;
}

bool Sha256::finish(uint8_t digest[32]) {
    if (!digest || unusable_)
        return false;
    // The EVP context can be finalised once, so the digest is kept and repeated finish() calls
    // return the same 32 bytes.
    if (!finished_) {
        unsigned int n = 0;
        if (lib().EVP_DigestFinal_ex(digestOf(context_), digest_, &n) != 1)
            return false;
        finished_ = true;
    }
    std::memcpy(digest, digest_, 32);
    return true;
}

// Clones a running or finished hash, so a common prefix need not be hashed again. Success also
// revives an object that was unusable, provided it has a context of its own.
bool Sha256::copyFrom(const Sha256* other) {
    if (!other || other->unusable_ || !context_)
        return false;
    if (lib().EVP_MD_CTX_copy_ex(digestOf(context_), digestOf(other->context_)) != 1)
        return false;
    finished_ = other->finished_;
    unusable_ = false;
    std::memcpy(digest_, other->digest_, 32);
    return true;
}

bool sha256OneShot(const void* bytes, size_t length, uint8_t digest[32]) {
    Sha256 s;
    return s.update(bytes, length) && s.finish(digest);
}

// Prepares the hash states after the inner and outer pad blocks, so each message starts from a
// copy of them. After success the object is ready for update(); after a finish(), reset() must
// come before the next message. An empty key is accepted.
bool HmacSha256::setKey(const void* key, size_t length) {
    if (!key && length)
        return false;
    uint8_t block[64] = {};
    // HMAC works on a 64-byte key block: an 80-byte key is replaced by its 32-byte digest, a
    // 20-byte key is copied, and zeros fill the rest.
    if (length > 64) {
        if (!sha256OneShot(key, length, block))
            return false;
    } else if (length) {
        std::memcpy(block, key, length);
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i)
        pad[i] = block[i] ^ 0x36;
    innerStart_.reset();
    bool ok = innerStart_.update(pad, 64);
    for (int i = 0; i < 64; ++i)
        pad[i] = block[i] ^ 0x5C;
    outerStart_.reset();
    ok = ok && outerStart_.update(pad, 64) && working_.copyFrom(&innerStart_);
    secureZero(block, sizeof block);
    secureZero(pad, sizeof pad);
    return ok;
}

bool HmacSha256::finish(uint8_t mac[32]) {
    if (outerStart_.unusable() || !mac)
        return false;
    uint8_t inner[32];
    // The outer hash runs on a copy, so outerStart_ remains good for further messages under the
    // same key.
    Sha256 outer;
    return working_.finish(inner) && outer.copyFrom(&outerStart_) && outer.update(inner, 32) && outer.finish(mac);
}

bool hmacSha256(const void* key, size_t keyLength, const void* data, size_t dataLength, uint8_t mac[32]) {
    HmacSha256 h;
    return h.setKey(key, keyLength) && h.update(data, dataLength) && h.finish(mac);
}

// --- big integers ---------------------------------------------------------------------

BigInt& BigInt::operator=(const BigInt& o) {
    // The old limbs are zeroed first because the vector may free its storage during the
    // assignment. Without the self-assignment test that would destroy the value being copied.
    if (this != &o) {
        secureZero(limbs.data(), limbs.size() * 4);
        limbs = o.limbs;
    }
    return *this;
}

BigInt::~BigInt() { secureZero(limbs.data(), limbs.size() * 4); }

// Counts limbs without the zero limbs at the top. Results of mod() and expMod() may carry such
// limbs, so limbs.size() does not tell a number's magnitude.
size_t BigInt::significant() const {
    size_t n = limbs.size();
    while (n && !limbs[n - 1])
        --n;
    return n;
}

// Reads big-endian bytes and drops leading zeros. The five bytes 01 02 03 04 05 become the limbs
// 0x02030405 and 0x01; zero or empty input leaves no limbs.
int BigInt::readBytes(const uint8_t* bytes, size_t n) {
    while (n && !*bytes) {
        ++bytes;
        --n;
    }
    limbs.assign((n + 3) / 4, 0);
    for (size_t i = 0; i < n; ++i)
        limbs[i / 4] |= uint32_t(bytes[n - 1 - i]) << (8 * (i % 4));
    return kOk;
}

// With *n = 0 this is a size query that does not touch the buffer, so null is allowed; zero needs
// 0 bytes and succeeds at once. On success *n keeps the buffer's size, not the number's.
int BigInt::writeBytes(uint8_t* buffer, size_t* n) const {
    size_t need = (bitLength() + 7) / 8;
    if (*n < need) {
        *n = need;
        return kTooSmall;
    }
    if (*n)
        std::memset(buffer, 0, *n);
    for (size_t i = 0; i < need; ++i)
        buffer[*n - 1 - i] = uint8_t(limbs[i / 4] >> (8 * (i % 4)));
    return kOk;
}

int BigInt::setInt(uint32_t v) {
    limbs.assign(1, v);
    return kOk;
}

// The limbs {0, 5} give 32 + 3 = 35; zero gives 0.
size_t BigInt::bitLength() const {
    size_t n = significant();
    if (!n)
        return 0;
    uint32_t top = limbs[n - 1];
    size_t bits = 0;
    while (top) {
        ++bits;
        top >>= 1;
    }
    return (n - 1) * 32 + bits;
}

int BigInt::compare(const BigInt& a, const BigInt& b) {
    size_t na = a.significant(), nb = b.significant();
    if (na != nb)
        return na < nb ? -1 : 1;
    for (size_t i = na; i-- > 0;)
        if (a.limbs[i] != b.limbs[i])
            return a.limbs[i] < b.limbs[i] ? -1 : 1;
    return 0;
}

int BigInt::subtract(BigInt& x, const BigInt& a, const BigInt& b) {
    if (compare(a, b) < 0)
        return kNegative;
    // The result is built apart, so x may be the same object as a or b.
    std::vector<uint32_t> out(a.significant());
    int64_t borrow = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        // A negative difference borrows 2^32 from the next limb: 0 - 1 stores 0xFFFFFFFF and
        // carries a borrow of 1. As a >= b was checked, no borrow is left at the end.
        int64_t d = int64_t(a.limbs[i]) - (i < b.limbs.size() ? int64_t(b.limbs[i]) : 0) - borrow;
        borrow = d < 0;
        out[i] = uint32_t(d + (borrow << 32));
    }
    secureZero(x.limbs.data(), x.limbs.size() * 4);
    x.limbs = std::move(out);
    return kOk;
}

namespace {

// r = r - n over k limbs when r >= n (r may hold k + 1 limbs).
void reduceOnce(uint32_t* r, size_t rl, const uint32_t* n, size_t k) {
    // A non-zero top limb proves r > n, since n fits in k limbs. Otherwise the limbs are compared
    // from the top, and equality counts as reached, so n itself becomes 0. One subtraction is
    // enough because both callers keep r below 2n.
    bool geq = rl > k && r[k];
    if (!geq) {
        geq = true;
        for (size_t i = k; i-- > 0;)
            if (r[i] != n[i]) {
                geq = r[i] > n[i];
                break;
            }
    }
    if (!geq)
        return;
    int64_t borrow = 0;
    for (size_t i = 0; i < k; ++i) {
        int64_t d = int64_t(r[i]) - n[i] - borrow;
        borrow = d < 0;
        r[i] = uint32_t(d + (borrow << 32));
    }
    if (rl > k)
        r[k] = uint32_t(int64_t(r[k]) - borrow);
}

// Montgomery product a * b / R mod n over k limbs, into out (k limbs);
// t is scratch of k + 2 limbs.
void montMul(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t* n, size_t k, uint32_t m,
             uint32_t* t) {
    // The product gathers in t and is copied at the end, so out may be the same array as a or b,
    // as expMod() relies on when squaring. Both factors must be k limbs long.
    std::memset(t, 0, (k + 2) * 4);
    for (size_t i = 0; i < k; ++i) {
        uint64_t c = 0;
        uint64_t ai = a[i];
        for (size_t j = 0; j < k; ++j) {
            // This cannot overflow: (2^32 - 1)^2 plus two values of at most 2^32 - 1 is at most
            // 2^64 - 1.
            uint64_t s = t[j] + ai * b[j] + c;
            t[j] = uint32_t(s);
            c = s >> 32;
        }
        uint64_t s = uint64_t(t[k]) + c;
        t[k] = uint32_t(s);
        t[k + 1] = uint32_t(s >> 32);
        // u is chosen so that adding u * n clears the lowest limb. That limb can then be dropped,
        // which divides by 2^32; after k rounds the division by R is complete.
        uint32_t u = t[0] * m;
        s = t[0] + uint64_t(u) * n[0];
        c = s >> 32;
        for (size_t j = 1; j < k; ++j) {
            s = t[j] + uint64_t(u) * n[j] + c;
            t[j - 1] = uint32_t(s);
            c = s >> 32;
        }
        s = uint64_t(t[k]) + c;
        t[k - 1] = uint32_t(s);
        t[k] = t[k + 1] + uint32_t(s >> 32);
    }
    reduceOnce(t, k + 1, n, k);
    std::memcpy(out, t, k * 4);
}

} // namespace

int BigInt::mod(BigInt& r, const BigInt& a, const BigInt& n) {
    size_t k = n.significant();
    if (!k)
        return kDivideByZero;
    // This shortcut copies a as it is, so r can have fewer limbs than n. expMod() pads for that
    // reason.
    if (compare(a, n) < 0) {
        r = a;
        return kOk;
    }
    // Bit by bit from the top: r = 2r + bit, less n when it reaches n. The
    // numbers reduced here are at most twice the modulus' size.
    std::vector<uint32_t> acc(k + 1, 0);
    // For 13 mod 5 the bits 1101 take r through 1, 3, 6 - 5 = 1 and 3. The extra limb in acc holds
    // the bit that doubling can push out of k limbs.
    for (size_t bit = a.bitLength(); bit-- > 0;) {
        uint32_t carry = (a.limbs[bit / 32] >> (bit % 32)) & 1;
        for (size_t i = 0; i <= k; ++i) {
            uint32_t next = acc[i] >> 31;
            acc[i] = acc[i] << 1 | carry;
            carry = next;
        }
        reduceOnce(acc.data(), k + 1, n.limbs.data(), k);
    }
    acc.resize(k);
    secureZero(r.limbs.data(), r.limbs.size() * 4);
    r.limbs = std::move(acc);
    return kOk;
}

// Works in Montgomery form with R = 2^(32k), which needs an odd modulus because n0 must have an
// inverse mod 2^32. x is written at the end and may be one of the inputs. An exponent of zero
// gives 1 mod n.
int BigInt::expMod(BigInt& x, const BigInt& a, const BigInt& e, const BigInt& n) {
    size_t k = n.significant();
    if (!k || !(n.limbs[0] & 1))
        return kBadInput;
    const uint32_t* nl = n.limbs.data();
    // m' = -n0^-1 mod 2^32 by Newton's iteration (each step doubles the bits).
    uint32_t inv = nl[0];
    // The start value n0 is right to 3 bits, as an odd square is 1 mod 8. The steps take that to
    // 6, 12, 24, 48 and 96 bits, past the 32 needed.
    for (int i = 0; i < 5; ++i)
        inv *= 2 - nl[0] * inv;
    uint32_t m = uint32_t(0) - inv;
    BigInt r2, big, base;
    big.limbs.assign(2 * k + 1, 0);
    big.limbs[2 * k] = 1;
    mod(r2, big, n); // R^2 mod n
    big.limbs.assign(k + 1, 0);
    big.limbs[k] = 1;
    BigInt one;
    mod(one, big, n); // R mod n: the Montgomery form of 1
    mod(base, a, n);
    // montMul() reads exactly k limbs of each factor, while mod() may have returned fewer.
    r2.limbs.resize(k, 0);
    one.limbs.resize(k, 0);
    base.limbs.resize(k, 0);
    size_t eb = e.bitLength();
    // Wider windows cost a larger table but save multiplications on long exponents. A 160-bit
    // exponent gets w = 4 and 8 table entries, a 1024-bit one w = 6 and 32.
    int w = eb > 671 ? 6 : eb > 239 ? 5 : eb > 79 ? 4 : eb > 23 ? 3 : 1;
    size_t tableSize = size_t(1) << (w - 1);
    std::vector<uint32_t> scratch(k + 2), table(tableSize * k), acc(one.limbs), sq(k);
    // table[i] = base^(2i + 1) in Montgomery form.
    montMul(table.data(), base.limbs.data(), r2.limbs.data(), nl, k, m, scratch.data());
    // The square of the base is the step from one odd power to the next.
    montMul(sq.data(), table.data(), table.data(), nl, k, m, scratch.data());
    for (size_t i = 1; i < tableSize; ++i)
        montMul(table.data() + i * k, table.data() + (i - 1) * k, sq.data(), nl, k, m, scratch.data());
    // Sliding windows from the top bit: each window starts and ends on a 1.
    auto bitAt = [&](size_t i) { return (e.limbs[i / 32] >> (i % 32)) & 1; };
    // i counts the exponent bits still to be handled; the next one is bit i - 1.
    size_t i = eb;
    while (i > 0) {
        if (!bitAt(i - 1)) {
            montMul(acc.data(), acc.data(), acc.data(), nl, k, m, scratch.data());
            --i;
            continue;
        }
        // The window shrinks until its lowest bit is 1, which ends at length 1 at the latest
        // because bit i - 1 is set. With w = 4 and next bits 1010 it covers 101: value is 5, entry
        // 5 >> 1 = 2 holds base^5, and the remaining 0 costs a plain squaring.
        size_t length = std::min<size_t>(size_t(w), i);
        while (!bitAt(i - length))
            --length;
        uint32_t value = 0;
        for (size_t j = 0; j < length; ++j) {
            value = value << 1 | bitAt(i - 1 - j);
            montMul(acc.data(), acc.data(), acc.data(), nl, k, m, scratch.data());
        }
        montMul(acc.data(), acc.data(), table.data() + (value >> 1) * k, nl, k, m, scratch.data());
        i -= length;
    }
    // Multiplying by a plain 1 divides by R once more and so leaves Montgomery form.
    std::vector<uint32_t> unit(k, 0);
    unit[0] = 1;
    montMul(acc.data(), acc.data(), unit.data(), nl, k, m, scratch.data());
    secureZero(x.limbs.data(), x.limbs.size() * 4);
    x.limbs = acc;
    // Unlike BigInt, plain vectors do not clear themselves, and these hold values derived from the
    // base and the exponent.
    secureZero(table.data(), table.size() * 4);
    secureZero(acc.data(), acc.size() * 4);
    secureZero(sq.data(), sq.size() * 4);
    secureZero(scratch.data(), scratch.size() * 4);
    return kOk;
}

// --- Diffie-Hellman ----------------------------------------------------------------------

void DhContext::wipe(std::vector<uint8_t>& v) {
    secureZero(v.data(), v.size());
    v.clear();
}

DhContext::~DhContext() {
    wipe(privateKey_);
    wipe(sharedSecret_);
}

bool DhContext::setGenerator(int32_t g) {
    if (g < 2)
        return false;
    generator_ = g;
    // A new generator, prime or private key makes the cached public key and shared secret stale,
    // so each of the three setters drops both flags.
    flags_ = (flags_ | kGenerator) & ~uint32_t(kPublic | kSecret);
    return true;
}

bool DhContext::setPrime(const uint8_t* bytes, size_t length) {
    if (!bytes || !length)
        return false;
    prime_.assign(bytes, bytes + length);
    flags_ = (flags_ | kPrime) & ~uint32_t(kPublic | kSecret);
    return true;
}

bool DhContext::setPrivateKey(const uint8_t* bytes, size_t length) {
    if (!bytes || !length)
        return false;
    // Wiped first, as assign() may move to new storage and free the old key's bytes unzeroed.
    wipe(privateKey_);
    privateKey_.assign(bytes, bytes + length);
    flags_ = (flags_ | kPrivate) & ~uint32_t(kPublic | kSecret);
    return true;
}

// Zero length or a failing random source returns false and leaves the earlier private key in
// place. setPrivateKey() takes its own copy, so the temporary one is wiped either way.
bool DhContext::generatePrivateKey(size_t length, RandomSource& random) {
    std::vector<uint8_t> key(length);
    bool ok = length && random.randomBytes(key.data(), length) && setPrivateKey(key.data(), length);
    wipe(key);
    return ok;
}

namespace {
bool power(const std::vector<uint8_t>& base, const std::vector<uint8_t>& exponent, const std::vector<uint8_t>& prime,
           std::vector<uint8_t>& out) {
    BigInt b, e, p, r;
    b.readBytes(base.data(), base.size());
    e.readBytes(exponent.data(), exponent.size());
    p.readBytes(prime.data(), prime.size());
    if (BigInt::expMod(r, b, e, p) != BigInt::kOk)
        return false;
    size_t n = 0;
    // Asks for the size first, then writes exactly that many bytes. Leading zeros are thus absent:
    // a result below 2^1016 in a 1024-bit group comes out with 127 bytes or fewer, not 128.
    r.writeBytes(nullptr, &n);
    out.assign(n, 0);
    return r.writeBytes(out.data(), &n) == BigInt::kOk;
}
} // namespace

// Computed at the first request and then served from the cache. The pointer refers to the
// context's own storage, so copy the bytes if they must outlast it or a change of its inputs.
const uint8_t* DhContext::publicKey(size_t* length) {
    if ((flags_ & (kGenerator | kPrime | kPrivate)) != (kGenerator | kPrime | kPrivate))
        return nullptr;
    if (!(flags_ & kPublic)) {
        std::vector<uint8_t> g;
        // The generator becomes four big-endian bytes, 2 being 00 00 00 02; readBytes() skips the
        // zeros.
        for (int s = 24; s >= 0; s -= 8)
            g.push_back(uint8_t(uint32_t(generator_) >> s));
        if (!power(g, privateKey_, prime_, publicKey_))
            return nullptr;
        flags_ |= kPublic;
    }
    if (length)
        *length = publicKey_.size();
    return publicKey_.data();
}

bool DhContext::publicValueAcceptable(const uint8_t* y, size_t length) {
    int significantBits = 0, ones = 0;
    bool started = false;
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = y[i];
        if (!started) {
            if (!b)
                continue;
            started = true;
            // Finds the highest set bit of the first non-zero byte: 0x05 gives top = 3, so its
            // five leading zeros are not counted.
            int top = 8;
            while (!(b & 0x80 >> (8 - top)))
                --top;
            significantBits += top;
        } else {
            significantBits += 8;
        }
        ones += __builtin_popcount(b);
        // Neither the count of ones nor that of zeros can fall, so stopping early is correct. FF
        // FF 00 00 passes at its fourth byte with 16 of each; fewer than 32 significant bits
        // cannot pass.
        if (ones >= 16 && significantBits - ones >= 16)
            return true;
    }
    return false;
}

bool DhContext::computeSharedSecret(const uint8_t* peerPublic, size_t length) {
    // The old secret goes before any check, so after a failure sharedSecret() returns null rather
    // than the result for an earlier peer.
    flags_ &= ~uint32_t(kSecret);
    wipe(sharedSecret_);
    if (!(flags_ & kPrime) || !(flags_ & kPrivate) || !peerPublic || !length)
        return false;
    BigInt y, p, pMinusOne, oneValue;
    y.readBytes(peerPublic, length);
    p.readBytes(prime_.data(), prime_.size());
    oneValue.setInt(1);
    BigInt::subtract(pMinusOne, p, oneValue);
    // The values 0, 1 and p - 1 have powers of just 0, 1 or p - 1, whatever the private key, so
    // the secret would be predictable.
    if (BigInt::compare(y, oneValue) <= 0 || BigInt::compare(y, pMinusOne) >= 0 ||
        !publicValueAcceptable(peerPublic, length))
        return false;
    std::vector<uint8_t> value(peerPublic, peerPublic + length);
    if (!power(value, privateKey_, prime_, sharedSecret_))
        return false;
    flags_ |= kSecret;
    return true;
}

// The pointer stays owned by the context, and the next computeSharedSecret() wipes what it refers
// to. The length can be less than the prime's.
const uint8_t* DhContext::sharedSecret(size_t* length) const {
    if (!(flags_ & kSecret))
        return nullptr;
    if (length)
        *length = sharedSecret_.size();
    return sharedSecret_.data();
}

// Returns static tables that the caller must not free. length must not be null for a known group
// and is left untouched for any other.
const uint8_t* DhContext::groupPrime(int group, size_t* length) {
    switch (group) {
    case 2:
        *length = sizeof kModp1024;
        return kModp1024;
    case 5:
        *length = sizeof kModp1536;
        return kModp1536;
    case 14:
        *length = sizeof kModp2048;
        return kModp2048;
    default:
        return nullptr;
    }
}

} // namespace coreplayer::rtmfp
