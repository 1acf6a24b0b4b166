#include "render/gl/GLRenderTargetSurface.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/bitmap/SBitmapCore.h"
#include "render/gl/GLQuadBlitter.h"

#include "render/gl/GLApi.h"
#include "render/gl/GLDisplay.h"
#include "render/gl/GLOffscreenTarget.h"
#include "render/gl/GLTextureSurface.h"

namespace coreplayer {

// Whatever format is asked for, the texture's pixels are 32-bit with alpha
// (format 2), 16-bit ones only by flag 0x8.
GLRenderTargetSurface::GLRenderTargetSurface(GLDisplay& display, int32_t width, int32_t height, int32_t,
                                             uint32_t flags)
    : LinkedListener(&display), display_(display), width_(width), height_(height), format_(2), flags_(flags)
{
}

GLRenderTargetSurface::~GLRenderTargetSurface()
{
    releaseTexture();
}

bool GLRenderTargetSurface::createTexture()
{
    // A negative side is no surface at all; an empty one has nothing to make.
    if (width_ < 0 || height_ < 0)
        return false;
    if (width_ == 0 || height_ == 0)
        return true;
    if (!owner())
        return false;
    if (texture_)
        return true;
    dirty_ = true;
    GLDevice* device = display_.device();
    if (!device || !display_.makeCurrent() || width_ > device->maxSurfaceSize() || height_ > device->maxSurfaceSize())
        return false;
    const GLApi& gl = display_.gl();
    const int32_t tw = GLShadowTextureSurface::textureSide(width_, device->powerOfTwoRequired());
    const int32_t th = GLShadowTextureSurface::textureSide(height_, device->powerOfTwoRequired());
    // The window's surface is the window's framebuffer: no texture of its
    // own to draw into or to sample.
    if (flags_ & kSurfaceFramebuffer) {
        textureWidth_ = tw;
        textureHeight_ = th;
        scaleU_ = 1.0f / float(tw);
        scaleV_ = 1.0f / float(th);
        return true;
    }
    // 16-bit colour where the display asks for it.
    const GLenum type = (flags_ & kSurface16Bit) ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_BYTE;
    display_.drainGLErrors();
    auto make = [&](uint32_t& name, GLenum pixelType) {
        name = makeNearestTexture(gl);
        if (!name)
            return false;
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, pixelType, nullptr);
        return display_.drainGLErrors() == 0;
    };
    textureWidth_ = tw;
    textureHeight_ = th;
    bool ok = make(texture_, type);
    if (ok && (flags_ & kSurfaceRenderTarget)) {
        // The copy other drawing samples (the stage draws into the window).
        if (!(flags_ & kSurfaceNoPixels) && !(flags_ & kSurfaceFramebuffer))
            ok = make(second_, GL_UNSIGNED_BYTE);
    } else if (ok && (flags_ & kSurfaceDirectTexture)) {
        second_ = texture_;
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
    if (!ok) {
        releaseTexture();
        return false;
    }
    filter_ = secondFilter_ = GL_NEAREST;
    scaleU_ = 1.0f / float(tw);
    scaleV_ = 1.0f / float(th);
    return true;
}

void GLRenderTargetSurface::giveTargetBack()
{
    if (!offscreen_)
        return;
    offscreen_->detachExternalTexture();
    display_.returnOffscreenTarget(std::move(offscreen_));
}

void GLRenderTargetSurface::releaseTexture()
{
    if (!owner()) {
        // The display went (and released everything first): nothing of it
        // is left to touch.
        texture_ = second_ = 0;
        width_ = height_ = 0;
        return;
    }
    GLDisplayEvents* events = display_.events();
    const bool deleteNames = display_.device() && !(events && events->shuttingDown()) && display_.makeCurrent();
    if (offscreen_) {
        if (deleteNames)
            giveTargetBack();
        else
            offscreen_.reset();
    }
    if (deleteNames) {
        const GLApi& gl = display_.gl();
        if (second_ && second_ != texture_)
            gl.DeleteTextures(1, &second_);
        if (texture_)
            gl.DeleteTextures(1, &texture_);
    }
    texture_ = second_ = 0;
    textureWidth_ = textureHeight_ = 0;
    scaleU_ = scaleV_ = 0;
    width_ = height_ = 0;
}

bool GLRenderTargetSurface::bindForDrawing(const SRECT* rect, int32_t mode)
{
    if (!owner())
        return false;
    if (flags_ & kSurfaceFramebuffer) {
        // The window's pixels change under what is drawn as a texture's do.
        dirty_ = true;
        return display_.bindTarget(false, rect, true);
    }
    if (!(flags_ & kSurfaceRenderTarget) || !texture_)
        return false;
    mode &= 1;
    if (offscreen_ && offscreenMode_ != mode)
        giveTargetBack();
    if (!offscreen_) {
        offscreen_ = display_.takeOffscreenTarget(true, textureWidth_, textureHeight_);
        if (!offscreen_)
            return false;
        offscreen_->setDepthAndStencil(mode != 0);
        offscreenMode_ = mode;
    }
    offscreen_->setExternalTexture(texture_, textureWidth_, textureHeight_, true);
    const SRECT whole{0, width_, 0, height_};
    dirty_ = true;
    return offscreen_->bind(rect ? rect : &whole, true);
}

void GLRenderTargetSurface::endDrawing(const SRECT* rect)
{
    if (!offscreen_)
        return;
    offscreen_->copyToDestination(rect);
    giveTargetBack();
}

bool GLRenderTargetSurface::readPixels(uint32_t* dest, int32_t destRowBytes, int32_t x, int32_t y, int32_t w,
                                       int32_t h, bool* translucent)
{
    if (!dest || w <= 0 || h <= 0 || int64_t(destRowBytes) < int64_t(w) * 4)
        return false;
    // The rectangle's part on the surface, in GL's rows.
    const int32_t x0 = int32_t(std::max<int64_t>(x, 0)), x1 = int32_t(std::min<int64_t>(int64_t(x) + w, width_));
    const int32_t y0 = int32_t(std::max<int64_t>(y, 0)), y1 = int32_t(std::min<int64_t>(int64_t(y) + h, height_));
    if (x0 >= x1 || y0 >= y1)
        return false;
    const int32_t rw = x1 - x0, rh = y1 - y0;
    // Drawing under way stays under way: the caller ends it.
    const bool held = offscreen_ != nullptr;
    if (!bindForDrawing(nullptr, held ? offscreenMode_ : 1))
        return false;
    const GLApi& gl = display_.gl();
    std::vector<uint8_t> rgba(size_t(rw) * size_t(rh) * 4);
    // An error left by someone else is not the read's.
    display_.drainGLErrors();
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(x0, y0, rw, rh, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (display_.drainGLErrors() != 0) {
        if (!held)
            endDrawing(nullptr);
        return false;
    }
    // GL's rows run bottom up; red and blue change places. GL row y0 + i
    // is destination row h - 1 - (y0 + i - y), from column x0 - x.
    uint8_t alphas = 0xff;
    for (int32_t i = 0; i < rh; i++) {
        const uint8_t* s = rgba.data() + size_t(i) * size_t(rw) * 4;
        const size_t row = size_t(int64_t(h) - 1 - (int64_t(y0) + i - y));
        auto* d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dest) + row * size_t(destRowBytes)) +
                  (int64_t(x0) - x);
        for (int32_t k = 0; k < rw; k++, s += 4) {
            d[k] = uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
            alphas &= s[3];
        }
    }
    if (translucent)
        *translucent = alphas != 0xff;
    if (!held)
        endDrawing(nullptr);
    return true;
}

bool GLRenderTargetSurface::toGL(const SRECT& rect, SRECT& out) const
{
    const int32_t x0 = std::max(rect.xmin, 0), x1 = std::min(rect.xmax, width_);
    const int32_t y0 = std::max(rect.ymin, 0), y1 = std::min(rect.ymax, height_);
    if (x0 >= x1 || y0 >= y1)
        return false;
    out = SRECT{x0, x1, height_ - y1, height_ - y0};
    return true;
}

bool GLRenderTargetSurface::fillRect(const SRECT* rect, uint32_t colour)
{
    if (!owner() || !isValid())
        return false;
    SRECT gl{0, 0, 0, 0};
    if (!toGL(rect ? *rect : SRECT{0, width_, 0, height_}, gl))
        return true;
    display_.drainGLErrors();
    const bool held = offscreen_ != nullptr;
    if (!bindForDrawing(nullptr, held ? offscreenMode_ : 0))
        return false;
    const GLApi& g = display_.gl();
    const float a = float(colour >> 24) / 255.0f;
    auto channel = [&](int shift) { return float((colour >> shift) & 255) / 255.0f * a; };
    g.Enable(GL_SCISSOR_TEST);
    g.Scissor(gl.xmin, gl.ymin, gl.xmax - gl.xmin, gl.ymax - gl.ymin);
    g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g.ClearColor(channel(16), channel(8), channel(0), a);
    g.Clear(GL_COLOR_BUFFER_BIT);
    g.Disable(GL_SCISSOR_TEST);
    // The display's cached scissor and clear state no longer hold.
    display_.markAllDirty();
    if (!held)
        endDrawing(nullptr);
    return display_.drainGLErrors() == 0;
}

bool GLRenderTargetSurface::copyFromFramebuffer(const SRECT& rect)
{
    if (!owner() || !isValid())
        return false;
    SRECT gl{0, 0, 0, 0};
    if (!toGL(rect, gl))
        return true;
    display_.drainGLErrors();
    int32_t tw = 0, th = 0;
    const uint32_t scratch = display_.scratchTexture(width_, height_, tw, th);
    if (!scratch)
        return false;
    const bool held = offscreen_ != nullptr;
    if (!bindForDrawing(nullptr, held ? offscreenMode_ : 0))
        return false;
    const GLApi& g = display_.gl();
    g.ActiveTexture(GL_TEXTURE0);
    g.BindTexture(GL_TEXTURE_2D, scratch);
    g.CopyTexSubImage2D(GL_TEXTURE_2D, 0, gl.xmin, gl.ymin, gl.xmin, gl.ymin, gl.xmax - gl.xmin, gl.ymax - gl.ymin);
    g.BindTexture(GL_TEXTURE_2D, 0);
    // Copying changes nothing of the surface's pixels.
    if (!held)
        endDrawing(nullptr);
    return display_.drainGLErrors() == 0;
}

bool GLRenderTargetSurface::scroll(int32_t dx, int32_t dy, int32_t height, int32_t width)
{
    if (!owner() || !isValid())
        return false;
    // The region, inside the surface, and where it goes, clipped likewise
    // (the source shrinks with it).
    SRECT src{std::max(std::min(0, width), 0), std::min(std::max(0, width), width_), std::max(std::min(0, height), 0),
              std::min(std::max(0, height), height_)};
    if (src.xmin >= src.xmax || src.ymin >= src.ymax)
        return true;
    const int64_t dx0 = int64_t(src.xmin) + dx, dx1 = int64_t(src.xmax) + dx;
    const int64_t dy0 = int64_t(src.ymin) + dy, dy1 = int64_t(src.ymax) + dy;
    const int64_t cx0 = std::max<int64_t>(dx0, 0), cx1 = std::min<int64_t>(dx1, width_);
    const int64_t cy0 = std::max<int64_t>(dy0, 0), cy1 = std::min<int64_t>(dy1, height_);
    if (cx0 >= cx1 || cy0 >= cy1)
        return true;
    const SRECT dst{int32_t(cx0), int32_t(cx1), int32_t(cy0), int32_t(cy1)};
    src = SRECT{int32_t(cx0 - dx), int32_t(cx1 - dx), int32_t(cy0 - dy), int32_t(cy1 - dy)};
    if (dx == 0 && dy == 0)
        return true;
    GLQuadBlitter* blitter = display_.quadBlitter();
    const bool held = offscreen_ != nullptr;
    if (!blitter || !copyFromFramebuffer(src))
        return false;
    int32_t tw = 0, th = 0;
    const uint32_t scratch = display_.scratchTexture(width_, height_, tw, th);
    if (!scratch || !bindForDrawing(nullptr, offscreen_ ? offscreenMode_ : 0))
        return false;
    const GLApi& g = display_.gl();
    // GL pixels of the surface onto clip space; the scratch texture holds
    // the source at its own texels, so only the rows' order changes sides.
    const float proj[4] = {2.0f / float(width_), 2.0f / float(height_), -1, -1};
    const float u0 = float(src.xmin) / float(tw), u1 = float(src.xmax) / float(tw);
    const float vTop = float(height_ - src.ymin) / float(th), vBottom = float(height_ - src.ymax) / float(th);
    const float x0 = float(dst.xmin), x1 = float(dst.xmax);
    const float yTop = float(height_ - dst.ymin), yBottom = float(height_ - dst.ymax);
    const float vertices[16] = {x0, yTop, u0, vTop, x1, yTop, u1, vTop, x0, yBottom, u0, vBottom, x1, yBottom, u1, vBottom};
    g.Disable(GL_SCISSOR_TEST);
    g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g.ActiveTexture(GL_TEXTURE0);
    g.BindTexture(GL_TEXTURE_2D, scratch);
    blitter->draw(proj, vertices, nullptr, false, GLQuadBlitter::kRGBA);
    g.BindTexture(GL_TEXTURE_2D, 0);
    display_.markAllDirty();
    if (!held)
        endDrawing(nullptr);
    return display_.drainGLErrors() == 0;
}

bool GLRenderTargetSurface::copyToBitmap(SBitmapCore& bitmap)
{
    if (!owner() || !isValid() || width_ <= 0 || height_ <= 0)
        return false;
    const bool holds = bitmap.holdsPixels() && bitmap.format() == kBitmapARGB32;
    if (holds && !dirty_)
        return true;
    // A bitmap marked transparent that keeps pixels of its own beyond the
    // surface stays transparent whatever it receives.
    const bool beyond = bitmap.width() > width_ || bitmap.height() > height_;
    bool keptAlpha = holds && bitmap.hasAlpha() && beyond;
    if (!holds) {
        const int32_t w = bitmap.width() > 0 ? bitmap.width() : width_;
        const int32_t h = bitmap.height() > 0 ? bitmap.height() : height_;
        if (!bitmap.allocate(kBitmapARGB32, w, h, nullptr, false, false))
            return false;
    }
    bitmap.lockBits(1);
    uint8_t* data = bitmap.ensureDecoded();
    // New pixels start transparent black, not whatever the allocation held:
    // those the surface does not reach, or all of them when the read fails,
    // stay so.
    if (!holds && data) {
        std::memset(data, 0, size_t(bitmap.rowBytes()) * size_t(bitmap.height()));
        keptAlpha = beyond;
    }
    // The bitmap's top-left part the surface covers; GL's rows run bottom up.
    const int32_t w = std::min(bitmap.width(), width_), h = std::min(bitmap.height(), height_);
    bool translucent = false;
    const bool read = data && readPixels(reinterpret_cast<uint32_t*>(data), bitmap.rowBytes(), 0, height_ - h, w, h,
                                         &translucent);
    bitmap.unlockBits();
    if (!read) {
        if (!holds)
            bitmap.setHasAlpha(true);
        return false;
    }
    // The mark says what the pixels are: transparent when one received is
    // not opaque.
    bitmap.setHasAlpha(keptAlpha || translucent);
    dirty_ = false;
    return true;
}

bool GLRenderTargetSurface::beginDraw(int32_t argument, const SRECT* rect)
{
    drawArgument_ = argument;
    SRECT viewport{0, width_, 0, height_};
    if (rect && rect->xmax > rect->xmin && rect->ymax > rect->ymin) {
        viewport = SRECT{rect->xmin, rect->xmax, height_ - rect->ymax, height_ - rect->ymin};
        projection_[0] = 2.0f / float(rect->xmax - rect->xmin);
        projection_[1] = -2.0f / float(rect->ymax - rect->ymin);
        projection_[2] = -1.0f - projection_[0] * float(rect->xmin);
        projection_[3] = -1.0f - projection_[1] * float(rect->ymax);
    } else {
        if (width_ <= 0 || height_ <= 0)
            return false;
        projection_[0] = 2.0f / float(width_);
        projection_[1] = -2.0f / float(height_);
        projection_[2] = -1.0f;
        projection_[3] = 1.0f;
    }
    return bindForDrawing(&viewport, 1);
}

bool GLRenderTargetSurface::beginTarget()
{
    if (!bindForDrawing(nullptr, mode_ & 1))
        return false;
    display_.setScissor(nullptr);
    return true;
}

bool GLRenderTargetSurface::bind(int32_t unit, int32_t filter)
{
    if (!texture_)
        return false;
    const GLApi& gl = display_.gl();
    // Not being drawn into: the texture holds the pixels as last drawn.
    if (!offscreen_) {
        bindSampledTexture(gl, unit, texture_, filter, filter_);
        return true;
    }
    // Being drawn into: sampling the texture the drawing goes into is a
    // feedback loop, so the pixels so far are copied into the second texture
    // (made now where the surface has none) and that is sampled. Whatever the
    // caller has bound is put back.
    if (!second_) {
        display_.drainGLErrors();
        second_ = makeNearestTexture(gl);
        if (second_)
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth_, textureHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          nullptr);
        if (!second_ || display_.drainGLErrors() != 0) {
            if (second_)
                gl.DeleteTextures(1, &second_);
            second_ = 0;
            gl.BindTexture(GL_TEXTURE_2D, 0);
            return false;
        }
        secondFilter_ = GL_NEAREST;
    }
    GLint framebuffer = 0, viewport[4] = {0, 0, 0, 0};
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    const bool bound = bindForDrawing(nullptr, offscreenMode_);
    bindSampledTexture(gl, unit, second_, filter, secondFilter_);
    if (bound)
        gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, textureWidth_, textureHeight_);
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    display_.markAllDirty();
    return bound;
}

void GLRenderTargetSurface::unbind(int32_t unit)
{
    const GLApi& gl = display_.gl();
    gl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

} // namespace coreplayer
