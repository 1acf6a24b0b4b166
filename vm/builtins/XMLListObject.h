// An XMLList value: an ordered list of E4X nodes with the target object and
// target property that assignments through an empty list resolve against.
#pragma once

#include "vm/List.h"
#include "vm/Multiname.h"
#include "vm/ScriptObject.h"
#include "vm/builtins/E4XNode.h"

namespace skarvel {

class XMLObject;

class XMLListObject : public ScriptObject {
public:
    XMLListObject(VTable* ivtable, ScriptObject* delegate);
    ~XMLListObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // ---- Items ---------------------------------------------------------------
    uint32_t length() const { return items_->list.length(); }
    E4XNode* nodeAt(uint32_t i) const;
    // The XML object of item i, made on first use and kept.
    XMLObject* itemAt(uint32_t i);
    void appendNode(E4XNode* node);
    // An XML or XMLList value (anything else is ignored).
    void append(Atom value);
    void removeAt(uint32_t i) { items_->list.removeAt(i); }
    void insertNodeAt(uint32_t i, E4XNode* node);
    void setNodeAt(uint32_t i, E4XNode* node);

    // ---- Target ----------------------------------------------------------------
    void setTarget(ScriptObject* object, const Multiname* property);
    ScriptObject* targetObject();
    bool hasTargetProperty() const { return hasTargetProperty_; }
    const Multiname& targetProperty() const { return targetProperty_->name.get(); }
    void settlePendingTarget();
    // ECMA-357 [[ResolveValue]]: an XML or XMLList object, or null.
    ScriptObject* resolveValue();

    // ---- Property protocol --------------------------------------------------------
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
    uint32_t getLengthProperty() override { return length(); }

    // ---- Natives -----------------------------------------------------------------
    Atom _one(String* method);
    Atom attribute(Atom name);
    Atom attributes();
    Atom child(Atom name);
    Atom children();
    Atom comments();
    bool contains(Atom value);
    Atom copy();
    Atom descendants(Atom name);
    Atom elements(Atom name);
    bool hasComplexContent();
    bool hasSimpleContent();
    Atom normalize();
    Atom parent();
    Atom processingInstructions(Atom name);
    bool propertyIsEnumerable(Atom name);
    Atom text();
    String* toXMLString();
    bool hasOwnProperty(Atom name);

    XMLListObject* getMatching(const Multiname& name);

private:
    // A new list (target this list) of the XML method's results over the element items.
    template <typename F>
    XMLListObject* gather(F&& perItem);
    bool hasSimple();

    QzGC::GCMember<E4XAtomList> items_;
    QzGC::GCMember<ScriptObject> targetObject_;
    QzGC::GCMember<E4XNameHolder> targetProperty_;
    bool hasTargetProperty_ = false;
    bool pendingTarget_ = false;
};

XMLListObject* asXMLList(AvmCore* core, Atom a);

} // namespace skarvel
