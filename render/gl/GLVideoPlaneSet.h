#pragma once
// One frame's planes in GL textures, the buffers of a video window's ring:
// GLVideoPlanes (luma and half-size chroma, or one RGBA plane; grey at
// first, 32-byte aligned, a padding pixel and row) on
// texture units 0 and 1, made from the staging at the first prepare and
// replaced by one upload a plane at every later one while frames arrive.
// Its luma never carries alpha.
#include <cstdint>

#include "render/gl/GLVideoPlanes.h"

namespace coreplayer {

struct GLApi;

class GLVideoPlaneSet {
public:
    using Plane = GLVideoPlanes::Plane;

    GLVideoPlaneSet(const GLApi& gl, int32_t width, int32_t height, bool powerOfTwo);
    ~GLVideoPlaneSet();
    GLVideoPlaneSet(const GLVideoPlaneSet&) = delete;
    GLVideoPlaneSet& operator=(const GLVideoPlaneSet&) = delete;

    // The staging for the image size; false when it cannot be had.
    bool allocatePlanes();
    // A new image size: the planes made again (grey), the textures with
    // them at the next prepare. Nothing when the size is the same.
    bool resize(int32_t width, int32_t height);
    bool uploadYUVFrame(const uint8_t* const planes[4], int32_t first, int32_t count, int32_t yRowBytes,
                        int32_t cRowBytes, int32_t aRowBytes);
    bool uploadRGBFrame(const uint8_t* pixels, int32_t rowBytes, bool source24);
    // One RGBA plane from now on, its texture made at the next prepare.
    bool setRGBLayout();
    // Makes the textures when there are none, else uploads every plane.
    // False without planes or when a texture cannot be made.
    bool prepareTextures();
    // Texture units 0 and 1 bound to nothing.
    void unbindPlanes();
    // The textures go (only forgotten with keep: their context is gone).
    void releaseTextures(bool keep);

    int32_t layout() const { return planes_.layout(); }
    int32_t planeLayoutKind() const { return layout() == GLVideoPlanes::kLayoutRGB ? 1 : 8; }
    void textureScale(float& u, float& v) const { planes_.textureScale(u, v); }
    int32_t imageWidth() const { return planes_.width(); }
    int32_t imageHeight() const { return planes_.height(); }
    int32_t textureWidth() const { return planes_.textureWidth(); }
    int32_t textureHeight() const { return planes_.textureHeight(); }
    int32_t planeCount() const { return planes_.count(); }
    const Plane& plane(int32_t i) const { return planes_.plane(i); }
    bool texturesCreated() const { return texturesCreated_; }
    bool empty() const { return empty_; }

private:
    GLVideoPlanes planes_;
    bool empty_ = true;
    bool texturesCreated_ = false;
    bool needsUpload_ = true;
};

} // namespace coreplayer
