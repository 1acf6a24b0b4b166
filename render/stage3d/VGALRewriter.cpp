/*
 * Breaks a program's tokens down into simpler ones by running a pass over the whole program, then
 * another over its result, until a pass gives back the same bytes. Within a pass the first enabled
 * rule that fits a token replaces it and the remaining rules are skipped for it; a token that fits
 * none is copied. Replacement tokens go straight to the output and are only looked at by the next
 * pass, so a token that needs several rules is worked off one rule at a time. The one thing a pass
 * remembers between tokens is which index value it last loaded into the address register.
 */
#include "render/stage3d/VGALRewriter.h"

#include <cstring>

#include "render/stage3d/VGALProgram.h"

namespace coreplayer {

using namespace vgal;
using namespace vgalrules;

namespace {

// Two bits per lane, lowest lane first: 0xA4 reads x, y, z, z. It is used to read a temporary of
// which only xyz was written, so that the w lane does not name an unwritten component.
constexpr uint8_t kXYZZ = 0xA4;

Source registerSource(uint8_t type, uint16_t number, uint8_t swizzle = kIdentitySwizzle)
{
    Source s;
    s.setNumber(number);
    s.b[3] = swizzle;
    s.b[4] = type;
    return s;
}

Destination registerDest(uint8_t type, uint16_t number, uint8_t mask)
{
    Destination d;
    d.type = type, d.number = number, d.mask = mask;
    return d;
}

// The component (0 to 3 for x to w) that one lane of the swizzle reads. For 0x1B, lane 0 gives 3
// (w) and lane 3 gives 0 (x).
uint8_t selector(uint8_t swizzle, int position) { return uint8_t(swizzle >> (2 * position) & 3); }
// Replaces the choice of one lane and keeps the others: the identity 0xE4 with lane 3 set to 2
// becomes 0xA4. c must be 0 to 3, or it spills into other lanes.
uint8_t withSelector(uint8_t swizzle, int position, uint8_t c)
{
    return uint8_t((swizzle & ~(3 << (2 * position))) | c << (2 * position));
}
bool replicated(uint8_t s) { return s == 0x00 || s == 0x55 || s == 0xAA || s == 0xFF; }
// An indirect source does not count as a match, because its number names the index register and
// not the register that is read.
bool sameRegister(const Destination& d, const Source& s) { return !s.indirect() && d.type == s.type() && d.number == s.number(); }
// Opcodes 32 to 37 count as having no second source here, whatever the table says, so the rules
// for pairs of operands pass them by.
bool hasSecondSource(uint32_t op) { return opcodeInfo(op).source2 != 0 && !(op >= 32 && op <= 37); }
bool isTexture(uint32_t op) { return op == kTex || op == kTed; }

// One pass over a program. The object is made afresh for each depth, so the record of the loaded
// index does not carry over from one pass to the next.
class Pass {
public:
    Pass(uint32_t rules, uint16_t depth) : rules_(rules), depth_(depth) {}

    // The header is copied unchanged and only whole tokens are read after it. The program must
    // hold at least kHeaderSize bytes, which rewriteVGAL checks first.
    void run(const uint8_t* program, int32_t length)
    {
        out_.assign(program, program + kHeaderSize);
        for (int32_t at = kHeaderSize; at + kTokenSize <= length; at += kTokenSize)
            rewrite(Token::read(program + at));
    }
    std::vector<uint8_t>& output() { return out_; }

private:
    Source temp(uint8_t swizzle = kIdentitySwizzle, uint16_t extra = 0) const
    {
        return registerSource(kInternalTemporary, uint16_t(depth_ + extra), swizzle);
    }
    Destination tempDest(uint8_t mask, uint16_t extra = 0) const
    {
        return registerDest(kInternalTemporary, uint16_t(depth_ + extra), mask);
    }
    static Source internalConstant(uint8_t swizzle) { return registerSource(kInternalConstant, 0, swizzle); }

    void emit(const Token& t)
    {
        // A write of the component that holds the loaded index makes it stale.
        if (loaded_ && t.opcode < kOpcodeCount && !(opcodeInfo(t.opcode).flags & kFlagNoDestination) && t.dest.type == loadedType_ &&
            t.dest.number == loadedNumber_ && (t.dest.mask >> loadedComponent_ & 1))
            loaded_ = false;
        const size_t at = out_.size();
        out_.resize(at + kTokenSize);
        t.write(out_.data() + at);
    }
    void emit(uint32_t op, Destination d, Source a, Source b = Source{})
    {
        Token t;
        t.opcode = op, t.dest = d, t.source1 = a, t.source2 = b;
        emit(t);
    }
    // The token into the temporary (mask), then the move into its own
    // destination.
    void throughTemporary(Token t, uint8_t mask)
    {
        const Destination d = t.dest;
        t.dest = tempDest(mask);
        emit(t);
        emit(kMov, d, temp());
    }

    bool on(uint32_t bit) const { return (rules_ & bit) != 0; }

    // The rules are tried in a fixed order and the first that fits returns. A rule's output must
    // not fit the same rule again, or the passes go on to the depth limit and rewriteVGAL fails;
    // this is why many conditions below exclude the form they emit.
    void rewrite(const Token& t)
    {
        const uint32_t op = t.opcode;
        // An opcode outside the table is copied before opcodeInfo is asked about it.
        if (op >= kOpcodeCount) {
            emit(t);
            return;
        }
        const OpcodeInfo& info = opcodeInfo(op);
        const bool two = hasSecondSource(op);
        const bool hasDest = !(info.flags & kFlagNoDestination);
        const bool matrix = op == kM33 || op == kM44 || op == kM43;

        if (on(kIndirectThroughAddress)) {
            int which = 0;
            if (t.source1.indirect() && t.source1.indexType() != kAddress)
                which = 1;
            else if (!isTexture(op) && t.source2.indirect() && t.source2.indexType() != kAddress)
                which = 2;
            if (which) {
                Token u = t;
                Source& s = which == 1 ? u.source1 : u.source2;
                // The load is left out when address register 0 already holds this very component
                // from an earlier token. An operand indexed by t0.y with offset 5 becomes a move
                // of t0.yyyy into the address register's x, then the same operand indexed by that
                // x, still with offset 5.
                if (!loaded_ || loadedType_ != s.indexType() || loadedNumber_ != s.number() ||
                    loadedComponent_ != s.indexComponent()) {
                    emit(kMov, registerDest(kAddress, 0, 1),
                         registerSource(s.indexType(), s.number(), replicateComponent(s.indexComponent() & 3)));
                    loaded_ = true;
                    loadedType_ = s.indexType(), loadedNumber_ = s.number(), loadedComponent_ = s.indexComponent() & 3;
                }
                s.setNumber(0);
                s.b[5] = kAddress;
                s.b[6] = 0;
                // This goes through emit after the record is set, so a token that overwrites its
                // own index component also clears the record.
                emit(u);
                return;
            }
        }
        if (on(kSwizzles)) {
            auto odd = [](const Source& s) {
                // Accepted as they are: one component repeated, the identity, 0x1B (wzyx), 0xC9
                // (yzxw) and 0xD2 (zxyw).
                const uint8_t w = s.swizzle();
                return !(replicated(w) || w == kIdentitySwizzle || w == 0x1B || w == 0xC9 || w == 0xD2);
            };
            const bool first = info.source1 && t.source1.type() != kSampler && odd(t.source1);
            const bool second = !first && two && t.source2.type() != kSampler && odd(t.source2);
            if (first || second) {
                Token u = t;
                Source& s = first ? u.source1 : u.source2;
                // Each lane is copied by a move of its own with a repeated component, a form that
                // is accepted. For 0x4E (zwxy) the temporary gets x from zzzz, y from wwww, z from
                // xxxx and w from yyyy, and is then read with the identity swizzle.
                for (int i = 0; i < 4; i++) {
                    Source c = s;
                    c.b[3] = replicateComponent(selector(s.swizzle(), i));
                    emit(kMov, tempDest(uint8_t(1 << i)), c);
                }
                s = temp();
                emit(u);
                return;
            }
        }
        if (on(kIndirectSource1) && two && t.source1.indirect()) {
            Token u = t;
            emit(kMov, tempDest(15), t.source1);
            u.source1 = temp();
            emit(u);
            return;
        }
        if (on(kEqualities) && (op == kSeq || op == kSne)) {
            // Equal means a >= b and b >= a, so the smaller of the two 0 or 1 results is taken;
            // unequal means a < b or b < a, so the larger is. For 2 and 3, kSge gives 0 and 1, and
            // the minimum 0 says not equal.
            const uint32_t half = op == kSeq ? kSge : kSlt;
            emit(half, tempDest(15), t.source1, t.source2);
            emit(half, tempDest(15, 1), t.source2, t.source1);
            emit(op == kSeq ? kMin : kMax, t.dest, temp(), temp(kIdentitySwizzle, 1));
            return;
        }
        // Moving the first operand out is enough, since the pair then no longer has the same type
        // on both sides.
        if ((on(kTwoAttributes) && two && t.source1.type() == kAttribute && t.source2.type() == kAttribute) ||
            (on(kTwoVaryings) && two && t.source1.type() == kVarying && t.source2.type() == kVarying)) {
            Token u = t;
            emit(kMov, tempDest(15), t.source1);
            u.source1 = temp();
            emit(u);
            return;
        }
        // A plain move with the identity swizzle may write the output directly. It is the very
        // move throughTemporary ends with, so without this exception the rule would fit its own
        // result.
        if (on(kOutputThroughTemporary) && hasDest && t.dest.type == kOutput &&
            !(op == kMov && t.source1.swizzle() == kIdentitySwizzle)) {
            throughTemporary(t, (info.flags & kFlagMaskXYZ) ? 7 : 15);
            return;
        }
        // Splits an instruction into one per written component, each reading a single repeated
        // component. A kRcp of a0.yzzz into t1.xy becomes t1.x from a0.yyyy and t1.y from a0.zzzz.
        // A token whose operands are already repeated is left whole.
        if (on(kScalarSplit) && (op == kRcp || op == kSqt || op == kRsq || op == kPow || op == kLog || op == kExp || op == kDiv) &&
            (!replicated(t.source1.swizzle()) || (two && !replicated(t.source2.swizzle())))) {
            for (int i = 0; i < 4; i++) {
                if (!(t.dest.mask >> i & 1))
                    continue;
                Token u = t;
                u.dest.mask = uint8_t(1 << i);
                u.source1.b[3] = replicateComponent(selector(t.source1.swizzle(), i));
                if (two)
                    u.source2.b[3] = replicateComponent(selector(t.source2.swizzle(), i));
                emit(u);
            }
            return;
        }
        if (on(kDivide) && op == kDiv) {
            emit(kRcp, tempDest(15), t.source2);
            emit(kMul, t.dest, t.source1, temp());
            return;
        }
        // The root is built as 1 / sqrt(1 / x): for 4 the reciprocal is 0.25, its root 0.5, and
        // the result 2. Only the destination's own components of the temporary are written, and
        // the second token reads the same ones.
        if (on(kSquareRoot) && op == kSqt) {
            emit(kRcp, tempDest(t.dest.mask), t.source1);
            emit(kRsq, t.dest, temp());
            return;
        }
        // An internal temporary is accepted as destination, because that is where throughTemporary
        // puts the result.
        if ((on(kPowCrossDestination) && (op == kPow || op == kCrs) && t.dest.type != kTemporary &&
             t.dest.type != kInternalTemporary) ||
            (on(kPowAliased) && op == kPow && sameRegister(t.dest, t.source1))) {
            throughTemporary(t, t.dest.mask);
            return;
        }
        if (on(kNormalise) && op == kNrm) {
            Source a = t.source1;
            // The dot product needs xyz only, so the w lane repeats the z choice and names no
            // component that the normalise did not use.
            a.b[3] = withSelector(a.swizzle(), 3, selector(a.swizzle(), 2));
            // The squared length and then its inverse root sit in x of the temporary, which is
            // read back as xxxx. For (3, 4, 0) that is 25, then 0.2, and the product is (0.6, 0.8,
            // 0).
            emit(kDp3, tempDest(1), a, a);
            emit(kRsq, tempDest(1), temp(0x00));
            emit(kMul, t.dest, temp(0x00), t.source1);
            return;
        }
        if (on(kNormaliseAliased) && op == kNrm && (sameRegister(t.dest, t.source1) || t.dest.type != kTemporary)) {
            emit(kNrm, tempDest(7), t.source1);
            emit(kMov, t.dest, temp(kXYZZ));
            return;
        }
        // A mask of 1 to 6 is a part of xyz, while 7 is all three, so the kNrm emitted here does
        // not fit again. For (3, 4, 0) with only x written the result must be 0.6; normalising the
        // 3 alone would give 1.
        if (on(kNormalisePartial) && op == kNrm && t.dest.mask <= 6) {
            // The whole xyz is normalised (with the source's own swizzle),
            // then the wanted components are taken.
            emit(kNrm, tempDest(7), t.source1);
            emit(kMov, t.dest, temp());
            return;
        }
        // One operand is straightened per pass. If both have a swizzle, the second is moved in the
        // next pass, into that pass's own temporary.
        if (on(kCrossSwizzle) && op == kCrs &&
            (t.source1.swizzle() != kIdentitySwizzle || t.source2.swizzle() != kIdentitySwizzle)) {
            Token u = t;
            if (t.source1.swizzle() != kIdentitySwizzle) {
                emit(kMov, tempDest(15), t.source1);
                u.source1 = temp();
            } else {
                emit(kMov, tempDest(15), t.source2);
                u.source2 = temp();
            }
            emit(u);
            return;
        }
        if (on(kCrossAliased) && op == kCrs && (sameRegister(t.dest, t.source1) || sameRegister(t.dest, t.source2))) {
            throughTemporary(t, t.dest.mask);
            return;
        }
        if (on(kNegate) && op == kNeg) {
            // The internal constant is (0, 1, 0, 0), as the GLSL text spells it out, so swizzle
            // 0x00 reads zero in all lanes and 0x55 reads one.
            emit(kSub, t.dest, internalConstant(0x00), t.source1);
            return;
        }
        if (on(kSaturate) && op == kSat) {
            // The one is first loaded into the temporary, which then also takes the minimum. A
            // source of 1.7 becomes 1 and stays 1; -0.3 passes the minimum and is raised to 0 by
            // the maximum.
            emit(kMov, tempDest(15), internalConstant(0x55));
            emit(kMin, tempDest(15), t.source1, temp());
            emit(kMax, t.dest, temp(), internalConstant(0x00));
            return;
        }
        if (matrix) {
            const int rows = op == kM44 ? 4 : 3;
            const uint8_t rowsMask = op == kM44 ? 15 : 7;
            // A matrix product becomes one dot product per row. The rows are collected in the
            // temporary, so a destination that is also an operand is not overwritten before the
            // last row has been read.
            if (on(kMatrices) || (on(kMatrixMask) && t.dest.mask != rowsMask)) {
                Source a = t.source1;
                if (op == kM33)
                    a.b[3] = withSelector(a.swizzle(), 3, selector(a.swizzle(), 2));
                for (int i = 0; i < rows; i++) {
                    Source b = t.source2;
                    // The rows lie in consecutive registers. For an indirect matrix the number
                    // names the index register, so the offset byte is advanced instead.
                    if (b.indirect())
                        b.b[2] = uint8_t(b.b[2] + i);
                    else
                        b.setNumber(uint16_t(b.number() + i));
                    if (op == kM33)
                        b.b[3] = withSelector(b.swizzle(), 3, selector(b.swizzle(), 2));
                    emit(op == kM33 ? kDp3 : kDp4, tempDest(uint8_t(1 << i)), a, b);
                }
                emit(kMov, t.dest, temp(op == kM44 ? kIdentitySwizzle : kXYZZ));
                return;
            }
            // True when the destination is one of the matrix's own row registers: with three rows
            // from t2 on, that is t2, t3 or t4.
            const bool insideSecond = !t.source2.indirect() && t.dest.type == t.source2.type() &&
                                      t.dest.number >= t.source2.number() && t.dest.number < t.source2.number() + rows;
            if (on(kMatrixAliased) && (sameRegister(t.dest, t.source1) || insideSecond)) {
                throughTemporary(t, t.dest.mask);
                return;
            }
        }
        if (isTexture(op)) {
            // The mark (bit 8) tells the next pass that this lookup has been dealt with. Without
            // it the emitted lookups would be expanded again in every pass.
            Source alphaSampler = t.source2;
            alphaSampler.b[6] |= 8;
            const bool marked = (t.source2.special() & 8) != 0;
            if (on(kAlphaSplit) && t.source2.textureFormat() == 2 && !marked) {
                // The translator reads a marked sampler under its companion name w when all four
                // components are written, and under its usual name s otherwise. So the first
                // lookup reads the companion, whose y is kept as alpha, and the second reads the
                // colour. The move to w has to stand between them, since the second lookup
                // overwrites y.
                emit(op, tempDest(15), t.source1, alphaSampler);
                emit(kMov, tempDest(8), temp(0x55));
                emit(op, tempDest(7), t.source1, alphaSampler);
                Destination d = t.dest;
                d.mask = 15;
                emit(kMov, d, temp());
                return;
            }
            if (on(kCompressedLookup) && t.source2.textureFormat() == 1 && !marked) {
                emit(op, tempDest(15), t.source1, alphaSampler);
                // The looked-up alpha is replaced by the constant one before the result goes to
                // its destination.
                emit(kMov, tempDest(8), internalConstant(0x55));
                emit(kMov, t.dest, temp());
                return;
            }
            if (on(kTextureMask) && t.dest.mask != 15) {
                throughTemporary(t, 15);
                return;
            }
            if ((on(kTextureCoordinates) && t.source1.swizzle() != kIdentitySwizzle) ||
                (on(kConstantCoordinates) && t.source1.type() == kConstant)) {
                Token u = t;
                emit(kMov, tempDest(15), t.source1);
                u.source1 = temp();
                emit(u);
                return;
            }
        }
        // The move applies the source's swizzle, so the tested value ends up in x of the
        // temporary. An operand already in an internal temporary is left alone, which ends the
        // rule.
        if (on(kKilOperand) && op == kKil && t.source1.type() != kInternalTemporary) {
            emit(kMov, tempDest(15), t.source1);
            Token u = t;
            u.source1 = temp(0x00);
            emit(u);
            return;
        }
        emit(t);
    }

    uint32_t rules_;
    uint16_t depth_;
    std::vector<uint8_t> out_;
    // While loaded_ is set, x of address register 0 holds the component named by the three fields
    // below.
    bool loaded_ = false;
    uint8_t loadedType_ = 0, loadedComponent_ = 0;
    uint16_t loadedNumber_ = 0;
};

} // namespace

// Each call runs one pass and calls itself on the result. The program must not lie in out, which
// is cleared at the start.
bool rewriteVGAL(const uint8_t* program, int32_t length, uint32_t rules, std::vector<uint8_t>& out, int32_t depth)
{
    out.clear();
    if (depth > 7 || !program || length < kHeaderSize)
        return false;
    Pass pass(rules, uint16_t(depth));
    pass.run(program, length);
    std::vector<uint8_t>& result = pass.output();
    // Equal bytes mean that no rule fitted. This relies on Token writing back exactly the bytes it
    // read.
    if (result.size() == size_t(length) && std::memcmp(result.data(), program, size_t(length)) == 0)
        return true;
    ShaderErrorReport silent;
    if (!validateVGAL(result.data(), int32_t(result.size()), true, 2, silent, ""))
        return false;
    std::vector<uint8_t> next;
    if (!rewriteVGAL(result.data(), int32_t(result.size()), rules, next, depth + 1))
        return false;
    // An empty next means the deeper pass changed nothing, so this pass's result is the final one;
    // otherwise the deeper result replaces it.
    out = next.empty() ? std::move(result) : std::move(next);
    return true;
}

} // namespace coreplayer
