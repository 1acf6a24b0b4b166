#pragma once
// Small string helpers of the text fields: the fields keep UTF-16 code
// units, and everything handed in or out is 8-bit text (UTF-8 for content
// of version 6 and later, single bytes before).
#include <cstdint>
#include <string>
#include <string_view>

namespace coreplayer {

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);
std::string asciiLower(std::string_view s);
// The first n characters (code points) of UTF-8 text.
std::string_view utf8Prefix(std::string_view text, size_t n);
// UTF-8 to UTF-16; malformed bytes become U+FFFD. Below version 6 each byte
// is one code unit.
std::u16string decodeText(std::string_view text, int swfVersion);
// UTF-16 to 8-bit text of the version: UTF-8 from version 6 on (a surrogate
// pair as one four-byte sequence), else codes above 255 as two bytes.
void appendEncoded(std::string& out, const char16_t* units, size_t n, int swfVersion);
void appendUtf8(std::string& out, uint32_t codePoint);
// Decimal integer with leading blanks and a sign; false without digits.
bool parseDecimal(std::string_view text, int32_t& out);

}  // namespace coreplayer
