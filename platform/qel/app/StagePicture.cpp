#include "platform/qel/app/StagePicture.h"

#include <cstdio>
#include <cstring>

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

} // namespace qelapp
