/*
 * Turns a colour transform into per-channel lookup tables and runs wide pixels through them.
 * needed() tells whether there is work to do, build() picks a mode and fills the tables, and
 * apply() follows that mode, so build() has to come first.
 */
#include "render/raster/ColourTable.h"

#include <algorithm>
#include <cmath>

#include "render/raster/RasterTables.h"

namespace coreplayer {

namespace {

// Multiplier is 8.8, offset is in channel units: 128 and 10 map 255 to floor(137.5) = 137.
void buildChannelTable(int32_t multiplier, int32_t offset, uint8_t* out) {
    for (int i = 0; i < 256; ++i) {
        int32_t v = static_cast<int32_t>(std::floor((offset * 256.0 + i * multiplier) / 256.0));
        out[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
}

} // namespace

bool isAlphaOnly(const ColorTransform& ct) {
    return ct.rMul == 256 && ct.gMul == 256 && ct.bMul == 256 && ct.rAdd == 0 && ct.gAdd == 0 && ct.bAdd == 0;
}

// Trusts ct.flags, so updateFlags() must have followed any edit of the values.
bool ColourTable::needed(const ColorTransform& ct, int swfVersion) {
    if (ct.flags == 0) return false;
    return !(swfVersion >= 7 && isAlphaOnly(ct) && ct.aMul == 256 && ct.aAdd == 0);
}

void ColourTable::build(const ColorTransform& ct, int swfVersion, bool transparent) {
    mode = ct.aMul < 256 || ct.aAdd < 0 || transparent ? kPremultiplied : kPlain;
    terms[0] = ct.bMul, terms[1] = ct.gMul, terms[2] = ct.rMul, terms[3] = ct.aMul;
    terms[4] = ct.bAdd, terms[5] = ct.gAdd, terms[6] = ct.rAdd, terms[7] = ct.aAdd;
    // The tables stay unfilled here; apply() then reads only terms[3], which is why terms are
    // stored first.
    if (swfVersion >= 7 && isAlphaOnly(ct) && ct.aAdd == 0) {
        mode = kAlphaScale;
        return;
    }
    buildChannelTable(ct.rMul, ct.rAdd, red);
    buildChannelTable(ct.gMul, ct.gAdd, green);
    buildChannelTable(ct.bMul, ct.bAdd, blue);
    buildChannelTable(ct.aMul, ct.aAdd, alpha);
    // Keeps a positive alpha offset from making fully transparent pixels visible.
    alpha[0] = 0;
}

void ColourTable::apply(WideColor* p, int32_t count) const {
    if (mode == kAlphaScale) {
        // Premultiplied colour scales together with alpha; 256 leaves 0..255 unchanged, 128 takes
        // 255 to 127.
        uint32_t m = static_cast<uint32_t>(std::clamp<int32_t>(terms[3], 0, 256));
        for (int32_t i = 0; i < count; ++i) {
            p[i].blue = static_cast<uint16_t>((p[i].blue * m >> 8) & 0xff);
            p[i].green = static_cast<uint16_t>((p[i].green * m >> 8) & 0xff);
            p[i].red = static_cast<uint16_t>((p[i].red * m >> 8) & 0xff);
            p[i].alpha = static_cast<uint16_t>((p[i].alpha * m >> 8) & 0xff);
        }
        return;
    }
    if (mode == kPlain) {
        for (int32_t i = 0; i < count; ++i)
            p[i] = WideColor{blue[p[i].blue & 255], green[p[i].green & 255], red[p[i].red & 255], alpha[p[i].alpha & 255]};
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // An alpha of 0 ends here because build() zeroed alpha[0], so the reciprocal is not looked
        // up for it.
        uint32_t a = p[i].alpha & 255, na = alpha[a];
        if (na == 0) {
            p[i] = WideColor{0, 0, 0, 0};
            continue;
        }
        // Unpremultiply, look up, premultiply again.
        auto un = [&](uint32_t c) { return a == 255 ? c : std::min<uint32_t>(255, c * reciprocal255Table[a] >> 8); };
        // The + 1 makes full alpha exact: 255 * 256 >> 8 = 255.
        auto pre = [&](uint32_t t) { return static_cast<uint16_t>(t * (na + 1) >> 8); };
        p[i] = WideColor{pre(blue[un(p[i].blue & 255)]), pre(green[un(p[i].green & 255)]), pre(red[un(p[i].red & 255)]),
                         static_cast<uint16_t>(na)};
    }
}

} // namespace coreplayer
