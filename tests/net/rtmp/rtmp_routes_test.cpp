// The order in which a connection tries its routes, by scheme, port and
// proxy type, and the proxy request of a CONNECT tunnel. Content sees only
// the route that worked (the route movies); the order itself is checked
// here.
#include "net/rtmp/RtmpConnection.h"

#include <gtest/gtest.h>

using namespace coreplayer;

namespace {

// Joins the routes from attemptOrder into one string, so a single comparison checks the kinds,
// ports, number and sequence of attempts together. The host is fixed because the expected strings
// never name it.
std::string order(int scheme, int port, bool explicitPort, int proxy) {
    RtmpConnection::Target t;
    t.host = "media.example";
    t.scheme = scheme;
    t.port = port;
    t.explicitPort = explicitPort;
    t.proxy = proxy;
    std::string out;
    for (const std::string& a : RtmpConnection::attemptOrder(t))
        out += (out.empty() ? "" : ", ") + a;
    return out;
}

} // namespace

TEST(RtmpRoutes, OrderOfAttempts) {
    using T = RtmpConnection::Target;
    // In these rows an explicit port is kept by each attempt: 1936 with kProxyBest gives "tcp
    // 1936, proxy 1936". Plain RTMP on a port that was not explicit goes on from 1935 to 443, 80
    // and a tunnel, and kProxyConnect slips its proxy attempt in straight after the first.
    struct Case {
        int scheme, port;
        bool explicitPort;
        int proxy;
        const char* order;
    } cases[] = {
        {T::kRtmp, 1935, false, T::kProxyNone, "tcp 1935, tcp 443, tcp 80, tunnel 80"},
        {T::kRtmp, 1935, false, T::kProxyHttp, "tcp 1935, tcp 443, tcp 80, tunnel 80"},
        {T::kRtmp, 1935, false, T::kProxyConnect, "tcp 1935, proxy 1935, tcp 443, tcp 80, tunnel 80"},
        {T::kRtmp, 1936, true, T::kProxyNone, "tcp 1936"},
        {T::kRtmp, 1936, true, T::kProxyBest, "tcp 1936, proxy 1936"},
        {T::kRtmpt, 80, false, T::kProxyNone, "tunnel 80"},
        {T::kRtmpt, 8080, true, T::kProxyConnect, "proxy 8080, tunnel 8080"},
        {T::kRtmps, 443, false, T::kProxyNone, "secure-tunnel 443"},
        {T::kRtmps, 443, false, T::kProxyConnect, "tls 443, proxy-tls 443"},
        {T::kRtmps, 8443, true, T::kProxyBest, "tls 8443, proxy-tls 8443, secure-tunnel 8443"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order(c.scheme, c.port, c.explicitPort, c.proxy), c.order)
            << "scheme " << c.scheme << " port " << c.port << " proxy " << c.proxy;
}

TEST(RtmpRoutes, ConnectRequest) {
    EXPECT_EQ(RtmpConnection::connectRequest("media.example", 1935, false),
              "CONNECT media.example:1935 HTTP/1.1\r\n\r\n");
    // Passing true expects one space before the line end; the match is exact to the byte.
    EXPECT_EQ(RtmpConnection::connectRequest("10.0.0.1", 443, true), "CONNECT 10.0.0.1:443 HTTP/1.1 \r\n\r\n");
    // A bare IPv6 host gains brackets, which keep its colons apart from the port's.
    EXPECT_EQ(RtmpConnection::connectRequest("::1", 80, false), "CONNECT [::1]:80 HTTP/1.1\r\n\r\n");
    // Brackets already present are not doubled.
    EXPECT_EQ(RtmpConnection::connectRequest("[::1]", 80, false), "CONNECT [::1]:80 HTTP/1.1\r\n\r\n");
}
