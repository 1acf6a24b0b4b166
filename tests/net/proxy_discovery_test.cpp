// Proxy auto-discovery: the request byte by byte, a table of replies that
// are accepted or dropped, and the exchange with a UDP responder on loopback
// (replies collected during the wait, each acknowledged with one zero byte,
// the least affinity chosen).
#include "net/ProxyDiscovery.h"
#include "tests/support/ProxyDiscoveryResponder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace coreplayer;
using qeltest::Option;
using qeltest::Responder;
using qeltest::ack;
using qeltest::reply;

namespace {

TEST(ProxyDiscoveryTest, RequestLayout) {
    std::vector<uint8_t> m = buildProxyDiscoveryRequest(0x01020304, 1234, 7, "rtmp://media.example.com/app");
    // An assertion rather than an expectation, because the checks below index into the fixed part
    // without looking at the size again.
    ASSERT_GT(m.size(), 240u);
    EXPECT_EQ(m[0], 1);
    uint32_t xid;
    // Copied in the machine's own byte order, so the test expects the id to be stored that way and
    // not swapped to network order.
    std::memcpy(&xid, &m[4], 4);
    EXPECT_EQ(xid, 0x01020304u);
    for (size_t i = 8; i < 236; i++)
        ASSERT_EQ(m[i], 0) << i;
    // These four bytes are the magic cookie of DHCP, whose layout the request follows; the options
    // begin right after it at offset 240.
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 236, m.begin() + 240), (std::vector<uint8_t>{0x63, 0x82, 0x53, 0x63}));
    std::string text = "tag=tpadreq;timestamp=1234;zone=7;uri=rtmp://media.example.com/app";
    std::string vendor = "Vexli Tevix Proxy Auto-Discovery";
    // Each option is a type byte, a length byte and the value. The text has 66 characters and the
    // vendor class 32, so the options take 2+66, 3, 3, 2+32 and 1 bytes, 109 in all. The order is
    // fixed as well, since the bytes are compared as a whole.
    std::string options = std::string(1, char(43)) + char(text.size()) + text + "\x35\x01\x08\x37\x01\x2b\x3c" +
                          char(vendor.size()) + vendor + "\xff";
    std::vector<uint8_t> want(options.begin(), options.end());
    // Compared up to the end of the message, so nothing may follow the 0xff end mark, not even
    // padding.
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 240, m.end()), want);
    // A long URI is cut so that the text fits its option.
    std::vector<uint8_t> longer = buildProxyDiscoveryRequest(1, 1, 1, std::string(400, 'u'));
    // Offset 240 holds the type of the first option and 241 its length. One byte cannot say more
    // than 255, so the 400-character URI has to be shortened before it is written.
    EXPECT_EQ(longer[241], 255);
}

TEST(ProxyDiscoveryTest, RepliesAcceptedOrDropped) {
    // Host, port and affinity are compared only for accepted rows; the values in dropped rows are
    // placeholders. A reply without a port gives -1, one without an affinity gives 0, and digits
    // are read up to the first other character, so -12x is -12.
    struct Case {
        const char* what;
        std::vector<uint8_t> datagram;
        bool accepted;
        std::string host;
        int port;
        int64_t affinity;
    } cases[] = {
        {"a proxy", ack("tag=tpadresp;proxyinfo=proxy.lan:3128;affinity=5;wait=10;timestamp=7;zone=x"), true,
         "proxy.lan", 3128, 5},
        {"an IPv6 literal with a port", ack("tag=tpadresp;proxyinfo=[fd00::1]:8080/path"), true, "[fd00::1]", 8080, 0},
        {"no port", ack("tag=tpadresp;proxyinfo=proxy.lan"), true, "proxy.lan", -1, 0},
        {"negative affinity, junk after digits", ack("tag=tpadresp;proxyinfo=p:1;affinity=-12x"), true, "p", 1, -12},
        {"the other vendor class", ack("tag=tpadresp;proxyinfo=p:1", "Tarvonelle Tevix Proxy Auto-Discovery"), true, "p",
         1, 0},
        {"a vendor class prefix", ack("tag=tpadresp;proxyinfo=p:1", "Vexli"), true, "p", 1, 0},
        {"text cut at a zero byte", ack(std::string("tag=tpadresp;proxyinfo=p:2\0;affinity=9", 38)), true, "p", 2, 0},
        {"port without digits", ack("tag=tpadresp;proxyinfo=p:"), false, "", 0, 0},
        {"a port no socket has", ack("tag=tpadresp;proxyinfo=p:70000"), false, "", 0, 0},
        {"no host", ack("tag=tpadresp;affinity=1"), false, "", 0, 0},
        {"tag without ';'", ack("tag=tpadresp"), false, "", 0, 0},
        {"another tag", ack("tag=tpadreq;proxyinfo=p:1"), false, "", 0, 0},
        {"a foreign vendor", ack("tag=tpadresp;proxyinfo=p:1", "Vexli Tevix Proxy Auto-Discovery and more"), false, "",
         0, 0},
        {"not an ACK", reply({{53, std::string(1, char(2))}, {60, "Vexli"}, {43, "tag=tpadresp;proxyinfo=p:1"}}), false,
         "", 0, 0},
        {"a request, not a reply",
         reply({{53, std::string(1, char(5))}, {60, "Vexli"}, {43, "tag=tpadresp;proxyinfo=p:1"}}, 1), false, "", 0, 0},
        {"no vendor info", reply({{53, std::string(1, char(5))}, {60, "Vexli"}}), false, "", 0, 0},
        {"an option running past the end", [] {
             // The reply is complete and would be accepted without the extra option. One malformed
             // option at the end must drop all of it, not just end the reading there.
             auto m = ack("tag=tpadresp;proxyinfo=p:1");
             m.push_back(77);
             // Promises 200 bytes of value where none follow.
             m.push_back(200);
             return m;
         }(), false, "", 0, 0},
        {"an option of length 0", [] {
             auto m = ack("tag=tpadresp;proxyinfo=p:1");
             m.push_back(77);
             // A length of 0 stays inside the datagram but is refused just the same.
             m.push_back(0);
             return m;
         }(), false, "", 0, 0},
        {"shorter than the fixed part", std::vector<uint8_t>(200, 0), false, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new response for each row, so that no field filled by an earlier row can pass for a
        // result of this one.
        ProxyDiscoveryResponse r;
        ASSERT_EQ(parseProxyDiscoveryReply(c.datagram.data(), c.datagram.size(), r), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(r.host, c.host);
            EXPECT_EQ(r.port, c.port);
            EXPECT_EQ(r.affinity, c.affinity);
        }
    }
    ProxyDiscoveryResponse r;
    auto first = ack("tag=tpadresp;proxyinfo=p:1;wait=10;timestamp=7;zone=x;name=value;bare");
    ASSERT_TRUE(parseProxyDiscoveryReply(first.data(), first.size(), r));
    EXPECT_EQ(r.wait, 10);
    EXPECT_EQ(r.timestamp, 7);
    // Fields with a meaning of their own, such as wait and timestamp, do not appear among the
    // pairs. The rest keep their order, and a piece without an equals sign, like bare, is left
    // out.
    EXPECT_EQ(r.pairs, (std::vector<std::pair<std::string, std::string>>{{"zone", "x"}, {"name", "value"}}));
    for (const char* local : {"localhost", "LOCALHOST", "127.0.0.1", "::1"})
        EXPECT_TRUE(proxyDiscoverySkips(local)) << local;
    EXPECT_FALSE(proxyDiscoverySkips("media.example.com"));
}

TEST(ProxyDiscoveryTest, ExchangeOnLoopback) {
    // Two usable replies, one with a tag but no semicolon, and 3000 bytes that are no reply at
    // all. The last two must neither end the collection nor be stored.
    Responder responder({ack("tag=tpadresp;proxyinfo=far.lan:8080;affinity=5"),
                         ack("tag=tpadresp;proxyinfo=near.lan:3128;affinity=3"), ack("tag=tpadresp"),
                         std::vector<uint8_t>(3000, 0x41)});
    ASSERT_GT(responder.port(), 0);
    ProxyDiscovery d;
    d.ipv4Target = "127.0.0.1";
    d.ipv6Target = "::1"; // nobody listens there: its refusal must not stop the wait
    d.discover(responder.port(), "rtmp://media.example.com/app", 4, 400);
    ASSERT_EQ(d.replies().size(), 2u);
    // Affinity 3 beats 5. The better reply is second in the responder's list, so simply taking the
    // first one would fail.
    const ProxyDiscoveryResponse* chosen = d.choose();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->host, "near.lan");
    EXPECT_EQ(chosen->port, 3128);
    // The timestamp's value differs from run to run, so the check stops before it and goes on at
    // the zone, which is the third argument of discover().
    EXPECT_EQ(responder.request.rfind("tag=tpadreq;timestamp=", 0), 0u) << responder.request;
    EXPECT_NE(responder.request.find(";zone=4;uri=rtmp://media.example.com/app"), std::string::npos);
    // The acknowledgements are counted on the responder's side and may arrive after discover() has
    // returned, so the test gives them up to 100 times 10 ms, one second, before it judges.
    for (int i = 0; i < 100 && responder.acks < 4; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(responder.acks, 4); // every datagram, the dropped ones too

    // Without a wait the sockets close at once: nothing is taken.
    Responder quick({ack("tag=tpadresp;proxyinfo=p:1")});
    ProxyDiscovery none;
    none.ipv4Target = "127.0.0.1";
    none.ipv6Target = "::1";
    none.discover(quick.port(), "rtmp://x/", 1, 0);
    EXPECT_TRUE(none.replies().empty());
    // With nothing collected there is no choice, and callers must expect the null pointer.
    EXPECT_EQ(none.choose(), nullptr);
}

} // namespace
