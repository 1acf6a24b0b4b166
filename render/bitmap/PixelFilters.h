#pragma once
// The per-pixel filter kinds: colour matrix, convolution and displacement
// map. Each works on straight colour where its arithmetic needs it and
// writes premultiplied (or opaque) pixels.
#include <vector>

#include "render/bitmap/BitmapFilter.h"

namespace coreplayer {

// A 4 x 5 matrix over straight red, green, blue, alpha: four multipliers and
// an offset (0..255 scale) per output channel.
class ColorMatrixFilter final : public BitmapFilter {
public:
    ColorMatrixFilter();

    float matrix[20];
    bool useFixed = false;
    bool alphaOnly = false;
    int32_t fixed[20] = {};

    // Chooses the arithmetic: alpha scaling only, 11-bit fixed point, or
    // double precision when a row's sums could leave the fixed range.
    void prepare();

    int32_t kind() const override { return kColorMatrix; }
    SRECT growBounds(const SRECT&, const SRECT& in, int32_t, const FilterScale&) const override { return in; }
    bool apply(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, const SRECT& dstRect,
               const SRECT& sourceBounds, const FilterScale& scale, const FilterEnv& env) override;
    const char* className() const override { return "tevix.filters.ColorMatrixFilter"; }
    std::unique_ptr<BitmapFilter> clone() const override { return std::make_unique<ColorMatrixFilter>(*this); }
    bool equals(const BitmapFilter& other) const override;

    uint32_t mapPixel(uint32_t p, bool srcPremultiplied, bool dstPremultiplied) const;
};

class ConvolutionFilter final : public BitmapFilter {
public:
    // Script matrices are at most 15 x 15; movie records up to 255 x 255.
    static constexpr int32_t kMaxScriptSize = 15;

    int32_t matrixX = 0;
    int32_t matrixY = 0;
    std::vector<float> matrix; // capacity entries; row after row of matrixX
    float divisor = 1.0f;
    float bias = 0.0f;
    bool preserveAlpha = true;
    bool clamp = true;
    uint32_t color = 0; // straight ARGB of outside pixels without clamp

    // Sets the size; the weights grow (kept by index, new ones 0) when the
    // product exceeds what is stored, and stay as they are otherwise.
    void setMatrixSize(int32_t x, int32_t y);
    int32_t matrixCapacity() const { return static_cast<int32_t>(matrix.size()); }

    int32_t kind() const override { return kConvolution; }
    SRECT growBounds(const SRECT& sourceBounds, const SRECT& in, int32_t factor, const FilterScale& scale) const override;
    bool apply(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, const SRECT& dstRect,
               const SRECT& sourceBounds, const FilterScale& scale, const FilterEnv& env) override;
    const char* className() const override { return "tevix.filters.ConvolutionFilter"; }
    std::unique_ptr<BitmapFilter> clone() const override { return std::make_unique<ConvolutionFilter>(*this); }
    bool equals(const BitmapFilter& other) const override;
};

// The map of a displacement filter: a shared, immutable pixel record, so a
// filter and its clones can hold it while the script bitmap changes.
struct DisplacementMapPixels {
    FilterBuffer pixels;      // premultiplied ARGB
    bool transparent = true;  // the map bitmap had an alpha channel
};

class DisplacementMapFilter final : public BitmapFilter {
public:
    enum Mode : int32_t { kWrap = 0, kClamp = 1, kIgnore = 2, kColor = 3 };

    std::shared_ptr<const DisplacementMapPixels> map;
    int32_t mapPointX = 0;
    int32_t mapPointY = 0;
    int32_t componentX = 0; // 1 red, 2 green, 4 blue, 8 alpha, else none
    int32_t componentY = 0;
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    int32_t mode = kWrap;
    uint32_t color = 0; // straight ARGB

    static int32_t modeFromName(const char* name); // "clamp", "color", "ignore"; else wrap
    static const char* modeName(int32_t mode);
    static int32_t channelShift(int32_t component); // -1: no channel
    // The map at the device scale is the map drawn unsmoothed at the scale
    // (copySize + 1) / mapSize into copySize pixels: the map pixel under the
    // centre of copy pixel i along one axis (i itself when the sizes agree).
    static int32_t scaledMapIndex(int32_t i, int32_t mapSize, int32_t copySize)
    {
        if (copySize == mapSize)
            return i;
        return static_cast<int32_t>((2 * int64_t(i) + 1) * mapSize / (2 * (int64_t(copySize) + 1)));
    }

    // Forgets the map's deviations after the map or components changed.
    void mapChanged() { deviationKnown_ = false; }

    int32_t kind() const override { return kDisplacementMap; }
    SRECT growBounds(const SRECT& sourceBounds, const SRECT& in, int32_t factor, const FilterScale& scale) const override;
    bool apply(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, const SRECT& dstRect,
               const SRECT& sourceBounds, const FilterScale& scale, const FilterEnv& env) override;
    const char* className() const override { return "tevix.filters.DisplacementMapFilter"; }
    std::unique_ptr<BitmapFilter> clone() const override;
    bool equals(const BitmapFilter& other) const override;

private:
    void computeDeviations() const;
    mutable int32_t maxDeviationX_ = 0;
    mutable int32_t maxDeviationY_ = 0;
    mutable bool deviationKnown_ = false;
};

} // namespace coreplayer
