/*
 * Translates a shader program from 24-byte tokens into Direct3D 9 style shader tokens so that its
 * size can be measured against a profile's limits. The check runs the measurement, which rewrites
 * the program, describes the result, feeds it to the builder, counts the tokens built and sets the
 * limits they are then compared with. The description must come from the same bytes the builder
 * walks, because declarations and register bases are derived from it. An instruction the builder
 * cannot express ends the measurement, and the check then lets the program pass.
 */
#include "render/stage3d/VGALProgramBuilder.h"

#include <cstring>
#include <vector>

#include "render/stage3d/VGALRewriter.h"

namespace coreplayer {

namespace {

using namespace vgal;

// Shader-model instructions.
enum : uint32_t {
    kOpMov = 1, kOpAdd = 2, kOpMad = 4, kOpMul = 5, kOpRcp = 6, kOpRsq = 7, kOpDp3 = 8, kOpDp4 = 9, kOpMin = 10,
    kOpMax = 11, kOpSlt = 12, kOpSge = 13, kOpExp = 14, kOpLog = 15, kOpFrc = 19, kOpM4x4 = 20, kOpM4x3 = 21,
    kOpM3x3 = 23, kOpDcl = 31, kOpPow = 32, kOpCrs = 33, kOpSgn = 34, kOpAbs = 35, kOpNrm = 36, kOpSinCos = 37,
    kOpIfc = 41, kOpElse = 42, kOpEndif = 43, kOpMova = 46, kOpTexKill = 65, kOpTexld = 66, kOpDef = 81, kOpCmp = 88,
    kOpDsx = 91, kOpDsy = 92, kOpSetp = 94, kOpTexldl = 95,
};
// Register types.
enum : uint32_t {
    // Address and texture registers share the value 3: it means the address register in a vertex
    // program and a texture coordinate in a fragment program, so the program kind decides how it
    // reads.
    kRegTemp = 0, kRegInput = 1, kRegConst = 2, kRegAddress = 3, kRegTexture = 3, kRegRastOut = 4, kRegOutput = 6,
    kRegColorOut = 8, kRegSampler = 10, kRegPredicate = 19,
};
constexpr uint32_t kUsageTexcoord = 5;
constexpr uint32_t kPredicated = 1u << 28;

// Packs a register token. The five-bit type is split, low three bits at bit 28 and high two at bit
// 11, and the number keeps only its low 11 bits. Sampler 3, type 10, gives 0x80000000 | 3 | 2 <<
// 28 | 1 << 11 = 0xA0000803.
uint32_t param(uint32_t type, uint32_t number)
{
    return 0x80000000u | (number & 0x7FF) | (type & 7) << 28 | (type >> 3 & 3) << 11;
}

// The four builder constants (def values).
const float kBuilderConstants[4][4] = {
    {0.0f, 1.0f, 0.0f, 0.0f},
    {-1.5500992e-06f, -2.1701389e-05f, 0.0026041667f, 0.00026041668f},
    {-0.020833334f, -0.125f, 1.0f, 0.5f},
    {0.15915494f, 0.5f, 6.2831855f, -3.1415927f},
};

class Builder {
public:
    Builder(int32_t kind, bool constrained, const VGALProgramInfo& info)
        : vertex_(kind == 0), constrained_(constrained), info_(info)
    {
        const bool v2 = info.version >= 2;
        sm3_ = v2;
        // A header version of 2 or more wins over the constrained flag here, though that flag
        // still lowers the vertex constant base and the temporary base below.
        version_ = v2 ? 0x0300 : constrained ? 0x0200 : 0x0201;
        const int32_t vertexConstants = constrained || !v2 ? 128 : 250;
        // The four builder constants sit from this base up and the position constant directly
        // after them. A version 1 vertex program gets 128 to 131 and then 132; a fragment program
        // starts at 28.
        constantBase_ = uint32_t(vertex_ ? vertexConstants : 28);
        tempBase_ = constrained ? 7 : 8;
        positionTemp_ = tempBase_ + 4;
        positionConstant_ = constantBase_ + 4;
    }

    // Translates whole tokens only: a length of 60 yields the tokens at 7 and 31 and ignores the
    // last 5 bytes. On false the buffer holds a partial translation, so the caller must not count
    // it.
    bool build(const uint8_t* program, int32_t length)
    {
        out_.push((vertex_ ? 0xFFFE0000u : 0xFFFF0000u) | version_);
        declarations();
        for (int32_t at = kHeaderSize; at + kTokenSize <= length; at += kTokenSize)
            if (!instruction(Token::read(program + at)))
                return false;
        if (vertex_) {
            // The position: every write of the output went to positionTemp.
            const uint32_t position = sm3_ ? param(kRegOutput, 11) : param(kRegRastOut, 0);
            // Output registers cannot be read back, which is why the position is gathered in a
            // temporary first. This computes temporary * constant + temporary into the real
            // output, and adds one instruction to each vertex program.
            emit(kOpMad, {position, param(kRegTemp, positionTemp_), param(kRegConst, positionConstant_),
                          param(kRegTemp, positionTemp_)});
        }
        return true;
    }
    const ShaderTokenBuffer& tokens() const { return out_; }

private:
    void emit(uint32_t opcode, std::initializer_list<uint32_t> params, uint32_t flags = 0)
    {
        // The length field at bit 24 counts the parameter tokens without the opcode token itself.
        // A mad with four parameters becomes 0x04000004. Flags must stay clear of that field, as
        // the predicate flag at bit 28 does.
        out_.push(opcode | flags | uint32_t(params.size()) << 24);
        for (uint32_t p : params)
            out_.push(p);
    }

    void declarations()
    {
        if (!vertex_) {
            for (uint32_t i = 0; i < 8; i++)
                if (info_.varyings[i]) {
                    // Version 3 inputs carry a usage and an index at bit 16, the same pair the
                    // vertex side declares for its outputs. Earlier versions name the texture
                    // register alone. The register type chosen here must agree with registerParam.
                    if (sm3_)
                        emit(kOpDcl, {0x80000000u | kUsageTexcoord | i << 16, param(kRegInput, i)});
                    else
                        emit(kOpDcl, {0x80000000u, param(kRegTexture, i)});
                }
            for (uint32_t i = 0; i < 8; i++)
                if (info_.samplers[i].type() == kSampler)
                    emit(kOpDcl, {0x80000000u | (info_.samplers[i].dimension() == 0 ? 2u : 3u) << 27,
                                  param(kRegSampler, i)});
        } else {
            for (uint32_t i = 0; i < 8; i++)
                if (info_.attributes[i])
                    emit(kOpDcl, {0x80000000u | kUsageTexcoord | i << 16, param(kRegInput, i)});
            if (sm3_) {
                for (uint32_t i = 0; i < 8; i++)
                    if (info_.varyings[i])
                        emit(kOpDcl, {0x80000000u | kUsageTexcoord | i << 16, param(kRegOutput, i)});
                // Register 11 is the one the closing mad of build writes in version 3, so the two
                // must change together.
                emit(kOpDcl, {0x80000000u, param(kRegOutput, 11)});
            }
        }
        for (uint32_t i = 0; i < 4; i++) {
            // Trigonometry pulls in all four constants, a comparison only the first; otherwise a
            // constant is defined just when the program reads it.
            const bool needed = info_.internalConstants[i] || info_.usesTrigonometry || (i == 0 && info_.usesComparison);
            if (!needed)
                continue;
            uint32_t v[4];
            // Copies the float bits unchanged into integer tokens; a numeric conversion would turn
            // 0.5 into 0.
            std::memcpy(v, kBuilderConstants[i], sizeof v);
            // The length 5 covers the register token and four values, giving 0x05000051.
            out_.push(kOpDef | 5u << 24);
            out_.push(param(kRegConst, constantBase_ + i));
            for (uint32_t w : v)
                out_.push(w);
        }
    }

    uint32_t registerParam(uint8_t type, uint32_t number, bool destination) const
    {
        switch (type) {
        case kAttribute: return param(kRegInput, number);
        case kConstant: return param(kRegConst, number);
        case kTemporary: return param(kRegTemp, number);
        // A vertex program's output is redirected to the position temporary whatever its number,
        // and build moves it to the real output at the end.
        case kOutput:
            if (vertex_)
                return param(kRegTemp, positionTemp_);
            return param(kRegColorOut, number);
        case kVarying:
            if (vertex_)
                return param(kRegOutput, number);
            return sm3_ ? param(kRegInput, number) : param(kRegTexture, number);
        case kSampler: return param(kRegSampler, number);
        case kInternalConstant: return param(kRegConst, constantBase_ + number);
        // Both kinds of temporary share one range above tempBase_: with a base of 8, number 2 of
        // either kind is register 10.
        case kInternalTemporary:
        case kInlineTemporary: return param(kRegTemp, tempBase_ + number);
        case kAddress: return param(kRegAddress, number);
        default: (void)destination; return param(kRegTemp, number);
        }
    }
    uint32_t dest(const Token& t) const { return registerParam(t.dest.type, t.dest.number, true); }
    // Sets indirect when the source is relative and never clears it, so one flag can be passed for
    // both sources of an instruction.
    uint32_t source(const Source& s, bool& indirect) const
    {
        if (s.indirect()) {
            indirect = true;
            // The cast to an unsigned byte stops sign extension: an offset byte of 0xFF becomes
            // 255, where a widened -1 would fill the 11-bit number with 2047. Bit 13 marks
            // relative addressing.
            return param(kRegConst, uint32_t(uint8_t(s.offset()))) | 1u << 13;
        }
        return registerParam(s.type(), s.number(), false);
    }
    uint32_t t(uint32_t i = 0) const { return param(kRegTemp, tempBase_ + i); }
    uint32_t c(uint32_t i) const { return param(kRegConst, constantBase_ + i); }

    // One instruction of the table, with the relative-address token after an
    // indirect source of a vertex program.
    void plain(uint32_t opcode, const Token& k, int sources)
    {
        // The count is known only at run time, so the tokens are pushed here instead of through
        // emit. Destination, two sources and one address token are the most that can occur, which
        // is what the array holds. A plain add has length 3, with an address token 4.
        bool indirect = false;
        uint32_t params[4] = {dest(k), source(k.source1, indirect), 0, 0};
        uint32_t n = 2;
        if (sources == 2)
            params[n++] = source(k.source2, indirect);
        if (indirect && vertex_)
            params[n++] = param(kRegAddress, 0);
        out_.push(opcode | n << 24);
        for (uint32_t i = 0; i < n; i++)
            out_.push(params[i]);
    }

    bool instruction(const Token& k)
    {
        bool indirect = false;
        switch (k.opcode) {
        case kMov:
            // The address register is written by mova, not by an ordinary mov.
            if (k.dest.type == kAddress) {
                emit(kOpMova, {dest(k), source(k.source1, indirect)});
                return true;
            }
            plain(kOpMov, k, 1);
            return true;
        case kAdd: plain(kOpAdd, k, 2); return true;
        case kSub: // add with the second source negated
            plain(kOpAdd, k, 2);
            return true;
        case kMul: plain(kOpMul, k, 2); return true;
        case kRcp: plain(kOpRcp, k, 1); return true;
        case kMin: plain(kOpMin, k, 2); return true;
        case kMax: plain(kOpMax, k, 2); return true;
        case kFrc: plain(kOpFrc, k, 1); return true;
        case kRsq: plain(kOpRsq, k, 1); return true;
        case kPow: plain(kOpPow, k, 2); return true;
        case kLog: plain(kOpLog, k, 1); return true;
        case kExp: plain(kOpExp, k, 1); return true;
        case kNrm: plain(kOpNrm, k, 1); return true;
        case kCrs: plain(kOpCrs, k, 2); return true;
        case kDp3: plain(kOpDp3, k, 2); return true;
        case kDp4: plain(kOpDp4, k, 2); return true;
        case kAbs: plain(kOpAbs, k, 1); return true;
        case kNeg: // mov of the negated source
        case kSat: // mov with saturation
            plain(kOpMov, k, 1);
            return true;
        case kM33: plain(kOpM3x3, k, 2); return true;
        case kM44: plain(kOpM4x4, k, 2); return true;
        case kM43: plain(kOpM4x3, k, 2); return true;
        case kDdx: plain(kOpDsx, k, 1); return true;
        case kDdy: plain(kOpDsy, k, 1); return true;
        case kIfe:
        case kIne:
        case kIfg:
        // A conditional has no destination, so it goes through emit; plain would put a destination
        // token in front.
        case kIfl: emit(kOpIfc, {source(k.source1, indirect), source(k.source2, indirect)}); return true;
        case kEls: out_.push(kOpElse); return true;
        case kEif: out_.push(kOpEndif); return true;
        case kTed: plain(kOpTexldl, k, 2); return true;
        case kTex: plain(kOpTexld, k, 2); return true;
        case kKil: emit(kOpTexKill, {param(kRegTemp, tempBase_ + k.source1.number())}); return true;
        case kSin:
        case kCos: {
            // Four instructions prepare the angle in scratch register 0, then each component in
            // the write mask costs a sincos and a mov. A mask of two components gives 4 + 2 * 2 =
            // 8 instructions, a full mask 12. The constants read here are those declarations
            // defines for trigonometry.
            const uint32_t d = dest(k), s = source(k.source1, indirect);
            emit(kOpMov, {t(), s});
            emit(kOpMad, {t(), t(), c(3), c(3)});
            emit(kOpFrc, {t(), t()});
            emit(kOpMad, {t(), t(), c(3), c(3)});
            for (int i = 0; i < 4; i++)
                if (k.dest.mask >> i & 1) {
                    emit(kOpSinCos, {t(1), t(), c(1), c(2)});
                    emit(kOpMov, {d, t(1)});
                }
            return true;
        }
        case kSge:
        case kSlt:
            // Vertex programs have these two comparisons as single instructions; fragment programs
            // build them from several.
            if (vertex_) {
                plain(k.opcode == kSge ? kOpSge : kOpSlt, k, 2);
                return true;
            }
            return comparison(k);
        case kSgn:
            if (!vertex_)
                return false; // no fragment form: the measure is skipped
            plain(kOpSgn, k, 1);
            return true;
        case kSeq:
        case kSne:
            if (vertex_ && constrained())
                return true; // nothing emitted
            return comparison(k);
        // The false travels through build and measureVGALProgram, and programFitsProfile turns it
        // into a pass.
        default: return false; // div, sqt and anything else the rewriting left
        }
    }

    bool constrained() const { return constrained_; }

    // The cost depends on the profile. Unconstrained, a comparison takes three instructions: setp
    // and two predicated movs. Constrained, sge and slt take two, while seq and sne take five,
    // since they combine two cmp results held in scratch registers 0 and 1.
    bool comparison(const Token& k)
    {
        bool indirect = false;
        const uint32_t d = dest(k), a = source(k.source1, indirect), b = source(k.source2, indirect);
        if (!constrained()) {
            emit(kOpSetp, {param(kRegPredicate, 0), a, b});
            // The predicate register follows the destination as a parameter of its own and is
            // counted in the length, so this mov starts with 0x13000001.
            emit(kOpMov, {d, param(kRegPredicate, 0), c(0)}, kPredicated);
            emit(kOpMov, {d, param(kRegPredicate, 0), c(0)}, kPredicated);
            return true;
        }
        emit(kOpAdd, {t(), a, b});
        if (k.opcode == kSge || k.opcode == kSlt) {
            emit(kOpCmp, {d, t(), c(0), c(0)});
            return true;
        }
        emit(kOpCmp, {t(), t(), c(0), c(0)});
        emit(kOpAdd, {t(1), b, a});
        emit(kOpCmp, {t(1), t(1), c(0), c(0)});
        emit(k.opcode == kSeq ? kOpMul : kOpAdd, {d, t(), t(1)});
        return true;
    }

    bool vertex_, constrained_;
    // Held by reference, so the description must outlive the builder.
    const VGALProgramInfo& info_;
    bool sm3_ = false;
    uint32_t version_ = 0x0200;
    uint32_t constantBase_ = 0, tempBase_ = 0, positionTemp_ = 0, positionConstant_ = 0;
    ShaderTokenBuffer out_;
};

// The rewriting rule sets of the measure (what the shader models cannot
// say directly).
constexpr uint32_t kVertexRules = 0x07b34370;
constexpr uint32_t kFragmentRules = 0x31dd321b;

} // namespace

// Expects a program validateVGAL accepted, as describeVGALProgram requires. Kind 0 is a vertex
// program and every other value a fragment one. On false, stats keeps what the caller had in it.
bool measureVGALProgram(int32_t kind, const uint8_t* program, int32_t length, bool constrained, ShaderStats& stats)
{
    std::vector<uint8_t> rewritten;
    if (!rewriteVGAL(program, length, kind == 0 ? kVertexRules : kFragmentRules, rewritten))
        return false;
    // An empty result leaves the original program in use. Otherwise program points into the
    // vector, which must therefore stay alive and unchanged until build is done.
    if (!rewritten.empty()) {
        program = rewritten.data();
        length = int32_t(rewritten.size());
    }
    VGALProgramInfo info;
    describeVGALProgram(program, length, info);
    Builder builder(kind, constrained, info);
    if (!builder.build(program, length))
        return false;
    // Replaces the whole struct, so it has to come before both the counting and setLimits.
    stats = ShaderStats{};
    countShaderStats(builder.tokens(), stats);
    stats.setLimits(constrained);
    return true;
}

// True means either that the limits hold or that no measurement was possible. In the second case
// report is left untouched, because it is handed only to checkShaderLimits.
bool programFitsProfile(int32_t kind, const uint8_t* program, int32_t length, bool constrained, ShaderErrorReport& report)
{
    ShaderStats stats;
    if (!measureVGALProgram(kind, program, length, constrained, stats))
        return true; // not measurable: the translation to GLSL decides
    return checkShaderLimits(stats, report, kind == 0);
}

} // namespace coreplayer
