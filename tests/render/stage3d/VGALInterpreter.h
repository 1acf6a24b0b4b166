/*
 * Executes a program token by token on plain float registers and leaves the results in those
 * registers for the caller to look at. The caller fills the inputs, sets the texture function if
 * lookups matter, calls run, then reads the output, the varyings and the kill flag. For each token
 * the sources pass through read, which swizzles what base fetches, and base finds plain registers
 * through reg. The destination goes through reg as well, so reads and writes share one register
 * map. Registers and the flag carry over from one run to the next, so independent runs need a
 * fresh machine or refilled state.
 */
#pragma once
// A reference interpreter of shader bytecode, written from the format's
// description alone: it runs one program over four-float registers on the
// CPU, so pictures and the rewriter's output can be checked against it
// independently of the GLSL translation. Every source is read before the
// destination is written; the arithmetic is the one the GLSL forms state
// (square roots, logarithms and powers of the absolute value).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "render/stage3d/VGALProgram.h"

namespace vgaltest {

struct Vec4 {
    float v[4] = {0, 0, 0, 0};
    float& operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
};

// The array sizes here are repeated as limits in reg, and the constant count again in base; change
// them together.
struct VGALMachine {
    Vec4 attributes[8], constants[128], varyings[8], temps[8], internal[16], address, output;
    bool killed = false;
    // Texture lookup: sampler field, coordinates (already swizzled), result.
    std::function<Vec4(const coreplayer::vgal::Source& field, const Vec4& coords)> sample;

    // Returns null for an unknown type or a number past the array. Reads turn that null into
    // zeros, while run treats it as a failure when it is the destination. Output and address are
    // single registers, so their number is ignored, and both internal kinds share one array.
    Vec4* reg(uint8_t type, uint32_t n)
    {
        namespace v = coreplayer::vgal;
        switch (type) {
        case v::kAttribute: return n < 8 ? &attributes[n] : nullptr;
        case v::kConstant: return n < 128 ? &constants[n] : nullptr;
        case v::kTemporary: return n < 8 ? &temps[n] : nullptr;
        case v::kVarying: return n < 8 ? &varyings[n] : nullptr;
        case v::kOutput: return &output;
        case v::kInternalTemporary:
        case v::kInlineTemporary: return n < 16 ? &internal[n] : nullptr;
        case v::kAddress: return &address;
        default: return nullptr;
        }
    }

    // Fetches a register before swizzling. The plus argument steps to following registers, which
    // is how the matrix opcodes reach their later rows.
    Vec4 base(const coreplayer::vgal::Source& s, int plus)
    {
        namespace v = coreplayer::vgal;
        // This source is (0, 1, 0, 0) whatever its number, so a swizzle can build any mix of zeros
        // and ones from it.
        if (s.type() == v::kInternalConstant) {
            Vec4 c;
            c[1] = 1;
            return c;
        }
        if (s.indirect()) {
            Vec4* index = reg(s.indexType(), s.number());
            // The index component is cut to an integer, then offset and row are added: an index of
            // 3 with offset 5 reads constant 8, and row 2 of a matrix there reads constant 10. A
            // missing index register gives -1, which fails the range test below and reads as
            // zeros.
            const int at = index ? int((*index)[s.indexComponent() & 3]) + s.offset() + plus : -1;
            return at >= 0 && at < 128 ? constants[at] : Vec4{};
        }
        Vec4* r = reg(s.type(), uint32_t(s.number()) + uint32_t(plus));
        return r ? *r : Vec4{};
    }
    Vec4 read(const coreplayer::vgal::Source& s, int plus = 0)
    {
        // A copy, so an instruction may name the same register as source and destination.
        const Vec4 b = base(s, plus);
        Vec4 out;
        // Two bits per component, lowest first: 0xE4 gives 0, 1, 2, 3 and leaves the order as it
        // is, while 0x55 repeats component 1 four times.
        for (int i = 0; i < 4; i++)
            out[i] = b[s.swizzle() >> (2 * i) & 3];
        return out;
    }

    static float dot(const Vec4& a, const Vec4& b, int n)
    {
        float s = 0;
        for (int i = 0; i < n; i++)
            s += a[i] * b[i];
        return s;
    }

    // Runs the whole program; false for an opcode it does not know.
    bool run(const uint8_t* program, int32_t length)
    {
        namespace v = coreplayer::vgal;
        // Stops when less than a whole token is left, so trailing bytes are not executed.
        for (int32_t at = v::kHeaderSize; at + v::kTokenSize <= length; at += v::kTokenSize) {
            const v::Token t = v::Token::read(program + at);
            const Vec4 a = read(t.source1);
            // A sampler field is no register, so it is not read here; the texture opcode takes it
            // straight from the token.
            const Vec4 b = t.source2.type() == v::kSampler ? Vec4{} : read(t.source2);
            // Starts at zero, so components an opcode does not compute, such as the fourth of a
            // cross product, are written as 0 if the mask selects them.
            Vec4 r;
            // Calls f once per component with both sources; the one-source opcodes ignore the
            // second argument.
            auto each = [&](auto f) {
                for (int i = 0; i < 4; i++)
                    r[i] = f(a[i], b[i]);
            };
            switch (t.opcode) {
            case v::kMov: r = a; break;
            case v::kAdd: each([](float x, float y) { return x + y; }); break;
            case v::kSub: each([](float x, float y) { return x - y; }); break;
            case v::kMul: each([](float x, float y) { return x * y; }); break;
            case v::kDiv: each([](float x, float y) { return x / y; }); break;
            case v::kRcp: each([](float x, float) { return 1.0f / x; }); break;
            case v::kMin: each([](float x, float y) { return std::fmin(x, y); }); break;
            case v::kMax: each([](float x, float y) { return std::fmax(x, y); }); break;
            case v::kFrc: each([](float x, float) { return x - std::floor(x); }); break;
            case v::kSqt: each([](float x, float) { return std::sqrt(std::fabs(x)); }); break;
            case v::kRsq: each([](float x, float) { return 1.0f / std::sqrt(std::fabs(x)); }); break;
            case v::kPow: each([](float x, float y) { return std::pow(std::fabs(x), y); }); break;
            case v::kLog: each([](float x, float) { return std::log2(std::fabs(x)); }); break;
            case v::kExp: each([](float x, float) { return std::exp2(x); }); break;
            case v::kSin: each([](float x, float) { return std::sin(x); }); break;
            case v::kCos: each([](float x, float) { return std::cos(x); }); break;
            case v::kAbs: each([](float x, float) { return std::fabs(x); }); break;
            case v::kNeg: each([](float x, float) { return -x; }); break;
            case v::kSat: each([](float x, float) { return std::fmin(std::fmax(x, 0.0f), 1.0f); }); break;
            case v::kSge: each([](float x, float y) { return x >= y ? 1.0f : 0.0f; }); break;
            case v::kSlt: each([](float x, float y) { return x < y ? 1.0f : 0.0f; }); break;
            case v::kSeq: each([](float x, float y) { return x == y ? 1.0f : 0.0f; }); break;
            case v::kSne: each([](float x, float y) { return x != y ? 1.0f : 0.0f; }); break;
            case v::kNrm: {
                const float n = std::sqrt(dot(a, a, 3));
                for (int i = 0; i < 3; i++)
                    r[i] = a[i] / n;
                break;
            }
            case v::kCrs:
                r[0] = a[1] * b[2] - a[2] * b[1];
                r[1] = a[2] * b[0] - a[0] * b[2];
                r[2] = a[0] * b[1] - a[1] * b[0];
                break;
            case v::kDp3: r[0] = r[1] = r[2] = r[3] = dot(a, b, 3); break;
            case v::kDp4: r[0] = r[1] = r[2] = r[3] = dot(a, b, 4); break;
            case v::kM33:
            case v::kM43:
            case v::kM44: {
                // Rows written and components summed: 3 by 3 for M33, 3 by 4 for M43, 4 by 4 for
                // M44. Each row is fetched from the next register on, with the same swizzle; the b
                // read above is not used.
                const int rows = t.opcode == v::kM44 ? 4 : 3, n = t.opcode == v::kM33 ? 3 : 4;
                for (int i = 0; i < rows; i++)
                    r[i] = dot(a, read(t.source2, i), n);
                break;
            }
            case v::kKil:
                // Written as a negation so that NaN kills too, while 0 survives. The program runs
                // on after a kill, and continue skips the destination write because this opcode
                // has no result.
                if (!(a[0] >= 0))
                    killed = true;
                continue;
            case v::kTex:
                if (sample)
                    r = sample(t.source2, a);
                break;
            default: return false;
            }
            Vec4* d = reg(t.dest.type, t.dest.number);
            // Failure stops the run here, but what earlier tokens wrote stays in the registers.
            if (!d)
                return false;
            for (int i = 0; i < 4; i++)
                if (t.dest.mask >> i & 1)
                    (*d)[i] = r[i];
        }
        return true;
    }
};

} // namespace vgaltest
