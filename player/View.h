#pragma once
// The player side of one window: the display context it is drawn into (made
// by the host's view client at the window's size, resized when that changes,
// restored when its surface is lost), the frame's render (layout, render
// calculation, redraw of the dirty rectangles into the context's stage
// surface) and the present of what was redrawn.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/DisplayContext.h"
#include "player/movie/RenderUpdate.h"
#include "render/bitmap/SurfacePixels.h"

namespace coreplayer {

class CorePlayer;
class DisplayList;
class View;

// The window's render modes as content and the descriptor name them.
enum class ViewRenderMode : uint32_t { Auto = 0, CPU = 1, GPU = 2, Direct = 3 };

// What the host window offers the view.
class ViewClient {
public:
    virtual ~ViewClient() = default;
    // The window's drawable size in pixels (0 x 0: nothing can be drawn).
    virtual void drawBounds(int32_t& width, int32_t& height) = 0;
    // The stage surface's pixels changed in these rectangles: show them
    // (called by the memory display that createDisplayContext makes unless
    // the host makes a display of its own).
    virtual void present(const SurfacePixels& pixels, const SRECT* rects, int count) = 0;
    // The window takes the whole screen, or gives it back (called on a
    // change only).
    virtual void setFullScreen(bool /*on*/, bool /*interactive*/) {}
    // Whether the host decides when the window is in full screen: the view
    // then changes only when the host tells it (View::hostFullScreenChanged),
    // which may be later than the request (or never). Otherwise the view
    // changes at the request.
    virtual bool fullScreenFollowsHost() const { return false; }
    // The screen's size in points and the device pixels per point; the
    // drawable size at scale 1 unless the host knows better.
    virtual void screenBounds(int32_t& width, int32_t& height, double& scale)
    {
        drawBounds(width, height);
        scale = 1;
    }
    // A display context for the window: accelerated asks for a GPU display
    // (null when there is none), mode is the display mode (ViewRenderMode),
    // (width, height) the drawing size and (pixelWidth, pixelHeight) the
    // view's size in device pixels. The default is a memory surface that
    // hands each frame to present.
    virtual std::unique_ptr<DisplayContext> createDisplayContext(View& view, bool accelerated, uint32_t mode,
                                                                 int32_t width, int32_t height, int32_t pixelWidth,
                                                                 int32_t pixelHeight);
    // The host's text input method: whether text entry is on, its
    // conversion mode, and the composition content hands it. A host
    // without one answers false and "UNKNOWN".
    virtual bool isTextEntryActive() { return false; }
    virtual bool setTextEntryActive(bool /*on*/) { return false; }
    virtual std::string inputConversionMode() { return "UNKNOWN"; }
    virtual bool setInputConversionMode(const std::string& /*mode*/) { return false; }
    virtual bool setCompositionText(const std::u16string& /*text*/) { return false; }
    virtual bool convertComposition() { return false; }
    // A surface while the window has no display context (asked only with
    // flag 0x100): a CPU surface unless the host makes its own.
    virtual std::unique_ptr<BitmapSurface> createBitmapSurface(int32_t width, int32_t height, int32_t format,
                                                               uint32_t flags)
    {
        return CPUBitmapSurface::create(width, height, format, flags);
    }
};

// The display of a client without one of its own: the stage surface in
// memory, each frame's drawn rectangles handed to the client's present.
class MemoryDisplay final : public DisplayContext {
public:
    MemoryDisplay(View& view, ViewClient& client);
    SurfacePixels* stageSurface() override { return &surface_; }
    int32_t renderKind() const override { return kSoftware; }
    bool resize(int32_t width, int32_t height) override;
    void surfaceDrawn(const SRECT* rects, int count) override;
    void presentFrame(int32_t mode) override;

private:
    ViewClient& client_;
    PixelMemory pixels_;
    SurfacePixels surface_;
    std::vector<SRECT> drawn_;
};

// Draws the whole stage through the display context itself (the GPU
// renderer of render mode gpu). False: it could not draw this frame, and
// the software renderer draws it.
class ViewStageDrawer {
public:
    virtual ~ViewStageDrawer() = default;
    virtual bool drawStage(DisplayList& list, DisplayContext& context) = 0;
    // Told of the cached surfaces the next drawStage draws (null: nobody;
    // not owned).
    virtual void setSurfaceObserver(RenderRegionObserver* /*observer*/) {}
    // Gives back what the drawer keeps on the context between frames (the
    // next frame makes it again).
    virtual void releaseResources(DisplayContext& /*context*/) {}
};

class View {
public:
    View(CorePlayer& player, DisplayList& list);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    void setClient(std::unique_ptr<ViewClient> client);
    ViewClient* client() const { return client_.get(); }
    CorePlayer& player() const { return player_; }
    DisplayList& displayList() const { return list_; }

    // One frame: makes, restores or resizes the display context for the
    // client's bounds (a new or resized context is drawn whole), lays the
    // stage out, redraws what changed and presents it. Returns the
    // rectangles presented.
    int renderFrame();
    // Drops the display context; the next frame makes it again.
    void releaseDisplayContext();
    // The stage drawer gives back what it keeps on the display context.
    void releaseRenderResources();
    bool hasDisplayContext() const { return context_ != nullptr; }
    DisplayContext* displayContext() const { return context_.get(); }
    // A surface through the display context's factory; without a context,
    // only with flag 0x100, through the client; else null. The caller owns it.
    std::unique_ptr<BitmapSurface> createBitmapSurface(int32_t width, int32_t height, int32_t format, uint32_t flags);
    // The window's render mode; a change drops the display context so that
    // the next frame makes one for the new mode.
    uint32_t renderMode() const { return renderMode_; }
    void setRenderMode(uint32_t mode);
    // Called when the view matrix changes: a GPU context redraws whole.
    void markContextForRedraw();
    // Full screen as content asked for it: the interactive flag is
    // remembered with each request, the client hears only of changes.
    bool isFullScreen() const { return fullScreen_; }
    bool isFullScreenInteractive() const { return fullScreen_ && fullScreenInteractive_; }
    void setFullScreen(bool on, bool interactive);
    // The host window entered or left full screen (a client whose full
    // screen follows the host); true when that changed the view.
    bool hostFullScreenChanged(bool on);
    // The screen in device pixels (0 x 0 without a client).
    void screenPixels(int32_t& width, int32_t& height) const;
    // The window's drawable size in device pixels (0 x 0 without a client).
    void viewPixels(int32_t& width, int32_t& height) const;
    // The display context's stage surface (empty without one).
    const SurfacePixels& surface() const;
    // The rectangles the last frame redrew.
    const SRECT* drawnRects() const { return stageDrawn_ ? &stageRect_ : renderer_.drawnRects(); }
    int drawnCount() const { return stageDrawn_ ? 1 : renderer_.drawnCount(); }
    // The drawer of GPU display contexts (null: the software renderer draws
    // every frame). Not owned.
    void setStageDrawer(ViewStageDrawer* drawer) { stageDrawer_ = drawer; }
    // The last renderFrame presented because layers under the stage changed.
    bool layersPresented() const { return layersPresented_; }
    // Off where the host's frame cycle dispatches the render event itself.
    void setDispatchesRender(bool on) { dispatchesRender_ = on; }
    // Worker bands for the rasteriser (null: the calling thread only).
    void setBandExecutor(RBandExecutor* executor, int processors)
    {
        executor_ = executor;
        renderer_.setProcessors(processors);
    }

private:
    // A context for the bounds through the client's attempt list; null when
    // none can be made or its surface cannot be drawn.
    std::unique_ptr<DisplayContext> createDisplayContext(int32_t width, int32_t height);
    // Makes, restores or resizes the context; false: no frame this time.
    bool prepareDisplayContext(int32_t width, int32_t height);

    CorePlayer& player_;
    DisplayList& list_;
    std::unique_ptr<ViewClient> client_;
    std::unique_ptr<DisplayContext> context_;
    TMutex contextLock_;
    StageRenderer renderer_;
    bool layersPresented_ = false;
    RBandExecutor* executor_ = nullptr;
    uint32_t renderMode_ = uint32_t(ViewRenderMode::CPU);
    bool fullScreen_ = false, fullScreenInteractive_ = false;
    bool dispatchesRender_ = true;
    ViewStageDrawer* stageDrawer_ = nullptr;
    // The last frame came from the stage drawer (the whole stage); the
    // software picture then no longer holds what the window shows.
    bool stageDrawn_ = false;
    bool softwareStale_ = false;
    SRECT stageRect_{0, 0, 0, 0};
};

} // namespace coreplayer
