#pragma once
// Builds shader bytecode for the tests token by token: registers, samplers
// and whole programs, written the way content's assemblers lay them out.
#include <cstdint>
#include <vector>

#include "render/stage3d/VGALProgram.h"

namespace vgaltest {

using coreplayer::vgal::Destination;
using coreplayer::vgal::Source;
using coreplayer::vgal::Token;
namespace v = coreplayer::vgal;

// Swizzle from four components given as letters ("xyzw", "yyyy", "xz" is
// padded with its last letter as content assemblers do).
inline uint8_t swz(const char* s)
{
    uint8_t out = 0;
    int c = 0;
    for (int i = 0; i < 4; i++) {
        if (*s) {
            c = *s == 'x' ? 0 : *s == 'y' ? 1 : *s == 'z' ? 2 : 3;
            s++;
        }
        out = uint8_t(out | c << (2 * i));
    }
    return out;
}

inline uint8_t mask(const char* s)
{
    uint8_t m = 0;
    for (; *s; s++)
        m = uint8_t(m | (*s == 'x' ? 1 : *s == 'y' ? 2 : *s == 'z' ? 4 : 8));
    return m;
}

inline Source src(uint8_t type, uint16_t number, uint8_t swizzle = 0xE4)
{
    Source s;
    s.setNumber(number);
    s.b[3] = swizzle;
    s.b[4] = type;
    return s;
}
inline Source src(uint8_t type, uint16_t number, const char* swizzle) { return src(type, number, swz(swizzle)); }

// constant[index.component + offset]
inline Source indirect(uint8_t indexType, uint16_t indexNumber, uint8_t component, int8_t offset, uint8_t swizzle = 0xE4)
{
    Source s = src(v::kConstant, indexNumber, swizzle);
    s.b[2] = uint8_t(offset);
    s.b[5] = indexType;
    s.b[6] = component;
    s.b[7] = 0x80;
    return s;
}

struct SamplerSpec {
    uint16_t number = 0;
    uint8_t dimension = 0, filter = 1, mipmap = 0, wrapping = 0, special = 0, format = 0;
    int8_t bias = 0;
};
inline Source sampler(const SamplerSpec& s)
{
    Source f;
    f.setNumber(s.number);
    f.b[2] = uint8_t(s.bias);
    f.b[4] = v::kSampler;
    f.b[5] = uint8_t(s.format | s.dimension << 4);
    f.b[6] = uint8_t(s.special | s.wrapping << 4);
    f.b[7] = uint8_t(s.mipmap | s.filter << 4);
    return f;
}
inline Source sampler(uint16_t number) { return sampler(SamplerSpec{number}); }

inline Destination dst(uint8_t type, uint16_t number, uint8_t m = 15)
{
    Destination d;
    d.type = type, d.number = number, d.mask = m;
    return d;
}
inline Destination dst(uint8_t type, uint16_t number, const char* m) { return dst(type, number, mask(m)); }

struct Program {
    std::vector<uint8_t> bytes;
    explicit Program(uint8_t shaderType, uint32_t version = 1)
    {
        bytes = {0xA0, 0, 0, 0, 0, 0xA1, shaderType};
        v::writeU32(bytes.data() + 1, version);
    }
    Program& op(uint32_t opcode, Destination d, Source a = Source{}, Source b = Source{})
    {
        Token t;
        t.opcode = opcode, t.dest = d, t.source1 = a, t.source2 = b;
        const size_t at = bytes.size();
        bytes.resize(at + 24);
        t.write(bytes.data() + at);
        return *this;
    }
    const uint8_t* data() const { return bytes.data(); }
    int32_t size() const { return int32_t(bytes.size()); }
};

// The usual pair of the tests: the vertex program copies attribute 0 to the
// output and attribute 1 to varying 0; the fragment program writes what it
// is given.
inline Program passThroughVertex()
{
    Program p(v::kVertex);
    p.op(v::kMov, dst(v::kOutput, 0), src(v::kAttribute, 0));
    p.op(v::kMov, dst(v::kVarying, 0), src(v::kAttribute, 1));
    return p;
}

} // namespace vgaltest
