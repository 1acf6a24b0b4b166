#pragma once
// Offscreen render targets the render device draws into besides the stage
// (a cached surface's framebuffer with its texture attached while it is
// drawn, blend layers of a target's size, read-back copies), and the
// factory that makes their GL objects: the display of the window
// (GLDisplay), which checks sizes against the device's largest surface,
// reads the GL errors a build leaves (telling its owner when memory ran
// out) and deletes nothing while the player shuts down. The render
// device's pool (render/gpu/GPURenderTarget.h) keeps and lends the targets;
// every target it holds was built by the factory.
#include <cstdint>

namespace coreplayer {

struct GLApi;

// A stencil and a depth buffer for the framebuffer bound, of its size and
// samples: packed together where the driver can, else each of its own
// (depth 0: none could be had).
struct GPUDepthStencil {
    uint32_t stencil = 0, depth = 0;
    bool separateDepth = false, packed = false;
    // The GL ran out of memory while they were made.
    bool outOfMemory = false;
    void attach(const GLApi& gl, int32_t samples, int32_t width, int32_t height);
    void release(const GLApi& gl);
};

// Renderbuffer storage of samples colour samples a pixel (below 2: one).
void gpuRenderbufferStorage(const GLApi& gl, int32_t samples, uint32_t format, int32_t width, int32_t height);

// A framebuffer drawing into texture (width x height): straight, or through
// a multisampled colour buffer (colourSamples, samples of 2 or more)
// resolved into the texture's own framebuffer (resolve). False: not
// complete (nothing is left made).
bool gpuColourTarget(const GLApi& gl, int32_t samples, uint32_t texture, int32_t width, int32_t height,
                     uint32_t& framebuffer, uint32_t& colourSamples, uint32_t& resolve);

class GLPooledRenderTarget {
public:
    // Its framebuffer (the samples' where multisampled), the framebuffer of
    // the texture the samples are resolved into (0: not multisampled), and
    // the texture drawn into or resolved into: its own (targets without
    // depth) or the one attached.
    uint32_t framebuffer() const { return framebuffer_; }
    uint32_t resolveFramebuffer() const { return resolve_; }
    uint32_t colourSamples() const { return colourSamples_; }
    uint32_t texture() const { return attached_ ? attached_ : texture_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t samples() const { return samples_; }
    bool hasDepth() const { return withDepth_; }
    const GPUDepthStencil& depthStencil() const { return depthStencil_; }
    // GL bytes it holds (texture, colour samples, depth and stencil).
    int64_t bytes() const;

    // Draws into texture (of the target's size) in place of its own until
    // detach. False: the framebuffer is not complete with it.
    bool attach(uint32_t texture);
    void detach();
    // A target without depth draws with the stencil and depth buffers of
    // the target it stands over (a blend layer shares its target's masks
    // and stroke layers). False: not complete with them.
    bool shareDepthStencil(uint32_t stencil, uint32_t depth);

    // What its last use drew into (target pixels x, y, w, h in GL's terms;
    // all of it when made): the rest is still transparent.
    bool dirtyAll = true;
    int32_t dirty[4] = {};

    // The factory's: makes its GL objects (those it had go first) at
    // width x height with samples colour samples a pixel (below 2: one),
    // with depth and stencil buffers of its own drawing into a texture
    // attached later (withDepth; into, when not 0, a texture of that size
    // attached from the start) or with a texture of its own. False: refused
    // (nothing is left made; into is not the target's to delete).
    bool build(const GLApi& gl, int32_t width, int32_t height, int32_t samples, bool withDepth, uint32_t into = 0);
    // The GL error that failed the last build (0: none did).
    uint32_t buildError() const { return error_; }
    // Deletes its GL objects; forget drops their names (the context went,
    // or the player is going away).
    void release(const GLApi& gl);
    void forget();

private:
    friend class GPURenderTargetPool;
    const GLApi* gl_ = nullptr;
    uint32_t framebuffer_ = 0, resolve_ = 0, colourSamples_ = 0, texture_ = 0, attached_ = 0;
    GPUDepthStencil depthStencil_;
    int32_t width_ = 0, height_ = 0, samples_ = 0;
    bool withDepth_ = false;
    uint32_t error_ = 0;
    bool taken_ = false;
    uint64_t lastTaken_ = 0;
};

// What makes and deletes the GL objects of render targets.
class GLRenderTargetFactory {
public:
    virtual ~GLRenderTargetFactory() = default;
    // Builds target (again) at width x height (see GLPooledRenderTarget::
    // build). False: a side of 0 or less or above the largest surface, no
    // context, a framebuffer that is not complete or a GL error (nothing is
    // left made).
    virtual bool buildRenderTarget(GLPooledRenderTarget& target, int32_t width, int32_t height, int32_t samples,
                                   bool withDepth, uint32_t into = 0) = 0;
    // Its GL objects go (their names only, where they cannot be deleted).
    virtual void releaseRenderTarget(GLPooledRenderTarget& target) = 0;
};

// Straight on a GL interface whose context is current: for devices drawn
// without a display (tests, benches).
class GLPlainRenderTargets final : public GLRenderTargetFactory {
public:
    explicit GLPlainRenderTargets(const GLApi& gl) : gl_(gl) {}
    bool buildRenderTarget(GLPooledRenderTarget& target, int32_t width, int32_t height, int32_t samples,
                           bool withDepth, uint32_t into = 0) override;
    void releaseRenderTarget(GLPooledRenderTarget& target) override;

private:
    const GLApi& gl_;
    int32_t largest_ = 0; // the largest side a texture and a renderbuffer take
};

} // namespace coreplayer
