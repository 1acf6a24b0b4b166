// Feeds compressed texture containers to the reader for every target. The
// first byte picks the form: bytes as given after the signature, or a valid
// header from the next bytes followed by sections whose lengths are the
// exact block counts for some of them (so the copying and the software
// decoding run). An accepted file's levels must lie inside its output. The
// file then goes through a context's upload into a texture of its size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/stage3d/CompressedTextureReader.h"
#include "render/stage3d/NullContext3D.h"

using namespace coreplayer;

namespace {

std::vector<uint8_t> structured(const uint8_t* data, size_t size)
{
    if (size < 4)
        return {};
    const uint8_t format = (data[0] & 1) ? 5 : 3;
    const uint8_t cube = data[0] & 2 ? 0x80 : 0;
    const int lw = data[1] % 6, lh = cube ? lw : data[2] % 6;
    const int levels = 1 + data[3] % (std::max(lw, lh) + 1);
    std::vector<uint8_t> f = {'V', 'X', 'F', 0, 0, 0, uint8_t(format | cube), uint8_t(lw), uint8_t(lh), uint8_t(levels)};
    size_t at = 4;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    for (int face = 0; face < (cube ? 6 : 1); face++)
        for (int level = 0; level < levels; level++)
            for (int part = 0; part < 3; part++) {
                const int w = std::max(1, (1 << lw) >> level), h = std::max(1, (1 << lh) >> level);
                const bool pvrtc = part == 1;
                const size_t bw = size_t(pvrtc && w < 8 ? 2 : std::max(1, w / 4)), bh = size_t(pvrtc && h < 8 ? 2 : std::max(1, h / 4));
                size_t n = bw * bh * (part == 0 && format == 5 ? 16 : part == 2 && format == 5 ? 16 : 8);
                const uint8_t choice = next();
                if (choice & 1)
                    n = 0;
                else if ((choice & 0x1e) == 0x1e)
                    n += 1; // a length one off
                f.push_back(uint8_t(n >> 16));
                f.push_back(uint8_t(n >> 8));
                f.push_back(uint8_t(n));
                for (size_t i = 0; i < n; i++)
                    f.push_back(next());
            }
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint8_t> file;
    if (data[0] & 1) {
        file = structured(data + 1, size - 1);
    } else {
        file = {'V', 'X', 'F'};
        file.insert(file.end(), data + 1, data + size);
    }
    const bool allowAlpha = (data[0] & 2) != 0;
    for (int32_t target = kTargetDXT; target <= kTargetPixels; target++) {
        CompressedTextureReader reader(file.data(), file.size(), allowAlpha);
        if (!reader.parse(target))
            continue;
        size_t total = CompressedTextureReader::kHeaderSize;
        for (int32_t level = 0; level < reader.levels(); level++)
            total += reader.levelSize(level) * size_t(reader.faces());
        if (total != reader.output().size())
            abort();
        for (int32_t face = 0; face < reader.faces(); face++)
            for (int32_t level = 0; level < reader.levels(); level++) {
                const uint8_t* p = reader.levelDataOffset(level, face);
                if (!p || p + reader.levelSize(level) > reader.output().data() + reader.output().size())
                    abort();
            }
        if (reader.levelDataOffset(reader.levels(), 0))
            abort();
    }
    if (file.size() < 10)
        return 0;
    static NullContext3D context(false, 0);
    context.setCheckFlags((data[0] & 4) != 0, (data[0] & 8) != 0);
    const int32_t format = data[0] & 16 ? kFormatCompressedAlpha : data[0] & 32 ? kFormatBGRA : kFormatCompressed;
    const int32_t w = 1 << (file[7] % 12), h = 1 << (file[8] % 12);
    TextureResource* t = (file[6] & 0x80) ? context.createCubeTexture(std::min(w, 1024), format, false, 0, nullptr)
                                          : context.createTexture(w, h, format, false, 0, nullptr);
    if (t) {
        Stage3DError e;
        context.uploadCompressedTexture(t, file.data(), file.size(), 0, &e);
        t->release();
    }
    return 0;
}
