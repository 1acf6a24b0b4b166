// IP address values: what parses in which spelling, the canonical text it
// prints, the address classes, and URL hosts rewritten into canonical form.
#include "net/NetAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

using namespace coreplayer;

namespace {

// Each row goes through parse and toString, and text that parses is then read back from its own
// printed form. IPv4 octets are decimal with any number of leading zeros, so "001.002.003.000255"
// gives 1.2.3.255. 4294967297 is 2^32 + 1 and has to be refused, not wrapped round to 1. An IPv6
// address must fill exactly 16 bytes: six groups and a dotted tail make 12 + 4, while seven groups
// make 14 + 4 = 18 and fail.
TEST(NetAddressTest, ParsesAndPrintsBothFamilies) {
    struct Case {
        const char* text;
        bool bracketed;
        int kind;            // 0: fails
        const char* printed; // canonical text when it parses
    } cases[] = {
        {"1.2.3.4", false, NetAddress::IPv4, "1.2.3.4"},
        {"1.2.3.04", false, NetAddress::IPv4, "1.2.3.4"},
        {"001.002.003.000255", false, NetAddress::IPv4, "1.2.3.255"},
        {"1.2.3.256", false, 0, ""},
        {"1.2.3.4294967297", false, 0, ""},
        {"1.2.3", false, 0, ""},
        {"1.2.3.4.5", false, 0, ""},
        {"1.2.3.4 ", false, 0, ""},
        {"1..2.3", false, 0, ""},
        {"", false, 0, ""},
        {"1.2.3.4", true, NetAddress::IPv4, "1.2.3.4"}, // the IPv4 reading ignores brackets
        {"[::ffff:10.0.0.1]", true, NetAddress::IPv6, "[::ffff:10.0.0.1]"},
        {"::ffff:10.0.0.1", true, 0, ""},
        {"::ffff:10.0.0.1", false, NetAddress::IPv6, "[::ffff:10.0.0.1]"},
        {"[::1]", false, 0, ""},
        {"1:2:3:4:5:6:7::", false, NetAddress::IPv6, "[1:2:3:4:5:6:7:0]"},
        {"::2:3:4:5:6:7:8", false, NetAddress::IPv6, "[0:2:3:4:5:6:7:8]"},
        {"1:2:3:4:5:6:7:8::", false, 0, ""},
        {"1::2::3", false, 0, ""},
        {"1.2.3.4::", false, 0, ""},
        {"::1.2.3.4", false, NetAddress::IPv6, "[::1.2.3.4]"},
        {"1:2:3:4:5:6:1.2.3.4", false, NetAddress::IPv6, "[1:2:3:4:5:6:102:304]"},
        {"1:2:3:4:5:6:7:1.2.3.4", false, 0, ""},   // 18 bytes
        {"::1.2.3.4:5", false, 0, ""},             // nothing after the address
        {"1:2:3:4:5:6:7:8", false, NetAddress::IPv6, "[1:2:3:4:5:6:7:8]"},
        {"1:2:3:4:5:6:7", false, 0, ""},           // 14 bytes, no gap
        {"1:2:3:4:5:6:7:8:", false, 0, ""},        // a trailing separator
        {"12345::", false, 0, ""},                 // five hex digits
        {"fe80::1:2:3:4", false, NetAddress::IPv6, "[fe80:0:0:0:1:2:3:4]"},
        {"FE80:0000::00AB", false, NetAddress::IPv6, "[fe80:0:0:0:0:0:0:ab]"},
        {"::", false, NetAddress::IPv6, "[::]"},
        {"[0:0:0:0:0:0:0:1]", true, NetAddress::IPv6, "[::1]"},
        {"::g", false, 0, ""},
        {":", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NetAddress a;
        bool ok = a.parse(c.text, c.bracketed);
        EXPECT_EQ(ok, c.kind != 0);
        // The 0 in a row only marks a failure; the object itself must then hold NetAddress::None.
        EXPECT_EQ(a.kind, ok ? c.kind : int(NetAddress::None));
        EXPECT_EQ(a.toString(), c.printed);
        if (ok) {
            // The canonical text reads back as the same bytes.
            NetAddress again;
            // The second argument follows the family because printed IPv6 text carries brackets,
            // and parse refuses "[::1]" when told there are none.
            ASSERT_TRUE(again.parse(a.toString(), a.kind == NetAddress::IPv6));
            // All 16 bytes are compared for IPv4 too, so whatever parse leaves in the part an IPv4
            // address does not need must be the same both times.
            EXPECT_EQ(0, memcmp(a.bytes, again.bytes, 16));
        }
    }
}

// The first parse fills the object on purpose: the failing one then has old bytes to clear as well
// as the three octets it could read itself.
TEST(NetAddressTest, AFailedParseResetsTheValue) {
    NetAddress a;
    ASSERT_TRUE(a.parse("10.1.2.3", false));
    EXPECT_FALSE(a.parse("10.1.2", false));
    EXPECT_EQ(a.kind, NetAddress::None);
    for (uint8_t b : a.bytes) EXPECT_EQ(b, 0);
    EXPECT_EQ(a.toString(), "");
}

TEST(NetAddressTest, ClassifiesAddresses) {
    struct Case {
        const char* text;
        bool loopback, unspecified, compatible, linkLocal, isPrivate;
    } cases[] = {
        {"127.0.0.1", true, false, false, false, false},
        {"127.0.0.2", false, false, false, false, false},
        {"0.0.0.0", false, true, false, false, false},
        {"169.254.9.9", false, false, false, true, true},
        {"10.200.0.1", false, false, false, false, true},
        {"172.16.0.1", false, false, false, false, true},
        {"172.31.255.255", false, false, false, false, true},
        {"172.32.0.1", false, false, false, false, false},
        {"192.168.1.1", false, false, false, false, true},
        {"192.169.1.1", false, false, false, false, false},
        {"8.8.8.8", false, false, false, false, false},
        {"::1", true, false, false, false, false},
        {"::", false, true, false, false, false},
        {"::1.2.3.4", false, false, true, false, false},
        {"::ffff:1.2.3.4", false, false, false, false, false},
        {"fe80::1", false, false, false, true, true},
        {"febf::1", false, false, false, true, true},
        {"fec0::1", false, false, false, false, true},
        {"ffff::1", false, false, false, false, false},
        {"fe7f::1", false, false, false, false, false},
        {"2001:db8::1", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NetAddress a;
        ASSERT_TRUE(a.parse(c.text, false));
        EXPECT_EQ(a.isLoopback(), c.loopback);
        EXPECT_EQ(a.isUnspecified(), c.unspecified);
        EXPECT_EQ(a.isIPv4Compatible(), c.compatible);
        EXPECT_EQ(a.isLinkLocal(), c.linkLocal);
        EXPECT_EQ(a.isPrivate(), c.isPrivate);
    }
    NetAddress none;
    EXPECT_FALSE(none.isLoopback() || none.isUnspecified() || none.isPrivate());
}

TEST(NetAddressTest, TakesSocketAddresses) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, "192.168.7.9", &v4.sin_addr);
    NetAddress a;
    ASSERT_TRUE(a.fromSocketAddress(reinterpret_cast<sockaddr*>(&v4)));
    EXPECT_EQ(a.toString(), "192.168.7.9");
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "fe80::abcd", &v6.sin6_addr);
    // The same object is reused, so the IPv6 address has to replace the IPv4 one completely, kind
    // included.
    ASSERT_TRUE(a.fromSocketAddress(reinterpret_cast<sockaddr*>(&v6)));
    EXPECT_EQ(a.toString(), "[fe80:0:0:0:0:0:0:abcd]");
    sockaddr other{};
    other.sa_family = AF_UNIX;
    // An unsupported family behaves like a failed parse: the address left from the call before is
    // dropped, not kept.
    EXPECT_FALSE(a.fromSocketAddress(&other));
    EXPECT_EQ(a.kind, NetAddress::None);
    EXPECT_FALSE(a.fromSocketAddress(nullptr));
}

TEST(NetAddressTest, SplitsHostAndPort) {
    struct Case {
        const char* text;
        const char* host;
        int64_t port;
        // Index of the first character after host and port: in "[::1]:8080/a" the host takes 0 to
        // 4, the colon 5 and the digits 6 to 9, which leaves 10. A port of -1 means no colon was
        // there; a colon without digits gives 0.
        size_t rest; // npos: refused
    } cases[] = {
        {"host:80/x", "host", 80, 7},
        {"host/x", "host", -1, 4},
        {"host", "host", -1, 4},
        {"host:/x", "host", 0, 5},
        {"[::1]:8080/a", "[::1]", 8080, 10},
        {"[::1]/a", "[::1]", -1, 5},
        {"[::1", "", -1, std::string::npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        // No row expects 7, so a port that is never written shows up as a mismatch.
        int64_t port = 7;
        size_t rest = splitHostPort(c.text, 0, host, port);
        EXPECT_EQ(rest, c.rest);
        // For refused text only the return value is checked; the host and port in such a row are
        // fillers.
        if (rest == std::string::npos) continue;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

// A rewrite also lower-cases the scheme and prints the port anew, so an empty port becomes ":0".
// The path and query stay as they were.
TEST(NetAddressTest, RewritesIpHostsOfUrls) {
    struct Case {
        const char* url;
        bool rewritten;
        const char* result;
    } cases[] = {
        {"HTTP://[0:0:0:0:0:0:0:1]:80/index.html", true, "http://[::1]:80/index.html"},
        {"http://010.001.002.003/a?b", true, "http://10.1.2.3/a?b"},
        {"https://1.2.3.4:/x", true, "https://1.2.3.4:0/x"},
        {"ftp://[FE80::1]/f", true, "ftp://[fe80:0:0:0:0:0:0:1]/f"},
        {"XmlSocket://127.000.0.1:843", true, "xmlsocket://127.0.0.1:843"},
        {"http://1.2.3.4:70000/x", true, "http://1.2.3.4/x"}, // no port past 65535
        {"http://::1/x", false, "http://::1/x"},             // IPv6 hosts need brackets
        {"http://example.com/x", false, "http://example.com/x"},
        {"file:///1.2.3.4", false, "file:///1.2.3.4"},
        {"http://[::1/x", false, "http://[::1/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string url = c.url;
        EXPECT_EQ(canonicalizeUrlIpHost(url), c.rewritten);
        EXPECT_EQ(url, c.result);
    }
}

TEST(NetAddressTest, TurnsHostsIntoHttpUrls) {
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"example.com", "http://example.com"},
        {"010.0.0.1", "http://10.0.0.1"},
        {"[::1]", "http://[::1]"},
        {"[0:0::0:1]", "http://[::1]"},
        {"http://x/", "http://x/"},
        {"::1", "::1"}, // a ':' before any '[' reads as a URL already
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        hostToHttpUrl(text);
        EXPECT_EQ(text, c.result) << c.text;
    }
}

TEST(NetAddressTest, Sha256Digest) {
    uint8_t digest[32];
    // The length of 3 leaves out the literal's closing zero byte, which would change the digest.
    computeSha256(reinterpret_cast<const uint8_t*>("abc"), 3, digest);
    static const uint8_t expected[4] = {0xba, 0x78, 0x16, 0xbf};
    EXPECT_EQ(0, memcmp(digest, expected, 4));
    // The last byte shows that the output reaches the full 32 bytes; those between are not
    // compared.
    EXPECT_EQ(digest[31], 0xad);
}

} // namespace
