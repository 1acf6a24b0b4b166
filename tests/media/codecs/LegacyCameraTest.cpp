// The legacy Camera over the host's pattern camera: the video object of a
// SWF 8 movie (tests/avm1/LegacyVideoFixture.h) shows the frames at the
// mode's rate (their numbers, read back from the pixels, count the device's
// own), the members follow setMode, and "onActivity" hears the moving
// pattern.
#include "avm1/CameraNatives.h"
#include "avm1/CameraService.h"
#include "media/codecs/CameraInstance.h"
#include "media/codecs/CameraSources.h"
#include "player/SecuritySandbox.h"
#include "player/VideoDisplay.h"
#include "tests/avm1/LegacyVideoFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace avm1;
using coreplayer::SObject;

namespace {

class LegacyPatternCamera : public avm1test::LegacyVideo {
protected:
    void SetUp() override {
        LegacyVideo::SetUp();
        coreplayer::setCameraTickClock([this] { return uint32_t(std::llround(clock.nowMs())); });
        std::string error, warning;
        ASSERT_TRUE(coreplayer::installHostCameras("pattern", [this] { return clock.nowMs(); }, false, error, warning))
            << error;
        coreplayer::installCameraService(&coreplayer::CameraInstances::shared());
        node = videoNode();
        ASSERT_NE(node, nullptr);
    }
    void TearDown() override {
        LegacyVideo::TearDown();
        coreplayer::CameraInstances::shared().releaseAll();
        coreplayer::PlatformCameraManager::shared().reset();
        coreplayer::installCameraService(nullptr);
        coreplayer::setCameraTickClock(nullptr);
    }
    std::string read(ScriptAtom o, const char* name) { return text(rt().getMember(o.object(), name)); }
    // The frame number the video object shows; -1 for none.
    int64_t shownFrame() {
        const coreplayer::VideoPicture* p = coreplayer::currentVideoPicture(*node);
        if (!p || p->empty()) return -1;
        return coreplayer::readCameraPattern(p->pixels.data(), p->width, p->height, p->width);
    }

    SObject* node = nullptr;
};

} // namespace

TEST_F(LegacyPatternCamera, TheVideoShowsTheFramesAtTheModesRate) {
    ScriptAtom cls = rt().getMember(rt().global, "Camera");
    EXPECT_EQ(read(rt().getMember(cls.object(), "names"), "0"), "Test Pattern");
    ScriptAtom cam = call(cls, "get");
    ASSERT_TRUE(cam.isObject());
    EXPECT_TRUE(call(cls, "get").sameWord(cam));
    // The device asked by its index is an instance of its own.
    ScriptAtom byIndex = call(cls, "get", {rt().string(std::string_view("0"))});
    ASSERT_TRUE(byIndex.isObject());
    EXPECT_FALSE(byIndex.sameWord(cam));
    EXPECT_TRUE(call(cls, "get", {rt().number(0)}).sameWord(byIndex));
    EXPECT_TRUE(call(cls, "get", {rt().string(std::string_view("5"))}).isNull());
    // The defaults of a new camera.
    EXPECT_EQ(read(cam, "name"), "Test Pattern");
    EXPECT_EQ(read(cam, "index"), "0");
    EXPECT_EQ(read(cam, "width") + "x" + read(cam, "height") + " at " + read(cam, "fps"), "160x120 at 15");
    EXPECT_EQ(read(cam, "activityLevel"), "-1");
    EXPECT_EQ(read(cam, "motionLevel") + "/" + read(cam, "motionTimeout"), "50/2000");
    EXPECT_EQ(read(cam, "keyFrameInterval"), "15");
    EXPECT_EQ(read(cam, "muted"), "false");
    EXPECT_EQ(read(cam, "loopback"), "false");
    // 320 x 240 is served by the 194 x 144 preset, cut to 192 x 144 (the
    // camera content tests' camera_modes.py 320,240,10).
    call(cam, "setMode", {rt().number(320), rt().number(240), rt().number(10)});
    EXPECT_EQ(read(cam, "width") + "x" + read(cam, "height") + " at " + read(cam, "fps"), "192x144 at 10");
    call(cam, "setKeyFrameInterval", {rt().number(1000)});
    EXPECT_EQ(read(cam, "keyFrameInterval"), "300");

    EXPECT_EQ(shownFrame(), -1);
    call(video, "attachVideo", {cam});
    runUntil(*player, clock.nowMs() + 2000, 10);
    const int64_t first = shownFrame();
    ASSERT_GE(first, 0) << "no pattern frame shown";
    EXPECT_EQ(read(video, "width") + "x" + read(video, "height"), "192x144");
    // Two more seconds: the numbers count the device's frames, at the 10 a
    // second it is told, and each is shown (give or take one at each end).
    const uint32_t presented = coreplayer::videoStateOf(*node).feed->framesPresented();
    runUntil(*player, clock.nowMs() + 2000, 10);
    const int64_t later = shownFrame();
    EXPECT_GE(later - first, 18);
    EXPECT_LE(later - first, 22);
    const uint32_t shown = coreplayer::videoStateOf(*node).feed->framesPresented() - presented;
    EXPECT_GE(shown, 18u);
    EXPECT_LE(shown, 22u);
    const double fps = rt().toNumber(rt().getMember(cam.object(), "currentFps"));
    EXPECT_GE(fps, 9);
    EXPECT_LE(fps, 11);
    // Nothing listens for activity: none is measured.
    EXPECT_EQ(read(cam, "activityLevel"), "-1");
    // Let go: the video shows nothing and the camera stops.
    call(video, "attachVideo", {ScriptAtom::null()});
    runUntil(*player, clock.nowMs() + 500, 10);
    EXPECT_EQ(shownFrame(), -1);
    EXPECT_EQ(read(cam, "activityLevel"), "-1");
    // The player's end takes its legacy cameras' instances.
    const void* key = legacyCameraKey(rt());
    ASSERT_NE(coreplayer::CameraInstances::shared().instance(key, 1), nullptr);
    player.reset();
    EXPECT_EQ(coreplayer::CameraInstances::shared().instance(key, 1), nullptr);
}

TEST_F(LegacyPatternCamera, OnActivityHearsTheMovingPattern) {
    ScriptAtom cam = call(rt().getMember(rt().global, "Camera"), "get");
    ASSERT_TRUE(cam.isObject());
    ScriptObject* heard = rt().newArray();
    rt().setMember(rt().global, "heard", rt().objectValue(heard));
    ScriptObject* handler = rt().newHostFunction([heard](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom> a) {
        heard->pushElement(a.empty() ? ScriptAtom::undefined() : a[0]);
        return ScriptAtom::undefined();
    });
    rt().setMember(cam.object(), "onActivity", rt().objectValue(handler));
    call(cam, "setMode", {rt().number(64), rt().number(48), rt().number(15)});
    call(video, "attachVideo", {cam});
    runUntil(*player, clock.nowMs() + 1500, 10);
    ASSERT_GE(heard->arrayLength(), 1);
    ScriptAtom first;
    ASSERT_TRUE(heard->getElement(0, first));
    EXPECT_EQ(rt().toUtf8(first), "true");
    EXPECT_EQ(heard->arrayLength(), 1); // the pattern never stands still
    const double level = rt().toNumber(rt().getMember(cam.object(), "activityLevel"));
    EXPECT_GE(level, 0); // measured now (-1 while nothing is measured)
    EXPECT_LE(level, 100);
    // Motion level 100 measures no activity: nothing more is heard.
    call(cam, "setMotionLevel", {rt().number(100)});
    EXPECT_EQ(read(cam, "motionLevel"), "100");
    runUntil(*player, clock.nowMs() + 3000, 10);
    EXPECT_EQ(heard->arrayLength(), 1);
}

// Settings changed while the video shows the camera: a new mode shows at
// its size, and loopback shows the coded pictures, at the same size.
TEST_F(LegacyPatternCamera, ChangesWhileShownReachThePictures) {
    ScriptAtom cam = call(rt().getMember(rt().global, "Camera"), "get");
    ASSERT_TRUE(cam.isObject());
    call(video, "attachVideo", {cam});
    runUntil(*player, clock.nowMs() + 1000, 10);
    EXPECT_EQ(read(video, "width") + "x" + read(video, "height"), "160x120");
    call(cam, "setMode", {rt().number(320), rt().number(240), rt().number(15)});
    runUntil(*player, clock.nowMs() + 1000, 10);
    EXPECT_EQ(read(video, "width") + "x" + read(video, "height"), "192x144"); // from the 194 x 144 preset
    const int64_t before = shownFrame();
    EXPECT_GE(before, 0);
    call(cam, "setLoopback", {ScriptAtom::boolean(true)});
    EXPECT_EQ(read(cam, "loopback"), "true");
    const uint32_t presented = coreplayer::videoStateOf(*node).feed->framesPresented();
    runUntil(*player, clock.nowMs() + 1000, 10);
    EXPECT_GT(coreplayer::videoStateOf(*node).feed->framesPresented(), presented);
    EXPECT_EQ(read(video, "width") + "x" + read(video, "height"), "192x144");
    // Detached, then attached again: pictures come again.
    call(video, "attachVideo", {rt().number(1)});
    EXPECT_EQ(shownFrame(), -1);
    call(video, "attachVideo", {cam});
    runUntil(*player, clock.nowMs() + 1000, 10);
    EXPECT_EQ(read(video, "width") + "x" + read(video, "height"), "192x144");
}

// A camera file that moves for a second, then stands still for ten: the
// handler hears true, then false once the time-out (2000 ms) has passed
// since the last activity; the level falls to 0.
TEST_F(LegacyPatternCamera, OnActivityHearsTheStillPictureAfterTheTimeOut) {
    std::string file = "YUV4MPEG2 W32 H24 F15:1 C420jpeg\n";
    for (int i = 0; i < 165; ++i) {
        file += "FRAME\n";
        const char luma = i < 15 ? (i % 2 ? char(235) : char(16)) : char(128);
        file += std::string(32 * 24, luma) + std::string(2 * 16 * 12, char(128));
    }
    const std::string path = writeFile("still.y4m", std::vector<uint8_t>(file.begin(), file.end()));
    std::string error, warning;
    ASSERT_TRUE(coreplayer::installHostCameras("y4m:" + path, [this] { return clock.nowMs(); }, false, error, warning))
        << error;
    ScriptAtom cam = call(rt().getMember(rt().global, "Camera"), "get");
    ASSERT_TRUE(cam.isObject());
    ScriptObject* heard = rt().newArray();
    rt().setMember(rt().global, "heard", rt().objectValue(heard));
    ScriptObject* handler = rt().newHostFunction([heard, this](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom> a) {
        heard->pushElement(a.empty() ? ScriptAtom::undefined() : a[0]);
        heard->pushElement(rt().number(clock.nowMs()));
        return ScriptAtom::undefined();
    });
    rt().setMember(cam.object(), "onActivity", rt().objectValue(handler));
    const double start = clock.nowMs();
    call(video, "attachVideo", {cam});
    runUntil(*player, start + 6000, 10);
    ASSERT_EQ(heard->arrayLength(), 4);
    ScriptAtom v;
    ASSERT_TRUE(heard->getElement(0, v));
    EXPECT_EQ(rt().toUtf8(v), "true");
    ASSERT_TRUE(heard->getElement(2, v));
    EXPECT_EQ(rt().toUtf8(v), "false");
    ASSERT_TRUE(heard->getElement(3, v));
    // The still part starts a second in; false comes two seconds later.
    EXPECT_GE(rt().toNumber(v) - start, 2900);
    EXPECT_LE(rt().toNumber(v) - start, 3300);
    EXPECT_EQ(read(cam, "activityLevel"), "0");
}

// The legacy Camera.get and the script class's lookup of one player share
// the instance of a device: a lookup of the legacy movie's security domain
// answers the instance the legacy object stands for, and one of another
// domain gets an instance of its own.
TEST_F(LegacyPatternCamera, LegacyAndScriptLookupsShareOneInstance) {
    ScriptAtom cam = call(rt().getMember(rt().global, "Camera"), "get");
    ASSERT_TRUE(cam.isObject());
    const void* key = legacyCameraKey(rt());
    EXPECT_EQ(key, static_cast<const void*>(player.get()));
    coreplayer::CameraInstances& cameras = coreplayer::CameraInstances::shared();
    const std::string domain = coreplayer::securityDomainOf(coreplayer::rootContentSecurity(*player));
    std::string setting;
    const int32_t id = cameras.getCameraFor(key, nullptr, setting, domain);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(legacyCameraFor(rt(), key, id).sameWord(cam));
    EXPECT_NE(cameras.getCameraFor(key, nullptr, setting, "http://other.example.org"), id);
    // A setting through either side is the other's.
    cameras.setMode(key, id, 640, 480, 10, true);
    EXPECT_EQ(read(cam, "width") + "x" + read(cam, "height"), "640x480");
}

// Under a refused or asked privacy answer the legacy camera reads muted
// until it is first attached; then "onStatus" hears the answer once, with
// "Camera.Muted" (nothing shown) or "Camera.Unmuted" (frames shown).
TEST_F(LegacyPatternCamera, MutedAndOnStatusFollowThePrivacyAnswer) {
    using Access = coreplayer::CameraInstances::Access;
    for (Access access : {Access::kDeny, Access::kAsk}) {
        SCOPED_TRACE(access == Access::kDeny ? "deny" : "ask");
        coreplayer::CameraInstances::shared().releaseAll();
        coreplayer::CameraInstances::shared().setAccess(access);
        // The instances went: a fresh one.
        ScriptAtom cam = call(rt().getMember(rt().global, "Camera"), "get",
                              {rt().string(std::string_view("0"))});
        ASSERT_TRUE(cam.isObject());
        EXPECT_EQ(read(cam, "muted"), "true");
        ScriptObject* heard = rt().newArray();
        rt().setMember(rt().global, "heard", rt().objectValue(heard));
        ScriptObject* handler = rt().newHostFunction([heard, this](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom> a) {
            if (!a.empty() && a[0].isObject())
                heard->pushElement(rt().string(text(rt().getMember(a[0].object(), "code")) + " " +
                                               text(rt().getMember(a[0].object(), "level"))));
            return ScriptAtom::undefined();
        });
        rt().setMember(cam.object(), "onStatus", rt().objectValue(handler));
        runUntil(*player, clock.nowMs() + 300, 10);
        EXPECT_EQ(heard->arrayLength(), 0); // not attached: not asked yet
        call(video, "attachVideo", {cam});
        runUntil(*player, clock.nowMs() + 1000, 10);
        ASSERT_EQ(heard->arrayLength(), 1);
        ScriptAtom line;
        ASSERT_TRUE(heard->getElement(0, line));
        const bool refused = access == Access::kDeny;
        EXPECT_EQ(text(line), refused ? "Camera.Muted status" : "Camera.Unmuted status");
        EXPECT_EQ(read(cam, "muted"), refused ? "true" : "false");
        EXPECT_EQ(shownFrame() >= 0, !refused);
        call(video, "attachVideo", {ScriptAtom::null()});
        runUntil(*player, clock.nowMs() + 200, 10);
    }
    coreplayer::CameraInstances::shared().setAccess(Access::kGrant);
}
