/*
 * Writes one stage of a shader program as GLSL, in two strings: the declarations and the body. The
 * program first goes through the rewriter, and when that changed it, its register use is described
 * again, because the declarations are built from that description and must cover the internal
 * temporaries the rewriter added. The body is then one statement per token from a writer that
 * keeps nothing between tokens, followed by a closing part that fits the output to OpenGL. The
 * names spelled in the declarations and in the body have to agree, since nothing else ties the two
 * together.
 */
#include "render/stage3d/VGALTranslator.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "render/gl/GLSLEmitter.h"
#include "render/stage3d/VGALRewriter.h"

namespace coreplayer {

using namespace vgal;

namespace {

const char kComponents[] = "xyzw";

// The attribute lets the compiler check the arguments against the format string.
std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...)
{
    // A result is cut at 255 characters, so a call should build one short piece or a single line.
    char buf[256];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

int bitCount(uint8_t m)
{
    int n = 0;
    for (int i = 0; i < 4; i++)
        n += m >> i & 1;
    return n;
}

// The GLSL type that holds the written components. An empty mask gives vec4, which does no harm
// for kKil, whose text does not use the type.
const char* vectorType(uint8_t mask)
{
    switch (bitCount(mask)) {
    case 1: return "float";
    case 2: return "vec2";
    case 3: return "vec3";
    default: return "vec4";
    }
}

// Mask 5 gives ".xz"; a full mask gives no suffix.
std::string maskSuffix(uint8_t mask)
{
    if ((mask & 15) == 15)
        return {};
    std::string s = ".";
    for (int i = 0; i < 4; i++)
        if (mask >> i & 1)
            s += kComponents[i];
    return s;
}

// Spells registers, operands and whole instructions for one stage. The flags must be the ones the
// declarations were built with, as they decide the names of the constants and of the colour
// output.
class StageWriter {
public:
    StageWriter(int32_t stage, bool discardWorkaround, bool constantsAsArray)
        : stage_(stage), workaround_(discardWorkaround), asArray_(constantsAsArray)
    {
    }

    std::string registerName(uint8_t type, uint16_t number, uint8_t writeMask, const Source* sampler) const
    {
        switch (type) {
        case kAttribute: return format("a%d", number);
        case kConstant:
            // Separate uniforms cannot be indexed at run time, so with indirect access all
            // constants come from one array. The stage letter keeps the constants of the two
            // stages apart when they are linked.
            return asArray_ ? format("vcarrr[%d]", number) : format("%cc%d", stage_ == kFragment ? 'f' : 'v', number);
        case kTemporary: return format("t%d", number);
        case kVarying: return format("v%d", number);
        case kInternalTemporary: return format("intt%d", number);
        case kInternalConstant: return "vec4(0.0, 1.0, 0.0, 0.0)";
        case kSampler:
            // A sampler marked by the rewriter has a companion texture: a lookup that writes all
            // four components reads w, a partial one reads s. Both names are declared for it.
            return format("%c%d", sampler && (sampler->special() & 8) && writeMask == 15 ? 'w' : 's', number);
        default: return format("r%d", number);
        }
    }

    // m says which lanes the operation reads, and the swizzle says which component each lane
    // takes. Swizzle 0x1B (wzyx) with lanes x and z (mask 5) gives ".wy". With scalar set, only
    // the choice of lane 0 is used.
    std::string source(const Source& s, uint8_t m, bool scalar, uint8_t writeMask) const
    {
        if (s.type() == kSampler)
            return registerName(kSampler, s.number(), writeMask, &s);
        std::string text;
        // An indirect operand is read from the constant array, so the stage must have been
        // declared with it. The index is a float register and needs the int conversion: t0.y with
        // offset 5 gives vcarrr[int(t0.y)+5].
        if (s.indirect())
            text = format("vcarrr[int(%s.%c)+%d]", registerName(s.indexType(), s.number(), 15, nullptr).c_str(),
                          kComponents[s.indexComponent() & 3], int(s.offset()));
        else
            text = registerName(s.type(), s.number(), writeMask, nullptr);
        if (scalar)
            return text + "." + kComponents[s.swizzle() & 3];
        if (m == 15) {
            if (s.swizzle() == kIdentitySwizzle)
                return text;
            text += '.';
            for (int i = 0; i < 4; i++)
                text += kComponents[s.swizzle() >> (2 * i) & 3];
            return text;
        }
        text += '.';
        for (int i = 0; i < 4; i++)
            if (m >> i & 1)
                text += kComponents[s.swizzle() >> (2 * i) & 3];
        return text;
    }

    std::string destination(const Destination& d) const
    {
        std::string name;
        // The vertex position and, with the workaround, the fragment colour are collected in an
        // ordinary variable, because the end of the body still has to work on them.
        if (d.type == kOutput)
            name = stage_ == kVertex ? "outpos" : workaround_ ? "outColor" : "gl_FragColor";
        else
            name = registerName(d.type, d.number, 15, nullptr);
        return name + maskSuffix(d.mask);
    }

    // One line of the body.
    std::string line(const Token& t, uint32_t version) const
    {
        const uint32_t op = t.opcode;
        const uint8_t wm = t.dest.mask;
        const char* T = vectorType(wm);
        // Cross and dot products need all their input lanes even when a single component is
        // written, so their operands are not cut to the mask. A kDp3 into t0.x reads
        // float(dot(vec3(a0),vec3(vc0))).
        const uint8_t m = (op == kCrs || op == kDp3 || op == kDp4) ? 15 : wm;
        const std::string A = source(t.source1, m, false, wm);
        const std::string B = opcodeInfo(op).source2 ? source(t.source2, m, false, wm) : std::string();
        const std::string D = destination(t.dest) + "=";
        switch (op) {
        case kMov: return D + format("%s(%s)", T, A.c_str());
        case kAdd: return D + format("%s(%s + %s)", T, A.c_str(), B.c_str());
        case kSub: return D + format("%s(%s - %s)", T, A.c_str(), B.c_str());
        case kMul: return D + format("%s(%s * %s)", T, A.c_str(), B.c_str());
        case kDiv: return D + format("%s(%s / %s)", T, A.c_str(), B.c_str());
        case kRcp: return D + format("%s(1.0)/%s", T, A.c_str());
        case kMin: return D + format("%s(min(%s,%s))", T, A.c_str(), B.c_str());
        case kMax: return D + format("%s(max(%s,%s))", T, A.c_str(), B.c_str());
        case kFrc: return D + format("%s(fract(%s))", T, A.c_str());
        // GLSL leaves the root of a negative number undefined, as it does its power and logarithm,
        // so these operations take the absolute value first: the root of -4 comes out as 2.
        case kSqt: return D + format("%s(sqrt(abs(%s)))", T, A.c_str());
        case kRsq: return D + format("%s(inversesqrt(abs(%s)))", T, A.c_str());
        case kPow: return D + format("%s(pow(abs(%s),%s))", T, A.c_str(), B.c_str());
        case kLog: return D + format("%s(log2(abs(%s)))", T, A.c_str());
        case kExp: return D + format("%s(exp2(%s))", T, A.c_str());
        case kNrm: return D + format("%s(normalize(%s))", T, A.c_str());
        case kSin: return D + format("%s(sin(%s))", T, A.c_str());
        case kCos: return D + format("%s(cos(%s))", T, A.c_str());
        case kCrs: return D + format("%s(cross(vec3(%s),vec3(%s)))", T, A.c_str(), B.c_str());
        case kDp3: return D + format("%s(dot(vec3(%s),vec3(%s)))", T, A.c_str(), B.c_str());
        case kDp4: return D + format("%s(dot(vec4(%s),vec4(%s)))", T, A.c_str(), B.c_str());
        case kAbs: return D + format("%s(abs(%s))", T, A.c_str());
        case kNeg: return D + format("%s(%s * -1.0)", T, A.c_str());
        case kSat: return D + format("%s(clamp(%s,0.0,1.0))", T, A.c_str());
        case kKil: {
            // Only the component chosen by the first lane is tested. Below version 2 the line
            // opens a block around the rest of the program, which the end of the body must close;
            // from version 2 on it discards on the spot.
            const std::string a = source(t.source1, 15, true, 15);
            return version < 2 ? format("if(float(%s)>=0.0) {\n", a.c_str()) : format("if(float(%s)<0.0) discard;\n", a.c_str());
        }
        case kTex:
        case kTed: {
            const std::string coords = source(t.source1, 15, false, wm);
            const std::string S = source(t.source2, 15, false, wm);
            std::string X;
            // The bias is stored in eighths, so 4 becomes 0.5. With no bias the third argument is
            // left out.
            if (t.source2.lodBias() != 0)
                X = format(",float(%.15g)", t.source2.lodBias() / 8.0);
            const bool cube = t.source2.dimension() == 1;
            // The mask picks from the lookup, inside the conversion.
            return D + format("%s(%s(%s,%s(%s)%s)", T, cube ? "textureCube" : "texture2D", S.c_str(), cube ? "vec3" : "vec2",
                              coords.c_str(), X.c_str()) +
                   maskSuffix(wm) + ")";
        }
        case kSge:
        case kSlt:
        case kSeq:
        case kSne: {
            // Indexed by the distance from kSge; slot 2 is no comparison handled here and stays
            // empty. The GLSL functions take vectors only, so a single component uses the operator
            // instead. The conversion turns true into 1.0 and false into 0.0.
            static const char* const vectorForm[] = {"greaterThanEqual", "lessThan", "", "equal", "notEqual"};
            static const char* const scalarForm[] = {">=", "<", "", "==", "!="};
            const int k = int(op - kSge);
            if (bitCount(wm) == 1)
                return D + format("%s(%s%s%s)", T, A.c_str(), scalarForm[k], B.c_str());
            return D + format("%s(%s(%s,%s))", T, vectorForm[k], A.c_str(), B.c_str());
        }
        // The matrix operations have no case above because both GLSL rule sets contain kMatrices,
        // which turns them into dot products beforehand.
        default: return D + format("%s(0.0)", T); // not reached for validated programs
        }
    }

private:
    int32_t stage_;
    bool workaround_, asArray_;
};

} // namespace

// On entry info must describe the program as passed in; it is replaced only when the rewriter
// changed something. On failure out is left empty.
bool translateVGALStage(int32_t stage, const uint8_t* program, int32_t length, VGALProgramInfo& info, const char* vendor,
                        const char* renderer, bool separateAlpha, VGALStageText& out)
{
    out = VGALStageText{};
    const bool nvidia = vendor && std::strcmp(vendor, "NVIDIA Corporation") == 0;
    const bool tegra = nvidia && renderer && (std::strcmp(renderer, "NVIDIA Tegra") == 0 || std::strcmp(renderer, "NVIDIA Tegra 3") == 0);
    // The version comes from the header, which the rewriter copies unchanged, so it also holds for
    // the rewritten program.
    const uint32_t version = length >= kHeaderSize ? readU32(program + 1) : 0;

    const uint32_t rules = stage == kVertex ? vgalrules::kGLSLVertex
                                            : (vgalrules::kGLSLFragment | (separateAlpha ? uint32_t(vgalrules::kAlphaSplit) : 0u));
    std::vector<uint8_t> rewritten;
    if (!rewriteVGAL(program, length, rules, rewritten))
        return false;
    // An empty result means the input is used as it is. From here on program may point into
    // rewritten, which therefore has to live until the body is written.
    if (!rewritten.empty()) {
        program = rewritten.data();
        length = int32_t(rewritten.size());
        describeVGALProgram(program, length, info);
    }
    const bool workaround = stage == kFragment && nvidia && renderer && std::strcmp(renderer, "NVIDIA Tegra") == 0 &&
                            info.kilInstructions > 0;
    const char* P = stage == kFragment && !tegra ? "mediump " : "highp ";
    // Any indirect access switches the whole vertex stage to the array, direct constants included,
    // and all 128 entries are declared, since the index is only known at run time.
    const bool asArray = stage == kVertex && info.usesIndirect;
    std::string& d = out.declarations;
    if (stage == kVertex)
        d += format("uniform %sfloat yflip;\n", P);
    if (asArray)
        d += format("uniform %svec4 vcarrr[%d];\n", P, 128);
    else
        for (int i = 0; i < (stage == kFragment ? 28 : 128); i++)
            if (info.constants[i])
                d += format("uniform %svec4 %cc%d;\n", "highp ", stage == kFragment ? 'f' : 'v', i);
    for (int i = 0; i < VGALProgramInfo::kInternalRegisters; i++)
        if (info.internalTemporaries[i])
            d += format("%svec4 intt%d;\n", P, i);
    for (int i = 0; i < 8; i++)
        if (info.temporaries[i])
            d += format("%svec4 t%d;\n", P, i);
    for (int i = 0; i < 8; i++)
        if (info.varyings[i])
            d += format("varying %svec4 v%d;\n", "highp ", i);
    for (int i = 0; i < 8; i++)
        if (info.attributes[i]) {
            d += format("attribute %svec4 a%d;\n", P, i);
            // The value is the position among the attributes in use, not the register number: with
            // a0 and a3 in use they get 0 and 1.
            out.attributes.push_back({int32_t(out.attributes.size()), format("a%d", i)});
        }
    // The unit advances for unused registers too, and a companion sampler takes the next one,
    // which moves all later samplers up. With s0 marked and s1 plain, s0 gets unit 0, w0 gets 1
    // and s1 gets 2.
    int32_t unit = 0;
    for (int i = 0; i < 8; i++, unit++) {
        const Source& s = info.samplers[i];
        if (s.type() != kSampler)
            continue;
        const char* dim = s.dimension() == 0 ? "2D" : s.dimension() == 1 ? "Cube" : "3D";
        d += format("uniform sampler%s s%d;\n", dim, i);
        out.samplers.push_back({unit, format("s%d", i)});
        if (s.special() & 8) {
            d += format("uniform sampler%s w%d;\n", dim, i);
            out.samplers.push_back({++unit, format("w%d", i)});
        }
    }
    if (stage == kVertex)
        d += format("%svec4 outpos;\n", P);
    if (workaround) {
        d += format("%svec4 outColor = vec4(1.0, 1.0, 1.0, 1.0);\n", P);
        d += "bool dodiscard=false;\n";
        d += format("%sfloat dummy;\n", P);
    }

    StageWriter writer(stage, workaround, asArray);
    std::string& b = out.body;
    int kils = 0;
    for (int32_t at = kHeaderSize; at + kTokenSize <= length; at += kTokenSize) {
        const Token t = Token::read(program + at);
        // Counted so that the end of the body can close as many blocks as the kKil lines opened.
        if (t.opcode == kKil)
            kils++;
        b += writer.line(t, version);
        b += ";\n";
    }
    if (stage == kVertex)
        b += "gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);\n";
    else if (version < 2) {
        // The blocks are nested, so the first closing belongs to the last kKil. With the
        // workaround the else branch only sets a flag, and the discard itself follows after all
        // blocks.
        for (int i = 0; i < kils; i++)
            b += workaround ? "} else { dodiscard=true;}\n" : "} else { discard;}\n";
        if (workaround) {
            // Both expressions come to r / 100 + b, so their difference is about 0 and the flag
            // alone decides. For r = 0.5 and b = 0.25 each is 0.255. The test does make the
            // discard depend on the finished colour.
            b += "dummy = outColor.r / 100.0 + outColor.b;\n";
            b += "if (dodiscard && ((outColor.r + outColor.b * 100.0) / 100.0 - dummy) < 0.1) { discard; }\n";
            b += "gl_FragColor=outColor;\n";
        }
    }
    return true;
}

// Nothing reaches the emitter when the translation fails. Otherwise the attribute and sampler
// names are registered first, then the text is handed over, and the emitter's answer is returned.
bool translateVGAL(GLSLEmitter& emitter, int32_t stage, const uint8_t* program, int32_t length, VGALProgramInfo& info,
                   const char* vendor, const char* renderer, bool separateAlpha)
{
    VGALStageText text;
    if (!translateVGALStage(stage, program, length, info, vendor, renderer, separateAlpha, text))
        return false;
    for (const VGALStageText::Name& a : text.attributes)
        emitter.addAttributeName(a.value, a.name.c_str());
    for (const VGALStageText::Name& s : text.samplers)
        emitter.addSamplerName(s.value, s.name.c_str());
    return emitter.setTranslatedSource(stage, std::move(text.declarations), std::move(text.body));
}

} // namespace coreplayer
