// The player's socket policy files, against socat peers on loopback: the
// master file on the policy port first, files that loadPolicyFile names
// (only under meta-policy "all"), the target port itself, the log line of
// every decision, kept files, and no more than two fetches at once.
#include "net/PolicyFileManager.h"
#include "net/SocketConnection.h"
#include "net/URLStream.h"
#include "nginx_peer.h"
#include "tls_peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace coreplayer;
using namespace qelnettest;

namespace {

// A socat peer answering every connection with `reply` and a zero byte, once
// it has read the 23-byte request (closing with the request unread would reset
// the connection under the reply).
class PolicyPeer {
public:
    explicit PolicyPeer(const std::string& reply, const std::string& bind = "127.0.0.1", int port = 0) {
        static int round = 0;
        path_ = "/tmp/qelsockfiles" + std::to_string(getpid()) + "-" + std::to_string(round++);
        {
            std::ofstream f(path_, std::ios::binary);
            f << reply;
            f.put('\0');
        }
        peer_ = std::make_unique<EchoPeer>("SYSTEM:head -c 23 >/dev/null; cat " + path_, bind, port);
    }
    ~PolicyPeer() { std::remove(path_.c_str()); }
    int port() const { return peer_->port(); }

private:
    std::string path_;
    std::unique_ptr<EchoPeer> peer_;
};

// A listener on every loopback address that takes connections and never
// answers.
class SilentListener {
public:
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0) {
            socklen_t n = sizeof a;
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
            port_ = ntohs(a.sin_port);
        }
    }
    ~SilentListener() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

std::shared_ptr<PolicyRequest> socketRequest(const std::string& requester, const std::string& host, int port,
                                             std::optional<bool>& verdict) {
    auto rq = std::make_shared<PolicyRequest>();
    rq->requesterUrl = requester;
    rq->socket = true;
    rq->socketHost = host;
    rq->socketPort = port;
    rq->targetUrl = "xmlsocket://" + host + ":" + std::to_string(port);
    rq->complete = [&verdict](bool allowed) { verdict = allowed; };
    return rq;
}

void serviceUntil(PolicyFileManager& m, const std::function<bool()>& done, int seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
        m.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string logText(const PolicyLog& log) {
    std::string lines;
    for (const PolicyLog::Line& l : log.lines())
        lines += l.text + "\n";
    return lines;
}

std::string grant(const std::string& domain, const std::string& ports, const std::string& extra = "") {
    return "<cross-domain-policy>" + extra + "<allow-access-from domain='" + domain + "' to-ports='" + ports +
           "'/></cross-domain-policy>";
}

TEST(SocketPolicyFilesTest, DecisionsAndTheirLogLines) {
    const std::string remote = "http://movie.example.com/m.swf";
    const std::string own = "http://127.0.0.1/m.swf";
    const std::string masterOnly = "<site-control permitted-cross-domain-policies='master-only'/>";
    const std::string all = "<site-control permitted-cross-domain-policies='all'/>";
    const std::string target = "@T"; // stands for the target port in a case's text
    auto fill = [](std::string text, int port) {
        for (size_t at; (at = text.find("@T")) != std::string::npos;)
            text.replace(at, 2, std::to_string(port));
        return text;
    };
    struct Case {
        const char* what;
        std::string master;   // "" : nothing listens on the policy port
        std::string targetServes; // "" : the target port echoes the request back (no "@T" here)
        std::string named;    // a policy that loadPolicyFile names on a port of its own
        std::string requester;
        bool allowed;
        std::set<int> logged;
    } cases[] = {
        {"master grants the port", grant("*", target), "", "", remote, true, {kMsgGoodPolicyFile, kMsgAllowedByPolicy}},
        {"master grants the requester", grant("movie.example.com", "*"), "", "", remote, true, {kMsgAllowedByPolicy}},
        {"master grants others; the echoing port is no policy", grant("other.example.com", "*"), "", "", remote, false,
         {kMsgBadPolicyFile, kMsgDeniedNoPolicy}},
        {"no master; the target port serves its own", "", grant("*", "1024-65535"), "", remote, true,
         {kMsgGoodPolicyFile, kMsgAllowedByPolicy}},
        {"master-only: a named file is rejected", grant("other.example.com", "*", masterOnly), "",
         grant("*", target), remote, false, {kMsgMetaReject, kMsgDeniedNoPolicy}},
        {"all: a named file counts", grant("other.example.com", "*", all), "", grant("*", target), remote, true,
         {kMsgAllowedByPolicy}},
        {"master too big", "<cross-domain-policy>" + std::string(30000, ' ') + "</cross-domain-policy>", "", "",
         remote, false, {kMsgTooBig, kMsgBadPolicyFile}},
        {"meta-policy none voids the master's grants", grant("*", "*", "<site-control permitted-cross-domain-policies='none'/>"),
         "", "", remote, false, {kMsgMasterSelfInvalidated}},
        {"a high port of the requester's own host", grant("other.example.com", "*", masterOnly), "", "", own, false,
         {kMsgSameHostHighPort}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target: a policy server of its own, or an echo.
        std::unique_ptr<PolicyPeer> targetPolicy;
        std::unique_ptr<EchoPeer> echo;
        int targetPort;
        if (!c.targetServes.empty()) {
            targetPolicy = std::make_unique<PolicyPeer>(c.targetServes);
            targetPort = targetPolicy->port();
        } else {
            echo = std::make_unique<EchoPeer>();
            targetPort = echo->port();
        }
        ASSERT_GT(targetPort, 0);
        std::unique_ptr<PolicyPeer> master, named;
        PolicyLog log;
        PolicyFileManager m(log);
        if (!c.master.empty()) {
            master = std::make_unique<PolicyPeer>(fill(c.master, targetPort));
            m.masterSocketPort = master->port();
        } else {
            m.masterSocketPort = freeLoopbackPort();
        }
        if (!c.named.empty()) {
            named = std::make_unique<PolicyPeer>(fill(c.named, targetPort));
            ASSERT_TRUE(m.loadPolicyFile("xmlsocket://127.0.0.1:" + std::to_string(named->port())));
        }
        std::optional<bool> verdict;
        m.check(socketRequest(c.requester, "127.0.0.1", targetPort, verdict));
        serviceUntil(m, [&] { return verdict.has_value(); });
        SCOPED_TRACE(logText(log));
        ASSERT_TRUE(verdict.has_value());
        EXPECT_EQ(*verdict, c.allowed);
        for (int n : c.logged) {
            EXPECT_TRUE(log.has(n)) << n;
        }
        if (c.allowed) {
            EXPECT_FALSE(log.has(kMsgDeniedNoPolicy));
        }
        EXPECT_TRUE(log.has(kMsgReasonData));
    }
}

TEST(SocketPolicyFilesTest, UnreachableHostAndKeptFiles) {
    PolicyLog log;
    PolicyFileManager m(log);
    // Nothing listens anywhere: the host cannot be reached.
    m.masterSocketPort = freeLoopbackPort();
    std::optional<bool> verdict;
    m.check(socketRequest("http://movie.example.com/m.swf", "127.0.0.1", freeLoopbackPort(), verdict));
    serviceUntil(m, [&] { return verdict.has_value(); });
    ASSERT_TRUE(verdict.has_value());
    EXPECT_FALSE(*verdict);
    EXPECT_TRUE(log.has(kMsgSocketUnavailable));

    // An accepted master decides later requests at once, without a fetch.
    PolicyLog log2;
    PolicyFileManager m2(log2);
    PolicyPeer master(grant("*", "1024-65535"));
    m2.masterSocketPort = master.port();
    std::optional<bool> first, second;
    m2.check(socketRequest("http://a.example.com/m.swf", "127.0.0.1", 5000, first));
    serviceUntil(m2, [&] { return first.has_value(); });
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(*first);
    m2.check(socketRequest("http://b.example.com/m.swf", "127.0.0.1", 6000, second));
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(*second);
    int good = 0;
    for (const PolicyLog::Line& l : log2.lines())
        good += l.number == kMsgGoodPolicyFile;
    EXPECT_EQ(good, 1);
}

TEST(SocketPolicyFilesTest, TwoFetchesAtOnceAndTheTimeOut) {
    // Three hosts whose policy servers never answer: two fetches run, the
    // third starts when a time-out ends one of them.
    SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    PolicyLog log;
    PolicyFileManager m(log);
    m.masterSocketPort = silent.port();
    std::optional<bool> verdicts[3];
    const char* hosts[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
    for (int i = 0; i < 3; i++)
        m.check(socketRequest("http://movie.example.com/m.swf", hosts[i], 5000, verdicts[i]));
    m.service();
    EXPECT_EQ(m.socketFetchesRunning(), 2);
    serviceUntil(m, [&] { return verdicts[0] && verdicts[1] && verdicts[2]; }, 15);
    for (auto& v : verdicts) {
        ASSERT_TRUE(v.has_value());
        EXPECT_FALSE(*v);
    }
    int timeouts = 0;
    for (const PolicyLog::Line& l : log.lines())
        timeouts += l.number == kMsgSocketTimeout;
    EXPECT_EQ(timeouts, 3);
    EXPECT_EQ(m.socketFetchesRunning(), 0);
}

TEST(SocketPolicyFilesTest, PolicyServerUrls) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
        bool tls = false;
    } cases[] = {
        {"xmlsocket://example.com:843", true, "example.com", 843},
        {"XMLSOCKET://Example.COM:5000", true, "example.com", 5000},
        {"tlssocket://example.com:843", true, "example.com", 843, true},
        {"TLSSocket://127.0.0.1:9000", true, "127.0.0.1", 9000, true},
        {"tlssocket:/example.com:843", false, "", 0},
        {"xmlsocket://127.0.0.1:1", true, "127.0.0.1", 1},
        {"xmlsocket://[0:0::1]:843", true, "[::1]", 843},
        {"xmlsocket://example.com", false, "", 0},
        {"xmlsocket://example.com:0", false, "", 0},
        {"xmlsocket://example.com:65536", false, "", 0},
        {"xmlsocket://example.com:843/", false, "", 0},
        {"xmlsocket://exa..mple.com:843", false, "", 0},
        {"xmlsocket://:843", false, "", 0},
        {"http://example.com:843", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        int port = 0;
        bool tls = !c.tls;
        ASSERT_EQ(PolicyFileManager::parseSocketUrl(c.text, host, port, &tls), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
            EXPECT_EQ(tls, c.tls);
        }
    }
}

// TLS sockets are granted only by policy files fetched over TLS from a
// verified server: a TLS policy server on the policy port, one that is not
// trusted, and a plain one, whose grants serve plain sockets only.
TEST(SocketPolicyFilesTest, TlsSocketsNeedPoliciesFetchedOverTls) {
    TestCertificates certs;
    ASSERT_TRUE(certs.ok());
    EchoPeer target;
    ASSERT_GT(target.port(), 0);
    {
        std::ofstream f(certs.path("policy.xml"));
        f << grant("*", std::to_string(target.port()));
    }
    PeerProcess tlsPolicy(tlsPeerCommand(certs.path("chain.pem"), certs.path("leaf.key"), certs.path("policy.xml")));
    PolicyPeer plainPolicy(grant("*", std::to_string(target.port())));
    ASSERT_GT(tlsPolicy.port(), 0);
    // One port for both: plain requests are told to come back over TLS.
    {
        std::ofstream f(certs.path("tls-required.xml"));
        f << "<cross-domain-policy><tls-required/>" << grant("*", "*").substr(21);
    }
    PeerProcess dual(tlsPeerCommand(certs.path("chain.pem"), certs.path("leaf.key"), certs.path("policy.xml"),
                                    certs.path("tls-required.xml")));
    ASSERT_GT(dual.port(), 0);
    const std::string remote = "http://movie.example.com/m.swf";
    struct Step {
        bool tls;
        bool allowed;
    };
    struct Case {
        const char* what;
        int policyPort;
        bool trustRoot;
        std::vector<Step> steps;
    } cases[] = {
        // A file fetched over TLS serves plain sockets as well.
        {"a verified TLS policy server", tlsPolicy.port(), true, {{true, true}, {false, true}}},
        {"a TLS policy server not trusted", tlsPolicy.port(), false, {{true, false}}},
        {"a plain policy server", plainPolicy.port(), true, {{false, true}, {true, false}, {false, true}}},
        // The plain file that asks for TLS grants nothing itself; the same
        // port asked over TLS grants both kinds.
        {"a plain file that requires TLS", dual.port(), true, {{false, true}, {true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetOptions::shared().caFile = c.trustRoot ? certs.path("root.pem") : "";
        PolicyLog log;
        PolicyFileManager m(log);
        m.masterSocketPort = c.policyPort;
        for (size_t i = 0; i < c.steps.size(); i++) {
            SCOPED_TRACE(i);
            std::optional<bool> verdict;
            auto rq = socketRequest(remote, "127.0.0.1", target.port(), verdict);
            rq->wantsTls = c.steps[i].tls;
            if (rq->wantsTls)
                rq->targetUrl = "tlssocket://127.0.0.1:" + std::to_string(target.port());
            m.check(rq);
            serviceUntil(m, [&] { return verdict.has_value(); });
            std::string lines = logText(log);
            SCOPED_TRACE(lines);
            ASSERT_TRUE(verdict.has_value());
            EXPECT_EQ(*verdict, c.steps[i].allowed);
            if (c.steps[i].tls && c.steps[i].allowed) {
                EXPECT_NE(lines.find("tlssocket://127.0.0.1:" + std::to_string(c.policyPort)), std::string::npos);
            }
        }
    }
    NetOptions::shared().caFile.clear();
}

// A socket policy is the policy of the address its server was reached at:
// "localhost" reached at 127.0.0.1 grants; once the name stands for
// 127.0.0.2, whose policy server grants another domain only, that grant no
// longer counts (and the host's meta-policy is learnt again), while a socket
// to the first address is still allowed by the kept file.
TEST(SocketPolicyFilesTest, PoliciesBelongToTheAddressTheyCameFrom) {
    EchoPeer target;
    ASSERT_GT(target.port(), 0);
    PolicyPeer first(grant("*", std::to_string(target.port())));
    ASSERT_GT(first.port(), 0);
    PolicyPeer second(grant("other.example.com", "*", "<site-control permitted-cross-domain-policies='master-only'/>"),
                      "127.0.0.2", first.port());
    ASSERT_GT(second.port(), 0) << "127.0.0.2 is not reachable here";
    PolicyLog log;
    PolicyFileManager m(log);
    m.masterSocketPort = first.port();
    const std::string remote = "http://movie.example.com/m.swf";
    struct Step {
        const char* what;
        std::string address; // given with the request; "" unknown
        bool allowed;
        std::string reached; // the address the request leaves with
    } steps[] = {
        {"the name as it resolves", "", true, "127.0.0.1"},
        {"again: the address is remembered", "", true, "127.0.0.1"},
        {"the name at another address", "127.0.0.2", false, "127.0.0.2"},
        {"the first address again", "127.0.0.1", true, "127.0.0.1"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        std::optional<bool> verdict;
        auto rq = socketRequest(remote, "localhost", target.port(), verdict);
        rq->targetAddress = s.address;
        m.check(rq);
        serviceUntil(m, [&] { return verdict.has_value(); });
        SCOPED_TRACE(logText(log));
        ASSERT_TRUE(verdict.has_value());
        EXPECT_EQ(*verdict, s.allowed);
        EXPECT_EQ(rq->targetAddress, s.reached);
    }
    // The second server's meta-policy is the host's now.
    EXPECT_TRUE(log.has(kMsgDeniedNoPolicy));
}

// The policy comes from the host's server at 127.0.0.2; the host listens for
// the socket's port at 127.0.0.1 only. The connection goes to the policy's
// address first and, refused there, once more by the host's name.
TEST(SocketPolicyFilesTest, AnAllowedSocketRefusedAtThePolicysAddressIsRetriedByName) {
    EchoPeer target; // 127.0.0.1 only
    ASSERT_GT(target.port(), 0);
    PolicyPeer policy(grant("*", std::to_string(target.port())), "127.0.0.2");
    ASSERT_GT(policy.port(), 0) << "127.0.0.2 is not reachable here";
    PolicyLog log;
    PolicyFileManager m(log);
    m.masterSocketPort = policy.port();
    std::optional<bool> verdict;
    auto rq = socketRequest("http://movie.example.com/m.swf", "localhost", target.port(), verdict);
    rq->targetAddress = "127.0.0.2";
    m.check(rq);
    serviceUntil(m, [&] { return verdict.has_value(); });
    ASSERT_TRUE(verdict.has_value()) << logText(log);
    ASSERT_TRUE(*verdict) << logText(log);
    ASSERT_EQ(rq->targetAddress, "127.0.0.2");
    auto connectsTo = [&](bool retryByName) {
        SocketConnection c;
        EXPECT_TRUE(c.connect("localhost", target.port(), rq->targetAddress, retryByName));
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string data;
        while (std::chrono::steady_clock::now() < until) {
            std::vector<SocketConnection::Event> events;
            c.poll(events);
            for (const SocketConnection::Event& e : events) {
                if (e.kind == SocketConnection::Event::kError)
                    return std::string("error");
                if (e.kind == SocketConnection::Event::kConnect) {
                    c.write("hi\n", 3);
                    c.flush();
                }
                if (e.kind == SocketConnection::Event::kData)
                    data += e.bytes;
            }
            if (data == "hi\n")
                return "echo from " + c.peerAddress();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::string("timeout");
    };
    EXPECT_EQ(connectsTo(true), "echo from 127.0.0.1");
    EXPECT_EQ(connectsTo(false), "error");
}

} // namespace
