#pragma once
// Conversions between pixels and the rasteriser's supersampled device units
// (pixel x aaFactor). The rasteriser's own helpers forward here with its
// aaFactor and its player's matrix form.

#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

// x and y multiplied by aaFactor.
void scaleToSupersampled(int aaFactor, SPOINT& p);
// Arithmetic shift right for factors 2, 4, 8, 16; other factors unchanged.
void scaleToPixels(int aaFactor, SPOINT& p);
// out = in for factor 1 (or below); otherwise in concatenated with a scale by
// 1/aaFactor, float when useFloat, else 16.16 fixed. in may be converted in
// place as concatenation does.
void matrixToPixels(int aaFactor, bool useFloat, MATRIX& in, MATRIX& out);
void matrixToPixelsInPlace(int aaFactor, bool useFloat, MATRIX& m);

} // namespace coreplayer
