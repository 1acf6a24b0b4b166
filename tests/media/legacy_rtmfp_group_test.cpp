// The legacy NetGroup's own life on a connection without a server
// ("rtmfp:"): a close asked for inside the group's status handler runs once
// the handler returned; a group closed before the connection's next pass is
// never said to have joined after its close; and a group that content let
// go without closing it is left once collected, the connection hearing
// "NetGroup.Connect.Closed" with no group (the object is gone), as the
// script class has it. And a peer's group value read in the encoding the
// peer wrote it in (AMF0 or AMF3).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/media/RtmpService.h"
#include "avm1/ScriptRuntime.h"
#include "net/rtmfp/ScriptRtmfpService.h"
#include "net/rtmp/LegacyNetConnection.h"
#include "net/rtmp/Amf0Serializer.h"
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

// A group message of a peer is one value in the peer's encoding: AMF0
// when the bytes are exactly one AMF0 value, else AMF3 when they are one
// AMF3 value. String references of AMF3 that would make far more text than
// the message holds are not followed.
TEST_F(LegacyRtmfpGroupTest, APeersGroupValueInItsEncoding) {
    auto shown = [&](const std::string& bytes) {
        std::vector<std::unique_ptr<ScriptRoot>> held;
        const ScriptAtom v = coreplayer::decodePeerValue(rt(), bytes, held);
        if (v.isObject()) {
            ScriptAtom length = rt().getMember(v.object(), "length");
            return std::string("object ") + (length.isUndefined() ? "" : text(length));
        }
        return v.isNull() ? std::string("null") : text(v);
    };
    const struct {
        std::string bytes;
        const char* value;
    } cases[] = {
        {std::string("\x02\x00\x02hi", 5), "hi"},                      // AMF0 string
        {std::string("\x00\x40\x04\0\0\0\0\0\0", 9), "2.5"},      // AMF0 number
        {std::string("\x06\x05hi", 4), "hi"},                           // AMF3 string
        {std::string("\x04\x7f", 2), "127"},                            // AMF3 integer
        {std::string("\x04\xff\xff\xff\xff", 5), "-1"},              // AMF3 integer, 29 bits
        {std::string("\x01", 1), "null"},                                // AMF3 null
        {std::string("\x09\x05\x01\x04\x01\x06\x03x", 8), "object 2"}, // AMF3 array [1, "x"]
        {std::string("\x05", 1), "null"},                                // AMF0 null
        {std::string("\x0a\x0b\x01\x01", 4), "object "},              // AMF3 empty dynamic object
        {std::string("\x11", 1), "undefined"},                           // neither: cut short
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.bytes), c.value) << c.value;

    // An array of 200000 references to a string of 60000 bytes (12 GB of
    // text if each were made).
    std::string bomb = "\x09";
    const uint32_t count = 200000;
    auto u29 = [&](uint32_t v) {
        bomb += char(0x80 | (v >> 14 & 0x7f));
        bomb += char(0x80 | (v >> 7 & 0x7f));
        bomb += char(v & 0x7f);
    };
    u29(count << 1 | 1);
    bomb += "\x01\x06";
    u29(60000 << 1 | 1);
    bomb += std::string(60000, 'a');
    for (uint32_t i = 1; i < count; ++i) bomb += "\x06\x00";
    EXPECT_EQ(shown(bomb), "undefined");
}

} // namespace legacy_rtmfp_group_test
