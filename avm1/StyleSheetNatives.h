#pragma once
// Style sheets of old content's text fields: the CSS reader, the font-family
// mapping and the colour reader, and their native class.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "avm1/ScriptRuntime.h"

namespace coreplayer {
class TextStyleSheet;
}

namespace avm1 {

// An object of selector objects holding their properties as strings, or
// null for text with a syntax error (never a part of the rules).
ScriptObject* parseCss(ScriptRuntime& rt, std::string_view text);
// "font-size" -> "fontSize"; a hyphen at the end stays.
std::string cssCamelCase(std::string_view name);
// A CSS font-family list with the generic names made device font names.
std::string mapFontFamilies(std::string_view text);
// "#" and exactly six hexadecimal digits.
bool parseCssColor(std::string_view text, uint32_t& out);

// The text engine's style sheet of a style-sheet object: each enumerable
// member is a selector whose object holds camel-case properties ("fontSize")
// as text. Members that are not objects are passed over.
std::shared_ptr<coreplayer::TextStyleSheet> textStyleSheetOf(ScriptRuntime& rt, ScriptObject* sheet);

void installStyleSheetNatives(ScriptRuntime& rt);
constexpr int kStyleSheetNatives = 113;

} // namespace avm1
