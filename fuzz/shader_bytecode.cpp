// Reads damaged shader byte code and interpreter programs and runs what
// loads: no crash, hang or unbounded memory, and nothing written outside
// the output. The first byte picks the form: content byte code as given,
// byte code after a valid head, operations built from the input over a few
// registers after that head (so the translator's cases are reached), or
// raw interpreter records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/bitmap/ShaderByteCode.h"
#include "render/bitmap/ShaderInterpreter.h"

using namespace coreplayer;

namespace {

// version 1; _OutCoord in f0.xy; output float4 in f3; inputs 0 (4 channels) and 1 (3 channels)
const uint8_t kHead[] = {0xa5, 1,    0,    0,    0,    0xa1, 1,    2,    0,    0,    0x0c, '_', 'O', 'u', 't',
                         'C',  'o',  'o',  'r',  'd',  0,    0xa1, 2,    4,    3,    0,    0x0f, 'd', 's', 't',
                         0,    0xa3, 0,    4,    's',  0,    0xa3, 1,    3,    't',  0};

void runOver(const std::shared_ptr<const ShaderProgram>& program, uint8_t mode)
{
    if (!program)
        return;
    // Guard words around the output catch a write outside it.
    constexpr int W = 6, H = 3;
    constexpr uint32_t kGuard = 0xDEADBEEFu;
    std::vector<uint32_t> out(W * H * 4 + 8, kGuard);
    std::vector<uint32_t> in8 = {0xFF102030u, 0x80402010u, 0u, 0xFFFFFFFFu, 0x01010101u, 0x7F7F7F7Fu};
    std::vector<float> inF = {0.5f, -1, 2, 1e30f, 0, 0.25f, 1, 1, 1, -0.0f, 3, 4, 5, 6, 7, 8, 9, 10};
    ShaderContext ctx(program);
    ShaderImage o;
    o.width = W;
    o.height = H;
    const bool floats = mode & 1;
    o.kind = floats ? ShaderImage::kFloat : ShaderImage::kBGRA8;
    o.channels = floats ? 1 + (mode >> 1 & 3) : 4;
    o.rowBytes = intptr_t(W) * o.bytesPerPixel();
    o.pixels = reinterpret_cast<uint8_t*>(out.data() + 4);
    ctx.setImage(0, o);
    ShaderImage a;
    a.width = 3;
    a.height = 2;
    a.rowBytes = 12;
    a.pixels = reinterpret_cast<uint8_t*>(in8.data());
    ctx.setImage(1, a);
    ShaderImage b;
    b.width = 2;
    b.height = 3;
    b.kind = ShaderImage::kFloat;
    b.channels = 3;
    b.rowBytes = 24;
    b.pixels = reinterpret_cast<uint8_t*>(inF.data());
    ctx.setImage(2, b);
    if (mode & 8)
        ctx.setSampleOffset(1, 0.5f, 0.5f);
    shadeRows(ctx, 0, H);
    const size_t used = size_t(W * H) * size_t(o.bytesPerPixel()) / 4;
    for (size_t i = 0; i < 4; ++i)
        if (out[i] != kGuard)
            std::abort();
    for (size_t i = 4 + used; i < out.size(); ++i)
        if (out[i] != kGuard)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const uint8_t form = data[0] % 4, mode = data[0] >> 2;
    std::vector<uint8_t> bytes;
    if (form == 1 || form == 3)
        bytes.assign(kHead, kHead + sizeof kHead);
    if (form == 3) {
        for (size_t i = 1; i + 6 <= size; i += 6) {
            const uint8_t* c = data + i;
            uint8_t op = uint8_t(c[0] % 0x3F);
            if (op == 0x33) // a loop is refused before anything else is read
                op = 0x1D;
            auto reg = [](uint8_t v) { return uint16_t((v % 6) | (v & 0x80 ? 0x8000 : 0)); };
            uint16_t d = reg(c[1]), r = reg(c[3]);
            bytes.insert(bytes.end(), {op, uint8_t(d), uint8_t(d >> 8), c[2]});
            if (op == 0x32)
                bytes.insert(bytes.end(), {c[3], c[4], c[5], 0});
            else
                bytes.insert(bytes.end(), {uint8_t(r), uint8_t(r >> 8), c[4], uint8_t(op >= 0x30 ? c[5] % 3 : 0)});
        }
    } else {
        bytes.insert(bytes.end(), data + 1, data + size);
    }
    if (form == 2) {
        // Raw records after a header that claims them all.
        std::vector<ShaderRecord> records(1 + bytes.size() / sizeof(ShaderRecord));
        if (!bytes.empty())
            std::memcpy(records.data() + 1, bytes.data(), (records.size() - 1) * sizeof(ShaderRecord));
        records[0].op = shaderop::kHeader;
        records[0].w1 = int32_t(records.size());
        records[0].w3 = mode * 7;
        runOver(ShaderProgram::load(records.data(), records.size(), nullptr), mode);
        return 0;
    }
    ShaderByteCode code;
    if (!code.read(bytes.data(), bytes.size(), nullptr))
        return 0;
    std::vector<ShaderValue> values(code.parameters.size());
    for (size_t i = 0; i < values.size(); ++i) {
        values[i].type = code.parameters[i].type;
        values[i].floats.assign(size_t(i % 5), 0.75f);
        values[i].ints.assign(size_t(i % 3), -3);
    }
    ShaderTranslation t;
    if (translateShader(code, values, t, nullptr))
        runOver(t.program, mode);
    return 0;
}
