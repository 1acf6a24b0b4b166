#pragma once
// Small geometry helpers of the display list: rectangle tests, a growable
// rectangle list and the exact comparison of placement transforms.
#include <cstdint>

#include "render/raster/ColorTransform.h"
#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

// a not empty and the two overlapping (inclusive).
bool rectsOverlap(const SRECT& a, const SRECT& b);
// All four values multiplied; an inverted result (or an empty input) is empty.
void rectScale(SRECT& r, int32_t factor);

// Matrices equal exactly (compared as floats when their modes differ) and
// colour transforms equal in flags and all eight values.
bool transformsEqual(const MATRIX& a, const MATRIX& b, const ColorTransform& ca, const ColorTransform& cb);

class SRECTList {
public:
    explicit SRECTList(uint32_t capacity = 0);
    ~SRECTList();
    SRECTList(const SRECTList&) = delete;
    SRECTList& operator=(const SRECTList&) = delete;

    // Returns the new count.
    uint32_t append(const SRECT& r);
    void reserve(uint32_t extra);
    // Grows only; 2^28 rectangles or more abort as too large for the heap.
    void setCapacity(uint32_t capacity);
    // Empties and reallocates exactly capacity.
    void reset(uint32_t capacity);

    SRECT* items = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
};

} // namespace coreplayer
