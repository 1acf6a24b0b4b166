#pragma once
// The motion-vector predictor of Sorenson H.263, shared by the decoder and
// the encoder so both predict the same vector: per component the median of
// the left, above and above-right candidates of the block.
#include <algorithm>
#include <cstdint>

namespace coreplayer::h263 {

// kind 0 is a macroblock with one vector, 1..4 the blocks of one with four.
// at(dx, dy, block) answers the vector of a block of the macroblock at
// (dx, dy) from this one (dx -1..1, dy -1..0; (0, 0) is this macroblock,
// whose blocks before the one predicted are already set). Candidates left
// or right of the picture count as zero; in the first row only the left one
// is used. The caller's vector type has int32_t members x and y.
template <class At>
auto predictMotionVector(int mbx, int columns, bool firstRow, int kind, const At& at) -> decltype(at(0, 0, 0)) {
    using Vector = decltype(at(0, 0, 0));
    auto left = [&](int block) { return mbx == 0 ? Vector{} : at(-1, 0, block); };
    auto above = [&](int block) { return at(0, -1, block); };
    auto aboveRight = [&](int block) { return mbx == columns - 1 ? Vector{} : at(1, -1, block); };
    auto self = [&](int block) { return at(0, 0, block); };
    Vector c[3];
    switch (kind) {
    case 0:
    case 1:
        c[0] = left(1);
        if (firstRow) return c[0];
        c[1] = above(2);
        c[2] = aboveRight(2);
        break;
    case 2:
        c[0] = self(0);
        if (firstRow) return c[0];
        c[1] = above(3);
        c[2] = aboveRight(2);
        break;
    case 3:
        c[0] = left(3);
        c[1] = self(0);
        c[2] = self(1);
        break;
    default:
        c[0] = self(2);
        c[1] = self(0);
        c[2] = self(1);
        break;
    }
    auto median = [](int32_t a, int32_t b, int32_t d) { return a + b + d - std::min({a, b, d}) - std::max({a, b, d}); };
    Vector p;
    p.x = median(c[0].x, c[1].x, c[2].x);
    p.y = median(c[0].y, c[1].y, c[2].y);
    return p;
}

} // namespace coreplayer::h263
