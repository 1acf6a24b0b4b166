// Shader bytecode validation: each rule broken by a small program gets its
// error id and arguments, the limits sit where the format puts them, the
// description marks what later stages read, and linkage of a pair checks
// varyings and outputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/render/stage3d/VGALAssembler.h"

namespace {

using namespace vgaltest;
using namespace coreplayer;

// What one validation run leaves behind. The id is 0 when nothing was reported, which is also how
// the table of cases spells a valid program. The arguments are copied out as strings so that they
// outlive the report.
struct Outcome {
    bool ok;
    int32_t id;
    std::vector<std::string> args;
};

// The report is built in deferred mode with an empty callback, so an error stays in it to be read
// here instead of being thrown. The kind of program is passed by name and comes back as the first
// argument of an error, which is why the expected lists start with "fragment" or "vertex".
Outcome validate(const std::vector<uint8_t>& bytes, bool extended = false, uint32_t maxVersion = 1)
{
    ShaderErrorReport report([](int32_t, const std::string*, int32_t) {}, true);
    // Byte 6 of the header is the shader type. A program too short to have one counts as type 0
    // rather than being read past its end.
    const uint8_t type = bytes.size() > 6 ? bytes[6] : 0;
    const bool ok = validateVGAL(bytes.data(), int32_t(bytes.size()), extended, maxVersion, report,
                                 type == v::kFragment ? "fragment" : "vertex");
    Outcome o{ok, report.id(), {}};
    for (int i = 0; i < report.argCount(); i++)
        o.args.push_back(report.arg(i));
    return o;
}

Program frag() { return Program(v::kFragment); }
Program vert() { return Program(v::kVertex); }
// The fragment output from varying 0: a valid closing token.
Program& out(Program& p) { return p.op(v::kMov, dst(v::kOutput, 0), src(v::kVarying, 0)); }

// Writing the whole output again and again is accepted in a vertex program, so the token count is
// what separates the 200 case from the 201 case. In a fragment program the same repetition would
// stop at token 2 with 3744.
std::vector<uint8_t> repeated(int tokens)
{
    Program p = vert();
    for (int i = 0; i < tokens; i++)
        p.op(v::kMov, dst(v::kOutput, 0), src(v::kAttribute, 0));
    return p.bytes;
}

struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t id; // 0: valid
    // Left empty, the arguments are not compared and the case checks the verdict and the id alone.
    std::vector<std::string> args = {};
    bool extended = false;
    uint32_t maxVersion = 1;
};

std::vector<Case> cases()
{
    std::vector<Case> c;
    // Keeps the bytes of the program under the default settings. Cases that need extended mode,
    // another maximum version or edited header bytes push their entry directly.
    auto add = [&](const char* what, Program p, int32_t id, std::vector<std::string> args = {}) {
        c.push_back({what, p.bytes, id, std::move(args)});
    };
    {
        Program p = frag();
        out(p);
        std::vector<uint8_t> b = p.bytes;
        c.push_back({"smallest program", b, 0});
        b.pop_back();
        c.push_back({"30 bytes", b, 3615, {"fragment", ""}}); // no token yet
        // b is copied afresh from the good program before the next edit, so a case breaks one
        // header field and its id cannot come from an earlier edit.
        b = p.bytes;
        b[0] = 0;
        c.push_back({"magic before size", b, 3616});
        b = p.bytes;
        b[1] = 2;
        c.push_back({"version 2", b, 3617, {"fragment", "1", ""}});
        b = p.bytes;
        b[1] = 0;
        c.push_back({"version 0", b, 0});
        b = p.bytes;
        b[5] = 0xA2;
        c.push_back({"type id", b, 3618});
        b = p.bytes;
        b[6] = 2;
        c.push_back({"shader type 2", b, 3619, {"vertex", ""}});
        // The unedited header asks for version 1 while the highest allowed is 0, which gives 3725.
        // A header asking for 2 when 1 is allowed gives 3617 instead.
        c.push_back({"version above the maximum", p.bytes, 3725, {"fragment", "1", ""}, false, 0});
        b = p.bytes;
        b.push_back(1); // a partial token is ignored
        c.push_back({"trailing bytes", b, 0});
    }
    // An instruction error names the program kind, the instruction and its token, counted from 1.
    // Opcode 46 appears by its number where a known one appears by name.
    add("opcode 46", vert().op(46, dst(v::kOutput, 0), src(v::kAttribute, 0)), 3620, {"vertex", "46", "1"});
    add("ddx", frag().op(v::kDdx, dst(v::kTemporary, 0), src(v::kVarying, 0)), 3621, {"fragment", "ddx", "1"});
    add("tex in a vertex program", vert().op(v::kTex, dst(v::kTemporary, 0), src(v::kAttribute, 0), sampler(0)), 3622,
        {"vertex", "tex", "1"});
    // Sources that are all constants are refused for add and for rcp, while mov may copy a
    // constant. Extended mode lifts the rule for rcp, as the last case of the table shows.
    add("two constants", frag().op(v::kAdd, dst(v::kOutput, 0), src(v::kConstant, 0), src(v::kConstant, 1)), 3625,
        {"fragment", "1"});
    add("rcp of a constant", frag().op(v::kRcp, dst(v::kTemporary, 0), src(v::kConstant, 0)), 3625);
    {
        Program p = frag();
        p.op(v::kMov, dst(v::kTemporary, 0), src(v::kConstant, 0));
        p.op(v::kMov, dst(v::kOutput, 0), src(v::kTemporary, 0));
        add("mov of a constant", p, 0);
    }
    add("m33 second swizzle", vert().op(v::kM33, dst(v::kTemporary, 0, "xyz"), src(v::kAttribute, 0), src(v::kConstant, 0, "yzwx")),
        3689, {"vertex", "m33", "1"});
    // Two indirect reads are two constant reads, which is found first.
    add("two indirect reads", vert().op(v::kAdd, dst(v::kOutput, 0), indirect(v::kAttribute, 0, 0, 0), indirect(v::kAttribute, 1, 0, 1)),
        3625, {"vertex", "1"});
    {
        Program p = frag();
        // The mask 1 gives kil a destination, which it must not have. The later kil case passes an
        // empty Destination, and so gets past this rule to the one about its source.
        p.op(v::kKil, dst(v::kTemporary, 0, 1), src(v::kVarying, 0, "xxxx"));
        add("kil with a destination", p, 3627, {"fragment", "kil", "1"});
    }
    add("nrm into xy", vert().op(v::kNrm, dst(v::kTemporary, 0, "xy"), src(v::kAttribute, 0)), 3628, {"vertex", "nrm", "1"});
    c.push_back({"200 tokens", repeated(200), 0});
    c.push_back({"201 tokens", repeated(201), 3629, {"vertex", "201", "201"}});
    c.push_back({"201 tokens extended", repeated(201), 0, {}, true, 2});
    // mov takes one source, so a filled second operand is an error. Errors about an operand carry
    // four arguments: program kind, operand, token and a value.
    add("unused operand set", vert().op(v::kMov, dst(v::kOutput, 0), src(v::kAttribute, 0), src(v::kAttribute, 1)), 3636,
        {"vertex", "source operand 2", "1", "0"});
    add("sampler in a vertex program", vert().op(v::kMov, dst(v::kOutput, 0), sampler(0)), 3637);
    add("sampler as first operand", frag().op(v::kTex, dst(v::kOutput, 0), sampler(0), sampler(0)), 3638,
        {"fragment", "source operand 1", "1", "0"});
    add("indirect in a fragment program", frag().op(v::kMov, dst(v::kOutput, 0), indirect(v::kVarying, 0, 0, 0)), 3639);
    {
        // src builds a direct read. Setting the top bit of the last source byte makes it indirect
        // while the register type stays temporary. The low bit of that same byte is reserved,
        // which a later case uses with b[7] = 1.
        Source s = src(v::kTemporary, 0);
        s.b[7] = 0x80;
        add("indirect into a temporary", vert().op(v::kMov, dst(v::kOutput, 0), s), 3640);
    }
    add("index register a varying", vert().op(v::kMov, dst(v::kOutput, 0), indirect(v::kVarying, 0, 0, 0)), 3642);
    {
        // Byte 2 is the offset that goes with an index register, so it has to stay 0 when the read
        // is direct.
        Source s = src(v::kAttribute, 0);
        s.b[2] = 1;
        add("offset on a direct read", vert().op(v::kMov, dst(v::kOutput, 0), s), 3643);
    }
    add("varying read in a vertex program", vert().op(v::kMov, dst(v::kOutput, 0), src(v::kVarying, 0)), 3644);
    add("attribute read in a fragment program", frag().op(v::kMov, dst(v::kOutput, 0), src(v::kAttribute, 0)), 3645);
    add("output read", vert().op(v::kMov, dst(v::kTemporary, 0), src(v::kOutput, 0)), 3646);
    // No token writes temporary 1, so the register as a whole is undefined and the id is 3647.
    // Once one component has been written, reading another gives 3648.
    add("temporary never written", vert().op(v::kMov, dst(v::kOutput, 0), src(v::kTemporary, 1, "yyyy")), 3647);
    {
        // Token 1 writes x of temporary 1. Reading y then fails at token 2 and reading x passes.
        // An indirect read whose index component is 1, that is y, fails just as the plain read
        // does.
        Program p = vert();
        p.op(v::kMov, dst(v::kTemporary, 1, "x"), src(v::kAttribute, 0));
        p.op(v::kMov, dst(v::kOutput, 0), src(v::kTemporary, 1, "yyyy"));
        add("temporary component not written", p, 3648, {"vertex", "source operand 1", "2", "0"});
        Program q = vert();
        q.op(v::kMov, dst(v::kTemporary, 1, "x"), src(v::kAttribute, 0));
        q.op(v::kMov, dst(v::kOutput, 0), src(v::kTemporary, 1, "xxxx"));
        add("temporary component written", q, 0);
        Program r = vert();
        r.op(v::kMov, dst(v::kTemporary, 1, "x"), src(v::kAttribute, 0));
        r.op(v::kMov, dst(v::kOutput, 0), indirect(v::kTemporary, 1, 1, 0));
        add("index component not written", r, 3648);
    }
    add("sampler written", frag().op(v::kMov, dst(v::kSampler, 0), src(v::kVarying, 0)), 3649,
        {"fragment", "destination operand", "1", "0"});
    add("varying written in a fragment program", frag().op(v::kMov, dst(v::kVarying, 0), src(v::kVarying, 0)), 3650);
    add("attribute written", vert().op(v::kMov, dst(v::kAttribute, 0), src(v::kAttribute, 0)), 3651);
    add("constant written", vert().op(v::kMov, dst(v::kConstant, 0), src(v::kAttribute, 0)), 3652);
    // The cast selects the numeric mask. A bare 0 is also a null pointer constant, which could
    // match a mask given as letters.
    add("empty write mask", vert().op(v::kMov, dst(v::kTemporary, 0, uint8_t(0)), src(v::kAttribute, 0)), 3653);
    // 0x1F sets bit 4, one above the four component bits x, y, z and w (1, 2, 4 and 8).
    add("reserved mask bits", vert().op(v::kMov, dst(v::kTemporary, 0, 0x1F), src(v::kAttribute, 0)), 3654);
    {
        Source s = src(v::kAttribute, 0);
        s.b[7] = 1;
        add("reserved source bits", vert().op(v::kMov, dst(v::kOutput, 0), s), 3654);
    }
    add("internal register from content", vert().op(v::kMov, dst(v::kOutput, 0), src(v::kInternalTemporary, 0)), 3654);
    add("register type 6 written", vert().op(v::kMov, dst(6, 0), src(v::kAttribute, 0)), 3655);
    add("register type 6 read", vert().op(v::kMov, dst(v::kOutput, 0), src(6, 0)), 3655);
    // The last argument is the offending value: 8 here, and the bad field in the sampler cases
    // below. It is not the register number in general, since the unwritten component of temporary
    // 1 is reported with 0.
    add("sampler 8", frag().op(v::kTex, dst(v::kOutput, 0), src(v::kVarying, 0), sampler(8)), 3656,
        {"fragment", "source operand 2", "1", "8"});
    add("varying 8", vert().op(v::kMov, dst(v::kVarying, 8), src(v::kAttribute, 0)), 3657);
    add("attribute 8", vert().op(v::kMov, dst(v::kOutput, 0), src(v::kAttribute, 8)), 3658);
    add("fragment constant 28", frag().op(v::kMov, dst(v::kOutput, 0), src(v::kConstant, 28)), 3659);
    // Vertex constants end at 127, while a fragment program is already refused 28. A matrix
    // instruction counts all the registers it reads: m44 from 125 takes 125, 126, 127 and 128, and
    // the last is out of range.
    add("vertex constant 127", vert().op(v::kMov, dst(v::kOutput, 0), src(v::kConstant, 127)), 0);
    add("m44 past constant 127", vert().op(v::kM44, dst(v::kOutput, 0), src(v::kAttribute, 0), src(v::kConstant, 125)), 3659);
    add("output 1", vert().op(v::kMov, dst(v::kOutput, 1), src(v::kAttribute, 0)), 3660);
    add("temporary 8", vert().op(v::kMov, dst(v::kTemporary, 8), src(v::kAttribute, 0)), 3661);
    // The SamplerSpec fields run register, dimension, filter, mipmap, wrapping, special, and
    // trailing ones may be left out. {0, 2} is sampler 0 with dimension 2.
    auto tex = [&](const char* what, SamplerSpec s, int32_t id, std::vector<std::string> args = {}) {
        add(what, frag().op(v::kTex, dst(v::kOutput, 0), src(v::kVarying, 0), sampler(s)), id, std::move(args));
    };
    // Dimension 1 is a cube and wrapping 1 is repeat, a pair that is refused. The next case keeps
    // the cube with wrapping 0 and passes.
    tex("cube with repeat", {0, 1, 1, 0, 1}, 3662);
    tex("cube with clamp", {0, 1, 1, 2, 0}, 0);
    tex("dimension 2", {0, 2}, 3664, {"fragment", "source operand 2", "1", "2"});
    tex("filter 2", {0, 0, 2}, 3665, {"fragment", "source operand 2", "1", "2"});
    tex("mipmap 3", {0, 0, 1, 3}, 3666);
    tex("wrapping 2", {0, 0, 1, 0, 2}, 3667);
    tex("special 4", {0, 0, 1, 0, 0, 4}, 3668, {"fragment", "source operand 2", "1", "4"});
    tex("special 8", {0, 0, 1, 0, 0, 8}, 0);
    add("tex from a varying", frag().op(v::kTex, dst(v::kOutput, 0), src(v::kVarying, 0), src(v::kVarying, 1)), 3693);
    {
        // Both tokens use sampler 0 but with filter 1 and then 0, and the error falls on the
        // second. The pair after it differs in the special flags alone, which may vary between
        // uses of one sampler.
        Program p = frag();
        p.op(v::kTex, dst(v::kTemporary, 0), src(v::kVarying, 0), sampler({0, 0, 1}));
        p.op(v::kTex, dst(v::kOutput, 0), src(v::kVarying, 0), sampler({0, 0, 0}));
        add("sampler used twice differently", p, 3696, {"fragment", "tex", "2"});
        Program q = frag();
        q.op(v::kTex, dst(v::kTemporary, 0), src(v::kVarying, 0), sampler({0, 0, 1}));
        q.op(v::kTex, dst(v::kOutput, 0), src(v::kVarying, 0), sampler({0, 0, 1, 0, 0, 8}));
        add("sampler used twice, special flags apart", q, 0);
    }
    add("output with a mask", frag().op(v::kMov, dst(v::kOutput, 0, "xyz"), src(v::kVarying, 0)), 3701);
    {
        Program p = frag();
        out(p);
        out(p);
        add("output written twice", p, 3744, {"fragment", "mov", "2"});
    }
    // kil wants a single component, and a source without a swizzle names four.
    add("kil of a vector", frag().op(v::kKil, Destination{}, src(v::kVarying, 0)), 3703);
    c.push_back({"rcp of a constant, extended", frag().op(v::kRcp, dst(v::kTemporary, 0), src(v::kConstant, 0)).bytes, 0, {}, true, 2});
    return c;
}

TEST(VGALValidation, EveryRuleHasItsErrorAndArguments)
{
    // The checks are EXPECTs, so a failing case does not hide those after it, and the trace adds
    // its name to the message.
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const Outcome o = validate(c.bytes, c.extended, c.maxVersion);
        EXPECT_EQ(o.ok, c.id == 0);
        EXPECT_EQ(o.id, c.id);
        if (!c.args.empty()) {
            EXPECT_EQ(o.args, c.args);
        }
    }
}

TEST(VGALValidation, ErrorsAreThrownAtOnceUnlessDeferred)
{
    int thrown = 0;
    int32_t seen = 0;
    // With false as the second argument the callback runs inside validateVGAL, so the count is
    // already 1 when the call returns.
    ShaderErrorReport now([&](int32_t id, const std::string*, int32_t) { thrown++, seen = id; }, false);
    // The first byte is the right magic and the rest are zero. Eight bytes are fewer than the 31
    // of the smallest program, so the size is what fails.
    const uint8_t tiny[8] = {0xA0};
    EXPECT_FALSE(validateVGAL(tiny, 8, false, 1, now, "vertex"));
    EXPECT_EQ(thrown, 1);
    EXPECT_EQ(seen, 3615);
    // In deferred mode the callback waits for throwShaderError. The shared counter therefore stays
    // at 1 through the validation and reaches 2 on the first explicit throw.
    ShaderErrorReport later([&](int32_t, const std::string*, int32_t) { thrown++; }, true);
    EXPECT_FALSE(validateVGAL(tiny, 8, false, 1, later, "vertex"));
    EXPECT_EQ(thrown, 1);
    later.throwShaderError();
    EXPECT_EQ(thrown, 2);
    later.throwShaderError(); // once only
    EXPECT_EQ(thrown, 2);
    // A report without a callback still lets validation fail, but it stores nothing to throw
    // later.
    ShaderErrorReport silent;
    EXPECT_FALSE(validateVGAL(tiny, 8, false, 1, silent, "vertex"));
    EXPECT_FALSE(silent.pending());
    // The report named later is deferred and has already thrown its error, so an error from this
    // call would show up as pending again.
    EXPECT_FALSE(validateVGAL(nullptr, 0, false, 1, later, "vertex"));
    EXPECT_FALSE(later.pending()); // a missing program fails without an error
}

TEST(VGALDescription, MarksRegistersSamplersFlagsAndConstantRanges)
{
    Program p = frag();
    // Worked masks: "xyxy" reads x and y, so varying 0 becomes 1 + 2 = 3. "zzzz" on constant 9
    // gives 4, and the write to x of temporary 1 gives 1.
    p.op(v::kMul, dst(v::kTemporary, 0), src(v::kVarying, 0, "xyxy"), src(v::kConstant, 2));
    p.op(v::kAdd, dst(v::kTemporary, 0), src(v::kTemporary, 0), src(v::kConstant, 3));
    p.op(v::kSin, dst(v::kTemporary, 1, "x"), src(v::kConstant, 9, "zzzz"));
    p.op(v::kTex, dst(v::kTemporary, 2), src(v::kTemporary, 0), sampler({3, 0, 1, 2, 1}));
    p.op(v::kMov, dst(v::kOutput, 0), src(v::kTemporary, 2));
    VGALProgramInfo info;
    EXPECT_EQ(describeVGALProgram(p.data(), p.size(), info), 1);
    EXPECT_EQ(info.varyings[0], 0x3);
    EXPECT_EQ(info.temporaries[0], 15);
    EXPECT_EQ(info.temporaries[1], 1);
    EXPECT_EQ(info.constants[9], 4);
    EXPECT_EQ(info.output, 15);
    EXPECT_TRUE(info.usesTrigonometry);
    EXPECT_FALSE(info.usesComparison);
    EXPECT_EQ(info.textureInstructions, 1);
    EXPECT_EQ(info.samplers[3].type(), v::kSampler);
    EXPECT_EQ(info.samplers[3].mipmap(), 2);
    // A sampler that no instruction uses is told apart by its type, so readers have to check
    // type() before trusting the other fields.
    EXPECT_NE(info.samplers[0].type(), v::kSampler);
    // Constants 2 and 3 are neighbours and merge into one range of two; 9 stands apart and starts
    // a second.
    ASSERT_EQ(info.constantRangeCount, 2);
    EXPECT_EQ(info.constantRanges[0].first, 2);
    EXPECT_EQ(info.constantRanges[0].count, 2);
    EXPECT_EQ(info.constantRanges[1].first, 9);

    // An indirect read makes every constant count: one range 0-127. m44
    // marks four registers of its second source.
    Program q = vert();
    q.op(v::kM44, dst(v::kOutput, 0), src(v::kAttribute, 0), src(v::kConstant, 4));
    q.op(v::kMov, dst(v::kVarying, 0), indirect(v::kAttribute, 1, 2, 0));
    // info is reused, so describing a program has to replace what the previous one left. Otherwise
    // the two ranges found above would still be counted.
    describeVGALProgram(q.data(), q.size(), info);
    EXPECT_TRUE(info.usesIndirect);
    EXPECT_EQ(info.attributes[1], 4); // the index component
    ASSERT_EQ(info.constantRangeCount, 1);
    EXPECT_EQ(info.constantRanges[0].first, 0);
    EXPECT_EQ(info.constantRanges[0].count, 128);

    // More than eight runs widen the eighth.
    Program r = vert();
    for (int i = 0; i < 10; i++)
        r.op(v::kAdd, dst(v::kTemporary, 0), src(v::kAttribute, 0), src(v::kConstant, uint16_t(i * 2)));
    describeVGALProgram(r.data(), r.size(), info);
    // Constants 0, 2, 4 up to 18 make ten runs of one register. Seven ranges hold 0 to 12, and the
    // eighth starts at 14 and stretches to 18, so its count is 18 - 14 + 1 = 5, gaps included.
    ASSERT_EQ(info.constantRangeCount, 8);
    EXPECT_EQ(info.constantRanges[7].first, 14);
    EXPECT_EQ(info.constantRanges[7].count, 5);
}

TEST(VGALLinkage, VaryingsAndOutputs)
{
    struct LinkCase {
        const char* what;
        Program vertex, fragment;
        int32_t id;
        std::string arg;
    };
    // Writes xy of varying 0. The fragment program paired with it reads x alone, and linkage still
    // fails: a varying that is read must be written whole, whichever components are used.
    Program partialVertex = vert();
    partialVertex.op(v::kMov, dst(v::kOutput, 0), src(v::kAttribute, 0));
    partialVertex.op(v::kMov, dst(v::kVarying, 0, "xy"), src(v::kAttribute, 1));
    Program readsX = frag();
    readsX.op(v::kMov, dst(v::kOutput, 0), src(v::kVarying, 0, "xxxx"));
    Program readsV1 = frag();
    readsV1.op(v::kMov, dst(v::kOutput, 0), src(v::kVarying, 1));
    Program partialOutput = vert();
    partialOutput.op(v::kMov, dst(v::kOutput, 0, "xyz"), src(v::kAttribute, 0));
    partialOutput.op(v::kMov, dst(v::kVarying, 0), src(v::kAttribute, 1));
    // Holds a kil and no write to the output, which is what linkage reports as 3634.
    Program fragmentOutputX = frag();
    fragmentOutputX.op(v::kKil, Destination{}, src(v::kVarying, 0, "xxxx"));
    std::vector<LinkCase> cases = {
        {"pass through", passThroughVertex(), readsX, 0, ""},
        {"partial varying", partialVertex, readsX, 3633, "0"},
        {"varying never written", passThroughVertex(), readsV1, 3632, "1"},
        {"vertex output partial", partialOutput, readsX, 3635, ""},
        {"fragment output missing", passThroughVertex(), fragmentOutputX, 3634, ""},
        {"stages swapped", readsX, passThroughVertex(), 3630, ""},
    };
    for (LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so no marks carry over from one pair to the next.
        VGALProgramInfo f, vx;
        describeVGALProgram(c.fragment.data(), c.fragment.size(), f);
        describeVGALProgram(c.vertex.data(), c.vertex.size(), vx);
        ShaderErrorReport report([](int32_t, const std::string*, int32_t) {}, true);
        EXPECT_EQ(checkVGALLinkage(f, vx, report), c.id == 0);
        EXPECT_EQ(report.id(), c.id);
        if (!c.arg.empty()) {
            // Reading argument 0 makes sense only if there is one, hence ASSERT, which ends the
            // whole test when it fails.
            ASSERT_EQ(report.argCount(), 1);
            EXPECT_EQ(report.arg(0), c.arg);
        }
    }
}

} // namespace
