/*
 * The surface pairs a CPU pixel buffer with a GL texture: createTexture makes both, drawing
 * changes the buffer, uploadRows carries rows across, and bind offers the texture for sampling.
 * The buffer has exactly the image's size, but the texture's sides are rounded up, so the image
 * may fill only its top left part in texel order. textureFlags reports whether the two sizes
 * differ.
 */
#include "render/gl/GLTextureSurface.h"

#include "render/gl/GLApi.h"
#include "render/gl/GLDisplay.h"

namespace coreplayer {

GLShadowTextureSurface::GLShadowTextureSurface(GLDisplay& display, int32_t width, int32_t height, uint32_t flags)
    : LinkedListener(&display), display_(display), width_(width), height_(height), flags_(flags), glFormat_(GL_RGBA),
      filter_(GL_NEAREST)
{
}

GLShadowTextureSurface::~GLShadowTextureSurface() { releaseTexture(); }

int32_t GLShadowTextureSurface::textureSide(int32_t side, bool powerOfTwo)
{
    // The sum is done in 64 bits so that doubling and rounding cannot overflow on the way. A side
    // of 550 gives 576, or 1024 when a power of two is needed; a side of 5 gives 8 and then 32.
    int64_t n = side;
    if (powerOfTwo) {
        int64_t p = 1;
        while (p < n)
            p *= 2;
        n = p;
    }
    return int32_t((n + 31) & ~int64_t(31));
}

bool GLShadowTextureSurface::createTexture()
{
    if (texture_)
        return true;
    if (width_ <= 0 || height_ <= 0)
        return true;
    GLDevice* device = display_.device();
    if (!device)
        return false;
    if (width_ > device->maxSurfaceSize() || height_ > device->maxSurfaceSize())
        return false;
    // The shadow pixels are 0xAARRGGBB words, B G R A in memory: uploaded
    // as they are where the implementation takes that order.
    if (display_.renderKind() != DisplayContext::kSoftware && device->bgraTextureFormat())
        glFormat_ = GL_BGRA_EXT;
    else
        glFormat_ = GL_RGBA;
    textureWidth_ = textureSide(width_, device->powerOfTwoRequired());
    textureHeight_ = textureSide(height_, device->powerOfTwoRequired());
    const GLApi& gl = display_.gl();
    GLuint name = 0;
    gl.GenTextures(1, &name);
    if (!name) {
        textureWidth_ = textureHeight_ = 0;
        return false;
    }
    // The name is stored before the steps that can still fail, so that releaseTexture can delete
    // it.
    texture_ = name;
    gl.BindTexture(GL_TEXTURE_2D, texture_);
    // Rows are whole 4-byte pixels, so an alignment of 1 or 4 reads them without gaps.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The BGRA extension wants the same internal format as the data's.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(glFormat_), textureWidth_, textureHeight_, 0, glFormat_, GL_UNSIGNED_BYTE,
                  nullptr);
    if (display_.drainGLErrors() != 0)
        return false;
    filter_ = GL_NEAREST;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A 550 x 400 image takes 2200 bytes a row and 880000 in all. The factors are widened first so
    // the product is not formed in 32 bits.
    if (!shadow_.allocate(size_t(width_) * size_t(height_) * 4))
        return false;
    surface_ = SurfacePixels{shadow_.words(), width_, height_, width_ * 4};
    return true;
}

void GLShadowTextureSurface::releaseTexture()
{
    shadow_.release();
    // This view points into the shadow memory just released, so it must be emptied along with it.
    surface_ = SurfacePixels{};
    if (texture_) {
        GLDisplayEvents* events = display_.events();
        // A player going away may have no context left: the name is only
        // forgotten then.
        if (!(events && events->shuttingDown()) && display_.makeCurrent()) {
            GLuint name = texture_;
            display_.gl().DeleteTextures(1, &name);
        }
    }
    texture_ = 0;
    textureWidth_ = textureHeight_ = 0;
    width_ = height_ = 0;
}

void GLShadowTextureSurface::uploadRows(int32_t ymin, int32_t ymax)
{
    if (!texture_ || surface_.empty())
        return;
    // Rows -5 to 10 become 0 to 10, which uploads rows 0 to 9. Without the clamp the row pointer
    // could fall outside the buffer.
    ymin = ymin < 0 ? 0 : ymin;
    ymax = ymax > height_ ? height_ : ymax;
    if (ymin >= ymax)
        return;
    const GLApi& gl = display_.gl();
    gl.BindTexture(GL_TEXTURE_2D, texture_);
    // GL ES 2 has no row length setting for unpacking, so the upload takes full image-width rows,
    // which lie back to back in the buffer.
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, ymin, width_, ymax - ymin, glFormat_, GL_UNSIGNED_BYTE, surface_.row(ymin));
}

bool GLShadowTextureSurface::bind(int32_t unit, int32_t filter)
{
    if (!texture_)
        return false;
    bindSampledTexture(display_.gl(), unit, texture_, filter, filter_);
    return true;
}

void GLShadowTextureSurface::unbind(int32_t unit)
{
    const GLApi& gl = display_.gl();
    gl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

} // namespace coreplayer
