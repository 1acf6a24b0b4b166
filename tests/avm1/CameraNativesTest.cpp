// The legacy Camera row: lookups, members and setters reach the installed
// service with the arguments converted as the row gives them; one object
// per instance; "onActivity" once a tick.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NativesFixture.h"
#include "avm1/CameraNatives.h"
#include "avm1/CameraService.h"
#include "tests/support/FakeCameras.h"

using namespace avm1;

namespace {

using qeltest::FakeCameras;

struct CameraRow : avm1test::Natives {
    FakeCameras service;
    CameraRow() : Natives(8) {
        installCameraNatives(rt);
        coreplayer::installCameraService(&service);
    }
    ~CameraRow() { coreplayer::installCameraService(nullptr); }
    ScriptAtom member(ScriptAtom o, const char* name) { return rt.getMember(o.object(), name); }
};

TEST(CameraNatives, LookupsGiveOneObjectPerInstance) {
    CameraRow f;
    ScriptAtom cls = f.global("Camera");
    EXPECT_EQ(f.show(f.member(cls, "names")), "[Fake Camera]");
    ScriptAtom cam = f.method(cls, "get");
    ASSERT_TRUE(cam.isObject());
    EXPECT_EQ(cam.object()->kind(), ObjectKindCamera::Camera);
    // Undefined asks for the default; any other value by its string form
    // (a number, null as "null").
    EXPECT_TRUE(f.method(cls, "get", {ScriptAtom::undefined()}).sameWord(cam));
    EXPECT_TRUE(f.method(cls, "get", {f.num(0)}).sameWord(cam));
    EXPECT_TRUE(f.method(cls, "get", {f.str("0")}).sameWord(cam));
    EXPECT_TRUE(f.method(cls, "get", {ScriptAtom::null()}).isNull());
    EXPECT_TRUE(f.method(cls, "get", {f.num(1)}).isNull());
    EXPECT_EQ(f.service.asked, (std::vector<std::string>{"default", "default", "0", "0", "null", "1"}));
    // The table of kept objects is the runtime's own: content neither sees,
    // deletes nor replaces it, and the next lookup still answers the object.
    const ScriptString* tableName = f.rt.intern("$devices");
    bool listed = false;
    cls.object()->forEachMember([&](ScriptVariable& v) { listed |= v.name == tableName; }, true);
    EXPECT_FALSE(listed);
    EXPECT_FALSE(cls.object()->deleteMember(f.rt.intern("$devices")));
    f.rt.setMember(cls.object(), "$devices", f.rt.objectValue(f.rt.newObject()));
    EXPECT_TRUE(f.method(cls, "get").sameWord(cam));
    // Without a player the runtime is the key of its cameras.
    for (const void* key : f.service.keys) EXPECT_EQ(key, static_cast<const void*>(&f.rt));
    EXPECT_TRUE(legacyCameraFor(f.rt, &f.rt, 3).sameWord(cam));
    EXPECT_TRUE(legacyCameraFor(f.rt, &f.rt, 4).isUndefined());
    EXPECT_TRUE(legacyCameraFor(f.rt, &f.rt, 0).isUndefined());
    EXPECT_EQ(legacyCameraFeed(cam.object()), f.service.feed);

    // A Camera made by script stands for none: its members answer nothing
    // and its setters do nothing.
    ScriptAtom made = f.rt.construct(cls, {});
    ASSERT_TRUE(made.isObject());
    EXPECT_EQ(made.object()->kind(), ObjectKindCamera::Camera);
    EXPECT_EQ(f.show(f.member(made, "name")), "undefined");
    f.method(made, "setMode", {f.num(1), f.num(2), f.num(3)});
    EXPECT_EQ(f.service.calls, "");
    EXPECT_EQ(legacyCameraFeed(made.object()), nullptr);

    // The player goes: its instances go, and their objects stand for none.
    releaseCameras(f.rt);
    EXPECT_EQ(f.service.released, (std::vector<const void*>{&f.rt}));
    EXPECT_EQ(f.show(f.member(cam, "name")), "undefined");
    EXPECT_EQ(legacyCameraFeed(cam.object()), nullptr);
    ScriptAtom again = f.method(cls, "get");
    ASSERT_TRUE(again.isObject());
    EXPECT_FALSE(again.sameWord(cam));
    EXPECT_EQ(f.show(f.member(again, "name")), "Fake Camera");

    // Without the service there is no camera.
    coreplayer::installCameraService(nullptr);
    EXPECT_TRUE(f.method(cls, "get").isNull());
    EXPECT_EQ(f.show(f.member(cls, "names")), "[]");
    EXPECT_EQ(f.show(f.member(again, "name")), "undefined");
}

TEST(CameraNatives, MembersAreTheInstanceFigures) {
    CameraRow f;
    ScriptAtom cam = f.method(f.global("Camera"), "get");
    ASSERT_TRUE(cam.isObject());
    coreplayer::CameraFigures& g = f.service.f;
    g.keyFrameInterval = 15;
    g.bandwidth = 16384;
    g.motionLevel = 50;
    g.motionTimeout = 2000;
    g.quality = 0;
    g.loopback = true;
    g.width = 160;
    g.height = 120;
    g.fps = 15;
    g.activityLevel = -1;
    g.currentFps = 14.9;
    const struct {
        const char* member;
        const char* shown;
    } rows[] = {{"nativeModes", "undefined"}, {"keyFrameInterval", "15"}, {"bandwidth", "16384"},
                {"motionLevel", "50"},        {"motionTimeout", "2000"},  {"quality", "0"},
                {"loopback", "true"},         {"width", "160"},           {"height", "120"},
                {"fps", "15"},                {"activityLevel", "-1"},     {"muted", "false"},
                {"currentFps", "14.9"},       {"name", "Fake Camera"},    {"index", "0"}};
    for (const auto& r : rows) EXPECT_EQ(f.show(f.member(cam, r.member)), r.shown) << r.member;
    EXPECT_TRUE(f.member(cam, "index").isText());
    // Read-only: a write keeps the device's value.
    f.rt.setMember(cam.object(), "width", f.num(999));
    EXPECT_EQ(f.show(f.member(cam, "width")), "160");
    // Not enumerated.
    int enumerated = 0;
    cam.object()->forEachMember([&](ScriptVariable&) { ++enumerated; }, true);
    EXPECT_EQ(enumerated, 0);
}

TEST(CameraNatives, SettersConvertTheirArguments) {
    CameraRow f;
    ScriptAtom cam = f.method(f.global("Camera"), "get");
    ASSERT_TRUE(cam.isObject());
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* method;
        std::vector<ScriptAtom> args;
        const char* call; // "" when nothing reaches the device
    } rows[] = {
        {"setMode", {f.num(320.5), f.num(-240.5), f.num(15.5)}, "mode 321 -241 15.500000 1;"},
        {"setMode", {f.str("160"), f.num(nan), f.num(inf), ScriptAtom::boolean(false)}, "mode 160 0 0.000000 0;"},
        {"setMode", {f.num(320), f.num(240)}, ""},
        {"setQuality", {f.num(2.5), f.num(80)}, "quality 3 80;"},
        {"setQuality", {f.num(100)}, ""},
        {"setKeyFrameInterval", {f.num(-inf)}, "keys 0;"},
        {"setKeyFrameInterval", {}, ""},
        {"setMotionLevel", {f.num(30)}, "motion 30 -1;"},
        {"setMotionLevel", {f.num(30), f.num(500.4)}, "motion 30 500;"},
        {"setLoopback", {f.str("yes")}, "loopback 1;"},
        {"setLoopback", {f.num(0)}, "loopback 0;"},
        {"setLoopback", {}, ""},
    };
    for (const auto& r : rows) {
        f.service.calls.clear();
        f.method(cam, r.method, r.args);
        EXPECT_EQ(f.service.calls, r.call) << r.method << " with " << r.args.size() << " arguments";
    }
}

TEST(CameraNatives, ActivityReachesOnActivityOnceATick) {
    CameraRow f;
    // Without a camera made nothing is processed.
    tickCameras(f.rt);
    EXPECT_EQ(f.service.processed, 0);
    ScriptAtom cam = f.method(f.global("Camera"), "get");
    ASSERT_TRUE(cam.isObject());
    tickCameras(f.rt);
    EXPECT_EQ(f.service.processed, 1);
    EXPECT_TRUE(f.service.wanted.empty());
    // A handler keeps what it hears.
    ScriptObject* heard = f.rt.newArray();
    f.rt.setMember(f.rt.global, "heard", f.rt.objectValue(heard));
    ScriptObject* handler = f.rt.newHostFunction([heard](ScriptRuntime& r, ScriptAtom self, std::span<const ScriptAtom> a) {
        heard->pushElement(a.empty() ? r.string("none") : a[0]);
        heard->pushElement(ScriptAtom::boolean(self.object() != nullptr &&
                                               self.object()->kind() == ObjectKindCamera::Camera));
        return ScriptAtom::undefined();
    });
    f.rt.setMember(cam.object(), "onActivity", f.rt.objectValue(handler));
    f.service.pending = {{3, coreplayer::CameraEvent::kActivity, true},
                         {3, coreplayer::CameraEvent::kVideoFrame, false},
                         {9, coreplayer::CameraEvent::kActivity, true},
                         {3, coreplayer::CameraEvent::kActivity, false}};
    tickCameras(f.rt);
    EXPECT_EQ(f.service.wanted, (std::vector<int32_t>{3}));
    EXPECT_EQ(f.show(f.rt.objectValue(heard)), "[true|true|false|true]");
}

} // namespace
