#pragma once
// The bitmap filters of old content (tevix.filters.*): each object owns one
// native filter of the bitmap library, whose fields its properties read and
// write, so display objects and bitmaps apply exactly what script set.

#include "avm1/ScriptRuntime.h"

namespace coreplayer {
class BitmapFilter;
class SObject;
} // namespace coreplayer

namespace avm1 {

namespace ObjectKindFilter {
constexpr uint8_t DropShadow = 28, Blur = 29, Glow = 30, Bevel = 31, GradientGlow = 32, GradientBevel = 33,
                  Convolution = 34, ColorMatrix = 35, DisplacementMap = 36;
inline bool isFilter(uint8_t kind) { return kind >= DropShadow && kind <= DisplacementMap; }
} // namespace ObjectKindFilter

// The native filter of a filter object (null for anything else), ready to
// run: a displacement map filter sees its map bitmap's current pixels.
coreplayer::BitmapFilter* filterOf(ScriptRuntime& rt, ScriptAtom v);

// A node's filters as a new Array of new filter objects (copies: changing
// them changes nothing on the node); empty when it has none.
ScriptAtom filtersArrayOf(ScriptRuntime& rt, coreplayer::SObject& node);
// Replaces a node's filter list with copies of the filter objects of an
// array (other elements are passed over; anything but an object empties
// the list) and marks it changed.
void setFiltersFromValue(ScriptRuntime& rt, coreplayer::SObject& node, ScriptAtom v);

// The surface settings of old content's display objects, shared by clips,
// buttons and text fields: runs one getter or setter on the node's own
// surface (made when a setter needs it).
enum class SurfaceProperty {
    GetFilters, SetFilters, GetCacheAsBitmap, SetCacheAsBitmap, GetOpaqueBackground, SetOpaqueBackground,
    GetScrollRect, SetScrollRect
};
void runSurfaceProperty(NativeCall& c, coreplayer::SObject& node, SurfaceProperty p);

// After installTransformNatives (the package objects); needs BitmapData
// for the displacement map's bitmap.
void installFilterNatives(ScriptRuntime& rt);
constexpr int kDropShadowFilterNatives = 1101, kBlurFilterNatives = 1102, kGlowFilterNatives = 1103,
              kBevelFilterNatives = 1107, kGradientFilterNatives = 1108, kConvolutionFilterNatives = 1109,
              kColorMatrixFilterNatives = 1110, kDisplacementMapFilterNatives = 1111, kFilterCopyNatives = 1112;

} // namespace avm1
