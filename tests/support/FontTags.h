#pragma once
// A DefineFont3 body for test movies: every glyph the same square, 10240
// units wide and high from the baseline up, in the 20480-unit em.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/SwfWriter.h"

namespace qeltest {

inline std::vector<uint8_t> squareGlyphFont(uint16_t id, const std::string& name, const std::u16string& codes) {
    ShapeWriter glyph(3);
    glyph.startRecordsWithoutStyles(1, 0);
    glyph.styleChange().moveTo(0, 0).fill0(1).end();
    glyph.lineTo(10240, 0).lineTo(0, -10240).lineTo(-10240, 0).lineTo(0, 10240).endShape();
    const std::vector<uint8_t> shape = glyph.data();
    ByteWriter b;
    b.u16(id).u8(0x04).u8(1).u8(uint8_t(name.size())); // wide codes
    b.bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    const uint32_t n = uint32_t(codes.size()), table = 2 * n + 2;
    b.u16(n);
    for (uint32_t i = 0; i <= n; ++i) // the glyph offsets, then the code table's
        b.u16(uint32_t(table + i * shape.size()));
    for (uint32_t i = 0; i < n; ++i)
        b.bytes(shape);
    for (char16_t code : codes)
        b.u16(code);
    return b.take();
}

} // namespace qeltest
