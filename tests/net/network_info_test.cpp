// The host's interface addresses (the loopback interface is always there)
// and the system proxy settings.
#include "net/NetworkInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace coreplayer;

namespace {

// Checks the three family filters against the interfaces of the machine running the test. Only the
// loopback addresses are expected by value; other interfaces may add entries, which still have to
// match the family asked for and carry the port passed in.
TEST(NetworkInfoTest, LoopbackInterfaceAddressesByFamily) {
    std::ifstream v6("/proc/net/if_inet6");
    std::string line;
    // Each row of if_inet6 starts with the address as 32 hex digits without colons, so ::1 reads
    // as 31 zeros and a 1. Without the file the first getline fails and this stays false.
    bool loopback6 = false; // the host may run without IPv6
    while (std::getline(v6, line))
        loopback6 = loopback6 || line.rfind("00000000000000000000000000000001", 0) == 0;
    struct Case {
        int family;
        bool v4, v6;
    } cases[] = {{kFamilyIPv4, true, false}, {kFamilyIPv6, false, true}, {kFamilyAny, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        std::vector<LocalInterfaceAddress> list;
        bool any = localInterfaceAddresses(c.family, 4321, list);
        // The return value has to say the same as the list: true exactly when at least one address
        // was added.
        EXPECT_EQ(any, !list.empty());
        bool saw4 = false, saw6 = false;
        for (const LocalInterfaceAddress& a : list) {
            if (a.address.kind == NetAddress::IPv4) {
                EXPECT_TRUE(c.v4);
                // 16 is the size of sockaddr_in and 28 that of sockaddr_in6. The assertion ends
                // the test before the cast below could read the storage as the wrong structure.
                ASSERT_EQ(a.length, 16u);
                EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in&>(a.socketAddress).sin_port), 4321);
            } else {
                EXPECT_TRUE(c.v6);
                ASSERT_EQ(a.length, 28u);
                EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in6&>(a.socketAddress).sin6_port), 4321);
            }
            if (a.address.toString() == "127.0.0.1") {
                saw4 = true;
                EXPECT_EQ(a.interfaceName, "lo");
            }
            if (a.address.toString() == "[::1]")
                saw6 = true;
        }
        EXPECT_EQ(saw4, c.v4);
        // For IPv6 the filter alone does not decide: kFamilyAny on a host without ::1 must give
        // false here, while kFamilyIPv4 gives false on every host.
        EXPECT_EQ(saw6, c.v6 && loopback6);
    }
    std::vector<LocalInterfaceAddress> none;
    EXPECT_FALSE(localInterfaceAddresses(99, 0, none)); // no such family
    EXPECT_TRUE(none.empty());
}

TEST(NetworkInfoTest, ProxyForAHost) {
    using D = SystemProxySettings::Dictionary;
    struct Case {
        const char* what;
        D settings;
        bool https;
        bool found;
        const char* host;
        int port;
    } cases[] = {
        {"on with host and port", {{"HTTPEnable", 1.0}, {"HTTPProxy", std::string("proxy.lan")}, {"HTTPPort", 3128.0}},
         false, true, "proxy.lan", 3128},
        {"no port", {{"HTTPEnable", 1.0}, {"HTTPProxy", std::string("proxy.lan")}}, false, false, "", 0},
        {"port 0", {{"HTTPEnable", 1.0}, {"HTTPProxy", std::string("proxy.lan")}, {"HTTPPort", 0.0}}, false, false, "", 0},
        {"enable is not exactly 1", {{"HTTPEnable", 2.0}, {"HTTPProxy", std::string("p")}, {"HTTPPort", 80.0}}, false,
         false, "", 0},
        {"enable of the wrong type", {{"HTTPEnable", std::string("1")}, {"HTTPProxy", std::string("p")}, {"HTTPPort", 80.0}},
         false, false, "", 0},
        {"https has no proxy", {{"HTTPEnable", 1.0}, {"HTTPProxy", std::string("p")}, {"HTTPPort", 80.0}}, true, false,
         "", 0},
        // The HTTPS settings are not read.
        {"https settings given",
         {{"HTTPEnable", 1.0}, {"HTTPProxy", std::string("p")}, {"HTTPPort", 80.0}, {"HTTPSEnable", 1.0},
          {"HTTPSProxy", std::string("sp")}, {"HTTPSPort", 3129.0}},
         true, false, "", 0},
        {"nothing set", {}, false, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SystemProxySettings s(c.settings);
        std::string host;
        int port = 0;
        // The lookup must leave host and port at "" and 0 when it finds nothing, which the two
        // checks below verify. With "port 0" the proxy name is set, yet proxy.lan must not show up
        // in host.
        ASSERT_EQ(s.getProxyFor("example.com", c.https, host, port), c.found);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

TEST(NetworkInfoTest, HostSettingsFromTheEnvironment) {
    const char* names[] = {"http_proxy", "https_proxy"};
    std::string kept[2];
    // Kept apart from the value, because a variable set to "" must come back as set and not as
    // absent.
    bool had[2];
    for (int i = 0; i < 2; i++) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        kept[i] = v ? v : "";
    }
    // "host:port" of the proxy that settings read now give, "" for none.
    auto proxyOf = [](bool https) {
        // Built anew on each call, so that it sees the variables as the last setenv or unsetenv
        // left them.
        SystemProxySettings s;
        std::string host;
        int port = 0;
        return s.getProxyFor("a.example.com", https, host, port) ? host + ":" + std::to_string(port) : "";
    };
    setenv("http_proxy", "http://proxy.example.net:8080/", 1);
    unsetenv("https_proxy");
    EXPECT_EQ(proxyOf(false), "proxy.example.net:8080");
    EXPECT_EQ(proxyOf(true), "") << "https has none of its own";
    setenv("https_proxy", "secure.example.net:3129", 1);
    EXPECT_EQ(proxyOf(true), "") << "https_proxy is not read";
    // The environment belongs to the whole process, so later tests would see the changes. The
    // checks above are EXPECTs, which do not leave the function, so a failed one still gets here.
    for (int i = 0; i < 2; i++) {
        if (had[i])
            setenv(names[i], kept[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

} // namespace
