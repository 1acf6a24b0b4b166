#pragma once
// The measuring (and drawing) device of a text field. Layout asks it for a
// selected format's metrics and run widths in device units; the field tells
// it how many device units one twip is (the device matrix's scale, or 1 for
// fields drawn with embedded outlines, whose layout is in twips).
#include <cmath>
#include <cstdint>

#include "text/CharFormat.h"

namespace coreplayer {

// A device-text width in whole device units: truncated, so that a sum
// that lands a rounding error short of a whole unit counts as that unit.
inline double wholeDeviceUnits(double width)
{
    return std::trunc(width + (width < 0 ? -1e-9 : 1e-9));
}

class EDevice {
public:
    virtual ~EDevice() = default;
    virtual void selectFormat(const ECharFormat& format, int swfVersion, double unitsPerTwip) = 0;
    // Ascent, descent and nominal size of the selected format, device units.
    virtual void getFontMetrics(int32_t& ascent, int32_t& descent, int32_t& nominalSize) = 0;
    // Width of a run in the selected format, letter spacing and (when the
    // format asks for it) kerning included.
    virtual double measureRun(const char16_t* codes, int count) = 0;
    // Whether the selected font has a glyph for the code (fonts of the
    // system substitute, so only embedded fonts can answer no).
    virtual bool hasGlyph(char16_t /*code*/) { return true; }
    // The advance of each character of a run (kerning with the one before
    // it included), so that layout knows every position from one call;
    // pending is the width of the run before these characters.
    virtual void measureAdvances(const char16_t* codes, int count, double* advances, double pending) = 0;
};

}  // namespace coreplayer
