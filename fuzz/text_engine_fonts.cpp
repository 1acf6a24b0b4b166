// Font bytes through the text engine: open every face, map characters and
// shape fixed strings in several scripts. Damaged fonts must never crash,
// hang or grow memory without bound.
#include "text/engine/Shaper.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace qel::textengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TextEngineAllocator* a = defaultEngineAllocator();
    EngineStatus s = 0;
    int faces = 0;
    FontStream* fs = FontStream::createFromMemory(a, &s, data, int64_t(size), 0, &faces);
    if (!fs) return 0;
    static const char* kTexts[] = {"office AVA", "\xd9\x84\xd8\xa7 \xd8\xa8\xd8\xa8\xd8\xa8", "\xd7\xa9\xd7\x81",
                                   "\xe0\xb8\x81\xe0\xb8\xb3", "\xe8\x91\x9b\xf3\xa0\x84\x80"};
    for (int face = 0; face < faces && face < 4; ++face) {
        EngineStatus fsStatus = 0;
        EngineFont* f = EngineFont::open(a, &fsStatus, fs, face);
        if (!f) continue;
        for (uint32_t c : {0x20u, 0x41u, 0xE9u, 0x627u, 0x4E00u, 0x1F600u}) f->glyphFor(&fsStatus, c);
        for (const char* t : kTexts) {
            ShapeRequest req;
            req.text = decodeUtf8(t);
            req.level = (t[0] & 0x80) && t[1] != '\x91' ? 1 : 0;
            shapeRun(f, req);
        }
        f->destroy();
    }
    fs->destroy(fs);
    return 0;
}
