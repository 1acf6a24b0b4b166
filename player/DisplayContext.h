#pragma once
// The drawing target of one player window.
//
// A `DisplayContext` is made by the host's view client and driven by the
// `View` once per rendered frame: the View asks whether it needs a resize,
// draws the stage's dirty rectangles into its stage surface, tells it which
// rectangles were drawn and asks it to present. Subclasses (the software
// display, the GL displays) supply the surface and the presentation; the base
// holds the redraw flags, the full-screen letterbox layout, the colour spaces
// offered to StageVideo and the window's GPU lock.
#include <cstdint>
#include <memory>

#include "platform/base/PixelMemory.h"
#include "platform/base/PlatformCriticalSection.h"
#include "player/kit/ListenerList.h"
#include "render/bitmap/SurfacePixels.h"
#include "render/raster/Geometry.h"

namespace coreplayer {

class View;
class DisplayContext;

// The compositing side of a GPU surface; defined by the GL renderer.
class IGPUCompositing;

// The drawing target the display-list pass or the bitmap code draws into.
struct RenderTarget {
    IGPUCompositing* target = nullptr;
    SRECT clip{0, 0, 0, 0};
    int32_t mode = 0;
    bool hasClip = false;

    // With a clip the rectangle is copied; without one the old rectangle
    // stays but no longer counts.
    void setTarget(IGPUCompositing* t, int32_t m, const SRECT* c);
};

// Who used the window's GL context last, so the next user knows whether its
// cached GL state survived.
enum class GPUOwnerKind : int32_t {
    None = 9, // nobody since the lock was made
};

// The per-window GPU lock: every piece of GL work of a window runs inside it.
struct DisplayGPULock {
    explicit DisplayGPULock(DisplayContext* c) : context(c) {}
    TMutex section; // recursive
    DisplayContext* context;
    int32_t ownerKind = int32_t(GPUOwnerKind::None);
    void* ownerData = nullptr;
};

// A pixel surface a display makes on request (View::createBitmapSurface).
// Creation flags: 0x100 a CPU-addressable surface, 0x1000 a video texture.
class BitmapSurface {
public:
    static constexpr uint32_t kCPU = 0x100, kVideo = 0x1000;
    virtual ~BitmapSurface() = default;
    virtual SurfacePixels& pixels() = 0;
    // Format 0 is 16 bits a pixel; 1 and 2 are 32.
    virtual int32_t format() const = 0;
    virtual uint32_t flags() const = 0;
};

// A CPU surface: 16-byte aligned pixels of its own, cleared.
class CPUBitmapSurface final : public BitmapSurface {
public:
    // Null without flag 0x100, for a size that cannot be drawn or when the
    // pixels cannot be had.
    static std::unique_ptr<BitmapSurface> create(int32_t width, int32_t height, int32_t format, uint32_t flags);
    SurfacePixels& pixels() override { return surface_; }
    int32_t format() const override { return format_; }
    uint32_t flags() const override { return flags_; }

private:
    CPUBitmapSurface(int32_t format, uint32_t flags) : format_(format), flags_(flags) {}
    PixelMemory raw_;
    SurfacePixels surface_;
    int32_t format_;
    uint32_t flags_;
};

class DisplayContext {
public:
    explicit DisplayContext(View& view);
    virtual ~DisplayContext();
    DisplayContext(const DisplayContext&) = delete;
    DisplayContext& operator=(const DisplayContext&) = delete;

    // Render kinds: the software display, the direct display and the GPU
    // display.
    enum RenderKind : int32_t { kSoftware = 0, kDirect = 1, kGPU = 2 };

    // The stage surface the software renderer draws into (null when there
    // is none; an empty one cannot be drawn).
    virtual SurfacePixels* stageSurface() = 0;
    virtual int32_t renderKind() const = 0;
    // True while forceResize is set or the stage surface's size differs.
    virtual bool needsResize(int32_t width, int32_t height);
    // A new size; false leaves the context unusable (the View drops it).
    virtual bool resize(int32_t width, int32_t height) = 0;
    // The renderer drew these rectangles of the stage surface (whole rows
    // may be uploaded from them).
    virtual void surfaceDrawn(const SRECT* rects, int count) = 0;
    // Puts the frame on the screen.
    virtual void presentFrame(int32_t mode) = 0;
    // True when the window keeps the last frame, so only dirty rectangles
    // need drawing; false makes the View draw the whole stage each frame.
    virtual bool contentsRetained() const { return true; }
    // The GL context went away (the View restores it before drawing).
    virtual bool surfaceLost() const { return false; }
    virtual bool restoreSurface() { return true; }
    // The stage is drawn without its colour (layers under it show through).
    virtual bool stageTransparent() const { return false; }
    // Layers under the stage changed since the last frame end: the frame is
    // presented even when the display list drew nothing.
    virtual bool layersChanged() { return false; }
    // The GPU compositing interface (null in software mode).
    virtual IGPUCompositing* gpuCompositing() { return nullptr; }
    // The surface factory: a CPU surface when flags has 0x100, else null.
    virtual std::unique_ptr<BitmapSurface> createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags)
    {
        return CPUBitmapSurface::create(width, height, format, flags);
    }

    // The letterbox of full screen: content and view rectangles in device
    // pixels, up to two uncovered bars; answers the number of bars.
    struct PixelSize {
        int32_t width = 0, height = 0;
    };
    virtual int32_t computeFullScreenLayout(SRECT& content, SRECT& view, SRECT* bars, PixelSize* pixelSize);
    // The colour spaces offered to StageVideo, by index; false past the end.
    virtual bool colorSpaceAt(int32_t& code, int32_t index) const;

    void setRedrawFlags(bool force, bool pending)
    {
        forceResize_ = force;
        redrawPending_ = pending;
    }
    bool forceResize() const { return forceResize_; }
    bool redrawPending() const { return redrawPending_; }

    View& view() const { return view_; }
    DisplayGPULock& gpuLock() const { return *gpuLock_; }
    RenderTarget& firstTarget() { return firstTarget_; }
    RenderTarget& currentTarget() { return currentTarget_; }

private:
    RenderTarget firstTarget_;
    RenderTarget currentTarget_;
    View& view_;
    bool forceResize_ = false;
    bool redrawPending_ = false;
    DisplayGPULock* gpuLock_;
};

} // namespace coreplayer
