// Filters on the GPU: a filtered object's picture comes unfiltered, is
// uploaded, and each filter of its list runs as passes of a full-target quad
// from one texture into another of the picture's size. The passes do the
// software filters' integer arithmetic in float (every value an exact
// integer), so their pixels are the software filters' own: the box blur's
// weights and floor per pass, rows first, then columns; the colour matrix's
// fixed-point rows, its un- and re-premultiplying; the shadow family's mask
// padded as the software one is, blurred the same way, sampled between four
// cells by the offset's fractions (a bevel's ahead less behind), coloured by
// the strength or the gradient's ramp, and combined by the same rules for
// inner, knockout, hidden and on-top objects; the convolution's float sums
// in the same order, rounded to even (its program sized to the weights);
// the displacement map's moves in 1/256 pixels and its four-pixel
// weights. Each filter's output
// covers the rectangle the software chain gives it (the object's pixels
// grown by each filter's reach); outside it the picture stays transparent.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "player/movie/RenderPass.h"
#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/DropShadowFilter.h"
#include "render/bitmap/FilterSurfaceList.h"
#include "render/bitmap/PixelFilters.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLProgram.h"
#include "render/gpu/GPUFilter.h"
#include "render/gpu/GPURenderDevice.h"

namespace coreplayer {

namespace {

// A pixel of the input as integers 0..255 (premultiplied), u_fill outside
// the rectangle u_in (x0, y0, x1, y1, texture rows as memory rows).
const char* const kFetch = "uniform sampler2D u_texture;\n"
                           "uniform vec2 u_size;\n"
                           "uniform vec4 u_in;\n"
                           "uniform vec4 u_out;\n"
                           "uniform vec4 u_fill;\n"
                           "vec4 fetch(vec2 p) {\n"
                           "  if (p.x < u_in.x || p.y < u_in.y || p.x >= u_in.z || p.y >= u_in.w) return u_fill;\n"
                           "  return floor(texture2D(u_texture, (p + 0.5) / u_size) * 255.0 + 0.5);\n"
                           "}\n"
                           "bool outside(vec2 p) {\n"
                           "  return p.x < u_out.x || p.y < u_out.y || p.x >= u_out.z || p.y >= u_out.w;\n"
                           "}\n";

// The shadow family's mask over an output of width x height: padded by
// the blur's reach and a pixel (a bevel's by its offset too), and at least
// as high as the blur is wide.
struct ShadowMask {
    int32_t ax = 0, ay = 0;
    int64_t padX = 0, padY = 0, width = 0, height = 0;
};

ShadowMask shadowMask(const DropShadowFilter& d, const FilterScale& scale, int64_t width, int64_t height)
{
    const DropShadowFilter::Offset off = d.offset(scale);
    const double bx = scaledBlurSize(d.blurX, scale.x), by = scaledBlurSize(d.blurY, scale.y);
    const float mult = passMultiplier(filterQuality(d.quality));
    ShadowMask m;
    m.ax = d.bevel ? std::abs(off.dx) : 0;
    m.ay = d.bevel ? std::abs(off.dy) : 0;
    m.padX = std::max<long>(0, std::lrint((std::max(bx, 1.0) * mult + 1.0) * 0.5)) + 1;
    m.padY = std::max<long>(0, std::lrint((std::max(by, 1.0) * mult + 1.0) * 0.5)) + 1;
    m.width = width + 2 * m.ax + 1 + 2 * m.padX;
    m.height = height + 2 * m.ay + 1 + 2 * m.padY;
    if ((m.height >> 1) < by) {
        const int64_t extra = std::lrint(by - double(m.height >> 1));
        m.padY += extra;
        m.height += 2 * extra;
    }
    return m;
}

void wordToRGBA(uint32_t argb, uint8_t* out)
{
    out[0] = uint8_t(argb >> 16);
    out[1] = uint8_t(argb >> 8);
    out[2] = uint8_t(argb);
    out[3] = uint8_t(argb >> 24);
}

const FilterSurfaceList* surfaceList(const SurfaceFilterList& filters)
{
    return dynamic_cast<const FilterSurfaceList*>(&filters);
}

// A convolution's weights that are not 0.
int64_t convolutionTaps(const ConvolutionFilter& c)
{
    const int64_t n = int64_t(c.matrixX) * c.matrixY;
    if (n > c.matrixCapacity())
        return -1;
    return std::count_if(c.matrix.begin(), c.matrix.begin() + std::max<int64_t>(0, n),
                         [](float w) { return w != 0.0f; });
}

// A convolution program's room for weights: 48, or the power of two that
// holds them.
int32_t tapCapacity(int64_t taps)
{
    int32_t capacity = GPURenderDevice::kMaxConvolutionTaps;
    while (capacity < taps)
        capacity = capacity == GPURenderDevice::kMaxConvolutionTaps ? 64 : capacity * 2;
    return capacity;
}

// The displacement map's step per map level along one axis, in 1/256
// pixels (the software filter's fixed value), or false when it is beyond
// what the pass computes exactly in float (moves of 128 pixels and more).
bool displacementStep(float param, double scale, int64_t& step)
{
    const double v = double(param) * scale * 256.0;
    if (!(std::fabs(v) < 32768.0))
        return false;
    step = int64_t(v);
    return true;
}

// The displacement map at the filter scale (the software filter's scaled
// copy): its size, or false when it is none the pass can take.
bool displacementMapSize(const DisplacementMapFilter& d, const FilterScale& scale, int32_t& width, int32_t& height)
{
    width = height = 0;
    if (!d.map || !d.map->pixels.surface.addressable())
        return true;
    const FilterSurface& m = d.map->pixels.surface;
    const double w = scale.x * m.width + 0.99, h = scale.y * m.height + 0.99;
    if (!(w >= 1.0 && h >= 1.0 && w <= 4096.0 && h <= 4096.0))
        return false;
    width = int32_t(w);
    height = int32_t(h);
    return true;
}

} // namespace

std::string GPURenderDevice::filterFragmentSource(int32_t kind, int32_t variant)
{
    // A convolution's variant is its room for weights.
    const int32_t taps = std::max(variant, kMaxConvolutionTaps);
    std::string s = kFetch;
    if (kind == kFilterBlur) {
        // One box pass along u_step: weight e over the 2g + 1 middle pixels,
        // l on the two beyond, floor of the sum over the total; no alpha in
        // the window gives a transparent pixel. The variant 1 reads the
        // shadow family's mask (below) straight from the object's picture:
        // mask cell p is the picture's pixel p + u_mask.xy inside u_object,
        // its alpha (u_mask.z 1) or the alpha's inverse (2).
        s += "uniform vec2 u_step;\n"
             "uniform vec4 u_kernel;\n"; // g, e, l, total
        if (variant == 1) {
            // Every mask cell has one value in all four channels (the fill's
            // outside the mask and off the object): the sums are of one.
            s += "uniform vec3 u_mask;\n"
                 "uniform vec4 u_object;\n"
                 "void main() {\n"
                 "  vec2 p = floor(v_pix);\n"
                 "  if (outside(p)) { gl_FragColor = vec4(0.0); return; }\n"
                 "  float g = u_kernel.x;\n"
                 "  vec2 across = u_step.yx;\n"
                 "  float c = dot(p, across), co = c + dot(u_mask.xy, across);\n"
                 "  bool inMask = c >= dot(u_in.xy, across) && c < dot(u_in.zw, across);\n"
                 "  bool overObject = co >= dot(u_object.xy, across) && co < dot(u_object.zw, across);\n"
                 "  float lo = dot(u_in.xy, u_step), hi = dot(u_in.zw, u_step);\n"
                 "  float olo = dot(u_object.xy - u_mask.xy, u_step), ohi = dot(u_object.zw - u_mask.xy, u_step);\n"
                 "  float t0 = dot(p, u_step) - g - 1.0;\n"
                 "  vec2 uv = p + u_mask.xy + 0.5 - (g + 1.0) * u_step;\n"
                 "  float mid = 0.0, ends = 0.0;\n"
                 "  for (int k = 0; k < 260; k++) {\n"
                 "    float j = float(k);\n"
                 "    if (j > 2.0 * g + 2.0) break;\n"
                 "    float t = t0 + j, v;\n"
                 "    if (!inMask || !overObject || t < lo || t >= hi || t < olo || t >= ohi) {\n"
                 "      v = u_fill.a;\n"
                 "    } else {\n"
                 "      v = floor(texture2D(u_texture, (uv + j * u_step) / u_size).a * 255.0 + 0.5);\n"
                 "      if (u_mask.z > 1.5) v = 255.0 - v;\n"
                 "    }\n"
                 "    if (k == 0 || j == 2.0 * g + 2.0) ends += v; else mid += v;\n"
                 "  }\n"
                 "  float sum = mid * u_kernel.y + ends * u_kernel.z;\n"
                 "  gl_FragColor = vec4(sum > 0.0 ? floor((sum + 0.5) / u_kernel.w) : 0.0) / 255.0;\n"
                 "}\n";
            return s;
        }
        if (variant >= 3 && variant <= 5) {
            // Two box passes along u_step in one: the first's value at each
            // of the second's taps (its floor and its empty-window rule
            // included), the first reading u_in and its output all of the
            // target, kept as a running sum along the row; the second's
            // output cut to u_out. The variant 4 sums one channel; 5 too,
            // its first pass reading the shadow family's mask from the
            // object's picture as the variant 1 does.
            const bool one = variant != 3, picture = variant == 5;
            const std::string T = one ? "float" : "vec4", fill = one ? "u_fill.a" : "u_fill", a = one ? ".a" : "";
            s += "uniform vec2 u_outSize;\n"
                 "bool rowIn;\n"
                 "vec2 rowBase;\n"
                 "float lo, hi;\n";
            if (picture)
                s += "uniform vec3 u_mask;\n"
                     "uniform vec4 u_object;\n"
                     "float olo, ohi;\n"
                     "float x(float t) {\n"
                     "  if (!rowIn || t < lo || t >= hi || t < olo || t >= ohi) return u_fill.a;\n"
                     "  float v = floor(texture2D(u_texture, (rowBase + (t + 0.5) * u_step + u_mask.xy) / u_size).a * 255.0 + 0.5);\n"
                     "  return u_mask.z > 1.5 ? 255.0 - v : v;\n"
                     "}\n";
            else
                s += T + " x(float t) {\n"
                     "  if (!rowIn || t < lo || t >= hi) return " + fill + ";\n"
                     "  return floor(texture2D(u_texture, (rowBase + (t + 0.5) * u_step) / u_size)" + a + " * 255.0 + 0.5);\n"
                     "}\n";
            s += T + " boxed(" + T + " sum) {\n"
                 "  return sum" + (one ? "" : ".a") + " > 0.0 ? floor((sum + 0.5) / u_kernel.w) : " + T + "(0.0);\n"
                 "}\n"
                 "void main() {\n"
                 "  vec2 p = floor(v_pix);\n"
                 "  if (outside(p)) { gl_FragColor = vec4(0.0); return; }\n"
                 "  float g = u_kernel.x;\n"
                 "  vec2 across = u_step.yx;\n"
                 "  float c = dot(p, across), n = dot(u_outSize, u_step);\n"
                 "  rowIn = c >= dot(u_in.xy, across) && c < dot(u_in.zw, across);\n";
            if (picture)
                s += "  float co = c + dot(u_mask.xy, across);\n"
                     "  rowIn = rowIn && co >= dot(u_object.xy, across) && co < dot(u_object.zw, across);\n"
                     "  olo = dot(u_object.xy - u_mask.xy, u_step);\n"
                     "  ohi = dot(u_object.zw - u_mask.xy, u_step);\n";
            s += "  rowBase = c * across + 0.5 * across;\n"
                 "  lo = dot(u_in.xy, u_step);\n"
                 "  hi = dot(u_in.zw, u_step);\n"
                 "  float t0 = dot(p, u_step) - g - 1.0;\n"
                 "  " + T + " mid = " + T + "(0.0);\n"
                 "  for (int k = 0; k < 257; k++) {\n"
                 "    if (float(k) > 2.0 * g) break;\n"
                 "    mid += x(t0 - g + float(k));\n"
                 "  }\n"
                 "  " + T + " ahead = x(t0 + g + 1.0);\n"
                 "  " + T + " ends = x(t0 - g - 1.0) + ahead;\n"
                 "  " + T + " mid2 = " + T + "(0.0), ends2 = " + T + "(0.0);\n"
                 "  for (int k = 0; k < 259; k++) {\n"
                 "    float j = float(k);\n"
                 "    float t = t0 + j;\n"
                 "    " + T + " v = t >= 0.0 && t < n ? boxed(mid * u_kernel.y + ends * u_kernel.z) : " + fill + ";\n"
                 "    if (k == 0 || j == 2.0 * g + 2.0) ends2 += v; else mid2 += v;\n"
                 "    if (j >= 2.0 * g + 2.0) break;\n"
                 // The window one pixel on: its right end was ahead.
                 "    " + T + " back = x(t - g), next = x(t + g + 2.0);\n"
                 "    mid += ahead - back;\n"
                 "    ends = back + next;\n"
                 "    ahead = next;\n"
                 "  }\n"
                 "  gl_FragColor = vec4(boxed(mid2 * u_kernel.y + ends2 * u_kernel.z)) / 255.0;\n"
                 "}\n";
            return s;
        }
        // The plain pass: the window runs along one axis, so only that
        // coordinate can leave u_in within it; the middle pixels are summed
        // before their weight is applied (the same whole numbers). The
        // variant 2 sums one channel, for the mask's passes.
        const bool one = variant == 2;
        const std::string T = one ? "float" : "vec4", fill = one ? "u_fill.a" : "u_fill", a = one ? ".a" : "";
        s += "void main() {\n"
             "  vec2 p = floor(v_pix);\n"
             "  if (outside(p)) { gl_FragColor = vec4(0.0); return; }\n"
             "  float g = u_kernel.x;\n"
             "  vec2 across = u_step.yx;\n"
             "  float c = dot(p, across), lo = dot(u_in.xy, u_step), hi = dot(u_in.zw, u_step);\n"
             "  " + T + " mid = " + fill + " * (2.0 * g + 1.0), ends = " + fill + " * 2.0;\n"
             "  if (c >= dot(u_in.xy, across) && c < dot(u_in.zw, across)) {\n"
             "    float t = dot(p, u_step) - g - 1.0;\n"
             "    vec2 uv = p + 0.5 - (g + 1.0) * u_step;\n"
             "    ends = t >= lo && t < hi ? floor(texture2D(u_texture, uv / u_size)" + a + " * 255.0 + 0.5) : " + fill + ";\n"
             "    mid = " + T + "(0.0);\n"
             "    for (int k = 0; k < 257; k++) {\n"
             "      if (float(k) > 2.0 * g) break;\n"
             "      float j = float(k) + 1.0;\n"
             "      mid += t + j >= lo && t + j < hi ? floor(texture2D(u_texture, (uv + j * u_step) / u_size)" + a +
             " * 255.0 + 0.5) : " + fill + ";\n"
             "    }\n"
             "    float e = t + 2.0 * g + 2.0;\n"
             "    ends += e >= lo && e < hi ? floor(texture2D(u_texture, (uv + (2.0 * g + 2.0) * u_step) / u_size)" + a +
             " * 255.0 + 0.5) : " + fill + ";\n"
             "  }\n"
             "  " + T + " sum = mid * u_kernel.y + ends * u_kernel.z;\n"
             "  float covered = sum" + (one ? "" : ".a") + ";\n"
             "  gl_FragColor = vec4(covered > 0.0 ? floor((sum + 0.5) / u_kernel.w) : " + T + "(0.0)) / 255.0;\n"
             "}\n";
    } else if (kind == kFilterShadowMask) {
        // The shadow's mask: the input's alpha (inverted for inner shadows)
        // in every channel, at mask cell p the input pixel p + u_origin;
        // u_fill outside the object's pixels.
        s += "uniform vec2 u_origin;\n"
             "uniform float u_invert;\n"
             "void main() {\n"
             "  vec2 p = floor(v_pix) + u_origin;\n"
             "  vec4 c = fetch(p);\n"
             "  float a = (p.x < u_in.x || p.y < u_in.y || p.x >= u_in.z || p.y >= u_in.w) ? u_fill.a\n"
             "          : (u_invert > 0.5 ? 255.0 - c.a : c.a);\n"
             "  gl_FragColor = vec4(a) / 255.0;\n"
             "}\n";
    } else if (kind == kFilterShadow) {
        // The blurred mask (u_mask, u_maskSize, u_maskFill outside) sampled
        // between four cells by the offset's fractions (a bevel: ahead of
        // the pixel less behind it), coloured by the strength or from the
        // ramp (u_ramp), and combined with the object (u_texture, inside
        // u_in) by the mode: u_flags = inner, knockout, the object shown, on
        // top; u_kinds = bevel, gradient, ramp kind.
        s += "uniform sampler2D u_mask;\n"
             "uniform sampler2D u_ramp;\n"
             "uniform vec2 u_maskSize;\n"
             "uniform float u_maskFill;\n"
             "uniform vec2 u_cell;\n"      // the cell behind u_out's corner
             "uniform vec2 u_cellAhead;\n" // a bevel's cell ahead of it
             "uniform vec4 u_weights;\n"   // w00, w10, w01, w11
             "uniform float u_strength;\n"
             "uniform vec4 u_colour;\n"    // premultiplied
             "uniform vec4 u_shadowColour;\n"
             "uniform vec4 u_flags;\n"
             "uniform vec3 u_kinds;\n"
             "float cell(vec2 c) {\n"
             "  if (c.x < 0.0 || c.y < 0.0 || c.x >= u_maskSize.x || c.y >= u_maskSize.y) return u_maskFill;\n"
             "  return floor(texture2D(u_mask, (c + 0.5) / u_maskSize).a * 255.0 + 0.5);\n"
             "}\n"
             "float sample4(vec2 c, vec4 w) {\n"
             "  return floor((cell(c) * w.x + cell(c + vec2(1.0, 0.0)) * w.y + cell(c + vec2(0.0, 1.0)) * w.z +\n"
             "                cell(c + vec2(1.0, 1.0)) * w.w) / 256.0);\n"
             "}\n"
             "bool inMask(vec2 c) {\n"
             "  return c.x >= 0.0 && c.y >= 0.0 && c.x + 1.0 < u_maskSize.x && c.y + 1.0 < u_maskSize.y;\n"
             "}\n"
             "vec4 scaled(vec4 x, float a) {\n"
             "  if (a <= 0.0) return vec4(0.0);\n"
             "  if (a >= 255.0) return x;\n"
             "  vec4 m = x * a;\n"
             "  return floor((m + floor((m + 127.0) / 256.0) + 128.0) / 256.0);\n"
             "}\n"
             "vec4 overP(vec4 c, vec4 d) {\n"
             "  return min(c + floor(d * (256.0 - c.a) / 256.0), vec4(255.0));\n"
             "}\n"
             "vec4 overS(vec4 s, vec4 d) {\n"
             "  if (s.a >= 255.0) return s;\n"
             "  if (s == vec4(0.0)) return d;\n"
             "  float k = 256.0 - s.a - floor(s.a / 128.0);\n"
             "  return min(s + floor(d * k / 256.0), vec4(255.0));\n"
             "}\n"
             "void main() {\n"
             "  vec2 p = floor(v_pix);\n"
             "  if (outside(p)) { gl_FragColor = vec4(0.0); return; }\n"
             "  vec2 i = p - u_out.xy;\n"
             "  float v;\n"
             "  if (u_kinds.x > 0.5) {\n"
             "    vec2 a = i + u_cellAhead, b = i + u_cell;\n"
             "    float ahead = inMask(a) ? sample4(a, u_weights.wzyx) : 0.0;\n"
             "    float back = inMask(b) ? sample4(b, u_weights) : 0.0;\n"
             "    v = ahead - back;\n"
             "  } else {\n"
             "    v = sample4(i + u_cell, u_weights);\n"
             "  }\n"
             "  vec4 col;\n"
             "  if (u_kinds.y > 0.5) {\n"
             "    float k = floor(u_strength * v / 256.0);\n"
             "    if (u_kinds.x > 0.5) k = floor((k + 256.0) / 2.0);\n"
             "    k = clamp(k, 0.0, 255.0);\n"
             "    col = floor(texture2D(u_ramp, vec2((k + 0.5) / 256.0, 0.5)) * 255.0 + 0.5);\n"
             "  } else {\n"
             "    col = scaled(v < 0.0 ? u_shadowColour : u_colour, min(floor(u_strength * abs(v) / 256.0), 255.0));\n"
             "  }\n"
             "  bool inSource = !(p.x < u_in.x || p.y < u_in.y || p.x >= u_in.z || p.y >= u_in.w);\n"
             "  vec4 s = inSource ? fetch(p) : vec4(0.0);\n"
             "  bool ramp = u_kinds.z > 0.5, onTop = u_flags.w > 0.5, shown = u_flags.z > 0.5;\n"
             "  vec4 o;\n"
             "  if (u_flags.x < 0.5 && u_flags.y < 0.5) {\n"
             "    o = col;\n"
             "    if (ramp && onTop && inSource) o = overP(col, shown ? s : vec4(0.0));\n"
             "    if (shown && !onTop && inSource) o = overS(s, o);\n"
             "  } else if (u_flags.x < 0.5) {\n"
             "    o = (ramp && onTop) || !inSource ? col : scaled(col, 255.0 - s.a);\n"
             "  } else if (!inSource) {\n"
             "    o = vec4(0.0);\n"
             "  } else if (shown && u_flags.y < 0.5) {\n"
             "    if (s.a >= 255.0) {\n"
             "      o = overP(col, s);\n"
             "    } else {\n"
             "      vec4 u = vec4(min(floor((s.rgb * floor(65280.0 / max(s.a, 1.0)) + 127.0) / 256.0), vec3(255.0)), 255.0);\n"
             "      if (s == vec4(0.0)) u = vec4(0.0, 0.0, 0.0, 255.0);\n"
             "      o = scaled(overP(col, u), s.a);\n"
             "    }\n"
             "  } else {\n"
             "    o = scaled(col, s.a);\n"
             "  }\n"
             "  gl_FragColor = o / 255.0;\n"
             "}\n";
    } else if (kind == kFilterConvolution) {
        // A convolution: the weights that are not 0 with their offsets
        // (u_taps: weight, dx, dy), summed in the software filter's order on
        // the straight colours; outside the object the colour u_outside, or
        // with u_conv.z its nearest edge pixel. u_conv = gain, bias - 0.499,
        // clamp, preserve alpha.
        s += "uniform vec4 u_taps[" + std::to_string(taps) + "];\n"
             "uniform float u_count;\n"
             "uniform vec4 u_outside;\n"
             "uniform vec4 u_conv;\n"
             "vec4 straight(vec2 q) {\n"
             "  if (q.x < u_in.x || q.y < u_in.y || q.x >= u_in.z || q.y >= u_in.w) {\n"
             "    if (u_conv.z < 0.5) return u_outside;\n"
             "    q = clamp(q, u_in.xy, u_in.zw - 1.0);\n"
             "  }\n"
             "  vec4 c = fetch(q);\n"
             "  if (c.a >= 255.0) return c;\n"
             "  if (c.a <= 0.0) return vec4(0.0);\n"
             "  return vec4(min(floor((c.rgb * floor(65280.0 / c.a) + 127.0) / 256.0), vec3(255.0)), c.a);\n"
             "}\n"
             "float toByte(float sum) {\n"
             "  float v = u_conv.y + u_conv.x * sum;\n"
             "  if (!(v > 0.0)) return 0.0;\n"
             "  if (v >= 255.0) return 255.0;\n"
             "  float r = floor(v + 0.5);\n"
             "  if (r - v == 0.5 && mod(r, 2.0) == 1.0) r -= 1.0;\n" // to even, as nearbyint
             "  return r;\n"
             "}\n"
             "void main() {\n"
             "  vec2 p = floor(v_pix);\n"
             "  if (outside(p)) { gl_FragColor = vec4(0.0); return; }\n"
             "  vec4 sum = vec4(0.0);\n"
             "  for (int k = 0; k < " + std::to_string(taps) + "; k++) {\n"
             "    if (float(k) >= u_count) break;\n"
             "    sum += u_taps[k].x * straight(p + u_taps[k].yz);\n"
             "  }\n"
             "  vec4 o = vec4(toByte(sum.r), toByte(sum.g), toByte(sum.b), 255.0);\n"
             "  float a = u_conv.w > 0.5 ? straight(p).a : toByte(sum.a);\n"
             "  if (a < 255.0) {\n"
             "    vec4 m = o * a;\n"
             "    o = a <= 0.0 ? vec4(0.0) : floor((m + floor((m + 127.0) / 256.0) + 128.0) / 256.0);\n"
             "  }\n"
             "  gl_FragColor = o / 255.0;\n"
             "}\n";
    } else if (kind == kFilterDisplacement) {
        // The displacement map (u_map: straight colours, over u_mapRect):
        // each map channel's step from 128 times u_k (1/256 pixels a step)
        // gives a move in 1/256 pixels, floored; the pixel's four
        // neighbours there are weighted by its fraction, each a source pixel
        // wrapped, clamped or the colour u_colour outside the object's
        // pixels (u_mode 0 to 3; a move out of them in mode 2 is dropped
        // per axis). Off the map the object shows as it is, and in mode 3
        // u_colour fills the rest of the grown rectangle.
        s += "uniform sampler2D u_map;\n"
             "uniform vec4 u_mapRect;\n"
             "uniform vec4 u_selX;\n"
             "uniform vec4 u_selY;\n"
             "uniform vec2 u_k;\n"
             "uniform float u_mode;\n"
             "uniform vec4 u_colour;\n"
             "vec4 source(vec2 q) {\n"
             "  vec2 b = u_in.zw - u_in.xy;\n"
             "  if (u_mode < 0.5) {\n"
             "    q -= b * floor(q / b);\n"
             "    if (q.x >= b.x) q.x -= b.x;\n"
             "    if (q.x < 0.0) q.x += b.x;\n"
             "    if (q.y >= b.y) q.y -= b.y;\n"
             "    if (q.y < 0.0) q.y += b.y;\n"
             "  } else if (u_mode < 2.5) {\n"
             "    q = clamp(q, vec2(0.0), b - 1.0);\n"
             "  } else if (u_mode < 3.5) {\n"
             "    if (q.x < 0.0 || q.y < 0.0 || q.x >= b.x || q.y >= b.y) return u_colour;\n"
             "  } else {\n"
             "    return vec4(0.0);\n"
             "  }\n"
             "  return fetch(u_in.xy + q);\n"
             "}\n"
             "void main() {\n"
             "  vec2 p = floor(v_pix);\n"
             "  vec4 o;\n"
             "  if (outside(p)) {\n"
             "    o = vec4(0.0);\n"
             "  } else if (p.x >= u_mapRect.x && p.y >= u_mapRect.y && p.x < u_mapRect.z && p.y < u_mapRect.w) {\n"
             "    vec4 m = floor(texture2D(u_map, (p - u_mapRect.xy + 0.5) / (u_mapRect.zw - u_mapRect.xy)) * 255.0 + 0.5);\n"
             "    vec2 e = floor(u_k * (vec2(dot(m, u_selX), dot(m, u_selY)) - 128.0) / 256.0);\n"
             "    vec2 d = floor(e / 256.0);\n"
             "    vec2 f = e - d * 256.0;\n"
             "    vec2 own = p - u_in.xy;\n"
             "    vec2 q = own + d;\n"
             "    if (u_mode > 1.5 && u_mode < 2.5) {\n"
             "      vec2 b = u_in.zw - u_in.xy;\n"
             "      if (q.x < 0.0 || q.x >= b.x) q.x = own.x;\n"
             "      if (q.y < 0.0 || q.y >= b.y) q.y = own.y;\n"
             "    }\n"
             "    float w00 = floor((256.0 - f.y) * (256.0 - f.x) / 256.0);\n"
             "    float w10 = floor(f.x * (256.0 - f.y) / 256.0);\n"
             "    float w01 = floor(f.y * (256.0 - f.x) / 256.0);\n"
             "    float w11 = floor(f.x * f.y / 256.0);\n"
             "    o = floor((source(q) * w00 + source(q + vec2(1.0, 0.0)) * w10 + source(q + vec2(0.0, 1.0)) * w01 +\n"
             "               source(q + vec2(1.0)) * w11) / 256.0);\n"
             "  } else if (!(p.x < u_in.x || p.y < u_in.y || p.x >= u_in.z || p.y >= u_in.w)) {\n"
             "    o = fetch(p);\n"
             "  } else {\n"
             "    o = u_colour;\n"
             "  }\n"
             "  gl_FragColor = o / 255.0;\n"
             "}\n";
    } else {
        // The colour matrix: fixed-point rows (u_row*, offsets u_offset, in
        // 1/2048) on the straight colour, floored, or with u_exact the
        // matrix's own values, rounded to even (the form of rows whose sums
        // leave the fixed range); or the alpha scale alone. A transparent
        // pixel becomes u_clear.
        s += "uniform vec4 u_rowR;\n"
             "uniform vec4 u_rowG;\n"
             "uniform vec4 u_rowB;\n"
             "uniform vec4 u_rowA;\n"
             "uniform vec4 u_offset;\n"
             "uniform vec4 u_clear;\n"
             "uniform float u_alphaOnly;\n"
             "uniform float u_alphaScale;\n"
             "uniform float u_exact;\n"
             "float toByte(float v) {\n"
             "  float r = floor(v + 0.5);\n"
             "  if (r - v == 0.5 && mod(r, 2.0) == 1.0) r -= 1.0;\n"
             "  return clamp(r, 0.0, 255.0);\n"
             "}\n"
             "float premultiplied(float c, float a) {\n"
             "  float x = c * a;\n"
             "  return floor((x + floor((x + 127.0) / 256.0) + 128.0) / 256.0);\n"
             "}\n"
             "void main() {\n"
             "  vec2 p = floor(v_pix);\n"
             "  vec4 c = fetch(p);\n"
             "  vec4 o;\n"
             "  if (u_alphaOnly > 0.5) {\n"
             "    o = floor(c * u_alphaScale / 256.0);\n"
             "  } else if (c == vec4(0.0)) {\n"
             "    o = u_clear;\n"
             "  } else {\n"
             "    vec4 q = c;\n"
             "    if (c.a < 255.0) {\n"
             "      float t = floor(65280.0 / c.a);\n"
             "      q.rgb = min(floor((c.rgb * t + 127.0) / 256.0), vec3(255.0));\n"
             "    }\n"
             "    vec4 res = vec4(dot(q, u_rowR), dot(q, u_rowG), dot(q, u_rowB), dot(q, u_rowA)) + u_offset;\n"
             "    if (u_exact > 0.5) {\n"
             "      o = vec4(toByte(res.r), toByte(res.g), toByte(res.b), toByte(res.a));\n"
             "    } else {\n"
             "      o.r = res.r < 0.0 ? 0.0 : (res.r > 524287.0 ? 255.0 : floor(res.r / 2048.0));\n"
             "      o.g = res.g < 0.0 ? 0.0 : (res.g > 524287.0 ? 255.0 : floor(res.g / 2048.0));\n"
             "      o.b = res.b < 0.0 ? 0.0 : (res.b > 524287.0 ? 255.0 : floor(res.b / 2048.0));\n"
             "      o.a = res.a < 0.0 ? 0.0 : (res.a <= 522239.0 ? floor(res.a / 2048.0) : 255.0);\n"
             "    }\n"
             "    if (o.a < 255.0)\n"
             "      o = o.a == 0.0 ? vec4(0.0) : vec4(premultiplied(o.r, o.a), premultiplied(o.g, o.a),\n"
             "                                        premultiplied(o.b, o.a), o.a);\n"
             "  }\n"
             "  if (outside(p)) o = vec4(0.0);\n"
             "  gl_FragColor = o / 255.0;\n"
             "}\n";
    }
    return s;
}

bool GPURenderDevice::runsFilters(const SurfaceFilterList& filters, int32_t maxTaps)
{
    const FilterSurfaceList* list = surfaceList(filters);
    if (!list || list->filters().size() == 0)
        return false;
    for (size_t i = 0; i < list->filters().size(); ++i) {
        const BitmapFilter* f = list->filters().at(i);
        if (!f)
            return false;
        if (f->kind() == BitmapFilter::kBlur || f->kind() == BitmapFilter::kDisplacementMap)
            continue;
        if (f->kind() == BitmapFilter::kConvolution) {
            const int64_t taps = convolutionTaps(static_cast<const ConvolutionFilter&>(*f));
            if (taps >= 0 && taps <= std::max(maxTaps, kMaxConvolutionTaps))
                continue;
            return false;
        }
        if (f->kind() == BitmapFilter::kDropShadow || f->kind() == BitmapFilter::kGlow ||
            f->kind() == BitmapFilter::kBevel || f->kind() == BitmapFilter::kGradientGlow ||
            f->kind() == BitmapFilter::kGradientBevel)
            continue;
        // A matrix with values that are not numbers is the software
        // filter's (their sums decide by how NaN compares).
        if (f->kind() == BitmapFilter::kColorMatrix) {
            const auto& m = static_cast<const ColorMatrixFilter&>(*f);
            if (std::all_of(std::begin(m.matrix), std::end(m.matrix), [](float v) { return std::isfinite(v); }))
                continue;
        }
        return false;
    }
    return true;
}

double GPURenderDevice::filterFetches(const SurfaceFilterList& filters, const SurfaceFilterScale& filterScale,
                                      int32_t width, int32_t height)
{
    const FilterSurfaceList* list = surfaceList(filters);
    if (!list)
        return 0;
    const double pixels = double(std::max(width, 0)) * double(std::max(height, 0));
    // A box pass of size b reads b + 3 taps at most (the kernel cuts at 254).
    auto taps = [](double b) { return b > 1.00001 ? std::min(b, 254.0) + 3.0 : 0.0; };
    double fetches = 0;
    for (size_t i = 0; i < list->filters().size(); ++i) {
        const BitmapFilter* f = list->filters().at(i);
        if (!f)
            continue;
        double perPixel = 1;
        if (f->kind() == BitmapFilter::kBlur) {
            const auto& b = static_cast<const BlurFilter&>(*f);
            perPixel += filterQuality(b.quality) *
                        (taps(scaledBlurSize(b.blurX, filterScale.x)) + taps(scaledBlurSize(b.blurY, filterScale.y)));
        } else if (f->kind() == BitmapFilter::kConvolution) {
            const auto& c = static_cast<const ConvolutionFilter&>(*f);
            perPixel += std::max(0.0, double(c.matrixX) * double(c.matrixY));
        } else if (f->kind() == BitmapFilter::kDropShadow || f->kind() == BitmapFilter::kGlow ||
                   f->kind() == BitmapFilter::kBevel || f->kind() == BitmapFilter::kGradientGlow ||
                   f->kind() == BitmapFilter::kGradientBevel) {
            // The passes over the mask, which is padded by the reach (an
            // inner shadow's picture is not), then the output's.
            const auto& d = static_cast<const DropShadowFilter&>(*f);
            const ShadowMask m = shadowMask(d, FilterScale{filterScale.x, filterScale.y}, width, height);
            fetches += double(m.width) * double(m.height) *
                       (1 + filterQuality(d.quality) * (taps(scaledBlurSize(d.blurX, filterScale.x)) +
                                                        taps(scaledBlurSize(d.blurY, filterScale.y))));
            perPixel += 6;
        } else if (f->kind() == BitmapFilter::kDisplacementMap) {
            // Moves too far for the pass's float arithmetic, or a map too
            // large, are the software filter's.
            const auto& d = static_cast<const DisplacementMapFilter&>(*f);
            int64_t step = 0;
            int32_t mw = 0, mh = 0;
            if (!displacementStep(d.scaleX, filterScale.x, step) || !displacementStep(d.scaleY, filterScale.y, step) ||
                !displacementMapSize(d, FilterScale{filterScale.x, filterScale.y}, mw, mh))
                return HUGE_VAL;
            perPixel += 5;
        }
        fetches += perPixel * pixels;
    }
    return fetches;
}

int32_t GPURenderDevice::convolutionTapLimit()
{
    // Room for the other uniforms of the pass beside the weights (kept once
    // the GL has answered).
    if (convolutionTapLimit_ < 0) {
        GLint vectors = 0;
        gl_.GetIntegerv(GL_MAX_FRAGMENT_UNIFORM_VECTORS, &vectors);
        int32_t limit = 0;
        for (int32_t c = kMaxConvolutionTaps; c + 16 <= vectors && c <= 4096; c = tapCapacity(c + 1))
            limit = c;
        if (vectors <= 0)
            return 0;
        convolutionTapLimit_ = limit;
    }
    return convolutionTapLimit_;
}

GLProgram* GPURenderDevice::filterProgram(uint32_t key)
{
    auto it = filterPrograms_.find(key);
    if (it == filterPrograms_.end()) {
        auto p = std::make_unique<GLProgram>(gl_);
        p->setVertexSource(vertexSource(kFilterBlur));
        p->setFragmentSource(fragmentSource(int32_t(key & 0xff), int32_t(key >> 8)));
        ++programsBuilt_;
        if (!p->compileAndLink({AttributeName{0, "a_position"}}) || p->program() == 0)
            p.reset(); // remembered as failed
        it = filterPrograms_.emplace(key, std::move(p)).first;
    }
    GLProgram* p = it->second.get();
    if (p) {
        p->use();
        current_ = -1;
    }
    return p;
}

uint32_t GPURenderDevice::takeWorkTexture(int32_t width, int32_t height)
{
    for (size_t i = workTextures_.size(); i-- > 0;) {
        const WorkTexture w = workTextures_[i];
        if (w.width == width && w.height == height) {
            workTextures_.erase(workTextures_.begin() + ptrdiff_t(i));
            bindTexture(w.name);
            nearestClamp();
            return w.name;
        }
    }
    ++workTexturesMade_;
    return emptyTexture(width, height);
}

void GPURenderDevice::giveWorkTexture(uint32_t& name, int32_t width, int32_t height)
{
    if (!name)
        return;
    workTextures_.push_back(WorkTexture{name, width, height, frame_});
    name = 0;
    if (workTextures_.size() > kWorkTextures) {
        deleteTexture(workTextures_.front().name);
        workTextures_.erase(workTextures_.begin());
    }
}

void GPURenderDevice::dropIdleWorkTextures(bool all)
{
    auto idle = [&](const WorkTexture& w) { return all || frame_ - w.frame > kIdleWorkFrames; };
    for (const WorkTexture& w : workTextures_)
        if (idle(w))
            deleteTexture(w.name);
    workTextures_.erase(std::remove_if(workTextures_.begin(), workTextures_.end(), idle), workTextures_.end());
    if (all && filterFramebuffer_) {
        gl_.DeleteFramebuffers(1, &filterFramebuffer_);
        filterFramebuffer_ = 0;
    }
}

namespace {

// A pass's second input on texture unit 1, read at texel centres.
void bindSecond(const GLApi& gl, uint32_t texture)
{
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.ActiveTexture(GL_TEXTURE0);
}

void unbindUnits(const GLApi& gl, std::initializer_list<GLenum> units)
{
    for (GLenum unit : units) {
        gl.ActiveTexture(unit);
        gl.BindTexture(GL_TEXTURE_2D, 0);
    }
    gl.ActiveTexture(GL_TEXTURE0);
}

// A pass that copies source into dest (a box of one pixel).
void copyUniforms(GLProgram& p)
{
    p.setUniform2f("u_step", 1, 0);
    const float kernel[4] = {0, 1, 0, 1};
    p.setUniform4fv("u_kernel", kernel, 1);
}

// A box pass's own uniforms; mask: the mask's origin and form when the
// pass reads the shadow family's mask from the object's picture (object:
// the object's pixels there).
void boxUniforms(GLProgram& p, const BoxKernel& k, float sx, float sy, const float* mask, const SRECT& object)
{
    p.setUniform2f("u_step", sx, sy);
    const float kernel[4] = {float(k.g), float(k.fullWeight), float(k.edgeWeight),
                             float(k.fullWeight * (2 * k.g + 1) + 2 * k.edgeWeight)};
    p.setUniform4fv("u_kernel", kernel, 1);
    if (mask) {
        p.setUniform3fv("u_mask", mask, 1);
        const float o[4] = {float(object.xmin), float(object.ymin), float(object.xmax), float(object.ymax)};
        p.setUniform4fv("u_object", o, 1);
    }
}

void picturePass(const GPUFilterRun& run, GPUFilterPass& pass, uint32_t programId, const SRECT& source,
                 const SRECT& dest)
{
    pass.programId = programId;
    pass.source = source;
    pass.dest = dest;
    pass.width = run.width;
    pass.height = run.height;
}

// A run of box passes along one axis: one pass, or two drawn as one (the
// second summing the first's values along the row as it goes).
struct BoxStep {
    bool columns = false;     // along y
    bool fromPicture = false; // the shadow mask's first, read from the picture
    int32_t count = 1;
};

// A box pass's output where the row (or column) it runs along crosses its
// source: elsewhere it is its fill.
SRECT acrossSource(const BoxStep& step, const GPUFilterPass& pass)
{
    return step.columns ? SRECT{pass.source.xmin, pass.source.xmax, 0, pass.height}
                        : SRECT{0, pass.width, pass.source.ymin, pass.source.ymax};
}

// The steps of passes box passes along one axis, the first read from the
// picture when fromPicture; pairs merged when merge.
void planBoxSteps(std::vector<BoxStep>& steps, bool columns, int32_t passes, bool fromPicture, bool merge)
{
    for (int32_t left = passes; left > 0;) {
        const int32_t count = merge && left >= 2 ? 2 : 1;
        steps.push_back(BoxStep{columns, fromPicture && left == passes, count});
        left -= count;
    }
}

// The blur: the software's box passes, quality times along the rows, then
// along the columns, each its floor of the weighted sum; a copy when
// nothing blurs.
class GPUBlur final : public GPUFilter {
public:
    explicit GPUBlur(const BlurFilter& f) : f_(f) {}

    int32_t passCount(GPUFilterRun& run) override
    {
        const int32_t passes = filterQuality(f_.quality);
        const double bx = std::max(scaledBlurSize(f_.blurX, run.scale.x), 1.0);
        const double by = std::max(scaledBlurSize(f_.blurY, run.scale.y), 1.0);
        // The software blur runs its lines over the output padded by the
        // reach and a pixel: their length bounds the box.
        const SRECT& r = run.object;
        const SRECT& g = run.grown;
        const int32_t rx = (g.xmax - g.xmin - (r.xmax - r.xmin)) / 2;
        const int32_t ry = (g.ymax - g.ymin - (r.ymax - r.ymin)) / 2;
        const bool blurs = passes > 0 && !(bx <= 1.00001 && by <= 1.00001);
        steps_.clear();
        if (blurs && kx_.make(g.xmax - g.xmin + 2 * rx + 2, bx))
            planBoxSteps(steps_, false, passes, false, mergedBoxPasses());
        if (blurs && ky_.make(g.ymax - g.ymin + 2 * ry + 2, by))
            planBoxSteps(steps_, true, passes, false, mergedBoxPasses());
        return steps_.empty() ? 1 : int32_t(steps_.size());
    }

    void setupPass(int32_t index, const GPUFilterRun& run, GPUFilterPass& pass) override
    {
        // The first pass reads only the object's pixels; the last one's
        // output is cut to the grown rectangle.
        const SRECT all{0, run.width, 0, run.height};
        const bool last = steps_.empty() || size_t(index) + 1 == steps_.size();
        const uint32_t merged = !steps_.empty() && steps_[size_t(index)].count == 2 ? 3u << 8 : 0u;
        // Rows passes keep to the object's rows (the rest stays transparent).
        const bool rows = !steps_.empty() && !steps_[size_t(index)].columns;
        const SRECT source = index == 0 ? run.object : rows ? SRECT{0, run.width, run.object.ymin, run.object.ymax} : all;
        picturePass(run, pass, GPURenderDevice::kFilterBlur | merged, source, last ? run.grown : all);
        if (!steps_.empty())
            pass.drawn = acrossSource(steps_[size_t(index)], pass);
    }

    void setPassUniforms(int32_t index, GPUFilterRun& run, const GPUFilterPass&, GLProgram& p) override
    {
        if (steps_.empty())
            copyUniforms(p);
        else if (!steps_[size_t(index)].columns)
            boxUniforms(p, kx_, 1, 0, nullptr, run.object);
        else
            boxUniforms(p, ky_, 0, 1, nullptr, run.object);
    }

private:
    const BlurFilter& f_;
    std::vector<BoxStep> steps_;
    BoxKernel kx_, ky_;
};

// The convolution: one pass over the weights that are not 0 (a copy for
// an empty matrix).
class GPUConvolution final : public GPUFilter {
public:
    explicit GPUConvolution(const ConvolutionFilter& f) : f_(f) {}

    int32_t passCount(GPUFilterRun& run) override
    {
        taps_.clear();
        const int32_t n = f_.matrixX * f_.matrixY;
        copy_ = f_.matrixX == 0 || f_.matrixY == 0 || f_.matrixCapacity() < n;
        if (copy_)
            return 1;
        const int32_t hx = f_.matrixX >> 1, hy = f_.matrixY >> 1;
        for (int32_t k = 0; k < f_.matrixY; ++k)
            for (int32_t l = 0; l < f_.matrixX; ++l) {
                const float w = f_.matrix[size_t(k) * size_t(f_.matrixX) + size_t(l)];
                if (w != 0.0f)
                    taps_.insert(taps_.end(), {w, float(l - hx), float(k - hy), 0.0f});
            }
        capacity_ = tapCapacity(int64_t(taps_.size() / 4));
        return capacity_ > run.maxTaps ? -1 : 1;
    }

    void setupPass(int32_t, const GPUFilterRun& run, GPUFilterPass& pass) override
    {
        picturePass(run, pass,
                    copy_ ? uint32_t(GPURenderDevice::kFilterBlur)
                          : uint32_t(GPURenderDevice::kFilterConvolution) | uint32_t(capacity_) << 8,
                    run.object, run.grown);
    }

    void setPassUniforms(int32_t, GPUFilterRun&, const GPUFilterPass&, GLProgram& p) override
    {
        if (copy_) {
            copyUniforms(p);
            return;
        }
        if (!taps_.empty())
            p.setUniform4fv("u_taps", taps_.data(), int32_t(taps_.size() / 4));
        p.setUniform1f("u_count", float(taps_.size() / 4));
        const float outside[4] = {float((f_.color >> 16) & 255), float((f_.color >> 8) & 255), float(f_.color & 255),
                                  float(f_.color >> 24)};
        p.setUniform4fv("u_outside", outside, 1);
        const float conv[4] = {f_.divisor == 0.0f ? 1.0f : 1.0f / f_.divisor, f_.bias - 0.499f, f_.clamp ? 1.0f : 0.0f,
                               f_.preserveAlpha ? 1.0f : 0.0f};
        p.setUniform4fv("u_conv", conv, 1);
    }

private:
    const ConvolutionFilter& f_;
    bool copy_ = false;
    int32_t capacity_ = 0;
    std::vector<float> taps_; // weight, dx, dy, 0
};

// The displacement map: one pass reading the map (unit 1) at the filter
// scale, straight colours, over the object's pixels from its point on.
class GPUDisplacement final : public GPUFilter {
public:
    explicit GPUDisplacement(const DisplacementMapFilter& f) : f_(f) {}

    int32_t passCount(GPUFilterRun& run) override
    {
        int64_t kx = 0, ky = 0;
        int32_t mw = 0, mh = 0;
        if (!displacementStep(f_.scaleX, run.scale.x, kx) || !displacementStep(f_.scaleY, run.scale.y, ky) ||
            !displacementMapSize(f_, run.scale, mw, mh) || mw > run.maxTexture || mh > run.maxTexture)
            return -1;
        if (mw > 0 && mh > 0) {
            const FilterSurface& m = f_.map->pixels.surface;
            const bool premultiplied = m.format == FilterSurface::kFormatPremultiplied;
            std::vector<uint8_t> rgba(size_t(mw) * size_t(mh) * 4);
            for (int32_t y = 0; y < mh; ++y)
                for (int32_t x = 0; x < mw; ++x) {
                    const uint32_t c = m.at(DisplacementMapFilter::scaledMapIndex(x, m.width, mw),
                                            DisplacementMapFilter::scaledMapIndex(y, m.height, mh));
                    wordToRGBA(premultiplied ? unpremultiplyARGB(c) : c, &rgba[(size_t(y) * size_t(mw) + size_t(x)) * 4]);
                }
            map_ = run.upload(mw, mh, rgba.data());
            mapRect_[0] = float(run.object.xmin + int32_t(f_.mapPointX * run.scale.x));
            mapRect_[1] = float(run.object.ymin + int32_t(f_.mapPointY * run.scale.y));
            mapRect_[2] = mapRect_[0] + float(mw);
            mapRect_[3] = mapRect_[1] + float(mh);
        }
        // A component of none moves nothing along its axis.
        auto select = [](int32_t component, float out[4]) {
            const int32_t shift = DisplacementMapFilter::channelShift(component);
            for (int c = 0; c < 4; ++c)
                out[c] = 0;
            if (shift >= 0)
                out[shift == 24 ? 3 : 2 - shift / 8] = 1;
            return shift >= 0;
        };
        kx_ = select(f_.componentX, selX_) ? float(kx) : 0.0f;
        ky_ = select(f_.componentY, selY_) ? float(ky) : 0.0f;
        return 1;
    }

    void setupPass(int32_t, const GPUFilterRun& run, GPUFilterPass& pass) override
    {
        picturePass(run, pass, GPURenderDevice::kFilterDisplacement, run.object, run.grown);
    }

    void setPassUniforms(int32_t, GPUFilterRun& run, const GPUFilterPass&, GLProgram& p) override
    {
        bindSecond(run.gl, map_);
        p.setUniform1i("u_map", 1);
        p.setUniform4fv("u_mapRect", mapRect_, 1);
        p.setUniform4fv("u_selX", selX_, 1);
        p.setUniform4fv("u_selY", selY_, 1);
        p.setUniform2f("u_k", kx_, ky_);
        p.setUniform1f("u_mode", float(f_.mode >= 0 && f_.mode <= 3 ? f_.mode : 4));
        const uint32_t fill = premultiplyARGB(f_.color | 0xff000000u, f_.color >> 24);
        const float colour[4] = {float((fill >> 16) & 255), float((fill >> 8) & 255), float(fill & 255),
                                 float(fill >> 24)};
        p.setUniform4fv("u_colour", colour, 1);
    }

    void endPass(int32_t, GPUFilterRun& run) override { unbindUnits(run.gl, {GL_TEXTURE1}); }
    void finish(GPUFilterRun& run) override { run.drop(map_); }

private:
    const DisplacementMapFilter& f_;
    uint32_t map_ = 0;
    float mapRect_[4] = {0, 0, 0, 0};
    float selX_[4] = {0, 0, 0, 0}, selY_[4] = {0, 0, 0, 0};
    float kx_ = 0, ky_ = 0;
};

// The colour matrix: one pass of the fixed rows or the matrix's own.
class GPUColorMatrix final : public GPUFilter {
public:
    explicit GPUColorMatrix(const ColorMatrixFilter& f) : m_(f) {}

    int32_t passCount(GPUFilterRun&) override
    {
        m_.prepare();
        return 1;
    }

    void setupPass(int32_t, const GPUFilterRun& run, GPUFilterPass& pass) override
    {
        picturePass(run, pass, GPURenderDevice::kFilterMatrix, run.object, run.grown);
    }

    void setPassUniforms(int32_t, GPUFilterRun&, const GPUFilterPass&, GLProgram& p) override
    {
        auto value = [&](int i) { return m_.useFixed ? float(m_.fixed[i]) : m_.matrix[i]; };
        const char* rows[4] = {"u_rowR", "u_rowG", "u_rowB", "u_rowA"};
        for (int row = 0; row < 4; ++row) {
            const float v[4] = {value(5 * row), value(5 * row + 1), value(5 * row + 2), value(5 * row + 3)};
            p.setUniform4fv(rows[row], v, 1);
        }
        const float offset[4] = {value(4), value(9), value(14), value(19)};
        p.setUniform4fv("u_offset", offset, 1);
        p.setUniform1f("u_exact", m_.useFixed ? 0.0f : 1.0f);
        // What a transparent pixel becomes (rounded, as the software filter
        // makes it).
        auto byte = [](float v) { return float(std::clamp<long>(std::lrint(v), 0, 255)); };
        const float a = byte(m_.matrix[19]);
        float clear[4] = {byte(m_.matrix[4]), byte(m_.matrix[9]), byte(m_.matrix[14]), 255};
        if (a < 255) {
            for (int c = 0; c < 3; ++c) {
                const float x = clear[c] * a;
                clear[c] = a == 0 ? 0 : std::floor((x + std::floor((x + 127) / 256) + 128) / 256);
            }
            clear[3] = a;
        }
        p.setUniform4fv("u_clear", clear, 1);
        p.setUniform1f("u_alphaOnly", m_.alphaOnly ? 1.0f : 0.0f);
        p.setUniform1f("u_alphaScale", float(uint32_t(m_.matrix[18] * 256.0f)));
    }

private:
    ColorMatrixFilter m_; // a copy: prepare() works out its fixed rows
};

// The shadow family (drop shadow, glow, bevel and the gradient kinds): the
// object's alpha in a mask padded by the blur's reach (a bevel's by its
// offset too), blurred in the mask pair, sampled at the offset and
// combined with the object in a last picture pass.
class GPUShadow final : public GPUFilter {
public:
    explicit GPUShadow(const DropShadowFilter& f) : d_(f) {}

    int32_t passCount(GPUFilterRun& run) override
    {
        const SRECT& grown = run.grown;
        const DropShadowFilter::Offset off = d_.offset(run.scale);
        gradient_ = d_.kind() == BitmapFilter::kGradientGlow || d_.kind() == BitmapFilter::kGradientBevel;
        ramp_ = gradient_ || d_.kind() == BitmapFilter::kBevel;
        passes_ = filterQuality(d_.quality);
        const double bx = scaledBlurSize(d_.blurX, run.scale.x), by = scaledBlurSize(d_.blurY, run.scale.y);
        m_ = shadowMask(d_, run.scale, grown.xmax - grown.xmin, grown.ymax - grown.ymin);
        if (SRECT::isEmpty(grown) || m_.width > run.maxTexture || m_.height > run.maxTexture)
            return -1;
        invert_ = d_.inner && !ramp_;
        fillValue_ = invert_ ? 255.0f : 0.0f;
        // Mask cell c is the object's pixel c + origin: the output's cells
        // moved back by the offset (a bevel's both ways).
        const int32_t mx = d_.bevel ? grown.xmin - m_.ax : grown.xmin - off.dx;
        const int32_t my = d_.bevel ? grown.ymin - m_.ay : grown.ymin - off.dy;
        mask_[0] = float(mx - m_.padX - 1);
        mask_[1] = float(my - m_.padY - 1);
        mask_[2] = invert_ ? 2.0f : 1.0f;
        // The mask is made by the first box pass, or by a pass of its own
        // when nothing blurs it.
        const bool blurs = passes_ > 0 && (bx > 1.00001 || by > 1.00001);
        blurX_ = blurs && kx_.make(int32_t(m_.width), std::max(bx, 1.0));
        blurY_ = blurs && ky_.make(int32_t(m_.height), std::max(by, 1.0));
        steps_.clear();
        if (blurX_)
            planBoxSteps(steps_, false, passes_, true, mergedBoxPasses());
        if (blurY_)
            planBoxSteps(steps_, true, passes_, !blurX_, mergedBoxPasses());
        maskPasses_ = steps_.empty() ? 1 : int32_t(steps_.size());
        off_ = off;
        if (gradient_) {
            const auto& g = static_cast<const GradientFilter&>(d_);
            std::vector<uint8_t> rgba(256 * 4);
            for (int k = 0; k < 256; ++k)
                wordToRGBA(g.ramp[k], &rgba[size_t(k) * 4]);
            rampTexture_ = run.upload(256, 1, rgba.data());
        }
        return maskPasses_ + 1;
    }

    void setupPass(int32_t index, const GPUFilterRun& run, GPUFilterPass& pass) override
    {
        if (index == maskPasses_) {
            picturePass(run, pass, GPURenderDevice::kFilterShadow, run.object, run.grown);
            return;
        }
        // Mask passes: every cell of the mask, u_fill beyond it.
        pass.flags = GPUFilterPass::kToMask;
        pass.width = int32_t(m_.width);
        pass.height = int32_t(m_.height);
        pass.source = pass.dest = SRECT{0, pass.width, 0, pass.height};
        for (float& v : pass.fill)
            v = fillValue_;
        if (steps_.empty()) {
            pass.programId = GPURenderDevice::kFilterShadowMask;
            pass.source = run.object;
        } else if (steps_[size_t(index)].fromPicture) {
            // Reads the mask from the picture: only its rows (columns)
            // across the object's give more than the fill.
            const BoxStep& step = steps_[size_t(index)];
            pass.programId = GPURenderDevice::kFilterBlur | (step.count == 2 ? 5u : 1u) << 8;
            pass.drawn = acrossSource(step, pass);
            const SRECT& o = run.object;
            const int32_t ox = int32_t(mask_[0]), oy = int32_t(mask_[1]);
            if (step.columns) {
                pass.drawn.xmin = std::max(pass.drawn.xmin, o.xmin - ox);
                pass.drawn.xmax = std::min(pass.drawn.xmax, o.xmax - ox);
            } else {
                pass.drawn.ymin = std::max(pass.drawn.ymin, o.ymin - oy);
                pass.drawn.ymax = std::min(pass.drawn.ymax, o.ymax - oy);
            }
        } else {
            // Rows passes keep to the object's rows (the rest stays the fill).
            const BoxStep& step = steps_[size_t(index)];
            pass.programId = GPURenderDevice::kFilterBlur | (step.count == 2 ? 4u : 2u) << 8;
            pass.flags |= GPUFilterPass::kFromMask;
            if (!step.columns) {
                const int32_t oy = int32_t(mask_[1]);
                pass.source.ymin = std::max(0, run.object.ymin - oy);
                pass.source.ymax = std::min(pass.height, run.object.ymax - oy);
            }
            pass.drawn = acrossSource(step, pass);
        }
    }

    void setPassUniforms(int32_t index, GPUFilterRun& run, const GPUFilterPass&, GLProgram& p) override
    {
        if (index < maskPasses_) {
            if (steps_.empty()) {
                p.setUniform2f("u_origin", mask_[0], mask_[1]);
                p.setUniform1f("u_invert", invert_ ? 1.0f : 0.0f);
            } else {
                const BoxStep& step = steps_[size_t(index)];
                boxUniforms(p, step.columns ? ky_ : kx_, step.columns ? 0.0f : 1.0f, step.columns ? 1.0f : 0.0f,
                            step.fromPicture ? mask_ : nullptr, run.object);
            }
            return;
        }
        auto premultipliedColour = [](uint32_t c) { return premultiplyARGB(c | 0xff000000u, c >> 24); };
        const uint32_t hi = premultipliedColour(d_.color), lo = premultipliedColour(d_.shadowColor);
        const uint32_t fx = uint32_t(off_.fx), fy = uint32_t(off_.fy);
        const uint32_t w11 = ((256 - fy) * (256 - fx)) >> 8, w01 = ((256 - fy) * fx) >> 8;
        const uint32_t w10 = (fy * (256 - fx)) >> 8, w00 = 256 - w11 - w01 - w10;
        bindSecond(run.gl, run.mask);
        run.gl.ActiveTexture(GL_TEXTURE2);
        run.gl.BindTexture(GL_TEXTURE_2D, rampTexture_);
        run.gl.ActiveTexture(GL_TEXTURE0);
        p.setUniform1i("u_mask", 1);
        p.setUniform1i("u_ramp", 2);
        p.setUniform2f("u_maskSize", float(m_.width), float(m_.height));
        p.setUniform1f("u_maskFill", fillValue_);
        // Behind: the cell of the pixel less the offset; ahead: plus the
        // offset and one.
        if (d_.bevel) {
            p.setUniform2f("u_cell", float(m_.ax - off_.dx + m_.padX), float(m_.ay - off_.dy + m_.padY));
            p.setUniform2f("u_cellAhead", float(m_.ax + off_.dx + m_.padX + 1), float(m_.ay + off_.dy + m_.padY + 1));
        } else {
            p.setUniform2f("u_cell", float(m_.padX), float(m_.padY));
            p.setUniform2f("u_cellAhead", 0, 0);
        }
        const float weights[4] = {float(w00), float(w10), float(w01), float(w11)};
        p.setUniform4fv("u_weights", weights, 1);
        p.setUniform1f("u_strength", float(std::clamp(d_.strength, 0, 65280)));
        auto channels = [](uint32_t c, float out[4]) {
            out[0] = float((c >> 16) & 255), out[1] = float((c >> 8) & 255), out[2] = float(c & 255);
            out[3] = float(c >> 24);
        };
        float colour[4], shadowColour[4];
        channels(hi, colour);
        channels(lo, shadowColour);
        p.setUniform4fv("u_colour", colour, 1);
        p.setUniform4fv("u_shadowColour", shadowColour, 1);
        const float flags[4] = {d_.inner ? 1.0f : 0.0f, d_.knockout ? 1.0f : 0.0f, d_.compositeSource ? 1.0f : 0.0f,
                                d_.onTop ? 1.0f : 0.0f};
        p.setUniform4fv("u_flags", flags, 1);
        p.setUniform3f("u_kinds", d_.bevel ? 1.0f : 0.0f, gradient_ ? 1.0f : 0.0f, ramp_ ? 1.0f : 0.0f);
    }

    void endPass(int32_t index, GPUFilterRun& run) override
    {
        if (index == maskPasses_)
            unbindUnits(run.gl, {GL_TEXTURE1, GL_TEXTURE2});
    }

    void finish(GPUFilterRun& run) override { run.drop(rampTexture_); }

private:
    const DropShadowFilter& d_;
    DropShadowFilter::Offset off_{};
    ShadowMask m_;
    bool gradient_ = false, ramp_ = false, invert_ = false, blurX_ = false, blurY_ = false;
    int32_t passes_ = 0, maskPasses_ = 0;
    float fillValue_ = 0;
    float mask_[3] = {0, 0, 0}; // origin x, y; 1 the alpha, 2 its inverse
    BoxKernel kx_, ky_;
    std::vector<BoxStep> steps_;
    uint32_t rampTexture_ = 0;
};

} // namespace

bool& GPUFilter::mergedBoxPasses()
{
    static bool merged = true;
    return merged;
}

std::unique_ptr<GPUFilter> GPUFilter::create(const BitmapFilter& f)
{
    switch (f.kind()) {
    case BitmapFilter::kBlur:
        return std::make_unique<GPUBlur>(static_cast<const BlurFilter&>(f));
    case BitmapFilter::kConvolution:
        return std::make_unique<GPUConvolution>(static_cast<const ConvolutionFilter&>(f));
    case BitmapFilter::kDisplacementMap:
        return std::make_unique<GPUDisplacement>(static_cast<const DisplacementMapFilter&>(f));
    case BitmapFilter::kColorMatrix:
        return std::make_unique<GPUColorMatrix>(static_cast<const ColorMatrixFilter&>(f));
    case BitmapFilter::kDropShadow:
    case BitmapFilter::kGlow:
    case BitmapFilter::kBevel:
    case BitmapFilter::kGradientGlow:
    case BitmapFilter::kGradientBevel:
        return std::make_unique<GPUShadow>(static_cast<const DropShadowFilter&>(f));
    default:
        return nullptr;
    }
}

uint32_t GPURenderDevice::runFilters(const SurfaceFilterList& filters, const SurfaceFilterScale& filterScale,
                                     uint32_t source, int32_t width, int32_t height)
{
    const FilterSurfaceList* list = surfaceList(filters);
    auto drop = [&](uint32_t& name) {
        if (name) {
            if (boundTexture_ == name)
                boundTexture_ = ~0u;
            gl_.DeleteTextures(1, &name);
        }
        name = 0;
    };
    if (!list || !runsFilters(filters, convolutionTapLimit())) {
        drop(source);
        return 0;
    }
    flushSolid();
    // The object's pixels inside the buffer, as the software list finds them.
    const SurfaceFilterOutset o = filters.outset(filterScale);
    SRECT r{o.left, width - o.right, o.top, height - o.bottom};
    if (r.xmax <= r.xmin || r.ymax <= r.ymin)
        r = SRECT{0, width, 0, height};
    GPUFilterRun run(gl_);
    run.scale = FilterScale{filterScale.x, filterScale.y};
    run.width = width;
    run.height = height;
    run.maxTexture = maxTexture_;
    run.maxTaps = convolutionTapLimit();
    run.upload = [&](int32_t w, int32_t h, const uint8_t* rgba) {
        const uint32_t t = emptyTexture(w, h);
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return t;
    };
    run.drop = drop;
    // The picture's pair (each picture pass draws into the other of the
    // one it reads) and the shadow family's mask pair.
    uint32_t textures[2] = {takeWorkTexture(width, height), takeWorkTexture(width, height)};
    uint32_t masks[2] = {0, 0};
    int32_t maskW = 0, maskH = 0, maskAt = 0;
    if (!filterFramebuffer_)
        gl_.GenFramebuffers(1, &filterFramebuffer_);
    const uint32_t framebuffer = filterFramebuffer_;
    uint32_t input = source;
    int32_t next = 0;
    bool ok = textures[0] && textures[1] && framebuffer;
    // One pass of a filter as its descriptor gives it.
    auto draw = [&](GPUFilter& filter, int32_t index, const GPUFilterPass& d) {
        uint32_t from = input, target = textures[next];
        int32_t fromW = width, fromH = height;
        if (d.flags & GPUFilterPass::kToMask) {
            if (d.width != maskW || d.height != maskH) {
                for (uint32_t& t : masks)
                    giveWorkTexture(t, maskW, maskH);
                masks[0] = takeWorkTexture(d.width, d.height);
                masks[1] = takeWorkTexture(d.width, d.height);
                maskW = d.width;
                maskH = d.height;
                maskAt = 0;
            }
            target = masks[maskAt ^ 1];
        } else if (d.width != width || d.height != height) {
            ok = false;
            return;
        }
        if (d.flags & GPUFilterPass::kFromMask) {
            from = masks[maskAt];
            fromW = maskW;
            fromH = maskH;
        }
        gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        GLProgram* program = target && gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE
                                 ? filterProgram(d.programId)
                                 : nullptr;
        if (!program) {
            ok = false;
            return;
        }
        gl_.Viewport(0, 0, d.width, d.height);
        GLProgram& p = *program;
        p.setUniform1i("u_texture", 0);
        p.setUniform2f("u_size", float(fromW), float(fromH));
        p.setUniform2f("u_target", float(d.width), float(d.height));
        // u_target is the vertex stage's: one name in both stages would
        // need one precision in both.
        p.setUniform2f("u_outSize", float(d.width), float(d.height));
        const float inRect[4] = {float(d.source.xmin), float(d.source.ymin), float(d.source.xmax),
                                 float(d.source.ymax)};
        const float outRect[4] = {float(d.dest.xmin), float(d.dest.ymin), float(d.dest.xmax), float(d.dest.ymax)};
        p.setUniform4fv("u_in", inRect, 1);
        p.setUniform4fv("u_out", outRect, 1);
        p.setUniform4fv("u_fill", d.fill, 1);
        filter.setPassUniforms(index, run, d, p);
        bindTexture(from);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Only the pixels the program must work out are drawn; the rest is
        // cleared to what the program gives there.
        SRECT drawn{0, d.width, 0, d.height};
        const SRECT& only = d.drawn;
        if (only.xmax > only.xmin && only.ymax > only.ymin) {
            const bool noFill = d.fill[0] == 0 && d.fill[1] == 0 && d.fill[2] == 0 && d.fill[3] == 0;
            const bool destWhole =
                d.dest.xmin <= 0 && d.dest.ymin <= 0 && d.dest.xmax >= d.width && d.dest.ymax >= d.height;
            const SRECT cut{std::max(only.xmin, 0), std::min(only.xmax, d.width), std::max(only.ymin, 0),
                            std::min(only.ymax, d.height)};
            if ((noFill || destWhole) && (cut.xmin != 0 || cut.ymin != 0 || cut.xmax != d.width || cut.ymax != d.height)) {
                const float k = destWhole ? 1.0f / 255.0f : 0.0f;
                gl_.ClearColor(d.fill[0] * k, d.fill[1] * k, d.fill[2] * k, d.fill[3] * k);
                gl_.Clear(GL_COLOR_BUFFER_BIT);
                drawn = cut;
            }
        }
        if (drawn.xmax > drawn.xmin && drawn.ymax > drawn.ymin)
            drawQuad(float(drawn.xmin), float(drawn.ymin), float(drawn.xmax), float(drawn.ymax));
        filter.endPass(index, run);
        ++filterPasses_;
        if (d.flags & GPUFilterPass::kToMask) {
            maskAt ^= 1;
            run.mask = masks[maskAt];
        } else {
            input = target;
            next ^= 1;
        }
    };
    // No blending, stencil or scissor inside the filter's own targets.
    setBlendState(0);
    gl_.Disable(GL_STENCIL_TEST);
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (size_t i = 0; i < list->filters().size() && ok; ++i) {
        const BitmapFilter& f = *list->filters().at(i);
        std::unique_ptr<GPUFilter> filter = GPUFilter::create(f);
        if (!filter) {
            ok = false;
            break;
        }
        run.object = r;
        run.grown = f.growBounds(r, r, 1, run.scale);
        const int32_t n = filter->passCount(run);
        ok = n >= 0;
        for (int32_t k = 0; k < n && ok; ++k) {
            GPUFilterPass pass;
            filter->setupPass(k, run, pass);
            draw(*filter, k, pass);
        }
        filter->finish(run);
        r = run.grown;
    }
    // The device's own target and state again; the framebuffer lets its
    // texture go (the texture handed out may be deleted by its owner).
    if (framebuffer) {
        gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    restoreDrawState();
    uint32_t result = ok && gl_.GetError() == GL_NO_ERROR ? input : 0;
    // After a failure nothing the run made is kept.
    for (uint32_t& t : masks) {
        if (result)
            giveWorkTexture(t, maskW, maskH);
        else
            drop(t);
    }
    for (uint32_t& t : textures) {
        if (t == result)
            continue;
        if (result)
            giveWorkTexture(t, width, height);
        else
            drop(t);
    }
    if (source != result)
        drop(source);
    if (result && result != source)
        handedOut_[result] = {width, height};
    return result;
}

} // namespace coreplayer
