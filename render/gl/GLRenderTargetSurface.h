#pragma once
// A GPU bitmap surface of the GPU display: its pixels live in a texture the
// GPU draws into (through an offscreen target borrowed from the display
// while it draws) and other drawing samples (a second texture of the same
// size where the surface is a render target). The display's stage surface
// (flag 0x800) draws straight into the display's framebuffer instead.
// Context loss releases the borrowed target and the textures (the surface
// becomes 0 x 0); the restore makes them again.
#include <cstdint>
#include <memory>

#include "player/DisplayContext.h"
#include "player/kit/ListenerList.h"
#include "render/gl/GPULock.h"

namespace coreplayer {

class GLDisplay;
class GLOffscreenTarget;
class SBitmapCore;

class GLRenderTargetSurface final : public BitmapSurface, public LinkedListener, public GPUTextureSource {
public:
    GLRenderTargetSurface(GLDisplay& display, int32_t width, int32_t height, int32_t format, uint32_t flags);
    ~GLRenderTargetSurface() override;

    // The texture (a 0 x 0 surface makes nothing: true), and for a render
    // target (0x4000) without 0x10 or 0x800 its second texture; with 0x2000
    // alone the second texture is the main one. False: above the device's
    // largest surface, no name or a GL error (everything made goes).
    bool createTexture();
    // The borrowed target and the textures go (names only forgotten while
    // the player shuts down); the surface is 0 x 0 afterwards.
    void releaseTexture();
    bool isValid() const { return (flags_ & 0x800) || texture_ != 0; }
    // What the surface's pixels weigh in a cache: 4 bytes a pixel.
    int64_t byteSize() const { return int64_t(width_) * int64_t(height_) * 4; }

    // Makes the surface the GL drawing target, the viewport on rect (null:
    // the whole surface); mode bit 0 asks for depth and stencil. False:
    // nothing to draw into (no render-target flag, no target to borrow, an
    // incomplete framebuffer).
    bool bindForDrawing(const SRECT* rect, int32_t mode);
    // Resolves the borrowed target into the texture over rect (null: all of
    // it) and gives the target back.
    void endDrawing(const SRECT* rect);
    // w x h pixels at (x, y) of GL's bottom-up rows into dest (row 0 the
    // top), 0xAARRGGBB words. Only the part of the rectangle on the surface
    // is read; dest keeps its words where the rectangle lies outside. False:
    // nothing could be read (the rectangle misses the surface, or dest
    // cannot hold w words a row). translucent, when given, tells whether a
    // pixel read was not opaque.
    bool readPixels(uint32_t* dest, int32_t destRowBytes, int32_t x, int32_t y, int32_t w, int32_t h,
                    bool* translucent = nullptr);
    // Rectangles below are in surface pixels, row 0 the top; each is
    // clipped to the surface first, and one that misses it does nothing
    // (true). False: nothing to draw into or read from, or the GL raised an
    // error (out of memory is told to the display). Drawing begun before
    // (beginDraw, bindForDrawing) is still bound afterwards, on the whole
    // surface: the caller's endDrawing ends it.
    //
    // Fills rect (null: all of the surface) with colour, 0xAARRGGBB, stored
    // premultiplied as all drawing is; the pixels are replaced, not blended.
    bool fillRect(const SRECT* rect, uint32_t colour);
    // Copies the pixels under rect into the display's scratch texture, each
    // to the texel it is drawn from (GL rows run bottom up there too).
    bool copyFromFramebuffer(const SRECT& rect);
    // Moves the pixels of (0, 0)-(width, height) by (dx, dy) on the GPU; what
    // lands outside the surface is lost, what is uncovered keeps its pixels.
    // The source goes through the scratch texture first, so source and
    // destination may overlap.
    bool scroll(int32_t dx, int32_t dy, int32_t height, int32_t width);
    // The surface's pixels into bitmap (premultiplied 32-bit): made of the
    // bitmap's size (the surface's when it has none) when it holds none or
    // holds another format; a bitmap that holds pixels already is left alone
    // unless the surface is dirty. Clears dirty. Pixels made for it start
    // transparent black: those beyond the surface stay so, and all of them
    // when the read fails (false). The bitmap is marked transparent
    // when a pixel it received is not opaque, when pixels were made for it
    // beyond the surface, or when it was marked so and keeps pixels of its
    // own beyond the surface; otherwise opaque: an opaque bitmap stays
    // opaque over opaque content.
    bool copyToBitmap(SBitmapCore& bitmap);
    // Starts drawing without a render device: the projection maps rect (null:
    // the whole surface) onto clip space, row 0 at the top, and the surface
    // is bound with its viewport on it (bottom up in GL's rows).
    bool beginDraw(int32_t argument, const SRECT* rect);
    // Clip space = (x * p[0] + p[2], y * p[1] + p[3]).
    const float* projection() const { return projection_; }
    int32_t drawArgument() const { return drawArgument_; }

    // 1 / texture width and height.
    void texcoordScale(float& u, float& v) const
    {
        u = scaleU_;
        v = scaleV_;
    }
    // The GPU content may differ from the last read-back.
    bool dirty() const { return dirty_; }
    void clearDirty() { dirty_ = false; }

    // The render-target side.
    bool resetTarget(int32_t mode)
    {
        mode_ = mode;
        return true;
    }
    // Bound whole, with no clip: the scissor goes off (the render device
    // sets its own clips and depth and stencil state afterwards).
    bool beginTarget();
    bool endTarget()
    {
        endDrawing(nullptr);
        return true;
    }
    bool isFramebufferTarget() const { return (flags_ & 0x800) != 0; }

    uint32_t textureName() const { return texture_; }
    uint32_t secondTexture() const { return second_; }
    bool holdsTarget() const { return offscreen_ != nullptr; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // BitmapSurface: no CPU pixels.
    SurfacePixels& pixels() override { return none_; }
    int32_t format() const override { return format_; }
    uint32_t flags() const override { return flags_; }

    // The texture source: the surface's pixels as last drawn (a copy in the
    // second texture while the surface is being drawn into).
    bool bind(int32_t unit, int32_t filter) override;
    void unbind(int32_t unit) override;
    void releaseUnlessKept(bool keep) override
    {
        if (!keep)
            releaseTexture();
    }
    int32_t textureWidth() const override { return textureWidth_; }
    int32_t textureHeight() const override { return textureHeight_; }
    // 4: with alpha; 0x40 more where the image is smaller than the texture
    // (a sampler scales its coordinates to the image).
    int32_t textureFlags() const override
    {
        return textureWidth_ == width_ && textureHeight_ == height_ ? 4 : 0x44;
    }
    int32_t imageWidth() const override { return width_; }
    int32_t imageHeight() const override { return height_; }

    void notify() override { releaseTexture(); }
    bool agree() override { return createTexture(); }

private:
    void giveTargetBack();
    // rect clipped to the surface, as GL's bottom-up rows; false: empty.
    bool toGL(const SRECT& rect, SRECT& out) const;

    GLDisplay& display_;
    int32_t width_, height_, format_;
    uint32_t flags_;
    uint32_t texture_ = 0, second_ = 0;
    int32_t textureWidth_ = 0, textureHeight_ = 0;
    float scaleU_ = 0, scaleV_ = 0;
    uint32_t filter_ = 0, secondFilter_ = 0;
    bool dirty_ = true;
    int32_t mode_ = 0;
    std::unique_ptr<GLOffscreenTarget> offscreen_;
    int32_t offscreenMode_ = 0;
    float projection_[4] = {0, 0, 0, 0};
    int32_t drawArgument_ = 0;
    SurfacePixels none_;
};

} // namespace coreplayer
