// The shader interpreter on programs written record by record: every
// arithmetic opcode against values computed here, the per-lane
// conditionals, sampling modes, storing, the row walk and refused programs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "render/bitmap/ShaderInterpreter.h"

using namespace coreplayer;
using namespace coreplayer::shaderop;

namespace {

// Copies the bytes because a record has integer words only; memcpy keeps the bit pattern, where a
// conversion would turn 0.5 into 0.
uint32_t bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Collects records behind a header whose counts are not known yet; load() fills them in, so it
// comes last. Each call returns the builder itself, so the chain order is the program order.
struct Builder {
    std::vector<ShaderRecord> code;
    int32_t scratch;
    explicit Builder(int32_t scratchRegs = 16) : scratch(scratchRegs) { code.push_back(ShaderRecord {kHeader}); }
    int32_t base() const { return scratch; }
    // The words come first here and the option bytes last, the reverse of ShaderRecord. For two
    // operands, w3 is the left and w2 the right: rec(kSub, 2, 1, 0) sets register 2 to register 0
    // minus register 1.
    Builder& rec(uint8_t op, int32_t d = 0, int32_t w2 = 0, int32_t w3 = 0, int32_t w4 = 0, uint8_t b1 = 0,
                 uint8_t b2 = 0, uint8_t b3 = 0)
    {
        code.push_back(ShaderRecord {op, b1, b2, b3, d, w2, w3, w4});
        return *this;
    }
    // Floats and integers use the same opcode with the bits in word 4: registers carry no type,
    // and the opcode reading one decides how to take it.
    Builder& constF(int32_t d, float v) { return rec(kConst, d, 0, 0, int32_t(bits(v))); }
    Builder& constI(int32_t d, int32_t v) { return rec(kConst, d, 0, 0, v); }
    std::shared_ptr<const ShaderProgram> load(std::string* error = nullptr)
    {
        // The count includes the header itself, and word 3 is the index of the last scratch
        // register, not their number: 16 registers are written as 15.
        code[0].w1 = int32_t(code.size());
        code[0].w3 = scratch - 1;
        return ShaderProgram::load(code.data(), code.size(), error);
    }
};

// A context writing one row of `width` float pixels of one channel.
struct FloatRow {
    // ctx holds a pointer into this vector, so a copied FloatRow would go on writing to the pixels
    // of the first. -7 marks pixels that were not stored.
    std::vector<float> pixels;
    ShaderContext ctx;
    FloatRow(std::shared_ptr<const ShaderProgram> p, int32_t width, int32_t rows = 1)
        : pixels(size_t(width * rows), -7.0f), ctx(std::move(p))
    {
        ShaderImage out;
        out.width = width;
        out.height = rows;
        out.kind = ShaderImage::kFloat;
        out.channels = 1;
        out.rowBytes = width * 4;
        out.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        ctx.setImage(0, out);
        // Starts at the centre of the first pixel, so pixel x sees x + 0.5.
        ctx.setCoordinates(0, 0.5f, 0.5f);
    }
};

TEST(ShaderInterpreter, ArithmeticOpcodesAgainstReferences)
{
    struct Case {
        uint8_t op;
        float l, r; // L is word 3, R word 2
        std::function<float(float, float)> want;
    };
    // Where an operation is not symmetric the row fixes the operand order: 6 - 2 = 4, not -4, and
    // kStep with 1.5 on the left and 2 on the right gives 0, so the right operand is the edge.
    // kMod(-7, 3) is 2 and kFract(-1.25) is 0.75, as both round down.
    const Case cases[] = {
        {kMove, 0, 2.5f, [](float, float r) { return r; }},
        {kAdd, 6, 2, [](float l, float r) { return l + r; }},
        {kSub, 6, 2, [](float, float) { return 4.0f; }},
        {kMul, 6, 2, [](float l, float r) { return l * r; }},
        {kDiv, 6, 2, [](float, float) { return 3.0f; }},
        {kMin, 6, 2, [](float, float) { return 2.0f; }},
        {kMax, 6, 2, [](float, float) { return 6.0f; }},
        {kMod, -7, 3, [](float l, float r) { return l - r * std::floor(l / r); }},
        {kPow, 2, 10, [](float, float) { return 1024.0f; }},
        {kStep, 2, 2, [](float, float) { return 1.0f; }},
        {kStep, 1.5f, 2, [](float, float) { return 0.0f; }},
        {kAtan2, 1, -1, [](float l, float r) { return std::atan2(l, r); }},
        {kAbs, 0, -3.5f, [](float, float r) { return std::fabs(r); }},
        {kRcp, 0, 4, [](float, float) { return 0.25f; }},
        {kSin, 0, 0.7f, [](float, float r) { return std::sin(r); }},
        {kCos, 0, 0.7f, [](float, float r) { return std::cos(r); }},
        {kTan, 0, 0.7f, [](float, float r) { return std::tan(r); }},
        {kAsin, 0, 0.3f, [](float, float r) { return std::asin(r); }},
        {kAcos, 0, 0.3f, [](float, float r) { return std::acos(r); }},
        {kAtan, 0, 3, [](float, float r) { return std::atan(r); }},
        {kSign, 0, -0.1f, [](float, float) { return -1.0f; }},
        {kSign, 0, 0, [](float, float) { return 0.0f; }},
        {kSqrt, 0, 9, [](float, float) { return 3.0f; }},
        {kRsqrt, 0, 16, [](float, float) { return 0.25f; }},
        {kExp, 0, 1.5f, [](float, float r) { return std::exp(r); }},
        {kExp2, 0, 5, [](float, float) { return 32.0f; }},
        {kLog, 0, 10, [](float, float r) { return std::log(r); }},
        {kLog2, 0, 8, [](float, float) { return 3.0f; }},
        {kFloor, 0, -1.5f, [](float, float) { return -2.0f; }},
        {kCeil, 0, -1.5f, [](float, float) { return -1.0f; }},
        {kFract, 0, -1.25f, [](float, float) { return 0.75f; }},
    };
    for (const Case& c : cases) {
        Builder b;
        // There is no kStore: the result is read from register 2 of the context after the run.
        b.constF(0, c.l).constF(1, c.r).rec(c.op, 2, 1, 0);
        FloatRow row(b.load(), 4);
        row.ctx.run(4, 1, 4);
        // The constants fill the lanes alike, so all four must agree.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(row.ctx.lane(2, k), c.want(c.l, c.r), 1e-5f) << "opcode " << int(c.op) << " lane " << k;
    }
}

TEST(ShaderInterpreter, ComparisonAndIntegerOpcodes)
{
    struct Case {
        uint8_t op;
        int32_t l, r; // integer lanes (float comparisons get floats)
        int32_t want;
        bool floats;
    };
    // Comparisons give the integer 1 or 0, for float operands too. Three rows cover what plain C++
    // int arithmetic leaves undefined and the interpreter must define: 7 / 0 is 0, INT32_MIN / -1
    // stays INT32_MIN, and INT32_MAX + 1 wraps to INT32_MIN.
    const Case cases[] = {
        {kFEq, 2, 2, 1, true},   {kFNe, 2, 2, 0, true},   {kFLt, 1, 2, 1, true},   {kFLe, 2, 2, 1, true},
        {kFLt, 3, 2, 0, true},   {kIAdd, 6, 2, 8, false}, {kISub, 6, 2, 4, false}, {kIMul, -6, 2, -12, false},
        {kIDiv, -7, 2, -3, false}, {kIDiv, 7, 0, 0, false}, {kIDiv, INT32_MIN, -1, INT32_MIN, false},
        {kIAdd, INT32_MAX, 1, INT32_MIN, false}, {kINot, 0, 5, ~5, false}, {kIOr, 12, 3, 15, false},
        {kIAnd, 12, 6, 4, false}, {kIXor, 12, 6, 10, false}, {kIEq, 4, 4, 1, false}, {kINe, 4, 4, 0, false},
        {kILt, -1, 0, 1, false}, {kILe, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        Builder b;
        // The table has integers only, so float comparisons get theirs converted; loading the raw
        // integer 2 would be read as a tiny float.
        if (c.floats)
            b.constF(0, float(c.l)).constF(1, float(c.r));
        else
            b.constI(0, c.l).constI(1, c.r);
        b.rec(c.op, 2, 1, 0);
        FloatRow row(b.load(), 4);
        row.ctx.run(4, 1, 4);
        EXPECT_EQ(row.ctx.laneBits(2, 3), c.want) << "opcode " << int(c.op) << " " << c.l << ", " << c.r;
    }
    // Conversions, select and zero-where-zero.
    Builder b;
    // Registers 0 and 1 are floats, the rest integers; 1e20 lies beyond the int range and must
    // saturate on conversion.
    b.constF(0, -2.5f).constF(1, 1e20f).constI(2, 7).constI(3, 1).constI(4, 0).constI(10, 99);
    b.rec(kFToI, 5, 0).rec(kFToI, 6, 1).rec(kIToF, 7, 2);
    // Word 2 is the condition, word 3 the value when it is not zero, word 4 the other: register 3
    // holds 1 and picks the 7, register 4 holds 0 and picks the -2.5. The bits are copied as they
    // are, whether float or integer.
    b.rec(kSelect, 8, 3, 2, 0).rec(kSelect, 9, 4, 2, 0);
    // Register 10 keeps its 99 only where register 4 is not zero; here it is, so the lanes become
    // 0.
    b.rec(kZeroWhereZero, 10, 4);
    FloatRow row(b.load(), 4);
    row.ctx.run(4, 1, 4);
    EXPECT_EQ(row.ctx.laneBits(5, 0), -3); // rounded to nearest, halves away from zero
    EXPECT_EQ(row.ctx.laneBits(6, 0), INT32_MAX);
    EXPECT_EQ(row.ctx.lane(7, 0), 7.0f);
    EXPECT_EQ(row.ctx.laneBits(8, 0), 7);
    EXPECT_EQ(row.ctx.lane(9, 0), -2.5f);
    EXPECT_EQ(row.ctx.laneBits(10, 0), 0);
}

TEST(ShaderInterpreter, ConstantsAndCoordinatesWalkTheRows)
{
    Builder b(4);
    // The built-in constants are addressed from the number of scratch registers, so their indices
    // move with the size given to the builder.
    const int32_t B = b.base();
    b.rec(kCoordX, 0, 0, 0, 0, 0, 0, 0).rec(kCoordY, 1, 0, 0, 0, 0, 0, 0);
    // out = x * 10 + y, minus one via the constant -1 register
    b.constF(2, 10.0f).rec(kMul, 3, 0, 2).rec(kAdd, 3, 3, 1).rec(kAdd, 3, ShaderRegisters::constant(B, 4), 3);
    // Mask 0x8 selects the first channel, the only one this output has, taken from register 3.
    b.rec(kStore, 3, 0, 0, 0, 0, 0x8).rec(kEndPass);
    auto p = b.load();
    ASSERT_TRUE(p);
    FloatRow row(p, 6, 3);
    // The run is narrower than the image, so columns 4 and 5 must keep their -7 and each row must
    // start again at x = 0.5 with y one higher.
    row.ctx.run(4, 3, 4); // four columns of every row with four lanes
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            float want = x < 4 ? (x + 0.5f) * 10 + (y + 0.5f) - 1 : -7.0f;
            EXPECT_FLOAT_EQ(row.pixels[size_t(y * 6 + x)], want) << x << "," << y;
        }
    // The remaining two columns with two lanes.
    ShaderImage rest = row.ctx.image(0);
    // Moves four pixels of four bytes to the right. rowBytes stays at the full 24, or the second
    // row would start in the wrong place.
    rest.pixels += 4 * 4;
    rest.width = 2;
    row.ctx.setImage(0, rest);
    // The coordinates do not follow the moved pointer, so x has to be set to the centre of column
    // 4 and y back to the first row.
    row.ctx.setCoordinates(0, 4.5f, 0.5f);
    row.ctx.run(2, 3, 2);
    for (int y = 0; y < 3; ++y)
        for (int x = 4; x < 6; ++x)
            EXPECT_FLOAT_EQ(row.pixels[size_t(y * 6 + x)], (x + 0.5f) * 10 + (y + 0.5f) - 1);
    // Index 4 is the -1 the program added above. They are read after two runs with different lane
    // counts, so neither run may have overwritten them.
    const float kConst[8] = {0.003921569f, 256, 255, 1, -1, 0.5f, 3, 8388608};
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(row.ctx.lane(ShaderRegisters::constant(B, k), 1), kConst[k]);
}

TEST(ShaderInterpreter, ConditionalsRunEachLaneAlone)
{
    // if (x > 1.5) { r = 100; if (x > 2.5) r = 300 else r = 200 } else r = 7
    Builder b(8);
    b.rec(kCoordX, 0).constF(1, 1.5f).constF(2, 2.5f).constF(3, 100).constF(4, 200).constF(5, 300).constF(6, 7);
    b.rec(kFLt, 7, 0, 1); // 1.5 < x
    // The condition is taken when kIf runs: the next record reuses register 7, and the outer kElse
    // must still go by the first comparison.
    b.rec(kIf, 0, 7);
    b.rec(kFLt, 7, 0, 2);
    b.rec(kIf, 0, 7).rec(kMove, 3, 5).rec(kElse).rec(kMove, 3, 4).rec(kEndIf);
    b.rec(kElse).rec(kMove, 3, 6).rec(kEndIf);
    b.rec(kStore, 3, 0, 0, 0, 0, 0x8).rec(kEndPass);
    auto p = b.load();
    ASSERT_TRUE(p);
    FloatRow row(p, 8);
    // The first group of four lanes takes all three paths, at x = 0.5, 1.5, 2.5 and 3.5. The
    // comparisons are strict, so 1.5 gives 7 and 2.5 gives 200. The second group takes one path
    // only, leaving both else branches without a lane.
    row.ctx.run(8, 1, 4);
    const float want[8] = {7, 7, 200, 300, 300, 300, 300, 300};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(row.pixels[size_t(x)], want[x]) << x;
}

// A 3 x 2 BGRA input: pixel (x, y) has red 40x+10, green 100y+20, blue 5, alpha 255.
std::vector<uint32_t> testImage()
{
    std::vector<uint32_t> px;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            px.push_back(0xFF000000u | uint32_t(40 * x + 10) << 16 | uint32_t(100 * y + 20) << 8 | 5u);
    return px;
}

ShaderImage bgra(std::vector<uint32_t>& px, int32_t width, int32_t height)
{
    // Borrows the vector's storage, so px must outlive the runs and keep its size. kind and
    // channels stay at their defaults, which makes this usable as byte input and as byte output.
    ShaderImage im;
    im.width = width;
    im.height = height;
    im.rowBytes = width * 4;
    im.pixels = reinterpret_cast<uint8_t*>(px.data());
    return im;
}

TEST(ShaderInterpreter, NearestAndBilinearSampling)
{
    std::vector<uint32_t> src = testImage();
    ShaderImage in = bgra(src, 3, 2);
    struct Case {
        float x, y;
        bool bilinear;
        float r, g; // expected bytes
    };
    // Pixel centres lie at halves. Bilinear x = 1.0 is midway between the centres 0.5 and 1.5, so
    // red is (10 + 50) / 2 = 30, and x = 0.75 is a quarter of the way, 10 + 0.25 * 40 = 20. At
    // (1.5, 1.0) only the rows mix, (20 + 120) / 2 = 70. Coordinates outside, such as -5, 9 or 50,
    // take the nearest edge pixel.
    const Case cases[] = {
        {0.5f, 0.5f, false, 10, 20},   {2.9f, 1.1f, false, 90, 120},  {-5, -5, false, 10, 20},
        {50, 50, false, 90, 120},      {1.0f, 0.5f, true, 30, 20},    {1.5f, 1.0f, true, 50, 70},
        {2.5f, 1.5f, true, 90, 120},   {9.0f, 0.5f, true, 90, 20},    {0.75f, 0.5f, true, 20, 20},
    };
    for (const Case& c : cases) {
        Builder b(8);
        // Words 2 and 3 name the registers with x and y; the bytes give the mode, the channel mask
        // and the input. Mask 0xF fills registers 2 to 5 with red, green, blue and alpha.
        b.constF(0, c.x).constF(1, c.y).rec(kSample, 2, 0, 1, 0, c.bilinear, 0xF, 1);
        auto p = b.load();
        ASSERT_TRUE(p);
        FloatRow row(p, 4);
        row.ctx.setImage(1, in);
        row.ctx.run(4, 1, 4);
        EXPECT_NEAR(row.ctx.lane(2, 0) * 255, c.r, 0.51f) << c.x << "," << c.y << " bilinear " << c.bilinear;
        EXPECT_NEAR(row.ctx.lane(3, 0) * 255, c.g, 0.51f) << c.x << "," << c.y;
        EXPECT_NEAR(row.ctx.lane(4, 0) * 255, 5, 0.51f);
        EXPECT_NEAR(row.ctx.lane(5, 0), 1.0f, 1e-6f);
    }
    // A channel mask writes only its channels; float inputs fill the selected
    // channels in order.
    float fpx[2 * 3] = {0.25f, 0.5f, 0.75f, 1.25f, 1.5f, 1.75f};
    // Two pixels of three floats, 24 bytes a row.
    ShaderImage fin;
    fin.width = 2;
    fin.height = 1;
    fin.kind = ShaderImage::kFloat;
    fin.channels = 3;
    fin.rowBytes = 24;
    fin.pixels = reinterpret_cast<uint8_t*>(fpx);
    Builder b(8);
    b.constF(0, 1.5f).constF(1, 0.5f);
    // x = 1.5 is the second pixel, 1.25, 1.5, 1.75. Its first float goes to green and its second
    // to alpha, the two selected channels, and the third is not used.
    b.rec(kSample, 2, 0, 1, 0, 0, 0x5, 2); // green and alpha of input 2
    auto p = b.load();
    FloatRow row(p, 4);
    row.ctx.setImage(1, in);
    row.ctx.setImage(2, fin);
    row.ctx.run(4, 1, 4);
    EXPECT_EQ(row.ctx.lane(2, 0), 0.0f); // red and blue untouched
    EXPECT_EQ(row.ctx.lane(3, 0), 1.25f);
    EXPECT_EQ(row.ctx.lane(4, 0), 0.0f);
    EXPECT_EQ(row.ctx.lane(5, 0), 1.5f);
}

TEST(ShaderInterpreter, StoringClampsToPremultipliedBytes)
{
    // The four values go into registers 0 to 3 and mask says which are stored, red being the
    // highest bit and alpha the lowest.
    struct Case {
        float r, g, b, a;
        uint8_t mask;
        uint32_t want;
    };
    // Values are rounded to bytes, so 0.5 becomes 0x80 and 0.2, 0.4, 0.6 become 0x33, 0x66, 0x99.
    // Each is limited to 0..1 first and colour then to alpha: red 1 with alpha 0.5 stores 0x80. A
    // NaN alpha counts as 0 and takes the valid 0.5 in green and blue down with it.
    const Case cases[] = {
        {1.0f, 0, 0, 0.5f, 0xF, 0x80800000u}, // colour limited to alpha
        {0.2f, 0.4f, 0.6f, 1, 0xF, 0xFF336699u},
        {-1, 2, 0.5f, 3, 0xF, 0xFF00FF80u},
        {0.2f, 0.4f, 0.6f, 0.1f, 0xE, 0xFF336699u}, // no alpha selected: opaque
        {0.2f, 0.4f, 0.6f, 1, 0x9, 0xFF330000u},    // green and blue written 0
        {NAN, 0.5f, 0.5f, NAN, 0xF, 0x00000000u},
    };
    for (const Case& c : cases) {
        Builder b(8);
        b.constF(0, c.r).constF(1, c.g).constF(2, c.b).constF(3, c.a).rec(kStore, 0, 0, 0, 0, 0, c.mask);
        std::vector<uint32_t> out(4, 0x12345678u);
        ShaderContext ctx(b.load());
        ctx.setImage(0, bgra(out, 4, 1));
        ctx.run(4, 1, 4);
        for (uint32_t w : out)
            EXPECT_EQ(w, c.want) << c.r << " " << c.a << " mask " << int(c.mask);
    }
}

TEST(ShaderInterpreter, DirectReadsFollowTheOutput)
{
    std::vector<uint32_t> src = testImage();
    ShaderImage in = bgra(src, 3, 2);
    Builder b(8);
    // The coordinate registers are never set: a direct read takes the input pixel at the output's
    // own position instead.
    b.rec(kSample, 0, 0, 0, 0, 0, 0xF, 1).rec(kStore, 0, 0, 0, 0, 0, 0xF).rec(kEndPass);
    std::vector<uint32_t> out(6, 0);
    ShaderContext ctx(b.load());
    ctx.setImage(0, bgra(out, 3, 2));
    ctx.setImage(1, in);
    ctx.setDirectRead(1, true);
    // One lane, because the width of three must be a multiple of the lane count.
    ctx.run(3, 2, 1);
    EXPECT_EQ(out, src);
}

TEST(ShaderInterpreter, RefusedProgramsAndRunsWriteNothing)
{
    struct Case {
        const char* what;
        std::function<void(Builder&)> make;
    };
    // A store reads four registers, so starting two before the end runs past the file. Input 0 is
    // the output and cannot be sampled. An if must close within its pass, even when a kEndIf
    // follows later, and 65 open levels are more than the loader allows.
    const Case cases[] = {
        {"register past the file", [](Builder& b) { b.rec(kAdd, 0, 1, 100000); }},
        {"negative register", [](Builder& b) { b.rec(kMove, -1, 0); }},
        {"store past the file", [](Builder& b) { b.rec(kStore, ShaderRegisters::total(b.base()) - 2); }},
        {"sample input 0", [](Builder& b) { b.rec(kSample, 0, 0, 0, 0, 0, 0xF, 0); }},
        {"sample input 16", [](Builder& b) { b.rec(kSample, 0, 0, 0, 0, 0, 0xF, 16); }},
        {"else alone", [](Builder& b) { b.rec(kElse); }},
        {"endif alone", [](Builder& b) { b.rec(kEndIf); }},
        {"open if", [](Builder& b) { b.rec(kIf, 0, 1); }},
        {"two elses", [](Builder& b) { b.rec(kIf, 0, 1).rec(kElse).rec(kElse).rec(kEndIf); }},
        {"pass ends in an if", [](Builder& b) { b.rec(kIf, 0, 1).rec(kEndPass).rec(kEndIf); }},
        {"coordinates of register 16", [](Builder& b) { b.rec(kCoordX, 0, 0, 0, 0, 0, 0, 16); }},
        {"nesting too deep",
         [](Builder& b) {
             for (int i = 0; i < 65; ++i)
                 b.rec(kIf, 0, 1);
             for (int i = 0; i < 65; ++i)
                 b.rec(kEndIf);
         }},
    };
    for (const Case& c : cases) {
        Builder b(4);
        // The builder still writes a correct header in load(), so the refusal is due to the added
        // records.
        c.make(b);
        std::string error;
        EXPECT_FALSE(b.load(&error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // No header, a count past the records, too many scratch registers.
    ShaderRecord plain[2] = {ShaderRecord {kMove}, ShaderRecord {kEndPass}};
    EXPECT_FALSE(ShaderProgram::load(plain, 2, nullptr));
    // Claims three records where one is passed.
    ShaderRecord header[1] = {ShaderRecord {kHeader, 0, 0, 0, 3, 0, 0, 0}};
    EXPECT_FALSE(ShaderProgram::load(header, 1, nullptr));
    // The count is now right, which leaves the scratch size as the reason. Word 3 is the last
    // index, so kMaxScratch there asks for one register more than the limit.
    header[0].w1 = 1;
    header[0].w3 = ShaderProgram::kMaxScratch;
    EXPECT_FALSE(ShaderProgram::load(header, 1, nullptr));

    // Runs that would leave the output or name a missing input do nothing.
    Builder b(4);
    b.constF(0, 1).rec(kSample, 0, 0, 0, 0, 0, 0xF, 1).rec(kStore, 0, 0, 0, 0, 0, 0xF);
    auto p = b.load();
    ASSERT_TRUE(p);
    std::vector<uint32_t> out(8, 0xAAAAAAAAu);
    ShaderContext ctx(p);
    ctx.setImage(0, bgra(out, 4, 2));
    ctx.run(4, 2, 4); // input 1 missing
    ctx.run(8, 1, 4); // wider than the output
    ctx.run(4, 3, 4); // taller than the output
    ctx.run(4, 2, 5); // lane count
    ctx.run(6, 1, 4); // not a multiple of the lanes
    for (uint32_t w : out)
        EXPECT_EQ(w, 0xAAAAAAAAu);
    // The flag is already set when the run starts, so not even the first row may be written or
    // counted.
    uint32_t cancel = 1, progress = 0;
    // A single colour, so the result does not depend on which pixel the constant coordinates hit.
    std::vector<uint32_t> src(8, 0xFF0000FFu);
    ctx.setImage(1, bgra(src, 4, 2));
    ctx.run(4, 2, 4, &cancel, &progress);
    EXPECT_EQ(progress, 0u);
    EXPECT_EQ(out[0], 0xAAAAAAAAu);
    cancel = 0;
    ctx.run(4, 2, 4, &cancel, &progress);
    // Progress counts finished rows, two for this run. The context can be used again after a
    // cancelled run without being set up anew.
    EXPECT_EQ(progress, 2u);
    EXPECT_EQ(out[7], 0xFF0000FFu);
}

} // namespace
