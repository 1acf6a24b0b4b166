// Text helpers the legacy network classes share: names and paths compare
// ignoring ASCII case.
#pragma once

#include <string>

namespace coreplayer {

inline std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

inline std::u16string lowerAscii(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
}

} // namespace coreplayer
