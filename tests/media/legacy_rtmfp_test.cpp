// The legacy NetConnection, NetGroup and NetStream over RTMFP, on a player
// running a legacy movie, against real peers: the Python rendezvous server
// of tests/net/rtmfp and a second player, `qel` running the script movie
// RtmfpLegacyPartner (tests/content/rtmfp/peers). The legacy side connects
// through the server, joins the group the server introduces, posts to its
// partner and hears its posts and sends (the same messageID on both sides),
// then plays the partner's camera by its peer ID: the greeting data
// messages reach the stream's handler and the pictures its Video. Without
// a server ("rtmfp:") the connection is up at once; the calls that cannot
// work answer as a group that never joined does.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/media/RtmpService.h"
#include "avm1/ScriptRuntime.h"
#include "media/NetStreamEngine.h"
#include "media/codecs/VideoDecoder.h"
#include "net/rtmfp/ScriptRtmfpService.h"
#include "net/rtmp/LegacyNetConnection.h"
#include "net/rtmp/LegacyNetGroup.h"
#include "net/rtmp/LegacyNetStream.h"
#include "net/rtmp/ScriptRtmpService.h"
#include "platform/base/PlatformTrace.h"
#include "player/SettingsManager.h"
#include "tests/avm1/LegacyVideoFixture.h"

namespace legacy_rtmfp_test {

using namespace avm1;

// The specifier of the partner's group: GroupSpecifier("legacy") with
// posting, routing, multicast streams and the server channel, as
// groupspecWithAuthorizations() gives it.
const char* const kGroupSpec = QEL_LEGACY_GROUP_SPEC;

bool isPeerId(const std::string& s) { return std::regex_match(s, std::regex("^[0-9a-f]{64}$")); }

// A child process: its pid and the files its output goes to.
struct Child {
    pid_t pid = 0;
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = 0;
    }
    // Whether it ended by itself within `ms`, with status 0.
    bool endsWithin(int ms) {
        for (int i = 0; i < ms / 10 && pid > 0; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = 0;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LegacyRtmfpTest : public avm1test::LegacyVideo {
protected:
    void SetUp() override {
        coreplayer::installScriptRtmpService();
        coreplayer::installScriptRtmfpService();
        coreplayer::installLegacyNetConnections();
        coreplayer::installLegacyNetStreams();
        coreplayer::installLegacyNetGroups();
        qelmedia::installNetStreamEngine();
        coreplayer::setVideoDecoderFactory(&coreplayer::softwareVideoDecoders());
        // Groups' IP-multicast datagrams stay on loopback.
        setenv("QEL_RTMFP_MULTICAST_INTERFACE", "127.0.0.1", 1);
        LegacyVideo::SetUp();
        heard = std::make_shared<std::vector<std::string>>();
    }
    void TearDown() override {
        keep.clear();
        LegacyVideo::TearDown();
        coreplayer::setVideoDecoderFactory(nullptr);
        partner.stop();
        server.stop();
    }

    // The rendezvous server on a free loopback UDP port (its first line).
    int startServer() {
        int out[2];
        if (pipe(out) != 0) return 0;
        server.pid = fork();
        if (server.pid == 0) {
            dup2(out[1], 1);
            const int log = open((dir + "/server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) dup2(log, 2);
            close(out[0]);
            const std::string script = std::string(QEL_RTMFP_PEERS) + "/rtmfp_rendezvous.py";
            execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        return std::atoi(line.c_str());
    }

    // `qel` running the partner movie beside "rtmfp-port.txt"; its trace
    // goes to partner.trace.
    void startPartner(int port, const std::string& swf = QEL_LEGACY_PARTNER) {
        const std::string folder = dir + "/partner";
        const std::string name = swf.substr(swf.rfind('/') + 1);
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "' && cp '" + swf + "' '" + folder + "/'").c_str()), 0);
        std::ofstream(folder + "/rtmfp-port.txt") << port;
        partner.pid = fork();
        if (partner.pid == 0) {
            const int out = open((folder + "/partner.trace").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open((folder + "/partner.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
            const std::string movie = folder + "/" + name;
            // It ends at its "done"; the limit is only for a run gone wrong,
            // and wide: this side's frames run slower than the wall clock
            // on a loaded machine, and the partner waits for them.
            execl(QEL_PATH, QEL_PATH, "--trace", "--clock", "real", "--seconds", "300", "--end-on-trace", "done",
                  "--camera", "pattern", movie.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    std::string partnerTrace() const { return readFile(dir + "/partner/partner.trace"); }

    ScriptAtom str(const std::string& s) { return rt().string(std::string_view(s)); }
    ScriptAtom get(ScriptAtom o, const char* name) { return rt().getMember(o.object(), name); }
    ScriptAtom hold(ScriptAtom v) {
        keep.push_back(std::make_unique<ScriptRoot>(rt(), v));
        return v;
    }
    ScriptAtom make(const char* className, std::vector<ScriptAtom> args) {
        return hold(rt().construct(rt().getMember(rt().global, className), args));
    }
    ScriptAtom object(std::initializer_list<std::pair<const char*, ScriptAtom>> members) {
        ScriptObject* o = rt().newObject();
        for (const auto& [name, value] : members) rt().setMember(o, name, value);
        return hold(rt().objectValue(o));
    }

    // A host function that keeps a line of what it is given: "label code"
    // for an info object (its `group` or `stream` member named when it is
    // `expected`), "label value..." for others; `then` runs after it.
    ScriptAtom recorder(const std::string& label, std::function<void(ScriptAtom)> then = nullptr,
                        ScriptAtom* expected = nullptr) {
        auto lines = heard;
        return rt().objectValue(rt().newHostFunction(
            [lines, label, then, expected](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                std::string line = label;
                for (ScriptAtom v : a) {
                    ScriptObject* o = v.object();
                    if (o && r.getMember(o, "code").isText()) {
                        line += " " + r.toUtf8(r.getMember(o, "code"));
                        for (const char* member : {"group", "stream"})
                            if (expected && expected->isObject() && r.getMember(o, member).sameWord(*expected)) line += std::string(" (") + member + ")";
                    } else if (!o) {
                        line += " " + (v.isUndefined() ? std::string("undefined") : r.toUtf8(v));
                    }
                }
                lines->push_back(line);
                if (then) then(a.empty() ? ScriptAtom::undefined() : a[0]);
                return ScriptAtom::undefined();
            }));
    }
    bool heardLine(const std::string& line) const {
        return std::find(heard->begin(), heard->end(), line) != heard->end();
    }
    std::string all() const {
        std::string out;
        for (const std::string& line : *heard) out += line + "\n";
        return out;
    }

    // Frames on virtual time in step with the wall clock (the peers run in
    // real time) until `done` holds or `maxMs` passed.
    void play(const std::function<bool()>& done, double maxMs = 20000) {
        for (double spent = 0; spent < maxMs && !done(); spent += 10) {
            runUntil(*player, clock.nowMs() + 10, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    ScriptAtom connect(const std::string& uri) {
        ScriptAtom nc = make("NetConnection", {});
        rt().setMember(nc.object(), "onStatus", recorder("connection", nullptr, &groupValue));
        call(nc, "connect", {str(uri)});
        return nc;
    }

    // The peer ID the server keeps under the name, once it has one.
    std::string lookup(ScriptAtom nc, const char* name) {
        std::string id;
        for (int attempt = 0; attempt < 100 && id.empty(); ++attempt) {
            ScriptRoot answer(rt());
            ScriptAtom responder = object({});
            bool answered = false;
            rt().setMember(responder.object(), "onResult", rt().objectValue(rt().newHostFunction(
                [&](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom> a) {
                    answered = true;
                    if (!a.empty()) answer.set(a[0]);
                    return ScriptAtom::undefined();
                })));
            call(nc, "call", {str("lookup"), responder, str(name)});
            play([&] { return answered; }, 5000);
            if (answer.get().isText()) id = text(answer.get());
            if (id.empty()) play([] { return false; }, 100);
        }
        return id;
    }
    // The partner's trace lines in their order of kind (the peers' own
    // order varies with the network).
    std::string sortedPartnerTrace() const {
        std::vector<std::string> lines;
        std::istringstream in(partnerTrace());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        std::string sorted;
        for (const std::string& line : lines) sorted += line + "\n";
        return sorted;
    }
    // Plays the partner's "cam" by its peer ID into the Video (statuses
    // "stream ...") until two greetings came (counted in `greetings`) and
    // five pictures were decoded.
    ScriptAtom playPartnerCamera(ScriptAtom nc, const std::string& partnerId, int& greetings) {
        const ScriptAtom args[2] = {nc, str(partnerId)};
        ScriptAtom ns = hold(rt().construct(rt().getMember(rt().global, "NetStream"), args));
        groupValue = ns;
        rt().setMember(ns.object(), "onStatus", recorder("stream"));
        rt().setMember(ns.object(), "greet", recorder("greet", [&greetings](ScriptAtom) { ++greetings; }));
        call(video, "attachVideo", {ns});
        call(ns, "play", {str("cam")});
        play([&] { return greetings >= 2 && rt().toNumber(get(ns, "decodedFrames")) >= 5; }, 30000);
        return ns;
    }
    // The class's operation `id` called on `self`, as its script class
    // would call it.
    ScriptAtom operation(ScriptAtom self, int id, std::vector<ScriptAtom> args = {}) {
        return rt().call(rt().objectValue(rt().newNativeFunction(coreplayer::kLegacyNetStreamNatives, id)), self,
                         args);
    }

    std::shared_ptr<std::vector<std::string>> heard;
    std::vector<std::unique_ptr<ScriptRoot>> keep;
    // The group or stream a status of the connection should name.
    ScriptAtom groupValue;
    Child server, partner;
};

TEST_F(LegacyRtmfpTest, GroupAndPeerStreamWithAScriptPartner) {
    const int port = startServer();
    ASSERT_GT(port, 0) << readFile(dir + "/server.log");
    startPartner(port);

    ScriptAtom nc = connect("rtmfp://127.0.0.1:" + std::to_string(port) + "/app");
    play([&] { return !heard->empty(); });
    ASSERT_EQ(all(), "connection NetConnection.Connect.Success\n");
    heard->clear();
    EXPECT_TRUE(rt().toBoolean(get(nc, "isConnected")));
    EXPECT_EQ(text(call(nc, "protocol")), "rtmfp");
    const std::string nearId = text(call(nc, "nearID"));
    EXPECT_TRUE(isPeerId(nearId)) << nearId;
    EXPECT_TRUE(isPeerId(text(call(nc, "farID"))));
    EXPECT_TRUE(isPeerId(text(call(nc, "nearNonce"))));
    EXPECT_TRUE(isPeerId(text(call(nc, "farNonce"))));

    // The partner's peer ID, once it registered it.
    const std::string partnerId = lookup(nc, "partner");
    ASSERT_TRUE(isPeerId(partnerId)) << partnerTrace();

    // The group: the connection hears that it joined, the group its
    // neighbour (the partner, introduced by the server).
    ScriptAtom group = make("NetGroup", {nc, str(kGroupSpec)});
    groupValue = group;
    ScriptRoot postOfPartner(rt()), ack(rt());
    bool sendFromPartner = false;
    ScriptAtom neighbourPeer;
    std::string neighbourId;
    rt().setMember(group.object(), "onStatus", recorder("group", [&](ScriptAtom info) {
        const std::string code = rt().toUtf8(get(info, "code"));
        if (code == "NetGroup.Neighbor.Connect") neighbourId = text(get(info, "peerID"));
        if (code == "NetGroup.Posting.Notify") postOfPartner.set(info);
        if (code == "NetGroup.SendTo.Notify") {
            ack.set(get(get(info, "message"), "ack"));
            sendFromPartner = !rt().toBoolean(get(info, "fromLocal"));
        }
    }));
    play([&] { return !neighbourId.empty() && postOfPartner.get().isObject(); }, 30000);
    EXPECT_TRUE(heardLine("connection NetGroup.Connect.Success (group)")) << all();
    EXPECT_EQ(neighbourId, partnerId) << all();
    ASSERT_TRUE(postOfPartner.get().isObject()) << all() << partnerTrace();
    EXPECT_EQ(text(get(get(postOfPartner.get(), "message"), "from")), "script");
    EXPECT_TRUE(isPeerId(text(get(postOfPartner.get(), "messageID"))));
    EXPECT_GE(rt().toNumber(get(group, "neighborCount")), 1);
    EXPECT_GE(rt().toNumber(get(group, "estimatedMemberCount")), 2);
    EXPECT_EQ(text(get(group, "receiveMode")), "exact");
    EXPECT_EQ(text(get(group, "replicationStrategy")), "lowestFirst");
    EXPECT_TRUE(isPeerId(text(call(group, "convertPeerIDToGroupAddress", {str(partnerId)}))));
    EXPECT_TRUE(get(group, "info").isObject());
    EXPECT_EQ(text(call(group, "sendToNeighbor", {object({}), str("sideways")})), "error");

    // Our post: its messageID is the one the partner computed and sends back.
    const std::string id = text(call(group, "post", {object({{"from", str("legacy")}, {"text", str("hello group")}})}));
    EXPECT_TRUE(isPeerId(id)) << id;
    play([&] { return ack.get().isText(); }, 20000);
    EXPECT_EQ(text(ack.get()), id) << all() << partnerTrace();
    EXPECT_TRUE(sendFromPartner);
    EXPECT_EQ(text(call(group, "sendToAllNeighbors", {object({{"from", str("legacy")}, {"text", str("hello neighbour")}})})),
              "sent");

    // The partner's camera by its peer ID: greetings and pictures.
    int greetings = 0;
    ScriptAtom ns = playPartnerCamera(nc, partnerId, greetings);
    EXPECT_TRUE(heardLine("stream NetStream.Play.Start")) << all();
    EXPECT_TRUE(heardLine("greet hello 1") || heardLine("greet hello 2")) << all();
    EXPECT_GE(rt().toNumber(get(ns, "decodedFrames")), 5) << all();
    EXPECT_EQ(text(get(ns, "farID")), partnerId);
    EXPECT_TRUE(isPeerId(text(get(ns, "nearNonce"))));
    EXPECT_TRUE(isPeerId(text(get(ns, "farNonce"))));
    EXPECT_NE(text(get(ns, "farNonce")), text(call(nc, "farNonce"))); // the partner's session, not the server's
    // The Video shows the partner's camera.
    const coreplayer::VideoPicture* picture = coreplayer::currentVideoPicture(*videoNode());
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->width, 0);
    EXPECT_GT(rt().toNumber(get(video, "width")), 0);

    // The partner's multicast stream in the group: its data messages.
    ScriptAtom live = make("NetStream", {nc, str(kGroupSpec)});
    groupValue = live;
    heard->clear();
    int ticks = 0;
    rt().setMember(live.object(), "onStatus", recorder("multicast"));
    rt().setMember(live.object(), "tick", recorder("tick", [&](ScriptAtom) { ++ticks; }));
    play([&] { return heardLine("connection NetStream.Connect.Success (stream)"); }, 5000);
    EXPECT_TRUE(heardLine("connection NetStream.Connect.Success (stream)")) << all();
    call(live, "play", {str("live")});
    play([&] { return ticks >= 3; }, 30000);
    EXPECT_TRUE(heardLine("multicast NetStream.Play.Start")) << all();
    EXPECT_GE(ticks, 3) << all() << partnerTrace();
    call(live, "close");
    groupValue = ScriptAtom::undefined();

    // A publisher for direct connections: the partner, asked to, plays it
    // by our peer ID and is greeted.
    ScriptAtom pub = make("NetStream", {nc, str("directConnections")});
    int admitted = 0;
    rt().setMember(pub.object(), "onStatus", recorder("publisher"));
    rt().setMember(pub.object(), "onPeerConnect", rt().objectValue(rt().newHostFunction(
        [&](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
            admitted += !a.empty() && r.getMember(a[0].object(), "farID").isText();
            return ScriptAtom::boolean(true);
        })));
    heard->clear();
    call(pub, "publish", {str("legacycam")});
    EXPECT_EQ(all(), "publisher NetStream.Publish.Start\n");
    call(nc, "call", {str("register"), ScriptAtom::null(), str("legacy")});
    call(group, "sendToAllNeighbors", {object({{"from", str("legacy")}, {"text", str("play me")}})});
    play([&] { return heardLine("publisher NetStream.Play.Start"); }, 30000);
    EXPECT_TRUE(heardLine("connection NetStream.Connect.Success")) << all();
    EXPECT_TRUE(heardLine("publisher NetStream.Play.Reset")) << all();
    EXPECT_TRUE(heardLine("publisher NetStream.Play.Start")) << all() << partnerTrace();
    EXPECT_EQ(admitted, 1);
    // And our multicast stream in the group, which the partner plays too.
    ScriptAtom cast = make("NetStream", {nc, str(kGroupSpec)});
    groupValue = cast;
    rt().setMember(cast.object(), "onStatus", recorder("cast"));
    play([&] { return heardLine("connection NetStream.Connect.Success (stream)"); }, 5000);
    call(cast, "publish", {str("legacylive")});
    EXPECT_TRUE(heardLine("cast NetStream.Publish.Start")) << all();
    for (int i = 0; i < 300 && (partnerTrace().find("legacy greets") == std::string::npos ||
                                partnerTrace().find("legacy multicast stream tocks") == std::string::npos);
         ++i) {
        call(pub, "send", {str("greet"), str("hello from legacy")});
        call(cast, "send", {str("tock"), num(i)});
        play([] { return false; }, 100);
    }
    play([&] { return heardLine("connection NetStream.Connect.Closed"); }, 20000);
    EXPECT_TRUE(heardLine("connection NetStream.Connect.Closed")) << all() << partnerTrace();
    call(pub, "close");

    // The stream and the group close; the partner sees its subscriber go
    // (the stream's flows close with it).
    call(ns, "close");
    const ScriptAtom released[1] = {ScriptAtom::null()};
    call(video, "attachVideo", {released[0]});
    heard->clear();
    groupValue = group;
    call(group, "close");
    EXPECT_EQ(all(), "connection NetGroup.Connect.Closed (group)\n");
    EXPECT_EQ(text(call(group, "post", {object({})})), "null") << "a closed group takes no post";
    EXPECT_EQ(text(get(group, "replicationStrategy")), "error");
    play([&] { return partnerTrace().find("done") != std::string::npos; }, 30000);
    EXPECT_TRUE(partner.endsWithin(10000));
    EXPECT_EQ(sortedPartnerTrace(), readFile(QEL_LEGACY_PARTNER_TRACE))
        << partnerTrace() << readFile(dir + "/partner/partner.log");
    call(nc, "close");
    EXPECT_FALSE(rt().toBoolean(get(nc, "isConnected")));
}

// No server: the connection is up at its next pass, with a peer ID of its
// own and no far end; groups join (or fail, or stay silent with
// peer-to-peer networking off) and answer for themselves alone.
TEST_F(LegacyRtmfpTest, Serverless) {
    ScriptAtom nc = connect("rtmfp:");
    EXPECT_FALSE(rt().toBoolean(get(nc, "isConnected")));
    play([&] { return !heard->empty(); }, 5000);
    ASSERT_EQ(all(), "connection NetConnection.Connect.Success\n");
    heard->clear();
    EXPECT_TRUE(isPeerId(text(call(nc, "nearID"))));
    EXPECT_EQ(text(call(nc, "farID")), "");
    EXPECT_EQ(text(call(nc, "protocol")), "rtmfp");

    // Peer-to-peer networking switched off: a group joins nothing and
    // nothing is said of it.
    player->settings()->setBool("RTMFPP2PDisable", true);
    ScriptAtom off = make("NetGroup", {nc, str(kGroupSpec)});
    play([] { return false; }, 300);
    EXPECT_EQ(all(), "");
    EXPECT_EQ(text(call(off, "post", {str("x")})), "null");
    player->settings()->setBool("RTMFPP2PDisable", false);

    // A specifier of no "G:" fails; the good one joins.
    ScriptAtom bad = make("NetGroup", {nc, str("not a group")});
    groupValue = bad;
    play([&] { return !heard->empty(); }, 2000);
    EXPECT_EQ(all(), "connection NetGroup.Connect.Failed (group)\n");
    EXPECT_EQ(text(call(bad, "post", {str("x")})), "null");
    heard->clear();
    ScriptAtom group = make("NetGroup", {nc, str(kGroupSpec)});
    groupValue = group;
    play([&] { return !heard->empty(); }, 2000);
    EXPECT_EQ(all(), "connection NetGroup.Connect.Success (group)\n");
    EXPECT_EQ(rt().toNumber(get(group, "neighborCount")), 0);
    // Out of range indices change nothing; the strategy follows its text.
    call(group, "addHaveObjects", {rt().number(-1), rt().number(5)});
    rt().setMember(group.object(), "replicationStrategy", str("RarestFirst"));
    EXPECT_EQ(text(get(group, "replicationStrategy")), "lowestFirst");
    rt().setMember(group.object(), "replicationStrategy", str("rarestFirst"));
    EXPECT_EQ(text(get(group, "replicationStrategy")), "rarestFirst");
    rt().setMember(group.object(), "receiveMode", str("nearest"));
    EXPECT_EQ(text(get(group, "receiveMode")), "nearest");

    // The connection's close closes the group.
    heard->clear();
    call(nc, "close");
    EXPECT_EQ(all(), "connection NetGroup.Connect.Closed (group)\nconnection NetConnection.Connect.Closed\n");
    EXPECT_EQ(text(get(group, "neighborCount")), "undefined") << "nothing answers without a connection";
}

// Publishers for direct connections, with no server: an empty name is a
// bad name; a second publisher of a name takes it from the first, which
// hears it unpublished; publishing anew unpublishes the old name first; a
// close unpublishes.
TEST_F(LegacyRtmfpTest, DirectPublishersOfOneConnection) {
    ScriptAtom nc = connect("rtmfp:");
    play([&] { return !heard->empty(); }, 5000);
    ASSERT_EQ(all(), "connection NetConnection.Connect.Success\n");
    ScriptAtom first = make("NetStream", {nc, str("directConnections")});
    ScriptAtom second = make("NetStream", {nc, str("directConnections")});
    // The notices with their descriptions.
    auto described = [&](const char* label) {
        return recorder(label, [this](ScriptAtom info) {
            const ScriptAtom d = info.isObject() ? rt().getMember(info.object(), "description") : ScriptAtom::undefined();
            if (d.isText()) heard->back() += " (" + rt().toUtf8(d) + ")";
        });
    };
    rt().setMember(first.object(), "onStatus", described("first"));
    rt().setMember(second.object(), "onStatus", described("second"));
    heard->clear();
    call(first, "publish", {str("")});
    call(first, "publish", {str("cam")});
    call(second, "publish", {str("/cam")});
    call(second, "publish", {str("other")});
    call(second, "close");
    call(second, "close");
    EXPECT_EQ(all(),
              "first NetStream.Publish.BadName\n"
              "first NetStream.Publish.Start (cam is now published.)\n"
              "first NetStream.Unpublish.Success (cam is now unpublished.)\n"
              "second NetStream.Publish.Start (cam is now published.)\n"
              "second NetStream.Unpublish.Success (cam is now unpublished.)\n"
              "second NetStream.Publish.Start (other is now published.)\n"
              "second NetStream.Unpublish.Success (other is now unpublished.)\n");
    call(nc, "close");
}

} // namespace legacy_rtmfp_test

namespace legacy_rtmfp_test {

// nearID makes the connection's RTMFP session when it has none: a peer ID
// before any connect (no far one), its own for each connection, and the
// one the connection keeps once it connects over RTMFP.
TEST_F(LegacyRtmfpTest, NearIdBeforeConnect) {
    ScriptAtom nc = make("NetConnection", {});
    rt().setMember(nc.object(), "onStatus", recorder("connection"));
    const std::string before = text(call(nc, "nearID"));
    EXPECT_TRUE(isPeerId(before)) << before;
    EXPECT_EQ(text(call(nc, "nearID")), before);
    EXPECT_EQ(text(call(nc, "farID")), "");
    EXPECT_EQ(text(call(nc, "nearNonce")), "");
    ScriptAtom other = make("NetConnection", {});
    EXPECT_TRUE(isPeerId(text(call(other, "nearID"))));
    EXPECT_NE(text(call(other, "nearID")), before);
    call(nc, "connect", {str("rtmfp:")});
    EXPECT_EQ(text(call(nc, "nearID")), before) << "connecting";
    play([&] { return !heard->empty(); }, 5000);
    ASSERT_EQ(all(), "connection NetConnection.Connect.Success\n");
    EXPECT_EQ(text(call(nc, "nearID")), before);
    call(nc, "close");
    EXPECT_TRUE(isPeerId(text(call(nc, "nearID")))) << "a closed connection makes a session again";
}

// A group stream's multicast settings (seconds, negative ones 0, the
// largest 4294967295 ms) and its statistics once it publishes; other
// streams have none.
TEST_F(LegacyRtmfpTest, GroupStreamMulticastSettingsAndInfo) {
    ScriptAtom nc = connect("rtmfp:");
    play([&] { return !heard->empty(); }, 5000);
    ASSERT_EQ(all(), "connection NetConnection.Connect.Success\n");
    heard->clear();
    ScriptAtom cast = make("NetStream", {nc, str(kGroupSpec)});
    groupValue = cast;
    rt().setMember(cast.object(), "onStatus", recorder("cast"));
    play([&] { return heardLine("connection NetStream.Connect.Success (stream)"); }, 5000);
    ASSERT_TRUE(heardLine("connection NetStream.Connect.Success (stream)")) << all();
    auto setting = [&](const char* name) { return text(get(cast, name)); };
    auto set = [&](const char* name, ScriptAtom v) { rt().setMember(cast.object(), name, v); };
    EXPECT_EQ(setting("multicastPushNeighborLimit"), "4");
    EXPECT_EQ(setting("multicastWindowDuration"), "8");
    EXPECT_EQ(setting("multicastRelayMarginDuration"), "2");
    EXPECT_EQ(setting("multicastAvailabilityUpdatePeriod"), "0.1");
    EXPECT_EQ(setting("multicastFetchPeriod"), "2.5");
    EXPECT_EQ(setting("multicastAvailabilitySendToAll"), "false");
    EXPECT_TRUE(get(cast, "multicastInfo").isNull()) << "nothing published or played yet";
    set("multicastWindowDuration", num(-3));
    EXPECT_EQ(setting("multicastWindowDuration"), "0");
    set("multicastWindowDuration", num(5000000));
    EXPECT_EQ(setting("multicastWindowDuration"), "4294967.295");
    set("multicastPushNeighborLimit", num(2.7));
    EXPECT_EQ(setting("multicastPushNeighborLimit"), "2");
    set("multicastAvailabilitySendToAll", ScriptAtom::boolean(true));
    EXPECT_EQ(setting("multicastAvailabilitySendToAll"), "true");
    set("multicastFetchPeriod", num(1.25));

    call(cast, "publish", {str("solo")});
    EXPECT_TRUE(heardLine("cast NetStream.Publish.Start")) << all();
    for (int i = 0; i < 5; ++i) {
        call(cast, "send", {str("tick"), num(i)});
        play([] { return false; }, 50);
    }
    ScriptAtom info = get(cast, "multicastInfo");
    ASSERT_TRUE(info.isObject());
    for (const char* member : {"sendDataBytesPerSecond", "bytesPushedToPeers", "fragmentsRequestedFromPeers",
                               "bytesReceivedFromServer", "fragmentsReceivedFromIPMulticast"})
        EXPECT_TRUE(get(info, member).isNumber()) << member;
    // The published stream took the settings given before.
    EXPECT_EQ(setting("multicastWindowDuration"), "4294967.295");
    EXPECT_EQ(setting("multicastFetchPeriod"), "1.25");
    EXPECT_EQ(setting("multicastPushNeighborLimit"), "2");

    // A stream of no group: 0, false and no statistics.
    ScriptAtom plain = make("NetStream", {nc});
    EXPECT_EQ(text(get(plain, "multicastWindowDuration")), "0");
    EXPECT_EQ(text(get(plain, "multicastAvailabilitySendToAll")), "false");
    rt().setMember(plain.object(), "multicastWindowDuration", num(3));
    EXPECT_EQ(text(get(plain, "multicastWindowDuration")), "0");
    EXPECT_TRUE(get(plain, "multicastInfo").isNull());
    call(cast, "close");
    call(nc, "close");
}

// A script partner that keeps AMF3, its connection's default: its posts,
// sends and replicated object reach the legacy group as legacy values
// (objects, arrays, a date, strings, numbers, a vector and a dictionary);
// its peer stream's statuses (AMF3 commands) reach the legacy player, whose
// info gives the peer flows' round trip and losses; and its play command
// reaches the legacy direct publisher.
TEST_F(LegacyRtmfpTest, ValuesAndStreamsOfAnAmf3ScriptPartner) {
    const int port = startServer();
    ASSERT_GT(port, 0) << readFile(dir + "/server.log");
    startPartner(port, QEL_LEGACY_AMF3_PARTNER);
    ScriptAtom nc = connect("rtmfp://127.0.0.1:" + std::to_string(port) + "/app");
    play([&] { return !heard->empty(); });
    ASSERT_EQ(all(), "connection NetConnection.Connect.Success\n");
    const std::string partnerId = lookup(nc, "partner");
    ASSERT_TRUE(isPeerId(partnerId)) << partnerTrace();

    // GroupSpecifier("legacy") as the partner makes it, with object
    // replication too.
    ScriptAtom group = make("NetGroup", {nc, str("G:0100010101020103010c070e6c656761637900")});
    ScriptRoot post(rt()), sent(rt()), fetched(rt());
    rt().setMember(group.object(), "onStatus", recorder("group", [&](ScriptAtom info) {
        const std::string code = rt().toUtf8(get(info, "code"));
        if (code == "NetGroup.Posting.Notify") post.set(info);
        if (code == "NetGroup.SendTo.Notify") sent.set(info);
        if (code == "NetGroup.Replication.Fetch.Result") fetched.set(info);
    }));
    play([&] { return post.get().isObject() && sent.get().isObject(); }, 30000);
    ASSERT_TRUE(post.get().isObject()) << all() << partnerTrace();
    ASSERT_TRUE(sent.get().isObject()) << all() << partnerTrace();
    auto member = [&](ScriptAtom o, const char* name) { return o.isObject() ? get(o, name) : ScriptAtom::undefined(); };
    for (ScriptAtom info : {post.get(), sent.get()}) {
        ScriptAtom m = get(info, "message");
        ASSERT_TRUE(m.isObject()) << text(m);
        EXPECT_EQ(text(member(m, "from")), "script3");
        EXPECT_EQ(text(member(m, "text")), "h\xc3\xa9llo");
        EXPECT_EQ(rt().toNumber(member(m, "n")), 2.5);
        EXPECT_EQ(rt().toNumber(member(m, "i")), -7);
        EXPECT_EQ(rt().toNumber(member(m, "big")), 4294967296.0);
        EXPECT_TRUE(member(m, "nothing").isNull());
        ScriptAtom list = member(m, "list");
        EXPECT_EQ(text(member(list, "length")), "3");
        EXPECT_EQ(text(member(list, "0")), "1");
        EXPECT_EQ(text(member(list, "1")), "two");
        EXPECT_EQ(text(member(member(list, "2"), "deep")), "true");
        ScriptAtom when = member(m, "when");
        ASSERT_TRUE(when.isObject());
        EXPECT_EQ(rt().toNumber(call(when, "getTime")), 86400000);
        EXPECT_EQ(rt().toNumber(call(when, "getUTCDate")), 2);
        ScriptAtom vector = member(m, "vector");
        EXPECT_EQ(text(member(vector, "length")), "3");
        EXPECT_EQ(text(call(vector, "join", {str(",")})), "1,-2,300000");
        EXPECT_EQ(text(member(member(m, "dictionary"), "key")), "value");
    }
    EXPECT_EQ(text(get(get(post.get(), "message"), "kind")), "post");
    EXPECT_EQ(text(get(get(sent.get(), "message"), "kind")), "send");
    EXPECT_TRUE(isPeerId(text(get(post.get(), "messageID"))));
    // Object 0, which the partner holds.
    call(group, "addWantObjects", {num(0), num(0)});
    play([&] { return fetched.get().isObject(); }, 30000);
    ASSERT_TRUE(fetched.get().isObject()) << all() << partnerTrace();
    ScriptAtom object0 = get(fetched.get(), "object");
    EXPECT_EQ(text(member(object0, "index")), "0");
    EXPECT_EQ(text(call(member(object0, "words"), "join", {str("+")})), "a+b");
    EXPECT_EQ(rt().toNumber(call(member(object0, "when"), "getTime")), 0);

    // The partner's camera by its peer ID: its statuses come as AMF3
    // commands; the stream's info gives the peer flows' figures.
    int greetings = 0;
    ScriptAtom ns = playPartnerCamera(nc, partnerId, greetings);
    EXPECT_TRUE(heardLine("stream NetStream.Play.Reset")) << all();
    EXPECT_TRUE(heardLine("stream NetStream.Play.Start")) << all();
    EXPECT_GE(greetings, 2) << all();
    ScriptAtom info = hold(rt().objectValue(rt().newObject()));
    operation(ns, 343, {info});
    EXPECT_GT(rt().toNumber(get(info, "SRTT")), 0);
    for (const char* rate : {"audioLossRate", "videoLossRate"}) {
        const double r = rt().toNumber(get(info, rate));
        EXPECT_TRUE(r >= 0 && r <= 1) << rate << " " << r;
    }
    EXPECT_GT(rt().toNumber(get(info, "videoByteCount")), 0);

    // Our camera for direct connections: the partner (an AMF3 connection)
    // plays it by our peer ID.
    ScriptAtom pub = make("NetStream", {nc, str("directConnections")});
    rt().setMember(pub.object(), "onStatus", recorder("publisher"));
    call(pub, "publish", {str("legacycam")});
    call(nc, "call", {str("register"), ScriptAtom::null(), str("legacy")});
    play([&] { return heardLine("publisher NetStream.Play.Start"); }, 30000);
    ASSERT_TRUE(heardLine("publisher NetStream.Play.Start")) << all() << partnerTrace();
    for (int i = 0; i < 300 && partnerTrace().find("legacy greets") == std::string::npos; ++i) {
        call(pub, "send", {str("greet"), str("hello from legacy")});
        play([] { return false; }, 100);
    }
    call(pub, "close");
    call(ns, "close");
    const ScriptAtom released[1] = {ScriptAtom::null()};
    call(video, "attachVideo", {released[0]});
    play([&] { return partnerTrace().find("done") != std::string::npos; }, 30000);
    EXPECT_TRUE(partner.endsWithin(10000));
    EXPECT_EQ(sortedPartnerTrace(), readFile(QEL_LEGACY_AMF3_PARTNER_TRACE))
        << partnerTrace() << readFile(dir + "/partner/partner.log");
    call(group, "close");
    call(nc, "close");
}

// The report lines of the streams' closes (log category 1).
std::vector<std::string>* gReportLines = nullptr;
void collectReportLine(uint32_t category, const char* line) {
    if (category == 1 && gReportLines && std::strstr(line, "encodedFPS=")) gReportLines->push_back(line);
}

// A serverless group of two: RtmfpGroupSwitch (script) publishes "a" (the
// camera's pictures, a data message "onChunk" every 100 ms); this legacy
// member plays it on its group stream, then publishes "b" on the same
// stream: the play is closed first and writes its report line. The script
// member then plays "b" (its publish closed first) and ends once it got
// five messages of it.
TEST_F(LegacyRtmfpTest, GroupStreamPublishWhilePlayingClosesThePlay) {
    const std::string run = std::to_string(40000 + getpid() % 20000);
    const std::string name = "group stream switch " + run;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", unsigned(name.size() + 1));
    std::string spec = std::string("G:01010103") + hex + "0e";
    for (unsigned char c : name) {
        std::snprintf(hex, sizeof hex, "%02x", c);
        spec += hex;
    }
    // Member updates, then the IP-multicast address 239.254.52.31:30631.
    spec += "011b00070aeffe341f77a7";
    std::vector<std::string> reports;
    struct ReportSink {
        explicit ReportSink(std::vector<std::string>& lines) {
            gReportLines = &lines;
            setPlatformTraceSink(&collectReportLine);
            setPlatformTraceMask(1u << 1);
        }
        ~ReportSink() {
            setPlatformTraceMask(0);
            setPlatformTraceSink(nullptr);
            gReportLines = nullptr;
        }
    } sink(reports);
    startPartner(std::stoi(run), QEL_GROUP_SWITCH_PARTNER);
    ScriptAtom nc = connect("rtmfp:");
    play([&] { return heardLine("connection NetConnection.Connect.Success"); }, 5000);
    ScriptAtom group = make("NetGroup", {nc, str(spec)});
    ScriptAtom ns = make("NetStream", {nc, str(spec)});
    groupValue = ns;
    int fromA = 0;
    rt().setMember(ns.object(), "onStatus", recorder("stream"));
    rt().setMember(ns.object(), "onChunk", rt().objectValue(rt().newHostFunction(
        [&](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
            if (a.size() > 1 && r.toUtf8(a[1]) == "a") ++fromA;
            return ScriptAtom::undefined();
        })));
    call(video, "attachVideo", {ns});
    play([&] { return heardLine("connection NetStream.Connect.Success (stream)"); }, 5000);
    call(ns, "play", {str("a")});
    play([&] { return fromA >= 5 && rt().toNumber(get(ns, "decodedFrames")) >= 24; }, 30000);
    EXPECT_GE(fromA, 5) << all() << partnerTrace();
    EXPECT_TRUE(reports.empty());
    call(ns, "publish", {str("b")});
    EXPECT_TRUE(heardLine("stream NetStream.Publish.Start")) << all();
    EXPECT_EQ(reports.size(), 1u) << "the play closed before the publish writes its line";
    call(group, "post", {str("b published")});
    for (int i = 1; i <= 300 && partnerTrace().find("five messages of b") == std::string::npos; ++i) {
        call(ns, "send", {str("onChunk"), rt().number(i), str("b")});
        play([] { return false; }, 100);
    }
    EXPECT_TRUE(partner.endsWithin(10000));
    EXPECT_EQ(partnerTrace(), readFile(QEL_GROUP_SWITCH_PARTNER_TRACE)) << readFile(dir + "/partner/partner.log");
    call(ns, "close");
    EXPECT_EQ(reports.size(), 1u) << "a publisher's close has no rendering rate to write";
    call(group, "close");
    call(nc, "close");
}

} // namespace legacy_rtmfp_test
