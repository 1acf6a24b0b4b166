#pragma once
// The shader filter: a shader program run over every destination pixel,
// its input 0 being the filtered source (with a transparent border, so
// samples just outside the source read nothing), its other inputs images
// the script bindings copied when the filter was made.
#include <cstdint>
#include <memory>
#include <vector>

#include "render/bitmap/BitmapFilter.h"
#include "render/bitmap/ShaderInterpreter.h"

namespace coreplayer {

class ShaderFilter : public BitmapFilter {
public:
    struct Input {
        ShaderImage image; // pixels point into data
        std::shared_ptr<const std::vector<uint8_t>> data;
    };

    std::shared_ptr<const ShaderProgram> program; // none: the filter writes nothing
    std::vector<Input> inputs;                    // by input index; input 0 is the source
    uintptr_t shader = 0;                         // identifies the script shader, for equals
    int32_t leftExtension = 0;
    int32_t rightExtension = 0;
    int32_t topExtension = 0;
    int32_t bottomExtension = 0;

    int32_t kind() const override { return kShader; }
    // The extensions, times factor, not scaled.
    SRECT growBounds(const SRECT& sourceBounds, const SRECT& in, int32_t factor, const FilterScale& scale) const override;
    bool apply(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, const SRECT& dstRect,
               const SRECT& sourceBounds, const FilterScale& scale, const FilterEnv& env) override;
    const char* className() const override { return "tevix.filters.ShaderFilter"; }
    std::unique_ptr<BitmapFilter> clone() const override { return std::make_unique<ShaderFilter>(*this); }
    bool equals(const BitmapFilter& other) const override;
};

} // namespace coreplayer
