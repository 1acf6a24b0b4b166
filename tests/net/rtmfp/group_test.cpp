// Group specifiers and group address texts.
#include "net/rtmfp/GroupSpecifier.h"
#include "net/rtmfp/Groups.h"
#include "net/rtmfp/crypto/Primitives.h"

#include <gtest/gtest.h>

#include <string>

using namespace coreplayer::rtmfp;

namespace {

std::string hex(const Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

Bytes sha(const std::string& text) {
    uint8_t digest[32];
    sha256OneShot(text.data(), text.size(), digest);
    return Bytes(digest, digest + 32);
}

} // namespace

TEST(GroupSpecifier, PrefixAndGroupId) {
    // Options 0x00 and 0x03, then the marker: a routed posting group.
    ParsedSpecifier p;
    ASSERT_TRUE(parseSpecifier("G:0100010300", p));
    EXPECT_EQ(p.prefixLength, 10u);
    EXPECT_TRUE(p.routing);
    EXPECT_TRUE(p.posting);
    EXPECT_FALSE(p.multicast);
    EXPECT_EQ(groupIdOf("G:0100010300", p), sha("G:01000103"));
    // What follows the marker does not change the group.
    std::string peer = "210b" + std::string(64, 'a');
    ParsedSpecifier q;
    ASSERT_TRUE(parseSpecifier("G:0100010300" + peer + "070ae1e10001765f", q));
    EXPECT_EQ(groupIdOf("G:0100010300" + peer + "070ae1e10001765f", q), groupIdOf("G:0100010300", p));
    EXPECT_EQ(q.bootstrapPeers.size(), 1u);
    ASSERT_EQ(q.multicastAddresses.size(), 1u);
    EXPECT_EQ(q.multicastAddresses[0].port, 30303);
    // Hex of either case; "G:" alone is an empty specifier.
    EXPECT_TRUE(parseSpecifier("G:0100010300070AE1E10001765F", p));
    ASSERT_TRUE(parseSpecifier("G:", p));
    EXPECT_EQ(p.prefixLength, 2u);
    // Without a marker the whole text names the group.
    ASSERT_TRUE(parseSpecifier("G:0100", p));
    EXPECT_EQ(p.prefixLength, 6u);
}

TEST(GroupSpecifier, Refused) {
    ParsedSpecifier p;
    const char* bad[] = {
        "g:00",         // the library takes only "G:"
        "H:00", "G", "G:0", "G:zz",
        "G:05",         // a length past the end
        "G:00070a0102030403ff", // port 1023
        "G:00050a0102030400",     // a 4-byte multicast option
        "G:20" "05" "0000000000000000000000000000000000000000000000000000000000000000"
        "00",           // a publish hash of 31 bytes
        "G:027f0200",   // option 0x7f above 1
    };
    for (const char* text : bad)
        EXPECT_FALSE(parseSpecifier(text, p)) << text;
    EXPECT_EQ(specifierKind("G:zz"), 0);
    EXPECT_EQ(specifierKind("G:0100"), 1);
    EXPECT_EQ(specifierKind("G:010d00"), 2);
    EXPECT_TRUE(parseSpecifier("G:00070a0102030404" "00", p)); // port 1024
    EXPECT_TRUE(parseSpecifier("G:027f0100", p));
}

TEST(GroupSpecifier, Authorization) {
    // A hash of exactly 32 bytes: an empty salt.
    Bytes hash = sha("pw");
    ParsedSpecifier p;
    ASSERT_TRUE(parseSpecifier("G:0101" "2105" + hex(hash) + "00" "0315" + hex(Bytes{'p', 'w'}), p));
    EXPECT_TRUE(p.hasPublishHash);
    EXPECT_TRUE(p.publishSalt.empty());
    EXPECT_TRUE(checkAuthorization(p.multicast, p.publishSalt, p.hasPublishHash, p.publishHash,
                                   p.hasPublishPassword, p.publishPassword));
    EXPECT_FALSE(checkAuthorization(p.multicast, p.publishSalt, true, p.publishHash, true, Bytes{'n', 'o'}));
    EXPECT_FALSE(checkAuthorization(p.multicast, p.publishSalt, true, p.publishHash, false, Bytes()));
    // No hash: allowed with the feature, never without it.
    EXPECT_TRUE(checkAuthorization(true, Bytes(), false, Bytes(), false, Bytes()));
    EXPECT_FALSE(checkAuthorization(false, Bytes(), false, Bytes(), false, Bytes()));
    // A salt is what comes before the last 32 bytes.
    Bytes salted = sha("saltpw");
    ASSERT_TRUE(parseSpecifier("G:2507" + hex(Bytes{'s', 'a', 'l', 't'}) + hex(salted) + "00", p));
    EXPECT_EQ(p.postingSalt, (Bytes{'s', 'a', 'l', 't'}));
    EXPECT_TRUE(checkAuthorization(true, p.postingSalt, true, p.postingHash, true, Bytes{'p', 'w'}));
}

TEST(GroupAddress, Texts) {
    RingNumber n;
    ASSERT_TRUE(GroupManager::parseAddress("0123456789", n));
    EXPECT_EQ(GroupManager::addressText(n), "0123456789" + std::string(54, '0'));
    ASSERT_TRUE(GroupManager::parseAddress("ABc", n)); // an odd digit fills the high half
    EXPECT_EQ(GroupManager::addressText(n), "abc0" + std::string(60, '0'));
    ASSERT_TRUE(GroupManager::parseAddress("", n));
    EXPECT_EQ(GroupManager::addressText(n), std::string(64, '0'));
    // Past the 64th digit nothing is read.
    ASSERT_TRUE(GroupManager::parseAddress(std::string(64, 'f') + "zz", n));
    EXPECT_EQ(GroupManager::addressText(n), std::string(64, 'f'));
    EXPECT_FALSE(GroupManager::parseAddress("12x4", n));
    EXPECT_EQ(GroupManager::groupAddressText("zz"), "");
    EXPECT_EQ(GroupManager::groupAddressText(std::string(64, 'a')).size(), 64u);
}
