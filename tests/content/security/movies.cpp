// The security family's movies: the legacy and script-VM movies a test
// loads ride along as binary data bound to classes, and the legacy one
// also lies beside the movie as a file for the loads by URL.
#include "tests/content/ContentMovie.h"

#include <string>

using contentMovie::binaryData;
using contentMovie::Bytes;
using contentMovie::Movie;
using namespace qeltest;

namespace {

// A one-frame movie with a red square; `attributes` < 0: no FileAttributes
// tag at all (the legacy movies of SWF 8 and before).
Bytes squareMovie(int version, int attributes, SwfMovie::Compression c = SwfMovie::Compression::None) {
    SwfMovie m(version, 2000, 2000, 12 << 8);
    if (attributes >= 0)
        m.tag(69, fileAttributesBody(uint32_t(attributes)));
    ShapeWriter shape(1);
    const int fill = shape.addFill(FillStyle::solid(0xFFFF0000u));
    shape.startRecords();
    shape.styleChange().moveTo(0, 0).fill1(fill).end();
    shape.lineTo(400, 0).lineTo(0, 400).lineTo(-400, 0).lineTo(0, -400).endShape();
    m.tag(2, defineShapeBody(1, {0, 400, 0, 400}, shape));
    m.raw(contentMovie::placeTag(1, 1));
    m.showFrame();
    return m.build(c);
}

} // namespace

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        {"LegacyLoads", [](Movie& m) {
             m.tag(movietags::kDefineBinaryData, binaryData(20, squareMovie(8, -1)));
             m.tag(movietags::kDefineBinaryData, binaryData(21, squareMovie(9, 0)));
             m.tag(movietags::kDefineBinaryData, binaryData(22, squareMovie(10, 0x08)));
             m.script({{20, "LegacyV8"}, {21, "LegacyV9"}, {22, "ScriptMovie"}});
             m.showFrame();
             // The packed legacy movie the loads by URL ask for.
             m.writeBeside("legacy-packed.swf", squareMovie(8, -1, SwfMovie::Compression::Zlib));
             return m.swf.build();
         }},
    });
}
