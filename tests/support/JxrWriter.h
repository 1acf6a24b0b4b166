#pragma once
// JPEG XR files written in memory through jxrlib's encoder, for fuzz seeds,
// benchmarks and the formats the command-line tools cannot write: 24-bit
// BGR, 32-bit BGRA (alpha interleaved or as a separate plane), 16-bit BGR
// 5:6:5 or 8-bit grey pictures of generated samples, or rows already in any
// pixel format's layout, lossless (quality 1) or quantised.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <JXRGlue.h>
#undef min
#undef max

namespace qeltest {

enum class JxrPixels { Bgr24, Bgra32Interleaved, Bgra32Planar, Gray8, Bgr565, Bgr555 };

// Rows of pixels already in the layout of the pixel format (stride bytes a
// row), encoded losslessly or quantised with the codec's colour format cf
// (Y_ONLY, YUV_444, NCOMPONENT, ...); alphaMode 2 planar, 3 interleaved.
// With tiles, the image is two tiles across and two down, the first column
// and row of tiles one macroblock wide and high. Empty when the encoder
// fails.
inline std::vector<uint8_t> writeJxrPixels(int width, int height, const PKPixelFormatGUID& format, COLORFORMAT cf,
                                           int alphaMode, int quantisation, const std::vector<uint8_t>& pixels,
                                           size_t stride, bool tiles = false) {
    std::vector<uint8_t> out(pixels.size() * 2 + 65536);
    struct WMPStream* stream = nullptr;
    PKImageEncode* encoder = nullptr;
    if (Failed(CreateWS_Memory(&stream, out.data(), out.size())) || Failed(PKImageEncode_Create_WMP(&encoder))) return {};
    CWMIStrCodecParam params{};
    params.bVerbose = 0;
    params.cfColorFormat = cf;
    params.bdBitDepth = BD_LONG;
    params.bfBitstreamFormat = FREQUENCY;
    params.bProgressiveMode = 1;
    params.olOverlap = OL_ONE;
    params.cNumOfSliceMinus1H = params.cNumOfSliceMinus1V = tiles ? 1 : 0;
    params.uiTileX[0] = params.uiTileY[0] = 1;
    params.sbSubband = SB_ALL;
    params.uAlphaMode = uint8_t(alphaMode);
    params.uiDefaultQPIndex = uint8_t(quantisation);
    params.uiDefaultQPIndexAlpha = 1;
    std::vector<uint8_t> result;
    if (!Failed(encoder->Initialize(encoder, stream, &params, sizeof(params)))) {
        encoder->WMP.wmiSCP_Alpha.uiDefaultQPIndex = 1;
        if (!Failed(encoder->SetPixelFormat(encoder, format)) && !Failed(encoder->SetSize(encoder, width, height)) &&
            !Failed(encoder->SetResolution(encoder, 96, 96)) &&
            !Failed(encoder->WritePixels(encoder, U32(height), const_cast<uint8_t*>(pixels.data()), U32(stride))))
            result = out;
    }
    encoder->Release(&encoder); // closes the stream
    // The encoder goes back to patch the directory, so the file ends where
    // its last plane does (offset and byte count tags 0xBCC0 to 0xBCC3).
    auto u16 = [&](size_t at) { return uint32_t(result[at] | result[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (result.size() < 8) return {};
    const size_t ifd = u32(4);
    if (ifd + 2 > result.size()) return {};
    uint32_t planes[4] = {0, 0, 0, 0};
    for (uint32_t i = 0, n = u16(ifd); i < n && ifd + 2 + 12 * (i + 1) <= result.size(); ++i) {
        const size_t e = ifd + 2 + 12 * i;
        if (u16(e) >= 0xBCC0 && u16(e) <= 0xBCC3) planes[u16(e) - 0xBCC0] = u32(e + 8);
    }
    const size_t end = std::max<size_t>(size_t(planes[0]) + planes[1], size_t(planes[2]) + planes[3]);
    if (planes[1] == 0 || end > result.size()) return {};
    result.resize(end);
    return result;
}

// sample(x, y, channel) gives each byte (channels in memory order: B, G, R, A;
// for 5:6:5 and 5:5:5 the low, then the high byte of the pixel's word).
// Empty when the encoder fails.
inline std::vector<uint8_t> writeJxr(int width, int height, JxrPixels kind, int quantisation,
                                     const std::function<int(int, int, int)>& sample) {
    const int channels = kind == JxrPixels::Bgr24 ? 3 : kind == JxrPixels::Gray8 ? 1 : kind == JxrPixels::Bgr565 || kind == JxrPixels::Bgr555 ? 2 : 4;
    const size_t stride = size_t(width) * size_t(channels);
    std::vector<uint8_t> pixels(stride * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) pixels[size_t(y) * stride + size_t(x) * channels + c] = uint8_t(sample(x, y, c));
    const PKPixelFormatGUID format = kind == JxrPixels::Bgr24    ? GUID_PKPixelFormat24bppBGR
                                     : kind == JxrPixels::Gray8  ? GUID_PKPixelFormat8bppGray
                                     : kind == JxrPixels::Bgr565 ? GUID_PKPixelFormat16bppRGB565
                                     : kind == JxrPixels::Bgr555 ? GUID_PKPixelFormat16bppRGB555
                                                                 : GUID_PKPixelFormat32bppBGRA;
    const int alphaMode = kind == JxrPixels::Bgra32Planar ? 2 : kind == JxrPixels::Bgra32Interleaved ? 3 : 0;
    return writeJxrPixels(width, height, format, kind == JxrPixels::Gray8 ? Y_ONLY : YUV_444, alphaMode, quantisation,
                          pixels, stride);
}

// Files of the codec as written above, read and edited by hand.
inline size_t le32(const std::vector<uint8_t>& f, size_t a) { return size_t(f[a] | f[a + 1] << 8 | f[a + 2] << 16 | size_t(f[a + 3]) << 24); }

// Where a file's directory entry of the tag holds its value.
inline size_t tagValueAt(const std::vector<uint8_t>& f, uint16_t tag) {
    const size_t ifd = le32(f, 4);
    for (size_t i = 0, n = f[ifd] | f[ifd + 1] << 8; i < n; ++i)
        if ((f[ifd + 2 + 12 * i] | f[ifd + 3 + 12 * i] << 8) == tag) return ifd + 2 + 12 * i + 8;
    return 0;
}

// A file of the codec's encoder (short header, no window) made
// windowed by hand: in the image plane and any alpha plane, the windowing
// flag, and the four 6-bit margins top, left, bottom, right after the size,
// which the image and its margins fill whole macroblocks with. The coded
// macroblocks stay as they were, so the image is the plain file's from
// (left, top) on. Empty when the file is not of that kind.
inline std::vector<uint8_t> withWindow(const std::vector<uint8_t>& plain, uint32_t top, uint32_t left, uint32_t bottom, uint32_t right) {
    std::vector<uint8_t> f = plain;
    const size_t ifd = le32(f, 4);
    const size_t image = le32(f, tagValueAt(f, 0xBCC0)), alphaTag = tagValueAt(f, 0xBCC2);
    const size_t alpha = alphaTag ? le32(f, alphaTag) : 0;
    if (!image || ifd >= image) return {}; // the directory must not move
    const uint32_t m = top << 18 | left << 12 | bottom << 6 | right;
    // Each plane (the alpha plane, which follows the image, first): after a
    // tiled plane's tile counts (12 bits each, less one) and the sizes of its
    // tiles but the last across and down (a byte each).
    for (size_t plane : {alpha, image}) {
        if (!plane) continue;
        if (f.size() < plane + 24 || std::memcmp(&f[plane], "WMPHOTO", 7) != 0 || !(f[plane + 10] & 0x80))
            return {}; // a short header (16-bit sizes) is wanted
        f[plane + 10] |= 0x20;
        size_t at = plane + 16;
        if (f[plane + 9] & 0x80) at += 3 + (f[at] << 4 | f[at + 1] >> 4) + ((f[at + 1] & 15) << 8 | f[at + 2]);
        f.insert(f.begin() + long(at), {uint8_t(m >> 16), uint8_t(m >> 8), uint8_t(m)});
    }
    auto grow = [&](uint16_t tag) {
        const size_t at = tagValueAt(f, tag), v = le32(f, at) + 3;
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    grow(0xBCC1);
    if (alpha) grow(0xBCC2), grow(0xBCC3);
    return f;
}

} // namespace qeltest
