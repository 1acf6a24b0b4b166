// The application's resource folder and its language folders
// ("<language>[_<Script>].lproj"): localised resource files and the strings
// of its strings tables, found by the user's preferred languages. Main
// thread only.
#pragma once

#include <map>
#include <optional>
#include <string>

class ResourceBundle {
public:
    // The folder of the resources and the language folders; the preferred
    // languages as tags joined by ";" (empty: getPreferredLanguages()).
    explicit ResourceBundle(std::string resourcePath, std::string preferredLanguages = "");

    const std::string& resourcePath() const { return resourcePath_; }

    // <resources>/<name> when that file exists, else the first
    // <resources>/<folder>.lproj/<name> of the preferred languages (the
    // folder is the language and, for languages written in more than one
    // script, "_" and the script), else <resources>/en.lproj/<name>, else none.
    std::optional<std::string> pathForLocalizedResource(const std::string& name) const;
    // The same with the type as the name's extension ("ContentUIText", "xml").
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;

    // The string of `key` in the table (empty: "Localizable"), read from the
    // table's localised "<table>.strings" file (UTF-16 with its byte-order
    // mark, big-endian without one; "key" = "value"; lines and comments).
    // Not found: `value` when it is not empty, else the key ("" for a null
    // key). A table read once stays; a missing one is looked for again at
    // the next call.
    std::string localizedString(const char* key, const std::string& value, const std::string& table = "");

    // The entries of a strings file's text (UTF-8); false when it is not in
    // the strings format.
    static bool parseStrings(const std::string& text, std::map<std::string, std::string>& entries);
    // UTF-16 bytes (their byte-order mark choosing the order) as UTF-8;
    // false for an odd length or a broken surrogate pair.
    static bool utf16ToUtf8(const std::string& bytes, std::string& out);

private:
    std::string resourcePath_;
    std::string preferred_;
    std::map<std::string, std::map<std::string, std::string>> tables_;
};
