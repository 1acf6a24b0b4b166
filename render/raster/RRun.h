#pragma once
// Coverage run of one pixel row: an interval of supersampled columns and,
// for each recorded sub-row, the colours visible over it from the top down.
#include <cstddef>
#include <cstdint>

namespace coreplayer {

struct RColor;

struct RRun {
    static constexpr int kColoursPerSubRow = 24;

    RRun* next;
    int32_t x1, x2;           // supersampled columns [x1, x2)
    int32_t subRowCount;      // recorded sub-rows, 0..aaFactor
    uint8_t hasVaryingColour; // some colour needs per-pixel evaluation
    uint8_t differs;          // the sub-rows are not all like the first
    uint8_t hasTransparent;   // more than one colour in some sub-row
    uint8_t needsBackground;  // composition starts from the destination pixel
    uint8_t colourCounts[16];
    RColor* colours[1];       // aaFactor x kColoursPerSubRow entries follow

    RColor** subRow(int i) { return colours + static_cast<ptrdiff_t>(i) * kColoursPerSubRow; }
    static size_t sizeFor(int aaFactor) {
        return offsetof(RRun, colours) + sizeof(RColor*) * static_cast<size_t>(kColoursPerSubRow) *
                                             static_cast<size_t>(aaFactor);
    }
};

} // namespace coreplayer
