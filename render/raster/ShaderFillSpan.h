#pragma once
// Shader fills (colour kind 7): each pixel of a run is coloured by a pixel
// shader. The span maps a run of one row into the shader's coordinate space
// and has the shader shade it in blocks of four lanes, then the remaining
// columns with as many lanes; the bitmap layer's interpreter does the
// shading behind RFillShader.
#include <cstdint>
#include <memory>

#include "render/raster/ColorTransform.h"
#include "render/raster/ColourTable.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

struct RColor;
class RFillBitmap;
struct PerspectiveFillRecord;

// A bitmap mapped in perspective onto a triangle, as a renderer that draws
// it itself needs it: the pixels, the mapping from pixels (whose centres
// are sampled) to (u t, v t, t), and how it is sampled.
struct PerspectiveBitmap {
    RFillBitmap* bitmap = nullptr;
    const PerspectiveFillRecord* record = nullptr;
    bool smooth = false, repeat = false;
    ColorTransform transform{}; // flags 0: none
};

// A shader a fill runs. Callable from every band at once (each call works
// on state of its own).
class RFillShader {
public:
    virtual ~RFillShader() = default;
    // Shades `columns` pixels of one row into dst (premultiplied wide
    // pixels), lanes pixels a pass (1..4, columns a multiple of it): lane k
    // of the first pass is at (x + k * stepX, y + k * stepY) in shader
    // space, and each pass moves on by `lanes` steps.
    virtual void runBlock(float x, float y, float stepX, float stepY, int32_t columns, int32_t lanes,
                          WideColor* dst) const = 0;
    // The perspective bitmap this shader shades, when it is one.
    virtual bool perspectiveBitmap(PerspectiveBitmap& /*out*/) const { return false; }
};

// Kind 7 data.
struct RShaderFill {
    std::shared_ptr<const RFillShader> shader; // null: the fill writes nothing
    MATRIX matrix{};                            // device pixels to shader space, 16.16 (translation too)
    int32_t offsetX = 0, offsetY = 0;           // 16.16, added after the matrix
    std::unique_ptr<ColourTable> table;         // applied to the shaded pixels, or none
};

namespace ShaderFill {
// Shades pixels [first, end) of row rowY into dst; returns 1 when a colour
// table was applied, else 0.
int32_t span(const RShaderFill& fill, int32_t rowY, int32_t first, int32_t end, WideColor* dst);
} // namespace ShaderFill

// Makes c a shader fill: deviceToShader maps device pixels (not units) to
// the shader's pixels; a colour transform that needs one becomes the fill's
// colour table.
void setShaderFill(RColor* c, std::shared_ptr<const RFillShader> shader, const MATRIX& deviceToShader,
                   const ColorTransform* transform = nullptr, int swfVersion = 17);

// The kind-7 span procedures.
void shaderFillSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work);
void shaderFillSpanDirect(RColor* c, int32_t x1, int32_t x2, int opaque);
void shaderFillPixel(RColor* c, int32_t x);

} // namespace coreplayer
