#pragma once
// The colour ramps gradient programs sample: 256 x 1 RGBA textures, one per
// gradient (stops, type, interpolation) and colour transform, with the
// transform applied and the colours premultiplied. The device keeps them in
// a table of 512 slots (entries of one home follow each other from the home
// slot, most recently used first); a ramp is built again when its entry is
// recycled for another key or its texture was lost.
#include <cstdint>
#include <memory>

#include "render/gpu/GPUFills.h"
#include "render/raster/ColorTransform.h"

namespace coreplayer {

struct GradientRampTexture {
    static constexpr int kEntries = 256;

    GPUGradientFill gradient{GPUGradientFill::kLinear};
    // The colour transform: a flags word (0: none), then the multiplier and
    // offset of alpha, red, green and blue, packed in pairs.
    uint32_t transform[5] = {};
    uint32_t home = 0;
    uint32_t texture = 0; // GL name, 0 until made
    bool dirty = true;

    // Spread and focal are not compared: the ramp does not depend on them.
    bool matches(const GPUGradientFill& g, const uint32_t* ct) const;
};

// The five words of a colour transform (all 0 for none or the identity).
void gradientTransformWords(const ColorTransform* ct, uint32_t out[5]);

// The ramp's 256 entries as premultiplied RGBA bytes (translucent colours in
// 256ths), interpolated in fixed point with one division a segment, in
// linear light for interpolation 1. The colours are the software ramp's.
void buildGradientRampTexels(const GPUGradientFill& g, const uint32_t ct[5], uint8_t out[1024]);

class GradientRampCache {
public:
    static constexpr uint32_t kSlots = 512;

    GradientRampCache() = default;
    GradientRampCache(const GradientRampCache&) = delete;
    GradientRampCache& operator=(const GradientRampCache&) = delete;

    // The entry for the pair, made or recycled (dirty) when absent. A
    // recycled entry keeps its texture, which the caller fills again.
    GradientRampTexture* find(const GPUGradientFill& g, const ColorTransform* ct);
    // Every entry goes; the callback gets each texture name first.
    template <typename F> void clear(F&& forget)
    {
        for (auto& s : slots_)
            if (s && s->texture)
                forget(s->texture);
        for (auto& s : slots_)
            s.reset();
    }
    uint32_t entries() const;
    // The slot an entry sits in (tests): -1 when absent.
    int32_t slotOf(const GradientRampTexture* e) const;

    static uint32_t hashOf(const GPUGradientFill& g, const uint32_t ct[5]);

private:
    // Moves the entry at slot `from` to `home`, the entries between one slot on.
    void moveToHome(uint32_t from, uint32_t home);
    std::unique_ptr<GradientRampTexture> slots_[kSlots];
};

} // namespace coreplayer
