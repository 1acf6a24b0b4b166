// The timelines of the hostile family's movies: script limits that the
// movie itself sets.
#include "tests/content/ContentMovie.h"

using contentMovie::Bytes;
using contentMovie::join;
using contentMovie::Movie;
using namespace qeltest;

namespace {

// ScriptLimits: the recursion depth and the script time-out in seconds.
Bytes scriptLimits(uint16_t recursion, uint16_t seconds) {
    return {uint8_t(recursion), uint8_t(recursion >> 8), uint8_t(seconds), uint8_t(seconds >> 8)};
}

Bytes oneSecondMovie(Movie& m) {
    m.tag(65, scriptLimits(256, 1));
    m.script();
    m.showFrame().showFrame().showFrame();
    return m.swf.build();
}

} // namespace

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        // A time-out of one second, set before the block runs.
        {"RunawayCatch", oneSecondMovie},
        {"NativeEventTimeout", oneSecondMovie},
        {"RingGrowth", [](Movie& m) {
             // Sprites 10 and 11, of 200 frames each, place two of the other
             // in their second frame; the root places sprite 10 and has 30
             // frames. The objects double every frame.
             auto ring = [](uint16_t id, int other) {
                 Bytes frames = join({tag(tags::kShowFrame, {}), contentMovie::placeTag(1, other), contentMovie::placeTag(2, other)});
                 for (int f = 1; f < 200; f++)
                     frames = join({frames, tag(tags::kShowFrame, {})});
                 return defineSpriteBody(id, 200, frames);
             };
             m.tag(movietags::kDefineSprite, ring(10, 11));
             m.tag(movietags::kDefineSprite, ring(11, 10));
             m.script();
             m.swf.raw(contentMovie::placeTag(1, 10));
             for (int f = 0; f < 30; f++)
                 m.showFrame();
             return m.swf.build();
         }},
        {"SelfUnload", [](Movie& m) {
             // A script movie of three frames whose document is SelfUnloader
             // (the same block), kept as binary data bound to ChildBytes.
             Movie child(13, m.abc, "SelfUnloader");
             child.script().showFrame().showFrame().showFrame();
             Bytes bytes = child.swf.build();
             ByteWriter data;
             data.u16(1).u32(0);
             data.bytes(bytes.data(), bytes.size());
             m.tag(movietags::kDefineBinaryData, data.take());
             m.script({{1, "ChildBytes"}}).showFrame().showFrame().showFrame().showFrame();
             return m.swf.build();
         }},
    });
}
