#pragma once
// Bitmap characters of the lossless SWF bitmap tags (DefineBitsLossless 20,
// DefineBitsLossless2 36), decoded into pixels that bitmap fills sample:
// colour-mapped (1-, 2-, 4- and 8-bit indices, kept as 8-bit), RGB555 and
// 32-bit premultiplied ARGB.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/raster/RColor.h"

namespace coreplayer {

class LosslessBitmap : public RFillBitmap {
public:
    static constexpr size_t kMaxPixelBytes = size_t(256) << 20;

    // body: the tag body after the character id. Null with a message when the
    // format is unknown, the data is corrupt or the image is too large.
    static std::unique_ptr<LosslessBitmap> decode(int tagCode, const uint8_t* body, size_t length, std::string& error);

    bool hasAlpha() const override { return alpha_; }
    bool canSupplyPixels() const override { return bitmap_.pixels != nullptr; }
    const SamplerBitmap* lockPixels() override { return bitmap_.pixels ? &bitmap_ : nullptr; }
    // Decoded once: the pixels never change.
    RPixelsIdentity pixelsIdentity() const override { return {key_.value(), 1}; }
    bool offersHalfSize() const override { return true; }
    const SamplerBitmap& pixels() const { return bitmap_; }

private:
    RPixelsKey key_;
    SamplerBitmap bitmap_;
    std::vector<uint8_t> rows_;
    std::vector<uint32_t> palette_;
    bool alpha_ = false;
};

} // namespace coreplayer
