// A legacy movie's attached bitmaps drawn by the GPU renderer: the frames
// match the software renderer's, for each pixel-snapping mode, smoothed and
// not, at whole and fractional places either side of the origin, at their
// own size, near it, above five times and turned, under alpha and a colour
// transform, masked and inside a cached clip, and after their pixels change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/display/BitmapNatives.h"
#include "avm1/GeometryGlue.h"
#include "platform/qel/app/EGLDevice.h"
#include "player/View.h"
#include "player/movie/DisplayList.h"
#include "player/movie/RenderPass.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLDisplay.h"
#include "render/gpu/GPUStagePass.h"
#include "tests/avm1/LegacyClipsFixture.h"

using namespace avm1;
using coreplayer::DisplayList;
using coreplayer::GLGPUDisplay;
using coreplayer::GPUStagePass;
using coreplayer::SurfacePixels;
using coreplayer::View;

namespace {

// Both renderers, the view layout and the readback use this one size, because the two frames are
// compared index by index.
constexpr int kWidth = 200, kHeight = 100;

// Draws one display list two ways: gpuFrame goes through the GL display and reads the pixels back,
// softwareFrame renders into memory. Both return 0x00RRGGBB words, top row first, so a test can
// compare them directly.
class GPULegacyAttachedBitmap : public avm1test::LegacyClipsFixture {
protected:
    int movieVersion() const override { return 8; }
    void SetUp() override {
        LegacyClipsFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before player is used.
        if (HasFatalFailure()) return;
        // The last argument 0 keeps a value already set in the environment. The call comes before
        // the device is created so that Mesa can see it.
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
        std::string error;
        auto device = qelapp::EGLDevice::create(error);
        // After a skip TearDown still runs, with view and display null, so it must only reset
        // them.
        if (!device) GTEST_SKIP() << "no EGL device: " << error;
        coreplayer::installBitmapDrawing();
        rt().setVersions(8, 8);
        player->layoutStageView(kWidth, kHeight);
        list = player->mainDisplayList();
        view = std::make_unique<View>(*player, *list);
        display = std::make_unique<GLGPUDisplay>(*view, kWidth, kHeight, std::move(device));
        ASSERT_TRUE(display->initialise());
    }
    void TearDown() override {
        // Teardown runs in reverse order of dependence: the roots need the runtime, the display
        // was built on the view, and the view on the player that the base fixture looks after.
        keep.clear();
        display.reset();
        view.reset();
        LegacyClipsFixture::TearDown();
    }
    // The fill is passed as a double, which holds every uint32_t exactly, including values such as
    // 0xFF3060C0 that overflow a signed 32-bit integer. The root in keep holds the bitmap until
    // TearDown, even after its clip is removed.
    ScriptAtom newBitmap(int w, int h, bool transparent, uint32_t fill) {
        ScriptAtom cls = rt().objectValue(classByDottedName(rt(), "tevix.display.BitmapData"));
        const ScriptAtom args[4] = {num(w), num(h), ScriptAtom::boolean(transparent), num(double(fill))};
        ScriptAtom bd = rt().construct(cls, args);
        keep.push_back(std::make_unique<ScriptRoot>(rt(), bd));
        return bd;
    }
    // The GPU's frame and the software renderer's, ARGB top row first.
    std::vector<uint32_t> gpuFrame(GPUStagePass& pass) {
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(pass.drawStageInto(*list, *display));
        const coreplayer::GLApi& gl = display->gl();
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        // ReadPixels reads the bound framebuffer, so the window's is bound explicitly, whatever
        // the pass left bound.
        gl.BindFramebuffer(GL_FRAMEBUFFER, display->device()->windowFramebuffer());
        gl.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        display->markAllDirty();
        std::vector<uint32_t> out(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // GL returns the bottom row first, so rows are flipped: y = 0 reads row 99,
                // starting at byte 99 * 200 * 4 = 79200. Alpha is dropped.
                const uint8_t* p = &rgba[(size_t(kHeight - 1 - y) * kWidth + x) * 4];
                out[size_t(y) * kWidth + x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        return out;
    }
    std::vector<uint32_t> softwareFrame() {
        std::vector<uint32_t> argb(size_t(kWidth) * kHeight);
        coreplayer::renderStage(*list, SurfacePixels{argb.data(), kWidth, kHeight, kWidth * 4});
        // Clears alpha to match gpuFrame's words; otherwise whole-word comparisons would differ on
        // every opaque pixel.
        for (uint32_t& v : argb) v &= 0xFFFFFFu;
        return argb;
    }

    // Borrowed from the player, not owned.
    DisplayList* list = nullptr;
    std::unique_ptr<View> view;
    std::unique_ptr<GLGPUDisplay> display;
    std::vector<std::unique_ptr<ScriptRoot>> keep;
};

} // namespace

TEST_F(GPULegacyAttachedBitmap, FramesMatchTheSoftwareFrames) {
    enum Look { kPlain, kAlpha, kColour, kMasked, kCached };
    const struct {
        const char* mode;
        bool smoothing, transparent;
        double x, y, scale, rotation;
        Look look;
    } cases[] = {
        {"auto", false, false, 60, 20, 100, 0, kPlain},       {"auto", false, false, 60.5, 20.25, 100, 0, kPlain},
        {"always", false, false, 60.3, 20.6, 100, 0, kPlain}, {"never", true, false, 60.4, 20.5, 100, 0, kPlain},
        {"auto", true, false, 60.5, 20, 100.05, 0, kPlain},   {"always", false, true, -6.3, 20.4, 130, 0, kPlain},
        {"always", true, false, 60.2, 10.7, 550, 0, kPlain},  {"never", false, false, 60.4, 10.3, 777, 0, kPlain},
        {"always", true, true, 80, 20, 150, 30, kPlain},      {"auto", false, false, 60, 20, 100, 0, kAlpha},
        {"auto", false, true, 60, 20, 100, 0, kColour},       {"always", false, false, 60.5, 20, 100, 0, kMasked},
        {"always", false, false, 60.5, 20.25, 100, 0, kCached}, {"auto", true, false, 60, 20, 200, 0, kCached},
    };
    // Stage quality high: four device units a pixel, where snapping acts.
    rt().setMember(root, "_quality", str("HIGH"));
    // Laid out again because SetUp did so before the quality was changed.
    player->layoutStageView(kWidth, kHeight);
    int index = 0;
    GPUStagePass bare;
    // The stage without any bitmap, drawn with its own pass; the shown count below is measured
    // against it.
    const std::vector<uint32_t> without = gpuFrame(bare);
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.mode) + (k.smoothing ? " smoothed" : "") + " at " + std::to_string(k.x) + "," +
                     std::to_string(k.y) + " scale " + std::to_string(k.scale) + " look " + std::to_string(k.look));
        ScriptAtom holder = call(rt().objectValue(root), "createEmptyMovieClip", {str("holder"), num(40)});
        rt().setMember(holder.object(), "_x", num(k.x));
        rt().setMember(holder.object(), "_y", num(k.y));
        rt().setMember(holder.object(), "_xscale", num(k.scale));
        rt().setMember(holder.object(), "_yscale", num(k.scale));
        rt().setMember(holder.object(), "_rotation", num(k.rotation));
        ScriptAtom bd = newBitmap(12, 8, k.transparent, k.transparent ? 0x90FFC040u : 0xFF3060C0u);
        // The incremented index seeds the noise, so each case has its own pattern and repeats it
        // on every run. Channel bits 7 are red, green and blue; 15 adds alpha for transparent
        // bitmaps.
        call(bd, "noise", {num(++index), num(0), num(255), num(k.transparent ? 15 : 7), ScriptAtom::boolean(false)});
        call(holder, "attachBitmap", {bd, num(1), str(k.mode), ScriptAtom::boolean(k.smoothing)});
        // Stays a non-object except in the masked case, which the cleanup at the end of the loop
        // tests.
        ScriptAtom mask;
        if (k.look == kAlpha) rt().setMember(holder.object(), "_alpha", num(50));
        if (k.look == kColour) {
            ScriptAtom color = rt().construct(rt().getMember(rt().global, "Color"), std::vector<ScriptAtom>{holder});
            ScriptObject* t = rt().newObject();
            // Percentages here and offsets below: a channel of 200 becomes about 200 * 0.6 + 40 =
            // 160.
            for (const char* c : {"ra", "ga", "ba"}) rt().setMember(t, c, num(60));
            for (const char* c : {"rb", "gb", "bb"}) rt().setMember(t, c, num(40));
            call(color, "setTransform", {rt().objectValue(t)});
        }
        if (k.look == kMasked) {
            mask = call(rt().objectValue(root), "createEmptyMovieClip", {str("mask"), num(41)});
            call(mask, "beginFill", {num(0)});
            // The mask is a child of the root, not of the holder, so its corners are in root
            // coordinates. With x = 60.5 and y = 20 it spans 63 to 68.75 by 21.5 to 26.75, inside
            // the 12 x 8 bitmap and with fractional edges.
            const double x0 = k.x + 2.5, y0 = k.y + 1.5, x1 = k.x + 8.25, y1 = k.y + 6.75;
            call(mask, "moveTo", {num(x0), num(y0)});
            call(mask, "lineTo", {num(x1), num(y0)});
            call(mask, "lineTo", {num(x1), num(y1)});
            call(mask, "lineTo", {num(x0), num(y1)});
            call(mask, "lineTo", {num(x0), num(y0)});
            call(mask, "endFill");
            call(holder, "setMask", {mask});
        }
        if (k.look == kCached) rt().setMember(holder.object(), "cacheAsBitmap", ScriptAtom::boolean(true));
        runUntil(*player, clock.nowMs() + 150, 10);
        // One pass serves all three frames of a case; a new one per frame would have nothing kept
        // to go stale.
        GPUStagePass pass;
        for (int frame = 0; frame < 3; ++frame) {
            // Frame 1 sets pixel (3, 2) to 0xDFCFBF and frame 2 sets (6, 4) to 0xBF9F7F, both
            // within the 12 x 8 bitmap.
            if (frame > 0) {
                // The pixels change between frames (kept textures must follow).
                call(bd, "setPixel", {num(frame * 3), num(frame * 2), num(double(0xFFFFFF - frame * 0x203040))});
                runUntil(*player, clock.nowMs() + 100, 100);
            }
            // The player does not advance between the two draws, so both show the same state.
            const std::vector<uint32_t> gpu = gpuFrame(pass), cpu = softwareFrame();
            // As the frame tests compare: within 2 a channel but for edge
            // pixels (at most 1 % of the stage), none more than 32 apart.
            int over2 = 0, over32 = 0, shown = 0;
            // d is the largest difference over the three channels: 0x3060C0 against 0x3163C0 gives
            // 3, which counts in over2 but not in over32.
            for (size_t i = 0; i < gpu.size(); ++i) {
                int d = 0;
                for (int sh = 0; sh < 24; sh += 8)
                    d = std::max(d, std::abs(int(gpu[i] >> sh & 0xFF) - int(cpu[i] >> sh & 0xFF)));
                over2 += d > 2;
                over32 += d > 32;
                shown += gpu[i] != without[i];
            }
            EXPECT_EQ(over32, 0) << "frame " << frame;
            EXPECT_LE(over2, kWidth * kHeight / 100) << "frame " << frame;
            // Without this, two equally empty frames would pass. The masked case shows least,
            // about 5.75 * 5.25 = 30 pixels.
            EXPECT_GE(shown, 20) << "frame " << frame; // the picture is on the stage
        }
        // Each case reuses the same names and depths, so its clips go, and the player runs on,
        // before the next case starts.
        call(holder, "removeMovieClip");
        if (mask.isObject()) call(mask, "removeMovieClip");
        runUntil(*player, clock.nowMs() + 150, 10);
    }
}
