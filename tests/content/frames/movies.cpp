// The timelines of the frames family's movies: roots of several frames with
// library clips nested in them, bound to classes by SymbolClass.
#include "tests/content/ContentMovie.h"

using contentMovie::Bytes;
using contentMovie::join;
using contentMovie::Movie;
using contentMovie::placeTag;
using namespace qeltest;

namespace {

Bytes showFrame() { return tag(tags::kShowFrame, {}); }

// A sprite of `frames` frames whose first frame holds `first`.
Bytes sprite(uint16_t id, uint16_t frames, const Bytes& first = {}) {
    Bytes body = join({first, showFrame()});
    for (int i = 1; i < frames; ++i)
        body = join({body, showFrame()});
    return defineSpriteBody(id, frames, body);
}

// Root (4 frames) holds "a" (ClipA, 3 frames) from frame 1; frame 4 adds
// "late" (a ClipB).
Bytes gotoTimeline(Movie& m) {
    m.tag(movietags::kDefineSprite, sprite(2, 1));
    m.tag(movietags::kDefineSprite, sprite(1, 3));
    m.swf.raw(placeTag(1, 1, "a"));
    m.script({{1, "ClipA"}, {2, "ClipB"}}).showFrame();
    m.showFrame().showFrame();
    m.swf.raw(placeTag(2, 2, "late"));
    m.showFrame();
    return m.swf.build();
}

} // namespace

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        {"NestedClasses", [](Movie& m) {
             // Root (3 frames) holds "a" (ClipA, 2 frames) holding "b"
             // (ClipB, 2 frames).
             m.tag(movietags::kDefineSprite, sprite(2, 2));
             m.tag(movietags::kDefineSprite, sprite(1, 2, placeTag(1, 2, "b")));
             m.swf.raw(placeTag(1, 1, "a"));
             m.script({{1, "ClipA"}, {2, "ClipB"}}).showFrame();
             m.showFrame().showFrame();
             return m.swf.build();
         }},
        {"GotoNested", gotoTimeline},
        {"CycleOrder", [](Movie& m) {
             // A root of four empty frames.
             m.script().showFrame();
             m.showFrame().showFrame().showFrame();
             return m.swf.build();
         }},
        {"OldGoto", gotoTimeline},
        {"LoadedRoot", [](Movie& m) {
             // A script movie of one frame whose document is LoadedChild (the
             // same block), kept as binary data bound to ChildBytes.
             Movie child(13, m.abc, "LoadedChild");
             child.script().showFrame();
             Bytes bytes = child.swf.build();
             ByteWriter data;
             data.u16(1).u32(0);
             data.bytes(bytes.data(), bytes.size());
             m.tag(movietags::kDefineBinaryData, data.take());
             m.script({{1, "ChildBytes"}}).showFrame();
             return m.swf.build();
         }},
        {"MadeByScript", [](Movie& m) {
             // A library clip of three frames bound to ClipC; a root of one.
             m.tag(movietags::kDefineSprite, sprite(1, 3));
             m.script({{1, "ClipC"}}).showFrame();
             return m.swf.build();
         }},
    });
}
