#pragma once
// Random valid shader programs for the tests: four temporaries are written
// whole first (so any later read is valid), then random instructions over
// attributes or varyings, constants, those temporaries, indirect constant
// reads (vertex) and texture lookups and kil (fragment), then the outputs.
#include <cstdint>
#include <random>

#include "tests/render/stage3d/VGALAssembler.h"
#include "tests/render/stage3d/VGALInterpreter.h"

namespace vgaltest {

// Constants are shared out by number: direct operands use 0 to 15, and 16 is kept for the indices
// of indirect reads.
class RandomPrograms {
public:
    explicit RandomPrograms(uint32_t seed) : rng_(seed) {}

    // Gives 0 to n - 1; n must be positive.
    int pick(int n) { return int(rng_() % uint32_t(n)); }

    // continuous: no instruction whose result jumps (frc, comparisons,
    // kil), so a result computed another way cannot land on the other side.
    Program make(uint8_t shaderType, int instructions, bool continuous = false)
    {
        const bool fragment = shaderType == v::kFragment;
        const uint8_t input = fragment ? v::kVarying : v::kAttribute;
        Program p(shaderType);
        // Any byte is a valid swizzle, since each two-bit pair names one of four components. The
        // default mask writes all four of them.
        for (uint16_t t = 0; t < 4; t++)
            p.op(v::kMov, dst(v::kTemporary, t), src(input, uint16_t(t), uint8_t(rng_())));
        static const uint32_t vertexOps[] = {v::kMov, v::kAdd, v::kSub, v::kMul, v::kDiv, v::kRcp, v::kMin, v::kMax,
                                             v::kFrc, v::kSqt, v::kRsq, v::kPow, v::kLog, v::kExp, v::kNrm, v::kSin,
                                             v::kCos, v::kCrs, v::kDp3, v::kDp4, v::kAbs, v::kNeg, v::kSat, v::kM33,
                                             v::kM44, v::kM43, v::kSge, v::kSlt, v::kSeq, v::kSne};
        // There are 30 entries, and fragment programs use the table too. A fragment roll goes up
        // to 33: 30 is kil and 31 to 33 are texture lookups, while a vertex roll stops at 29.
        const int opCount = int(sizeof vertexOps / sizeof vertexOps[0]);
        for (int i = 0; i < instructions; i++) {
            const int roll = pick(fragment ? opCount + 4 : opCount);
            if (roll >= opCount) {
                if (roll == opCount && continuous) {
                    // Takes the step back so the program still gets the requested number of
                    // instructions.
                    i--;
                    continue;
                }
                if (roll == opCount) {
                    p.op(v::kKil, Destination{}, src(v::kTemporary, uint16_t(pick(4)), v::replicateComponent(uint8_t(pick(4)))));
                    continue;
                }
                SamplerSpec s;
                // Filter and bias follow from the sampler number, so lookups of one sampler within
                // a program agree on its settings.
                s.number = uint16_t(pick(3));
                s.filter = uint8_t(s.number & 1);
                s.bias = s.number == 2 ? int8_t(-8) : int8_t(0);
                p.op(v::kTex, dst(v::kTemporary, uint16_t(pick(4)), randomMask()), operand(fragment, input), sampler(s));
                continue;
            }
            const uint32_t op = vertexOps[roll];
            if (continuous && (op == v::kFrc || op == v::kSge || op == v::kSlt || op == v::kSeq || op == v::kSne)) {
                i--;
                continue;
            }
            const v::OpcodeInfo& info = v::opcodeInfo(op);
            const bool matrix = op == v::kM33 || op == v::kM44 || op == v::kM43;
            // Opcodes with this flag get x, y and z only, not a random mask.
            uint8_t m = (info.flags & v::kFlagMaskXYZ) ? 7 : randomMask();
            Source a = operand(fragment, input), b;
            if (matrix) {
                // The first row is constant 0 to 11, so a fourth row ends at 14 at most and stays
                // clear of the index constant 16.
                b = src(v::kConstant, uint16_t(pick(12)));
                if (a.type() == v::kConstant)
                    a = src(v::kTemporary, uint16_t(pick(4)), uint8_t(rng_()));
            } else if (info.source2) {
                b = operand(fragment, input);
                // Two constant sources do not meet in one instruction; the second becomes a
                // temporary. Indirect operands are built with the constant type, so they count
                // here as well.
                if (a.type() == v::kConstant && b.type() == v::kConstant)
                    b = src(v::kTemporary, uint16_t(pick(4)), uint8_t(rng_()));
            } else if (a.type() == v::kConstant && op != v::kMov)
                a = src(v::kTemporary, uint16_t(pick(4)), uint8_t(rng_()));
            p.op(op, dst(v::kTemporary, uint16_t(pick(4)), m), a, b);
        }
        if (fragment)
            p.op(v::kMov, dst(v::kOutput, 0), src(v::kTemporary, uint16_t(pick(4))));
        else {
            // Temporary 0 goes to the output and all four go to varyings, so a wrong value left in
            // any of them shows in the results.
            p.op(v::kMov, dst(v::kOutput, 0), src(v::kTemporary, 0));
            for (uint16_t i = 0; i < 4; i++)
                p.op(v::kMov, dst(v::kVarying, i), src(v::kTemporary, i));
        }
        return p;
    }

    // Inputs of one run: values in [-2, 2], constant 16 holds small indices.
    void fill(VGALMachine& m)
    {
        std::uniform_real_distribution<float> d(-2.0f, 2.0f);
        for (Vec4& r : m.attributes)
            for (float& x : r.v)
                x = d(rng_);
        for (Vec4& r : m.varyings)
            for (float& x : r.v)
                x = d(rng_);
        for (Vec4& r : m.constants)
            for (float& x : r.v)
                x = d(rng_);
        // Must come after the loop above, which fills this register too. With the offsets 0 to 7
        // that operand picks, indirect reads land on constants 1 to 11.
        m.constants[16] = Vec4{{1, 2, 3, 4}};
        m.sample = [](const Source& field, const Vec4& c) {
            Vec4 r;
            // The factor differs by sampler number and by the special bit tested: sampler 2 gives
            // 3, or 13 with the bit set. A lookup with the wrong field therefore gives another
            // colour, while equal fields and coordinates give the same one.
            const float k = float(field.number() + 1) + (field.special() & 8 ? 10.0f : 0.0f);
            for (int i = 0; i < 4; i++)
                r[i] = std::sin(c[0] * k + float(i)) * 0.5f + std::cos(c[1] * (k + float(i)));
            return r;
        };
    }

private:
    uint8_t randomMask()
    {
        // An empty mask would make the instruction write nothing, so 0 becomes the full mask.
        const uint8_t m = uint8_t(rng_() & 15);
        return m ? m : 15;
    }
    Source operand(bool fragment, uint8_t input)
    {
        // Fragment programs roll three cases and so never reach the indirect read in the default
        // case.
        switch (pick(fragment ? 3 : 4)) {
        case 0: return src(input, uint16_t(pick(4)), uint8_t(rng_()));
        case 1: return src(v::kConstant, uint16_t(pick(16)), uint8_t(rng_()));
        case 2: return src(v::kTemporary, uint16_t(pick(4)), uint8_t(rng_()));
        default: return indirect(v::kConstant, 16, uint8_t(pick(4)), int8_t(pick(8)), uint8_t(rng_()));
        }
    }

    std::mt19937 rng_;
};

} // namespace vgaltest
