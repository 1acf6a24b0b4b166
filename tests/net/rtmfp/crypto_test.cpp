// The crypto profile: primitives against published vectors and Python's
// pow, certificates, EPDs, key agreement between two adapters, and packet
// protection with its refusals.
#include "net/rtmfp/Packet.h"
#include "net/rtmfp/crypto/CryptoAdapter.h"
#include "net/rtmfp/crypto/Primitives.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace coreplayer::rtmfp;

namespace {

// The byte count is passed on to the std::string, so no terminator is needed. Expected values in
// the tests are written in lower case because the comparison is on text.
std::string hex(const uint8_t* b, size_t n) {
    ByteBuffer t;
    t.appendHex(b, uint32_t(n));
    return std::string(reinterpret_cast<char*>(t.data()), t.length());
}
std::string hex(const Bytes& b) { return hex(b.data(), b.size()); }

// Expects two digits per byte, so "0b0c" gives two bytes. A caller holding an odd number of digits
// has to add a leading zero first, as the exponent loop below does.
Bytes unhex(const std::string& s) {
    ByteBuffer b;
    b.appendFromHex(s.c_str());
    return Bytes(b.data(), b.data() + b.length());
}

// Runs the command through the shell and captures standard output only. The exit status is
// dropped, and a command that cannot start gives an empty string, so a missing tool shows up as a
// failed comparison in the caller. Trailing line ends are cut so results compare directly with
// text built here.
std::string run(const std::string& command) {
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    pclose(f);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

TEST(RtmfpCrypto, DigestAndMacVectors) {
    uint8_t d[32];
    ASSERT_TRUE(sha256OneShot("abc", 3, d));
    EXPECT_EQ(hex(d, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A null pointer is allowed when the length is 0 and stands for the empty message.
    ASSERT_TRUE(sha256OneShot(nullptr, 0, d));
    EXPECT_EQ(hex(d, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    Bytes key(20, 0x0b);
    ASSERT_TRUE(hmacSha256(key.data(), key.size(), "Hi There", 8, d)); // RFC 4231 case 1
    EXPECT_EQ(hex(d, 32), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    ASSERT_TRUE(hmacSha256("Jefe", 4, "what do ya want for nothing?", 28, d)); // case 2
    EXPECT_EQ(hex(d, 32), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key longer than the block is the same as its digest.
    Bytes longKey(100, 0x5a);
    // SHA-256 works on 64-byte blocks, so HMAC replaces the 100-byte key by its 32-byte digest.
    // Both MACs below must therefore match.
    uint8_t digest[32], a[32], b[32];
    sha256OneShot(longKey.data(), longKey.size(), digest);
    hmacSha256(longKey.data(), longKey.size(), "m", 1, a);
    hmacSha256(digest, 32, "m", 1, b);
    EXPECT_EQ(std::memcmp(a, b, 32), 0);
    Sha256 s;
    ASSERT_TRUE(s.update("abc", 3));
    ASSERT_TRUE(s.finish(d));
    uint8_t again[32];
    // Finishing twice is allowed and gives the same digest. Only the refused update that follows
    // spoils the object, after which even finish fails.
    ASSERT_TRUE(s.finish(again));
    EXPECT_EQ(std::memcmp(d, again, 32), 0);
    EXPECT_FALSE(s.update("x", 1)); // after finish: unusable
    EXPECT_FALSE(s.finish(again));
    EXPECT_FALSE(s.update(nullptr, 1));
}

TEST(RtmfpCrypto, AesBlocksAndChains) {
    Bytes key = unhex("000102030405060708090a0b0c0d0e0f");
    Bytes plain = unhex("00112233445566778899aabbccddeeff");
    AesCipher e, dcp;
    // The second argument is a size selector, not a length: 0 takes a 16-byte key and 2 a 32-byte
    // key, while 3 is refused. The last argument picks the direction, true for decryption.
    EXPECT_FALSE(e.setKey(key.data(), 3, false));
    ASSERT_TRUE(e.setKey(key.data(), 0, false));
    ASSERT_TRUE(dcp.setKey(key.data(), 0, true));
    EXPECT_EQ(e.rounds(), 10);
    uint8_t out[16], back[16];
    ASSERT_TRUE(e.encryptBlock(plain.data(), out));
    EXPECT_EQ(hex(out, 16), "69c4e0d86a7b0430d8cdb78070b4c55a"); // FIPS-197 C.1
    // A cipher keyed for encryption refuses to decrypt, so each direction needs its own object.
    EXPECT_FALSE(e.decryptBlock(out, back));
    ASSERT_TRUE(dcp.decryptBlock(out, back));
    EXPECT_EQ(hex(back, 16), hex(plain));
    Bytes k256 = unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    AesCipher e256;
    ASSERT_TRUE(e256.setKey(k256.data(), 2, false));
    ASSERT_TRUE(e256.encryptBlock(plain.data(), out));
    EXPECT_EQ(hex(out, 16), "8ea2b7ca516745bfeafc49904b496089"); // FIPS-197 C.3
    // Chaining continues across calls: two calls equal one.
    uint8_t data[64], whole[64], parts[64];
    for (int i = 0; i < 64; ++i)
        data[i] = uint8_t(i * 3);
    uint8_t iv1[16] = {}, iv2[16] = {};
    // The count is in blocks, so 4 covers all 64 bytes. The IV is updated in place and ends up
    // holding the last ciphertext block, here whole + 48.
    ASSERT_TRUE(e.cbcEncrypt(iv1, data, 4, whole));
    ASSERT_TRUE(e.cbcEncrypt(iv2, data, 1, parts));
    // This call relies on iv2 as the previous one left it. A fresh IV here would break the chain
    // and change the last 48 bytes.
    ASSERT_TRUE(e.cbcEncrypt(iv2, data + 16, 3, parts + 16));
    EXPECT_EQ(std::memcmp(whole, parts, 64), 0);
    EXPECT_EQ(std::memcmp(iv1, whole + 48, 16), 0);
    uint8_t iv3[16] = {7};
    // Zero blocks is a success that writes nothing and leaves the IV as it was.
    EXPECT_TRUE(e.cbcEncrypt(iv3, data, 0, parts));
    EXPECT_EQ(iv3[0], 7);
    // The same chain from openssl.
    std::string ref = run("printf '" + std::string() +
                          "\\000\\003\\006\\011\\014\\017\\022\\025\\030\\033\\036\\041\\044\\047\\052\\055' | "
                          "openssl enc -aes-128-cbc -nopad -K 000102030405060708090a0b0c0d0e0f -iv "
                          "00000000000000000000000000000000 | od -An -tx1 | tr -d ' \\n'");
    // The octal escapes spell 0, 3, 6 up to 45 (\055), the first 16 bytes of data. In CBC the
    // first ciphertext block depends only on the key, the IV and the first plaintext block, so one
    // block is enough to compare, and -nopad keeps openssl from adding another.
    EXPECT_EQ(ref, hex(whole, 16));
}

TEST(RtmfpCrypto, ModularExponentiationAgreesWithPython) {
    size_t pl = 0;
    const uint8_t* p = DhContext::groupPrime(14, &pl);
    ASSERT_EQ(pl, 256u);
    BigInt prime, base, x;
    prime.readBytes(p, pl);
    base.setInt(2);
    std::string script = "import sys\np=int(sys.argv[1],16)\n";
    std::string args = hex(p, pl);
    // The small exponents give 2 and 8, which never reach the modulus. The longer ones force real
    // reductions, with a run of one bits, a long run of zero bits before the last one, and an
    // exponent of 257 digits that is wider than 1024 bits. The last exponent is zero and must give
    // 1.
    std::vector<std::string> exps = {"01", "03", std::string(64, 'f'), std::string(62, 'a') + "01",
                                     std::string(256, '7') + "5", "00"};
    std::string ours;
    for (const std::string& e : exps) {
        BigInt exponent;
        // Only the 257-digit exponent is odd in length; a leading zero turns it into 129 whole
        // bytes. Python receives the unpadded text, which has the same value.
        Bytes eb = unhex(e.size() % 2 ? "0" + e : e);
        exponent.readBytes(eb.data(), eb.size());
        ASSERT_EQ(BigInt::expMod(x, base, exponent, prime), BigInt::kOk);
        size_t n = 0;
        // A null buffer asks only for the length. The second call then fills a buffer of exactly
        // that size.
        x.writeBytes(nullptr, &n);
        Bytes out(n);
        x.writeBytes(out.data(), &n);
        // Zero is written as no bytes at all, so it needs an explicit "0" to keep one line per
        // exponent.
        ours += (n ? hex(out) : "0") + "\n";
        args += " " + e;
    }
    // The \n escapes become real line breaks inside the shell's single quotes, which gives Python
    // a program of several lines. The prime must come first in args, since argv[1] is the modulus
    // and all later arguments are exponents.
    std::string py = run("python3 -c 'import sys\np=int(sys.argv[1],16)\nfor e in sys.argv[2:]: print(format(pow(2,int(e,16),p),\"x\"))' " + args);
    // Python prints without leading zeros; so does writeBytes apart from a
    // possible leading zero nibble.
    std::string normal;
    size_t at = 0;
    while (at < ours.size()) {
        size_t nl = ours.find('\n', at);
        std::string line = ours.substr(at, nl - at);
        // At least one digit is kept, so "08" becomes "8" but "0" stays as it is.
        while (line.size() > 1 && line[0] == '0')
            line.erase(0, 1);
        normal += line + "\n";
        at = nl + 1;
    }
    // run() has already cut Python's last line end, so ours must go too.
    normal.pop_back();
    EXPECT_EQ(normal, py);
    BigInt even, m;
    // An even modulus is reported as bad input, not computed. Base and exponent are both 2 here
    // and are fine in themselves.
    even.setInt(10);
    EXPECT_EQ(BigInt::expMod(x, base, base, even), BigInt::kBadInput);
    BigInt zero;
    EXPECT_EQ(BigInt::mod(m, base, zero), BigInt::kDivideByZero);
    size_t n = 0;
    // Zero has a length of 0 bytes, and asking for it still succeeds.
    EXPECT_EQ(zero.writeBytes(nullptr, &n), BigInt::kOk);
    EXPECT_EQ(n, 0u);
}

TEST(RtmfpCrypto, DiffieHellmanRefusesWeakPeerValues) {
    size_t pl = 0;
    const uint8_t* p = DhContext::groupPrime(2, &pl);
    DhContext a, b;
    RandomSource random;
    ASSERT_TRUE(a.setGenerator(2) && a.setPrime(p, pl) && a.generatePrivateKey(16, random));
    ASSERT_TRUE(b.setGenerator(2) && b.setPrime(p, pl) && b.generatePrivateKey(16, random));
    // Generator 1 would make every public value 1. The refused call leaves the context usable,
    // since the exchange below still succeeds.
    EXPECT_FALSE(a.setGenerator(1));
    size_t al = 0, bl = 0;
    const uint8_t* ya = a.publicKey(&al);
    const uint8_t* yb = b.publicKey(&bl);
    ASSERT_TRUE(ya && yb);
    ASSERT_TRUE(a.computeSharedSecret(yb, bl));
    ASSERT_TRUE(b.computeSharedSecret(ya, al));
    size_t sa = 0, sb = 0;
    const uint8_t* secretA = a.sharedSecret(&sa);
    const uint8_t* secretB = b.sharedSecret(&sb);
    // The lengths must be equal before the bytes are compared, because memcmp reads sa bytes from
    // both secrets.
    ASSERT_EQ(sa, sb);
    EXPECT_EQ(std::memcmp(secretA, secretB, sa), 0);
    const uint8_t two[] = {2};
    // The value 2 has a single one bit and fails the bit count tested at the end.
    EXPECT_FALSE(a.computeSharedSecret(two, 1));
    // A refused peer value also discards the secret agreed earlier, so a caller cannot go on using
    // an old one by mistake. Do not read secretA from here on.
    EXPECT_EQ(a.sharedSecret(nullptr), nullptr);
    Bytes pMinusOne(p, p + pl);
    // The prime ends in 0xFF, so the subtraction needs no borrow. Raising p - 1 to any power gives
    // only 1 or p - 1, which would make the secret guessable.
    pMinusOne.back() -= 1;
    EXPECT_FALSE(a.computeSharedSecret(pMinusOne.data(), pMinusOne.size()));
    Bytes prime(p, p + pl);
    // The prime itself is 0 modulo p, and so would be the secret.
    EXPECT_FALSE(a.computeSharedSecret(prime.data(), prime.size()));
    // 15 one bits and plenty of zero bits: refused; 16 and 16: accepted.
    const uint8_t fifteen[] = {0x7F, 0xFF, 0x00, 0x00, 0x00};
    const uint8_t sixteen[] = {0xFF, 0xFF, 0x00, 0x00};
    EXPECT_FALSE(DhContext::publicValueAcceptable(fifteen, sizeof fifteen));
    EXPECT_TRUE(DhContext::publicValueAcceptable(sixteen, sizeof sixteen));
    // The first two bytes alone hold 16 one bits but no zero bit. Both counts have to be met.
    EXPECT_FALSE(DhContext::publicValueAcceptable(sixteen, 2));
}

TEST(RtmfpCrypto, ClientCertificateIsOneStaticKeyOption) {
    CryptoAdapter client(CryptoAdapter::kClient);
    const Bytes& cert = client.ownCertificate().raw();
    size_t kl = 0;
    const uint8_t* key = client.ownCertificate().staticKey(2, &kl);
    ASSERT_NE(key, nullptr);
    // A public value with a leading zero byte may be encoded shorter, so the exact bytes are
    // checked only for a full 128-byte key. The option then holds 1 type byte, 1 group byte and
    // 128 key bytes, 130 in all. As a VLU that is 0x81 0x02 (1 * 128 + 2), and these two bytes
    // bring the certificate to 132.
    if (kl == 128) {
        ASSERT_EQ(cert.size(), 132u);
        EXPECT_EQ(hex(cert.data(), 4), "81021d02");
    }
    uint8_t id[32];
    // The peer ID is the SHA-256 of the whole encoded certificate, length and type bytes included,
    // so any change in encoding changes the ID.
    sha256OneShot(cert.data(), cert.size(), id);
    EXPECT_EQ(client.peerIdText(), hex(id, 32));
    EXPECT_TRUE(client.ownCertificate().supportsGroup(2));
    EXPECT_FALSE(client.ownCertificate().supportsGroup(14));
    // The EPD of a peer ID is 0x21 0x0f and the ID; it matches the
    // certificate it was made from and no other.
    Bytes epd;
    ASSERT_TRUE(client.encodeCertificateEpd(&client.ownCertificate(), epd));
    // One length byte (0x21, or 33), one type byte and the 32-byte ID make 34.
    EXPECT_EQ(epd.size(), 34u);
    EXPECT_EQ(hex(epd.data(), 2), "210f");
    EXPECT_TRUE(client.epdMatchesOwn(epd.data(), epd.size()));
    CryptoAdapter other(CryptoAdapter::kClient);
    EXPECT_FALSE(other.epdMatchesOwn(epd.data(), epd.size()));
    std::string group;
    ASSERT_TRUE(CryptoAdapter::groupAddressText(client.peerIdText(), group));
    uint8_t g[32];
    // The group address hashes the complete EPD, not the bare ID, so the two prefix bytes count.
    sha256OneShot(epd.data(), epd.size(), g);
    EXPECT_EQ(group, hex(g, 32));
    PeerIdentity id2;
    // Three digits do not make whole bytes. Four do, in either case, and the text need not have
    // the full 64 digits of a real peer ID.
    EXPECT_FALSE(id2.setFromPeerIdText("abc"));
    EXPECT_TRUE(id2.setFromPeerIdText("ABcd"));
    uint8_t nonce[32];
    // Without a session there is no nonce, so nothing is copied and the count is 0.
    EXPECT_EQ(client.copyNearNonce(nonce, 16, nullptr), 0u);
}

TEST(RtmfpCrypto, EpdMatchingByHostnameAndAncillary) {
    CryptoAdapter server(CryptoAdapter::kServer, "rendezvous.test");
    CryptoAdapter plain(CryptoAdapter::kClient);
    ByteBuffer byName, byAncillary, wrongName, empty;
    appendOption(byName, 0x00, "rendezvous.test", 15);
    // The ancillary option carries no value. The server adapter answers to it, the client adapter
    // does not.
    appendOption(byAncillary, 0x0a, nullptr, 0);
    appendOption(wrongName, 0x00, "other.test", 10);
    EXPECT_TRUE(server.epdMatchesOwn(byName.data(), byName.length()));
    EXPECT_TRUE(server.epdMatchesOwn(byAncillary.data(), byAncillary.length()));
    EXPECT_FALSE(plain.epdMatchesOwn(byAncillary.data(), byAncillary.length()));
    EXPECT_FALSE(server.epdMatchesOwn(wrongName.data(), wrongName.length()));
    EXPECT_FALSE(server.epdMatchesOwn(empty.data(), empty.length()));
    // The length byte promises 9 bytes but only 2 follow, so the option list is malformed.
    const uint8_t broken[] = {0x09, 0x00, 'x'};
    EXPECT_FALSE(server.epdMatchesOwn(broken, sizeof broken));
    // A static-key option for group 5 without key bytes: group 5 unsupported.
    ByteBuffer cert;
    const uint8_t five[] = {5};
    appendOption(cert, 0x1d, five, 1);
    RtmfpCertificate* c = server.parseCertificate(cert.data(), cert.length());
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->supportsGroup(5));
    // The caller owns what parseCertificate returns and hands it back to the same adapter.
    // Anything read from c has to be read before this.
    server.releaseCertificate(c);
    EXPECT_TRUE(server.ownCertificate().supportsGroup(14));
    // Again a length that runs past the end: 5 promised, 2 present. The result is null, so there
    // is nothing to release.
    const uint8_t truncated[] = {0x05, 0x1d, 0x02};
    EXPECT_EQ(server.parseCertificate(truncated, sizeof truncated), nullptr);
}

namespace {

// Holds both ends of one key agreement and the two components they exchanged. Nothing is released
// on destruction: each test returns each session to the adapter that made it.
struct Pair {
    SessionCrypto* initiator = nullptr;
    SessionCrypto* responder = nullptr;
    Bytes ic, rc;
};

// The three steps depend on each other. The initiator's component feeds the responder, whose
// answer completes the initiator's session. On failure, sessions already made stay in out and the
// caller still has to release them.
bool agree(CryptoAdapter& i, CryptoAdapter& r, Pair& out) {
    out.initiator = i.makeInitiatorKeyComponent(r.ownCertificate(), out.ic);
    if (!out.initiator)
        return false;
    out.responder = r.makeResponderKeyComponent(i.ownCertificate(), out.ic.data(), out.ic.size(), out.rc);
    if (!out.responder)
        return false;
    return i.takeResponderKeyComponent(r.ownCertificate(), out.rc.data(), out.rc.size(), out.initiator);
}

// One packet from a to b; returns what b decrypted, or "refused".
std::string roundTrip(CryptoAdapter& a, SessionCrypto* sa, CryptoAdapter& b, SessionCrypto* sb,
                      const std::string& payload, Bytes* wire = nullptr) {
    // The payload must fit in 256 bytes, as the copy is not bounded. The larger sealed and opened
    // buffers leave room for what protection adds, such as padding, a checksum or an HMAC.
    uint8_t plain[256] = {}, sealed[320], opened[320];
    std::memcpy(plain, payload.data(), payload.size());
    size_t n = 0, m = 0;
    if (!a.encryptPacket(sa, plain, payload.size(), sealed, &n))
        return "seal failed";
    // The sealed bytes are kept before decryption is tried, so a test can replay or alter them
    // later.
    if (wire)
        wire->assign(sealed, sealed + n);
    if (!b.decryptPacket(sb, sealed, n, opened, &m))
        return "refused";
    // Padding is not removed by decryption, so results carry trailing 0xFF bytes that the expected
    // strings have to include.
    return std::string(reinterpret_cast<char*>(opened), m);
}

} // namespace

TEST(RtmfpCrypto, TwoClientsAgreeOnMirroredKeys) {
    CryptoAdapter i(CryptoAdapter::kClient), r(CryptoAdapter::kClient);
    Pair p;
    ASSERT_TRUE(agree(i, r, p));
    // Initiator: 0x1d (group 2), 0x0e, 0x1a, 0x1e; responder: 0x1a, 0x1e, 0x0e.
    std::vector<uint64_t> types;
    const uint8_t* at = p.ic.data();
    Option o;
    // nextOption moves at past one option per call. A malformed option would stop the loop early,
    // and the comparison of the type lists would then fail.
    while (at < p.ic.data() + p.ic.size() && nextOption(at, p.ic.data() + p.ic.size(), o))
        types.push_back(o.type);
    EXPECT_EQ(types, (std::vector<uint64_t>{0x1d, 0x0e, 0x1a, 0x1e}));
    types.clear();
    at = p.rc.data();
    while (at < p.rc.data() + p.rc.size() && nextOption(at, p.rc.data() + p.rc.size(), o))
        types.push_back(o.type);
    EXPECT_EQ(types, (std::vector<uint64_t>{0x1a, 0x1e, 0x0e}));
    EXPECT_EQ(std::memcmp(p.initiator->nearNonce(), p.responder->farNonce(), 32), 0);
    EXPECT_EQ(std::memcmp(p.initiator->farNonce(), p.responder->nearNonce(), 32), 0);
    // With default settings two clients use neither HMAC nor sequence numbers, so a packet holds
    // just payload, 2 checksum bytes and padding: 6 + 2 + 8 = 16 below.
    EXPECT_EQ(p.initiator->sendHmacLength(), 0);
    EXPECT_FALSE(p.initiator->hasReceiveSequenceNumbers());
    EXPECT_EQ(roundTrip(i, p.initiator, r, p.responder, "\x09hello"), "\x09hello" + std::string(8, '\xff'));
    // 14 bytes and the 2-byte checksum fill one block exactly, so no padding is added.
    EXPECT_EQ(roundTrip(r, p.responder, i, p.initiator, std::string(14, 'x')), std::string(14, 'x'));
    // The default keys cannot open a session's packets.
    EXPECT_EQ(roundTrip(i, p.initiator, r, nullptr, "\x09hello"), "refused");
    uint8_t nonce[32];
    EXPECT_EQ(i.copyNearNonce(nonce, 16, p.initiator), 16u);
    // A null buffer asks for the full nonce length.
    EXPECT_EQ(i.copyNearNonce(nullptr, 0, p.initiator), 32u);
    i.releaseSessionCrypto(p.initiator);
    r.releaseSessionCrypto(p.responder);
}

TEST(RtmfpCrypto, ServersNegotiateGroupsAndRefuseBadComponents) {
    CryptoAdapter i(CryptoAdapter::kServer), r(CryptoAdapter::kServer);
    Pair p;
    ASSERT_TRUE(agree(i, r, p));
    // With no preference set the servers settle on group 2, though group 14 is open to them as the
    // next pair shows.
    EXPECT_EQ(p.initiator->groupId(), 2);
    EXPECT_EQ(roundTrip(i, p.initiator, r, p.responder, "\x0a"), "\x0a" + std::string(13, '\xff'));
    i.releaseSessionCrypto(p.initiator);
    r.releaseSessionCrypto(p.responder);
    CryptoAdapter::KeySettings fourteen;
    fourteen.preferredGroup = 3; // not a group: the strongest common one wins
    CryptoAdapter i14(CryptoAdapter::kServer, nullptr, nullptr, fourteen);
    Pair q;
    ASSERT_TRUE(agree(i14, r, q));
    // Only the initiator's settings differ from the first pair, so it is its preference that moves
    // the choice to 14.
    EXPECT_EQ(q.initiator->groupId(), 14);
    i14.releaseSessionCrypto(q.initiator);
    r.releaseSessionCrypto(q.responder);
    // Components that announce two groups, or an HMAC length out of range.
    struct Bad {
        const char* what;
        Bytes component;
    };
    auto option = [](uint64_t type, const Bytes& v) {
        ByteBuffer b;
        appendOption(b, type, v.data(), uint32_t(v.size()));
        return Bytes(b.data(), b.data() + b.length());
    };
    Bytes key(128, 0x5a);
    Bytes g2 = {2};
    g2.insert(g2.end(), key.begin(), key.end());
    Bytes both = option(0x0d, g2);
    // This option names group 2 as well. Two group options are refused even when they agree.
    Bytes sd = option(0x1d, {2});
    both.insert(both.end(), sd.begin(), sd.end());
    // The second value byte is the HMAC length. 3 and 33 lie just outside the range; HMAC-SHA256
    // yields no more than 32 bytes.
    Bytes hmac3 = option(0x0d, g2), h = option(0x1a, {0x04, 3});
    hmac3.insert(hmac3.end(), h.begin(), h.end());
    Bytes hmac33 = option(0x0d, g2), h33 = option(0x1a, {0x04, 33});
    hmac33.insert(hmac33.end(), h33.begin(), h33.end());
    Bytes noGroup = option(0x1e, {0});
    // Group 7 is not supported, whatever key bytes follow it.
    Bytes badGroup = option(0x0d, {7, 1, 2, 3});
    for (const Bad& b : {Bad{"two groups", both}, Bad{"hmac 3", hmac3}, Bad{"hmac 33", hmac33},
                         Bad{"no group", noGroup}, Bad{"group 7", badGroup}}) {
        Bytes out;
        EXPECT_EQ(r.makeResponderKeyComponent(i.ownCertificate(), b.component.data(), b.component.size(), out),
                  nullptr)
            << b.what;
        // A refusal must leave no partial answer that a caller might send.
        EXPECT_TRUE(out.empty());
    }
    // A responder that requires HMAC refuses an initiator that offers none.
    CryptoAdapter::KeySettings require;
    require.receiveHmacMode = 2;
    CryptoAdapter strict(CryptoAdapter::kServer, nullptr, nullptr, require);
    CryptoAdapter::KeySettings never;
    // Mode 2 means opposite things by direction: a receiver in mode 2 demands an HMAC, a sender in
    // mode 2 never offers one.
    never.sendHmacMode = 2;
    CryptoAdapter silent(CryptoAdapter::kServer, nullptr, nullptr, never);
    Pair s;
    EXPECT_FALSE(agree(silent, strict, s));
    // The agreement broke off part way, so a side that was never reached is still null.
    RefObject::releaseIfAny(s.initiator);
    RefObject::releaseIfAny(s.responder);
}

TEST(RtmfpCrypto, HmacAndSequenceNumbersRefuseForgeriesAndReplays) {
    CryptoAdapter::KeySettings strong;
    strong.sendHmacMode = 1;
    strong.sendHmacLength = 10;
    strong.receiveHmacMode = 2;
    strong.sendSeqMode = 1;
    strong.receiveSeqMode = 2;
    // Both ends share the same settings, so what each one sends meets what the other requires.
    CryptoAdapter i(CryptoAdapter::kClient, nullptr, nullptr, strong), r(CryptoAdapter::kClient, nullptr, nullptr, strong);
    Pair p;
    ASSERT_TRUE(agree(i, r, p));
    EXPECT_EQ(p.initiator->sendHmacLength(), 10);
    EXPECT_EQ(p.responder->receiveHmacLength(), 10);
    EXPECT_TRUE(p.responder->hasReceiveSequenceNumbers());
    Bytes wire;
    // The literal is split because a hex escape takes in every hex digit after it, and "abc" would
    // be read as part of the number.
    EXPECT_EQ(roundTrip(i, p.initiator, r, p.responder, "\x09" "abc", &wire),
              "\x09" "abc" + std::string(11, '\xff')); // VLU 0 takes one byte: 1 + 4 + 11 = 16
    // One 16-byte block and the 10-byte HMAC. With an HMAC the 2-byte checksum is not used.
    EXPECT_EQ(wire.size(), 26u);
    uint8_t opened[64];
    size_t m = 0;
    // The same packet again is a replay.
    EXPECT_FALSE(r.decryptPacket(p.responder, wire.data(), wire.size(), opened, &m));
    // A flipped bit fails the HMAC; lengths off by one fail at once.
    EXPECT_EQ(roundTrip(i, p.initiator, r, p.responder, "\x09", &wire), "\x09" + std::string(14, '\xff'));
    wire[3] ^= 1;
    EXPECT_FALSE(r.decryptPacket(p.responder, wire.data(), wire.size(), opened, &m));
    // Without the 10 HMAC bytes, 25 leaves 15 and 27 leaves 17, and neither is a whole number of
    // blocks.
    EXPECT_FALSE(r.decryptPacket(p.responder, wire.data(), 25, opened, &m));
    EXPECT_FALSE(r.decryptPacket(p.responder, wire.data(), 27, opened, &m));
    i.releaseSessionCrypto(p.initiator);
    r.releaseSessionCrypto(p.responder);
}

TEST(RtmfpCrypto, DefaultProtectionBlocksAndRefusals) {
    // A null session selects the default keys, so one adapter can play both ends.
    CryptoAdapter a(CryptoAdapter::kClient);
    Bytes wire;
    // An empty payload is not sent; a 1-byte one fills one block with the
    // checksum and 13 bytes of padding.
    EXPECT_EQ(roundTrip(a, nullptr, a, nullptr, "\x0b", &wire), "\x0b" + std::string(13, '\xff'));
    EXPECT_EQ(wire.size(), 16u);
    EXPECT_EQ(roundTrip(a, nullptr, a, nullptr, std::string(14, 'q'), &wire), std::string(14, 'q'));
    EXPECT_EQ(wire.size(), 16u);
    // 15 bytes and the checksum make 17, which takes two blocks. Decryption returns 32 - 2 = 30
    // bytes, the last 15 of them padding.
    EXPECT_EQ(roundTrip(a, nullptr, a, nullptr, std::string(15, 'q'), &wire).size(), 30u);
    EXPECT_EQ(wire.size(), 32u);
    uint8_t opened[64];
    size_t m = 0;
    // Lengths must be a positive multiple of 16, so 15, 17 and 0 are all refused.
    EXPECT_FALSE(a.decryptPacket(nullptr, wire.data(), 15, opened, &m));
    EXPECT_FALSE(a.decryptPacket(nullptr, wire.data(), 17, opened, &m));
    EXPECT_FALSE(a.decryptPacket(nullptr, wire.data(), 0, opened, &m));
    // Byte 20 lies in the second block. Default protection has no HMAC, so the checksum has to
    // notice this.
    wire[20] ^= 0x80; // the checksum catches a changed block
    EXPECT_FALSE(a.decryptPacket(nullptr, wire.data(), wire.size(), opened, &m));
}

TEST(RtmfpPacket, WriterReaderAndSessionIds) {
    CryptoAdapter a(CryptoAdapter::kClient);
    PacketWriter w;
    w.beginPacket(kSessionPacketLimit, true);
    ASSERT_TRUE(w.beginChunk(chunk::kIHello));
    ASSERT_TRUE(w.appendVluToChunk(3));
    ASSERT_TRUE(w.appendToChunk("abc", 3));
    // The VLU 3 takes one byte and "abc" three; the chunk's own header is not counted.
    EXPECT_EQ(w.chunkPayloadLength(), 4u);
    ASSERT_TRUE(w.beginChunk(chunk::kPing));
    ASSERT_TRUE(w.appendToChunk("zz", 2));
    // Drops the whole open chunk, header included, which is why the reader below finds only the
    // first one.
    w.rollbackChunk();
    // A chunk type is a single byte, so 256 does not fit. The refusal does not harm the packet,
    // which is sealed next.
    EXPECT_FALSE(w.beginChunk(256));
    ASSERT_TRUE(w.sealPacket(a, nullptr, 0, 4000));
    // The session ID takes 4 bytes. The plaintext is a 3-byte header and a 3 + 4 byte chunk; with
    // the checksum that is 12, padded to one block of 16.
    ASSERT_GE(w.length(), 20u);
    EXPECT_EQ(recoverSessionId(w.data(), w.length()), 0u);
    uint8_t opened[kReceiveBufferSize];
    size_t m = 0;
    // The first 4 bytes are the scrambled session ID and are not part of the encrypted data.
    ASSERT_TRUE(a.decryptPacket(nullptr, w.data() + 4, w.length() - 4, opened, &m));
    PacketHeader h;
    size_t at = parsePacketHeader(opened, m, h);
    // One flags byte and a two-byte timestamp. A result of 0 would mean a refused header.
    ASSERT_EQ(at, 3u);
    // 0x08 says a timestamp is present, and the low two bits give mode 3.
    EXPECT_EQ(h.flags, 0x0B);
    // The timestamp counts units of 4 ms, so 4000 becomes 1000.
    EXPECT_EQ(h.timestamp, 1000);
    ChunkReader reader(opened + at, m - at);
    uint8_t type = 0;
    const uint8_t* value = nullptr;
    size_t length = 0;
    ASSERT_TRUE(reader.nextChunk(type, value, length));
    EXPECT_EQ(type, chunk::kIHello);
    EXPECT_EQ(length, 4u);
    EXPECT_FALSE(reader.nextChunk(type, value, length));
    EXPECT_TRUE(reader.endedCleanly());
    // Scrambling: a receiver recovers the ID from the first three words.
    uint8_t d[16] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The ID is mixed with the words that follow it, so those bytes must be final before
    // scrambling. The result goes into the first four bytes of d.
    scrambleSessionId(0x01020304, d + 4, 12, d);
    EXPECT_EQ(recoverSessionId(d, 16), 0x01020304u);
    const uint8_t four[4] = {7, 0, 0, 0};
    // With only four bytes there are no later words to mix in, and the first word is returned as
    // it stands, lowest byte first.
    EXPECT_EQ(recoverSessionId(four, 4), 7u);
    // Headers: a TS flag needs two bytes; mode 0 is dropped.
    const uint8_t onlyFlags[] = {0x09};
    const uint8_t mode0[] = {0x08, 0, 0};
    // 0x0D announces a timestamp and an echo, which with the flags byte need 5 bytes; only 4 are
    // given.
    const uint8_t echoShort[] = {0x0D, 0, 0, 1};
    EXPECT_EQ(parsePacketHeader(onlyFlags, 1, h), 0u);
    EXPECT_EQ(parsePacketHeader(mode0, 3, h), 0u);
    EXPECT_EQ(parsePacketHeader(echoShort, 4, h), 0u);
    // A chunk reaching exactly the end is read; one byte more ends parsing
    // as malformed; 0xFF padding and short tails end it cleanly.
    const uint8_t exact[] = {0x01, 0x00, 0x02, 'a', 'b'};
    ChunkReader r1(exact, sizeof exact);
    EXPECT_TRUE(r1.nextChunk(type, value, length));
    const uint8_t over[] = {0x01, 0x00, 0x03, 'a', 'b'};
    ChunkReader r2(over, sizeof over);
    EXPECT_FALSE(r2.nextChunk(type, value, length));
    EXPECT_FALSE(r2.endedCleanly());
    // Read as a chunk, the 0xFF bytes would claim a length of 65535 and look malformed. Treating
    // type 0xFF as padding keeps the end clean.
    const uint8_t padded[] = {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    ChunkReader r3(padded, sizeof padded);
    EXPECT_TRUE(r3.nextChunk(type, value, length));
    EXPECT_FALSE(r3.nextChunk(type, value, length));
    EXPECT_TRUE(r3.endedCleanly());
    // The two bytes left over are fewer than a 3-byte chunk header, so they are ignored.
    const uint8_t tail[] = {0x01, 0x00, 0x00, 0x10, 0x00};
    ChunkReader r4(tail, sizeof tail);
    EXPECT_TRUE(r4.nextChunk(type, value, length));
    EXPECT_FALSE(r4.nextChunk(type, value, length));
    EXPECT_TRUE(r4.endedCleanly());
}
