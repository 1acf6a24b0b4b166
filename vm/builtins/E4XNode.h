// The E4X node tree: element, attribute, text, CDATA, comment and
// processing-instruction nodes of collected native objects with parent links.
// XML script objects are thin views over these nodes; a node never points
// back at a script object.
#pragma once

#include "gc/GCMember.h"
#include "gc/GCObject.h"
#include "vm/Atom.h"
#include "vm/List.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/String.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace skarvel {

class AvmCore;
class E4XNode;
class ScriptObject;
class Toplevel;

// The namespace declarations in scope while a text is parsed, by prefix: a
// lookup costs the same at any nesting depth (walking the parents made deep
// documents quadratic). The declared namespaces stay alive in the tree.
class E4XPrefixScope {
public:
    // The element's own declarations become the innermost ones.
    void enter(const E4XNode* element);
    void leave();
    // What a walk up from the innermost element would find, or null.
    Namespace* find(const String* prefix) const;

private:
    std::unordered_map<std::u16string, std::vector<Namespace*>> byPrefix_;
    std::vector<std::vector<std::u16string>> entered_;
};

// A node's namespaced name and notification function, made the first time
// a node needs more than a public local name.
class E4XNodeAux : public QzGC::GCTraceableObject {
public:
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    QzGC::GCMember<String> name;
    QzGC::GCMember<Namespace> ns;
    QzGC::GCMember<ScriptObject> notification;
};

class E4XNode;

// Counted references held outside a finalized object: a script object's
// destructor runs in the sweep and must not release referents that the same
// sweep may have finalized already, so such fields live in these records.
class E4XNameHolder : public QzGC::GCTraceableObject {
public:
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    TracedMultiname name;
};

class E4XAtomList : public QzGC::GCTraceableObject {
public:
    explicit E4XAtomList(QzGC::GC* gc) : list(gc, 0) {}
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    AtomList list;
};

// The attribute or child list of an element.
class E4XNodeList : public QzGC::GCTraceableObject {
public:
    E4XNodeList(QzGC::GC* gc, uint32_t capacity) : list(gc, capacity) {}
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    GCList<E4XNode> list;
};

// The in-scope namespace declarations of an element.
class E4XNamespaceList : public QzGC::GCTraceableObject {
public:
    E4XNamespaceList(QzGC::GC* gc, uint32_t capacity) : list(gc, capacity) {}
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    RCList<Namespace> list;
};

class E4XNode : public QzGC::GCTraceableObject {
public:
    enum Kind : uint32_t {
        kAttribute = 2,
        kText = 4,
        kCDATA = 8,
        kComment = 16,
        kProcessingInstruction = 32,
        kElement = 64,
    };
    // Sets of kinds.
    static constexpr uint32_t kTextOrCDATA = 12;
    static constexpr uint32_t kCommentOrPI = 48;
    static constexpr uint32_t kNonElement = 62;
    static constexpr uint32_t kCharacterKinds = 60;
    static constexpr uint32_t kNonAttribute = 124;

    explicit E4XNode(E4XNode* parent) : parent_(parent) {}
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // ---- Virtual operations ------------------------------------------------
    virtual String* getValue() const = 0;
    virtual void setValue(String* value) = 0;
    virtual uint32_t getClass() const = 0;
    virtual uint32_t numAttributes() const { return 0; }
    virtual E4XNodeList* getAttributes() const { return nullptr; }
    virtual E4XNode* getAttribute(uint32_t) const { return nullptr; }
    virtual uint32_t numNamespaces() const { return 0; }
    virtual E4XNamespaceList* getNamespaces() const { return nullptr; }
    virtual uint32_t numChildren() const { return 0; }
    virtual E4XNode* getChildAt(uint32_t) const { return nullptr; }
    virtual void clearChildren() {}
    virtual void setChildAt(uint32_t, E4XNode*) {}
    virtual void insertChild(uint32_t, E4XNode*) {}
    virtual void removeChild(uint32_t) {}
    virtual void convertToList() {}
    virtual void addAttribute(E4XNode*) {}
    virtual void setNotification(ScriptObject*) {}
    virtual ScriptObject* getNotification() const { return nullptr; }
    uint32_t childCount() const { return numChildren(); }
    // E4X insertion and replacement of a child by a script value (elements only).
    virtual void insertValue(Toplevel*, uint32_t, Atom) {}
    virtual void replaceValue(Toplevel*, uint32_t, Atom, Atom detail = undefinedAtom) { (void)detail; }
    virtual void addInScopeNamespace(AvmCore*, Namespace*) {}
    virtual void appendChild(E4XNode*) {}
    virtual uint64_t bytesUsed() const;

    // ---- Names -------------------------------------------------------------
    // False without a name; else the local name and namespace (`publicNs`
    // for the compact form), flagged as an attribute name for attributes.
    bool getQName(Multiname& out, Namespace* publicNs) const;
    // The local name (null when none) and the namespace (null for the compact form).
    String* localName() const;
    Namespace* nameNamespace() const;
    void setQName(AvmCore* core, String* name, Namespace* ns);
    void setQNameFromMultiname(AvmCore* core, const Multiname* mn);

    // ---- Tree ----------------------------------------------------------------
    E4XNode* getParent() const { return parent_.value(); }
    void setParent(E4XNode* p) { parent_ = p; }
    E4XNode* deepCopy(AvmCore* core, Toplevel* toplevel, Namespace* publicNs);
    bool equals(Toplevel* toplevel, AvmCore* core, E4XNode* other);
    int32_t childIndex() const;
    bool hasSimpleContent() const;
    bool hasComplexContent() const;
    String* nodeKind(Toplevel* toplevel) const;
    // Splits `qname` at its first colon and resolves the prefix against the
    // declarations in scope; `qname` becomes the local name.
    // While parsing, `scope` holds the declarations in scope instead of the parents.
    Namespace* findNamespaceForPrefix(AvmCore* core, Toplevel* toplevel, String*& qname, bool isAttribute,
                                      const E4XPrefixScope* scope = nullptr);
    void collectInScopeNamespaces(AvmCore* core, RCList<Namespace>& out) const;
    // One step of that walk: this node's declarations whose prefix (or, for
    // an undefined prefix, URI) is not in `out` yet.
    void addDeclarationsTo(RCList<Namespace>& out) const;
    // Declarations and attribute nodes from a parsed start tag's name/value
    // pairs; with a scope, the element's declarations enter it.
    void setAttributesFromTag(AvmCore* core, Toplevel* toplevel, const AtomList& attrs, Namespace* publicNs,
                              E4XPrefixScope* scope = nullptr);
    void deleteByIndex(uint32_t i);
    int32_t findNamespaceIndex(AvmCore* core, Namespace* ns) const;
    void dispose();
    uint64_t treeBytesUsed() const;
    // The function of the nearest node on the parent chain that has one.
    bool hasNotificationInChain() const;

    static bool isNodeKind(E4XNode* n, uint32_t mask) { return n && (n->getClass() & mask) != 0; }

protected:
    QzGC::GCMember<E4XNode> parent_;
    QzGC::GCMember<String> name_;     // compact form: local name in the public namespace
    QzGC::GCMember<E4XNodeAux> aux_;  // full form
    E4XNodeAux* ensureAux(AvmCore* core);
};

// Attribute, text, CDATA, comment and processing-instruction nodes.
class E4XValueNode : public E4XNode {
public:
    E4XValueNode(E4XNode* parent, uint32_t kind, String* value) : E4XNode(parent), value_(value), kind_(kind) {}
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    String* getValue() const override { return value_.value(); }
    void setValue(String* v) override { value_ = v; }
    uint32_t getClass() const override { return kind_; }
    uint64_t bytesUsed() const override;

private:
    QzGC::GCMember<String> value_;
    uint32_t kind_;
};

class ElementE4XNode : public E4XNode {
public:
    explicit ElementE4XNode(E4XNode* parent) : E4XNode(parent) {}
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    String* getValue() const override { return nullptr; }
    void setValue(String*) override {}
    uint32_t getClass() const override { return kElement; }
    uint32_t numAttributes() const override { return attributes_ ? attributes_->list.length() : 0; }
    E4XNodeList* getAttributes() const override { return attributes_.value(); }
    E4XNode* getAttribute(uint32_t i) const override;
    uint32_t numNamespaces() const override { return namespaces_ ? namespaces_->list.length() : 0; }
    E4XNamespaceList* getNamespaces() const override { return namespaces_.value(); }
    uint32_t numChildren() const override;
    E4XNode* getChildAt(uint32_t i) const override;
    void clearChildren() override;
    void setChildAt(uint32_t i, E4XNode* node) override;
    void insertChild(uint32_t i, E4XNode* node) override;
    void removeChild(uint32_t i) override;
    void convertToList() override;
    void addAttribute(E4XNode* node) override;
    void setNotification(ScriptObject* f) override;
    ScriptObject* getNotification() const override;
    void insertValue(Toplevel* toplevel, uint32_t index, Atom value) override;
    void replaceValue(Toplevel* toplevel, uint32_t index, Atom value, Atom detail = undefinedAtom) override;
    void addInScopeNamespace(AvmCore* core, Namespace* ns) override;
    void appendChild(E4XNode* node) override;
    uint64_t bytesUsed() const override;

    // Attribute list made with exactly `n` entries of room (parsed tags).
    void reserveAttributes(uint32_t n);
    void removeAttributeAt(uint32_t i);
    void removeNamespaceAt(uint32_t i);
    void namespacesForCopy(E4XNamespaceList* list);
    // This element's own size with its declarations and attributes.
    uint64_t shallowBytes() const;

private:
    // Throws 1118 when `node` is this element or one of its ancestors.
    void checkCycle(Toplevel* toplevel, E4XNode* node) const;
    E4XNodeList* childList() const;

    QzGC::GCMember<E4XNodeList> attributes_;
    QzGC::GCMember<E4XNamespaceList> namespaces_;
    // No child (0), the only child (node pointer | 1), or an E4XNodeList.
    uintptr_t children_ = 0;
};

// New nodes on the collector of `core`.
E4XNode* newE4XValueNode(AvmCore* core, E4XNode* parent, uint32_t kind, String* value);
ElementE4XNode* newE4XElement(AvmCore* core, E4XNode* parent);

} // namespace skarvel
