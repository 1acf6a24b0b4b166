// The legacy NetConnection on a player running a legacy movie, against the
// Python application peer on loopback: connect, calls with responders and
// their bytes, server calls of the object's methods, statuses, close, and
// the connections that fail or are refused.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "avm1/ScriptRuntime.h"
#include "net/URLStream.h"
#include "net/rtmp/LegacyNetConnection.h"
#include "net/rtmp/ScriptRtmpService.h"
#include "tests/avm1/LegacyClipsFixture.h"
#include "tests/support/ProxyDiscoveryResponder.h"

namespace {

using namespace avm1;

class LegacyNetConnectionTest : public avm1test::LegacyClipsFixture {
protected:
    void SetUp() override {
        coreplayer::installScriptRtmpService();
        coreplayer::installLegacyNetConnections();
        LegacyClipsFixture::SetUp();
        heard = std::make_shared<std::vector<std::string>>();
    }
    void TearDown() override {
        keep.clear(); // the roots go before their runtime
        if (peer > 0) {
            kill(peer, SIGTERM);
            waitpid(peer, nullptr, 0);
        }
        LegacyClipsFixture::TearDown();
    }
    // Starts the application peer; its port.
    int startPeer() {
        const std::string portFile = dir + "/peer-port.txt";
        peer = fork();
        if (peer == 0) {
            const std::string script = std::string(QEL_RTMP_PEERS) + "/rtmp_app_peer.py";
            execlp("python3", "python3", script.c_str(), portFile.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 1000; ++i) {
            std::ifstream in(portFile);
            int port = 0;
            if (in >> port && port > 0) return port;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the peer did not start";
        return 0;
    }
    // A host function that keeps a line of what it was called with.
    ScriptAtom recorder(const std::string& label, ScriptAtom answer = ScriptAtom::undefined()) {
        auto lines = heard;
        return rt().objectValue(rt().newHostFunction(
            [lines, label, answer](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                std::string line = label;
                for (ScriptAtom v : a) {
                    ScriptObject* o = v.object();
                    if (o && !r.getMember(o, "code").isUndefined())
                        line += " " + r.toUtf8(r.getMember(o, "code")) + " " + r.toUtf8(r.getMember(o, "level"));
                    else
                        line += " " + (v.isUndefined() ? std::string("undefined") : r.toUtf8(v));
                }
                lines->push_back(line);
                return answer;
            }));
    }
    ScriptAtom newConnection() {
        ScriptAtom nc = rt().construct(rt().getMember(rt().global, "NetConnection"), {});
        EXPECT_TRUE(nc.isObject());
        rt().setMember(nc.object(), "onStatus", recorder("status"));
        return nc;
    }
    ScriptAtom responder(const char* name) {
        ScriptObject* r = rt().newObject();
        rt().setMember(r, "onResult", recorder(std::string(name) + " result"));
        rt().setMember(r, "onStatus", recorder(std::string(name) + " status"));
        keep.push_back(std::make_unique<ScriptRoot>(rt(), rt().objectValue(r)));
        return rt().objectValue(r);
    }
    // Plays frames (the network runs in real time) until `lines` lines were
    // heard or 20 s passed.
    void waitFor(size_t lines) {
        for (int i = 0; i < 2000 && heard->size() < lines; ++i) {
            runUntil(*player, clock.nowMs() + 10, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::string all() {
        std::string out;
        for (const std::string& line : *heard) out += line + "\n";
        return out;
    }

    pid_t peer = 0;
    std::shared_ptr<std::vector<std::string>> heard;
    std::vector<std::unique_ptr<ScriptRoot>> keep;
};

TEST_F(LegacyNetConnectionTest, CallsAnswersServerCallsAndCloseAgainstThePeer) {
    const int port = startPeer();
    ASSERT_GT(port, 0);
    ScriptAtom nc = newConnection();
    ScriptRoot hold(rt(), nc);
    // Server calls reach the object's methods.
    rt().setMember(nc.object(), "greet", recorder("greet", str("hi")));
    rt().setMember(nc.object(), "report", recorder("report"));
    const std::string uri = "rtmp://127.0.0.1:" + std::to_string(port) + "/app";
    EXPECT_TRUE(call(nc, "connect", {str(uri.c_str())}).sameWord(ScriptAtom::boolean(true)));
    EXPECT_EQ(text(get(nc, "uri")), uri);
    waitFor(1);
    ASSERT_EQ(all(), "status NetConnection.Connect.Success status\n");
    EXPECT_TRUE(get(nc, "isConnected").sameWord(ScriptAtom::boolean(true)));

    EXPECT_TRUE(call(nc, "call", {str("add"), responder("add"), num(1), num(2)}).sameWord(ScriptAtom::boolean(true)));
    waitFor(2);
    // The request's bytes are those of the script class's call.
    call(nc, "call", {str("lastRequest"), responder("last")});
    waitFor(3);
    call(nc, "call", {str("fail"), responder("fail")});
    waitFor(4);
    call(nc, "call", {str("status"), ScriptAtom::null()});
    waitFor(5);
    call(nc, "call", {str("callMe"), ScriptAtom::null()});
    waitFor(8);
    call(nc, "close");
    waitFor(9);
    EXPECT_EQ(all(),
              "status NetConnection.Connect.Success status\n"
              "add result 3\n"
              "last result 20 02 00 03 61 64 64 00 40 00 00 00 00 00 00 00 05 00 3F F0 00 00 00 00 00 00 00 40 00 "
              "00 00 00 00 00 00\n"
              "fail status Peer.Call.Failed error\n"
              "status Peer.Notice status\n"
              "greet hello 42\n"
              "report _result 9 hi\n"
              "report _error 10 NetConnection.Call.Failed error\n"
              "status NetConnection.Connect.Closed status\n");
    EXPECT_TRUE(get(nc, "isConnected").sameWord(ScriptAtom::boolean(false)));
    // A closed connection makes no call.
    EXPECT_TRUE(call(nc, "call", {str("add"), responder("late"), num(1), num(2)}).sameWord(ScriptAtom::boolean(false)));
}

TEST_F(LegacyNetConnectionTest, LocalFailedAndRefusedConnections) {
    ScriptAtom nc = newConnection();
    ScriptRoot hold(rt(), nc);
    // The local connection is up at once.
    EXPECT_TRUE(call(nc, "connect", {ScriptAtom::null()}).sameWord(ScriptAtom::boolean(true)));
    EXPECT_TRUE(get(nc, "isConnected").sameWord(ScriptAtom::boolean(true)));
    call(nc, "close");
    // No server behind the port: the attempt fails.
    const int port = startPeer();
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);
    peer = 0;
    EXPECT_TRUE(call(nc, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(port) + "/app").c_str())})
                    .sameWord(ScriptAtom::boolean(true)));
    waitFor(3);
    // A server answering in AMF3 is left.
    const int serving = startPeer();
    EXPECT_TRUE(call(nc, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(serving) + "/wrongencoding").c_str())})
                    .sameWord(ScriptAtom::boolean(true)));
    waitFor(4);
    EXPECT_TRUE(get(nc, "isConnected").sameWord(ScriptAtom::boolean(false)));
    // Remoting gateways, unknown schemes and script URIs are refused at once.
    for (const char* refused : {"http://127.0.0.1/gateway", "ftp://127.0.0.1/x", "asfunction:f", "rtmp://h:99999999/a"})
        EXPECT_TRUE(call(nc, "connect", {str(refused)}).sameWord(ScriptAtom::boolean(false))) << refused;
    EXPECT_EQ(all(),
              "status NetConnection.Connect.Success status\n"
              "status NetConnection.Connect.Closed status\n"
              "status NetConnection.Connect.Failed error\n"
              "status NetConnection.Connect.Failed error\n");
}

TEST_F(LegacyNetConnectionTest, ADiscoveredRouteIsTakenFirstAndShownInTpadInfo) {
    const int port = startPeer();
    ASSERT_GT(port, 0);
    qeltest::Responder responder(
        {qeltest::ack("tag=tpadresp;proxyinfo=127.0.0.1:" + std::to_string(port) + ";affinity=1;site=lab")});
    coreplayer::NetOptions::shared().proxyDiscoveryIpv4 = "127.0.0.1";
    coreplayer::NetOptions::shared().proxyDiscoveryIpv6 = "::1";
    ScriptAtom nc = newConnection();
    ScriptRoot hold(rt(), nc);
    rt().setMember(nc.object(), "tpadZone", num(3));
    rt().setMember(nc.object(), "tpadPort", num(responder.port()));
    rt().setMember(nc.object(), "tpadOnly", ScriptAtom::boolean(true));
    // A host nobody can reach: only the discovered route gets there.
    EXPECT_TRUE(call(nc, "connect", {str("rtmp://media.invalid/app")}).sameWord(ScriptAtom::boolean(true)));
    waitFor(1);
    EXPECT_EQ(all(), "status NetConnection.Connect.Success status\n");
    EXPECT_NE(responder.request.find(";zone=3;uri=rtmp://media.invalid/app"), std::string::npos) << responder.request;
    ScriptAtom tpad = get(nc, "tpadInfo");
    ASSERT_TRUE(tpad.isObject());
    EXPECT_EQ(text(get(tpad, "ip")), "127.0.0.1");
    EXPECT_EQ(rt().toNumber(get(tpad, "port")), port);
    EXPECT_EQ(text(get(tpad, "site")), "lab");
    call(nc, "close");
    // No answer and only the discovered route: the connection fails; a new
    // connect drops the old tpadInfo.
    qeltest::Responder silent({});
    rt().setMember(nc.object(), "tpadPort", num(silent.port()));
    EXPECT_TRUE(call(nc, "connect", {str("rtmp://media.invalid/app")}).sameWord(ScriptAtom::boolean(true)));
    EXPECT_TRUE(get(nc, "tpadInfo").isUndefined());
    waitFor(3);
    EXPECT_EQ(all(),
              "status NetConnection.Connect.Success status\n"
              "status NetConnection.Connect.Closed status\n"
              "status NetConnection.Connect.Failed error\n");
    coreplayer::NetOptions::shared().proxyDiscoveryIpv4.clear();
    coreplayer::NetOptions::shared().proxyDiscoveryIpv6.clear();
}

} // namespace
