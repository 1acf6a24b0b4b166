// The names of character sets and the Windows code pages they stand for,
// as content names them to the byte conversions (readMultiByte,
// writeMultiByte, text loading). The player's hashed table and the VM's
// conversions both read this one list.
#pragma once

#include <cstddef>
#include <cstdint>

struct CharsetName {
    const char* name;
    int32_t codePage;
};

// The rows in their fixed order (a code page's names from the most common on).
const CharsetName* charsetNames(size_t* count);

// The code page of a name, ignoring ASCII case; -1 when the name is unknown
// or null.
int32_t codePageForCharsetName(const char* name);
