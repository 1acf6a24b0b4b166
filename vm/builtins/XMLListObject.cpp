/*
 * Keeps an ordered list of E4X nodes and lets script treat it much like a single XML value. An
 * entry may be a bare node, which turns into an XML object when itemAt first asks for it; nodeAt
 * reads either form. The list also remembers a target, the object and property it was taken from,
 * and appending a node leaves that to be worked out again by settlePendingTarget. Writes depend on
 * it: resolveValue finds or creates the place an empty list stands for, and setUintProperty then
 * changes both the tree and the entries. Named reads and most methods run over the element items
 * and collect the results in a new list.
 */
#include "vm/builtins/XMLListObject.h"

#include "vm/AvmCore.h"
#include "vm/Toplevel.h"
#include "vm/builtins/XMLClass.h"
#include "vm/builtins/XMLListClass.h"
#include "vm/builtins/XMLObject.h"

#include <vector>

namespace skarvel {

namespace {

// A bare node item: the node pointer with the special tag, which the atom
// list neither counts nor mistakes for a script value.
constexpr Atom kNodeTag = 4;

// Relies on node addresses having their low three bits free: 0x1000 is stored as 0x1004, and
// masking with ~7 gives 0x1000 back.
Atom nodeItem(E4XNode* n) { return reinterpret_cast<Atom>(n) | kNodeTag; }

// The second test rejects a tagged null pointer, whose value is just the tag.
bool isNodeItem(Atom a) { return (a & 7) == kNodeTag && a > 7; }

} // namespace

XMLListObject::XMLListObject(VTable* ivtable, ScriptObject* delegate)
    : ScriptObject(ivtable, delegate) {
    // The collector is found from the address of this object, so a list must be allocated from the
    // GC heap. The two helper objects are created here once, and the other methods use them
    // without a null check.
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    items_ = new (gc) E4XAtomList(gc);
    targetProperty_ = new (gc) E4XNameHolder();
}

XMLListObject::~XMLListObject() {
    // The target may have died in the same sweep, so the slot is cleared with a raw write instead
    // of an assignment through the member.
    if (dyingInSweep())
        *targetObject_.address() = nullptr;
}

bool XMLListObject::gcTrace(QzGC::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    // Members that hold GC objects are marked by hand. A new one has to be added here, or its
    // object could be collected while the list still uses it.
    gc->markExact(items_.value());
    gc->markExact(targetObject_.value());
    gc->markExact(targetProperty_.value());
    return false;
}

// Gives null past the end; loops bounded by length() therefore use the result unchecked. It never
// creates an XML object, which makes it the one to use for scans that only look at nodes.
E4XNode* XMLListObject::nodeAt(uint32_t i) const {
    if (i >= items_->list.length())
        return nullptr;
    Atom a = items_->list.get(i);
    if (isNodeItem(a))
        return reinterpret_cast<E4XNode*>(a & ~Atom(7));
    return static_cast<XMLObject*>(atomPtr(a))->getNode();
}

XMLObject* XMLListObject::itemAt(uint32_t i) {
    if (i >= items_->list.length())
        return nullptr;
    Atom a = items_->list.get(i);
    if (!isNodeItem(a))
        return static_cast<XMLObject*>(atomPtr(a));
    XMLObject* x = xmlClassOf(toplevel())->newXML(reinterpret_cast<E4XNode*>(a & ~Atom(7)));
    // Storing the object back makes later reads of this index return the same one, so script sees
    // a stable identity for the item.
    items_->list.set(i, x->toAtom());
    return x;
}

void XMLListObject::appendNode(E4XNode* node) {
    items_->list.add(nodeItem(node));
    // Working out the target is put off until someone needs it, so a long run of appends pays for
    // it once.
    pendingTarget_ = true;
}

// Neither this nor setNodeAt marks the target as pending; only additions at the end do.
void XMLListObject::insertNodeAt(uint32_t i, E4XNode* node) { items_->list.insert(i, nodeItem(node)); }

void XMLListObject::setNodeAt(uint32_t i, E4XNode* node) { items_->list.set(i, nodeItem(node)); }

void XMLListObject::append(Atom value) {
    AvmCore* c = core();
    if (XMLListObject* l = asXMLList(c, value)) {
        // The other list may have appends of its own outstanding, and its target fields are read
        // directly below.
        l->settlePendingTarget();
        if (l->targetObject_.value() != targetObject_.value() || l->hasTargetProperty_ != hasTargetProperty_) {
            targetObject_ = l->targetObject_.value();
            hasTargetProperty_ = l->hasTargetProperty_;
            if (hasTargetProperty_)
                targetProperty_->name.setMultiname(l->targetProperty());
        }
        // Entries are copied as stored: XML objects that exist are shared by both lists, while a
        // bare node gets a separate object in each list that asks for one.
        for (uint32_t i = 0; i < l->length(); i++)
            items_->list.add(l->items_->list.get(i));
        return;
    }
    // A value that is neither a list nor XML is ignored without an error.
    if (XMLObject* x = asXML(c, value)) {
        items_->list.add(x->toAtom());
        pendingTarget_ = true;
    }
}

void XMLListObject::setTarget(ScriptObject* object, const Multiname* property) {
    targetObject_ = object;
    // Without a property the holder keeps its old name, so hasTargetProperty_ must be tested
    // before the name is used.
    hasTargetProperty_ = property != nullptr;
    if (property)
        targetProperty_->name.setMultiname(*property);
    pendingTarget_ = false;
}

ScriptObject* XMLListObject::targetObject() {
    settlePendingTarget();
    return targetObject_.value();
}

void XMLListObject::settlePendingTarget() {
    if (!pendingTarget_)
        return;
    pendingTarget_ = false;
    uint32_t n = length();
    if (n == 0)
        return;
    // The last item alone decides. After appending a from parent r and then b from parent s, the
    // target is s and the property is b.
    E4XNode* last = nodeAt(n - 1);
    E4XNode* parent = last->getParent();
    AvmCore* c = core();
    XMLObject* cur = asXML(c, targetObject_ ? targetObject_->toAtom() : nullObjectAtom);
    // An XML object that already wraps the right parent is kept, which saves making another. A
    // target that is itself a list is replaced by the parent of the item.
    if (!(cur && cur->getNode() == parent))
        targetObject_ = parent ? xmlClassOf(toplevel())->newXML(parent) : nullptr;
    // A processing instruction leaves the property as it was, whereas any other item without a
    // name clears it.
    if (last->getClass() != E4XNode::kProcessingInstruction) {
        Multiname mn;
        if (last->getQName(mn, c->findPublicNamespace())) {
            targetProperty_->name.setMultiname(mn);
            hasTargetProperty_ = true;
        } else {
            hasTargetProperty_ = false;
        }
    }
}

// Finds what a write through this list should act on. A list with items stands for itself. An
// empty one is looked up again in its target and created there if needed; null means that nothing
// can be created.
ScriptObject* XMLListObject::resolveValue() {
    if (length() > 0)
        return this;
    settlePendingTarget();
    ScriptObject* target = targetObject_.value();
    if (!target || !hasTargetProperty_)
        return nullptr;
    const Multiname& prop = targetProperty_->name.get();
    // An attribute or wildcard name does not say which element to create.
    if (prop.isAttr() || prop.isAnyName())
        return nullptr;
    AvmCore* c = core();
    ScriptObject* base = target;
    // The target can be an empty list too, so the chain is resolved from the outside in: for x.a.b
    // with neither present, a is created in x before b is created in a.
    if (XMLListObject* tl = asXMLList(c, target->toAtom()))
        base = tl->resolveValue();
    if (!base)
        return nullptr;
    Multiname mn = prop;
    Atom got = base->getMultinameProperty(&mn);
    XMLListObject* gl = asXMLList(c, got);
    // The property may have been created since this list was taken, and is then used as it is.
    if (gl && gl->length() > 0)
        return gl;
    // With two or more possible parents it would be unclear which one gets the new element.
    if (XMLListObject* bl = asXMLList(c, base->toAtom()); bl && bl->length() >= 2)
        toplevel()->throwTypeError(1089);
    // Assigning the empty string creates the element, and the second read fetches it.
    base->setMultinameProperty(&mn, c->kEmptyString->toAtom());
    got = base->getMultinameProperty(&mn);
    return AvmCore::atomToScriptObject(got);
}

uint64_t XMLListObject::bytesUsed() const {
    uint64_t n = ScriptObject::bytesUsed();
    if (const void* b = items_->list.block())
        n += QzGC::GC::Size(b);
    // Each item is followed up to its root and the whole tree is counted once per root, so two
    // siblings in a list do not double the figure.
    std::vector<const E4XNode*> roots;
    for (uint32_t i = 0; i < length(); i++) {
        const E4XNode* r = nodeAt(i);
        while (r->getParent())
            r = r->getParent();
        bool seen = false;
        for (const E4XNode* o : roots)
            seen = seen || o == r;
        if (!seen) {
            roots.push_back(r);
            n += r->bytesUsed();
        }
    }
    return n;
}

XMLListObject* XMLListObject::getMatching(const Multiname& mn) {
    // This list and the name become the target, which is what lets resolveValue create missing
    // elements later. The results go straight into the entries rather than through appendNode,
    // which would mark that target for replacement.
    XMLListObject* l = xmlListClassOf(toplevel())->newList(this, &mn);
    for (uint32_t i = 0; i < length(); i++) {
        if (nodeAt(i)->getClass() != E4XNode::kElement)
            continue;
        XMLListObject* part = itemAt(i)->getMatching(mn);
        for (uint32_t j = 0; j < part->length(); j++)
            l->items_->list.add(nodeItem(part->nodeAt(j)));
    }
    return l;
}

Atom XMLListObject::getDescendants(const Multiname* name) {
    Multiname mn;
    toplevel()->getDefaultNamespaceMultiname(name, mn);
    // Starts without a target, unlike getMatching; append brings one over from the parts along
    // with their items.
    XMLListObject* l = xmlListClassOf(toplevel())->newList();
    for (uint32_t i = 0; i < length(); i++)
        if (nodeAt(i)->getClass() == E4XNode::kElement)
            l->append(itemAt(i)->descendantsMatching(mn)->toAtom());
    return l->toAtom();
}

namespace {

// "12" is an index but the attribute @12 is not. The index is to be used only when this returns
// true.
bool indexOf(const Multiname& mn, uint32_t& index) {
    return !mn.isAttr() && mn.getName() && String::parseIndex(mn.getName(), index);
}

} // namespace

Atom XMLListObject::getMultinameProperty(const Multiname* name) {
    Multiname mn;
    toplevel()->getDefaultNamespaceMultiname(name, mn);
    uint32_t index;
    // An index picks one item and gives undefined past the end, while a name gives a list, empty
    // if nothing matches.
    if (indexOf(mn, index))
        return getUintProperty(index);
    return getMatching(mn)->toAtom();
}

void XMLListObject::setMultinameProperty(const Multiname* name, Atom value) {
    Multiname mn;
    toplevel()->getDefaultNamespaceMultiname(name, mn);
    uint32_t index;
    if (indexOf(mn, index)) {
        setUintProperty(index, value);
        return;
    }
    // A named write needs a single item to receive it.
    if (length() > 1)
        toplevel()->throwTypeError(1089);
    // For an empty list the missing element is created in the tree first and then adopted as the
    // only item, so itemAt(0) below is valid.
    if (length() == 0) {
        ScriptObject* r = resolveValue();
        AvmCore* c = core();
        E4XNode* node = nullptr;
        if (XMLObject* x = asXML(c, r ? r->toAtom() : nullObjectAtom))
            node = x->getNode();
        else if (XMLListObject* l = asXMLList(c, r ? r->toAtom() : nullObjectAtom); l && l->length() == 1)
            node = l->nodeAt(0);
        // There is nowhere to write, so the assignment is dropped without an error.
        if (!node)
            return;
        appendNode(node);
    }
    itemAt(0)->putMatching(mn, value);
}

bool XMLListObject::deleteMultinameProperty(const Multiname* name) {
    Multiname mn;
    toplevel()->getDefaultNamespaceMultiname(name, mn);
    uint32_t index;
    if (indexOf(mn, index))
        return delUintProperty(index);
    // The matching children are removed from every element item, while the items themselves stay
    // in the list. The result is true even if nothing matched.
    for (uint32_t i = 0; i < length(); i++)
        if (nodeAt(i)->getClass() == E4XNode::kElement)
            itemAt(i)->deleteMatching(mn);
    return true;
}

bool XMLListObject::hasMultinameProperty(const Multiname* name) {
    Multiname mn;
    toplevel()->getDefaultNamespaceMultiname(name, mn);
    uint32_t index;
    if (indexOf(mn, index))
        return index < length();
    for (uint32_t i = 0; i < length(); i++)
        if (nodeAt(i)->getClass() == E4XNode::kElement && itemAt(i)->hasMatching(mn))
            return true;
    return false;
}

Atom XMLListObject::getAtomProperty(Atom name) {
    uint32_t index;
    // Integers from 0 up and strings that parse as an index select an item. A negative integer
    // falls through and is treated as a name.
    if (isInteger(name) && atomInt(name) >= 0)
        return getUintProperty(uint32_t(atomInt(name)));
    if (isString(name) && String::parseIndex(static_cast<String*>(atomPtr(name)), index))
        return getUintProperty(index);
    Multiname mn;
    toE4XName(toplevel(), name, mn);
    return getMatching(mn)->toAtom();
}

void XMLListObject::setAtomProperty(Atom name, Atom value) {
    uint32_t index;
    if (isInteger(name) && atomInt(name) >= 0)
        return setUintProperty(uint32_t(atomInt(name)), value);
    if (isString(name) && String::parseIndex(static_cast<String*>(atomPtr(name)), index))
        return setUintProperty(index, value);
    Multiname mn;
    toE4XName(toplevel(), name, mn);
    setMultinameProperty(&mn, value);
}

bool XMLListObject::deleteAtomProperty(Atom name) {
    uint32_t index;
    if (isInteger(name) && atomInt(name) >= 0)
        return delUintProperty(uint32_t(atomInt(name)));
    if (isString(name) && String::parseIndex(static_cast<String*>(atomPtr(name)), index))
        return delUintProperty(index);
    Multiname mn;
    toE4XName(toplevel(), name, mn);
    return deleteMultinameProperty(&mn);
}

bool XMLListObject::hasAtomProperty(Atom name) {
    uint32_t index;
    if (isInteger(name) && atomInt(name) >= 0)
        return uint32_t(atomInt(name)) < length();
    if (isString(name) && String::parseIndex(static_cast<String*>(atomPtr(name)), index))
        return index < length();
    Multiname mn;
    toE4XName(toplevel(), name, mn);
    return hasMultinameProperty(&mn);
}

Atom XMLListObject::getUintProperty(uint32_t index) {
    return index < length() ? itemAt(index)->toAtom() : undefinedAtom;
}

// Works in three stages: find the parent through the target, add an empty node if the index is
// past the end, then write the value into the item according to its kind. Each stage can end the
// call quietly when the tree offers no place for the value.
void XMLListObject::setUintProperty(uint32_t i, Atom value) {
    Toplevel* tl = toplevel();
    AvmCore* c = core();
    XMLClass* xc = xmlClassOf(tl);
    settlePendingTarget();
    E4XNode* parent = nullptr;
    if (ScriptObject* target = targetObject_.value()) {
        ScriptObject* r = nullptr;
        if (XMLListObject* l = asXMLList(c, target->toAtom()))
            r = l->resolveValue();
        else
            r = target;
        if (!r)
            return;
        // A resolved list must hold exactly one node to serve as the parent.
        if (XMLListObject* rl = asXMLList(c, r->toAtom())) {
            if (rl->length() != 1)
                return;
            parent = rl->nodeAt(0);
        } else {
            parent = static_cast<XMLObject*>(r)->getNode();
        }
    }
    XMLObject* vx = asXML(c, value);
    XMLListObject* vl = asXMLList(c, value);
    // Any index past the end means append: with two items, writing to index 7 creates item 2, and
    // i is corrected once the node has been added.
    if (i >= length()) {
        if (parent && parent->getClass() != E4XNode::kElement)
            return;
        const Multiname& prop = targetProperty_->name.get();
        E4XNode* y;
        if (hasTargetProperty_ && prop.isAttr()) {
            if (parent) {
                XMLObject* px = xc->newXML(parent);
                if (px->getMatching(prop)->length() > 0)
                    return;
            }
            // The attribute gets its parent and an empty value but is not yet in the parent's
            // attribute list. The attribute branch further down adds it and sets the value.
            y = newE4XValueNode(c, parent, E4XNode::kAttribute, c->kEmptyString);
            y->setQNameFromMultiname(c, &prop);
            if (parent)
                e4xNotify(tl, parent, "attributeAdded", prop.getName() ? prop.getName()->toAtom() : undefinedAtom,
                          undefinedAtom);
        } else {
            // Without a usable name, or when the value is text or an attribute, the new node is
            // text. Otherwise it is an element named after the target property.
            bool textNode = !hasTargetProperty_ || prop.isAnyName() ||
                            (vx && (vx->getNode()->getClass() & (E4XNode::kAttribute | E4XNode::kText)));
            if (textNode) {
                y = newE4XValueNode(c, parent, E4XNode::kText, c->kEmptyString);
            } else {
                y = newE4XElement(c, parent);
                y->setQNameFromMultiname(c, &prop);
            }
            if (parent) {
                // The new node goes right after the last item of this list instead of at the end
                // of the parent. With children a, a, b and a list of both a elements, the last one
                // is at 1, so the new node is inserted at 2, before b.
                uint32_t at = parent->numChildren();
                if (length() > 0) {
                    E4XNode* lastNode = nodeAt(length() - 1);
                    for (uint32_t k = 0; k < parent->numChildren(); k++)
                        if (parent->getChildAt(k) == lastNode)
                            at = k + 1;
                }
                parent->insertChild(at, y);
                y->setParent(parent);
            }
            // The name of the value wins over the property name, so writing <b/> past the end of a
            // list of a elements adds a b.
            if (vx) {
                Multiname vn;
                if (vx->getNode()->getQName(vn, vx->publicNs()))
                    y->setQNameFromMultiname(c, &vn);
            } else if (vl && vl->hasTargetProperty_ && vl->targetProperty_->name.get().getName()) {
                y->setQNameFromMultiname(c, &vl->targetProperty_->name.get());
            }
        }
        appendNode(y);
        i = length() - 1;
    }
    E4XNode* item = nodeAt(i);
    constexpr uint32_t kAttrOrText = E4XNode::kAttribute | E4XNode::kText;
    // Plain values, attributes and text nodes are written by their string. Clearing vx and vl
    // sends them past the branches meant for whole nodes.
    if ((vl && vl->length() == 1 && (vl->nodeAt(0)->getClass() & kAttrOrText)) ||
        (vx && (vx->getNode()->getClass() & kAttrOrText)) || (!vx && !vl)) {
        value = c->atomToString(value)->toAtom();
        vx = nullptr;
        vl = nullptr;
    }
    if (item->getClass() == E4XNode::kAttribute) {
        E4XNode* p = item->getParent();
        if (p) {
            Multiname mn;
            item->getQName(mn, c->findPublicNamespace());
            XMLObject* px = xc->newXML(p);
            bool present = false;
            for (uint32_t k = 0; k < p->numAttributes(); k++)
                present = present || p->getAttribute(k) == item;
            // True for an attribute created above, which its parent does not list yet.
            if (!present)
                p->addAttribute(item);
            px->putMatching(mn, value);
            // The write may have put another node in place of the attribute, so the entry is
            // pointed at the one that now has this name.
            for (uint32_t k = 0; k < p->numAttributes(); k++)
                if (e4xNameMatches(mn, p->getAttribute(k), c->findPublicNamespace())) {
                    setNodeAt(i, p->getAttribute(k));
                    break;
                }
        } else {
            item->setValue(c->atomToString(value));
        }
        return;
    }
    if (vl) {
        E4XNode* p = item->getParent();
        uint32_t n = vl->length();
        // The nodes are noted down before anything changes, so the value may even be this same
        // list.
        std::vector<E4XNode*> fresh;
        for (uint32_t k = 0; k < n; k++)
            fresh.push_back(vl->nodeAt(k));
        if (p) {
            int32_t at = item->childIndex();
            if (at >= 0) {
                p->replaceValue(tl, uint32_t(at), value);
                for (uint32_t k = 0; k < n; k++) {
                    // The parent's children are read back, because the nodes now in the tree need
                    // not be the ones taken from the value.
                    fresh[k] = p->getChildAt(uint32_t(at) + k);
                    Atom fx = xc->newXML(fresh[k])->toAtom();
                    if (k == 0 && fresh[k] != item)
                        e4xNotify(tl, p, "nodeChanged", fx, xc->newXML(item)->toAtom());
                    else if (k > 0)
                        e4xNotify(tl, p, "nodeAdded", fx, undefinedAtom);
                }
            }
        }
        // One entry gives way to n: replacing item 1 of 4 with a list of three leaves 4 - 1 + 3 =
        // 6 items. An empty list just removes the entry.
        items_->list.removeAt(i);
        for (uint32_t k = 0; k < n; k++)
            items_->list.insert(i + k, nodeItem(fresh[k]));
        return;
    }
    // XML values replace the item as a whole, and so does any value written over text, CDATA, a
    // comment or a processing instruction.
    if (vx || (item->getClass() & (E4XNode::kTextOrCDATA | E4XNode::kCommentOrPI))) {
        E4XNode* p = item->getParent();
        if (p) {
            int32_t at = item->childIndex();
            if (at >= 0) {
                p->replaceValue(tl, uint32_t(at), value);
                E4XNode* now = p->getChildAt(uint32_t(at));
                e4xNotify(tl, p, "nodeAdded", xc->newXML(now)->toAtom(), undefinedAtom);
                setNodeAt(i, now);
            }
        } else {
            // Without a parent there is no tree to update, so the value is converted to XML and
            // only the entry changes.
            XMLObject* x = asXML(c, xc->toXML(value));
            items_->list.set(i, x->toAtom());
        }
        return;
    }
    // What remains is a plain value written to an element. The element stays and its content is
    // replaced: writing 2 to <a>1</a> gives <a>2</a>.
    itemAt(i)->putMatching(Multiname(static_cast<Namespace*>(nullptr), nullptr, false), value);
}

// Removes the item from its parent as well as from the list. An index past the end counts as
// deleted.
bool XMLListObject::delUintProperty(uint32_t i) {
    if (i >= length())
        return true;
    E4XNode* n = nodeAt(i);
    if (E4XNode* p = n->getParent()) {
        // Attributes are kept apart from the children, so childIndex cannot find them and they are
        // located by pointer.
        if (n->getClass() == E4XNode::kAttribute) {
            for (uint32_t k = 0; k < p->numAttributes(); k++)
                if (p->getAttribute(k) == n) {
                    static_cast<ElementE4XNode*>(p)->removeAttributeAt(k);
                    break;
                }
            n->setParent(nullptr);
        } else {
            int32_t at = n->childIndex();
            if (at >= 0)
                p->deleteByIndex(uint32_t(at));
        }
    }
    items_->list.removeAt(i);
    return true;
}

bool XMLListObject::hasUintProperty(uint32_t index) { return index < length(); }

Atom XMLListObject::callProperty(const Multiname* name, int32_t argc, Atom* argv) {
    Toplevel* tl = toplevel();
    AvmCore* c = core();
    // Methods on the prototype chain come first and run with the list as receiver. If none is
    // found, a list of one passes the call to its item, so it answers to methods of XML; any other
    // length throws 1006.
    for (ScriptObject* o = getDelegate(); o; o = o->getDelegate()) {
        if (o->hasMultinameProperty(name)) {
            Atom f = o->getMultinameProperty(name);
            if (!c->isFunction(f))
                tl->throwTypeError(1006, c->multinameToString(name));
            argv[0] = toAtom();
            return AvmCore::atomToScriptObject(f)->call(argc, argv);
        }
    }
    if (length() == 1)
        return itemAt(0)->callProperty(name, argc, argv);
    tl->throwTypeError(1006, c->multinameToString(name));
}

// Looks at the items themselves, not at their content: a list of two elements is not simple even
// if each holds only text.
bool XMLListObject::hasSimple() {
    for (uint32_t i = 0; i < length(); i++)
        if (nodeAt(i)->getClass() == E4XNode::kElement)
            return false;
    return true;
}

Atom XMLListObject::defaultValue() { return toString()->toAtom(); }

String* XMLListObject::toString() {
    AvmCore* c = core();
    // Simple content is joined without a separator, so the text nodes "a" and "b" give "ab". Two
    // elements, even <x>1</x> and <x>2</x>, are printed as markup instead, one per line.
    if (hasSimpleContent()) {
        String* s = c->kEmptyString;
        for (uint32_t i = 0; i < length(); i++) {
            E4XNode* n = nodeAt(i);
            if (!(n->getClass() & E4XNode::kCommentOrPI))
                s = c->concatStrings(s, XMLObject::nodeToString(toplevel(), n));
        }
        return s;
    }
    return toXMLString();
}

String* XMLListObject::toXMLString() {
    AvmCore* c = core();
    String* s = c->kEmptyString;
    for (uint32_t i = 0; i < length(); i++) {
        if (i)
            s = c->concatStrings(s, c->internConstantStringLatin1("\n"));
        s = c->concatStrings(s, XMLObject::toXMLString(toplevel(), nodeAt(i)));
    }
    return s;
}

// Enumeration indexes start at 1 and names at 0, so index 1 has the name "0".
Atom XMLListObject::nextName(int32_t index) {
    return index >= 1 && uint32_t(index) <= length() ? core()->internInt(index - 1)->toAtom() : nullStringAtom;
}

Atom XMLListObject::nextValue(int32_t index) {
    return index >= 1 && uint32_t(index) <= length() ? itemAt(uint32_t(index - 1))->toAtom() : undefinedAtom;
}

// Zero ends the enumeration: with two items the sequence is 0 to 1, 1 to 2, 2 to 0. A negative
// index becomes a huge unsigned number and ends it as well.
int32_t XMLListObject::nextNameIndex(int32_t index) { return uint32_t(index) < length() ? index + 1 : 0; }

// ---- Methods --------------------------------------------------------------------------------

Atom XMLListObject::_one(String* method) {
    // Methods that make sense for a single item only use this; the error carries the method name.
    if (length() != 1)
        toplevel()->throwTypeError(1086, method);
    return itemAt(0)->toAtom();
}

// Calls perItem on each element item and joins the lists it returns, skipping empty ones and
// results that are not lists. The entries are added directly so that the target stays this list,
// without a property.
template <typename F>
XMLListObject* XMLListObject::gather(F&& perItem) {
    XMLListObject* l = xmlListClassOf(toplevel())->newList(this, nullptr);
    for (uint32_t i = 0; i < length(); i++) {
        if (nodeAt(i)->getClass() != E4XNode::kElement)
            continue;
        Atom r = perItem(itemAt(i));
        if (XMLListObject* part = asXMLList(core(), r); part && part->length() > 0)
            for (uint32_t j = 0; j < part->length(); j++)
                l->items_->list.add(nodeItem(part->nodeAt(j)));
    }
    return l;
}

Atom XMLListObject::attribute(Atom name) {
    return gather([&](XMLObject* x) { return x->attribute(name); })->toAtom();
}
Atom XMLListObject::attributes() {
    return gather([&](XMLObject* x) { return x->attributes(); })->toAtom();
}
Atom XMLListObject::child(Atom name) {
    return gather([&](XMLObject* x) { return x->child(name); })->toAtom();
}
Atom XMLListObject::children() {
    return gather([&](XMLObject* x) { return x->children(); })->toAtom();
}
Atom XMLListObject::comments() {
    return gather([&](XMLObject* x) { return x->comments(); })->toAtom();
}
Atom XMLListObject::descendants(Atom name) {
    return gather([&](XMLObject* x) { return x->descendants(name); })->toAtom();
}
Atom XMLListObject::elements(Atom name) {
    return gather([&](XMLObject* x) { return x->elements(name); })->toAtom();
}
Atom XMLListObject::processingInstructions(Atom name) {
    return gather([&](XMLObject* x) { return x->processingInstructions(name); })->toAtom();
}
Atom XMLListObject::text() {
    return gather([&](XMLObject* x) { return x->text(); })->toAtom();
}

bool XMLListObject::contains(Atom value) {
    // Uses the equality of the == operator, so an item can match by its text and need not be the
    // same node.
    for (uint32_t i = 0; i < length(); i++)
        if (core()->abstractEquals(itemAt(i)->toAtom(), value) == trueAtom)
            return true;
    return false;
}

Atom XMLListObject::copy() {
    settlePendingTarget();
    XMLListObject* l =
        xmlListClassOf(toplevel())->newList(targetObject_.value(), hasTargetProperty_ ? &targetProperty_->name.get() : nullptr);
    // The nodes are deep copies without a link to the old entries, but the target is carried over,
    // so a write past the end of the copy still goes to the original parent.
    for (uint32_t i = 0; i < length(); i++) {
        XMLObject* x = itemAt(i);
        l->items_->list.add(nodeItem(x->getNode()->deepCopy(core(), toplevel(), x->publicNs())));
    }
    return l->toAtom();
}

bool XMLListObject::hasComplexContent() {
    // An empty list has simple content and no complex content; a single item answers for itself.
    if (length() == 0)
        return false;
    if (length() == 1)
        return nodeAt(0)->hasComplexContent();
    return !hasSimple();
}

bool XMLListObject::hasSimpleContent() {
    if (length() == 0)
        return true;
    if (length() == 1)
        return nodeAt(0)->hasSimpleContent();
    return hasSimple();
}

// Joins neighbouring text and CDATA items and drops empty ones, so "a", "b", <c/> becomes "ab",
// <c/>. Neighbours are judged by their order in this list, not in the tree.
Atom XMLListObject::normalize() {
    AvmCore* c = core();
    uint32_t i = 0;
    while (i < length()) {
        E4XNode* n = nodeAt(i);
        if (n->getClass() == E4XNode::kElement) {
            itemAt(i)->normalize();
            i++;
            continue;
        }
        if (!(n->getClass() & E4XNode::kTextOrCDATA)) {
            i++;
            continue;
        }
        String* merged = n->getValue();
        while (i + 1 < length() && (nodeAt(i + 1)->getClass() & E4XNode::kTextOrCDATA)) {
            merged = c->concatStrings(merged, nodeAt(i + 1)->getValue());
            // Removes the node from its parent too. The next item moves into i + 1, so the loop
            // tests the same index again.
            delUintProperty(i + 1);
        }
        if (merged->length() == 0) {
            // The index is not advanced, because the following item has just moved into this slot.
            delUintProperty(i);
            continue;
        }
        n->setValue(merged);
        i++;
    }
    return toAtom();
}

Atom XMLListObject::parent() {
    if (length() == 0)
        return undefinedAtom;
    // Parents are compared as nodes, since separate XML objects may wrap the same one. Items with
    // different parents give undefined, as does a shared lack of a parent.
    E4XNode* p = nodeAt(0)->getParent();
    for (uint32_t i = 1; i < length(); i++)
        if (nodeAt(i)->getParent() != p)
            return undefinedAtom;
    return p ? xmlClassOf(toplevel())->newXML(p)->toAtom() : undefinedAtom;
}

bool XMLListObject::propertyIsEnumerable(Atom name) {
    double d = core()->atomToNumber(name);
    // A name that is not a number converts to NaN, which fails both comparisons.
    return d >= 0 && d < double(length());
}

bool XMLListObject::hasOwnProperty(Atom name) { return hasAtomProperty(name); }

} // namespace skarvel
