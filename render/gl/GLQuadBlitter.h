#pragma once
// One textured rectangle with a small fixed program chosen by the source's
// pixel layout: RGBA, BGRA, or YUV video in one, two or three planes through
// a colour matrix. Every GL display owns one; it draws the composited
// layers and, in direct mode, the rasterised stage texture.
#include <cstddef>
#include <cstdint>

#include "player/DisplayContext.h"

namespace coreplayer {

struct GLApi;
class RenderVideoPicture;

// What a video source shows, as the video output hands it to the renderer:
// the picture it shows now (null: none yet). A picture is a frame to show
// when its first plane (the luma) holds data; a picture whose planes went
// (a refused frame) is not.
const RenderVideoPicture* videoCurrentFrame(const RenderVideoPicture* source);
// The size of the source's current frame; 0 without one.
int32_t videoFrameWidth(const RenderVideoPicture* source);
int32_t videoFrameHeight(const RenderVideoPicture* source);
// Whether a compressed frame of a stream of that codec id can start
// decoding, i.e. is a key frame: VP6 (4) when its first byte's top bit is
// clear; Sorenson (2) when its picture header (the picture itself, without
// the FLV frame byte) is whole and sound (start code, version 0 or 1, a
// size code other than 7, no zero width or height, a quantiser other than
// 0, its extra bytes ended) and gives picture type 0, intra: what the
// Sorenson decoder's key-frame test answers. Every other codec: true.
// Reads no byte past length.
bool isDecodableVideoFrame(int32_t codec, const uint8_t* data, size_t length);

// What a composited layer's texture answers the blitter.
class GLLayerTextureSource {
public:
    virtual ~GLLayerTextureSource() = default;
    virtual int32_t blitKind() const = 0;
    // Texture coordinates per source pixel (u, v).
    virtual void coordinateScale(float& u, float& v) const = 0;
    virtual void bind(int32_t unit) = 0;
    virtual void unbind(int32_t unit) = 0;
};

// A layer that makes its texture on demand (a video plane).
class GLLayerTextureProvider {
public:
    virtual ~GLLayerTextureProvider() = default;
    // Negative: failed; 0: nothing to draw; positive: textureSource() is ready.
    virtual int32_t update(const SRECT& destination, const float matrix[9], float lumaOffset, uint32_t black) = 0;
    virtual GLLayerTextureSource* textureSource() = 0;
};

// A layer composited under the stage (a video plane, a Stage3D back
// buffer): the part of its texture (left, right, top, bottom in source
// pixels) shown at a rectangle of the window.
struct GLLayer {
    float left = 0, right = 0, top = 0, bottom = 0;
    SRECT destination{0, 0, 0, 0};
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float lumaOffset = 0;
    uint32_t black = 0;
    bool redraw = false;
    GLLayerTextureProvider* provider = nullptr; // optional
    GLLayerTextureSource* source = nullptr;     // without a provider
};

class GLQuadBlitter final : public LinkedListener {
public:
    static constexpr int kKinds = 15;
    // Blit kinds with a program.
    enum Kind : int32_t { kRGBA = 0, kBGRA = 1, kRGBA2 = 2, kRGBA3 = 3, kYUV2 = 8, kYUV3 = 11, kYUV1 = 12, kExternal = 13 };

    // The colour matrix of the YUV kinds: 3 x 3 row-major and the luma
    // offset (16 subtracts 16/256 from Y).
    struct ColorMatrix {
        float m[9];
        float lumaOffset;
    };

    GLQuadBlitter(const GLApi& gl, ListenerList* resources);
    ~GLQuadBlitter() override;

    // The program of a kind, built on first use; 0 for kinds without one or
    // when it does not compile or link.
    uint32_t program(int32_t kind);
    // vertices: four of (x, y, u, v) in window pixels, top-left, top-right,
    // bottom-left, bottom-right. projection (sx, sy, tx, ty).
    void draw(const float projection[4], const float vertices[16], const ColorMatrix* matrix, bool blend,
              int32_t kind);
    // Draws a layer (its redraw flag is cleared): false when its provider
    // failed or it has no texture; true when drawn or there was nothing
    // to draw.
    bool drawLayer(GLLayer& layer, const float projection[4]);

    // Release: the GL objects go. Restore: the names are forgotten (the
    // context is new).
    void notify() override { release(); }
    bool agree() override
    {
        reset();
        return true;
    }
    void release();
    void reset();

    static const char* fragmentShader(int32_t kind, int32_t& samplers);
    static const char* vertexShader();

private:
    const GLApi& gl_;
    uint32_t program_[kKinds] = {};
    int32_t samplers_[kKinds] = {};
    int32_t pos_[kKinds], tex0_[kKinds], proj_[kKinds], mat_[kKinds];
    int32_t sampler_[kKinds][4];
    float projection_[kKinds][4];
    bool projectionSet_[kKinds];
    int32_t lastUnit_[kKinds][4];
    float matrix_[kKinds][16];
    bool matrixSet_[kKinds];
};

} // namespace coreplayer
