#pragma once
// Rewrites a validated shader program into an equivalent one of simpler
// instructions, so a target that lacks an operation or an operand form can
// still run it. The caller picks the rewrites by a rule set. The work goes in
// passes; a pass that changed something is validated (extended mode) and
// followed by another, each with its own internal temporary (number = pass
// depth), until a pass changes nothing.
#include <cstdint>
#include <vector>

namespace coreplayer {

namespace vgalrules {
enum : uint32_t {
    kMatrices = 0x1,
    kNormalise = 0x2,
    kDivide = 0x10,
    kSaturate = 0x20,
    kNormaliseAliased = 0x40,
    kIndirectThroughAddress = 0x100,
    kSquareRoot = 0x200,
    kNegate = 0x400,
    kTextureMask = 0x1000,
    kKilOperand = 0x2000,
    kTwoAttributes = 0x4000,
    kPowCrossDestination = 0x8000,
    kScalarSplit = 0x10000,
    kNormalisePartial = 0x20000,
    kTwoVaryings = 0x40000,
    kTextureCoordinates = 0x80000,
    kCrossSwizzle = 0x100000,
    kIndirectSource1 = 0x200000,
    kOutputThroughTemporary = 0x400000,
    kPowAliased = 0x800000,
    kCrossAliased = 0x1000000,
    kMatrixAliased = 0x2000000,
    kMatrixMask = 0x4000000,
    kSwizzles = 0x8000000,
    kCompressedLookup = 0x10000000,
    kConstantCoordinates = 0x20000000,
    kAlphaSplit = 0x40000000,
    kEqualities = 0x80000000,
};
// What the GLSL translation asks for.
constexpr uint32_t kGLSLVertex = 0x20001;
// The fragment set also expands a normalise of a part of xyz (GLSL would
// normalise only the written components).
constexpr uint32_t kGLSLFragment = 0x9 | kNormalisePartial;
} // namespace vgalrules

// True on success: out is empty when nothing changed (use the input),
// otherwise it holds the rewritten program. False when a pass's output does
// not validate or the program still changes after eight passes.
bool rewriteVGAL(const uint8_t* program, int32_t length, uint32_t rules, std::vector<uint8_t>& out, int32_t depth = 0);

} // namespace coreplayer
