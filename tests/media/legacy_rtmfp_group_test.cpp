// The legacy NetGroup's own life on a connection without a server
// ("rtmfp:"): a close asked for inside the group's status handler runs once
// the handler returned; a group closed before the connection's next pass is
// never said to have joined after its close; and a group that content let
// go without closing it is left once collected, the connection hearing
// "NetGroup.Connect.Closed" with no group (the object is gone), as the
// script class has it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/media/RtmpService.h"
#include "avm1/ScriptRuntime.h"
#include "net/rtmfp/ScriptRtmfpService.h"
#include "net/rtmp/LegacyNetConnection.h"
#include "net/rtmp/LegacyNetGroup.h"
#include "net/rtmp/ScriptRtmpService.h"
#include "tests/avm1/LegacyVideoFixture.h"

namespace legacy_rtmfp_group_test {

using namespace avm1;

// GroupSpecifier("legacy") with posting, routing, multicast streams and
// the server channel.
const char* const kSpec = "G:010001010103010c070e6c656761637900";

class LegacyRtmfpGroupTest : public avm1test::LegacyVideo {
protected:
    void SetUp() override {
        coreplayer::installScriptRtmpService();
        coreplayer::installScriptRtmfpService();
        coreplayer::installLegacyNetConnections();
        coreplayer::installLegacyNetGroups();
        // No IP multicast leaves loopback.
        setenv("QEL_RTMFP_MULTICAST_INTERFACE", "127.0.0.1", 1);
        LegacyVideo::SetUp();
    }
    void TearDown() override {
        keep.clear();
        LegacyVideo::TearDown();
    }

    ScriptAtom str(const char* s) { return rt().string(std::string_view(s)); }
    ScriptAtom hold(ScriptAtom v) {
        keep.push_back(std::make_unique<ScriptRoot>(rt(), v));
        return v;
    }

    // A handler that writes "label code", and " group=..." for a status with
    // a `group` member: "this" for `group`, "null", or "other".
    ScriptAtom recorder(const std::string& label, std::function<void(const std::string&)> then = nullptr) {
        return rt().objectValue(rt().newHostFunction(
            [this, label, then](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                ScriptObject* info = a.empty() ? nullptr : a[0].object();
                std::string code = info ? r.toUtf8(r.getMember(info, "code")) : std::string();
                std::string line = label + " " + code;
                ScriptAtom g = info ? r.getMember(info, "group") : ScriptAtom::undefined();
                if (!g.isUndefined())
                    line += g.isNull() ? " group=null" : g.sameWord(group) ? " group=this" : " group=other";
                heard.push_back(line);
                if (then) then(code);
                return ScriptAtom::undefined();
            }));
    }
    std::string all() const {
        std::string out;
        for (const std::string& line : heard) out += line + "\n";
        return out;
    }
    void play(const std::function<bool()>& done, double maxMs = 5000) {
        for (double spent = 0; spent < maxMs && !done(); spent += 10) {
            runUntil(*player, clock.nowMs() + 10, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // "rtmfp:" up, its success heard.
    void connect() {
        nc = hold(rt().construct(rt().getMember(rt().global, "NetConnection"), {}));
        rt().setMember(nc.object(), "onStatus", recorder("connection"));
        call(nc, "connect", {str("rtmfp:")});
        play([&] { return !heard.empty(); });
        ASSERT_EQ(all(), "connection NetConnection.Connect.Success\n");
        heard.clear();
    }
    ScriptAtom newGroup() {
        const ScriptAtom args[2] = {nc, str(kSpec)};
        return rt().construct(rt().getMember(rt().global, "NetGroup"), args);
    }

    std::vector<std::string> heard;
    std::vector<std::unique_ptr<ScriptRoot>> keep;
    ScriptAtom nc, group;
};

// The group hears of its new coverage (its receive mode becomes nearest);
// its handler closes it: the close waits for the handler's end.
TEST_F(LegacyRtmfpGroupTest, CloseInsideTheGroupsStatusRunsAfterIt) {
    connect();
    group = hold(newGroup());
    play([&] { return !heard.empty(); });
    ASSERT_EQ(all(), "connection NetGroup.Connect.Success group=this\n");
    heard.clear();
    rt().setMember(group.object(), "onStatus", recorder("group", [&](const std::string& code) {
        if (code != "NetGroup.LocalCoverage.Notify") return;
        call(group, "close");
        heard.push_back("handler returns, neighborCount " + text(rt().getMember(group.object(), "neighborCount")));
    }));
    rt().setMember(group.object(), "receiveMode", str("nearest"));
    play([&] { return heard.size() >= 3; });
    EXPECT_EQ(all(), "group NetGroup.LocalCoverage.Notify\n"
                     "handler returns, neighborCount 0\n"
                     "connection NetGroup.Connect.Closed group=this\n");
    heard.clear();
    call(group, "close");
    play([] { return false; }, 200);
    EXPECT_EQ(all(), "") << "a second close says nothing";
    EXPECT_EQ(text(call(group, "post", {str("x")})), "null");
}

// Closed before the connection's next pass: its join is not told after
// the close. A group that could not join keeps its failure.
TEST_F(LegacyRtmfpGroupTest, AGroupClosedAtOnceIsNotSaidToJoinAfterIt) {
    connect();
    group = hold(newGroup());
    call(group, "close");
    ScriptAtom bad = hold(rt().construct(rt().getMember(rt().global, "NetGroup"),
                                         std::vector<ScriptAtom>{nc, str("not a group")}));
    call(bad, "close");
    play([] { return false; }, 300);
    EXPECT_EQ(all(), "connection NetGroup.Connect.Closed group=this\n"
                     "connection NetGroup.Connect.Failed group=other\n");
}

// A group nothing refers to: once collected it is left, and the connection
// hears it closed, naming no group.
TEST_F(LegacyRtmfpGroupTest, ACollectedGroupIsClosed) {
    connect();
    {
        ScriptRoot dropped(rt(), newGroup());
        play([&] { return !heard.empty(); });
        ASSERT_EQ(all(), "connection NetGroup.Connect.Success group=other\n");
        heard.clear();
    }
    rt().collect();
    play([&] { return !heard.empty(); }, 2000);
    EXPECT_EQ(all(), "connection NetGroup.Connect.Closed group=null\n");
    // The connection itself stays up and closes as ever.
    heard.clear();
    call(nc, "close");
    EXPECT_EQ(all(), "connection NetConnection.Connect.Closed\n");
}

} // namespace legacy_rtmfp_group_test
