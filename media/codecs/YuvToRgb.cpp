#include "media/codecs/YuvToRgb.h"

#include <algorithm>
#include <cmath>

namespace coreplayer {

namespace {

constexpr uint32_t kGuards = (1u << 10) | (1u << 20) | (1u << 30);

// Integer part of a contribution c·t, rounded as the tables round it.
int32_t contribution(double c, int32_t t) {
    const double q = std::trunc(256.0 * c * t + 128.0);
    return static_cast<int32_t>(q) >> 8;
}

uint32_t lanes(int32_t red, int32_t green, int32_t blue) {
    return static_cast<uint32_t>(red) * (1u << 22) + static_cast<uint32_t>(green) * (1u << 12) +
           static_cast<uint32_t>(blue) * (1u << 2);
}

uint32_t premultiply(uint32_t rgb, uint8_t a) {
    if (a == 0) return 0;
    const uint32_t r = std::min<uint32_t>((rgb >> 16) & 0xFF, a);
    const uint32_t g = std::min<uint32_t>((rgb >> 8) & 0xFF, a);
    const uint32_t b = std::min<uint32_t>(rgb & 0xFF, a);
    return uint32_t(a) << 24 | r << 16 | g << 8 | b;
}

} // namespace

void YuvToRgbTable::setMatrix(int32_t matrix, bool fullRange) {
    if (matrix < 0 || matrix > 3) matrix = 0;
    if (matrix == matrix_ && fullRange == fullRange_) return;
    static constexpr double kKr[4] = {0.299, 0.2126, 0.212, 0.3};
    static constexpr double kKb[4] = {0.114, 0.0722, 0.087, 0.11};
    const double kr = kKr[matrix], kb = kKb[matrix], kg = 1.0 - kr - kb;
    double cR = 2.0 - 2.0 * kr, cB = 2.0 - 2.0 * kb, krcR = kr * cR, kbcB = kb * cB;
    double gain = 1.0;
    int32_t offset = 0;
    if (!fullRange) {
        gain = 255.0 / 219.0;
        offset = 16;
        const double s = 255.0 / 224.0;
        cR *= s;
        cB *= s;
        krcR *= s;
        kbcB *= s;
    }
    const double gR = krcR / kg, gB = kbcB / kg;
    for (int32_t v = 0; v < 256; ++v) {
        const int32_t yc = std::clamp(v, 16, 235);
        const int32_t r = static_cast<int32_t>(std::trunc(gain * 256.0 * (yc - offset) + 128.0)) >> 8;
        luma_[v] = lanes(r, r, r);
        const int32_t t = std::clamp(v - 128, -112, 112);
        const int32_t crR = contribution(cR, t), crG = contribution(-gR, t);
        const int32_t cbG = contribution(-gB, t), cbB = contribution(cB, t);
        cr_[v] = lanes(crR, crG, 0) + kGuards;
        cb_[v] = lanes(0, cbG, cbB) + kGuards;
        terms_[0][v] = int16_t(r);
        terms_[1][v] = int16_t(crR);
        terms_[2][v] = int16_t(crG);
        terms_[3][v] = int16_t(cbG);
        terms_[4][v] = int16_t(cbB);
    }
    matrix_ = matrix;
    fullRange_ = fullRange;
}

uint32_t YuvToRgbTable::clampLanes(uint32_t s) {
    if (s & (1u << 10)) {
        if (s & (1u << 11)) {
            s += 1024;
            s &= ~0x3FFu;
        } else {
            s |= 0x3FFu;
        }
    }
    if (s & (1u << 20)) {
        if (s & (1u << 21)) {
            s += 0x100000u;
            s &= ~0xFFC00u;
        } else {
            s |= 0xFFC00u;
        }
    }
    if (s & (1u << 30)) {
        if (s & 0x80000000u) {
            s += 0x40000000u;
            s &= ~0x3FF00000u;
        } else {
            s = (s & 0xFFFFFu) | 0x3FF00000u;
        }
    }
    return s;
}

void convertYuvPicture(const YuvToRgbTable& table, const YuvPlanes& p, int32_t width, int32_t height, uint32_t* out,
                       int32_t rowWords) {
    if (!p.y || !p.cb || !p.cr || !out || width <= 0 || height <= 0) return;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* yr = p.y + static_cast<intptr_t>(y) * p.yStride;
        const uint8_t* cbr = p.cb + static_cast<intptr_t>(y >> 1) * p.cStride;
        const uint8_t* crr = p.cr + static_cast<intptr_t>(y >> 1) * p.cStride;
        uint32_t* o = out + static_cast<intptr_t>(y) * rowWords;
        int32_t x = 0;
        for (; x + 1 < width; x += 2) {
            const uint32_t c = table.chroma(cbr[x >> 1], crr[x >> 1]);
            o[x] = table.withLuma(c, yr[x]);
            o[x + 1] = table.withLuma(c, yr[x + 1]);
        }
        if (x < width) o[x] = table.withLuma(table.chroma(cbr[x >> 1], crr[x >> 1]), yr[x]);
        if (p.a) {
            const uint8_t* ar = p.a + static_cast<intptr_t>(y) * p.aStride;
            for (x = 0; x < width; ++x) o[x] = premultiply(o[x], ar[x]);
        }
    }
}

void convertYuvSpan(const YuvToRgbTable& table, const YuvPlanes& p, int32_t width, int32_t height, int32_t x,
                    int32_t y, int32_t count, uint32_t* out) {
    if (count <= 0 || !out) return;
    if (!p.y || x < 0 || y < 0 || y >= height || x + count > width) {
        std::fill_n(out, count, 0xFF000000u);
        return;
    }
    const uint8_t* yr = p.y + static_cast<intptr_t>(y) * p.yStride;
    const uint8_t* cbr = p.cb + static_cast<intptr_t>(y >> 1) * p.cStride;
    const uint8_t* crr = p.cr + static_cast<intptr_t>(y >> 1) * p.cStride;
    const uint8_t* ar = p.a ? p.a + static_cast<intptr_t>(y) * p.aStride : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t c = x + i;
        const uint32_t px = table.pixel(yr[c], cbr[c >> 1], crr[c >> 1]);
        out[i] = ar ? premultiply(px, ar[c]) : px;
    }
}

namespace {

struct RgbToYuvTables {
    int32_t t[9][256];
    RgbToYuvTables() {
        static constexpr double k[9] = {65.738, 129.057, 25.064, -37.945, -74.494, 112.439, 112.439, -94.154, -18.285};
        for (int n = 0; n < 9; ++n)
            for (int i = 0; i < 256; ++i) {
                const double v = i * k[n];
                t[n][i] = static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
            }
    }
    uint8_t luma(uint32_t px) const {
        return uint8_t(((t[0][(px >> 16) & 0xFF] + t[1][(px >> 8) & 0xFF] + t[2][px & 0xFF]) >> 8) + 16);
    }
};

const RgbToYuvTables& rgbTables() {
    static const RgbToYuvTables tables;
    return tables;
}

} // namespace

void rgbToYuv420(const uint32_t* argb, int32_t width, int32_t height, int32_t rowWords, int32_t width16,
                 int32_t height16, uint8_t* yp, uint8_t* cbp, uint8_t* crp) {
    if (!argb || width <= 0 || height <= 0 || width16 < width || height16 < height) return;
    const RgbToYuvTables& T = rgbTables();
    const int32_t cw = width16 / 2;
    const int32_t pairsX = (width + 1) / 2, pairsY = (height + 1) / 2;
    auto px = [&](int32_t x, int32_t y) {
        return argb[static_cast<intptr_t>(std::min(y, height - 1)) * rowWords + std::min(x, width - 1)];
    };
    for (int32_t by = 0; by < pairsY; ++by) {
        for (int32_t bx = 0; bx < pairsX; ++bx) {
            const uint32_t q[4] = {px(2 * bx, 2 * by), px(2 * bx + 1, 2 * by), px(2 * bx, 2 * by + 1),
                                   px(2 * bx + 1, 2 * by + 1)};
            int32_t r = 0, g = 0, b = 0;
            for (int i = 0; i < 4; ++i) {
                yp[(2 * by + (i >> 1)) * width16 + 2 * bx + (i & 1)] = T.luma(q[i]);
                r += (q[i] >> 16) & 0xFF;
                g += (q[i] >> 8) & 0xFF;
                b += q[i] & 0xFF;
            }
            r /= 4;
            g /= 4;
            b /= 4;
            cbp[by * cw + bx] = uint8_t(((T.t[3][r] + T.t[4][g] + T.t[5][b]) >> 8) + 128);
            crp[by * cw + bx] = uint8_t(((T.t[6][r] + T.t[7][g] + T.t[8][b]) >> 8) + 128);
        }
        for (int32_t x = 2 * pairsX; x < width16; ++x) {
            yp[(2 * by) * width16 + x] = yp[(2 * by) * width16 + width - 1];
            yp[(2 * by + 1) * width16 + x] = yp[(2 * by + 1) * width16 + width - 1];
        }
        for (int32_t x = pairsX; x < cw; ++x) {
            cbp[by * cw + x] = cbp[by * cw + pairsX - 1];
            crp[by * cw + x] = crp[by * cw + pairsX - 1];
        }
    }
    for (int32_t y = 2 * pairsY; y < height16; ++y)
        std::copy_n(yp + (2 * pairsY - 2 + (y & 1)) * width16, width16, yp + y * width16);
    for (int32_t y = pairsY; y < height16 / 2; ++y) {
        std::copy_n(cbp + (pairsY - 1) * cw, cw, cbp + y * cw);
        std::copy_n(crp + (pairsY - 1) * cw, cw, crp + y * cw);
    }
}

} // namespace coreplayer
