#include "render/gl/GLVideoTextureSurface.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/gl/GLApi.h"
#include "render/gl/GLTextureSurface.h"

namespace coreplayer {

namespace {

// Grey luma and neutral chroma: what a plane shows before its first frame.
constexpr uint8_t kGrey = 127;

// One staged row of `pixels` samples of `bpp` bytes, then a copy of its last
// sample when the row has room.
void padRow(uint8_t* row, int32_t pixels, int32_t bpp, int32_t rowPixels)
{
    if (pixels > 0 && pixels < rowPixels)
        std::memcpy(row + size_t(pixels) * size_t(bpp), row + size_t(pixels - 1) * size_t(bpp), size_t(bpp));
}

} // namespace

GLVideoTextureSurface::GLVideoTextureSurface(const GLApi& gl, int32_t width, int32_t height, uint32_t flags,
                                             bool powerOfTwo)
    : gl_(gl), width_(std::max(0, width)), height_(std::max(0, height)), flags_(flags), powerOfTwo_(powerOfTwo),
      // The conversion reads every texel at its centre: nearest keeps the
      // samples exact.
      filter_(GL_NEAREST)
{
}

GLVideoTextureSurface::~GLVideoTextureSurface()
{
    releaseTextures(false);
    freePlanes();
}

bool GLVideoTextureSurface::createPlanes()
{
    if (!allocatePlanes())
        return false;
    if (!createTextures(0)) {
        releaseTextures(false);
        freePlanes();
        return false;
    }
    return true;
}

bool GLVideoTextureSurface::allocatePlanes()
{
    if (planeCount_)
        return true;
    if (width_ <= 0 || height_ <= 0)
        return false;
    textureWidth_ = GLShadowTextureSurface::textureSide(width_, powerOfTwo_);
    textureHeight_ = GLShadowTextureSurface::textureSide(height_, powerOfTwo_);
    const bool alpha = hasAlpha();
    const int32_t sizes[2][3] = {{textureWidth_, textureHeight_, alpha ? 2 : 1},
                                 {textureWidth_ / 2, textureHeight_ / 2, 2}};
    for (int32_t i = 0; i < 2; ++i) {
        Plane& p = planes_[i];
        p.width = sizes[i][0];
        p.height = sizes[i][1];
        p.format = sizes[i][2] == 2 ? GL_LUMINANCE_ALPHA : GL_LUMINANCE;
        p.rowBytes = p.width * sizes[i][2];
        const size_t bytes = size_t(p.rowBytes) * size_t(p.height);
        p.buffer.reset(new (std::nothrow) uint8_t[bytes + 34]);
        if (!p.buffer) {
            freePlanes();
            return false;
        }
        p.data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p.buffer.get()) + 31) & ~uintptr_t(31));
        std::memset(p.data, kGrey, bytes);
    }
    planeCount_ = 2;
    return true;
}

void GLVideoTextureSurface::freePlanes()
{
    for (Plane& p : planes_) {
        p.buffer.reset();
        p.data = nullptr;
    }
    planeCount_ = 0;
}

bool GLVideoTextureSurface::createTextures(int32_t unit)
{
    if (texturesCreated_)
        return true;
    if (!planeCount_)
        return false;
    while (gl_.GetError() != GL_NO_ERROR) {
    }
    for (int32_t i = 0; i < planeCount_; ++i) {
        Plane& p = planes_[i];
        if (p.texture)
            gl_.DeleteTextures(1, &p.texture);
        p.texture = 0;
        gl_.GenTextures(1, &p.texture);
        if (!p.texture)
            return false;
        gl_.ActiveTexture(GLenum(GL_TEXTURE0 + unit + i));
        gl_.BindTexture(GL_TEXTURE_2D, p.texture);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter_));
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter_));
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Made from the staging as it stands (grey, or the frame staged
        // before a release): that is the plane's upload.
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GLint(p.format), p.width, p.height, 0, p.format, GL_UNSIGNED_BYTE, p.data);
    }
    gl_.ActiveTexture(GL_TEXTURE0);
    if (gl_.GetError() != GL_NO_ERROR)
        return false;
    texturesCreated_ = true;
    needsUpload_ = false;
    return true;
}

bool GLVideoTextureSurface::uploadYUVFrame(const uint8_t* const planes[4], int32_t first, int32_t count,
                                           int32_t yRowBytes, int32_t cRowBytes, int32_t aRowBytes)
{
    const uint8_t* y = planes[0];
    if (!y || yRowBytes <= 0 || !planeCount_)
        return false;
    const uint8_t* cb = planes[1];
    const uint8_t* cr = planes[2];
    const uint8_t* a = hasAlpha() ? planes[3] : nullptr;
    if (first < 0) {
        count += first;
        first = 0;
    }
    count = std::min(count, height_ - first);
    if (count <= 0)
        return true;
    const int32_t end = first + count;
    Plane& luma = planes_[0];
    const int32_t lumaBpp = a ? 2 : 1;
    if (!a && yRowBytes == luma.rowBytes && (width_ & 1) == 0) {
        // The layouts match: one block.
        std::memcpy(luma.data + size_t(first) * size_t(luma.rowBytes), y + size_t(first) * size_t(yRowBytes),
                    size_t(count) * size_t(yRowBytes));
        for (int32_t r = first; r < end; ++r)
            padRow(luma.data + size_t(r) * size_t(luma.rowBytes), width_, 1, luma.width);
    } else {
        for (int32_t r = first; r < end; ++r) {
            uint8_t* out = luma.data + size_t(r) * size_t(luma.rowBytes);
            const uint8_t* in = y + size_t(r) * size_t(yRowBytes);
            if (a) {
                const uint8_t* alpha = a + size_t(r) * size_t(aRowBytes);
                for (int32_t x = 0; x < width_; ++x) {
                    out[2 * x] = in[x];
                    out[2 * x + 1] = alpha[x];
                }
            } else {
                std::memcpy(out, in, size_t(width_));
            }
            padRow(out, width_, lumaBpp, luma.width);
        }
    }
    if ((height_ & 1) && end == height_ && height_ < luma.height)
        std::memcpy(luma.data + size_t(height_) * size_t(luma.rowBytes),
                    luma.data + size_t(height_ - 1) * size_t(luma.rowBytes), size_t(luma.rowBytes));
    // The chroma rows the luma rows use: the last of an odd height is the
    // one its last luma row alone shares.
    Plane& chroma = planes_[1];
    const int32_t cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
    if (cb && cr && cRowBytes > 0) {
        const int32_t cEnd = std::min(ch, (end + 1) / 2);
        for (int32_t r = first / 2; r < cEnd; ++r) {
            uint8_t* out = chroma.data + size_t(r) * size_t(chroma.rowBytes);
            const uint8_t* u = cb + size_t(r) * size_t(cRowBytes);
            const uint8_t* v = cr + size_t(r) * size_t(cRowBytes);
            for (int32_t x = 0; x < cw; ++x) {
                out[2 * x] = u[x];
                out[2 * x + 1] = v[x];
            }
            padRow(out, cw, 2, chroma.width);
        }
        if ((height_ & 1) && cEnd == ch && ch < chroma.height)
            std::memcpy(chroma.data + size_t(ch) * size_t(chroma.rowBytes),
                        chroma.data + size_t(ch - 1) * size_t(chroma.rowBytes), size_t(chroma.rowBytes));
    }
    empty_ = false;
    hasFrame_ = true;
    needsUpload_ = true;
    return true;
}

bool GLVideoTextureSurface::prepareTextures(int32_t unit)
{
    if (!hasFrame_ || !planeCount_)
        return false;
    if (!texturesCreated_)
        return createTextures(unit);
    if (!needsUpload_)
        return true;
    for (int32_t i = 0; i < planeCount_; ++i) {
        const Plane& p = planes_[i];
        gl_.ActiveTexture(GLenum(GL_TEXTURE0 + unit + i));
        gl_.BindTexture(GL_TEXTURE_2D, p.texture);
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, p.width, p.height, p.format, GL_UNSIGNED_BYTE, p.data);
        if (gl_.GetError() != GL_NO_ERROR)
            break;
    }
    gl_.ActiveTexture(GL_TEXTURE0);
    needsUpload_ = false;
    return true;
}

bool GLVideoTextureSurface::bindPlanes(int32_t unit, int32_t filter)
{
    if (!prepareTextures(unit))
        return false;
    for (int32_t i = 0; i < planeCount_; ++i) {
        gl_.ActiveTexture(GLenum(GL_TEXTURE0 + unit + i));
        gl_.BindTexture(GL_TEXTURE_2D, planes_[i].texture);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter_));
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter_));
    }
    gl_.ActiveTexture(GL_TEXTURE0);
    filter_ = filter == 2 ? GL_LINEAR : GL_NEAREST;
    return true;
}

void GLVideoTextureSurface::releaseTextures(bool keep)
{
    if (!texturesCreated_ && !planes_[0].texture && !planes_[1].texture)
        return;
    for (Plane& p : planes_) {
        if (p.texture && !keep)
            gl_.DeleteTextures(1, &p.texture);
        p.texture = 0;
    }
    needsUpload_ = true;
    texturesCreated_ = false;
}

} // namespace coreplayer
