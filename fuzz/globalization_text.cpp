// The globalization engine on arbitrary text: locale identifiers (parsed,
// matched, used to open every service), number and currency texts to scan,
// grouping patterns and date patterns. Every input gives a status, never a
// crash, a hang or unbounded memory.
#include "device/globalization/IcuServices.h"
#include "device/globalization/LocaleId.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Joins byte pairs low byte first, so 0x41 0x30 gives U+3041. An odd last byte is dropped, and
// nothing pairs up surrogates, so lone ones reach the engine too.
std::u16string units(const uint8_t* data, size_t size) {
    std::u16string out;
    for (size_t i = 0; i + 1 < size; i += 2) out += char16_t(data[i] | (data[i + 1] << 8));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two bytes are the least that give a selector and a non-empty text; at exactly two, the wide
    // text is still empty.
    if (size < 2 || size > 4096) return 0;
    static qeldevice::IcuGlobalizationService service;
    const uint8_t op = data[0] % 5;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::u16string wide = units(data + 1, size - 1);
    int32_t status = 0;
    switch (op) {
    case 0: {
        qeldevice::LocaleId id(text);
        id.keywords();
        id.direction();
        qeldevice::findBestLocale(id, qeldevice::kCalendar, status);
        // The input is on both lists, so even a malformed identifier has an equal entry to be
        // matched against.
        std::vector<std::string> have = {text, "en-US", "de"};
        qeldevice::orderPreferredLocales({text, "fr"}, have, qeldevice::kUserInterface, status);
        break;
    }
    case 1: {
        // Opened on the first such input and kept, so a grouping pattern set below can outlive its
        // input and a failure may depend on the inputs before it.
        static auto number = service.openNumberFormatter(1, "en-US", status);
        int32_t start = 0, end = int32_t(wide.size());
        // data[1] is both the flag here and the low byte of the first unit.
        if (!wide.empty()) number->parseNumber(wide, start, end, data[1] % 2, status);
        number->setGroupingPattern(wide, status);
        number->formatDouble(1234567.891, false, status);
        break;
    }
    case 2: {
        static auto currency = service.openNumberFormatter(2, "de-DE", status);
        std::u16string code;
        currency->parseCurrency(wide, code, status);
        break;
    }
    case 3: {
        static auto date = service.openDateFormatter(1, 1, "ja-JP", status);
        date->setPattern(wide, status);
        // A leap day, formatted straight after the input's pattern is set.
        date->format(2024, 2, 29, 13, 5, 9, true, status);
        date->setStyles(1, 1, status);
        break;
    }
    case 4: {
        // Opened anew each time because the locale is the input itself; either service may come
        // back null.
        auto c = service.openCollator(text, status);
        if (c) c->compare(wide, u"abc", status);
        auto f = service.openNumberFormatter(2, text, status);
        if (f) f->formatDouble(-12.5, true, status);
        break;
    }
    }
    return 0;
}
