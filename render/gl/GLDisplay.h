#pragma once
// The display of a player window with an OpenGL ES 2 context, in the render
// modes direct and gpu. It owns the window's GL device, binds the frame's
// target, caches the framebuffer binding, viewport and scissor, resets GL
// state only when another user had the context, and at frame end composes
// the stage texture and presents. Every GPU resource of the window links
// itself into the display's resource list, which releases and restores them
// as a whole (context loss, reconfiguration).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/DisplayContext.h"
#include "render/gl/GLDevice.h"
#include "render/gl/GLOffscreenTarget.h"
#include "render/gl/GLQuadBlitter.h"
#include "render/gl/GLRenderTarget.h"
#include "render/gl/GLTextureSurface.h"

class RenderRegionOwner;

namespace coreplayer {

// What the display tells its owner (the player's side of the window).
class GLVideoWindowTarget;

class GLDisplayEvents {
public:
    virtual ~GLDisplayEvents() = default;
    // GL ran out of memory (told once per player; the owner keeps the flag).
    virtual void gpuOutOfMemory() = 0;
    // The player is going away: GL objects are forgotten, not deleted.
    virtual bool shuttingDown() const { return false; }
    // Tells gpuOutOfMemory the first time only.
    void reportOutOfMemory();

private:
    bool outOfMemory_ = false;
};

// The frames of the Stage3D layers a direct display draws under the stage:
// each the last presented back buffer (0xAARRGGBB words, top row first) and
// where it stands in window pixels.
struct GLStageLayer {
    const uint32_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int32_t x = 0, y = 0;
    // In place of pixels: a texture of a context sharing the display's
    // objects (row 0 the top, sampled opaque), drawn where it is.
    uint32_t texture = 0;
};

class GLStageLayerSource {
public:
    virtual ~GLStageLayerSource() = default;
    // The visible layers, the bottom one first (empty: the stage alone).
    virtual void stageLayers(std::vector<GLStageLayer>& out) = 0;
    // Changes whenever a layer presents, moves, shows or hides.
    virtual uint64_t layerGeneration() const = 0;
};

class GLDisplay : public DisplayContext,
                  public ListenerList,
                  public GLDisplaySettingsProvider,
                  public GLRenderTargetFactory {
public:
    // Dirty bits of the cached bindings.
    enum Dirty : int32_t { kDirtyFramebuffer = 1, kDirtyViewportScale = 2, kDirtyViewport = 4, kDirtyScissor = 8 };

    ~GLDisplay() override;

    // Sets the device up and draws the first clear; false: the glue drops
    // the display (no device, a size of 0, negative or above the device's
    // maximum, no configuration, no colour storage).
    virtual bool initialise();

    GLDevice* device() const { return device_.get(); }
    const GLApi& gl() const { return device_->gl(); }
    bool makeCurrent() { return device_ && device_->makeCurrent(); }

    // DisplayContext
    SurfacePixels* stageSurface() override;
    bool resize(int32_t width, int32_t height) override;
    void surfaceDrawn(const SRECT* rects, int count) override;
    void presentFrame(int32_t mode) override;
    bool contentsRetained() const override { return contentsRetained_; }
    bool surfaceLost() const override { return lost_; }
    bool restoreSurface() override;

    // The context went away: every GL resource is released; the next frame
    // restores them (and draws whole).
    void loseContext();

    // Cached bindings.
    bool bindTarget(bool reinitialise, const SRECT* viewport, bool setViewport);
    void bindFramebuffer(uint32_t name);
    void forgetFramebuffer(uint32_t name);
    void setViewport(const SRECT& rect, float scale);
    void setViewportSize(int32_t width, int32_t height, float scale);
    void setScissor(const SRECT* rect);
    void setContentScaling(int32_t contentWidth, int32_t contentHeight, bool on);
    void markAllDirty() { dirty_ = kDirtyFramebuffer | kDirtyViewportScale | kDirtyViewport | kDirtyScissor; }
    int32_t dirtyBits() const { return dirty_; }

    // Reads glGetError until it is clear; the last error read (0: none). An
    // out-of-memory error is told to the owner once.
    uint32_t drainGLErrors();
    bool glOK() { return drainGLErrors() == 0; }
    // The whole GL state to its defaults (the cached bindings are marked
    // dirty by the caller, before it binds its target).
    void resetGLState();
    void clear();
    bool driverText(std::string& out);
    void releaseGPUResources();
    // A video window target for the view, linked into this display's
    // resource list (its plane textures go with the display's release).
    std::unique_ptr<GLVideoWindowTarget> createVideoWindowTarget(std::shared_ptr<RenderRegionOwner> owner);
    bool reconfigure(bool chooseConfigurations, bool releaseFirst);
    bool setAntialiasingQuality(int32_t factor, bool apply);
    int32_t antialiasLevel() const { return levelRequested_; }
    // Whole-token test of a space-separated extension list.
    static bool extensionPresent(const char* extensions, const char* name);

    // Render-to-texture targets from the pool: the one that fits the size
    // at the lowest cost (any single-sampled one for a single-sampled
    // request), else a new one; in texture mode at that size. Given back
    // with returnOffscreenTarget.
    std::unique_ptr<GLOffscreenTarget> takeOffscreenTarget(bool singleSampled, int32_t width, int32_t height);
    void returnOffscreenTarget(std::unique_ptr<GLOffscreenTarget> target);
    // The render device's targets (its pool keeps and lends them): built in
    // the display's context when no side is above the device's largest
    // surface and the GL took every object (an out-of-memory error is told
    // to the owner); deleted in it, or only forgotten while the player shuts
    // down or when the context cannot be made current.
    bool buildRenderTarget(GLPooledRenderTarget& target, int32_t width, int32_t height, int32_t samples,
                           bool withDepth, uint32_t into = 0) override;
    void releaseRenderTarget(GLPooledRenderTarget& target) override;
    // Render targets it built (rebuilds too) since it was made.
    int32_t renderTargetsBuilt() const { return targetsBuilt_; }
    size_t pooledTargets() const { return pool_.size(); }
    // The window's own offscreen target (null unless the device wants one).
    GLOffscreenTarget* offscreenTarget() const { return offscreenInUse_ ? offscreen_.get() : nullptr; }
    // The antialiasing level the configuration was applied at, and whether
    // it samples coverage only (no colour samples).
    int32_t antialiasLevelApplied() const { return levelApplied_; }
    bool coverageSampled() const { return coverageSampled_; }
    // A retained window redraws only this part next frame.
    void setPendingCopyRectangle(const SRECT& rect)
    {
        copyPending_ = true;
        copyRect_ = rect;
    }

    // The window's pixels as shown (0xAARRGGBB, top row first).
    bool readWindow(std::vector<uint32_t>& out);

    // The texture surfaces copy framebuffer pixels through: at least width x
    // height (one per display, grown on demand, nearest filtering, clamped),
    // its texture size in textureWidth and textureHeight; 0 when a side is
    // not positive or above the largest surface, or the GL refused it.
    uint32_t scratchTexture(int32_t width, int32_t height, int32_t& textureWidth, int32_t& textureHeight);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const float* projection() const { return projection_; }
    GLQuadBlitter* quadBlitter() const { return blitter_.get(); }
    void setEvents(GLDisplayEvents* events) { events_ = events; }
    GLDisplayEvents* events() const { return events_; }
    // The GPU renderer drew this frame's stage into the window itself: frame
    // end presents it without drawing the stage texture over it (until the
    // software renderer draws the stage again).
    void setStageDrawnByDevice(bool on) { stageDrawnByDevice_ = on; }
    bool stageDrawnByDevice() const { return stageDrawnByDevice_; }
    // Stage3D draws and presents by itself while set.
    void setStage3DPresents(bool on) { stage3DPresents_ = on; }
    // Where the Stage3D layers come from (null: none; the display keeps no
    // ownership).
    void setLayerSource(GLStageLayerSource* source) { layerSource_ = source; }
    // Composited layers by slot (slot 0 is drawn and invalidated; the
    // display keeps no ownership); true.
    static constexpr int kLayerSlots = 4;
    bool setLayer(GLLayer* layer, int32_t slot);
    int32_t layersInUse() const { return layersInUse_; }
    // Slot 0 holds a layer that wants drawing again.
    bool layersNeedRedraw() const { return layerSlots_[0] && layerSlots_[0]->redraw; }
    // Adds slot 0's rectangle to the display list's dirty region.
    void invalidateLayers();
    // With layers the display list is drawn over them with its transparency.
    bool stageTransparent() const override;
    bool layersChanged() override;
    // The configuration chosen for level 0 on the window path (-1: none).
    const GLDisplaySettings& settings() const { return settings_; }
    int32_t windowConfiguration(int32_t level) const { return level >= 0 && level < 4 ? windowConfig_[level] : -1; }

protected:
    // A video texture surface (flag 0x1000; luma and alpha pairs with
    // 0x8000): grey planes and their textures, or null when a side is
    // larger than a texture can be or the textures cannot be made.
    std::unique_ptr<BitmapSurface> createVideoSurface(int32_t width, int32_t height, uint32_t flags);
    GLDisplay(View& view, int32_t width, int32_t height, std::unique_ptr<GLDevice> device, uint32_t stageFlags);

    virtual void composeBeforePresent();
    virtual void compose();
    bool chooseConfigurations();
    bool applyConfiguration();
    bool makeStageSurface(int32_t width, int32_t height);
    // Binds the window, forgets the cached bindings, clears and takes the
    // drawable size: the start of a configured window.
    bool startWindow();

    // What the display asks of the device, and what it last got.
    bool displaySettings(GLDisplaySettings& out) override
    {
        out = wanted_;
        return true;
    }
    void setWanted(const GLDisplaySettings& s) { wanted_ = s; }

    std::unique_ptr<GLDevice> device_;
    GLDisplaySettings wanted_;
    GLDisplaySettings settings_;
    GLDisplayEvents* events_ = nullptr;
    int32_t configKind_ = -1;
    int32_t windowConfig_[4] = {-1, -1, -1, -1};
    int32_t offscreenConfig_ = -1;
    int32_t levelRequested_ = 0, levelApplied_ = 0;
    bool contentsRetained_ = true;
    bool coverageSampled_ = false;
    float projection_[4] = {0, 0, -1, 1};
    int32_t width_, height_;
    int32_t contentWidth_ = 0, contentHeight_ = 0;
    bool contentScaling_ = false;
    int32_t dirty_ = 15;
    uint32_t boundFramebuffer_ = 0;
    float viewportScale_ = 1;
    SRECT viewport_{0, 0, 0, 0};
    SRECT scissor_{0, 0, 0, 0};
    bool scissorOn_ = false, scissorEmpty_ = false;
    std::unique_ptr<GLQuadBlitter> blitter_;
    std::unique_ptr<GLShadowTextureSurface> stage_;
    uint32_t stageFlags_;
    std::vector<SRECT> dirtyRects_;
    // What compose drew this frame in window pixels (empty: the whole window).
    std::vector<SRECT> composedRects_;
    bool blendStage_ = false;
    bool stage3DPresents_ = false;
    bool stageDrawnByDevice_ = false;
    GLStageLayerSource* layerSource_ = nullptr;
    uint64_t composedGeneration_ = 0;
    uint32_t layerTexture_ = 0;
    uint32_t scratch_ = 0;
    int32_t scratchWidth_ = 0, scratchHeight_ = 0;
    std::vector<GLStageLayer> layers_;
    // Draws the layers over the cleared window; false: there are none.
    bool drawLayers(const SRECT& window, float scaleX, float scaleY);
    bool lost_ = false;
    GLLayer* layerSlots_[kLayerSlots] = {};
    int32_t layersInUse_ = 0;
    // The window drawn through an offscreen target, when the device wants
    // it; render-to-texture targets waiting for reuse.
    bool offscreenWanted_ = false, offscreenInUse_ = false;
    std::unique_ptr<GLOffscreenTarget> offscreen_;
    bool copyPending_ = false;
    SRECT copyRect_{0, 0, 0, 0};
    std::vector<std::unique_ptr<GLOffscreenTarget>> pool_;
    int32_t targetsBuilt_ = 0;
};

// Render mode direct: the software renderer draws the stage into a shadow
// texture; frame end draws it (only the dirty rectangles when the layout
// allows) and presents.
class GLDirectDisplay final : public GLDisplay {
public:
    GLDirectDisplay(View& view, int32_t width, int32_t height, std::unique_ptr<GLDevice> device);
    int32_t renderKind() const override { return kDirect; }
    bool contentsRetained() const override { return true; }
    // CPU surfaces (flag 0x100) and video texture surfaces (0x1000).
    std::unique_ptr<BitmapSurface> createSurface(int32_t width, int32_t height, int32_t format,
                                                 uint32_t flags) override;
};

// Render mode gpu: the GPU renderer (render/gpu) draws the stage into the
// window itself; a frame it declines comes from the software renderer
// through the CPU stage surface, shown as in direct mode.
class GLGPUDisplay final : public GLDisplay {
public:
    GLGPUDisplay(View& view, int32_t width, int32_t height, std::unique_ptr<GLDevice> device);
    int32_t renderKind() const override { return kGPU; }
    // Without flag 0x100 a surface wider or higher than a texture can be is
    // refused; a video texture surface (0x1000) is a GLVideoTextureSurface;
    // any other GPU surface is a render-target surface
    // (GLRenderTargetSurface), or a CPU one when its textures cannot be made.
    std::unique_ptr<BitmapSurface> createSurface(int32_t width, int32_t height, int32_t format,
                                                 uint32_t flags) override;
};

} // namespace coreplayer
