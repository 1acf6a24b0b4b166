#pragma once
// One quadratic Bezier segment of an outline (shape records, glyphs, drawing
// paths, stroke outlines), in integer twips or supersampled pixels. Straight
// lines are curves whose control point is the anchors' midpoint and which
// carry the line flag, so consumers handle one record kind.

#include <cstdint>

#include "render/raster/Geometry.h"

namespace coreplayer {

struct SCURVE {
    SPOINT anchor1;
    SPOINT control;
    SPOINT anchor2;
    uint8_t isLine; // bit 0: straight line

    bool line() const { return (isLine & 1) != 0; }

    static void set(SCURVE& c, const SPOINT& a1, const SPOINT& ctrl, const SPOINT& a2);
    static void setRounded(SCURVE& c, const FloatPoint& a1, const FloatPoint& ctrl, const FloatPoint& a2);
    static void setLine(SCURVE& c, const SPOINT& p1, const SPOINT& p2);
    static void setLine(SCURVE& c, const SPOINT& p1, int32_t x2, int32_t y2);
    static void setLineRounded(SCURVE& c, const FloatPoint& p1, const FloatPoint& p2);

    // Box of the anchors, extended by the control point for curves.
    static void controlBounds(SRECT& out, const SCURVE& c);
    // Box spanned by anchor1 and p.
    static void anchorBox(SRECT& out, const SCURVE& c, const SPOINT& p);
    // Exact bounding box of the curve.
    static void tightBounds(SRECT& out, const SCURVE& c);

    // 0 for a line; else the control point's approximate distance from the
    // chord midpoint.
    static int32_t flatness(const SCURVE& c);
    static bool isSharp(const SCURVE& c);

    static void splitHalf(const SCURVE& c, SCURVE& first, SCURVE& second);
    // t in 16.16.
    static void splitAt(const SCURVE& c, int32_t t, SCURVE& first, SCURVE& second);
    static void reverse(SCURVE& c);
    static void copyReversed(const SCURVE& src, SCURVE& out);

    // Crossings of the curve with the ray from p toward +x; callers pass
    // depth 0 and add the counts of an outline's segments.
    static int rayCrossings(const SCURVE& c, const SPOINT& p, int depth);
    // A curve from p to q shaped like src.
    static void fitBetween(SCURVE& out, const SCURVE& src, const SPOINT& p, const SPOINT& q);
};

} // namespace coreplayer
