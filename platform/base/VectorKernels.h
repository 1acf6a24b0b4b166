// Block forms of four hot loops of the rasteriser and the filters: the
// concatenation of two matrices, the opaque row copy, the source-over row
// blend and one pass of the box blur. Each works on several lanes per step
// (both columns of a matrix row, 16 or 8 pixels, the four channels of two
// blur outputs) in portable code the compiler maps onto the processor's
// vector unit (the blend's blocks of eight in SSE2 where the processor has
// it), and each gives exactly what the plain per-element form of the same
// arithmetic gives. The rasteriser composes its 32-bit rows with the copy
// and the blend (render/raster/SpanProcs).
#pragma once

#include <cstddef>
#include <cstdint>

// The layout of the rasteriser's matrix: a, b, c, d in 16.16 fixed point
// or the bits of floats (mode 1), the translation in twips.
struct KernelMatrix {
    int32_t a, b, c, d;
    int32_t tx, ty;
    uint32_t mode; // 1 float, anything else fixed
};

// A row of 32-bit premultiplied ARGB pixels (alpha in the top byte).
struct RowJob {
    uint32_t* destination;
    const uint32_t* source;
    size_t count;
};

// One pass of the box blur down a column: n source pixels in, n - 2d
// outputs, each written `destinationStride` bytes after the one before.
// The four running sums (blue, green, red, alpha) carry from one call to
// the next.
struct BlurPassJob {
    const uint32_t* source;
    uint32_t* destination;
    int16_t w0, w1;
    size_t destinationStride;
    size_t count;
    size_t halfWindow;
    uint32_t scale;
    int16_t shift;
    int16_t sums[4];
};

// m1 applied first, then m2. When either is in float mode a fixed input is
// turned into float mode in place. Answers the result's mode (1 float, 0
// fixed). `out` may be either input.
uint32_t concatMatrixVector(KernelMatrix& m1, KernelMatrix& m2, KernelMatrix& out);
// destination[i] = source[i] with alpha 255.
void copyRowOpaqueVector(const RowJob& job);
// Source over destination: runs of opaque sources are copied, runs of
// clear ones leave the destination, anything else blends eight pixels at a
// time (whatever their alphas) and single pixels at the end.
void blendRowVector(const RowJob& job);
void boxBlurPassVector(BlurPassJob& job);
