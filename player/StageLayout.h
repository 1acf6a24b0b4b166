#pragma once
// The stage's view matrix: movie twips to device units of the stage surface
// (pixels times the anti-aliasing factor), from the movie rectangle, the
// window rectangle, the anti-aliasing shift and the layout flags.
#include <cstdint>

#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

class DisplayList;

// Layout flags: scale mode in bits 0-3, alignment letters, origin mode.
namespace StageLayoutFlags {
constexpr int32_t kShowAll = 0, kNoBorder = 1, kExactFit = 2, kNoScale = 3;
constexpr int32_t kScaleModeMask = 0x0f;
constexpr int32_t kAlignLeft = 0x10, kAlignRight = 0x20, kAlignTop = 0x40, kAlignBottom = 0x80;
constexpr int32_t kOriginMode = 0x100;
} // namespace StageLayoutFlags

// movie: twips; window: pixels (empty or zero-sized: the movie's own size);
// shift: log2 of the anti-aliasing factor. b and c are always 0; tx and ty
// are multiples of the factor.
MATRIX computeViewMatrix(const SRECT& movie, const SRECT& window, int shift, int32_t flags, bool useFloat);

// Computes the matrix and, when it differs from the list's, stores it,
// resets the stage surface's viewport, invalidates the whole stage and
// marks the root changed. Returns true when it changed.
bool applyViewMatrix(DisplayList& list, const SRECT& movie, const SRECT& window, int shift, int32_t flags,
                     bool useFloat);

// The stage size script sees, in pixels: content of version 9 or later
// outside "noScale" keeps the movie's frame size (twips truncated to
// pixels); otherwise the view's size over the content scale, rounded.
// Returns true when the size follows the view (a change is announced).
bool stageSizeFor(int32_t flags, int swfVersion, const SRECT& movie, int32_t viewWidth, int32_t viewHeight,
                  double contentScale, int32_t& width, int32_t& height);

// The view matrix over the anti-aliasing factor: movie twips to device pixels.
MATRIX deviceMatrix(const DisplayList& list);

// Stage (twips, the root's space) and device pixel conversion through the
// list's view matrix; false when the matrix is singular.
bool stageToPixels(const DisplayList& list, double x, double y, double& px, double& py);
bool pixelsToStage(const DisplayList& list, double px, double py, double& x, double& y);

} // namespace coreplayer
