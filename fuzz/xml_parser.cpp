// Hostile text through the XML tokenizer: every token kind cut at every
// point, stray references, unbalanced quotes and brackets. Besides memory
// safety it checks that each token moves the position forward (no hang) and
// that attribute lists come in name/value pairs.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "tests/support/LoadingCore.h"
#include "vm/String.h"
#include "vm/builtins/XMLParser16.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace skarvel;

#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

// Fragments the mutations splice together, so short inputs reach deep states.
const char* const kPieces[] = {"<",  ">",     "/>",  "</",  "<?xml ", "?>", "<!DOCTYP", "<!DOCTYPE a [", "]>",
                               "<![CDATA[", "]]>", "<!--", "-->", "<?",   "=",  "'",        "\"",            " ",
                               "&",  ";",     "&#",  "&#x",  "&amp;", "a",  "b:c",      "xmlns",         "\t"};

void tokenize(AvmCore* core, QzGC::GC* gc, String* s, bool ignoreWhitespace) {
    XMLParser16 p(core, s, (s->length() & 1) != 0);
    p.setIgnoreWhitespace(ignoreWhitespace);
    p.setTrimText(ignoreWhitespace);
    XMLParserToken t(gc);
    // Every token consumes at least one unit, so the source length bounds the loop.
    for (int32_t n = 0; n <= s->length() + 1; n++) {
        int32_t r = p.getNext(t);
        if (r != 0)
            return;
        check(t.text != nullptr);
        check(t.attributes.length() % 2 == 0);
        uint32_t cursor = 0;
        String *name, *value;
        while (t.nextAttribute(cursor, name, value))
            check(name->length() > 0);
    }
    check(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool heap = [] {
        QzGC::GCHeap::init();
        return true;
    }();
    (void)heap;
    QzGC::GCConfig config;
    config.mode = QzGC::GCConfig::kDisabled;
    QzGC::GC gc(QzGC::GCHeap::getHeap(), config);
    QzGC::GCScopedEnter enter(&gc);
    auto* core = new qeltest::LoadingCore(&gc);
    // Byte pairs: (piece index or raw unit, flags); bit 0 of the first byte
    // picks UTF-16 units from the raw bytes instead.
    std::vector<uint16_t> units;
    if (size > 0 && (data[0] & 1)) {
        for (size_t i = 1; i + 1 < size; i += 2)
            units.push_back(uint16_t(data[i] | (data[i + 1] << 8)));
    } else {
        for (size_t i = 1; i < size; i++) {
            uint8_t b = data[i];
            if (b < 0x80) {
                units.push_back(b);
            } else {
                const char* piece = kPieces[b % (sizeof kPieces / sizeof kPieces[0])];
                for (; *piece; piece++)
                    units.push_back(uint8_t(*piece));
            }
        }
    }
    String* s = core->newStringUTF16(units.data(), int32_t(units.size()));
    tokenize(core, &gc, s, false);
    tokenize(core, &gc, s, true);
    XMLParser16 p(core, s);
    String* decoded = p.unescape(0, s->length(), false);
    check(decoded->length() <= s->length());
    delete core;
    return 0;
}
