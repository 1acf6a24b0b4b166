#pragma once
// The small tokenizer of tag-structured text: text field HTML, and XML read
// by hand elsewhere. No tree and no nesting checks: each call yields one
// token (a tag with its attributes, text, an XML declaration, a DOCTYPE or
// CDATA), comments are skipped, entities decoded, malformed input reported
// with a negative code at the offending position.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace coreplayer {

struct XMLTag {
    enum Type { kNone = 0, kTag = 1, kText = 3, kXmlDecl = 4, kDoctype = 5, kCData = 6 };
    int type = kNone;
    bool empty = false;  // the tag ended with "/>"
    std::string value;   // tag name (with a leading "/" for a closing tag), text, or declaration
    // In the order written; lookups take the last of duplicated names.
    std::vector<std::pair<std::string, std::string>> attributes;

    void clear();
    const std::string* getAttribute(std::string_view name) const;
    bool getAttributeInt(std::string_view name, int32_t& out) const;
    bool getAttributeNumber(std::string_view name, double& out) const;
};

class XMLTagScanner {
public:
    enum Result {
        kOk = 0,
        kEnd = -1,
        kUnterminatedCData = -2,
        kUnterminatedXmlDecl = -3,
        kUnterminatedDoctype = -4,
        kUnterminatedComment = -5,
        kMalformedTag = -6,
        kNoMemory = -7,
        kBadAttributeValue = -8,
    };

    void setSource(std::string_view text, int swfVersion, bool ignoreWhite);
    void setCondenseWhite(bool on) { condenseWhite_ = on; }
    int nextToken(XMLTag& tag);
    // In place; the text never grows.
    void decodeEntities(std::string& text) const;
    size_t position() const { return pos_; }

private:
    std::string text_;
    size_t pos_ = 0;
    int swfVersion_ = 0;
    bool ignoreWhite_ = false;
    bool condenseWhite_ = false;
};

}  // namespace coreplayer
