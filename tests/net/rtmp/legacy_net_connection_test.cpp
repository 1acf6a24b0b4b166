// The legacy NetConnection on a player running a legacy movie, against the
// Python application peer on loopback: connect, calls with responders and
// their bytes, server calls of the object's methods, statuses, close, and
// the connections that fail or are refused; and remoting over HTTP to the
// Python remoting gateway.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "avm1/ScriptRuntime.h"
#include "api/media/RtmpService.h"
#include "avm1/PlayerScriptSide.h"
#include "net/PlayerURLStream.h"
#include "net/ScriptNetService.h"
#include "net/URLStream.h"
#include "net/rtmp/LegacyNetConnection.h"
#include "net/rtmp/LegacySharedObject.h"
#include "net/rtmp/ScriptRtmpService.h"
#include "tests/avm1/LegacyClipsFixture.h"
#include "tests/net/rtmp/app_peer.h"
#include "tests/net/net_peers.h"
#include "tests/support/ProxyDiscoveryResponder.h"
#include "player/movie/ScriptPlayer.h"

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
        return rtmptest::startAppPeer(dir + "/peer-port.txt", peer);
    }
    // A host function that keeps a line of what it was called with.
    ScriptAtom recorder(const std::string& label, ScriptAtom answer = ScriptAtom::undefined()) {
        auto lines = heard;
        auto descriptions = showDescriptions;
        return rt().objectValue(rt().newHostFunction(
            [lines, descriptions, label, answer](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                std::string line = label;
                for (ScriptAtom v : a) {
                    ScriptObject* o = v.object();
                    if (o && !r.getMember(o, "code").isUndefined()) {
                        line += " " + r.toUtf8(r.getMember(o, "code")) + " " + r.toUtf8(r.getMember(o, "level"));
                        const ScriptAtom d = r.getMember(o, "description");
                        if (*descriptions && d.isText() && !r.toUtf8(d).empty()) line += " (" + r.toUtf8(d) + ")";
                    } else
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
    // Statuses are shown with their description too.
    std::shared_ptr<bool> showDescriptions = std::make_shared<bool>(false);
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

// The connect command names the movie that owns the connection in
// "swfUrl", except for a movie read from a file (the peer's "connectInfo"
// answers the command's members).
class LegacyConnectCommandTest : public LegacyNetConnectionTest,
                                 public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
protected:
    std::string rootContentUrl() const override { return GetParam().first; }
};

TEST_P(LegacyConnectCommandTest, SwfUrlIsTheMoviesUrlExceptForAFile) {
    const int port = startPeer();
    ASSERT_GT(port, 0);
    ScriptAtom nc = newConnection();
    ScriptRoot hold(rt(), nc);
    const std::string uri = "rtmp://127.0.0.1:" + std::to_string(port) + "/app";
    ASSERT_TRUE(call(nc, "connect", {str(uri.c_str())}).sameWord(ScriptAtom::boolean(true)));
    waitFor(1);
    ASSERT_EQ(all(), "status NetConnection.Connect.Success status\n");
    call(nc, "call", {str("connectInfo"), responder("info")});
    waitFor(2);
    ASSERT_EQ(heard->size(), 2u);
    EXPECT_NE(heard->back().find(std::string("\nswfUrl=") + GetParam().second + "\n"), std::string::npos)
        << heard->back();
    EXPECT_NE(heard->back().find("\ntcUrl='" + uri + "'\n"), std::string::npos) << heard->back();
}

INSTANTIATE_TEST_SUITE_P(
    Movies, LegacyConnectCommandTest,
    ::testing::Values(std::make_pair("http://www.example.com/games/clips.swf", "'http://www.example.com/games/clips.swf'"),
                      std::make_pair("file:///tmp/games/clips.swf", "undefined")),
    [](const ::testing::TestParamInfo<std::pair<const char*, const char*>>& info) {
        return std::string(info.param.first).substr(0, 4) == "http" ? std::string("OverHttp") : std::string("FromAFile");
    });

// A connection made by a movie loaded from another URL (into level 2, over
// HTTP from another host) names that movie in "swfUrl"; one the root's code
// made names the root.
class LegacyChildConnectionTest : public LegacyNetConnectionTest {
protected:
    std::string rootContentUrl() const override { return qelnettest::peerUrl("/games/clips.swf"); }
    void SetUp() override {
        coreplayer::installScriptNetService();
        LegacyNetConnectionTest::SetUp();
        if (HasFatalFailure()) return;
        player->setStreamService(&streams);
    }
    coreplayer::PlayerURLStreamService streams;
};

TEST_F(LegacyChildConnectionTest, SwfUrlIsTheUrlOfTheMovieThatMadeTheConnection) {
    ASSERT_TRUE(qelnettest::configurePeer("/other/child.swf", avm1test::legacyClipMovie(6)));
    std::string child = qelnettest::peerUrl("/other/child.swf");
    child.replace(child.find("127.0.0.1"), 9, "localhost");
    ScriptAtom loader = rt().construct(rt().getMember(rt().global, "MovieClipLoader"), {});
    ScriptRoot holdLoader(rt(), loader);
    ASSERT_TRUE(call(loader, "loadClip", {str(child.c_str()), num(2)}).sameWord(ScriptAtom::boolean(true)));
    for (int i = 0; i < 2000 && !player->findLevel(2); ++i) {
        runUntil(*player, clock.nowMs() + 10, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    coreplayer::ScriptPlayer* level = player->findLevel(2);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->url(), child);

    const int port = startPeer();
    ASSERT_GT(port, 0);
    // Made by the child's code, and by the root's.
    rt().callingTimeline = level->rootObject();
    ScriptAtom mine = newConnection();
    rt().callingTimeline = nullptr;
    ScriptRoot holdMine(rt(), mine);
    ScriptAtom roots = newConnection();
    ScriptRoot holdRoots(rt(), roots);
    const std::string uri = "rtmp://127.0.0.1:" + std::to_string(port) + "/app";
    ASSERT_TRUE(call(mine, "connect", {str(uri.c_str())}).sameWord(ScriptAtom::boolean(true)));
    waitFor(1);
    ASSERT_TRUE(call(roots, "connect", {str(uri.c_str())}).sameWord(ScriptAtom::boolean(true)));
    waitFor(2);
    ASSERT_EQ(all(), "status NetConnection.Connect.Success status\nstatus NetConnection.Connect.Success status\n");
    call(mine, "call", {str("connectInfo"), responder("child")});
    waitFor(3);
    call(roots, "call", {str("connectInfo"), responder("root")});
    waitFor(4);
    ASSERT_EQ(heard->size(), 4u);
    EXPECT_NE((*heard)[2].find("\nswfUrl='" + child + "'\n"), std::string::npos) << (*heard)[2];
    EXPECT_NE((*heard)[3].find("\nswfUrl='" + rootContentUrl() + "'\n"), std::string::npos) << (*heard)[3];
}

// On the real clock the host polls the connections between frames when a
// socket or tunnel has news (the net wake, outside script and rendering):
// calls made one after another, each by the last one's responder, all get
// their answers without a frame being played, over RTMP and over RTMPT. On
// the virtual clock the host does not poll, and an answer waits for the
// next frame.
class LegacyTransportTest : public LegacyNetConnectionTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        LegacyNetConnectionTest::SetUp();
        wakes() = 0;
        coreplayer::setNetWakeHook([](void*) { ++wakes(); }, nullptr);
    }
    void TearDown() override {
        coreplayer::setNetWakeHook(nullptr, nullptr);
        if (front > 0) {
            kill(front, SIGTERM);
            waitpid(front, nullptr, 0);
        }
        LegacyNetConnectionTest::TearDown();
    }
    static std::atomic<int>& wakes() {
        static std::atomic<int> count{0};
        return count;
    }
    // The address of the application peer: straight, or through the RTMPT
    // front of the peers' folder.
    std::string address() {
        const int port = startPeer();
        if (port <= 0 || !GetParam()) return "rtmp://127.0.0.1:" + std::to_string(port) + "/app";
        const std::string ports = dir + "/front-ports.txt";
        front = fork();
        if (front == 0) {
            const std::string script = std::string(QEL_RTMP_PEERS) + "/rtmpt_front.py";
            execlp("python3", "python3", script.c_str(), ports.c_str(), std::to_string(port).c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 1000; ++i) {
            std::ifstream in(ports);
            std::string mode;
            int at = 0;
            while (in >> mode >> at)
                if (mode == "ok") return "rtmpt://127.0.0.1:" + std::to_string(at) + "/app";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the RTMPT front did not start";
        return std::string();
    }
    // Polls as the host does between frames: after each wake (one that
    // came before the wait counts, as the host's loop keeps it), until
    // `lines` lines were heard or 20 s passed. No frame is played.
    void pollBetweenFrames(size_t lines) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (heard->size() < lines && std::chrono::steady_clock::now() < until) {
            if (wakes() != seen) {
                seen = wakes();
                side->pollNetwork(clock.nowMs());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    pid_t front = 0;
    int seen = 0; // the wakes polled for
};

TEST_P(LegacyTransportTest, AnswersComeBetweenFramesWhenTheHostPolls) {
    const std::string uri = address();
    ASSERT_FALSE(uri.empty());
    ScriptAtom nc = newConnection();
    ScriptRoot hold(rt(), nc);
    // Ten calls, the first made when the connection is up, each other by
    // the last one's answer.
    ScriptObject* r = rt().newObject();
    keep.push_back(std::make_unique<ScriptRoot>(rt(), rt().objectValue(r)));
    auto lines = heard;
    rt().setMember(r, "onResult",
                   rt().objectValue(rt().newHostFunction(
                       [this, lines, nc, r](ScriptRuntime& rr, ScriptAtom, std::span<const ScriptAtom> a) {
                           const double sum = a.empty() ? 0 : rr.toNumber(a[0]);
                           lines->push_back("add " + rr.toUtf8(a.empty() ? ScriptAtom::undefined() : a[0]));
                           if (sum < 10) call(nc, "call", {str("add"), rr.objectValue(r), num(sum), num(1)});
                           return ScriptAtom::undefined();
                       })));
    rt().setMember(nc.object(), "onStatus",
                   rt().objectValue(rt().newHostFunction(
                       [this, lines, nc, r](ScriptRuntime& rr, ScriptAtom, std::span<const ScriptAtom> a) {
                           ScriptObject* info = a.empty() ? nullptr : a[0].object();
                           const std::string code = info ? rr.toUtf8(rr.getMember(info, "code")) : std::string();
                           lines->push_back("status " + code);
                           if (code == "NetConnection.Connect.Success")
                               call(nc, "call", {str("add"), rr.objectValue(r), num(0), num(1)});
                           return ScriptAtom::undefined();
                       })));
    ASSERT_TRUE(call(nc, "connect", {str(uri.c_str())}).sameWord(ScriptAtom::boolean(true)));
    pollBetweenFrames(11);
    EXPECT_EQ(all(), "status NetConnection.Connect.Success\nadd 1\nadd 2\nadd 3\nadd 4\nadd 5\nadd 6\n"
                     "add 7\nadd 8\nadd 9\nadd 10\n");

    // Without the host's poll (the virtual clock) an answer waits for a
    // frame: it is in the socket long before.
    heard->clear();
    rt().setMember(r, "onResult", recorder("later"));
    ASSERT_TRUE(call(nc, "call", {str("add"), rt().objectValue(r), num(20), num(1)}).sameWord(ScriptAtom::boolean(true)));
    const int before = wakes();
    // A tunnel sends at a frame's poll (whose answer a later frame may
    // already have taken).
    if (GetParam()) runUntil(*player, clock.nowMs() + 150, 10);
    if (heard->empty()) {
        for (int i = 0; i < 2000 && wakes() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(heard->empty()) << all();
        waitFor(1);
    }
    EXPECT_EQ(all(), "later 21\n");
}

// A call made outside the host's poll and a frame's service (as an
// interval's or an input event's handler makes it) goes out at once: its
// answer comes with polls between frames only. Over a tunnel it used to
// wait in the writer for the next frame.
TEST_P(LegacyTransportTest, CallsMadeOutsideAPollGoOutAtOnce) {
    const std::string uri = address();
    ASSERT_FALSE(uri.empty());
    ScriptAtom nc = newConnection();
    ScriptRoot hold(rt(), nc);
    rt().setMember(nc.object(), "onStatus", recorder("status"));
    ASSERT_TRUE(call(nc, "connect", {str(uri.c_str())}).sameWord(ScriptAtom::boolean(true)));
    pollBetweenFrames(1);
    ASSERT_EQ(heard->size(), 1u) << all();
    heard->clear();
    ScriptObject* r = rt().newObject();
    keep.push_back(std::make_unique<ScriptRoot>(rt(), rt().objectValue(r)));
    rt().setMember(r, "onResult", recorder("add"));
    ASSERT_TRUE(call(nc, "call", {str("add"), rt().objectValue(r), num(2), num(3)}).sameWord(ScriptAtom::boolean(true)));
    pollBetweenFrames(1);
    EXPECT_EQ(all(), "add 5\n");
}

// The class's members: "contentType" on each object (sent with every
// tunnel request; content may change it), "proxyType" "none" and the
// transport's methods on the prototype, which answer null (or nothing)
// until the connection is up and then tell how it got through.
TEST_P(LegacyTransportTest, TheTransportsMembers) {
    const std::string uri = address();
    ASSERT_FALSE(uri.empty());
    ScriptAtom nc = newConnection();
    ScriptRoot hold(rt(), nc);
    EXPECT_EQ(text(get(nc, "contentType")), "application/x-tcs");
    EXPECT_EQ(text(get(nc, "proxyType")), "none");
    EXPECT_EQ(nc.object()->findVariable(rt().intern("proxyType")), nullptr); // the prototype's
    const char* methods[] = {"connectedProxyType", "usingTLS", "protocol", "nearID", "farID", "nearNonce", "farNonce"};
    auto shown = [&](const char* name) {
        ScriptAtom v = call(nc, name);
        return v.isNull() ? std::string("null") : v.isUndefined() ? std::string("undefined") : text(v);
    };
    std::string before, after;
    for (const char* m : methods) before += std::string(m) + "=" + shown(m) + " ";
    EXPECT_EQ(before, "connectedProxyType=null usingTLS=null protocol=undefined nearID= farID= nearNonce= farNonce= ");
    ASSERT_TRUE(call(nc, "connect", {str(uri.c_str())}).sameWord(ScriptAtom::boolean(true)));
    waitFor(1);
    ASSERT_EQ(all(), "status NetConnection.Connect.Success status\n");
    for (const char* m : methods) after += std::string(m) + "=" + shown(m) + " ";
    EXPECT_EQ(after, GetParam() ? "connectedProxyType=HTTP usingTLS=false protocol=rtmpt nearID= farID= nearNonce= farNonce= "
                                : "connectedProxyType=none usingTLS=false protocol=rtmp nearID= farID= nearNonce= farNonce= ");
    if (!GetParam()) return;
    // The tunnel's requests carry the object's content type: the front
    // refuses any other than its own.
    heard->clear();
    ScriptAtom other = newConnection();
    ScriptRoot holdOther(rt(), other);
    rt().setMember(other.object(), "contentType", str("text/plain"));
    ASSERT_TRUE(call(other, "connect", {str(uri.c_str())}).sameWord(ScriptAtom::boolean(true)));
    waitFor(1);
    EXPECT_EQ(all(), "status NetConnection.Connect.Failed error\n");
}

// A network change: the connection hears NetConnection.Connect.NetworkChange;
// a direct one then closes, one over a tunnel goes on and still answers.
TEST_P(LegacyTransportTest, ANetworkChangeEndsADirectConnectionOnly) {
    const std::string uri = address();
    ASSERT_FALSE(uri.empty());
    ScriptAtom nc = newConnection();
    ScriptRoot hold(rt(), nc);
    ASSERT_TRUE(call(nc, "connect", {str(uri.c_str())}).sameWord(ScriptAtom::boolean(true)));
    waitFor(1);
    ASSERT_EQ(all(), "status NetConnection.Connect.Success status\n");
    coreplayer::legacyNetworkChangeOf(rt());
    waitFor(GetParam() ? 2 : 3);
    if (GetParam()) {
        EXPECT_TRUE(get(nc, "isConnected").sameWord(ScriptAtom::boolean(true)));
        call(nc, "call", {str("add"), responder("add"), num(1), num(2)});
        waitFor(3);
        EXPECT_EQ(all(), "status NetConnection.Connect.Success status\n"
                         "status NetConnection.Connect.NetworkChange status\n"
                         "add result 3\n");
    } else {
        EXPECT_EQ(all(), "status NetConnection.Connect.Success status\n"
                         "status NetConnection.Connect.NetworkChange status\n"
                         "status NetConnection.Connect.Closed status\n");
        EXPECT_TRUE(get(nc, "isConnected").sameWord(ScriptAtom::boolean(false)));
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, LegacyTransportTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Rtmpt") : std::string("Rtmp");
                         });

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
    EXPECT_EQ(all(),
              "status NetConnection.Connect.Success status\n"
              "status NetConnection.Connect.Closed status\n"
              "status NetConnection.Connect.Failed error\n"
              "status NetConnection.Connect.Failed error\n");
}

// Addresses refused before any transport starts answer false and report a
// failed connect at once; the object keeps the address it was given. A
// movie read from a file has no server to take a relative address against;
// one loaded over HTTP takes any other address as a remoting gateway.
class LegacyRefusedConnectTest : public LegacyNetConnectionTest, public ::testing::WithParamInterface<bool> {
protected:
    std::string rootContentUrl() const override {
        return GetParam() ? "http://www.example.com/games/clips.swf" : "file:///tmp/games/clips.swf";
    }
};

TEST_P(LegacyRefusedConnectTest, RefusalsReportAFailedConnect) {
    const bool overHttp = GetParam();
    ScriptAtom nc = newConnection();
    ScriptRoot hold(rt(), nc);
    std::vector<std::string> refused = {"",
                                        "rtmp:live",
                                        "RTMPE://127.0.0.1/app",
                                        "rtmpe://127.0.0.1/app",
                                        "RtmpTE://127.0.0.1/app",
                                        "asfunction:f",
                                        "ASFUNCTION:f,x",
                                        "rtmp://h:99999999/a"};
    if (!overHttp) refused.insert(refused.end(), {"ftp://127.0.0.1/x", "gateway"});
    for (const std::string& uri : refused) {
        heard->clear();
        EXPECT_TRUE(call(nc, "connect", {str(uri.c_str())}).sameWord(ScriptAtom::boolean(false))) << uri;
        EXPECT_EQ(all(), "status NetConnection.Connect.Failed error\n") << uri;
        EXPECT_TRUE(get(nc, "isConnected").sameWord(ScriptAtom::boolean(false))) << uri;
        EXPECT_EQ(text(get(nc, "uri")), uri);
    }
    if (overHttp) {
        // Other schemes are relative addresses under the movie's folder:
        // remoting connections, which say nothing until a call.
        for (const char* uri : {"ftp://127.0.0.1/x", "gateway"}) {
            heard->clear();
            ScriptAtom gateway = newConnection();
            ScriptRoot holdGateway(rt(), gateway);
            EXPECT_TRUE(call(gateway, "connect", {str(uri)}).sameWord(ScriptAtom::boolean(true))) << uri;
            EXPECT_EQ(all(), "") << uri;
            EXPECT_EQ(text(get(gateway, "uri")), uri);
            call(gateway, "close");
        }
    }
}

// A transport that does not start: false and a failed connect at once.
TEST_F(LegacyNetConnectionTest, ATransportThatDoesNotStartIsAFailedConnect) {
    struct Refusing final : coreplayer::RtmpService {
        int32_t open(const std::string&, int, const coreplayer::RtmpRouteRequest&) override { return 0; }
        int route(int32_t) override { return 0; }
        void send(int32_t, const coreplayer::RtmpMessageRecord&) override {}
        int poll(int32_t, std::vector<coreplayer::RtmpMessageRecord>&, std::vector<std::string>&,
                 std::string&) override {
            return kClosed;
        }
        void close(int32_t) override {}
    } refusing;
    coreplayer::installRtmpService(&refusing);
    ScriptAtom nc = newConnection();
    ScriptRoot hold(rt(), nc);
    for (const char* uri : {"rtmp://127.0.0.1/app", "rtmfp:"}) {
        heard->clear();
        EXPECT_TRUE(call(nc, "connect", {str(uri)}).sameWord(ScriptAtom::boolean(false))) << uri;
        EXPECT_EQ(all(), "status NetConnection.Connect.Failed error\n") << uri;
        EXPECT_TRUE(get(nc, "isConnected").sameWord(ScriptAtom::boolean(false)));
    }
    // Nothing more is heard later.
    heard->clear();
    runUntil(*player, clock.nowMs() + 100, 10);
    EXPECT_EQ(all(), "");
    coreplayer::installScriptRtmpService();
}

INSTANTIATE_TEST_SUITE_P(Movies, LegacyRefusedConnectTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OverHttp") : std::string("FromAFile");
                         });

TEST_F(LegacyNetConnectionTest, ADiscoveredRouteIsTakenFirstAndShownInTpadInfo) {
    const int port = startPeer();
    ASSERT_GT(port, 0);
    qeltest::Responder responder(
        {qeltest::ack("tag=tpadresp;proxyinfo=127.0.0.1:" + std::to_string(port) + ";affinity=1;site=lab")});
    coreplayer::NetOptions::shared().proxyDiscoveryIpv4 = "127.0.0.1";
    coreplayer::NetOptions::shared().proxyDiscoveryIpv6 = "::1";
    ScriptAtom nc = newConnection();
    ScriptRoot hold(rt(), nc);
    // Zone and port are taken as 16-bit values.
    rt().setMember(nc.object(), "tpadZone", num(65536 + 3));
    rt().setMember(nc.object(), "tpadPort", num(65536 * 2 + responder.port()));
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

// Remoting from legacy content, against the Python remoting gateway on
// loopback (the one the script-side remoting movies use).
class LegacyRemotingTest : public LegacyNetConnectionTest {
protected:
    void SetUp() override {
        coreplayer::installScriptNetService();
        char folder[] = "/tmp/qel-legacy-remoting-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        peerDir = folder;
        const std::string portFile = peerDir + "/port.txt";
        gateway = fork();
        if (gateway == 0) {
            const std::string script = std::string(QEL_RTMP_PEERS) + "/../../remoting/remoting_gateway.py";
            execlp("python3", "python3", script.c_str(), portFile.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 1000 && port == 0; ++i) {
            std::ifstream in(portFile);
            if (!(in >> port)) port = 0;
            if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GT(port, 0) << "the gateway did not start";
        LegacyNetConnectionTest::SetUp();
        *showDescriptions = true;
    }
    void TearDown() override {
        LegacyNetConnectionTest::TearDown();
        if (gateway > 0) {
            kill(gateway, SIGTERM);
            waitpid(gateway, nullptr, 0);
        }
        std::remove((peerDir + "/port.txt").c_str());
        rmdir(peerDir.c_str());
    }
    // The movie comes from the gateway's origin: it may read its answers.
    std::string rootContentUrl() const override { return "http://127.0.0.1:" + std::to_string(port) + "/clips.swf"; }
    std::string gatewayUrl(const std::string& path = "/gateway", const char* host = "127.0.0.1") const {
        return std::string("http://") + host + ":" + std::to_string(port) + path;
    }
    ScriptAtom connection(bool withOnStatus = true) {
        ScriptAtom nc = newConnection();
        if (!withOnStatus) nc.object()->deleteMember(rt().intern("onStatus"));
        keep.push_back(std::make_unique<ScriptRoot>(rt(), nc));
        return nc;
    }
    ScriptAtom responder(const char* name, bool withOnStatus = true) {
        ScriptAtom r = LegacyNetConnectionTest::responder(name);
        if (!withOnStatus) r.object()->deleteMember(rt().intern("onStatus"));
        return r;
    }
    // A few more frames: nothing else may come.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            runUntil(*player, clock.nowMs() + 10, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string peerDir;
    pid_t gateway = 0;
    int port = 0;
};

TEST_F(LegacyRemotingTest, OneFramesCallsGoInOnePacketAndReachTheirResponders) {
    ScriptAtom nc = connection();
    rt().setMember(nc.object(), "serverNote", recorder("serverNote"));
    rt().setMember(nc.object(), "pushed", recorder("pushed"));
    EXPECT_TRUE(call(nc, "connect", {str(gatewayUrl().c_str())}).sameWord(ScriptAtom::boolean(true)));
    EXPECT_EQ(text(get(nc, "uri")), gatewayUrl());
    // A header set twice under one name (any case) goes once, with the last
    // value; one set with no value is not sent.
    call(nc, "addHeader", {str("Credentials"), ScriptAtom::boolean(false), str("old")});
    call(nc, "addHeader", {str("credentials"), ScriptAtom::boolean(true), str("new")});
    call(nc, "addHeader", {str("gone"), ScriptAtom::boolean(false), str("x")});
    call(nc, "addHeader", {str("GONE")});
    for (const char* method : {"add", "batch", "headers", "fail", "note", "toClient"}) {
        std::vector<ScriptAtom> args{str(method), responder(method)};
        if (std::string(method) == "add") {
            args.push_back(num(1));
            args.push_back(num(2));
        }
        EXPECT_TRUE(call(nc, "call", args).sameWord(ScriptAtom::boolean(true))) << method;
    }
    // The gateway answers in reverse order; each answer finds its responder.
    waitFor(8);
    settle();
    EXPECT_EQ(all(),
              "serverNote hi\n"
              "toClient result sent\n"
              "pushed\n"
              "note result noted\n"
              "fail status Gateway.Fail error (no)\n"
              "headers result credentials!=new\n"
              "batch result 6\n"
              "add result 3\n");
    // A call of the next frame goes in a packet of its own.
    call(nc, "call", {str("batch"), responder("again")});
    waitFor(9);
    EXPECT_EQ(heard->back(), "again result 1");
    // Connecting again posts what is queued and says so with an empty
    // status; the answer still reaches its responder.
    call(nc, "call", {str("add"), responder("before"), num(20), num(22)});
    call(nc, "connect", {str(gatewayUrl().c_str())});
    waitFor(11);
    EXPECT_EQ((*heard)[9], "status  status");
    EXPECT_EQ((*heard)[10], "before result 42");
    // close() drops what is queued.
    call(nc, "call", {str("add"), responder("dropped"), num(1), num(1)});
    call(nc, "close");
    settle();
    EXPECT_EQ(heard->size(), 11u) << all();
}

TEST_F(LegacyRemotingTest, ATargetPathInAnAnswerNamesAClip) {
    ScriptAtom nc = connection();
    ASSERT_TRUE(path("a.b").isObject());
    rt().setMember(path("a.b").object(), "onResult", recorder("a.b"));
    rt().setMember(path("c").object(), "onResult", recorder("c"));
    EXPECT_TRUE(call(nc, "connect", {str(gatewayUrl().c_str())}).sameWord(ScriptAtom::boolean(true)));
    // Slash and dot paths name clips; a path naming nothing is no responder
    // either, and the answer is dropped.
    for (const char* target : {"/a/b", "_level0.c", "/nobody"})
        call(nc, "call", {str("toClip"), responder(target), str(target)});
    waitFor(5);
    settle();
    EXPECT_EQ(all(),
              "/nobody result sent\n"
              "_level0.c result sent\n"
              "c for the clip\n"
              "/a/b result sent\n"
              "a.b for the clip\n");
}

TEST_F(LegacyRemotingTest, FailuresBecomeStatusesWithTheirFallbacks) {
    struct Case {
        const char* path;
        const char* method;
        bool responderHasOnStatus;
        const char* expected;
    } cases[] = {
        {"/status500", "add", true, "status NetConnection.Call.Failed error (HTTP: Status 500)\n"},
        {"/bad/version", "add", true, "status NetConnection.Call.BadVersion error\n"},
        {"/bad/truncated", "add", true, "r result first\nstatus Client.Data.UnderFlow error\n"},
        {"/bad/deep", "add", true, "status Client.Data.UnderFlow error\n"},
        {"/bad/hugecount", "add", true, "r result only one\n"},
        {"/bad/hugearray", "add", true, "status Client.Data.UnderFlow error\n"},
        {"/bad/badid", "add", true, "r result after the bad id\n"},
        {"/bad/short", "add", true, ""},
        {"/gateway", "mustKnow", true, "status Client.Header.MustUnderstand error (mustKnow)\n"},
        // An error without the responder's onStatus goes to the connection's.
        {"/gateway", "fail", false, "status Gateway.Fail error (no)\n"},
    };
    for (const Case& c : cases) {
        heard->clear();
        ScriptAtom nc = connection();
        call(nc, "connect", {str(gatewayUrl(c.path).c_str())});
        call(nc, "call", {str(c.method), responder("r", c.responderHasOnStatus), num(1), num(2)});
        waitFor(size_t(std::count(c.expected, c.expected + std::strlen(c.expected), '\n')));
        settle();
        EXPECT_EQ(all(), c.expected) << c.path << " " << c.method;
        call(nc, "close");
    }
    // Damaged copies of a valid answer end in answers, statuses or nothing.
    for (int seed = 1; seed <= 30; ++seed) {
        ScriptAtom nc = connection();
        call(nc, "connect", {str(gatewayUrl("/mutated/" + std::to_string(seed)).c_str())});
        for (int i = 0; i < 3; ++i) call(nc, "call", {str("add"), responder("m"), num(1), num(2)});
        settle();
        call(nc, "close");
    }
    EXPECT_FALSE(player->contentInvalid());
    // Without the connection's onStatus the error reaches System.onStatus.
    heard->clear();
    ScriptAtom system = get(rt().objectValue(rt().global), "System");
    ASSERT_TRUE(system.isObject());
    rt().setMember(system.object(), "onStatus", recorder("System"));
    ScriptAtom quiet = connection(false);
    call(quiet, "connect", {str(gatewayUrl().c_str())});
    call(quiet, "call", {str("fail"), responder("r", false)});
    waitFor(1);
    EXPECT_EQ(all(), "System Gateway.Fail error (no)\n");
    // Another domain without a policy file that grants it: the call is
    // prohibited and nothing is read.
    heard->clear();
    ScriptAtom other = connection();
    call(other, "connect", {str(gatewayUrl("/gateway", "localhost").c_str())});
    call(other, "call", {str("add"), responder("far"), num(1), num(2)});
    waitFor(1);
    settle();
    EXPECT_EQ(all(), "status NetConnection.Call.Prohibited error\n");
}

// A movie of another domain loaded into a level (from the gateway's port on
// "localhost", while the root is from 127.0.0.1) makes its requests and
// keeps its shared objects as itself, not as the root.
class LegacyTwoDomainsTest : public LegacyRemotingTest {
protected:
    void SetUp() override {
        coreplayer::installLegacySharedObjects();
        LegacyRemotingTest::SetUp();
        if (HasFatalFailure()) return;
        player->setStreamService(&streams);
        const std::vector<uint8_t> child = avm1test::legacyClipMovie(8);
        std::ofstream(peerDir + "/child.swf", std::ios::binary).write(reinterpret_cast<const char*>(child.data()),
                                                                      std::streamsize(child.size()));
        const std::string url = gatewayUrl("/files/child.swf", "localhost");
        ScriptAtom loader = rt().construct(rt().getMember(rt().global, "MovieClipLoader"), {});
        ScriptRoot holdLoader(rt(), loader);
        ASSERT_TRUE(call(loader, "loadClip", {str(url.c_str()), num(3)}).sameWord(ScriptAtom::boolean(true)));
        for (int i = 0; i < 2000 && !player->findLevel(3); ++i) {
            runUntil(*player, clock.nowMs() + 10, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        foreign = player->findLevel(3);
        ASSERT_NE(foreign, nullptr);
        ASSERT_EQ(foreign->url(), url);
    }
    void TearDown() override {
        std::remove((peerDir + "/child.swf").c_str());
        LegacyRemotingTest::TearDown();
    }
    // Runs `f` as the code of `movie` (null: the root).
    template <class F> auto as(coreplayer::ScriptPlayer* movie, F f) {
        rt().callingTimeline = movie ? movie->rootObject() : nullptr;
        auto result = f();
        rt().callingTimeline = nullptr;
        return result;
    }
    // The ".sol" files under the store, relative to it.
    std::vector<std::string> solFiles() {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
            if (e.path().extension() == ".sol") out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    coreplayer::PlayerURLStreamService streams;
    coreplayer::ScriptPlayer* foreign = nullptr;
};

// The gateway of the movie's own domain is called without a policy file;
// the other domain's is refused, whichever of the two movies calls.
TEST_F(LegacyTwoDomainsTest, RemotingCallsAreTheConnectingMoviesRequests) {
    const struct {
        bool byForeign;
        const char* host;
        const char* expected;
    } cases[] = {
        {true, "localhost", "r result 3\n"},
        {true, "127.0.0.1", "status NetConnection.Call.Prohibited error\n"},
        {false, "127.0.0.1", "r result 3\n"},
        {false, "localhost", "status NetConnection.Call.Prohibited error\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.byForeign ? "level 3 to " : "the root to ") + k.host);
        heard->clear();
        ScriptAtom nc = as(k.byForeign ? foreign : nullptr, [&] { return connection(); });
        call(nc, "connect", {str(gatewayUrl("/gateway", k.host).c_str())});
        call(nc, "call", {str("add"), responder("r"), num(1), num(2)});
        waitFor(1);
        settle();
        EXPECT_EQ(all(), k.expected);
        call(nc, "close");
    }
}

// A movie's local shared objects are its domain's: the root's data is not
// read by a movie of another domain asking for the same name, and each is
// filed in a folder of its own host. Remote shared objects of the same name
// and relative address are the asking movie's own too.
TEST_F(LegacyTwoDomainsTest, SharedObjectsAreTheAskingMoviesDomains) {
    ScriptAtom ctor = rt().getMember(rt().global, "SharedObject");
    auto local = [&](coreplayer::ScriptPlayer* movie) {
        return as(movie, [&] { return call(ctor, "getLocal", {str("scores")}); });
    };
    ScriptAtom roots = local(nullptr);
    ASSERT_TRUE(roots.isObject());
    ScriptRoot holdRoots(rt(), roots);
    rt().setMember(get(roots, "data").object(), "who", str("root"));
    EXPECT_EQ(text(call(roots, "flush")), "true");
    ScriptAtom foreigns = local(foreign);
    ASSERT_TRUE(foreigns.isObject());
    ScriptRoot holdForeigns(rt(), foreigns);
    EXPECT_FALSE(foreigns.sameWord(roots));
    EXPECT_TRUE(get(get(foreigns, "data"), "who").isUndefined());
    rt().setMember(get(foreigns, "data").object(), "who", str("level 3"));
    EXPECT_EQ(text(call(foreigns, "flush")), "true");
    EXPECT_TRUE(local(nullptr).sameWord(roots));
    EXPECT_EQ(text(get(get(local(nullptr), "data"), "who")), "root");
    const std::vector<std::string> files = solFiles();
    ASSERT_EQ(files.size(), 2u);
    // Under the host ("localhost" marked as a local name) and path of each.
    auto endsWith = [](const std::string& a, const std::string& b) {
        return a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0;
    };
    EXPECT_TRUE(endsWith(files[0], "/#localhost/files/child.swf/scores.sol")) << files[0];
    EXPECT_TRUE(endsWith(files[1], "/127.0.0.1/clips.swf/scores.sol")) << files[1];

    // "rtmp:/app" takes the asking movie's host: two server objects.
    auto remote = [&](coreplayer::ScriptPlayer* movie) {
        return as(movie, [&] { return call(ctor, "getRemote", {str("room"), str("rtmp:/app"), str("/")}); });
    };
    ScriptAtom rootRoom = remote(nullptr);
    ASSERT_TRUE(rootRoom.isObject());
    ScriptRoot holdRootRoom(rt(), rootRoom);
    ScriptAtom foreignRoom = remote(foreign);
    ASSERT_TRUE(foreignRoom.isObject());
    ScriptRoot holdForeignRoom(rt(), foreignRoom);
    EXPECT_FALSE(foreignRoom.sameWord(rootRoom));
    EXPECT_TRUE(remote(nullptr).sameWord(rootRoom));
    EXPECT_TRUE(remote(foreign).sameWord(foreignRoom));
}

// Remote shared objects of legacy content over the legacy NetConnection,
// against the application peer's shared objects (slots greeting, count and
// locked; "locked" refuses changes).
class LegacyRemoteSharedObjectTest : public LegacyNetConnectionTest {
protected:
    void SetUp() override {
        coreplayer::installLegacySharedObjects();
        LegacyNetConnectionTest::SetUp();
    }
    // "onSync" with one line per call: the records' codes and names.
    ScriptAtom syncRecorder() {
        auto lines = heard;
        return rt().objectValue(
            rt().newHostFunction([lines](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                std::string line = "sync";
                ScriptObject* list = a.empty() ? nullptr : a[0].object();
                const int32_t n = list ? r.toInt32(r.getMember(list, "length")) : -1;
                for (int32_t i = 0; i < n; ++i) {
                    ScriptObject* rec = r.getMember(list, std::to_string(i)).object();
                    if (!rec) continue;
                    line += " " + r.toUtf8(r.getMember(rec, "code"));
                    const ScriptAtom name = r.getMember(rec, "name");
                    if (!name.isUndefined()) line += ":" + r.toUtf8(name);
                    const ScriptAtom old = r.getMember(rec, "oldValue");
                    if (!old.isUndefined()) line += "(was " + r.toUtf8(old) + ")";
                }
                lines->push_back(line);
                return ScriptAtom::undefined();
            }));
    }
    // Connects a NetConnection to the peer; it is kept for the test.
    ScriptAtom connected(int port) {
        ScriptAtom nc = newConnection();
        keep.push_back(std::make_unique<ScriptRoot>(rt(), nc));
        EXPECT_TRUE(call(nc, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(port) + "/app").c_str())})
                        .sameWord(ScriptAtom::boolean(true)));
        waitFor(heard->size() + 1);
        return nc;
    }
    ScriptAtom remote(const char* name, int port, ScriptAtom persistence = ScriptAtom::boolean(false)) {
        ScriptAtom ctor = rt().getMember(rt().global, "SharedObject");
        const std::string path = "rtmp://127.0.0.1:" + std::to_string(port) + "/app";
        ScriptAtom so = call(ctor, "getRemote", {str(name), str(path.c_str()), persistence});
        if (so.isObject()) keep.push_back(std::make_unique<ScriptRoot>(rt(), so));
        return so;
    }
    ScriptAtom data(ScriptAtom so) { return get(so, "data"); }
    // Frames for a while without waiting for lines.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            runUntil(*player, clock.nowMs() + 10, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

TEST_F(LegacyRemoteSharedObjectTest, UseChangesSendsAndTheServersEvents) {
    const int port = startPeer();
    ASSERT_GT(port, 0);
    ScriptAtom nc = connected(port);
    ASSERT_EQ(all(), "status NetConnection.Connect.Success status\n");
    heard->clear();
    ScriptAtom so = remote("room", port);
    ASSERT_TRUE(so.isObject());
    // The same name, path and flags give the same object.
    EXPECT_TRUE(remote("ROOM", port).sameWord(so));
    EXPECT_FALSE(remote("room", port, ScriptAtom::boolean(true)).sameWord(so));
    rt().setMember(so.object(), "onSync", syncRecorder());
    rt().setMember(so.object(), "onStatus", recorder("so status"));
    rt().setMember(so.object(), "onEcho", recorder("onEcho"));
    // Set before "use" is answered: held, then lost with the data the
    // server's clear replaces (nothing of it is sent).
    rt().setMember(data(so).object(), "early", str("first"));
    EXPECT_TRUE(call(so, "connect", {nc}).sameWord(ScriptAtom::boolean(true)));
    waitFor(1);
    // Changes of the script and one the server refuses ("locked").
    rt().setMember(data(so).object(), "score", num(5));
    rt().setMember(data(so).object(), "locked", str("mine"));
    waitFor(2);
    // A change held back (fps 0) of a property the server then removes is
    // gone with it: nothing is sent for it afterwards.
    call(so, "setFps", {num(0)});
    rt().setMember(data(so).object(), "greeting", str("local"));
    frames(3);
    call(so, "send", {str("push")});
    waitFor(3);
    call(so, "setFps", {num(-1)});
    call(so, "send", {str("echo"), str("a"), num(1)});
    waitFor(4);
    // Reserved handler names are not called; damaged messages are dropped.
    call(so, "send", {str("Close")});
    waitFor(5);
    call(so, "send", {str("garbage")});
    waitFor(7);
    // A removal is confirmed by the server. Until then the property stays
    // as undefined and is not enumerated (held here with setFps(0)).
    call(so, "setFps", {num(0)});
    data(so).object()->deleteMember(rt().intern("pushed"));
    // The next frame's look at data notices the deletion.
    for (int i = 0; i < 200 && !data(so).object()->findVariable(rt().intern("pushed")); ++i) frames(1);
    {
        avm1::ScriptVariable* held = data(so).object()->findVariable(rt().intern("pushed"));
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(held->value.isUndefined());
        EXPECT_TRUE(held->flags & avm1::VarFlags::DontEnum);
    }
    call(so, "setFps", {num(-1)});
    waitFor(8);
    EXPECT_EQ(data(so).object()->findVariable(rt().intern("pushed")), nullptr);
    EXPECT_EQ(all(),
              "sync clear change:greeting change:count change:locked\n"
              "sync reject:locked(was mine) success:score\n"
              "sync change:pushed delete:greeting\n"
              "onEcho a 1\n"
              "onEcho after Close\n"
              "so status Peer.SharedObject.Notice status\n"
              "onEcho after garbage\n"
              "sync success:pushed\n");
    EXPECT_EQ(text(get(data(so), "locked")), "server");
    EXPECT_EQ(rt().toNumber(get(data(so), "score")), 5);
    EXPECT_TRUE(get(data(so), "greeting").isUndefined());
    EXPECT_TRUE(get(data(so), "pushed").isUndefined());

    // setFps(0) holds changes until close, which sends them before "release".
    call(so, "setFps", {num(0)});
    rt().setMember(data(so).object(), "held", num(1));
    frames(10);
    call(nc, "call", {str("soLog"), responder("log")});
    waitFor(9);
    call(so, "close");
    call(nc, "call", {str("soLog"), responder("log")});
    waitFor(10);
    // The peer's log of the event types it received.
    EXPECT_EQ(heard->at(heard->size() - 2), "log result 1 3 3 6 6 6 6 10");
    EXPECT_EQ(heard->back(), "log result 1 3 3 6 6 6 6 10 3 2");
    // clear() empties data; the size counts the data's file image.
    EXPECT_GT(rt().toNumber(call(so, "getSize")), 30);
    call(so, "clear");
    EXPECT_EQ(rt().toNumber(call(so, "getSize")), 0);
    EXPECT_TRUE(get(data(so), "score").isUndefined());
}

TEST_F(LegacyRemoteSharedObjectTest, RefusedConnectsAndAClosedConnection) {
    const int port = startPeer();
    ASSERT_GT(port, 0);
    ScriptAtom so = remote("room", port);
    ASSERT_TRUE(so.isObject());
    rt().setMember(so.object(), "onStatus", recorder("so status"));
    rt().setMember(so.object(), "onSync", syncRecorder());
    // No connection, a connection not up, something else.
    ScriptAtom idle = newConnection();
    ScriptRoot holdIdle(rt(), idle);
    for (ScriptAtom refused : {ScriptAtom::undefined(), idle, str("rtmp://127.0.0.1/app")})
        EXPECT_TRUE(call(so, "connect", {refused}).sameWord(ScriptAtom::boolean(false)));
    // Names and paths that name no server object: System hears of them.
    rt().setMember(rt().getMember(rt().global, "System").object(), "onStatus", recorder("System"));
    ScriptAtom ctor = rt().getMember(rt().global, "SharedObject");
    EXPECT_TRUE(call(ctor, "getRemote", {str("a b"), str("rtmp://127.0.0.1/app")}).isNull());
    EXPECT_TRUE(call(ctor, "getRemote", {str("x"), str("http://127.0.0.1/app")}).isNull());
    EXPECT_TRUE(call(ctor, "getRemote", {str("x")}).isNull());
    EXPECT_TRUE(call(ctor, "getRemote", {str("x"), str("rtmp:app")}).isNull());
    // Another application's path: UriMismatch.
    ScriptAtom nc = connected(port);
    ScriptAtom other = call(ctor, "getRemote", {str("room"), str("rtmp://127.0.0.1/elsewhere")});
    ASSERT_TRUE(other.isObject());
    ScriptRoot holdOther(rt(), other);
    rt().setMember(other.object(), "onStatus", recorder("other status"));
    EXPECT_TRUE(call(other, "connect", {nc}).sameWord(ScriptAtom::boolean(false)));
    // Relative forms take the content's host; only paths are compared.
    for (const char* path : {"rtmp:/app", "rtmp::1935/APP/"}) {
        ScriptAtom relative = call(ctor, "getRemote", {str("relative"), str(path)});
        ASSERT_TRUE(relative.isObject()) << path;
        ScriptRoot holdRelative(rt(), relative);
        EXPECT_TRUE(call(relative, "connect", {nc}).sameWord(ScriptAtom::boolean(true))) << path;
        call(relative, "close", {});
    }
    // The server goes: the object is no longer connected, and sends nothing.
    EXPECT_TRUE(call(so, "connect", {nc}).sameWord(ScriptAtom::boolean(true)));
    waitFor(7);
    call(so, "send", {str("drop")});
    waitFor(8);
    rt().setMember(data(so).object(), "late", num(1));
    frames(5);
    EXPECT_EQ(all(),
              "System SharedObject.Failed error\n"
              "System SharedObject.Failed error\n"
              "System SharedObject.Failed error\n"
              "System SharedObject.Failed error\n"
              "status NetConnection.Connect.Success status\n"
              "other status SharedObject.UriMismatch error\n"
              "sync clear change:greeting change:count change:locked\n"
              "status NetConnection.Connect.Closed status\n");
}

} // namespace

// A second connect reports the first connection closed before it starts.
TEST_F(LegacyNetConnectionTest, ReconnectingReportsTheOldConnectionClosed) {
    ScriptAtom nc = newConnection();
    ScriptRoot hold(rt(), nc);
    call(nc, "connect", {ScriptAtom::null()});
    call(nc, "connect", {ScriptAtom::null()});
    EXPECT_TRUE(get(nc, "isConnected").sameWord(ScriptAtom::boolean(true)));
    EXPECT_EQ(all(),
              "status NetConnection.Connect.Success status\n"
              "status NetConnection.Connect.Closed status\n"
              "status NetConnection.Connect.Success status\n");
}
