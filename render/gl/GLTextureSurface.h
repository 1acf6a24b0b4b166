#pragma once
// The stage surface of the direct display: a whole CPU copy of the frame
// (the shadow buffer the software renderer draws into) and one texture that
// receives the rows each frame changed.
#include <cstdint>
#include <vector>

#include "player/DisplayContext.h"
#include "render/gl/GPULock.h"

namespace coreplayer {

class GLDisplay;

// Creation flags of GPU surfaces.
enum GPUSurfaceFlags : uint32_t {
    kSurface16Bit = 0x8,
    kSurfaceNoPixels = 0x10,
    kSurfaceNoContext = 0x40,
    kSurfaceCPU = 0x100,
    kSurfaceFramebuffer = 0x800,
    kSurfaceVideo = 0x1000,
    kSurfaceDirectTexture = 0x2000,
    kSurfaceRenderTarget = 0x4000,
    kSurfaceVideoAlpha = 0x8000,
};

class GLShadowTextureSurface final : public LinkedListener, public GPUTextureSource {
public:
    GLShadowTextureSurface(GLDisplay& display, int32_t width, int32_t height, uint32_t flags);
    ~GLShadowTextureSurface() override;

    // 1 on success (a 0 x 0 surface makes nothing); 0 when the size is above
    // the device's maximum or GL refuses the texture.
    bool createTexture();
    // Deletes the texture (when the context can be made current) and
    // forgets the size: a released surface is 0 x 0 and not valid.
    void releaseTexture();
    bool isValid() const { return texture_ != 0; }

    // The pixels the software renderer draws into (empty when released).
    SurfacePixels& pixels() { return surface_; }
    // Uploads whole rows ymin to ymax - 1 of the shadow buffer.
    void uploadRows(int32_t ymin, int32_t ymax);

    uint32_t textureName() const { return texture_; }
    uint32_t flags() const { return flags_; }
    uint32_t uploadFormat() const { return glFormat_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // The texture source.
    bool bind(int32_t unit, int32_t filter) override;
    void unbind(int32_t unit) override;
    void releaseUnlessKept(bool keep) override
    {
        if (!keep)
            releaseTexture();
    }
    int32_t textureWidth() const override { return textureWidth_; }
    int32_t textureHeight() const override { return textureHeight_; }
    int32_t textureFlags() const override
    {
        return textureWidth_ == width_ && textureHeight_ == height_ ? 4 : 0x44;
    }
    int32_t imageWidth() const override { return width_; }
    int32_t imageHeight() const override { return height_; }

    // Resource notifications: release, then restore.
    void notify() override { releaseTexture(); }
    bool agree() override { return createTexture(); }

    // The texture size for an image side: a power of two when the device
    // needs one, then a multiple of 32.
    static int32_t textureSide(int32_t side, bool powerOfTwo);

private:
    GLDisplay& display_;
    int32_t width_, height_;
    uint32_t flags_;
    uint32_t texture_ = 0;
    int32_t textureWidth_ = 0, textureHeight_ = 0;
    uint32_t glFormat_;
    uint32_t filter_;
    PixelMemory shadow_;
    SurfacePixels surface_;
};

} // namespace coreplayer
