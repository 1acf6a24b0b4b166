#pragma once
// One fill of one shape as the rasteriser sees it: the colour record, the
// kind data that shape intake fills in (solid colours, gradient and bitmap
// fills, clip colours), and the span procedures and caches that buildCache
// prepares before a paint.
#include <cstdint>
#include <memory>
#include <vector>

#include "player/kit/GradientRecord.h"
#include "render/raster/BitmapSampler.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/Geometry.h"
#include "render/raster/LayerStack.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

class RRasterizer;
class GradRampHashTable;
class RBlendShader;
struct GradRampEntry;
struct RColor;
struct RShaderFill;
class GlyphRunFill;

// Draws the colour straight into the owner's current row over [x1, x2).
using RPaintSolidProc = void (*)(RColor* colour, int32_t x1, int32_t x2, int opaque);
// Composites the colour into a work span of x2 - x1 wide pixels.
using RPaintBlendProc = void (*)(RColor* colour, int32_t x1, int32_t x2, WideColor* work);
// Leaves the colour of pixel x of the owner's current row in colour->colour.
using RPixelProc = void (*)(RColor* colour, int32_t x);

// What a bitmap fill needs of its bitmap; the bitmap layer implements it.
// Where a copy of a bitmap's pixels may be kept across frames (a GPU
// texture): while key and version stay as they are, so do the pixels.
// Version 0: they may change at any time.
struct RPixelsIdentity {
    uint64_t key = 0, version = 0;
};

// A key no other pixels have had or will have; a copy of its holder gets a
// new one (its pixels go their own way).
class RPixelsKey {
public:
    RPixelsKey() : value_(next()) {}
    RPixelsKey(const RPixelsKey&) : value_(next()) {}
    RPixelsKey& operator=(const RPixelsKey&) { return *this; }
    uint64_t value() const { return value_; }

private:
    static uint64_t next();
    uint64_t value_;
};

class RFillBitmap {
public:
    virtual ~RFillBitmap() = default;
    virtual bool hasAlpha() const = 0;
    // False when the bitmap has neither pixels nor a decoder that can make them.
    virtual bool canSupplyPixels() const = 0;
    // Asked once per fill that uses the bitmap, before drawing.
    virtual void prepareForDrawing() {}
    // The pixels the samplers read (null: none can be had); they stay valid
    // and unchanged until the matching unlockPixels.
    virtual const SamplerBitmap* lockPixels() { return nullptr; }
    virtual void unlockPixels() {}
    virtual RPixelsIdentity pixelsIdentity() const { return {}; }
    // True when a fill that shows the bitmap below half its size may draw
    // it from its half-size levels (see HalfSizeLevels.h): images and the
    // BitmapData a Bitmap or a fill shows, not pictures of surfaces.
    virtual bool offersHalfSize() const { return false; }
    // A bitmap that offers half-size levels, holds no decoded pixels yet
    // and can decode its image straight at 1/2, 1/4 and 1/8: true with the
    // image's full size. Its first levels are then decoded so, and the full
    // image is not decoded for a fill that draws from a level.
    virtual bool scaledDecodeSize(int32_t& width, int32_t& height) {
        (void)width, (void)height;
        return false;
    }
    // The image decoded straight at 1/factor (2, 4 or 8) into premultiplied
    // 32-bit words, row by row; false when it cannot be (the levels are then
    // made from the full image).
    virtual bool decodeScaled(int factor, std::vector<uint32_t>& words, int32_t& width, int32_t& height) {
        (void)factor, (void)words, (void)width, (void)height;
        return false;
    }
};

// The bitmap samplers plug in here: buildCache of a kind-1 colour asks the
// installed provider (by default the rasteriser's own samplers) for its
// procedures; when it declines the fill draws nothing.
class RBitmapFillProcs {
public:
    virtual ~RBitmapFillProcs() = default;
    // Sets paintSolid, paintBlend and pixel of the colour; false: not drawable.
    virtual bool build(RColor* colour) = 0;
    virtual void release(RColor* colour) = 0;
    static void install(RBitmapFillProcs* procs);
    static RBitmapFillProcs* installed();
};

// Kind 1 data.
struct RBitmapFill {
    int16_t fillType = 0x40;      // 0x40 | bit 0 clipped | bit 1 not smoothed
    RFillBitmap* bitmap = nullptr;
    MATRIX matrix{};              // the fill's own matrix (bitmap to shape space)
    MATRIX deviceToBitmap{};      // inverse of the device matrix; mode 2 when ready
    ColorTransform colorTransform{};
    void* samplerState = nullptr; // owned by the bitmap fill procedures
    RPaintBlendProc blendProc = nullptr; // the procedures' blending paintBlend (set by build)
};

// Kind 2 data.
struct RGradientFill {
    int32_t type = 0x10;          // 0x10 linear, 0x12 radial, 0x13 focal or spread radial
    MATRIX matrix{};              // gradient square to shape space
    MATRIX deviceToGradient{};    // device pixels x 256 to the square (+-2^22); mode 2 when ready
    GradientRecord gradient{};
    uint8_t flags = 0;            // bits 0-1 interpolation, bits 2-3 spread
    int16_t focalPoint = 0;       // 8.8, -256..255
    uint8_t spreadMode() const { return (flags >> 2) & 3; }

    // Built by buildCache, released by freeCache.
    const uint32_t* ramp = nullptr;          // 257 premultiplied ARGB words
    GradRampEntry* rampEntry = nullptr;      // shared entry when the ramp came from a cache
    GradRampHashTable* rampCache = nullptr;  // where rampEntry goes back to
    std::unique_ptr<uint32_t[]> ownRamp;     // the ramp when no cache was offered
    std::unique_ptr<float[]> rampFloat;      // 257 x (red, green, blue, alpha), factors 5 and up
};

struct RColor {
    enum Kind : uint8_t {
        kSolid = 0, kBitmap = 1, kGradient = 2, kGlyphLcd = 3, kGlyphGrey = 4,
        kClip = 5, kPerspectiveBitmap = 6, kShader = 7, kClear = 8,
        // The target's own pixels where they already hold a picture (an
        // opaque bitmap copied in): painted as they are, and what lies above
        // composes over them sample by sample as over any other fill.
        kTarget = 9
    };
    enum : uint8_t { kCacheBuilt = 0x80 };
    static constexpr int32_t kNoPixel = int32_t(0x80008000u);
    // clipParent value that ends a clip chain.
    static RColor* clipEnd() { return reinterpret_cast<RColor*>(uintptr_t(1)); }

    explicit RColor(RRasterizer* owner = nullptr);
    struct InstanceTag {};
    // A per-band instance: no table of instances of its own.
    RColor(RRasterizer* owner, InstanceTag);
    virtual ~RColor();
    RColor(const RColor&) = delete;
    RColor& operator=(const RColor&) = delete;

    int32_t cachedPixelKey = kNoPixel; // (y << 16) | x of the pixel held in colour
    int64_t order = 0;            // shape number << 16 | order within the shape (wide: past 65,535 shapes)
    WideColor colour{0, 0, 0, 0}; // premultiplied solid colour; other kinds: last pixel
    RRasterizer* owner = nullptr;
    RColor* stackNext = nullptr;  // colour stack of the current x
    RColor* stackPrev = nullptr;
    RColor* stackHint = nullptr;  // colour directly above at the last insertion
    RColor* shapeNext = nullptr;  // next colour of the same shape (owning list)
    RColor* clipParent = nullptr; // clipping shape's colour; clipEnd() ends a chain
    uint8_t blendMode = 0;        // 0 opaque, 1 has transparency, 3..15 blended
    uint8_t inside = 0;
    uint8_t kind = kSolid;
    uint8_t flags = 0;
    uint8_t savedKind = 0;        // kind to go back to when a clear ends
    uint32_t solidWord = 0;       // kind 0: the prepared 32-bit target word
    RPaintSolidProc paintSolid;
    RPaintBlendProc paintBlend;
    RPixelProc pixel = nullptr;   // per-pixel evaluation; null for solid colours
    LayerStack* layerStack = nullptr; // the blend layers the colour lies in (own copy), or none
    RBlendShader* shader = nullptr;   // a shader layer's shader while it is composited

    // Changes the kind, dropping the old kind's data and making the new one's.
    void setKind(uint8_t kind);
    // Straight channels 0..255; the transform (when it has flags) applies first.
    void setSolid(const ColorTransform* transform, int red, int green, int blue, int alpha);
    RBitmapFill* bitmapFill() { return source_ ? source_->bitmap_.get() : bitmap_.get(); }
    RGradientFill* gradientFill() { return source_ ? source_->gradient_.get() : gradient_.get(); }
    RShaderFill* shaderFill() { return source_ ? source_->shaderFill_.get() : shaderFill_.get(); }
    // Kinds 3 and 4: the glyph run (an instance's own band copy of it).
    GlyphRunFill* glyphRun() { return (kind == kGlyphLcd || kind == kGlyphGrey) ? glyphRun_.get() : nullptr; }
    // Two rectangles kept for the colour's builder; empty on first use.
    SRECT* getBoundsCache();
    bool hasBoundsCache() const { return bounds_ != nullptr; }

    // Prepares the span procedures for the owner's target (once while built).
    void buildCache();
    void freeCache();
    bool isBuilt() const { return (flags & kCacheBuilt) != 0; }

    // The copy of this colour that rasteriser r scans with: the colour itself
    // on a main rasteriser, a per-band instance on a band rasteriser.
    RColor* instanceFor(RRasterizer* r);
    void clearInstances();
    bool isInstance() const { return source_ != nullptr; }
    // Hides what lies below it in the colour stack.
    bool hidesBelow() const { return blendMode == 0 && clipParent == nullptr && layerStack == nullptr; }
    // Gives the colour its copy of a caller's layer stack (null: none).
    void setLayerStack(const LayerStack* stack);

    // Deletes a list of colours linked through shapeNext.
    static void destroyList(RColor* head);

private:
    friend class RRasterizer;
    // Makes this object band rasteriser r's instance of src.
    void initInstance(RRasterizer* r, RColor* src);

    RColor* source_ = nullptr;    // instance: the colour it copies
    std::unique_ptr<RBitmapFill> bitmap_;
    std::unique_ptr<RGradientFill> gradient_;
    std::unique_ptr<RShaderFill> shaderFill_;
    std::unique_ptr<GlyphRunFill> glyphRun_;
    std::unique_ptr<SRECT[]> bounds_;
    std::unique_ptr<LayerStack> ownStack_; // storage of layerStack, kept for reuse
    // One slot per band, made with the colour (on the main thread) so that
    // bands that meet the colour at once only ever write their own slot.
    std::unique_ptr<RColor*[]> instances_;
};

} // namespace coreplayer
