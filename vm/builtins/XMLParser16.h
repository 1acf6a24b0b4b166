// A small pull tokenizer over a script string: each getNext returns the next
// tag, text, CDATA section, comment, processing instruction, XML declaration
// or document type declaration, with character references decoded. It knows
// no DTD and validates nothing.
#pragma once

#include "vm/Atom.h"
#include "vm/List.h"

#include <cstdint>

namespace skarvel {

class AvmCore;
class String;

struct XMLParserToken {
    enum Type : int32_t {
        kTag = 1,
        kText = 3,
        kCDATA = 4,
        kProcessingInstruction = 7,
        kComment = 8,
        kDoctype = 10,
        kXMLDeclaration = 13,
    };
    explicit XMLParserToken(QzGC::GC* gc) : attributes(gc, 0) {}
    String* text = nullptr;
    int32_t type = 0;
    bool empty = false;
    // name, value, name, value ... in source order (string atoms).
    AtomList attributes;
    // The next pair from `cursor`; false after the last.
    bool nextAttribute(uint32_t& cursor, String*& name, String*& value) const;
};

class XMLParser16 {
public:
    // Error codes of getNext.
    enum Result : int32_t {
        kOk = 0,
        kEnd = -1,
        kUnterminatedCDATA = -2,
        kUnterminatedXMLDeclaration = -3,
        kUnterminatedDoctype = -4,
        kUnterminatedComment = -5,
        kMalformedElement = -6,
        kUnterminatedAttribute = -8,
        kUnterminatedElement = -9,
        kUnterminatedProcessingInstruction = -11,
    };

    // `cutAtNul`: the source ends at its first NUL character.
    XMLParser16(AvmCore* core, String* source, bool cutAtNul = true);

    void setIgnoreWhitespace(bool on) {
        pos_ = 0;
        ignoreWhitespace_ = on;
        trimText_ = false;
    }
    void setTrimText(bool on) { trimText_ = on; }
    int32_t getNext(XMLParserToken& token);
    // The decoded text of [start, end); interned when asked.
    String* unescape(int32_t start, int32_t end, bool intern);

    // The E4X error id of a getNext code.
    static int32_t errorId(int32_t code);

private:
    uint32_t at(int32_t i) const;
    bool matches(int32_t pos, const char* text) const;
    int32_t find(int32_t from, const char* text) const;
    static bool isSpace(uint32_t u) { return u == 9 || u == 10 || u == 13 || u == 32; }
    String* sourceRange(int32_t start, int32_t end, bool intern);

    AvmCore* core_;
    String* source_;
    int32_t length_;
    int32_t pos_ = 0;
    bool ignoreWhitespace_ = false;
    bool trimText_ = false;
};

} // namespace skarvel
