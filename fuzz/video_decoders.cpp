// Decodes damaged video frames with every video decoder: no crash, hang or
// unbounded memory, and a decoded picture has as many pixels as its sides
// say. The first byte picks the decoder; the input is cut into frames. Most
// Sorenson frames get a valid picture header (small custom sizes, any type)
// so that the macroblock layer sees the damage; screen video frames get a
// packet header of a small picture; VP6 frames mostly a key-frame header of
// a small picture, and VP6 alpha frames an alpha offset inside the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/codecs/VideoDecoder.h"
#include "media/codecs/YuvToRgb.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void putBits(std::vector<uint8_t>& out, size_t& pos, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i, ++pos) {
        if ((pos >> 3) >= out.size()) out.push_back(0);
        if ((v >> i) & 1) out[pos >> 3] |= uint8_t(0x80 >> (pos & 7));
    }
}

std::vector<uint8_t> sorensonFrame(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    if (size < 3) return out;
    size_t pos = 0;
    putBits(out, pos, 1, 17);
    putBits(out, pos, data[0] & 1, 5);
    putBits(out, pos, 0, 8);
    putBits(out, pos, 0, 3);
    putBits(out, pos, (data[1] & 63) + 1, 8);
    putBits(out, pos, (data[2] & 63) + 1, 8);
    putBits(out, pos, (data[0] >> 1) & 3, 2);
    putBits(out, pos, 0, 1);
    putBits(out, pos, ((data[0] >> 3) & 31) | 1, 5);
    putBits(out, pos, 0, 1);
    for (size_t i = 3; i < size; ++i) putBits(out, pos, data[i], 8);
    return out;
}

// A VP6 picture: most get a key-frame header of a small picture (sizes 1
// to 4 macroblocks, any quantiser, version 6 to 8, any profile) so that the
// macroblock layer sees the damage; the rest go as they are. Alpha frames
// get an alpha offset inside the frame, taken from the input.
std::vector<uint8_t> vp6Frame(const uint8_t* data, size_t size, bool alpha) {
    std::vector<uint8_t> out;
    if (size < 4) return std::vector<uint8_t>(data, data + size);
    auto picture = [&](const uint8_t* d, size_t n) {
        std::vector<uint8_t> pic;
        if (n < 4 || (d[0] & 0x80)) return std::vector<uint8_t>(d, d + n); // inter, or too short
        pic = {uint8_t((d[0] & 0x7F) | 1), uint8_t(((6 + d[1] % 3) << 3) | ((d[1] >> 3) & 6)), 0, 0};
        // Rows and columns 1 to 4 as the first two bool-coded literals: a
        // byte whose top bits are zero keeps the literal small.
        pic.push_back(uint8_t(d[2] & 0x07));
        pic.push_back(0x08);
        pic.insert(pic.end(), d + 3, d + n);
        const size_t off = 6 + (n > 3 ? (d[3] * (n - 3)) / 256 : 0);
        pic[2] = uint8_t(off >> 8);
        pic[3] = uint8_t(off);
        return pic;
    };
    if (!alpha) return picture(data, size);
    const size_t cut = 2 + (data[0] * (size - 3)) / 256;
    const std::vector<uint8_t> colour = picture(data + 1, cut - 1), a = picture(data + cut, size - cut);
    const size_t offset = (data[1] & 0x40) ? size_t(data[2]) << 8 : colour.size();
    out = {uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset)};
    out.insert(out.end(), colour.begin(), colour.end());
    out.insert(out.end(), a.begin(), a.end());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) return 0;
    static const int32_t kCodecs[] = {kVideoCodecSorenson, kVideoCodecScreen, kVideoCodecScreen2, kVideoCodecVp6};
    int32_t codec = kCodecs[data[0] & 3];
    if (codec == kVideoCodecVp6 && (data[0] & 8)) codec = kVideoCodecVp6Alpha;
    const bool raw = data[0] & 4;
    std::unique_ptr<VideoFrameDecoder> dec = createVideoFrameDecoder(codec);
    if (!dec) return 0;
    // Frames are separated by the byte 0xA5.
    size_t start = 1;
    for (size_t i = 1; i <= size; ++i) {
        if (i < size && data[i] != 0xA5) continue;
        const uint8_t* f = data + start;
        const size_t n = i - start;
        start = i + 1;
        std::vector<uint8_t> frame;
        if (raw) {
            frame.assign(f, f + n);
        } else if (codec == kVideoCodecSorenson) {
            frame = sorensonFrame(f, n);
        } else if (codec == kVideoCodecVp6 || codec == kVideoCodecVp6Alpha) {
            frame = vp6Frame(f, n, codec == kVideoCodecVp6Alpha);
        } else {
            frame = {uint8_t(0x10 | codec), 0x10, 40, 0x00, 30};
            if (n > 0) frame[0] = uint8_t((f[0] & 0x30) | codec);
            frame.insert(frame.end(), f + (n > 0), f + n);
        }
        const VideoDecodeResult r = dec->decode(frame.data(), frame.size());
        const VideoPicture& p = dec->picture();
        if (r == VideoDecodeResult::kDecoded) check(!p.empty() && p.width <= kMaxVideoSide && p.height <= kMaxVideoSide);
        check(p.pixels.size() == size_t(p.width > 0 ? p.width : 0) * size_t(p.height > 0 ? p.height : 0) || p.empty());
        (void)dec->isKeyFrame(frame.data(), frame.size());
        (void)decodeFlvVideoMessage(*dec, frame.data(), frame.size());
    }
    // The colour conversion of arbitrary planes stays within its picture,
    // and its fast form (widths of 8 and 32 pixels and more) gives the
    // table's pixels.
    if (size >= 64) {
        const int32_t w = 1 + data[1] % 71, h = 1 + data[2] % 7;
        std::vector<uint8_t> planes(data + 3, data + size);
        planes.resize(size_t(w * h) * 3 + 64, 0x80);
        YuvPlanes yuv{planes.data(), planes.data() + w * h, planes.data() + w * h + 16, (data[3] & 1) ? planes.data() + 2 * w * h : nullptr,
                      w, (w + 1) / 2, w};
        YuvToRgbTable table(data[4] & 3, data[4] & 4);
        std::vector<uint32_t> out(size_t(w * h));
        convertYuvPicture(table, yuv, w, h, out.data(), w);
        std::vector<uint32_t> plain(out.size());
        convertYuvPicturePlain(table, yuv, w, h, plain.data(), w);
        check(out == plain);
        uint32_t span[8];
        convertYuvSpan(table, yuv, w, h, data[5] % 9, data[6] % 9, 1 + data[7] % 8, span);
    }
    return 0;
}
