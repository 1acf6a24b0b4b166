// The socket layer on loopback: resolution, TCP connect/receive semantics,
// UDP datagrams, address values and the readiness wait's ordering.
#include "net/SocketAddress.h"
#include "net/TcpSocket.h"
#include "net/UdpSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

using namespace coreplayer;

namespace {

// The port is given in host order and stored in network order. Port 0 asks the kernel for a free
// port when the address is bound, which is how the listener and UDP tests here avoid fixed ports.
SocketAddress loopback(int family, uint16_t port) {
    SocketAddress a;
    if (family == AF_INET) {
        sockaddr_in s{};
        s.sin_family = AF_INET;
        s.sin_port = htons(port);
        s.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.setFromSockaddr(&s, sizeof s);
    } else {
        sockaddr_in6 s{};
        s.sin6_family = AF_INET6;
        s.sin6_port = htons(port);
        s.sin6_addr = in6addr_loopback;
        a.setFromSockaddr(&s, sizeof s);
    }
    return a;
}

// A listening TCP socket on a free loopback port.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    explicit Listener(int family = AF_INET) {
        fd = socket(family, SOCK_STREAM, 0);
        SocketAddress a = loopback(family, 0);
        // A failed bind or listen leaves port at 0, so a test detects the failure by checking that
        // port is above 0.
        if (::bind(fd, a.raw(), socklen_t(a.length())) != 0 || listen(fd, 4) != 0)
            return;
        std::string text;
        int f = 0;
        // The bind asked for port 0, so the port actually chosen has to be read back from the
        // descriptor.
        localAddressText(fd, text, port, f);
    }
    ~Listener() { ::close(fd); }
};

} // namespace

TEST(SocketLayer, ResolvesBracketedIpv6AndRefusesAnUnclosedBracket) {
    addrinfo* list = nullptr;
    ASSERT_EQ(resolveHostAddress("[::1]", 80, true, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ai_family, AF_INET6);
    EXPECT_EQ(std::memcmp(&reinterpret_cast<sockaddr_in6*>(list->ai_addr)->sin6_addr, &in6addr_loopback, 16), 0);
    // The caller owns the list of a successful lookup. After this call the pointer dangles, so the
    // null check below shows that a failed lookup overwrites it.
    freeaddrinfo(list);
    EXPECT_EQ(resolveHostAddress("[::1", 80, true, &list), kResolveFailure);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(resolveHostAddress("127.0.0.1", 80, false, nullptr), kResolveFailure);
}

TEST(SocketLayer, TcpConnectsReadsAddressesAndReportsShutdownByMode) {
    for (bool nonBlocking : {false, true}) {
        Listener l;
        ASSERT_GT(l.port, 0);
        TcpSocket s;
        ASSERT_TRUE(s.connect("127.0.0.1", l.port, false));
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(s.peerPort(), l.port);
        EXPECT_GT(s.localPort(), 0);
        std::string text;
        int family = 0;
        EXPECT_TRUE(s.peerAddressText(text, family));
        EXPECT_EQ(text, "127.0.0.1");
        EXPECT_EQ(family, AF_INET);
        EXPECT_EQ(s.peerAddress().port(), l.port);
        // The kernel completes the handshake from the listen backlog, so connect can return on
        // this same thread before accept is called.
        int peer = accept(l.fd, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        TcpSocket accepted;
        // The accepted descriptor is handed to a TcpSocket, whose close further down gives s its
        // end of stream.
        accepted.attach(peer);
        EXPECT_EQ(accepted.send("hi", 2), 2);
        char buf[8];
        EXPECT_EQ(s.receive(buf, sizeof buf), 2);
        accepted.close();
        // The switch comes after "hi" was read, so the two passes differ only in how the end of
        // stream is reported.
        if (nonBlocking) {
            ASSERT_TRUE(s.setNonBlocking());
        }
        // The peer's shutdown arrives asynchronously. A non-blocking read made too early would
        // find nothing waiting instead of the end of the stream.
        while (s.isReadable() == 0)
            std::this_thread::yield();
        EXPECT_EQ(s.receive(buf, sizeof buf), nonBlocking ? 0 : -1);
        EXPECT_TRUE(s.close());
        EXPECT_TRUE(s.close()); // a closed socket closes again with success
        EXPECT_FALSE(s.isOpen());
    }
}

TEST(SocketLayer, TcpConnectFailureLeavesTheSocketClosed) {
    Listener l;
    uint16_t port = l.port;
    ::close(l.fd);
    // The listener's destructor closes fd again. Without the reset it could close an unrelated
    // descriptor that had since been given the same number.
    l.fd = -1;
    TcpSocket s;
    EXPECT_FALSE(s.connect("127.0.0.1", port, false));
    EXPECT_FALSE(s.isOpen());
    EXPECT_FALSE(s.connectTo(loopback(AF_INET, port)));
    EXPECT_FALSE(s.isOpen());
    std::string text;
    // Starting at 1 makes the later check for 0 prove that the failed call wrote the port.
    uint16_t p = 1;
    int f = 1;
    EXPECT_FALSE(localAddressText(-1, text, p, f));
    EXPECT_EQ(p, 0);
}

TEST(SocketLayer, AddressesEqualByFamilyHostAndPort) {
    SocketAddress a = loopback(AF_INET, 1935), b = loopback(AF_INET, 1936);
    EXPECT_FALSE(a == b);
    // sameHost ignores the port: 1935 and 1936 on loopback are the same host but unequal
    // addresses.
    EXPECT_TRUE(a.sameHost(b));
    SocketAddress c;
    c.copyWithPort(a, 1936);
    EXPECT_TRUE(c == b);
    SocketAddress none1, none2;
    EXPECT_TRUE(none1 == none2);
    EXPECT_FALSE(none1 == a);
    EXPECT_FALSE(loopback(AF_INET6, 1935) == a);
    uint8_t big[200] = {};
    SocketAddress d = a;
    // 200 bytes is more than a sockaddr_storage holds. As d starts as a copy of a, the refused set
    // must also drop the address it held.
    d.setFromSockaddr(big, sizeof big);
    EXPECT_FALSE(d.isValid());
    SocketAddress any;
    any.setAnyAddress(AF_INET6);
    EXPECT_EQ(any.length(), int32_t(sizeof(sockaddr_in6)));
    any.setAnyAddress(AF_INET);
    EXPECT_EQ(any.length(), int32_t(sizeof(sockaddr_in)));
    EXPECT_EQ(a.toString(), "TR_SDK_COCOA_TOUCH_IMPLEMENTATION_HOLE");
}

TEST(SocketLayer, UdpDatagramsBothFamilies) {
    for (int family : {AF_INET, AF_INET6}) {
        UdpSocket a, b;
        ASSERT_TRUE(a.open(family));
        ASSERT_TRUE(b.open(family));
        ASSERT_TRUE(a.bind(loopback(family, 0)));
        // b is bound too, so that its port is known and the sender address reported by a can be
        // compared with it.
        ASSERT_TRUE(b.bind(loopback(family, 0)));
        uint16_t pa = a.localPort();
        ASSERT_GT(pa, 0);
        EXPECT_EQ(b.sendTo("datagram", 8, loopback(family, pa)), 8);
        char buf[32];
        SocketAddress from;
        int64_t n = 0;
        // The receive doesn't block and returns a negative value while nothing has arrived, so it
        // is retried for about a second: 1000 tries, 1 ms apart.
        for (int i = 0; i < 1000 && (n = a.receiveFrom(buf, sizeof buf, from)) < 0; ++i)
            usleep(1000);
        ASSERT_EQ(n, 8);
        EXPECT_EQ(std::memcmp(buf, "datagram", 8), 0);
        EXPECT_TRUE(from == loopback(family, b.localPort()));
        // Nothing waiting: a non-blocking read fails rather than blocking.
        EXPECT_LT(a.receiveFrom(buf, sizeof buf, from), 0);
        // Membership needs a group of the socket's family.
        SocketAddress wrong = loopback(family == AF_INET ? AF_INET6 : AF_INET, 0);
        EXPECT_FALSE(a.setGroupMembership(true, wrong));
        EXPECT_TRUE(a.setReuse(true));
    }
}

TEST(SocketLayer, BroadcastOnAnOpenSocketSendsNothing) {
    UdpSocket s;
    ASSERT_TRUE(s.open(AF_INET));
    EXPECT_EQ(s.broadcast("x", 1, 9, AF_INET), 0);
    UdpSocket closed;
    // This socket was never opened, so joining a group fails although the address family is IPv4.
    EXPECT_FALSE(closed.setGroupMembership(true, loopback(AF_INET, 0)));
}

TEST(SocketLayer, WaitSetPicksTheFirstReadyEntryAndDrainsOnePipeByte) {
    WakePipe pipe;
    UdpSocket a, b;
    ASSERT_TRUE(a.open(AF_INET));
    ASSERT_TRUE(b.open(AF_INET));
    ASSERT_TRUE(a.bind(loopback(AF_INET, 0)));
    SocketWaitNode node;
    node.setSocket(&a);
    SocketWaitSet set;
    // The order of the add calls sets both priority and result: wait returns the 1-based position
    // of the first ready entry, here 1 for the pipe and 2 for the socket, or 0 on a time-out.
    set.add(&pipe);
    set.add(&node);
    // Set to true beforehand, so that false after the time-out shows wait cleared it.
    bool failed = true;
    EXPECT_EQ(set.wait(0, failed), 0); // time-out
    EXPECT_FALSE(failed);
    ASSERT_TRUE(pipe.signal());
    ASSERT_TRUE(pipe.signal());
    ASSERT_EQ(b.sendTo("x", 1, loopback(AF_INET, a.localPort())), 1);
    usleep(2000);
    // Pipe and socket are both ready here, and the pipe wins by position. Each wait that returns 1
    // takes one byte, so two signals give 1, 1 and then 2.
    EXPECT_EQ(set.wait(100, failed), 1);
    EXPECT_EQ(set.wait(100, failed), 1); // the second byte
    EXPECT_EQ(set.wait(100, failed), 2); // then the socket
    SocketWaitNode empty;
    set.add(&empty); // a node without a socket is skipped
    char buf[4];
    SocketAddress from;
    // Returning 2 left the datagram unread. Reading it here leaves no entry ready, so the last
    // wait can time out with the empty node in the set.
    EXPECT_EQ(a.receiveFrom(buf, sizeof buf, from), 1);
    EXPECT_EQ(set.wait(0, failed), 0);
}
