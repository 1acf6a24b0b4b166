// Instruction slots and registers counted over shader-model tokens and
// checked against a profile's limits, each limit at its edge.
#include <gtest/gtest.h>

#include "render/stage3d/ShaderStats.h"
#include "render/stage3d/VGALProgramBuilder.h"
#include "tests/render/stage3d/VGALAssembler.h"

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

// Programs turned into shader-model tokens and measured: a fragment program
// of plain instructions takes one slot each; three texture reads each from
// the last give a dependent-read count of 4 (the coordinates and the
// destination of every read after the first are the read temporary); the
// builder's own registers of a vertex program stay within the constrained
// profile's limits. A program the tokens cannot say (sgn in a fragment
// program) is not measured.
TEST(ShaderStats, VGALProgramsMeasuredAsShaderModelTokens)
{
    using namespace vgaltest;
    auto movs = [](int n) {
        Program p(v::kFragment);
        for (int i = 0; i < n; i++)
            p.op(v::kMov, dst(v::kTemporary, 0), src(v::kVarying, 0));
        p.op(v::kMov, dst(v::kOutput, 0), src(v::kTemporary, 0));
        return p;
    };
    auto reads = [](int n) {
        Program p(v::kFragment);
        p.op(v::kTex, dst(v::kTemporary, 0), src(v::kVarying, 0), sampler(0));
        for (int i = 1; i < n; i++)
            p.op(v::kTex, dst(v::kTemporary, 0), src(v::kTemporary, 0), sampler(0));
        p.op(v::kMov, dst(v::kOutput, 0), src(v::kTemporary, 0));
        return p;
    };
    struct Case {
        const char* what;
        Program program;
        int32_t id; // 0: fits the constrained profile
        int32_t slots;
        const char* limit;
    } cases[] = {
        {"64 arithmetic slots", movs(63), 0, 64, ""},
        {"65 arithmetic slots", movs(64), 3716, 65, "64"},
        {"97 slots", movs(96), 3715, 97, "96"},
        {"two reads", reads(2), 0, 3, ""},
        {"three reads, each of the last", reads(3), 3721, 4, "3"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShaderStats stats;
        ASSERT_TRUE(measureVGALProgram(1, c.program.data(), int32_t(c.program.size()), true, stats));
        EXPECT_EQ(stats.w[ShaderStats::kSlots], c.slots);
        std::string limit;
        int32_t id = 0;
        ShaderErrorReport report(
            [&](int32_t e, const std::string* args, int32_t argc) {
                id = e;
                if (argc > 1)
                    limit = args[1];
            },
            false);
        EXPECT_EQ(programFitsProfile(1, c.program.data(), int32_t(c.program.size()), true, report), c.id == 0);
        EXPECT_EQ(id, c.id);
        if (c.id)
            EXPECT_EQ(limit, c.limit);
    }
    // The default profile's slots are many.
    ShaderErrorReport silent;
    const Program long97 = movs(96);
    EXPECT_TRUE(programFitsProfile(1, long97.data(), int32_t(long97.size()), false, silent));

    Program vx(v::kVertex);
    vx.op(v::kM44, dst(v::kOutput, 0), src(v::kAttribute, 0), src(v::kConstant, 0));
    vx.op(v::kMov, dst(v::kVarying, 0), src(v::kAttribute, 1));
    ShaderStats stats;
    ASSERT_TRUE(measureVGALProgram(0, vx.data(), int32_t(vx.size()), true, stats));
    EXPECT_EQ(stats.w[ShaderStats::kSlots], 6) << "m4x4 (4), mov, and the position's mad";
    EXPECT_EQ(stats.w[ShaderStats::kTemporaries], 12) << "up to positionTemp, 7 + 4";
    EXPECT_EQ(stats.w[ShaderStats::kConstants], 133) << "up to positionConstant, 128 + 4";
    EXPECT_TRUE(programFitsProfile(0, vx.data(), int32_t(vx.size()), true, silent));

    Program sign(v::kFragment);
    sign.op(v::kSgn, dst(v::kTemporary, 0), src(v::kVarying, 0));
    sign.op(v::kMov, dst(v::kOutput, 0), src(v::kTemporary, 0));
    EXPECT_FALSE(measureVGALProgram(1, sign.data(), int32_t(sign.size()), true, stats));
}
