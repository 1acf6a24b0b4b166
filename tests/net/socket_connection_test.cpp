// The threaded TCP connection against socat echoing on loopback: bytes
// written before and after the connection is made come back in order; a
// refused port and an unknown host end in an error; close is quiet.
#include "net/SocketConnection.h"
#include "nginx_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace coreplayer;
using namespace qelnettest;

namespace {

// Polls until `done` holds or 10 s pass; returns the events' kinds.
template <typename Done>
std::string pump(SocketConnection& c, std::string& data, Done done) {
    std::string kinds;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done(kinds) && std::chrono::steady_clock::now() < until) {
        c.flush();
        std::vector<SocketConnection::Event> events;
        c.poll(events);
        for (auto& e : events) {
            const char* k[] = {"connect", "data", "close", "error"};
            if (e.kind != SocketConnection::Event::kData || kinds.size() < 5 || kinds.substr(kinds.size() - 5) != " data")
                kinds += std::string(" ") + k[e.kind];
            data += e.bytes;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return kinds;
}

TEST(SocketConnectionTest, EchoesBytesInOrder) {
    EchoPeer echo;
    ASSERT_GT(echo.port(), 0);
    SocketConnection c;
    EXPECT_FALSE(SocketConnection().connect("127.0.0.1", 0));
    ASSERT_TRUE(c.connect("127.0.0.1", echo.port()));
    EXPECT_FALSE(c.connect("127.0.0.1", echo.port())); // once only
    c.write("early,", 6); // buffered while connecting
    std::string data;
    std::string kinds = pump(c, data, [&](const std::string& k) { return !k.empty(); });
    EXPECT_EQ(kinds.substr(0, 8), " connect");
    std::string big(300000, 'z');
    for (size_t i = 0; i < big.size(); i++)
        big[i] = char('a' + i % 26);
    c.write(big.data(), big.size());
    c.write("\0end", 4);
    pump(c, data, [&](const std::string&) { return data.size() >= 6 + big.size() + 4; });
    EXPECT_EQ(data, "early," + big + std::string("\0end", 4));
    EXPECT_EQ(c.totalSent(), 6 + big.size() + 4);
    EXPECT_EQ(c.pending(), 0u);
    c.close();
    std::vector<SocketConnection::Event> after;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.poll(after);
    EXPECT_TRUE(after.empty()) << "close reports nothing";
    c.write("x", 1);
    EXPECT_EQ(c.pending(), 0u) << "writes after close are dropped";
}

TEST(SocketConnectionTest, RefusedAndUnknownPeersEndInAnError) {
    struct Case {
        const char* host;
        int port;
    } cases[] = {{"127.0.0.1", freeLoopbackPort()}, {"no-such-host.invalid", 80}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.host);
        SocketConnection c;
        ASSERT_TRUE(c.connect(k.host, k.port));
        std::string data;
        std::string kinds = pump(c, data, [&](const std::string& k) { return !k.empty(); });
        EXPECT_EQ(kinds, " error");
        EXPECT_EQ(c.state(), SocketConnection::kClosed);
    }
}

} // namespace
