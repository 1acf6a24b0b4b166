// Text in a named character set, for readMultiByte and writeMultiByte: the
// names and conversions of the platform's code pages, so that every charset
// the platform knows round-trips instead of reading as nothing.
#pragma once

#include <cstdint>

namespace skarvel {

class AvmCore;
class DataInput;
class DataOutput;
class String;

// The code page of a character-set name; 0 when the name is unknown (the
// conversions then use the system code page).
uint32_t codePageForCharSetName(const String* charSet);
// `length` bytes of the input decoded in the code page.
String* readCodePageText(AvmCore* core, uint32_t codePage, uint32_t length, DataInput* input);
// The string encoded in the code page (two bytes a unit for the UTF-16
// pages) written to the output.
void writeCodePageText(uint32_t codePage, const String* value, DataOutput* output);

} // namespace skarvel
