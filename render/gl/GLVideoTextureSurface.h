#pragma once
// A video picture's YCbCr planes in GL textures, staged on the CPU: plane 0
// holds the luma (GL_LUMINANCE, or luma and alpha pairs as
// GL_LUMINANCE_ALPHA for a picture with an alpha channel), plane 1 the
// chroma at half the size each way (GL_LUMINANCE_ALPHA, Cb then Cr). The
// textures are the image size raised to a power of two where the device
// needs one, then to a multiple of 32; the staging buffers are 32-byte
// aligned, start grey and are reused for every frame. Each staged row gets
// one padding pixel (a copy of its last), and an odd image height one more
// row (a copy of its last). A new frame is one glTexSubImage2D per plane;
// a frame staged once is not uploaded again.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace coreplayer {

struct GLApi;

class GLVideoTextureSurface {
public:
    // The picture carries an alpha channel (luma and alpha pairs).
    static constexpr uint32_t kAlphaChannel = 0x8000;
    // Asked of a display's surface factory for a video picture.
    static constexpr uint32_t kVideoSurface = 0x1000;

    struct Plane {
        uint32_t texture = 0;
        int32_t width = 0, height = 0; // texture pixels
        uint32_t format = 0;           // GL_LUMINANCE or GL_LUMINANCE_ALPHA
        int32_t rowBytes = 0;
        std::unique_ptr<uint8_t[]> buffer;
        uint8_t* data = nullptr; // the buffer rounded up to a multiple of 32
        int32_t bytesPerPixel() const { return rowBytes / (width > 0 ? width : 1); }
    };

    GLVideoTextureSurface(const GLApi& gl, int32_t width, int32_t height, uint32_t flags, bool powerOfTwo);
    ~GLVideoTextureSurface();
    GLVideoTextureSurface(const GLVideoTextureSurface&) = delete;
    GLVideoTextureSurface& operator=(const GLVideoTextureSurface&) = delete;

    // The staging buffers and the textures; false (nothing kept) when either
    // cannot be made.
    bool createPlanes();
    // Stages rows [first, first + count) of a frame; rows past the image are
    // dropped. planes: Y, Cb, Cr and the alpha plane (null without one).
    // False when there is no luma.
    bool uploadYUVFrame(const uint8_t* const planes[4], int32_t first, int32_t count, int32_t yRowBytes,
                        int32_t cRowBytes, int32_t aRowBytes);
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

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool hasAlpha() const { return (flags_ & kAlphaChannel) != 0; }
    int32_t textureWidth() const { return textureWidth_; }
    int32_t textureHeight() const { return textureHeight_; }
    int32_t planeCount() const { return planeCount_; }
    const Plane& plane(int32_t i) const { return planes_[i]; }
    bool hasFrame() const { return hasFrame_; }
    bool empty() const { return empty_; }
    bool needsUpload() const { return needsUpload_; }
    bool texturesCreated() const { return texturesCreated_; }

private:
    bool allocatePlanes();
    bool createTextures(int32_t unit);
    void freePlanes();

    const GLApi& gl_;
    int32_t width_, height_;
    uint32_t flags_;
    bool powerOfTwo_;
    Plane planes_[2];
    int32_t planeCount_ = 0;
    int32_t textureWidth_ = 0, textureHeight_ = 0;
    uint32_t filter_;
    bool empty_ = true, hasFrame_ = false, texturesCreated_ = false, needsUpload_ = true;
};

} // namespace coreplayer
