// An XML value: a thin script object over one node of the E4X tree, with
// the E4X property protocol (children and attributes by name, index 0 as
// the object itself), the methods of XML and the XML text output.
#pragma once

#include "vm/ScriptObject.h"
#include "vm/builtins/E4XNode.h"

#include <vector>

namespace skarvel {

class XMLListObject;

class XMLObject : public ScriptObject {
public:
    XMLObject(VTable* ivtable, ScriptObject* delegate);
    ~XMLObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    void init(E4XNode* node, Namespace* publicNs);
    E4XNode* getNode() const { return node_.value(); }
    Namespace* publicNs() const { return publicNs_.value(); }

    // ---- Property protocol --------------------------------------------------
    uint64_t bytesUsed() const override;
    Atom getDescendants(const Multiname* name) override;
    Atom callProperty(const Multiname* name, int32_t argc, Atom* argv) override;
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname* name) override;
    void setMultinameProperty(const Multiname* name, Atom value) override;
    bool deleteMultinameProperty(const Multiname* name) override;
    bool hasMultinameProperty(const Multiname* name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    Atom defaultValue() override;
    String* toString() override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    void describe(PrintWriter& out) override;

    // ---- Natives ---------------------------------------------------------------
    Atom addNamespace(Atom ns);
    Atom appendChild(Atom child);
    Atom attribute(Atom name);
    Atom attributes();
    Atom child(Atom name);
    int32_t childIndex();
    Atom children();
    Atom comments();
    bool contains(Atom value);
    Atom copy();
    Atom descendants(Atom name);
    Atom elements(Atom name);
    bool hasComplexContent();
    bool hasSimpleContent();
    Atom inScopeNamespaces();
    Atom insertChildAfter(Atom child1, Atom child2);
    Atom insertChildBefore(Atom child1, Atom child2);
    Atom localName();
    Atom name();
    Atom _namespace(Atom prefix, bool hasPrefix);
    Atom namespaceDeclarations();
    String* nodeKind();
    Atom normalize();
    Atom parent();
    Atom processingInstructions(Atom name);
    Atom prependChild(Atom value);
    bool propertyIsEnumerable(Atom name);
    Atom removeNamespace(Atom ns);
    Atom replace(Atom name, Atom value);
    Atom setChildren(Atom value);
    void setLocalName(Atom name);
    void setName(Atom name);
    void setNamespace(Atom ns);
    Atom text();
    String* toXMLString();
    Atom notification();
    Atom setNotification(Atom f);
    bool hasOwnProperty(Atom name);

    // ---- E4X operations used by the list and the classes -------------------
    // The list of children (or attributes) matching `name` (an E4X name).
    XMLListObject* getMatching(const Multiname& name);
    void putMatching(const Multiname& name, Atom value);
    bool deleteMatching(const Multiname& name);
    bool hasMatching(const Multiname& name);
    XMLListObject* descendantsMatching(const Multiname& name);
    // The XML text of `node` (the serialiser); `stopAfterStartTag` for descriptions.
    static String* toXMLString(Toplevel* toplevel, E4XNode* node, bool stopAfterStartTag = false);
    static String* nodeToString(Toplevel* toplevel, E4XNode* node);

private:
    QzGC::GCMember<E4XNode> node_;
    QzGC::GCMember<Namespace> publicNs_;
};

// The XML object of an atom, or null.
XMLObject* asXML(AvmCore* core, Atom a);
// An E4X multiname of a property-name atom (strings with "@", QNames, "*").
void toE4XName(Toplevel* toplevel, Atom name, Multiname& out);
// Whether `mn` names `node`: attribute-ness, local name (or any), namespace URI.
bool e4xNameMatches(const Multiname& mn, E4XNode* node, Namespace* publicNs);
// Reports a change of `node` to the notification functions on its parent chain.
void e4xNotify(Toplevel* toplevel, E4XNode* node, const char* type, Atom value, Atom detail);
// Converts a child value for appendChild and its relatives.
Atom e4xChildValue(Toplevel* toplevel, Atom value);
// Whether the calling code runs with the legacy E4X switch.
bool e4xLegacy(AvmCore* core);

} // namespace skarvel
