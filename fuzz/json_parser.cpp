// JSON.parse on arbitrary text: every input either parses or fails with
// SyntaxError 1132 (or the stack-overflow error for deep nesting); a value
// that parses is stringified, and that text must parse again. Numbers in the
// exponential form keep 15 significant digits, so the first text can differ
// from the second; from the second on the text must be stable (same length:
// member order follows the tables, not the text).
// Byte 0 picks the source width (odd: 8-bit units, even: 16-bit
// pairs) or, with bit 1, edits of a seed document.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "tests/support/VmBlockCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/String.h"
#include "vm/Traits.h"
#include "vm/Utf8String.h"
#include "vm/builtins/JSONClass.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace skarvel;

const char* const kSeeds[] = {
    "{\"a\":[1,-0.5e+2,\"x\\u0041\\n\"],\"b\":{\"c\":null,\"d\":true,\"e\":false},\"1\":007}",
    "[[[[[]]]],{\"\\ud83d\\ude00\":\"\\\"\\\\\\/\\b\\f\\r\\t\"},1e400,-0,12345678901234567890]",
};

// Made once and kept for the whole run.
struct Session : qeltest::VmBlockSession {
    Session() {
        if (!started) {
            std::fprintf(stderr, "json_parser: the VM block did not start\n");
            std::abort();
        }
        json = static_cast<JSONClass*>(core->toplevel->getBuiltinClass(kJSONClassId));
    }
    JSONClass* json;
};

Session& session() {
    static Session* s = new Session();
    return *s;
}

bool expectedError() {
    int32_t id = session().core->lastErrorId();
    return id == 1132 || id == 1023;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session& s = session();
    AvmCore* core = s.core;
    std::vector<uint16_t> units;
    if (size > 0 && (data[0] & 2)) {
        std::string text = kSeeds[(data[0] >> 2) & 1];
        for (size_t i = 1; i + 1 < size; i += 2)
            text[(size_t(data[i]) * 13 + i) % text.size()] = char(data[i + 1]);
        for (char c : text)
            units.push_back(uint8_t(c));
    } else if (size > 0 && (data[0] & 1)) {
        for (size_t i = 1; i < size; i++)
            units.push_back(data[i]);
    } else {
        for (size_t i = 1; i + 1 < size; i += 2)
            units.push_back(uint16_t(data[i] | (data[i + 1] << 8)));
    }
    String* source = String::createUTF16(core, units.data(), int32_t(units.size()));
    Atom value = undefinedAtom;
    if (!s.core->guarded([&] { value = s.json->parseCore(source); })) {
        if (!expectedError()) {
            std::fprintf(stderr, "json_parser: parse failed with an unexpected error\n");
            std::abort();
        }
        return 0;
    }
    String* empty = core->emptyString();
    String* once = nullptr;
    String* twice = nullptr;
    String* thrice = nullptr;
    bool ok = s.core->guarded([&] {
        once = s.json->stringifySpecializedToString(value, nullptr, nullptr, empty);
        Atom again = s.json->parseCore(once);
        twice = s.json->stringifySpecializedToString(again, nullptr, nullptr, empty);
        again = s.json->parseCore(twice);
        thrice = s.json->stringifySpecializedToString(again, nullptr, nullptr, empty);
    });
    if (!ok && expectedError())
        return 0;
    if (!ok || !once || !twice || !thrice || twice->length() != thrice->length()) {
        std::fprintf(stderr, "json_parser: the stringified text does not round-trip\n");
        if (twice && thrice) {
            Utf8String a(twice), b(thrice);
            std::fprintf(stderr, "first:  %s\nsecond: %s\n", a.c_str(), b.c_str());
        }
        std::abort();
    }
    return 0;
}
