#pragma once
// Character and paragraph formats of text fields. Characters point into a
// field's format tables by index, so a format is compared and shared rather
// than copied per character.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace coreplayer {

// The name half of a font instance. The platform face itself is found by the
// drawing device from the name and the owner's style bits, so only the two
// names live here: content of version 5 and below names fonts in its 8-bit
// code page, later content in UTF-8, and a name stored under one rule is not
// seen by readers of the other.
class EFont {
public:
    void setName(std::string_view name, int swfVersion);
    const std::string& nameFor(int swfVersion) const { return swfVersion <= 5 ? legacyName_ : name_; }
    void copyNames(const EFont& other) { legacyName_ = other.legacyName_; name_ = other.name_; }
    bool equals(const EFont& other) const { return legacyName_ == other.legacyName_ && name_ == other.name_; }

private:
    std::string legacyName_;
    std::string name_;
};

struct ECharFormat {
    static constexpr int32_t kBold = 0x1;
    static constexpr int32_t kItalic = 0x2;
    static constexpr int32_t kUnderline = 0x8;
    static constexpr int32_t kDoubleByte = 0x40;
    static constexpr int32_t kKerning = 0x100;
    static constexpr int32_t kMetricsValid = 0x4000;
    static constexpr size_t kMaxTarget = 31;
    static constexpr size_t kMaxShortUrl = 128;

    EFont font;
    std::string target;
    std::string url;
    std::string imageHtml;
    int32_t flags = 0;
    uint32_t color = 0xff000000u;
    int32_t size = -1;  // negative: twips, negated
    int32_t letterSpacing = 0;
    int32_t ascent = -1;
    int32_t descent = -1;
    int32_t nominalSize = -1;

    void invalidateMetrics();
    // keepLong is false for content of version 7 and below, which keeps at
    // most 128 characters of a link.
    void setUrl(std::string_view text, bool keepLong);
    void setTarget(std::string_view text, int swfVersion = 17);
    void setFontName(std::string_view name, int swfVersion);
    void reset(std::string_view name, int32_t size, int32_t flags, uint32_t color, int swfVersion);
    bool equals(const ECharFormat& other) const;
    bool equalsForRendering(const ECharFormat& other) const;
    // Size in twips whatever form it is stored in.
    int32_t twips() const { return size < 0 ? -size : size / 10 * 20; }
};

struct EParaFormat {
    std::vector<int32_t> tabStops;  // pixels
    int32_t align = 0;              // 0 left, 1 right, 2 center, 3 justify
    std::vector<uint16_t> lineLeftMargins{0};
    std::vector<uint16_t> lineRightMargins{0};
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    int32_t leading = 0;
    int32_t blockIndent = 0;
    bool bullet = false;

    bool equals(const EParaFormat& other) const;
    bool isEmpty() const;
    void clear();
    void resetLineMargins(size_t n);
    void growLineMargins(size_t size);
    // "10,,20x" gives 10, 0 and 20: digits between commas, other characters ignored.
    void parseTabStops(std::string_view text);
    std::string formatTabStops() const;
};

// The keyword list of paragraph alignment.
int alignFromKeyword(std::string_view word);  // unknown words give left (0)
const char* alignKeyword(int align);          // "left", "right", "center", "justify"; "" otherwise

}  // namespace coreplayer
