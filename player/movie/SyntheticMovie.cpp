#include "player/movie/SyntheticMovie.h"

#include <algorithm>
#include <cmath>

#include "render/bitmap/JpegXrImageReader.h"

namespace coreplayer {

namespace {

class Writer {
public:
    std::vector<uint8_t> out;
    void u8(uint32_t v) { flush(); out.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) { u8(v & 0xFF); u8((v >> 8) & 0xFF); }
    void u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    void bytes(const uint8_t* p, size_t n) { flush(); out.insert(out.end(), p, p + n); }
    void bits(int32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            partial_ = static_cast<uint8_t>(partial_ << 1 | ((static_cast<uint32_t>(v) >> i) & 1));
            if (++count_ == 8) {
                out.push_back(partial_);
                partial_ = 0;
                count_ = 0;
            }
        }
    }
    void flush() {
        if (count_) bits(0, 8 - count_);
    }
    static int signedBits(int32_t v) {
        uint32_t m = static_cast<uint32_t>(v < 0 ? ~v : v);
        int n = 1;
        while (m) {
            ++n;
            m >>= 1;
        }
        return n;
    }
    void rect(int32_t w, int32_t h) {
        const int n = std::max(15, std::max(signedBits(w), signedBits(h)));
        bits(n, 5);
        bits(0, n);
        bits(w, n);
        bits(0, n);
        bits(h, n);
        flush();
    }
    // Tags: the header is patched when the body is done.
    void begin(int code, bool longForm) {
        code_ = code;
        long_ = longForm;
        at_ = out.size();
        u16(0);
        if (longForm) u32(0);
    }
    void end() {
        flush();
        const size_t length = out.size() - at_ - (long_ ? 6 : 2);
        if (long_) {
            const uint32_t word = static_cast<uint32_t>(code_ << 6 | 63);
            out[at_] = static_cast<uint8_t>(word);
            out[at_ + 1] = static_cast<uint8_t>(word >> 8);
            for (int i = 0; i < 4; ++i) out[at_ + 2 + i] = static_cast<uint8_t>(length >> (8 * i));
        } else {
            const uint32_t word = static_cast<uint32_t>(code_ << 6 | length);
            out[at_] = static_cast<uint8_t>(word);
            out[at_ + 1] = static_cast<uint8_t>(word >> 8);
        }
    }

private:
    uint8_t partial_ = 0;
    int count_ = 0;
    int code_ = 0;
    bool long_ = false;
    size_t at_ = 0;
};

uint32_t be16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

bool jpegSize(const uint8_t* d, int32_t n, uint32_t* w, uint32_t* h) {
    int32_t i = 0;
    // An erroneous end-of-image and start-of-image may lead the data.
    while (i + 1 < n && !(d[i] == 0xFF && d[i + 1] == 0xD8)) ++i;
    i += 2;
    while (i + 3 < n) {
        if (d[i] != 0xFF) return false;
        const uint8_t marker = d[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const int32_t length = static_cast<int32_t>(be16(d + i + 2));
        if (length < 2) return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > n) return false;
            *h = be16(d + i + 5);
            *w = be16(d + i + 7);
            return *w > 0 && *h > 0;
        }
        i += 2 + length;
    }
    return false;
}

} // namespace

bool readImageSize(SyntheticImage type, const uint8_t* data, int32_t length, uint32_t* width, uint32_t* height) {
    if (!data || length <= 0) return false;
    switch (type) {
    case SyntheticImage::Jpeg: return jpegSize(data, length, width, height);
    case SyntheticImage::Png:
        if (length < 24) return false;
        *width = be32(data + 16);
        *height = be32(data + 20);
        return *width > 0 && *height > 0 && *width < 0x80000000u && *height < 0x80000000u;
    case SyntheticImage::Gif:
        if (length < 10) return false;
        *width = static_cast<uint32_t>(data[6] | data[7] << 8);
        *height = static_cast<uint32_t>(data[8] | data[9] << 8);
        return true;
    case SyntheticImage::JpegXr: {
        JpegXrImageReader reader(data, static_cast<size_t>(length));
        reader.setMaxSide(0x7FFFFFFF);
        reader.setMaxPixelBytes(SIZE_MAX);
        if (!reader.readHeader()) return false;
        *width = static_cast<uint32_t>(reader.width());
        *height = static_cast<uint32_t>(reader.height());
        return true;
    }
    }
    return false;
}

uint32_t maxBitmapSide(int contentVersion) {
    if (contentVersion >= 13) return 107374182;
    if (contentVersion < 10) return 2880;
    return 8192;
}

std::vector<uint8_t> buildSyntheticImageMovie(SyntheticImage type, const uint8_t* data, int32_t length,
                                              int contentVersion, bool forLoader, double deblocking) {
    uint32_t pw = 0, ph = 0;
    if (!readImageSize(type, data, length, &pw, &ph)) return {};
    // A JPEG XR image the content may not make is refused; a JPEG is cut.
    if (type == SyntheticImage::JpegXr && (pw > maxBitmapSide(contentVersion) || ph > maxBitmapSide(contentVersion)))
        return {};
    if (type == SyntheticImage::Jpeg) {
        pw = std::min(pw, maxBitmapSide(contentVersion));
        ph = std::min(ph, maxBitmapSide(contentVersion));
    }
    // Twips must fit the bit fields of a RECT.
    const int32_t w = static_cast<int32_t>(std::min<uint64_t>(pw * uint64_t(20), 0x3FFFFFFF));
    const int32_t h = static_cast<int32_t>(std::min<uint64_t>(ph * uint64_t(20), 0x3FFFFFFF));
    int version;
    if (forLoader)
        version = contentVersion < 9 ? 9 : contentVersion;
    else
        version = contentVersion < 7 ? 6 : contentVersion;
    static const uint8_t kMarker[4] = {0xFF, 0xD9, 0xFF, 0xD8};
    static const uint8_t kFillMatrix[7] = {0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00};
    const bool jpeg = type == SyntheticImage::Jpeg;
    Writer s;
    s.u8('F'); s.u8('W'); s.u8('S'); s.u8(static_cast<uint32_t>(version));
    s.u32(0);
    s.rect(w, h);
    s.u16(3072);
    s.u16(1);
    if (forLoader) {
        s.begin(69, true);
        s.u32(8);
        s.end();
        s.begin(90, true);
        s.u16(1);
        // The alpha offset counts the image bytes after the deblocking field,
        // as the tag reader takes it: no alpha data follows them.
        s.u32(static_cast<uint32_t>(length) + (jpeg ? 4 : 0));
        s.u16(static_cast<uint32_t>(std::lrint(deblocking * 256)) & 0xFFFF);
        if (jpeg) s.bytes(kMarker, 4);
        s.bytes(data, static_cast<size_t>(length));
        s.end();
        s.begin(85, false);
        s.u16(1);
        s.u16(1);
        s.rect(w, h);
        s.end();
    } else {
        s.begin(21, true);
        s.u16(1);
        if (jpeg) s.bytes(kMarker, 4);
        s.bytes(data, static_cast<size_t>(length));
        s.end();
        s.begin(2, true);
        s.u16(2);
        s.rect(w, h);
        s.u8(2);
        const uint32_t fillType = version < 8 ? 0x41 : 0x43;
        s.u8(fillType); s.u16(0xFFFF); s.bytes(kFillMatrix, 7);
        s.u8(fillType); s.u16(1); s.bytes(kFillMatrix, 7);
        s.u8(0);
        s.u8(0x20);
        const int moveBits = std::max(Writer::signedBits(w), Writer::signedBits(h));
        s.bits(0, 1); s.bits(0, 1); s.bits(0, 1); s.bits(1, 1); s.bits(0, 1); s.bits(1, 1);
        s.bits(moveBits, 5);
        s.bits(w, moveBits);
        s.bits(h, moveBits);
        s.bits(2, 2);
        const int32_t edges[4][2] = {{-w, 0}, {0, -h}, {w, 0}, {0, h}};
        for (const auto& e : edges) {
            const int n = std::max(2, std::max(Writer::signedBits(e[0]), Writer::signedBits(e[1])));
            s.bits(1, 1); s.bits(1, 1); s.bits(n - 2, 4); s.bits(1, 1);
            s.bits(e[0], n);
            s.bits(e[1], n);
        }
        s.bits(0, 6);
        s.end();
        s.begin(26, false);
        s.u8(0x02);
        s.u16(1);
        s.u16(2);
        s.end();
    }
    s.begin(1, false);
    s.end();
    const uint32_t total = static_cast<uint32_t>(s.out.size());
    for (int i = 0; i < 4; ++i) s.out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    return s.out;
}

bool parseMp3FrameHeader(const uint8_t* p, int32_t available, Mp3FrameInfo& out) {
    if (!p || available < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const int version = (p[1] >> 3) & 3; // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
    const int layer = 4 - ((p[1] >> 1) & 3); // 1, 2, 3 (4: reserved)
    const int rateIndex = p[2] >> 4;
    const int freqIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer == 4 || rateIndex == 0 || rateIndex == 15 || freqIndex == 3) return false;
    static const int16_t kRates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    static const int32_t kFreqs[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int32_t bitrate = kRates[mpeg1 ? 0 : 1][layer - 1][rateIndex] * 1000;
    const int32_t rate = kFreqs[freqIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int32_t pad = (p[2] >> 1) & 1;
    if (layer == 1) {
        out.bytes = (12 * bitrate / rate + pad) * 4;
        out.samples = 384;
    } else {
        const int32_t perFrame = layer == 3 && !mpeg1 ? 72 : 144;
        out.bytes = perFrame * bitrate / rate + pad;
        out.samples = layer == 3 && !mpeg1 ? 576 : 1152;
    }
    out.sampleRate = rate;
    return out.bytes > 4;
}

std::vector<uint8_t> buildSyntheticSoundMovie(const uint8_t* data, int32_t length, int version) {
    if (!data || length <= 0) return {};
    // The first frame: its header is valid and so is the next one's, or it
    // ends the data exactly.
    int32_t first = -1;
    Mp3FrameInfo f;
    for (int32_t i = 0; i + 4 <= length && first < 0; ++i) {
        if (!parseMp3FrameHeader(data + i, length - i, f)) continue;
        const int64_t next = int64_t(i) + f.bytes;
        Mp3FrameInfo g;
        if (next == length || (next + 4 <= length && parseMp3FrameHeader(data + next, int32_t(length - next), g)))
            first = i;
    }
    if (first < 0) first = 0;
    int64_t samples = 0;
    int32_t lastRate = 44100;
    for (int64_t at = first; at + 4 <= length;) {
        if (!parseMp3FrameHeader(data + at, int32_t(length - at), f) || at + f.bytes > length) break;
        samples += f.samples;
        lastRate = f.sampleRate;
        at += f.bytes;
    }
    Writer s;
    s.bytes(reinterpret_cast<const uint8_t*>("FWS"), 3);
    s.u8(static_cast<uint32_t>(std::clamp(version, 6, 255)));
    s.u32(0);
    s.rect(20, 20);
    s.u16(3072);
    s.u16(1);
    s.begin(1022, true);
    s.u16(1);
    s.bits(2, 4); // MP3
    s.bits(3, 2); // 44 kHz
    s.bits(1, 1); // 16-bit
    s.bits(1, 1); // stereo
    s.flush();
    s.u32(static_cast<uint32_t>(static_cast<double>(samples) * (44100.0 / lastRate) + 0.5));
    s.u16(0); // seek samples
    s.bytes(data + first, static_cast<size_t>(length - first));
    s.end();
    // A frame and an end, so that the movie reads as complete.
    s.begin(1, false);
    s.end();
    s.begin(0, false);
    s.end();
    const uint32_t total = static_cast<uint32_t>(s.out.size());
    for (int i = 0; i < 4; ++i) s.out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    return s.out;
}

} // namespace coreplayer
