#pragma once
// Instruction slots and registers of a program in the shader-model 2/3 token
// format (the form the limits of a Context3D profile are stated in), and the
// check of those counts against the limits. The tokens are only measured.
#include <cstdint>
#include <vector>

#include "render/stage3d/VGALProgram.h"

namespace coreplayer {

// Growable 32-bit tokens: capacity 16 at first, then grown to
// (capacity + n + 32) rounded down to a multiple of 32.
class ShaderTokenBuffer {
public:
    ShaderTokenBuffer() { tokens_.reserve(16); }
    void reserve(size_t n);
    void push(uint32_t token)
    {
        reserve(1);
        tokens_.push_back(token);
    }
    const std::vector<uint32_t>& tokens() const { return tokens_; }

private:
    std::vector<uint32_t> tokens_;
};

// Counts and limits, in the order a builder fills them.
struct ShaderStats {
    enum : int {
        kSlots = 0, kPixelSlotLimit, kVertexSlotLimit, kArithmetic, kArithmeticLimit, kTexture, kTextureLimit, kConstants,
        kPixelConstantLimit, kVertexConstantLimit, kTemporaries, kTemporaryLimit, kInputs, kInputLimit, kDependentReads,
        kDependentReadLimit, kOther, kOtherLimit, kWords
    };
    int32_t w[kWords] = {};
    // The limits of a profile: constrained, or any other.
    void setLimits(bool constrained);
};

// Fills the counted words of stats (zeroed first by the caller).
void countShaderStats(const ShaderTokenBuffer& buffer, ShaderStats& stats);
// True when every count is within its limit; else a limit error (3715 to
// 3721) is recorded in report.
bool checkShaderLimits(const ShaderStats& stats, ShaderErrorReport& report, bool vertex);

} // namespace coreplayer
