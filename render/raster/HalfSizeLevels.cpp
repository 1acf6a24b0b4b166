/*
 * Makes the half-size levels of bitmaps on demand and keeps chains of them for pixels that have an
 * identity. A fill asks halfSizeChainFor for a chain, then level() when the image has pixels or
 * scaledLevel() when it has none, and missing levels are built under the chain's own mutex.
 * Writers report changes through noteHalfSizeChange, which only records a rectangle; the next
 * halfSizeChainFor call with pixels does the work through remake(). The kept list, its key map and
 * its byte count share one global mutex, taken before a chain's mutex where both are needed.
 */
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

    // The caller holds the mutex. Chains go from the least recently used end; a fill that still
    // holds one keeps its levels alive, though they no longer count in bytes.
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
        // Each channel gets a 16-bit lane, and four values add up to at most 1020, so no sum
        // spills into its neighbour. The mask after the shift drops the bits the upper lane pushes
        // down into the lower one. Channel values 10, 11, 11 and 11 sum to 43 and give 10.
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
                // Block x starts 2 * x pixels, or 8 * x bytes, into the row; one 8-byte copy takes
                // both its pixels and asks no alignment of the row.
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

namespace {

std::unique_ptr<HalfSizeLevel> newLevel(int32_t w, int32_t h) {
    auto next = std::make_unique<HalfSizeLevel>();
    next->pixels.resize(size_t(w) * size_t(h));
    next->bitmap.format = SamplerBitmap::kArgb;
    next->bitmap.width = w;
    next->bitmap.height = h;
    next->bitmap.rowBytes = w * 4;
    // The view points into the level's own vector, so whatever replaces or copies that vector has
    // to set the pointer again.
    next->bitmap.pixels = reinterpret_cast<const uint8_t*>(next->pixels.data());
    return next;
}

// The tests above 1 turn down zero, which is even, and negative sizes.
bool halvable(int32_t w, int32_t h) { return w > 1 && h > 1 && !(w & 1) && !(h & 1); }

} // namespace

// 24 x 12 with 5 wanted goes to 12 x 6, then 6 x 3, where the odd side stops it: the result is 2.
int halfSizeDepth(int32_t width, int32_t height, int wanted) {
    int k = 0;
    while (k < wanted && halvable(width, height))
        k++, width /= 2, height /= 2;
    return k;
}

const SamplerBitmap* HalfSizeChain::level(const SamplerBitmap& top, int k) {
    if (k < 1 || !top.pixels || !reducibleFormat(top.format))
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (levels_.empty())
        topWidth_ = top.width, topHeight_ = top.height;
    for (int i = 1; i <= k; i++) {
        if (size_t(i) <= levels_.size() && levels_[size_t(i) - 1])
            continue;
        const SamplerBitmap& above = i == 1 ? top : levels_[size_t(i) - 2]->bitmap;
        if (!halvable(above.width, above.height))
            return nullptr;
        auto next = newLevel(above.width / 2, above.height / 2);
        halveBlocks(above, *next, 0, 0, next->bitmap.width, next->bitmap.height);
        if (size_t(i) > levels_.size())
            levels_.push_back(std::move(next));
        else
            levels_[size_t(i) - 1] = std::move(next); // under a level decoded straight
    }
    // Levels sit behind unique_ptr, so growth of the vector does not move a level a caller already
    // points to.
    return &levels_[size_t(k) - 1]->bitmap;
}

const SamplerBitmap* HalfSizeChain::scaledLevel(RFillBitmap& bitmap, int32_t width, int32_t height, int k) {
    if (k < 1 || halfSizeDepth(width, height, k) < k)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    bool empty = true;
    for (const auto& l : levels_)
        empty = empty && !l;
    // A chain with only empty slots, as a failed decode leaves it, may take a new size; one with
    // levels is tied to the size they came from.
    if (empty)
        topWidth_ = width, topHeight_ = height;
    else if (topWidth_ != width || topHeight_ != height)
        return nullptr;
    if (int(levels_.size()) < k)
        levels_.resize(size_t(k));
    if (levels_[size_t(k) - 1])
        return &levels_[size_t(k) - 1]->bitmap;
    // The deepest level decoded straight, and what lies under it halved.
    const int j = std::min(k, 3);
    // For 640 x 480 and k 5, level 3 is decoded at 80 x 60, then the loop below halves it to 40 x
    // 30 and 20 x 15. Slots for levels 1 and 2 are left as they were.
    if (!levels_[size_t(j) - 1]) {
        auto made = newLevel(width >> j, height >> j);
        int32_t w = 0, h = 0;
        if (!bitmap.decodeScaled(1 << j, made->pixels, w, h) || w != width >> j || h != height >> j ||
            made->pixels.size() != size_t(w) * size_t(h))
            return nullptr;
        // The decoder fills the vector and may have moved its storage, so the view is set again.
        made->bitmap.pixels = reinterpret_cast<const uint8_t*>(made->pixels.data());
        levels_[size_t(j) - 1] = std::move(made);
    }
    for (int i = j + 1; i <= k; i++) {
        if (levels_[size_t(i) - 1])
            continue;
        const SamplerBitmap& above = levels_[size_t(i) - 2]->bitmap;
        auto next = newLevel(above.width / 2, above.height / 2);
        halveBlocks(above, *next, 0, 0, next->bitmap.width, next->bitmap.height);
        levels_[size_t(i) - 1] = std::move(next);
    }
    return &levels_[size_t(k) - 1]->bitmap;
}

bool HalfSizeChain::remake(const SamplerBitmap& top, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (levels_.empty())
        return true;
    if (!top.pixels || top.width != topWidth_ || top.height != topHeight_ || !reducibleFormat(top.format))
        return false;
    for (const auto& l : levels_)
        if (!l)
            return false; // a level decoded straight: made whole from the pixels
    const SamplerBitmap* above = &top;
    for (auto& l : levels_) {
        // The blocks over the rectangle: its ends halved outward.
        x0 = std::max(x0, 0) >> 1, y0 = std::max(y0, 0) >> 1;
        // Columns [3, 6) become [1, 3) on level 1 and [0, 2) on level 2, so a block only partly
        // touched is averaged again in full.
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
        if (!l) {
            c->levels_.emplace_back();
            continue;
        }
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
        sum += l ? l->pixels.size() * 4 : 0;
    return sum;
}

namespace {

// top: the pixels now, or null when the image has none yet (of width x height).
std::shared_ptr<HalfSizeChain> chainFor(const RFillBitmap& bitmap, const SamplerBitmap* top, int32_t width,
                                        int32_t height) {
    const RPixelsIdentity id = bitmap.pixelsIdentity();
    // Without a key or version there is nothing to tell stale levels by, so the chain is not kept.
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
            // Without pixels, or when remake refuses, the version stays old and the entry is
            // replaced below.
            if (top && chain->remake(*top, it->x0, it->y0, it->x1, it->y1)) {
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
    // The levels hold 1/4 + 1/16 + ... of the top, which nears 1/3: 256 x 256 is charged 87381
    // bytes at once, however few levels get made.
    const uint64_t bytes = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) * 4 / 3;
    k.order.push_front(KeptChain{id.key, id.version, chain, bytes, id.version});
    k.byKey[id.key] = k.order.begin();
    k.bytes += bytes;
    // A chain bigger than the whole budget is trimmed right here; the local reference still hands
    // it to the caller.
    k.trim();
    return chain;
}

} // namespace

std::shared_ptr<HalfSizeChain> halfSizeChainFor(const RFillBitmap& bitmap, const SamplerBitmap& top) {
    return chainFor(bitmap, &top, top.width, top.height);
}

std::shared_ptr<HalfSizeChain> halfSizeChainFor(const RFillBitmap& bitmap, int32_t width, int32_t height) {
    return chainFor(bitmap, nullptr, width, height);
}

void noteHalfSizeChange(uint64_t key, uint64_t from, uint64_t to, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    auto found = k.byKey.find(key);
    if (found == k.byKey.end())
        return;
    KeptChain& c = *found->second;
    // If the levels were told up to 5, a change from 5 to 6 extends that, while one from 7 to 8
    // leaves a gap. Zero then fails the version test in chainFor, and the whole chain is made
    // again.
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
