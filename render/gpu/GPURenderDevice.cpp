#include "render/gpu/GPURenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "render/gl/GLApi.h"
#include "render/gl/GLProgram.h"
#include "render/gpu/GPUPixelSpans.h"
#include "player/movie/RenderPass.h"
#include "render/raster/BitmapFillProcs.h"
#include "render/raster/BitmapSampler.h"
#include "render/raster/ColourTable.h"
#include "render/raster/HalfSizeLevels.h"
#include "render/raster/RasterTables.h"
#include "render/raster/RColor.h"

namespace coreplayer {

namespace {

// Samplers too: a sampler's default precision is low, and a driver may then
// take its texture coordinates at half precision, which near the far end of
// a texture thousands of texels wide is two or three texels off.
const char* const kPrecision = "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\nprecision highp sampler2D;\n#else\n"
                               "precision mediump float;\n#endif\n";

// The target pixel a filter or video pass works out, from the quad's own
// corners (v_pix, in target pixels): gl_FragCoord is not exact enough for
// it on every driver (past about 1024 pixels some give the pixel's centre
// rounded to a whole number, so odd pixels read their right neighbour).
const char* const kPassPixel = "varying vec2 v_pix;\n";

// Slopes of varyings over the window where the driver has them (they must
// come before any other token).
const char* const kDerivatives = "#ifdef GL_OES_standard_derivatives\n#extension GL_OES_standard_derivatives : enable\n"
                                 "#define QEL_DERIVATIVES 1\n#endif\n";

// The fill coordinates come from the stage pixel each fragment lies in: the
// mapping from stage pixels is a uniform pair of rows. As the rasteriser's
// gradient spans, every sample of a pixel takes the colour at the pixel's
// corner: the fragment is carried from where it lies (v_stage) to the
// corner, back through the kept move (u_unmove: its inverse), in the pixels
// the mapping is given in (gradientAt).
const char* const kGradientHead = "uniform vec3 u_mapX;\n"
                                  "uniform vec3 u_mapY;\n"
                                  "uniform sampler2D u_ramp;\n"
                                  "uniform float u_spread;\n"
                                  "uniform float u_focal;\n"
                                  "uniform vec4 u_unmove;\n"
                                  "varying vec2 v_pos;\n"
                                  "varying vec2 v_stage;\n"
                                  "vec3 gradientAt() {\n"
                                  "  vec2 d = floor(v_stage) - v_stage;\n"
                                  "  return vec3(v_pos + mat2(u_unmove.xy, u_unmove.zw) * d, 1.0);\n"
                                  "}\n"
                                  "float spreadT(float t) {\n"
                                  "  if (u_spread == 1.0) { float r = mod(t, 2.0); return r > 1.0 ? 2.0 - r : r; }\n"
                                  "  if (u_spread == 2.0) return fract(t);\n"
                                  "  return clamp(t, 0.0, 1.0);\n"
                                  "}\n"
                                  "vec4 ramp(float t) {\n"
                                  "  float i = min(floor(spreadT(t) * 256.0), 255.0);\n"
                                  "  return texture2D(u_ramp, vec2((i + 0.5) / 256.0, 0.5));\n"
                                  "}\n"
                                  // Entry e of the ramp spread as the rasteriser spreads
                                  // whole indices (reflect: 256 is 255 again).
                                  "vec4 rampAt(float e) {\n"
                                  "  if (u_spread == 1.0) { e = mod(e, 512.0); if (e >= 256.0) e = 511.0 - e; }\n"
                                  "  else if (u_spread == 2.0) e = mod(e, 256.0);\n"
                                  "  else e = clamp(e, 0.0, 255.0);\n"
                                  "  return texture2D(u_ramp, vec2((e + 0.5) / 256.0, 0.5));\n"
                                  "}\n";

// A colour transform of the premultiplied cur_color (u_transform set), as
// the layers' composite takes it: multipliers and offsets on the straight
// colour. A transparent pixel stays transparent, as in the rasteriser's
// group tables (its offsets do not reach the pixels a group's drawings
// left clear, nor those they cover with alpha 0).
const char* const kLayerColourTransformOp = "  if (u_transform > 0.5 && cur_color.a > 0.0) {\n"
                                            "    vec3 c = cur_color.a > 0.0 ? cur_color.rgb / cur_color.a : vec3(0.0);\n"
                                            "    vec4 o = clamp(vec4(c, cur_color.a) * u_mul / 256.0 + u_add / 255.0, 0.0, 1.0);\n"
                                            "    cur_color = vec4(o.rgb * o.a, o.a);\n"
                                            "  }\n";

// A colour transform of a bitmap's premultiplied cur_color in the whole
// bytes and steps of the rasteriser's colour tables (u_mul: 8.8
// multipliers, u_add: offsets), by u_transform: 1 unpremultiplied (the
// reciprocal table's 65280 / a), looked up (floor of (offset 256 + c mul)
// / 256, clamped) and premultiplied again (c (a + 1) >> 8; nothing left
// at alpha 0), 2 the channels looked up as they are, 3 the channels scaled
// by the alpha multiplier (c m >> 8).
const char* const kColourTransformOp =
    "  if (u_transform > 0.5) {\n"
    "    vec4 p = floor(cur_color * 255.0 + 0.5);\n"
    "    vec4 o;\n"
    "    if (u_transform > 2.5) {\n"
    "      o = floor(p * clamp(u_mul.a, 0.0, 256.0) / 256.0);\n"
    "    } else {\n"
    "      vec4 q = p;\n"
    "      if (u_transform < 1.5 && p.a > 0.0 && p.a < 255.0)\n"
    "        q.rgb = min(vec3(255.0), floor(p.rgb * floor(65280.0 / p.a + 0.001) / 256.0));\n"
    "      o = clamp(floor((u_add * 256.0 + q * u_mul) / 256.0), 0.0, 255.0);\n"
    "      if (p.a == 0.0) o.a = 0.0;\n"
    "      if (u_transform < 1.5) o = o.a == 0.0 ? vec4(0.0) : vec4(floor(o.rgb * (o.a + 1.0) / 256.0), o.a);\n"
    "    }\n"
    "    cur_color = o / 255.0;\n"
    "  }\n";

// The program's u_mul and u_add of a colour transform: its own whole terms.
void transformUniforms(const ColorTransform& ct, float mul[4], float add[4])
{
    const float m[4] = {float(ct.rMul), float(ct.gMul), float(ct.bMul), float(ct.aMul)};
    const float a[4] = {float(ct.rAdd), float(ct.gAdd), float(ct.bAdd), float(ct.aAdd)};
    std::memcpy(mul, m, sizeof m);
    std::memcpy(add, a, sizeof a);
}

// u_transform of a bitmap drawn with a colour transform, as the rasteriser
// builds its colour table for the fill (transparent: a blend mode's).
float transformKind(const ColorTransform& ct, int swfVersion, bool transparent)
{
    if (!ColourTable::needed(ct, swfVersion))
        return 0.0f;
    if (swfVersion >= 7 && isAlphaOnly(ct) && ct.aAdd == 0)
        return 3.0f;
    return ct.aMul < 256 || ct.aAdd < 0 || transparent ? 1.0f : 2.0f;
}

// The parts of a 16.16 row a x + c y + t that the bitmap program adds up
// exactly in single precision (pixel coordinates below 2^13): the whole
// parts of a, c and t, the high and low bytes of the fractions of a and c,
// and the fraction of t. False when the row is too large for that.
bool nearestRow(int64_t a, int64_t c, int64_t t, float out[8])
{
    auto whole = [](int64_t v) { return v >= 0 ? v / 65536 : -((-v + 65535) / 65536); };
    const int64_t ah = whole(a), ch = whole(c), th = whole(t);
    if (std::llabs(ah) > 1024 || std::llabs(ch) > 1024 || std::llabs(th) > (int64_t(1) << 22))
        return false;
    const int64_t al = a - ah * 65536, cl = c - ch * 65536, tl = t - th * 65536;
    const float parts[8] = {float(ah), float(ch), float(th), float(tl),
                            float(al >> 8), float(cl >> 8), float(al & 255), float(cl & 255)};
    std::memcpy(out, parts, sizeof parts);
    return true;
}

bool nearestRows(const MATRIX& m, bool modern, float u[8], float v[8])
{
    int32_t du = 0, dv = 0;
    nearestSampleOffset(m, modern, du, dv);
    return nearestRow(m.a, m.c, int64_t(m.tx) + du, u) && nearestRow(m.b, m.d, int64_t(m.ty) + dv, v);
}

// 555 pixels read with the 5-bit expansion table the software renderer's
// bitmap fills use, so both draw the same colours.
class SamplerSpan555 final : public PixelSpanAccessor {
public:
    using PixelSpanAccessor::PixelSpanAccessor;
    void readSpan(int32_t x, int32_t y, uint8_t* out, int32_t count) const override
    {
        const uint8_t* p = row(y) + int64_t(x) * 2;
        for (int32_t i = 0; i < count; ++i, p += 2, out += 4) {
            const uint32_t v = uint32_t(p[0] | p[1] << 8);
            out[0] = expand5[(v >> 10) & 31];
            out[1] = expand5[(v >> 5) & 31];
            out[2] = expand5[v & 31];
            out[3] = 255;
        }
    }
    void writeSpan(int32_t, int32_t, uint8_t*, int32_t) override {}
};

} // namespace

std::string GPURenderDevice::vertexSource(int32_t kind)
{
    if ((kind >= kFilterBlur && kind <= kFilterConvolution) || kind == kVideoConvert)
        return "attribute vec2 a_position;\n"
               "uniform vec2 u_target;\n"
               "varying vec2 v_pix;\n"
               "void main() {\n"
               "  v_pix = a_position;\n"
               "  gl_Position = vec4(a_position / u_target * 2.0 - 1.0, 0.0, 1.0);\n"
               "}\n";
    if (kind >= kStroke && kind <= kStrokeBitmap)
        // Centre-line vertices moved along their normals by half the
        // stroke's width (vertices without a normal stay); the fill
        // coordinates come from the pixel the vertex lies in before the kept
        // move (v_pos, as for fills), and the depth is the stroke layer's.
        return "attribute vec2 a_position;\n"
               "attribute vec2 a_normal;\n"
               "uniform vec4 u_projection;\n"
               "uniform float u_halfStrokeWidth;\n"
               "uniform vec4 u_move;\n"
               "uniform vec2 u_moveOffset;\n"
               "uniform float u_screenDepth;\n"
               "varying vec2 v_pos;\n"
               "varying vec2 v_stage;\n"
               "void main() {\n"
               "  float len = inversesqrt(dot(a_normal, a_normal) + 0.000062) * u_halfStrokeWidth;\n"
               "  vec2 p = a_position + a_normal * len;\n"
               "  v_pos = p;\n"
               "  p = p.x * u_move.xy + p.y * u_move.zw + u_moveOffset;\n"
               "  v_stage = p;\n"
               "  gl_Position = vec4(p * u_projection.xy + u_projection.zw, u_screenDepth, 1.0);\n"
               "}\n";
    if (kind == kGlyph)
        return "attribute vec2 a_position;\n"
               "attribute vec4 a_color;\n"
               "attribute vec2 a_texcoord;\n"
               "attribute vec3 a_texstep;\n"
               "attribute vec4 a_texplace;\n"
               "uniform vec4 u_projection;\n"
               "varying vec4 v_color;\n"
               "varying vec2 v_tex;\n"
               "varying vec2 v_pos;\n"
               "varying vec3 v_step;\n"
               "varying vec4 v_place;\n"
               "void main() {\n"
               "  v_color = a_color;\n"
               "  v_tex = a_texcoord;\n"
               "  v_pos = a_position;\n"
               "  v_step = a_texstep;\n"
               "  v_place = a_texplace;\n"
               "  gl_Position = vec4(a_position * u_projection.xy + u_projection.zw, 0.0, 1.0);\n"
               "}\n";
    if (kind == kResolve)
        // The stage pixel's place in the target, in texture units.
        return "attribute vec2 a_position;\n"
               "uniform vec4 u_projection;\n"
               "uniform vec4 u_texmap;\n"
               "varying vec2 v_tex;\n"
               "void main() {\n"
               "  v_tex = a_position * u_texmap.xy + u_texmap.zw;\n"
               "  gl_Position = vec4(a_position * u_projection.xy + u_projection.zw, 0.0, 1.0);\n"
               "}\n";
    if (kind == kMesh)
        // Triangle meshes: x, y of the drawing to stage pixels; the texture
        // coordinates go as (u t, v t, t), interpolated in stage space, so
        // that their quotient maps in perspective.
        return "attribute vec2 a_position;\n"
               "attribute vec3 a_texcoord;\n"
               "uniform vec4 u_projection;\n"
               "uniform vec4 u_move;\n"
               "uniform vec2 u_moveOffset;\n"
               "uniform float u_units;\n"
               "varying vec3 v_tex;\n"
               "varying vec2 v_stage;\n"
               "varying vec2 v_exact;\n"
               "void main() {\n"
               // Corners at whole twips and whole device units, where the
               // rasteriser puts them (v_exact: before the device rounding).
               "  vec2 o = floor(a_position + 0.5);\n"
               "  vec2 p = o.x * u_move.xy + o.y * u_move.zw + u_moveOffset;\n"
               "  v_exact = p;\n"
               "  p = floor(p * u_units + 0.5) / u_units;\n"
               "  v_stage = p;\n"
               "  v_tex = vec3(a_texcoord.xy * a_texcoord.z, a_texcoord.z);\n"
               "  gl_Position = vec4(p * u_projection.xy + u_projection.zw, 0.0, 1.0);\n"
               "}\n";
    // Kept meshes are moved from the pixels they were made in (v_pos, in
    // which their fill coordinates are given) to where they are drawn
    // (v_stage, stage pixels).
    // Solid colours come with their vertices (runs of solid meshes are
    // drawn together).
    const bool solid = kind == kSolid;
    return std::string("attribute vec2 a_position;\n") + (solid ? "attribute vec4 a_color;\nvarying vec4 v_color;\n" : "") +
           "uniform vec4 u_projection;\n"
           "uniform vec4 u_move;\n"
           "uniform vec2 u_moveOffset;\n"
           "varying vec2 v_pos;\n"
           "varying vec2 v_stage;\n"
           "void main() {\n"
           "  v_pos = a_position;\n" + (solid ? "  v_color = a_color;\n" : "") +
           "  vec2 p = a_position.x * u_move.xy + a_position.y * u_move.zw + u_moveOffset;\n"
           "  v_stage = p;\n"
           "  gl_Position = vec4(p * u_projection.xy + u_projection.zw, 0.0, 1.0);\n"
           "}\n";
}

int32_t GPURenderDevice::strokeProgram(int32_t fill)
{
    switch (fill) {
    case kSolid: return kStroke;
    case kLinear: return kStrokeLinear;
    case kRadial: return kStrokeRadial;
    case kFocal: return kStrokeFocal;
    case kBitmap: return kStrokeBitmap;
    default: return -1;
    }
}

std::string GPURenderDevice::fragmentSource(int32_t kind, int32_t factor)
{
    // A stroke is filled as its fill fills a shape.
    if (kind >= kStrokeLinear && kind <= kStrokeBitmap)
        return fragmentSource(kind - kStrokeLinear + kLinear, factor);
    std::string s = kind == kMesh ? kDerivatives : "";
    s += kPrecision;
    switch (kind) {
    case kMesh:
        // A bitmap is sampled once a stage pixel, where the rasteriser
        // samples the triangles of a mesh (a textured one at the pixel's
        // corner, else at its centre): the coordinates are carried from the
        // fragment there along their slopes over the stage (without
        // derivatives, at the fragment).
        s += "uniform float u_solid;\n"
             "uniform vec4 u_solidColor;\n"
             "uniform sampler2D u_texture;\n"
             "uniform vec2 u_size;\n"
             "uniform float u_repeat;\n"
             "uniform float u_nearest;\n"
             "uniform float u_perspective;\n"
             "uniform float u_transform;\n"
             "uniform vec4 u_mul;\n"
             "uniform vec4 u_add;\n"
             "varying vec3 v_tex;\n"
             "varying vec2 v_stage;\n"
             "varying vec2 v_exact;\n"
             "void main() {\n"
             "  vec4 cur_color = u_solidColor;\n"
             "  if (u_solid < 0.5) {\n"
             "    vec3 q = v_tex;\n"
             "#ifdef QEL_DERIVATIVES\n"
             // A mesh in perspective maps over its corners in device units;
             // an affine one (a bitmap fill of each triangle) over its
             // corners before they were rounded to them.
             "    vec2 e = u_perspective > 0.5 ? v_stage : v_exact;\n"
             "    vec2 sx = dFdx(e), sy = dFdy(e);\n"
             "    float det = sx.x * sy.y - sx.y * sy.x;\n"
             // The texels a stage pixel steps (right, down).
             "    vec2 gx = vec2(0.0), gy = vec2(0.0);\n"
             "    if (abs(det) > 0.0) {\n"
             // In perspective at the pixel's corner, as the rasteriser
             // reads a textured triangle; else at its centre.
             "      vec2 d = floor(v_stage) + (u_perspective > 0.5 ? 0.0 : 0.5) - e;\n"
             "      vec2 k = vec2(sy.y * d.x - sy.x * d.y, sx.x * d.y - sx.y * d.x) / det;\n"
             "      q += dFdx(v_tex) * k.x + dFdy(v_tex) * k.y;\n"
             "      gx = (dFdx(v_tex.xy) * sy.y - dFdy(v_tex.xy) * sx.y) / det * u_size;\n"
             "      gy = (dFdy(v_tex.xy) * sx.x - dFdx(v_tex.xy) * sy.x) / det * u_size;\n"
             "    }\n"
             "#else\n"
             "    vec2 gx = vec2(0.0), gy = vec2(0.0);\n"
             "#endif\n"
             "    vec2 t = q.xy / q.z;\n"
             // In perspective the rasteriser spans 0..1 over the first to
             // the last texel's centre (a repeating one wraps at one), and
             // rounds to the nearest texel.
             "    if (u_perspective > 0.5) {\n"
             "      vec2 last = max(u_size - 1.0, vec2(0.0));\n"
             // Its positions are whole 1/65536 parts, cut toward zero, so
             // a position a hair below 0 still wraps to the first texel.
             "      vec2 whole = t * 65536.0;\n"
             "      whole = sign(whole) * floor(abs(whole)) / 65536.0;\n"
             "      vec2 s = u_repeat > 0.5 ? fract(whole) * last : clamp(t * last, vec2(0.0), last);\n"
             "      t = u_nearest > 0.5 ? (floor(s + 0.5) + 0.5) / u_size : (s + 0.5) / u_size;\n"
             "    } else if (u_nearest > 0.5) {\n"
             // As the rasteriser's unsmoothed samplers: from the pixel's
             // corner, moved by half its footprint along each axis.
             "      vec2 corner = t * u_size - (gx + gy) * 0.5;\n"
             "      vec2 shift = min(min(vec2(gx.x, gx.y), vec2(gy.x, gy.y)), vec2(0.0)) +\n"
             "                   vec2(length(vec2(gx.x, gy.x)), length(vec2(gx.y, gy.y))) * 0.5;\n"
             "      vec2 i = floor(corner + shift);\n"
             "      i = u_repeat > 0.5 ? i - u_size * floor(i / u_size) : clamp(i, vec2(0.0), u_size - 1.0);\n"
             "      t = (i + 0.5) / u_size;\n"
             "    } else {\n"
             "      t = u_repeat > 0.5 ? fract(t) : clamp(t, 0.5 / u_size, 1.0 - 0.5 / u_size);\n"
             "    }\n"
             "    cur_color = texture2D(u_texture, t);\n"
             "  }\n";
        s += kColourTransformOp;
        s += "  gl_FragColor = cur_color;\n}\n";
        return s;
    case kSolid:
        s += "varying vec4 v_color;\nvoid main() {\n  vec4 cur_color = v_color;\n  gl_FragColor = cur_color;\n}\n";
        break;
    case kLinear:
        s += kGradientHead;
        s += "void main() {\n"
             "  vec3 p = gradientAt();\n"
             "  vec4 cur_color = ramp((dot(u_mapX, p) + 16384.0) / 32768.0);\n"
             "  gl_FragColor = cur_color;\n}\n";
        break;
    case kRadial:
        s += kGradientHead;
        s += "void main() {\n"
             "  vec3 p = gradientAt();\n"
             // The entry is the whole square root of the sum of the squared
             // coordinates, each floored to 1/256 of the radius first.
             "  vec2 c = floor(vec2(dot(u_mapX, p), dot(u_mapY, p)) / 64.0);\n"
             "  float d = dot(c, c);\n"
             "  float q = floor(sqrt(d));\n"
             "  if ((q + 1.0) * (q + 1.0) <= d) q += 1.0;\n"
             "  if (q * q > d) q -= 1.0;\n"
             "  vec4 cur_color = rampAt(d < 65536.0 ? q : 256.0);\n"
             "  gl_FragColor = cur_color;\n}\n";
        break;
    case kFocal:
        // The ratio is how far along the ray from the focal point to the
        // circle the point lies.
        s += kGradientHead;
        s += "void main() {\n"
             "  vec3 p = gradientAt();\n"
             "  vec2 g = vec2(dot(u_mapX, p), dot(u_mapY, p)) / 16384.0;\n"
             "  vec2 f = vec2(u_focal, 0.0);\n"
             "  vec2 d = g - f;\n"
             "  float dd = dot(d, d);\n"
             "  float t = 0.0;\n"
             "  if (dd > 0.0) {\n"
             "    float fd = dot(f, d);\n"
             "    float s = (-fd + sqrt(max(fd * fd - dd * (dot(f, f) - 1.0), 0.0))) / dd;\n"
             "    t = s > 0.0 ? 1.0 / s : 1.0;\n"
             "  }\n"
             "  vec4 cur_color = rampAt(floor(t * 256.0 + 0.5));\n"
             "  gl_FragColor = cur_color;\n}\n";
        break;
    case kBitmap:
        // Sampled once per stage pixel, at its centre (as the rasteriser
        // samples bitmaps), whatever sample of the pixel this is: a bitmap
        // at one texel a pixel stays sharp, and an unsmoothed one takes one
        // texel a pixel. u_snapX and u_snapY: bitmap units per stage pixel
        // (0 for a texture of the device's own samples, sampled at each).
        s += "uniform vec3 u_mapX;\n"
             "uniform vec3 u_mapY;\n"
             "uniform vec2 u_snapX;\n"
             "uniform vec2 u_snapY;\n"
             "uniform vec2 u_offset;\n"
             "uniform vec3 u_mapW;\n"
             "uniform vec2 u_max;\n"
             "uniform float u_perspective;\n"
             "varying vec2 v_stage;\n"
             "uniform vec2 u_size;\n"
             "uniform vec2 u_edge;\n"
             "uniform float u_repeat;\n"
             "uniform float u_transform;\n"
             "uniform vec4 u_mul;\n"
             "uniform vec4 u_add;\n"
             "uniform sampler2D u_texture;\n"
             "uniform float u_nearest;\n"
             "uniform vec4 u_nearU0;\n"
             "uniform vec4 u_nearU1;\n"
             "uniform vec4 u_nearV0;\n"
             "uniform vec4 u_nearV1;\n"
             "varying vec2 v_pos;\n"
             // The whole part of (a x + c y + t) / 65536 from its parts,
             // every sum an exact whole number.
             "float texelOf(vec4 k0, vec4 k1, vec2 p) {\n"
             "  float low = k1.z * p.x + k1.w * p.y + k0.w;\n"
             "  float mid = floor((k1.x * p.x + k1.y * p.y + floor(low / 256.0)) / 256.0);\n"
             "  return k0.x * p.x + k0.y * p.y + k0.z + mid;\n"
             "}\n"
             "float wrapTexel(float i, float n) {\n"
             "  float r = i - n * floor(i / n);\n"
             "  return r < 0.0 ? r + n : (r >= n ? r - n : r);\n"
             "}\n"
             "void main() {\n"
             "  vec3 p = vec3(v_pos, 1.0);\n"
             "  vec2 d = floor(v_stage) + 0.5 - v_stage;\n"
             "  vec2 t = (vec2(dot(u_mapX, p), dot(u_mapY, p)) + vec2(dot(u_snapX, d), dot(u_snapY, d)) + u_offset) / u_size;\n"
             // Clipped at the middle of the edge texels (u_edge: half a
             // texel), of the texture's own texels: a cached surface drawn
             // at the device's samples keeps its outer samples.
             "  t = u_repeat > 0.5 ? fract(t) : clamp(t, u_edge, 1.0 - u_edge);\n"
             // In perspective, at the stage pixel's centre: a repeating
             // bitmap's position wraps at one and spans u_max texels, a
             // clipped one is in texels up to u_max (texel centres at whole
             // numbers, as the rasteriser's samplers have them).
             "  if (u_perspective > 0.5) {\n"
             "    vec3 q = vec3(floor(v_stage) + 0.5, 1.0);\n"
             "    vec2 s = vec2(dot(u_mapX, q), dot(u_mapY, q)) / dot(u_mapW, q);\n"
             "    s = u_repeat > 0.5 ? fract(s) * u_max : clamp(s, vec2(0.0), u_max);\n"
             "    t = (s + 0.5) / u_size;\n"
             "  }\n"
             // Unsmoothed: the texel the rasteriser's samplers take, from
             // the stage pixel's whole coordinates (ties as it rounds them).
             "  if (u_nearest > 0.5) {\n"
             "    vec2 px = floor(v_stage);\n"
             "    vec2 i = vec2(texelOf(u_nearU0, u_nearU1, px), texelOf(u_nearV0, u_nearV1, px));\n"
             "    i = u_repeat > 0.5 ? vec2(wrapTexel(i.x, u_size.x), wrapTexel(i.y, u_size.y))\n"
             "                       : clamp(i, vec2(0.0), u_size - 1.0);\n"
             "    t = (i + 0.5) / u_size;\n"
             "  }\n"
             "  vec4 cur_color = texture2D(u_texture, t);\n"
             // Smoothed and repeated (u_repeat 2): the rasteriser blends the
             // last texel of a row or column with the first across the
             // seam, where the texture (clamped at its edges) cannot.
             "  if (u_repeat > 1.5 && u_perspective < 0.5 && u_nearest < 0.5) {\n"
             "    vec2 c = t * u_size - 0.5;\n"
             "    vec2 i0 = floor(c);\n"
             "    if (i0.x < 0.0 || i0.y < 0.0 || i0.x + 1.0 >= u_size.x || i0.y + 1.0 >= u_size.y) {\n"
             "      vec2 f = c - i0;\n"
             "      vec2 j0 = (vec2(wrapTexel(i0.x, u_size.x), wrapTexel(i0.y, u_size.y)) + 0.5) / u_size;\n"
             "      vec2 j1 = (vec2(wrapTexel(i0.x + 1.0, u_size.x), wrapTexel(i0.y + 1.0, u_size.y)) + 0.5) / u_size;\n"
             "      cur_color = mix(mix(texture2D(u_texture, j0), texture2D(u_texture, vec2(j1.x, j0.y)), f.x),\n"
             "                      mix(texture2D(u_texture, vec2(j0.x, j1.y)), texture2D(u_texture, j1), f.x), f.y);\n"
             "    }\n"
             "  }\n";
        s += kColourTransformOp;
        s += "  gl_FragColor = cur_color;\n}\n";
        break;
    case kStroke:
        s += "uniform vec4 u_solidColor;\nvoid main() {\n  vec4 cur_color = u_solidColor;\n  gl_FragColor = cur_color;\n}\n";
        break;
    case kGlyph:
        // The glyph's coverage (an alpha texture) times its colour. A
        // stretched glyph (v_step: its texels a stage pixel and its filter)
        // is sampled once a stage pixel, at its centre, as the software
        // renderer samples a stretched picture: nearest, bilinear, or the
        // pixel's footprint; texels outside its place count as clear.
        s += "uniform sampler2D u_texture;\n"
             "uniform vec2 u_texel;\n"
             "varying vec4 v_color;\n"
             "varying vec2 v_tex;\n"
             "varying vec2 v_pos;\n"
             "varying vec3 v_step;\n"
             "varying vec4 v_place;\n"
             "float weight(float t, float step, float i) {\n"
             "  if (v_step.z > 1.5)\n"
             "    return max(0.0, min(t + 0.5 * step, i + 1.0) - max(t - 0.5 * step, i)) / step;\n"
             "  if (v_step.z > 0.5)\n"
             "    return max(0.0, 1.0 - abs(t - 0.5 - i));\n"
             "  return i <= t && t < i + 1.0 ? 1.0 : 0.0;\n"
             "}\n"
             "void main() {\n"
             "  float a = 0.0;\n"
             "  if (v_step.x > 0.0) {\n"
             "    vec2 t = v_tex + (floor(v_pos) + 0.5 - v_pos) * v_step.xy;\n"
             "    vec2 s = floor(v_step.z > 1.5 ? t - 0.5 * v_step.xy : t - 0.5);\n"
             "    for (int j = 0; j < 3; ++j) {\n"
             "      float y = s.y + float(j);\n"
             "      float wy = y >= v_place.y && y < v_place.w ? weight(t.y, v_step.y, y) : 0.0;\n"
             "      for (int i = 0; i < 3; ++i) {\n"
             "        float x = s.x + float(i);\n"
             "        float wx = x >= v_place.x && x < v_place.z ? weight(t.x, v_step.x, x) : 0.0;\n"
             "        a += wx * wy * texture2D(u_texture, (vec2(x, y) + 0.5) * u_texel).a;\n"
             "      }\n"
             "    }\n"
             "  } else {\n"
             "    a = texture2D(u_texture, v_tex * u_texel).a;\n"
             "  }\n"
             "  vec4 cur_color = v_color * a;\n"
             "  gl_FragColor = cur_color;\n}\n";
        break;
    case kFilterBlur:
    case kFilterMatrix:
    case kFilterShadowMask:
    case kFilterShadow:
    case kFilterConvolution:
    case kFilterDisplacement:
        // For a filter pass the factor is the pass's variant.
        s += kPassPixel;
        s += filterFragmentSource(kind, factor);
        break;
    case kVideoYuv:
    case kVideoYuvNearest:
        return videoFillSource(factor, kind == kVideoYuv);
    case kVideoConvert:
        s += kPassPixel;
        s += videoFragmentSource();
        s += "void main() {\n  gl_FragColor = videoTexel(floor(v_pix));\n}\n";
        break;
    case kResolve: {
        // Each window pixel is the mean of its factor x factor samples,
        // fetched about the middle of its block (v_tex). With an even factor
        // the target is sampled with linear filtering at the middle of each
        // 2 x 2 block: one fetch gives the mean of four. The coordinates come
        // straight from the vertices: with one fetch, the plain texture copy
        // a driver may have a fast way for.
        const bool even = factor % 2 == 0;
        const int32_t n = even ? factor / 2 : factor;
        s += "uniform sampler2D u_texture;\n"
             "uniform vec2 u_texel;\n"
             "varying vec2 v_tex;\n"
             "void main() {\n";
        if (n == 1) {
            s += "  vec4 cur_color = texture2D(u_texture, v_tex);\n";
        } else {
            s += "  vec4 sum = vec4(0.0);\n";
            auto offset = [&](int32_t i) {
                const double o = even ? 2.0 * i + 1.0 - factor / 2.0 : i + 0.5 - factor / 2.0;
                return std::to_string(o);
            };
            for (int32_t j = 0; j < n; ++j)
                for (int32_t i = 0; i < n; ++i)
                    s += "  sum += texture2D(u_texture, v_tex + vec2(" + offset(i) + ", " + offset(j) + ") * u_texel);\n";
            s += "  vec4 cur_color = sum / " + std::to_string(n * n) + ".0;\n";
        }
        s += "  gl_FragColor = cur_color;\n}\n";
        break;
    }
    case kComposite:
        // A layer over what lies below it, sampled at the same target pixel:
        // the blend modes as the rasteriser composes them (premultiplied
        // channels, its separable alpha), with the layer's colour transform
        // first. With u_readBack the destination is a copy of what lies
        // below and blending is off; without, GL blends the result.
        s += "uniform sampler2D u_texture;\n"
             "uniform sampler2D u_dest;\n"
             "uniform vec2 u_texel;\n"
             "uniform float u_mode;\n"
             "uniform float u_readBack;\n"
             "uniform float u_coverage;\n"
             "uniform float u_alphaTarget;\n"
             "uniform float u_transform;\n"
             "uniform vec4 u_mul;\n"
             "uniform vec4 u_add;\n"
             "varying vec2 v_pos;\n"
             "void main() {\n"
             "  vec2 t = gl_FragCoord.xy * u_texel;\n"
             "  vec4 cur_color = texture2D(u_texture, t);\n"
             // The pixels of an alpha layer (or one in it) no drawing
             // covered (red 1, alpha 0) leave what lies below.
             "  if (u_coverage > 0.5 && cur_color.a <= 0.0 && cur_color.r > 0.5) discard;\n";
        s += kLayerColourTransformOp;
        s += "  if (u_mode == 10.0) cur_color.rgb = cur_color.aaa;\n"
             "  if (u_readBack > 0.5) {\n"
             "    vec4 d = texture2D(u_dest, t);\n"
             "    vec3 sc = cur_color.rgb, dc = d.rgb;\n"
             "    float sa = cur_color.a, da = d.a;\n"
             "    vec3 r;\n"
             "    if (u_mode == 3.0) r = sc * (1.0 - da) + sc * dc + dc * (1.0 - sa);\n"
             "    else if (u_mode == 5.0) r = max(dc + sc * (1.0 - da), sc + dc * (1.0 - sa));\n"
             "    else if (u_mode == 6.0) r = min(dc + sc * (1.0 - da), sc + dc * (1.0 - sa));\n"
             "    else if (u_mode == 7.0) r = sc + dc - 2.0 * min(sa * dc, da * sc);\n"
             "    else {\n"
             "      vec3 up = clamp(sc + dc - (da * (sa - sc) + dc * (2.0 * sc - sa)), 0.0, 1.0);\n"
             "      vec3 low = max(vec3(0.0), dc * (1.0 - sa) + sc * (2.0 * dc - da + 1.0));\n"
             "      vec3 sel = u_mode == 13.0 ? step(vec3(da * 0.5), dc) : step(vec3(sa * 0.5), sc);\n"
             "      r = mix(low, up, sel);\n"
             "    }\n"
             "    cur_color = vec4(min(r, vec3(1.0)), min(1.0, sa + da * (1.0 - sa)));\n"
             "  }\n"
             // Into an alpha layer: covered.
             "  if (u_alphaTarget > 0.5) cur_color.r = 0.0;\n"
             "  gl_FragColor = cur_color;\n}\n";
        break;
    default:
        break;
    }
    return s;
}

GPURenderDevice::GPURenderDevice(const GLApi& gl, ListenerList* resources, GLRenderTargetFactory* targets)
    : LinkedListener(resources), gl_(gl), pool_(gl, targets)
{
    cache_.onRelease = [this](GPUKeptShape& s) { releaseKept(s); };
    meshes_.onRelease = [this](GPUTriangleMesh& m) { releaseMesh(m); };
}

void GPURenderDevice::releaseMesh(GPUTriangleMesh& m)
{
    if (deleteKept_) {
        if (m.vertexBuffer)
            gl_.DeleteBuffers(1, &m.vertexBuffer);
        if (m.indexBuffer)
            gl_.DeleteBuffers(1, &m.indexBuffer);
    }
    if ((m.vertexBuffer && boundArray_ == m.vertexBuffer) || (m.indexBuffer && boundElements_ == m.indexBuffer))
        boundArray_ = boundElements_ = ~0u;
    m.vertexBuffer = m.indexBuffer = 0;
}

void GPURenderDevice::releaseKept(GPUKeptShape& shape)
{
    // The names go back to the buffer device for the next kept shapes (a
    // lost context's are forgotten with it); the binding the device
    // remembers may be one of them.
    shape.releaseBuffers();
    boundArray_ = boundElements_ = ~0u;
}

void GPURenderDevice::bindBuffers(uint32_t vertices, uint32_t indices)
{
    if (boundArray_ != vertices) {
        gl_.BindBuffer(GL_ARRAY_BUFFER, vertices);
        boundArray_ = vertices;
    }
    if (boundElements_ != indices) {
        gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
        boundElements_ = indices;
    }
}

GPURenderDevice::~GPURenderDevice()
{
    // Off its display's list, the display (and its context) went first.
    if (owner())
        releaseGL();
    else
        contextLost();
}

void GPURenderDevice::releaseGL()
{
    lastWindow_ = 0;
    if (atlas_)
        atlas_->release(true);
    cache_.clear();
    meshes_.clear();
    for (auto& p : programs_)
        p.reset(); // deletes the program objects
    filterPrograms_.clear();
    ramps_.clear([&](uint32_t texture) { deleteTexture(texture); });
    for (auto& t : frameTextures_)
        if (!t.second.kept)
            deleteTexture(t.second.texture);
    frameTextures_.clear();
    for (auto& t : levelTextures_)
        if (!t.second.kept)
            gl_.DeleteTextures(1, &t.second.texture);
    levelTextures_.clear();
    closeSurfaces();
    dropFilteredTextures(true);
    for (auto& k : keptBitmaps_)
        deleteTexture(k.second.texture);
    keptBitmaps_.clear();
    for (auto& v : videoTextures_)
        releaseVideoTexture(v.second, false);
    releaseVideoTexture(sourcelessVideo_, false);
    releaseTarget();
    pool_.release();
    dropIdleWorkTextures(true);
    if (vertexBuffer_)
        gl_.DeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_)
        gl_.DeleteBuffers(1, &indexBuffer_);
    cache_.clear();
    buffers_.deleteReusableNames();
    contextLost();
}

void GPURenderDevice::contextLost()
{
    lastWindow_ = 0;
    // The program objects went with the context; deleting names of a lost
    // context does nothing.
    for (auto& p : programs_)
        p.reset();
    filterPrograms_.clear();
    convolutionTapLimit_ = -1;
    if (atlas_)
        atlas_->release(false);
    deleteKept_ = false;
    cache_.clear();
    meshes_.clear();
    deleteKept_ = true;
    buffers_.forgetReusableNames(); // they went with the context
    ramps_.clear([](uint32_t) {});
    frameTextures_.clear();
    levelTextures_.clear();
    lineWidths_[0] = lineWidths_[1] = 0;
    currentLineWidth_ = 0;
    filteredTextures_.clear();
    surfaceTextures_.clear();
    keptBitmaps_.clear();
    for (auto& v : videoTextures_)
        releaseVideoTexture(v.second, true);
    releaseVideoTexture(sourcelessVideo_, true);
    while (!surfaces_.empty()) {
        swapTarget(surfaces_.back().below);
        surfaces_.pop_back();
    }
    surfaceBytes_ = 0;
    pooled_ = nullptr;
    layerTargets_.clear();
    pool_.forget();
    stageTarget_.forget();
    workTextures_.clear();
    handedOut_.clear();
    filterFramebuffer_ = 0;
    framebuffer_ = colourTexture_ = vertexBuffer_ = indexBuffer_ = 0;
    colourSamples_ = resolveFramebuffer_ = 0;
    stencil_ = depth_ = 0;
    scratchTarget_ = nullptr;
    maxMultisample_ = -1;
    stageKept_ = frameClip_ = false;
    separateDepth_ = false;
    depthKnown_ = false;
    layerTargets_.clear();
    layers_.clear();
    targetWidth_ = targetHeight_ = 0;
    std::fill(std::begin(programFailed_), std::end(programFailed_), false);
    forgetState();
}

void GPURenderDevice::forgetState()
{
    stencilState_[0] = stencilState_[1] = -1;
    current_ = -1;
    blend_ = -1;
    boundTexture_ = ~0u;
    boundArray_ = boundElements_ = ~0u;
    // The line width stays: nothing else that draws into the window draws
    // lines.
}

GLProgram* GPURenderDevice::program(int32_t kind)
{
    if (kind == kResolve && programs_[kind] && resolveFactor_ != samples_) {
        programs_[kind].reset();
        if (current_ == kind)
            current_ = -1;
    }
    if (programs_[kind])
        return programs_[kind].get();
    if (programFailed_[kind] && !(kind == kResolve && resolveFactor_ != samples_))
        return nullptr;
    auto p = std::make_unique<GLProgram>(gl_);
    p->setVertexSource(vertexSource(kind));
    p->setFragmentSource(fragmentSource(kind, samples_));
    ++programsBuilt_;
    if (kind == kResolve)
        resolveFactor_ = samples_;
    if (!p->compileAndLink({AttributeName{0, "a_position"}, AttributeName{1, "a_color"}, AttributeName{2, "a_texcoord"}, AttributeName{3, "a_normal"}, AttributeName{4, "a_texstep"}, AttributeName{5, "a_texplace"}}) || p->program() == 0) {
        programFailed_[kind] = true;
        return nullptr;
    }
    programFailed_[kind] = false;
    programs_[kind] = std::move(p);
    strokeUniforms_[kind] = StrokeUniforms{};
    fillUniforms_[kind].known = false;
    return programs_[kind].get();
}

bool GPURenderDevice::useProgram(int32_t kind)
{
    GLProgram* p = program(kind);
    if (!p)
        return false;
    if (current_ != kind) {
        p->use();
        current_ = kind;
        p->setUniform4fv("u_projection", projection_, 1);
        if (kind == kResolve || kind == kSolid || kind == kComposite) {
            const float identity[4] = {1, 0, 0, 1};
            p->setUniform4fv("u_move", identity, 1);
            p->setUniform2f("u_moveOffset", 0, 0);
        }
    }
    return true;
}

namespace {

// GL blend states by the mode a layer is composited with: 0 off (the mode
// reads back), 1 premultiplied over, then screen, add, subtract, invert,
// alpha and erase, each the rasteriser's formula exactly.
int32_t blendStateOf(int32_t mode)
{
    switch (mode) {
    case 4: return 2;
    case 8: return 3;
    case 9: return 4;
    case 10: return 5;
    case 11: return 6;
    case 12: return 7;
    default: return GPURenderDevice::blendReadsBack(mode) ? 0 : 1;
    }
}

} // namespace

bool GPURenderDevice::blendReadsBack(int32_t mode)
{
    return mode == 3 || mode == 5 || mode == 6 || mode == 7 || mode == 13 || mode == 14;
}

void GPURenderDevice::setBlend(bool on)
{
    // A fill drawn straight in with a blend mode blends even when opaque.
    if (drawMode_ == 3)
        setBlendState(8);
    else if (drawMode_ > 1)
        setBlendState(blendStateOf(drawMode_));
    else
        setBlendState(on ? 1 : 0);
}

bool GPURenderDevice::blendsDirectly(int32_t mode)
{
    return mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 8 || mode == 9;
}

void GPURenderDevice::setDrawBlendMode(int32_t mode)
{
    if (mode == drawMode_)
        return;
    flushSolid();
    drawMode_ = mode;
    blend_ = -2; // set again on the next draw
}

void GPURenderDevice::setBlendState(int32_t state)
{
    // Into an alpha layer every blended draw writes red 0: the pixel was
    // covered (its alpha blends as the state says).
    const bool coverage = state != 0 && !layers_.empty() && layers_.back().alpha;
    const int32_t key = coverage ? state | 0x100 : state;
    if (blend_ == key)
        return;
    const int32_t was = blend_;
    blend_ = key;
    if (state == 0) {
        gl_.Disable(GL_BLEND);
        return;
    }
    if (was <= 0)
        gl_.Enable(GL_BLEND);
    gl_.BlendEquationSeparate(state == 4 ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD, GL_FUNC_ADD);
    GLenum f[4];
    switch (state) {
    case 2: f[0] = GL_ONE, f[1] = GL_ONE_MINUS_SRC_COLOR, f[2] = GL_ONE, f[3] = GL_ONE_MINUS_SRC_ALPHA; break;
    case 3:
    case 4: f[0] = f[1] = f[2] = f[3] = GL_ONE; break;
    case 5: f[0] = GL_ONE_MINUS_DST_COLOR, f[1] = GL_ONE_MINUS_SRC_ALPHA, f[2] = GL_ONE, f[3] = GL_ONE_MINUS_SRC_ALPHA; break;
    case 6: f[0] = f[2] = GL_ZERO, f[1] = f[3] = GL_SRC_ALPHA; break;
    case 7: f[0] = f[2] = GL_ZERO, f[1] = f[3] = GL_ONE_MINUS_SRC_ALPHA; break;
    case 8: f[0] = GL_DST_COLOR, f[1] = GL_ONE_MINUS_SRC_ALPHA, f[2] = GL_ONE, f[3] = GL_ONE_MINUS_SRC_ALPHA; break;
    default:
        // Premultiplied colours over what is there.
        f[0] = f[2] = GL_ONE, f[1] = f[3] = GL_ONE_MINUS_SRC_ALPHA;
        break;
    }
    if (coverage)
        f[0] = f[1] = GL_ZERO;
    if (f[0] == f[2] && f[1] == f[3])
        gl_.BlendFunc(f[0], f[1]);
    else
        gl_.BlendFuncSeparate(f[0], f[1], f[2], f[3]);
}

void GPURenderDevice::bindTexture(uint32_t name)
{
    if (boundTexture_ == name)
        return;
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, name);
    boundTexture_ = name;
}

void GPURenderDevice::releaseTarget()
{
    for (LayerTarget l : layerTargets_) {
        if (boundTexture_ == l->texture())
            boundTexture_ = ~0u;
        pool_.give(l);
    }
    layerTargets_.clear();
    layers_.clear();
    if (scratchTarget_) {
        if (boundTexture_ == scratchTarget_->texture())
            boundTexture_ = ~0u;
        pool_.give(scratchTarget_);
        scratchTarget_ = nullptr;
    }
    if (pooled_) {
        // A cached surface's target goes back to the pool, its buffers with
        // it (the texture it drew into stays the surface's).
        pool_.give(pooled_);
        pooled_ = nullptr;
        framebuffer_ = resolveFramebuffer_ = colourSamples_ = stencil_ = depth_ = 0;
    }
    if (framebuffer_ && framebuffer_ == stageTarget_.framebuffer()) {
        // The stage's own target goes back to the factory that built it
        // (the texture it drew into is the device's).
        stageTarget_.detach();
        pool_.factory().releaseRenderTarget(stageTarget_);
        framebuffer_ = resolveFramebuffer_ = colourSamples_ = stencil_ = depth_ = 0;
    }
    if (resolveFramebuffer_)
        gl_.DeleteFramebuffers(1, &resolveFramebuffer_);
    if (colourSamples_)
        gl_.DeleteRenderbuffers(1, &colourSamples_);
    resolveFramebuffer_ = colourSamples_ = 0;
    GPUDepthStencil{stencil_, depth_, separateDepth_, packedStencil_}.release(gl_);
    stencil_ = depth_ = 0;
    separateDepth_ = false;
    if (framebuffer_)
        gl_.DeleteFramebuffers(1, &framebuffer_);
    if (colourTexture_)
        gl_.DeleteTextures(1, &colourTexture_);
    if (boundTexture_ == colourTexture_)
        boundTexture_ = ~0u;
    framebuffer_ = colourTexture_ = 0;
    targetWidth_ = targetHeight_ = 0;
    depthKnown_ = false;
}

void GPURenderDevice::nearestClamp()
{
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void GPURenderDevice::restoreDrawState()
{
    bindDrawTarget();
    gl_.Viewport(0, 0, targetWidth_, targetHeight_);
    blend_ = -1;
    stencilState_[0] = stencilState_[1] = -1;
    applyStencil();
    applyScissor();
}

uint32_t GPURenderDevice::emptyTexture(int32_t width, int32_t height)
{
    uint32_t name = 0;
    gl_.GenTextures(1, &name);
    bindTexture(name);
    nearestClamp();
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return name;
}

void GPURenderDevice::resolveRect(uint32_t from, uint32_t to, const int32_t r[4])
{
    // A blit is scissored as a draw is.
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.BindFramebuffer(kGLReadFramebuffer, from);
    gl_.BindFramebuffer(kGLDrawFramebuffer, to);
    gl_.BlitFramebuffer(r[0], r[1], r[0] + r[2], r[1] + r[3], r[0], r[1], r[0] + r[2], r[1] + r[3],
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    bindDrawTarget();
    applyScissor();
}

int32_t GPURenderDevice::samplesForFactor(int32_t factor, int32_t maxSamples)
{
    int32_t level = factor < 2 ? 0 : factor == 2 ? 1 : 2;
    for (; level > 0; --level) {
        if (level == 2 && maxSamples >= 4)
            return std::min(maxSamples, 16);
        if (level == 1 && maxSamples >= 2)
            return std::min(maxSamples, 4);
    }
    return 0;
}

bool GPURenderDevice::makeTarget(int32_t width, int32_t height)
{
    if (framebuffer_ && width == targetWidth_ && height == targetHeight_ && targetMultisample_ == multisample_)
        return true;
    releaseTarget();
    stageKept_ = false;
    // Its layers share its depth and stencil buffers: they have its samples.
    targetMultisample_ = multisample_;
    colourTexture_ = emptyTexture(width, height);
    targetLinear_ = 0;
    // Its framebuffer and buffers are built by the display's factory, as the
    // pool's are, drawing into the device's texture.
    const bool built =
        pool_.factory().buildRenderTarget(stageTarget_, width, height, multisample_, true, colourTexture_);
    if (!built || stageTarget_.texture() != colourTexture_) {
        if (built)
            framebuffer_ = stageTarget_.framebuffer();
        releaseTarget();
        return false;
    }
    framebuffer_ = stageTarget_.framebuffer();
    colourSamples_ = stageTarget_.colourSamples();
    resolveFramebuffer_ = stageTarget_.resolveFramebuffer();
    stencil_ = stageTarget_.depthStencil().stencil;
    depth_ = stageTarget_.depthStencil().depth;
    separateDepth_ = stageTarget_.depthStencil().separateDepth;
    packedStencil_ = stageTarget_.depthStencil().packed;
    targetWidth_ = width;
    targetHeight_ = height;
    return true;
}

bool GPURenderDevice::layerTarget(size_t index)
{
    while (layerTargets_.size() <= index) {
        // A layer has the samples of its target (they share the stencil
        // and depth buffers). What another target drew into it is unknown.
        GPURenderTarget* l = pool_.take(targetWidth_, targetHeight_, multisample_, false);
        boundTexture_ = ~0u; // a target built binds its texture
        if (!l || !l->shareDepthStencil(stencil_, depth_) || gl_.GetError() != GL_NO_ERROR) {
            // Not kept: the next frame that needs a layer here tries again
            // instead of drawing into a target that cannot be drawn into.
            pool_.discard(l);
            bindDrawTarget();
            return false;
        }
        l->dirtyAll = true;
        layerTargets_.push_back(l);
    }
    return true;
}

void GPURenderDevice::bindDrawTarget()
{
    gl_.BindFramebuffer(GL_FRAMEBUFFER,
                        layers_.empty() ? framebuffer_ : layerTargets_[layers_.back().target]->framebuffer());
}

void GPURenderDevice::extendDrawn(float x, float y)
{
    drawn_[0] = std::min(drawn_[0], x);
    drawn_[1] = std::min(drawn_[1], y);
    drawn_[2] = std::max(drawn_[2], x);
    drawn_[3] = std::max(drawn_[3], y);
    if (!layers_.empty() && !maskWrite_) {
        float* b = layers_.back().bounds;
        b[0] = std::min(b[0], x);
        b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x);
        b[3] = std::max(b[3], y);
    }
}

void GPURenderDevice::resetDrawnBounds()
{
    drawn_[0] = drawn_[1] = 1e30f;
    drawn_[2] = drawn_[3] = -1e30f;
}

void GPURenderDevice::clearDepthStencil()
{
    if (depthStencilCleared_)
        return;
    flushSolid();
    clearDepthStencilUnflushed();
}

void GPURenderDevice::clearDepthStencilUnflushed()
{
    if (depthStencilCleared_)
        return;
    depthStencilCleared_ = true;
    // The buffers are the target's and its layers' alike: clearing them
    // through whichever is bound clears them for all.
    gl_.ClearStencil(0);
    gl_.StencilMask(0xff);
    // Stroke layers draw at depths below the cleared far value.
    if (depth_)
        gl_.DepthMask(GL_TRUE);
    const GLbitfield bits = GL_STENCIL_BUFFER_BIT | (depth_ ? GL_DEPTH_BUFFER_BIT : 0);
    // A clear with the target's colours is one of the frame's dirty
    // rectangle: the depths of the frames before stay outside it.
    const bool partial = layers_.empty() && colourPending_ && frameClip_;
    if (depth_) {
        // The depths start again where the whole buffer is cleared; else
        // they go on below those kept (where they are not known, the next
        // depth taken clears it whole). A stroke layer open has lost its own.
        if (!partial) {
            if (!depthKnown_)
                chooseDepthStep();
            layerDepth_ = 1.0f;
            depthKnown_ = true;
        }
        strokeGroupOpen_ = false;
        ++depthClears_;
    }
    if (layers_.empty() && colourPending_) {
        // With the target's colours, in one clear of the frame's dirty
        // rectangle: nothing draws outside it (every draw is scissored to
        // it), so the stencil and depth there are never read.
        clearPendingColour(bits);
    } else {
        gl_.Disable(GL_SCISSOR_TEST);
        gl_.Clear(bits);
        applyScissor();
    }
    gl_.StencilMask(0);
}

void GPURenderDevice::clearPendingColour(uint32_t moreBits)
{
    // Runs with the target bound: only the scissor and the colour mask a
    // clear heeds are set and given back.
    colourPending_ = false;
    scissorTo(nullptr);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.ClearColor(float((clearColour_ >> 16) & 255) / 255.0f, float((clearColour_ >> 8) & 255) / 255.0f,
                   float(clearColour_ & 255) / 255.0f, float(clearColour_ >> 24) / 255.0f);
    gl_.Clear(GL_COLOR_BUFFER_BIT | moreBits);
    if (stencilState_[0] > 0)
        gl_.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    applyScissor();
}

void GPURenderDevice::applyStencil()
{
    // Drawn content shows only inside the frame's dirty rectangles too.
    const uint32_t test = maskTest_ | dirtyBit_;
    if (stencilState_[0] == int32_t(maskWrite_) && stencilState_[1] == int32_t(test))
        return;
    flushSolid();
    if (maskWrite_ || maskTest_)
        clearDepthStencil();
    stencilState_[0] = int32_t(maskWrite_);
    stencilState_[1] = int32_t(test);
    if (maskWrite_) {
        // The mask's coverage sets its bit; colours stay as they are.
        gl_.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        gl_.Enable(GL_STENCIL_TEST);
        gl_.StencilFunc(GL_ALWAYS, GLint(maskWrite_), 0xff);
        gl_.StencilMask(maskWrite_);
        gl_.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        return;
    }
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.StencilMask(0);
    if (!test) {
        gl_.Disable(GL_STENCIL_TEST);
        return;
    }
    gl_.Enable(GL_STENCIL_TEST);
    gl_.StencilFunc(GL_EQUAL, GLint(test), test);
    gl_.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

bool GPURenderDevice::maskDirtyRects(const int32_t (*rects)[4], int32_t count)
{
    // The stencil and depth are cleared, not the colours (what lies between
    // the rectangles is kept), then the rectangles set the dirty bit and
    // take the background colour in the same pass: the frame's colour clear.
    colourPending_ = false;
    clearDepthStencil();
    if (!useProgram(kSolid))
        return false;
    const float c[4] = {float((clearColour_ >> 16) & 255) / 255.0f, float((clearColour_ >> 8) & 255) / 255.0f,
                        float(clearColour_ & 255) / 255.0f, 1.0f};
    static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
    static const uint16_t kQuad[6] = {0, 1, 2, 1, 3, 2};
    for (int32_t i = 0; i < count; ++i) {
        const float x0 = float(rects[i][0]), x1 = float(rects[i][1]);
        const float y0 = float(rects[i][2]), y1 = float(rects[i][3]);
        const float xy[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
        appendSolid(xy, 4, kQuad, 6, kIdentity, c);
    }
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.Enable(GL_STENCIL_TEST);
    gl_.StencilFunc(GL_ALWAYS, GLint(kDirtyBit), 0xff);
    gl_.StencilMask(kDirtyBit);
    gl_.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    const bool ok = flushSolidRun();
    dirtyBit_ = kDirtyBit;
    stencilState_[0] = stencilState_[1] = -1;
    applyStencil();
    resetDrawnBounds();
    return ok;
}

void GPURenderDevice::beginMask(uint32_t bit)
{
    maskWrite_ = bit & 0xff;
    applyStencil();
}

void GPURenderDevice::endMask()
{
    maskWrite_ = 0;
    applyStencil();
}

void GPURenderDevice::setMaskTest(uint32_t bits)
{
    maskTest_ = bits & 0xff;
    applyStencil();
}

void GPURenderDevice::applyScissor()
{
    scissorTo(scissor_ ? scissorRect_ : nullptr);
}

void GPURenderDevice::scissorTo(const int32_t* r)
{
    if (!r && !frameClip_) {
        gl_.Disable(GL_SCISSOR_TEST);
        return;
    }
    int32_t x0 = r ? r[0] : frameClipRect_[0], y0 = r ? r[1] : frameClipRect_[1];
    int32_t x1 = r ? r[0] + r[2] : frameClipRect_[0] + frameClipRect_[2];
    int32_t y1 = r ? r[1] + r[3] : frameClipRect_[1] + frameClipRect_[3];
    if (frameClip_ && r) {
        x0 = std::max(x0, frameClipRect_[0]);
        y0 = std::max(y0, frameClipRect_[1]);
        x1 = std::min(x1, frameClipRect_[0] + frameClipRect_[2]);
        y1 = std::min(y1, frameClipRect_[1] + frameClipRect_[3]);
    }
    gl_.Enable(GL_SCISSOR_TEST);
    gl_.Scissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

namespace {

} // namespace

bool GPURenderDevice::targetRectOf(const float b[4], int32_t out[4]) const
{
    if (!(b[2] >= b[0]) || !(b[3] >= b[1]))
        return false;
    const double s = samples_;
    const double w = targetWidth_, h = targetHeight_;
    const int32_t x0 = int32_t(std::clamp(std::floor((b[0] - originX_) * s) - 1, 0.0, w));
    const int32_t x1 = int32_t(std::clamp(std::ceil((b[2] - originX_) * s) + 1, 0.0, w));
    const int32_t y0 = int32_t(std::clamp(std::floor((b[1] - originY_) * s) - 1, 0.0, h));
    const int32_t y1 = int32_t(std::clamp(std::ceil((b[3] - originY_) * s) + 1, 0.0, h));
    if (x1 <= x0 || y1 <= y0)
        return false;
    out[0] = x0;
    out[1] = flipRows_ ? targetHeight_ - y1 : y0;
    out[2] = x1 - x0;
    out[3] = y1 - y0;
    return true;
}

void GPURenderDevice::clearMask(uint32_t bit, const float bounds[4])
{
    int32_t r[4];
    if (!(bit & 0xff) || !targetRectOf(bounds, r))
        return;
    flushSolid();
    clearDepthStencil();
    gl_.Enable(GL_SCISSOR_TEST);
    gl_.Scissor(r[0], r[1], r[2], r[3]);
    gl_.StencilMask(bit & 0xff);
    gl_.ClearStencil(0);
    gl_.Clear(GL_STENCIL_BUFFER_BIT);
    applyScissor();
    stencilState_[0] = stencilState_[1] = -1;
    applyStencil();
}

bool GPURenderDevice::pushLayer(int32_t mode)
{
    // What is pending goes where it was drawn, before a new layer's
    // framebuffer is made (and bound).
    flushSolid();
    const int64_t bytes = int64_t(targetWidth_) * targetHeight_ * 4;
    if (layers_.size() >= size_t(kMaxLayers) || int64_t(layers_.size() + 2) * bytes > kMaxLayerBytes ||
        !layerTarget(layers_.size()))
        return false;
    OpenLayer l;
    l.target = layers_.size();
    l.bounds[0] = l.bounds[1] = 1e30f;
    l.bounds[2] = l.bounds[3] = -1e30f;
    GPURenderTarget& t = *layerTargets_[l.target];
    l.clearPending = t.dirtyAll || (t.dirty[2] > 0 && t.dirty[3] > 0);
    l.alpha = mode == 11 || (!layers_.empty() && layers_.back().alpha);
    layers_.push_back(l);
    bindDrawTarget();
    if (l.alpha) {
        // Every pixel to "not covered"; the next user clears it all again.
        gl_.Disable(GL_SCISSOR_TEST);
        gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl_.ClearColor(1, 0, 0, 0);
        gl_.Clear(GL_COLOR_BUFFER_BIT);
        layers_.back().clearPending = false;
        t.dirtyAll = true;
        ++layerClears_;
    }
    applyScissor();
    stencilState_[0] = stencilState_[1] = -1;
    applyStencil();
    return true;
}

void GPURenderDevice::clearPendingLayer()
{
    // Runs with the layer bound, just before a draw into it: only the
    // scissor and the colour mask a clear heeds are set and given back.
    OpenLayer& l = layers_.back();
    l.clearPending = false;
    GPURenderTarget& t = *layerTargets_[l.target];
    if (t.dirtyAll) {
        gl_.Disable(GL_SCISSOR_TEST);
    } else {
        gl_.Enable(GL_SCISSOR_TEST);
        gl_.Scissor(t.dirty[0], t.dirty[1], t.dirty[2], t.dirty[3]);
    }
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.ClearColor(0, 0, 0, 0);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    t.dirtyAll = false;
    std::fill(std::begin(t.dirty), std::end(t.dirty), 0);
    if (stencilState_[0] > 0)
        gl_.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    applyScissor();
    ++layerClears_;
}

bool GPURenderDevice::popLayer(int32_t mode, const ColorTransform* ct)
{
    if (layers_.empty())
        return false;
    flushSolid();
    const OpenLayer top = layers_.back();
    layers_.pop_back();
    bindDrawTarget();
    int32_t r[4];
    if (!targetRectOf(top.bounds, r))
        return true; // nothing was drawn into it
    // The layer below may not have been drawn into yet: cleared before it
    // is read back or drawn over.
    clearLayerIfPending();
    std::copy(r, r + 4, layerTargets_[top.target]->dirty);
    // What lies below is drawn over whatever masks the layer's content had,
    // inside the frame's dirty rectangles only (a layer's clear pixels may
    // change what they are composited over).
    if (dirtyBit_) {
        gl_.Enable(GL_STENCIL_TEST);
        gl_.StencilMask(0);
        gl_.StencilFunc(GL_EQUAL, GLint(dirtyBit_), dirtyBit_);
        gl_.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    } else {
        gl_.Disable(GL_STENCIL_TEST);
    }
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    stencilState_[0] = stencilState_[1] = -1;
    GPURenderTarget& layer = *layerTargets_[top.target];
    // A multisampled layer's samples come down into its texture first.
    if (layer.colourSamples())
        resolveRect(layer.framebuffer(), layer.resolveFramebuffer(), r);
    scissorTo(r);
    const bool readBack = blendReadsBack(mode);
    if (readBack) {
        // The copy of what lies below is a target of the pool of one sample
        // (a copy cannot read samples: a multisampled target is resolved
        // into it), kept by the target until it goes.
        if (scratchTarget_ && (scratchTarget_->width() != targetWidth_ || scratchTarget_->height() != targetHeight_)) {
            pool_.give(scratchTarget_);
            scratchTarget_ = nullptr;
        }
        if (!scratchTarget_) {
            scratchTarget_ = pool_.take(targetWidth_, targetHeight_, 0, false);
            boundTexture_ = ~0u;
            bindDrawTarget();
        }
        if (!scratchTarget_) {
            applyScissor();
            applyStencil();
            return false;
        }
        if (multisample_ >= 2) {
            resolveRect(layers_.empty() ? framebuffer_ : layerTargets_[layers_.back().target]->framebuffer(),
                        scratchTarget_->framebuffer(), r);
            scissorTo(r);
        } else {
            bindTexture(scratchTarget_->texture());
            gl_.CopyTexSubImage2D(GL_TEXTURE_2D, 0, r[0], r[1], r[0], r[1], r[2], r[3]);
        }
        ++readBacks_;
    }
    bool ok = useProgram(kComposite);
    if (ok) {
        GLProgram& p = *programs_[kComposite];
        p.setUniform1i("u_texture", 0);
        p.setUniform1i("u_dest", 1);
        p.setUniform2f("u_texel", 1.0f / float(targetWidth_), 1.0f / float(targetHeight_));
        p.setUniform1f("u_mode", float(mode));
        p.setUniform1f("u_readBack", readBack ? 1.0f : 0.0f);
        p.setUniform1f("u_coverage", top.alpha ? 1.0f : 0.0f);
        p.setUniform1f("u_alphaTarget", !layers_.empty() && layers_.back().alpha ? 1.0f : 0.0f);
        const bool transform = ct && ct->flags != 0;
        p.setUniform1f("u_transform", transform ? 1.0f : 0.0f);
        if (transform) {
            float mul[4], add[4];
            transformUniforms(*ct, mul, add);
            p.setUniform4fv("u_mul", mul, 1);
            p.setUniform4fv("u_add", add, 1);
        }
        if (readBack) {
            gl_.ActiveTexture(GL_TEXTURE1);
            gl_.BindTexture(GL_TEXTURE_2D, scratchTarget_->texture());
            gl_.ActiveTexture(GL_TEXTURE0);
        }
        bindTexture(layer.texture());
        setBlendState(blendStateOf(mode));
        drawQuad(top.bounds[0] - 1, top.bounds[1] - 1, top.bounds[2] + 1, top.bounds[3] + 1);
    }
    applyScissor();
    applyStencil();
    // What the layer covered now lies in the one below.
    extendDrawn(top.bounds[0], top.bounds[1]);
    extendDrawn(top.bounds[2], top.bounds[3]);
    return ok;
}

bool GPURenderDevice::beginFrame(int32_t width, int32_t height, int32_t supersample, uint32_t background,
                                 const SRECT* dirty, int32_t dirtyCount)
{
    // A frame given up before its end left its bitmaps' textures: their
    // bitmaps are gone, and new ones may take their addresses.
    dropFrameTextures();
    closeSurfaces();
    run_.clear();
    runIndices_.clear();
    runVertices_ = 0;
    runTranslucent_ = false;
    if (width <= 0 || height <= 0)
        return false;
    ++frame_;
    otherErrors_ = false;
    if (maxTexture_ == 0) {
        GLint v = 0;
        gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
        maxTexture_ = v > 0 ? v : 2048;
    }
    width_ = width;
    height_ = height;
    int32_t s = std::clamp(supersample, 1, 4);
    // Where the context has multisampled targets, the stage is drawn at one
    // sample a pixel side into colour buffers of the factor's samples, and
    // resolved.
    if (maxMultisample_ < 0) {
        GLint v = 0;
        if (gl_.hasMultisampleTargets())
            gl_.GetIntegerv(kGLMaxSamples, &v);
        maxMultisample_ = v > 1 ? v : 0;
    }
    const int32_t multisample = samplesForFactor(s, maxMultisample_);
    if (multisample_ != multisample)
        forgetState();
    multisample_ = multisample;
    // The supersampled target stays within the largest texture and within
    // kMaxTargetPixels (64 MB): a large window gets fewer samples.
    while (s > 1 && (int64_t(width) * s > maxTexture_ || int64_t(height) * s > maxTexture_ ||
                     int64_t(width) * s * int64_t(height) * s > kMaxTargetPixels))
        --s;
    // Filter inputs are drawn at these samples even over multisampled
    // targets (beginSurface).
    filterSamples_ = s;
    if (multisample >= 2)
        s = 1;
    if (width > maxTexture_ || height > maxTexture_)
        return false;
    if (samples_ != s)
        forgetState();
    samples_ = s;
    frameClip_ = false;
    dirtyBit_ = 0;
    if (!makeTarget(width * s, height * s))
        return false;
    // A target that holds the last frame is drawn again only where the
    // stage changed: the union of up to kMaxDirtyRects rectangles, and
    // through a stencil bit only inside them where they leave some of it.
    int32_t rects[kMaxDirtyRects][4];
    int32_t rectCount = 0;
    int64_t rectArea = 0;
    SRECT all;
    SRECT::setEmpty(all);
    for (int32_t i = 0; dirty && i < std::clamp(dirtyCount, 0, kMaxDirtyRects); ++i) {
        const int32_t x0 = std::clamp(dirty[i].xmin, 0, width), x1 = std::clamp(dirty[i].xmax, 0, width);
        const int32_t y0 = std::clamp(dirty[i].ymin, 0, height), y1 = std::clamp(dirty[i].ymax, 0, height);
        if (x1 <= x0 || y1 <= y0)
            continue;
        const int32_t r[4] = {x0, x1, y0, y1};
        std::memcpy(rects[rectCount++], r, sizeof r);
        rectArea += int64_t(x1 - x0) * (y1 - y0);
        const SRECT one{x0, x1, y0, y1};
        rectUnion(all, all, one);
    }
    bool maskRects = false;
    if (rectCount && stageKept_) {
        const int32_t x0 = all.xmin, x1 = all.xmax, y0 = all.ymin, y1 = all.ymax;
        // Rectangles whose areas add up to their union's or more (they
        // fill it, or overlap) are drawn through the scissor alone.
        maskRects = rectCount > 1 && rectArea < int64_t(x1 - x0) * (y1 - y0);
        if (x1 > x0 && y1 > y0 && (x1 - x0 < width || y1 - y0 < height)) {
            const int32_t r[4] = {x0 * s, (height - y1) * s, (x1 - x0) * s, (y1 - y0) * s};
            std::memcpy(frameClipRect_, r, sizeof r);
            frameClip_ = true;
            ++partialFrames_;
        }
    }
    stageKept_ = false;
    gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_.Viewport(0, 0, width * s, height * s);
    scissor_ = false;
    scissorTo(nullptr);
    gl_.Disable(GL_DEPTH_TEST);
    gl_.Disable(GL_STENCIL_TEST);
    gl_.Disable(GL_CULL_FACE);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The colours are cleared to the background before the first draw or
    // read, the stencil (masks) and depth (stroke layers) when the frame
    // first uses them, in the same clear when that comes first: most
    // frames use neither, and clearing them is as much memory written as
    // clearing the colours.
    colourPending_ = true;
    clearColour_ = 0xff000000u | (background & 0xffffff);
    depthStencilCleared_ = false;
    // The depths of the frames before stay in the depth buffer (this
    // frame's lie below them): it is cleared when they run out.
    depthLayers_ = depthClears_ = 0;
    strokeGroupOpen_ = false;
    layers_.clear();
    drawMode_ = 0;
    maskWrite_ = maskTest_ = 0;
    stencilState_[0] = stencilState_[1] = 0;
    resetDrawnBounds();
    const float p[4] = {2.0f / float(width), -2.0f / float(height), -1.0f, 1.0f};
    setProjection(p);
    if (!vertexBuffer_)
        gl_.GenBuffers(1, &vertexBuffer_);
    if (!indexBuffer_)
        gl_.GenBuffers(1, &indexBuffer_);
    boundArray_ = boundElements_ = ~0u;
    bindBuffers(vertexBuffer_, indexBuffer_);
    gl_.EnableVertexAttribArray(0);
    cache_.beginFrame();
    meshes_.beginFrame();
    if (!program(kSolid))
        return false;
    if (maskRects && frameClip_) {
        if (!maskDirtyRects(rects, rectCount))
            return false;
        ++maskedFrames_;
    }
    return true;
}

bool GPURenderDevice::canDraw(RColor& c)
{
    // Clips and blend layers are the stage pass's (stencil bits, layers).
    if (c.shader)
        return false;
    switch (c.kind) {
    case RColor::kSolid:
    case RColor::kClip:
        return true;
    case RColor::kGradient: {
        const RGradientFill* g = c.gradientFill();
        return g && (g->type == 0x10 || g->type == 0x12 || g->type == 0x13) && g->deviceToGradient.mode == 2;
    }
    case RColor::kBitmap: {
        const RBitmapFill* f = c.bitmapFill();
        return f && f->bitmap && f->deviceToBitmap.mode == 2;
    }
    case RColor::kShader: {
        PerspectiveBitmap p;
        return perspectiveOf(c, p);
    }
    default:
        return false;
    }
}

bool GPURenderDevice::perspectiveOf(RColor& c, PerspectiveBitmap& out)
{
    // Only a shader shading stage pixels as they are (a textured triangle
    // of the drawing API).
    const RShaderFill* s = c.shaderFill();
    if (!s || !s->shader || s->matrix.a != MATRIX::kFixedOne || s->matrix.b != 0 || s->matrix.c != 0 ||
        s->matrix.d != MATRIX::kFixedOne || s->matrix.tx != 0 || s->matrix.ty != 0 || s->offsetX != 0 ||
        s->offsetY != 0)
        return false;
    return s->shader->perspectiveBitmap(out) && out.bitmap && out.record;
}

uint32_t GPURenderDevice::rampTexture(const GPUGradientFill& gradient)
{
    // The stops come with the colour transform applied.
    GradientRampTexture* r = ramps_.find(gradient, nullptr);
    if (!r->texture) {
        gl_.GenTextures(1, &r->texture);
        bindTexture(r->texture);
        nearestClamp();
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GradientRampTexture::kEntries, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       nullptr);
        r->dirty = true;
    }
    if (r->dirty) {
        uint8_t rgba[GradientRampTexture::kEntries * 4];
        buildGradientRampTexels(r->gradient, r->transform, rgba);
        bindTexture(r->texture);
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GradientRampTexture::kEntries, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        ++rampsUploaded_;
        r->dirty = false;
    }
    return r->texture;
}

bool GPURenderDevice::uploadPixels(const SamplerBitmap& b, FrameTexture& t)
{
    if (!b.pixels || b.width <= 0 || b.height <= 0)
        return false;
    std::unique_ptr<PixelSpanAccessor> source;
    uint8_t* from = const_cast<uint8_t*>(b.pixels);
    if (b.format == SamplerBitmap::kRgb555)
        source = std::make_unique<SamplerSpan555>(from, b.rowBytes, b.width, b.height);
    else if (b.format == SamplerBitmap::kArgb || (b.format == SamplerBitmap::kPalette && b.colourTable))
        source = createSpanAccessor(b.format == SamplerBitmap::kArgb ? 11 : 3, from, b.rowBytes, b.width, b.height,
                                    b.colourTable);
    if (!source)
        return false;
    const int32_t tw = std::min(b.width, maxTexture_), th = std::min(b.height, maxTexture_);
    std::vector<uint8_t> rgba(size_t(tw) * size_t(th) * 4);
    auto to = createSpanAccessor(15, rgba.data(), tw * 4, tw, th);
    copySpans(*source, *to);
    t.width = b.width;
    t.height = b.height;
    gl_.GenTextures(1, &t.texture);
    bindTexture(t.texture);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    ++texturesUploaded_;
    return true;
}

const GPURenderDevice::FrameTexture* GPURenderDevice::levelTexture(RFillBitmap* bitmap, int levels)
{
    const std::pair<const void*, int> key(bitmap, levels);
    auto it = levelTextures_.find(key);
    if (it != levelTextures_.end())
        return it->second.texture ? &it->second : nullptr;
    // A level of pixels that stay as they are is kept as the bitmap is
    // (serials stay far below the top byte that tells the levels apart).
    const RPixelsIdentity id = bitmap->pixelsIdentity();
    const uint64_t keptKey = id.key | uint64_t(levels) << 56;
    if (id.version != 0 && id.key < (uint64_t(1) << 56)) {
        auto k = keptBitmaps_.find(keptKey);
        if (k != keptBitmaps_.end() && k->second.version == id.version) {
            k->second.frame = frame_;
            FrameTexture t{k->second.texture, k->second.width, k->second.height, true, k->second.filter,
                           k->second.level};
            return &levelTextures_.emplace(key, t).first->second;
        }
    }
    // The levels the rasteriser's bitmap fills take: an image not decoded
    // yet decodes its level straight at that size, others halve their
    // pixels as far as both sides stay even.
    FrameTexture t;
    std::shared_ptr<HalfSizeChain> chain;
    const SamplerBitmap* level = nullptr;
    int32_t fullWidth = 0, fullHeight = 0;
    if (bitmap->scaledDecodeSize(fullWidth, fullHeight)) {
        if (int k = halfSizeDepth(fullWidth, fullHeight, levels)) {
            chain = halfSizeChainFor(*bitmap, fullWidth, fullHeight);
            if ((level = chain->scaledLevel(*bitmap, fullWidth, fullHeight, k)))
                t.level = k;
        }
    }
    const SamplerBitmap* top = nullptr;
    if (!level) {
        bitmap->prepareForDrawing();
        top = bitmap->lockPixels();
        if (top && top->pixels && top->width > 0 && top->height > 0 && reducibleFormat(top->format)) {
            chain = halfSizeChainFor(*bitmap, *top);
            for (int k = 1; k <= levels; ++k) {
                const SamplerBitmap* half = chain->level(*top, k);
                if (!half)
                    break;
                level = half;
                t.level = k;
            }
        }
    }
    if (level && !uploadPixels(*level, t))
        t = FrameTexture{};
    if (top)
        bitmap->unlockPixels();
    if (t.texture && id.version != 0 && id.key < (uint64_t(1) << 56)) {
        FilteredTexture& k = keptBitmaps_[keptKey];
        if (k.texture && k.texture != t.texture)
            deleteTexture(k.texture);
        k = FilteredTexture{id.version, t.width, t.height, t.texture, frame_, 0, t.level};
        t.kept = true;
    }
    it = levelTextures_.emplace(key, t).first;
    return t.texture ? &it->second : nullptr;
}

const GPURenderDevice::FrameTexture* GPURenderDevice::bitmapTexture(RFillBitmap* bitmap, bool smooth, int levels)
{
    // Shrunk below half size: drawn from the bitmap's half-size level, or
    // from its pixels when it has none.
    const FrameTexture* reduced = levels > 0 && bitmap->offersHalfSize() ? levelTexture(bitmap, levels) : nullptr;
    FrameTexture* held = const_cast<FrameTexture*>(reduced);
    if (!held) {
        auto it = frameTextures_.find(bitmap);
        if (auto* surface = dynamic_cast<RenderSurfacePicture*>(bitmap); surface && it == frameTextures_.end()) {
            // A cached surface is drawn from the texture its subtree was drawn
            // into, or not at all.
            auto k = surfaceTextures_.find(surface->owner);
            if (k == surfaceTextures_.end() || k->second.version != surface->version ||
                k->second.width != surface->width || k->second.height != surface->height)
                return nullptr;
            k->second.frame = frame_;
            FrameTexture t{k->second.texture, k->second.width, k->second.height, true};
            t.texelsWide = k->second.drawnWidth;
            t.texelsHigh = k->second.drawnHeight;
            it = frameTextures_.emplace(bitmap, t).first;
        }
        if (it == frameTextures_.end()) {
            // A picture whose filters the stage pass left to the device: its
            // unfiltered pixels are uploaded and filtered here.
            auto* filtered = dynamic_cast<RenderFilteredPicture*>(bitmap);
            if (filtered && filtered->owner) {
                auto k = filteredTextures_.find(filtered->owner);
                if (k != filteredTextures_.end() && k->second.version == filtered->version &&
                    k->second.width == filtered->source.width && k->second.height == filtered->source.height) {
                    k->second.frame = frame_;
                    FrameTexture t{k->second.texture, k->second.width, k->second.height, true};
                    it = frameTextures_.emplace(bitmap, t).first;
                }
            }
        }
        // A bitmap whose pixels stay as they are is uploaded once and drawn
        // from its texture in later frames while they do.
        auto* filtered = it == frameTextures_.end() ? dynamic_cast<RenderFilteredPicture*>(bitmap) : nullptr;
        const RPixelsIdentity id = it == frameTextures_.end() && !filtered ? bitmap->pixelsIdentity() : RPixelsIdentity{};
        const uint64_t version = id.version;
        if (version != 0) {
            auto k = keptBitmaps_.find(id.key);
            if (k != keptBitmaps_.end() && k->second.version == version) {
                k->second.frame = frame_;
                it = frameTextures_
                         .emplace(bitmap, FrameTexture{k->second.texture, k->second.width, k->second.height, true,
                                                       k->second.filter})
                         .first;
            }
        }
        if (it == frameTextures_.end()) {
            bitmap->prepareForDrawing();
            const SamplerBitmap* b = filtered ? &filtered->source : bitmap->lockPixels();
            FrameTexture t;
            // A bitmap larger than the largest texture is scaled down into a
            // texture of the largest size (nearest neighbour); its fills still
            // address it in its own pixels. A filtered picture is filtered at
            // its own size or not at all.
            bool ok = b && b->pixels && b->width > 0 && b->height > 0 &&
                      (!filtered || (b->width <= maxTexture_ && b->height <= maxTexture_)) &&
                      (b->format == SamplerBitmap::kArgb || b->format == SamplerBitmap::kRgb555 ||
                       (b->format == SamplerBitmap::kPalette && b->colourTable));
            if (ok)
                uploadPixels(*b, t);
            if (b && !filtered)
                bitmap->unlockPixels();
            if (t.texture && filtered) {
                t.texture = runFilters(filtered->filters, filtered->scale, t.texture, t.width, t.height);
                if (t.texture && filtered->owner) {
                    FilteredTexture& k = filteredTextures_[filtered->owner];
                    if (k.texture && k.texture != t.texture)
                        deleteTexture(k.texture);
                    k = FilteredTexture{filtered->version, t.width, t.height, t.texture, frame_};
                    t.kept = true;
                }
            }
            if (t.texture && version != 0) {
                FilteredTexture& k = keptBitmaps_[id.key];
                if (k.texture && k.texture != t.texture)
                    deleteTexture(k.texture);
                k = FilteredTexture{version, t.width, t.height, t.texture, frame_};
                t.kept = true;
            }
            it = frameTextures_.emplace(bitmap, t).first;
        }
        held = &it->second;
    }
    if (!held->texture)
        return nullptr;
    bindTexture(held->texture);
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    if (held->filter != filter) {
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        held->filter = filter;
        // A kept bitmap's texture starts the next frame with these filters.
        if (held->kept)
            if (auto k = keptBitmaps_.find(bitmap->pixelsIdentity().key | uint64_t(held->level ? levels : 0) << 56);
                k != keptBitmaps_.end() && k->second.texture == held->texture)
                k->second.filter = filter;
    }
    return held;
}

void GPURenderDevice::upload(const float* vertices, const uint16_t* indices, const GPUTriangleBatch& batch)
{
    bindBuffers(vertexBuffer_, indexBuffer_);
    gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(batch.vertexCount) * 8, vertices + size_t(batch.firstVertex) * 2,
                   GL_STREAM_DRAW);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(batch.indexCount) * 2, indices + batch.firstIndex, GL_STREAM_DRAW);
    gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
}

bool GPURenderDevice::outOfMemory()
{
    // An error queued before the uploads (another call's) must not hide
    // theirs: all are read, a bounded number (a lost context may answer an
    // error forever).
    const GLErrors errors = readGLErrors(gl_);
    // Another call's error: the frame's end must still see that the frame
    // went wrong.
    otherErrors_ = otherErrors_ || errors.other;
    if (errors.outOfMemory && onOutOfMemory)
        onOutOfMemory();
    return errors.outOfMemory;
}

bool GPURenderDevice::keepInBuffers(std::unique_ptr<GLBuffer>& vertexBuffer, std::unique_ptr<GLBuffer>& indexBuffer,
                                    const std::vector<float>& vertices, int32_t components,
                                    const std::vector<uint16_t>& indices)
{
    if (vertexBuffer && indexBuffer && vertexBuffer->hasStorage() && indexBuffer->hasStorage())
        return true;
    vertexBuffer = buffers_.createBuffer();
    indexBuffer = buffers_.createBuffer();
    vertexBuffer->uploadVertices(4, components, int32_t(vertices.size() / size_t(components)), vertices.data());
    indexBuffer->uploadIndices(int32_t(indices.size()), indices.data());
    boundArray_ = boundElements_ = 0; // the uploads leave nothing bound
    // outOfMemory first: the errors it reads are the uploads' even when
    // the buffers have no name.
    if (outOfMemory() || !vertexBuffer->hasStorage() || !indexBuffer->hasStorage()) {
        vertexBuffer.reset();
        indexBuffer.reset();
        return false;
    }
    return true;
}

void GPURenderDevice::extendDrawnKept(float bounds[4], const std::vector<float>& vertices, size_t stride,
                                      const float m[6], float reach)
{
    if (bounds[0] > bounds[2]) {
        if (vertices.size() < 2)
            return;
        bounds[0] = bounds[2] = vertices[0];
        bounds[1] = bounds[3] = vertices[1];
        for (size_t i = 0; i + 1 < vertices.size(); i += stride) {
            bounds[0] = std::min(bounds[0], vertices[i]);
            bounds[1] = std::min(bounds[1], vertices[i + 1]);
            bounds[2] = std::max(bounds[2], vertices[i]);
            bounds[3] = std::max(bounds[3], vertices[i + 1]);
        }
    }
    // The moved points lie inside the moved corners' hull.
    for (int c = 0; c < 4; ++c) {
        const float x = bounds[c & 1 ? 2 : 0], y = bounds[c & 2 ? 3 : 1];
        const float px = m[0] * x + m[2] * y + m[4], py = m[1] * x + m[3] * y + m[5];
        extendDrawn(px - reach, py - reach);
        extendDrawn(px + reach, py + reach);
    }
}

namespace {

// Fill coordinates from stage pixels: rows (x, y, 1) of the mapping.
void rows(const MATRIX& m, double translationScale, float* mx, float* my)
{
    mx[0] = float(m.a / 65536.0);
    mx[1] = float(m.c / 65536.0);
    mx[2] = float(m.tx / translationScale);
    my[0] = float(m.b / 65536.0);
    my[1] = float(m.d / 65536.0);
    my[2] = float(m.ty / translationScale);
}

// The solid program's colour (premultiplied RGBA) from a colour fill's ARGB.
void solidUniform(const GPUColorFill& fill, float out[4])
{
    out[0] = float((fill.colour >> 16) & 0xff) / 255.0f;
    out[1] = float((fill.colour >> 8) & 0xff) / 255.0f;
    out[2] = float(fill.colour & 0xff) / 255.0f;
    out[3] = float(fill.colour >> 24) / 255.0f;
}

// The spread code of the gradient programs (1 reflect, 2 repeat) from the
// descriptor's (1 repeat, 2 reflect).
float spreadUniform(const GPUGradientFill& g)
{
    return g.spread == 2 ? 1.0f : g.spread == 1 ? 2.0f : 0.0f;
}

} // namespace

int32_t GPURenderDevice::programFor(const GPUFill& fill)
{
    switch (fill.kind) {
    case GPUFill::kColor:
        return kSolid;
    case GPUFill::kBitmap:
        return kBitmap;
    case GPUFill::kGradient: {
        const int32_t type = static_cast<const GPUGradientFill&>(fill).type;
        return type == GPUGradientFill::kLinear ? kLinear : type == GPUGradientFill::kRadial ? kRadial : kFocal;
    }
    default:
        return -1;
    }
}

namespace {

// The descriptor's program and the values its programs take made from it.
void takeDescriptor(GPUMeshFill& out)
{
    out.program = GPURenderDevice::programFor(*out.descriptor());
    if (const GPUColorFill* solid = out.as<GPUColorFill>()) {
        solidUniform(*solid, out.colour);
    } else if (const GPUBitmapFill* bitmap = out.as<GPUBitmapFill>()) {
        out.smooth = bitmap->smooth != 0;
        out.repeat = bitmap->repeat != 0;
    } else if (const GPUGradientFill* gradient = out.as<GPUGradientFill>()) {
        out.spread = spreadUniform(*gradient);
        out.focal = gradient->focal;
    }
}

} // namespace

bool GPURenderDevice::describeFill(RColor& c, GPUMeshFill& out)
{
    if (!canDraw(c))
        return false;
    out = GPUMeshFill{};
    switch (c.kind) {
    case RColor::kSolid: {
        const WideColor& w = c.colour;
        auto byte = [](uint16_t v) { return uint32_t(std::min(v, uint16_t(255))); };
        GPUColorFill& solid = out.descriptorFill.emplace<GPUColorFill>();
        solid.setColor(byte(w.alpha) << 24 | byte(w.red) << 16 | byte(w.green) << 8 | byte(w.blue));
        takeDescriptor(out);
        out.blend = solid.translucent;
        return true;
    }
    case RColor::kGradient: {
        RGradientFill* g = c.gradientFill();
        if (!c.isBuilt())
            c.buildCache();
        if (!g->ramp)
            return false;
        const GradientRecord& rec = g->gradient;
        GPUGradientFill& gradient = out.descriptorFill.emplace<GPUGradientFill>(
            g->type == 0x10 ? GPUGradientFill::kLinear : g->type == 0x12 ? GPUGradientFill::kRadial : GPUGradientFill::kFocal);
        gradient.setStops(std::min<int>(rec.stopCount, GradientRecord::kMaxStops), rec.stopColours, rec.stopRatios);
        gradient.setInterpolation((g->flags & 3) == 1 ? 1 : 0);
        // The fill's spread (1 reflect, 2 repeat) as the descriptor's.
        const uint8_t spread = g->spreadMode();
        gradient.setSpread(spread == 1 ? 2 : spread == 2 ? 1 : 0);
        // The focal point stays 250/256 of the radius from the centre at
        // most, as the rasteriser keeps it (the descriptor's clamp).
        gradient.setFocal(float(g->focalPoint) / 256.0f);
        gradient.setMatrix(g->matrix);
        takeDescriptor(out);
        rows(g->deviceToGradient, 256.0, out.mapX, out.mapY);
        std::memcpy(out.madeX, out.mapX, sizeof out.madeX);
        std::memcpy(out.madeY, out.mapY, sizeof out.madeY);
        out.gradientMatrix = g->matrix;
        out.gradientType = g->type;
        // Opaque stops give an opaque ramp.
        const bool opaque = gradient.count > 0 && !gradient.translucent;
        // A gradient without stops counts as opaque where it was filed (no
        // stop lets light through): its ramp is written, not blended, as
        // the rasteriser paints it (black on the stage).
        out.blend = !opaque && !(g->gradient.stopCount == 0 && c.blendMode == 0);
        return true;
    }
    case RColor::kShader: {
        // A bitmap in perspective: (u t, v t, t) from the centres of stage
        // pixels.
        PerspectiveBitmap b;
        if (!perspectiveOf(c, b))
            return false;
        const PerspectiveFillRecord& r = *b.record;
        GPUBitmapFill& bitmap = out.descriptorFill.emplace<GPUBitmapFill>();
        bitmap.smooth = b.smooth ? 1 : 0;
        bitmap.repeat = b.repeat ? 1 : 0;
        bitmap.translucent = true; // the device does not look at the pixels
        takeDescriptor(out);
        out.bitmap = b.bitmap;
        out.perspective = true;
        // The samplers' positions are 16.16: a repeating bitmap wraps at
        // one (then spans maxU texels), a clipped one is clamped to maxU.
        float* planes[3] = {out.mapX, out.mapY, out.mapW};
        for (int k = 0; k < 3; ++k) {
            const float scale = k < 2 ? 1.0f / 65536.0f : 1.0f;
            planes[k][0] = r.planes[k][0] * scale;
            planes[k][1] = r.planes[k][1] * scale;
            planes[k][2] = (r.planes[k][2] + r.planes[k][0] * r.offsetX + r.planes[k][1] * r.offsetY) * scale;
        }
        // The descriptor's 3D mapping: rows (u t, v t, t) of stage pixels.
        float projection[16] = {};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                projection[k * 4 + j] = planes[k][j];
        projection[15] = 1;
        bitmap.setProjection(projection);
        out.spread = b.repeat ? float(r.maxU) : float(r.maxU) / 65536.0f;
        out.focal = b.repeat ? float(r.maxV) : float(r.maxV) / 65536.0f;
        out.transform = b.transform.flags != 0;
        transformUniforms(b.transform, out.mul, out.add);
        out.transformKind = transformKind(b.transform, c.owner ? c.owner->swfVersion : 10, c.blendMode != 0);
        out.blend = true;
        return true;
    }
    case RColor::kBitmap: {
        RBitmapFill* f = c.bitmapFill();
        GPUBitmapFill& bitmap = out.descriptorFill.emplace<GPUBitmapFill>();
        bitmap.smooth = (f->fillType & 2) ? 0 : 1;
        bitmap.repeat = (f->fillType & 1) ? 0 : 1;
        bitmap.translucent = true; // the device does not look at the pixels
        bitmap.setMatrix(f->matrix);
        takeDescriptor(out);
        out.bitmap = f->bitmap;
        // A cached surface's texture holds the device's samples, sampled at
        // each, unless it was kept at one texel a pixel.
        if (auto* surface = dynamic_cast<RenderSurfacePicture*>(f->bitmap)) {
            auto k = surfaceTextures_.find(surface->owner);
            out.pixelCentres = k != surfaceTextures_.end() && k->second.version == surface->version &&
                               k->second.ownPixels;
        } else {
            out.pixelCentres = true;
        }
        out.fillMatrix = f->matrix;
        rows(f->deviceToBitmap, 65536.0, out.mapX, out.mapY);
        out.nearModern = !c.owner || c.owner->swfVersion >= 8;
        if (!out.smooth && out.pixelCentres)
        {
            out.nearest = nearestRows(f->deviceToBitmap, out.nearModern, out.nearU, out.nearV);
            out.nearMatrix = f->deviceToBitmap;
        }
        const ColorTransform& ct = f->colorTransform;
        out.transform = ct.flags != 0;
        transformUniforms(ct, out.mul, out.add);
        out.transformKind = transformKind(ct, c.owner ? c.owner->swfVersion : 10, c.blendMode != 0);
        out.blend = true;
        return true;
    }
    default:
        return false;
    }
}

bool GPURenderDevice::lendNearestRows(GPUMeshFill& fill, const MATRIX& deviceToBitmap)
{
    const GPUBitmapFill* bitmap = fill.as<GPUBitmapFill>();
    if (!bitmap || bitmap->smooth || !fill.pixelCentres || fill.perspective)
        return false;
    fill.nearest = nearestRows(deviceToBitmap, fill.nearModern, fill.nearU, fill.nearV);
    fill.nearMatrix = deviceToBitmap;
    fill.nearDrawn = fill.nearest;
    return true;
}

bool GPURenderDevice::lendGradientRows(GPUMeshFill& fill, const MATRIX* deviceToGradient, const float move[6])
{
    if (!fill.as<GPUGradientFill>())
        return false;
    if (!deviceToGradient) {
        std::memcpy(fill.mapX, fill.madeX, sizeof fill.mapX);
        std::memcpy(fill.mapY, fill.madeY, sizeof fill.mapY);
        return true;
    }
    // The frame's rows of stage pixels, after the move from the mesh's own
    // pixels to them (the program maps the mesh's points).
    double x[3], y[3];
    float fx[3], fy[3];
    rows(*deviceToGradient, 256.0, fx, fy);
    for (int k = 0; k < 3; ++k)
        x[k] = fx[k], y[k] = fy[k];
    auto compose = [&](const double* r, float* out) {
        out[0] = float(r[0] * move[0] + r[1] * move[1]);
        out[1] = float(r[0] * move[2] + r[1] * move[3]);
        out[2] = float(r[0] * move[4] + r[1] * move[5] + r[2]);
    };
    compose(x, fill.mapX);
    compose(y, fill.mapY);
    return true;
}

bool GPURenderDevice::stagePixelRows(const GPUMeshFill& f, const float move[6], float snap[4])
{
    // The fill's linear part after the inverse of the move's: bitmap units
    // per stage pixel where the mesh is drawn.
    const double det = double(move[0]) * move[3] - double(move[1]) * move[2];
    if (!f.pixelCentres || f.perspective || !std::isfinite(det) || std::fabs(det) <= 1e-12)
        return false;
    const double i00 = move[3] / det, i01 = -move[2] / det, i10 = -move[1] / det, i11 = move[0] / det;
    snap[0] = float(f.mapX[0] * i00 + f.mapX[1] * i10);
    snap[1] = float(f.mapX[0] * i01 + f.mapX[1] * i11);
    snap[2] = float(f.mapY[0] * i00 + f.mapY[1] * i10);
    snap[3] = float(f.mapY[0] * i01 + f.mapY[1] * i11);
    return true;
}

int GPURenderDevice::halfSizeLevels(const GPUMeshFill& f, const float move[6])
{
    // As the rasteriser's bitmap fills: one level for each halving while
    // more than two bitmap pixels (0x1ffff in 16.16) fall on a stage pixel
    // along the shorter way.
    float r[4] = {0, 0, 0, 0};
    if (!stagePixelRows(f, move, r))
        return 0;
    const double a = double(r[0]) * 65536, c = double(r[1]) * 65536, b = double(r[2]) * 65536,
                 d = double(r[3]) * 65536;
    double h = std::sqrt(std::min({a * a + c * c, b * b + d * d, a * a + b * b, c * c + d * d}));
    int levels = 0;
    for (; h > double(0x1ffff) && levels < 30; h /= 2)
        ++levels;
    return levels;
}

bool GPURenderDevice::setupFill(const GPUMeshFill& f, const float move[6], bool stroke)
{
    // What is queued is drawn first (glyphs bind their own textures).
    flushSolid();
    // The program and its values come from the fill's descriptor.
    const GPUFill* d = f.descriptor();
    if (!d)
        return false;
    const int32_t program = programFor(*d);
    uint32_t ramp = 0;
    const FrameTexture* t = nullptr;
    FrameTexture videoSize;
    VideoTexture* videoPlanes = nullptr;
    const GPUBitmapFill* b = f.as<GPUBitmapFill>();
    const GPUGradientFill* g = f.as<GPUGradientFill>();
    if (g) {
        ramp = rampTexture(*g);
    } else if (b) {
        // A video picture's fill is drawn from its planes; its ARGB pixels
        // where they cannot be staged, for strokes and repeated fills.
        auto* video = stroke || b->repeat ? nullptr : dynamic_cast<RenderVideoPicture*>(f.bitmap);
        if (video && (videoPlanes = stageVideoPlanes(*video))) {
            videoSize.width = video->width();
            videoSize.height = video->height();
            t = &videoSize;
            // A smoothed picture is drawn from its frame converted into an
            // RGBA texture, as a bitmap.
            if (b->smooth && convertSmoothedVideo_ && convertVideoFrame(*videoPlanes)) {
                videoSize.texture = videoPlanes->rgba->texture();
                videoSize.filter = GL_LINEAR;
                videoPlanes = nullptr;
            }
        } else if (!f.bitmap || !(t = bitmapTexture(f.bitmap, b->smooth, halfSizeLevels(f, move)))) {
            return false;
        }
    } else if (!stroke || program != kSolid) {
        return false; // solid meshes go through appendSolid
    }
    const int32_t kind = videoPlanes ? (b->smooth ? kVideoYuv : kVideoYuvNearest)
                         : stroke ? strokeProgram(program) : program;
    if (kind < 0 || !useProgram(kind))
        return false;
    GLProgram& p = *programs_[kind];
    if (videoPlanes) {
        videoUniforms(p, *videoPlanes);
        ++videoPlaneDraws_;
    }
    StrokeUniforms& u = strokeUniforms_[kind];
    FillUniforms& c = fillUniforms_[kind];
    const bool fillMoved = !stroke && (!c.known || std::memcmp(c.move, move, sizeof c.move) != 0);
    if (!stroke)
        std::memcpy(c.move, move, sizeof c.move);
    if (fillMoved || (stroke && (!u.known || std::memcmp(u.move, move, sizeof u.move) != 0))) {
        p.setUniform4fv("u_move", move, 1);
        p.setUniform2f("u_moveOffset", move[4], move[5]);
        if (g) {
            const float det = move[0] * move[3] - move[1] * move[2];
            const float unmove[4] = {det != 0 ? move[3] / det : 0.0f, det != 0 ? -move[1] / det : 0.0f,
                                     det != 0 ? -move[2] / det : 0.0f, det != 0 ? move[0] / det : 0.0f};
            p.setUniform4fv("u_unmove", unmove, 1);
        }
        if (stroke) {
            std::memcpy(u.move, move, sizeof u.move);
            if (!u.known)
                u.depth = std::nanf("");
            u.known = true;
        }
    }
    if (program == kSolid) {
        float colour[4];
        solidUniform(*f.as<GPUColorFill>(), colour);
        p.setUniform4fv("u_solidColor", colour, 1);
        setBlend(f.blend);
        c.known = !stroke;
        return true;
    }
    auto set1 = [&](const char* name, float& held, float v) {
        if (!c.known || held != v)
            p.setUniform1f(name, v);
        held = v;
    };
    switch (program) {
    case kBitmap: {
        // A half-size level is addressed in its own pixels: the rows halved
        // once a level.
        const float reduce = t->level > 0 ? std::ldexp(1.0f, -t->level) : 1.0f;
        const float mapX[3] = {f.mapX[0] * reduce, f.mapX[1] * reduce, f.mapX[2] * reduce};
        const float mapY[3] = {f.mapY[0] * reduce, f.mapY[1] * reduce, f.mapY[2] * reduce};
        p.setUniform3fv("u_mapX", mapX, 1);
        p.setUniform3fv("u_mapY", mapY, 1);
        float snap[4] = {0, 0, 0, 0};
        stagePixelRows(f, move, snap);
        for (float& v : snap)
            v *= reduce;
        if (!c.known || std::memcmp(c.snap, snap, sizeof snap) != 0) {
            p.setUniform2f("u_snapX", snap[0], snap[1]);
            p.setUniform2f("u_snapY", snap[2], snap[3]);
            std::memcpy(c.snap, snap, sizeof snap);
        }
        // Smoothed fills of content of version 8 on are sampled as the
        // rasteriser's samplers are: from the pixel's corner, moved by the
        // least of each row's terms and half of what the row's length is
        // short of one texel (texel centres at whole numbers there, at
        // halves here). That is the pixel's centre unless the fill shears.
        float offset[2] = {0, 0};
        if (b->smooth && f.nearModern && (snap[0] != 0 || snap[1] != 0 || snap[2] != 0 || snap[3] != 0)) {
            auto shift = [](float a, float c) {
                const float sampler = std::min({a, c, 0.0f}) - (1.0f - std::sqrt(a * a + c * c)) / 2 + 0.5f;
                return sampler - (a + c) / 2;
            };
            offset[0] = shift(snap[0], snap[1]);
            offset[1] = shift(snap[2], snap[3]);
        }
        if (!c.known || c.offset[0] != offset[0] || c.offset[1] != offset[1]) {
            p.setUniform2f("u_offset", offset[0], offset[1]);
            c.offset[0] = offset[0];
            c.offset[1] = offset[1];
        }
        set1("u_perspective", c.perspective, f.perspective ? 1.0f : 0.0f);
        // The exact texels where the mesh is drawn where it was made, or
        // wherever it is drawn with the frame's own rows.
        const bool unmoved = move[0] == 1 && move[1] == 0 && move[2] == 0 && move[3] == 1 && move[4] == 0 && move[5] == 0;
        const bool nearest = f.nearest && !f.perspective && (unmoved || f.nearDrawn);
        set1("u_nearest", c.nearest, nearest ? 1.0f : 0.0f);
        if (nearest) {
            // A level's texels from the rows halved as the rasteriser
            // halves its mapping (each term cut toward zero).
            float u[8], v[8];
            const float* nu = f.nearU;
            const float* nv = f.nearV;
            if (t->level > 0) {
                MATRIX m = f.nearMatrix;
                for (int i = 0; i < t->level; ++i)
                    m.a /= 2, m.b /= 2, m.c /= 2, m.d /= 2, m.tx /= 2, m.ty /= 2;
                if (nearestRows(m, f.nearModern, u, v))
                    nu = u, nv = v;
            }
            p.setUniform4fv("u_nearU0", nu, 1);
            p.setUniform4fv("u_nearU1", nu + 4, 1);
            p.setUniform4fv("u_nearV0", nv, 1);
            p.setUniform4fv("u_nearV1", nv + 4, 1);
        }
        if (f.perspective) {
            p.setUniform3fv("u_mapW", f.mapW, 1);
            p.setUniform2f("u_max", f.spread, f.focal); // the last texel's position
        }
        if (!c.known || c.size[0] != float(t->width) || c.size[1] != float(t->height))
            p.setUniform2f("u_size", float(t->width), float(t->height));
        c.size[0] = float(t->width);
        c.size[1] = float(t->height);
        // A picture copied whole pixels (a cached surface, unsmoothed) is
        // sampled at each of the device's samples up to its outer ones; a
        // smoothed one is held at its outer pixels' centres, as the
        // rasteriser's smoothed samplers hold it.
        const bool texels = !b->smooth && t->texelsWide > 0 && t->texelsHigh > 0;
        const float edge[2] = {0.5f / float(texels ? t->texelsWide : t->width),
                               0.5f / float(texels ? t->texelsHigh : t->height)};
        if (!c.known || c.edge[0] != edge[0] || c.edge[1] != edge[1])
            p.setUniform2f("u_edge", edge[0], edge[1]);
        c.edge[0] = edge[0];
        c.edge[1] = edge[1];
        set1("u_repeat", c.repeat, b->repeat ? (b->smooth ? 2.0f : 1.0f) : 0.0f);
        // u_texture samples unit 0, as every sampler does from its link.
        set1("u_transform", c.transform, f.transform ? f.transformKind : 0.0f);
        if (f.transform) {
            p.setUniform4fv("u_mul", f.mul, 1);
            p.setUniform4fv("u_add", f.add, 1);
        }
        break;
    }
    default:
        bindTexture(ramp);
        p.setUniform3fv("u_mapX", f.mapX, 1);
        p.setUniform3fv("u_mapY", f.mapY, 1);
        set1("u_spread", c.spread, spreadUniform(*g));
        set1("u_focal", c.focal, g->focal);
        break;
    }
    c.known = true;
    setBlend(f.blend);
    return true;
}

void GPURenderDevice::appendSolid(const float* xy, uint32_t count, const uint16_t* indices, uint32_t indexCount,
                                  const float m[6], const float colour[4])
{
    flushGlyphs();
    if (runVertices_ + count > TessellationLimits::kMaxBatchVertices)
        flushSolid();
    uint8_t rgba[4];
    for (int i = 0; i < 4; ++i)
        rgba[i] = uint8_t(std::lround(std::clamp(colour[i], 0.0f, 1.0f) * 255.0f));
    runTranslucent_ = runTranslucent_ || rgba[3] < 255;
    const size_t at = run_.size();
    run_.resize(at + size_t(count) * 12);
    uint8_t* out = run_.data() + at;
    for (uint32_t i = 0; i < count; ++i, out += 12) {
        const float x = xy[2 * i], y = xy[2 * i + 1];
        const float p[2] = {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
        extendDrawn(p[0], p[1]);
        std::memcpy(out, p, 8);
        std::memcpy(out + 8, rgba, 4);
    }
    const uint16_t base = uint16_t(runVertices_);
    for (uint32_t i = 0; i < indexCount; ++i)
        runIndices_.push_back(uint16_t(base + indices[i]));
    runVertices_ += count;
}

bool GPURenderDevice::flushSolid()
{
    const bool glyphs = flushGlyphs();
    return flushSolidRun() && glyphs;
}

bool GPURenderDevice::flushSolidRun()
{
    if (runIndices_.empty()) {
        run_.clear();
        runVertices_ = 0;
        runTranslucent_ = false;
        return true;
    }
    const bool ok = useProgram(kSolid);
    if (ok) {
        // A run of opaque colours only is drawn without blending; opaque
        // colours in a run that blends are themselves over anything.
        setBlend(runTranslucent_);
        drawStreamed(run_.data(), run_.size(), runIndices_, 12, 1, 4, GL_UNSIGNED_BYTE, GL_TRUE);
    }
    run_.clear();
    runIndices_.clear();
    runVertices_ = 0;
    runTranslucent_ = false;
    return ok;
}

void GPURenderDevice::setClip(const SRECT* r, double units)
{
    if (!r) {
        if (scissor_) {
            flushSolid();
            scissor_ = false;
            scissorTo(nullptr);
        }
        return;
    }
    // Device units to pixels of the target (y up).
    const double k = double(samples_) / (units > 0 ? units : 1);
    const double limit =
        double(std::max({width_, height_, originX_ + targetWidth_ / samples_, originY_ + targetHeight_ / samples_})) *
        samples_;
    // A surface may begin above or left of the stage (a filter's margin
    // past its edge): its clips reach as far.
    const long low = long(std::min({0, originX_, originY_})) * samples_ - 1;
    auto px = [&](int32_t v) { return int32_t(std::clamp(std::lround(v * k), low, long(limit) + 1)); };
    const int32_t x0 = px(r->xmin), x1 = px(r->xmax), y0 = px(r->ymin), y1 = px(r->ymax);
    const int32_t ox = originX_ * samples_, oy = originY_ * samples_;
    int32_t rect[4] = {x0 - ox, flipRows_ ? targetHeight_ - (y1 - oy) : y0 - oy, std::max(0, x1 - x0),
                       std::max(0, y1 - y0)};
    if (scissor_ && std::memcmp(rect, scissorRect_, sizeof rect) == 0)
        return;
    flushSolid();
    std::memcpy(scissorRect_, rect, sizeof rect);
    scissor_ = true;
    scissorTo(scissorRect_);
}

bool GPURenderDevice::drawMesh(const GPUFillMesh& mesh)
{
    GPUMeshFill f;
    static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
    if (!describeFill(*mesh.colour, f))
        return false;
    if (f.program == kSolid) {
        for (const GPUTriangleBatch& b : mesh.batches)
            appendSolid(mesh.vertices.data() + size_t(b.firstVertex) * 2, b.vertexCount, mesh.indices.data() + b.firstIndex,
                        b.indexCount, kIdentity, f.colour);
        return true;
    }
    if (!setupFill(f, kIdentity))
        return false;
    for (size_t i = 0; i + 1 < mesh.vertices.size(); i += 2)
        extendDrawn(mesh.vertices[i], mesh.vertices[i + 1]);
    clearLayerIfPending();
    for (const GPUTriangleBatch& b : mesh.batches) {
        upload(mesh.vertices.data(), mesh.indices.data(), b);
        gl_.DrawElements(GL_TRIANGLES, GLsizei(b.indexCount), GL_UNSIGNED_SHORT, nullptr);
    }
    return true;
}

bool GPURenderDevice::drawStroke(const GPUStrokeMesh& stroke)
{
    static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
    GPUMeshFill f;
    if (!stroke.colour || !describeFill(*stroke.colour, f))
        return false;
    return drawStrokeArrays(stroke.vertices, stroke.indices, stroke.halfWidth, f, kIdentity, stroke.lineWidth);
}

void GPURenderDevice::chooseDepthStep()
{
    GLint bits = 0;
    if (gl_.GetIntegerv)
        gl_.GetIntegerv(GL_DEPTH_BITS, &bits);
    // Window depths are (z + 1) / 2: a clip step of 2^(9 - bits) is 256
    // levels of the buffer, exact in floats down to -1.
    depthStep_ = 1.0f / 1024.0f;
    if (bits >= 16 && bits <= 32)
        depthStep_ = std::min(depthStep_, std::ldexp(1.0f, 9 - std::min(int(bits), 24)));
    depthSteps_ = int32_t(std::lround(2.0f / depthStep_)) - 1;
    if (depthStepLimit_ > 0)
        depthSteps_ = std::min(depthSteps_, depthStepLimit_);
}

void GPURenderDevice::takeDepth()
{
    // Before the target's colours are cleared, its stencil and depth are
    // cleared with them in the same clear, as when first used. Where that
    // clear is the frame's dirty rectangle alone, the depths go on below
    // those the frames before left outside it: started again there, a
    // later frame whose rectangle reaches those (its colours cleared
    // without the depths, by a fill drawn first) would take a depth one of
    // them holds, and its stroke would not show where that one lay.
    if (!depthStencilCleared_ && colourPending_ && layers_.empty())
        clearDepthStencilUnflushed();
    if (!depthKnown_)
        chooseDepthStep();
    const float lowest = 1.0f - float(depthSteps_) * depthStep_;
    if (!depthKnown_ || layerDepth_ - depthStep_ < lowest - 0.5f * depthStep_) {
        if (!depthStencilCleared_) {
            clearDepthStencilUnflushed();
        } else {
            gl_.Disable(GL_SCISSOR_TEST);
            gl_.DepthMask(GL_TRUE);
            gl_.Clear(GL_DEPTH_BUFFER_BIT);
            applyScissor();
            ++depthClears_;
        }
        layerDepth_ = 1.0f;
        depthKnown_ = true;
    }
    layerDepth_ -= depthStep_;
}

void GPURenderDevice::beginStrokeLayer()
{
    if (!strokeGroupOpen_) {
        // Each layer draws at a depth of its own, below those of the
        // layers drawn before (this frame's and the frames' before, whose
        // depths stay in the buffer: it is not cleared each frame); once the
        // depths run out they start again over a cleared buffer (else a
        // stroke would not show where one drawn as many layers before lay).
        takeDepth();
        strokeGroupOpen_ = true;
        ++depthLayers_;
    }
    // A pixel is drawn where the layer has not drawn yet, and then holds
    // the layer's depth.
    gl_.Enable(GL_DEPTH_TEST);
    gl_.DepthFunc(GL_NOTEQUAL);
    gl_.DepthMask(GL_TRUE);
}

void GPURenderDevice::endStrokeLayer()
{
    gl_.Disable(GL_DEPTH_TEST);
}

bool GPURenderDevice::drawsLines(float width)
{
    if (!gl_.LineWidth || !gl_.GetFloatv)
        return false;
    if (lineWidths_[1] == 0) {
        GLfloat range[2] = {1, 1};
        gl_.GetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
        lineWidths_[0] = range[0] > 0 ? range[0] : 1;
        lineWidths_[1] = range[1] >= lineWidths_[0] ? range[1] : lineWidths_[0];
    }
    const float w = std::max(1.0f, width * float(samples_));
    return w <= lineWidths_[1];
}

bool GPURenderDevice::drawStrokeArrays(const std::vector<float>& vertices, const std::vector<uint16_t>& indices,
                                       float halfWidth, const GPUMeshFill& fill, const float m[6], float lineWidth,
                                       GPUKeptStroke* kept, GPUKeptShape* shape)
{
    if (indices.empty())
        return true;
    if (lineWidth > 0 && !drawsLines(lineWidth))
        return false;
    if (!setupFill(fill, m, true))
        return false;
    GLProgram& p = *programs_[strokeProgram(fill.program)];
    StrokeUniforms& u = strokeUniforms_[strokeProgram(fill.program)];
    if (u.halfWidth != halfWidth) {
        p.setUniform1f("u_halfStrokeWidth", halfWidth);
        u.halfWidth = halfWidth;
    }
    const bool layer = strokeNeedsLayer(fill) && depth_;
    if (layer)
        beginStrokeLayer();
    const float depth = layer ? layerDepth_ : 0.0f;
    if (!(u.depth == depth)) {
        p.setUniform1f("u_screenDepth", depth);
        u.depth = depth;
    }
    const float reach = std::max(halfWidth, lineWidth);
    const bool buffered = kept && shape && !shape->clientMemory &&
                          keepInBuffers(kept->vertexBuffer, kept->indexBuffer, vertices, 4, indices);
    if (kept && shape && !buffered)
        shape->useClientMemory();
    if (kept) {
        extendDrawnKept(kept->bounds, vertices, 4, m, reach);
    } else {
        for (size_t i = 0; i + 3 < vertices.size(); i += 4) {
            const float x = vertices[i], y = vertices[i + 1];
            const float px = m[0] * x + m[2] * y + m[4], py = m[1] * x + m[3] * y + m[5];
            extendDrawn(px - reach, py - reach);
            extendDrawn(px + reach, py + reach);
        }
    }
    if (lineWidth > 0) {
        // A thin line: the band of its width across the minor axis that GL
        // lines cover is the one the stroker's thin offsets bound.
        const float w = std::max(1.0f, lineWidth * float(samples_));
        if (w != currentLineWidth_) {
            gl_.LineWidth(w);
            currentLineWidth_ = w;
        }
    }
    const uint32_t mode = lineWidth > 0 ? GL_LINES : GL_TRIANGLES;
    if (buffered) {
        clearLayerIfPending();
        bindBuffers(kept->vertexBuffer->name(), kept->indexBuffer->name());
        gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        gl_.EnableVertexAttribArray(3);
        gl_.VertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(uintptr_t(8)));
        gl_.DrawElements(mode, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        gl_.DisableVertexAttribArray(3);
    } else {
        drawStreamed(vertices.data(), vertices.size() * sizeof(float), indices, 16, 3, 2, GL_FLOAT, GL_FALSE, mode);
    }
    if (layer)
        endStrokeLayer();
    return true;
}

void GPURenderDevice::drawStreamed(const void* vertices, size_t bytes, const std::vector<uint16_t>& indices,
                                   int32_t stride, uint32_t attribute, int32_t size, uint32_t type, bool normalised,
                                   uint32_t mode)
{
    bindBuffers(vertexBuffer_, indexBuffer_);
    gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), vertices, GL_STREAM_DRAW);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STREAM_DRAW);
    gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl_.EnableVertexAttribArray(attribute);
    gl_.VertexAttribPointer(attribute, size, type, normalised ? GL_TRUE : GL_FALSE, stride,
                            reinterpret_cast<const void*>(uintptr_t(8)));
    clearLayerIfPending();
    gl_.DrawElements(mode, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
    gl_.DisableVertexAttribArray(attribute);
}

void GPURenderDevice::drawCoverage(const GPUFillMesh& mesh)
{
    static const float kIdentity[6] = {1, 0, 0, 1, 0, 0};
    static const float kWhite[4] = {1, 1, 1, 1};
    for (const GPUTriangleBatch& b : mesh.batches)
        appendSolid(mesh.vertices.data() + size_t(b.firstVertex) * 2, b.vertexCount, mesh.indices.data() + b.firstIndex,
                    b.indexCount, kIdentity, kWhite);
}

bool GPURenderDevice::drawKept(GPUKeptShape& shape, const float move[6])
{
    size_t stroke = 0;
    auto strokesBefore = [&](size_t mesh) {
        for (; stroke < shape.strokeMeshes.size() && shape.strokeMeshes[stroke].before <= mesh; ++stroke) {
            GPUKeptStroke& k = shape.strokeMeshes[stroke];
            if (k.newGroup)
                newStrokeGroup();
            if (!drawStrokeArrays(k.vertices, k.indices, k.halfWidth, k.fill, move, k.lineWidth, &k, &shape))
                return false;
        }
        return true;
    };
    for (size_t i = 0; i <= shape.meshes.size(); ++i) {
        if (!strokesBefore(i))
            return false;
        if (i == shape.meshes.size())
            break;
        GPUKeptMesh& m = shape.meshes[i];
        if (m.indices.empty())
            continue;
        // A solid mesh of few vertices is moved on the CPU into the run of
        // solid colours: one draw for the run costs llvmpipe less than a
        // draw of its own each (1,000 small shapes: 22 against 48 ms a
        // frame); a large one is drawn from its buffers.
        const bool inRun = m.fill.program == kSolid && m.vertices.size() < size_t(kBufferedSolidVertices) * 2;
        if (inRun || shape.clientMemory ||
            !keepInBuffers(m.positionBuffer, m.indexBuffer, m.vertices, 2, m.indices)) {
            if (!inRun)
                shape.useClientMemory();
            if (m.fill.program == kSolid) {
                for (const GPUTriangleBatch& b : m.batches)
                    appendSolid(m.vertices.data() + size_t(b.firstVertex) * 2, b.vertexCount,
                                m.indices.data() + b.firstIndex, b.indexCount, move, m.fill.colour);
                continue;
            }
            if (!setupFill(m.fill, move))
                return false;
            extendDrawnKept(m.bounds, m.vertices, 2, move, 0);
            clearLayerIfPending();
            for (const GPUTriangleBatch& b : m.batches) {
                upload(m.vertices.data(), m.indices.data(), b);
                gl_.DrawElements(GL_TRIANGLES, GLsizei(b.indexCount), GL_UNSIGNED_SHORT, nullptr);
            }
            continue;
        }
        if (m.fill.program == kSolid) {
            // Drawn by the stroke program with no normals (its vertices stay
            // where they are), the colour in whole bytes as a run gives it.
            GPUMeshFill f;
            f.descriptorFill = m.fill.descriptorFill; // its colour is in whole bytes
            f.program = kSolid;
            for (int c = 0; c < 4; ++c)
                f.colour[c] = float(std::lround(std::clamp(m.fill.colour[c], 0.0f, 1.0f) * 255.0f)) / 255.0f;
            f.blend = f.colour[3] < 1.0f;
            if (!setupFill(f, move, true))
                return false;
            GLProgram& p = *programs_[kStroke];
            StrokeUniforms& u = strokeUniforms_[kStroke];
            if (u.halfWidth != 0.0f) {
                p.setUniform1f("u_halfStrokeWidth", 0.0f);
                u.halfWidth = 0.0f;
            }
            if (u.depth != 0.0f) {
                p.setUniform1f("u_screenDepth", 0.0f);
                u.depth = 0.0f;
            }
        } else if (!setupFill(m.fill, move)) {
            return false;
        }
        extendDrawnKept(m.bounds, m.vertices, 2, move, 0);
        clearLayerIfPending();
        bindBuffers(m.positionBuffer->name(), m.indexBuffer->name());
        for (const GPUTriangleBatch& b : m.batches) {
            gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8,
                                    reinterpret_cast<const void*>(uintptr_t(b.firstVertex) * 8));
            gl_.DrawElements(GL_TRIANGLES, GLsizei(b.indexCount), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(b.firstIndex) * 2));
        }
    }
    return true;
}

bool GPURenderDevice::drawTriangleMesh(GPUTriangleMesh& mesh, const float move[6], float units)
{
    if (mesh.isEmpty())
        return true;
    if (!mesh.frameFill || !mesh.fill)
        return false;
    const GPUMeshFill& f = *mesh.frameFill;
    const bool mapped = mesh.fill->kind == GPUFill::kBitmap &&
                        static_cast<const GPUBitmapFill&>(*mesh.fill).texturesByMatrix();
    const bool own = f.program == kSolid || (f.program == kBitmap && mapped);
    if (!own) {
        // A bitmap without texture coordinates is the drawing's bitmap fill:
        // its rows map the mesh's own points.
        if (f.program != kBitmap || !setupFill(f, move))
            return false;
    } else {
        flushSolid();
        const FrameTexture* t = nullptr;
        if (f.program == kBitmap && (!f.bitmap || !(t = bitmapTexture(f.bitmap, f.smooth))))
            return false;
        if (!useProgram(kMesh))
            return false;
        GLProgram& p = *programs_[kMesh];
        FillUniforms& c = fillUniforms_[kMesh];
        auto set1 = [&](const char* name, float& held, float v) {
            if (!c.known || held != v)
                p.setUniform1f(name, v);
            held = v;
        };
        if (!c.known || std::memcmp(c.move, move, sizeof c.move) != 0) {
            p.setUniform4fv("u_move", move, 1);
            p.setUniform2f("u_moveOffset", move[4], move[5]);
            std::memcpy(c.move, move, sizeof c.move);
        }
        set1("u_solid", c.spread, t ? 0.0f : 1.0f);
        set1("u_units", c.focal, units > 0 ? units : 1.0f);
        if (!t) {
            p.setUniform4fv("u_solidColor", f.colour, 1);
        } else {
            if (!c.known || c.size[0] != float(t->width) || c.size[1] != float(t->height))
                p.setUniform2f("u_size", float(t->width), float(t->height));
            c.size[0] = float(t->width);
            c.size[1] = float(t->height);
            set1("u_repeat", c.repeat, f.repeat ? 1.0f : 0.0f);
            set1("u_nearest", c.nearest, f.smooth ? 0.0f : 1.0f);
            set1("u_perspective", c.perspective, mesh.perspective ? 1.0f : 0.0f);
        }
        set1("u_transform", c.transform, t && f.transform ? f.transformKind : 0.0f);
        if (t && f.transform) {
            p.setUniform4fv("u_mul", f.mul, 1);
            p.setUniform4fv("u_add", f.add, 1);
        }
        c.known = true;
        setBlend(f.blend);
    }
    if (!mesh.vertexBuffer) {
        gl_.GenBuffers(1, &mesh.vertexBuffer);
        if (mesh.indexCount)
            gl_.GenBuffers(1, &mesh.indexBuffer);
        bindBuffers(mesh.vertexBuffer, mesh.indexBuffer);
        gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(float)), mesh.vertices.data(),
                       GL_STATIC_DRAW);
        if (mesh.indexCount)
            gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(uint16_t)),
                           mesh.indices.data(), GL_STATIC_DRAW);
        if (outOfMemory()) {
            releaseMesh(mesh);
            return false;
        }
    }
    bindBuffers(mesh.vertexBuffer, mesh.indexBuffer);
    gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, GPUTriangleMesh::kStride, nullptr);
    if (own) {
        gl_.EnableVertexAttribArray(2);
        gl_.VertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, GPUTriangleMesh::kStride,
                                reinterpret_cast<const void*>(uintptr_t(8)));
    }
    if (mesh.culling != 0) {
        // The rasteriser keeps the triangles whose area over the stage has
        // the sign opposite to the culling's; the projection may turn the
        // stage over on its way to the window.
        const bool turned = (projection_[0] < 0) != (projection_[1] < 0);
        const bool keepCounterClockwise = (mesh.culling < 0) != turned;
        gl_.Enable(GL_CULL_FACE);
        gl_.CullFace(keepCounterClockwise ? GL_BACK : GL_FRONT);
    }
    clearLayerIfPending();
    if (mesh.indexCount)
        gl_.DrawElements(GL_TRIANGLES, GLsizei(mesh.indexCount), GL_UNSIGNED_SHORT, nullptr);
    else
        gl_.DrawArrays(GL_TRIANGLES, 0, GLsizei(mesh.vertexCount / 3 * 3));
    if (mesh.culling != 0)
        gl_.Disable(GL_CULL_FACE);
    if (own)
        gl_.DisableVertexAttribArray(2);
    return true;
}

void GPURenderDevice::setProjection(const float p[4])
{
    if (std::memcmp(p, projection_, sizeof projection_) != 0) {
        std::memcpy(projection_, p, sizeof projection_);
        current_ = -1; // each program takes the new projection when next used
    }
}

bool GPURenderDevice::hasSurface(const void* owner, uint64_t version, int32_t width, int32_t height) const
{
    auto k = surfaceTextures_.find(owner);
    return k != surfaceTextures_.end() && k->second.version == version && k->second.width == width &&
           k->second.height == height && k->second.texture;
}

bool GPURenderDevice::fitsSurface(int32_t width, int32_t height, int64_t pixelsOpen) const
{
    if (!fitsSurfaceAt(width, height, pixelsOpen, samples_, multisample_))
        return false;
    // Over multisampled targets the room is counted for the supersampled
    // form a filter input takes (beginSurface), so that every surface the
    // stage pass finds room for has it in either form.
    if (multisample_ < 2 || filterSamples_ < 2)
        return true;
    const int64_t bytesPerPixel = int64_t(filterSamples_) * filterSamples_ * 8;
    return pixelsOpen <= kMaxSurfaceBytes / bytesPerPixel &&
           (pixelsOpen + int64_t(width) * height) * bytesPerPixel <= kMaxSurfaceBytes;
}

bool GPURenderDevice::fitsSurfaceAt(int32_t width, int32_t height, int64_t pixelsOpen, int32_t samples,
                                    int32_t multisample) const
{
    const int64_t w = int64_t(width) * samples, h = int64_t(height) * samples;
    // Colour and depth and stencil a sample, and the resolved colour.
    const int64_t bytesPerPixel =
        multisample >= 2 ? int64_t(multisample) * 8 + 4 : int64_t(samples) * samples * 8;
    return width > 0 && height > 0 && w <= maxTexture_ && h <= maxTexture_ && w * h <= kMaxTargetPixels &&
           pixelsOpen >= 0 && pixelsOpen <= kMaxSurfaceBytes / bytesPerPixel &&
           (pixelsOpen + int64_t(width) * height) * bytesPerPixel <= kMaxSurfaceBytes;
}

void GPURenderDevice::swapTarget(TargetFields& t)
{
    std::swap(framebuffer_, t.framebuffer);
    std::swap(colourTexture_, t.colourTexture);
    std::swap(colourSamples_, t.colourSamples);
    std::swap(resolveFramebuffer_, t.resolveFramebuffer);
    std::swap(stencil_, t.stencil);
    std::swap(depth_, t.depth);
    std::swap(separateDepth_, t.separateDepth);
    std::swap(packedStencil_, t.packedStencil);
    std::swap(targetWidth_, t.width);
    std::swap(targetHeight_, t.height);
    std::swap(samples_, t.samples);
    std::swap(multisample_, t.multisample);
    std::swap(pooled_, t.pooled);
    std::swap(layerTargets_, t.layerTargets);
    std::swap(layers_, t.layers);
    std::swap(scratchTarget_, t.scratchTarget);
    std::swap(depthStencilCleared_, t.depthStencilCleared);
    std::swap(colourPending_, t.colourPending);
    std::swap(dirtyBit_, t.dirtyBit);
    std::swap(clearColour_, t.clearColour);
    std::swap(layerDepth_, t.layerDepth);
    std::swap(depthStep_, t.depthStep);
    std::swap(depthSteps_, t.depthSteps);
    std::swap(depthKnown_, t.depthKnown);
    std::swap(strokeGroupOpen_, t.strokeGroupOpen);
    std::swap(maskWrite_, t.maskWrite);
    std::swap(maskTest_, t.maskTest);
    std::swap(stencilState_, t.stencilState);
    std::swap(scissor_, t.scissor);
    std::swap(scissorRect_, t.scissorRect);
    std::swap(frameClip_, t.frameClip);
    std::swap(frameClipRect_, t.frameClipRect);
    std::swap(targetLinear_, t.targetLinear);
    std::swap(originX_, t.originX);
    std::swap(originY_, t.originY);
    std::swap(flipRows_, t.flipRows);
    float p[4];
    std::memcpy(p, t.projection, sizeof p);
    std::memcpy(t.projection, projection_, sizeof p);
    setProjection(p);
}

bool GPURenderDevice::beginSurface(const void* owner, uint64_t version, int32_t x, int32_t y, int32_t width,
                                   int32_t height, bool filtered)
{
    if (!flushSolid() || !framebuffer_ || width <= 0 || height <= 0 || maskWrite_)
        return false;
    if (!fitsSurface(width, height))
        return false;
    // A surface is drawn as the target it lies in is, but for a filter
    // input over a multisampled one: drawn supersampled where that fits,
    // and what it holds with it.
    int32_t samples = samples_, multisample = multisample_;
    auto bytesAt = [&](int32_t sp, int32_t ms) {
        return int64_t(width) * sp * height * sp * (ms >= 2 ? int64_t(ms) * 8 + 4 : 8);
    };
    if (filtered && multisample_ >= 2 && filterSamples_ > 1 && fitsSurfaceAt(width, height, 0, filterSamples_, 0) &&
        surfaceBytes_ + bytesAt(filterSamples_, 0) <= kMaxSurfaceBytes) {
        samples = filterSamples_;
        multisample = 0;
    }
    const int32_t w = width * samples, h = height * samples;
    const int64_t bytes = bytesAt(samples, multisample);
    if (surfaceBytes_ + bytes > kMaxSurfaceBytes)
        return false;
    // The framebuffer and its buffers come from the pool; the texture is
    // the one the surface's last drawing went into when of this size (the
    // old picture is drawn no more), else a new one.
    GPURenderTarget* target = pool_.take(w, h, multisample, true);
    boundTexture_ = ~0u; // a target built binds its texture
    if (!target) {
        restoreDrawState();
        return false;
    }
    uint32_t texture = 0;
    auto old = surfaceTextures_.find(owner);
    if (old != surfaceTextures_.end() && old->second.texture && old->second.drawnWidth == w &&
        old->second.drawnHeight == h) {
        texture = old->second.texture;
        surfaceTextures_.erase(old);
    } else {
        texture = emptyTexture(w, h);
    }
    const bool made = target->attach(texture);
    OpenSurface s{owner, version, width, height, bytes, {}};
    TargetFields& t = s.below;
    t.pooled = target;
    t.colourTexture = texture;
    t.framebuffer = target->framebuffer();
    t.colourSamples = target->colourSamples();
    t.resolveFramebuffer = target->resolveFramebuffer();
    t.stencil = target->depthStencil().stencil;
    t.depth = target->depthStencil().depth;
    t.separateDepth = target->depthStencil().separateDepth;
    t.packedStencil = target->depthStencil().packed;
    t.width = w;
    t.height = h;
    t.samples = samples;
    t.multisample = multisample;
    t.originX = x;
    t.originY = y;
    t.flipRows = false;
    // Stage pixels of the rectangle onto the texture, its top row first.
    const float p[4] = {2.0f / float(width), 2.0f / float(height), -1.0f - 2.0f * float(x) / float(width),
                        -1.0f - 2.0f * float(y) / float(height)};
    std::memcpy(t.projection, p, sizeof p);
    // The surface becomes the target; t keeps the one below.
    swapTarget(t);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    if (!made || gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
        gl_.GetError() != GL_NO_ERROR) {
        releaseTarget();
        swapTarget(t);
        restoreDrawState();
        return false;
    }
    surfaces_.push_back(std::move(s));
    surfaceBytes_ += bytes;
    if (multisample != surfaces_.back().below.multisample)
        ++supersampledSurfaces_;
    gl_.Viewport(0, 0, w, h);
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.Disable(GL_DEPTH_TEST);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Cleared to transparent before its first draw (with its stencil and
    // depth when a mask or stroke layer comes first) or at its end.
    colourPending_ = true;
    clearColour_ = 0;
    applyStencil();
    ++surfacesDrawn_;
    return true;
}

uint32_t GPURenderDevice::resolveTexture(int32_t width, int32_t height)
{
    if (!useProgram(kResolve))
        return 0;
    const uint32_t source = boundTexture_;
    const GLint filter = samples_ % 2 == 0 ? GL_LINEAR : GL_NEAREST;
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    const uint32_t out = emptyTexture(width, height);
    uint32_t framebuffer = 0;
    gl_.GenFramebuffers(1, &framebuffer);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out, 0);
    const bool ok = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        gl_.Viewport(0, 0, width, height);
        gl_.Disable(GL_SCISSOR_TEST);
        gl_.Disable(GL_STENCIL_TEST);
        gl_.Disable(GL_DEPTH_TEST);
        gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        stencilState_[0] = stencilState_[1] = -1;
        float saved[4];
        std::memcpy(saved, projection_, sizeof saved);
        // The rows stay in the order they have (the program samples by
        // the pixel it writes).
        const float p[4] = {2.0f / float(width), 2.0f / float(height), -1.0f, -1.0f};
        setProjection(p);
        useProgram(kResolve);
        GLProgram& r = *programs_[kResolve];
        r.setUniform1i("u_texture", 0);
        r.setUniform2f("u_texel", 1.0f / float(width * samples_), 1.0f / float(height * samples_));
        // Rows as they are.
        const float texmap[4] = {1.0f / float(width), 1.0f / float(height), 0.0f, 0.0f};
        r.setUniform4fv("u_texmap", texmap, 1);
        bindTexture(source);
        setBlend(false);
        drawQuad(0, 0, float(width), float(height));
        setProjection(saved);
    }
    gl_.DeleteFramebuffers(1, &framebuffer);
    if (!ok) {
        deleteTexture(out);
        return 0;
    }
    return out;
}

bool GPURenderDevice::endSurface(const SurfaceFilterList* filters, const SurfaceFilterScale* scale, bool smoothed)
{
    if (surfaces_.empty())
        return false;
    bool ok = flushSolid();
    if (colourPending_) {
        // A surface nothing drew into is clear.
        gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        clearPendingColour(0);
    }
    OpenSurface s = std::move(surfaces_.back());
    surfaces_.pop_back();
    surfaceBytes_ -= s.bytes;
    if (colourSamples_) {
        const int32_t whole[4] = {0, 0, targetWidth_, targetHeight_};
        resolveRect(framebuffer_, resolveFramebuffer_, whole);
    }
    // The texture is kept; the rest of the surface's target goes (back to
    // the pool).
    uint32_t texture = colourTexture_;
    const uint32_t colourTextureDrawn = texture;
    const int32_t drawnWidth = targetWidth_, drawnHeight = targetHeight_;
    // Filtered at one sample a pixel, as the filters' pixels are: resolved
    // at the samples the surface was drawn at (its own, not the target's
    // below). A surface drawn at one sample a pixel (multisampled targets
    // are resolved into it) is the filters' input as it is: the resolve at
    // factor 1 would copy it texel for texel.
    const bool filtering = filters && scale;
    uint32_t resolved = texture;
    if (filtering && (samples_ != 1 || !filterInputsAsDrawn_)) {
        bindTexture(texture);
        resolved = resolveTexture(s.width, s.height);
    }
    // A picture drawn smoothed samples the surface's pixels, not its
    // samples: resolved to one texel a pixel (kept as drawn should that
    // fail). The filters' output is at one texel a pixel.
    bool ownPixels = smoothed && (filtering || samples_ == 1);
    if (!filtering && smoothed && samples_ != 1) {
        bindTexture(texture);
        resolved = resolveTexture(s.width, s.height);
        ownPixels = resolved != 0;
        if (!resolved)
            resolved = texture;
    }
    colourTexture_ = 0;
    releaseTarget();
    swapTarget(s.below);
    if (!filtering && resolved != texture) {
        deleteTexture(texture);
        texture = resolved;
    }
    if (filtering) {
        if (resolved != texture)
            deleteTexture(texture);
        texture = resolved ? runFilters(*filters, *scale, resolved, s.width, s.height) : 0;
        ok = ok && texture != 0;
        if (!texture) {
            restoreDrawState();
            return false;
        }
    }
    FilteredTexture& k = surfaceTextures_[s.owner];
    if (k.texture && k.texture != texture)
        deleteTexture(k.texture);
    k = FilteredTexture{s.version, s.width, s.height, texture, frame_};
    k.ownPixels = ownPixels;
    if ((!filters || !scale) && texture == colourTextureDrawn) {
        k.drawnWidth = drawnWidth;
        k.drawnHeight = drawnHeight;
    }
    restoreDrawState();
    return ok;
}

void GPURenderDevice::closeSurfaces()
{
    while (!surfaces_.empty()) {
        releaseTarget();
        swapTarget(surfaces_.back().below);
        surfaces_.pop_back();
    }
    surfaceBytes_ = 0;
}

void GPURenderDevice::dropFrameTextures()
{
    auto drop = [this](FrameTexture& t) {
        if (t.texture && !t.kept)
            deleteTexture(t.texture);
    };
    for (auto& t : frameTextures_)
        drop(t.second);
    frameTextures_.clear();
    for (auto& t : levelTextures_)
        drop(t.second);
    levelTextures_.clear();
}

void GPURenderDevice::dropKeptBitmaps()
{
    // At the end of a frame: textures not drawn for a while go, then the
    // least recently drawn while they take more than the budget (this
    // frame's stay).
    for (auto it = videoTextures_.begin(); it != videoTextures_.end();) {
        if (frame_ - it->second.frame > kKeptBitmapFrames) {
            releaseVideoTexture(it->second, false);
            it = videoTextures_.erase(it);
        } else {
            ++it;
        }
    }
    // (A bitmap larger than the largest texture has one of the largest size.)
    auto textureBytes = [this](const FilteredTexture& k) {
        return uint64_t(std::min(k.width, maxTexture_)) * uint64_t(std::min(k.height, maxTexture_)) * 4;
    };
    uint64_t bytes = 0;
    for (auto it = keptBitmaps_.begin(); it != keptBitmaps_.end();) {
        if (frame_ - it->second.frame > kKeptBitmapFrames) {
            deleteTexture(it->second.texture);
            it = keptBitmaps_.erase(it);
        } else {
            bytes += textureBytes(it->second);
            ++it;
        }
    }
    if (bytes <= kKeptBitmapBytes)
        return;
    std::vector<std::pair<uint64_t, uint64_t>> byAge; // last frame drawn, key
    for (const auto& k : keptBitmaps_)
        if (k.second.frame != frame_)
            byAge.emplace_back(k.second.frame, k.first);
    std::sort(byAge.begin(), byAge.end());
    for (size_t i = 0; i < byAge.size() && bytes > kKeptBitmapBytes; ++i) {
        auto it = keptBitmaps_.find(byAge[i].second);
        bytes -= textureBytes(it->second);
        deleteTexture(it->second.texture);
        keptBitmaps_.erase(it);
    }
}

void GPURenderDevice::dropFilteredTextures(bool all)
{
    // Textures this frame did not draw stay for the owners still cached,
    // within kKeptSurfaceBytes (those drawn longest ago go first).
    auto textureBytes = [](const FilteredTexture& k) {
        const int64_t texels = k.drawnWidth > 0 ? int64_t(k.drawnWidth) * k.drawnHeight : int64_t(k.width) * k.height;
        return uint64_t(std::max<int64_t>(texels, 0)) * 4;
    };
    std::vector<std::pair<uint64_t, std::pair<int, const void*>>> byAge; // last frame drawn, map and owner
    uint64_t bytes = 0;
    int map = 0;
    for (auto* kept : {&surfaceTextures_, &filteredTextures_}) {
        for (auto it = kept->begin(); it != kept->end();) {
            if (all || (it->second.frame != frame_ && !keptOwners_.count(it->first))) {
                deleteTexture(it->second.texture);
                it = kept->erase(it);
                continue;
            }
            if (it->second.frame != frame_) {
                bytes += textureBytes(it->second);
                byAge.push_back({it->second.frame, {map, it->first}});
            }
            ++it;
        }
        ++map;
    }
    if (bytes <= kKeptSurfaceBytes)
        return;
    std::sort(byAge.begin(), byAge.end());
    for (size_t i = 0; i < byAge.size() && bytes > kKeptSurfaceBytes; ++i) {
        auto& kept = byAge[i].second.first == 0 ? surfaceTextures_ : filteredTextures_;
        auto it = kept.find(byAge[i].second.second);
        bytes -= textureBytes(it->second);
        deleteTexture(it->second.texture);
        kept.erase(it);
    }
}

void GPURenderDevice::deleteTexture(uint32_t name)
{
    const auto out = handedOut_.find(name);
    if (out != handedOut_.end()) {
        const std::pair<int32_t, int32_t> size = out->second;
        handedOut_.erase(out);
        giveWorkTexture(name, size.first, size.second);
        return;
    }
    if (boundTexture_ == name)
        boundTexture_ = ~0u;
    gl_.DeleteTextures(1, &name);
}

bool GPURenderDevice::endFrame(uint32_t windowFramebuffer, bool windowKept)
{
    if (!flushSolid())
        return false;
    if (atlas_)
        atlas_->endFrame();
    // Callers pop what they opened; a layer or surface left open is dropped.
    closeSurfaces();
    if (!layers_.empty()) {
        for (const OpenLayer& l : layers_)
            layerTargets_[l.target]->dirtyAll = true;
        layers_.clear();
        bindDrawTarget();
    }
    maskWrite_ = maskTest_ = 0;
    dirtyBit_ = 0;
    applyStencil();
    setClip(nullptr, 1);
    // A frame nothing drew into shows its background.
    if (colourPending_)
        clearPendingColour(0);
    dropFrameTextures();
    dropFilteredTextures(false);
    keptOwners_.clear();
    dropKeptBitmaps();
    // The window holds the last frame but this one's dirty rectangle: only
    // that is put into it (the target's rectangle in stage pixels).
    const bool partialWindow = windowKept && frameClip_ && windowFramebuffer == lastWindow_ &&
                               width_ == lastWindowWidth_ && height_ == lastWindowHeight_ && lastWindow_ != 0;
    int32_t windowRect[4] = {};
    for (int i = 0; i < 4 && partialWindow; ++i)
        windowRect[i] = frameClipRect_[i] / samples_;
    lastWindow_ = 0;
    bool frameFailed = false;
    pool_.endFrame();
    dropIdleWorkTextures(false);
    if (colourSamples_) {
        // The samples keep the whole frame: they are resolved straight into
        // the window (where the window takes the blit), the whole stage or
        // what changed.
        const int32_t whole[4] = {0, 0, targetWidth_, targetHeight_};
        frameFailed = gl_.GetError() != GL_NO_ERROR || otherErrors_;
        if (!frameFailed)
            resolveRect(framebuffer_, windowFramebuffer, partialWindow ? frameClipRect_ : whole);
        if (!frameFailed && gl_.GetError() == GL_NO_ERROR) {
            frameClip_ = false;
            gl_.Disable(GL_SCISSOR_TEST);
            gl_.BindFramebuffer(GL_FRAMEBUFFER, windowFramebuffer);
            gl_.Viewport(0, 0, width_, height_);
            if (partialWindow)
                ++partialWindowFrames_;
            stageKept_ = true;
            lastWindow_ = windowFramebuffer;
            lastWindowWidth_ = width_;
            lastWindowHeight_ = height_;
            return true;
        }
        // Else through the resolved texture, which then takes the whole
        // frame.
        resolveRect(framebuffer_, resolveFramebuffer_, whole);
    }
    frameClip_ = false;
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, windowFramebuffer);
    gl_.Viewport(0, 0, width_, height_);
    if (!useProgram(kResolve))
        return false;
    GLProgram& p = *programs_[kResolve];
    p.setUniform1i("u_texture", 0);
    p.setUniform2f("u_texel", 1.0f / float(targetWidth_), 1.0f / float(targetHeight_));
    // Stage rows run down, the target's up.
    const float texmap[4] = {1.0f / float(width_), -1.0f / float(height_), 0.0f, 1.0f};
    p.setUniform4fv("u_texmap", texmap, 1);
    bindTexture(colourTexture_);
    const int32_t linear = samples_ % 2 == 0;
    if (targetLinear_ != linear) {
        const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        targetLinear_ = linear;
    }
    setBlend(false);
    if (partialWindow) {
        gl_.Enable(GL_SCISSOR_TEST);
        gl_.Scissor(windowRect[0], windowRect[1], windowRect[2], windowRect[3]);
        ++partialWindowFrames_;
    }
    drawQuad(0, 0, float(width_), float(height_));
    if (partialWindow)
        gl_.Disable(GL_SCISSOR_TEST);
    stageKept_ = gl_.GetError() == GL_NO_ERROR && !frameFailed && !otherErrors_;
    if (stageKept_) {
        lastWindow_ = windowFramebuffer;
        lastWindowWidth_ = width_;
        lastWindowHeight_ = height_;
    }
    return stageKept_;
}

void GPURenderDevice::drawQuad(float x0, float y0, float x1, float y1)
{
    const float quad[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    bindBuffers(vertexBuffer_, indexBuffer_);
    gl_.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof idx, idx, GL_STREAM_DRAW);
    gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    gl_.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
}

} // namespace coreplayer

namespace coreplayer {

bool GPURenderDevice::drawGlyph(RenderGlyphUse& use)
{
    // Its colour transform goes with its picture (the bitmap fill).
    if (use.transformed)
        return false;
    if (!atlas_)
        atlas_ = std::make_unique<GPUGlyphAtlas>(gl_);
    const RenderGlyphBitmap& g = use.glyph;
    const float quad[4] = {float(use.left), float(use.top), float(use.left + use.kx * g.width),
                           float(use.top + use.ky * g.height)};
    const uint32_t a = use.argb >> 24;
    const uint8_t rgba[4] = {uint8_t((((use.argb >> 16) & 255) * a + 127) / 255),
                             uint8_t((((use.argb >> 8) & 255) * a + 127) / 255), uint8_t(((use.argb & 255) * a + 127) / 255),
                             uint8_t(a)};
    // What was queued in the solid run lies below the glyph.
    flushSolidRun();
    if (!atlas_->addGlyphQuad(&use.glyph, quad, rgba, use.stretched ? use.filter : -1))
        return false;
    // (A stretched glyph's quad reaches further, see GPUGlyphAtlas.)
    const float hx = use.stretched ? 0.5f + std::max(0.5f, float(use.kx) * 0.5f) : 0;
    const float hy = use.stretched ? 0.5f + std::max(0.5f, float(use.ky) * 0.5f) : 0;
    extendDrawn(quad[0] - hx, quad[1] - hy);
    extendDrawn(quad[2] + hx, quad[3] + hy);
    return true;
}

bool GPURenderDevice::flushGlyphs()
{
    if (!atlas_ || !atlas_->hasPending())
        return true;
    return atlas_->flush([this](uint32_t texture, int32_t w, int32_t h, const std::vector<GPUGlyphAtlas::Vertex>& v) {
        return drawGlyphPage(texture, w, h, v);
    });
}

bool GPURenderDevice::drawGlyphPage(uint32_t texture, int32_t width, int32_t height,
                                    const std::vector<GPUGlyphAtlas::Vertex>& vertices)
{
    // The atlas bound the page on unit 0.
    boundTexture_ = texture;
    if (width <= 0 || height <= 0 || !useProgram(kGlyph))
        return false;
    GLProgram& p = *programs_[kGlyph];
    p.setUniform1i("u_texture", 0);
    p.setUniform2f("u_texel", 1.0f / float(width), 1.0f / float(height));
    setBlend(true);
    // Quads in runs that 16-bit indices reach.
    constexpr size_t kQuads = 16383;
    if (quadIndices_.empty()) {
        quadIndices_.resize(kQuads * 6);
        for (size_t q = 0; q < kQuads; ++q) {
            const auto n = uint16_t(q * 4);
            const uint16_t idx[6] = {n, uint16_t(n + 1), uint16_t(n + 2), uint16_t(n + 1), uint16_t(n + 3), uint16_t(n + 2)};
            std::copy(idx, idx + 6, quadIndices_.begin() + ptrdiff_t(q * 6));
        }
    }
    const size_t quads = vertices.size() / 4;
    bindBuffers(vertexBuffer_, indexBuffer_);
    gl_.EnableVertexAttribArray(1);
    gl_.EnableVertexAttribArray(2);
    gl_.EnableVertexAttribArray(4);
    gl_.EnableVertexAttribArray(5);
    constexpr GLsizei kStride = sizeof(GPUGlyphAtlas::Vertex);
    for (size_t first = 0; first < quads; first += kQuads) {
        const size_t n = std::min(kQuads, quads - first);
        gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(n * 4 * kStride), vertices.data() + first * 4, GL_STREAM_DRAW);
        gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(n * 6 * 2), quadIndices_.data(), GL_STREAM_DRAW);
        gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
        gl_.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(uintptr_t(8)));
        gl_.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride, reinterpret_cast<const void*>(uintptr_t(16)));
        gl_.VertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, kStride,
                                reinterpret_cast<const void*>(offsetof(GPUGlyphAtlas::Vertex, du)));
        gl_.VertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, kStride,
                                reinterpret_cast<const void*>(offsetof(GPUGlyphAtlas::Vertex, place)));
        clearLayerIfPending();
        gl_.DrawElements(GL_TRIANGLES, GLsizei(n * 6), GL_UNSIGNED_SHORT, nullptr);
    }
    gl_.DisableVertexAttribArray(1);
    gl_.DisableVertexAttribArray(2);
    gl_.DisableVertexAttribArray(4);
    gl_.DisableVertexAttribArray(5);
    return true;
}

} // namespace coreplayer
