/*
 * Measures a shader token stream and holds its counts against a profile's limits. setLimits fills
 * the limit words of the w array, countShaderStats walks the instructions of a ShaderTokenBuffer
 * and fills the count words that lie between them, and checkShaderLimits compares the pairs, so
 * both must have run before the check means anything. Slot costs and register operands come from
 * small tables keyed by the opcode in an instruction token's low 16 bits.
 */
#include "render/stage3d/ShaderStats.h"

#include <new>

namespace coreplayer {

// A single push grows the buffer by 32 tokens: at capacity 16, (16 + 1 + 32) & ~31 is 32, and from
// 32 the next step is 64. Rounding down drops at most 31, so the result still covers capacity + n.
void ShaderTokenBuffer::reserve(size_t n)
{
    const size_t count = tokens_.size(), capacity = tokens_.capacity();
    if (count + n <= capacity)
        return;
    const size_t grown = (capacity + n + 32) & ~size_t(31);
    if (grown >= (size_t(1) << 30))
        throw std::bad_alloc(); // a token stream this long is a fault
    tokens_.reserve(grown);
}

// Touches only limit words, so it may run before or after the counting. Each row is listed in the
// order of the assignments below, not in the order of the enum.
void ShaderStats::setLimits(bool constrained)
{
    const int32_t c[9] = {96, 256, 64, 32, 32, 256, 12, 8, 4};
    const int32_t d[9] = {2048, 2048, 2048, 2048, 1024, 1024, 12, 16, 2048};
    const int32_t* v = constrained ? c : d;
    w[kPixelSlotLimit] = v[0], w[kVertexSlotLimit] = v[1], w[kArithmeticLimit] = v[2], w[kTextureLimit] = v[3];
    w[kPixelConstantLimit] = v[4], w[kVertexConstantLimit] = v[5], w[kTemporaryLimit] = v[6], w[kInputLimit] = v[7];
    w[kDependentReadLimit] = v[8];
}

namespace {

struct Cost {
    uint8_t arithmetic, texture;
};

// Opcodes without a case fall through to the ranges below the switch, and what matches neither
// costs nothing, so an unknown opcode is not an error here.
Cost cost(uint32_t op)
{
    if (op > 96)
        return {0, 0};
    switch (op) {
    case 18: case 24: case 25: case 29: case 33: case 39: case 89: case 90: case 91: case 92: return {2, 0};
    case 21: case 23: case 26: case 27: case 32: case 36: case 38: case 40: case 41: case 45: return {3, 0};
    case 20: case 22: return {4, 0};
    case 96: return {5, 0};
    case 37: return {8, 0};
    case 64: return {0, 1};
    case 65: return {0, 2};
    case 93: return {0, 3};
    case 95: return {0, 5};
    case 19: case 28: case 34: case 35: case 42: case 43: case 44: case 46: case 78: case 79: case 80: case 88: case 94:
        return {1, 0};
    default: break;
    }
    if (op <= 17)
        return {1, 0};
    if ((op >= 66 && op <= 77) || (op >= 82 && op <= 87))
        return {0, 1};
    return {0, 0};
}

// How many parameters of an instruction count as register uses.
int marked(uint32_t op)
{
    switch (op) {
    case 1: case 6: case 7: case 14: case 15: case 19: case 26: case 34: case 35: case 36: case 46: case 91: case 92:
    case 41: case 45: return 2;
    case 2: case 3: case 5: case 8: case 9: case 10: case 11: case 12: case 13: case 20: case 21: case 22: case 23:
    case 24: case 32: case 33: case 94: return 3;
    case 4: case 18: case 37: case 88: case 90: return 4;
    case 25: case 30: case 31: case 38: case 40: case 47: case 48: case 81: case 96: return 1;
    default: return 0;
    }
}

// The type is split in the token: bits 28 to 30 are its low three bits, bits 11 and 12 its high
// two. 0x20000005 gives type 2, a constant, with the number 5 in the low 11 bits.
uint32_t registerType(uint32_t p) { return (p >> 28 & 7) | (p >> 11 & 3) << 3; }

} // namespace

// Slot and dependent-read counts are added to what stats holds, while the register counts are
// overwritten. A stream of one token or none leaves stats untouched.
void countShaderStats(const ShaderTokenBuffer& buffer, ShaderStats& stats)
{
    const std::vector<uint32_t>& t = buffer.tokens();
    if (t.size() <= 1)
        return;
    // Used registers of types 0 temporary, 1 input, 2 constant.
    std::vector<bool> used[3];
    // -1 stands for no register seen, so the + 1 at the end gives 0. If constants 0 and 9 are the
    // only ones used, the count is 10.
    int32_t highest[3] = {-1, -1, -1};
    std::vector<bool> textureFlag(2048, false);
    auto mark = [&](uint32_t p) {
        const uint32_t type = registerType(p), n = p & 0x7FF;
        if (type > 2)
            return;
        if (used[type].size() <= n)
            used[type].resize(n + 1, false);
        used[type][n] = true;
        if (int32_t(n) > highest[type])
            highest[type] = int32_t(n);
    };
    for (size_t at = 1; at < t.size();) {
        const uint32_t op = t[at] & 0xFFFF;
        const size_t params = t[at] >> 24 & 15;
        const size_t first = at + 1;
        const size_t available = first <= t.size() ? t.size() - first : 0;
        // A truncated last instruction has fewer tokens left than it announces; the clamp keeps
        // the operand reads inside the vector. The step to the next instruction uses the unclamped
        // count, which then just ends the loop.
        const size_t n = params < available ? params : available;
        const Cost c = cost(op);
        stats.w[ShaderStats::kArithmetic] += c.arithmetic;
        stats.w[ShaderStats::kTexture] += c.texture;
        stats.w[ShaderStats::kSlots] += c.arithmetic + c.texture;
        if (op == 65) {
            if (n >= 1 && registerType(t[first]) == 0) {
                stats.w[ShaderStats::kDependentReads]++;
                textureFlag[t[first] & 0x7FF] = true;
            }
        } else if (op == 66 || op == 95) {
            // Writing a temporary that is already flagged counts as a dependent read, and so does
            // a temporary as second parameter. Two such instructions that both write temporary 0
            // count 1 when their second parameters are inputs, and 3 when those are temporaries.
            if (n >= 1 && registerType(t[first]) == 0) {
                if (textureFlag[t[first] & 0x7FF])
                    stats.w[ShaderStats::kDependentReads]++;
                else
                    textureFlag[t[first] & 0x7FF] = true;
            }
            if (n >= 2 && registerType(t[first + 1]) == 0)
                stats.w[ShaderStats::kDependentReads]++;
            for (size_t i = 0; i < n && i < 3; i++)
                mark(t[first + i]);
        } else {
            const int m = marked(op);
            for (size_t i = 0; i < n && i < size_t(m); i++)
                mark(t[first + i]);
        }
        at = first + params;
    }
    // Every register up to the highest one seen counts.
    stats.w[ShaderStats::kTemporaries] = highest[0] + 1;
    stats.w[ShaderStats::kInputs] = highest[1] + 1;
    stats.w[ShaderStats::kConstants] = highest[2] + 1;
}

bool checkShaderLimits(const ShaderStats& stats, ShaderErrorReport& report, bool vertex)
{
    const int32_t* w = stats.w;
    // A count equal to its limit passes. The calls are chained with ||, so the first limit
    // exceeded is the only one reported.
    auto over = [&](int limit, int count, int32_t id) {
        if (w[limit] < w[count]) {
            report.reportLimitError(id, w[limit], w[count], vertex);
            return true;
        }
        return false;
    };
    if (vertex) {
        if (over(ShaderStats::kVertexSlotLimit, ShaderStats::kSlots, 3715) ||
            over(ShaderStats::kVertexConstantLimit, ShaderStats::kConstants, 3718))
            return false;
    } else if (over(ShaderStats::kPixelSlotLimit, ShaderStats::kSlots, 3715) ||
               over(ShaderStats::kArithmeticLimit, ShaderStats::kArithmetic, 3716) ||
               over(ShaderStats::kTextureLimit, ShaderStats::kTexture, 3717) ||
               over(ShaderStats::kPixelConstantLimit, ShaderStats::kConstants, 3718))
        return false;
    if (over(ShaderStats::kInputLimit, ShaderStats::kInputs, 3720) || over(ShaderStats::kTemporaryLimit, ShaderStats::kTemporaries, 3719))
        return false;
    // Unlike the other limits this one is exclusive: a limit word of 4 allows 3 reads, which is
    // why the report names the limit less one.
    if (w[ShaderStats::kDependentReads] >= w[ShaderStats::kDependentReadLimit]) {
        report.reportLimitError(3721, w[ShaderStats::kDependentReadLimit] - 1, w[ShaderStats::kDependentReads], vertex);
        return false;
    }
    return true;
}

} // namespace coreplayer
