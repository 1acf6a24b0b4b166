#pragma once
// The blur filter: a box blur repeated `quality` times along rows and then
// along columns. The box has fractional edge weights, so blur sizes need not
// be odd whole numbers; it runs on packed premultiplied pixels, two channels
// per 32-bit accumulator, and in a one-byte form on the alpha masks of the
// shadow family.
#include "render/bitmap/BitmapFilter.h"

namespace coreplayer {

// The weights of one pass over a line of n pixels.
struct BoxKernel {
    uint32_t half = 0;          // g + 1
    uint32_t span = 0;          // 2g + 2
    uint32_t totalShift = 0;
    uint32_t reciprocal24 = 0;  // floor(2^24 / total) + 1
    uint32_t startWeight = 0;   // e * (2g + 2)
    uint32_t weightShift = 0;   // log2(e)
    uint32_t edgeWeight = 0;    // l
    uint32_t innerStep = 0;     // e - l
    uint32_t edgeShift = 0;
    uint32_t innerShift = 0;
    int32_t middleCount = 0;    // n - (2g + 2)
    uint32_t fullWeight = 0;    // e
    uint32_t total = 0;         // e (2g + 1) + 2l
    uint32_t g = 0;

    // False when a line of n pixels is not blurred at size b.
    bool make(int32_t n, double b);
};

// One pass direction over `lines` lines of n pixels, `passes` times, each
// result line written transposed (line j becomes column j of dst, pixels
// dstStride bytes apart). The lines are independent, so the work may be
// split over the pool; the result does not depend on the split.
void blurPassARGB(const uint32_t* src, intptr_t srcStride, uint32_t* dst, intptr_t dstStride, int32_t n,
                  int32_t lines, int32_t passes, double b, const FilterEnv& env);
// 32-bit lines go through the vector form four at a time where the machine
// has one (on by default); off, every line takes the scalar lanes, the
// reference of the differential check.
void setBlurVectorLines(bool on);
// Where the machine has AVX2, the vector form takes eight lines at a time
// (on by default); off, four, the reference of the wide form's check.
void setBlurWideLines(bool on);
// BlurFilter::apply blurs straight from the source into the destination (on
// by default); off, it pads a copy of the source, blurs it in place and
// copies the result out, the reference of the differential check.
void setBlurFusedApply(bool on);
// Off: apply never blurs inside the destination (tests of the padded forms
// on destinations the result covers). On by default.
void setBlurInPlaceWay(bool on);
void blurPassAlpha(const uint8_t* src, intptr_t srcStride, uint8_t* dst, intptr_t dstStride, int32_t n,
                   int32_t lines, int32_t passes, double b, const FilterEnv& env);

class BlurFilter final : public BitmapFilter {
public:
    double blurX = 4.0;
    double blurY = 4.0;
    int32_t quality = 1;

    int32_t kind() const override { return kBlur; }
    SRECT growBounds(const SRECT& sourceBounds, const SRECT& in, int32_t factor, const FilterScale& scale) const override;
    bool apply(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, const SRECT& dstRect,
               const SRECT& sourceBounds, const FilterScale& scale, const FilterEnv& env) override;
    const char* className() const override { return "tevix.filters.BlurFilter"; }
    std::unique_ptr<BitmapFilter> clone() const override { return std::make_unique<BlurFilter>(*this); }
    bool equals(const BitmapFilter& other) const override;

    // Blurs srcRect of src onto dst with its top-left at (dx, dy); src may be
    // dst. False only when a buffer cannot be had.
    bool blurRect(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, int32_t dx, int32_t dy,
                  const FilterScale& scale, const FilterEnv& env) const;
    void reach(const FilterScale& scale, int32_t& rx, int32_t& ry) const;
    // Whether apply blurs the window inside the destination itself (t: where
    // the blurred source lands there) rather than in a padded buffer.
    bool blursInPlace(const SRECT& t, const FilterSurface& dst, const SRECT& srcRect, double bx, double by,
                      const FilterScale& scale, const FilterEnv& env) const;
};

} // namespace coreplayer
