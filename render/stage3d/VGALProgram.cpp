/*
 * Decodes, validates and summarises VGAL shader bytecode. Instructions are read as fixed 24-byte
 * tokens behind a short header, and an opcode table says which operands each one takes.
 * validateVGAL checks one program and reports the first failure through ShaderErrorReport;
 * describeVGALProgram reports nothing and collects the registers a program uses, and
 * checkVGALLinkage compares two such descriptions. The description skips what it can't decode
 * instead of rejecting it, so validation belongs before it.
 */
#include "render/stage3d/VGALProgram.h"

namespace coreplayer {

namespace vgal {

namespace {
// The row number is the opcode, so rows can't be moved or removed: the four "___" rows hold places
// 34 to 37 and keep ted at 38. After the name come the flags, then the rules for source 1 and
// source 2, where a rule of 0 means the operand is not used.
constexpr OpcodeInfo kOpcodes[kOpcodeCount] = {
    {"mov", 0x00, 0x02, 0x00}, {"add", 0x00, 0x02, 0x02}, {"sub", 0x00, 0x02, 0x02}, {"mul", 0x00, 0x02, 0x02},
    {"div", 0x00, 0x02, 0x02}, {"rcp", 0x00, 0x02, 0x00}, {"min", 0x00, 0x02, 0x02}, {"max", 0x00, 0x02, 0x02},
    {"frc", 0x00, 0x02, 0x00}, {"sqt", 0x00, 0x02, 0x00}, {"rsq", 0x00, 0x02, 0x00}, {"pow", 0x00, 0x02, 0x02},
    {"log", 0x00, 0x02, 0x00}, {"exp", 0x00, 0x02, 0x00}, {"nrm", 0xA0, 0x02, 0x00}, {"sin", 0x00, 0x02, 0x00},
    {"cos", 0x00, 0x02, 0x00}, {"crs", 0xA0, 0x02, 0x02}, {"dp3", 0x80, 0x02, 0x02}, {"dp4", 0x80, 0x02, 0x02},
    {"abs", 0x00, 0x02, 0x00}, {"neg", 0x00, 0x02, 0x00}, {"sat", 0x00, 0x02, 0x00}, {"m33", 0xB0, 0x02, 0x10},
    {"m44", 0x90, 0x02, 0x20}, {"m43", 0xB0, 0x02, 0x10}, {"ddx", 0xFFFF, 0x02, 0x00}, {"ddy", 0xFFFF, 0x02, 0x00},
    {"ife", 0xFFFF, 0x01, 0x01}, {"ine", 0xFFFF, 0x01, 0x01}, {"ifg", 0xFFFF, 0x01, 0x01}, {"ifl", 0xFFFF, 0x01, 0x01},
    {"els", 0xFFFF, 0x00, 0x00}, {"eif", 0xFFFF, 0x00, 0x00}, {"___", 0xFFFF, 0x00, 0x00}, {"___", 0xFFFF, 0x00, 0x00},
    {"___", 0xFFFF, 0x00, 0x00}, {"___", 0xFFFF, 0x00, 0x00}, {"ted", 0xFFFF, 0x42, 0x48}, {"kil", 0x09, 0x01, 0x00},
    {"tex", 0x88, 0x42, 0x48}, {"sge", 0x00, 0x02, 0x02}, {"slt", 0x00, 0x02, 0x02}, {"sgn", 0xFFFF, 0x02, 0x00},
    {"seq", 0x00, 0x02, 0x02}, {"sne", 0x00, 0x02, 0x02},
};
} // namespace

// Indexes without a check. validateVGAL and describeVGALProgram both test the opcode before they
// call it.
const OpcodeInfo& opcodeInfo(uint32_t opcode) { return kOpcodes[opcode]; }

// Layout of the 24 bytes: opcode in 0 to 3, destination in 4 to 7, source 1 in 8 to 15 and source
// 2 in 16 to 23. The destination number has its low byte first, so the bytes 02 01 give 258.
Token Token::read(const uint8_t* p)
{
    Token t;
    t.opcode = readU32(p);
    t.dest.number = uint16_t(p[4] | p[5] << 8);
    t.dest.mask = p[6];
    t.dest.type = p[7];
    std::memcpy(t.source1.b, p + 8, 8);
    std::memcpy(t.source2.b, p + 16, 8);
    return t;
}

// The exact inverse of read(), byte for byte; a change to one layout has to be made in both.
void Token::write(uint8_t* p) const
{
    writeU32(p, opcode);
    p[4] = uint8_t(dest.number), p[5] = uint8_t(dest.number >> 8), p[6] = dest.mask, p[7] = dest.type;
    std::memcpy(p + 8, source1.b, 8);
    std::memcpy(p + 16, source2.b, 8);
}

} // namespace vgal

using namespace vgal;

// ---------------------------------------------------------------- report

void ShaderErrorReport::record(int32_t kind, int32_t id, std::initializer_list<std::string> args)
{
    // While the report is inactive nothing is stored, but the checks still return false, so
    // callers must go by the result and not by the report.
    if (!active_)
        return;
    // There is room for one error: a deferred one is replaced by the next. At most four arguments
    // are kept.
    kind_ = kind, id_ = id, argc_ = 0;
    for (const std::string& a : args)
        if (argc_ < 4)
            args_[argc_++] = a;
    if (!deferred_)
        throwShaderError();
}

// The helpers differ in kind and in the order of their arguments. token_ and operand_ are whatever
// the validator set last, so setToken and setOperand have to be called before the check they
// describe.
void ShaderErrorReport::reportError(int32_t id) { record(1, id, {programKind_, token_}); }
void ShaderErrorReport::reportErrorValue(int32_t id, int64_t n) { record(2, id, {programKind_, std::to_string(n), token_}); }
void ShaderErrorReport::reportErrorName(int32_t id, const std::string& name) { record(3, id, {programKind_, name, token_}); }
void ShaderErrorReport::reportErrorPlain(int32_t id) { record(4, id, {}); }
void ShaderErrorReport::reportErrorObject(int32_t id, const std::string& text) { record(5, id, {text}); }
void ShaderErrorReport::reportOperandError(int32_t id, int64_t value)
{
    record(6, id, {programKind_, operand_, token_, std::to_string(value)});
}
void ShaderErrorReport::reportLimitError(int32_t id, int32_t limit, int32_t detected, bool vertex)
{
    record(7, id, {vertex ? "vertex" : "fragment", std::to_string(limit), std::to_string(detected)});
}

// Does nothing while no error is recorded (kind_ is 0) or no thrower is set. In the second case
// the error stays stored.
void ShaderErrorReport::throwShaderError()
{
    if (!kind_ || !thrower_)
        return;
    const int32_t id = id_, argc = argc_;
    std::string args[4] = {args_[0], args_[1], args_[2], args_[3]};
    // The error is copied to locals and cleared first because thrower_ may leave by an exception;
    // code after that call might not run, and the old error would remain.
    clear();
    thrower_(id, args, argc);
}

// ---------------------------------------------------------------- validation

bool checkVGALRegisterIndex(uint8_t type, uint32_t number, uint8_t shaderType, ShaderErrorReport& report)
{
    // Each register kind has its own error number. Constants depend on the shader: number 28 fails
    // in a fragment program (27 is the highest) but passes in a vertex program, which goes up to
    // 127. The internal kinds are accepted with any number.
    int32_t error = 0;
    switch (type) {
    case kAttribute: error = number > 7 ? 3658 : 0; break;
    case kTemporary: error = number > 7 ? 3661 : 0; break;
    case kVarying: error = number > 7 ? 3657 : 0; break;
    case kSampler: error = number > 7 ? 3656 : 0; break;
    case kConstant: error = number > (shaderType == kFragment ? 27u : 127u) ? 3659 : 0; break;
    case kOutput: error = number != 0 ? 3660 : 0; break;
    case kInternalConstant:
    case kInternalTemporary:
    case kInlineTemporary:
    case kAddress: break;
    default: error = 3655;
    }
    if (error) {
        report.reportOperandError(error, number);
        return false;
    }
    return true;
}

namespace {

// The state carried from one instruction to the next while a program is checked. written holds,
// for each of the eight temporaries, a mask of the components assigned so far, with bit 0 for the
// first component.
struct Validation {
    ShaderErrorReport& report;
    uint8_t shaderType;
    bool extended;
    uint8_t written[8] = {};
    // Bits of a register type that must be zero: a basic program may use types up to 15, an
    // extended one up to 31.
    uint8_t reserved() const { return extended ? 0xE0 : 0xF0; }

    // Always returns false, so a check can record its error and leave in one statement.
    bool fail(int32_t id, int64_t value = 0)
    {
        report.reportOperandError(id, value);
        return false;
    }

    // The components a swizzle names, as a mask.
    static uint8_t swizzleMask(uint8_t swizzle)
    {
        // Each two-bit field of the swizzle picks one component. 0xE4 picks all four and gives 15;
        // 0x54 picks the first once and the second three times and gives 3.
        uint8_t m = 0;
        for (int i = 0; i < 4; i++)
            m |= uint8_t(1 << (swizzle >> (2 * i) & 3));
        return m;
    }

    // The order of the tests decides which error is reported when several apply: register number,
    // then shader kind, then whether the opcode takes a sampler at all, and last the sampling
    // fields.
    bool sampler(const Source& s, uint8_t rule)
    {
        if (s.number() > 7)
            return fail(3656, s.number());
        if (shaderType == kVertex)
            return fail(3637);
        if (!(rule & kRuleSampler))
            return fail(3638);
        // Dimension 1 is accepted with wrapping 0 only, and dimension 0 has its wrapping tested
        // further down. Any other dimension fails.
        if (s.dimension() == 1) {
            if (s.wrapping() != 0)
                return fail(3662);
        } else if (s.dimension() != 0)
            return fail(3664, s.dimension());
        if (s.filter() >= 2)
            return fail(3665, s.filter());
        if (s.mipmap() >= 3)
            return fail(3666, s.mipmap());
        if (s.wrapping() >= 2)
            return fail(3667, s.wrapping());
        if (s.special() & 7)
            return fail(3668, s.special());
        return true;
    }

    // Checks one source operand against the rule from the opcode table. It reads written but does
    // not change it, so the result depends on the instructions already passed.
    bool operand(const Source& s, uint8_t rule)
    {
        // An operand the opcode doesn't use must be entirely zero; leftover bytes are an error,
        // not ignored.
        if (rule == 0)
            return s.zero() ? true : fail(3636);
        if (s.type() == kSampler)
            return sampler(s, rule);
        if (rule & kRuleSampler)
            return fail(3693);
        if ((s.b[7] & 0x7F) || s.indexComponent() > 3 || (s.type() & reserved()) || (s.indexType() & reserved()))
            return fail(3654);
        // With indirect addressing, type() is the register file being read, which must be the
        // constants, while number() and indexType() name the register that holds the index. Hence
        // the range check and the written test below are made on the index register.
        if (s.indirect()) {
            if (shaderType == kFragment)
                return fail(3639);
            if (s.type() != kConstant)
                return fail(3640);
            if (rule & kRuleNoIndirect)
                return fail(3641);
            // Passing kVertex is right here because a fragment shader has already failed above.
            if (!checkVGALRegisterIndex(s.indexType(), s.number(), kVertex, report))
                return false;
            switch (s.indexType()) {
            case kInternalTemporary:
            case kInlineTemporary:
            case kAddress:
            case kAttribute:
            case kConstant: return true;
            case kTemporary: {
                const uint8_t w = written[s.number()];
                if (w == 15)
                    return true;
                if (w == 0)
                    return fail(3647);
                // Only the one component used as index has to be written, not the whole register.
                return (w >> s.indexComponent() & 1) ? true : fail(3648);
            }
            default: return fail(3642);
            }
        }
        // A direct operand must leave the fields meant for indexing at zero.
        if (s.indexType() || s.indexComponent() || s.b[2])
            return fail(3643);
        // Matrix opcodes read consecutive registers from the one named, and each must exist. In a
        // vertex program a four-register operand at constant 124 reaches 127 and passes; at 125 it
        // reaches 128 and fails with 3659.
        const int span = rule & kRuleFourRegisters ? 4 : rule & kRuleThreeRegisters ? 3 : 1;
        for (int i = 0; i < span; i++)
            if (!checkVGALRegisterIndex(s.type(), uint32_t(s.number()) + uint32_t(i), shaderType, report))
                return false;
        // A scalar operand must repeat a single component; these four values are the only swizzles
        // that do.
        if ((rule & kRuleScalar) && s.swizzle() != 0x00 && s.swizzle() != 0x55 && s.swizzle() != 0xAA && s.swizzle() != 0xFF)
            return fail(3703);
        switch (s.type()) {
        case kAttribute: return shaderType == kFragment ? fail(3645) : true;
        case kConstant: return true;
        case kTemporary: {
            // The range check above has kept the number to 7, so this index is within the array.
            const uint8_t w = written[s.number()];
            if (w == 15)
                return true;
            if (w == 0)
                return fail(3647);
            const uint8_t need = swizzleMask(s.swizzle());
            // All components read must have been written. With the first two written (mask 3),
            // swizzle 0x54 passes and 0xE4, which needs 15, fails with 3648.
            return (w & need) == need ? true : fail(3648);
        }
        case kOutput: return fail(3646);
        case kVarying: return shaderType == kVertex ? fail(3644) : true;
        case kInternalConstant:
        case kInternalTemporary:
        case kInlineTemporary:
        case kAddress: return true;
        default: return fail(3655);
        }
    }
};

} // namespace

bool validateVGAL(const uint8_t* program, int32_t length, bool extended, uint32_t maxVersion, ShaderErrorReport& report,
                  const char* programKind)
{
    // Set before anything can fail, as the header errors already carry it. A null program returns
    // false without recording an error.
    report.setProgramKind(programKind);
    if (!program)
        return false;
    // 31 bytes is the least accepted: the header bytes 0 to 6 and one 24-byte instruction.
    if (length <= 30) {
        report.reportError(3615);
        return false;
    }
    if (program[0] != kMagic) {
        report.reportError(3616);
        return false;
    }
    const uint32_t version = readU32(program + 1);
    // Version 2 and up is unknown to this code, and the error names 1 as the highest. The later
    // test against maxVersion rejects a known version the caller doesn't allow: version 1 with
    // maxVersion 0 gives 3725.
    if (version >= 2) {
        report.reportErrorValue(3617, 1);
        return false;
    }
    if (program[5] != kShaderTypeId) {
        report.reportError(3618);
        return false;
    }
    if (program[6] > 1) {
        report.reportError(3619);
        return false;
    }
    if (version > maxVersion) {
        report.reportErrorValue(3725, version);
        return false;
    }
    Validation v{report, program[6], extended};
    uint8_t outputWritten = 0;
    bool samplerUsed[8] = {};
    Source samplerSlot[8];
    // Instructions are numbered from 1 in error messages.
    int32_t counter = 1;
    // Bytes at the end that don't fill a whole token are ignored.
    for (int32_t at = kHeaderSize; at + kTokenSize <= length; at += kTokenSize) {
        report.setToken(counter);
        const Token t = Token::read(program + at);
        // Has to come before opcodeInfo, which would read past the table's 46 rows.
        if (t.opcode > 45) {
            report.reportErrorValue(3620, t.opcode);
            return false;
        }
        const OpcodeInfo& op = opcodeInfo(t.opcode);
        const std::string name = opcodeName(t.opcode);
        if (op.flags == kFlagNotImplemented) {
            report.reportErrorName(3621, name);
            return false;
        }
        if ((op.flags & kFlagFragmentOnly) && v.shaderType == kVertex) {
            report.reportErrorName(3622, name);
            return false;
        }
        // Both sources are checked before the destination is marked as written, so an instruction
        // can't satisfy its own read: adding to a temporary that nothing has set fails with 3647.
        report.setOperand("source operand 1");
        if (!v.operand(t.source1, op.source1))
            return false;
        report.setOperand("source operand 2");
        if (!v.operand(t.source2, op.source2))
            return false;
        // The opcodes in this range have no source operands in the table, so the rules on
        // combining sources don't apply to them.
        const bool block = t.opcode >= 32 && t.opcode <= 37;
        const bool twoSources = op.source2 != 0;
        if (!block) {
            // Two constant sources are refused in either mode. A lone constant source is refused
            // only in a basic program, and mov is exempt.
            if (twoSources && t.source1.type() == kConstant && t.source2.type() == kConstant) {
                report.reportError(3625);
                return false;
            }
            if (twoSources && (op.flags & kFlagIdentitySource2) && t.source2.swizzle() != kIdentitySwizzle) {
                report.reportErrorName(3689, name);
                return false;
            }
            if (!twoSources && !extended && t.source1.type() == kConstant && t.opcode != kMov) {
                report.reportError(3625);
                return false;
            }
        }
        if (!block && t.opcode != kTex && t.opcode != kTed && twoSources && t.source1.indirect() && t.source2.indirect()) {
            report.reportErrorName(3626, name);
            return false;
        }
        report.setOperand("destination operand");
        const Destination& d = t.dest;
        // An opcode without a destination must have all its destination fields at zero.
        if (op.flags & kFlagNoDestination) {
            if (d.number || d.mask || d.type) {
                report.reportErrorName(3627, name);
                return false;
            }
        } else {
            // This check also bounds d.number to 7 for temporaries, which the update of written
            // below relies on.
            if (!checkVGALRegisterIndex(d.type, d.number, v.shaderType, report))
                return false;
            if (d.mask > 15 || (d.type & v.reserved()))
                return v.fail(3654);
            switch (d.type) {
            case kAttribute: return v.fail(3651);
            case kConstant: return v.fail(3652);
            case kSampler: return v.fail(3649);
            case kVarying:
                if (v.shaderType == kFragment)
                    return v.fail(3650);
                break;
            case kOutput:
                if (v.shaderType == kFragment && d.mask != 15)
                    return v.fail(3701);
                break;
            case kTemporary:
            case kInternalTemporary:
            case kInlineTemporary:
            case kAddress: break;
            default: return v.fail(3655);
            }
            if (d.mask == 0)
                return v.fail(3653);
            if ((op.flags & kFlagMaskXYZ) && d.mask != 7) {
                report.reportErrorName(3628, name);
                return false;
            }
            if (d.type == kTemporary)
                v.written[d.number] |= d.mask;
            else if (d.type == kOutput && v.shaderType == kFragment) {
                // A fragment output must be written with the full mask of 15, so a second write to
                // it always overlaps the first and fails with 3744. A vertex output may be written
                // in parts.
                if (outputWritten & d.mask) {
                    report.reportErrorName(3744, name);
                    return false;
                }
                outputWritten |= d.mask;
            }
        }
        // The operand check has already required a sampler with a number up to 7, so n is a valid
        // index.
        if (t.opcode == kTex || t.opcode == kTed) {
            const int n = t.source2.number();
            if (!samplerUsed[n]) {
                samplerUsed[n] = true;
                samplerSlot[n] = t.source2;
            } else {
                // A sampler used more than once must have the same settings each time. The low
                // four bits of byte 6 are masked out on both copies, so they may differ, and
                // special() from the later use is merged into the stored one.
                Source a = samplerSlot[n], b = t.source2;
                a.b[6] &= 0xF0, b.b[6] &= 0xF0;
                if (!(a == b)) {
                    report.reportErrorName(3696, name);
                    return false;
                }
                samplerSlot[n].b[6] |= t.source2.special();
            }
        }
        // A basic program may have 200 instructions; the 201st fails. Extended programs have no
        // limit here.
        if (counter >= 201 && !extended) {
            report.reportErrorValue(3629, counter);
            return false;
        }
        counter++;
    }
    return true;
}

// ---------------------------------------------------------------- description

namespace {
// Returns null for a number out of range and for kinds that have no map, such as samplers and the
// output, so callers must test the result.
uint8_t* registerMap(VGALProgramInfo& info, uint8_t type, uint32_t number)
{
    switch (type) {
    case kAttribute: return number < 8 ? &info.attributes[number] : nullptr;
    case kConstant: return number < 128 ? &info.constants[number] : nullptr;
    case kTemporary: return number < 8 ? &info.temporaries[number] : nullptr;
    case kVarying: return number < 8 ? &info.varyings[number] : nullptr;
    case kInternalConstant: return number < 16 ? &info.internalConstants[number] : nullptr;
    case kInternalTemporary: return number < 16 ? &info.internalTemporaries[number] : nullptr;
    case kAddress: return &info.address;
    default: return nullptr;
    }
}

// Adds the components an operand reads to the usage masks; registers is the number of consecutive
// registers it covers.
void markSource(VGALProgramInfo& info, const Source& s, int registers)
{
    if (s.indirect()) {
        // For an indirect read only the index register's component is known. The constant it
        // reaches isn't, so usesIndirect is set and the description widens the constants at the
        // end.
        if (uint8_t* m = registerMap(info, s.indexType(), s.number()))
            *m |= uint8_t(1 << (s.indexComponent() & 3));
        info.usesIndirect = true;
        return;
    }
    uint8_t read = 0;
    for (int i = 0; i < 4; i++)
        read |= uint8_t(1 << (s.swizzle() >> (2 * i) & 3));
    for (int i = 0; i < registers; i++)
        if (uint8_t* m = registerMap(info, s.type(), uint32_t(s.number()) + uint32_t(i)))
            *m |= read;
}
} // namespace

// Returns the number of varyings in use, and 0 for a null program or one shorter than the header.
// In the resulting masks, constants show what is read, the output what is written, and temporaries
// both together.
int32_t describeVGALProgram(const uint8_t* program, int32_t length, VGALProgramInfo& info)
{
    info = VGALProgramInfo{};
    if (!program || length < kHeaderSize)
        return 0;
    info.shaderType = program[6];
    info.version = readU32(program + 1);
    for (int32_t at = kHeaderSize; at + kTokenSize <= length; at += kTokenSize) {
        const Token t = Token::read(program + at);
        // Unknown opcodes are skipped and not counted in tokenCount.
        if (t.opcode >= kOpcodeCount)
            continue;
        const OpcodeInfo& op = opcodeInfo(t.opcode);
        const bool block = t.opcode >= 32 && t.opcode <= 37;
        if (!block && t.source1.type() != kSampler)
            markSource(info, t.source1, 1);
        if (op.source2 && t.source2.type() != kSampler)
            markSource(info, t.source2, t.opcode == kM44 ? 4 : (t.opcode == kM33 || t.opcode == kM43) ? 3 : 1);
        if (!(op.flags & kFlagNoDestination)) {
            if (t.dest.type == kOutput)
                info.output |= t.dest.mask;
            else if (t.dest.type == kTemporary || t.dest.type == kVarying || t.dest.type == kInternalTemporary ||
                     t.dest.type == kAddress)
                if (uint8_t* m = registerMap(info, t.dest.type, t.dest.number))
                    *m |= t.dest.mask;
        }
        switch (t.opcode) {
        case kSin:
        case kCos: info.usesTrigonometry = true; break;
        case kTex:
        case kTed:
            info.textureInstructions++;
            // When a sampler is used several times, the operand of the last use is the one kept.
            if (t.source2.number() < 8)
                info.samplers[t.source2.number()] = t.source2;
            break;
        case kKil:
            info.kilInstructions++;
            info.usesComparison = true;
            break;
        case kSge:
        case kSlt:
        case kSgn:
        case kSeq:
        case kSne: info.usesComparison = true; break;
        default: break;
        }
        info.tokenCount++;
    }
    // Any constant might be reached through an index, so all of them count as used with all
    // components. The ranges below then merge into a single one over the whole file.
    if (info.usesIndirect)
        std::memset(info.constants, 15, sizeof info.constants);
    const int32_t constants = info.shaderType == kFragment ? 28 : 128;
    // Joins neighbouring used constants into ranges: with 0, 1, 2 and 5 used the result is {0, 3}
    // and {5, 1}, as first and count.
    for (int32_t i = 0; i < constants;) {
        if (!info.constants[i]) {
            i++;
            continue;
        }
        int32_t end = i;
        while (end < constants && info.constants[end])
            end++;
        // Eight ranges fit. Later runs stretch the eighth, gaps included: if it is {20, 1} and the
        // next run covers 24 and 25, end is 26 and the count becomes 6. No used constant is lost,
        // but some unused ones are included.
        if (info.constantRangeCount < 8)
            info.constantRanges[info.constantRangeCount++] = {i, end - i};
        else
            info.constantRanges[7].count = end - info.constantRanges[7].first;
        i = end;
    }
    for (uint8_t m : info.varyings)
        if (m)
            info.varyingsInUse++;
    return info.varyingsInUse;
}

// Needs both descriptions complete. The same varyings array means components read in the fragment
// program and components written in the vertex program.
bool checkVGALLinkage(const VGALProgramInfo& fragment, const VGALProgramInfo& vertex, ShaderErrorReport& report)
{
    if (fragment.shaderType != kFragment) {
        report.reportErrorPlain(3630);
        return false;
    }
    if (vertex.shaderType != kVertex) {
        report.reportErrorPlain(3631);
        return false;
    }
    for (int i = 0; i < 8; i++) {
        // Each component the fragment program reads must be written by the vertex program: reads
        // of 3 against writes of 1 leave 2 and fail with 3632.
        if (fragment.varyings[i] & ~vertex.varyings[i]) {
            report.reportErrorObject(3632, std::to_string(i));
            return false;
        }
        // A varying that is written at all must be written in full, even if the fragment program
        // reads only part of it.
        if (vertex.varyings[i] && vertex.varyings[i] != 15) {
            report.reportErrorObject(3633, std::to_string(i));
            return false;
        }
    }
    // Both programs must have written all four output components, possibly over several
    // instructions in the vertex program.
    if (fragment.output != 15) {
        report.reportErrorPlain(3634);
        return false;
    }
    if (vertex.output != 15) {
        report.reportErrorPlain(3635);
        return false;
    }
    return true;
}

} // namespace coreplayer
