// Hostile text through the XML tokenizer: every token kind cut at every
// point, stray references, unbalanced quotes and brackets. Besides memory
// safety it checks that each token moves the position forward (no hang) and
// that attribute lists come in name/value pairs. The same text then goes
// through the XML class: it builds a tree or fails with a parse error (or the
// stack-overflow error), and a tree's XML text must parse again to the same
// text.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "tests/support/VmBlockCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/String.h"
#include "vm/Traits.h"
#include "vm/builtins/XMLClass.h"
#include "vm/builtins/XMLObject.h"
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

// Made once and kept for the whole run.
struct Session : qeltest::VmBlockSession {
    Session() {
        if (!started) {
            std::fprintf(stderr, "xml_parser: the VM block did not start\n");
            std::abort();
        }
        xml = static_cast<XMLClass*>(core->toplevel->getBuiltinClass(kXMLClassId));
    }
    XMLClass* xml;
};

Session& session() {
    static Session* s = new Session();
    return *s;
}

bool expectedError() {
    int32_t id = session().core->lastErrorId();
    switch (id) {
    case 1023: case 1083: case 1084: case 1085: case 1088: case 1090: case 1091: case 1092: case 1093:
    case 1094: case 1095: case 1096: case 1097: case 1104: case 1117: case 1118:
        return true;
    default:
        return false;
    }
}

String* xmlText(Session& s, Atom argument) {
    Atom argv[2] = {s.xml->toAtom(), argument};
    Atom made = s.xml->construct(1, argv);
    XMLObject* x = static_cast<XMLObject*>(AvmCore::atomToScriptObject(made));
    check(x != nullptr);
    return x->toXMLString();
}

void parseAsXML(Session& s, String* text) {
    String* once = nullptr;
    if (!s.core->guarded([&] { once = xmlText(s, text->toAtom()); })) {
        if (!expectedError()) {
            std::fprintf(stderr, "xml_parser: XML() failed with error %d\n", int(s.core->lastErrorId()));
            std::abort();
        }
        return;
    }
    String* twice = nullptr;
    bool ok = s.core->guarded([&] { twice = xmlText(s, once->toAtom()); });
    if (!ok && expectedError())
        return;
    if (!ok)
        std::fprintf(stderr, "xml_parser: error %d\n", int(s.core->lastErrorId()));
    if (!ok || !twice || !String::equals(once, twice)) {
        std::fprintf(stderr, "xml_parser: the XML text does not parse to itself\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    session();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session& session = ::session();
    AvmCore* core = session.core;
    QzGC::GC& gc = *session.gc;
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
    String* s = String::createUTF16(core, units.data(), int32_t(units.size()));
    tokenize(core, &gc, s, false);
    tokenize(core, &gc, s, true);
    XMLParser16 p(core, s);
    String* decoded = p.unescape(0, s->length(), false);
    check(decoded->length() <= s->length());
    parseAsXML(session, s);
    return 0;
}
