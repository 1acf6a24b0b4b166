// A small XML reader for the host's own files (the application descriptor
// and the bundle's Info.plist): elements, attributes, text, CDATA, comments
// and the predefined and numeric entities. No DTDs, no external entities.
// The VM's parser works on collected strings of a running core; this layer
// sits beneath the collector and the VM, and the packager links nothing
// else, so the host keeps this reader. The runtime's start reads the
// application descriptor through the script XML all the same.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qelhost {

struct XmlElement {
    std::string name; // with its prefix, if any
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<XmlElement>> children;
    std::string text; // the character data directly inside, concatenated
    // The same texts as content's XML reads them with its default settings:
    // each run of character data between two pieces of markup (a comment, a
    // processing instruction, CDATA, an element) trimmed of blanks, CDATA as
    // it stands, all joined. "T &amp; <!-- c -->U" gives "T &U".
    std::string trimmedText;
    // The namespace URI the element's name is in, from its own declarations
    // and those of the elements around it ("" for none).
    std::string namespaceUri;

    const XmlElement* child(const std::string& localName) const;
    // The first child element of that local name in that namespace.
    const XmlElement* child(const std::string& localName, const std::string& uri) const;
    const std::string* attribute(const std::string& name) const;
    // The name without its prefix.
    std::string localName() const;
    // The namespace URI that the element's own declarations give its name
    // (xmlns for an unprefixed name, xmlns:prefix for a prefixed one); null
    // when the element does not declare it itself.
    const std::string* ownNamespace() const;
};

struct XmlParseResult {
    std::unique_ptr<XmlElement> root;
    std::string error; // "line N: ..." when root is null
};

XmlParseResult parseXml(const std::string& text);

std::string xmlEscape(const std::string& text);

} // namespace qelhost
