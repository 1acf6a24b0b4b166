// Morph shapes in script, in the host program: a movie whose timeline
// places a morph shape at ratio 0 and moves it to ratios one half and one
// on its third and fourth frames;
// MorphShapes (its document class) sees one MorphShape whose size follows
// the ratio, cannot construct one, and finds Accessibility inactive.
#include "tests/api/display/loader_host.h"
#include "tests/player/movie/movie_TestMovies.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace tags = qeltest::tags;
namespace movietags = qeltest::movietags;

// A filled square from (0, 0), 20 pixels wide at ratio 0 and 60 at ratio 1.
std::vector<uint8_t> morphBody() {
    qeltest::MorphShapeWriter morph(1);
    int fill = morph.addFill({qeltest::FillStyle::solid(0xFFFF0000), qeltest::FillStyle::solid(0xFF0000FF)});
    qeltest::ShapeWriter start(0), end(0);
    start.startRecordsWithoutStyles(morph.fillBits(), morph.lineBits());
    start.styleChange().moveTo(0, 0).fill0(fill).end();
    start.lineTo(400, 0).lineTo(0, 400).lineTo(-400, 0).lineTo(0, -400).endShape();
    end.startRecordsWithoutStyles(0, 0);
    end.styleChange().moveTo(0, 0).end();
    end.lineTo(1200, 0).lineTo(0, 1200).lineTo(-1200, 0).lineTo(0, -1200).endShape();
    const int32_t startBounds[4] = {0, 400, 0, 400};
    const int32_t endBounds[4] = {0, 1200, 0, 1200};
    return morph.body(1, startBounds, endBounds, start, end);
}

std::vector<uint8_t> movieWithMorph() {
    std::string abc = loaderTest::readFile(std::string(BRIDGE_MOVIES) + "/MorphShapes.abc");
    qeltest::SwfMovie m(13);
    m.tag(tags::kFileAttributes, qeltest::fileAttributesBody(0x08));
    m.tag(tags::kDefineMorphShape, morphBody());
    m.tag(movietags::kDoABC2, qeltest::doAbc2Body(1, "MorphShapes", std::vector<uint8_t>(abc.begin(), abc.end())));
    m.tag(movietags::kSymbolClass, qeltest::symbolClassBody({{0, "MorphShapes"}}));
    qeltest::PlaceObject2 p;
    p.depth = 1;
    p.characterId = 1;
    p.ratio = 0;
    p.name = "m";
    m.tag(tags::kPlaceObject2, qeltest::placeObject2Body(p));
    m.showFrame();
    m.showFrame();
    for (int ratio : {32768, 65535}) {
        qeltest::PlaceObject2 move;
        move.move = true;
        move.depth = 1;
        move.ratio = ratio;
        m.tag(tags::kPlaceObject2, qeltest::placeObject2Body(move));
        m.showFrame();
    }
    return m.build();
}

TEST(MorphShapeTest, TimelineMorphIsAMorphShapeWhoseRatioFollowsTheFrames) {
    loaderTest::ScratchFolder dir;
    loaderTest::writeFile(dir.file("morph.swf"), movieWithMorph());
    loaderTest::HostRun run = loaderTest::runHost(dir, "--seconds 10 --end-on-trace 'morph: done' --trace morph.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out, "frame 2: true, same true, width 20, height 20\n"
                       "frame 3: true, same true, width 40, height 40\n"
                       "frame 4: true, same true, width 60, height 60\n"
                       "new MorphShape: 2012 [class ArgumentError] Error #2012\n"
                       "accessibility active false\n"
                       "updateProperties: 2014 [class IllegalOperationError] Error #2014\n"
                       "sendEvent: 2014 [class IllegalOperationError] Error #2014\n"
                       "new Accessibility: 2012 [class ArgumentError] Error #2012\n"
                       "properties kept true morph, silent false, description ''\n"
                       "morph: done\n")
        << run.err;
}

} // namespace
