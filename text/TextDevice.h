#pragma once
// The measuring (and drawing) device of a text field. Layout asks it for a
// selected format's metrics and run widths in device units; the field tells
// it how many device units one twip is (the device matrix's scale, or 1 for
// fields drawn with embedded outlines, whose layout is in twips).
#include <cstdint>

#include "text/CharFormat.h"

namespace coreplayer {

class EDevice {
public:
    virtual ~EDevice() = default;
    virtual void selectFormat(const ECharFormat& format, int swfVersion, double unitsPerTwip) = 0;
    // Ascent, descent and nominal size of the selected format, device units.
    virtual void getFontMetrics(int32_t& ascent, int32_t& descent, int32_t& nominalSize) = 0;
    // Width of a run in the selected format, letter spacing and (when the
    // format asks for it) kerning included.
    virtual double measureRun(const char16_t* codes, int count) = 0;
    // The advance of each character of a run (kerning with the one before
    // it included), so that layout knows every position from one call.
    // Whether the selected font has a glyph for the code (fonts of the
    // system substitute, so only embedded fonts can answer no).
    virtual bool hasGlyph(char16_t /*code*/) { return true; }
    virtual void measureAdvances(const char16_t* codes, int count, double* advances)
    {
        for (int i = 0; i < count; ++i)
            advances[i] = measureRun(codes + i, 1);
    }
};

}  // namespace coreplayer
