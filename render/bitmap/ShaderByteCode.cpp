/*
 * Turns shader byte code into a program for the interpreter in two stages. ShaderByteCode::read
 * parses and checks the byte stream into declarations and a flat list of operations.
 * translateShader then sizes the scratch registers, loads the parameter values, lets a Translator
 * expand the operations into records, and passes the assembled list to ShaderProgram::load. The
 * second stage relies on the register and type checks of the first, so its input should come from
 * a successful read. Both report failure by returning false, with a message if the caller gave a
 * string for it.
 */
#include "render/bitmap/ShaderByteCode.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace coreplayer {

using namespace shaderbc;

namespace shaderbc {

// The table is indexed by type - 1, so its order must follow the type codes. A code outside the
// range gives null.
const char* typeName(uint8_t type)
{
    static const char* const kNames[] = {"float", "float2", "float3", "float4", "matrix2x2", "matrix3x3",
                                         "matrix4x4", "int", "int2", "int3", "int4", "string", "bool", "bool2",
                                         "bool3", "bool4"};
    return type >= kFloat && type <= kBool4 ? kNames[type - 1] : nullptr;
}

// The result also tells how many values of the type follow in the byte stream. A string or an
// unknown code gives 0, which read() uses to refuse such a parameter.
int32_t typeComponents(uint8_t type)
{
    switch (type) {
    case kFloat: case kInt: case kBool: return 1;
    case kFloat2: case kInt2: case kBool2: return 2;
    case kFloat3: case kInt3: case kBool3: return 3;
    case kFloat4: case kInt4: case kBool4: case kMatrix2: return 4;
    case kMatrix3: return 9;
    case kMatrix4: return 16;
    default: return 0;
    }
}

// Bools count as ints: they live in int registers and their values are read as 16-bit integers.
bool typeIsInt(uint8_t type) { return (type >= kInt && type <= kInt4) || (type >= kBool && type <= kBool4); }

} // namespace shaderbc

// The first entry with the key wins. The pointer leads into the metadata vector, so it holds until
// that vector changes.
const ShaderValue* ShaderParameterInfo::find(const std::string& key) const
{
    for (const ShaderMetadata& m : metadata)
        if (m.key == key)
            return &m.value;
    return nullptr;
}

// Qualifier 2 marks the output. read() refuses a second one, so after a successful read the first
// match is the sole match.
const ShaderParameterInfo* ShaderByteCode::output() const
{
    for (const ShaderParameterInfo& p : parameters)
        if (p.qualifier == 2)
            return &p;
    return nullptr;
}

namespace {

// A bounds-checked cursor over the byte code. The position stays at or below the size, and a
// getter that lacks bytes returns false without moving, so calls can be chained with && and stop
// at the first shortage.
class Reader {
public:
    Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    bool more() const { return p_ < n_; }
    size_t at() const { return p_; }
    // The comma expression makes the result true even when the byte read is 0.
    bool u8(uint8_t& v) { return take(1) && (v = d_[p_ - 1], true); }
    bool u16(uint16_t& v) // little-endian register numbers and lengths
    {
        if (!take(2))
            return false;
        v = uint16_t(d_[p_ - 2] | d_[p_ - 1] << 8);
        return true;
    }
    bool u32(uint32_t& v)
    {
        if (!take(4))
            return false;
        v = uint32_t(d_[p_ - 4]) | uint32_t(d_[p_ - 3]) << 8 | uint32_t(d_[p_ - 2]) << 16 | uint32_t(d_[p_ - 1]) << 24;
        return true;
    }
    bool be32(uint32_t& v) // constants and metadata values are big-endian
    {
        if (!take(4))
            return false;
        v = uint32_t(d_[p_ - 4]) << 24 | uint32_t(d_[p_ - 3]) << 16 | uint32_t(d_[p_ - 2]) << 8 | uint32_t(d_[p_ - 1]);
        return true;
    }
    // The cast through int16_t extends the sign: bytes FF FE become -2.
    bool be16(int32_t& v)
    {
        if (!take(2))
            return false;
        v = int16_t(uint16_t(d_[p_ - 2] << 8 | d_[p_ - 1]));
        return true;
    }
    bool cstr(std::string& s)
    {
        // Without a terminating zero in the remaining bytes the read fails, so a string cannot run
        // past the end. The terminator is consumed but not stored, and an empty string is
        // accepted.
        const void* end = p_ < n_ ? std::memchr(d_ + p_, 0, n_ - p_) : nullptr;
        if (!end)
            return false;
        size_t len = size_t(static_cast<const uint8_t*>(end) - (d_ + p_));
        s.assign(reinterpret_cast<const char*>(d_ + p_), len);
        p_ += len + 1;
        return true;
    }
    bool bytes(std::string& s, size_t len)
    {
        if (!take(len))
            return false;
        s.assign(reinterpret_cast<const char*>(d_ + p_ - len), len);
        return true;
    }

private:
    bool take(size_t k)
    {
        // Comparing against what is left, rather than adding k to the position, cannot overflow
        // for a large k.
        if (n_ - p_ < k)
            return false;
        p_ += k;
        return true;
    }
    const uint8_t* d_;
    size_t n_;
    size_t p_ = 0;
};

// The type fixes how many bytes are consumed: an int2 takes 2 x 2 bytes, a 3x3 matrix 9 x 4.
// Values go to ints or floats according to the type. An unknown type fails, because its length
// could not be skipped.
bool readValue(Reader& r, uint8_t type, ShaderValue& v)
{
    v.type = type;
    if (type == kString)
        return r.cstr(v.text);
    int32_t n = typeComponents(type);
    if (n == 0)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        if (typeIsInt(type)) {
            int32_t x = 0;
            if (!r.be16(x))
                return false;
            v.ints.push_back(x);
        } else {
            uint32_t bits = 0;
            if (!r.be32(bits))
                return false;
            float f;
            // The bits are reinterpreted, not converted: 3F 80 00 00 becomes 1.0.
            std::memcpy(&f, &bits, 4);
            v.floats.push_back(f);
        }
    }
    return true;
}

int32_t popcount4(uint8_t m) { return (m & 1) + (m >> 1 & 1) + (m >> 2 & 1) + (m >> 3 & 1); }

} // namespace

// The object is reset first, and a failed read leaves whatever was parsed before the error, so the
// contents are meaningful only after true.
bool ShaderByteCode::read(const uint8_t* data, size_t size, std::string* error)
{
    *this = ShaderByteCode();
    auto fail = [&](size_t at, const std::string& why) {
        if (error)
            *error = "shader byte code at " + std::to_string(at) + ": " + why;
        return false;
    };
    if (!data || size == 0)
        return fail(0, "no byte code");
    if (size > kMaxBytes)
        return fail(0, "the byte code is too large");
    Reader r(data, size);
    size_t declarations = 0;
    while (r.more()) {
        const size_t at = r.at();
        uint8_t op = 0;
        r.u8(op);
        // The count is checked before the declaration's payload is read, which bounds how many
        // entries a hostile or damaged stream can make the vectors hold.
        if (op >= kKernelMeta && ++declarations > kMaxDeclarations)
            return fail(at, "too many declarations");
        switch (op) {
        case kVersion:
            if (!r.u32(version))
                return fail(at, "truncated version");
            continue;
        case kKernelName: {
            uint16_t len = 0;
            if (!r.u16(len) || !r.bytes(name, len))
                return fail(at, "truncated kernel name");
            continue;
        }
        case kKernelMeta:
        case kParameterMeta: {
            ShaderMetadata m;
            uint8_t type = 0;
            if (!r.u8(type) || !r.cstr(m.key) || !readValue(r, type, m.value))
                return fail(at, "bad metadata");
            // Parameter metadata carries no name of its parameter: it belongs to the one declared
            // last, so the order of the stream matters.
            if (op == kKernelMeta)
                metadata.push_back(std::move(m));
            else if (parameters.empty())
                return fail(at, "parameter metadata before any parameter");
            else
                parameters.back().metadata.push_back(std::move(m));
            continue;
        }
        case kParameter: {
            ShaderParameterInfo p;
            if (!r.u8(p.qualifier) || !r.u8(p.type) || !r.u16(p.reg) || !r.u8(p.mask) || !r.cstr(p.name))
                return fail(at, "truncated parameter");
            if (p.qualifier != 1 && p.qualifier != 2)
                return fail(at, "bad parameter qualifier");
            int32_t n = typeComponents(p.type);
            if (n == 0)
                return fail(at, "bad parameter type");
            // One flag bit in the register number selects the int bank. It has to agree with the
            // declared type, since the translator goes by the bit and the value loading goes by
            // the type.
            bool isInt = (p.reg & kIntRegister) != 0;
            if (isInt != typeIsInt(p.type))
                return fail(at, "parameter register of the wrong type");
            // A 3x3 matrix takes 9 / 3 = 3 consecutive registers, a type of up to four components
            // a single one.
            if ((p.reg & ~kIntRegister) + (n > 4 ? n / 3 : 1) > kMaxRegisters)
                return fail(at, "parameter register out of range");
            // A vector needs one mask bit per component: a float3 with mask 0xE passes, with 0xC
            // it fails. Matrices are exempt because their values are loaded without looking at the
            // mask.
            if (n <= 4 && p.type != kMatrix2 && popcount4(p.mask) != n)
                return fail(at, "parameter mask does not fit its type");
            // The output is stored from a single float register at the end of a pass, which rules
            // out ints, matrices and a second output.
            if (p.qualifier == 2 && (output() || isInt || n > 4 || p.type == kMatrix2))
                return fail(at, "bad output parameter");
            parameters.push_back(std::move(p));
            continue;
        }
        case kTexture: {
            ShaderTextureInfo t;
            if (!r.u8(t.index) || !r.u8(t.channels) || !r.cstr(t.name))
                return fail(at, "truncated texture");
            // Image slot 0 is taken by the background, so texture i is sampled from slot i + 1.
            // The limit of kImages - 1 keeps that slot in range.
            if (t.index >= ShaderContext::kImages - 1 || t.channels < 1 || t.channels > 4)
                return fail(at, "bad texture");
            for (const ShaderTextureInfo& o : textures)
                if (o.index == t.index)
                    return fail(at, "texture declared twice");
            textures.push_back(std::move(t));
            continue;
        }
        default: break;
        }
        if (op > kAll)
            return fail(at, "unknown opcode " + std::to_string(op));
        if (op == kLoop)
            return fail(at, "loops are not supported");
        ShaderOperation o;
        o.op = op;
        uint8_t zero = 0;
        // After the opcode come a 16-bit destination, a mask byte and four more bytes: either a
        // constant, or a 16-bit source, a swizzle and a last byte that names the texture for
        // sampling and is otherwise skipped. Every operation is therefore eight bytes long.
        bool ok = r.u16(o.dst) && r.u8(o.mask);
        if (op == kLoadConstant)
            ok = ok && r.be32(o.bits);
        else if (op == kSampleNearest || op == kSampleLinear)
            ok = ok && r.u16(o.src) && r.u8(o.swizzle) && r.u8(o.texture);
        else
            ok = ok && r.u16(o.src) && r.u8(o.swizzle) && r.u8(zero);
        if (!ok)
            return fail(at, "truncated operation");
        // The margin of three leaves room for a matrix that starts here: the highest accepted
        // register is kMaxRegisters - 4, and a 4x4 matrix reaches three further, to kMaxRegisters
        // - 1.
        if ((o.dst & ~kIntRegister) >= kMaxRegisters - 3 || (o.src & ~kIntRegister) >= kMaxRegisters - 3)
            return fail(at, "register out of range");
        operations.push_back(o);
    }
    if (!output())
        return fail(size, "no output parameter");
    return true;
}

namespace {

using shaderop::kMove, shaderop::kConst, shaderop::kSelect, shaderop::kFToI, shaderop::kSample, shaderop::kCoordX,
    shaderop::kCoordY, shaderop::kStore, shaderop::kEndPass, shaderop::kHeader, shaderop::kIAdd, shaderop::kISub,
    shaderop::kIMul, shaderop::kIDiv, shaderop::kFEq, shaderop::kIEq, shaderop::kFNe, shaderop::kINe,
    shaderop::kFLt, shaderop::kILt, shaderop::kFLe, shaderop::kILe, shaderop::kIAnd, shaderop::kIOr,
    shaderop::kIXor;

// Builds the interpreter records. Byte-code float register n component c
// is scratch register 4n + c, int registers follow the floats, and
// temporaries follow both.
class Translator {
public:
    // With 3 float and 1 int registers the ints start at scratch 12, the temporaries at 16 and the
    // constants at 48.
    Translator(const ShaderByteCode& code, int32_t floats, int32_t ints)
        : code_(code), intBase_(4 * floats), tempBase_(4 * (floats + ints))
    {
    }

    const ShaderByteCode& code_;
    int32_t intBase_;
    int32_t tempBase_;
    // Temporaries live within one operation's records and are reused by the
    // next; constants follow them and live throughout.
    static constexpr int32_t kOperationTemps = 32;
    // Keeps counting past the limit although temp() clamps the register it returns. That is how
    // run() notices an operation that asked for too many.
    int32_t temps_ = 0;
    std::vector<ShaderRecord> consts_; // run-start constant loads
    // Keyed by bit pattern, so integer 0 and float 0.0 share a register while -0.0 gets its own.
    std::unordered_map<uint32_t, int32_t> constantRegs_;
    std::vector<ShaderRecord> body_;
    std::string error_;

    int32_t reg(uint16_t r, int32_t c) const
    {
        return (r & kIntRegister) ? intBase_ + 4 * (r & ~kIntRegister) + c : 4 * r + c;
    }
    // No operation's expansion needs more temporaries than there are; one
    // that did would be refused rather than share a register.
    int32_t temp() { return tempBase_ + std::min(temps_++, kOperationTemps - 1); }
    // Grows as constants are added, so it is final only once the last operation has been
    // translated.
    int32_t scratchCount() const { return tempBase_ + kOperationTemps + int32_t(consts_.size()); }
    // Gives the scratch register that holds these bits, adding a load on first use. The loads are
    // collected apart from the body, so a constant first needed inside an if branch is still set
    // whichever way the branch goes.
    int32_t constant(uint32_t bits)
    {
        auto found = constantRegs_.find(bits);
        if (found != constantRegs_.end())
            return found->second;
        int32_t t = tempBase_ + kOperationTemps + int32_t(consts_.size());
        constantRegs_.emplace(bits, t);
        ShaderRecord r;
        r.op = kConst;
        r.w1 = t;
        r.w4 = int32_t(bits);
        consts_.push_back(r);
        return t;
    }
    void emit(uint8_t op, int32_t d, int32_t a = 0, int32_t b = 0, int32_t c = 0)
    {
        ShaderRecord r;
        r.op = op;
        r.w1 = d;
        r.w2 = a;
        r.w3 = b;
        r.w4 = c;
        body_.push_back(r);
    }
    // Binary records take the left operand from word 3.
    void binary(uint8_t op, int32_t d, int32_t left, int32_t right) { emit(op, d, right, left); }

    bool run();
    bool operation(const ShaderOperation& o);
};

// Bits 2 and 3 of the mask hold the matrix size less one, with 0 for no matrix: a mask of 0x08 has
// 2 there and means 3x3.
int32_t matrixSize(uint8_t mask) { return (mask >> 2 & 3) ? (mask >> 2 & 3) + 1 : 0; }

// Expands one byte-code operation into records at the end of body_. The top four mask bits pick
// destination components, with 0x80 for component 0, and the low two bits hold the operand size
// less one: 0xE2 writes components 0 to 2 and reads three. The destination register doubles as the
// left operand of two-operand operations. A false return leaves the reason in error_.
bool Translator::operation(const ShaderOperation& o)
{
    const int32_t size = (o.mask & 3) + 1;
    const bool isInt = (o.dst & kIntRegister) != 0;
    const bool srcInt = (o.src & kIntRegister) != 0;
    int32_t dstc[4];
    int32_t ndst = 0;
    for (int32_t c = 0; c < 4; ++c)
        if (o.mask & (0x80 >> c))
            dstc[ndst++] = c;
    // The swizzle packs four 2-bit component numbers, the first in the top bits, so 0x1B means
    // components 0, 1, 2, 3 in order.
    auto sw = [&](int32_t j) { return (o.swizzle >> (6 - 2 * j)) & 3; };
    auto bad = [&](const char* why) {
        error_ = std::string("operation ") + std::to_string(o.op) + ": " + why;
        return false;
    };
    // Sources copied first when the operation writes the register it reads.
    auto sources = [&](int32_t n, int32_t out[4]) {
        for (int32_t j = 0; j < n; ++j) {
            out[j] = reg(o.src, sw(j));
            // Records are emitted one component at a time, so a move of a register onto itself
            // with components 0 and 1 swapped would overwrite component 0 before the second record
            // reads it. The copies keep the old values.
            if ((o.src & 0xFFFF) == (o.dst & 0xFFFF)) {
                int32_t t = temp();
                emit(kMove, t, out[j]);
                out[j] = t;
            }
        }
    };
    // Counts through the selected components: with mask 0xA1, dst(0) is component 0 and dst(1) is
    // component 2.
    auto dst = [&](int32_t j) { return reg(o.dst, dstc[j]); };
    // Ignores the mask, for operations that read a whole vector from the destination register even
    // though they may write just one component of it.
    auto leftVec = [&](int32_t j) { return reg(o.dst, j); };
    // The all-zero pattern is both integer 0 and float 0.0, so this one register serves both kinds
    // of comparison.
    const int32_t one = constant(1), zero = constant(0);

    // Pairs of byte-code operation and record. Bools sit in int registers, so bool to float shares
    // the int conversion and bool to int is a plain move.
    static const uint8_t kUnary[][2] = {{kRcp, shaderop::kRcp}, {kSin, shaderop::kSin}, {kCos, shaderop::kCos},
                                        {kTan, shaderop::kTan}, {kAsin, shaderop::kAsin}, {kAcos, shaderop::kAcos},
                                        {kAtan, shaderop::kAtan}, {kExp, shaderop::kExp},
                                        {kExp2, shaderop::kExp2}, {kLog, shaderop::kLog},
                                        {kLog2, shaderop::kLog2}, {kSqrt, shaderop::kSqrt},
                                        {kRsqrt, shaderop::kRsqrt}, {kAbs, shaderop::kAbs},
                                        {kSign, shaderop::kSign}, {kFloor, shaderop::kFloor},
                                        {kCeil, shaderop::kCeil}, {kFract, shaderop::kFract},
                                        {kIntToFloat, shaderop::kIToF}, {kBoolToFloat, shaderop::kIToF},
                                        {kMov, shaderop::kMove}, {kBoolToInt, shaderop::kMove}};
    // byte-code op, float record, int record (0xFF: none)
    static const uint8_t kBinary[][3] = {
        {kAdd, shaderop::kAdd, kIAdd}, {kSub, shaderop::kSub, kISub}, {kMul, shaderop::kMul, kIMul},
        {kDiv, shaderop::kDiv, kIDiv}, {kAtan2, shaderop::kAtan2, 0xFF}, {kPow, shaderop::kPow, 0xFF},
        {kMod, shaderop::kMod, 0xFF}, {kEqual, kFEq, kIEq}, {kNotEqual, kFNe, kINe}, {kLessThan, kFLt, kILt},
        {kLessEqual, kFLe, kILe}, {kLogicalAnd, 0xFF, kIAnd}, {kLogicalOr, 0xFF, kIOr},
        {kLogicalXor, 0xFF, kIXor}};

    for (const auto& u : kUnary) {
        if (u[0] != o.op)
            continue;
        if (ndst != size)
            return bad("mask and size disagree");
        // A move copies bits, so it may cross between the float and int banks, and the conversions
        // to float need an int source. The other entries accept float registers only.
        bool intOp = o.op == kMov || o.op == kBoolToInt;
        if (!intOp && o.op != kIntToFloat && o.op != kBoolToFloat && (isInt || srcInt))
            return bad("float operation on int registers");
        int32_t s[4];
        sources(size, s);
        for (int32_t j = 0; j < size; ++j)
            emit(u[1], dst(j), s[j]);
        return true;
    }
    for (const auto& b : kBinary) {
        if (b[0] != o.op)
            continue;
        if (ndst != size)
            return bad("mask and size disagree");
        // The destination's bank chooses between the float and int record, and the source must
        // come from the same bank. 0xFF marks a kind the operation does not have.
        uint8_t rec = isInt ? b[2] : b[1];
        if (rec == 0xFF || isInt != srcInt)
            return bad("operation on registers of the wrong type");
        int32_t s[4];
        sources(size, s);
        // The left operand is the destination's old value. Subtracting r0 with its components
        // swapped from r0 = (5, 3) copies (3, 5) first and then gives (2, -2).
        for (int32_t j = 0; j < size; ++j)
            binary(rec, dst(j), dst(j), s[j]);
        return true;
    }

    switch (o.op) {
    case kNop: return true;
    case kMin:
    case kMax:
    case kStep: {
        if (ndst != size || isInt != srcInt || (isInt && o.op == kStep))
            return bad("operation on registers of the wrong type");
        int32_t s[4];
        sources(size, s);
        for (int32_t j = 0; j < size; ++j) {
            if (o.op == kStep) { // step(edge = destination, x = source)
                binary(shaderop::kStep, dst(j), s[j], dst(j));
            } else if (!isInt) {
                binary(o.op == kMin ? shaderop::kMin : shaderop::kMax, dst(j), dst(j), s[j]);
            } else {
                // Integers have no min or max record here, so a comparison drives a select that
                // keeps the destination when the test holds. With destination 5 and source 3, min
                // tests 5 < 3 and takes 3, while max tests 3 < 5 and keeps 5.
                int32_t t = temp();
                if (o.op == kMin)
                    binary(kILt, t, dst(j), s[j]);
                else
                    binary(kILt, t, s[j], dst(j));
                emit(kSelect, dst(j), t, dst(j), s[j]);
            }
        }
        return true;
    }
    case kFloatToInt: {
        if (ndst != size || !isInt || srcInt)
            return bad("operation on registers of the wrong type");
        int32_t s[4];
        sources(size, s);
        for (int32_t j = 0; j < size; ++j) { // truncation toward zero
            // The magnitude is floored and the sign put back: -2.7 becomes 2.7, 2, then -2, where
            // a plain floor would give -3. The value is whole before kFToI sees it, so the
            // rounding of that record does not matter.
            int32_t t = temp(), g = temp();
            emit(shaderop::kAbs, t, s[j]);
            emit(shaderop::kFloor, t, t);
            emit(shaderop::kSign, g, s[j]);
            binary(shaderop::kMul, t, t, g);
            emit(kFToI, dst(j), t);
        }
        return true;
    }
    case kFloatToBool:
    case kIntToBool: {
        // The source must be an int register for kIntToBool and a float register for kFloatToBool.
        if (ndst != size || !isInt || srcInt != (o.op == kIntToBool))
            return bad("operation on registers of the wrong type");
        int32_t s[4];
        sources(size, s);
        // Comparing with zero turns any non-zero value into the same true flag.
        for (int32_t j = 0; j < size; ++j)
            binary(o.op == kIntToBool ? kINe : kFNe, dst(j), s[j], zero);
        return true;
    }
    case kLogicalNot: {
        if (ndst != size || !isInt || !srcInt)
            return bad("operation on registers of the wrong type");
        int32_t s[4];
        sources(size, s);
        // Not is a comparison with zero, so it also works on a source that holds a number other
        // than 0 or 1.
        for (int32_t j = 0; j < size; ++j)
            binary(kIEq, dst(j), s[j], zero);
        return true;
    }
    case kAny:
    case kAll: {
        if (ndst != 1 || !isInt || !srcInt)
            return bad("operation on registers of the wrong type");
        int32_t s[4];
        sources(size, s);
        int32_t t = temp();
        // Each component becomes a flag before it is combined: a bitwise and of the raw values 1
        // and 2 would give 0 although both count as true.
        binary(kINe, t, s[0], zero);
        for (int32_t j = 1; j < size; ++j) {
            int32_t u = temp();
            binary(kINe, u, s[j], zero);
            binary(o.op == kAny ? kIOr : kIAnd, t, t, u);
        }
        emit(kMove, dst(0), t);
        return true;
    }
    case kVectorEqual:
    case kVectorNotEqual:
    case kDot:
    case kDistance:
    case kLength: {
        if (ndst != 1 || srcInt || isInt)
            return bad("operation on registers of the wrong type");
        int32_t s[4];
        sources(size, s);
        // The result is built in a temporary and moved at the end, because the component written
        // may belong to the left vector that later steps still read. A distance from (4, 6) to (1,
        // 2) squares 3 and 4, sums to 25 and ends as 5.
        int32_t acc = temp(), u = temp();
        for (int32_t j = 0; j < size; ++j) {
            if (o.op == kVectorEqual || o.op == kVectorNotEqual) {
                binary(kFEq, j ? u : acc, leftVec(j), s[j]);
                if (j)
                    binary(kIAnd, acc, acc, u);
                continue;
            }
            int32_t v = s[j];
            if (o.op == kDistance) {
                binary(shaderop::kSub, u, leftVec(j), s[j]);
                v = u;
            }
            // A dot product multiplies the source by the left vector. Length and distance multiply
            // the value by itself, so they share the summing below.
            int32_t w = o.op == kDot ? leftVec(j) : v;
            if (j == 0) {
                binary(shaderop::kMul, acc, v, w);
            } else {
                int32_t p = temp();
                binary(shaderop::kMul, p, v, w);
                binary(shaderop::kAdd, acc, acc, p);
            }
        }
        // The sum so far is the flag for all components equal, and xor with 1 inverts it.
        if (o.op == kVectorNotEqual)
            binary(kIXor, acc, acc, one);
        if (o.op == kDistance || o.op == kLength)
            emit(shaderop::kSqrt, acc, acc);
        emit(kMove, dst(0), acc);
        return true;
    }
    case kNormalize: {
        if (ndst != size || isInt || srcInt)
            return bad("operation on registers of the wrong type");
        int32_t s[4];
        sources(size, s);
        // Scales the vector by the reciprocal root of its squared length: (3, 4) gives 25, then
        // 0.2, then (0.6, 0.8).
        int32_t acc = temp(), p = temp();
        for (int32_t j = 0; j < size; ++j) {
            binary(shaderop::kMul, j ? p : acc, s[j], s[j]);
            if (j)
                binary(shaderop::kAdd, acc, acc, p);
        }
        emit(shaderop::kRsqrt, acc, acc);
        for (int32_t j = 0; j < size; ++j)
            binary(shaderop::kMul, dst(j), s[j], acc);
        return true;
    }
    case kCross: {
        if (ndst != 3 || size != 3 || isInt || srcInt)
            return bad("cross product needs three components");
        int32_t s[4];
        sources(3, s);
        int32_t a[3], t[3];
        // Both operands are read crosswise, so the three results are finished in t before any
        // destination component changes. Left (1, 0, 0) and right (0, 1, 0) give (0, 0, 1).
        for (int32_t j = 0; j < 3; ++j) {
            a[j] = temp();
            t[j] = temp();
            emit(kMove, a[j], leftVec(j));
        }
        int32_t p = temp();
        for (int32_t j = 0; j < 3; ++j) {
            int32_t j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            binary(shaderop::kMul, t[j], a[j1], s[j2]);
            binary(shaderop::kMul, p, a[j2], s[j1]);
            binary(shaderop::kSub, t[j], t[j], p);
        }
        for (int32_t j = 0; j < 3; ++j)
            emit(kMove, dst(j), t[j]);
        return true;
    }
    case kMatMatMul:
    case kVecMatMul:
    case kMatVecMul: {
        // The size comes from the matrix bits of the mask, not from the low size bits that the
        // vector operations use.
        const int32_t n = matrixSize(o.mask);
        if (n == 0 || isInt || srcInt)
            return bad("matrix operation without a float matrix");
        // Column-major: a 2x2 matrix fills one register, larger ones one
        // register per column.
        auto element = [&](uint16_t r, int32_t col, int32_t row) {
            // Column 1, row 0 is component 2 of the register itself for a 2x2 matrix, but
            // component 0 of the next register for a larger one.
            return n == 2 ? reg(r, 2 * col + row) : reg(uint16_t(r + col), row);
        };
        if ((o.dst & 0x7FFF) + n > ShaderByteCode::kMaxRegisters || (o.src & 0x7FFF) + n > ShaderByteCode::kMaxRegisters)
            return bad("matrix out of range");
        std::vector<int32_t> result;
        // One temporary is enough for the products after the first, since each is added to the sum
        // before the next is computed.
        int32_t p = temp();
        auto dotInto = [&](int32_t t, auto left, auto right) {
            binary(shaderop::kMul, t, left(0), right(0));
            for (int32_t k = 1; k < n; ++k) {
                binary(shaderop::kMul, p, left(k), right(k));
                binary(shaderop::kAdd, t, t, p);
            }
        };
        // The destination is the left factor and may also be the right one, so all n x n results
        // wait in temporaries before the first is written. A 4x4 product uses 16 of them plus p,
        // 17 of the 32 available.
        if (o.op == kMatMatMul) {
            for (int32_t col = 0; col < n; ++col)
                for (int32_t row = 0; row < n; ++row) {
                    int32_t t = temp();
                    dotInto(t, [&](int32_t k) { return element(o.dst, k, row); },
                            [&](int32_t k) { return element(o.src, col, k); });
                    result.push_back(t);
                }
            // Walks in the same column and row order as the loop above, which is what matches
            // result i to its element.
            for (int32_t col = 0, i = 0; col < n; ++col)
                for (int32_t row = 0; row < n; ++row)
                    emit(kMove, element(o.dst, col, row), result[size_t(i++)]);
            return true;
        }
        // The vector is read from components 0 to n - 1 of the destination register, and the mask
        // must select n components to receive the result.
        if (n > 4 || ndst != n)
            return bad("vector and matrix sizes disagree");
        for (int32_t i = 0; i < n; ++i) {
            int32_t t = temp();
            if (o.op == kVecMatMul) // row vector times matrix: column i
                dotInto(t, [&](int32_t k) { return leftVec(k); }, [&](int32_t k) { return element(o.src, i, k); });
            else // matrix times column vector: row i
                dotInto(t, [&](int32_t k) { return element(o.src, k, i); }, [&](int32_t k) { return leftVec(k); });
            result.push_back(t);
        }
        for (int32_t i = 0; i < n; ++i)
            emit(kMove, dst(i), result[size_t(i)]);
        return true;
    }
    case kSampleNearest:
    case kSampleLinear: {
        if (isInt || srcInt || ndst == 0)
            return bad("sampling needs float registers");
        bool declared = false;
        // Sampling is limited to textures the byte code declared, so a declaration has to come
        // somewhere in the stream for each index used.
        for (const ShaderTextureInfo& t : code_.textures)
            declared = declared || t.index == o.texture;
        if (!declared)
            return bad("sampling an undeclared texture");
        // The sample may write the very register its coordinates come from, so the record is given
        // copies.
        int32_t x = temp(), y = temp();
        emit(kMove, x, reg(o.src, sw(0)));
        emit(kMove, y, reg(o.src, sw(1)));
        ShaderRecord r;
        r.op = kSample;
        r.b1 = o.op == kSampleLinear ? 1 : 0;
        // Shifting the mask down gives the low four-bit form, with 8 for component 0. The record
        // takes the destination's component 0 as its base and uses these bits to choose what to
        // write.
        r.b2 = uint8_t(o.mask >> 4);
        r.b3 = uint8_t(o.texture + 1);
        r.w1 = reg(o.dst, 0);
        r.w2 = x;
        r.w3 = y;
        body_.push_back(r);
        return true;
    }
    case kLoadConstant: {
        if (ndst == 0)
            return bad("constant without a destination");
        // The same bits go to every selected component. They are not converted, so the byte code
        // must already hold an integer pattern for an int register.
        int32_t t = constant(o.bits);
        for (int32_t j = 0; j < ndst; ++j)
            emit(kMove, dst(j), t);
        return true;
    }
    case kIf: {
        // The condition is a single component, the first one of the swizzle. An int register is
        // passed on as it is.
        int32_t c = reg(o.src, sw(0));
        if (!srcInt) { // a float condition is true when it is not zero
            int32_t t = temp();
            binary(kFNe, t, c, zero);
            c = t;
        }
        emit(shaderop::kIf, 0, c);
        return true;
    }
    // Else and end-if are emitted as bare markers, without operands or jump targets.
    case kElse: emit(shaderop::kElse, 0); return true;
    case kEndIf: emit(shaderop::kEndIf, 0); return true;
    default: break;
    }
    return bad("unknown operation");
}

bool Translator::run()
{
    for (const ShaderOperation& o : code_.operations) {
        // Temporaries start over for each operation, which is sound because no operation reads one
        // left by an earlier operation. Constants are unaffected.
        temps_ = 0;
        if (!operation(o))
            return false;
        // Checked after the expansion, since temp() hands out the last register again once they
        // run out. Such records are wrong and must not be run.
        if (temps_ > kOperationTemps) {
            error_ = "an operation needs too many temporaries";
            return false;
        }
        // Every operation expands to a bounded number of records; this keeps
        // a long program's expansion bounded too.
        if (body_.size() > size_t(ShaderProgram::kMaxRecords) || scratchCount() > ShaderProgram::kMaxScratch) {
            error_ = "the shader is too large";
            return false;
        }
    }
    return true;
}

// Gives the highest register used in one bank, or -1 for none, so that the caller's + 1 yields a
// count of 0. A 3x3 matrix parameter at register 2 reaches register 4, which makes five registers.
int32_t highestRegister(const ShaderByteCode& code, bool ints)
{
    int32_t hi = -1;
    auto see = [&](uint16_t r, int32_t span) {
        if (((r & kIntRegister) != 0) == ints)
            hi = std::max(hi, int32_t(r & ~kIntRegister) + span - 1);
    };
    for (const ShaderParameterInfo& p : code.parameters)
        see(p.reg, p.type == kMatrix3 ? 3 : p.type == kMatrix4 ? 4 : 1);
    for (const ShaderOperation& o : code.operations) {
        // The span is applied to both operands, even where one is a vector. That can reserve a few
        // registers too many, but not too few.
        int32_t span = std::max(1, matrixSize(o.mask));
        see(o.dst, span);
        // A constant load has no source operand, so its src field must not influence the count.
        if (o.op != kLoadConstant)
            see(o.src, span);
    }
    return hi;
}

} // namespace

// The values run parallel to code.parameters, outputs included, and the list may be shorter. The
// body is filled in execution order: parameter loads, operations, the store of the output, the end
// of the pass. Errors found before the final load leave out unchanged.
bool translateShader(const ShaderByteCode& code, const std::vector<ShaderValue>& values, ShaderTranslation& out,
                     std::string* error)
{
    const ShaderParameterInfo* output = code.output();
    if (!output) {
        if (error)
            *error = "the shader has no output";
        return false;
    }
    Translator t(code, highestRegister(code, false) + 1, highestRegister(code, true) + 1);

    // Parameter values are loaded into their registers at the start of every
    // pass, so a program that writes a parameter's register still starts each
    // pixel with the value.
    for (size_t i = 0; i < code.parameters.size(); ++i) {
        const ShaderParameterInfo& p = code.parameters[i];
        if (p.qualifier != 1)
            continue;
        // This parameter receives the coordinates of the current pixel, so a value or default
        // given for it is ignored. Its mask decides which component gets x and which y; further
        // components are not loaded.
        if (p.name == "_OutCoord") {
            int32_t comps[4], n = 0;
            for (int32_t c = 0; c < 4; ++c)
                if (p.mask & (8 >> c))
                    comps[n++] = c;
            if (n >= 1)
                t.emit(kCoordX, t.reg(p.reg, comps[0]));
            if (n >= 2)
                t.emit(kCoordY, t.reg(p.reg, comps[1]));
            continue;
        }
        const int32_t n = typeComponents(p.type);
        // A caller's value with another type is passed over in favour of the default, and a
        // default of the wrong type is dropped as well. The parameter then loads as zeros.
        const ShaderValue* v = i < values.size() && values[i].type == p.type ? &values[i] : p.find("defaultValue");
        if (v && v->type != p.type)
            v = nullptr;
        // Gives the k-th value as raw bits, with 0 where the value is absent or has too few
        // entries.
        auto bitsOf = [&](int32_t k) -> uint32_t {
            if (!v)
                return 0;
            if (typeIsInt(p.type))
                return size_t(k) < v->ints.size() ? uint32_t(v->ints[size_t(k)]) : 0;
            float f = size_t(k) < v->floats.size() ? v->floats[size_t(k)] : 0.0f;
            uint32_t b;
            std::memcpy(&b, &f, 4);
            return b;
        };
        if (p.type == kMatrix3 || p.type == kMatrix4) {
            const int32_t m = p.type == kMatrix3 ? 3 : 4;
            // Values are taken column by column, one register per column: in a 3x3 matrix, value 5
            // goes to column 1, row 2, which is component 2 of register reg + 1.
            for (int32_t col = 0; col < m; ++col)
                for (int32_t row = 0; row < m; ++row)
                    t.emit(kMove, t.reg(uint16_t(p.reg + col), row), t.constant(bitsOf(col * m + row)));
        } else {
            int32_t k = 0;
            // Values fill the selected components in order, so a float2 with mask 0x5 puts its two
            // values in components 1 and 3. Parameter masks use 8 for component 0, unlike the 0x80
            // of operation masks. A 2x2 matrix fills all four.
            for (int32_t c = 0; c < 4 && k < n; ++c)
                if (p.type == kMatrix2 || (p.mask & (8 >> c)))
                    t.emit(kMove, t.reg(p.reg, c), t.constant(bitsOf(k++)));
        }
    }
    // Runs after the parameter loads have been emitted, because the operations read the registers
    // those loads set.
    if (!t.run()) {
        if (error)
            *error = t.error_;
        return false;
    }
    ShaderRecord store;
    store.op = kStore;
    // The store names component 0 of the output register and lets the mask pick the channels,
    // which need not be adjacent.
    store.w1 = t.reg(output->reg, 0);
    store.b2 = output->mask & 0xF;
    t.body_.push_back(store);
    ShaderRecord end;
    end.op = kEndPass;
    t.body_.push_back(end);

    const int32_t scratch = t.scratchCount();
    // The limit is tested again here because run() tests it per operation: a shader without
    // operations can still have gathered constants from its parameters.
    if (scratch > ShaderProgram::kMaxScratch) {
        if (error)
            *error = "the shader needs too many registers";
        return false;
    }
    std::vector<ShaderRecord> records;
    records.reserve(1 + t.consts_.size() + t.body_.size());
    ShaderRecord header;
    header.op = kHeader;
    // The length counts the header itself: 3 constants and 10 body records give 14. Word 3 is the
    // highest scratch index, not the count.
    header.w1 = int32_t(1 + t.consts_.size() + t.body_.size());
    header.w3 = scratch - 1;
    records.push_back(header);
    // The constant loads go ahead of the body, whose records read them. They can be placed only
    // now, as translating the operations kept adding to them.
    records.insert(records.end(), t.consts_.begin(), t.consts_.end());
    records.insert(records.end(), t.body_.begin(), t.body_.end());
    // The load may still refuse the records. In that case the program is null, the result is false
    // and error was passed along for the reason.
    out.program = ShaderProgram::load(records.data(), records.size(), error);
    out.outputChannels = typeComponents(output->type);
    return out.program != nullptr;
}

} // namespace coreplayer
