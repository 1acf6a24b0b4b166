/*
 * Records a morph's outline once as command bytes plus start and end coordinates, then turns it
 * into a drawable shape for whatever ratio is asked for. The recorder appends to the record
 * between begin and the first use. ensureShape replays it through the shared builder, blending
 * each coordinate pair, and keeps the one resulting shape until another ratio is requested.
 * Appending does not discard a kept shape, so recording has to be finished before the first
 * ensureShape. The morph owns the fill and line styles, and the shape only borrows pointers to
 * them.
 */
#include "render/gpu/GPUMorph.h"

#include <algorithm>

namespace coreplayer {

GPUMorphShape::GPUMorphShape(GPUShapeBuilder* builder, int fillCount, int lineCount)
    : builder_(builder), fillCount_(std::max(fillCount, 0)), lineCount_(std::max(lineCount, 0))
{
    // Style indices start at 1, so the table gets one extra slot and slot 0 stays empty. With a
    // count of 0 there is no table, and the index checks in the setters and getters reject every
    // index.
    if (fillCount_ > 0)
        fills_.resize(size_t(fillCount_) + 1);
    if (lineCount_ > 0)
        lines_.resize(size_t(lineCount_) + 1);
}

void GPUMorphShape::setFillStyle(int index, std::unique_ptr<GPUFill> fill)
{
    if (index < 1 || index > fillCount_)
        return;
    // The assignment destroys the previous fill, which a kept shape may still point at, so the new
    // pointer has to be lent straight afterwards.
    fills_[size_t(index)] = std::move(fill);
    if (shape_) // the kept shape points at the table
        shape_->lendFillStyle(index, fills_[size_t(index)].get());
}

void GPUMorphShape::setLineStyle(int index, std::unique_ptr<GPULineStyle> line)
{
    if (index < 1 || index > lineCount_)
        return;
    lines_[size_t(index)] = std::move(line);
    if (shape_)
        shape_->lendLineStyle(index, lines_[size_t(index)].get());
}

const GPUFill* GPUMorphShape::fillStyle(int index) const
{
    return index >= 1 && index <= fillCount_ ? fills_[size_t(index)].get() : nullptr;
}

const GPULineStyle* GPUMorphShape::lineStyle(int index) const
{
    return index >= 1 && index <= lineCount_ ? lines_[size_t(index)].get() : nullptr;
}

// Only the step is truncated, so a result leans towards the start value: at ratio 0.5, 100 to 103
// gives 101, while 103 to 100 gives 102.
int32_t GPUMorphShape::interpolate(int32_t start, int32_t end, float ratio)
{
    const int64_t diff = int64_t(end) - int64_t(start);
    double step;
    if (diff >= -(int64_t(1) << 24) && diff <= (int64_t(1) << 24))
        step = double(ratio * float(diff)); // float arithmetic: the difference is exact
    else
        step = double(ratio) * double(diff); // a float difference would miss the ends
    // The bound is the largest difference two 32-bit values can have, which keeps the conversion
    // to int64_t in range when the ratio lies outside 0 to 1.
    step = std::clamp(step, -4294967295.0, 4294967295.0);
    return int32_t(int64_t(start) + int64_t(step)); // truncated toward zero
}

void GPUMorphShape::append(uint8_t op, const int32_t* values, int n)
{
    commands_.push_back(op);
    coordinates_.insert(coordinates_.end(), values, values + n);
}

// Indices below 256 take one byte, others four, low byte first: 300 is stored as 44, 1, 0, 0. A
// negative index becomes a large unsigned value, takes the wide form and is restored by replay.
void GPUMorphShape::appendIndex(uint8_t shortOp, uint8_t wideOp, int index)
{
    const uint32_t v = uint32_t(index);
    if (v < 256) {
        commands_.push_back(shortOp);
        commands_.push_back(uint8_t(v));
        return;
    }
    commands_.push_back(wideOp);
    for (int shift = 0; shift < 32; shift += 8)
        commands_.push_back(uint8_t(v >> shift));
}

void GPUMorphShape::replay(float ratio)
{
    GPUShapeBuilder& b = *builder_;
    const uint8_t* op = commands_.data();
    const uint8_t* const stop = op + commands_.size();
    const int32_t* c = coordinates_.data();
    const int32_t* const cstop = c + coordinates_.size();
    // Moves and lines store start x, start y, end x, end y, so a value's end partner lies two
    // places on; curves keep theirs four places on.
    auto at = [ratio](const int32_t* p, int i) { return interpolate(p[i], p[i + 2], ratio); };
    auto index = [&](bool wide) {
        uint32_t v = 0;
        const int n = wide ? 4 : 1;
        // An index cut off by the end of the record reads its absent bytes as zero instead of
        // running past the buffer.
        for (int i = 0; i < n && op < stop; ++i)
            v |= uint32_t(*op++) << (8 * i);
        return int(v);
    };
    while (op < stop) {
        const uint8_t code = *op++;
        switch (code) {
        case kMove:
        case kLine:
            // A record short of coordinates ends the replay here; what the builder has already
            // received still goes into the shape.
            if (cstop - c < 4)
                return;
            if (code == kMove)
                b.moveTo(at(c, 0), at(c, 1));
            else
                b.lineTo(at(c, 0), at(c, 1));
            c += 4;
            break;
        case kCurve:
            if (cstop - c < 8)
                return;
            // start control, start anchor, end control, end anchor
            b.curveTo(interpolate(c[0], c[4], ratio), interpolate(c[1], c[5], ratio), interpolate(c[2], c[6], ratio),
                      interpolate(c[3], c[7], ratio));
            c += 8;
            break;
        case kFill0:
        case kFill0Wide:
            b.setFill0(index(code == kFill0Wide), true); // morph fills are even-odd
            break;
        case kFill1:
        case kFill1Wide:
            b.setFill1(index(code == kFill1Wide), true);
            break;
        case kLineStyle:
        case kLineStyleWide:
            b.setLineStyle(index(code == kLineStyleWide));
            break;
        default:
            return; // not a command of the record
        }
    }
}

void GPUMorphShape::releaseShape()
{
    // The shape only points at the styles: they stay here.
    shape_.reset();
}

GPUShape* GPUMorphShape::ensureShape(float ratio)
{
    // The comparison is exact, so the slightest change of ratio rebuilds the shape. A failed build
    // leaves no shape, and the next call tries again even at the same ratio.
    if (shape_ && cachedRatio_ == ratio)
        return shape_.get();
    if (!builder_)
        return shape_.get();
    // Pointers returned by earlier calls dangle from here on.
    releaseShape();
    cachedRatio_ = ratio;
    ++tessellations_;
    builder_->begin(fillCount_, lineCount_);
    replay(ratio);
    shape_ = builder_->end();
    if (!shape_)
        return nullptr;
    for (int i = 1; i <= fillCount_; ++i)
        if (GPUFill* f = fills_[size_t(i)].get()) {
            // Styles are blended to the same ratio as the outline before being lent; empty slots
            // are skipped.
            f->setRatio(ratio);
            shape_->lendFillStyle(i, f);
        }
    for (int i = 1; i <= lineCount_; ++i)
        if (GPULineStyle* l = lines_[size_t(i)].get()) {
            l->setRatio(ratio);
            shape_->lendLineStyle(i, l);
        }
    return shape_.get();
}

size_t GPUMorphShape::memorySize() const
{
    // Counts the style tables' pointers but not the style objects they own.
    return sizeof(GPUMorphShape) + commands_.capacity() + (shape_ ? shape_->memorySize() : 0) +
           coordinates_.capacity() * sizeof(int32_t) + fills_.capacity() * sizeof(fills_[0]) +
           lines_.capacity() * sizeof(lines_[0]);
}

void GPUMorphRecorder::setWide(bool wide)
{
    // Goes directly to the builder and is not part of the record, so a replay does not restore it.
    if (builder_)
        builder_->setWide(wide);
}

void GPUMorphRecorder::begin(int fillCount, int lineCount)
{
    // Replaces any shape still held; until this has run, the recording calls below do nothing.
    shape_ = std::make_unique<GPUMorphShape>(builder_, fillCount, lineCount);
}

void GPUMorphRecorder::setFill0(int index)
{
    if (shape_)
        shape_->appendIndex(GPUMorphShape::kFill0, GPUMorphShape::kFill0Wide, index);
}

void GPUMorphRecorder::setFill1(int index)
{
    if (shape_)
        shape_->appendIndex(GPUMorphShape::kFill1, GPUMorphShape::kFill1Wide, index);
}

void GPUMorphRecorder::setLineStyle(int index)
{
    if (shape_)
        shape_->appendIndex(GPUMorphShape::kLineStyle, GPUMorphShape::kLineStyleWide, index);
}

void GPUMorphRecorder::moveTo(int32_t sx, int32_t sy, int32_t ex, int32_t ey)
{
    const int32_t v[4] = {sx, sy, ex, ey};
    if (shape_)
        shape_->append(GPUMorphShape::kMove, v, 4);
}

void GPUMorphRecorder::lineTo(int32_t sx, int32_t sy, int32_t ex, int32_t ey)
{
    const int32_t v[4] = {sx, sy, ex, ey};
    if (shape_)
        shape_->append(GPUMorphShape::kLine, v, 4);
}

void GPUMorphRecorder::curveTo(int32_t scx, int32_t scy, int32_t sx, int32_t sy, int32_t ecx, int32_t ecy, int32_t ex,
                               int32_t ey)
{
    // Both start points come first, then both end points, matching the offset of four that replay
    // uses.
    const int32_t v[8] = {scx, scy, sx, sy, ecx, ecy, ex, ey};
    if (shape_)
        shape_->append(GPUMorphShape::kCurve, v, 8);
}

} // namespace coreplayer
