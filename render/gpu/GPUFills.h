#pragma once
// How the render device colours the triangles of a shape: one solid colour,
// a bitmap through a texture matrix, or a gradient of up to 16 stops; line
// styles add the stroke parameters and own their fill. Morph variants move
// between a start and an end state by the morph ratio.
#include <cstdint>
#include <memory>

#include "render/raster/Matrix.h"

namespace coreplayer {

class GPUTextureSource;

class GPUFill {
public:
    enum Kind : int32_t { kColor = 0, kBitmap = 1, kGradient = 2 };
    explicit GPUFill(int32_t kind) : kind(kind) {}
    virtual ~GPUFill() = default;
    // Static fills do nothing; morph fills take the state at ratio (0..1).
    virtual void setRatio(float /*ratio*/) {}

    bool translucent = false;
    int32_t kind;
};

class GPUColorFill : public GPUFill {
public:
    GPUColorFill() : GPUFill(kColor) {}
    void setColor(uint32_t argb)
    {
        colour = argb;
        translucent = (argb >> 24) < 0xff;
    }
    void setARGB(uint32_t argb) { setColor(argb); }

    uint32_t colour = 0xff000000u;
};

class GPUBitmapFill : public GPUFill {
public:
    GPUBitmapFill() : GPUFill(kBitmap) {}
    // a-d in 16.16, tx and ty in the shape's units.
    void setMatrix(const MATRIX& m);
    void setMatrixFloats(const float m[6]);
    void setTextureMatrix(const float m[16]);
    void setProjection(const float m[16]);
    // matrix4 is the texture matrix itself (either flag says so).
    bool texturesByMatrix() const { return textureMatrixGiven || textureMatrixGiven2; }

    GPUTextureSource* texture = nullptr; // not owned
    int32_t repeat = 0;
    uint8_t smooth = 0;
    uint8_t textureMatrixGiven = 0;
    uint8_t projected = 0;
    uint8_t textureMatrixGiven2 = 0;
    float matrix[6] = {1, 0, 0, 1, 0, 0};
    float matrix4[16] = {};
};

class GPUGradientFill : public GPUFill {
public:
    enum Type : int32_t { kLinear = 0, kRadial = 1, kFocal = 2 };
    static constexpr int kMaxStops = 16;
    static constexpr float kMaxFocal = 0.9765625f;

    explicit GPUGradientFill(int32_t type) : GPUFill(kGradient), type(type) {}
    void setStops(int n, const uint32_t* argb, const uint8_t* ratios);
    void setSpread(int32_t value)
    {
        spread = value;
        rehash();
    }
    void setInterpolation(int32_t value)
    {
        interpolation = value;
        rehash();
    }
    void setFocal(float ratio);
    // A SWF focal point (8.8 fixed, signed).
    void setFocalPoint(int32_t fixed88) { setFocal(float(double(fixed88) * 256.0 / 65535.0)); }
    // The gradient square (-16384..16384 twips) to shape space; a-d 16.16.
    void setMatrix(const MATRIX& m);
    // The digest of the stops, colours and kind (ratios and spread do not
    // count), by which ramp textures are found again.
    void rehash();

    int32_t type;
    int32_t spread = 0;        // 0 pad, 1 repeat, 2 reflect
    int32_t interpolation = 0; // 0 RGB, 1 linear RGB
    float focal = 0;
    int32_t count = 0;
    uint8_t ratios[kMaxStops] = {};
    uint32_t colours[kMaxStops] = {};
    uint32_t hash = 0;
    float matrix[6] = {};
};

class GPULineStyle {
public:
    enum Cap : int32_t { kRoundCap = 0, kNoCap = 1, kSquareCap = 2 };
    enum Join : int32_t { kRoundJoin = 0, kBevelJoin = 1, kMiterJoin = 2 };
    GPULineStyle() = default;
    GPULineStyle(GPULineStyle&&) = default;
    GPULineStyle& operator=(GPULineStyle&&) = default;
    virtual ~GPULineStyle() = default;
    virtual void setRatio(float /*ratio*/) {}
    void setFill(std::unique_ptr<GPUFill> f) { fill = std::move(f); }
    void setWidth(uint32_t twips) { width = float(twips); }
    // 8.8 factor; below 1.0 counts as 1.0.
    void setMiterLimit(uint32_t factor) { miterLimit = factor < 256 ? 1.0f : float(factor) / 256.0f; }

    std::unique_ptr<GPUFill> fill;
    float width = 0;
    float miterLimit = 4.0f;
    int32_t startCap = 0, endCap = 0, join = 0;
    int32_t scaleFlags = 0; // bit 2 no horizontal scaling, bit 1 no vertical
};

// The morph arithmetic: t is the ratio times 65536.
int32_t morphRatioFixed(float ratio, bool rounded);
uint32_t morphColour(uint32_t start, uint32_t end, int32_t t);

class GPUMorphColorFill final : public GPUColorFill {
public:
    void setRatio(float ratio) override { setColor(morphColour(start, end, morphRatioFixed(ratio, true))); }
    uint32_t start = 0xff000000u, end = 0xff000000u;
};

class GPUMorphBitmapFill final : public GPUBitmapFill {
public:
    void setRatio(float ratio) override;
    MATRIX start{}, end{};
};

class GPUMorphGradientFill final : public GPUGradientFill {
public:
    explicit GPUMorphGradientFill(int32_t type) : GPUGradientFill(type) {}
    void setMorphStops(int n, const uint32_t* startColours, const uint8_t* startRatios, const uint32_t* endColours,
                       const uint8_t* endRatios);
    void setRatio(float ratio) override;

    float lastRatio = -1.0f;
    int32_t morphCount = 0;
    uint32_t startColours[kMaxStops] = {}, endColours[kMaxStops] = {};
    uint8_t startRatios[kMaxStops] = {}, endRatios[kMaxStops] = {};
    MATRIX start{}, end{};
    int16_t startFocal = 0, endFocal = 0; // 8.8 focal points of a focal gradient
};

class GPUMorphLineStyle final : public GPULineStyle {
public:
    void setRatio(float ratio) override;
    uint16_t startWidth = 1, endWidth = 1;
};

} // namespace coreplayer
