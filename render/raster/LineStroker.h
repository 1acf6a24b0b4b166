#pragma once
// Turns stroked paths into closed outlines of quadratic segments that the
// rasteriser fills with the non-zero winding rule in the line's colour: each
// segment is offset to both sides by half the width, consecutive segments
// are joined (round, bevel, miter with a limit), open ends get caps and
// hinted or thin lines are snapped to the pixel grid.
#include <cstdint>

#include "render/raster/Curve.h"
#include "render/raster/ShapeStroke.h"

namespace coreplayer {

class CurveEdgeBuilder;
struct RColor;

class LineStroker : public ShapeStrokeSink {
public:
    enum Flags : uint16_t {
        kPixelHinting = 0x1,
        kJoinMask = 0x30, kJoinRound = 0x00, kJoinBevel = 0x10, kJoinMiter = 0x20, kJoinNone = 0x30,
        kStartCapMask = 0xC0, kEndCapMask = 0x300,
        kNoClose = 0x400,
    };
    // Code 3 adds no cap: the end is closed flat, as with none. Join code 3
    // (kJoinNone) leaves corners unjoined, each segment closed across its end.
    enum Cap : int { kCapRound = 0, kCapNone = 1, kCapSquare = 2, kCapNothing = 3 };
    enum Side : int { kLeft = 0, kRight = 1 };

    // out receives the outline as non-zero winding edges of the line colour
    // (may be null when a subclass takes emit()); aaFactor is the target
    // rasteriser's (1 without one). nativeLines: the target draws solid
    // unstyled lines itself.
    LineStroker(CurveEdgeBuilder* out, int32_t aaFactor, int16_t flags, int16_t miterLimit, bool nativeLines = false);
    ~LineStroker() override = default;

    void begin(int32_t width, RColor* colour);
    void addCurve(const SCURVE& c) override;
    void end();

    // Shape strokes: each style brings its own flags and miter limit.
    void beginStroke(const LineStyleEntry& style) override;
    void endStroke() override { end(); }

    int32_t width() const { return width_; }
    // The current style's outline depends on where the path lies within a
    // pixel (hinted or snapped lines): moved by a part of a pixel, it is not
    // the same outline moved.
    bool snapsToPixels() const;
    // The curve as the current style strokes it: the points of hinted and
    // snapped styles moved to the pixel grid (the rest as they are).
    void snapCurve(SCURVE& c) const;
    // The current style is drawn as a thin line: the path moved by whole
    // device units along its minor axis to either side, a band of width()
    // units (no caps or joins).
    bool thinPath() const;
    // Whether a thin line halves this curve (at this depth of halving)
    // before moving it: a curve that turns back or changes its minor axis is
    // moved piece by piece.
    static bool halvesThinCurve(const SCURVE& c, int splitDepth);
    const SPOINT& lastEnd() const { return lastEnd_; }
    RColor* colour() const { return colour_; }
    int32_t lineWidth = 0; // for natively drawn lines
    int32_t depth = 0;     // nesting of split sharp curves

protected:
    // Hands one outline segment on.
    virtual void emit(const SCURVE& c);

private:
    bool nativeMode() const;
    void emitLine(const SPOINT& p, const SPOINT& q);
    void addSegment(const SCURVE& c);
    void addThinLine(const SCURVE& c);
    void addThinCurve(const SCURVE& c, int splitDepth);
    void thinOffsets(const SCURVE& c, SCURVE& a, SCURVE& b) const;
    void connectThin(const SCURVE& a, const SCURVE& b, const SPOINT& start, const SPOINT& end);
    void roundArc(const SPOINT& from, const SPOINT& to, const SPOINT& centre);
    void squareCap(const SPOINT& p, const SPOINT& q);
    void miterJoin(const SCURVE& previous, const SCURVE& current, const SPOINT& joint, int side);
    void cap(int code, const SPOINT& p, const SPOINT& q, const SPOINT& centre);
    int32_t snap(int32_t v, bool centre) const;

    CurveEdgeBuilder* out_;
    RColor* colour_ = nullptr;
    bool nativeLines_;
    bool thick_ = false;
    int32_t width_ = 0;
    bool hasStart_ = false;
    SPOINT startA_{0, 0}, startPoint_{0, 0}, startB_{0, 0};
    SPOINT lastA_{0, 0}, lastPoint_{0, 0}, lastB_{0, 0};
    SPOINT lastEnd_{0, 0};
    uint16_t flags_;
    uint16_t miterLimit_;
    SCURVE sideA_{}, sideB_{};
    SCURVE prevSideA_{}, prevSideB_{};
    SCURVE firstSideA_{}, firstSideB_{};
    int32_t aaFactor_;
};

} // namespace coreplayer
