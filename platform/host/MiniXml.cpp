/*
 * Reads a whole XML text into a tree of elements by recursive descent, offers lookups on that
 * tree, and escapes text for writing. A start tag is read with its attributes, its namespace is
 * bound, and then its content is collected, which recurses into the start tag reader for child
 * elements. The steps share one read position, one stack of namespace declarations and one failure
 * flag. After a failure each level returns null to its caller, and the partly built tree is
 * dropped, so a result has either a root or an error.
 */
#include "platform/host/MiniXml.h"

#include <cstdlib>
#include <cstring>

#include "platform/host/Utf8.h"

namespace qelhost {

// Looks at direct children only and ignores the prefix: "item" finds both <item> and <a:item>,
// whichever comes first.
const XmlElement* XmlElement::child(const std::string& local) const {
    for (const auto& c : children)
        if (c->localName() == local) return c.get();
    return nullptr;
}

const XmlElement* XmlElement::child(const std::string& local, const std::string& uri) const {
    for (const auto& c : children)
        if (c->namespaceUri == uri && c->localName() == local) return c.get();
    return nullptr;
}

// Matches the name as written, prefix included. The pointer refers into this element, so it is
// valid only while the attribute list is unchanged.
const std::string* XmlElement::attribute(const std::string& n) const {
    for (const auto& a : attributes)
        if (a.first == n) return &a.second;
    return nullptr;
}

std::string XmlElement::localName() const {
    size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// For "a:item" this looks up "xmlns:a", for "item" plain "xmlns". Only a declaration on this very
// element counts; an inherited one gives null here but still shows in namespaceUri.
const std::string* XmlElement::ownNamespace() const {
    size_t colon = name.find(':');
    return attribute(colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon));
}

namespace {

// Deep nesting is refused rather than followed without bound.
constexpr int kMaxDepth = 64;

// Keeps a reference to the text, so the text must outlive the parser. The read position only moves
// forward, so one parser serves one run.
class Parser {
public:
    explicit Parser(const std::string& t) : s_(t) {}

    XmlParseResult run() {
        XmlParseResult result;
        // A UTF-8 byte order mark would otherwise stand where the first '<' is expected.
        if (s_.size() >= 3 && std::memcmp(s_.data(), "\xEF\xBB\xBF", 3) == 0) i_ = 3;
        skipMisc();
        if (!fail_ && i_ < s_.size() && s_[i_] == '<') result.root = element(0);
        else if (!fail_) error("no root element");
        if (!fail_) {
            skipMisc();
            if (!fail_ && i_ < s_.size()) error("content after the root element");
        }
        if (fail_) {
            result.root.reset();
            result.error = error_;
        }
        return result;
    }

private:
    void error(const std::string& what) {
        if (fail_) return;
        fail_ = true;
        int line = 1;
        for (size_t k = 0; k < i_ && k < s_.size(); ++k)
            if (s_[k] == '\n') ++line;
        error_ = "line " + std::to_string(line) + ": " + what;
    }

    // At the end of the text this compares an empty rest and is false. The position must never
    // pass the end, since compare would then throw.
    bool startsWith(const char* w) const { return s_.compare(i_, std::strlen(w), w) == 0; }

    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skipSpace() {
        while (i_ < s_.size() && isBlank(s_[i_])) ++i_;
    }

    bool skipPast(const char* terminator) {
        size_t at = s_.find(terminator, i_);
        if (at == std::string::npos) {
            error(std::string("missing '") + terminator + "'");
            return false;
        }
        i_ = at + std::strlen(terminator);
        return true;
    }

    // Declarations, processing instructions, comments and blanks between elements.
    void skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<?")) { if (!skipPast("?>")) return; }
            else if (startsWith("<!--")) { if (!skipPast("-->")) return; }
            else if (startsWith("<!DOCTYPE")) {
                // A '[' before the next '>' means an internal subset, which could declare
                // entities, and text() knows only the five predefined ones. With no '[' at all,
                // find gives npos, the largest value, and the test is false.
                if (s_.find('[', i_) < s_.find('>', i_)) { error("document type declarations are not read"); return; }
                if (!skipPast(">")) return;
            } else return;
        }
    }

    static bool nameChar(char c) {
        // Bytes from 0x80 up are accepted, so names in UTF-8 pass through whole without being
        // decoded.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
    }

    std::string name() {
        size_t start = i_;
        while (i_ < s_.size() && nameChar(s_[i_])) ++i_;
        if (start == i_) error("a name was expected");
        return s_.substr(start, i_ - start);
    }

    // Reads text up to one of the stop characters, resolving entities.
    std::string text(char stop) {
        // Also returns at the end of the text without an error, so the caller has to check that
        // the stop character is really there.
        std::string out;
        while (i_ < s_.size() && s_[i_] != stop) {
            char c = s_[i_];
            if (stop != '<' && c == '<') { error("'<' inside an attribute value"); return out; }
            if (c != '&') { out += c; ++i_; continue; }
            size_t semi = s_.find(';', i_);
            // At most nine characters may stand between '&' and ';', which leaves room for
            // "#x10FFFF" and keeps a stray '&' from pairing with a distant ';'.
            if (semi == std::string::npos || semi - i_ > 10) { error("unterminated entity"); return out; }
            std::string ent = s_.substr(i_ + 1, semi - i_ - 1);
            i_ = semi + 1;
            if (ent == "lt") out += '<';
            else if (ent == "gt") out += '>';
            else if (ent == "amp") out += '&';
            else if (ent == "quot") out += '"';
            else if (ent == "apos") out += '\'';
            else if (ent.size() > 1 && ent[0] == '#') {
                char* end = nullptr;
                unsigned long cp = ent[1] == 'x' ? std::strtoul(ent.c_str() + 2, &end, 16) : std::strtoul(ent.c_str() + 1, &end, 10);
                // A leftover character means a bad digit, as in "&#12a;". Zero, surrogates and
                // values past the last code point are refused before encoding; "&#x41;" gives 65,
                // an 'A'.
                if (!end || *end || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) { error("bad character reference"); return out; }
                appendUtf8(out, static_cast<uint32_t>(cp));
            } else {
                error("unknown entity '&" + ent + ";'");
                return out;
            }
        }
        return out;
    }

    std::unique_ptr<XmlElement> element(int depth) {
        // The root is depth 0, so 64 levels are read and the 65th is refused, which bounds the
        // recursion between element() and content().
        if (depth >= kMaxDepth) { error("elements nested too deeply"); return nullptr; }
        ++i_; // '<'
        auto e = std::make_unique<XmlElement>();
        e->name = name();
        if (fail_) return nullptr;
        for (;;) {
            skipSpace();
            if (i_ >= s_.size()) { error("unterminated start tag <" + e->name + ">"); return nullptr; }
            if (startsWith("/>") || s_[i_] == '>') {
                // Remembers how many declarations the surrounding elements made. Cutting the stack
                // back to this size afterwards keeps this element's declarations from reaching its
                // siblings.
                size_t outer = scope_.size();
                // Can only run here, because the declaration that binds the element's prefix may
                // be its last attribute.
                if (!resolveNamespace(*e)) return nullptr;
                if (s_[i_] == '/') {
                    scope_.resize(outer);
                    i_ += 2;
                    return e;
                }
                ++i_;
                std::unique_ptr<XmlElement> done = content(std::move(e), depth);
                scope_.resize(outer);
                return done;
            }
            std::string attr = name();
            if (fail_) return nullptr;
            skipSpace();
            if (i_ >= s_.size() || s_[i_] != '=') { error("'=' expected after attribute " + attr); return nullptr; }
            ++i_;
            skipSpace();
            if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) { error("quoted value expected for " + attr); return nullptr; }
            char quote = s_[i_++];
            std::string value = text(quote);
            if (fail_) return nullptr;
            if (i_ >= s_.size()) { error("unterminated attribute value"); return nullptr; }
            ++i_;
            e->attributes.emplace_back(attr, value);
        }
    }

    // The element's content, up to and with its end tag.
    std::unique_ptr<XmlElement> content(std::unique_ptr<XmlElement> e, int depth) {
        for (;;) {
            if (i_ >= s_.size()) { error("element <" + e->name + "> is not closed"); return nullptr; }
            if (startsWith("</")) {
                i_ += 2;
                std::string closing = name();
                if (fail_) return nullptr;
                // Compares the full name, so a closing tag must repeat the same prefix.
                if (closing != e->name) { error("</" + closing + "> closes <" + e->name + ">"); return nullptr; }
                skipSpace();
                if (i_ >= s_.size() || s_[i_] != '>') { error("'>' expected"); return nullptr; }
                ++i_;
                return e;
            }
            if (startsWith("<!--")) { if (!skipPast("-->")) return nullptr; continue; }
            if (startsWith("<![CDATA[")) {
                i_ += 9;
                size_t end = s_.find("]]>", i_);
                if (end == std::string::npos) { error("unterminated CDATA section"); return nullptr; }
                e->text += s_.substr(i_, end - i_);
                // CDATA is taken literally: "&amp;" stays five characters, and blanks are kept
                // even in the trimmed text.
                e->trimmedText += s_.substr(i_, end - i_);
                i_ = end + 3;
                continue;
            }
            if (startsWith("<?")) { if (!skipPast("?>")) return nullptr; continue; }
            if (s_[i_] == '<') {
                auto c = element(depth + 1);
                if (!c) return nullptr;
                e->children.push_back(std::move(c));
                continue;
            }
            size_t a = i_;
            // Text pieces around children and comments are joined, but each is trimmed separately:
            // "a <!-- --> b" gives "a  b" here and "ab" in trimmedText.
            e->text += text('<');
            if (fail_) return nullptr;
            // The blanks are trimmed before references are read: "&#32;x"
            // keeps its space.
            size_t b = i_;
            while (a < b && isBlank(s_[a])) ++a;
            while (b > a && isBlank(s_[b - 1])) --b;
            if (a < b) {
                const std::string raw = s_.substr(a, b - a);
                // Reads the references a second time, now on the trimmed piece. This cannot fail,
                // as the same references were just read without an error.
                e->trimmedText += Parser(raw).text('<');
            }
        }
    }

    // The namespace declarations in scope: prefix ("" for the default) and URI.
    std::vector<std::pair<std::string, std::string>> scope_;

    // Binds the element's name to its namespace once its attributes are read.
    bool resolveNamespace(XmlElement& e) {
        for (const auto& a : e.attributes) {
            if (a.first == "xmlns") scope_.emplace_back("", a.second);
            else if (a.first.rfind("xmlns:", 0) == 0) scope_.emplace_back(a.first.substr(6), a.second);
        }
        size_t colon = e.name.find(':');
        std::string prefix = colon == std::string::npos ? std::string() : e.name.substr(0, colon);
        // Searches from the innermost declaration outwards, so a nearer one hides an outer one
        // with the same prefix. An xmlns="" therefore takes its subtree out of the default
        // namespace.
        for (size_t k = scope_.size(); k-- > 0;)
            if (scope_[k].first == prefix) {
                e.namespaceUri = scope_[k].second;
                return true;
            }
        if (prefix.empty()) return true;
        // This prefix is bound by the XML namespace standard and needs no declaration.
        if (prefix == "xml") {
            e.namespaceUri = "http://www.w3.org/XML/1998/namespace";
            return true;
        }
        error("the prefix '" + prefix + "' of <" + e.name + "> is not bound to a namespace");
        return false;
    }

    const std::string& s_;
    size_t i_ = 0;
    bool fail_ = false;
    std::string error_;
};

} // namespace

XmlParseResult parseXml(const std::string& text) { return Parser(text).run(); }

// Each character is replaced once, so "&lt;" becomes "&amp;lt;" and text() restores it exactly.
// Apostrophes stay as they are, so an attribute value escaped here belongs in double quotes.
std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace qelhost
