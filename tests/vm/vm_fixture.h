// A heap, a collector and a string factory per test. The collector runs in
// its greedy mode by default: every allocation collects, so any string or
// list that is not properly held is found at once.
#pragma once

#include "tests/support/ClearStack.h"
#include "tests/support/VmFixture.h"
#include "vm/String.h"
#include "vm/StringFactory.h"

#include <cstring>
#include <string>

namespace skarvelTest {

using namespace skarvel;
using QzGC::GC;
using QzGC::GCHeap;

using qeltest::clearStack;

class VmFixture : public qeltest::VmFixtureBase {
protected:
    virtual int collectorMode() const { return QzGC::GCConfig::kGreedy; }
    void SetUp() override {
        startHeap(collectorMode(), 256);
        core = new StringFactory(gc);
    }
    void TearDown() override {
        delete core;
        stopHeap();
    }
    String* latin1(const char* s) { return String::createLatin1(core, s); }
    String* utf16(std::u16string_view s) {
        return String::createUTF16(core, reinterpret_cast<const uint16_t*>(s.data()), int32_t(s.size()), String::k16);
    }
    String* utf8(const char* s, int32_t width = String::kAuto, bool strict = false) {
        return String::createUTF8(core, reinterpret_cast<const uint8_t*>(s), int32_t(std::strlen(s)), width, false,
                                  strict);
    }
    // The units of a string as a UTF-16 std::u16string.
    static std::u16string units(const String* s) {
        std::u16string r;
        for (int32_t i = 0; i < s->length(); i++)
            r.push_back(char16_t(String::codeUnitAt(s, i)));
        return r;
    }
    static std::string narrow(const String* s) {
        std::string r;
        for (int32_t i = 0; i < s->length(); i++)
            r.push_back(char(String::codeUnitAt(s, i)));
        return r;
    }

    StringFactory* core = nullptr;
};

} // namespace skarvelTest
