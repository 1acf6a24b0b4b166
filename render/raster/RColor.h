#pragma once
// One fill of one shape as the rasteriser sees it. This holds the colour
// record and the kind data that shape intake fills in (solid colours,
// gradient and bitmap fills, clip colours); span procedures and caches are
// attached by the paint pipeline.
#include <cstdint>
#include <memory>

#include "player/GradientRecord.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

class RRasterizer;

// What a bitmap fill needs of its bitmap; the bitmap layer implements it.
class RFillBitmap {
public:
    virtual ~RFillBitmap() = default;
    virtual bool hasAlpha() const = 0;
    // False when the bitmap has neither pixels nor a decoder that can make them.
    virtual bool canSupplyPixels() const = 0;
    // Asked once per fill that uses the bitmap, before drawing.
    virtual void prepareForDrawing() {}
};

// Kind 1 data.
struct RBitmapFill {
    int16_t fillType = 0x40;      // 0x40 | bit 0 clipped | bit 1 not smoothed
    RFillBitmap* bitmap = nullptr;
    MATRIX matrix{};              // the fill's own matrix (bitmap to shape space)
    MATRIX deviceToBitmap{};      // inverse of the device matrix; mode 2 when ready
    ColorTransform colorTransform{};
};

// Kind 2 data.
struct RGradientFill {
    int32_t type = 0x10;          // 0x10 linear, 0x12 radial, 0x13 focal or spread radial
    MATRIX matrix{};              // gradient square to shape space
    MATRIX deviceToGradient{};    // inverse of the device matrix; mode 2 when ready
    GradientRecord gradient{};
    uint8_t flags = 0;            // bits 0-1 interpolation, bits 2-3 spread
    int16_t focalPoint = 0;       // 8.8, -256..255
    uint8_t spreadMode() const { return (flags >> 2) & 3; }
};

struct RColor {
    enum Kind : uint8_t {
        kSolid = 0, kBitmap = 1, kGradient = 2, kGlyphLcd = 3, kGlyphGrey = 4,
        kClip = 5, kPerspectiveBitmap = 6, kShader = 7, kClear = 8
    };
    enum : uint8_t { kCacheBuilt = 0x80 };

    explicit RColor(RRasterizer* owner = nullptr) : owner(owner) {}
    RColor(const RColor&) = delete;
    RColor& operator=(const RColor&) = delete;

    int32_t order = 0;            // shape number << 16 | order within the shape
    WideColor colour{0, 0, 0, 0}; // premultiplied solid colour
    RRasterizer* owner = nullptr;
    RColor* shapeNext = nullptr;  // next colour of the same shape (owning list)
    RColor* clipParent = nullptr;
    uint8_t blendMode = 0;        // 0 opaque, 1 has transparency
    uint8_t inside = 0;
    uint8_t kind = kSolid;
    uint8_t flags = 0;

    // Changes the kind, dropping the old kind's data and making the new one's.
    void setKind(uint8_t kind);
    RBitmapFill* bitmapFill() { return bitmap_.get(); }
    RGradientFill* gradientFill() { return gradient_.get(); }
    // Two rectangles kept for the colour's builder; empty on first use.
    SRECT* getBoundsCache();
    bool hasBoundsCache() const { return bounds_ != nullptr; }

    // Deletes a list of colours linked through shapeNext.
    static void destroyList(RColor* head);

private:
    std::unique_ptr<RBitmapFill> bitmap_;
    std::unique_ptr<RGradientFill> gradient_;
    std::unique_ptr<SRECT[]> bounds_;
};

} // namespace coreplayer
