// Feeds damaged Stage3D shader bytecode to the validator, and every program
// it accepts on to the rewriter (under the translation's and the
// instruction counter's rule sets), whose output must validate in extended
// mode, and to the GLSL translation. The first byte picks the form: bytes as
// given, bytes after a valid header, or tokens built from the input over a
// few registers after that header, or one of two valid programs with some
// bytes changed (so the checks past the header are reached).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/stage3d/VGALProgram.h"
#include "render/stage3d/VGALRewriter.h"
#include "render/stage3d/VGALTranslator.h"

using namespace coreplayer;

namespace {

std::vector<uint8_t> header(uint8_t type) { return {0xA0, 1, 0, 0, 0, 0xA1, type}; }

// Six input bytes make one token: opcode, destination, two sources, each
// field drawn from the values content uses (and a few it must not).
std::vector<uint8_t> structured(const uint8_t* data, size_t size)
{
    static const uint8_t types[] = {0, 1, 2, 3, 4, 5, 2, 2};
    std::vector<uint8_t> p = header(data[0] & 1);
    for (size_t at = 1; at + 6 <= size && p.size() < 7 + 24 * 64; at += 6) {
        const uint8_t* b = data + at;
        vgal::Token t;
        t.opcode = b[0] % 48;
        t.dest.type = types[b[1] & 7];
        t.dest.number = uint16_t(b[1] >> 3 & 3);
        t.dest.mask = uint8_t(b[2] & 15);
        if ((b[2] >> 4) == 15)
            t.dest.mask = 0;
        for (int s = 0; s < 2; s++) {
            vgal::Source& src = s ? t.source2 : t.source1;
            const uint8_t k = b[3 + s];
            src.b[4] = types[k & 7];
            src.setNumber(uint16_t(k >> 3 & 3));
            src.b[3] = b[5] ^ uint8_t(s * 0x5A);
            if (src.b[4] == vgal::kSampler) {
                src.b[5] = uint8_t(k >> 5 & 1) << 4 | uint8_t(k >> 6);
                src.b[6] = uint8_t(b[5] & 0x18);
                src.b[7] = uint8_t((b[5] & 1) << 4 | (b[5] >> 1 & 3));
                src.b[3] = 0;
            } else if ((k & 0xE0) == 0xE0 && src.b[4] == vgal::kConstant) {
                src.b[5] = types[b[5] & 3]; // an indirect read
                src.b[6] = uint8_t(b[5] >> 2 & 3);
                src.b[2] = uint8_t(b[5] >> 4);
                src.b[7] = 0x80;
            }
            if (vgal::opcodeInfo(t.opcode < 46 ? t.opcode : 0).source2 == 0 && s == 1 && !(b[0] & 0x80))
                src = vgal::Source{};
        }
        const size_t end = p.size();
        p.resize(end + 24);
        t.write(p.data() + end);
    }
    return p;
}

// Valid programs that a few changed bytes keep mostly valid.
std::vector<uint8_t> seeded(const uint8_t* data, size_t size)
{
    using namespace vgal;
    std::vector<uint8_t> p;
    auto op = [&](uint32_t opcode, uint8_t dtype, uint16_t dnum, uint8_t mask, uint8_t t1, uint16_t n1, uint8_t s1, uint8_t t2,
                  uint16_t n2, uint8_t s2, uint8_t sampler = 0) {
        Token t;
        t.opcode = opcode;
        t.dest.type = dtype, t.dest.number = dnum, t.dest.mask = mask;
        t.source1.b[4] = t1, t.source1.setNumber(n1), t.source1.b[3] = s1;
        if (sampler) {
            t.source2.b[4] = kSampler, t.source2.b[7] = uint8_t(0x10 | sampler % 3);
            t.source2.b[5] = uint8_t(sampler >> 2 & 0x12);
        } else if (t2 != 0xFF)
            t.source2.b[4] = t2, t.source2.setNumber(n2), t.source2.b[3] = s2;
        const size_t end = p.size();
        p.resize(end + 24);
        t.write(p.data() + end);
    };
    const uint8_t none = 0xFF;
    if (data[0] & 4) {
        p = header(kFragment);
        op(kTex, kTemporary, 0, 15, kVarying, 0, 0xE4, none, 0, 0, uint8_t(1 | data[0]));
        op(kMul, kTemporary, 1, 7, kTemporary, 0, 0x1B, kConstant, 2, 0xE4);
        op(kKil, 0, 0, 0, kTemporary, 1, 0x55, none, 0, 0);
        op(kNrm, kTemporary, 1, 7, kTemporary, 0, 0xE4, none, 0, 0);
        op(kSge, kTemporary, 2, 15, kTemporary, 0, 0xE4, kVarying, 1, 0xE4);
        op(kAdd, kOutput, 0, 15, kTemporary, 2, 0xE4, kTemporary, 0, 0xE4);
    } else {
        p = header(kVertex);
        op(kM44, kOutput, 0, 15, kAttribute, 0, 0xE4, kConstant, 0, 0xE4);
        op(kM33, kTemporary, 0, 7, kAttribute, 1, 0xE4, kConstant, 4, 0xE4);
        op(kMov, kTemporary, 0, 8, kAttribute, 1, 0xFF, none, 0, 0);
        op(kNrm, kTemporary, 1, 7, kTemporary, 0, 0xE4, none, 0, 0);
        op(kMov, kVarying, 0, 15, kTemporary, 0, 0xE4, none, 0, 0);
        op(kCrs, kTemporary, 1, 7, kTemporary, 0, 0xC9, kAttribute, 2, 0xE4);
        op(kMov, kTemporary, 1, 8, kAttribute, 1, 0xFF, none, 0, 0);
        op(kSeq, kVarying, 1, 15, kTemporary, 1, 0xE4, kAttribute, 3, 0x00);
    }
    for (size_t i = 1; i + 1 < size; i += 2)
        p[7 + data[i] % (p.size() - 7)] ^= data[i + 1];
    return p;
}

void rewriteChecked(const std::vector<uint8_t>& program, uint32_t rules)
{
    std::vector<uint8_t> out;
    if (!rewriteVGAL(program.data(), int32_t(program.size()), rules, out) || out.empty())
        return;
    ShaderErrorReport silent;
    if (!validateVGAL(out.data(), int32_t(out.size()), true, 2, silent, "")) {
        std::fprintf(stderr, "rewritten program does not validate (rules %08x)\n", unsigned(rules));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint8_t> program;
    switch (data[0] % 4) {
    case 0: program.assign(data + 1, data + size); break;
    case 1:
        program = header(data[0] >> 7);
        program.insert(program.end(), data + 1, data + size);
        break;
    case 2:
        if (size > 1)
            program = structured(data + 1, size - 1);
        break;
    default: program = seeded(data, size); break;
    }
    ShaderErrorReport report([](int32_t, const std::string*, int32_t) {}, true);
    const int32_t length = int32_t(program.size());
    // The rewriter takes what it is given without a crash, valid or not.
    std::vector<uint8_t> scratch;
    rewriteVGAL(program.data(), length, uint32_t(data[0]) * 0x9E3779B9u, scratch);
    if (!validateVGAL(program.data(), length, false, 1, report, "vertex"))
        return 0;
    VGALProgramInfo info;
    describeVGALProgram(program.data(), length, info);
    const bool fragment = program[6] == vgal::kFragment;
    rewriteChecked(program, fragment ? vgalrules::kGLSLFragment | vgalrules::kAlphaSplit : vgalrules::kGLSLVertex);
    rewriteChecked(program, fragment ? 0x31DD321Bu | 0x8000000u : 0x07B34370u | 0x88000000u);
    rewriteChecked(program, 0xFFFFFFFFu);
    VGALStageText text;
    translateVGALStage(fragment ? 1 : 0, program.data(), length, info, "NVIDIA Corporation", data[0] & 8 ? "NVIDIA Tegra" : "x",
                       (data[0] & 16) != 0, text);
    // The description of any accepted program links with itself or reports.
    ShaderErrorReport linkage([](int32_t, const std::string*, int32_t) {}, true);
    checkVGALLinkage(info, info, linkage);
    return 0;
}
