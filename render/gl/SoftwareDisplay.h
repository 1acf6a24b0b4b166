#pragma once
// The display of a window in cpu mode: the software renderer draws into a
// stage surface as large as the window; the rows each frame drew go up into
// one power-of-two texture, and the present draws it as one quad into the
// window's colour renderbuffer with OpenGL ES 1.1 and presents that.
#include <cstdint>
#include <memory>
#include <vector>

#include "player/DisplayContext.h"

namespace coreplayer {

struct GLES1Api;

// What the window offers the software display: its ES 1 context and the
// storage of its colour renderbuffer.
class SoftwareDisplayHost {
public:
    virtual ~SoftwareDisplayHost() = default;
    virtual const GLES1Api& gl() const = 0;
    virtual bool makeCurrent() = 0;
    virtual bool isCurrent() const = 0;
    // No context current any more (the display goes while it is current).
    virtual void releaseCurrent() = 0;
    // Gives the bound renderbuffer storage from the window at this size.
    virtual bool renderbufferStorage(int32_t width, int32_t height) = 0;
    // Shows the bound colour renderbuffer.
    virtual bool presentRenderbuffer() = 0;
};

// The stage surface: 16-byte aligned pixels; the last unlock uploads the
// band it covered as whole rows into the bound texture.
class CGUploadSurface {
public:
    // Surface flags: 0x100 a CPU surface, 0x800 it stands for the display's
    // framebuffer, 0x4000 render target.
    static constexpr uint32_t kDisplayFlags = 0x4900;
    CGUploadSurface(const GLES1Api& gl, int32_t width, int32_t height, int32_t format, uint32_t flags);
    // The pixels; false when they cannot be had (the display then fails).
    bool createContext();
    SurfacePixels& pixels() { return surface_; }
    int32_t format() const { return format_; }
    int32_t bitsPerComponent() const { return bitsPerComponent_; }
    uint32_t flags() const { return flags_; }
    // The last unlock of the band ymin..ymax: uploads it unless discarded.
    void onUnlock(int32_t ymin, int32_t ymax, bool discard);

private:
    const GLES1Api& gl_;
    int32_t width_, height_, format_;
    uint32_t flags_;
    int32_t bitsPerComponent_ = 8;
    PixelMemory raw_;
    SurfacePixels surface_;
};

class SoftwareDisplay final : public DisplayContext {
public:
    SoftwareDisplay(View& view, SoftwareDisplayHost& host, int32_t width, int32_t height, int32_t format);
    ~SoftwareDisplay() override;
    // The stage surface's pixels; the creator drops the display on false.
    bool initialise();

    SurfacePixels* stageSurface() override { return &stage_->pixels(); }
    int32_t renderKind() const override { return kSoftware; }
    bool resize(int32_t width, int32_t height) override;
    void surfaceDrawn(const SRECT* rects, int count) override;
    void presentFrame(int32_t mode) override;
    bool contentsRetained() const override { return true; }

    // The texture side for a frame side: the smallest power of two not
    // below it (1 for 0 and 1).
    static int32_t textureSide(int32_t side);
    int32_t textureWidth() const { return textureSide(frameWidth_); }
    int32_t textureHeight() const { return textureSide(frameHeight_); }
    // The window's pixels as presented (0xAARRGGBB, top row first).
    bool readWindow(std::vector<uint32_t>& out);

private:
    bool createGLObjects(int32_t width, int32_t height);
    void deleteGLObjects();

    SoftwareDisplayHost& host_;
    uint32_t framebuffer_ = 0, colorbuffer_ = 0, texture_ = 0;
    int32_t frameWidth_, frameHeight_;
    int32_t backingWidth_ = 0, backingHeight_ = 0;
    std::unique_ptr<CGUploadSurface> stage_;
};

} // namespace coreplayer
