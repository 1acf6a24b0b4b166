// Script loads and sockets routed by the requester's sandbox against real
// loopback peers: loads allowed at once, refused with error 2048, or held
// until the target's policy file answers; sockets waiting for a socket
// policy served on a free port in place of 843.
#include "net/ScriptNetService.h"
#include "net/URLStream.h"
#include "net_peers.h"
#include "nginx_peer.h"

#include <chrono>
#include <cstdio>
#include <fstream>

using namespace coreplayer;
using namespace qelnettest;

namespace {

class Sink : public URLStream {
public:
    bool done = false;
    void onData(const uint8_t*, size_t) override {}
    void onComplete() override { done = true; }
    void onFail() override { done = true; }
};

void serve(const std::string& path, const std::string& doc) {
    Sink s;
    URLStreamRequest r;
    r.url = peerUrl("/configure?path=" + path + "&type=text/x-cross-domain-policy&meta=&pad=0");
    r.method = "POST";
    r.body = doc;
    r.bodyGiven = true;
    s.provider().prepare(r);
    ASSERT_TRUE(s.provider().start());
    for (int i = 0; i < 250 && !s.done; i++)
        s.provider().waitAndService(20);
    ASSERT_TRUE(s.done);
}

struct Outcome {
    std::string last; // the last event: "complete", "ioError", "securityError"
    std::string text; // its text
    std::string data;
};

Outcome runLoad(ScriptNetService& service, const ContentSecurity& from, const std::string& url,
                const std::string& headerText = "") {
    NetLoadRequest r;
    r.url = url;
    r.method = "GET";
    r.headerText = headerText;
    r.requester = from;
    int32_t id = service.load(r);
    Outcome o;
    static const char* const kNames[] = {"open", "progress", "httpStatus", "complete", "ioError", "securityError",
                                         "httpResponseStatus"};
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (o.last.empty() && std::chrono::steady_clock::now() < until) {
        std::vector<NetEvent> events;
        std::string data;
        service.poll(id, data, events);
        o.data += data;
        for (const NetEvent& e : events)
            if (e.kind == NetEvent::kComplete || e.kind == NetEvent::kIOError || e.kind == NetEvent::kSecurityError) {
                o.last = kNames[e.kind];
                o.text = e.text;
            }
        if (o.last.empty())
            service.policyFiles(from.player).waitAndService(5);
    }
    return o;
}

const char* kGrantAll = "<cross-domain-policy><allow-access-from domain='*'/></cross-domain-policy>";
const char* kGrantMovieHost = "<cross-domain-policy><allow-access-from domain='movie.example.com'/>"
                              "<allow-http-request-headers-from domain='movie.example.com' headers='X-Ok'/>"
                              "</cross-domain-policy>";
const char* kGrantNone = "<cross-domain-policy></cross-domain-policy>";

TEST(ScriptNetServiceTest, LoadsRoutedBySandboxAndPolicy) {
    ASSERT_GT(httpPeer().port(), 0);
    char tmpl[] = "/tmp/qelsandboxXXXXXX";
    std::string dir = mkdtemp(tmpl);
    {
        std::ofstream f(dir + "/local.txt");
        f << "local bytes";
    }
    const std::string peer = peerUrl("");
    // The same peer under another host name: another origin.
    const std::string localhostPeer = "http://localhost:" + std::to_string(httpPeer().port());
    ContentSecurity remote{"http://movie.example.com/m.swf", kSandboxRemote, 13};
    ContentSecurity sameHost{peer + "/m.swf", kSandboxRemote, 13};
    ContentSecurity withFile{"file://" + dir + "/m.swf", kSandboxLocalWithFile, 13};
    ContentSecurity withNetwork{"file://" + dir + "/m.swf", kSandboxLocalWithNetwork, 13};
    ContentSecurity app{"app:/m.swf", kSandboxApplication, 13};
    const std::string two("\x00\x01", 2); // what /bytes/2 serves
    struct Case {
        const char* policy; // the peer's master file
        const ContentSecurity* from;
        std::string url;
        const char* headers;
        const char* last;
        std::string data;
    } cases[] = {
        // Same origin needs no policy, and relative URLs resolve beside the movie.
        {kGrantNone, &sameHost, "bytes/3", "", "complete", std::string("\x00\x01\x02", 3)},
        {kGrantNone, &sameHost, "/bytes/2", "", "complete", two},
        {kGrantNone, &remote, peer + "/bytes/2", "", "securityError", ""},
        {kGrantAll, &remote, peer + "/bytes/2", "", "complete", two},
        {kGrantMovieHost, &remote, peer + "/bytes/2", "", "complete", two},
        {kGrantMovieHost, &remote, peer + "/bytes/2", "X-Ok: 1\r\n", "complete", two},
        {kGrantMovieHost, &remote, peer + "/bytes/2", "X-Other: 1\r\n", "securityError", ""},
        {kGrantAll, &remote, "file://" + dir + "/local.txt", "", "securityError", ""},
        {kGrantAll, &withFile, "local.txt", "", "complete", "local bytes"},
        {kGrantAll, &withFile, peer + "/bytes/2", "", "securityError", ""},
        // Local content with network use is "*" to policy files.
        {kGrantMovieHost, &withNetwork, peer + "/bytes/2", "", "securityError", ""},
        {kGrantAll, &withNetwork, peer + "/bytes/2", "", "complete", two},
        {kGrantAll, &withNetwork, "local.txt", "", "securityError", ""},
        // A redirect ends where the sandbox allows outright or the final
        // host's policy grants it, or in error 2048.
        {kGrantNone, &sameHost, "redirect/302?to=/bytes/2", "", "complete", two},
        {kGrantAll, &sameHost, "redirect/302?to=" + localhostPeer + "/bytes/2", "", "complete", two},
        {kGrantNone, &sameHost, "redirect/302?to=" + localhostPeer + "/bytes/2", "", "securityError", ""},
        {kGrantAll, &withNetwork, peer + "/redirect/302?to=" + localhostPeer + "/bytes/2", "", "complete", two},
        {kGrantMovieHost, &withNetwork, peer + "/redirect/302?to=" + localhostPeer + "/bytes/2", "", "securityError",
         ""},
        {kGrantNone, &app, peer + "/redirect/302?to=" + localhostPeer + "/bytes/2", "", "complete", two},
        {kGrantNone, &app, peer + "/bytes/2", "", "complete", two},
        {kGrantNone, &app, "missing.txt", "", "ioError", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sandboxTypeName(c.from->sandbox)) + " " + c.url + " " + c.headers);
        serve("/crossdomain.xml", c.policy);
        ScriptNetService service; // a fresh policy cache
        NetOptions::shared().appRoot = dir;
        Outcome o = runLoad(service, *c.from, c.url, c.headers);
        EXPECT_EQ(o.last, c.last) << o.text;
        if (o.last == "complete") {
            EXPECT_EQ(o.data, c.data);
        } else if (o.last == "securityError") {
            // A request with headers of its own is refused the headers.
            const std::string refused = *c.headers ? "Error #2170: Security sandbox violation: " + c.from->url +
                                                         " cannot send HTTP headers to "
                                                   : "Error #2048: Security sandbox violation: " + c.from->url +
                                                         " cannot load data from ";
            EXPECT_EQ(o.text.rfind(refused, 0), 0u) << o.text;
            EXPECT_TRUE(o.data.empty());
        }
    }
    NetOptions::shared().appRoot.clear();
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
}

TEST(ScriptNetServiceTest, PolicyDecisionsAreLogged) {
    ASSERT_GT(httpPeer().port(), 0);
    serve("/crossdomain.xml", kGrantNone);
    ScriptNetService service;
    ContentSecurity remote{"http://movie.example.com/m.swf", kSandboxRemote, 13};
    EXPECT_EQ(runLoad(service, remote, peerUrl("/bytes/1")).last, "securityError");
    ASSERT_FALSE(service.policyLog().lines().empty());
    bool namesTarget = false;
    for (const PolicyLog::Line& l : service.policyLog().lines())
        namesTarget = namesTarget || l.text.find(peerUrl("/bytes/1")) != std::string::npos;
    EXPECT_TRUE(namesTarget);
    // A closed load whose policy is still being fetched stays silent.
    NetLoadRequest r;
    r.url = peerUrl("/bytes/1");
    r.method = "GET";
    r.requester = ContentSecurity{"http://other.example.com/m.swf", kSandboxRemote, 13};
    int32_t id = service.load(r);
    service.close(id);
    service.policyFiles().waitAndService(200);
    std::string data;
    std::vector<NetEvent> events;
    service.poll(id, data, events);
    EXPECT_TRUE(events.empty());
}

// Polls a socket until it connects, fails or is refused; "connect" also
// sends a line and waits for its echo.
// `early` is sent at once, before the first poll; `started` counts the
// "started" events (a connection begun once its policy allowed it).
std::string runSocket(ScriptNetService& service, const ContentSecurity& from, int port, std::string* text = nullptr,
                      const std::string& early = "", int* started = nullptr) {
    int32_t id = service.socketConnect("127.0.0.1", port, from);
    if (id == 0)
        return "refused at once";
    if (!early.empty())
        service.socketSend(id, early);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::string data;
    bool connected = false;
    while (std::chrono::steady_clock::now() < until) {
        std::vector<std::string> events;
        service.socketPoll(id, data, events);
        for (const std::string& e : events) {
            if (e == "started" && started)
                ++*started;
            if (e == "connect") {
                connected = true;
                service.socketSend(id, "ping\n");
            } else if (e.rfind("securityError ", 0) == 0) {
                if (text)
                    *text = e.substr(14);
                return "securityError";
            } else if (e == "ioError" || e == "close") {
                service.socketClose(id);
                return e;
            }
        }
        if (connected && data == "ping\n") {
            service.socketClose(id);
            return "echo";
        }
        usleep(5000);
    }
    service.socketClose(id);
    return "timeout";
}

// A socket policy server answering every request with `doc` (kept in the
// file at `path`).
std::unique_ptr<EchoPeer> socketPolicyPeer(const std::string& path, const std::string& doc) {
    std::ofstream f(path, std::ios::binary);
    f << doc;
    f.put('\0');
    f.close();
    return std::make_unique<EchoPeer>("SYSTEM:head -c 23 >/dev/null; cat " + path);
}

TEST(ScriptNetServiceTest, SocketsWaitForTheirPolicy) {
    EchoPeer echo;
    ASSERT_GT(echo.port(), 0);
    std::string path = "/tmp/qelsockpolicy" + std::to_string(getpid());
    auto policyPeer = [&](const std::string& doc) { return socketPolicyPeer(path, doc); };
    ContentSecurity remote{"http://movie.example.com/m.swf", kSandboxRemote, 13};
    ContentSecurity withNetwork{"file:///m.swf", kSandboxLocalWithNetwork, 13};
    ContentSecurity withFile{"file:///m.swf", kSandboxLocalWithFile, 13};
    ContentSecurity app{"app:/m.swf", kSandboxApplication, 13};
    const std::string ports = std::to_string(echo.port());
    struct Case {
        std::string policy; // "" : no policy server at all
        const ContentSecurity* from;
        const char* result;
    } cases[] = {
        {"<cross-domain-policy><allow-access-from domain='*' to-ports='" + ports + "'/></cross-domain-policy>", &remote,
         "echo"},
        {"<cross-domain-policy><allow-access-from domain='movie.example.com' to-ports='*'/></cross-domain-policy>",
         &remote, "echo"},
        {"<cross-domain-policy><allow-access-from domain='movie.example.com' to-ports='*'/></cross-domain-policy>",
         &withNetwork, "securityError"},
        {"<cross-domain-policy><allow-access-from domain='*' to-ports='1-80'/></cross-domain-policy>", &remote,
         "securityError"},
        {"", &remote, "securityError"}, // nothing on the policy port; the echo port answers no policy
        {"", &withFile, "securityError"},
        {"", &app, "echo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy + " " + sandboxTypeName(c.from->sandbox));
        std::unique_ptr<EchoPeer> policy;
        ScriptNetService service;
        if (!c.policy.empty()) {
            policy = policyPeer(c.policy);
            ASSERT_GT(policy->port(), 0);
            service.masterSocketPolicyPort = policy->port();
        } else {
            service.masterSocketPolicyPort = freeLoopbackPort();
        }
        std::string text;
        // Bytes sent while the policy is awaited are dropped (the echo is
        // then "ping" alone); content allowed at once has no such wait.
        bool waits = c.from->sandbox != kSandboxApplication;
        int started = 0;
        EXPECT_EQ(runSocket(service, *c.from, echo.port(), &text, waits ? "early\n" : "", &started), c.result);
        EXPECT_EQ(started, waits && std::string(c.result) == "echo" ? 1 : 0);
        if (std::string(c.result) == "securityError") {
            EXPECT_EQ(text, "Error #2048: Security sandbox violation: " + c.from->url + " cannot load data from 127.0.0.1:" +
                                ports + ".");
        }
    }
    std::remove(path.c_str());
}

// What a navigation with headers of its own asks: the headers' grant alone
// (it reads nothing), or the data's too for a multipart body; known at once
// where no policy file is needed or there is nothing to grant.
TEST(ScriptNetServiceTest, HeaderChecksAskForTheHeadersGrant) {
    ASSERT_GT(httpPeer().port(), 0);
    const char* headersOnly = "<cross-domain-policy><allow-http-request-headers-from domain='*' headers='X-Ok,X-Two'/>"
                              "</cross-domain-policy>";
    ContentSecurity remote{"http://movie.example.com/m.swf", kSandboxRemote, 13};
    ContentSecurity sameHost{peerUrl("/m.swf"), kSandboxRemote, 13};
    ContentSecurity app{"app:/m.swf", kSandboxApplication, 13};
    const std::string url = peerUrl("/page");
    struct Case {
        const char* policy;
        const ContentSecurity* from;
        const char* headers;
        bool forData;
        int32_t answer; // 1 granted, 4 refused (after the fetch); -1, -4 at once
    } cases[] = {
        {kGrantMovieHost, &remote, "X-Ok: 1\r\n", false, 1},
        {kGrantMovieHost, &remote, "X-Ok: 1\r\nX-Other: 2\r\n", false, 4},
        {kGrantAll, &remote, "X-Ok: 1\r\n", false, 4}, // data only: no headers
        {headersOnly, &remote, "X-Ok: 1\r\nX-Two: 2\r\n", false, 1},
        {headersOnly, &remote, "X-Ok: 1\r\n", true, 4}, // a multipart body needs the data grant too
        {kGrantMovieHost, &remote, "X-Ok: 1\r\n", true, 1},
        {kGrantNone, &remote, "Content-Type: text/plain\r\n", false, -1}, // no custom header
        {kGrantNone, &sameHost, "X-Other: 1\r\n", false, -1},
        {kGrantNone, &app, "X-Other: 1\r\n", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from->url) + " " + c.headers + (c.forData ? " with data" : ""));
        serve("/crossdomain.xml", c.policy);
        ScriptNetService service; // a fresh policy cache
        int32_t id = service.policyCheck(url, *c.from, c.headers, c.forData);
        int32_t got = id <= 0 ? id : 0;
        for (int i = 0; i < 3000 && id > 0 && got == 0; i++) {
            got = service.policyAnswer(id);
            if (got == 0)
                service.policyFiles(c.from->player).waitAndService(5);
        }
        EXPECT_EQ(got, c.answer);
    }
}

// Two players in one process: what one fetched grants the other nothing,
// and a player's files go with it.
TEST(ScriptNetServiceTest, PolicyFilesAreEachPlayersOwn) {
    ASSERT_GT(httpPeer().port(), 0);
    ScriptNetService service;
    int first = 0, second = 0; // stand-ins for the two players
    ContentSecurity a{"http://movie.example.com/m.swf", kSandboxRemote, 13, &first};
    ContentSecurity b{"http://movie.example.com/m.swf", kSandboxRemote, 13, &second};
    const std::string url = peerUrl("/bytes/2");

    serve("/crossdomain.xml", kGrantAll);
    EXPECT_EQ(runLoad(service, a, url).last, "complete");
    serve("/crossdomain.xml", kGrantNone);
    EXPECT_EQ(runLoad(service, a, url).last, "complete"); // its own file, fetched before
    EXPECT_EQ(runLoad(service, b, url).last, "securityError");
    // An answer asked for by script comes from the asker's files too.
    auto answer = [&](const ContentSecurity& who) {
        int32_t id = service.policyCheck(url, who);
        for (int i = 0; i < 3000 && id > 0; i++) {
            if (int32_t got = service.policyAnswer(id))
                return got;
            usleep(5000);
        }
        return -id;
    };
    EXPECT_EQ(answer(a), 1);
    EXPECT_EQ(answer(b), 4);
    service.playerGone(&first);
    EXPECT_EQ(runLoad(service, a, url).last, "securityError"); // fetched anew

    // Sockets: the first player's policy server goes away after it fetched.
    EchoPeer echo;
    ASSERT_GT(echo.port(), 0);
    const std::string path = "/tmp/qelplayerpolicy" + std::to_string(getpid());
    auto policy = socketPolicyPeer(path, "<cross-domain-policy><allow-access-from domain='*' to-ports='" +
                                             std::to_string(echo.port()) + "'/></cross-domain-policy>");
    ASSERT_GT(policy->port(), 0);
    service.masterSocketPolicyPort = policy->port();
    EXPECT_EQ(runSocket(service, b, echo.port()), "echo");
    policy.reset();
    std::remove(path.c_str());
    EXPECT_EQ(runSocket(service, a, echo.port()), "securityError");
    EXPECT_EQ(runSocket(service, b, echo.port()), "echo"); // still granted by what it fetched
}

} // namespace
