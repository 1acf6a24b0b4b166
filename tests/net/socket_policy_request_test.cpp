// Socket policy files fetched from socat peers on an unprivileged port: a
// policy grants only ports from 1024 up, replies that are no policy or too
// big are refused, a silent server times out, a refused port fails.
#include "net/SocketPolicyRequest.h"
#include "nginx_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace coreplayer;
using namespace qelnettest;

namespace {

void run(SocketPolicyRequest& r) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!r.service() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(SocketPolicyRequestTest, RepliesAreCheckedAndParsed) {
    const std::string policy =
        "<?xml version='1.0'?><cross-domain-policy><allow-access-from domain='*' to-ports='80-6000'/>"
        "</cross-domain-policy>";
    struct Case {
        std::string reply;
        bool zeroEnd;
        bool ok;
        int loadError;
    } cases[] = {
        {policy, true, true, SocketPolicyRequest::kNone},
        {policy, false, true, SocketPolicyRequest::kNone}, // ended by the close
        {"HTTP/1.1 400 Bad Request\r\n\r\n", false, false, SocketPolicyRequest::kNotPolicy},
        {"<cross-domain-policy>" + std::string(30000, ' ') + "</cross-domain-policy>", true, false,
         SocketPolicyRequest::kTooBig},
        {"", false, false, SocketPolicyRequest::kNone},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.substr(0, 40));
        std::string path = "/tmp/qelpolicy" + std::to_string(getpid()) + "-" + std::to_string(round++);
        {
            std::ofstream f(path, std::ios::binary);
            f << c.reply;
            if (c.zeroEnd)
                f.put('\0');
        }
        // The peer reads the 23-byte request before it answers: a peer that
        // closes with the request unread resets the connection, and the
        // reset can discard its reply before the client reads it.
        EchoPeer peer("SYSTEM:head -c 23 >/dev/null; cat " + path);
        ASSERT_GT(peer.port(), 0);
        SocketPolicyRequest r("127.0.0.1", peer.port());
        run(r);
        EXPECT_TRUE(r.done());
        EXPECT_EQ(r.ok(), c.ok);
        EXPECT_EQ(r.loadError(), c.loadError);
        if (c.ok) {
            PolicyLog log;
            PolicyDomain domain;
            PolicyFile file(log, domain);
            file.url = "xmlsocket://127.0.0.1:" + std::to_string(peer.port());
            file.loopbackServer = true;
            ASSERT_TRUE(r.parseInto(file));
            EXPECT_TRUE(file.allows(PolicyFile::kAccess, "a.com", true, {}, 5000));
            EXPECT_FALSE(file.allows(PolicyFile::kAccess, "a.com", true, {}, 80)); // served from a high port
        }
        std::remove(path.c_str());
    }
}

TEST(SocketPolicyRequestTest, SilentAndRefusedServersEnd) {
    EchoPeer silent("SYSTEM:sleep 6");
    ASSERT_GT(silent.port(), 0);
    auto t0 = std::chrono::steady_clock::now();
    SocketPolicyRequest quiet("127.0.0.1", silent.port());
    run(quiet);
    EXPECT_TRUE(quiet.timedOut());
    EXPECT_FALSE(quiet.ok());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2900));

    SocketPolicyRequest refused("127.0.0.1", freeLoopbackPort());
    run(refused);
    EXPECT_TRUE(refused.done());
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(refused.timedOut());
}

} // namespace
