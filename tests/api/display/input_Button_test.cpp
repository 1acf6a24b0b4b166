// Buttons in the host program: the movie input_Button with a DefineButton2
// character placed by its first frame (the test splices the shapes, the
// button and its placement into the compiled movie), clicked through the
// host's input script. The traces give the states each button shows, the
// pictures the state drawn.
#include "render/bitmap/ImagePixels.h"
#include "render/bitmap/PNGDecoder.h"
#include "tests/api/display/host_run.h"
#include "tests/support/SwfWriter.h"

#include <cstring>

namespace bridgeTest {
namespace {

using namespace qeltest;

// Builds a DefineShape3 tag holding one filled rectangle with its top left corner at the origin.
// Sizes are in twips, 20 to the pixel, so 1200 by 600 draws 60 by 30 pixels.
std::vector<uint8_t> boxShape(uint16_t id, uint32_t argb)
{
    ShapeWriter sw(3);
    int fill = sw.addFill(FillStyle::solid(argb));
    sw.startRecords();
    sw.styleChange().moveTo(0, 0).fill0(fill).end();
    // The edges are relative and must come back to the start, or the fill is left open: right
    // 1200, down 600, left 1200, up 600.
    sw.lineTo(1200, 0).lineTo(0, 600).lineTo(-1200, 0).lineTo(0, -600).endShape();
    // Ordered x min, x max, y min, y max, and must enclose the edges above.
    int32_t bounds[4] = {0, 1200, 0, 600};
    return tag(tags::kDefineShape3, defineShapeBody(id, bounds, sw));
}

// DefineButton2: the up, over and down states one shape each, the hit area
// the up shape; no actions.
std::vector<uint8_t> button(uint16_t id)
{
    ByteWriter w;
    // The zero flags byte leaves trackAsMenu off, which the first trace line checks; the zero
    // offset says that no actions follow the records.
    w.u16(id).u8(0).u16(0);
    const struct {
        uint8_t flags;
        // In the flags 1 is up, 2 over, 4 down and 8 the hit area, so 0x01 | 0x08 lets shape 10
        // serve as both picture and pointer target.
        uint16_t shape;
    } records[] = {{0x01 | 0x08, 10}, {0x02, 11}, {0x04, 12}};
    for (const auto& r : records) {
        w.u8(r.flags).u16(r.shape).u16(1).matrix(Matrix::identity());
        w.cxform(CxForm{}, true);
    }
    // A zero flags byte ends the record list.
    w.u8(0);
    return tag(34, w.data());
}

// The compiled movie with the button's tags before its first frame ends.
std::vector<uint8_t> withButton(const std::vector<uint8_t>& swf)
{
    std::vector<uint8_t> extra;
    // Definitions go before their uses: the shapes ahead of the button that names them, and the
    // button ahead of its placement.
    for (auto part : {boxShape(10, 0xFFFF0000), boxShape(11, 0xFF00FF00), boxShape(12, 0xFF0000FF), button(20)})
        extra.insert(extra.end(), part.begin(), part.end());
    PlaceObject2 place;
    place.depth = 1;
    place.characterId = 20;
    // 1000 twips is 50 pixels, so the button covers x 50 to 110 and y 50 to 80, and the pointer at
    // 80,60 is local 30,10 in the traces. The matrix is held by pointer and has to outlive the
    // placeObject2Body call.
    Matrix at = Matrix::translate(1000, 1000);
    place.matrix = &at;
    place.name = "tl";
    auto placed = tag(tags::kPlaceObject2, placeObject2Body(place));
    extra.insert(extra.end(), placed.begin(), placed.end());
    // Tags start after the header, the frame rectangle, the rate and the count.
    const size_t nbits = swf[8] >> 3;
    // The rectangle takes 5 bits plus four fields of nbits, rounded up to whole bytes; the last 4
    // bytes are rate and frame count. With nbits 15 that is 65 bits, 9 bytes, so tags start at 21.
    // The bytes are read as they stand, so the movie must be uncompressed.
    size_t p = 8 + (5 + 4 * nbits + 7) / 8 + 4;
    while (p + 2 <= swf.size()) {
        const uint16_t h = static_cast<uint16_t>(swf[p] | (swf[p + 1] << 8));
        // p stays on the ShowFrame header, so the insertion below lands inside the first frame.
        if ((h >> 6) == tags::kShowFrame)
            break;
        uint32_t length = h & 63;
        size_t body = p + 2;
        // A short length of 63 means the real length follows in 4 bytes.
        if (length == 63) {
            std::memcpy(&length, &swf[body], 4);
            body += 4;
        }
        p = body + length;
    }
    std::vector<uint8_t> out(swf.begin(), swf.begin() + static_cast<std::ptrdiff_t>(p));
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), swf.begin() + static_cast<std::ptrdiff_t>(p), swf.end());
    // The header's length field at offset 4 counts the whole file, so it has to grow with the
    // inserted tags.
    const uint32_t size = static_cast<uint32_t>(out.size());
    std::memcpy(&out[4], &size, 4);
    return out;
}

uint32_t pixelAt(const std::string& png, int x, int y)
{
    coreplayer::PNGDecoder d(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    coreplayer::ImagePixels pixels;
    // A picture that fails to decode, or a point past its right or bottom edge, gives 0, which
    // matches none of the opaque colours probed.
    if (!d.readHeader() || !d.decode(pixels) || x >= pixels.width || y >= pixels.height)
        return 0;
    return pixels.argb[static_cast<size_t>(y) * static_cast<size_t>(pixels.width) + static_cast<size_t>(x)];
}

TEST(HostInputButton, TimelineAndScriptButtonsThroughTheirStates)
{
    const std::string source = readWholeFile(std::string(BRIDGE_MOVIES) + "/input_Button.swf");
    // withButton indexes the header directly, so a missing or cut-off movie has to stop the test
    // here.
    ASSERT_GT(source.size(), 30u);
    const std::vector<uint8_t> movie = withButton(std::vector<uint8_t>(source.begin(), source.end()));
    {
        // The enclosing block closes the stream, flushing the file before the host run opens it.
        std::ofstream f(std::string(BRIDGE_MOVIES) + "/input_ButtonPlaced.swf", std::ios::binary);
        f.write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
    }
    HostRun r = runMovieWithInput("input_ButtonPlaced",
                                  "50 mouse move 80 60\n"
                                  "60 picture over.png\n"
                                  "100 mouse down 80 60\n"
                                  "110 picture down.png\n"
                                  "150 mouse up 80 60\n"
                                  "160 picture after.png\n"
                                  // Inside the script button's hit area only, then its drawn states.
                                  "200 mouse move 390 60\n"
                                  "210 picture made-over.png\n"
                                  "250 mouse down 320 60\n"
                                  "300 mouse up 320 60\n"
                                  "350 mouse move 10 300\n"
                                  "400 mouse move 320 60\n"
                                  "410 picture made-disabled.png\n",
                                  "done", 10, {"over.png", "down.png", "after.png", "made-over.png", "made-disabled.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "tl up Shape over Shape down Shape hit Shape shows up enabled true trackAsMenu false "
                     "useHandCursor true\n"
                     "made shows up hit parent null enabled true\n"
                     "empty null null null null\n"
                     "rollOver tl local 30,10 shows over\n"
                     "mouseDown tl local 30,10 shows down\n"
                     "mouseUp tl local 30,10 shows over\n"
                     "click tl local 30,10 shows over\n"
                     "tl new over state: shows over over2\n"
                     "rollOut tl local 340,10 shows up\n"
                     "rollOver made local 90,10 shows over\n"
                     "mouseDown made local 20,10 shows down\n"
                     "mouseUp made local 20,10 shows over\n"
                     "click made local 20,10 shows over\n"
                     "made disabled\n"
                     "rollOut made local -290,250 shows up\n"
                     "rollOver made local 20,10 shows up\n"
                     "done\n")
        << r.err;
    // What the stage draws at the timeline button, and at the script one.
    const struct {
        const char* picture;
        int x, y;
        // The colours tell the states apart: green is shape 11 (over) and blue shape 12 (down).
        // after.png is yellow because the click handler has by then swapped in a new over state.
        // At 390,60 the script button is rolled over yet the stage is white, its hit area being
        // wider than its drawing; once disabled it keeps its red up state under the pointer.
        uint32_t argb;
    } probes[] = {
        {"over.png", 80, 60, 0xFF00FF00},        {"down.png", 80, 60, 0xFF0000FF},
        {"after.png", 80, 60, 0xFFFFFF00},       {"made-over.png", 320, 60, 0xFF00FF00},
        {"made-over.png", 390, 60, 0xFFFFFFFF},  {"made-disabled.png", 320, 60, 0xFFFF0000},
    };
    for (const auto& p : probes) {
        auto it = r.files.find(p.picture);
        // Stops before the iterator is dereferenced when the run left no such picture.
        ASSERT_NE(it, r.files.end()) << p.picture;
        EXPECT_EQ(pixelAt(it->second, p.x, p.y), p.argb) << p.picture << " at " << p.x << "," << p.y;
    }
}

} // namespace
} // namespace bridgeTest
