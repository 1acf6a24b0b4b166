/*
 * Builds, edits, copies, compares and measures the node tree behind XML values. Elements point
 * down to attributes and children, and nodes point up through their parent, which prefix lookup,
 * cycle checks and notifications climb. A name sits directly in the node until a namespace or
 * notification function needs the larger aux record. For a parsed tag, setAttributesFromTag
 * records the declarations before it resolves attribute prefixes; script edits go through
 * insertValue and replaceValue, which check for cycles before linking an element.
 */
#include "vm/builtins/E4XNode.h"

#include "vm/AvmCore.h"
#include "vm/Toplevel.h"
#include "vm/builtins/XMLClass.h"
#include "vm/builtins/XMLListObject.h"
#include "vm/builtins/XMLObject.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace skarvel {

namespace {

// The low three bits of the atom are its type tag, and a value of 7 or less is a tag with no
// pointer behind it. An undefined prefix also gives null here, so callers that must tell the cases
// apart ask prefixUndefined as well.
String* prefixOf(const Namespace* ns) {
    uintptr_t p = ns->getPrefix();
    return (p & 7) == kStringType && p > 7 ? static_cast<String*>(atomPtr(p)) : nullptr;
}

bool prefixUndefined(const Namespace* ns) { return ns->getPrefix() == undefinedAtom; }

bool sameString(const String* a, const String* b) {
    if (a == b)
        return true;
    return a && b && String::equals(a, b);
}

bool sameUri(const Namespace* a, const Namespace* b) { return sameString(a->getURI(), b->getURI()); }

// Prefixes compare as strings; undefined only matches undefined.
bool samePrefix(const Namespace* a, const Namespace* b) {
    if (prefixUndefined(a) || prefixUndefined(b))
        return prefixUndefined(a) && prefixUndefined(b);
    return sameString(prefixOf(a), prefixOf(b));
}

// True when the namespace adds nothing to a plain name: null, or public with an empty URI and an
// empty or undefined prefix. Such a name needs no aux record, and getQName puts the caller's
// public namespace in its place.
bool compactNamespace(const Namespace* ns) {
    if (!ns)
        return true;
    const String* u = ns->getURI();
    if (ns->getKind() != Namespace::kPublic || (u && u->length() != 0))
        return false;
    const String* p = prefixOf(ns);
    return prefixUndefined(ns) || (p && p->length() == 0);
}

// Finds the collector from the address of a managed object, which lets element methods that
// receive no core allocate and use the write barrier.
QzGC::GC* gcOf(const void* p) { return QzGC::GC::GetGC(p); }

} // namespace

// ---- Holders -------------------------------------------------------------------------

bool E4XNodeAux::gcTrace(QzGC::GC* gc, size_t) {
    gc->markExact(name.value());
    gc->markExact(ns.value());
    gc->markExact(notification.value());
    return false;
}

bool E4XNameHolder::gcTrace(QzGC::GC* gc, size_t) {
    name.gcTrace(gc);
    return false;
}

bool E4XAtomList::gcTrace(QzGC::GC* gc, size_t) {
    list.gcTraceStorage(gc);
    return false;
}

bool E4XNodeList::gcTrace(QzGC::GC* gc, size_t) {
    list.gcTraceStorage(gc);
    return false;
}

bool E4XNamespaceList::gcTrace(QzGC::GC* gc, size_t) {
    list.gcTraceStorage(gc);
    return false;
}

E4XNode* newE4XValueNode(AvmCore* core, E4XNode* parent, uint32_t kind, String* value) {
    return new (core->gc) E4XValueNode(parent, kind, value);
}

ElementE4XNode* newE4XElement(AvmCore* core, E4XNode* parent) { return new (core->gc) ElementE4XNode(parent); }

// ---- E4XNode ----------------------------------------------------------------------------

bool E4XNode::gcTrace(QzGC::GC* gc, size_t) {
    // A managed pointer added to the node has to be marked here too, or the collector could free
    // what it refers to.
    gc->markExact(parent_.value());
    gc->markExact(name_.value());
    gc->markExact(aux_.value());
    return false;
}

uint64_t E4XNode::bytesUsed() const {
    uint64_t n = QzGC::GC::Size(this);
    if (String* s = localName())
        n += s->bytesUsed();
    if (aux_)
        n += QzGC::GC::Size(aux_.value());
    return n;
}

E4XNodeAux* E4XNode::ensureAux(AvmCore* core) {
    if (!aux_) {
        auto* aux = new (core->gc) E4XNodeAux();
        // The name moves rather than being copied: localName reads the aux record as soon as there
        // is one, so name_ must not keep a second value that could go stale.
        aux->name = name_.value();
        aux_ = aux;
        name_ = nullptr;
    }
    return aux_.value();
}

String* E4XNode::localName() const { return aux_ ? aux_->name.value() : name_.value(); }

Namespace* E4XNode::nameNamespace() const { return aux_ ? aux_->ns.value() : nullptr; }

// Returns false for an unnamed node and leaves `out` untouched. The attribute flag of the result
// comes from the node kind.
bool E4XNode::getQName(Multiname& out, Namespace* publicNs) const {
    String* name = localName();
    if (!name)
        return false;
    Namespace* ns = nameNamespace();
    out = Multiname(ns ? ns : publicNs, name, getClass() == kAttribute);
    return true;
}

void E4XNode::setQName(AvmCore* core, String* name, Namespace* ns) {
    // Names are kept interned because setAttributesFromTag finds duplicate attributes by comparing
    // name pointers.
    if (name && !name->isInterned())
        name = core->internString(name);
    if (aux_) {
        aux_->name = name;
        // A compact namespace is stored as null here as well, so a name reads back the same
        // whether or not the node already had an aux record.
        aux_->ns = compactNamespace(ns) ? nullptr : ns;
        return;
    }
    if (!name && !ns) {
        name_ = nullptr;
        return;
    }
    if (compactNamespace(ns)) {
        name_ = name;
        return;
    }
    E4XNodeAux* aux = ensureAux(core);
    aux->name = name;
    aux->ns = ns;
}

void E4XNode::setQNameFromMultiname(AvmCore* core, const Multiname* mn) {
    if (!mn) {
        setQName(core, nullptr, nullptr);
        return;
    }
    // Only the first namespace of a multiname is kept, since a node name has just one.
    setQName(core, mn->getName(), mn->namespaceCount() ? mn->getNamespace(0) : nullptr);
}

int32_t E4XNode::childIndex() const {
    E4XNode* p = getParent();
    // An attribute has a parent but is not in its child list, so it has no index, the same as a
    // root.
    if (!p || getClass() == kAttribute)
        return -1;
    for (uint32_t i = 0, n = p->numChildren(); i < n; i++)
        if (p->getChildAt(i) == this)
            return int32_t(i);
    return -1;
}

// Comments and processing instructions are neither simple nor complex. An element without children
// counts as simple, and so does one holding only text; a single child element makes it complex.
bool E4XNode::hasSimpleContent() const {
    if (getClass() & kCommentOrPI)
        return false;
    for (uint32_t i = 0, n = numChildren(); i < n; i++)
        if (isNodeKind(getChildAt(i), kElement))
            return false;
    return true;
}

bool E4XNode::hasComplexContent() const {
    if (getClass() != kElement)
        return false;
    for (uint32_t i = 0, n = numChildren(); i < n; i++)
        if (isNodeKind(getChildAt(i), kElement))
            return true;
    return false;
}

String* E4XNode::nodeKind(Toplevel* toplevel) const {
    AvmCore* core = toplevel->core();
    switch (getClass()) {
    case kAttribute:
        return core->internConstantStringLatin1("attribute");
    case kText:
    case kCDATA:
        return core->internConstantStringLatin1("text");
    case kComment:
        return core->internConstantStringLatin1("comment");
    case kProcessingInstruction:
        return core->internConstantStringLatin1("processing-instruction");
    default:
        return core->internConstantStringLatin1("element");
    }
}

namespace {

// A declaration's key: its prefix, "" for an empty or undefined one (both
// answer the empty prefix).
std::u16string prefixKey(const String* prefix) {
    std::u16string key;
    if (!prefix)
        return key;
    key.reserve(size_t(prefix->length()));
    for (int32_t i = 0; i < prefix->length(); i++)
        key.push_back(char16_t(String::codeUnitAt(prefix, i)));
    return key;
}

} // namespace

// Pushes one record per element, even an empty one, so that each leave undoes exactly one enter.
// With p bound to u1 outside and to u2 inside, the entry for "p" is [u1, u2]: find answers u2, and
// after the inner leave it answers u1 again.
void E4XPrefixScope::enter(const E4XNode* element) {
    std::vector<std::u16string> keys;
    if (E4XNamespaceList* decls = element->getNamespaces()) {
        for (uint32_t i = 0, c = decls->list.length(); i < c; i++) {
            Namespace* ns = decls->list.get(i);
            String* p = prefixOf(ns);
            if (!prefixUndefined(ns) && !p)
                continue; // answers no prefix
            std::u16string key = prefixKey(prefixUndefined(ns) ? nullptr : p);
            // The first declaration of a prefix in an element wins.
            if (std::find(keys.begin(), keys.end(), key) != keys.end())
                continue;
            byPrefix_[key].push_back(ns);
            keys.push_back(std::move(key));
        }
    }
    entered_.push_back(std::move(keys));
}

void E4XPrefixScope::leave() {
    if (entered_.empty())
        return;
    for (const std::u16string& key : entered_.back()) {
        auto it = byPrefix_.find(key);
        // The lookup cannot miss: enter records a key only after pushing a namespace under it, and
        // leaves run in reverse order of enters.
        it->second.pop_back();
        if (it->second.empty())
            byPrefix_.erase(it);
    }
    entered_.pop_back();
}

Namespace* E4XPrefixScope::find(const String* prefix) const {
    auto it = byPrefix_.find(prefixKey(prefix));
    return it == byPrefix_.end() ? nullptr : it->second.back();
}

// Resolves the prefix of `qname` and cuts `qname` down to its local part, so "p:item" leaves
// "item" and looks up "p". The split is at the first colon, and a leading colon throws 1084. Null
// means that no namespace applies.
Namespace* E4XNode::findNamespaceForPrefix(AvmCore* core, Toplevel* toplevel, String*& qname, bool isAttribute,
                                           const E4XPrefixScope* scope) {
    int32_t colon = String::indexOfCharCode(qname, ':');
    String* prefix = core->kEmptyString;
    if (colon == 0)
        toplevel->throwTypeError(1084, qname);
    if (colon > 0) {
        prefix = core->internSubstring(qname, 0, colon);
        qname = core->internSubstring(qname, colon + 1, qname->length());
    }
    // An unprefixed attribute does not take the default namespace, so the search is skipped even
    // when one is declared.
    if (isAttribute && prefix->length() == 0)
        return nullptr;
    if (scope) {
        if (Namespace* ns = scope->find(prefix))
            return ns;
    }
    // With a scope the climb is skipped altogether, so the scope must already hold the
    // declarations of this element and of its ancestors. Without one, the nearest declaration wins
    // because the climb starts at this node.
    for (const E4XNode* n = scope ? nullptr : this; n; n = n->getParent()) {
        E4XNamespaceList* decls = n->getNamespaces();
        if (!decls)
            continue;
        for (uint32_t i = 0, c = decls->list.length(); i < c; i++) {
            Namespace* ns = decls->list.get(i);
            String* p = prefixOf(ns);
            if (prefix->length() == 0) {
                if (prefixUndefined(ns) || (p && p->length() == 0))
                    return ns;
            } else if (p && sameString(p, prefix)) {
                return ns;
            }
        }
    }
    // The xml prefix works without a declaration. It is tried last, so an explicit declaration
    // found above takes precedence.
    if (String::equals(prefix, core->kxml))
        return new (core->gc) Namespace(Namespace::stringAtom(core->kxml), core->internString(core->kXML1998NS),
                                        Namespace::kPublic, core->currentApiVersion());
    // An unbound prefix is an error, while an unprefixed name with no default namespace simply has
    // none.
    if (prefix->length() != 0)
        toplevel->throwTypeError(1083, prefix, qname);
    return nullptr;
}

void E4XNode::collectInScopeNamespaces(AvmCore*, RCList<Namespace>& out) const {
    for (const E4XNode* n = this; n; n = n->getParent())
        n->addDeclarationsTo(out);
}

void E4XNode::addDeclarationsTo(RCList<Namespace>& out) const {
    E4XNamespaceList* decls = getNamespaces();
    if (!decls)
        return;
    for (uint32_t i = 0, c = decls->list.length(); i < c; i++) {
        Namespace* ns = decls->list.get(i);
        bool present = false;
        // Inner declarations are added first, so an outer one with the same prefix is shadowed and
        // left out. A declaration with an undefined prefix has no prefix to compare and is matched
        // by URI instead.
        for (uint32_t j = 0; j < out.length() && !present; j++) {
            Namespace* o = out.get(j);
            present = prefixUndefined(ns) ? sameUri(o, ns) : samePrefix(o, ns);
        }
        if (!present)
            out.add(ns);
    }
}

void E4XNode::setAttributesFromTag(AvmCore* core, Toplevel* toplevel, const AtomList& attrs, Namespace* publicNs,
                                   E4XPrefixScope* scope) {
    // The list is flat, name then value: four entries are two attributes, with names at 0 and 2
    // and values at 1 and 3.
    uint32_t n = attrs.length() / 2;
    uint32_t plain = 0;
    // Declarations take a pass of their own because a prefix may be used before it is declared in
    // the same tag, as in <a p:x="1" xmlns:p="u">. This pass also counts the ordinary attributes,
    // so their list can be allocated at its final size.
    for (uint32_t i = 0; i < n; i++) {
        String* name = static_cast<String*>(atomPtr(attrs.get(2 * i)));
        Atom value = attrs.get(2 * i + 1);
        bool bare = String::equalsLatin1(name, "xmlns");
        bool prefixed = !bare && name->length() >= 6 && String::matchesLatin1(name, "xmlns:", 6, 0);
        if (!bare && !prefixed) {
            plain++;
            continue;
        }
        // The name is exactly "xmlns:", which declares no prefix at all.
        if (prefixed && name->length() == 6)
            toplevel->throwTypeError(1084, name);
        String* prefix = bare ? core->kEmptyString : core->internSubstring(name, 6, name->length());
        Namespace* ns = core->newNamespaceE4X(prefix->toAtom(), value);
        if (ns)
            addInScopeNamespace(core, ns);
    }
    // Entered after the declarations are in place and before attribute prefixes are looked up. It
    // also comes before the early return, so a tag without ordinary attributes still pushes its
    // record; the matching leave is up to the caller.
    if (scope)
        scope->enter(this);
    if (plain == 0)
        return;
    // The cast requires this node to be an element.
    auto* self = static_cast<ElementE4XNode*>(this);
    self->reserveAttributes(plain);
    for (uint32_t i = 0; i < n; i++) {
        String* name = static_cast<String*>(atomPtr(attrs.get(2 * i)));
        if (String::equalsLatin1(name, "xmlns") || (name->length() > 6 && String::matchesLatin1(name, "xmlns:", 6, 0)))
            continue;
        String* value = static_cast<String*>(atomPtr(attrs.get(2 * i + 1)));
        E4XNode* attr = newE4XValueNode(core, this, kAttribute, value);
        String* local = name;
        Namespace* ns = findNamespaceForPrefix(core, toplevel, local, true, scope);
        attr->setQName(core, local, ns ? ns : publicNs);
        Multiname mn;
        attr->getQName(mn, publicNs);
        // Duplicates are judged by resolved name, not by spelling: with p and q both bound to "u",
        // p:x and q:x clash and throw 1104. The new attribute is added only after this check, so
        // it is never compared with itself.
        for (uint32_t j = 0, c = numAttributes(); j < c; j++) {
            Multiname other;
            getAttribute(j)->getQName(other, publicNs);
            if (other.getName() == mn.getName() && sameUri(other.getNamespace(), mn.getNamespace())) {
                String* elementName = localName() ? localName() : core->kEmptyString;
                toplevel->throwTypeError(1104, name, elementName);
            }
        }
        addAttribute(attr);
    }
}

// Clears the child's parent before dropping it, so that the removed node no longer climbs into
// this tree. An index past the end is ignored, and an empty slot is removed like any other.
void E4XNode::deleteByIndex(uint32_t i) {
    if (i >= childCount())
        return;
    if (E4XNode* c = getChildAt(i))
        c->setParent(nullptr);
    removeChild(i);
}

int32_t E4XNode::findNamespaceIndex(AvmCore*, Namespace* ns) const {
    E4XNamespaceList* decls = getNamespaces();
    if (!decls)
        return -1;
    for (uint32_t i = 0, c = decls->list.length(); i < c; i++) {
        Namespace* d = decls->list.get(i);
        // A namespace with an undefined prefix matches on URI alone; otherwise both the URI and
        // the prefix must agree.
        if (sameUri(d, ns) && (prefixUndefined(ns) || samePrefix(d, ns)))
            return int32_t(i);
        String* p = prefixOf(d);
        if (p && p->length() == 0)
            break;
    }
    return -1;
}

void E4XNode::dispose() {
    // Iterative so that a deep tree cannot exhaust the native stack.
    E4XNode* n = this;
    while (n) {
        E4XNode* next = nullptr;
        // Children are taken from the end, so no later entries have to shift. The detached child's
        // parent link is the way back up, and it is cleared only when the walk leaves that child.
        // This node keeps its own parent, and attributes are not visited.
        uint32_t c = n->numChildren();
        if (c > 0) {
            next = n->getChildAt(c - 1);
            n->removeChild(c - 1);
            if (next)
                next->setParent(n);
        }
        if (next) {
            n = next;
            continue;
        }
        if (n == this)
            break;
        E4XNode* up = n->getParent();
        n->setParent(nullptr);
        n = up;
    }
}

// Climbs to the root first, so the result covers the whole tree and is the same from whichever
// node it is asked.
uint64_t E4XNode::treeBytesUsed() const {
    const E4XNode* root = this;
    while (root->getParent())
        root = root->getParent();
    return root->bytesUsed();
}

namespace {
// Set once any element is given a notification function: until then no
// change needs the climb to the root to look for one.
std::atomic<bool> gNotificationsSet{false};
} // namespace

bool E4XNode::hasNotificationInChain() const {
    // The flag is never lowered again: once one notification function has been set, even if it is
    // later cleared, calls make the climb.
    if (!gNotificationsSet.load(std::memory_order_relaxed))
        return false;
    for (const E4XNode* n = this; n; n = n->getParent())
        if (n->getNotification())
            return true;
    return false;
}

// The copy has no parent. Nodes and declaration lists are new, while strings and namespaces are
// shared with the source, and a notification function is not carried over. The recursion is as
// deep as the tree, hence the stack check.
E4XNode* E4XNode::deepCopy(AvmCore* core, Toplevel* toplevel, Namespace* publicNs) {
    core->stackCheck(toplevel);
    E4XNode* copy;
    if (getClass() == kElement) {
        ElementE4XNode* e = newE4XElement(core, nullptr);
        copy = e;
        e->setQName(core, localName(), nameNamespace());
        if (E4XNamespaceList* decls = getNamespaces()) {
            uint32_t c = decls->list.length();
            auto* nl = new (core->gc) E4XNamespaceList(core->gc, c);
            for (uint32_t i = 0; i < c; i++)
                nl->list.add(decls->list.get(i));
            // The list is installed whole instead of through addInScopeNamespace, which could drop
            // or replace declarations. Having a list of its own keeps later changes to the copy
            // away from the source.
            e->namespacesForCopy(nl);
        }
        uint32_t na = numAttributes();
        if (na) {
            e->reserveAttributes(na);
            for (uint32_t i = 0; i < na; i++) {
                E4XNode* a = getAttribute(i)->deepCopy(core, toplevel, publicNs);
                // addAttribute does not set the parent, unlike appendChild, which links the child
                // copies below.
                a->setParent(e);
                e->addAttribute(a);
            }
        }
        XMLClass* xc = xmlClassOf(toplevel);
        for (uint32_t i = 0, c = numChildren(); i < c; i++) {
            E4XNode* child = getChildAt(i);
            if (!child)
                continue;
            // The settings are read at copy time, so a copy may have fewer children than its
            // source. They apply to children only: a comment copied on its own is still copied.
            if (child->getClass() == kComment && xc->ignoreComments())
                continue;
            if (child->getClass() == kProcessingInstruction && xc->ignoreProcessingInstructions())
                continue;
            E4XNode* cc = child->deepCopy(core, toplevel, publicNs);
            e->appendChild(cc);
        }
    } else {
        copy = newE4XValueNode(core, nullptr, getClass(), getValue());
        copy->setQName(core, localName(), nameNamespace());
    }
    return copy;
}

bool E4XNode::equals(Toplevel* toplevel, AvmCore* core, E4XNode* other) {
    if (this == other)
        return true;
    if (!other)
        return false;
    core->stackCheck(toplevel);
    if (getClass() != other->getClass())
        return false;
    String *an = localName(), *bn = other->localName();
    if ((an == nullptr) != (bn == nullptr))
        return false;
    if (an) {
        if (an != bn && !String::equals(an, bn))
            return false;
        // Prefixes play no part: p:x and q:x are equal when both stand for the same URI, and a
        // missing namespace counts as the empty URI.
        Namespace *na = nameNamespace(), *nb = other->nameNamespace();
        const String* ua = na ? na->getURI() : core->kEmptyString;
        const String* ub = nb ? nb->getURI() : core->kEmptyString;
        if (!sameString(ua, ub))
            return false;
    }
    if (numAttributes() != other->numAttributes() || numChildren() != other->numChildren())
        return false;
    String *va = getValue(), *vb = other->getValue();
    if ((va == nullptr) != (vb == nullptr))
        return false;
    if (va && !String::equals(va, vb))
        return false;
    // Attribute order does not matter, so each one is searched for among the other node's
    // attributes. The counts already agree, which lets one index limit serve both loops. Children,
    // below, must match position by position.
    for (uint32_t i = 0, c = numAttributes(); i < c; i++) {
        bool found = false;
        for (uint32_t j = 0; j < c && !found; j++)
            found = getAttribute(i)->equals(toplevel, core, other->getAttribute(j));
        if (!found)
            return false;
    }
    for (uint32_t i = 0, c = numChildren(); i < c; i++) {
        E4XNode *x = getChildAt(i), *y = other->getChildAt(i);
        // If either slot is empty, the two match only when both are; otherwise the nodes are
        // compared in depth.
        if (!x || !y ? x != y : !x->equals(toplevel, core, y))
            return false;
    }
    return true;
}

// ---- Value nodes ---------------------------------------------------------------------------

bool E4XValueNode::gcTrace(QzGC::GC* gc, size_t cursor) {
    E4XNode::gcTrace(gc, cursor);
    gc->markExact(value_.value());
    return false;
}

uint64_t E4XValueNode::bytesUsed() const {
    uint64_t n = E4XNode::bytesUsed();
    if (value_)
        n += value_->bytesUsed();
    return n;
}

// ---- Elements --------------------------------------------------------------------------------

bool ElementE4XNode::gcTrace(QzGC::GC* gc, size_t cursor) {
    E4XNode::gcTrace(gc, cursor);
    gc->markExact(attributes_.value());
    gc->markExact(namespaces_.value());
    // The low bit of the word is a tag and not part of the address, so it is masked off before
    // marking.
    gc->markExact(reinterpret_cast<const void*>(children_ & ~uintptr_t(1)));
    return false;
}

// Counts the element with its declarations and attributes but leaves the child nodes out, so that
// the walk in bytesUsed adds each of them once.
uint64_t ElementE4XNode::shallowBytes() const {
    uint64_t n = E4XNode::bytesUsed();
    if (namespaces_) {
        n += QzGC::GC::Size(namespaces_.value());
        for (uint32_t i = 0; i < numNamespaces(); i++)
            n += namespaces_->list.get(i)->bytesUsed();
    }
    for (uint32_t i = 0; i < numAttributes(); i++)
        n += getAttribute(i)->bytesUsed();
    if (E4XNodeList* l = childList())
        n += QzGC::GC::Size(l);
    return n;
}

uint64_t ElementE4XNode::bytesUsed() const {
    // An explicit stack: the walk must not recurse as deep as the tree.
    uint64_t n = 0;
    std::vector<const E4XNode*> stack{this};
    while (!stack.empty()) {
        const E4XNode* e = stack.back();
        stack.pop_back();
        if (e->getClass() != kElement) {
            n += e->bytesUsed();
            continue;
        }
        n += static_cast<const ElementE4XNode*>(e)->shallowBytes();
        for (uint32_t i = 0, c = e->numChildren(); i < c; i++)
            if (E4XNode* ch = e->getChildAt(i))
                stack.push_back(ch);
    }
    return n;
}

E4XNode* ElementE4XNode::getAttribute(uint32_t i) const {
    return attributes_ && i < attributes_->list.length() ? attributes_->list.get(i) : nullptr;
}

// The children word has three forms: 0 for no children, a pointer with the low bit set for a
// single child held directly, and a plain pointer for a list. The value 1 is therefore one child
// slot that is empty, which differs from having no children.
E4XNodeList* ElementE4XNode::childList() const {
    return children_ && !(children_ & 1) ? reinterpret_cast<E4XNodeList*>(children_) : nullptr;
}

uint32_t ElementE4XNode::numChildren() const {
    if (!children_)
        return 0;
    if (children_ & 1)
        return 1;
    return childList()->list.length();
}

E4XNode* ElementE4XNode::getChildAt(uint32_t i) const {
    if (children_ & 1)
        return i == 0 ? reinterpret_cast<E4XNode*>(children_ & ~uintptr_t(1)) : nullptr;
    E4XNodeList* l = childList();
    return l && i < l->list.length() ? l->list.get(i) : nullptr;
}

// An existing list is emptied and kept for reuse. The parent links of the former children are not
// touched.
void ElementE4XNode::clearChildren() {
    if (E4XNodeList* l = childList())
        l->list.clear();
    else
        children_ = 0;
}

// Does not set the node's parent; callers do that. Slot 0 of an element without a list is stored
// directly in the word, and an index past the end appends instead of leaving a gap.
void ElementE4XNode::setChildAt(uint32_t i, E4XNode* node) {
    if (!children_ || (children_ & 1)) {
        if (i == 0) {
            gcOf(this)->writeBarrier(this, &children_, reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(node) | 1));
            return;
        }
        convertToList();
    }
    E4XNodeList* l = childList();
    if (i < l->list.length())
        l->list.set(i, node);
    else
        l->list.add(node);
}

void ElementE4XNode::insertChild(uint32_t i, E4XNode* node) {
    convertToList();
    childList()->list.insert(i, node);
}

void ElementE4XNode::removeChild(uint32_t i) {
    convertToList();
    E4XNodeList* l = childList();
    if (i < l->list.length())
        l->list.removeAt(i);
}

// Goes one way only: an element that has a list keeps it, even when it drops to one child or none.
void ElementE4XNode::convertToList() {
    if (childList())
        return;
    QzGC::GC* gc = gcOf(this);
    auto* l = new (gc) E4XNodeList(gc, 2);
    // The single child is put into the list before the word is overwritten, so the element refers
    // to it throughout.
    if (children_ & 1)
        l->list.add(reinterpret_cast<E4XNode*>(children_ & ~uintptr_t(1)));
    gc->writeBarrier(this, &children_, l);
}

// Null is accepted and opens an empty slot, which replaceValue uses to make room. The first child
// is stored directly, and a second one forces the list.
void ElementE4XNode::appendChild(E4XNode* node) {
    if (node)
        node->setParent(this);
    if (!children_) {
        gcOf(this)->writeBarrier(this, &children_, reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(node) | 1));
        return;
    }
    convertToList();
    childList()->list.add(node);
}

// The size takes effect only when the list is first created; later calls change nothing.
void ElementE4XNode::reserveAttributes(uint32_t n) {
    if (!attributes_) {
        QzGC::GC* gc = gcOf(this);
        attributes_ = new (gc) E4XNodeList(gc, n);
    }
}

void ElementE4XNode::addAttribute(E4XNode* node) {
    reserveAttributes(1);
    attributes_->list.add(node);
}

void ElementE4XNode::removeAttributeAt(uint32_t i) {
    if (attributes_ && i < attributes_->list.length())
        attributes_->list.removeAt(i);
}

void ElementE4XNode::removeNamespaceAt(uint32_t i) {
    if (namespaces_ && i < namespaces_->list.length())
        namespaces_->list.removeAt(i);
}

void ElementE4XNode::namespacesForCopy(E4XNamespaceList* list) { namespaces_ = list; }

void ElementE4XNode::setNotification(ScriptObject* f) {
    // With no aux record there is no function to clear, so none is allocated just to hold null.
    if (!f && !aux_)
        return;
    if (f)
        gNotificationsSet.store(true, std::memory_order_relaxed);
    // The aux record needs a collector reference only; the core is not used.
    if (!aux_) {
        auto* aux = new (gcOf(this)) E4XNodeAux();
        aux->name = name_.value();
        aux_ = aux;
        name_ = nullptr;
    }
    aux_->notification = f;
}

ScriptObject* ElementE4XNode::getNotification() const { return aux_ ? aux_->notification.value() : nullptr; }

void ElementE4XNode::checkCycle(Toplevel* toplevel, E4XNode* node) const {
    // Every ancestor of this element holds a child: a node without children
    // can only be this one (appending fresh nodes down a deep chain then
    // costs no climb).
    if (node != this && (!node || node->numChildren() == 0))
        return;
    // Starts at this element itself, so adding a node to itself is refused with 1118 as well. A
    // loop of parent links would keep every climb to the root from ending.
    for (const E4XNode* n = this; n; n = n->getParent())
        if (n == node)
            toplevel->throwTypeError(1118);
}

void ElementE4XNode::addInScopeNamespace(AvmCore* core, Namespace* ns) {
    if (!ns || prefixUndefined(ns))
        return;
    String* p = prefixOf(ns);
    bool emptyPrefix = p && p->length() == 0;
    // An element whose name is in no namespace refuses a default namespace, because its unprefixed
    // name would then seem to belong to it. An element that has no name yet accepts the
    // declaration.
    if (emptyPrefix && localName()) {
        Namespace* own = nameNamespace();
        if (!own || own->getURI()->length() == 0)
            return;
    }
    QzGC::GC* gc = core->gc;
    if (!namespaces_)
        namespaces_ = new (gc) E4XNamespaceList(gc, 1);
    RCList<Namespace>& list = namespaces_->list;
    for (uint32_t i = 0; i < list.length(); i++) {
        Namespace* d = list.get(i);
        // One element holds one binding per prefix. The same URI again changes nothing; with p
        // bound to u1, adding p for u2 removes the old entry and puts the new one at the end.
        if (!prefixUndefined(d) && samePrefix(d, ns)) {
            if (sameUri(d, ns))
                return;
            list.removeAt(i);
            break;
        }
    }
    list.add(ns);
    // A name bound to this prefix with another URI keeps its URI without the prefix.
    auto rebind = [&](E4XNode* n) {
        Namespace* own = n->nameNamespace();
        if (own && !prefixUndefined(own) && samePrefix(own, ns) && !sameUri(own, ns))
            n->setQName(core, n->localName(),
                        new (gc) Namespace(undefinedAtom, own->getURI(), Namespace::kPublic, own->getApi()));
    };
    // If this element is p:a in u1 and p has just become u2, its name stays in u1 with an
    // undefined prefix. Its attributes are treated the same way, since they can use the prefix
    // too.
    rebind(this);
    for (uint32_t i = 0; i < numAttributes(); i++)
        rebind(getAttribute(i));
}

void ElementE4XNode::insertValue(Toplevel* toplevel, uint32_t index, Atom value) {
    AvmCore* core = toplevel->core();
    if (XMLListObject* list = asXMLList(core, value)) {
        uint32_t n = list->length();
        if (n == 0)
            return;
        // All nodes are checked before the first is linked, so a cycle error leaves the children
        // as they were.
        for (uint32_t j = 0; j < n; j++)
            checkCycle(toplevel, list->nodeAt(j));
        convertToList();
        E4XNodeList* l = childList();
        l->list.ensureCapacity(uint64_t(l->list.length()) + n);
        if (index > l->list.length())
            index = l->list.length();
        for (uint32_t j = 0; j < n; j++) {
            E4XNode* node = list->nodeAt(j);
            // Adding j keeps the list's order: x and y inserted at 1 into [a, b] give [a, x, y,
            // b].
            l->list.insert(index + j, node);
            node->setParent(this);
        }
        return;
    }
    // Checked before the slot is opened, so that a throw does not leave an empty child behind.
    if (XMLObject* x = asXML(core, value))
        checkCycle(toplevel, x->getNode());
    // Opens an empty slot at the index, which replaceValue then fills without displacing an
    // existing child.
    insertChild(index, nullptr);
    replaceValue(toplevel, index, value);
}

void ElementE4XNode::replaceValue(Toplevel* toplevel, uint32_t index, Atom value, Atom detail) {
    AvmCore* core = toplevel->core();
    uint32_t count = numChildren();
    // An index past the end becomes an append: with two children, index 7 turns into 2 and an
    // empty slot is added there to be filled.
    if (index >= count) {
        index = count;
        appendChild(nullptr);
    }
    if (XMLObject* x = asXML(core, value)) {
        E4XNode* node = x->getNode();
        // A non-attribute node is linked itself, not copied. An attribute cannot be a child, so it
        // falls through and its string value becomes a text node.
        if (node->getClass() != kAttribute) {
            if (node->getClass() == kElement)
                checkCycle(toplevel, node);
            node->setParent(this);
            // When a node replaces itself, its parent has just been set and must not be cleared
            // again.
            if (E4XNode* old = getChildAt(index); old && old != node)
                old->setParent(nullptr);
            setChildAt(index, node);
            return;
        }
    }
    if (asXMLList(core, value)) {
        // The old child goes first and the list takes its place: replacing index 1 of [a, b, c]
        // with x and y gives [a, x, y, c]. An empty list therefore just deletes the child.
        deleteByIndex(index);
        insertValue(toplevel, index, value);
        return;
    }
    String* s = core->atomToString(value);
    E4XNode* text = newE4XValueNode(core, this, kText, s);
    E4XNode* old = getChildAt(index);
    if (old)
        old->setParent(nullptr);
    setChildAt(index, text);
    // Asked only after the text is linked, so a notification function sees the updated tree. The
    // climb starts at the new text node and reaches this element through the parent given at
    // creation.
    if (text->hasNotificationInChain()) {
        Atom prev = detail;
        // A caller's detail takes precedence as the previous value. Without one, the old child's
        // own text is used, and the value stays undefined if that child had none.
        if (prev == undefinedAtom && old && old->getValue())
            prev = old->getValue()->toAtom();
        e4xNotify(toplevel, text, "textSet", s->toAtom(), prev);
    }
}

} // namespace skarvel
