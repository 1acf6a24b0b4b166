#pragma once
// The half-size levels of a bitmap that fills draw from when it is shown
// below half its size: level 1 averages each 2 x 2 block of the bitmap's
// pixels channel by channel (the sums divided by 4, truncating) into a
// 32-bit premultiplied word, level 2 does the same to level 1, and so on.
// A level exists only under one whose width and height are both even and
// above 1. Levels of pixels with a stable identity are kept (most recently
// used first, within a byte budget) while the identity's version stays,
// or brought up to a new version over the rectangle its writes touched;
// others are made for the one fill that asks.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "render/raster/BitmapSampler.h"
#include "render/raster/RColor.h"

namespace coreplayer {

struct HalfSizeLevel {
    SamplerBitmap bitmap; // format 5
    std::vector<uint32_t> pixels;
};

// Levels 1.. of one bitmap, made as far as asked so far (by any thread).
class HalfSizeChain {
public:
    // Level k (1 and up) of top, the bitmap's pixels as they are now, or
    // null when the level above cannot be halved.
    const SamplerBitmap* level(const SamplerBitmap& top, int k);
    // Level k of bitmap, whose full image (width x height) has no decoded
    // pixels yet: a level down to 1/8 is decoded straight at its size,
    // deeper ones are halved from the 1/8 level. Levels made so stay in the
    // chain (level() gives them too once the image has pixels). Null when
    // the level cannot exist or the bitmap cannot decode scaled.
    const SamplerBitmap* scaledLevel(RFillBitmap& bitmap, int32_t width, int32_t height, int k);
    uint64_t byteSize() const;
    // Makes again the blocks of every level made so far that lie over
    // [x0, x1) x [y0, y1) of top, whose pixels changed only there; false
    // (nothing done) when top is not the size the levels were made from.
    bool remake(const SamplerBitmap& top, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // A chain of its own holding the same levels.
    std::shared_ptr<HalfSizeChain> copy() const;

private:
    mutable std::mutex mutex_;
    int32_t topWidth_ = 0, topHeight_ = 0; // what level 1 was made from
    // Level k at k - 1; a level decoded straight may sit under missing ones.
    std::vector<std::unique_ptr<HalfSizeLevel>> levels_;
};

// Formats that have half-size levels (palette, RGB555, ARGB).
bool reducibleFormat(int32_t format);

// The chain of bitmap, whose pixels are top: the kept one for its identity
// (made again when the version moved on), or a chain of its own. Holding
// the result keeps its levels alive. A kept chain counts as much as all its
// levels can hold (a third of the top's 32-bit size).
std::shared_ptr<HalfSizeChain> halfSizeChainFor(const RFillBitmap& bitmap, const SamplerBitmap& top);
// The same for a bitmap of that size whose image has no pixels yet.
std::shared_ptr<HalfSizeChain> halfSizeChainFor(const RFillBitmap& bitmap, int32_t width, int32_t height);

// How many times a bitmap of that size can be halved, up to wanted: each
// level lies under one whose sides are both even and above 1.
int halfSizeDepth(int32_t width, int32_t height, int wanted);

// The pixels of key went from version `from` to `to` writing only within
// [x0, x1) x [y0, y1) (an empty rectangle: nothing written): the levels kept
// at `from` are brought up to `to` over that rectangle when next asked for.
// Changes told out of order leave the next ask to make the levels whole.
void noteHalfSizeChange(uint64_t key, uint64_t from, uint64_t to, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The bytes the kept chains may hold; setting it trims them.
void setHalfSizeBudget(uint64_t bytes);
uint64_t halfSizeBytesKept();

} // namespace coreplayer
