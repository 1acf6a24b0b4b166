/*
 * Video frames are converted here into aligned staging planes and sent from there to GL textures.
 * The order is allocate, stage a frame, makeTextures once, then uploadTextures for later frames.
 * The plane count gates all of this: it is zero until allocate succeeds and again after a change
 * of size or layout. Texture names live apart from the staging, so freeing the planes leaves them
 * to be replaced or deleted later. Methods that select a texture unit put unit 0 back before
 * returning.
 */
#include "render/gl/GLVideoPlanes.h"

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
    // Linear filtering at the picture's right edge reads one sample beyond it, which would
    // otherwise blend in leftover bytes. In a 576-sample row holding 550 pixels, sample 549 is
    // copied to 550. A full row has no such gap.
    if (pixels > 0 && pixels < rowPixels)
        std::memcpy(row + size_t(pixels) * size_t(bpp), row + size_t(pixels - 1) * size_t(bpp), size_t(bpp));
}

} // namespace

GLVideoPlanes::GLVideoPlanes(const GLApi& gl, int32_t width, int32_t height, bool alpha, bool powerOfTwo,
                             uint32_t filter)
    : gl_(gl), width_(std::max(0, width)), height_(std::max(0, height)), alpha_(alpha), powerOfTwo_(powerOfTwo),
      filter_(filter)
{
}

GLVideoPlanes::~GLVideoPlanes()
{
    deleteTextures(false);
}

bool GLVideoPlanes::allocate()
{
    // Existing staging is kept with its pixels, so a repeated call does not wipe a frame.
    if (count_)
        return true;
    if (width_ <= 0 || height_ <= 0)
        return false;
    // A 550 x 400 picture without the power of two rule gets a 576 x 416 luma plane and a 288 x
    // 208 chroma plane. Sides are multiples of 32, so halving them is exact.
    textureWidth_ = GLShadowTextureSurface::textureSide(width_, powerOfTwo_);
    textureHeight_ = GLShadowTextureSurface::textureSide(height_, powerOfTwo_);
    const bool rgb = layout_ == kLayoutRGB;
    const int32_t sizes[2][3] = {{textureWidth_, textureHeight_, rgb ? 4 : alpha_ ? 2 : 1},
                                 {textureWidth_ / 2, textureHeight_ / 2, 2}};
    const int32_t n = rgb ? 1 : 2;
    for (int32_t i = 0; i < n; ++i) {
        Plane& p = planes_[i];
        p.width = sizes[i][0];
        p.height = sizes[i][1];
        // The bytes per sample choose the format: four for RGBA, two for a pair such as Cb with Cr
        // or luma with alpha, one for luma alone.
        p.format = sizes[i][2] == 4 ? GL_RGBA : sizes[i][2] == 2 ? GL_LUMINANCE_ALPHA : GL_LUMINANCE;
        p.rowBytes = p.width * sizes[i][2];
        const size_t bytes = size_t(p.rowBytes) * size_t(p.height);
        p.buffer.reset(new (std::nothrow) uint8_t[bytes + 34]);
        // One failed plane frees the others as well, so the count is either zero or the layout's
        // full number.
        if (!p.buffer) {
            count_ = n;
            freePlanes();
            return false;
        }
        // Rounding up to a multiple of 32 uses at most 31 of the extra bytes: an address of 0x1008
        // becomes 0x1020. The buffer pointer still owns the memory; data only points into it.
        p.data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p.buffer.get()) + 31) & ~uintptr_t(31));
        std::memset(p.data, kGrey, bytes);
    }
    count_ = n;
    return true;
}

void GLVideoPlanes::freePlanes()
{
    // Only the staging goes. The texture names stay, because makeTextures and deleteTextures still
    // need them to delete the GL objects.
    for (Plane& p : planes_) {
        p.buffer.reset();
        p.data = nullptr;
    }
    count_ = 0;
}

void GLVideoPlanes::setSize(int32_t width, int32_t height)
{
    freePlanes();
    width_ = std::max(0, width);
    height_ = std::max(0, height);
}

void GLVideoPlanes::setLayout(int32_t layout)
{
    // Plane sizes and formats follow from the layout, so the staging cannot be kept; the caller
    // allocates again before staging a frame.
    freePlanes();
    layout_ = layout;
}

bool GLVideoPlanes::stageYUV(const uint8_t* const frame[4], int32_t first, int32_t count, int32_t yRowBytes,
                             int32_t cRowBytes, int32_t aRowBytes)
{
    const uint8_t* y = frame[0];
    if (!y || yRowBytes <= 0 || !count_ || layout_ != kLayoutYUV)
        return false;
    Plane* planes = planes_;
    const int32_t width = width_, height = height_;
    const bool alpha = alpha_;
    const uint8_t* cb = frame[1];
    const uint8_t* cr = frame[2];
    const uint8_t* a = alpha ? frame[3] : nullptr;
    // The source pointers mark the top of the whole frame, not of the changed rows, so both sides
    // are indexed by the same row number. A first row of -4 with a count of 10 becomes rows 0 to
    // 5.
    if (first < 0) {
        count += first;
        first = 0;
    }
    count = std::min(count, height - first);
    // A range with no row inside the picture is not an error.
    if (count <= 0)
        return true;
    const int32_t end = first + count;
    Plane& luma = planes[0];
    const int32_t lumaBpp = alpha ? 2 : 1;
    if (!a && !alpha && yRowBytes == luma.rowBytes && (width & 1) == 0) {
        // The layouts match: one block.
        std::memcpy(luma.data + size_t(first) * size_t(luma.rowBytes), y + size_t(first) * size_t(yRowBytes),
                    size_t(count) * size_t(yRowBytes));
        // The block copy also brings over whatever the source holds beyond the picture width, so
        // the padding sample is written afterwards.
        for (int32_t r = first; r < end; ++r)
            padRow(luma.data + size_t(r) * size_t(luma.rowBytes), width, 1, luma.width);
    } else {
        for (int32_t r = first; r < end; ++r) {
            uint8_t* out = luma.data + size_t(r) * size_t(luma.rowBytes);
            const uint8_t* in = y + size_t(r) * size_t(yRowBytes);
            if (alpha) {
                // Without an alpha plane the picture is opaque.
                const uint8_t* as = a ? a + size_t(r) * size_t(aRowBytes) : nullptr;
                for (int32_t x = 0; x < width; ++x) {
                    out[2 * x] = in[x];
                    out[2 * x + 1] = as ? as[x] : 255;
                }
            } else {
                std::memcpy(out, in, size_t(width));
            }
            padRow(out, width, lumaBpp, luma.width);
        }
    }
    // With an odd height the last luma row is repeated once below the picture: at 401 rows, row
    // 400 is copied to row 401. This happens only when the batch reaches the last row, since
    // otherwise that row has not changed.
    if ((height & 1) && end == height && height < luma.height)
        std::memcpy(luma.data + size_t(height) * size_t(luma.rowBytes),
                    luma.data + size_t(height - 1) * size_t(luma.rowBytes), size_t(luma.rowBytes));
    // The chroma rows the luma rows use: the last of an odd height is the
    // one its last luma row alone shares.
    Plane& chroma = planes[1];
    const int32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    // Without both chroma planes the staged chroma stays as it was, grey if none has been staged
    // yet.
    if (cb && cr && cRowBytes > 0) {
        // One chroma row serves two luma rows, so the start is rounded down and the end up. Luma
        // rows 3 to 6 touch chroma rows 1 to 3.
        const int32_t cEnd = std::min(ch, (end + 1) / 2);
        for (int32_t r = first / 2; r < cEnd; ++r) {
            uint8_t* out = chroma.data + size_t(r) * size_t(chroma.rowBytes);
            const uint8_t* u = cb + size_t(r) * size_t(cRowBytes);
            const uint8_t* v = cr + size_t(r) * size_t(cRowBytes);
            for (int32_t x = 0; x < cw; ++x) {
                // The two source planes are interleaved because a luminance-alpha texture gives a
                // shader Cb in its colour channels and Cr in alpha with a single lookup.
                out[2 * x] = u[x];
                out[2 * x + 1] = v[x];
            }
            padRow(out, cw, 2, chroma.width);
        }
        if ((height & 1) && cEnd == ch && ch < chroma.height)
            std::memcpy(chroma.data + size_t(ch) * size_t(chroma.rowBytes),
                        chroma.data + size_t(ch - 1) * size_t(chroma.rowBytes), size_t(chroma.rowBytes));
    }
    return true;
}

bool GLVideoPlanes::stageRGB(const uint8_t* pixels, int32_t rowBytes, bool source24)
{
    // The source stride must hold a full picture row: for 550 pixels that is at least 1650 bytes
    // in 24-bit form and 2200 otherwise.
    if (!pixels || !count_ || layout_ != kLayoutRGB || rowBytes < width_ * (source24 ? 3 : 4))
        return false;
    Plane& plane = planes_[0];
    const int32_t width = width_, height = height_;
    const int32_t w = std::min(width, plane.width), h = std::min(height, plane.height);
    for (int32_t r = 0; r < h; ++r) {
        uint8_t* out = plane.data + size_t(r) * size_t(plane.rowBytes);
        const uint8_t* in = pixels + size_t(r) * size_t(rowBytes);
        // The channel order is kept as it comes; 24-bit pixels only gain an opaque alpha byte.
        if (source24) {
            for (int32_t x = 0; x < w; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
        } else {
            std::memcpy(out, in, size_t(w) * 4);
        }
        padRow(plane.data + size_t(r) * size_t(plane.rowBytes), w, 4, plane.width);
    }
    if ((h & 1) && h < plane.height)
        std::memcpy(plane.data + size_t(h) * size_t(plane.rowBytes), plane.data + size_t(h - 1) * size_t(plane.rowBytes),
                    size_t(plane.rowBytes));
    return true;
}

void GLVideoPlanes::setParameters()
{
    // These calls act on the texture bound to the active unit, so the caller binds first. Clamping
    // is also what GL ES 2 requires for textures whose sides are not powers of two.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter_));
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter_));
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

bool GLVideoPlanes::makeTextures(int32_t unit)
{
    if (!count_)
        return false;
    readGLErrors(gl_); // errors others left are not the textures'
    bool ok = true;
    for (int32_t i = 0; ok && i < count_; ++i) {
        Plane& p = planes_[i];
        // A name left from an earlier size is deleted here, since the plane is about to get a new
        // one.
        if (p.texture)
            gl_.DeleteTextures(1, &p.texture);
        p.texture = 0;
        gl_.GenTextures(1, &p.texture);
        if (!p.texture) {
            // Textures already made in this pass keep their names, so a later makeTextures or
            // deleteTextures can still delete them.
            ok = false;
            break;
        }
        gl_.ActiveTexture(GLenum(GL_TEXTURE0 + unit + i));
        gl_.BindTexture(GL_TEXTURE_2D, p.texture);
        setParameters();
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Made from the staging as it stands (grey, or the frame staged
        // before a release): that is the plane's upload.
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GLint(p.format), p.width, p.height, 0, p.format, GL_UNSIGNED_BYTE, p.data);
    }
    gl_.ActiveTexture(GL_TEXTURE0);
    // The error state was emptied before the loop, so an error found now comes from making these
    // textures.
    return readGLErrors(gl_).last == GL_NO_ERROR && ok;
}

void GLVideoPlanes::uploadTextures(int32_t unit, bool parameters)
{
    for (int32_t i = 0; i < count_; ++i) {
        const Plane& p = planes_[i];
        gl_.ActiveTexture(GLenum(GL_TEXTURE0 + unit + i));
        gl_.BindTexture(GL_TEXTURE_2D, p.texture);
        if (parameters)
            setParameters();
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // This replaces the whole plane, padding included, in storage that makeTextures has sized.
        // After a change of size the textures must be made again before this is used.
        gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, p.width, p.height, p.format, GL_UNSIGNED_BYTE, p.data);
        // An error ends the pass and the remaining planes keep their previous contents. The caller
        // is not told.
        if (gl_.GetError() != GL_NO_ERROR)
            break;
    }
    gl_.ActiveTexture(GL_TEXTURE0);
}

void GLVideoPlanes::bindTextures(int32_t unit)
{
    for (int32_t i = 0; i < count_; ++i) {
        gl_.ActiveTexture(GLenum(GL_TEXTURE0 + unit + i));
        gl_.BindTexture(GL_TEXTURE_2D, planes_[i].texture);
        // Wrap modes stay with the texture from setParameters, so only the filters are set again.
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter_));
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter_));
    }
    gl_.ActiveTexture(GL_TEXTURE0);
}

void GLVideoPlanes::unbindTextures(int32_t unit)
{
    for (int32_t i = 0; i < count_; ++i) {
        gl_.ActiveTexture(GLenum(GL_TEXTURE0 + unit + i));
        gl_.BindTexture(GL_TEXTURE_2D, 0);
    }
    gl_.ActiveTexture(GL_TEXTURE0);
}

void GLVideoPlanes::deleteTextures(bool keep)
{
    // The loop covers the whole array instead of the plane count, because textures can outlast
    // their staging and the count is zero by then.
    for (Plane& p : planes_) {
        if (p.texture && !keep)
            gl_.DeleteTextures(1, &p.texture);
        p.texture = 0;
    }
}

} // namespace coreplayer
