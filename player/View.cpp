/*
 * Owns the display context of a stage and draws the display list into it frame by frame.
 * renderFrame sizes or replaces the context, lays out the stage, lets scripts run their render
 * work, then tries the stage drawer on a GPU context and otherwise uses the software renderer.
 * Whatever makes the drawn pixels useless, such as a new context, size or background, invalidates
 * the whole list. The context pointer is swapped under contextLock_, which createBitmapSurface
 * also takes. MemoryDisplay is the plain software context.
 */
#include "player/View.h"

#include <algorithm>
#include <iterator>

#include "player/CorePlayer.h"
#include "player/movie/DisplayList.h"
#include "player/movie/MovieHost.h"
#include "player/movie/RenderPass.h"

#include <cmath>

namespace coreplayer {

namespace {
// The largest stage surface: as large as a cache surface may be.
bool drawableSize(int32_t w, int32_t h)
{
    // The product is taken in 64 bits, so two permitted sides cannot overflow before the
    // comparison.
    return w > 0 && h > 0 && w <= kMaxSurfaceSide && h <= kMaxSurfaceSide && int64_t(w) * h <= kMaxSurfacePixels;
}

// The display mode as telemetry names it.
const char* displayModeName(uint32_t mode)
{
    // Indexed by the numeric render mode, so the order must follow it; a mode past the end gives
    // an empty name.
    static const char* const kNames[] = {"auto", "cpu", "gpu", "direct", "windowless", "transparent"};
    return mode < std::size(kNames) ? kNames[mode] : "";
}
} // namespace

// ---- The memory display -----------------------------------------------------

std::unique_ptr<DisplayContext> ViewClient::createDisplayContext(View& view, bool accelerated, uint32_t, int32_t width,
                                                                 int32_t height, int32_t, int32_t)
{
    // Refusing here makes View::createDisplayContext go on to its software attempt.
    if (accelerated)
        return nullptr;
    auto display = std::make_unique<MemoryDisplay>(view, *this);
    if (!display->resize(width, height))
        return nullptr;
    return display;
}

MemoryDisplay::MemoryDisplay(View& view, ViewClient& client) : DisplayContext(view), client_(client) {}

bool MemoryDisplay::resize(int32_t width, int32_t height)
{
    // A refused size leaves the present pixels and surface as they were, unlike a failed
    // allocation.
    if (!drawableSize(width, height))
        return false;
    if (!pixels_.allocate(size_t(width) * size_t(height) * 4)) {
        // The old pixels went with the failed allocation: nothing is left
        // to draw into.
        surface_ = SurfacePixels{};
        return false;
    }
    surface_ = SurfacePixels{pixels_.words(), width, height, width * 4};
    return true;
}

// Replaces the stored rectangles instead of adding to them, and copies them because the caller's
// array is its own. They wait here for presentFrame.
void MemoryDisplay::surfaceDrawn(const SRECT* rects, int count) { drawn_.assign(rects, rects + count); }

void MemoryDisplay::presentFrame(int32_t)
{
    if (!drawn_.empty())
        client_.present(surface_, drawn_.data(), int(drawn_.size()));
    // Emptied so that a later present without new drawing does not call the client again.
    drawn_.clear();
}

// ---- The view ---------------------------------------------------------------

View::View(CorePlayer& player, DisplayList& list) : player_(player), list_(list) {}

// Releasing the context also invalidates the list, so the display list must outlive the view.
View::~View() { releaseDisplayContext(); }

void View::setClient(std::unique_ptr<ViewClient> client)
{
    // The context may belong to the old client: it goes first.
    releaseDisplayContext();
    client_ = std::move(client);
}

void View::releaseRenderResources()
{
    // Needs the context still in place: once releaseDisplayContext has run, this does nothing.
    if (stageDrawer_ && context_)
        stageDrawer_->releaseResources(*context_);
}

void View::releaseDisplayContext()
{
    // Declared outside the locked block so that the context is destroyed after the lock is let go,
    // while createBitmapSurface already sees none.
    std::unique_ptr<DisplayContext> old;
    {
        ScopedLock<TMutex> hold(contextLock_);
        old = std::move(context_);
    }
    list_.invalidateAll();
}

void View::setRenderMode(uint32_t mode)
{
    if (mode == renderMode_)
        return;
    renderMode_ = mode;
    // The next renderFrame makes a context for the new mode.
    releaseDisplayContext();
}

void View::markContextForRedraw()
{
    if (context_ && context_->gpuCompositing())
        context_->setRedrawFlags(true, true);
}

void View::setFullScreen(bool on, bool interactive)
{
    // Recorded even when the full-screen state stays the same and the call returns below.
    fullScreenInteractive_ = interactive;
    if (on == fullScreen_)
        return;
    // Here the request is only passed on; fullScreen_ stays as it is until hostFullScreenChanged
    // reports the switch.
    if (client_ && client_->fullScreenFollowsHost()) {
        client_->setFullScreen(on, interactive);
        return;
    }
    // Set before the client is told, so a client that answers with hostFullScreenChanged(on)
    // during the call finds nothing to change.
    fullScreen_ = on;
    if (client_)
        client_->setFullScreen(on, interactive);
    list_.invalidateAll();
}

// Takes over a switch the host has already made, so the client is not called. True means the state
// did change.
bool View::hostFullScreenChanged(bool on)
{
    if (on == fullScreen_)
        return false;
    fullScreen_ = on;
    list_.invalidateAll();
    return true;
}

void View::screenPixels(int32_t& width, int32_t& height) const
{
    width = height = 0;
    if (!client_)
        return;
    double scale = 1;
    client_->screenBounds(width, height, scale);
    // Written this way round so that NaN is caught along with zero and negative scales.
    if (!(scale > 0))
        scale = 1;
    // Rounds to the nearest pixel: 1366 x 768 at scale 1.25 is 1707.5 x 960 and becomes 1708 x
    // 960.
    width = int32_t(std::lround(width * scale));
    height = int32_t(std::lround(height * scale));
}

void View::viewPixels(int32_t& width, int32_t& height) const
{
    width = height = 0;
    if (client_)
        client_->drawBounds(width, height);
}

const SurfacePixels& View::surface() const
{
    // Static because a reference is returned; callers without a context get an empty surface, not
    // null.
    static const SurfacePixels kNone{};
    if (context_)
        if (const SurfacePixels* s = context_->stageSurface())
            return *s;
    return kNone;
}

std::unique_ptr<DisplayContext> View::createDisplayContext(int32_t width, int32_t height)
{
    if (!client_ || width <= 0 || height <= 0)
        return nullptr;
    int32_t pixelW = width, pixelH = height;
    // gpu asks for a direct display; the GPU renderer draws into it.
    uint32_t mode = renderMode_;
    if (mode == uint32_t(ViewRenderMode::GPU))
        mode = uint32_t(ViewRenderMode::Direct);
    // Auto asks for acceleration only in full screen, as fullScreen_ stands when the context is
    // made.
    const bool accelerated =
        mode == uint32_t(ViewRenderMode::Direct) || (mode == uint32_t(ViewRenderMode::Auto) && fullScreen_);
    // An accelerated request gets two tries, 1 and then 0; other modes start at 0. A null context
    // from the client moves on to the next try.
    for (int attempt = accelerated ? 1 : 0; attempt >= 0; --attempt) {
        std::unique_ptr<DisplayContext> c =
            client_->createDisplayContext(*this, attempt == 1, mode, width, height, pixelW, pixelH);
        if (!c)
            continue;
        const SurfacePixels* s = c->stageSurface();
        if (!s || s->empty())
            return nullptr;
        // `mode` has GPU already folded into Direct here, so such a view is reported as "direct",
        // or as "fullscreen" in full screen.
        if (TelemetryConnection* telemetry = player_.telemetry(); telemetry && telemetry->isConnected())
            telemetry->writeMetricText(".rend.display.mode", fullScreen_ ? "fullscreen" : displayModeName(mode));
        return c;
    }
    return nullptr;
}

std::unique_ptr<BitmapSurface> View::createBitmapSurface(int32_t width, int32_t height, int32_t format, uint32_t flags)
{
    // Held for the whole creation, so the context cannot be taken away while it makes the surface.
    ScopedLock<TMutex> hold(contextLock_);
    if (context_)
        return context_->createSurface(width, height, format, flags);
    // Without a context only surfaces flagged kCPU can be made, by the client; other requests get
    // null.
    if ((flags & BitmapSurface::kCPU) && client_)
        return client_->createBitmapSurface(width, height, format, flags);
    return nullptr;
}

// On true, context_ is set, which renderFrame relies on when it dereferences it. On false there is
// no context.
bool View::prepareDisplayContext(int32_t width, int32_t height)
{
    if (context_ && context_->surfaceLost() && !context_->restoreSurface())
        releaseDisplayContext();
    if (context_) {
        const SurfacePixels* s = context_->stageSurface();
        if (!s || s->empty()) {
            releaseDisplayContext();
        } else if (context_->needsResize(width, height)) {
            if (!context_->resize(width, height)) {
                releaseDisplayContext();
            } else {
                context_->setRedrawFlags(false, false);
                list_.invalidateAll();
            }
        }
    }
    // Tested afresh, not as an else: every failure above releases the context and falls through to
    // here for a new one.
    if (!context_) {
        std::unique_ptr<DisplayContext> c = createDisplayContext(width, height);
        if (!c)
            return false;
        // Creation runs unlocked; the lock covers just the moment the pointer is stored.
        ScopedLock<TMutex> hold(contextLock_);
        context_ = std::move(c);
        list_.invalidateAll();
    }
    return true;
}

int View::renderFrame()
{
    if (!client_)
        return 0;
    int32_t w = 0, h = 0;
    client_->drawBounds(w, h);
    if (!drawableSize(w, h)) {
        // With no drawable area the context is given up, not kept at its old size.
        if (hasDisplayContext())
            releaseDisplayContext();
        return 0;
    }
    if (!prepareDisplayContext(w, h))
        return 0;
    player_.layoutStageView(w, h);
    // Scripts run after layout and before anything is calculated, so the changes they make to the
    // list are still drawn in this frame.
    if (MovieScriptHost* script = player_.scriptHost(); script && dispatchesRender_)
        script->renderDue();
    // A window that does not keep the last frame is drawn whole.
    if (!context_->contentsRetained())
        list_.invalidateAll();
    const SurfacePixels& stage = *context_->stageSurface();
    // The profiler's "displayobjects" category: the pass's redrawn area and
    // the objects redrawn in it.
    TelemetryConnection* telemetry = player_.telemetry();
    // Zero also stands for not recording. The observers are installed only when it is nonzero, so
    // they can use `telemetry` without a null check.
    const int64_t passStart = telemetry && telemetry->regionsStarted() ? telemetry->nowMicros() : 0;
    struct ObjectRegions final : RenderRegionObserver {
        ObjectRegions(TelemetryConnection* t, int64_t start) : telemetry(t), passStart(start) {}
        void nodeRedrawn(const SObject& node, const SRECT& bounds, int32_t unitsPerPixel, bool toldBefore) override {
            // A text-engine line reports its own kind, as a span: the
            // renderer tells of nodes once drawn, so it starts with the pass.
            if (node.characterKind == SObject::kTextLine)
                telemetry->writeRegion(".rend.update.object.text", passStart, &node, bounds, unitsPerPixel, toldBefore);
            else
                telemetry->writeRegion(".rend.update.object", 0, &node, bounds, unitsPerPixel, toldBefore);
        }
        void surfaceDrawn(const SObject& node, const SRECT& pixels, bool rebuilt, bool toldBefore) override {
            // The rectangle is already in pixels, hence 1 unit per pixel.
            telemetry->writeRegion(rebuilt ? ".rend.update.surface" : ".rend.update.cached.surface", 0, &node, pixels,
                                   1, toldBefore);
        }
        TelemetryConnection* telemetry;
        int64_t passStart;
    } objectRegions(telemetry, passStart);
    renderer_.setRegionObserver(passStart != 0 ? &objectRegions : nullptr);
    struct ObserverOff {
        StageRenderer& renderer;
        // objectRegions lives on this stack frame, so the renderer must drop it on every return
        // path. Being declared later, this guard is destroyed first.
        ~ObserverOff() { renderer.setRegionObserver(nullptr); }
    } observerOff{renderer_};
    if (stageDrawer_ && context_->renderKind() == DisplayContext::kGPU) {
        renderer_.calculate(list_, stage.width, stage.height);
        RasterTarget& surface = list_.stageSurface();
        // A clean list needs no work only if the stage drawer made the last frame; after a
        // software frame it draws even with nothing dirty.
        if (surface.dirty.count == 0 && stageDrawn_)
            return 0;
        // The stage is drawn whole; what changed is the union of the dirty
        // rectangles (the painted bounds the redraw regions outline).
        const SRECT painted = renderer_.dirtyPixelBounds(list_, stage.width, stage.height);
        // The cached surfaces it draws, told once the frame is drawn (a
        // frame it declines is drawn again by the software renderer).
        struct SurfacesDrawn final : RenderRegionObserver {
            void nodeRedrawn(const SObject&, const SRECT&, int32_t, bool) override {}
            void surfaceDrawn(const SObject& node, const SRECT& pixels, bool rebuilt, bool) override {
                // The null last member marks a surface drawn straight to the stage; a nested one
                // names the node whose surface it went into.
                drawn.push_back({&node, pixels, rebuilt, nullptr});
            }
            void nestedSurfaceDrawn(const SObject& node, const SRECT& pixels, bool rebuilt,
                                    const SObject& outer) override {
                drawn.push_back({&node, pixels, rebuilt, &outer});
            }
            std::vector<StageRenderer::SurfaceDrawn> drawn;
        } surfacesDrawn;
        stageDrawer_->setSurfaceObserver(passStart != 0 ? &surfacesDrawn : nullptr);
        const bool drawn = stageDrawer_->drawStage(list_, *context_);
        stageDrawer_->setSurfaceObserver(nullptr);
        if (drawn) {
            renderer_.tellSurfacesDrawn(list_, stage.width, stage.height, surfacesDrawn.drawn);
            surface.clearDirty();
            // The software renderer's pixels now lack this frame, which softwareStale_ remembers
            // for a later fallback.
            stageDrawn_ = softwareStale_ = true;
            stageRect_ = painted;
            if (passStart != 0 && !SRECT::isEmpty(painted))
                telemetry->writeRegion(".rend.update", passStart, nullptr, painted, 1, false);
            context_->presentFrame(0);
            return 1;
        }
        // After a frame from the stage drawer the software pixels are out of date everywhere, so
        // all is redrawn. If the drawer declines several frames in a row, only the first pays for
        // that.
        if (softwareStale_)
            list_.invalidateAll();
        softwareStale_ = false;
    }
    // Makes the stage drawer draw at its next turn even if the list is clean by then.
    stageDrawn_ = false;
    // Layers under the stage show through where the display list draws
    // nothing: the stage colour is left out then.
    const bool transparent = context_->stageTransparent();
    // Pixels kept from earlier frames were drawn over the other kind of background, so a switch
    // redraws everything.
    if (transparent != renderer_.transparentBackground()) {
        renderer_.setTransparentBackground(transparent);
        list_.invalidateAll();
    }
    renderer_.setPaintSampler(player_.paintSampler());
    renderer_.setTelemetry(telemetry);
    int n = renderer_.render(list_, stage, executor_);
    if (passStart != 0 && n > 0) {
        const SRECT* rects = renderer_.drawnRects();
        // Grows to the box around all rectangles. In xmin, xmax, ymin, ymax order, {0, 10, 0, 10}
        // and {20, 30, 5, 15} give {0, 30, 0, 15}.
        SRECT all = rects[0];
        for (int i = 1; i < n; i++)
            all = SRECT{std::min(all.xmin, rects[i].xmin), std::max(all.xmax, rects[i].xmax),
                        std::min(all.ymin, rects[i].ymin), std::max(all.ymax, rects[i].ymax)};
        telemetry->writeRegion(".rend.update", passStart, nullptr, all, 1, false);
    }
    layersPresented_ = context_->layersChanged();
    // Must come before presentFrame: MemoryDisplay passes its client the rectangles stored here.
    if (n > 0)
        context_->surfaceDrawn(renderer_.drawnRects(), n);
    // Changed layers are presented even when no stage pixel was drawn. The return value is then 0,
    // and layersPresented_ tells that a present took place.
    if (n > 0 || layersPresented_)
        context_->presentFrame(0);
    return n;
}

} // namespace coreplayer
