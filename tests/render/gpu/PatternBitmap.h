#pragma once
// A still bitmap of size x size opaque pixels of colour steps (red across,
// green down) and a checker of 8-pixel squares in blue, for meshes and
// bitmap fills of the GPU tests and benchmarks.
#include <cstdint>
#include <vector>

#include "render/raster/BitmapSampler.h"
#include "render/raster/RColor.h"

namespace gputest {

class PatternBitmap final : public coreplayer::RFillBitmap {
public:
    explicit PatternBitmap(int size, uint32_t lowBlue = 0x40) : words_(size_t(size) * size_t(size))
    {
        const int step = 256 / size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                words_[size_t(y * size + x)] = 0xff000000u | uint32_t(x * step) << 16 | uint32_t(y * step) << 8 |
                                               (((x ^ y) & 8) ? 0xffu : lowBlue);
        bm_.width = bm_.height = size;
        bm_.rowBytes = size * 4;
        bm_.pixels = reinterpret_cast<const uint8_t*>(words_.data());
    }
    bool hasAlpha() const override { return false; }
    bool canSupplyPixels() const override { return true; }
    const coreplayer::SamplerBitmap* lockPixels() override { return &bm_; }
    coreplayer::RPixelsIdentity pixelsIdentity() const override { return {key_.value(), 1}; }

private:
    std::vector<uint32_t> words_;
    coreplayer::SamplerBitmap bm_;
    coreplayer::RPixelsKey key_;
};

} // namespace gputest
