#pragma once
// The styles a text field's HTML import applies by tag or class name: a
// selector (lower case, "." before a class name) to the settings the style
// gives. Script style sheets build one from their style objects or CSS.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace coreplayer {

struct TextStyle {
    enum Display { kBlock = 0, kInline = 1, kNone = 2, kUnknown = 3 };
    std::optional<std::string> font;
    std::optional<int32_t> sizePoints;
    std::optional<bool> bold, italic, underline, kerning;
    std::optional<double> letterSpacing;  // pixels
    std::optional<uint32_t> color;        // 0xRRGGBB
    std::optional<std::string> url, target;
    std::optional<int32_t> align;
    std::optional<int32_t> leftMargin, rightMargin, indent, leading, blockIndent;  // pixels
    int display = kBlock;
};

class TextStyleSheet {
public:
    void set(std::string_view selector, const TextStyle& style) { styles_[lower(selector)] = style; }
    const TextStyle* find(std::string_view selector) const;
    void clear() { styles_.clear(); }
    bool empty() const { return styles_.empty(); }
    // Reads CSS text: selectors (comma lists) and blocks of property: value;
    // unknown properties are ignored, a malformed block ends the parse.
    bool parseCSS(std::string_view css);
    // Sets one CSS property ("font-size", "color", ...) of a selector's
    // style, creating the style.
    void setProperty(std::string_view selector, std::string_view property, std::string_view value);
    const std::map<std::string, TextStyle>& styles() const { return styles_; }

private:
    static std::string lower(std::string_view s);
    std::map<std::string, TextStyle> styles_;
};

}  // namespace coreplayer
