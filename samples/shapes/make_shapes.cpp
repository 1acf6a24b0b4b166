// Builds the bundled sample movie "shapes.swf": one DefineShape3 character
// (id 1) with a solid shape, a gradient rectangle, a curved lens and strokes,
// placed on the first frame. Usage: make_shapes out.swf
#include "tests/support/ToolUsage.h"
#include "tests/support/SwfWriter.h"

#include <cstdio>
#include <fstream>

using namespace qeltest;

int main(int argc, char** argv) {
    if (int status = qeltest::checkToolArguments(argc, argv, argc == 2, "make_shapes out.swf"); status >= 0)
        return status;
    ShapeWriter shape(3);
    const int orange = shape.addFill(FillStyle::solid(0xFFF08020));
    const int ramp = shape.addFill(FillStyle::linear(Matrix::scale(0x2000, 0x2000, 3000, 1400),
                                                     {{0, 0xFF2040C0}, {128, 0xFF40C0A0}, {255, 0xFFF0F040}}));
    const int glow = shape.addFill(FillStyle::radial(Matrix::scale(0x1800, 0x1800, 1400, 3400),
                                                     {{0, 0xFFFFFFFF}, {255, 0xFF8020A0}}));
    const int ink = shape.addLine(LineStyle::plain(60, 0xFF202020));
    shape.startRecords();

    // A triangle with a solid fill and an outline.
    shape.styleChange().moveTo(200, 2400).fill1(orange).line(ink).end();
    shape.lineTo(1200, -2000).lineTo(1200, 2000).lineTo(-2400, 0);
    // A rectangle with a three-stop linear gradient.
    shape.styleChange().moveTo(3000, 400).fill1(ramp).line(ink).end();
    shape.lineTo(2400, 0).lineTo(0, 2000).lineTo(-2400, 0).lineTo(0, -2000);
    // A lens of two curves with a radial gradient, no outline.
    shape.styleChange().moveTo(400, 3400).fill1(glow).line(0).end();
    shape.curveTo(1000, -1200, 1000, 1200).curveTo(-1000, 1200, -1000, -1200);
    shape.endShape();

    SwfMovie movie(10, 5800, 4800);
    movie.tag(tags::kSetBackgroundColor, ByteWriter().rgb(0xFFFFFFFF).take());
    movie.tag(tags::kDefineShape3, defineShapeBody(1, {0, 5600, 0, 4600}, shape));
    movie.tag(tags::kPlaceObject2, placeObject2Body(PlaceObject2{false, 1, 1, nullptr, nullptr, -1, "", -1}));
    movie.showFrame();
    const std::vector<uint8_t> swf = movie.build(SwfMovie::Compression::Zlib);

    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(swf.data()), static_cast<std::streamsize>(swf.size()));
    if (!out) {
        std::fprintf(stderr, "make_shapes: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
