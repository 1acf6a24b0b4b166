// The rewriter: the expansions as laid out token by token, its pass and
// depth rules, and, over random valid programs, output that validates and
// computes what the program as given computes (run on the reference
// interpreter).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/stage3d/VGALRewriter.h"
#include "tests/render/stage3d/VGALRandom.h"

namespace {

using namespace vgaltest;
using namespace coreplayer;
namespace rules = coreplayer::vgalrules;

std::vector<Token> tokens(const std::vector<uint8_t>& p)
{
    std::vector<Token> t;
    for (size_t at = 7; at + 24 <= p.size(); at += 24)
        t.push_back(Token::read(p.data() + at));
    return t;
}

bool valid(const std::vector<uint8_t>& p, bool extended)
{
    ShaderErrorReport silent;
    return validateVGAL(p.data(), int32_t(p.size()), extended, 2, silent, "");
}

TEST(VGALRewriter, ProgramsWithoutWorkComeBackUnchanged)
{
    const Program p = passThroughVertex();
    std::vector<uint8_t> out = {1};
    EXPECT_TRUE(rewriteVGAL(p.data(), p.size(), rules::kGLSLVertex, out));
    EXPECT_TRUE(out.empty());
}

TEST(VGALRewriter, MatrixExpansion)
{
    // m33 reading constants 4-6: three dp3 into intt0 with w read as z, then
    // the move of intt0.xyzz.
    Program p(v::kVertex);
    p.op(v::kM33, dst(v::kTemporary, 1, "xyz"), src(v::kAttribute, 0), src(v::kConstant, 4));
    std::vector<uint8_t> out;
    ASSERT_TRUE(rewriteVGAL(p.data(), p.size(), rules::kMatrices, out));
    const std::vector<Token> t = tokens(out);
    ASSERT_EQ(t.size(), 4u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(t[i].opcode, v::kDp3);
        EXPECT_EQ(t[i].dest.type, v::kInternalTemporary);
        EXPECT_EQ(t[i].dest.number, 0);
        EXPECT_EQ(t[i].dest.mask, 1 << i);
        EXPECT_EQ(t[i].source2.number(), 4 + i);
        EXPECT_EQ(t[i].source1.swizzle(), swz("xyzz"));
    }
    EXPECT_EQ(t[3].opcode, v::kMov);
    EXPECT_EQ(t[3].dest.type, v::kTemporary);
    EXPECT_EQ(t[3].source1.swizzle(), swz("xyzz"));

    // Under the mask rule m44 is kept with a full mask and expanded with .xyz.
    Program full(v::kVertex), part(v::kVertex);
    full.op(v::kM44, dst(v::kOutput, 0), src(v::kAttribute, 0), src(v::kConstant, 0));
    part.op(v::kM44, dst(v::kTemporary, 0, "xyz"), src(v::kAttribute, 0), src(v::kConstant, 0));
    ASSERT_TRUE(rewriteVGAL(full.data(), full.size(), rules::kMatrixMask, out));
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(rewriteVGAL(part.data(), part.size(), rules::kMatrixMask, out));
    EXPECT_EQ(tokens(out).size(), 5u);
    ASSERT_TRUE(rewriteVGAL(full.data(), full.size(), rules::kMatrices, out));
    EXPECT_EQ(tokens(out).size(), 5u);
}

TEST(VGALRewriter, AddressRegisterLoadedOncePerIndex)
{
    Program p(v::kVertex);
    p.op(v::kMov, dst(v::kTemporary, 0), src(v::kAttribute, 0));
    p.op(v::kAdd, dst(v::kTemporary, 1), src(v::kAttribute, 1), indirect(v::kTemporary, 0, 1, 2));
    p.op(v::kAdd, dst(v::kTemporary, 1), src(v::kTemporary, 1), indirect(v::kTemporary, 0, 1, 5));
    p.op(v::kMov, dst(v::kTemporary, 0, "y"), src(v::kAttribute, 2)); // the index changes
    p.op(v::kAdd, dst(v::kOutput, 0), src(v::kTemporary, 1), indirect(v::kTemporary, 0, 1, 0));
    std::vector<uint8_t> out;
    ASSERT_TRUE(rewriteVGAL(p.data(), p.size(), rules::kIndirectThroughAddress, out));
    int loads = 0;
    for (const Token& t : tokens(out)) {
        if (t.dest.type == v::kAddress)
            loads++;
        if (t.source2.indirect()) {
            EXPECT_EQ(t.source2.indexType(), v::kAddress);
        }
    }
    EXPECT_EQ(loads, 2);
}

TEST(VGALRewriter, PassesAndDepth)
{
    // The second pass over an expanded program changes nothing: one internal
    // temporary.
    Program p(v::kVertex);
    p.op(v::kM44, dst(v::kOutput, 0), src(v::kAttribute, 0), src(v::kConstant, 0));
    std::vector<uint8_t> out;
    ASSERT_TRUE(rewriteVGAL(p.data(), p.size(), rules::kGLSLVertex, out));
    VGALProgramInfo info;
    describeVGALProgram(out.data(), int32_t(out.size()), info);
    EXPECT_NE(info.internalTemporaries[0], 0);
    EXPECT_EQ(info.internalTemporaries[1], 0);
    // Above depth 7 nothing runs.
    EXPECT_FALSE(rewriteVGAL(p.data(), p.size(), rules::kGLSLVertex, out, 8));
}

TEST(VGALRewriter, AlphaSplitMarksTheSeparateTexture)
{
    Program p(v::kFragment);
    SamplerSpec s;
    s.format = 2;
    p.op(v::kTex, dst(v::kOutput, 0), src(v::kVarying, 0), sampler(s));
    std::vector<uint8_t> out;
    ASSERT_TRUE(rewriteVGAL(p.data(), p.size(), rules::kGLSLFragment | rules::kAlphaSplit, out));
    const std::vector<Token> t = tokens(out);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].opcode, v::kTex);
    EXPECT_EQ(t[0].dest.mask, 15);
    EXPECT_EQ(t[0].source2.special(), 8);
    EXPECT_EQ(t[1].dest.mask, 8);
    EXPECT_EQ(t[2].dest.mask, 7);
    EXPECT_EQ(t[3].dest.type, v::kOutput);
}

bool same(float a, float b, float tolerance)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b))
        return a == b || tolerance > 0;
    return std::fabs(a - b) <= tolerance * (1.0f + std::fabs(a));
}

// Runs both programs on the same inputs; the outputs, the varyings a vertex
// program writes and the kil decision must agree.
void expectSameResults(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, RandomPrograms& gen, float tolerance)
{
    for (int run = 0; run < 3; run++) {
        VGALMachine m1;
        gen.fill(m1);
        VGALMachine m2 = m1;
        ASSERT_TRUE(m1.run(a.data(), int32_t(a.size())));
        ASSERT_TRUE(m2.run(b.data(), int32_t(b.size())));
        EXPECT_EQ(m1.killed, m2.killed);
        for (int i = 0; i < 4; i++) {
            EXPECT_TRUE(same(m1.output[i], m2.output[i], tolerance)) << m1.output[i] << " " << m2.output[i];
            for (int vr = 0; vr < 4; vr++)
                EXPECT_TRUE(same(m1.varyings[vr][i], m2.varyings[vr][i], tolerance));
        }
    }
}

TEST(VGALRewriter, RandomProgramsKeepTheirResults)
{
    RandomPrograms gen(7);
    // Rules whose replacements compute the same values (the scalar split is
    // left out: it serves instruction counting and may read a component it
    // has just written; the compressed lookup reads another texture).
    const uint32_t equivalent = 0xFFFFFFFFu & ~uint32_t(rules::kScalarSplit | rules::kCompressedLookup | rules::kAlphaSplit);
    int checked = 0;
    for (int i = 0; i < 400; i++) {
        const uint8_t type = i % 2 ? v::kFragment : v::kVertex;
        const Program p = gen.make(type, 2 + gen.pick(20));
        if (!valid(p.bytes, false))
            continue;
        checked++;
        for (uint32_t set : {type == v::kVertex ? rules::kGLSLVertex : rules::kGLSLFragment, equivalent, 0x31DD321Bu | 0x8000000u,
                             0x07B34370u | 0x88000000u}) {
            SCOPED_TRACE(testing::Message() << "program " << i << " rules " << std::hex << set);
            std::vector<uint8_t> out;
            if (!rewriteVGAL(p.data(), p.size(), set, out)) {
                // Only the counting rule sets may give up (depth), never the
                // translation's.
                EXPECT_TRUE(set != rules::kGLSLVertex && set != rules::kGLSLFragment);
                continue;
            }
            const std::vector<uint8_t>& result = out.empty() ? p.bytes : out;
            EXPECT_TRUE(valid(result, true));
            if (set == rules::kGLSLVertex || set == rules::kGLSLFragment)
                expectSameResults(p.bytes, result, gen, 0.0f);
            else if (set == equivalent)
                expectSameResults(p.bytes, result, gen, 2e-3f);
        }
    }
    EXPECT_GT(checked, 300);
}

} // namespace
