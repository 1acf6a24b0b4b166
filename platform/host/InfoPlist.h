// The bundle's Info.plist: a dictionary of string keys to strings, booleans,
// integers and arrays of strings, in the XML property-list form. The
// packager writes it; the application descriptor reads it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qelhost {

struct PlistValue {
    enum class Kind { String, Bool, Integer, Array };
    Kind kind = Kind::String;
    std::string text;                // String (and the digits of Integer)
    bool flag = false;               // Bool
    int64_t number = 0;              // Integer
    std::vector<std::string> items;  // Array

    static PlistValue string(std::string s);
    static PlistValue boolean(bool b);
    static PlistValue integer(int64_t n);
    static PlistValue array(std::vector<std::string> items);

    // The readings of the Foundation value classes: a string's boolValue is
    // true for a leading Y, y, T, t or non-zero digit; intValue reads
    // leading digits and saturates.
    bool boolValue() const;
    int32_t intValue() const;
    std::string stringValue() const;
};

class InfoPlist {
public:
    const PlistValue* find(const std::string& key) const;
    void set(const std::string& key, PlistValue value) { entries_[key] = std::move(value); }
    const std::map<std::string, PlistValue>& entries() const { return entries_; }

    std::string serialize() const;
    // Nothing and a message ("line N: ...") for text that is not a plist dictionary.
    static std::optional<InfoPlist> parse(const std::string& text, std::string& error);

private:
    std::map<std::string, PlistValue> entries_;
};

} // namespace qelhost
