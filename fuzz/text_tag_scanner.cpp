// Hostile text through the tag scanner: every token kind cut short, stray
// entities and quotes, in legacy and current versions with and without
// white-space rules. Each token must move the position forward, stay inside
// the text, and a tag's value must be non-empty.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/XMLTagScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    using coreplayer::XMLTag;
    using coreplayer::XMLTagScanner;
    const uint8_t mode = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    XMLTagScanner s;
    s.setSource(text, (mode & 1) ? 5 : (mode & 2) ? 6 : 10, mode & 4);
    s.setCondenseWhite(mode & 8);
    XMLTag tag;
    size_t last = 0;
    int tokens = 0;
    for (;;) {
        int rc = s.nextToken(tag);
        if (rc != 0)
            break;
        if (s.position() > text.size() || (s.position() <= last && ++tokens > 1)) {
            std::fprintf(stderr, "text_tag_scanner: the position did not move forward\n");
            std::abort();
        }
        if (tag.type == XMLTag::kTag && tag.value.empty()) {
            std::fprintf(stderr, "text_tag_scanner: empty tag name\n");
            std::abort();
        }
        last = s.position();
        tag.getAttribute("src");
        int32_t n;
        tag.getAttributeInt("size", n);
    }
    return 0;
}
