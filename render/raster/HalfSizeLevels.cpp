#include "render/raster/HalfSizeLevels.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>


namespace coreplayer {

namespace {

// Kept chains by pixel key, most recently used first.
struct KeptChain {
    uint64_t key, version;
    std::shared_ptr<HalfSizeChain> chain;
    uint64_t bytes; // what all its levels can hold
};

struct Kept {
    std::mutex mutex;
    std::list<KeptChain> order;
    std::unordered_map<uint64_t, std::list<KeptChain>::iterator> byKey;
    uint64_t bytes = 0;
    uint64_t budget = uint64_t(64) << 20;

    void trim() {
        while (bytes > budget && !order.empty()) {
            bytes -= order.back().bytes;
            byKey.erase(order.back().key);
            order.pop_back();
        }
    }
};

Kept& kept() {
    static Kept* k = new Kept();
    return *k;
}

} // namespace

bool reducibleFormat(int32_t format) {
    return format == SamplerBitmap::kPalette || format == SamplerBitmap::kRgb555 || format == SamplerBitmap::kArgb;
}

const SamplerBitmap* HalfSizeChain::level(const SamplerBitmap& top, int k) {
    if (k < 1 || !top.pixels || !reducibleFormat(top.format))
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    while (int(levels_.size()) < k) {
        const SamplerBitmap& above = levels_.empty() ? top : levels_.back()->bitmap;
        if (above.width <= 1 || above.height <= 1 || (above.width & 1) || (above.height & 1))
            return nullptr;
        auto next = std::make_unique<HalfSizeLevel>();
        const int32_t w = above.width / 2, h = above.height / 2;
        next->pixels.resize(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                const uint32_t p[4] = {bitmapPixelWord(above, 2 * x, 2 * y), bitmapPixelWord(above, 2 * x + 1, 2 * y),
                                       bitmapPixelWord(above, 2 * x, 2 * y + 1), bitmapPixelWord(above, 2 * x + 1, 2 * y + 1)};
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    uint32_t sum = 0;
                    for (uint32_t v : p)
                        sum += (v >> shift) & 0xff;
                    out |= (sum >> 2) << shift;
                }
                next->pixels[size_t(y) * size_t(w) + size_t(x)] = out;
            }
        next->bitmap.format = SamplerBitmap::kArgb;
        next->bitmap.width = w;
        next->bitmap.height = h;
        next->bitmap.rowBytes = w * 4;
        next->bitmap.pixels = reinterpret_cast<const uint8_t*>(next->pixels.data());
        levels_.push_back(std::move(next));
    }
    return &levels_[size_t(k) - 1]->bitmap;
}

uint64_t HalfSizeChain::byteSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t sum = 0;
    for (const auto& l : levels_)
        sum += l->pixels.size() * 4;
    return sum;
}

std::shared_ptr<HalfSizeChain> halfSizeChainFor(const RFillBitmap& bitmap, const SamplerBitmap& top) {
    const RPixelsIdentity id = bitmap.pixelsIdentity();
    if (id.key == 0 || id.version == 0)
        return std::make_shared<HalfSizeChain>();
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    auto found = k.byKey.find(id.key);
    if (found != k.byKey.end()) {
        auto it = found->second;
        if (it->version == id.version) {
            k.order.splice(k.order.begin(), k.order, it);
            return it->chain;
        }
        k.bytes -= it->bytes;
        k.order.erase(it);
        k.byKey.erase(found);
    }
    auto chain = std::make_shared<HalfSizeChain>();
    const uint64_t bytes = uint64_t(std::max(top.width, 0)) * uint64_t(std::max(top.height, 0)) * 4 / 3;
    k.order.push_front(KeptChain{id.key, id.version, chain, bytes});
    k.byKey[id.key] = k.order.begin();
    k.bytes += bytes;
    k.trim();
    return chain;
}

void setHalfSizeBudget(uint64_t bytes) {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.budget = bytes;
    k.trim();
}

uint64_t halfSizeBytesKept() {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    return k.bytes;
}

} // namespace coreplayer
