// JSON text to script values. The lexer reads the source string's own code
// units (8- or 16-bit), so pure text needs no copy: string and number tokens
// without escapes are substrings of the source or read in place.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class JSONParser {
public:
    JSONParser(Toplevel* toplevel, String* source);

    // The value of the whole text; SyntaxError 1132 for any error, the
    // stack-overflow error for nesting deeper than the stack allows.
    Atom parse();

private:
    // Token codes: 0 end, the punctuation itself, '"' string, '0' number,
    // 'n', 't', 'f' the literals.
    template <typename U>
    struct Lexer;
    template <typename U>
    Atom parseWith(const U* units);

    Toplevel* const toplevel_;
    AvmCore* const core_;
    String* const source_;
};

} // namespace skarvel
