/*
 * Holds the nested layers of a paint, each with a blend mode, a shader and, only where it has a
 * transform with flags, a Level with that transform and a cached colour table. push and truncate
 * grow and shrink the stack, and applyTables runs the tables the cursor selects over a run of
 * pixels.
 */
#include "render/raster/LayerStack.h"

#include <algorithm>

namespace coreplayer {

bool LayerStack::push(int blendMode, const ColorTransform* transform, RBlendShader* shader) {
    if (depth >= kMaxDepth) return false;
    int i = depth++;
    layerIds[i] = 0;
    blendModes[i] = static_cast<uint8_t>(blendMode);
    shaders[i] = shader;
    // A transform with no flags set gets no Level, so transform() and table() report null for it.
    if (transform && transform->flags) {
        if (!levels_[i]) levels_[i] = std::make_unique<Level>();
        levels_[i]->transform = *transform;
        levels_[i]->hasTable = false;
    } else {
        levels_[i].reset();
    }
    return true;
}

void LayerStack::truncate(int n) {
    n = std::clamp(n, 0, static_cast<int>(depth));
    for (int i = n; i < depth; ++i) levels_[i].reset();
    depth = static_cast<uint8_t>(n);
}

void LayerStack::copyFrom(const LayerStack& s) {
    depth = std::min<uint8_t>(s.depth, kMaxDepth);
    cursor = s.cursor;
    for (int i = 0; i < kMaxDepth; ++i) {
        layerIds[i] = s.layerIds[i];
        shaders[i] = i < depth ? s.shaders[i] : nullptr;
        if (i < depth && s.levels_[i]) {
            // Reused between paints, so that per-band copies do not allocate.
            if (!levels_[i]) levels_[i] = std::make_unique<Level>();
            levels_[i]->transform = s.levels_[i]->transform;
            levels_[i]->hasTable = false;
        } else {
            levels_[i].reset();
        }
    }
    for (int i = 0; i < kMaxDepth + 2; ++i) blendModes[i] = i < depth ? s.blendModes[i] : 0;
}

const ColorTransform* LayerStack::transform(int level) const {
    return level >= 0 && level < depth && levels_[level] ? &levels_[level]->transform : nullptr;
}

const ColourTable* LayerStack::table(int level, int swfVersion) {
    if (level < 0 || level >= depth || !levels_[level]) return nullptr;
    Level& l = *levels_[level];
    if (!ColourTable::needed(l.transform, swfVersion)) return nullptr;
    // Built on first use and kept until push or copyFrom sets a new transform; a different
    // swfVersion alone does not rebuild it.
    if (!l.hasTable) {
        l.table.build(l.transform, swfVersion, true);
        l.hasTable = true;
    }
    return &l.table;
}

void LayerStack::applyTables(WideColor* pixels, int32_t count, int swfVersion) {
    int from = cursor & 0x7f;
    if (!(cursor & kWalk)) {
        if (const ColourTable* t = table(from, swfVersion)) t->apply(pixels, count);
        return;
    }
    // With depth 3 and index 1, the walk applies level 1 and then level 2; without kWalk only
    // level 1 runs.
    for (int i = from; i < depth; ++i)
        if (const ColourTable* t = table(i, swfVersion)) t->apply(pixels, count);
}

} // namespace coreplayer
