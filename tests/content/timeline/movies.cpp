// The timelines of the timeline family's movies: root frames, nested clips,
// children placed and removed by frames.
#include "tests/content/ContentMovie.h"
#include "tests/support/BitmapTags.h"

using contentMovie::Bytes;
using contentMovie::Movie;
using namespace qeltest;

namespace {

Bytes place(uint16_t depth, int id, const std::string& name = "") {
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.name = name;
    return tag(tags::kPlaceObject2, placeObject2Body(p));
}

Bytes showFrame() { return tag(tags::kShowFrame, {}); }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An empty sprite of the given frames.
Bytes emptySprite(uint16_t id, uint16_t frames) {
    Bytes body;
    for (int i = 0; i < frames; ++i)
        body = join({body, showFrame()});
    return defineSpriteBody(id, frames, body);
}

// A root of `frames` empty frames, the script in the first.
Bytes plainFrames(Movie& m, int frames) {
    m.script().showFrame();
    for (int i = 1; i < frames; ++i)
        m.showFrame();
    return m.swf.build();
}

// A root whose first tag after its attributes may be a SetBackgroundColor
// of 0x336699, carrying (bound to LoadedBackgroundKid) a movie whose
// background is 0x008000.
Bytes loadedBackground(Movie& m, bool tagged) {
    SwfMovie kid(10, 2000, 2000);
    kid.tag(69, fileAttributesBody(0));
    kid.tag(9, ByteWriter().u8(0x00).u8(0x80).u8(0x00).take());
    kid.showFrame();
    if (tagged)
        m.tag(9, ByteWriter().u8(0x33).u8(0x66).u8(0x99).take());
    m.tag(movietags::kDefineBinaryData, contentMovie::binaryData(1, kid.build()));
    m.script({{1, "LoadedBackgroundKid"}}).showFrame();
    return m.swf.build();
}

} // namespace

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        {"RootFrames", [](Movie& m) { return plainFrames(m, 3); }},
        {"GotoFromHandler", [](Movie& m) { return plainFrames(m, 4); }},
        {"PlayAtTheEnd", [](Movie& m) { return plainFrames(m, 3); }},
        {"UnknownLabelSeek", [](Movie& m) { return plainFrames(m, 3); }},
        {"UnknownLabelRefused", [](Movie& m) { return plainFrames(m, 3); }},
        {"NestedOrder", [](Movie& m) {
             // Root (3 frames) holds "a" (2 frames), which holds "b" (2 frames).
             m.tag(movietags::kDefineSprite, emptySprite(2, 2));
             m.tag(movietags::kDefineSprite, defineSpriteBody(1, 2, join({place(1, 2, "b"), showFrame(), showFrame()})));
             m.swf.raw(place(1, 1, "a"));
             m.script().showFrame();
             m.showFrame().showFrame();
             return m.swf.build();
         }},
        {"ChildrenComeAndGo", [](Movie& m) {
             // "kid" lives in frames 2 and 3 of three; a loop and a backward
             // seek take it away, frame 2 brings a new one.
             m.tag(movietags::kDefineSprite, emptySprite(1, 1));
             m.script().showFrame();
             m.swf.raw(place(1, 1, "kid"));
             m.showFrame().showFrame();
             return m.swf.build();
         }},
        {"TouchThenSeek", [](Movie& m) {
             // As ChildrenComeAndGo: "kid" in frames 2 and 3.
             m.tag(movietags::kDefineSprite, emptySprite(1, 1));
             m.script().showFrame();
             m.swf.raw(place(1, 1, "kid"));
             m.showFrame().showFrame();
             return m.swf.build();
         }},
        {"LoadedBackgroundTagged", [](Movie& m) { return loadedBackground(m, true); }},
        {"LoadedBackgroundUntagged", [](Movie& m) { return loadedBackground(m, false); }},
        {"DispatchDepthLimit", [](Movie& m) {
             // ScriptLimits: recursion 10, a time-out of 15 seconds.
             m.tag(65, ByteWriter().u16(10).u16(15).take());
             m.script().showFrame().showFrame();
             return m.swf.build();
         }},
        {"PlacementTags", [](Movie& m) {
             // Frame 1: PlaceObject of a square at depths 1 (no colour
             // transform) and 2 (red halved); PlaceObject2 of an undefined
             // id at 3; PlaceObject3 of a bitmap by the image flag at 4 and
             // of the square at 5 with a name, multiply, cacheAsBitmap and
             // hidden. Frame 2: RemoveObject of depth 1 naming a wrong id,
             // RemoveObject2 of depth 2, depth 5 moved.
             m.tag(tags::kDefineShape3, contentMovie::redSquare(1));
             m.tag(36, lossless32WithId(2, 4, 3, std::vector<uint32_t>(12, 0xFF00FF00)));
             m.script();
             m.tag(tags::kPlaceObject, placeObjectBody(1, 1, Matrix::translate(100, 40)));
             CxForm half;
             half.hasMult = true;
             half.rMul = 128;
             m.tag(tags::kPlaceObject, placeObjectBody(1, 2, Matrix::translate(300, 40), &half));
             m.tag(tags::kPlaceObject2, ByteWriter().u8(0x06).u16(3).u16(99).u8(0).take());
             m.tag(movietags::kPlaceObject3, ByteWriter().u16(0x1002).u16(4).u16(2).u8(0).take());
             {
                 ByteWriter w;
                 w.u16(0x02 | 0x04 | 0x20 | 0x0200 | 0x0400 | 0x2000).u16(5).u16(1);
                 w.u8(0x00);  // an identity matrix, no scale or rotation
                 for (char ch : std::string("five"))
                     w.u8(uint8_t(ch));
                 w.u8(0).u8(3).u8(1).u8(0);
                 m.tag(movietags::kPlaceObject3, w.take());
             }
             m.showFrame();
             m.tag(movietags::kRemoveObject, ByteWriter().u16(77).u16(1).take());
             m.tag(movietags::kRemoveObject2, removeObject2Body(2));
             PlaceObject2 moved;
             moved.move = true;
             moved.depth = 5;
             Matrix at = Matrix::translate(500, 600);
             moved.matrix = &at;
             m.tag(tags::kPlaceObject2, placeObject2Body(moved));
             m.showFrame();
             m.showFrame();
             return m.swf.build();
         }},
        {"RewindKeeps", [](Movie& m) {
             // Frame 1: sprites s (depth 1) and t (depth 4) and a square q
             // (depth 2) at 0,0. Frame 2: s and q moved to 100 and 200
             // pixels; a sprite r at depth 3. Frame 3: nothing new.
             m.tag(tags::kDefineShape3, contentMovie::redSquare(1));
             m.tag(movietags::kDefineSprite, emptySprite(10, 1));
             m.script();
             m.swf.raw(place(1, 10, "s"));
             m.swf.raw(place(2, 1, "q"));
             m.swf.raw(place(4, 10, "t"));
             m.showFrame();
             auto move = [&](uint16_t depth, int32_t x) {
                 PlaceObject2 p;
                 p.move = true;
                 p.depth = depth;
                 Matrix at = Matrix::translate(x, 0);
                 p.matrix = &at;
                 m.tag(tags::kPlaceObject2, placeObject2Body(p));
             };
             move(1, 2000);
             move(2, 4000);
             m.swf.raw(place(3, 10, "r"));
             m.showFrame();
             m.showFrame();
             return m.swf.build();
         }},
        {"PlaceRules", [](Movie& m) {
             // Frame 1: square 1 (10 px) at depth 1, then square 2 (20 px)
             // at the same depth; square 1 at depth 2; sprite 10 at depth 3;
             // all unnamed. Frame 2: depth 2 asked to become sprite 10,
             // depth 1 square 2, depth 3 moved to 300,0.
             auto square = [&](uint16_t id, int32_t side, uint32_t argb) {
                 ShapeWriter shape(3);
                 int fill = shape.addFill(FillStyle::solid(argb));
                 shape.startRecords();
                 shape.styleChange().moveTo(0, 0).fill1(fill).end();
                 shape.lineTo(side, 0).lineTo(0, side).lineTo(-side, 0).lineTo(0, -side).endShape();
                 m.tag(tags::kDefineShape3, defineShapeBody(id, {0, side, 0, side}, shape));
             };
             square(1, 200, 0xFFFF0000);
             square(2, 400, 0xFF00FF00);
             m.tag(movietags::kDefineSprite, emptySprite(10, 1));
             m.script();
             m.swf.raw(place(1, 1));
             m.swf.raw(place(1, 2));
             m.swf.raw(place(2, 1));
             m.swf.raw(place(3, 10));
             m.showFrame();
             auto change = [&](uint16_t depth, int id, const Matrix* at) {
                 PlaceObject2 p;
                 p.move = true;
                 p.depth = depth;
                 p.characterId = id;
                 p.matrix = at;
                 m.tag(tags::kPlaceObject2, placeObject2Body(p));
             };
             change(2, 10, nullptr);
             change(1, 2, nullptr);
             Matrix away = Matrix::translate(6000, 0);
             change(3, -1, &away);
             m.showFrame();
             m.showFrame();
             return m.swf.build();
         }},
        {"FrameLabelEvents", [](Movie& m) {
             // Six frames; one scene; labels "two" on frame 2 and "five" on
             // frame 5 (indexes 1 and 4).
             m.tag(movietags::kDefineSceneAndFrameLabelData,
                   sceneAndLabelBody({{0, "Scene 1"}}, {{1, "two"}, {4, "five"}}));
             return plainFrames(m, 6);
         }},
        {"ClipLayerButton", [](Movie& m) {
             // Squares of 20 px (shape 1) and 100 px (shape 2) in sprites 10
             // and 11. Depth 1: sprite 10 "layer", a clip layer up to depth
             // 3, over sprite 11 "masked" at depth 2; depth 5: sprite 10
             // "plain" at 200,0, a clip layer up to 7, over sprite 11
             // "masked2" at depth 6, also at 200,0.
             auto square = [&](uint16_t id, int32_t side) {
                 ShapeWriter shape(3);
                 int fill = shape.addFill(FillStyle::solid(0xFF00FF00));
                 shape.startRecords();
                 shape.styleChange().moveTo(0, 0).fill1(fill).end();
                 shape.lineTo(side, 0).lineTo(0, side).lineTo(-side, 0).lineTo(0, -side).endShape();
                 m.tag(tags::kDefineShape3, defineShapeBody(id, {0, side, 0, side}, shape));
             };
             square(1, 400);
             square(2, 2000);
             m.tag(movietags::kDefineSprite, defineSpriteBody(10, 1, join({place(1, 1), showFrame()})));
             m.tag(movietags::kDefineSprite, defineSpriteBody(11, 1, join({place(1, 2), showFrame()})));
             auto layer = [&](uint16_t depth, int id, const std::string& name, int clip, int32_t x) {
                 PlaceObject2 p;
                 p.depth = depth;
                 p.characterId = id;
                 p.name = name;
                 p.clipDepth = clip;
                 Matrix at = Matrix::translate(x, 0);
                 p.matrix = &at;
                 m.tag(tags::kPlaceObject2, placeObject2Body(p));
             };
             layer(1, 10, "layer", 3, 0);
             layer(2, 11, "masked", -1, 0);
             layer(5, 10, "plain", 7, 4000);
             layer(6, 11, "masked2", -1, 4000);
             // Depth 8: sprite 12 "outer" at 300,0, a clip layer up to 10
             // over sprite 11 "masked3": its child "inner" (sprite 10) is
             // the button, its 100 px square at depth 2 is not.
             m.tag(movietags::kDefineSprite,
                   defineSpriteBody(12, 1, join({place(1, 10, "inner"), place(2, 2), showFrame()})));
             layer(8, 12, "outer", 10, 6000);
             layer(9, 11, "masked3", -1, 6000);
             m.script().showFrame();
             return m.swf.build();
         }},
        {"PlacedFilterLists", [](Movie& m) {
             // PlaceObject3 of a square with a name and a filter list: at
             // depth 1 id 9 (no record) then a blur of 3 x 5 at quality 2,
             // then the blend mode multiply; at depth 2 a count of 3 with
             // one blur of 2 x 2 before the tag ends.
             m.tag(tags::kDefineShape3, contentMovie::redSquare(1));
             m.script();
             ByteWriter a;
             a.u16(0x02 | 0x20 | 0x0100 | 0x0200).u16(1).u16(1).string("a");
             a.u8(2).u8(9).u8(1).u32(3 << 16).u32(5 << 16).u8(2 << 3);
             a.u8(3);
             m.tag(movietags::kPlaceObject3, a.take());
             ByteWriter b;
             b.u16(0x02 | 0x20 | 0x0100).u16(2).u16(1).string("b");
             b.u8(3).u8(1).u32(2 << 16).u32(2 << 16).u8(1 << 3);
             m.tag(movietags::kPlaceObject3, b.take());
             m.showFrame();
             return m.swf.build();
         }},
        {"MovieSettings", [](Movie& m) {
             // ScriptLimits: recursion 1000, a time-out of one second; the
             // child at depth 1 gets tab index 7, the empty depth 2 nothing.
             m.tag(65, ByteWriter().u16(1000).u16(1).take());
             m.tag(movietags::kDefineSprite, emptySprite(1, 1));
             m.swf.raw(place(1, 1, "kid"));
             m.tag(66, ByteWriter().u16(1).u16(7).take());
             m.tag(66, ByteWriter().u16(2).u16(9).take());
             m.script().showFrame();
             return m.swf.build();
         }},
    });
}
