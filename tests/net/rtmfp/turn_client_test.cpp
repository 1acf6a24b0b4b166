// The TURN client against a hand-written server on a hand-driven clock:
// the Allocate request's bytes, retries and the give-up, the refresh at 7/8
// of the lifetime, Send and Data indications, and the messages it must drop;
// then against a real TURN server (coturn) on loopback.
#include "net/rtmfp/TurnClient.h"
#include "rtmfp_test_support.h"
#include "net/rtmfp/crypto/CryptoAdapter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace coreplayer::rtmfp;

namespace {

Ref<EndpointAddress> address(const char* ip, uint16_t port) {
    auto a = Ref<EndpointAddress>::adopt(new EndpointAddress());
    testsupport::setV4(*a, ip, port);
    return a;
}

uint16_t u16(const Bytes& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

struct Fixture : InstanceHost, InstanceListener, TurnDelegate {
    uint32_t clock = 1000;
    Ref<CryptoAdapter> crypto = Ref<CryptoAdapter>::adopt(new CryptoAdapter(CryptoAdapter::kClient));
    std::unique_ptr<RtmfpInstance> instance;
    Ref<TurnClient> client;
    Ref<EndpointAddress> server = address("127.0.0.1", 3478);
    std::vector<Bytes> sent;
    std::vector<std::pair<Bytes, std::string>> datagrams; // bytes, source text
    int allocations = 0, failures = 0;

    Fixture() {
        instance = std::make_unique<RtmfpInstance>(*this, *this, *crypto);
        client = Ref<TurnClient>::adopt(new TurnClient(*instance, *this, this));
    }
    ~Fixture() override {
        client->close();
        client = Ref<TurnClient>();
        instance.reset();
    }
    uint32_t now() override { return clock; }
    void sendDatagram(const uint8_t*, size_t, const EndpointAddress&, int32_t) override {}
    void onAllocated(TurnClient&, void* c) override {
        EXPECT_EQ(c, this);
        ++allocations;
    }
    void onFailed(TurnClient&, void*) override { ++failures; }
    void onDatagram(TurnClient&, void*, const uint8_t* b, size_t n, const EndpointAddress& from, int32_t) override {
        datagrams.emplace_back(Bytes(b, b + n), from.toText());
    }
    void sendToServer(TurnClient&, void*, const uint8_t* b, size_t n, const EndpointAddress& to) override {
        EXPECT_TRUE(to.equals(server.get()));
        sent.emplace_back(b, b + n);
    }
    // Moves the clock to `ms` after the start, running the timers on the way.
    void runTo(uint32_t ms) {
        instance->runTimers();
        while (clock < 1000 + ms) {
            int32_t step = instance->timeUntilNextTimer();
            clock = std::min<uint32_t>(1000 + ms, clock + uint32_t(std::max(step, 1)));
            instance->runTimers();
        }
    }
    // A server message answering `request` (its transaction ID) with attributes.
    static Bytes answer(uint16_t type, const Bytes& request, const std::vector<std::pair<uint16_t, Bytes>>& attributes) {
        Bytes m = {uint8_t(type >> 8), uint8_t(type), 0, 0};
        m.insert(m.end(), request.begin() + 4, request.begin() + 20);
        for (const auto& [t, v] : attributes) {
            m.insert(m.end(), {uint8_t(t >> 8), uint8_t(t), uint8_t(v.size() >> 8), uint8_t(v.size())});
            m.insert(m.end(), v.begin(), v.end());
            while (m.size() % 4)
                m.push_back(0);
        }
        m[2] = uint8_t((m.size() - 20) >> 8);
        m[3] = uint8_t(m.size() - 20);
        return m;
    }
    void feed(const Bytes& m, const EndpointAddress* from = nullptr) {
        client->receive(m.data(), m.size(), from ? *from : *server, 3);
    }
};

// 192.0.2.7:40000 under the magic cookie.
const Bytes kXorRelayed = {0, 1, 0x9c ^ 0x21, 0x40 ^ 0x12, 192 ^ 0x21, 0 ^ 0x12, 2 ^ 0xA4, 7 ^ 0x42};
Bytes lifetime(uint32_t s) { return {uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s)}; }

} // namespace

TEST(TurnClient, AllocateRequestsRetryAndGiveUp) {
    Fixture f;
    EXPECT_FALSE(f.client->start(*f.server, 10)) << "only the families 2 and 30";
    EXPECT_FALSE(f.client->setSoftware(std::string(1025, 'x')));
    ASSERT_TRUE(f.client->setSoftware("QEL test"));
    ASSERT_TRUE(f.client->start(*f.server, TurnClient::kFamilyIPv4));
    f.runTo(0);
    ASSERT_EQ(f.sent.size(), 1u);
    const Bytes a = f.sent[0];
    // Header: type, length, cookie, the counter's high word twice.
    ASSERT_EQ(a.size(), 20u + 8 + 12);
    EXPECT_EQ(u16(a, 0), 0x0003);
    EXPECT_EQ(u16(a, 2), a.size() - 20);
    EXPECT_EQ(Bytes(a.begin() + 4, a.begin() + 8), (Bytes{0x21, 0x12, 0xA4, 0x42}));
    EXPECT_EQ(Bytes(a.begin() + 8, a.begin() + 12), Bytes(a.begin() + 12, a.begin() + 16));
    EXPECT_EQ(Bytes(a.begin() + 20, a.begin() + 28), (Bytes{0x00, 0x19, 0, 4, 17, 0, 0, 0}));
    EXPECT_EQ(Bytes(a.begin() + 28, a.begin() + 40), (Bytes{0x80, 0x22, 0, 8, 'Q', 'E', 'L', ' ', 't', 'e', 's', 't'}));
    // Unanswered: again every 5 s, each with a fresh transaction; given up at 39 s.
    f.runTo(38999);
    ASSERT_EQ(f.sent.size(), 8u);
    EXPECT_NE(Bytes(f.sent[1].begin() + 8, f.sent[1].end()), Bytes(a.begin() + 8, a.end()));
    EXPECT_EQ(f.failures, 0);
    f.runTo(39000);
    EXPECT_EQ(f.failures, 1);
    f.runTo(60000);
    EXPECT_EQ(f.sent.size(), 8u) << "idle after giving up";
    EXPECT_FALSE(f.client->allocated());
}

TEST(TurnClient, AllocatedRefreshesAtSevenEighthsOfTheLifetime) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, Bytes>> extra;
        uint32_t refreshAfterMs;
    };
    const Case cases[] = {
        {"lifetime 600", {{0x000D, lifetime(600)}}, 526000},
        {"lifetime 7200 counts as 3600", {{0x000D, lifetime(7200)}}, 1000 + 3150 * 1000},
        {"no lifetime", {}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        ASSERT_TRUE(f.client->start(*f.server, TurnClient::kFamilyIPv4));
        f.runTo(0);
        ASSERT_EQ(f.sent.size(), 1u);
        auto attributes = c.extra;
        attributes.push_back({0x0016, kXorRelayed});
        Bytes success = Fixture::answer(0x0103, f.sent[0], attributes);
        f.feed(success);
        EXPECT_EQ(f.allocations, 1);
        EXPECT_TRUE(f.client->allocated());
        EndpointAddress relayed;
        ASSERT_TRUE(f.client->relayedAddress(relayed));
        EXPECT_EQ(relayed.toText(), "192.0.2.7:40000");
        f.feed(success);
        EXPECT_EQ(f.allocations, 1) << "a second success is no second allocation";
        f.runTo(c.refreshAfterMs - 1);
        EXPECT_EQ(f.sent.size(), 1u);
        f.runTo(c.refreshAfterMs);
        ASSERT_EQ(f.sent.size(), 2u);
        EXPECT_EQ(u16(f.sent[1], 0), 0x0004);
        EXPECT_EQ(f.sent[1].size(), 20u) << "a refresh has no attributes";
        // Unanswered refreshes repeat every 5 s until the give-up.
        f.runTo(c.refreshAfterMs + 5000);
        EXPECT_EQ(f.sent.size(), 3u);
        Bytes refreshed = Fixture::answer(0x0104, f.sent[2], {{0x000D, lifetime(80)}});
        f.feed(refreshed);
        f.runTo(c.refreshAfterMs + 5000 + 1000 + 70000 - 1);
        EXPECT_EQ(f.sent.size(), 3u);
        f.runTo(c.refreshAfterMs + 5000 + 1000 + 70000);
        EXPECT_EQ(f.sent.size(), 4u);
        EXPECT_EQ(f.failures, 0);
        // Closing releases the allocation: a refresh with lifetime 0.
        f.client->close();
        ASSERT_EQ(f.sent.size(), 5u);
        EXPECT_EQ(u16(f.sent[4], 0), 0x0004);
        EXPECT_EQ(Bytes(f.sent[4].begin() + 20, f.sent[4].end()), (Bytes{0x00, 0x0D, 0, 4, 0, 0, 0, 0}));
        EXPECT_FALSE(f.client->start(*f.server, TurnClient::kFamilyIPv4)) << "closed for good";
    }
}

TEST(TurnClient, IgnoredResponses) {
    auto other = address("127.0.0.1", 3479);
    struct Case {
        const char* what;
        Bytes (*make)(const Bytes& request);
        bool fromOther;
    };
    const Case cases[] = {
        {"another transaction", [](const Bytes& r) {
             Bytes m = Fixture::answer(0x0103, r, {{0x0016, kXorRelayed}});
             m[19] ^= 1;
             return m;
         }, false},
        {"another source", [](const Bytes& r) { return Fixture::answer(0x0103, r, {{0x0016, kXorRelayed}}); }, true},
        {"an error code", [](const Bytes& r) {
             return Fixture::answer(0x0103, r, {{0x0016, kXorRelayed}, {0x0009, {0, 0, 4, 37}}});
         }, false},
        {"an attribute past the message", [](const Bytes& r) {
             Bytes m = Fixture::answer(0x0103, r, {{0x0016, kXorRelayed}});
             m[23] = 40;
             return m;
         }, false},
        {"a relayed address of family 3", [](const Bytes& r) {
             Bytes bad = kXorRelayed;
             bad[1] = 3;
             return Fixture::answer(0x0103, r, {{0x0016, bad}});
         }, false},
        {"a short lifetime", [](const Bytes& r) {
             return Fixture::answer(0x0103, r, {{0x0016, kXorRelayed}, {0x000D, {0, 1}}});
         }, false},
        {"a length field past the datagram", [](const Bytes& r) {
             Bytes m = Fixture::answer(0x0103, r, {{0x0016, kXorRelayed}});
             m.resize(m.size() - 4);
             return m;
         }, false},
        {"an error response type", [](const Bytes& r) { return Fixture::answer(0x0113, r, {}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        ASSERT_TRUE(f.client->start(*f.server, TurnClient::kFamilyIPv4));
        f.runTo(0);
        f.feed(c.make(f.sent[0]), c.fromOther ? other.get() : nullptr);
        EXPECT_FALSE(f.client->allocated());
        EXPECT_EQ(f.allocations, 0);
        EXPECT_TRUE(f.datagrams.empty());
    }
}

TEST(TurnClient, SendAndDataIndications) {
    Fixture f;
    auto peer = address("198.51.100.9", 1935);
    const uint8_t three[3] = {1, 2, 3};
    EXPECT_FALSE(f.client->send(three, 3, *peer)) << "not allocated yet";
    ASSERT_TRUE(f.client->start(*f.server, TurnClient::kFamilyIPv4));
    f.runTo(0);
    f.feed(Fixture::answer(0x0103, f.sent[0], {{0x0016, kXorRelayed}, {0x000D, lifetime(600)}}));
    ASSERT_TRUE(f.client->allocated());

    ASSERT_TRUE(f.client->send(three, 3, *peer));
    const Bytes s = f.sent.back();
    EXPECT_EQ(u16(s, 0), 0x0016);
    ASSERT_EQ(s.size(), 20u + 12 + 8);
    const Bytes peerValue = {0, 1, 0x07 ^ 0x21, 0x8f ^ 0x12, 198 ^ 0x21, 51 ^ 0x12, 100 ^ 0xA4, 9 ^ 0x42};
    EXPECT_EQ(Bytes(s.begin() + 20, s.begin() + 24), (Bytes{0x00, 0x12, 0, 8}));
    EXPECT_EQ(Bytes(s.begin() + 24, s.begin() + 32), peerValue);
    EXPECT_EQ(Bytes(s.begin() + 32, s.end()), (Bytes{0x00, 0x13, 0, 3, 1, 2, 3, 0})) << "three bytes and one of padding";
    EXPECT_FALSE(f.client->send(nullptr, 65533, *peer));

    // A Data indication from the relay becomes the peer's datagram.
    Bytes data = Fixture::answer(0x0017, s, {{0x0012, peerValue}, {0x0013, {9, 8, 7, 6, 5}}});
    f.feed(data);
    ASSERT_EQ(f.datagrams.size(), 1u);
    EXPECT_EQ(f.datagrams[0].first, (Bytes{9, 8, 7, 6, 5}));
    EXPECT_EQ(f.datagrams[0].second, "198.51.100.9:1935");
    // Not STUN (19 bytes; a first byte of 64 or more): passed on as it came,
    // from wherever it came.
    auto elsewhere = address("203.0.113.1", 5000);
    Bytes plain(19, 0x11);
    f.feed(plain, elsewhere.get());
    Bytes high = {0x40, 0x17, 0, 0, 0x21, 0x12, 0xA4, 0x42};
    high.resize(20);
    f.feed(high);
    ASSERT_EQ(f.datagrams.size(), 3u);
    EXPECT_EQ(f.datagrams[1].first, plain);
    EXPECT_EQ(f.datagrams[1].second, "203.0.113.1:5000");
    EXPECT_EQ(f.datagrams[2].first, high);
}

namespace {
// A UDP port on loopback outside the kernel's ephemeral range: the other
// tests' sockets take their local ports from that range, so a port picked
// from it may be taken again before the server binds it.
uint16_t freeUdpPort() {
    static std::mt19937 pick(std::random_device{}());
    for (int attempt = 0; attempt < 64; ++attempt) {
        uint16_t port = uint16_t(20000 + pick() % 12000);
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (free)
            return port;
    }
    return 0;
}

// coturn on loopback with a configuration of its own: anonymous, UDP only,
// no CLI, allocations of at most 32 s so that a refresh comes soon (the
// refresh 1 + 28 s later leaves the server 3 s before it would expire).
// Relayed ports come from above the ephemeral range for the same reason as
// the listening port.
struct Coturn {
    pid_t pid = -1;
    uint16_t port = 0;
    std::filesystem::path dir;
    Coturn() {
        char pattern[] = "/tmp/qel-turn-XXXXXX";
        dir = mkdtemp(pattern);
        start();
    }
    void start() {
        port = freeUdpPort();
        std::string p = std::to_string(port), log = (dir / "turn.log").string(),
                    pidFile = (dir / "turn.pid").string(), db = (dir / "turndb").string();
        pid = fork();
        if (pid == 0) {
            // Its messages go to its log file (and the ones it prints at start to nowhere).
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execl("/usr/bin/turnserver", "turnserver", "-n", "--no-auth", "--listening-ip=127.0.0.1",
                  ("--listening-port=" + p).c_str(), "--relay-ip=127.0.0.1", "--min-port=61000",
                  "--max-port=65535", "--no-cli", "--no-tcp", "--no-tls", "--no-dtls", "--max-allocate-lifetime=32",
                  ("--log-file=" + log).c_str(), "--simple-log", ("--pidfile=" + pidFile).c_str(),
                  ("--userdb=" + db).c_str(), "--no-stdout-log", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Starts the server again on another port if it has exited.
    bool restartIfGone() {
        if (pid <= 0 || waitpid(pid, nullptr, WNOHANG) != pid)
            return false;
        pid = -1;
        start();
        return true;
    }
    // The end of its log, for a failure's message.
    std::string logTail() const {
        std::ifstream in(dir / "turn.log");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
    }
    ~Coturn() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// The client on a real UDP socket and the real clock.
struct Live : InstanceHost, InstanceListener, TurnDelegate {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    Ref<CryptoAdapter> crypto = Ref<CryptoAdapter>::adopt(new CryptoAdapter(CryptoAdapter::kClient));
    std::unique_ptr<RtmfpInstance> instance;
    Ref<TurnClient> client;
    int allocations = 0, allocateAnswers = 0, refreshAnswers = 0, releaseAnswers = 0;
    Live() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        instance = std::make_unique<RtmfpInstance>(*this, *this, *crypto);
        client = Ref<TurnClient>::adopt(new TurnClient(*instance, *this, nullptr));
    }
    ~Live() override {
        client->close();
        client = Ref<TurnClient>();
        instance.reset();
        close(fd);
    }
    uint32_t now() override {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                            .count()) + 1000;
    }
    void sendDatagram(const uint8_t*, size_t, const EndpointAddress&, int32_t) override {}
    void onAllocated(TurnClient&, void*) override { ++allocations; }
    void sendToServer(TurnClient&, void*, const uint8_t* b, size_t n, const EndpointAddress& to) override {
        sendto(fd, b, n, 0, static_cast<const sockaddr*>(to.sockaddrData()), to.sockaddrLength());
    }
    // Runs timers and reads answers until `done` or `seconds` pass.
    bool runUntil(const std::function<bool()>& done, int seconds) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, std::min(instance->timeUntilNextTimer(), 50)) > 0) {
                uint8_t b[2048];
                sockaddr_storage from{};
                socklen_t fl = sizeof from;
                ssize_t n = recvfrom(fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &fl);
                if (n >= 20) {
                    uint16_t type = uint16_t(b[0] << 8 | b[1]);
                    allocateAnswers += type == 0x0103;
                    if (type == 0x0104)
                        ++(client->closed() ? releaseAnswers : refreshAnswers);
                }
                EndpointAddress source;
                if (n > 0 && source.setFromSockaddr(&from))
                    client->receive(b, size_t(n), source, 3);
            }
            instance->runTimers();
        }
        return true;
    }
};
} // namespace

TEST(TurnClient, AllocatesRefreshesAndReleasesOnCoturn) {
    if (access("/usr/bin/turnserver", X_OK) != 0)
        GTEST_SKIP() << "coturn is not installed";
    Coturn server;
    Live live;
    auto at = address("127.0.0.1", server.port);
    ASSERT_TRUE(live.client->setSoftware("QEL test"));
    // coturn may still be starting: the client asks again every 5 s.
    ASSERT_TRUE(live.client->start(*at, TurnClient::kFamilyIPv4));
    // A server that exited at start (its port taken after all) is started
    // again on another port, and the client asks that one.
    bool restarted = false;
    for (int round = 0; round < 3; ++round) {
        restarted = false;
        live.runUntil([&] { return live.client->allocated() || (restarted = server.restartIfGone()); }, 38);
        if (!restarted)
            break;
        live.client->close();
        live.client = Ref<TurnClient>::adopt(new TurnClient(*live.instance, live, nullptr));
        ASSERT_TRUE(live.client->setSoftware("QEL test"));
        at = address("127.0.0.1", server.port);
        ASSERT_TRUE(live.client->start(*at, TurnClient::kFamilyIPv4));
    }
    bool allocated = live.client->allocated();
    ASSERT_TRUE(allocated) << "no allocation; the server's log ends:\n" << server.logTail();
    EXPECT_EQ(live.allocations, 1);
    EndpointAddress relayed;
    ASSERT_TRUE(live.client->relayedAddress(relayed));
    EXPECT_EQ(relayed.toText(true), "127.0.0.1");
    EXPECT_GE(relayed.port(), 49152);
    // A 32-s allocation is refreshed 1 + 28 s later (the server answers a
    // refresh with its default lifetime, which is the next one's).
    ASSERT_TRUE(live.runUntil([&] { return live.refreshAnswers >= 1; }, 45)) << "no refresh answered";
    EXPECT_TRUE(live.client->allocated());
    EXPECT_EQ(live.allocations, 1);
    // Closing releases it: the server answers the zero-lifetime refresh.
    live.client->close();
    EXPECT_TRUE(live.runUntil([&] { return live.releaseAnswers == 1; }, 10)) << "the release went unanswered";
}
