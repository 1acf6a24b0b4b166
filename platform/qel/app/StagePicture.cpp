#include "platform/qel/app/StagePicture.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

#include "render/bitmap/PngEncoder.h"

namespace qelapp {

namespace {

class PixelSurface : public coreplayer::PngSurface {
public:
    explicit PixelSurface(const StagePicture& p) : p_(p) {}
    bool lockBits() override { return true; }
    void unlockBits() override {}
    int32_t format() const override { return 1; }
    const uint8_t* pixelAddress(int32_t x, int32_t y) const override {
        return reinterpret_cast<const uint8_t*>(p_.pixels.data() + static_cast<size_t>(y) * p_.width + x);
    }
    int32_t rowBytes() const override { return p_.width * 4; }

private:
    const StagePicture& p_;
};

class FileSink : public coreplayer::PngByteSink {
public:
    explicit FileSink(const std::string& path) : path_(path) {}
    ~FileSink() override {
        if (f_) std::fclose(f_);
    }
    bool begin(coreplayer::PngSurface&) override { return (f_ = std::fopen(path_.c_str(), "wb")) != nullptr; }
    bool write(const uint8_t* b, size_t n) override { return f_ && std::fwrite(b, 1, n, f_) == n; }
    int64_t position() override { return f_ ? std::ftell(f_) : 0; }
    void seek(int64_t p) override {
        if (f_) std::fseek(f_, static_cast<long>(p), SEEK_SET);
    }
    int32_t finish() override {
        bool ok = f_ && std::fflush(f_) == 0 && std::ferror(f_) == 0;
        if (f_ && std::fclose(f_) != 0) ok = false;
        f_ = nullptr;
        return ok ? 1 : 0;
    }

private:
    std::string path_;
    FILE* f_ = nullptr;
};

// Enough of the body to reach the first frame's tags; the tag is near the start.
constexpr size_t kScanBytes = 64u << 10;

} // namespace

void StagePicture::fill(int32_t w, int32_t h, uint32_t rgb) {
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u | (rgb & 0xFFFFFF));
}

bool StagePicture::writePng(const std::string& path) const {
    if (width <= 0 || height <= 0) return false;
    PixelSurface surface(*this);
    FileSink sink(path);
    coreplayer::SRECT rect{0, width, 0, height};
    return coreplayer::encodePNG(surface, rect, sink, false) != 0;
}

uint32_t movieBackgroundColor(const std::vector<uint8_t>& swf) {
    constexpr uint32_t kWhite = 0xFFFFFF;
    if (swf.size() < 9) return kWhite;
    std::vector<uint8_t> body;
    if (swf[0] == 'F') {
        body.assign(swf.begin() + 8, swf.end());
    } else if (swf[0] == 'C') {
        body.resize(kScanBytes);
        z_stream z;
        std::memset(&z, 0, sizeof z);
        if (inflateInit(&z) != Z_OK) return kWhite;
        z.next_in = const_cast<Bytef*>(swf.data() + 8);
        z.avail_in = static_cast<uInt>(swf.size() - 8);
        z.next_out = body.data();
        z.avail_out = static_cast<uInt>(body.size());
        int r = inflate(&z, Z_SYNC_FLUSH);
        body.resize(z.total_out);
        inflateEnd(&z);
        if (r != Z_OK && r != Z_STREAM_END) return kWhite;
    } else {
        return kWhite;
    }
    if (body.empty()) return kWhite;
    // Past the stage rectangle (5-bit field size, four fields) and the rate and count.
    size_t bits = 5 + 4 * (body[0] >> 3);
    size_t pos = (bits + 7) / 8 + 4;
    while (pos + 2 <= body.size()) {
        uint16_t head = static_cast<uint16_t>(body[pos] | body[pos + 1] << 8);
        pos += 2;
        uint32_t code = head >> 6, length = head & 0x3F;
        if (length == 0x3F) {
            if (pos + 4 > body.size()) break;
            length = uint32_t(body[pos]) | uint32_t(body[pos + 1]) << 8 | uint32_t(body[pos + 2]) << 16 | uint32_t(body[pos + 3]) << 24;
            pos += 4;
        }
        if (code == 0 || code == 1) break; // end of the movie or of the first frame
        if (code == 9 && length >= 3 && pos + 3 <= body.size())
            return uint32_t(body[pos]) << 16 | uint32_t(body[pos + 1]) << 8 | body[pos + 2];
        if (length > body.size() - pos) break;
        pos += length;
    }
    return kWhite;
}

} // namespace qelapp
