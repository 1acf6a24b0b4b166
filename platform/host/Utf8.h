// UTF-8 encoding of one code point, shared by the host's text readers.
#pragma once

#include <cstdint>
#include <string>

namespace qelhost {

void appendUtf8(std::string& out, uint32_t codePoint);

} // namespace qelhost
