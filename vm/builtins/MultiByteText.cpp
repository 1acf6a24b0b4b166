/*
 * Converts between script strings and bytes in a named character set. A charset name is first
 * turned into a code page number, and the read and write functions take that number. Zero travels
 * through as "unknown" and is replaced by the system code page only at the moment of conversion.
 */
#include "vm/builtins/MultiByteText.h"

#include "platform/base/CharsetNames.h"
#include "platform/base/CodePages.h"
#include "vm/AvmCore.h"
#include "vm/String.h"
#include "vm/builtins/DataIO.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace skarvel {

namespace {

// The conversion results are released with free, so a default unique_ptr, which uses delete, would
// not match.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

int32_t pageOrSystem(uint32_t codePage) { return codePage ? int32_t(codePage) : getSystemCodePage(); }

} // namespace

uint32_t codePageForCharSetName(const String* charSet) {
    if (!charSet)
        return 0;
    // Charset names are ASCII; anything else is no name the table holds.
    std::string name;
    for (int32_t i = 0, n = charSet->length(); i < n; i++) {
        uint32_t u = String::codeUnitAt(charSet, i);
        // A zero unit would cut the name short at c_str(), so a longer name could match a shorter
        // one.
        if (u == 0 || u > 0x7F)
            return 0;
        name += char(u);
    }
    int32_t page = codePageForCharsetName(name.c_str());
    return page > 0 ? uint32_t(page) : 0;
}

String* readCodePageText(AvmCore* core, uint32_t codePage, uint32_t length, DataInput* input) {
    // The sum is done in size_t so a length near the 32-bit limit cannot wrap.
    std::vector<char> bytes(size_t(length) + 2, 0);
    if (length)
        input->read(bytes.data(), length);
    std::unique_ptr<char16_t, FreeDeleter> units(codePageToUTF16(bytes.data(), length, pageOrSystem(codePage)));
    if (!units)
        return core->kEmptyString;
    // The decoded buffer comes without a count, so the text ends at its first zero unit.
    int32_t n = 0;
    while (units.get()[n])
        n++;
    return n ? core->newStringUTF16(reinterpret_cast<const uint16_t*>(units.get()), n) : core->kEmptyString;
}

void writeCodePageText(uint32_t codePage, const String* value, DataOutput* output) {
    int32_t n = value ? value->length() : 0;
    std::u16string units;
    units.reserve(size_t(n));
    for (int32_t i = 0; i < n; i++)
        units.push_back(char16_t(String::codeUnitAt(value, i)));
    size_t count = 0;
    std::unique_ptr<char, FreeDeleter> bytes(utf16ToCodePage(units.c_str(), pageOrSystem(codePage), &count));
    if (bytes && count)
        output->write(bytes.get(), uint32_t(count));
}

} // namespace skarvel
