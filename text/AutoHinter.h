#pragma once
// The automatic hinter of filled glyphs: on an outline already mapped into
// image pixels it finds the stems of each axis (pairs of nearly vertical or
// nearly horizontal edges of opposite direction), lands each stem's first
// edge halfway between two sample centres, keeps neighbouring stems on
// distinct pixels where it can, thickens thin stems towards a pixel, and
// moves every other point by interpolation along its contour.
#include <cstdint>
#include <vector>

#include "text/DistanceField.h"

namespace coreplayer {

// Hints the segments in place; k is the glyph's pixels per normalised unit
// (it bounds the stem width and sets how much thin stems grow). False when
// the outline cannot be hinted (no segments, or a line or curve before the
// first move); the segments are then left as they were.
bool autoHintOutline(std::vector<GlyphSegment>& segments, float k);

// Whether a character belongs to the Han or Hiragana scripts, whose glyphs
// pixel-fitted text hints automatically.
bool isHanOrHiragana(uint32_t code);

}  // namespace coreplayer
