// The timelines of the timeline family's movies: root frames, nested clips,
// children placed and removed by frames.
#include "tests/content/ContentMovie.h"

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
