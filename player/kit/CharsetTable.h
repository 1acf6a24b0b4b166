#pragma once
// The process-wide table of character-set names and their Windows code-page
// numbers, built on first use. Names are looked up ignoring ASCII case.

#include <cstdint>

namespace coreplayer {

class StringHashTable;

class CharsetTable {
public:
    // -1 when the name is unknown.
    static int32_t codePageForName(const char* name);
    // The first name of the page in the table's iteration order, or null.
    static const char* nameForCodePage(int32_t codePage);
    static void destroy();

    // The table itself (made on first use); exposed for inspection.
    static StringHashTable* table();
};

} // namespace coreplayer
