/*
 * Parses CSS text into TextStyle records stored by selector, and looks them up again. parseCSS
 * cuts the text into rules, collects each rule's declarations in one style through applyProperty,
 * and stores that style under every selector listed. setProperty uses the same applyProperty on a
 * single stored style, so both routes read values alike. find and setProperty lower the selector's
 * ASCII letters, which makes their lookups ignore case.
 */
#include "text/TextStyleSheet.h"

#include <cstdlib>
#include <vector>

#include "text/CharFormat.h"
#include "text/TextStrings.h"

namespace coreplayer {

std::string TextStyleSheet::lower(std::string_view s) { return asciiLower(s); }

// Returns a pointer into the sheet's own storage, or null for an unknown selector.
const TextStyle* TextStyleSheet::find(std::string_view selector) const
{
    auto it = styles_.find(lower(selector));
    return it == styles_.end() ? nullptr : &it->second;
}

static std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Sets the one field the property names; unknown names are ignored. A number that does not parse
// leaves the field as it was, whereas the on/off properties are switched off by any value but
// their keyword. The name must come trimmed, the value need not.
static void applyProperty(TextStyle& st, std::string_view name, std::string_view value)
{
    std::string n = asciiLower(name);
    std::string v(trim(value));
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    int32_t i = 0;
    if (n == "color") {
        // Only the # form is taken: "#ff8000" sets 0xff8000, and a colour name changes nothing.
        if (!v.empty() && v[0] == '#')
            st.color = uint32_t(std::strtoul(v.c_str() + 1, nullptr, 16)) & 0xffffff;
    } else if (n == "font-family") {
        st.font = v;
    } else if (n == "font-size") {
        // parseDecimal stops at the unit, so "12px" sets 12.
        if (parseDecimal(v, i))
            st.sizePoints = i;
    } else if (n == "font-weight") {
        st.bold = equalsIgnoreAsciiCase(v, "bold");
    } else if (n == "font-style") {
        st.italic = equalsIgnoreAsciiCase(v, "italic");
    } else if (n == "text-decoration") {
        st.underline = equalsIgnoreAsciiCase(v, "underline");
    } else if (n == "kerning") {
        st.kerning = equalsIgnoreAsciiCase(v, "true");
    } else if (n == "letter-spacing") {
        st.letterSpacing = std::strtod(v.c_str(), nullptr);
    } else if (n == "text-align") {
        st.align = alignFromKeyword(v);
    } else if (n == "margin-left") {
        if (parseDecimal(v, i))
            st.leftMargin = i;
    } else if (n == "margin-right") {
        if (parseDecimal(v, i))
            st.rightMargin = i;
    } else if (n == "text-indent") {
        if (parseDecimal(v, i))
            st.indent = i;
    } else if (n == "leading") {
        if (parseDecimal(v, i))
            st.leading = i;
    } else if (n == "display") {
        st.display = equalsIgnoreAsciiCase(v, "inline") ? TextStyle::kInline
                     : equalsIgnoreAsciiCase(v, "none") ? TextStyle::kNone
                                                        : TextStyle::kBlock;
    }
}

void TextStyleSheet::setProperty(std::string_view selector, std::string_view property, std::string_view value)
{
    // Indexing creates the style if the selector is new; otherwise the other properties of the
    // stored style are kept.
    applyProperty(styles_[lower(selector)], property, value);
}

// Returns false at a rule without an opening or closing brace. Rules before it have already been
// stored and stay.
bool TextStyleSheet::parseCSS(std::string_view css)
{
    size_t pos = 0;
    while (pos < css.size()) {
        size_t open = css.find('{', pos);
        if (open == std::string_view::npos)
            return trim(css.substr(pos)).empty();
        size_t close = css.find('}', open);
        if (close == std::string_view::npos)
            return false;
        TextStyle st;
        std::string_view body = css.substr(open + 1, close - open - 1);
        size_t p = 0;
        while (p < body.size()) {
            size_t semi = body.find(';', p);
            std::string_view decl = body.substr(p, semi == std::string_view::npos ? std::string_view::npos : semi - p);
            size_t colon = decl.find(':');
            // The split is at the first colon, so later colons stay in the value. A piece without
            // a colon is skipped.
            if (colon != std::string_view::npos)
                applyProperty(st, trim(decl.substr(0, colon)), decl.substr(colon + 1));
            if (semi == std::string_view::npos)
                break;
            p = semi + 1;
        }
        std::string_view selectors = css.substr(pos, open - pos);
        size_t s = 0;
        while (s <= selectors.size()) {
            size_t comma = selectors.find(',', s);
            std::string_view one = trim(selectors.substr(s, comma == std::string_view::npos ? std::string_view::npos : comma - s));
            // Empty names, as in "h1,,h2", are passed over; h1 and h2 both get the style.
            if (!one.empty())
                set(one, st);
            if (comma == std::string_view::npos)
                break;
            s = comma + 1;
        }
        pos = close + 1;
    }
    return true;
}

}  // namespace coreplayer
