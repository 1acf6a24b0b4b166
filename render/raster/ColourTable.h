#pragma once
// Lookup tables that apply a colour transform to premultiplied wide pixels:
// built once per fill or blend layer so that spans pay a table look-up per
// channel instead of the multiply, offset and clamp.
#include <cstdint>

#include "render/raster/ColorTransform.h"

namespace coreplayer {

struct ColourTable {
    enum Mode : uint8_t { kPlain = 0, kPremultiplied = 1, kAlphaScale = 3 };

    uint8_t red[256], green[256], blue[256], alpha[256];
    uint8_t mode = kPlain;
    int16_t terms[8] = {}; // blue, green, red, alpha multipliers, then their offsets

    // False when the transform needs no table (identity, or on content of
    // version 7 and later an alpha-only transform with a full alpha multiplier).
    static bool needed(const ColorTransform& ct, int swfVersion);
    // transparent: the pixels can have alpha below 255 (premultiplied form).
    void build(const ColorTransform& ct, int swfVersion, bool transparent);
    void apply(WideColor* pixels, int32_t count) const;
};

// Only the alpha multiplier and offset differ from the identity.
bool isAlphaOnly(const ColorTransform& ct);

} // namespace coreplayer
