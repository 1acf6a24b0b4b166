// Instruction slots and registers counted over shader-model tokens and
// checked against a profile's limits, each limit at its edge.
#include <gtest/gtest.h>

#include "render/stage3d/ShaderStats.h"

namespace {

using namespace coreplayer;

uint32_t param(uint32_t type, uint32_t n) { return 0x80000000u | n | (type & 7) << 28 | (type >> 3) << 11; }

struct Tokens {
    ShaderTokenBuffer b;
    explicit Tokens(bool vertex) { b.push(vertex ? 0xFFFE0200u : 0xFFFF0200u); }
    Tokens& op(uint32_t opcode, std::initializer_list<uint32_t> params)
    {
        b.push(opcode | uint32_t(params.size()) << 24);
        for (uint32_t p : params)
            b.push(p);
        return *this;
    }
};

struct Outcome {
    bool ok;
    int32_t id;
    std::string limit, detected;
};

Outcome check(const Tokens& t, bool vertex, bool constrained = true)
{
    ShaderStats s;
    countShaderStats(t.b, s);
    s.setLimits(constrained);
    ShaderErrorReport report([](int32_t, const std::string*, int32_t) {}, true);
    const bool ok = checkShaderLimits(s, report, vertex);
    return {ok, report.id(), report.argCount() > 1 ? report.arg(1) : "", report.argCount() > 2 ? report.arg(2) : ""};
}

TEST(ShaderStats, LimitsAtTheirEdges)
{
    constexpr uint32_t kMov = 1, kTexld = 66;
    Tokens only(false);
    ShaderStats s;
    countShaderStats(only.b, s);
    for (int32_t w : s.w)
        EXPECT_EQ(w, 0);

    Tokens slots96(false), slots97(false);
    // 64 arithmetic and 32 texture slots: the most the profile takes.
    for (int i = 0; i < 64; i++)
        slots96.op(kMov, {param(0, 0), param(1, 0)});
    for (int i = 0; i < 32; i++)
        slots96.op(kTexld, {param(1, 0), param(1, 0), param(10, 0)});
    slots97 = slots96;
    slots97.op(kMov, {param(0, 0), param(1, 0)});
    EXPECT_TRUE(check(slots96, false).ok);
    const Outcome o = check(slots97, false);
    EXPECT_EQ(o.id, 3715);
    EXPECT_EQ(o.limit, "96");
    EXPECT_EQ(o.detected, "97");
    EXPECT_TRUE(check(slots97, false, false).ok) << "the other profiles allow 2048";

    Tokens temps12(true), temps13(true);
    temps12.op(kMov, {param(0, 11), param(1, 0)});
    temps13.op(kMov, {param(0, 12), param(1, 0)});
    EXPECT_TRUE(check(temps12, true).ok);
    const Outcome t = check(temps13, true);
    EXPECT_EQ(t.id, 3719);
    EXPECT_EQ(t.detected, "13");

    Tokens reads3(false);
    for (uint32_t i = 0; i < 3; i++)
        reads3.op(kTexld, {param(0, i), param(0, 8 + i), param(10, 0)});
    Tokens reads4 = reads3;
    reads4.op(kTexld, {param(0, 3), param(0, 11), param(10, 0)});
    EXPECT_TRUE(check(reads3, false).ok);
    const Outcome r = check(reads4, false);
    EXPECT_EQ(r.id, 3721);
    EXPECT_EQ(r.limit, "3");

    // Vertex programs are not held to the arithmetic and texture limits.
    Tokens textures(true);
    for (uint32_t i = 0; i < 40; i++)
        textures.op(kTexld, {param(1, 0), param(1, 0), param(10, 0)});
    EXPECT_TRUE(check(textures, true).ok);
    Tokens pixelTextures(false);
    for (uint32_t i = 0; i < 40; i++)
        pixelTextures.op(kTexld, {param(1, 0), param(1, 0), param(10, 0)});
    EXPECT_EQ(check(pixelTextures, false).id, 3717);

    // Constants count up to the highest one used.
    Tokens constants(false);
    constants.op(kMov, {param(0, 0), param(2, 32)});
    EXPECT_EQ(check(constants, false).id, 3718);
}

} // namespace
