// Blend layers of RRasterizer: the colours of one display object with a
// blend mode are composited together (source over, in paint order) into a
// group span, and only the group is blended into what lies below it.
#include <cstring>

#include "render/raster/BlendModes.h"
#include "render/raster/RRasterizer.h"

namespace coreplayer {

namespace {

bool layeredAt(const RColor* c, int level, int16_t id) {
    const LayerStack* s = c->layerStack;
    return s && s->depth > level && s->layerIds[level] == id;
}

} // namespace

int RRasterizer::compositeLayerStack(RColor* const* colours, int index, int32_t x1, int32_t x2, WideColor* dest,
                                     int level) {
    const int L = level < 0 ? 0 : level;
    if (index <= 0 || !colours[index - 1]->layerStack) return index;
    const int16_t group = colours[index - 1]->layerStack->layerIds[L];
    const int32_t n = x2 - x1;
    while (index > 0) {
        RColor* c = colours[index - 1];
        LayerStack* s = c->layerStack;
        if (!layeredAt(c, L, group)) return index;
        // The first mode that is not normal above this level.
        int i = level + 1;
        while (i < s->depth && s->blendModes[i] == 1) ++i;
        int mode = i < s->depth ? s->blendModes[i] : 1;
        RBlendShader* shader = mode == 15 && i < s->depth ? s->shaders[i] : nullptr;
        if (level < 0 && !layerTarget) {
            // Alpha and erase only act on a target whose alpha is kept.
            bool skip = false;
            for (int k = i; k < s->depth && !skip; ++k) skip = s->blendModes[k] == 11 || s->blendModes[k] == 12;
            if (skip) {
                --index;
                continue;
            }
        }
        // One colour alone in its group may skip the group when every mode
        // inside it gives the colour itself over transparent pixels; subtract
        // and invert do not, nor do alpha and erase (they leave the group
        // clear), so a group holding them is composited even then (else a
        // fill alone would be drawn as normal and the same fill over another
        // of the group's fills would subtract).
        bool innerActs = false;
        for (int k = i + 1; k < s->depth && !innerActs; ++k) {
            const uint8_t inner = s->blendModes[k];
            innerActs = inner == 9 || inner == 10 || inner == 11 || inner == 12;
        }
        if (i < s->depth && (innerActs || (index >= 2 && layeredAt(colours[index - 2], i, s->layerIds[i])))) {
            WideColor groupSpan[kSpan];
            std::memset(groupSpan, 0, sizeof(WideColor) * static_cast<size_t>(n));
            index = compositeLayerStack(colours, index, x1, x2, groupSpan, i);
            s->cursor = static_cast<uint8_t>(i);
            s->applyTables(groupSpan, n, swfVersion);
            blendSpan(groupSpan, dest, n, mode, false, shader);
        } else {
            uint8_t savedMode = c->blendMode;
            c->blendMode = static_cast<uint8_t>(mode);
            c->shader = shader;
            s->cursor = static_cast<uint8_t>(i | LayerStack::kWalk);
            c->paintBlend(c, x1, x2, dest);
            c->blendMode = savedMode;
            c->shader = nullptr;
            --index;
        }
    }
    return index;
}

} // namespace coreplayer
