/*
 * Keeps the last presented frame and the place of each Stage3D slot and hands the visible ones to
 * the display. place creates a slot's entry and must come before show or showTexture, which ignore
 * an unknown slot or another context. A layer holds either pixels or a texture, and each change
 * raises generation_.
 */
#include "render/stage3d/Stage3DLayers.h"

namespace coreplayer {

void Stage3DLayers::place(int32_t slot, int32_t context, int32_t x, int32_t y, bool visible)
{
    Layer& l = layers_[slot];
    if (l.context != context) {
        // Another context in the slot: the old one's frame is not its picture.
        l.pixels.clear();
        l.texture = 0;
        l.width = l.height = 0;
        l.context = context;
    }
    l.x = x;
    l.y = y;
    l.visible = visible;
    ++generation_;
}

void Stage3DLayers::show(int32_t slot, int32_t context, std::vector<uint32_t>&& pixels, int32_t width, int32_t height)
{
    auto it = layers_.find(slot);
    // A hidden Stage3D keeps the frame it showed last.
    if (it == layers_.end() || it->second.context != context || !it->second.visible)
        return;
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
        return;
    // Takes over the caller's buffer without copying it. The texture is reset because stageLayers
    // would otherwise prefer it to these pixels.
    it->second.pixels = std::move(pixels);
    it->second.texture = 0;
    it->second.width = width;
    it->second.height = height;
    ++generation_;
}

void Stage3DLayers::showTexture(int32_t slot, int32_t context, uint32_t texture, int32_t width, int32_t height)
{
    auto it = layers_.find(slot);
    if (it == layers_.end() || it->second.context != context || !it->second.visible)
        return;
    if (width <= 0 || height <= 0 || !texture)
        return;
    it->second.pixels.clear();
    it->second.texture = texture;
    it->second.width = width;
    it->second.height = height;
    ++generation_;
}

void Stage3DLayers::forget(int32_t context)
{
    for (auto it = layers_.begin(); it != layers_.end();)
        if (it->second.context == context) {
            // erase returns the next element; advancing the erased iterator instead would be
            // undefined.
            it = layers_.erase(it);
            ++generation_;
        } else {
            ++it;
        }
}

void Stage3DLayers::forgetTextures()
{
    for (auto& [slot, l] : layers_)
        if (l.texture) {
            // Only the texture name is dropped here, and the place stays. Pixel layers are
            // unaffected.
            l.texture = 0;
            l.width = l.height = 0;
            ++generation_;
        }
}

void Stage3DLayers::stageLayers(std::vector<GLStageLayer>& out)
{
    out.clear();
    // The map iterates in slot order, which puts slot 0 first. Pixel pointers refer to the layers'
    // own vectors, so they hold only until that layer's frame is replaced, cleared or erased.
    for (const auto& [slot, l] : layers_)
        if (l.visible && l.texture)
            out.push_back(GLStageLayer{nullptr, l.width, l.height, l.x, l.y, l.texture});
        else if (l.visible && !l.pixels.empty())
            out.push_back(GLStageLayer{l.pixels.data(), l.width, l.height, l.x, l.y});
}

Stage3DLayers& stage3DLayers()
{
    static Stage3DLayers layers;
    return layers;
}

} // namespace coreplayer
