#pragma once
// The planes of one video frame, staged on the CPU and kept in GL
// textures: plane 0 holds the luma (GL_LUMINANCE, or luma and alpha pairs
// as GL_LUMINANCE_ALPHA), plane 1 the chroma at half the size each way
// (GL_LUMINANCE_ALPHA, Cb then Cr); after the switch to RGB one GL_RGBA
// plane. The textures are the image size raised to a power of two where
// the device needs one, then to a multiple of 32; the staging buffers are
// 32-byte aligned, start grey and are reused for every frame. Each staged
// row gets one padding pixel (a copy of its last), and an odd image height
// one more row (a copy of its last). The video texture surface and the
// video window's plane sets keep their frames in one of these.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace coreplayer {

struct GLApi;

class GLVideoPlanes {
public:
    // Frame layouts: one RGBA plane, or luma and half-size chroma planes.
    static constexpr int32_t kLayoutRGB = 1, kLayoutYUV = 3;

    struct Plane {
        uint32_t texture = 0;
        int32_t width = 0, height = 0; // texture pixels
        uint32_t format = 0;           // GL_LUMINANCE, GL_LUMINANCE_ALPHA or GL_RGBA
        int32_t rowBytes = 0;
        std::unique_ptr<uint8_t[]> buffer;
        uint8_t* data = nullptr; // the buffer rounded up to a multiple of 32
        int32_t bytesPerPixel() const { return rowBytes / (width > 0 ? width : 1); }
    };

    GLVideoPlanes(const GLApi& gl, int32_t width, int32_t height, bool alpha, bool powerOfTwo, uint32_t filter);
    ~GLVideoPlanes();
    GLVideoPlanes(const GLVideoPlanes&) = delete;
    GLVideoPlanes& operator=(const GLVideoPlanes&) = delete;

    // The staging of the layout at the image size (nothing when it exists);
    // false, nothing kept, when a buffer cannot be had.
    bool allocate();
    void freePlanes();
    // A new image size or layout: the planes go (their textures must be
    // gone already).
    void setSize(int32_t width, int32_t height);
    void setLayout(int32_t layout);
    // Rows [first, first + count) of a YUV frame; rows past the image are
    // dropped. frame: Y, Cb, Cr and the alpha plane (null without one: an
    // alpha layout is then staged opaque). False without luma, planes or
    // the YUV layout.
    bool stageYUV(const uint8_t* const frame[4], int32_t first, int32_t count, int32_t yRowBytes, int32_t cRowBytes,
                  int32_t aRowBytes);
    // An RGB frame, 4 bytes a pixel, or 3 widened with alpha 255. False
    // without planes or the RGB layout.
    bool stageRGB(const uint8_t* pixels, int32_t rowBytes, bool source24);
    // Plane i's texture on unit GL_TEXTURE0 + unit + i, made from the
    // staging (any old name deleted first) with the filter and edge
    // clamping. False when a name or the storage cannot be had.
    bool makeTextures(int32_t unit);
    // The staging into the textures, one glTexSubImage2D a plane (with the
    // filter and clamping set again when asked), stopping at a GL error.
    void uploadTextures(int32_t unit, bool setParameters);
    // Plane i's texture bound on unit GL_TEXTURE0 + unit + i with the filter.
    void bindTextures(int32_t unit);
    // Units GL_TEXTURE0 + unit + i bound to nothing.
    void unbindTextures(int32_t unit);
    // The texture names go (deleted unless keep: their context is gone).
    void deleteTextures(bool keep);

    void setFilter(uint32_t filter) { filter_ = filter; }
    uint32_t filter() const { return filter_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool alpha() const { return alpha_; }
    int32_t layout() const { return layout_; }
    int32_t count() const { return count_; }
    int32_t textureWidth() const { return textureWidth_; }
    int32_t textureHeight() const { return textureHeight_; }
    const Plane& plane(int32_t i) const { return planes_[i]; }
    bool hasTextures() const { return planes_[0].texture || planes_[1].texture; }
    // 1 / the texture's width and height.
    void textureScale(float& u, float& v) const
    {
        u = textureWidth_ > 0 ? 1.0f / float(textureWidth_) : 0.0f;
        v = textureHeight_ > 0 ? 1.0f / float(textureHeight_) : 0.0f;
    }

private:
    void setParameters();

    const GLApi& gl_;
    int32_t width_, height_;
    bool alpha_, powerOfTwo_;
    uint32_t filter_;
    int32_t layout_ = kLayoutYUV;
    Plane planes_[2];
    int32_t count_ = 0;
    int32_t textureWidth_ = 0, textureHeight_ = 0;
};

} // namespace coreplayer
