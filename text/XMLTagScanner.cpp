/*
 * Splits a private copy of the source into tokens, one per nextToken call, moving pos_ forward and
 * keeping no record of nesting. A call tries plain text first, then the XML declaration, DOCTYPE,
 * CDATA and comment openings, and reads what is left as a tag. Text, tag names, attribute names
 * and attribute values pass through decodeEntities, while declarations and CDATA are handed over
 * raw. The version given to setSource changes how trailing white space, entities and line breaks
 * in attribute values are treated. An error code leaves pos_ where the scan stopped, and a further
 * call resumes there.
 */
#include "text/XMLTagScanner.h"

#include <cstdlib>

#include "text/TextStrings.h"

namespace coreplayer {

static bool isWhite(char c) { return c == 9 || c == 10 || c == 13 || c == 32; }

// at must not exceed text.size(): the subtraction is unsigned and would wrap to a huge length.
// nextToken calls this only with pos_ inside the text.
static bool startsWithIgnoreCase(std::string_view text, size_t at, std::string_view prefix)
{
    return text.size() - at >= prefix.size() && equalsIgnoreAsciiCase(text.substr(at, prefix.size()), prefix);
}

void XMLTag::clear()
{
    type = kNone;
    empty = false;
    value.clear();
    attributes.clear();
}

// Case is ignored, so with a="1" A="2" a lookup of "a" finds "2". The pointer refers into
// attributes and dies with clear(), hence with the next nextToken on the same tag.
const std::string* XMLTag::getAttribute(std::string_view name) const
{
    for (auto it = attributes.rbegin(); it != attributes.rend(); ++it)
        if (equalsIgnoreAsciiCase(it->first, name))
            return &it->second;
    return nullptr;
}

bool XMLTag::getAttributeInt(std::string_view name, int32_t& out) const
{
    const std::string* v = getAttribute(name);
    return v && parseDecimal(*v, out);
}

// strtod takes the leading number and ignores the rest, so "12px" gives 12. out keeps its old
// value when the attribute is missing or does not begin with a number.
bool XMLTag::getAttributeNumber(std::string_view name, double& out) const
{
    const std::string* v = getAttribute(name);
    if (!v)
        return false;
    const char* begin = v->c_str();
    char* end = nullptr;
    double d = std::strtod(begin, &end);
    if (end == begin)
        return false;
    out = d;
    return true;
}

// Restarts at the beginning of the new text. condenseWhite_ is not touched and carries over from
// one source to the next.
void XMLTagScanner::setSource(std::string_view text, int swfVersion, bool ignoreWhite)
{
    text_.assign(text);
    pos_ = 0;
    swfVersion_ = swfVersion;
    ignoreWhite_ = ignoreWhite;
}

void XMLTagScanner::decodeEntities(std::string& s) const
{
    static const std::pair<const char*, char> kEntities[] = {
        {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}, {"nbsp", char(0xa0)}};
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        size_t semi = s.find(';', i + 1);
        // Without a semicolon ahead no later "&" can be an entity either, so the rest is copied
        // unchanged.
        if (semi == std::string::npos) {
            out.append(s, i, std::string::npos);
            break;
        }
        std::string_view name(s.data() + i + 1, semi - i - 1);
        bool done = false;
        if (!name.empty() && name[0] == '#') {
            bool hex = name.size() > 1 && name[1] == 'x';
            std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t n = 0;
            // "&#;" has no digits and stays literal. n is unsigned and may wrap on long input, but
            // only its low 16 bits are used below.
            bool ok = !digits.empty() && digits.size() <= 10;
            for (char c : digits) {
                int d = c >= '0' && c <= '9' ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                      : -1;
                if (d < 0) {
                    ok = false;
                    break;
                }
                n = n * (hex ? 16 : 10) + uint32_t(d);
            }
            if (ok) {
                // Up to version 5 the text is bytes: a value of 256 or more goes out as two, high
                // byte first, so &#x8140; gives 0x81 0x40.
                if (swfVersion_ <= 5) {
                    if (n >= 256)
                        out += char((n >> 8) & 0xff);
                    out += char(n & 0xff);
                } else {
                    // Cut to 16 bits: a three-byte sequence at most, as the
                    // text is written, so the text never grows.
                    appendUtf8(out, n & 0xffff);
                }
                done = true;
            }
        } else {
            for (auto& e : kEntities)
                if (equalsIgnoreAsciiCase(name, e.first)) {
                    // One byte up to version 5, but a UTF-8 sequence from version 6 on, where a
                    // lone 0xA0 byte would be malformed.
                    if (e.second == char(0xa0) && swfVersion_ >= 6)
                        appendUtf8(out, 0xa0);
                    else
                        out += e.second;
                    done = true;
                    break;
                }
        }
        if (done) {
            i = semi + 1;
        } else {
            // Only the "&" is copied and scanning goes on right behind it, so an entity further
            // along still counts: "&x&lt;" becomes "&x<".
            out += '&';
            ++i;
        }
    }
    s.swap(out);
}

int XMLTagScanner::nextToken(XMLTag& tag)
{
    // Only a skipped comment comes round again; the other paths return.
    for (;;) {
        tag.clear();
        const std::string& t = text_;
        if (pos_ >= t.size())
            return kEnd;
        if (ignoreWhite_) {
            size_t j = pos_;
            while (j < t.size() && isWhite(t[j]))
                ++j;
            // White space is dropped only when it runs up to a "<" or the end. Before other
            // characters it stays in the text token.
            if (j == t.size() || t[j] == '<') {
                // Up to version 5 trailing white space yields a text token with an empty value,
                // and the call after it reports the end.
                if (j == t.size() && swfVersion_ <= 5 && j > pos_) {
                    pos_ = j;
                    tag.type = XMLTag::kText;
                    return kOk;
                }
                pos_ = j;
            }
            if (pos_ >= t.size())
                return kEnd;
        }
        if (t[pos_] != '<') {
            size_t end = t.find('<', pos_);
            if (end == std::string::npos)
                end = t.size();
            std::string v = t.substr(pos_, end - pos_);
            pos_ = end;
            // Comes before the entities are decoded, so a space written as &#32; is not merged
            // with its neighbours.
            if (condenseWhite_) {
                std::string c;
                for (size_t k = 0; k < v.size();) {
                    if (isWhite(v[k])) {
                        c += ' ';
                        while (k < v.size() && isWhite(v[k]))
                            ++k;
                    } else {
                        c += v[k++];
                    }
                }
                v.swap(c);
            }
            decodeEntities(v);
            tag.value = std::move(v);
            tag.type = XMLTag::kText;
            return kOk;
        }
        // Here and in the next three cases a missing terminator leaves pos_ at the "<", so calling
        // again gives the same error.
        if (startsWithIgnoreCase(t, pos_, "<?xml")) {
            size_t end = t.find("?>", pos_ + 5);
            if (end == std::string::npos)
                return kUnterminatedXmlDecl;
            tag.value = t.substr(pos_, end + 2 - pos_);
            tag.type = XMLTag::kXmlDecl;
            pos_ = end + 2;
            return kOk;
        }
        if (startsWithIgnoreCase(t, pos_, "<!DOCTYPE")) {
            // Counts declarations nested inside the DOCTYPE: "<!DOCTYPE a [<!ELEMENT b ANY>]>"
            // ends at its last ">", not at the first.
            int depth = 0;
            size_t j = pos_ + 9;
            for (; j < t.size(); ++j) {
                if (t[j] == '<')
                    ++depth;
                else if (t[j] == '>') {
                    if (depth == 0)
                        break;
                    --depth;
                }
            }
            if (j >= t.size())
                return kUnterminatedDoctype;
            tag.value = t.substr(pos_, j + 1 - pos_);
            tag.type = XMLTag::kDoctype;
            pos_ = j + 1;
            return kOk;
        }
        if (startsWithIgnoreCase(t, pos_, "<![CDATA[")) {
            size_t end = t.find("]]>", pos_ + 9);
            if (end == std::string::npos)
                return kUnterminatedCData;
            tag.value = t.substr(pos_ + 9, end - pos_ - 9);
            tag.type = XMLTag::kCData;
            pos_ = end + 3;
            return kOk;
        }
        if (startsWithIgnoreCase(t, pos_, "<!--")) {
            size_t end = t.find("-->", pos_ + 4);
            if (end == std::string::npos)
                return kUnterminatedComment;
            pos_ = end + 3;
            continue;
        }
        // A tag: the name ends at white space, ">" or "/>".
        size_t j = pos_ + 1;
        // A "/" ends the name only when ">" follows, so "<br/>" gives "br" while "</b>" keeps its
        // slash and gives "/b".
        while (j < t.size() && !isWhite(t[j]) && t[j] != '>' && !(t[j] == '/' && j + 1 < t.size() && t[j + 1] == '>'))
            ++j;
        if (j >= t.size() || j == pos_ + 1) {
            pos_ = j;
            return kMalformedTag;
        }
        tag.value = t.substr(pos_ + 1, j - pos_ - 1);
        decodeEntities(tag.value);
        tag.type = XMLTag::kTag;
        pos_ = j;
        for (;;) {
            // May match nothing: a="1"b="2" reads as two attributes.
            while (pos_ < t.size() && isWhite(t[pos_]))
                ++pos_;
            if (pos_ >= t.size())
                return kMalformedTag;
            if (t[pos_] == '/' && pos_ + 1 < t.size() && t[pos_ + 1] == '>') {
                tag.empty = true;
                pos_ += 2;
                return kOk;
            }
            if (t[pos_] == '>') {
                ++pos_;
                return kOk;
            }
            size_t n = pos_;
            // "/" does not stop the name, and "=" is mandatory afterwards, so both "<a b>" and "<a
            // b/>" are malformed.
            while (n < t.size() && !isWhite(t[n]) && t[n] != '=' && t[n] != '>')
                ++n;
            if (n >= t.size() || n == pos_) {
                pos_ = n;
                return kMalformedTag;
            }
            std::string name = t.substr(pos_, n - pos_);
            decodeEntities(name);
            pos_ = n;
            while (pos_ < t.size() && t[pos_] != '=') {
                if (!isWhite(t[pos_]))
                    return kMalformedTag;
                ++pos_;
            }
            if (pos_ >= t.size())
                return kMalformedTag;
            ++pos_;
            while (pos_ < t.size() && isWhite(t[pos_]))
                ++pos_;
            if (pos_ >= t.size() || (t[pos_] != '"' && t[pos_] != '\''))
                return kMalformedTag;
            char quote = t[pos_++];
            size_t v = pos_;
            for (; v < t.size() && t[v] != quote; ++v) {
                // Tests the raw text before decoding, so a value may still contain these
                // characters when they are written as entities.
                if (t[v] == '<' || (swfVersion_ <= 6 && (t[v] == 13 || t[v] == 10))) {
                    pos_ = v;
                    return kBadAttributeValue;
                }
            }
            if (v >= t.size()) {
                pos_ = v;
                return kBadAttributeValue;
            }
            std::string value = t.substr(pos_, v - pos_);
            decodeEntities(value);
            tag.attributes.emplace_back(std::move(name), std::move(value));
            pos_ = v + 1;
        }
    }
}

}  // namespace coreplayer
