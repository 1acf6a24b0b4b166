// The threaded TCP connection against socat echoing on loopback: bytes
// written before and after the connection is made come back in order; a
// refused port and an unknown host end in an error; close is quiet. Through
// a proxy's tunnel: the request goes first, only a status 200 goes on, and
// the proxy's answer is read no further than its header (or a bound, or a
// wait).
#include "net/SocketConnection.h"
#include "nginx_peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

// A proxy of one connection on loopback: it reads the request up to its
// blank line, answers `answer`, and then echoes (or closes when `close`).
struct OneShotProxy {
    int listener = -1;
    int port = 0;
    std::string request;
    std::thread thread;

    OneShotProxy(std::string answer, bool close) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (bind(listener, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        port = ntohs(a.sin_port);
        thread = std::thread([this, answer, close] {
            int c = accept(listener, nullptr, nullptr);
            if (c < 0)
                return;
            char b[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = recv(c, b, sizeof b, 0);
                if (got <= 0)
                    break;
                request.append(b, size_t(got));
            }
            send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            for (ssize_t got; !close && (got = recv(c, b, sizeof b, 0)) > 0;)
                send(c, b, size_t(got), MSG_NOSIGNAL);
            ::close(c);
        });
    }
    // Waits for the connection to end; the request as it came.
    const std::string& finish() {
        ::shutdown(listener, SHUT_RDWR);
        if (thread.joinable())
            thread.join();
        return request;
    }
    ~OneShotProxy() {
        finish();
        ::close(listener);
    }
};

TEST(SocketConnectionTest, ThroughAProxysTunnel) {
    struct Case {
        const char* what;
        std::string answer;
        const char* kinds;
        int status;
        const char* data;
    } cases[] = {
        {"established, with the server's first bytes", "HTTP/1.0 200 Connection established\r\nProxy-agent: p\r\n\r\nhi",
         " connect data", 200, "hi|echo"},
        {"credentials wanted", "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", " error", 407, ""},
        {"refused", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", " error", 403, ""},
        {"too short for a status", "HTTP/1.1", " error", 0, ""},
        {"no digits where the status is", "HTTP/1.1 2x0 OK\r\n\r\n", " error", 0, ""},
        {"200 without the header's end", "HTTP/1.1 200 OK\r\n", " error", 0, ""},
        {"a header without end", std::string(9000, 'x'), " error", 0, ""},
        {"a proxy that stays silent", "", " error", 0, ""},
        {"a proxy silent after part of its answer", "HTTP/1.1 200 Conn", " error", 0, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A proxy that answers too little keeps the connection open.
        bool silent = k.answer.empty() || k.answer == "HTTP/1.1 200 Conn";
        OneShotProxy proxy(k.answer, k.status != 200 && !silent);
        ASSERT_GT(proxy.port, 0);
        SocketConnection c;
        c.throughProxy("127.0.0.1", proxy.port, "CONNECT media.example:1935 HTTP/1.1\r\n\r\n", 300);
        ASSERT_TRUE(c.connect("media.example", 1935)); // the proxy resolves the server
        std::string data;
        std::string kinds = pump(c, data, [&](const std::string& got) {
            return got.find("error") != std::string::npos || got.find("data") != std::string::npos;
        });
        if (k.status == 200) {
            c.write("|echo", 5);
            pump(c, data, [&](const std::string&) { return data.size() >= 7; });
        }
        EXPECT_EQ(kinds, k.kinds);
        EXPECT_EQ(c.proxyStatus(), k.status);
        EXPECT_EQ(data, k.data);
        c.close();
        EXPECT_EQ(proxy.finish(), "CONNECT media.example:1935 HTTP/1.1\r\n\r\n");
    }
}

} // namespace
