#pragma once
// An edge of the current paint between its first and its last row: its
// crossing with the current supersampled row and the stepping state that
// moves it down one row at a time (16.16 fixed or float).
#include <cstdint>

namespace coreplayer {

struct REdge;
struct RColor;
class RRasterizer;

struct ActiveEdge {
    enum StepType : uint8_t {
        kVertical = 0, kFixedLine = 1, kFixedCurve = 2, kFixedCurveExact = 3,
        kFloatLine = 4, kFloatCurve = 5, kFloatCurveExact = 6
    };

    ActiveEdge* next;
    ActiveEdge* prev;
    int32_t x;          // crossing with the current row, rounded
    int32_t yEnd;       // the edge retires when the next row reaches it
    int32_t y1;         // float lines: first row of the edge
    union { int32_t i; float f; } posX, posY, stepX, stepY, step2X, step2Y;
    int32_t x1;         // float lines: start x
    int32_t stepsLeft;
    // Fixed stepping keeps 16.16 positions and differences with 8 more
    // fraction bits in 64 bits, so wide targets do not overflow.
    int64_t fixedX, fixedY, fixedStepX, fixedStepY, fixedStep2X, fixedStep2Y;
    RColor* colour1;
    RColor* colour2;
    int8_t direction;
    uint8_t edgeClass;
    uint8_t fillRule;
    uint8_t stepType;
    bool exact_;

    // Positions the edge on row y; exact: curve crossings interpolated at the
    // row boundary (no supersampling).
    void init(RRasterizer* r, const REdge* edge, int32_t y, bool floatStep, bool exact);
    // Moves to row y (y < yEnd); true when x may have changed.
    bool advanceTo(int32_t y);

private:
    void stepCurveTo(int32_t targetRow);
};

} // namespace coreplayer
