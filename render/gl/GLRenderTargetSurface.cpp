#include "render/gl/GLRenderTargetSurface.h"

#include <vector>

#include "render/gl/GLApi.h"
#include "render/gl/GLDisplay.h"
#include "render/gl/GLOffscreenTarget.h"
#include "render/gl/GLTextureSurface.h"

namespace coreplayer {

GLRenderTargetSurface::GLRenderTargetSurface(GLDisplay& display, int32_t width, int32_t height, int32_t format,
                                             uint32_t flags)
    : LinkedListener(&display), display_(display), width_(width), height_(height), format_(format), flags_(flags)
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
    filter_ = GL_NEAREST;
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
    if (flags_ & kSurfaceFramebuffer)
        return display_.bindTarget(false, rect, true);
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
                                       int32_t h)
{
    if (!dest || w <= 0 || h <= 0 || destRowBytes < w * 4 || !bindForDrawing(nullptr, 1))
        return false;
    const GLApi& gl = display_.gl();
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL's rows run bottom up; red and blue change places.
    for (int32_t i = 0; i < h; i++) {
        const uint8_t* s = rgba.data() + size_t(i) * size_t(w) * 4;
        auto* d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dest) + size_t(h - 1 - i) * size_t(destRowBytes));
        for (int32_t k = 0; k < w; k++, s += 4)
            d[k] = uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
    }
    endDrawing(nullptr);
    return true;
}

bool GLRenderTargetSurface::bind(int32_t unit, int32_t filter)
{
    const uint32_t name = second_ ? second_ : texture_;
    if (!name)
        return false;
    bindSampledTexture(display_.gl(), unit, name, filter, filter_);
    return true;
}

void GLRenderTargetSurface::unbind(int32_t) {}

} // namespace coreplayer
