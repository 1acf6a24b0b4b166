// Group specifiers and group address texts.
#include "net/rtmfp/GroupSpecifier.h"
#include "net/rtmfp/Groups.h"
#include "net/rtmfp/crypto/Primitives.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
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

namespace {

void option(Bytes& m, uint8_t type, const Bytes& value) {
    m.push_back(uint8_t(1 + value.size())); // short values only
    m.push_back(type);
    m.insert(m.end(), value.begin(), value.end());
}

Bytes address(const char* text, uint16_t port) {
    EndpointAddress a;
    sockaddr_in s4{};
    sockaddr_in6 s6{};
    if (inet_pton(AF_INET, text, &s4.sin_addr) == 1) {
        s4.sin_family = AF_INET;
        s4.sin_port = htons(port);
        a.setFromSockaddr(&s4);
    } else {
        inet_pton(AF_INET6, text, &s6.sin6_addr);
        s6.sin6_family = AF_INET6;
        s6.sin6_port = htons(port);
        a.setFromSockaddr(&s6);
    }
    uint8_t b[32];
    int n = a.encode(b);
    return Bytes(b, b + n);
}

} // namespace

// A peer list: the sender's options (answer, overloaded, how it sees us,
// its addresses), then entries; link-local addresses are left out, at most
// eight kept; a list cut anywhere or holding a bad address gives the
// entries before the fault and false.
TEST(GroupPeerList, Decoding) {
    Bytes m;
    option(m, 0, {});
    option(m, 15, {});
    option(m, 13, address("10.1.1.1", 1935));
    option(m, 10, address("10.2.2.2", 1936));
    option(m, 10, address("fe80::1", 1937));
    m.push_back(0);
    size_t afterHeader = m.size();
    m.push_back(32);
    m.insert(m.end(), 32, 0xab);
    m.push_back(5);
    for (int i = 0; i < 10; ++i)
        option(m, 10, address(("10.3.3." + std::to_string(i)).c_str(), 2000));
    m.push_back(0);
    size_t afterFirst = m.size();
    m.push_back(32);
    m.insert(m.end(), 32, 0xcd);
    m.push_back(0x82); // age 300
    m.push_back(0x2c);
    m.push_back(0);
    PeerList list;
    ASSERT_TRUE(decodePeerList(m.data(), m.size(), list));
    EXPECT_TRUE(list.askForReply);
    EXPECT_TRUE(list.overloaded);
    ASSERT_TRUE(list.seenAs);
    EXPECT_EQ(list.seenAs->origin(), 2);
    EXPECT_EQ(list.seenAs->toText(), "10.1.1.1:1935");
    EXPECT_TRUE(list.listsOwn);
    ASSERT_EQ(list.own.size(), 1u);
    EXPECT_EQ(list.own[0]->toText(), "10.2.2.2:1936");
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].peerId, Bytes(32, 0xab));
    EXPECT_EQ(list.entries[0].ageSeconds, 5u);
    EXPECT_EQ(list.entries[0].addresses.size(), 8u);
    EXPECT_EQ(list.entries[1].ageSeconds, 300u);
    EXPECT_TRUE(list.entries[1].addresses.empty());
    for (size_t cut = 0; cut < m.size(); ++cut) {
        PeerList part;
        bool whole = decodePeerList(m.data(), cut, part);
        EXPECT_EQ(whole, cut == afterHeader || cut == afterFirst) << cut;
        EXPECT_EQ(part.entries.size(), cut >= afterFirst ? 1u : 0u) << cut;
    }
    // An address that does not decode, and a peer ID longer than the rest.
    Bytes bad(m.begin(), m.begin() + long(afterFirst));
    bad.push_back(1);
    bad.push_back(0x11);
    bad.push_back(0);
    option(bad, 10, Bytes{0x7f, 1, 2});
    bad.push_back(0);
    PeerList partial;
    EXPECT_FALSE(decodePeerList(bad.data(), bad.size(), partial));
    EXPECT_EQ(partial.entries.size(), 1u);
    Bytes longId(m.begin(), m.begin() + long(afterHeader));
    longId.push_back(40);
    longId.insert(longId.end(), 20, 1);
    PeerList none;
    EXPECT_FALSE(decodePeerList(longId.data(), longId.size(), none));
    EXPECT_TRUE(none.entries.empty());
}
