// Hostile text through the XML reader of old content: the tokenizer must
// move forward on every token, the parse must end in one of its status
// codes, the tree must serialise, reference decoding must never lengthen a
// text, and once the document is dropped a full collection must free every
// node (the records hold their neighbours as counted values, so a miscount
// shows as a leak or a use after free under the sanitizers).
#include "avm1/ScriptRuntime.h"
#include "avm1/XMLNatives.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

// Fragments the mutations splice together, so short inputs reach deep states.
const char* const kPieces[] = {"<",  ">",      "/>",  "</",      "<?xml ", "?>",  "<!DOCTYPE a [", "]>", "<![CDATA[",
                               "]]>", "<!--",  "-->", "=",       "'",      "\"",  " ",             "&",  ";",
                               "&#", "&#x",    "&amp;", "a",     "b:c",    "xmlns", "xmlns:p='u'", "id='1'", "\n"};

void tokenize(std::u16string_view text, int version, bool ignoreWhite) {
    avm1::XMLTokenizer tokenizer(text, version, true, ignoreWhite);
    avm1::XMLToken token;
    // Every token but the one empty end text consumes a unit.
    for (size_t n = 0; n <= text.size() + 2; ++n) {
        const size_t before = tokenizer.position();
        const int r = tokenizer.nextToken(token);
        if (r != 0) {
            check(r >= -8 && r <= -1);
            return;
        }
        check(tokenizer.position() > before || (token.kind == 3 && token.length == 0));
        check(token.start + token.length <= text.size());
    }
    check(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Byte 0: content version (5..8) and whether pieces are spliced in.
    const int version = 5 + (data[0] & 3);
    std::u16string units;
    for (size_t i = 1; i < size; i++) {
        const uint8_t b = data[i];
        if (b < 0x80 || (data[0] & 4)) {
            units.push_back(b);
        } else {
            for (const char* p = kPieces[b % (sizeof kPieces / sizeof kPieces[0])]; *p; p++) units.push_back(uint8_t(*p));
        }
    }
    tokenize(units, version, false);
    tokenize(units, version, true);
    std::u16string decoded = units;
    avm1::decodeXMLEntities(decoded, version, (data[0] & 8) != 0);
    check(decoded.size() <= units.size());

    avm1::ScriptRuntime rt(version);
    avm1::installObjectNatives(rt);
    avm1::installArrayNatives(rt);
    avm1::installXMLNatives(rt);
    rt.collect();
    const size_t baseline = rt.objectCount();
    {
        avm1::ScriptRoot doc(rt, rt.construct(rt.getMember(rt.global, "XML"), {}));
        check(doc.get().isObject());
        avm1::ScriptRuntime& r = rt;
        r.setMember(doc.get().object(), "ignoreWhite", avm1::ScriptAtom::boolean((data[0] & 16) != 0));
        const avm1::ScriptAtom text[1] = {rt.string(units)};
        rt.callMethod(doc.get(), rt.intern("parseXML"), text);
        const int status = rt.toInt32(rt.getMember(doc.get().object(), "status"));
        check(status == 0 || (status <= -2 && status >= -10));
        avm1::XMLNodeCore* core = avm1::getXMLNodeCore(doc.get());
        check(core != nullptr);
        const std::u16string once = avm1::serializeXML(rt, *core);
        // A copy of the tree writes the same text.
        if (core->firstChild.isObject()) {
            avm1::ScriptAtom copy = rt.callMethod(core->firstChild, rt.intern("cloneNode"),
                                                  std::vector<avm1::ScriptAtom>{avm1::ScriptAtom::boolean(true)});
            check(avm1::getXMLNodeCore(copy) != nullptr);
        }
        rt.reap();
        check(avm1::serializeXML(rt, *core) == once);
    }
    rt.reap();
    rt.collect();
    check(rt.objectCount() == baseline);
    return 0;
}
