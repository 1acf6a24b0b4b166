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
    // The version the told changes reach (0: a change went untold) and the
    // rectangle they wrote since `version`.
    uint64_t toldVersion;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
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

// Writes the blocks [x0, x1) x [y0, y1) of the level under above.
void halveBlocks(const SamplerBitmap& above, HalfSizeLevel& out, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t w = out.bitmap.width;
    auto average = [](const uint32_t (&p)[4]) {
        // The four channels side by side: two in the even bytes, two in the odd.
        uint64_t even = 0, odd = 0;
        for (uint32_t v : p) {
            even += v & 0x00ff00ffu;
            odd += (v >> 8) & 0x00ff00ffu;
        }
        return uint32_t(((even >> 2) & 0x00ff00ffu) | (((odd >> 2) & 0x00ff00ffu) << 8));
    };
    for (int32_t y = y0; y < y1; y++) {
        uint32_t* dest = out.pixels.data() + size_t(y) * size_t(w);
        if (above.format == SamplerBitmap::kArgb) {
            const uint8_t* r0 = above.pixels + size_t(2 * y) * size_t(above.rowBytes);
            const uint8_t* r1 = r0 + above.rowBytes;
            for (int32_t x = x0; x < x1; x++) {
                uint32_t p[4];
                std::memcpy(&p[0], r0 + 8 * size_t(x), 8);
                std::memcpy(&p[2], r1 + 8 * size_t(x), 8);
                dest[x] = average(p);
            }
            continue;
        }
        for (int32_t x = x0; x < x1; x++) {
            const uint32_t p[4] = {bitmapPixelWord(above, 2 * x, 2 * y), bitmapPixelWord(above, 2 * x + 1, 2 * y),
                                   bitmapPixelWord(above, 2 * x, 2 * y + 1), bitmapPixelWord(above, 2 * x + 1, 2 * y + 1)};
            dest[x] = average(p);
        }
    }
}

} // namespace

bool reducibleFormat(int32_t format) {
    return format == SamplerBitmap::kPalette || format == SamplerBitmap::kRgb555 || format == SamplerBitmap::kArgb;
}

const SamplerBitmap* HalfSizeChain::level(const SamplerBitmap& top, int k) {
    if (k < 1 || !top.pixels || !reducibleFormat(top.format))
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (levels_.empty())
        topWidth_ = top.width, topHeight_ = top.height;
    while (int(levels_.size()) < k) {
        const SamplerBitmap& above = levels_.empty() ? top : levels_.back()->bitmap;
        if (above.width <= 1 || above.height <= 1 || (above.width & 1) || (above.height & 1))
            return nullptr;
        auto next = std::make_unique<HalfSizeLevel>();
        const int32_t w = above.width / 2, h = above.height / 2;
        next->pixels.resize(size_t(w) * size_t(h));
        next->bitmap.format = SamplerBitmap::kArgb;
        next->bitmap.width = w;
        next->bitmap.height = h;
        next->bitmap.rowBytes = w * 4;
        next->bitmap.pixels = reinterpret_cast<const uint8_t*>(next->pixels.data());
        halveBlocks(above, *next, 0, 0, w, h);
        levels_.push_back(std::move(next));
    }
    return &levels_[size_t(k) - 1]->bitmap;
}

bool HalfSizeChain::remake(const SamplerBitmap& top, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (levels_.empty())
        return true;
    if (!top.pixels || top.width != topWidth_ || top.height != topHeight_ || !reducibleFormat(top.format))
        return false;
    const SamplerBitmap* above = &top;
    for (auto& l : levels_) {
        // The blocks over the rectangle: its ends halved outward.
        x0 = std::max(x0, 0) >> 1, y0 = std::max(y0, 0) >> 1;
        x1 = std::min((x1 + 1) >> 1, l->bitmap.width), y1 = std::min((y1 + 1) >> 1, l->bitmap.height);
        if (x0 >= x1 || y0 >= y1)
            break;
        halveBlocks(*above, *l, x0, y0, x1, y1);
        above = &l->bitmap;
    }
    return true;
}

std::shared_ptr<HalfSizeChain> HalfSizeChain::copy() const {
    auto c = std::make_shared<HalfSizeChain>();
    std::lock_guard<std::mutex> lock(mutex_);
    c->topWidth_ = topWidth_, c->topHeight_ = topHeight_;
    for (const auto& l : levels_) {
        auto n = std::make_unique<HalfSizeLevel>(*l);
        n->bitmap.pixels = reinterpret_cast<const uint8_t*>(n->pixels.data());
        c->levels_.push_back(std::move(n));
    }
    return c;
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
        if (it->version != id.version && it->toldVersion == id.version) {
            // Only the written rectangle is made again; a chain a fill
            // still draws from is left as it is.
            std::shared_ptr<HalfSizeChain> chain = it->chain.use_count() > 1 ? it->chain->copy() : it->chain;
            if (chain->remake(top, it->x0, it->y0, it->x1, it->y1)) {
                it->chain = chain;
                it->version = id.version;
                it->x0 = it->y0 = it->x1 = it->y1 = 0;
            }
        }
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
    k.order.push_front(KeptChain{id.key, id.version, chain, bytes, id.version});
    k.byKey[id.key] = k.order.begin();
    k.bytes += bytes;
    k.trim();
    return chain;
}

void noteHalfSizeChange(uint64_t key, uint64_t from, uint64_t to, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    auto found = k.byKey.find(key);
    if (found == k.byKey.end())
        return;
    KeptChain& c = *found->second;
    if (c.toldVersion != from || to <= from) {
        c.toldVersion = 0;
        return;
    }
    c.toldVersion = to;
    if (x0 >= x1 || y0 >= y1)
        return;
    if (c.x0 >= c.x1 || c.y0 >= c.y1)
        c.x0 = x0, c.y0 = y0, c.x1 = x1, c.y1 = y1;
    else
        c.x0 = std::min(c.x0, x0), c.y0 = std::min(c.y0, y0), c.x1 = std::max(c.x1, x1), c.y1 = std::max(c.y1, y1);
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
