#pragma once
// The blend layers a colour is drawn inside: per level the display object
// that opened it (its first shape number), its blend mode, its colour
// transform and, for shader layers, the shader. Display-list code pushes a
// level for every object with a blend mode and hands its stack to
// RRasterizer::addShape, which gives each colour its own copy.
#include <cstdint>
#include <memory>

#include "render/raster/ColorTransform.h"
#include "render/raster/ColourTable.h"

namespace coreplayer {

class RBlendShader;

struct LayerStack {
    static constexpr int kMaxDepth = 24;
    static constexpr uint8_t kWalk = 0x80; // cursor: apply the tables from the level outward

    uint8_t depth = 0;
    uint8_t cursor = 0;
    int16_t layerIds[kMaxDepth] = {};
    uint8_t blendModes[kMaxDepth + 2] = {};
    RBlendShader* shaders[kMaxDepth] = {};

    LayerStack() = default;
    LayerStack(const LayerStack& other) { copyFrom(other); }
    LayerStack& operator=(const LayerStack& other) {
        if (this != &other) copyFrom(other);
        return *this;
    }

    // Opens a level; false (nothing pushed) when the stack is full.
    bool push(int blendMode, const ColorTransform* transform = nullptr, RBlendShader* shader = nullptr);
    // Drops the levels from depth n up (callers restore the depth they saw
    // before opening a layer, which also removes the level addShape added).
    void truncate(int n);
    // Copies depth, cursor, ids, modes, transforms and shaders; tables are
    // rebuilt on first use.
    void copyFrom(const LayerStack& source);

    const ColorTransform* transform(int level) const;
    // The table of the level (null: no transform), built once.
    const ColourTable* table(int level, int swfVersion);
    // Applies the level's table, or with kWalk in cursor every table from
    // the cursor's level to the innermost.
    void applyTables(WideColor* pixels, int32_t count, int swfVersion);

private:
    struct Level {
        ColorTransform transform{};
        bool hasTable = false;
        ColourTable table;
    };
    // Levels with a transform only; most layers have none.
    std::unique_ptr<Level> levels_[kMaxDepth];
};

} // namespace coreplayer
