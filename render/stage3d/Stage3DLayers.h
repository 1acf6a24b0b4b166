#pragma once
// The Stage3D layers of the stage: for each slot of stage.stage3Ds its
// place (x, y in stage pixels, visible) and the frame its context last
// presented. A direct display draws the visible ones under the display list,
// slot 0 at the bottom. One list serves the process: this host runs one
// player with one stage.
#include <cstdint>
#include <map>
#include <vector>

#include "render/gl/GLDisplay.h"

namespace coreplayer {

class Stage3DLayers final : public GLStageLayerSource {
public:
    // The slot's place, set by its Stage3D for the context it holds.
    void place(int32_t slot, int32_t context, int32_t x, int32_t y, bool visible);
    // A presented back buffer (0xAARRGGBB, top row first) of the slot's
    // context; ignored while the slot is hidden.
    void show(int32_t slot, int32_t context, std::vector<uint32_t>&& pixels, int32_t width, int32_t height);
    // A presented back buffer that stays on the GPU: a texture the display
    // samples (its context shares the display's objects).
    void showTexture(int32_t slot, int32_t context, uint32_t texture, int32_t width, int32_t height);
    // The context went away: its slot shows nothing until the next present.
    void forget(int32_t context);
    // A new window display, which does not share the old one's objects: the
    // slots shown as textures show nothing until their next present.
    void forgetTextures();

    void stageLayers(std::vector<GLStageLayer>& out) override;
    uint64_t layerGeneration() const override { return generation_; }

private:
    struct Layer {
        int32_t context = 0;
        int32_t x = 0, y = 0;
        bool visible = true;
        std::vector<uint32_t> pixels;
        uint32_t texture = 0;
        int32_t width = 0, height = 0;
    };
    std::map<int32_t, Layer> layers_;
    uint64_t generation_ = 1;
};

Stage3DLayers& stage3DLayers();

} // namespace coreplayer
