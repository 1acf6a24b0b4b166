#pragma once
// A video picture's planes in GL textures (GLVideoPlanes: luma, or luma and
// alpha pairs with flag 0x8000, and half-size chroma; one RGBA plane after
// the switch to RGB). Made by the GL displays' surface factories for flag
// 0x1000 (0x9000 with alpha), linked into the display's resource list; it
// has no CPU pixels (an empty pixel record).
// A new frame is one glTexSubImage2D per plane; a frame staged once is not
// uploaded again.
#include <cstdint>

#include "player/DisplayContext.h"
#include "player/kit/ListenerList.h"
#include "render/gl/GLVideoPlanes.h"

namespace coreplayer {

struct GLApi;

class GLVideoTextureSurface final : public BitmapSurface, public LinkedListener {
public:
    // The picture carries an alpha channel (luma and alpha pairs).
    static constexpr uint32_t kAlphaChannel = 0x8000;
    // Asked of a display's surface factory for a video picture.
    static constexpr uint32_t kVideoSurface = 0x1000;
    static constexpr int32_t kLayoutRGB = GLVideoPlanes::kLayoutRGB, kLayoutYUV = GLVideoPlanes::kLayoutYUV;
    using Plane = GLVideoPlanes::Plane;

    GLVideoTextureSurface(const GLApi& gl, int32_t width, int32_t height, uint32_t flags, bool powerOfTwo,
                          ListenerList* resources = nullptr);
    ~GLVideoTextureSurface() override;

    // The display's resource events: release deletes the textures and
    // marks the surface empty (the staging stays); restore makes the planes
    // and textures again (false when they cannot be made); no bytes counted.
    void notify() override;
    bool agree() override { return createPlanes(); }

    SurfacePixels& pixels() override { return noPixels_; }
    // 2 for luma and alpha pairs, else 1.
    int32_t format() const override { return hasAlpha() ? 2 : 1; }
    uint32_t flags() const override { return flags_; }
    // The bytes of a YUV 4:2:0 image of the surface's size.
    int64_t byteSize() const { return int64_t(planes_.width()) * planes_.height() * 3 / 2; }
    bool isValid() const { return planes_.count() > 0; }

    // The staging buffers and the textures; false (nothing kept) when either
    // cannot be made.
    bool createPlanes();
    // Stages rows [first, first + count) of a frame; rows past the image are
    // dropped. planes: Y, Cb, Cr and the alpha plane (null without one).
    // False when there is no luma.
    bool uploadYUVFrame(const uint8_t* const planes[4], int32_t first, int32_t count, int32_t yRowBytes,
                        int32_t cRowBytes, int32_t aRowBytes);
    // Stages an RGB frame (4 bytes a pixel, or 3 widened with alpha 255)
    // into the RGBA plane; false before the switch to RGB.
    bool uploadRGBFrame(const uint8_t* pixels, int32_t rowBytes, bool source24);
    // Gives up the YUV planes and their textures for one RGBA plane and its
    // texture; nothing when the layout is RGB already. False when the new
    // plane or texture cannot be made.
    bool setRGBLayout();
    // Makes the textures when they are missing and uploads the staged frame
    // when it is new, on texture units GL_TEXTURE0 + unit + plane. False
    // without a frame or when the textures cannot be made.
    bool prepareTextures(int32_t unit = 0);
    // prepareTextures, then binds plane i on unit GL_TEXTURE0 + unit + i
    // with the recorded filter; the next binds filter linearly when filter
    // is 2, else nearest.
    bool bindPlanes(int32_t unit, int32_t filter);
    // The textures go (their names are only forgotten when keep is set: the
    // context that made them is gone); the staged frame stays and is
    // uploaded again by the next prepare.
    void releaseTextures(bool keep);

    int32_t width() const { return planes_.width(); }
    int32_t height() const { return planes_.height(); }
    bool hasAlpha() const { return (flags_ & kAlphaChannel) != 0; }
    int32_t textureWidth() const { return planes_.textureWidth(); }
    int32_t textureHeight() const { return planes_.textureHeight(); }
    int32_t planeCount() const { return planes_.count(); }
    const Plane& plane(int32_t i) const { return planes_.plane(i); }
    int32_t layout() const { return planes_.layout(); }
    // 1 for an RGB frame, 8 for luma and chroma planes.
    int32_t planeLayoutKind() const { return layout() == kLayoutRGB ? 1 : layout() == kLayoutYUV ? 8 : 2; }
    // The texture's flags: 0x40 (the image is smaller than the texture)
    // with 0x14 for luma and alpha pairs, else 8.
    uint32_t textureFlags() const { return 0x40u | (hasAlpha() ? 0x14u : 0x8u); }
    void textureScale(float& u, float& v) const { planes_.textureScale(u, v); }
    bool hasFrame() const { return hasFrame_; }
    bool empty() const { return empty_; }
    bool needsUpload() const { return needsUpload_; }
    bool texturesCreated() const { return texturesCreated_; }

private:
    bool createTextures(int32_t unit);

    SurfacePixels noPixels_{};
    uint32_t flags_;
    GLVideoPlanes planes_;
    bool empty_ = true, hasFrame_ = false, texturesCreated_ = false, needsUpload_ = true;
};

} // namespace coreplayer
