#pragma once
// The content's shader byte code: a kernel's name and metadata, its
// parameters (with their own metadata), its input textures and its
// operations over four-component registers. read() checks the whole byte
// code; translate() turns it into an interpreter program with the current
// parameter values, expanding swizzles, masks, vector and matrix operations
// into the interpreter's one-lane-per-pixel records.
//
// Operations have two operands: the destination is also the left operand
// (dst = dst op src, the source swizzled); dot, distance and the vector
// comparisons take their left vector from the destination register's first
// components and write one component; step is step(edge = dst, x = src);
// comparisons write 1 or 0; matrices are column-major (a 2x2 matrix in one
// register, larger ones one register per column).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/bitmap/ShaderInterpreter.h"

namespace coreplayer {

namespace shaderbc {
// Value and parameter types.
enum Type : uint8_t {
    kFloat = 1, kFloat2, kFloat3, kFloat4, kMatrix2, kMatrix3, kMatrix4, kInt, kInt2, kInt3, kInt4, kString,
    kBool, kBool2, kBool3, kBool4
};
// Operations and declarations of the byte code.
enum Op : uint8_t {
    kNop = 0x00, kAdd, kSub, kMul, kRcp, kDiv, kAtan2, kPow, kMod, kMin, kMax, kStep, kSin, kCos, kTan, kAsin,
    kAcos, kAtan, kExp, kExp2, kLog, kLog2, kSqrt, kRsqrt, kAbs, kSign, kFloor, kCeil, kFract, kMov, kFloatToInt,
    kIntToFloat, kMatMatMul, kVecMatMul, kMatVecMul, kNormalize, kLength, kDistance, kDot, kCross, kEqual,
    kNotEqual, kLessThan, kLessEqual, kLogicalNot, kLogicalAnd, kLogicalOr, kLogicalXor, kSampleNearest,
    kSampleLinear, kLoadConstant, kLoop, kIf, kElse, kEndIf, kFloatToBool, kBoolToFloat, kIntToBool, kBoolToInt,
    kVectorEqual, kVectorNotEqual, kAny, kAll,
    kKernelMeta = 0xA0, kParameter = 0xA1, kParameterMeta = 0xA2, kTexture = 0xA3, kKernelName = 0xA4,
    kVersion = 0xA5
};
constexpr uint16_t kIntRegister = 0x8000;

const char* typeName(uint8_t type);     // "float" .. "bool4", null for others
int32_t typeComponents(uint8_t type);  // 1..16, 0 for strings and unknown types
bool typeIsInt(uint8_t type);          // ints and bools
} // namespace shaderbc

struct ShaderValue {
    uint8_t type = 0;
    std::vector<float> floats; // float and matrix types
    std::vector<int32_t> ints; // int and bool types
    std::string text;          // strings
};

struct ShaderMetadata {
    std::string key;
    ShaderValue value;
};

struct ShaderParameterInfo {
    std::string name;
    uint8_t qualifier = 1; // 1 in, 2 out
    uint8_t type = 0;
    uint16_t reg = 0;
    uint8_t mask = 0;
    std::vector<ShaderMetadata> metadata;
    const ShaderValue* find(const std::string& key) const;
};

struct ShaderTextureInfo {
    std::string name;
    uint8_t index = 0;
    uint8_t channels = 4;
};

struct ShaderOperation {
    uint8_t op = 0;
    uint16_t dst = 0;
    uint8_t mask = 0;  // destination mask (high nibble, 8 = x), matrix size (bits 2-3), size - 1 (bits 0-1)
    uint16_t src = 0;
    uint8_t swizzle = 0; // two bits per source component, first in the top bits
    uint8_t texture = 0;
    uint32_t bits = 0;   // a constant's bits
};

class ShaderByteCode {
public:
    static constexpr size_t kMaxBytes = 1 << 20;
    static constexpr int32_t kMaxRegisters = 1024; // of each type
    static constexpr size_t kMaxDeclarations = 1024;

    // False with a message when the byte code is not complete and sound.
    bool read(const uint8_t* data, size_t size, std::string* error);

    uint32_t version = 0;
    std::string name;
    std::vector<ShaderMetadata> metadata;
    std::vector<ShaderParameterInfo> parameters;
    std::vector<ShaderTextureInfo> textures;
    std::vector<ShaderOperation> operations;

    // The output parameter, or null.
    const ShaderParameterInfo* output() const;
};

struct ShaderTranslation {
    std::shared_ptr<const ShaderProgram> program;
    int32_t outputChannels = 4;
};

// values[i], when present and of the parameter's type, replaces the i-th
// parameter's default (its "defaultValue" metadata, else zeros).
bool translateShader(const ShaderByteCode& code, const std::vector<ShaderValue>& values, ShaderTranslation& out,
                     std::string* error);

} // namespace coreplayer
