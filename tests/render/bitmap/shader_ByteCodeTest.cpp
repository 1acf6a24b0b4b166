// Shader byte code written by our assembler, read, translated and run:
// each operation in a table against values computed here, swizzles and
// masks, vector and matrix operations, conditionals per pixel, sampling,
// parameters and metadata, and byte code that is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render/bitmap/ShaderByteCode.h"
#include "tests/support/ShaderAssembler.h"

using namespace coreplayer;
using qeltest::assembleShader;

namespace {

// Declares two parameters, so any parameter a test adds after it is number 2 onwards, which is how
// ParametersAndMetadata indexes its values. The output is f3: a kernel built on this head must
// leave its result there, hence the closing mov f3 in so many listings.
const char* const kHead = "version 1\nkernel Test\nparam in float2 f0.xy _OutCoord\nparam out float4 f3 dst\n";

// An empty px is the sign of a refusal, so test px.empty() first: at() checks no bounds and an
// empty image has no pixel 0.
struct Image {
    std::vector<float> px; // four floats a pixel
    int width = 0, height = 0;
    const float* at(int x, int y) const { return &px[size_t((y * width + x) * 4)]; }
};

// Runs a kernel over a width x height float image; an empty image when it
// is refused (error says why).
Image run(const std::string& listing, int width = 4, int height = 1, std::string* error = nullptr,
          const std::vector<ShaderValue>& values = {}, const std::vector<uint32_t>* input = nullptr, int inW = 0,
          int inH = 0)
{
    std::vector<uint8_t> bytes = assembleShader(listing);
    // The translation is built from this object, and read() must have filled it first; err is
    // shared by both steps and keeps the message of the one that failed.
    ShaderByteCode code;
    std::string err;
    Image out;
    ShaderTranslation t;
    // The || stops at the first failure, so translateShader sees only code that read() accepted.
    if (!code.read(bytes.data(), bytes.size(), &err) || !translateShader(code, values, t, &err)) {
        if (error)
            *error = err;
        return out;
    }
    out.width = width;
    out.height = height;
    // -9 marks pixels that were not written; a prefill of 0 would look like a correct result in
    // the many cases that expect 0.
    out.px.assign(size_t(width * height * 4), -9.0f);
    ShaderContext ctx(t.program);
    ShaderImage img;
    img.width = width;
    img.height = height;
    img.kind = ShaderImage::kFloat;
    img.channels = 4;
    // Four float channels of four bytes make 16 bytes a pixel, so a 7 pixel row takes 112 bytes.
    img.rowBytes = width * 16;
    // The context writes straight into out.px, so the vector must not be resized between here and
    // the end of shadeRows.
    img.pixels = reinterpret_cast<uint8_t*>(out.px.data());
    ctx.setImage(0, img);
    // Texture n of a listing is image n + 1 of the context, because image 0 is the output:
    // "texture 0" reads what is set as image 1 here. The input keeps the default kind of
    // ShaderImage, four bytes a pixel.
    if (input) {
        ShaderImage in;
        in.width = inW;
        in.height = inH;
        in.rowBytes = inW * 4;
        // The cast is needed because ShaderImage has one writable pointer for inputs and outputs
        // alike; the kernel only samples this image.
        in.pixels = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(input->data()));
        ctx.setImage(1, in);
    }
    // The width need not be a multiple of four: tests here run 5 and 7 pixels across.
    shadeRows(ctx, 0, height);
    return out;
}

// Writes one load line per component, since a load sets a single scalar. std::to_string keeps six
// decimals, so a value such as 1e-7 would arrive as 0; table values need to survive that.
std::string loads(const char* reg, const float v[4])
{
    std::string s;
    const char* c = "xyzw";
    for (int i = 0; i < 4; ++i)
        s += std::string("load ") + reg + "." + c[i] + ", " + std::to_string(v[i]) + "\n";
    return s;
}

TEST(ShaderByteCode, ComponentwiseOperationsAgainstReferences)
{
    using F = std::function<float(float, float)>; // (destination, source)
    // d is loaded into f1 and s into f2 before the operation; the result replaces f1. Operations
    // of one operand ignore d, which is why those rows have zeros there.
    struct Case {
        const char* op;
        float d[4], s[4];
        F want;
    };
    // The inputs stay inside each function's domain: 0.1 to 0.9 suits asin and acos as well as log
    // and rsqrt, and pow gets 7 where the other rows have -7. Two rows pin down a definition. mod
    // rounds the quotient down, so -7 mod 3 is -7 - 3 * -3 = 2, where std::fmod would give -1.
    // step compares the source with the destination as the edge, and its third component has 10
    // against 10 to show that equality gives 1.
    const Case cases[] = {
        {"add", {6, -7, 2, 0.5f}, {2, 3, 10, 4}, [](float d, float s) { return d + s; }},
        {"sub", {6, -7, 2, 0.5f}, {2, 3, 10, 4}, [](float d, float s) { return d - s; }},
        {"mul", {6, -7, 2, 0.5f}, {2, 3, 10, 4}, [](float d, float s) { return d * s; }},
        {"div", {6, -7, 2, 0.5f}, {2, 3, 10, 4}, [](float d, float s) { return d / s; }},
        {"atan2", {6, -7, 2, 0.5f}, {2, 3, 10, 4}, [](float d, float s) { return std::atan2(d, s); }},
        {"pow", {6, 7, 2, 0.5f}, {2, 3, 10, 4}, [](float d, float s) { return std::pow(d, s); }},
        {"mod", {6, -7, 2, 0.5f}, {2, 3, 10, 4}, [](float d, float s) { return d - s * std::floor(d / s); }},
        {"min", {6, -7, 2, 0.5f}, {2, 3, 10, 4}, [](float d, float s) { return std::min(d, s); }},
        {"max", {6, -7, 2, 0.5f}, {2, 3, 10, 4}, [](float d, float s) { return std::max(d, s); }},
        {"step", {6, -7, 10, 0.5f}, {2, 3, 10, 4}, [](float d, float s) { return s < d ? 0.0f : 1.0f; }},
        {"rcp", {0, 0, 0, 0}, {2, 3, 10, 4}, [](float, float s) { return 1 / s; }},
        {"sin", {0, 0, 0, 0}, {0.3f, 0.5f, 0.9f, 0.1f}, [](float, float s) { return std::sin(s); }},
        {"cos", {0, 0, 0, 0}, {0.3f, 0.5f, 0.9f, 0.1f}, [](float, float s) { return std::cos(s); }},
        {"tan", {0, 0, 0, 0}, {0.3f, 0.5f, 0.9f, 0.1f}, [](float, float s) { return std::tan(s); }},
        {"asin", {0, 0, 0, 0}, {0.3f, 0.5f, 0.9f, 0.1f}, [](float, float s) { return std::asin(s); }},
        {"acos", {0, 0, 0, 0}, {0.3f, 0.5f, 0.9f, 0.1f}, [](float, float s) { return std::acos(s); }},
        {"atan", {0, 0, 0, 0}, {0.3f, 0.5f, 0.9f, 0.1f}, [](float, float s) { return std::atan(s); }},
        {"exp", {0, 0, 0, 0}, {0.3f, 0.5f, 0.9f, 0.1f}, [](float, float s) { return std::exp(s); }},
        {"exp2", {0, 0, 0, 0}, {0.3f, 0.5f, 0.9f, 0.1f}, [](float, float s) { return std::exp2(s); }},
        {"log", {0, 0, 0, 0}, {0.3f, 0.5f, 0.9f, 0.1f}, [](float, float s) { return std::log(s); }},
        {"log2", {0, 0, 0, 0}, {0.3f, 0.5f, 0.9f, 0.1f}, [](float, float s) { return std::log2(s); }},
        {"sqrt", {0, 0, 0, 0}, {0.3f, 0.5f, 0.9f, 0.1f}, [](float, float s) { return std::sqrt(s); }},
        {"rsqrt", {0, 0, 0, 0}, {0.3f, 0.5f, 0.9f, 0.1f}, [](float, float s) { return 1 / std::sqrt(s); }},
        {"abs", {0, 0, 0, 0}, {-1.5f, 0, 2.25f, -0.1f}, [](float, float s) { return std::fabs(s); }},
        {"sign", {0, 0, 0, 0}, {-1.5f, 0, 2.25f, -0.1f}, [](float, float s) { return s > 0 ? 1.0f : s < 0 ? -1.0f : 0.0f; }},
        {"floor", {0, 0, 0, 0}, {-1.5f, 0, 2.25f, -0.1f}, [](float, float s) { return std::floor(s); }},
        {"ceil", {0, 0, 0, 0}, {-1.5f, 0, 2.25f, -0.1f}, [](float, float s) { return std::ceil(s); }},
        {"fract", {0, 0, 0, 0}, {-1.5f, 0, 2.25f, -0.1f}, [](float, float s) { return s - std::floor(s); }},
        {"mov", {0, 0, 0, 0}, {-1.5f, 0, 2.25f, -0.1f}, [](float, float s) { return s; }},
    };
    // Every case is a kernel of its own, so no register value carries over from one operation to
    // the next.
    for (const Case& c : cases) {
        std::string error;
        Image img = run(std::string(kHead) + loads("f1", c.d) + loads("f2", c.s) + c.op + " f1, f2\nmov f3, f1\n", 4,
                        1, &error);
        ASSERT_FALSE(img.px.empty()) << c.op << ": " << error;
        // Looks at the last of the four pixels, which share one group of lanes. The tolerance is
        // absolute up to 1 and relative above: pow(2, 10) = 1024 may be off by about 0.1, while
        // pow(0.5, 4) = 0.0625 must be within 0.0001.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(img.at(3, 0)[i], c.want(c.d[i], c.s[i]), 1e-4f * std::max(1.0f, std::fabs(c.want(c.d[i], c.s[i]))))
                << c.op << " component " << i;
    }
}

TEST(ShaderByteCode, SwizzlesMasksAndVectorOperations)
{
    // Chosen so that comparisons go both ways: only the third component of A is below that of B (3
    // < 4).
    const float A[4] = {1, 2, 3, 4}, B[4] = {-2, 0.5f, 4, 1};
    // f3 is cleared component by component so that whatever a masked operation leaves alone
    // compares as 0 in the table.
    const std::string pre = std::string(kHead) + loads("f1", A) + loads("f2", B) + "load f3, 0\nload f3.y, 0\nload f3.z, 0\nload f3.w, 0\n";
    // body runs after the common loads, with f1 = A, f2 = B and f3 = 0, and want is f3 afterwards.
    // A body may overwrite f1 and f2, as each case starts from fresh loads.
    struct Case {
        const char* body;
        float want[4];
    };
    // -2 + 1 + 12 = 11.
    const float dot3 = 1 * -2 + 2 * 0.5f + 3 * 4;
    // A mask takes the swizzled sources in order: f3.yw from f1.xz puts 1 in y and 3 in w. The
    // distance row is sqrt(12.25) = 3.5, and the cross product is (6.5, -10, 4.5) with w still 4
    // because the mask leaves it out. ftoi truncates, -2.7 to -2, whereas the interpreter's kFToI
    // rounds to nearest, so ftoi cannot be that record alone. Integer division truncates too, 7 /
    // -2 = -3. The bit rows use 12 and 10: and 8, xor 6, or 14, and itob turns 10 into 1.
    const Case cases[] = {
        {"mov f3, f1.wzyx", {4, 3, 2, 1}},
        {"mov f3.yw, f1.xz", {0, 1, 0, 3}},
        {"mov f3, f1.xxxx", {1, 1, 1, 1}},
        {"add f1.xy, f1.yx\nmov f3, f1", {3, 3, 3, 4}}, // sources read before the writes
        {"dot f1.x, f2.xyz\nmov f3.x, f1.x", {dot3, 0, 0, 0}},
        {"length f3.z, f2.xy", {0, 0, std::sqrt(4.25f), 0}},
        {"distance f1.w, f2.xyz\nmov f3.w, f1.w", {0, 0, 0, std::sqrt(9.0f + 2.25f + 1.0f)}},
        {"normalize f3.xy, f2.zw", {4 / std::sqrt(17.0f), 1 / std::sqrt(17.0f), 0, 0}},
        {"cross f1.xyz, f2.xyz\nmov f3, f1", {2 * 4 - 3 * 0.5f, 3 * -2 - 1 * 4, 1 * 0.5f - 2 * -2, 4}},
        {"lt f1, f2\nbtof f3, f1", {0, 0, 1, 0}},
        {"le f1, f2.xyzx\nbtof f3, f1", {0, 0, 1, 0}},
        {"eq f1, f1.xxzz\nbtof f3, f1", {1, 0, 1, 0}},
        {"ne f1, f1.xxzz\nbtof f3, f1", {0, 1, 0, 1}},
        {"veq f1.x, f2.xyz\nbtof f3.x, f1.x", {0, 0, 0, 0}},
        {"mov f2, f1\nmov f4, f1\nveq f1.x, f2\nvne f4.x, f2\nbtof f3.x, f1.x\nbtof f3.y, f4.x", {1, 0, 0, 0}},
        {"ftob i1, f2\nbtof f3, i1", {1, 1, 1, 1}},
        {"load f2.y, 0\nftob i1, f2\nany i2.x, i1.xy\nall i2.y, i1.xy\nnot i2.z, i1.y\nbtof f3.xyz, i2.xyz", {1, 0, 1, 0}},
        {"ftoi i1, f2\nitof f3, i1", {-2, 0, 4, 1}},
        {"load f1.x, -2.7\nload f1.y, 2.7\nftoi i1.xy, f1.xy\nitof f3.xy, i1.xy", {-2, 2, 0, 0}},
        {"load i1.x, 7\nload i2.x, -2\ndiv i1.x, i2.x\nitof f3.x, i1.x", {-3, 0, 0, 0}},
        {"load i1.x, 6\nload i2.x, 5\nmin i1.x, i2.x\nload i3.x, 6\nmax i3.x, i2.x\nitof f3.x, i1.x\nitof f3.y, i3.x", {5, 6, 0, 0}},
        {"load i1.x, 12\nload i2.x, 10\nand i1.x, i2.x\nitof f3.x, i1.x\nload i1.y, 12\nxor i1.y, i2.x\nitof f3.y, i1.y\n"
         "load i1.z, 12\nor i1.z, i2.x\nitof f3.z, i1.z\nitob i1.w, i2.x\nitof f3.w, i1.w",
         {8, 6, 14, 1}},
    };
    for (const Case& c : cases) {
        std::string error;
        // A refusal leaves the image empty, and the assertion below then prints the body with the
        // reader's or translator's message.
        Image img = run(pre + c.body + "\n", 4, 1, &error);
        ASSERT_FALSE(img.px.empty()) << c.body << ": " << error;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(img.at(0, 0)[i], c.want[i], 1e-5f) << c.body << " component " << i;
    }
}

TEST(ShaderByteCode, MatrixOperations)
{
    // M (3x3, columns f4, f5, f6) = [[1 2 3] [4 5 6] [7 8 10]] by rows; v = (1, -1, 2).
    const float M[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}; // M[row][col]
    // The matrix goes in by columns although M is indexed by row: M[0][1] = 2 lands in f5.x.
    // Swapping the two indices would make the mvmul and vmmul expectations trade places.
    std::string pre = kHead;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            pre += "load f" + std::to_string(4 + col) + "." + "xyz"[row] + ", " + std::to_string(M[row][col]) + "\n";
    // The vector sits in f1, which is also the destination of both products below.
    pre += "load f1.x, 1\nload f1.y, -1\nload f1.z, 2\nload f3, 0\nload f3.y, 0\nload f3.z, 0\nload f3.w, 0\n";
    const float v[3] = {1, -1, 2};
    // M is not symmetric, so the two products differ in every component: M * v is (5, 11, 19) and
    // v * M is (11, 13, 17). A translator that mixed up rows and columns would fail both.
    float mv[3], vm[3];
    for (int i = 0; i < 3; ++i) {
        mv[i] = M[i][0] * v[0] + M[i][1] * v[1] + M[i][2] * v[2];
        vm[i] = v[0] * M[0][i] + v[1] * M[1][i] + v[2] * M[2][i];
    }
    // The source names only the first of the three column registers; m3 makes the operation take
    // f4, f5 and f6. Since f1 is source and destination, its old x must still be used for y and z
    // after x is computed.
    Image a = run(pre + "mvmul f1.xyz, f4 m3\nmov f3.xyz, f1.xyz\n");
    Image b = run(pre + "vmmul f1.xyz, f4 m3\nmov f3.xyz, f1.xyz\n");
    ASSERT_FALSE(a.px.empty());
    ASSERT_FALSE(b.px.empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(a.at(0, 0)[i], mv[i]) << i;
        EXPECT_FLOAT_EQ(b.at(0, 0)[i], vm[i]) << i;
    }
    // 2x2 in one register (column-major): A = [[1 2] [3 4]], B = [[0 1] [1 0]]; A*B swaps A's columns.
    Image c = run(std::string(kHead) + "load f1.x, 1\nload f1.y, 3\nload f1.z, 2\nload f1.w, 4\n"
                  "load f2.x, 0\nload f2.y, 1\nload f2.z, 1\nload f2.w, 0\nmmmul f1, f2 m2\nmov f3, f1\n");
    ASSERT_FALSE(c.px.empty());
    // A*B is [[2 1] [4 3]], stored by columns as 2, 4, 1, 3. The product in the other order, B*A,
    // would be stored as 3, 1, 4, 2, so this also fixes which operand stands on the left.
    const float want[4] = {2, 4, 1, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(c.at(0, 0)[i], want[i]);
}

TEST(ShaderByteCode, LongProgramsAndLargeMatrices)
{
    // Twenty thousand distinct constants summed: each gets its register once.
    std::string k = std::string(kHead) + "load f3, 0\n";
    // The comparison at the end is exact, so even the rounding of each addition has to match.
    float sum = 0; // summed in the same order, in single precision
    for (int i = 0; i < 20000; ++i) {
        // The text is parsed back before it is added, so both sides use the same rounded number:
        // 1/1024 is written 0.000977, not 0.0009765625. Six decimals still keep the 20000
        // constants apart, as they are about 0.001 from each other.
        std::string v = std::to_string(float(i) / 1024.0f);
        sum += std::stof(v);
        k += "load f1.x, " + v + "\nadd f3.x, f1.x\n";
    }
    std::string error;
    Image img = run(k, 4, 1, &error);
    ASSERT_FALSE(img.px.empty()) << error;
    // Equality without a tolerance holds only if the program adds the constants one by one in
    // listing order, in single precision; reordering or wider sums would change the last bits.
    EXPECT_EQ(img.at(0, 0)[0], sum);
    // A 4x4 matrix (columns f4..f7) times the identity (f8..f11) is itself.
    std::string m = kHead;
    // The matrix counts 1 to 16 down its columns, so f4 holds 1 to 4 and f6 holds 9 to 12; f8 to
    // f11 get ones on the diagonal.
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            m += "load f" + std::to_string(4 + col) + "." + "xyzw"[row] + ", " + std::to_string(col * 4 + row + 1) + "\n";
            m += "load f" + std::to_string(8 + col) + "." + "xyzw"[row] + ", " + (col == row ? "1" : "0") + "\n";
        }
    // The product overwrites f4 to f7, its own left operand. Reading f6 checks a middle column,
    // which is wrong if an earlier column's result was used as input.
    m += "mmmul f4, f8 m4\nmov f3, f6\n";
    img = run(m, 4, 1, &error);
    ASSERT_FALSE(img.px.empty()) << error;
    for (int row = 0; row < 4; ++row)
        EXPECT_FLOAT_EQ(img.at(0, 0)[row], float(2 * 4 + row + 1));
}

TEST(ShaderByteCode, ConditionalsChoosePerPixel)
{
    // x < 2: red 1; else if y < 1: green 1; else blue 1.
    const std::string k = std::string(kHead) +
                          "load f3, 0\nload f3.y, 0\nload f3.z, 0\nload f3.w, 1\n"
                          "load f1.x, 2\nmov f2.x, f0.x\nlt f2.x, f1.x\nbtoi i1.x, f2.x\n"
                          "if i1.x\nload f3.x, 1\nelse\n"
                          "load f1.y, 1\nmov f2.y, f0.y\nlt f2.y, f1.y\nbtoi i1.y, f2.y\n"
                          "if i1.y\nload f3.y, 1\nelse\nload f3.z, 1\nendif\nendif\n";
    // Seven pixels put the x < 2 edge inside a group of four lanes and leave a remainder of three;
    // two rows give the inner condition both outcomes.
    Image img = run(k, 7, 2);
    ASSERT_FALSE(img.px.empty());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 7; ++x) {
            const float* p = img.at(x, y);
            // In row 0 the pixels x = 0 and 1 meet both conditions, yet must be red only: the
            // inner if must not write green where the outer one took its first branch.
            int want = x < 2 ? 0 : y < 1 ? 1 : 2;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(p[c], c == want ? 1.0f : 0.0f) << x << "," << y << " channel " << c;
            EXPECT_EQ(p[3], 1.0f);
        }
}

TEST(ShaderByteCode, SamplingAnInput)
{
    // Red tells the column and green the row, with a largest value of 200 in each, so nothing
    // spills into the next byte and a wrong pixel shows which way it is off. Blue is constant, to
    // catch swapped channels.
    std::vector<uint32_t> src;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            src.push_back(0xFF000000u | uint32_t(50 * x) << 16 | uint32_t(100 * y) << 8 | 0x40u);
    const std::string head = std::string(kHead) + "texture 0 4 src\n";
    // Sampling at the pixel's own coordinate must give back the source pixel, so the output has
    // the size of the input.
    Image nearest = run(head + "sample f3, f0.xy, t0\n", 5, 3, nullptr, {}, &src, 5, 3);
    ASSERT_FALSE(nearest.px.empty());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Nearest sampling mixes nothing, so the tolerance, in byte units, only covers the
            // conversion from byte to float.
            EXPECT_NEAR(nearest.at(x, y)[0] * 255, 50 * x, 1e-3) << x << "," << y;
            EXPECT_NEAR(nearest.at(x, y)[1] * 255, 100 * y, 1e-3);
            EXPECT_NEAR(nearest.at(x, y)[2] * 255, 0x40, 1e-3);
        }
    // Half a pixel to the right with bilinear sampling: the average of two columns.
    Image lin = run(head + "load f1.x, 0.5\nload f1.y, 0\nadd f1.xy, f0.xy\nsamplel f3, f1.xy, t0\n", 4, 3, nullptr, {},
                    &src, 5, 3);
    ASSERT_FALSE(lin.px.empty());
    // The output is four wide over a source of five, so the right neighbour exists for each pixel:
    // x = 0 gives (0 + 50) / 2 = 25 and x = 3 gives (150 + 200) / 2 = 175.
    for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(lin.at(x, 1)[0] * 255, 50 * x + 25, 0.51) << x;
    std::string error;
    // The same sample without the texture line is refused, not read as an empty image.
    EXPECT_TRUE(run(std::string(kHead) + "sample f3, f0.xy, t0\n", 4, 1, &error).px.empty());
    EXPECT_NE(error.find("texture"), std::string::npos) << error;
}

TEST(ShaderByteCode, ParametersAndMetadata)
{
    // pmeta attaches to the parameter declared last before it, and kmeta to the kernel, so the
    // order of these lines matters. With the two of the head there are five parameters: _OutCoord
    // 0, dst 1, colour 2, count 3, m 4. The body gives x = colour.x * count and y = colour.y +
    // m.w, so each of the three inputs shows in the output.
    const std::string k = std::string(kHead) +
                          "kmeta string vendor QEL tests\nkmeta int version 3\n"
                          "param in float4 f1 colour\npmeta float4 defaultValue 0.25 0.5 0.75 1\n"
                          "pmeta float4 minValue 0 0 0 0\npmeta string description a colour\n"
                          "param in int i1.x count\npmeta int defaultValue 3\n"
                          "param in matrix2x2 f2 m\n"
                          "mov f3, f1\nitof f4.x, i1.x\nmul f3.x, f4.x\nadd f3.y, f2.w\n";
    std::vector<uint8_t> bytes = assembleShader(k);
    ShaderByteCode code;
    std::string error;
    ASSERT_TRUE(code.read(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(code.version, 1u);
    EXPECT_EQ(code.name, "Test");
    // Counts the two kmeta entries only; the pmeta ones are found through their parameter.
    ASSERT_EQ(code.metadata.size(), 2u);
    EXPECT_EQ(code.metadata[0].key, "vendor");
    EXPECT_EQ(code.metadata[0].value.text, "QEL tests");
    EXPECT_EQ(code.metadata[1].value.ints, std::vector<int32_t>({3}));
    ASSERT_EQ(code.parameters.size(), 5u);
    const ShaderParameterInfo& colour = code.parameters[2];
    EXPECT_EQ(colour.name, "colour");
    EXPECT_STREQ(shaderbc::typeName(colour.type), "float4");
    ASSERT_TRUE(colour.find("minValue"));
    EXPECT_EQ(colour.find("description")->text, "a colour");
    // Exact comparison works because quarters have exact float values.
    EXPECT_EQ(colour.find("defaultValue")->floats, std::vector<float>({0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(code.output()->name, "dst");

    // No values are passed, so colour and count come from their defaultValue metadata.
    Image img = run(k);
    ASSERT_FALSE(img.px.empty());
    EXPECT_FLOAT_EQ(img.at(1, 0)[0], 0.75f); // 0.25 * 3
    EXPECT_FLOAT_EQ(img.at(1, 0)[1], 0.5f);  // the matrix defaults to zeros

    // Indexed by parameter number; entries 0 and 1 belong to the coordinate and the output and
    // stay empty.
    std::vector<ShaderValue> values(5);
    values[2].type = shaderbc::kFloat4;
    values[2].floats = {1, 2, 3, 4};
    values[3].type = shaderbc::kInt;
    values[3].ints = {-1};
    values[4].type = shaderbc::kMatrix2;
    // The fourth float becomes f2.w, the component the kernel adds.
    values[4].floats = {0, 0, 0, 10};
    img = run(k, 4, 1, nullptr, values);
    ASSERT_FALSE(img.px.empty());
    // 1 * -1 = -1 and 2 + 10 = 12; z and w pass through from colour.
    const float want[4] = {-1, 12, 3, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(img.at(2, 0)[i], want[i]);
    // A value of the wrong type leaves the default.
    values[2].type = shaderbc::kFloat3;
    // Four floats are still there, so it is the type alone that turns the value down. Channel 2
    // depends on colour only and falls back from 3 to the default 0.75.
    img = run(k, 4, 1, nullptr, values);
    EXPECT_FLOAT_EQ(img.at(0, 0)[2], 0.75f);
}

TEST(ShaderByteCode, RefusedByteCode)
{
    // message is matched as a part of the error text, so the wording may change around it but
    // these words must stay.
    struct Case {
        const char* what;
        std::string listing;
        const char* message; // part of the error
    };
    const std::string head = kHead;
    // Most rows are a valid head plus one bad line, so the refusal comes from that line. The row
    // without an output writes its own head, because kHead already declares one, and for the same
    // reason a single extra output makes two. raw puts the given bytes into the code as they are,
    // for operations cut short or field values that contradict each other.
    const Case cases[] = {
        {"no output", "version 1\nparam in float2 f0.xy _OutCoord\nmov f1, f0\n", "no output"},
        {"two outputs", head + "param out float4 f4 other\n", "output"},
        {"unknown opcode", head + "raw 0x40 0 0 0 0 0 0 0\n", "unknown opcode"},
        {"loop", head + "raw 0x33 0 0 0 0 0 0 0\n", "loop"},
        {"truncated operation", head + "raw 0x01 0 0\n", "truncated"},
        {"bad qualifier", head + "raw 0xA1 3 1 0 0 8 0x61 0\n", "qualifier"},
        {"bad type", head + "raw 0xA1 1 17 0 0 8 0x61 0\n", "type"},
        {"int type in a float register", head + "param in int f5.x n\n", "wrong type"},
        {"mask of the wrong size", head + "param in float3 f5.xy n\n", "mask"},
        {"register out of range", head + "mov f1021, f1\n", "range"},
        {"texture index", head + "texture 15 4 t\n", "texture"},
        {"texture twice", head + "texture 1 4 t\ntexture 1 3 u\n", "twice"},
        {"metadata first", "pmeta float minValue 0\n" + head, "before any parameter"},
        {"unterminated name", head + "raw 0xA3 0 4 0x61 0x62\n", "truncated"},
        {"name longer than the code", head + "raw 0xA4 0xFF 0x00 0x41\n", "truncated"},
        {"float operation on ints", head + "sin i1.x, i2.x\n", "int registers"},
        {"mask and size disagree", head + "raw 0x01 1 0 0xC0 2 0 0 0\n", "disagree"},
        {"cross of two", head + "cross f1.xy, f2.xy\n", "three"},
        {"matrix of ints", head + "mvmul i1.xyz, i4 m3\n", "matrix"},
    };
    for (const Case& c : cases) {
        std::string error;
        // run() returns an empty image for a refusal by either step, so the table does not say
        // whether reading or translating catches a case.
        EXPECT_TRUE(run(c.listing, 4, 1, &error).px.empty()) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // Every prefix of a valid kernel reads or fails cleanly.
    std::vector<uint8_t> bytes = assembleShader(head + "texture 0 4 src\npmeta string a b\nsample f3, f0.xy, t0\n");
    // Nothing is expected of the result, since some prefixes end between two operations and are
    // valid; the loop fails by crashing. Prefixes that read are translated as well, because a
    // short kernel may lack what later steps look up.
    for (size_t n = 0; n < bytes.size(); ++n) {
        ShaderByteCode code;
        std::string error;
        if (code.read(bytes.data(), n, &error)) {
            ShaderTranslation t;
            translateShader(code, {}, t, &error);
        }
    }
    // One byte over the limit. The content is not a kernel either, so the message checked below
    // shows that the size was the reason.
    std::vector<uint8_t> huge(ShaderByteCode::kMaxBytes + 1, 0);
    ShaderByteCode code;
    std::string error;
    EXPECT_FALSE(code.read(huge.data(), huge.size(), &error));
    EXPECT_NE(error.find("too large"), std::string::npos);
}

} // namespace
