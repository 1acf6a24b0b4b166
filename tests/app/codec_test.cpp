// The cipher under the database page codec and the item store, against
// FIPS-197's example and against OpenSSL on random keys and blocks; the
// page codec's round trip, its refusal of a damaged page, and the item
// store's refusal of a damaged file.
#include "api/media/AppAes.h"
#include "api/media/AppKeychain.h"
#include "api/media/AppSqlCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks the block cipher against known answers, and checks that the page codec and the item store
// give back what was written and refuse what was altered. The damage tests share one pattern:
// write good data, change a little of it, then expect a failing status and no content. hex turns
// bytes into text, both for comparing cipher output and for passing a key to the openssl command.
// The cipher comparison and the store test work on temporary files, which they remove at the end.
std::string hex(const uint8_t* p, size_t n) {
    std::string s;
    // Two digits and the terminating null that snprintf writes.
    char b[3];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

TEST(CodecCipher, FipsExample) {
    uint8_t key[16], in[16], out[16];
    for (int i = 0; i < 16; i++) {
        key[i] = uint8_t(i);
        // Gives the bytes 00, 11, 22 and so on up to ff.
        in[i] = uint8_t(i * 0x11);
    }
    coreplayer::Aes128(key).encryptBlock(in, out);
    EXPECT_EQ(hex(out, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(CodecCipher, MatchesOpenSsl) {
    // The fixed seed makes each run use the same keys and blocks, so a failing round can be
    // repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 8; round++) {
        uint8_t key[16], in[64], out[64];
        for (auto& b : key) b = uint8_t(rng());
        for (auto& b : in) b = uint8_t(rng());
        coreplayer::Aes128 aes(key);
        // Four separate 16-byte blocks under one key are what ECB mode produces, so the 64 bytes
        // can be compared directly.
        for (int k = 0; k < 4; k++) aes.encryptBlock(in + 16 * k, out + 16 * k);
        char name[] = "/tmp/qel-aes-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, in, sizeof in), ssize_t(sizeof in));
        close(fd);
        // Without -nopad openssl would add a padding block to the 64 bytes. For od, -An leaves out
        // the offsets, which would count as digits below, and -v keeps repeated lines from being
        // shortened to an asterisk.
        std::string cmd = "openssl enc -aes-128-ecb -nopad -K " + hex(key, 16) + " -in " + name + " | od -An -v -tx1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string text;
        char buf[256];
        while (fgets(buf, sizeof buf, p)) text += buf;
        pclose(p);
        unlink(name);
        std::string digits;
        for (char c : text)
            if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
        EXPECT_EQ(digits, hex(out, sizeof out)) << "round " << round;
    }
}

TEST(CodecPage, RoundTripAndDamage) {
    // The last 32 bytes of a page are reserved, so 992 of the 1024 carry content. The counter lies
    // at U + 16, in bytes 1008 to 1023, and the round trip is compared over the first 992 only.
    const uint32_t P = 1024, U = P - 32;
    uint8_t key[16];
    for (int i = 0; i < 16; i++) key[i] = uint8_t(3 * i + 1);
    std::vector<uint8_t> page(P), out(P);
    for (uint32_t i = 0; i < P; i++) page[i] = uint8_t(i * 13);
    uint8_t counter[16] = {9, 8, 7, 6, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        uint32_t number;
        bool flip;
    };
    for (Case c : {Case{1, false}, Case{2, false}, Case{0, false}, Case{2, true}, Case{1, true}}) {
        coreplayer::sqlCodecEncryptPage(key, page.data(), out.data(), P, U, c.number, counter);
        // The geometry of page 1 stays readable; the counter block is plain.
        if (c.number == 1) {
            EXPECT_EQ(0, std::memcmp(out.data() + 16, page.data() + 16, 8));
        }
        EXPECT_EQ(0, std::memcmp(out.data() + U + 16, counter, 16));
        EXPECT_NE(0, std::memcmp(out.data(), page.data(), 16));
        // One bit in the encrypted content is enough for the page to be refused.
        if (c.flip) out[100] ^= 1;
        bool ok = coreplayer::sqlCodecDecryptPage(key, out.data(), P, U, c.number);
        EXPECT_EQ(ok, !c.flip) << c.number;
        if (ok) {
            EXPECT_EQ(0, std::memcmp(out.data(), page.data(), U)) << c.number;
        } else {
            // A refused page is zeroed over its whole length, reserved tail included, so the
            // caller is not left with half-decrypted content.
            EXPECT_EQ(std::vector<uint8_t>(P, 0), out) << c.number;
        }
    }
}

TEST(ItemStore, DamagedFileIsRefused) {
    char dir[] = "/tmp/qel-store-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/items", key = std::string(dir) + "/key";
    {
        coreplayer::KeychainFile store(file, key);
        ASSERT_EQ(0, store.set("L", "name", {1, 2, 3}));
        std::vector<uint8_t> data;
        bool found = false;
        ASSERT_EQ(0, store.get("L", "name", data, found));
        EXPECT_TRUE(found);
        EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
    }
    std::vector<char> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first byte, one just past the 8-byte header, the last byte and one in the middle.
    for (size_t at : {size_t(0), size_t(9), bytes.size() - 1, bytes.size() / 2}) {
        std::vector<char> damaged = bytes;
        damaged[at] ^= 0x40;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the store opens it. The key file stays as it was, so the refusal comes
        // from the changed byte.
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(damaged.data(), std::streamsize(damaged.size()));
        coreplayer::KeychainFile store(file, key);
        std::vector<uint8_t> data;
        bool found = false;
        // Status 1 means the file was refused. A name that is merely absent gives status 0 with
        // found left false, as after the reset below.
        EXPECT_EQ(1, store.get("L", "name", data, found)) << at;
        EXPECT_FALSE(found);
    }
    // Truncated to nothing but the header.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), 8);
    coreplayer::KeychainFile store(file, key);
    std::vector<uint8_t> data;
    bool found = false;
    EXPECT_EQ(1, store.get("L", "name", data, found));
    // Reset succeeds on a file that get refuses, and leaves a store that can be read again and
    // holds nothing under the name.
    EXPECT_EQ(0, store.reset("L"));
    EXPECT_EQ(0, store.get("L", "name", data, found));
    EXPECT_FALSE(found);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
