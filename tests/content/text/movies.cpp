// The text family's movies: embedded fonts bound to classes for the Font
// rules.
#include "tests/content/ContentMovie.h"
#include "tests/support/FontTags.h"

using contentMovie::Bytes;
using contentMovie::Movie;
using namespace qeltest;

namespace {

// A DefineFont3 of square glyphs with its layout (ascent, descent, leading,
// advances, bounds, no kerning); `style` is its bold (1) and italic (2) bits.
Bytes layoutFont(uint16_t id, const std::string& name, const std::u16string& codes, uint8_t style) {
    Bytes body = squareGlyphFont(id, name, codes);
    body[2] |= uint8_t(0x80 | style);
    ByteWriter layout;
    layout.u16(16384).u16(4096).u16(0);
    for (size_t i = 0; i < codes.size(); ++i)
        layout.u16(11264);
    for (size_t i = 0; i < codes.size(); ++i)
        layout.rect(0, 10240, -10240, 0);
    layout.u16(0);
    const Bytes tail = layout.take();
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

} // namespace

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        {"FontRules", [](Movie& m) {
             m.tag(75, layoutFont(30, "Sq", u"AB", 1));
             m.tag(75, squareGlyphFont(31, "NoLayout", u"A"));
             m.tag(75, layoutFont(32, "Sq", u"A", 0));
             m.script({{30, "SqBold"}, {31, "NoLayoutFont"}});
             m.showFrame();
             return m.swf.build();
         }},
    });
}
