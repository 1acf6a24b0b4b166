#pragma once
// A pixel-shader program as the shader of a rasteriser fill: each block is
// shaded by the interpreter into the span's wide pixels, with a context of
// the calling thread's own copied from the one set up here, so every band
// may shade at once.
#include "render/bitmap/ShaderInterpreter.h"
#include "render/raster/ShaderFillSpan.h"

namespace coreplayer {

class ShaderFillRunner final : public RFillShader {
public:
    // setup: the program with its inputs and parameters; its output image
    // and output coordinates are set per block.
    explicit ShaderFillRunner(const ShaderContext& setup) : setup_(setup) {}
    void runBlock(float x, float y, float stepX, float stepY, int32_t columns, int32_t lanes,
                  WideColor* dst) const override;

private:
    ShaderContext setup_;
};

} // namespace coreplayer
