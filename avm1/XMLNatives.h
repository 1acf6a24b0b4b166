#pragma once
// XML documents and nodes of old content: a node is a script object of kind
// 11 (a document kind 10) whose native data is its node record. The records
// hold their neighbours, children, attributes and childNodes array as counted
// values, so trees live and die with the objects, cycles included, through
// the runtime's reap and collection. Tree walks (serialising, cloning,
// ancestor checks) use explicit stacks, so deep documents cannot exhaust the
// native stack.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "avm1/ScriptRuntime.h"

namespace avm1 {

namespace ObjectKindXML {
constexpr uint8_t Document = 10, Node = 11, StyleSheet = 23, LoadVars = 25;
}

struct XMLNodeCore : NativeData {
    ScriptObject* owner = nullptr; // the object whose native data this is
    uint8_t type = 1;              // 1 element, 3 text, 4/5 declaration placeholders
    uint8_t textState = 0;         // 0 none, 1 name, 2 value, 3 value with undecoded references
    std::u16string text;
    std::optional<std::u16string> prefix, localName, namespaceURI;
    ScriptAtom parent, firstChild, nextSibling, previousSibling, attributes, childNodes;
    std::vector<ScriptAtom> children;

    bool isPlaceholder() const { return type == 4 || type == 5; }
    void forEachHeldValue(const std::function<void(ScriptAtom)>& f) const override;
    virtual bool isDocument() const { return false; }
};

struct XMLDocumentCore : XMLNodeCore {
    int32_t ignoreWhiteMode = 2; // 0 true, 1 false, 2 read from the prototype chain
    bool contentTypeDefault = true;
    std::u16string contentType;
    std::optional<std::u16string> xmlDecl, docTypeDecl;
    int8_t loaded = -1; // -1 undefined
    int32_t status = 0;
    bool isDocument() const override { return true; }
};

// The node record of a value (kinds 10 and 11), or null.
XMLNodeCore* getXMLNodeCore(ScriptAtom v);
XMLDocumentCore* getXMLDocumentCore(ScriptAtom v);

// One token of XML text. Offsets are in UTF-16 units of the source; a tag's
// slice is its name (with a leading "/" for an end tag), a declaration's the
// whole construct, CDATA's its content. Attributes are decoded and kept in
// source order.
struct XMLToken {
    int kind = 0; // 1 tag, 3 text, 4 XML declaration, 5 DOCTYPE, 6 CDATA
    bool emptyElement = false, hasAmpersand = false, endTag = false;
    size_t start = 0, length = 0;
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
};

class XMLTokenizer {
public:
    XMLTokenizer(std::u16string_view text, int swfVersion, bool useCodepage, bool ignoreWhite);
    // 0 with a token, -1 at the end, or a negative error code.
    int nextToken(XMLToken& token);
    size_t position() const { return pos_; }

private:
    int tag(XMLToken& token);
    std::u16string_view text_;
    size_t pos_ = 0;
    int version_;
    bool useCodepage_, ignoreWhite_;
    bool endTextGiven_ = false;
};

// Replaces the entity and character references of a text.
void decodeXMLEntities(std::u16string& text, int swfVersion, bool useCodepage);

// Resets the document and parses text into it; the outcome is its status.
void parseXMLDocument(ScriptRuntime& rt, ScriptObject* document, std::u16string_view text);
// The text form of a node or document, as toString gives it.
std::u16string serializeXML(ScriptRuntime& rt, XMLNodeCore& node);
// The value of a text node, references decoded on the first read.
const std::u16string& xmlNodeValue(ScriptRuntime& rt, XMLNodeCore& node);

// LoadVars and XML loads and sends, decode (native class 301) and the XML
// tokenizer (native class 300); after installXMLNatives.
void installLoadVarsNatives(ScriptRuntime& rt);

// Installs XMLNode, XML and LoadVars (after installObjectNatives and
// installArrayNatives).
void installXMLNatives(ScriptRuntime& rt);
constexpr int kXMLNatives = 253;

} // namespace avm1
