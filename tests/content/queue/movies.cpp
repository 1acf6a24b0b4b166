// The timelines of the queue family's movies: library sprites bound to
// classes, and children their frames place by name.
#include "tests/content/ContentMovie.h"

using contentMovie::Bytes;
using contentMovie::join;
using contentMovie::Movie;
using contentMovie::placeTag;
using namespace qeltest;

namespace {

Bytes removeAt(uint16_t depth) { return tag(movietags::kRemoveObject2, removeObject2Body(depth)); }

Bytes showFrame() { return tag(tags::kShowFrame, {}); }

Bytes emptySprite(uint16_t id) { return defineSpriteBody(id, 1, showFrame()); }

// A sprite of three frames that adds one child (character 1) per frame.
Bytes growingSprite(uint16_t id) {
    return defineSpriteBody(id, 3, join({placeTag(1, 1), showFrame(), placeTag(2, 1), showFrame(), placeTag(3, 1), showFrame()}));
}

} // namespace

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        {"SymbolSpriteStops", [](Movie& m) {
             // The same three-frame sprite as a Sprite subclass (10), a
             // MovieClip subclass (11) and with no class (12).
             m.tag(movietags::kDefineSprite, emptySprite(1));
             m.tag(movietags::kDefineSprite, growingSprite(10));
             m.tag(movietags::kDefineSprite, growingSprite(11));
             m.tag(movietags::kDefineSprite, growingSprite(12));
             m.script({{10, "StillSprite"}, {11, "PlayingClip"}});
             m.swf.raw(join({placeTag(1, 10, "still"), placeTag(2, 11, "clip"), placeTag(3, 12, "plain")}));
             m.showFrame().showFrame().showFrame().showFrame();
             return m.swf.build();
         }},
        {"NamedByTimeline", [](Movie& m) {
             // Frame 2 of the root places "later", an auto-named child and
             // "gone" (taken away in the same frame); frame 2 of the box (three frames)
             // (class Box) places "kid" (a declared variable) and "stray".
             m.tag(movietags::kDefineSprite, emptySprite(1));
             m.tag(movietags::kDefineSprite,
                   defineSpriteBody(20, 3, join({showFrame(), placeTag(1, 1, "kid"), placeTag(2, 1, "stray"), showFrame(), showFrame()})));
             m.script({{20, "Box"}});
             m.swf.raw(placeTag(1, 20, "box"));
             m.showFrame();
             m.swf.raw(join({placeTag(2, 1, "later"), placeTag(3, 1), placeTag(4, 1, "gone"), removeAt(4)}));
             m.showFrame().showFrame();
             return m.swf.build();
         }},
        {"OnDemandEvents", [](Movie& m) {
             // Frame 2 places "stays", "moved" and "dropped", and "ghost"
             // (class Ghost), which it takes away again at once.
             m.tag(movietags::kDefineSprite, emptySprite(1));
             m.tag(movietags::kDefineSprite, emptySprite(30));
             m.script({{30, "Ghost"}});
             m.showFrame();
             m.swf.raw(join({placeTag(1, 1, "stays"), placeTag(2, 1, "moved"), placeTag(3, 1, "dropped"), placeTag(4, 30, "ghost"),
                             removeAt(4)}));
             m.showFrame().showFrame();
             return m.swf.build();
         }},
        {"TreeOrder", [](Movie& m) {
             // Frame 1 places "holder" (three frames, no class) at depth 5;
             // frame 2 of the holder places "inner" (class Kid) and frame 2
             // of the root places "outer" (class Kid) at depth 1, below it.
             m.tag(movietags::kDefineSprite, emptySprite(11));
             m.tag(movietags::kDefineSprite, defineSpriteBody(20, 3, join({showFrame(), placeTag(1, 11, "inner"), showFrame(), showFrame()})));
             m.script({{11, "Kid"}});
             m.swf.raw(placeTag(5, 20, "holder"));
             m.showFrame();
             m.swf.raw(placeTag(1, 11, "outer"));
             m.showFrame().showFrame();
             return m.swf.build();
         }},
        {"WaitingSubtree", [](Movie& m) {
             // Frame 1 places "early" (no class), which the document's
             // constructor reaches. Frame 2 places "outer" (no class), whose
             // first frame places "inner" (class Ghost), and takes "outer"
             // away again at once.
             m.tag(movietags::kDefineSprite, emptySprite(1));
             m.tag(movietags::kDefineSprite, emptySprite(30));
             m.tag(movietags::kDefineSprite, defineSpriteBody(31, 1, join({placeTag(1, 30, "inner"), showFrame()})));
             m.script({{30, "Ghost"}});
             m.swf.raw(placeTag(1, 1, "early"));
             m.showFrame();
             m.swf.raw(join({placeTag(5, 31, "outer"), removeAt(5)}));
             m.showFrame().showFrame();
             return m.swf.build();
         }},
    });
}
