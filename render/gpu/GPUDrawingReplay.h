#pragma once
// Replays a display object's recorded drawing (GraphicsCommands) into the
// shape builder once: fills, line styles, moves, lines, curves (cubics as
// quadratics), path and triangle batches, grouped into shape pieces each
// with its fill descriptors and line styles, 1-based as their segments
// select them. A piece is closed when a stroke-only run or fill changes
// pass their bound, or around a batch, so one tessellation stays bounded.
#include <functional>
#include <memory>

#include "render/gpu/GPUShapeReader.h"

namespace coreplayer {

class GraphicsCommands;
class RFillBitmap;

struct GPUDrawingReplayOptions {
    // The texture of a bitmap fill's bitmap, null when it has no pixels;
    // hasAlpha tells whether they have an alpha channel.
    std::function<GPUTextureSource*(RFillBitmap* bitmap, bool& hasAlpha)> bitmap;
    // The SWF version of the owner's movie (cubic path commands from 13).
    int version = 17;
};

std::unique_ptr<GPUShapeGroup> replayDrawingToGPU(const GraphicsCommands& commands, const GPUDrawingReplayOptions& options);

} // namespace coreplayer
