/*
 * Turns property-list XML into a sorted map of typed values and back. Parsing walks the
 * dictionary's children in pairs of key and value and builds each value through the PlistValue
 * factories; serializing switches on the kind they set. The three readings accept a value of any
 * kind, so a caller need not know which element the file used.
 */
#include "platform/host/InfoPlist.h"

#include <cctype>
#include <climits>

#include "platform/host/MiniXml.h"

namespace qelhost {

PlistValue PlistValue::string(std::string s) { PlistValue v; v.kind = Kind::String; v.text = std::move(s); return v; }
PlistValue PlistValue::boolean(bool b) { PlistValue v; v.kind = Kind::Bool; v.flag = b; return v; }
// The digits are stored as text too, which lets stringValue() treat an integer like a string.
PlistValue PlistValue::integer(int64_t n) { PlistValue v; v.kind = Kind::Integer; v.number = n; v.text = std::to_string(n); return v; }
PlistValue PlistValue::array(std::vector<std::string> items) { PlistValue v; v.kind = Kind::Array; v.items = std::move(items); return v; }

namespace {

size_t skipBlanks(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

} // namespace

bool PlistValue::boolValue() const {
    switch (kind) {
    case Kind::Bool: return flag;
    case Kind::Integer: return number != 0;
    case Kind::Array: return false;
    case Kind::String: break;
    }
    size_t i = skipBlanks(text);
    // One sign and then any zeros are passed over, so -007 is true by its 7, while +00 runs to the
    // end of the text and is false.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int32_t PlistValue::intValue() const {
    switch (kind) {
    case Kind::Bool: return flag ? 1 : 0;
    case Kind::Integer: return number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : static_cast<int32_t>(number);
    case Kind::Array: return 0;
    case Kind::String: break;
    }
    size_t i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Held at one past INT32_MAX, so a long run of digits cannot overflow. The extra one
        // matters for the sign: -2147483648 comes out exact, while 2147483648 is cut to INT32_MAX
        // below.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

std::string PlistValue::stringValue() const {
    switch (kind) {
    case Kind::Bool: return flag ? "1" : "0";
    case Kind::Array: return std::string();
    default: return text;
    }
}

const PlistValue* InfoPlist::find(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

std::string InfoPlist::serialize() const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n<dict>\n";
    // The map hands out keys in sorted order, so equal contents give the same text whatever the
    // order in which they were set.
    for (const auto& [key, value] : entries_) {
        out += "\t<key>" + xmlEscape(key) + "</key>\n";
        switch (value.kind) {
        case PlistValue::Kind::String: out += "\t<string>" + xmlEscape(value.text) + "</string>\n"; break;
        case PlistValue::Kind::Bool: out += value.flag ? "\t<true/>\n" : "\t<false/>\n"; break;
        case PlistValue::Kind::Integer: out += "\t<integer>" + std::to_string(value.number) + "</integer>\n"; break;
        case PlistValue::Kind::Array:
            out += "\t<array>\n";
            for (const auto& item : value.items) out += "\t\t<string>" + xmlEscape(item) + "</string>\n";
            out += "\t</array>\n";
            break;
        }
    }
    out += "</dict>\n</plist>\n";
    return out;
}

std::optional<InfoPlist> InfoPlist::parse(const std::string& text, std::string& error) {
    XmlParseResult xml = parseXml(text);
    if (!xml.root) {
        error = xml.error;
        return std::nullopt;
    }
    if (xml.root->name != "plist" || xml.root->children.size() != 1 || xml.root->children[0]->name != "dict") {
        error = "not a property list with one dictionary";
        return std::nullopt;
    }
    InfoPlist plist;
    const auto& items = xml.root->children[0]->children;
    for (size_t i = 0; i < items.size(); i += 2) {
        // Children are taken two at a time, so a misplaced element shows up where a key should be;
        // the second test catches a last key with no value.
        if (items[i]->name != "key" || i + 1 >= items.size()) {
            error = "a <key> and its value were expected in the dictionary";
            return std::nullopt;
        }
        const XmlElement& v = *items[i + 1];
        // An integer element goes through the string reading: 12abc gives 12, and text with no
        // leading digits gives 0.
        PlistValue value;
        if (v.name == "string") value = PlistValue::string(v.text);
        else if (v.name == "true" || v.name == "false") value = PlistValue::boolean(v.name == "true");
        else if (v.name == "integer") {
            // Read the lenient way: a broken number is the descriptor's to
            // default, not a parse failure.
            value = PlistValue::integer(PlistValue::string(v.text).intValue());
        } else if (v.name == "array") {
            std::vector<std::string> list;
            // Takes each child's text whatever its element name, so an array of integers is read
            // as strings.
            for (const auto& item : v.children) list.push_back(item->text);
            value = PlistValue::array(std::move(list));
        } else {
            error = "unsupported value <" + v.name + "> for key " + items[i]->text;
            return std::nullopt;
        }
        // A key that occurs twice keeps its later value.
        plist.set(items[i]->text, std::move(value));
    }
    return plist;
}

} // namespace qelhost
