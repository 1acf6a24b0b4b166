#pragma once
// A morph shape for the GPU: its path commands are recorded once with both
// their start and end coordinates, and replayed into the shape builder with
// the coordinates at the ratio asked for. The tessellation of one ratio is
// kept and reused until another ratio is asked for.
//
// The record is an opcode stream beside an array of coordinates (twips):
// moves and lines take four coordinates (start x, y, end x, y), curves
// eight (start control, start anchor, end control, end anchor); style
// selections carry their index in one byte below 256, else in four
// (little-endian).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/GPUFills.h"
#include "render/gpu/GPUShape.h"

namespace coreplayer {

class GPUMorphShape {
public:
    enum Op : uint8_t {
        kMove = 0,
        kLine = 1,
        kCurve = 2,
        kFill0 = 3,
        kFill1 = 4,
        kLineStyle = 5,
        kFill0Wide = 6,
        kFill1Wide = 7,
        kLineStyleWide = 8,
    };

    // builder: the device's (not owned); fillCount and lineCount size the
    // style tables (index 1..n).
    GPUMorphShape(GPUShapeBuilder* builder, int fillCount, int lineCount);

    int fillStyleCount() const { return fillCount_; }
    int lineStyleCount() const { return lineCount_; }
    // The morph shape owns its styles; the shape of a ratio points at
    // them, each told the ratio.
    void setFillStyle(int index, std::unique_ptr<GPUFill> fill);
    void setLineStyle(int index, std::unique_ptr<GPULineStyle> line);
    const GPUFill* fillStyle(int index) const;
    const GPULineStyle* lineStyle(int index) const;

    // The tessellation at ratio (0..1): the kept one when the ratio is the
    // one it was made for, else a new one from the record. Null when the
    // builder gives no shape (the next call with any ratio tries again).
    GPUShape* ensureShape(float ratio);
    GPUShape* shape() const { return shape_.get(); }
    float cachedRatio() const { return cachedRatio_; }
    // How many times the record was replayed into the builder.
    uint32_t tessellations() const { return tessellations_; }

    // The record's bytes, its shape's and its tables'.
    size_t memorySize() const;

    const std::vector<uint8_t>& commands() const { return commands_; }
    const std::vector<int32_t>& coordinates() const { return coordinates_; }

    // A coordinate between its start and end at ratio: start +
    // int(ratio × float(end − start)), truncated toward zero.
    static int32_t interpolate(int32_t start, int32_t end, float ratio);

private:
    friend class GPUMorphRecorder;
    void append(uint8_t op, const int32_t* values, int n);
    void appendIndex(uint8_t shortOp, uint8_t wideOp, int index);
    void replay(float ratio);
    void releaseShape();

    GPUShapeBuilder* builder_;
    std::vector<int32_t> coordinates_;
    std::vector<uint8_t> commands_;
    std::unique_ptr<GPUShape> shape_;
    std::vector<std::unique_ptr<GPUFill>> fills_;       // index 1..n
    std::vector<std::unique_ptr<GPULineStyle>> lines_; // index 1..n
    int fillCount_, lineCount_;
    float cachedRatio_ = 0;
    uint32_t tessellations_ = 0;
};

// Records one morph shape at a time (one recorder a render device): begin,
// style selections and path commands with start and end points, end.
// Commands outside begin/end do nothing.
class GPUMorphRecorder {
public:
    explicit GPUMorphRecorder(GPUShapeBuilder* builder) : builder_(builder) {}

    void setWide(bool wide);
    void begin(int fillCount, int lineCount);
    std::unique_ptr<GPUMorphShape> end() { return std::move(shape_); }
    void setFill0(int index);
    void setFill1(int index);
    void setLineStyle(int index);
    void moveTo(int32_t startX, int32_t startY, int32_t endX, int32_t endY);
    void lineTo(int32_t startX, int32_t startY, int32_t endX, int32_t endY);
    void curveTo(int32_t startCX, int32_t startCY, int32_t startX, int32_t startY, int32_t endCX, int32_t endCY,
                 int32_t endX, int32_t endY);
    bool recording() const { return shape_ != nullptr; }

private:
    GPUShapeBuilder* builder_;
    std::unique_ptr<GPUMorphShape> shape_;
};

} // namespace coreplayer
