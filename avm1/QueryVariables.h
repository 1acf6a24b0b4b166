#pragma once
// URL-encoded variables (name=value&name=value) from a movie's query, its
// start parameters and loaded variable files: the character decoder with
// its version and code-page rules, and the split into variables of a
// script object.

#include <functional>
#include <string>
#include <string_view>

#include "avm1/ScriptRuntime.h"

namespace avm1 {

struct UrlDecodeOptions {
    int swfVersion = 10;
    bool useCodePage = false;
    bool keepNul = false;      // an escape of byte 0 stays as written
    bool keepReserved = false; // "+" and escapes of % & + = stay as written
    bool collectBytes = false; // runs of escapes are converted from the code page together
};

// Decodes the character at pos into out; returns the position after it.
size_t urlDecodeChar(std::string_view text, size_t pos, std::string& out, const UrlDecodeOptions& options);

struct QueryParseOptions {
    bool useCodePage = false;
    int swfVersion = 10;
    bool skipScan = false; // skip the "useCodepage" scan for texts without escapes
    bool collectBytes = false;
    // Told the unchanged text when it sets a "clicktag" variable.
    std::function<void(std::string_view)> clickTag;
    // Told each variable as UTF-8 too (the newer script world's parameters).
    std::function<void(const std::string& name, const std::string& value)> alsoSet;
};

// Each pair of the text decoded, name and value as script text (pairs
// without a name are left out); the click tag is told as below.
void forEachQueryVariable(std::string_view text, const QueryParseOptions& options,
                          const std::function<void(const std::u16string& name, const std::u16string& value)>& each);

// Sets one string member of the object per pair.
void parseQueryVariables(ScriptRuntime& rt, ScriptObject* object, std::string_view text, const QueryParseOptions& options);

// Variable text as script text: UTF-8 from SWF 6 on, else (or with the code
// page) one unit a byte.
std::u16string normaliseVariableText(std::string_view bytes, int swfVersion, bool useCodePage);

} // namespace avm1
