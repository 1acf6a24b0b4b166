// The XML tokenizer of old content and its reference decoding: one token a
// call, no nesting checks (the document parser does those), comments
// skipped, errors as negative codes.

#include "avm1/XMLNatives.h"

namespace avm1 {

namespace {

// Only these four characters are blanks; other Unicode spaces, the no-break space among them,
// count as ordinary text.
bool isXMLSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Folds A to Z alone, which is enough for the ASCII openings this is used on; other letters stay
// as they are.
char16_t lowerAscii(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

// Only the text is folded, so the prefix must be given in lower case. `at` must not exceed the
// size of `t`, or the unsigned subtraction wraps and the length check no longer holds.
bool startsWithNoCase(std::u16string_view t, size_t at, std::u16string_view prefix) {
    if (t.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(t[at + i]) != prefix[i]) return false;
    return true;
}

// Reads optional blanks, a sign and digits of the radix; false without a digit.
// The value wraps, which keeps its low 16 bits right.
bool readNumber(std::u16string_view t, uint32_t radix, uint32_t& out) {
    size_t i = 0;
    while (i < t.size() && isXMLSpace(t[i])) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    uint32_t v = 0;
    bool any = false;
    for (; i < t.size(); ++i) {
        char16_t c = t[i];
        uint32_t d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
        else break;
        // A digit too large for the radix ends the number just as a foreign character does: "12a"
        // in radix 10 gives 12, and what follows is ignored.
        if (d >= radix) break;
        v = v * radix + d;
        any = true;
    }
    // Negation also works modulo 2^32, so "-1" gives 0xffffffff, whose low 16 bits are 0xffff.
    // `out` is written even when no digit was found, as 0.
    out = negative ? 0u - v : v;
    return any;
}

} // namespace

// Decodes in one pass into a second string, so decoded output is not scanned again: "&amp;lt;"
// becomes "&lt;" and not "<". An unknown reference is kept as written, and text without '&'
// returns at once without an allocation.
void decodeXMLEntities(std::u16string& text, int swfVersion, bool useCodepage) {
    if (text.find(u'&') == std::u16string::npos) return;
    std::u16string out;
    out.reserve(text.size());
    const std::u16string_view t(text);
    size_t i = 0;
    while (i < t.size()) {
        const char16_t c = t[i];
        if (c != '&') {
            out.push_back(c);
            ++i;
            continue;
        }
        const size_t semi = t.find(u';', i + 1);
        if (semi == std::u16string_view::npos) {
            // With no ';' left, no later reference can be closed either, so the rest is copied as
            // it stands.
            out.append(t.substr(i));
            break;
        }
        const std::u16string_view name = t.substr(i + 1, semi - i - 1);
        static const struct { std::u16string_view name; char16_t unit; } kNamed[] = {
            {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", 0xa0}};
        bool done = false;
        for (const auto& n : kNamed)
            if (name == n.name) {
                out.push_back(n.unit);
                done = true;
            }
        if (!done && !name.empty() && name[0] == '#') {
            uint32_t v = 0;
            bool any = readNumber(name.substr(1), 10, v);
            // The decimal reading comes first and fails on the 'x', so "#x41" is then read from
            // its third character as 0x41, 'A'. Only a small 'x' is accepted, and a size of 3
            // ensures at least one character after it.
            if (!any && name.size() >= 3 && name[1] == 'x') any = readNumber(name.substr(2), 16, v);
            if (any) {
                if (useCodepage && swfVersion >= 6) {
                    // The system code page of this host maps bytes one to one.
                    const uint32_t code = v & 0xffff;
                    // A code above 255 comes out as two units, high byte first: 8364 is 0x20ac and
                    // gives 0x20, then 0xac. A code such as 65 gives one unit.
                    if (code >= 256) out.push_back(char16_t(code >> 8));
                    out.push_back(char16_t(code & 0xff));
                } else {
                    out.push_back(char16_t(v & 0xffff));
                }
                done = true;
            }
        }
        if (done) {
            i = semi + 1;
        } else {
            // Only the '&' is given up, not the text up to the ';', since another reference may
            // start in between: in "a&b&lt;" the name "b&lt" is unknown, yet the result is "a&b<".
            out.push_back('&');
            ++i;
        }
    }
    text = std::move(out);
}

XMLTokenizer::XMLTokenizer(std::u16string_view text, int swfVersion, bool useCodepage, bool ignoreWhite)
    : text_(text), version_(swfVersion), useCodepage_(swfVersion >= 6 && useCodepage), ignoreWhite_(ignoreWhite) {}

// Returns 0 with a token, -1 at the end of the text, or another negative code for a malformed
// construct. Start and length are offsets into the whole text. `pos_` moves past a construct only
// once it is complete, so after an error it still stands at the start of the failed one, and a
// further call reports the same code.
int XMLTokenizer::nextToken(XMLToken& token) {
    const std::u16string_view t = text_;
    for (;;) {
        token = XMLToken{};
        if (ignoreWhite_) {
            size_t j = pos_;
            while (j < t.size() && isXMLSpace(t[j])) ++j;
            // Blanks are dropped only when they fill the whole stretch up to a '<' or the end. In
            // "<a> b</a>" the blank before b therefore stays part of the text.
            if (j == t.size() || t[j] == '<') pos_ = j;
        }
        if (pos_ >= t.size()) {
            // Older content sees one empty text at the end first.
            if (version_ >= 6 || endTextGiven_) return -1;
            // Without this flag the end would yield empty texts forever; with it the next call
            // returns -1.
            endTextGiven_ = true;
            token.kind = 3;
            token.start = t.size();
            return 0;
        }
        if (t[pos_] != '<') {
            size_t end = t.find(u'<', pos_);
            if (end == std::u16string_view::npos) end = t.size();
            token.kind = 3;
            token.start = pos_;
            token.length = end - pos_;
            // Text is handed out undecoded; the flag tells whether it holds a '&' at all.
            token.hasAmpersand = t.substr(pos_, end - pos_).find(u'&') != std::u16string_view::npos;
            pos_ = end;
            return 0;
        }
        // A construct from its opening to a closing text: the token covers it
        // whole, or only what lies between.
        auto delimited = [&](size_t openLength, std::u16string_view close, int kind, bool inner) {
            // The search starts behind the opening, so the two cannot overlap. On failure neither
            // the token nor `pos_` has been touched.
            const size_t end = t.find(close, pos_ + openLength);
            if (end == std::u16string_view::npos) return false;
            token.kind = kind;
            token.start = inner ? pos_ + openLength : pos_;
            // For "<![CDATA[ab]]>" at 0, with `inner` set, the start is 9, the length 2 and `pos_`
            // becomes 14; without `inner` the length would be 14.
            token.length = (inner ? end : end + close.size()) - token.start;
            pos_ = end + close.size();
            return true;
        };
        // This and the following tests must come before `tag`, which would take "<!--" or
        // "<!doctype" for the start of an element name.
        if (startsWithNoCase(t, pos_, u"<?xml")) return delimited(5, u"?>", 4, false) ? 0 : -3;
        if (startsWithNoCase(t, pos_, u"<!doctype")) {
            // Counting the brackets lets declarations nest: in "<!DOCTYPE a [<!ENTITY b 'c'>]>"
            // the depth runs 1, 2, 1, 0, and only the last '>' ends the token.
            int depth = 0;
            size_t j = pos_;
            for (; j < t.size(); ++j) {
                if (t[j] == '<') ++depth;
                else if (t[j] == '>' && --depth == 0) break;
            }
            if (j >= t.size()) return -4;
            token.kind = 5;
            token.start = pos_;
            token.length = j + 1 - pos_;
            pos_ = j + 1;
            return 0;
        }
        if (startsWithNoCase(t, pos_, u"<![cdata[")) return delimited(9, u"]]>", 6, true) ? 0 : -2;
        if (startsWithNoCase(t, pos_, u"<!--")) {
            const size_t end = t.find(u"-->", pos_ + 4);
            if (end == std::u16string_view::npos) return -5;
            pos_ = end + 3;
            // Starting the loop over repeats the blank skipping and the end check behind the
            // comment.
            continue;
        }
        return tag(token);
    }
}

// Reads a start, end or empty tag with `pos_` on its '<'. It sets `pos_` only on the two
// successful exits; a token left by an error may be partly filled.
int XMLTokenizer::tag(XMLToken& token) {
    const std::u16string_view t = text_;
    size_t j = pos_ + 1;
    const size_t nameStart = j;
    // A '/' ends the name only directly before '>'. So "<br/>" has the name "br", while "</a>" has
    // the name "/a", slash included, with `endTag` set.
    while (j < t.size() && !isXMLSpace(t[j]) && t[j] != '>' && !(t[j] == '/' && j + 1 < t.size() && t[j + 1] == '>'))
        ++j;
    if (j >= t.size() || j == nameStart) return -6;
    token.kind = 1;
    token.start = nameStart;
    token.length = j - nameStart;
    token.endTag = t[nameStart] == '/';
    // Each round takes one attribute or the end of the tag. Blanks between attributes are
    // optional, as the closing quote already separates them.
    for (;;) {
        while (j < t.size() && isXMLSpace(t[j])) ++j;
        if (j >= t.size()) return -6;
        if (t[j] == '>') {
            pos_ = j + 1;
            return 0;
        }
        if (t[j] == '/' && j + 1 < t.size() && t[j + 1] == '>') {
            token.emptyElement = true;
            pos_ = j + 2;
            return 0;
        }
        const size_t an = j;
        while (j < t.size() && !isXMLSpace(t[j]) && t[j] != '=' && t[j] != '>') ++j;
        if (j >= t.size() || j == an) return -6;
        std::u16string name(t.substr(an, j - an));
        while (j < t.size() && isXMLSpace(t[j])) ++j;
        // An attribute must have a value: a bare name, as in "<a b>", is error -6.
        if (j >= t.size() || t[j] != '=') return -6;
        ++j;
        while (j < t.size() && isXMLSpace(t[j])) ++j;
        if (j >= t.size() || (t[j] != '"' && t[j] != '\'')) return -6;
        const char16_t quote = t[j++];
        const size_t vs = j;
        // The value ends at the same kind of quote that opened it, so the other kind may occur
        // inside, and so may '>'. A raw '<' is refused in every version, a line break only up to
        // version 6.
        for (; j < t.size() && t[j] != quote; ++j)
            if (t[j] == '<' || (version_ <= 6 && (t[j] == '\n' || t[j] == '\r'))) return -8;
        if (j >= t.size()) return -8;
        std::u16string value(t.substr(vs, j - vs));
        ++j;
        // Decoding waits until the value has been cut out, so a "&quot;" or "&lt;" inside it can
        // neither end nor invalidate it.
        decodeXMLEntities(name, version_, useCodepage_);
        decodeXMLEntities(value, version_, useCodepage_);
        // Attributes keep their order in the text, and a repeated name is added again.
        token.attributes.emplace_back(std::move(name), std::move(value));
    }
}

} // namespace avm1
