// Translation to GLSL: the text of the forms that matter (matrices, bias,
// vendor forms, indirect constants, swizzles under a mask, comparisons,
// sampler units, kil blocks), then random programs compiled by the host's GL
// (Mesa on the CPU) and drawn, each pixel compared with the reference
// interpreter's result for the same inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/qel/app/EGLDevice.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLSLEmitter.h"
#include "render/stage3d/VGALRewriter.h"
#include "render/stage3d/VGALTranslator.h"
#include "tests/render/stage3d/VGALRandom.h"

namespace {

using namespace vgaltest;
using namespace coreplayer;

// Translates one program the way the emitter does. The info from describeVGALProgram has to be
// filled first, because the translation takes it as input; the stage comes from byte 6 of the
// program's own header. Since this returns a value it can only use EXPECT, so after a failed
// translation the caller still gets a text, whatever it holds.
VGALStageText translate(const Program& p, const char* vendor = nullptr, const char* renderer = nullptr, bool alpha = false)
{
    VGALProgramInfo info;
    describeVGALProgram(p.data(), p.size(), info);
    VGALStageText text;
    EXPECT_TRUE(translateVGALStage(p.bytes[6], p.data(), p.size(), info, vendor, renderer, alpha, text));
    return text;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(VGALTranslation, MatrixBecomesFourDotProductsAndThePositionLine)
{
    Program p(v::kVertex);
    p.op(v::kM44, dst(v::kOutput, 0), src(v::kAttribute, 0), src(v::kConstant, 0));
    const VGALStageText t = translate(p);
    // Each row of the matrix is one constant, so src(kConstant, 0) reads vc0 to vc3. The product
    // is collected in intt0 before outpos is written. The last line turns a depth of 0 to w into
    // GL's -w to w: with w = 1, z = 0 gives -1 and z = 1 gives 1.
    EXPECT_EQ(t.body, "intt0.x=float(dot(vec4(a0),vec4(vc0)));\n"
                      "intt0.y=float(dot(vec4(a0),vec4(vc1)));\n"
                      "intt0.z=float(dot(vec4(a0),vec4(vc2)));\n"
                      "intt0.w=float(dot(vec4(a0),vec4(vc3)));\n"
                      "outpos=vec4(intt0);\n"
                      "gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);\n");
    // The whole string is compared, so the order of the declarations is pinned too. The program
    // names only constant 0, yet all four rows must be declared.
    EXPECT_EQ(t.declarations, "uniform highp float yflip;\n"
                              "uniform highp vec4 vc0;\nuniform highp vec4 vc1;\nuniform highp vec4 vc2;\nuniform highp vec4 vc3;\n"
                              "highp vec4 intt0;\n"
                              "attribute highp vec4 a0;\n"
                              "highp vec4 outpos;\n");
    ASSERT_EQ(t.attributes.size(), 1u);
    EXPECT_EQ(t.attributes[0].name, "a0");
}

TEST(VGALTranslation, FormsOfOneLine)
{
    // The expected line is searched for in the body rather than compared with all of it, so a case
    // may hold other instructions too.
    struct Case {
        const char* what;
        Program program;
        std::string line;
    };
    auto frag = [] { return Program(v::kFragment); };
    std::vector<Case> cases;
    {
        Program p = frag();
        SamplerSpec s;
        // The bias is counted in eighths: -8 comes out as float(-1).
        s.bias = -8;
        p.op(v::kTex, dst(v::kOutput, 0), src(v::kVarying, 0), sampler(s));
        cases.push_back({"bias -8", p, "gl_FragColor=vec4(texture2D(s0,vec2(v0),float(-1)));\n"});
    }
    {
        Program p = frag();
        SamplerSpec s;
        // Dimension 1 selects textureCube, which takes a vec3 coordinate. The mask is applied to
        // the fetched value, not to the coordinate.
        s.dimension = 1;
        p.op(v::kTex, dst(v::kTemporary, 0, "xyz"), src(v::kVarying, 0), sampler(s));
        cases.push_back({"cube, part mask", p, "t0.xyz=vec3(textureCube(s0,vec3(v0)).xyz);\n"});
    }
    {
        Program p = frag();
        // The mask picks positions out of the swizzle: x takes its first letter, y, and z its
        // third, w, which leaves v0.yw. Taking the first two letters instead would give the wrong
        // v0.yz.
        p.op(v::kMov, dst(v::kTemporary, 0, "xz"), src(v::kVarying, 0, "yzwx"));
        cases.push_back({"swizzle under a mask", p, "t0.xz=vec2(v0.yw);\n"});
    }
    {
        Program p = frag();
        p.op(v::kMov, dst(v::kTemporary, 1), src(v::kVarying, 0));
        p.op(v::kMov, dst(v::kTemporary, 2), src(v::kVarying, 1));
        // A mask of one component compares floats with the < operator. GLSL has no such operator
        // for vectors, so the two-component case below needs lessThan and a conversion from bvec2.
        p.op(v::kSlt, dst(v::kTemporary, 3, "y"), src(v::kTemporary, 1), src(v::kTemporary, 2));
        cases.push_back({"scalar comparison", p, "t3.y=float(t1.y<t2.y);\n"});
        Program q = frag();
        q.op(v::kMov, dst(v::kTemporary, 1), src(v::kVarying, 0));
        q.op(v::kMov, dst(v::kTemporary, 2), src(v::kVarying, 1));
        q.op(v::kSlt, dst(v::kTemporary, 3, "xy"), src(v::kTemporary, 1), src(v::kTemporary, 2));
        cases.push_back({"vector comparison", q, "t3.xy=vec2(lessThan(t1.xy,t2.xy));\n"});
    }
    {
        Program p(v::kVertex);
        // The index is component 1 (y) of attribute 0 plus the offset -3. One indirect read moves
        // the constants into the array vcarrr, so the direct read of constant 5 in the same
        // program must become vcarrr[5] and not vc5.
        p.op(v::kMov, dst(v::kOutput, 0), indirect(v::kAttribute, 0, 1, -3));
        p.op(v::kMov, dst(v::kVarying, 0), src(v::kConstant, 5));
        cases.push_back({"indirect constant", p, "outpos=vec4(vcarrr[int(a0.y)+-3]);\n"});
        cases.push_back({"direct constant through the array", p, "v0=vec4(vcarrr[5]);\n"});
    }
    {
        Program p = frag();
        // The numerator is widened to the size of the mask, giving a division per component.
        p.op(v::kRcp, dst(v::kTemporary, 0, "xy"), src(v::kVarying, 0));
        cases.push_back({"reciprocal", p, "t0.xy=vec2(1.0)/v0.xy;\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(has(translate(c.program).body, c.line)) << translate(c.program).body;
    }
    Program p(v::kVertex);
    p.op(v::kMov, dst(v::kOutput, 0), indirect(v::kAttribute, 0, 1, -3));
    // The index is known only when the shader runs, so the array is declared with all 128
    // registers, whatever the offset.
    EXPECT_TRUE(has(translate(p).declarations, "uniform highp vec4 vcarrr[128];\n"));
}

TEST(VGALTranslation, VendorFormsAndKil)
{
    Program p(v::kFragment, 0);
    p.op(v::kKil, Destination{}, src(v::kVarying, 0, "zzzz"));
    p.op(v::kMov, dst(v::kOutput, 0), src(v::kVarying, 0));
    VGALStageText plain = translate(p);
    EXPECT_TRUE(has(plain.declarations, "varying highp vec4 v0;\n"));
    // Here kil does not discard where it stands: it opens a block around the rest of the program,
    // and the discard sits in the else branch at the end. With v0.z = -0.5 the colour is never
    // written.
    EXPECT_EQ(plain.body, "if(float(v0.z)>=0.0) {\n;\ngl_FragColor=vec4(v0);\n} else { discard;}\n");
    Program t = p;
    t.op(v::kMov, dst(v::kTemporary, 0), src(v::kVarying, 0));
    EXPECT_TRUE(has(translate(t).declarations, "mediump vec4 t0;\n"));
    // The renderer string decides the precision of temporaries: mediump by default, highp for this
    // one. "NVIDIA Tegra 3" begins with "NVIDIA Tegra", so the next check makes sure that the
    // longer name does not also get the dodiscard form.
    EXPECT_TRUE(has(translate(t, "NVIDIA Corporation", "NVIDIA Tegra 3").declarations, "highp vec4 t0;\n"));
    EXPECT_FALSE(has(translate(t, "NVIDIA Corporation", "NVIDIA Tegra 3").declarations, "dodiscard"));
    // This form writes the colour to outColor and records the kill in a flag, so gl_FragColor is
    // assigned from outColor instead of directly by the output move.
    const VGALStageText w = translate(p, "NVIDIA Corporation", "NVIDIA Tegra");
    EXPECT_TRUE(has(w.declarations, "highp vec4 outColor = vec4(1.0, 1.0, 1.0, 1.0);\nbool dodiscard=false;\nhighp float dummy;\n"));
    EXPECT_TRUE(has(w.body, "outColor=vec4(v0);\n} else { dodiscard=true;}\n"));
    EXPECT_TRUE(has(w.body, "gl_FragColor=outColor;\n"));
    // Version 2 kil discards on the spot.
    Program q = p;
    // Byte 1 is the low byte of the version in the header. It is patched in a copy, and the
    // program is described again from the patched bytes.
    q.bytes[1] = 2;
    VGALProgramInfo info;
    describeVGALProgram(q.data(), q.size(), info);
    VGALStageText text;
    ASSERT_TRUE(translateVGALStage(1, q.data(), q.size(), info, nullptr, nullptr, false, text));
    EXPECT_TRUE(has(text.body, "if(float(v0.z)<0.0) discard;\n"));
    EXPECT_FALSE(has(text.body, "} else"));
}

TEST(VGALTranslation, SamplerUnitsCountTheSeparateAlphaTextures)
{
    Program p(v::kFragment);
    SamplerSpec s0, s1;
    // With the alpha argument true, format 2 makes sampler 0 read two textures, s0 for colour and
    // w0 for alpha. They take units 0 and 1, which pushes s1 to unit 2, so a sampler's unit is not
    // always its number in the program.
    s0.format = 2;
    s1.number = 1;
    p.op(v::kTex, dst(v::kTemporary, 0), src(v::kVarying, 0), sampler(s0));
    p.op(v::kTex, dst(v::kTemporary, 1), src(v::kVarying, 0), sampler(s1));
    p.op(v::kAdd, dst(v::kOutput, 0), src(v::kTemporary, 0), src(v::kTemporary, 1));
    const VGALStageText t = translate(p, nullptr, nullptr, true);
    ASSERT_EQ(t.samplers.size(), 3u);
    EXPECT_EQ(t.samplers[0].name, "s0");
    EXPECT_EQ(t.samplers[0].value, 0);
    EXPECT_EQ(t.samplers[1].name, "w0");
    EXPECT_EQ(t.samplers[1].value, 1);
    EXPECT_EQ(t.samplers[2].name, "s1");
    EXPECT_EQ(t.samplers[2].value, 2);
    // The alpha texture is fetched first into all of intt0, then the colour fetch overwrites xyz
    // and leaves w alone. In the reverse order the colour would be lost.
    EXPECT_TRUE(has(t.body, "intt0=vec4(texture2D(w0,vec2(v0)));\n"));
    EXPECT_TRUE(has(t.body, "intt0.xyz=vec3(texture2D(s0,vec2(v0)).xyz);\n"));
}

// ------------------------------------------------------------ on the GPU

class GLTranslation : public testing::Test {
protected:
    static constexpr int kSize = 4;
    void SetUp() override
    {
        // Mesa reads this variable from the environment while it sets up the context, so it has to
        // be set before the device is created.
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
        std::string error;
        device_ = qelapp::EGLDevice::create(error);
        // gtest still calls TearDown after a skip in SetUp, which is why TearDown checks device_
        // before it touches GL.
        if (!device_)
            GTEST_SKIP() << "no GL device: " << error;
        const GLApi& gl = device_->gl();
        gl.GenTextures(1, &target_);
        gl.BindTexture(GL_TEXTURE_2D, target_);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.GenFramebuffers(1, &framebuffer_);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        ASSERT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        gl.GenTextures(1, &texel_);
        gl.BindTexture(GL_TEXTURE_2D, texel_);
        // These bytes must equal the colour that the fragment test's m.sample returns, or the
        // interpreter and the GPU read different textures.
        const uint8_t rgba[4] = {200, 40, 120, 255};
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // One texel with nearest filtering gives the same colour at every coordinate, on whichever
        // of units 0 to 2 a program samples. This also replaces the render target on unit 0, so a
        // draw never reads the texture it writes.
        for (int u = 0; u < 3; u++) {
            gl.ActiveTexture(GLenum(GL_TEXTURE0 + u));
            gl.BindTexture(GL_TEXTURE_2D, texel_);
        }
        gl.Viewport(0, 0, kSize, kSize);
    }
    void TearDown() override
    {
        if (!device_)
            return;
        const GLApi& gl = device_->gl();
        gl.DeleteFramebuffers(1, &framebuffer_);
        gl.DeleteTextures(1, &target_);
        gl.DeleteTextures(1, &texel_);
    }

    // Links the pair through the emitter; the constants come from the
    // machine; draws a quad whose corners give attribute 7 (the position)
    // and the machine's attributes 0-3; returns the centre pixel, or false
    // when the pair did not build.
    bool draw(const Program& vertex, const Program& fragment, const VGALMachine& m, uint8_t out[4], std::string& why)
    {
        const GLApi& gl = device_->gl();
        GLSLEmitter emitter(gl);
        VGALProgramInfo vi, fi;
        describeVGALProgram(vertex.data(), vertex.size(), vi);
        describeVGALProgram(fragment.data(), fragment.size(), fi);
        if (!translateVGAL(emitter, 0, vertex.data(), vertex.size(), vi, nullptr, nullptr, false) ||
            !translateVGAL(emitter, 1, fragment.data(), fragment.size(), fi, nullptr, nullptr, false)) {
            why = "translation failed";
            return false;
        }
        // The sources are taken before the build so that a failure can show both.
        const std::string vs = emitter.stageSource(0), fs = emitter.stageSource(1);
        std::unique_ptr<GLProgram> program = emitter.buildProgram();
        if (!program) {
            why = "does not build:\n" + vs + "\n----\n" + fs;
            return false;
        }
        program->use();
        // The table holds uniform locations, negative where the program has none: fragment
        // constants from entry 2, vertex constants from 31 to 158, then the float at 159. Both
        // stages receive the same m.constants, so registers 20 and 21 mean the same in either.
        const int32_t* table = program->vgalTable();
        for (int i = 0; i < 28; i++)
            if (table[2 + i] >= 0)
                gl.Uniform4fv(table[2 + i], 1, m.constants[i].v);
        for (int i = 0; i < 128; i++)
            if (table[31 + i] >= 0)
                gl.Uniform4fv(table[31 + i], 1, m.constants[i].v);
        if (table[159] >= 0)
            gl.Uniform1f(table[159], 1.0f);
        // Attributes in the order the translation bound them (dense).
        std::vector<float> vertices;
        static const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        // If the vertex program reads attributes 0, 2 and 7, used becomes {0, 2, 7} and they go to
        // locations 0, 1 and 2.
        int used[8], count = 0;
        for (int i = 0; i < 8; i++)
            if (vi.attributes[i])
                used[count++] = i;
        for (const auto& c : corners)
            for (int k = 0; k < count; k++) {
                // Apart from attribute 7, each corner gets the same values, so the varyings
                // computed from them are constant over the quad. That is what lets a single run of
                // the interpreter stand for the pixel that is read back.
                Vec4 a = m.attributes[used[k]];
                if (used[k] == 7)
                    a = Vec4{{c[0], c[1], 0.5f, 1.0f}};
                vertices.insert(vertices.end(), a.v, a.v + 4);
            }
        // With no buffer bound the pointers below refer to client memory, so vertices must stay
        // alive and unchanged until DrawArrays. Each attribute is 16 bytes, hence a stride of
        // count * 16 and a start of 4 * k floats.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        for (int k = 0; k < count; k++) {
            gl.EnableVertexAttribArray(GLuint(k));
            gl.VertexAttribPointer(GLuint(k), 4, GL_FLOAT, GL_FALSE, GLsizei(count * 16), vertices.data() + 4 * k);
        }
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The arrays point into a local vector, and the next program may use fewer attributes, so
        // none may stay enabled.
        for (int k = 0; k < count; k++)
            gl.DisableVertexAttribArray(GLuint(k));
        uint8_t pixels[kSize * kSize * 4];
        gl.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        // The centre is pixel (2, 2), at byte (2 * 4 + 2) * 4 = 40.
        std::memcpy(out, pixels + ((kSize / 2) * kSize + kSize / 2) * 4, 4);
        return true;
    }

    std::unique_ptr<qelapp::EGLDevice> device_;
    GLuint target_ = 0, framebuffer_ = 0, texel_ = 0;
};

// What the pixel should be: the output mapped by the draw's fixed tail,
// clamped and rounded as an 8-bit target stores it.
bool expected(const Vec4& value, int out[4])
{
    // An infinite or NaN component has no defined 8-bit value, so false tells the caller to leave
    // the program out; out may then be partly filled. Otherwise 0.5 becomes 127.5 and rounds to
    // 128.
    for (int i = 0; i < 4; i++) {
        if (!std::isfinite(value[i]))
            return false;
        out[i] = int(std::lround(std::fmin(std::fmax(value[i], 0.0f), 1.0f) * 255.0f));
    }
    return true;
}

// The random programs' output mapped into [0, 1]: t * c20 + c21.
Program& mapped(Program& p, uint16_t from)
{
    // With c20 = 0.1 and c21 = 0.5, values from -5 to 5 land in 0 to 1: 3 gives 0.8. Anything
    // beyond is clamped and would hide differences.
    p.op(v::kMul, dst(v::kTemporary, from), src(v::kTemporary, from), src(v::kConstant, 20));
    p.op(v::kAdd, dst(v::kOutput, 0), src(v::kTemporary, from), src(v::kConstant, 21));
    return p;
}

TEST_F(GLTranslation, RandomFragmentProgramsDrawWhatTheInterpreterComputes)
{
    RandomPrograms gen(11);
    Program vertex(v::kVertex);
    // Passes attributes 0-3 straight to varyings 0-3. The interpreter runs only the fragment
    // program, so ref.varyings is loaded from the same attributes below.
    vertex.op(v::kMov, dst(v::kOutput, 0), src(v::kAttribute, 7));
    for (uint16_t i = 0; i < 4; i++)
        vertex.op(v::kMov, dst(v::kVarying, i), src(v::kAttribute, i));
    int drawn = 0;
    for (int n = 0; n < 150; n++) {
        Program f = gen.make(v::kFragment, 1 + gen.pick(12), true);
        // A token is 24 bytes, so this drops exactly one, and mapped() appends its own output
        // instructions in its place.
        f.bytes.resize(f.bytes.size() - 24); // the generator's output move
        mapped(f, uint16_t(gen.pick(4)));
        ShaderErrorReport silent;
        if (!validateVGAL(f.data(), f.size(), false, 1, silent, "fragment"))
            continue;
        VGALMachine m;
        gen.fill(m);
        // These must follow gen.fill, which would otherwise overwrite the two mapping constants.
        // The copy into ref comes after them and after m.sample, so both sides see the same state.
        m.constants[20] = Vec4{{0.1f, 0.1f, 0.1f, 0.1f}};
        m.constants[21] = Vec4{{0.5f, 0.5f, 0.5f, 0.5f}};
        m.sample = [](const Source&, const Vec4&) { return Vec4{{200 / 255.0f, 40 / 255.0f, 120 / 255.0f, 1.0f}}; };
        VGALMachine ref = m;
        for (int i = 0; i < 4; i++)
            ref.varyings[i] = m.attributes[i];
        ASSERT_TRUE(ref.run(f.data(), f.size()));
        int want[4];
        if (!expected(ref.output, want))
            continue;
        uint8_t got[4];
        std::string why;
        ASSERT_TRUE(draw(vertex, f, m, got, why)) << why;
        drawn++;
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(got[i], want[i], 2) << "program " << n << " component " << i;
    }
    // Programs that do not validate or give non-finite results are skipped, so this keeps the test
    // from passing with hardly anything drawn.
    EXPECT_GT(drawn, 100);
}

TEST_F(GLTranslation, RandomVertexProgramsPassWhatTheInterpreterComputes)
{
    RandomPrograms gen(12);
    int drawn = 0;
    for (int n = 0; n < 120; n++) {
        Program vx = gen.make(v::kVertex, 1 + gen.pick(12), true);
        // The output is the corner (attribute 7); the varyings stay.
        const size_t at = vx.bytes.size() - 5 * 24;
        // The program ends with the output move and four varying moves, so the move lies five
        // tokens from the end. A random position would not cover the target, so its source becomes
        // the corner.
        Token t = Token::read(vx.bytes.data() + at);
        t.source1 = src(v::kAttribute, 7);
        t.write(vx.bytes.data() + at);
        ShaderErrorReport silent;
        if (!validateVGAL(vx.data(), vx.size(), false, 1, silent, "vertex"))
            continue;
        // Only one varying fits in the pixel, so the programs take turns over the four.
        const uint16_t which = uint16_t(n % 4);
        Program f(v::kFragment);
        f.op(v::kMov, dst(v::kTemporary, 0), src(v::kVarying, which));
        mapped(f, 0);
        VGALMachine m;
        gen.fill(m);
        m.constants[20] = Vec4{{0.1f, 0.1f, 0.1f, 0.1f}};
        m.constants[21] = Vec4{{0.5f, 0.5f, 0.5f, 0.5f}};
        VGALMachine ref = m;
        ASSERT_TRUE(ref.run(vx.data(), vx.size()));
        Vec4 value;
        // The same mapping as mapped() with c20 and c21, done here because the interpreter runs
        // only the vertex program. Changing the constants above means changing these numbers too.
        for (int i = 0; i < 4; i++)
            value[i] = ref.varyings[which][i] * 0.1f + 0.5f;
        int want[4];
        if (!expected(value, want))
            continue;
        uint8_t got[4];
        std::string why;
        ASSERT_TRUE(draw(vx, f, m, got, why)) << why;
        drawn++;
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(got[i], want[i], 2) << "program " << n << " component " << i;
    }
    EXPECT_GT(drawn, 80);
}

} // namespace
