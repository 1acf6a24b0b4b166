#pragma once
// The player side of one window: its display context (the software pixel
// surface the stage is drawn into, made at the window's size and made again
// when that changes), the frame's render (layout, render calculation, redraw
// of the dirty rectangles) and the present of what was redrawn to the host's
// view client.
#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/RenderUpdate.h"
#include "render/bitmap/SurfacePixels.h"

namespace coreplayer {

class CorePlayer;
class DisplayList;

// What the host window offers the view.
class ViewClient {
public:
    virtual ~ViewClient() = default;
    // The window's drawable size in pixels (0 x 0: nothing can be drawn).
    virtual void drawBounds(int32_t& width, int32_t& height) = 0;
    // The surface's pixels changed in these rectangles: show them.
    virtual void present(const SurfacePixels& pixels, const SRECT* rects, int count) = 0;
    // The window takes the whole screen, or gives it back (called on a
    // change only).
    virtual void setFullScreen(bool /*on*/, bool /*interactive*/) {}
    // The screen's size in points and the device pixels per point; the
    // drawable size at scale 1 unless the host knows better.
    virtual void screenBounds(int32_t& width, int32_t& height, double& scale)
    {
        drawBounds(width, height);
        scale = 1;
    }
};

class View {
public:
    View(CorePlayer& player, DisplayList& list);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    void setClient(std::unique_ptr<ViewClient> client);
    ViewClient* client() const { return client_.get(); }

    // One frame: makes or resizes the display context for the client's
    // bounds (a new context is drawn whole), lays the stage out, redraws
    // what changed and presents it. Returns the rectangles presented.
    int renderFrame();
    // Drops the display context; the next frame makes it again.
    void releaseDisplayContext();
    bool hasDisplayContext() const { return !pixels_.empty(); }
    // Full screen as content asked for it: the interactive flag is
    // remembered with each request, the client hears only of changes.
    bool isFullScreen() const { return fullScreen_; }
    bool isFullScreenInteractive() const { return fullScreen_ && fullScreenInteractive_; }
    void setFullScreen(bool on, bool interactive);
    // The screen in device pixels (0 x 0 without a client).
    void screenPixels(int32_t& width, int32_t& height) const;
    // The display context's pixels (empty without one).
    const SurfacePixels& surface() const { return surface_; }
    // Worker bands for the rasteriser (null: the calling thread only).
    void setBandExecutor(RBandExecutor* executor, int processors)
    {
        executor_ = executor;
        renderer_.setProcessors(processors);
    }

private:
    CorePlayer& player_;
    DisplayList& list_;
    std::unique_ptr<ViewClient> client_;
    std::vector<uint32_t> pixels_;
    SurfacePixels surface_;
    StageRenderer renderer_;
    RBandExecutor* executor_ = nullptr;
    bool fullScreen_ = false, fullScreenInteractive_ = false;
};

} // namespace coreplayer
