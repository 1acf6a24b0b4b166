#pragma once
// The styles and shape records of a DefineShape tag read into the GPU
// shape builder: one GPUShape a style group, with the rasteriser's colour
// order of each group's first fill (fill i of a group is the software
// colour of order base + i).
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/GPUShapeReader.h"
#include "tests/render/gpu/GpuMovieShapes.h"

namespace gputest {

struct BuiltPiece {
    std::unique_ptr<coreplayer::GPUShape> shape;
    int32_t colourBase = 0;
    int32_t fillCount = 0;
};

// False: a style the reader does not know.
inline bool buildShapePieces(const ShapeData& s, std::vector<BuiltPiece>& pieces, bool bandSweep = false,
                             bool hideUnderOpaque = false)
{
    coreplayer::GPUShapeReadOptions options;
    options.bandSweep = bandSweep;
    options.hideUnderOpaque = hideUnderOpaque;
    options.version = s.version;
    std::unique_ptr<coreplayer::GPUShapeGroup> group = coreplayer::readGPUShape(s.records.data(), s.records.size(), options);
    if (!group)
        return false;
    int32_t colourBase = 0;
    for (auto& shape : group->pieces) {
        BuiltPiece piece;
        piece.colourBase = colourBase;
        piece.fillCount = shape->fillCount();
        colourBase += shape->fillCount() + shape->lineCount();
        piece.shape = std::move(shape);
        pieces.push_back(std::move(piece));
    }
    return true;
}

} // namespace gputest
