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
        {"ListenerTimeout", oneSecondMovie},
        {"DispatchTimeout", oneSecondMovie},
        {"FrameListenerTimeout", oneSecondMovie},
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
        {"RingScript", [](Movie& m) {
             // A time-out of a minute: the frame that makes the most objects
             // may take longer than the default on a loaded machine.
             m.tag(65, scriptLimits(256, 60));
             m.script();
             for (int f = 0; f < 30; f++)
                 m.showFrame();
             return m.swf.build();
         }},
        {"RemoveDepths", [](Movie& m) {
             // 6,000 shapes named after their depths in the first frame;
             // the second removes depths 6000 down to 3001 and the odd
             // depths 1 to 999; the third places at depths taken and free.
             m.tag(tags::kDefineShape3, contentMovie::redSquare(1));
             m.script();
             for (int d = 1; d <= 6000; d++)
                 m.swf.raw(contentMovie::placeTag(uint16_t(d), 1, "d" + std::to_string(d)));
             m.showFrame();
             auto remove = [&](int d) { m.tag(28, {uint8_t(d), uint8_t(d >> 8)}); };
             for (int d = 6000; d > 3000; d--)
                 remove(d);
             for (int d = 1; d < 1000; d += 2)
                 remove(d);
             m.showFrame();
             for (int d : {4000, 1, 500, 3, 2999})
                 m.swf.raw(contentMovie::placeTag(uint16_t(d), 1, "n" + std::to_string(d)));
             m.showFrame().showFrame();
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
