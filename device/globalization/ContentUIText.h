#pragma once
// The user-interface texts the runtime shows on content's behalf (the edit
// menu's "EDIT__CUT", "EDIT__COPY", ...), read from the application's
// resource "ContentUIText.xml": <asf><str name="ID"><val>text</val></str></asf>,
// in UTF-8 or, with its byte-order mark, UTF-16. Loaded at the first lookup;
// a missing or malformed resource leaves every text empty and is tried again
// at the next lookup. Main thread only.

#include <map>
#include <string>

namespace qeldevice {

class ContentUIText {
public:
    static ContentUIText& instance();

    // The resource file; by default ContentUIText.xml of the application's
    // resources, looked for by the preferred languages (ResourceBundle).
    void setResourcePath(const std::string& path);
    // The text of an identifier (exact, case-sensitive), or the empty text.
    const std::string& lookup(const std::string& id);
    bool loaded() const { return loaded_; }

    // The entries of a resource's bytes; false when they are not well-formed
    // XML. The last "val" of the last "str" of a name wins.
    static bool parse(const std::string& bytes, std::map<std::string, std::string>& entries);

private:
    void load();

    std::string path_;
    bool loaded_ = false;
    std::map<std::string, std::string> entries_;
};

} // namespace qeldevice
