/*
 * Draws a player's stage into a window through OpenGL ES 2 and owns the GL objects that takes. A
 * device supplies the context and its configurations; the display picks one per antialiasing
 * level, applies the best it can and then binds either the window's framebuffer or an offscreen
 * target. For a frame, surfaceDrawn uploads the changed stage rows, then presentFrame draws the
 * layers and the stage quad, copies the result to the window if it went offscreen, and presents.
 * Framebuffer, viewport and scissor are cached with dirty bits, which must be marked whenever
 * another user may have touched the context. A display whose device failed to start stays alive
 * without one, which is why so many methods test device_ first.
 */
#include "render/gl/GLDisplay.h"

#include "render/gl/GLVideoTextureSurface.h"
#include "render/gl/GLVideoWindowTarget.h"

#include "player/CorePlayer.h"
#include "player/TelemetrySpan.h"
#include "player/View.h"
#include "player/movie/DisplayList.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLRenderTargetSurface.h"
#include "render/gl/GLTextureSurface.h"
#include "render/gl/GPULock.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>

namespace coreplayer {

namespace {
// Direct mode's stage surface: a render target without a context of its own.
constexpr uint32_t kDirectStageFlags = kSurfaceRenderTarget | kSurfaceFramebuffer | kSurfaceNoContext;
// The constructor compares its flags with this exact value to recognise gpu mode, so the two flag
// sets have to stay different.
constexpr uint32_t kGPUStageFlags = kSurfaceRenderTarget | kSurfaceFramebuffer;

// Holds the GPU lock for a scope and remembers who was recorded before. presentFrame reads that
// record to tell whether its GL state survived since its last frame.
struct LockHold {
    // Declared before previous because members are initialised in this order, and previous takes
    // the lock through its initialiser.
    DisplayGPULock& lock;
    GPUOwnerRecord previous;
    LockHold(DisplayGPULock& l, int32_t kind, const void* owner)
        : lock(l), previous(gpuLockAndRecordUnconditionally(l, kind, owner))
    {
    }
    // Runs on any return from the scope, so the early returns in the methods below need no unlock
    // of their own.
    ~LockHold() { gpuUnlock(lock); }
};
} // namespace

// ---- Construction -----------------------------------------------------------

GLDisplay::GLDisplay(View& view, int32_t width, int32_t height, std::unique_ptr<GLDevice> device, uint32_t stageFlags)
    : DisplayContext(view), device_(std::move(device)), width_(width), height_(height), stageFlags_(stageFlags)
{
    // The wanted settings are complete before the device gets its provider, because the device may
    // ask for them from initialise onwards.
    wanted_.width = width;
    wanted_.height = height;
    // The descriptor's <depthAndStencil> (none: not wanted).
    wanted_.depthAndStencil = view.player().depthAndStencil() > 0;
    // In gpu mode the device may use retained, multisampled and coverage
    // configurations.
    const bool gpuMode = stageFlags == kGPUStageFlags;
    // All three switches follow the mode together: on for the gpu stage flags, off for the direct
    // ones.
    for (bool& on : wanted_.switches)
        on = gpuMode;
    // A device that cannot initialise is dropped at once. From then on a null device_ means that
    // no GL is available, and initialise() returns false.
    if (device_) {
        device_->setProvider(this);
        if (!device_->initialise(settings_))
            device_.reset();
    }
    if (device_) {
        // The blitter and the offscreen wish depend on an initialised device, so they are set up
        // only after the test above has passed.
        blitter_ = std::make_unique<GLQuadBlitter>(device_->gl(), this);
        offscreenWanted_ = device_->wantsOffscreenTarget();
    }
    if (width > 0 && height > 0) {
        // Scale from window pixels to GL's clip range of 2 units; the minus sign turns the
        // top-down y of the stage into GL's bottom-up y. A width of 800 gives 0.0025 per pixel, so
        // 800 pixels span exactly 2. startWindow replaces these values when the drawable has a
        // size of its own.
        projection_[0] = 2.0f / float(width);
        projection_[1] = -2.0f / float(height);
    }
}

GLDisplay::~GLDisplay()
{
    // The order matters: GL names are deleted while the device can still make its context current,
    // then the targets, stage and blitter that use this display go, and the device shuts down
    // last. Leaving the smart pointers to the member destructors would run them after shutDown.
    if (device_) {
        releaseGPUResources();
        while (!pool_.empty())
            pool_.pop_back();
        offscreen_.reset();
        stage_.reset();
        blitter_.reset();
        device_->shutDown();
    }
}

GLDirectDisplay::GLDirectDisplay(View& view, int32_t width, int32_t height, std::unique_ptr<GLDevice> device)
    : GLDisplay(view, width, height, std::move(device), kDirectStageFlags)
{
}

GLGPUDisplay::GLGPUDisplay(View& view, int32_t width, int32_t height, std::unique_ptr<GLDevice> device)
    : GLDisplay(view, width, height, std::move(device), kGPUStageFlags)
{
}

std::unique_ptr<GLVideoWindowTarget> GLDisplay::createVideoWindowTarget(std::shared_ptr<RenderRegionOwner> owner)
{
    // The target shares ownership of the region owner but gets this display as a plain pointer, so
    // it must not outlive the display.
    return std::make_unique<GLVideoWindowTarget>(gl(), std::move(owner), device_ && device_->powerOfTwoRequired(), this);
}

std::unique_ptr<BitmapSurface> GLDisplay::createVideoSurface(int32_t width, int32_t height, uint32_t flags)
{
    // Returns null on any failure, without falling back to a CPU surface; both createSurface
    // variants hand that null on to their caller.
    if (!device_ || !makeCurrent() || width <= 0 || height <= 0)
        return nullptr;
    // The limit comes from the context itself, which is why makeCurrent had to succeed first.
    GLint maxTexture = 0;
    gl().GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    if (width > maxTexture || height > maxTexture)
        return nullptr;
    auto surface =
        std::make_unique<GLVideoTextureSurface>(gl(), width, height, flags, device_->powerOfTwoRequired(), this);
    // A surface whose planes could not be made is destroyed here, so callers never receive a
    // half-built one.
    if (!surface->createPlanes())
        return nullptr;
    return surface;
}

std::unique_ptr<BitmapSurface> GLDirectDisplay::createSurface(int32_t width, int32_t height, int32_t format,
                                                              uint32_t flags)
{
    // The result is not needed here: createVideoSurface tests the context again, and a CPU surface
    // needs none.
    makeCurrent();
    if (flags & BitmapSurface::kVideo)
        return createVideoSurface(width, height, flags);
    return CPUBitmapSurface::create(width, height, format, flags);
}

std::unique_ptr<BitmapSurface> GLGPUDisplay::createSurface(int32_t width, int32_t height, int32_t format,
                                                           uint32_t flags)
{
    // The CPU flag is tested before the video flag, so a request with both gets a CPU surface
    // here, whereas the direct display looks at the video flag alone.
    if (!(flags & BitmapSurface::kCPU)) {
        if (flags & BitmapSurface::kVideo)
            return createVideoSurface(width, height, flags);
        // 16-bit textures where the device draws offscreen in 16 bits.
        if (device_ && device_->caps.offscreen16)
            flags |= kSurface16Bit;
        // A GPU surface; one whose textures cannot be made (larger than the
        // device's largest surface, out of memory) falls back to a CPU one.
        auto surface = std::make_unique<GLRenderTargetSurface>(*this, width, height, format, flags);
        if (surface->createTexture())
            return surface;
        // The failed GPU surface is let go before the CPU one is allocated, so the two never hold
        // memory together. The added flag marks the replacement as a CPU surface.
        surface.reset();
        flags |= BitmapSurface::kCPU;
    }
    return CPUBitmapSurface::create(width, height, format, flags);
}

bool GLDisplay::buildRenderTarget(GLPooledRenderTarget& target, int32_t width, int32_t height, int32_t samples,
                                  bool withDepth, uint32_t into)
{
    // The old objects go first, so any failure below leaves the target empty and not with its
    // former contents.
    releaseRenderTarget(target);
    // Without a device the limit is 0, and the test below then refuses every positive size as
    // well.
    const int32_t largest = device_ ? device_->maxSurfaceSize() : 0;
    if (width <= 0 || height <= 0 || width > largest || height > largest || !makeCurrent())
        return false;
    // An error left by someone else is not this build's.
    drainGLErrors();
    // The target keeps the error of its own build, which is looked at in addition to whatever is
    // still pending in GL afterwards.
    const bool built = target.build(gl(), width, height, samples, withDepth, into);
    if (target.buildError() == GL_OUT_OF_MEMORY && events_)
        events_->reportOutOfMemory();
    // A build that reports success but leaves a GL error behind counts as failed, and its objects
    // are deleted again.
    if (drainGLErrors() != 0 && built) {
        target.release(gl());
        return false;
    }
    // Adds 1 for a success and 0 for a failure.
    targetsBuilt_ += built;
    return built;
}

void GLDisplay::releaseRenderTarget(GLPooledRenderTarget& target)
{
    // Names are deleted only with this display's context current, since the same numbers in
    // another context would belong to other objects. Otherwise, or while shutting down, the target
    // just forgets them.
    if (device_ && !(events_ && events_->shuttingDown()) && makeCurrent())
        target.release(gl());
    else
        target.forget();
}

bool GLDisplay::makeStageSurface(int32_t width, int32_t height)
{
    // A valid stage of the same size is kept with its pixels. A resize to the present size
    // therefore does not throw away the picture, unless a release has made the surface invalid.
    if (stage_ && stage_->width() == width && stage_->height() == height && stage_->isValid())
        return true;
    // The old stage is freed before the new one is made, so both are never held at the same time.
    // On failure there is no stage at all, and compose and surfaceDrawn skip their work.
    stage_.reset();
    stage_ = std::make_unique<GLShadowTextureSurface>(*this, width, height, stageFlags_);
    if (!stage_->createTexture()) {
        stage_.reset();
        return false;
    }
    return true;
}

SurfacePixels* GLDisplay::stageSurface()
{
    // One empty record shared by all displays, returned so that callers never get a null pointer.
    // Nothing may be written into it, because the next caller without a stage would see it.
    static SurfacePixels none;
    return stage_ ? &stage_->pixels() : &none;
}

// ---- Initialise, reconfigure, resize ----------------------------------------

bool GLDisplay::startWindow()
{
    // Binding with reinitialise passes the present size and level on to an offscreen target before
    // anything is drawn.
    if (!bindTarget(true, nullptr, true))
        return false;
    // With everything dirty, setScissor really issues its Disable even if the cache says the test
    // is off already. This has to come before clear(), because GL limits a clear to the scissor
    // box.
    markAllDirty();
    setScissor(nullptr);
    clear();
    int32_t w = 0, h = 0;
    // The drawable may differ in size from the stage. The projection follows the drawable when the
    // device reports one, else it stays as it was.
    if (device_->drawableSize(w, h) && w > 0 && h > 0) {
        projection_[0] = 2.0f / float(w);
        projection_[1] = -2.0f / float(h);
    }
    return true;
}

bool GLDisplay::initialise()
{
    if (!device_)
        return false;
    const int32_t maxSide = device_->maxSurfaceSize();
    // Checked before anything is configured, so a size the device cannot hold leaves no GL objects
    // behind.
    if (width_ <= 0 || height_ <= 0 || width_ > maxSide || height_ > maxSide)
        return false;
    // Only records the level: no configuration has been chosen yet, and reconfigure below applies
    // it.
    if (!setAntialiasingQuality(view().displayList().getAntialiasFactor(), false))
        return false;
    if (device_->update(settings_) & kGLChangeNoSettings)
        return false;
    // Everything is chosen anew, after a release of whatever an earlier start may have left.
    if (!reconfigure(true, true))
        return false;
    if (!startWindow())
        return false;
    blitter_->reset();
    // What the GPU is, for the profiler (each written only while the
    // connection still listens).
    TelemetryConnection* telemetry = view().player().telemetry();
    const std::pair<const char*, GLenum> gpu[] = {{".platform.gpu.vendor", GL_VENDOR},
                                                  {".platform.gpu.renderer", GL_RENDERER},
                                                  {".platform.gpu.version", GL_VERSION},
                                                  {".platform.gpu.shadinglanguageversion", GL_SHADING_LANGUAGE_VERSION}};
    if (telemetry && telemetry->isConnected())
        telemetry->writeMetricText(".platform.gpu.kind", "opengles2");
    for (const auto& [name, what] : gpu) {
        if (!telemetry || !telemetry->isConnected())
            break;
        const GLubyte* text = gl().GetString(what);
        telemetry->writeMetricText(name, text ? reinterpret_cast<const char*>(text) : "");
    }
    // The stage surface comes last, when the context is configured and the parties asked by
    // allAgree have consented.
    if (!allAgree())
        return false;
    return makeStageSurface(width_, height_);
}

bool GLDisplay::setAntialiasingQuality(int32_t factor, bool apply)
{
    // Maps the factor to a level: 0 and 1 give 0, 2 gives 1, and 3 or more gives 2, capped by the
    // device. A factor of 4 on a device with a highest level of 1 ends as level 1. Level 3 is
    // never requested this way.
    int32_t level = factor < 2 ? 0 : factor == 2 ? 1 : 2;
    if (device_ && level > device_->maxAntialiasLevel())
        level = device_->maxAntialiasLevel();
    if (level != levelRequested_) {
        // The level is remembered even when apply is false, so the next reconfigure picks it up.
        // An unchanged level costs nothing and returns true.
        levelRequested_ = level;
        if (apply)
            return reconfigure(false, false);
    }
    return true;
}

bool GLDisplay::chooseConfigurations()
{
    // The alternate kind wins over the onscreen flag: 1 alternate, 0 window, 2 offscreen.
    const int32_t kind = settings_.alternateKind ? 1 : settings_.onscreen ? 0 : 2;
    int32_t count = 0;
    const GLConfig* configs = device_->configurations(kind, count);
    // An empty list fails the choice; it counts as out of memory only if the device left a pending
    // error, which taking it also clears.
    if (!configs || count <= 0) {
        if (device_->takePendingError() && events_)
            events_->reportOutOfMemory();
        return false;
    }
    GLConfigChoice want;
    want.wantRed = settings_.redBits;
    want.wantGreen = settings_.greenBits;
    want.wantBlue = settings_.blueBits;
    want.wantAlpha = settings_.alphaBits;
    want.exactColor = device_->caps.exactColor;
    want.exactAlpha = device_->caps.exactAlpha;
    want.windowMultisample = device_->caps.windowMultisample;
    want.windowCoverage = device_->caps.windowCoverage;
    want.retainedAllowed = device_->retainedConfigurationsAllowed();
    GLConfigChoice window = want, offscreen = want;
    // A descriptor that asks for depth and stencil gets 24 and 8 bits in both choices. Otherwise
    // the GPU renderer still wants 8 and 8 for the window it draws into, while the offscreen
    // choice asks for none.
    if (settings_.depthAndStencil) {
        window.wantDepth = offscreen.wantDepth = 24;
        window.wantStencil = offscreen.wantStencil = 8;
    } else if (renderKind() == kGPU) {
        window.wantDepth = window.wantStencil = 8;
    }
    // Levels above the device's highest keep -1, which applyConfiguration reads as not offered.
    for (int32_t& c : windowConfig_)
        c = -1;
    for (int32_t level = 0; level <= device_->maxAntialiasLevel() && level < 4; level++)
        windowConfig_[level] = chooseBestConfiguration(configs, count, level, window);
    // Chosen at level 0 because the samples of an offscreen target come from the target's own
    // antialiasing level and not from the window configuration.
    offscreenConfig_ = chooseBestConfiguration(configs, count, 0, offscreen);
    if (device_->wantsOffscreenTarget() && offscreenConfig_ < 0)
        return false;
    // Set only after success. The configuration indices mean nothing without the kind of list they
    // point into.
    configKind_ = kind;
    return true;
}

bool GLDisplay::applyConfiguration()
{
    // Nothing has been chosen yet, or a release has cancelled the choice. The requested level
    // stays recorded for the next full reconfigure.
    if (configKind_ < 0)
        return true;
    int32_t count = 0;
    const GLConfig* configs = device_->configurations(configKind_, count);
    // Gives null for an index outside the list, which covers the -1 of a level without a
    // configuration.
    auto config = [&](int32_t index) { return configs && index >= 0 && index < count ? &configs[index] : nullptr; };
    // From the requested level down: the window drawn into directly when the
    // device allows it and offers a configuration for the level (level 0
    // always), else through the offscreen target when the window row of the
    // mode table has the level (level 0 always).
    const bool direct = !device_->wantsOffscreenTarget();
    // Steps down until something fits. With level 2 requested on a direct device, window
    // configurations {5, 3, -1, -1} and no mode cell for level 2, the first round finds nothing;
    // the second takes configuration 3 and level 1 is applied. Level 0 is accepted by one of the
    // two branches, so the level never goes below it.
    int32_t level = std::clamp(levelRequested_, 0, 3);
    int32_t index = -1;
    for (;; --level) {
        if (direct && (windowConfig_[level] >= 0 || level == 0)) {
            // The GL objects of an earlier offscreen target are freed, but the target object stays
            // for a later switch back.
            if (offscreen_)
                offscreen_->destroyGLObjects();
            index = windowConfig_[level];
            if (const GLConfig* c = config(index)) {
                contentsRetained_ = c->retained;
                // Coverage sampling counts only for a configuration with at least 2 coverage
                // samples and no ordinary ones.
                coverageSampled_ = c->coverageSamples >= 2 && c->samples == 0;
            } else {
                coverageSampled_ = false;
            }
            offscreenInUse_ = false;
            break;
        }
        // A used cell is not enough: the mode in it must be of this very level, or a lower mode
        // would pass for the requested one.
        const bool cell = device_->modeCellUsed(1, level) && device_->modeCell(1, level).level == level;
        if (cell || level == 0) {
            if (!offscreen_)
                offscreen_ = std::make_unique<GLOffscreenTarget>(*this);
            // The window still needs a configuration for its context, even though the drawing goes
            // into the target.
            index = offscreenConfig_;
            if (const GLConfig* c = config(index))
                contentsRetained_ = c->retained;
            coverageSampled_ = cell && device_->modeCell(1, level).coverageMode;
            // The direct display's stage is drawn by the CPU: its target
            // needs no samples.
            offscreen_->setSingleSampled(renderKind() == kDirect);
            offscreen_->setAntialiasLevel(level);
            offscreen_->setDepthAndStencil(settings_.depthAndStencil);
            offscreenInUse_ = true;
            break;
        }
    }
    // May be lower than levelRequested_, which is left alone so that a later configuration can try
    // the full level again.
    levelApplied_ = level;
    return device_->chooseConfiguration(configKind_, index);
}

// Chooses if asked, applies the choice and makes new colour storage under the GPU lock. A release
// resets configKind_, so releaseFirst is useful only together with choose; the callers here keep
// to that.
bool GLDisplay::reconfigure(bool choose, bool releaseFirst)
{
    // Done before the lock below is taken, because releaseGPUResources takes and frees the lock by
    // itself.
    if (releaseFirst)
        releaseGPUResources();
    if (!device_)
        return false;
    LockHold hold(gpuLock(), kGPUOwnerDisplay, nullptr);
    bool ok = (!choose || chooseConfigurations()) && applyConfiguration();
    if (ok) {
        if (!device_->createColorStorage()) {
            if (device_->takePendingError() && events_)
                events_->reportOutOfMemory();
            ok = false;
        }
    }
    if (ok) {
        // The device's own answer, when it gives one, replaces what the configuration said.
        // compose relies on it to decide whether it may redraw only parts.
        bool retained = false;
        if (device_->contentsRetained(retained))
            contentsRetained_ = retained;
        device_->makeCurrent();
    }
    return ok;
}

bool GLDisplay::resize(int32_t width, int32_t height)
{
    if (!device_)
        return false;
    const int32_t maxSide = device_->maxSurfaceSize();
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return false;
    // The wanted size is stored before update, which compares the settings reported through the
    // provider.
    wanted_.width = width;
    wanted_.height = height;
    width_ = width;
    height_ = height;
    const int32_t changes = device_->update(settings_);
    if (changes & kGLChangeNoSettings)
        return false;
    if (changes) {
        // A pure size change (0x20) keeps the configuration and only renews the storage. A colour
        // change, alone (0x08) or with a size (0x28), chooses again but releases nothing; a
        // changed view (0x02) does both. Any change that releases also chooses.
        const bool choose = changes != kGLChangeSize;
        const bool release = (changes & ~(kGLChangeSize | kGLChangeColor)) != 0;
        if (!reconfigure(choose, release))
            return false;
        if (release && !allAgree())
            return false;
    }
    // Runs even when the device saw no change, so the window is bound and cleared at its present
    // size.
    if (!startWindow())
        return false;
    return makeStageSurface(width, height);
}

// ---- Cached bindings --------------------------------------------------------

bool GLDisplay::bindTarget(bool reinitialise, const SRECT* rect, bool setViewportToo)
{
    // Makes the frame's destination current, either the offscreen target or the window's
    // framebuffer. With reinitialise the target also gets the size, level and depth setting anew;
    // presentFrame passes false and binds it as it is.
    if (!device_)
        return false;
    if (offscreenWanted_ && !offscreenInUse_) {
        // No configuration applied yet: the device's offscreen target at
        // the requested level.
        if (!offscreen_)
            offscreen_ = std::make_unique<GLOffscreenTarget>(*this);
        offscreenInUse_ = true;
        levelApplied_ = levelRequested_;
    }
    if (offscreenInUse_) {
        if (reinitialise) {
            offscreen_->setWindowSize(width_, height_);
            offscreen_->setAntialiasLevel(levelApplied_);
            // The direct display's stage is drawn by the CPU: its target
            // needs no samples.
            offscreen_->setSingleSampled(renderKind() == kDirect);
            offscreen_->setDepthAndStencil(settings_.depthAndStencil);
        }
        // A pending copy rectangle is handed over once and then forgotten, so it does not affect
        // later binds.
        if (copyPending_) {
            copyPending_ = false;
            offscreen_->setCopyRectangle(copyRect_);
        }
        return offscreen_->bind(rect, setViewportToo);
    }
    // Not necessarily 0: a headless device has a framebuffer of its own that stands for the
    // window.
    bindFramebuffer(device_->windowFramebuffer());
    if (setViewportToo) {
        if (rect)
            setViewport(*rect, 1);
        else
            setViewportSize(width_, height_, 1);
    }
    return true;
}

void GLDisplay::bindFramebuffer(uint32_t name)
{
    // A different name sets the dirty bit, and a dirty bit alone forces the bind for the same
    // name. The second case matters after another user of the context has run, when the cached
    // name proves nothing.
    if (name != boundFramebuffer_)
        dirty_ |= kDirtyFramebuffer;
    if (dirty_ & kDirtyFramebuffer) {
        boundFramebuffer_ = name;
        gl().BindFramebuffer(GL_FRAMEBUFFER, name);
        dirty_ &= ~kDirtyFramebuffer;
    }
}

void GLDisplay::forgetFramebuffer(uint32_t name)
{
    // GL may hand out a deleted name again, and deleting the bound framebuffer falls back to
    // framebuffer 0. Marking the binding dirty makes the next bind reach GL even if the number is
    // the same.
    if (name == boundFramebuffer_)
        dirty_ |= kDirtyFramebuffer;
}

void GLDisplay::setViewport(const SRECT& rect, float scale)
{
    // The scale does not enter the GL viewport. It marks the scissor as outdated, because
    // setScissor multiplies its box by it, and so that bit is cleared there and not here.
    if (scale != viewportScale_)
        dirty_ |= kDirtyViewportScale;
    if (std::memcmp(&rect, &viewport_, sizeof rect) != 0)
        dirty_ |= kDirtyViewport;
    viewportScale_ = scale;
    viewport_ = rect;
    // Issued only when it changed since the state was last known: over
    // frames with no other user of the context nothing is repeated.
    if (dirty_ & kDirtyViewport) {
        gl().Viewport(rect.xmin, rect.ymin, rect.xmax - rect.xmin, rect.ymax - rect.ymin);
        dirty_ &= ~kDirtyViewport;
    }
}

void GLDisplay::setViewportSize(int32_t width, int32_t height, float scale)
{
    // The members of SRECT run xmin, xmax, ymin, ymax, not corner by corner; width therefore
    // stands second.
    setViewport(SRECT{0, width, 0, height}, scale);
}

void GLDisplay::setContentScaling(int32_t contentWidth, int32_t contentHeight, bool on)
{
    // Only stores the sizes. setScissor uses them, as window size over content size, when it next
    // issues a box.
    contentWidth_ = contentWidth;
    contentHeight_ = contentHeight;
    contentScaling_ = on;
}

void GLDisplay::setScissor(const SRECT* rect)
{
    // A null rect turns the test off. Nothing goes to GL unless the rectangle, the on state or the
    // viewport scale has changed since the last call.
    const bool on = rect != nullptr;
    if (on != scissorOn_ || (rect && std::memcmp(rect, &scissor_, sizeof *rect) != 0))
        dirty_ |= kDirtyScissor;
    if (!(dirty_ & (kDirtyViewportScale | kDirtyScissor)))
        return;
    if (rect) {
        scissorEmpty_ = rect->xmin == SRECT::kEmpty;
        scissorOn_ = true;
        // The cache keeps the rectangle as passed in, before scaling, so the comparison above
        // works on the caller's values.
        scissor_ = *rect;
        SRECT r = *rect;
        if (!scissorEmpty_ && contentScaling_ && contentWidth_ > 0 && contentHeight_ > 0) {
            // Each edge is scaled and rounded by itself, so rectangles that share an edge still
            // share it afterwards. With a window 1200 wide and content 800 wide the factor is 1.5,
            // and an edge at 3 becomes 4.5, rounded to 5.
            const double sx = double(width_) / contentWidth_, sy = double(height_) / contentHeight_;
            r.xmin = int32_t(std::lround(r.xmin * sx));
            r.xmax = int32_t(std::lround(r.xmax * sx));
            r.ymin = int32_t(std::lround(r.ymin * sy));
            r.ymax = int32_t(std::lround(r.ymax * sy));
        }
        const float s = viewportScale_;
        gl().Enable(GL_SCISSOR_TEST);
        gl().Scissor(GLint(s * float(r.xmin)), GLint(s * float(r.ymin)), GLsizei(s * float(r.xmax - r.xmin)),
                     GLsizei(s * float(r.ymax - r.ymin)));
    } else {
        scissorOn_ = scissorEmpty_ = false;
        gl().Disable(GL_SCISSOR_TEST);
    }
    dirty_ &= ~(kDirtyViewportScale | kDirtyScissor);
}

// ---- Errors, state, clear ---------------------------------------------------

void GLDisplayEvents::reportOutOfMemory()
{
    // Tells the owner once only. The flag is set before the call, so an error raised while the
    // owner reacts does not come back here.
    if (outOfMemory_)
        return;
    outOfMemory_ = true;
    gpuOutOfMemory();
}

uint32_t GLDisplay::drainGLErrors()
{
    if (!device_)
        return 0;
    // Collects the pending errors and returns the last one, 0 for none. Out of memory is noted
    // separately, so it is reported even when another error followed it.
    const GLErrors errors = readGLErrors(gl());
    if (errors.outOfMemory && events_)
        events_->reportOutOfMemory();
    return errors.last;
}

void GLDisplay::resetGLState()
{
    // Brings the context to a known state after someone else has used it. presentFrame calls this
    // after binding the target; neither the framebuffer nor the viewport is touched here.
    const GLApi& g = gl();
    // The direct display resets 3 texture units, the GPU renderer 8.
    const int units = renderKind() == kDirect ? 3 : 8;
    for (int u = 0; u < units; u++) {
        g.ActiveTexture(GL_TEXTURE0 + GLenum(u));
        g.BindTexture(GL_TEXTURE_2D, 0);
        if (renderKind() == kDirect) {
            g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        } else {
            g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
        }
    }
    g.UseProgram(0);
    g.Disable(GL_BLEND);
    g.CullFace(GL_BACK);
    g.Disable(GL_CULL_FACE);
    g.DepthFunc(GL_LESS);
    g.DepthMask(GL_FALSE);
    g.Disable(GL_DEPTH_TEST);
    g.StencilMask(0xFFFFFFFFu);
    g.Disable(GL_STENCIL_TEST);
    g.Disable(GL_SCISSOR_TEST);
    // Unit 0 is left active because code that binds a texture without choosing a unit, such as
    // scratchTexture, relies on it.
    g.ActiveTexture(GL_TEXTURE0);
    g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    g.BindBuffer(GL_ARRAY_BUFFER, 0);
    for (GLuint a = 0; a < 8; a++)
        g.DisableVertexAttribArray(a);
    // The scissor test is off now; the bindings were marked dirty before
    // the target was bound again.
    scissorOn_ = scissorEmpty_ = false;
}

void GLDisplay::clear()
{
    if (!device_)
        return;
    // In render mode 5 the factor x is 0, so colour and alpha all become 0 whatever the default
    // clear colour is. Otherwise alpha is 1 and the background shows: 0x336699 gives 0.2, 0.4,
    // 0.6.
    const bool transparent = view().renderMode() == 5;
    uint32_t rgb = transparent ? device_->defaultClearColor() : view().displayList().backgroundColor();
    const float x = transparent ? 0.0f : 1.0f;
    const float r = float((rgb >> 16) & 0xFF) / 255.0f * x, gch = float((rgb >> 8) & 0xFF) / 255.0f * x,
                b = float(rgb & 0xFF) / 255.0f * x;
    // A clear obeys the colour mask, so a channel masked off earlier would keep its old contents.
    gl().ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl().ClearColor(r, gch, b, x);
    gl().Clear(GL_COLOR_BUFFER_BIT);
}

bool GLDisplay::extensionPresent(const char* extensions, const char* name)
{
    // Finds a name only as a whole word of the space-separated list. Looking for "GL_X_a" in
    // "GL_X_ab GL_X_a", the first hit is refused because a letter follows, and the search goes on
    // to the second. An empty name is refused before it could keep the loop from advancing.
    if (!extensions || !name || !*name)
        return false;
    const size_t n = std::strlen(name);
    for (const char* p = extensions; (p = std::strstr(p, name)); p += n) {
        const bool start = p == extensions || p[-1] == ' ';
        if (start && (p[n] == ' ' || p[n] == 0))
            return true;
    }
    return false;
}

bool GLDisplay::driverText(std::string& out)
{
    // Text is appended to what the caller has, and this prefix stays there even when the method
    // returns false.
    out += "OpenGLES2,";
    if (!device_)
        return false;
    LockHold hold(gpuLock(), kGPUOwnerDriverText, nullptr);
    if (!device_->makeCurrent())
        return false;
    auto text = [&](GLenum e) {
        const GLubyte* s = gl().GetString(e);
        return s ? reinterpret_cast<const char*>(s) : "";
    };
    out += text(GL_RENDERER);
    out += ",";
    out += text(GL_VERSION);
    return true;
}

// ---- Release and restore ----------------------------------------------------

void GLDisplay::releaseGPUResources()
{
    if (!device_)
        return;
    {
        // The lock covers only the deleting of GL names; it is free again before the parties are
        // notified below.
        LockHold hold(gpuLock(), kGPUOwnerDisplay, nullptr);
        // If the context cannot be made current, the names are simply zeroed below. The same holds
        // for the textures during shutdown.
        if (device_->makeCurrent()) {
            if (blitter_)
                blitter_->release();
            if (layerTexture_ && !(events_ && events_->shuttingDown()))
                gl().DeleteTextures(1, &layerTexture_);
            if (scratch_ && !(events_ && events_->shuttingDown()))
                gl().DeleteTextures(1, &scratch_);
        }
        layerTexture_ = 0;
        scratch_ = 0;
        scratchWidth_ = scratchHeight_ = 0;
        // The next frame draws the layers again on the new objects.
        composedGeneration_ = 0;
    }
    stage3DPresents_ = false;
    notifyAll();
    // Makes applyConfiguration do nothing until chooseConfigurations has run again.
    configKind_ = -1;
    device_->releaseColorStorage();
    // The next user of the context sets its state again.
    markAllDirty();
}

uint32_t GLDisplay::scratchTexture(int32_t width, int32_t height, int32_t& textureWidth, int32_t& textureHeight)
{
    // The sizes are zero on every failing path, matching the returned name 0.
    textureWidth = textureHeight = 0;
    if (!device_ || width <= 0 || height <= 0 || width > device_->maxSurfaceSize() ||
        height > device_->maxSurfaceSize() || !makeCurrent())
        return 0;
    if (!scratch_ || scratchWidth_ < width || scratchHeight_ < height) {
        // Grown to cover both the old and the new request, so that
        // alternating shapes do not make it again each time.
        const bool pot = device_->powerOfTwoRequired();
        // A texture of 256 by 64 asked to hold 100 by 200 grows to cover 256 by 200, with
        // textureSide settling the final sides. The old sizes are read here, before they are
        // cleared below.
        const int32_t tw = GLShadowTextureSurface::textureSide(std::max(width, scratchWidth_), pot);
        const int32_t th = GLShadowTextureSurface::textureSide(std::max(height, scratchHeight_), pot);
        const GLApi& g = gl();
        if (scratch_)
            g.DeleteTextures(1, &scratch_);
        // The old texture is forgotten before the new one is tried, so a failure leaves no stale
        // name and the next call starts afresh.
        scratch_ = 0;
        scratchWidth_ = scratchHeight_ = 0;
        // Clears errors of earlier calls, so the check after TexImage2D judges this allocation
        // alone.
        drainGLErrors();
        GLuint name = makeNearestTexture(g);
        if (!name)
            return 0;
        g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g.BindTexture(GL_TEXTURE_2D, 0);
        if (drainGLErrors() != 0) {
            g.DeleteTextures(1, &name);
            return 0;
        }
        scratch_ = name;
        scratchWidth_ = tw;
        scratchHeight_ = th;
    }
    // These can be larger than the request, so texture coordinates must be computed from them and
    // not from the requested size.
    textureWidth = scratchWidth_;
    textureHeight = scratchHeight_;
    return scratch_;
}

void GLDisplay::loseContext()
{
    // Drops the GL objects but keeps the size and the requested level, from which restoreSurface
    // builds everything again.
    releaseGPUResources();
    lost_ = true;
}

bool GLDisplay::restoreSurface()
{
    if (!device_)
        return false;
    const int32_t w = width_, h = height_;
    // Chooses anew without a release: when loseContext came first, the objects are gone already.
    if (!reconfigure(true, false) || !startWindow())
        return false;
    if (!allAgree())
        return false;
    if (!makeStageSurface(w, h))
        return false;
    lost_ = false;
    // The new stage surface holds nothing yet: the view draws it whole.
    setRedrawFlags(true, true);
    return true;
}

// ---- Frames -----------------------------------------------------------------

void GLDisplay::surfaceDrawn(const SRECT* rects, int count)
{
    // The CPU has drawn the stage, so compose must show it again. The rectangles replace the
    // earlier ones and are used up by the next presentFrame.
    stageDrawnByDevice_ = false;
    dirtyRects_.assign(rects, rects + count);
    if (!stage_ || !device_ || count <= 0)
        return;
    // Whole rows of each band, overlapping bands merged.
    std::vector<std::pair<int32_t, int32_t>> bands;
    for (int i = 0; i < count; i++)
        if (!SRECT::isEmpty(rects[i]) && rects[i].ymin < rects[i].ymax)
            bands.emplace_back(rects[i].ymin, rects[i].ymax);
    // Sorted by first row, so the merge below needs only one pass.
    std::sort(bands.begin(), bands.end());
    LockHold hold(gpuLock(), kGPUOwnerNoRecord, nullptr);
    if (!device_->makeCurrent())
        return;
    // Bands that overlap or just touch become one upload. Rows 0-10, 5-20, 20-30 and 40-50 turn
    // into 0-30 and 40-50, so no row is sent twice.
    for (size_t i = 0; i < bands.size();) {
        int32_t lo = bands[i].first, hi = bands[i].second;
        size_t j = i + 1;
        for (; j < bands.size() && bands[j].first <= hi; j++)
            hi = std::max(hi, bands[j].second);
        stage_->uploadRows(lo, hi);
        i = j;
    }
}

void GLDisplay::presentFrame(int32_t)
{
    // Puts the stage on the window under the GPU lock. The owner recorded before tells whether the
    // GL state is still that of this display's last frame.
    if (!device_ || !settings_.onscreen)
        return;
    TelemetrySpan screen(view().player().telemetry(), ".rend.screen");
    if (stage3DPresents_)
        return;
    LockHold hold(gpuLock(), kGPUOwnerFrameEnd, this);
    const bool stateLost = !(hold.previous.kind == kGPUOwnerFrameEnd && hold.previous.owner == this);
    // Someone else had the context: no cached binding holds.
    if (stateLost)
        markAllDirty();
    // The dirty bits were marked before this bind, so after a foreign user the framebuffer and
    // viewport really are set again.
    if (device_->makeCurrent() && bindTarget(false, nullptr, true)) {
        if (stateLost)
            resetGLState();
        // Must precede compose: it draws the layer of slot 0 and sets blendStage_, which compose
        // reads.
        composeBeforePresent();
        compose();
        // Through an offscreen target the frame reaches the window by the
        // target's copy steps (the GPU renderer draws into the window itself).
        bool copied = true;
        if (offscreenInUse_ && !stageDrawnByDevice_) {
            // Only what compose drew this frame, when it drew parts (window
            // rectangles turned into GL's bottom-up rows).
            if (composedRects_.empty())
                copied = offscreen_->copyToDestination(nullptr);
            for (const SRECT& r : composedRects_) {
                // In a window 600 high, rows 10 to 50 counted from the top are rows 550 to 590 in
                // GL.
                const SRECT up{r.xmin, r.xmax, height_ - r.ymax, height_ - r.ymin};
                // The copy stands first in the expression, so the remaining rectangles are still
                // copied after one has failed.
                copied = offscreen_->copyToDestination(&up) && copied;
            }
        }
        drainGLErrors();
        // A frame that did not reach the window completely is not presented.
        if (copied) {
            TelemetrySpan swap(view().player().telemetry(), ".rend.gl.swap");
            device_->present();
        }
    }
    dirtyRects_.clear();
}

void GLDisplay::composeBeforePresent()
{
    setViewportSize(width_, height_, 1);
    blendStage_ = false;
    // The layer of slot 0 (a video plane) lies under everything else.
    if (layersInUse_ > 0 && layerSlots_[0]) {
        clear();
        // Becomes true only if the layer was really drawn; the stage then has to be blended over
        // it.
        blendStage_ = blitter_->drawLayer(*layerSlots_[0], projection_);
    }
}

bool GLDisplay::setLayer(GLLayer* layer, int32_t slot)
{
    // Stores the bare pointer without owning it, so a layer has to be taken out of its slot before
    // it is destroyed. The count changes only when a slot is filled or emptied, not when one layer
    // replaces another.
    if (slot < 0 || slot >= kLayerSlots)
        return false;
    if (layerSlots_[slot] && !layer)
        layersInUse_--;
    else if (!layerSlots_[slot] && layer)
        layersInUse_++;
    layerSlots_[slot] = layer;
    return true;
}

void GLDisplay::invalidateLayers()
{
    // Has the area under the layer of slot 0 drawn again; the other slots are not looked at.
    if (layerSlots_[0] && !SRECT::isEmpty(layerSlots_[0]->destination))
        view().displayList().invalidateRect(layerSlots_[0]->destination);
}

void GLDisplay::compose()
{
    // Emptied before the early return too, so presentFrame never copies the rectangles of an
    // earlier frame.
    composedRects_.clear();
    if (!stage_ || !stage_->isValid() || stageDrawnByDevice_)
        return;
    SRECT content, window, bars[2];
    const int32_t nBars = computeFullScreenLayout(content, window, bars, nullptr);
    setViewportSize(width_, height_, 1);
    const float tw = float(stage_->textureWidth()), th = float(stage_->textureHeight());
    const int32_t kind =
        stage_->uploadFormat() == GL_BGRA_EXT ? GLQuadBlitter::kRGBA : GLQuadBlitter::kBGRA; // B and R swapped
    auto drawPart = [&](const SRECT& src, const SRECT& dst) {
        // Four corners of x, y, u, v: top left, top right, bottom left, bottom right. The texture
        // can be larger than the stage, so a stage 800 wide in a texture 1024 wide ends at u =
        // 0.78125.
        const float v[16] = {float(dst.xmin), float(dst.ymin), src.xmin / tw, src.ymin / th,
                             float(dst.xmax), float(dst.ymin), src.xmax / tw, src.ymin / th,
                             float(dst.xmin), float(dst.ymax), src.xmin / tw, src.ymax / th,
                             float(dst.xmax), float(dst.ymax), src.xmax / tw, src.ymax / th};
        blitter_->draw(projection_, v, nullptr, blendStage_, kind);
    };
    // Layers under the stage: the window is drawn whole, the stage over
    // them with its transparency.
    const float scaleX = stage_->width() > 0 ? float(window.xmax - window.xmin) / float(stage_->width()) : 1.0f;
    const float scaleY = stage_->height() > 0 ? float(window.ymax - window.ymin) / float(stage_->height()) : 1.0f;
    // drawLayers stands first because it must run even when blendStage_ is already true.
    const bool layered = drawLayers(window, scaleX, scaleY) || blendStage_;
    blendStage_ = layered;
    // Bound only now, since drawLayers has used texture unit 0 for its own textures.
    stage_->bind(0, 0);
    // The window keeps the last frame: with no letterbox only the dirty
    // rectangles are drawn. Otherwise the window is cleared and drawn whole.
    const bool partial = !layered && nBars == 0 && std::memcmp(&content, &window, sizeof content) == 0 &&
                         !dirtyRects_.empty() && contentsRetained_;
    composedRects_.clear();
    // Partial drawing uses the same rectangle as source and destination, which holds only because
    // content and window are equal and nothing is scaled.
    if (partial) {
        for (const SRECT& d : dirtyRects_) {
            SRECT r{std::max(d.xmin, window.xmin), std::min(d.xmax, window.xmax), std::max(d.ymin, window.ymin),
                    std::min(d.ymax, window.ymax)};
            if (SRECT::isEmpty(d) || r.xmin >= r.xmax || r.ymin >= r.ymax)
                continue;
            drawPart(r, r);
            // presentFrame copies exactly these rectangles from an offscreen target; an empty list
            // makes it copy the whole frame.
            composedRects_.push_back(r);
        }
    } else {
        if (!layered)
            clear();
        drawPart(SRECT{0, stage_->width(), 0, stage_->height()}, window);
    }
    stage_->unbind(0);
}

bool GLDisplay::stageTransparent() const
{
    // Asks the layer source for its present list, so the answer can differ from what the last
    // compose drew.
    if (layerSlots_[0])
        return true;
    if (!layerSource_)
        return false;
    std::vector<GLStageLayer> layers;
    layerSource_->stageLayers(layers);
    return !layers.empty();
}

bool GLDisplay::layersChanged()
{
    // Compares the source's generation with the one recorded by drawLayers; a release sets the
    // record to 0 to ask for a new drawing.
    return layersNeedRedraw() || (layerSource_ && layerSource_->layerGeneration() != composedGeneration_);
}

bool GLDisplay::drawLayers(const SRECT& window, float scaleX, float scaleY)
{
    // Draws the source's layers in list order into the window area and returns whether the stage
    // must be blended over them.
    layers_.clear();
    if (!layerSource_)
        return false;
    // Recorded even when the list turns out empty, or layersChanged would go on reporting the same
    // change.
    composedGeneration_ = layerSource_->layerGeneration();
    layerSource_->stageLayers(layers_);
    if (layers_.empty())
        return false;
    // Over the layer of slot 0 when one was drawn.
    if (!blendStage_)
        clear();
    const GLApi& g = gl();
    g.ActiveTexture(GL_TEXTURE0);
    // One texture serves all layers given as pixels; it is filled again for each of them just
    // before its draw.
    if (!layerTexture_)
        layerTexture_ = makeNearestTexture(g);
    g.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (const GLStageLayer& l : layers_) {
        // A layer without contents or beyond the device's size limit is skipped, and the others
        // are still drawn.
        if ((!l.pixels && !l.texture) || l.width <= 0 || l.height <= 0 || l.width > device_->maxSurfaceSize() ||
            l.height > device_->maxSurfaceSize())
            continue;
        if (l.texture) {
            // Bound again each frame: a shared texture's new contents are seen
            // from its next binding.
            g.BindTexture(GL_TEXTURE_2D, l.texture);
        } else {
            g.BindTexture(GL_TEXTURE_2D, layerTexture_);
            // The words in memory are B, G, R, A: the blitter swaps R and B.
            g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, l.width, l.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, l.pixels);
        }
        // Layer positions are in stage pixels. With the window starting at 100 and a scale of 2, a
        // layer at x 10 and 50 wide covers 120 to 220.
        const float x0 = float(window.xmin) + float(l.x) * scaleX, y0 = float(window.ymin) + float(l.y) * scaleY;
        const float x1 = x0 + float(l.width) * scaleX, y1 = y0 + float(l.height) * scaleY;
        const float v[16] = {x0, y0, 0, 0, x1, y0, 1, 0, x0, y1, 0, 1, x1, y1, 1, 1};
        blitter_->draw(projection_, v, nullptr, false, l.texture ? GLQuadBlitter::kRGBA : GLQuadBlitter::kBGRA);
    }
    g.BindTexture(GL_TEXTURE_2D, 0);
    // True even if every layer was skipped, because the window has been prepared for a blended
    // stage by then.
    return true;
}

// ---- Offscreen target pool --------------------------------------------------

std::unique_ptr<GLOffscreenTarget> GLDisplay::takeOffscreenTarget(bool singleSampled, int32_t width, int32_t height)
{
    if (!device_)
        return nullptr;
    int64_t bestCost = 0;
    size_t best = pool_.size();
    for (size_t i = 0; i < pool_.size(); i++) {
        const GLOffscreenTarget& t = *pool_[i];
        // Only targets whose applied sampling matches are considered; without one, a new target is
        // made below.
        if (t.singleSampledApplied() != singleSampled)
            continue;
        // A pixel the target must grow by costs 2 and a surplus pixel costs 1. For a request of
        // 100 by 100, a target of that size costs 0, one of 200 by 100 costs 60000 - 10000 - 40000
        // = 10000, and one of 50 by 100 costs 30000 - 10000 - 10000 = 10000. Single-sampled
        // targets all cost 0, so the first one found is taken.
        const int64_t cost = singleSampled ? 0
                                           : int64_t(std::max(t.width(), width)) * std::max(t.height(), height) * 3 -
                                                 int64_t(width) * height - int64_t(t.width()) * t.height() * 2;
        if (best == pool_.size() || cost < bestCost)
            best = i, bestCost = cost;
    }
    std::unique_ptr<GLOffscreenTarget> target;
    if (best < pool_.size()) {
        target = std::move(pool_[best]);
        // The last entry fills the gap, so the order of the pool is not kept.
        pool_[best] = std::move(pool_.back());
        pool_.pop_back();
    } else {
        target = std::make_unique<GLOffscreenTarget>(*this);
    }
    // A pooled target still carries the settings of its last user, so all four are set again
    // before it is handed out.
    target->setTextureSize(width, height);
    target->setSingleSampled(singleSampled);
    target->setAntialiasLevel(levelRequested_);
    target->setDepthAndStencil(settings_.depthAndStencil);
    return target;
}

void GLDisplay::returnOffscreenTarget(std::unique_ptr<GLOffscreenTarget> target)
{
    // Takes ownership back. The pooled targets keep this display as their owner and are destroyed
    // in its destructor while the device is still there.
    if (target)
        pool_.push_back(std::move(target));
}

// ---- Read back --------------------------------------------------------------

namespace {

// GL's RGBA bytes of one pixel, read as a word, as 0xAARRGGBB.
template <typename Word>
inline Word argbOfRGBA(Word v)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The bytes R, G, B, A are the word A << 24 | B << 16 | G << 8 | R: red
    // and blue change places.
    return (v & 0xff00ff00u) | (v >> 16 & 0xffu) | (v & 0xffu) << 16;
#else
    // They are R << 24 | G << 16 | B << 8 | A: alpha comes to the top.
    return v >> 8 | v << 24;
#endif
}

// Rows a and b of width words change places, each turned into 0xAARRGGBB
// (four words a step where the compiler has vector words).
void swapRowsAsARGB(uint32_t* a, uint32_t* b, size_t width)
{
    size_t x = 0;
#if defined(__GNUC__)
    typedef uint32_t Words __attribute__((vector_size(16)));
    // Takes four pixels a step while four remain: a width of 10 makes two steps and leaves 2
    // pixels for the loop below.
    for (; x + 4 <= width; x += 4) {
        Words u, v;
        // Copied by memcpy because the rows are aligned only to 4 bytes, while the vector type
        // expects 16.
        std::memcpy(&u, a + x, sizeof u);
        std::memcpy(&v, b + x, sizeof v);
        // On a little-endian machine the bytes 11 22 33 44 form the word 0x44332211, which becomes
        // 0x44112233.
        u = argbOfRGBA(u);
        v = argbOfRGBA(v);
        std::memcpy(a + x, &v, sizeof v);
        std::memcpy(b + x, &u, sizeof u);
    }
#endif
    for (; x < width; x++) {
        const uint32_t t = a[x];
        a[x] = argbOfRGBA(b[x]);
        b[x] = argbOfRGBA(t);
    }
}

} // namespace

bool GLDisplay::readWindow(std::vector<uint32_t>& out)
{
    // Reads the window's framebuffer, not an offscreen target, and returns its rows from the top
    // down.
    if (!device_ || width_ <= 0 || height_ <= 0)
        return false;
    LockHold hold(gpuLock(), kGPUOwnerNoRecord, nullptr);
    if (!device_->makeCurrent())
        return false;
    // Goes through the cache, so a later bindTarget notices that the window's framebuffer is bound
    // now.
    bindFramebuffer(device_->windowFramebuffer());
    const size_t width = size_t(width_), height = size_t(height_);
    // Read straight into the caller's words (4 bytes a pixel: rows need no
    // padding), then turned top row first and into 0xAARRGGBB in place.
    out.resize(width * height);
    gl().PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl().ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    if (drainGLErrors() != 0) {
        // The caller gets an empty vector instead of partly read pixels.
        out.clear();
        return false;
    }
    // GL's rows run bottom up: rows y and height - 1 - y change places (in
    // one pass that converts both).
    for (size_t y = 0; y < height / 2; y++)
        swapRowsAsARGB(out.data() + y * width, out.data() + (height - 1 - y) * width, width);
    // The middle row of an odd height has no partner, so it is only converted. With 5 rows the
    // loop above swaps 0 with 4 and 1 with 3, and row 2 is left for this step.
    if (height % 2) {
        uint32_t* middle = out.data() + height / 2 * width;
        for (size_t x = 0; x < width; x++)
            middle[x] = argbOfRGBA(middle[x]);
    }
    return true;
}

} // namespace coreplayer
