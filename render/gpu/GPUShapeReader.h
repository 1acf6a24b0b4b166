#pragma once
// Reads a shape definition's style arrays and shape records into the shape
// builder: one GPUShape a style group (records that switch to new style
// arrays start another piece), each holding its fill descriptors and line
// styles, 1-based as its records select them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render/gpu/GPUMorph.h"
#include "render/gpu/GPUShape.h"

namespace coreplayer {

class GPUTextureSource;

struct GPUShapeGroup {
    std::vector<std::unique_ptr<GPUShape>> pieces;
};

struct GPUShapeReadOptions {
    int version = 1;          // DefineShape 1..4: colours are RGBA from 3, line styles extended at 4
    bool wide = false;        // the bounds reach past ±32767 twips
    bool fillWinding = false; // non-zero rule (DefineShape4's flag); even-odd otherwise
    bool forceSmoothing = false;
    // Fills through the band sweep (GPUShapeBuilder::setBandSweep); with
    // hideUnderOpaque, an opaque colour fill's pieces hide what lies below.
    bool bandSweep = false, hideUnderOpaque = false;
    // The texture of a bitmap character, null when the id names none;
    // hasAlpha tells whether its pixels have an alpha channel.
    std::function<GPUTextureSource*(uint16_t id, bool& hasAlpha)> bitmap;
    // The movie's SWF version: morphed bitmap fills move their matrix from
    // version 8 on (before, the start matrix holds at every ratio).
    int swfVersion = 10;
};

// The shape's pieces; null when a style cannot be read (an unknown fill
// type, styles cut short). Records that run past the data end the shape as
// an end record would.
std::unique_ptr<GPUShapeGroup> readGPUShape(const uint8_t* data, size_t size, const GPUShapeReadOptions& options);

// A morph shape's data (the end records' offset, the morph style arrays,
// the start and the end records), recorded for replay at any ratio; version
// 2 morphs (options.version 2) have extended line styles. Null when a style
// cannot be read.
std::unique_ptr<GPUMorphShape> readGPUMorph(const uint8_t* data, size_t size, GPUMorphRecorder& recorder,
                                            const GPUShapeReadOptions& options);

// A glyph's records (no style arrays): one fill, the non-zero rule.
std::unique_ptr<GPUShape> readGPUGlyph(const uint8_t* data, size_t size, bool wide);

} // namespace coreplayer
