// The GPU's filter objects: one a filter of a filtered object's list, each
// giving its passes as descriptors that the device's pipeline draws from
// texture to texture (GPURenderDevice::runFilters). A kind works out its
// passes from the filter's values at each run (passCount), fills the
// descriptor of each (setupPass) and sets the pass program's own uniforms
// (setPassUniforms); the pipeline picks the input and output textures,
// the program by the descriptor's key, the common uniforms and the draw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "render/bitmap/BitmapFilter.h"
#include "render/raster/Geometry.h"

namespace coreplayer {

class GLProgram;
struct GLApi;

// One pass: what it reads, where it writes and with which program.
struct GPUFilterPass {
    enum Flags : uint32_t {
        // Input 0 is the last mask the filter wrote, not the picture.
        kFromMask = 0x10,
        // The output is the next texture of the mask pair (width x height
        // below), not the next of the picture's pair.
        kToMask = 0x40,
    };
    uint32_t flags = 0;
    // The program's key in the device's cache: its kind | variant << 8.
    uint32_t programId = 0;
    // The input's pixels that count (u_in); outside them input reads u_fill.
    SRECT source{};
    // The output's pixels the pass draws (u_out); the rest is transparent.
    SRECT dest{};
    float fill[4] = {0, 0, 0, 0};
    // The output pixels the program must work out (none: all); the rest
    // is fill inside dest and transparent outside it.
    SRECT drawn{0, 0, 0, 0};
    // The output's size (the picture's for picture passes).
    int32_t width = 0, height = 0;
};

// What a run gives the filters: the picture, the rectangles, the GL limits
// and the device's texture helpers.
struct GPUFilterRun {
    explicit GPUFilterRun(const GLApi& api) : gl(api) {}
    const GLApi& gl;
    FilterScale scale;
    int32_t width = 0, height = 0; // the picture (every picture pass's size)
    SRECT object{};                // the filter's input pixels in the picture
    SRECT grown{};                 // its output: object grown by the filter's reach
    int32_t maxTexture = 0;        // the GL's largest texture side
    int32_t maxTaps = 0;           // the most convolution weights a program holds
    uint32_t mask = 0;             // the last mask texture written (kToMask)
    // A texture of w x h from RGBA rows; deletes a texture (name set to 0).
    std::function<uint32_t(int32_t, int32_t, const uint8_t*)> upload;
    std::function<void(uint32_t&)> drop;
};

class GPUFilter {
public:
    virtual ~GPUFilter() = default;
    // The kind's object for the filter, or null when the GPU has none.
    static std::unique_ptr<GPUFilter> create(const BitmapFilter& filter);
    // On (the default): two box passes along one axis are drawn as one
    // pass (the same pixels, half the dependent passes); off for the
    // differential check against the passes drawn one by one.
    static bool& mergedBoxPasses();

    // The passes of this run (its working values worked out), or -1 when
    // the GPU cannot run the filter with these values.
    virtual int32_t passCount(GPUFilterRun& run) = 0;
    // Fills pass index's descriptor (zeroed by the caller).
    virtual void setupPass(int32_t index, const GPUFilterRun& run, GPUFilterPass& pass) = 0;
    // The program's own uniforms and extra inputs (units 1 and 2).
    virtual void setPassUniforms(int32_t index, GPUFilterRun& run, const GPUFilterPass& pass, GLProgram& program) = 0;
    // Unbinds what setPassUniforms bound.
    virtual void endPass(int32_t /*index*/, GPUFilterRun& /*run*/) {}
    // Frees what passCount made (called after the passes, also on failure).
    virtual void finish(GPUFilterRun& /*run*/) {}
};

} // namespace coreplayer
