// Code-page conversions and language-tag parsing on arbitrary bytes.
#include "platform/base/CodePages.h"
#include "platform/base/LocaleTag.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Byte 0 picks the code page, byte 1 supplies the type in its low three bits and the flag in its
// top bit, and the rest is the text. Conversion results are freed at once, since only the
// conversion itself is exercised.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int32_t kPages[] = {1200, 1201, 1252, 10000, 932, 936, 949, 950, 50220, 50225,
                                     65000, 65001, 37, 28591, 20127, 4242};
    if (size < 2)
        return 0;
    const int32_t page = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
    const int32_t type = data[1] % 8;
    const bool flag = (data[1] & 0x80) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    std::free(codePageToUTF16(text.data(), text.size(), page));
    // This call finds the end by a terminator, and c_str() promises just one zero byte, too few
    // for the two-byte units of 1200 and 1201.
    std::free(codePageToUTF16(text.c_str(), page == 1200 || page == 1201 ? 10000 : page));

    std::u16string units;
    // Bytes 0x41 0x00 form u'A'; an odd last byte is left out.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        units.push_back(char16_t(uint8_t(text[i]) | (uint8_t(text[i + 1]) << 8)));
    const size_t zero = units.find(u'\0');
    if (zero != std::u16string::npos)
        units.resize(zero);
    size_t length = 0;
    std::free(utf16ToCodePage(units.c_str(), page, &length));

    std::free(toSystemCodePage(text.c_str(), flag));
    std::free(fromSystemCodePage(text.c_str(), type, flag));

    LocaleTag tag;
    if (tag.parse(text.c_str())) {
        (void)tag.format("-");
        (void)tag.formatLanguageScript("_");
    }
    return 0;
}
