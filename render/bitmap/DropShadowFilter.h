#pragma once
// The shadow family: drop shadow, glow, bevel, gradient glow and gradient
// bevel share one parameter record and one renderer. The renderer blurs the
// source's alpha into a one-byte mask, samples it at the source position
// shifted by the offset (both ways for the bevels), colours the sample with
// the strength and a colour or a gradient ramp, and combines it with the
// source in the outer, inner, knockout, hide-object or on-top mode.
#include "player/kit/GradientRecord.h"
#include "render/bitmap/BitmapFilter.h"

namespace coreplayer {

class DropShadowFilter : public BitmapFilter {
public:
    // Defaults of the drop shadow; the other kinds' constructors set theirs.
    DropShadowFilter() = default;

    uint32_t color = 0xff000000u;       // straight ARGB; the bevel's highlight
    uint32_t shadowColor = 0xff000000u; // the bevel's shadow colour
    double blurX = 4.0;
    double blurY = 4.0;
    int32_t quality = 1;
    int32_t strength = 256;             // 8.8 fixed
    double angle = 0.785398163;         // radians
    double distance = 4.0;
    bool inner = false;
    bool knockout = false;
    bool compositeSource = true;        // false: hide the object
    bool bevel = false;
    bool onTop = false;

    int32_t kind() const override { return kDropShadow; }
    SRECT growBounds(const SRECT& sourceBounds, const SRECT& in, int32_t factor, const FilterScale& scale) const override;
    bool apply(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, const SRECT& dstRect,
               const SRECT& sourceBounds, const FilterScale& scale, const FilterEnv& env) override;
    const char* className() const override { return "tevix.filters.DropShadowFilter"; }
    std::unique_ptr<BitmapFilter> clone() const override { return std::make_unique<DropShadowFilter>(*this); }
    bool equals(const BitmapFilter& other) const override;

    // The offset in 1/256 pixel: whole parts (floored) and fractions.
    struct Offset {
        int32_t dx, dy, fx, fy;
    };
    Offset offset(const FilterScale& scale) const;

protected:
    bool isRampKind() const { return kind() == kBevel || kind() == kGradientGlow || kind() == kGradientBevel; }
    virtual uint32_t rampColour(int32_t) const { return 0; }
    // The effect for destination rectangle dr from source cells sr; ar is
    // where each destination pixel's own source pixel lies.
    bool render(const FilterSurface& src, const SRECT& sr, const FilterSurface& dst, const SRECT& dr, const SRECT& ar,
                const SRECT& sourceBounds, const FilterScale& scale, const FilterEnv& env) const;
};

class GlowFilter final : public DropShadowFilter {
public:
    GlowFilter()
    {
        color = 0xffff0000u;
        blurX = blurY = 6.0;
        strength = 512;
        angle = 0.0;
        distance = 0.0;
    }
    int32_t kind() const override { return kGlow; }
    const char* className() const override { return "tevix.filters.GlowFilter"; }
    std::unique_ptr<BitmapFilter> clone() const override { return std::make_unique<GlowFilter>(*this); }
};

class BevelFilter final : public DropShadowFilter {
public:
    BevelFilter()
    {
        color = 0xffffffffu;
        inner = true;
        bevel = true;
    }
    int32_t kind() const override { return kBevel; }
    const char* className() const override { return "tevix.filters.BevelFilter"; }
    std::unique_ptr<BitmapFilter> clone() const override { return std::make_unique<BevelFilter>(*this); }
};

// Gradient glow (bevel false) and gradient bevel (bevel true).
class GradientFilter final : public DropShadowFilter {
public:
    explicit GradientFilter(bool bevelForm)
    {
        inner = true;
        bevel = bevelForm;
        gradient.stopCount = 0;
        for (int i = 0; i < GradientRecord::kMaxStops; ++i) {
            gradient.stopRatios[i] = 0;
            gradient.stopColours[i] = 0;
        }
        rebuildRamp();
    }
    GradientRecord gradient;
    uint32_t ramp[257] = {};

    // Rebuilds the ramp after the stops changed.
    void rebuildRamp();

    int32_t kind() const override { return bevel ? kGradientBevel : kGradientGlow; }
    const char* className() const override
    {
        return bevel ? "tevix.filters.GradientBevelFilter" : "tevix.filters.GradientGlowFilter";
    }
    std::unique_ptr<BitmapFilter> clone() const override { return std::make_unique<GradientFilter>(*this); }
    bool equals(const BitmapFilter& other) const override;

protected:
    uint32_t rampColour(int32_t k) const override { return ramp[k]; }
};

} // namespace coreplayer
