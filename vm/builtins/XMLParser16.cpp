/*
 * Splits one script string into markup tokens by moving a single cursor, pos_, forward through it.
 * getNext picks the token kind from the characters at the cursor, finds where that token ends,
 * fills the caller's token and only then moves the cursor past it. Text, tag names and attributes
 * go through unescape, which decodes references, while the other kinds are cut straight from the
 * source by sourceRange. Scanning is bounded by length_, which may be shorter than the string
 * itself. Tags are not matched against each other here, so nesting is left to the caller. A
 * negative result is either the end of input or an error that errorId turns into a script error
 * number.
 */
#include "vm/builtins/XMLParser16.h"

#include "vm/AvmCore.h"
#include "vm/String.h"

#include <cstring>
#include <vector>

namespace skarvel {

namespace {

// The named references the tokenizer knows; nothing else is decoded by name.
struct NamedEntity {
    const char* name;
    // A single UTF-16 unit, so an entry cannot stand for a character above U+FFFF.
    uint16_t unit;
};
constexpr NamedEntity kEntities[] = {
    {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}, {"nbsp", 0xA0},
};

// Gives -1 for a character that is no digit in the base, which makes unescape leave the whole
// reference undecoded. Only bases 10 and 16 are handled.
int32_t digitValue(uint32_t u, int32_t base) {
    if (u >= '0' && u <= '9')
        return int32_t(u - '0');
    if (base == 16) {
        if (u >= 'a' && u <= 'f')
            return int32_t(u - 'a' + 10);
        if (u >= 'A' && u <= 'F')
            return int32_t(u - 'A' + 10);
    }
    return -1;
}

} // namespace

// Start with cursor at 0 and pass the same variable back each time; it moves by two because names
// and values alternate in the list. On false, name and value are left untouched. The casts rely on
// getNext adding nothing but string atoms.
bool XMLParserToken::nextAttribute(uint32_t& cursor, String*& name, String*& value) const {
    if (cursor + 1 >= attributes.length())
        return false;
    name = static_cast<String*>(atomPtr(attributes.get(cursor)));
    value = static_cast<String*>(atomPtr(attributes.get(cursor + 1)));
    cursor += 2;
    return true;
}

// With cutAtNul, "ab\0cd" gets length_ 2, and scanning then treats the NUL as the end of input.
XMLParser16::XMLParser16(AvmCore* core, String* source, bool cutAtNul) : core_(core), source_(source) {
    length_ = source->length();
    if (cutAtNul) {
        int32_t nul = String::indexOfCharCode(source, 0);
        if (nul >= 0)
            length_ = nul;
    }
}

// The default also catches kOk and kEnd, so call this only once a result is known to be an error.
// kMalformedElement gets its 1090 from there too.
int32_t XMLParser16::errorId(int32_t code) {
    switch (code) {
    case kUnterminatedCDATA:
        return 1091;
    case kUnterminatedXMLDeclaration:
        return 1092;
    case kUnterminatedDoctype:
        return 1093;
    case kUnterminatedComment:
        return 1094;
    case kUnterminatedAttribute:
        return 1095;
    case kUnterminatedElement:
        return 1096;
    case kUnterminatedProcessingInstruction:
        return 1097;
    default:
        return 1090;
    }
}

// Does no bounds check against length_; callers test the index first.
uint32_t XMLParser16::at(int32_t i) const { return String::codeUnitAt(source_, i); }

bool XMLParser16::matches(int32_t pos, const char* text) const {
    int32_t n = int32_t(std::strlen(text));
    // Checked against length_ rather than the string's own length, so a match cannot run into text
    // after the cut.
    if (pos + n > length_)
        return false;
    for (int32_t i = 0; i < n; i++)
        if (at(pos + i) != uint8_t(text[i]))
            return false;
    return true;
}

// Returns the index where text begins, not where it ends, so callers add the terminator's length
// themselves. The text must not be empty, because its first character is used to skip quickly over
// non-matches.
int32_t XMLParser16::find(int32_t from, const char* text) const {
    int32_t n = int32_t(std::strlen(text));
    uint32_t first = uint8_t(text[0]);
    for (int32_t i = from; i + n <= length_; i++)
        if (at(i) == first && matches(i, text))
            return i;
    return -1;
}

String* XMLParser16::sourceRange(int32_t start, int32_t end, bool intern) {
    if (intern)
        return core_->internSubstring(source_, start, end);
    // Compares with the full string length, not length_: a source cut at a NUL must still be
    // copied, or the tail would come back with it.
    if (start == 0 && end == source_->length())
        return source_;
    return String::substringRange(core_, source_, start, end);
}

String* XMLParser16::unescape(int32_t start, int32_t end, bool intern) {
    int32_t amp = String::indexOfCharCode(source_, '&', start, end);
    // Without an ampersand there is nothing to decode, so no buffer is built.
    if (amp < 0 || amp >= end)
        return sourceRange(start, end, intern);
    std::vector<uint16_t> out;
    // Decoding never lengthens the text, so this one reservation is enough.
    out.reserve(size_t(end - start));
    int32_t i = start;
    while (i < end) {
        uint32_t u = at(i);
        if (u != '&') {
            out.push_back(uint16_t(u));
            i++;
            continue;
        }
        int32_t semi = String::indexOfCharCode(source_, ';', i + 1, end);
        // With no semicolon left in the range no later reference can be complete either, so the
        // rest is copied as it stands.
        if (semi < 0 || semi >= end) {
            for (; i < end; i++)
                out.push_back(uint16_t(at(i)));
            break;
        }
        int32_t len = semi - i - 1;
        bool replaced = false;
        // A name needs at least two characters, as in "lt", while "#" alone is let through for the
        // case without digits below. "&;" fails both tests and is copied unchanged.
        if (len >= 2 || (len >= 1 && at(i + 1) == '#')) {
            if (at(i + 1) == '#') {
                int32_t p = i + 2, base = 10;
                if (p < semi && at(p) == 'x') {
                    base = 16;
                    p++;
                }
                if (p == semi) {
                    // No digits: "&#" goes, the semicolon stays.
                    out.push_back(';');
                    i = semi + 1;
                    continue;
                }
                uint32_t v = 0;
                bool ok = true;
                for (; p < semi && ok; p++) {
                    int32_t d = digitValue(at(p), base);
                    ok = d >= 0;
                    v = v * uint32_t(base) + uint32_t(d < 0 ? 0 : d);
                    // Testing after each digit keeps v below 65536 before the next multiplication,
                    // so it cannot overflow. "&#x41;" gives 4, then 4 * 16 + 65 - 61 = 65, the
                    // letter A; "&#65536;" is rejected and stays as written.
                    if (v >= 65536)
                        ok = false;
                }
                if (ok) {
                    out.push_back(uint16_t(v));
                    replaced = true;
                }
            } else if (len <= 4) {
                // Names match case-sensitively. The limit of four above equals the longest name in
                // the table, so a longer entry would need it raised.
                for (const NamedEntity& e : kEntities) {
                    if (int32_t(std::strlen(e.name)) == len && matches(i + 1, e.name)) {
                        out.push_back(e.unit);
                        replaced = true;
                        break;
                    }
                }
            }
        }
        // Unknown or invalid references survive verbatim, including the ampersand and semicolon:
        // "&foo;" stays "&foo;".
        if (!replaced)
            for (int32_t k = i; k <= semi; k++)
                out.push_back(uint16_t(at(k)));
        i = semi + 1;
    }
    if (intern)
        return core_->internStringUTF16(out.data(), int32_t(out.size()));
    return out.empty() ? core_->kEmptyString : core_->newStringUTF16(out.data(), int32_t(out.size()));
}

// An error leaves pos_ at the start of the bad token, so calling again reports the same error; a
// caller's loop must stop on any negative result. The token is reset first, so strings needed
// later must be taken out before the next call.
int32_t XMLParser16::getNext(XMLParserToken& token) {
    token.text = nullptr;
    token.type = 0;
    token.empty = false;
    token.attributes.clear();
    if (pos_ >= length_)
        return kEnd;
    if (ignoreWhitespace_) {
        // Leading whitespace goes even when trimText_ is off: " a " then yields "a ", and trimming
        // removes the trailing space as well.
        while (pos_ < length_ && isSpace(at(pos_)))
            pos_++;
        if (pos_ >= length_)
            return kEnd;
    }
    int32_t start = pos_;
    if (at(pos_) != '<') {
        int32_t end = String::indexOfCharCode(source_, '<', pos_, length_);
        if (end < 0 || end > length_)
            end = length_;
        pos_ = end;
        int32_t s = start, e = end;
        if (ignoreWhitespace_ && trimText_) {
            while (s < e && isSpace(at(s)))
                s++;
            while (e > s && isSpace(at(e - 1)))
                e--;
        }
        // Trimming came before decoding, so a space written as "&#32;" at either edge is kept.
        token.text = unescape(s, e, false);
        token.type = XMLParserToken::kText;
        return kOk;
    }
    // Must precede the general "<?" test, which would otherwise take the declaration as a
    // processing instruction. The trailing space keeps "<?xml-stylesheet" out of this branch.
    if (matches(pos_, "<?xml ")) {
        int32_t close = find(pos_ + 6, "?>");
        if (close < 0)
            return kUnterminatedXMLDeclaration;
        token.text = sourceRange(pos_ + 2, close, false);
        token.type = XMLParserToken::kXMLDeclaration;
        pos_ = close + 2;
        return kOk;
    }
    if (matches(pos_, "<!DOCTYP")) {
        int32_t depth = 0;
        // Starts after the opening "<", so depth counts only nested declarations. In "<!DOCTYPE a
        // [<!ELEMENT b ANY>]>" the first ">" brings depth from 1 back to 0 and the second ends the
        // token.
        for (int32_t i = pos_ + 1; i < length_; i++) {
            uint32_t u = at(i);
            if (u == '<') {
                depth++;
            } else if (u == '>') {
                if (depth == 0) {
                    token.text = sourceRange(pos_, i + 1, false);
                    token.type = XMLParserToken::kDoctype;
                    pos_ = i + 1;
                    return kOk;
                }
                depth--;
            }
        }
        return kUnterminatedDoctype;
    }
    if (matches(pos_, "<![CDATA[")) {
        int32_t close = find(pos_ + 9, "]]>");
        if (close < 0)
            return kUnterminatedCDATA;
        token.text = sourceRange(pos_ + 9, close, false);
        token.type = XMLParserToken::kCDATA;
        pos_ = close + 3;
        return kOk;
    }
    if (matches(pos_, "<?")) {
        int32_t close = find(pos_ + 2, "?>");
        if (close < 0)
            return kUnterminatedProcessingInstruction;
        token.text = sourceRange(pos_ + 2, close, false);
        token.type = XMLParserToken::kProcessingInstruction;
        pos_ = close + 2;
        return kOk;
    }
    if (matches(pos_, "<!--")) {
        // Searching from behind the opener keeps its own dashes from counting as part of the
        // terminator, so "<!-->" does not close itself.
        int32_t close = find(pos_ + 4, "-->");
        if (close < 0)
            return kUnterminatedComment;
        token.text = sourceRange(pos_ + 4, close, false);
        token.type = XMLParserToken::kComment;
        pos_ = close + 3;
        return kOk;
    }
    // A tag.
    int32_t p = pos_ + 1;
    int32_t nameStart = p;
    while (p < length_) {
        uint32_t u = at(p);
        // A slash ends the name only directly before ">". The closing tag "</a>" therefore arrives
        // as a kTag whose text is "/a", and the caller has to look for that slash.
        if (u == '>' || isSpace(u) || (u == '/' && p + 1 < length_ && at(p + 1) == '>'))
            break;
        p++;
    }
    if (p == nameStart || p >= length_)
        return kMalformedElement;
    token.text = unescape(nameStart, p, true);
    token.type = XMLParserToken::kTag;
    for (;;) {
        while (p < length_ && isSpace(at(p)))
            p++;
        if (p >= length_)
            return kMalformedElement;
        if (at(p) == '>') {
            p++;
            break;
        }
        if (at(p) == '/' && p + 1 < length_ && at(p + 1) == '>') {
            token.empty = true;
            p += 2;
            break;
        }
        int32_t an = p;
        while (p < length_) {
            uint32_t u = at(p);
            if (isSpace(u) || u == '=' || u == '>')
                break;
            p++;
        }
        if (p == an || p >= length_)
            return kMalformedElement;
        int32_t ae = p;
        while (p < length_ && isSpace(at(p)))
            p++;
        // An attribute without a value, as in "<a b>", is an error.
        if (p >= length_ || at(p) != '=')
            return kMalformedElement;
        p++;
        while (p < length_ && isSpace(at(p)))
            p++;
        if (p >= length_ || (at(p) != '"' && at(p) != '\''))
            return kMalformedElement;
        uint32_t quote = at(p++);
        int32_t vs = p;
        // The value ends at the same kind of quote that opened it, so the other kind may appear
        // inside. References are decoded afterwards, so "&quot;" cannot end the value early.
        while (p < length_ && at(p) != quote) {
            if (at(p) == '<')
                return kUnterminatedAttribute;
            p++;
        }
        if (p >= length_)
            return kUnterminatedAttribute;
        // Name and value are added together to keep the pairs aligned for nextAttribute. Repeated
        // names are all kept, in source order.
        token.attributes.add(unescape(an, ae, true)->toAtom());
        token.attributes.add(unescape(vs, p, false)->toAtom());
        p++;
    }
    // Reached only once the whole tag has been read, which is why the tag is scanned with p
    // instead of pos_.
    pos_ = p;
    return kOk;
}

} // namespace skarvel
