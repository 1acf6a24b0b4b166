// The camera core: mode choice, the rate limit, the frame buffers, the
// attachment lists and the camera encoder's key frames, motion figure and
// messages.
#include "VideoReference.h"

#include "media/codecs/CameraDevice.h"
#include "media/codecs/CameraEncoder.h"
#include "media/codecs/CameraInstance.h"
#include "media/codecs/CameraSources.h"
#include "media/codecs/MediaAttachments.h"
#include "media/codecs/VideoDecoder.h"
#include "net/rtmp/FlvMessage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

using namespace coreplayer;

namespace {

// A device with a fixed list of modes, each offered at the asked rate.
class FakeCamera final : public PlatformCamera {
public:
    explicit FakeCamera(std::vector<std::pair<int, int>> sizes) : sizes_(std::move(sizes)) {}
    std::string getName() override { return "Fake"; }
    void start() override { ++starts; }
    void stop(int) override {}
    void offerModes(const CameraMode& request) override {
        auto& modes = core().nativeModes();
        if (!modes.empty()) {
            for (auto& m : modes) m.frameRate = request.frameRate;
            return;
        }
        for (auto [w, h] : sizes_) {
            CameraMode m;
            m.width = w;
            m.height = h;
            m.frameRate = request.frameRate;
            modes.insert(modes.begin(), m);
        }
    }
    void copyFrame(uint8_t*) override {}
    std::string getPosition() override { return position; }
    // A device picture of w x h, top row first, through the frame copy.
    void copy(const std::vector<uint32_t>& picture, int32_t w, int32_t h, uint8_t* buffer) {
        copyDeviceFrame(reinterpret_cast<const uint8_t*>(picture.data()), w, h, w * 4, buffer);
    }
    int starts = 0;
    std::string position = "unknown";

private:
    std::vector<std::pair<int, int>> sizes_;
};

struct TestClock {
    uint32_t now = 1000;
    TestClock() {
        setCameraTickClock([this] { return now; });
    }
    ~TestClock() { setCameraTickClock(nullptr); }
};

std::unique_ptr<FakeCamera> deviceWith(std::vector<std::pair<int, int>> sizes) {
    auto c = std::make_unique<FakeCamera>(std::move(sizes));
    c->adoptCore(std::make_unique<CoreCamera>("0"));
    c->core().init(c.get());
    return c;
}

} // namespace

// The device's sizes of the other platform, in its preset order.
TEST(CameraModes, ChoiceAmongPresetSizes) {
    TestClock clock;
    auto cam = deviceWith({{1280, 720}, {640, 480}, {480, 360}, {194, 144}});
    CoreCamera& c = cam->core();
    EXPECT_EQ(c.frameWidth, 160); // the default request, 160 x 120 at 15, from 194 x 144
    EXPECT_EQ(c.frameHeight, 120);
    EXPECT_EQ(c.chosenMode.width, 194);
    struct Case {
        int w, h;
        double fps;
        int modeW, frameW, frameH;
    } cases[] = {
        {320, 240, 15, 194, 192, 144}, {640, 480, 15, 640, 640, 480}, {2000, 1440, 15, 1280, 960, 720},
        {1920, 1440, 15, 1280, 960, 720}, {100, 100, 30, 194, 100, 100},
    };
    for (const Case& k : cases) {
        c.setMode(k.w, k.h, k.fps, true);
        EXPECT_EQ(c.chosenMode.width, k.modeW) << k.w << "x" << k.h;
        EXPECT_EQ(c.frameWidth, k.frameW) << k.w << "x" << k.h;
        EXPECT_EQ(c.frameHeight, k.frameH) << k.w << "x" << k.h;
    }
    const int generation = c.modeGeneration;
    c.setMode(640, 480, 90, true);
    EXPECT_EQ(c.modeGeneration, generation + 1);
    EXPECT_EQ(c.targetFrameRate, 60); // clamped to 0..60
}

TEST(CameraModes, RateScoreOfModesAtOrAboveTheRequest) {
    std::vector<CameraMode> modes(2);
    modes[0] = {320, 240, 10, true, false};
    modes[1] = {640, 480, 30, true, false};
    CameraMode request{320, 240, 30, false, false};
    CameraMode chosen;
    int32_t w = 0, h = 0;
    // Rate first: the 10 fps mode scores 67, the 30 fps one 0.
    ASSERT_TRUE(chooseCameraMode(modes, request, chosen, w, h));
    EXPECT_EQ(chosen.width, 640);
    EXPECT_EQ(w, 320); // cropped to the request, then cut to its size
    request.favourArea = true;
    ASSERT_TRUE(chooseCameraMode(modes, request, chosen, w, h));
    EXPECT_EQ(chosen.width, 320);
    std::vector<CameraMode> none;
    EXPECT_FALSE(chooseCameraMode(none, request, chosen, w, h));
}

TEST(CameraRate, FirstFrameDueThenByTheMeanInterval) {
    TestClock clock;
    RateHistory h;
    uint32_t at = 0;
    EXPECT_TRUE(h.isFrameDue(15, &at)); // nothing recorded yet
    EXPECT_EQ(at, 1000u);
    clock.now += 40;
    EXPECT_FALSE(h.isFrameDue(15, &at)); // 40 ms: mean 40
    clock.now += 26;
    EXPECT_TRUE(h.isFrameDue(15, &at)); // 66 ms: on time at the clock's resolution
    clock.now += 100;
    EXPECT_TRUE(h.isFrameDue(15, &at));
    clock.now += 40;
    EXPECT_TRUE(h.isFrameDue(15, &at)); // (66 + 100 + 40) / 3 reaches the interval
    clock.now += 10;
    EXPECT_FALSE(h.isFrameDue(15, &at));
    RateHistory::Stats s = h.stats();
    EXPECT_NEAR(s.frameRate, 3 * 1000.0 / 206, 1e-9);
    h.clear();
    EXPECT_EQ(h.stats().frameRate, 0);
}

TEST(CameraRate, HistoryKeepsItsWindowOfEntriesWithValues) {
    TestClock clock;
    RateHistory h;
    for (int i = 0; i < 40; ++i) {
        h.record(i % 2 ? 100 : 0, 10);
        clock.now += 50;
    }
    EXPECT_EQ(h.size(), 10u);
    RateHistory::Stats s = h.stats();
    EXPECT_NEAR(s.frameRate, 5 * 1000.0 / 500, 1e-9); // 5 of the 10 entries carry a value
    EXPECT_NEAR(s.dataRate, 500 * 1000.0 / 500, 1e-9);
}

TEST(CameraBuffers, GuardsNeverBlock) {
    TestClock clock;
    auto cam = deviceWith({{320, 240}});
    CoreCamera& c = cam->core();
    {
        CoreCamera::FrameBufferGuard r1(c, 0, false), r2(c, 0, false);
        EXPECT_TRUE(r1.ok() && r2.ok());
        CoreCamera::FrameBufferGuard w(c, 0, true);
        EXPECT_FALSE(w.ok()); // readers hold it
        CoreCamera::FrameBufferGuard w1(c, 1, true);
        EXPECT_TRUE(w1.ok());
        CoreCamera::FrameBufferGuard r3(c, 1, false);
        EXPECT_FALSE(r3.ok()); // a writer holds it
    }
    CoreCamera::FrameBufferGuard w(c, 0, true);
    EXPECT_TRUE(w.ok());
}

TEST(CameraCore, UsersStartAndStopTheDevice) {
    TestClock clock;
    auto cam = deviceWith({{320, 240}});
    CoreCamera& c = cam->core();
    c.addUsers(1);
    EXPECT_TRUE(c.running);
    EXPECT_NE(c.buffer(0), nullptr);
    c.addUsers(0);
    EXPECT_EQ(cam->starts, 1);
    c.setMode(320, 240, 15, true); // a mode change always stops
    EXPECT_FALSE(c.running);
    EXPECT_EQ(c.buffer(0), nullptr);
    c.addUsers(0);
    EXPECT_TRUE(c.running);
    c.addUsers(-1);
    EXPECT_FALSE(c.running);
}

TEST(CameraCore, SettersClamp) {
    TestClock clock;
    auto cam = deviceWith({{320, 240}});
    CoreCamera& c = cam->core();
    c.setQuality(0, 0);
    EXPECT_EQ(c.bandwidth, 16384);
    c.setQuality(-4, 101);
    EXPECT_EQ(c.bandwidth, 0);
    EXPECT_EQ(c.quality, 100);
    c.setMotionLevel(50, -1);
    EXPECT_EQ(c.motionTimeout, 2000);
    c.setMotionLevel(50, -5);
    EXPECT_EQ(c.motionTimeout, 0);
    c.setKeyFrameInterval(0);
    EXPECT_EQ(c.keyFrameInterval, 1);
}

TEST(MediaAttachments, DisplayListHandlesAndBackSlots) {
    DisplayAttachmentList list;
    int objectA = 0, objectB = 0;
    DisplayHandle* handleA = nullptr;
    DisplayHandle* handleB = nullptr;
    void* slotA = &list;
    void* slotB = &list;
    list.add(&objectA, handleA, &slotA);
    list.add(&objectA, handleA, &slotA); // once
    ASSERT_NE(handleA, nullptr);
    EXPECT_EQ(handleA->count, 2); // the object's own reference and one node
    list.add(&objectB, handleB, &slotB);
    list.remove(&list); // not attached: nothing
    EXPECT_EQ(DisplayAttachmentList::firstObject(list.first()), &objectB);
    // A display object that dies leaves its handle to the node.
    DisplayHandle* kept = handleA;
    releaseDisplayHandle(handleA);
    EXPECT_EQ(handleA, nullptr);
    EXPECT_EQ(kept->object, nullptr);
    EXPECT_EQ(kept->count, 1);
    list.clear();
    EXPECT_EQ(slotA, nullptr);
    EXPECT_EQ(slotB, nullptr);
    EXPECT_TRUE(list.empty());
    ASSERT_NE(handleB, nullptr);
    EXPECT_EQ(handleB->count, 1);
    releaseDisplayHandle(handleB);
}

TEST(MediaAttachments, StreamListByIdentity) {
    StreamAttachmentList list;
    int s1 = 0, s2 = 0;
    void* slot1 = &list;
    void* slot2 = &list;
    void* other = &list;
    auto* n = list.findOrAdd(&s1, &slot1);
    EXPECT_EQ(list.findOrAdd(&s1, &other), n);
    EXPECT_EQ(n->backSlot, &slot1); // kept
    list.findOrAdd(&s2, &slot2);
    list.remove(&s1);
    EXPECT_EQ(slot1, nullptr);
    EXPECT_NE(slot2, nullptr);
    list.clear();
    EXPECT_EQ(slot2, nullptr);
    EXPECT_NE(other, nullptr);
}

namespace {

// A picture of the pattern in a camera frame buffer (top row last).
std::vector<uint8_t> patternBuffer(int w, int h, int64_t frame) {
    std::vector<uint32_t> argb(size_t(w) * h);
    drawCameraPattern(argb.data(), w, h, frame);
    std::vector<uint8_t> buffer(argb.size() * 4);
    for (int y = 0; y < h; ++y) std::memcpy(&buffer[size_t(h - 1 - y) * w * 4], &argb[size_t(y) * w], size_t(w) * 4);
    return buffer;
}

} // namespace

TEST(CameraEncoder, KeyFramesMotionAndMessages) {
    TestClock clock;
    auto cam = deviceWith({{160, 120}});
    CoreCamera& c = cam->core();
    c.setQuality(0, 80);
    SorensonEncoder enc;
    VideoEncodeParams p;
    p.init(c, 160, 120, 15.0f);
    auto decoder = createVideoFrameDecoder(kVideoCodecSorenson);
    std::vector<uint8_t> still = patternBuffer(160, 120, 5);
    int32_t motion = -1;
    // No picture: nothing coded, no motion.
    EXPECT_EQ(enc.encodeFrame(p, motion), nullptr);
    EXPECT_EQ(motion, 0);
    for (int i = 0; i < 32; ++i) {
        std::vector<uint8_t> frame = i < 20 ? patternBuffer(160, 120, i) : still;
        p.setPicture(frame.data(), 4);
        FlvMessage* m = enc.encodeFrame(p, motion);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->type(), FlvMessage::kVideo);
        const bool key = i == 0 || i == 15 || i == 30;
        // One disposable picture after each key or reference picture.
        EXPECT_EQ(m->data()[0], key ? 0x12 : (i % 15) % 2 ? 0x32 : 0x22) << i;
        ASSERT_EQ(decodeFlvVideoMessage(*decoder, m->data(), m->dataSize()), VideoDecodeResult::kDecoded) << i;
        const VideoPicture& pic = decoder->picture();
        EXPECT_EQ(readCameraPattern(pic.pixels.data(), pic.width, pic.height, pic.width), i < 20 ? i : 5) << i;
        if (i == 0) {
            EXPECT_EQ(motion, sorensonMotionFigure(65280, 15)); // nothing before: all moved
        } else if (i >= 22) {
            // Unchanged: only the coding loss of the reference differs (21
            // still moves: the still picture 20 was disposable, so 21 is
            // coded against the moving reference 19).
            EXPECT_GE(motion, 95) << i;
        } else if (i < 20) {
            EXPECT_LE(motion, 70) << i; // an activity level of 50 or more
        }
        FlvMessage::release(m);
    }
    // A new size starts again with a key frame.
    std::vector<uint8_t> big = patternBuffer(320, 240, 1);
    p.init(c, 320, 240, 15.0f);
    p.setPicture(big.data(), 4);
    FlvMessage* m = enc.encodeFrame(p, motion);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->data()[0], 0x12);
    FlvMessage::release(m);
}

// Both a bandwidth and a quality: a picture that would take the data rate
// past the bandwidth is dropped, and the next one sent is a key frame.
TEST(CameraEncoder, OverTheBandwidthDropsAndRestartsWithAKeyFrame) {
    TestClock clock;
    auto cam = deviceWith({{160, 120}});
    CoreCamera& c = cam->core();
    c.setQuality(2000, 90); // far below what 15 pictures a second at quality 90 take
    c.setKeyFrameInterval(15);
    SorensonEncoder enc;
    VideoEncodeParams p;
    p.init(c, 160, 120, 15.0f);
    std::string kinds;
    for (int i = 0; i < 12; ++i) {
        std::vector<uint8_t> frame = patternBuffer(160, 120, i);
        p.setPicture(frame.data(), 4);
        int32_t motion = -1;
        FlvMessage* m = enc.encodeFrame(p, motion);
        kinds += !m ? '-' : m->data()[0] == 0x12 ? 'K' : 'i';
        if (m) FlvMessage::release(m);
        clock.now += 67; // 15 pictures a second
    }
    // The first picture goes; the rate stays over the bandwidth while the
    // window holds it, so pictures are dropped; the first one sent after a
    // drop is a key frame again.
    EXPECT_EQ(kinds[0], 'K') << kinds;
    ASSERT_NE(kinds.find('-'), std::string::npos) << kinds;
    for (size_t i = 1; i < kinds.size(); ++i)
        if (kinds[i - 1] == '-' && kinds[i] != '-') EXPECT_EQ(kinds[i], 'K') << kinds;
}

TEST(CameraEncoder, MotionFigure) {
    EXPECT_EQ(sorensonMotionFigure(0, 15), 100);
    EXPECT_EQ(sorensonMotionFigure(65280, 15), 28); // 3000 x 0.14 / 15
    EXPECT_EQ(sorensonMotionFigure(65280, 5), 42);  // the rate counts as 10 at least
}

TEST(CameraSources, PatternReadsBack) {
    for (int64_t n : {0, 1, 255, 4660, 65535}) {
        std::vector<uint32_t> argb(64 * 48);
        drawCameraPattern(argb.data(), 64, 48, n);
        EXPECT_EQ(readCameraPattern(argb.data(), 64, 48, 64), n);
    }
}

namespace {

struct StageOrientation {
    int32_t value = 1;
    StageOrientation() {
        setCameraOrientationSource([this] { return value; });
    }
    ~StageOrientation() { setCameraOrientationSource(nullptr); }
};

// A device at a position whose pictures are handed to the frame copy.
std::unique_ptr<FakeCamera> sensorAt(const std::string& position) {
    auto c = std::make_unique<FakeCamera>(std::vector<std::pair<int, int>>{{640, 480}, {480, 360}, {3, 2}});
    c->position = position;
    c->adoptCore(std::make_unique<CoreCamera>("0"));
    c->core().init(c.get());
    return c;
}

} // namespace

// The flips by the device's position and the stage's orientation: at the
// back rows are flipped; orientations 2 and 4 turn rows and pixels over
// once more; an unknown orientation keeps the flags of the last one.
TEST(CameraOrientation, FlagsByPositionAndOrientation) {
    StageOrientation stage;
    const struct {
        const char* position;
        int32_t orientation;
        bool flip, mirror;
    } rows[] = {
        {"back", 1, true, false},     // copied bottom-up, not mirrored
        {"back", 4, false, true},     // top-down and mirrored
        {"front", 1, false, false},   // top-down, not mirrored
        {"back", 3, true, false},
        {"back", 2, false, true},
        {"front", 2, true, true},
        {"front", 4, true, true},
        {"unknown", 3, false, false},
    };
    for (const auto& r : rows) {
        auto cam = sensorAt(r.position);
        stage.value = r.orientation;
        cam->updateOrientationFlags();
        EXPECT_EQ(cam->flipRows(), r.flip) << r.position << " " << r.orientation;
        EXPECT_EQ(cam->mirrorRows(), r.mirror) << r.position << " " << r.orientation;
        EXPECT_EQ(cam->appliedOrientation(), r.orientation);
        // Orientation 0 (or one past 4) changes nothing.
        for (int32_t none : {0, 5}) {
            stage.value = none;
            cam->updateOrientationFlags();
            EXPECT_EQ(cam->flipRows(), r.flip);
            EXPECT_EQ(cam->mirrorRows(), r.mirror);
            EXPECT_EQ(cam->appliedOrientation(), r.orientation);
        }
        cam->clearOrientationFlags();
        EXPECT_FALSE(cam->flipRows());
        EXPECT_FALSE(cam->mirrorRows());
        EXPECT_EQ(cam->appliedOrientation(), 0);
    }
    // Another orientation mode fixes the flags by the position alone, until
    // they are cleared.
    auto back = sensorAt("back");
    back->setOrientationMode(0);
    stage.value = 2;
    back->updateOrientationFlags();
    EXPECT_TRUE(back->flipRows());
    EXPECT_FALSE(back->mirrorRows());
    EXPECT_EQ(back->appliedOrientation(), 0);
    stage.value = 4;
    back->updateOrientationFlags();
    EXPECT_TRUE(back->flipRows());
    EXPECT_FALSE(back->mirrorRows());
}

// The copy into the frame buffer: centred, and turned by the flags.
TEST(CameraOrientation, FrameCopyCentresAndTurns) {
    StageOrientation stage;
    // A 3 x 2 picture p0 p1 p2 / p3 p4 p5 into a 3 x 2 frame buffer.
    const std::vector<uint32_t> picture = {0, 1, 2, 3, 4, 5};
    const struct {
        const char* position;
        int32_t orientation;
        std::vector<uint32_t> buffer; // buffer rows in memory order
    } rows[] = {
        {"front", 1, {0, 1, 2, 3, 4, 5}}, // one block as it is
        {"back", 1, {3, 4, 5, 0, 1, 2}},  // from the last row upwards
        {"back", 4, {2, 1, 0, 5, 4, 3}},  // each row's pixels reversed
        {"front", 2, {5, 4, 3, 2, 1, 0}}, // the whole block reversed
    };
    for (const auto& r : rows) {
        auto cam = sensorAt(r.position);
        cam->core().setMode(3, 2, 15, true);
        ASSERT_EQ(cam->core().frameWidth, 3);
        ASSERT_EQ(cam->core().frameHeight, 2);
        stage.value = r.orientation;
        std::vector<uint32_t> buffer(6, 99);
        cam->copy(picture, 3, 2, reinterpret_cast<uint8_t*>(buffer.data()));
        EXPECT_EQ(buffer, r.buffer) << r.position << " " << r.orientation;
        EXPECT_EQ(cam->core().bytesPerPixel, 4);
    }
    // A 640 x 480 frame from a 480 x 360 picture: placed 80 pixels from the
    // left and 60 rows down; the rest keeps what the buffer held.
    stage.value = 1;
    auto cam = sensorAt("front");
    cam->core().setMode(640, 480, 15, true);
    ASSERT_EQ(cam->core().frameWidth, 640);
    std::vector<uint32_t> small(480 * 360);
    for (size_t i = 0; i < small.size(); ++i) small[i] = uint32_t(i);
    std::vector<uint32_t> frame(640 * 480, 0xDEADBEEFu);
    cam->copy(small, 480, 360, reinterpret_cast<uint8_t*>(frame.data()));
    EXPECT_EQ(frame[60 * 640 + 80], 0u);
    EXPECT_EQ(frame[60 * 640 + 79], 0xDEADBEEFu);
    EXPECT_EQ(frame[59 * 640 + 80], 0xDEADBEEFu);
    EXPECT_EQ(frame[(60 + 359) * 640 + 80 + 479], uint32_t(480 * 360 - 1));
    EXPECT_EQ(frame[(60 + 359) * 640 + 80 + 480], 0xDEADBEEFu);
    EXPECT_EQ(frame[(60 + 360) * 640 + 80], 0xDEADBEEFu);
    // The other way round the picture is cut: its middle 480 x 360.
    cam->core().setMode(480, 360, 15, true);
    ASSERT_EQ(cam->core().frameWidth, 480);
    std::vector<uint32_t> big(640 * 480);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint32_t(i);
    std::vector<uint32_t> cut(480 * 360);
    cam->copy(big, 640, 480, reinterpret_cast<uint8_t*>(cut.data()));
    EXPECT_EQ(cut[0], uint32_t(60 * 640 + 80));
    EXPECT_EQ(cut[359 * 480 + 479], uint32_t((60 + 359) * 640 + 80 + 479));
}

// The host's pattern camera gives its pictures as a sensor would, so that
// the copy's turns show them upright in every orientation: the frame number
// reads back from the top row of the picture (the buffer's last row), left
// to right, and follows the stage when it turns between frames too.
TEST(CameraOrientation, HostCameraFramesShowUpright) {
    TestClock clock;
    StageOrientation stage;
    double ms = 1000;
    auto cam = std::make_unique<HostCamera>(HostCamera::Kind::kPattern, nullptr, [&] { return ms; }, false);
    cam->adoptCore(std::make_unique<CoreCamera>("0"));
    CoreCamera& c = cam->core();
    c.init(cam.get());
    c.setMode(160, 120, 10, true);
    c.addUsers(1);
    ASSERT_TRUE(c.running);
    const int32_t w = c.frameWidth, h = c.frameHeight;
    std::vector<uint8_t> buffer(size_t(w) * size_t(h) * 4);
    std::vector<uint32_t> picture(size_t(w) * size_t(h));
    for (int64_t frame = 0; frame < 8; ++frame) {
        // The stage turns before some frames and between a frame and its copy
        // at others.
        stage.value = int32_t(frame % 4) + 1;
        cam->yield();
        if (frame % 3 == 2) stage.value = 5 - stage.value;
        cam->copyFrame(buffer.data());
        cam->copyFrameToBitmap(buffer.data(), picture.data(), w, h, w);
        EXPECT_EQ(readCameraPattern(picture.data(), w, h, w), frame) << "orientation " << stage.value;
        // The bar is 4 x the frame number from the left edge.
        EXPECT_EQ(picture[size_t(h - 1) * size_t(w) + size_t(frame * 4)], 0xFFFFFFFFu);
        ms += 100;
        clock.now = uint32_t(ms);
    }
    c.addUsers(-1);
}

// One camera captures at a time: starting a second suspends the first,
// stopping the second starts the first again; a suspended camera told to
// start stays suspended; a suspended camera whose users leave stays stopped.
TEST(CameraSources, SecondCameraSuspendsTheFirst) {
    TestClock clock;
    PlatformCameraManager& manager = PlatformCameraManager::shared();
    manager.reset();
    manager.setDeviceSource([] {
        std::vector<std::unique_ptr<PlatformCamera>> list;
        for (int i = 0; i < 2; ++i)
            list.push_back(std::make_unique<HostCamera>(HostCamera::Kind::kPattern, nullptr, [] { return 0.0; }, false));
        return list;
    });
    const std::vector<PlatformCamera*> cams = manager.cameras();
    ASSERT_EQ(cams.size(), 2u);
    auto* a = static_cast<HostCamera*>(cams[0]);
    auto* b = static_cast<HostCamera*>(cams[1]);
    a->core().addUsers(1);
    EXPECT_TRUE(a->running());
    b->core().addUsers(1);
    EXPECT_TRUE(b->running());
    EXPECT_FALSE(a->running());
    EXPECT_TRUE(a->suspended());
    EXPECT_TRUE(a->core().running); // the core still counts it as capturing
    // A suspended camera told to start waits: the one capturing goes on.
    a->start();
    EXPECT_TRUE(a->suspended());
    EXPECT_FALSE(a->running());
    EXPECT_TRUE(b->running());
    b->core().addUsers(-1);
    EXPECT_FALSE(b->running());
    EXPECT_TRUE(a->running());
    EXPECT_FALSE(a->suspended());
    // Suspended again, then its own users leave: it does not start again.
    b->core().addUsers(1);
    EXPECT_TRUE(a->suspended());
    a->core().addUsers(-1);
    EXPECT_FALSE(a->suspended());
    b->core().addUsers(-1);
    EXPECT_FALSE(a->running());
    EXPECT_FALSE(b->running());
    manager.reset();
    manager.setDeviceSource(nullptr);
}

TEST(CameraSources, Y4mFilesThatCannotServe) {
    const std::string dir = ::testing::TempDir();
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
        const char* message;
    } cases[] = {
        {"none.y4m", "", false, "not a YUV4MPEG2 file"},
        {"size.y4m", "YUV4MPEG2 W0 H10\n", false, "bad width"},
        {"huge.y4m", "YUV4MPEG2 W8192 H8192\n", false, "too large"},
        {"deep.y4m", "YUV4MPEG2 W2 H2 C420p10\n", false, "colour space"},
        {"rate.y4m", "YUV4MPEG2 W2 H2 F0:0\n", false, "frame rate"},
        {"short.y4m", "YUV4MPEG2 W2 H2\nFRAME\n\x10\x10\x10\x10\x80\x80" "FRAME\n\x10", true, "cut short"},
        {"long.y4m", "YUV4MPEG2 W2 H2 " + std::string(5000, 'X') + "\n", false, "not a YUV4MPEG2 file"},
    };
    for (const Case& k : cases) {
        const std::string path = dir + "/" + k.name;
        std::ofstream(path, std::ios::binary) << k.bytes;
        Y4mFile f;
        std::string error, warning;
        EXPECT_EQ(f.open(path, error, warning), k.opens) << k.name;
        EXPECT_NE((k.opens ? warning : error).find(k.message), std::string::npos) << k.name << ": " << error << warning;
        if (k.opens) {
            std::vector<uint32_t> out;
            EXPECT_EQ(f.frameCount(), 1u);
            EXPECT_TRUE(f.readFrame(7, out)); // frames loop
            EXPECT_EQ(out.size(), 4u);
        }
        std::remove(path.c_str());
    }
}

namespace {

// A publishing stream as the stream engine will offer it.
class FakeSink final : public CameraStreamSink {
public:
    explicit FakeSink(TestClock& clock) : clock_(clock) {}
    bool publishing() override { return true; }
    bool acceptsVideo() override { return accepting; }
    uint32_t streamId() override { return 5; }
    uint32_t publishClock() override { return clock_.now - 1000; }
    void sendVideo(FlvMessage* m) override {
        sent.emplace_back(m->data(), m->data() + m->dataSize());
        stamps.push_back(m->timestamp());
        EXPECT_EQ(m->streamId(), 5u);
        FlvMessage::release(m);
    }
    void countDroppedFrame() override { ++dropped; }
    bool accepting = true;
    int dropped = 0;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<uint32_t> stamps;

private:
    TestClock& clock_;
};

} // namespace

TEST(CameraInstance, CodesFramesForPublishingStreams) {
    TestClock clock;
    double ms = 1000;
    auto cam = std::make_unique<HostCamera>(HostCamera::Kind::kPattern, nullptr, [&] { return ms; }, false);
    cam->adoptCore(std::make_unique<CoreCamera>("0"));
    cam->core().init(cam.get());
    cam->core().setMode(160, 120, 15, true);
    CameraInstance instance(1, cam->core(), true);
    FakeSink live(clock), snapshot(clock), full(clock);
    full.accepting = false;
    snapshot.snapshotMode = 1;
    snapshot.snapshotMilliseconds = 10;
    void* liveSlot = &instance;
    void* snapshotSlot = &instance;
    void* fullSlot = &instance;
    instance.addStream(&live, &liveSlot);
    instance.addStream(&full, &fullSlot);
    std::vector<CameraEvent> events;
    for (int i = 0; i < 40; ++i) {
        if (i == 5) instance.addStream(&snapshot, &snapshotSlot);
        instance.tick(false, events);
        ms += 1000.0 / 30;
        clock.now = uint32_t(ms);
    }
    // Frames at the camera's 15 a second, key frames by the interval.
    ASSERT_GE(live.sent.size(), 18u);
    EXPECT_EQ(live.sent[0][0], 0x12);
    EXPECT_EQ(live.sent[1][0], 0x32);
    EXPECT_EQ(live.sent[2][0], 0x22);
    EXPECT_EQ(live.sent[15][0], 0x12);
    for (size_t i = 1; i < live.stamps.size(); ++i) EXPECT_GE(live.stamps[i], live.stamps[i - 1]);
    // The snapshot: one frame and its one-byte trailer 10 ms after, then detached.
    ASSERT_EQ(snapshot.sent.size(), 2u);
    EXPECT_EQ(snapshot.sent[0][0], 0x12);
    EXPECT_EQ(snapshot.sent[1], std::vector<uint8_t>{2});
    EXPECT_EQ(snapshot.stamps[1], snapshot.stamps[0] + 10);
    EXPECT_EQ(snapshotSlot, nullptr);
    EXPECT_EQ(snapshot.snapshotMode, 0);
    // A stream whose channel takes nothing counts the frames it missed.
    EXPECT_TRUE(full.sent.empty());
    EXPECT_EQ(size_t(full.dropped), live.sent.size());
    EXPECT_NE(fullSlot, nullptr);
    // Without a Video there is nothing to show: no "videoFrame".
    for (const CameraEvent& e : events) EXPECT_NE(e.kind, CameraEvent::kVideoFrame);
    instance.removeStream(&live);
    EXPECT_EQ(liveSlot, nullptr);
}

// The camera's coded frames, put in an FLV file as they come, decode in
// ffmpeg close to the camera pictures, at the sizes a camera delivers
// (odd ones too), with a key picture at each interval and a disposable
// picture after each key or reference picture. ffmpeg skips a disposable
// picture while it has seen only one reference picture (it treats it as a
// picture that needs two), so the file starts with the first key picture
// twice: then every picture of the stream is decoded.
TEST(CameraEncoder, FfmpegDecodesTheCodedFrames) {
    if (!videoref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    TestClock clock;
    auto cam = deviceWith({{160, 120}});
    CoreCamera& c = cam->core();
    c.setQuality(0, 90);
    c.setKeyFrameInterval(5);
    const int frames = 8;
    for (auto [w, h] : {std::pair{160, 120}, {100, 75}, {175, 143}, {192, 144}}) {
        SorensonEncoder enc;
        VideoEncodeParams p;
        p.init(c, w, h, 15.0f);
        std::vector<uint8_t> flv = {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0};
        auto be = [&flv](uint32_t x, int bytes) {
            for (int i = bytes - 1; i >= 0; --i) flv.push_back(uint8_t(x >> (8 * i)));
        };
        std::vector<std::vector<uint8_t>> sources;
        for (int i = 0; i < frames; ++i) {
            std::vector<uint8_t> frame = patternBuffer(w, h, i * 3);
            p.setPicture(frame.data(), 4);
            int32_t motion = 0;
            FlvMessage* m = enc.encodeFrame(p, motion);
            ASSERT_NE(m, nullptr);
            // After each key picture: disposable, reference, disposable, ...
            EXPECT_EQ(m->data()[0], i % 5 == 0 ? 0x12 : i % 5 % 2 ? 0x32 : 0x22) << w << "x" << h << " frame " << i;
            for (int copy = 0; copy < (i == 0 ? 2 : 1); ++copy) {
                flv.push_back(9);
                be(m->dataSize(), 3);
                be(uint32_t(i * 66 + copy), 3);
                flv.push_back(0);
                be(0, 3);
                flv.insert(flv.end(), m->data(), m->data() + m->dataSize());
                be(m->dataSize() + 11, 4);
            }
            FlvMessage::release(m);
            // The source top-down as RGB, as ffmpeg gives it back.
            std::vector<uint8_t> rgb;
            for (int y = h - 1; y >= 0; --y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* px = &frame[(size_t(y) * w + x) * 4];
                    rgb.insert(rgb.end(), {px[2], px[1], px[0]});
                }
            sources.push_back(std::move(rgb));
        }
        const std::string dir = videoref::scratchDir();
        std::ofstream(dir + "/camera.flv", std::ios::binary)
            .write(reinterpret_cast<const char*>(flv.data()), long(flv.size()));
        ASSERT_TRUE(videoref::ffmpeg("-i " + dir + "/camera.flv -vsync passthrough -f rawvideo -pix_fmt rgb24 " + dir +
                                     "/decoded.raw"));
        const std::vector<uint8_t> decoded = videoref::readFile(dir + "/decoded.raw");
        const size_t n = size_t(w) * h * 3;
        ASSERT_EQ(decoded.size(), n * (frames + 1)) << w << "x" << h;
        for (int i = 0; i < frames; ++i)
            EXPECT_GE(videoref::psnr(decoded.data() + (i + 1) * n, sources[size_t(i)].data(), n), 28.0)
                << w << "x" << h << " frame " << i;
    }
}

// The script side's lookups: an instance is handed out again only to a
// caller of the domain that made it; a rescan keeps the camera of a device
// seen before, and one that went stays (found by no name) while an
// instance uses it; the privacy answers mute and report.
namespace {

// `devices` pattern cameras listed by the process's manager, and the
// service over them; all reset at the end.
struct PatternCameras {
    int devices = 1;
    PatternCameras() {
        PlatformCameraManager::shared().reset();
        PlatformCameraManager::shared().setDeviceSource([this] {
            std::vector<std::unique_ptr<PlatformCamera>> out;
            for (int i = 0; i < devices; ++i)
                out.push_back(std::make_unique<HostCamera>(HostCamera::Kind::kPattern, nullptr, [] { return 0.0; }, false));
            return out;
        });
    }
    ~PatternCameras() {
        CameraInstances::shared().releaseAll();
        CameraInstances::shared().setAccess(CameraInstances::Access::kGrant);
        PlatformCameraManager::shared().reset();
        PlatformCameraManager::shared().setDeviceSource(nullptr);
    }
};

} // namespace

TEST(CameraInstances, DomainsRescanAndPrivacy) {
    PatternCameras pattern;
    int& devices = pattern.devices;
    PlatformCameraManager& manager = PlatformCameraManager::shared();
    CameraInstances& cameras = CameraInstances::shared();
    int player = 0, other = 0;
    std::string setting;
    const int32_t a = cameras.getCameraFor(&player, nullptr, setting, "http://a.example");
    ASSERT_GT(a, 0);
    EXPECT_EQ(cameras.getCameraFor(&player, nullptr, setting, "http://a.example"), a);
    const int32_t b = cameras.getCameraFor(&player, nullptr, setting, "http://b.example");
    EXPECT_GT(b, 0);
    EXPECT_NE(b, a);
    EXPECT_EQ(cameras.instance(&player, a)->domain(), "http://a.example");
    EXPECT_FALSE(cameras.muted(&player, a));

    // The same device again: the same camera, same index.
    CoreCamera* before = &cameras.instance(&player, a)->device();
    cameras.scanHardware();
    EXPECT_EQ(cameras.names().size(), 1u);
    EXPECT_EQ(manager.findByName("0"), before);
    // The device goes while in use: kept, but no name finds it; the
    // player's default lookup still gets its default camera.
    devices = 0;
    cameras.scanHardware();
    EXPECT_TRUE(cameras.names().empty());
    EXPECT_EQ(cameras.getCameraFor(&player, nullptr, setting, "http://a.example"), a);
    const std::string zero = "0", removed = "-1";
    EXPECT_EQ(cameras.getCameraFor(&player, &zero, setting, "http://a.example"), 0);
    EXPECT_EQ(cameras.getCameraFor(&player, &removed, setting, "http://a.example"), 0);
    EXPECT_EQ(cameras.getCameraFor(&other, nullptr, setting, "http://a.example"), 0);
    CameraFigures f; // the instance still reads its camera
    ASSERT_TRUE(cameras.figures(&player, a, f));
    EXPECT_EQ(f.index, "-1");
    // Unused now, it goes on the next rescan; a new device is listed.
    cameras.releasePlayer(&player);
    devices = 1;
    cameras.scanHardware();
    ASSERT_EQ(manager.cameras().size(), 1u);
    EXPECT_EQ(manager.cameras()[0]->core().name, "0");

    // Privacy: refused until asked, then per the answer, once per instance.
    using Access = CameraInstances::Access;
    for (Access access : {Access::kDeny, Access::kAsk}) {
        cameras.setAccess(access);
        const int32_t id = cameras.getCameraFor(&other, nullptr, setting, "");
        ASSERT_GT(id, 0);
        EXPECT_TRUE(cameras.muted(&other, id));
        std::vector<CameraEvent> events;
        auto answers = [&] {
            std::vector<std::pair<int32_t, bool>> out;
            for (const CameraEvent& e : events)
                if (e.kind == CameraEvent::kStatus) out.push_back({e.id, e.activating});
            return out;
        };
        cameras.process(&other, kCameraScriptSide, {}, events);
        EXPECT_TRUE(answers().empty()); // nothing attached: not asked yet
        std::shared_ptr<VideoFeed> shown = cameras.videoFeed(&other, id);
        cameras.process(&other, kCameraScriptSide, {}, events);
        cameras.process(&other, kCameraScriptSide, {}, events);
        const bool refused = access == Access::kDeny;
        ASSERT_EQ(answers().size(), 1u);
        EXPECT_EQ(answers()[0], std::make_pair(id, refused));
        EXPECT_EQ(cameras.muted(&other, id), refused);
        cameras.releasePlayer(&other);
    }
}

// Both script worlds tick a player's shared instances: each hears every
// event once, whichever side's tick made it.
TEST(CameraInstances, BothSidesHearEachEventOnce) {
    PatternCameras pattern;
    CameraInstances& cameras = CameraInstances::shared();
    cameras.setAccess(CameraInstances::Access::kAsk);
    int player = 0;
    std::string setting;
    const int32_t id = cameras.getCameraFor(&player, nullptr, setting, "application");
    ASSERT_GT(id, 0);
    auto statuses = [](const std::vector<CameraEvent>& events) {
        std::string out;
        for (const CameraEvent& e : events)
            if (e.kind == CameraEvent::kStatus) out += std::to_string(e.id) + (e.activating ? " muted;" : " allowed;");
        return out;
    };
    std::vector<CameraEvent> script, legacy;
    cameras.process(&player, kCameraScriptSide, {}, script);
    cameras.process(&player, kCameraLegacySide, {}, legacy);
    EXPECT_EQ(statuses(script) + statuses(legacy), ""); // not attached: not asked
    std::shared_ptr<VideoFeed> shown = cameras.videoFeed(&player, id);
    const std::string answer = std::to_string(id) + " allowed;";
    // The legacy side's tick asks; the script side hears the answer too.
    legacy.clear();
    cameras.process(&player, kCameraLegacySide, {}, legacy);
    EXPECT_EQ(statuses(legacy), answer);
    script.clear();
    cameras.process(&player, kCameraScriptSide, {}, script);
    EXPECT_EQ(statuses(script), answer);
    // Once each.
    script.clear();
    legacy.clear();
    cameras.process(&player, kCameraScriptSide, {}, script);
    cameras.process(&player, kCameraLegacySide, {}, legacy);
    EXPECT_EQ(statuses(script) + statuses(legacy), "");
    EXPECT_FALSE(cameras.muted(&player, id));
    // A side that is not a side hears nothing.
    std::vector<CameraEvent> none;
    cameras.process(&player, 7, {}, none);
    EXPECT_TRUE(none.empty());
}
