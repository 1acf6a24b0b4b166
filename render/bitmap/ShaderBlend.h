#pragma once
// A blend shader: the compositing of a shader blend layer, run by the
// interpreter over spans of wide pixels. Input 0 is the background (the
// destination), input 1 the layer's pixels; the output replaces the
// background. Each call uses a context of its own, so bands may share one
// blend shader.
#include <memory>

#include "render/bitmap/ShaderInterpreter.h"
#include "render/raster/BlendModes.h"

namespace coreplayer {

class ShaderBlend : public RBlendShader {
public:
    explicit ShaderBlend(std::shared_ptr<const ShaderProgram> program) : program_(std::move(program)) {}
    void run(const WideColor* foreground, WideColor* background, int32_t count, bool constantSource) override;

private:
    std::shared_ptr<const ShaderProgram> program_;
};

} // namespace coreplayer
