#pragma once
// The PNG encoder's byte sink over a file: written as the encoder goes,
// finished with a flush whose failure (a full disk) is reported.
#include <cstdio>
#include <string>

#include "render/bitmap/PngEncoder.h"

namespace coreplayer {

class PngFileSink : public PngByteSink {
public:
    explicit PngFileSink(const std::string& path) : path_(path) {}
    ~PngFileSink() override {
        if (f_) std::fclose(f_);
    }
    bool begin(PngSurface&) override { return (f_ = std::fopen(path_.c_str(), "wb")) != nullptr; }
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

} // namespace coreplayer
