#pragma once
// Stage3D shader bytecode (VGAL): a 7-byte header and 24-byte instruction
// tokens. This header owns the format for the whole Stage3D side: the token
// layout, the opcode table, the validator with every error it reports, the
// program description later stages read instead of the tokens, the linkage
// check of a vertex and fragment pair, and the record through which shader
// errors reach script.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace coreplayer {

namespace vgal {

constexpr int32_t kHeaderSize = 7;
constexpr int32_t kTokenSize = 24;
constexpr int32_t kMaxTokens = 200;
constexpr uint8_t kMagic = 0xA0;
constexpr uint8_t kShaderTypeId = 0xA1;

enum ShaderType : uint8_t { kVertex = 0, kFragment = 1 };

enum RegisterType : uint8_t {
    kAttribute = 0,
    kConstant = 1,
    kTemporary = 2,
    kOutput = 3,
    kVarying = 4,
    kSampler = 5,
    kInternalConstant = 17,
    kInternalTemporary = 18,
    kInlineTemporary = 19,
    kAddress = 22,
};

enum Opcode : uint32_t {
    kMov = 0, kAdd, kSub, kMul, kDiv, kRcp, kMin, kMax, kFrc, kSqt, kRsq, kPow, kLog, kExp, kNrm, kSin, kCos,
    kCrs, kDp3, kDp4, kAbs, kNeg, kSat, kM33, kM44, kM43, kDdx, kDdy, kIfe, kIne, kIfg, kIfl, kEls, kEif,
    kTed = 38, kKil = 39, kTex = 40, kSge = 41, kSlt = 42, kSgn = 43, kSeq = 44, kSne = 45,
    kOpcodeCount = 46,
};

// Opcode flags and source rules of the table.
enum : uint16_t {
    kFlagNoDestination = 0x01,
    kFlagFragmentOnly = 0x08,
    kFlagIdentitySource2 = 0x10,
    kFlagMaskXYZ = 0x20,
    kFlagNotImplemented = 0xFFFF,
};
enum : uint8_t {
    kRuleScalar = 0x01,
    kRuleOrdinary = 0x02,
    kRuleSampler = 0x08,
    kRuleThreeRegisters = 0x10,
    kRuleFourRegisters = 0x20,
    kRuleNoIndirect = 0x40,
};

struct OpcodeInfo {
    char name[4];
    uint16_t flags;
    uint8_t source1, source2;
};
const OpcodeInfo& opcodeInfo(uint32_t opcode); // opcode < kOpcodeCount
inline std::string opcodeName(uint32_t opcode) { return std::string(opcodeInfo(opcode).name, strnlen(opcodeInfo(opcode).name, 4)); }

constexpr uint8_t kIdentitySwizzle = 0xE4;
// The swizzle byte that repeats component c (0 x .. 3 w).
inline uint8_t replicateComponent(uint8_t c) { return uint8_t(c | c << 2 | c << 4 | c << 6); }

// The destination field.
struct Destination {
    uint16_t number = 0;
    uint8_t mask = 0;
    uint8_t type = 0;
};

// A source (or sampler) field, 8 bytes as stored.
struct Source {
    uint8_t b[8] = {};
    uint16_t number() const { return uint16_t(b[0] | b[1] << 8); }
    void setNumber(uint16_t n) { b[0] = uint8_t(n), b[1] = uint8_t(n >> 8); }
    int8_t offset() const { return int8_t(b[2]); }
    uint8_t swizzle() const { return b[3]; }
    uint8_t type() const { return b[4]; }
    uint8_t indexType() const { return b[5]; }
    uint8_t indexComponent() const { return b[6]; }
    bool indirect() const { return (b[7] & 0x80) != 0; }
    bool zero() const { return std::memcmp(b, "\0\0\0\0\0\0\0\0", 8) == 0; }
    // Sampler fields.
    int8_t lodBias() const { return int8_t(b[2]); }
    uint8_t textureFormat() const { return b[5] & 15; }
    uint8_t dimension() const { return b[5] >> 4; }
    uint8_t special() const { return b[6] & 15; }
    uint8_t wrapping() const { return b[6] >> 4; }
    uint8_t mipmap() const { return b[7] & 15; }
    uint8_t filter() const { return b[7] >> 4; }
    bool operator==(const Source& o) const { return std::memcmp(b, o.b, 8) == 0; }
};

// One 24-byte token.
struct Token {
    uint32_t opcode = 0;
    Destination dest;
    Source source1, source2;
    static Token read(const uint8_t* p);
    void write(uint8_t* p) const;
};

inline uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline void writeU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

// Whole tokens in a program of length bytes (trailing bytes do not count).
inline int32_t tokenCount(int32_t length) { return length < kHeaderSize ? 0 : (length - kHeaderSize) / kTokenSize; }

} // namespace vgal

// What later stages read of a validated program.
struct VGALProgramInfo {
    static constexpr int kInternalRegisters = 16;
    uint8_t shaderType = 0;
    int32_t tokenCount = 0;
    int32_t varyingsInUse = 0;
    vgal::Source samplers[8]; // type 5 marks a used sampler
    uint8_t attributes[8] = {};
    uint8_t varyings[8] = {};
    uint8_t constants[128] = {};
    uint8_t temporaries[8] = {};
    uint8_t internalConstants[kInternalRegisters] = {};
    uint8_t internalTemporaries[kInternalRegisters] = {};
    uint8_t address = 0;
    uint8_t output = 0;
    bool usesIndirect = false, usesTrigonometry = false, usesComparison = false;
    int32_t textureInstructions = 0, kilInstructions = 0;
    struct Range {
        int32_t first = 0, count = 0;
    };
    Range constantRanges[8];
    int32_t constantRangeCount = 0;
    uint32_t version = 0; // of the header
};

// One pending shader or Stage3D error, ready to become a script Error: the
// id and its %1..%4 arguments as texts. A silent report records nothing; a
// deferred one keeps the error until its owner throws it (after it left the
// GPU lock); otherwise the thrower runs at once.
class ShaderErrorReport {
public:
    using Thrower = std::function<void(int32_t id, const std::string* args, int32_t argc)>;
    ShaderErrorReport() = default; // silent
    ShaderErrorReport(Thrower thrower, bool deferred) : thrower_(std::move(thrower)), active_(true), deferred_(deferred) {}

    void setProgramKind(const char* kind) { programKind_ = kind ? kind : ""; }
    void setOperand(const char* text) { operand_ = text ? text : ""; }
    void setToken(int32_t n) { token_ = std::to_string(n); }

    void reportError(int32_t id);                              // kind 1
    void reportErrorValue(int32_t id, int64_t number);         // kind 2
    void reportErrorName(int32_t id, const std::string& name); // kind 3
    void reportErrorPlain(int32_t id);                         // kind 4
    void reportErrorObject(int32_t id, const std::string& text); // kind 5
    void reportOperandError(int32_t id, int64_t value);        // kind 6
    void reportLimitError(int32_t id, int32_t limit, int32_t detected, bool vertex); // kind 7

    bool pending() const { return kind_ != 0; }
    int32_t kind() const { return kind_; }
    int32_t id() const { return id_; }
    const std::string& arg(int i) const { return args_[i]; }
    int32_t argCount() const { return argc_; }
    // Throws what was recorded (nothing when nothing was).
    void throwShaderError();
    void clear() { kind_ = id_ = argc_ = 0; }

private:
    void record(int32_t kind, int32_t id, std::initializer_list<std::string> args);

    Thrower thrower_;
    bool active_ = false, deferred_ = false;
    std::string programKind_, operand_, token_;
    int32_t kind_ = 0, id_ = 0, argc_ = 0;
    std::string args_[4];
};

// 1 when the program is valid; otherwise one error is recorded and 0 is
// returned. Normal uploads: extended false, maximum version 1; the
// rewriter's own output: extended true (internal registers, no token
// limit), maximum version 2.
bool validateVGAL(const uint8_t* program, int32_t length, bool extended, uint32_t maxVersion, ShaderErrorReport& report,
                  const char* programKind);
// Fills info from a program validateVGAL accepted; returns the varyings in
// use.
int32_t describeVGALProgram(const uint8_t* program, int32_t length, VGALProgramInfo& info);
bool checkVGALLinkage(const VGALProgramInfo& fragment, const VGALProgramInfo& vertex, ShaderErrorReport& report);
bool checkVGALRegisterIndex(uint8_t type, uint32_t number, uint8_t shaderType, ShaderErrorReport& report);

} // namespace coreplayer
