// The timelines of the hostile family's movies: script limits that the
// movie itself sets.
#include "tests/content/ContentMovie.h"

using contentMovie::Bytes;
using contentMovie::Movie;
using namespace qeltest;

namespace {

// ScriptLimits: the recursion depth and the script time-out in seconds.
Bytes scriptLimits(uint16_t recursion, uint16_t seconds) {
    return {uint8_t(recursion), uint8_t(recursion >> 8), uint8_t(seconds), uint8_t(seconds >> 8)};
}

} // namespace

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        {"RunawayCatch", [](Movie& m) {
             // A time-out of one second, set before the block runs.
             m.tag(65, scriptLimits(256, 1));
             m.script();
             m.showFrame().showFrame().showFrame();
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
