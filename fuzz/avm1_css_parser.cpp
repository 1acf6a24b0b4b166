// Hostile text through the style-sheet readers of old content: the CSS
// parse gives null or an object of selector objects holding strings, never
// a part of one; the font-family and colour readers take any text; and the
// objects all go again in a full collection.
#include "avm1/ScriptRuntime.h"
#include "avm1/StyleSheetNatives.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

const char* const kPieces[] = {"{", "}", ":", ";", ",", "/*", "*/", " ", "\n", "p", "font-family", "\"", "#", "-",
                               "sans-serif", "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p", "color: #FF00aa;"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string text;
    for (size_t i = 1; i < size; i++) {
        const uint8_t b = data[i];
        if (b < 0x80 || (data[0] & 4)) text.push_back(char(b));
        else text += kPieces[b % (sizeof kPieces / sizeof kPieces[0])];
    }
    avm1::ScriptRuntime rt((data[0] & 1) ? 8 : 7);
    avm1::installObjectNatives(rt);
    rt.collect();
    const size_t baseline = rt.objectCount();
    if (avm1::ScriptObject* parsed = avm1::parseCss(rt, text)) {
        avm1::ScriptRoot keep(rt, rt.objectValue(parsed));
        check(parsed->memberCount() <= text.size() + 2);
        parsed->forEachMember(
            [&](avm1::ScriptVariable& selector) {
                check(selector.value.isObject());
                selector.value.object()->forEachMember([&](avm1::ScriptVariable& p) { check(p.value.isText()); },
                                                       true);
            },
            true);
    }
    const std::string families = avm1::mapFontFamilies(text);
    check(families.size() <= 3 * text.size() + 1);
    uint32_t color = 0;
    if (avm1::parseCssColor(text, color)) check(color <= 0xffffff && text.size() == 7);
    rt.reap();
    rt.collect();
    check(rt.objectCount() == baseline);
    return 0;
}
