#include "render/gl/GLRenderTarget.h"

#include "render/gl/GLApi.h"

namespace coreplayer {

namespace {

// Reads the errors the GL holds; true when one of them was running out of
// memory (a refused format is not, and is tried another way).
bool drainErrors(const GLApi& gl)
{
    return readGLErrors(gl, 8).outOfMemory;
}

} // namespace

void gpuRenderbufferStorage(const GLApi& gl, int32_t samples, uint32_t format, int32_t width, int32_t height)
{
    if (samples >= 2)
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else
        gl.RenderbufferStorage(GL_RENDERBUFFER, format, width, height);
}

void GPUDepthStencil::attach(const GLApi& gl, int32_t samples, int32_t width, int32_t height)
{
    // Masks are stencil bits, and stroke layers depth values: packed
    // together where the driver can, else a stencil buffer and a depth
    // buffer of their own (without depth the strokes that need layers are
    // outlined).
    gl.GenRenderbuffers(1, &stencil);
    gl.BindRenderbuffer(GL_RENDERBUFFER, stencil);
    drainErrors(gl); // not these buffers' errors
    outOfMemory = false;
    gpuRenderbufferStorage(gl, samples, kGLDepth24Stencil8, width, height);
    const GLenum packedError = gl.GetError();
    outOfMemory = outOfMemory || packedError == GL_OUT_OF_MEMORY;
    const bool packedStorage = packedError == GL_NO_ERROR;
    if (packedStorage) {
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, stencil);
    }
    packed = packedStorage && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    separateDepth = false;
    depth = packed ? stencil : 0;
    if (packed)
        return;
    if (packedStorage) {
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    gpuRenderbufferStorage(gl, samples, GL_STENCIL_INDEX8, width, height);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
    uint32_t d = 0;
    gl.GenRenderbuffers(1, &d);
    gl.BindRenderbuffer(GL_RENDERBUFFER, d);
    gpuRenderbufferStorage(gl, samples, GL_DEPTH_COMPONENT16, width, height);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        depth = d;
        separateDepth = true;
    } else {
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        gl.DeleteRenderbuffers(1, &d);
    }
    outOfMemory = drainErrors(gl) || outOfMemory;
}

void GPUDepthStencil::release(const GLApi& gl)
{
    if (separateDepth && depth)
        gl.DeleteRenderbuffers(1, &depth);
    if (stencil)
        gl.DeleteRenderbuffers(1, &stencil);
    *this = GPUDepthStencil{};
}

bool gpuColourTarget(const GLApi& gl, int32_t samples, uint32_t texture, int32_t width, int32_t height,
                     uint32_t& framebuffer, uint32_t& colourSamples, uint32_t& resolve)
{
    colourSamples = resolve = 0;
    if (samples >= 2) {
        gl.GenFramebuffers(1, &resolve);
        gl.BindFramebuffer(GL_FRAMEBUFFER, resolve);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            gl.DeleteFramebuffers(1, &resolve);
            resolve = 0;
            return false;
        }
        gl.GenRenderbuffers(1, &colourSamples);
        gl.BindRenderbuffer(GL_RENDERBUFFER, colourSamples);
        gpuRenderbufferStorage(gl, samples, kGLRGBA8, width, height);
        gl.GenFramebuffers(1, &framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourSamples);
        return true;
    }
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return true;
}

int64_t GLPooledRenderTarget::bytes() const
{
    const int64_t pixels = int64_t(width_) * height_;
    const int64_t s = samples_ >= 2 ? samples_ : 1;
    int64_t b = texture_ ? pixels * 4 : 0;
    if (colourSamples_)
        b += pixels * 4 * s;
    if (depthStencil_.stencil)
        b += pixels * s * (depthStencil_.packed ? 4 : depthStencil_.separateDepth ? 3 : 1);
    return b;
}

bool GLPooledRenderTarget::build(const GLApi& gl, int32_t width, int32_t height, int32_t samples, bool withDepth,
                                 uint32_t into)
{
    release(gl);
    gl_ = &gl;
    width_ = width;
    height_ = height;
    samples_ = samples >= 2 ? samples : 0;
    withDepth_ = withDepth;
    dirtyAll = true;
    // A target with depth draws into the texture attached to it (a cached
    // surface's); one without has a texture of its own (a layer's). Either
    // way the framebuffer is first made over a texture of its size.
    // A target with depth given its texture draws into it from the start.
    into = withDepth ? into : 0;
    uint32_t colour = into;
    error_ = GL_NO_ERROR;
    if (!into) {
        colour = makeNearestTexture(gl);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Read here: the depth and stencil set-up reads (and drops) the
        // errors of the formats it tries.
        error_ = gl.GetError();
    }
    bool ok = error_ == GL_NO_ERROR &&
              gpuColourTarget(gl, samples_, colour, width, height, framebuffer_, colourSamples_, resolve_);
    // The colour samples' storage is read before the depth and stencil
    // set-up reads the queue.
    if (ok) {
        error_ = gl.GetError();
        ok = error_ == GL_NO_ERROR;
    }
    if (ok && withDepth) {
        depthStencil_.attach(gl, samples_, width, height);
        // No memory for them fails the build (a format refused does not).
        if (depthStencil_.outOfMemory) {
            error_ = GL_OUT_OF_MEMORY;
            ok = false;
        }
    }
    ok = ok && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        error_ = gl.GetError();
        ok = error_ == GL_NO_ERROR;
    }
    if (into) {
        attached_ = into;
    } else if (withDepth) {
        // Until a texture is attached it draws into nothing of use: its
        // stand-in goes.
        const uint32_t fb = resolve_ ? resolve_ : framebuffer_;
        if (fb) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        }
        gl.DeleteTextures(1, &colour);
    } else {
        texture_ = colour;
    }
    if (!ok) {
        release(gl);
        return false;
    }
    return true;
}

bool GLPooledRenderTarget::attach(uint32_t texture)
{
    if (!gl_ || !framebuffer_)
        return false;
    const GLApi& gl = *gl_;
    const uint32_t fb = resolve_ ? resolve_ : framebuffer_;
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    attached_ = texture;
    const bool ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (resolve_)
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return ok && (!resolve_ || gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
}

void GLPooledRenderTarget::detach()
{
    if (!gl_ || !attached_)
        return;
    const GLApi& gl = *gl_;
    gl.BindFramebuffer(GL_FRAMEBUFFER, resolve_ ? resolve_ : framebuffer_);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    attached_ = 0;
}

bool GLPooledRenderTarget::shareDepthStencil(uint32_t stencil, uint32_t depth)
{
    if (!gl_ || !framebuffer_)
        return false;
    const GLApi& gl = *gl_;
    // Attached again each time, not when the names differ: a name deleted
    // with the target it belonged to may come back as another buffer, and a
    // framebuffer not bound at the deletion still holds the old one.
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GLPooledRenderTarget::release(const GLApi& gl)
{
    if (framebuffer_)
        gl.DeleteFramebuffers(1, &framebuffer_);
    if (resolve_)
        gl.DeleteFramebuffers(1, &resolve_);
    if (colourSamples_)
        gl.DeleteRenderbuffers(1, &colourSamples_);
    if (texture_)
        gl.DeleteTextures(1, &texture_);
    depthStencil_.release(gl);
    forget();
}

void GLPooledRenderTarget::forget()
{
    framebuffer_ = resolve_ = colourSamples_ = texture_ = attached_ = 0;
    depthStencil_ = GPUDepthStencil{};
    width_ = height_ = 0;
    dirtyAll = true;
}

bool GLPlainRenderTargets::buildRenderTarget(GLPooledRenderTarget& target, int32_t width, int32_t height,
                                             int32_t samples, bool withDepth, uint32_t into)
{
    if (largest_ == 0) {
        GLint texture = 0, renderbuffer = 0;
        gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
        gl_.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
        largest_ = texture < renderbuffer ? texture : renderbuffer;
    }
    if (width <= 0 || height <= 0 || width > largest_ || height > largest_) {
        target.release(gl_);
        return false;
    }
    return target.build(gl_, width, height, samples, withDepth, into);
}

void GLPlainRenderTargets::releaseRenderTarget(GLPooledRenderTarget& target)
{
    target.release(gl_);
}

} // namespace coreplayer
