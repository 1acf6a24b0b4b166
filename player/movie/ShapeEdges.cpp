/*
 * Turns the records a ShapeParser reads into fill edges and strokes. ShapeEdgeWalk holds the
 * running state: a style change picks the fill colours and restarts the stroke, and each following
 * curve goes to whichever of the two is active. Plain shapes feed it straight from one parser;
 * morph shapes run a second parser over the end edges and feed it the mixed curves. In both, the
 * styles must be set up before the first record, and the walk is finished before the reader's end
 * is checked.
 */
#include "player/movie/ShapeEdges.h"

#include "render/raster/CurveEdgeBuilder.h"
#include "render/raster/REdgeAllocator.h"

namespace coreplayer {

void ShapeDrawing::release(REdgeAllocator& allocator) {
    allocator.freeList(edges);
    edges = nullptr;
    RColor::destroyList(colours);
    colours = nullptr;
}

namespace {

// Fill and stroke state of one pass over a shape's records.
class ShapeEdgeWalk {
public:
    ShapeEdgeWalk(ShapeParser& parser, ShapeDrawing& drawing, const ShapeEdgeOptions& options, bool strokesOff,
                  bool morph)
        : parser_(parser), options_(options), strokesOff_(strokesOff), morph_(morph),
          fills_(options.allocator, options.contentVersion, &drawing.edges) {
        // The parser now links new colours into the drawing. They must outlive the parser, since
        // the edges point at them, and the parser's destructor frees only its own list.
        parser.colourListHead = &drawing.colours;
    }

    // Applies a style-change record answered by the parser.
    void styleChange(int flags) {
        if (flags & (ShapeParser::kFill0 | ShapeParser::kFill1 | ShapeParser::kNewStyles)) chooseFills();
        // A move breaks the path, so the stroke restarts even when the line style stays the same;
        // otherwise the sink would take two separate pieces as one stroke.
        if (flags & (ShapeParser::kLine | ShapeParser::kMoveTo | ShapeParser::kNewStyles)) restartStroke();
    }

    void edge(const SCURVE& curve) {
        if (fillActive_) fills_.addCurve(curve);
        if (strokeActive_) options_.strokes->addCurve(curve);
    }

    void finish() {
        if (strokeActive_) options_.strokes->endStroke();
        strokeActive_ = false;
    }

private:
    void chooseFills() {
        RColor* f0 = parser_.fillStyle(parser_.fillStyle0);
        RColor* f1 = parser_.fillStyle(parser_.fillStyle1);
        // In a morph, the same colour on both sides counts as a one-sided fill, so the edge takes
        // the winding or even-odd branch below instead of rule 0.
        if (morph_ && f0 == f1) f1 = nullptr;
        fillActive_ = f0 || f1;
        if (f0 && f1) {
            fills_.fill0 = f0;
            fills_.fill1 = f1;
            fills_.fillRule = 0;
        } else if (fillActive_) {
            fills_.fill0 = f0 ? f0 : f1;
            fills_.fill1 = nullptr;
            fills_.fillRule = parser_.windingRule ? 2 : 1;
        }
    }

    void restartStroke() {
        // The open stroke ends before the new style is judged, so a change to no line style also
        // closes it.
        finish();
        const LineStyleEntry& style = parser_.lineStyleEntry(parser_.lineStyle);
        if (!options_.strokes || strokesOff_ || !style.colour) return;
        if (morph_ && style.width == 0) return;
        options_.strokes->beginStroke(style);
        strokeActive_ = true;
    }

    ShapeParser& parser_;
    const ShapeEdgeOptions& options_;
    bool strokesOff_;
    bool morph_;
    CurveEdgeBuilder fills_;
    bool fillActive_ = false;
    bool strokeActive_ = false;
};

void checkEnd(ShapeParser& parser) {
    parser.reader.alignToByte();
    if (parser.reader.position() > parser.reader.end()) parser.reader.setError();
}

void readIndexWidths(ShapeParser& parser) {
    parser.reader.resetBits();
    parser.fillBits = static_cast<int32_t>(parser.reader.readUBits(4));
    parser.lineBits = static_cast<int32_t>(parser.reader.readUBits(4));
}

int32_t interpolateCoordinate(int32_t start, int32_t end, int32_t ratio) {
    // The 64-bit product holds the full difference of two 32-bit coordinates. From 100 to 200 at
    // ratio 0x8000, the rounded step is 50 and the result 150; ratio 0x10000 gives the end
    // exactly.
    int64_t product = static_cast<int64_t>(ratio) * (static_cast<int64_t>(end) - start);
    return static_cast<int32_t>(start + ((product + 0x8000) >> 16));
}

SPOINT interpolatePoint(const SPOINT& a, const SPOINT& b, int32_t ratio) {
    return {interpolateCoordinate(a.x, b.x, ratio), interpolateCoordinate(a.y, b.y, ratio)};
}

} // namespace

bool buildShapeEdges(ShapeParser& parser, ShapeDrawing& drawing, const ShapeEdgeOptions& options, bool readStyles,
                     bool strokesOff) {
    ShapeEdgeWalk walk(parser, drawing, options, strokesOff, false);
    if (readStyles) {
        if (!parser.readStyles()) return false;
        // With strokesOff the fills keep their own colours even when clipLayer is set, because
        // this test comes first.
        if (strokesOff) parser.useClipStyles(false);
        else if (options.clipLayer) parser.useClipStyles(true);
    } else {
        readIndexWidths(parser);
    }
    SCURVE curve;
    for (;;) {
        int record = parser.nextRecord(curve);
        if (parser.reader.error() || record == ShapeParser::kEndOfShape) break;
        if (record == 0) walk.edge(curve);
        else walk.styleChange(record);
    }
    walk.finish();
    checkEnd(parser);
    return !parser.reader.error();
}

bool buildMorphEdges(ShapeParser& parser, ShapeDrawing& drawing, const ShapeEdgeOptions& options) {
    ShapeEdgeWalk walk(parser, drawing, options, false, true);
    SWFStream& in = parser.reader;
    int32_t offset = in.readS32();
    // The offset counts from just after its own four bytes. The 64-bit sum keeps a huge offset
    // from wrapping past the range test.
    int64_t endStart = static_cast<int64_t>(in.position()) + offset;
    if (in.error() || offset < 0 || endStart > in.end() || endStart > in.available()) {
        in.setError();
        if (parser.host) parser.host->markContentInvalid();
        return false;
    }
    ShapeParser endShape(parser.host, in.data(), static_cast<int32_t>(endStart), in.end(), parser.matrix);
    if (parser.scale9())
        endShape.setScale9(parser.scale9());
    readIndexWidths(endShape);
    // The start of the end edges is the limit for the styles, so a style array that runs into them
    // fails.
    if (!parser.readMorphStyles(static_cast<int32_t>(endStart))) return false;
    if (options.clipLayer) parser.useClipStyles(true);
    // The end edges index the start shape's styles; only their count matters.
    endShape.fillCount = parser.fillCount;
    endShape.lineCount = parser.lineCount;
    readIndexWidths(parser);

    SCURVE start, end, last;
    bool haveEnd = false;
    for (;;) {
        int record = parser.nextRecord(start);
        if (in.error() || record == ShapeParser::kEndOfShape) break;
        if (record != 0) {
            walk.styleChange(record);
            continue;
        }
        // Pair with the end shape's next edge, skipping one style change.
        int endRecord = endShape.nextRecord(end);
        if (endRecord != 0) endRecord = endShape.nextRecord(end);
        if (endShape.reader.error()) {
            in.setError();
            break;
        }
        if (endRecord == 0) {
            // When the end shape runs out of edges first, its last edge stays the target for the
            // start edges that remain.
            last = end;
            haveEnd = true;
        }
        // Without any end edge yet the start edge is drawn as it is.
        const SCURVE& target = haveEnd ? last : start;
        int32_t ratio = parser.morphRatio;
        SCURVE mixed;
        mixed.anchor1 = interpolatePoint(start.anchor1, target.anchor1, ratio);
        mixed.control = interpolatePoint(start.control, target.control, ratio);
        mixed.anchor2 = interpolatePoint(start.anchor2, target.anchor2, ratio);
        // The result is straight only when both sides are. A line paired with a curve takes part
        // as a curve whose control point is the line's midpoint.
        mixed.isLine = (start.isLine & target.isLine) & 1;
        walk.edge(mixed);
    }
    walk.finish();
    checkEnd(parser);
    return !in.error();
}

void addCurveEdge(const SPOINT& start, const SPOINT& end, RColor* colour, uint8_t fillRule, bool keepHorizontal,
                  REdge** edges, ShapeStrokeSink* strokes, REdgeAllocator* allocator) {
    if (strokes) {
        SCURVE c;
        SCURVE::setLine(c, start, end);
        strokes->addCurve(c);
        return;
    }
    // A horizontal segment crosses no scanline, so it normally adds nothing to a fill.
    if (start.y == end.y && !keepHorizontal) return;
    REdge* e = allocator ? allocator->alloc() : nullptr;
    if (!e) return;
    // The edge is stored top to bottom and direction keeps the way it was drawn. From (0,40) to
    // (10,0) it holds (10,0) to (0,40), control (5,20) and direction -1.
    const SPOINT& top = end.y < start.y ? end : start;
    const SPOINT& bottom = end.y < start.y ? start : end;
    e->x1 = top.x;
    e->y1 = top.y;
    e->x2 = bottom.x;
    e->y2 = bottom.y;
    e->cx = static_cast<int32_t>((static_cast<int64_t>(top.x) + bottom.x) >> 1);
    e->cy = static_cast<int32_t>((static_cast<int64_t>(top.y) + bottom.y) >> 1);
    e->direction = end.y < start.y ? -1 : 1;
    e->isLine = 1;
    e->fillRule = fillRule;
    e->colour1 = colour;
    e->next = *edges;
    *edges = e;
}

} // namespace coreplayer
