// Native class 253: XMLNode, XML and the LoadVars constructor hook. Methods
// have selectors 0..13; the node and document properties are getter/setter
// pairs installed on the prototypes, with selectors from kNodeProperty and
// kDocumentProperty on.

#include "avm1/XMLNatives.h"

#include <cmath>

namespace avm1 {

namespace {

// These have to stay below kNodeProperty, because dispatchXML tells methods from properties by
// comparing the number.
enum {
    NodeCtor = 0, CloneNode, RemoveNode, InsertBefore, AppendChild, HasChildNodes, ToString,
    GetNamespaceForPrefix, GetPrefixForNamespace, XMLCtor, CreateElement, CreateTextNode, ParseXML, LoadVarsCtor
};
// Each property takes two selectors from its base, the getter even and the setter odd. nodeName,
// at index 5, has 1010 and 1011.
constexpr int kNodeProperty = 1000, kDocumentProperty = 2000;

// The position of a name decides its selector, and documentProperty switches on the number.
// Reordering or inserting names here means renumbering its cases.
const char* const kDocumentProperties[] = {"contentType", "docTypeDecl", "ignoreWhite", "loaded", "status", "xmlDecl"};
// Tied in the same way to the cases of nodeProperty. Read-only names also get a setter, whose odd
// number has no case there.
const char* const kNodeProperties[] = {"attributes", "childNodes", "firstChild", "lastChild", "nextSibling",
                                       "nodeName", "nodeType", "nodeValue", "parentNode", "previousSibling",
                                       "prefix", "localName", "namespaceURI"};

// Values script set through a document property on an object that is not a
// document (typically XML.prototype.ignoreWhite = true): documents that did
// not set their own read them from their prototype chain.
struct PrototypeDefaults : NativeData {
    // Both are counted and start as undefined, which means not set.
    ScriptAtom ignoreWhite, contentType;
    void forEachHeldValue(const std::function<void(ScriptAtom)>& f) const override {
        f(ignoreWhite);
        f(contentType);
    }
};

// Accepts nodes and documents alike, and returns null for other objects or when the native data is
// of another type.
XMLNodeCore* coreOf(ScriptObject* o) {
    if (!o || (o->kind() != ObjectKindXML::Node && o->kind() != ObjectKindXML::Document)) return nullptr;
    return dynamic_cast<XMLNodeCore*>(o->nativeData.get());
}

// Nodes refer to each other through their counted script objects, not by bare pointers. A null
// node stores undefined and gives up the old count, which may destroy the node that was linked.
void setCounted(ScriptAtom& slot, XMLNodeCore* n) {
    ScriptObject::assignCounted(slot, n ? ScriptAtom::pointer(n->owner, AtomKind::Object) : ScriptAtom::undefined());
}

XMLNodeCore* linked(ScriptAtom slot) { return coreOf(slot.object()); }

void installNativeProperties(ScriptRuntime& rt, ScriptObject* target, std::span<const char* const> names, int base) {
    if (!target || target->nativePropertiesInstalled) return;
    // Marks the object so that later calls return at once. makeNode asks again for each node it
    // creates.
    target->nativePropertiesInstalled = true;
    for (size_t i = 0; i < names.size(); ++i) {
        const int sel = base + 2 * static_cast<int>(i);
        target->addProperty(rt.intern(names[i]), rt.objectValue(rt.newNativeFunction(kXMLNatives, sel)),
                            rt.objectValue(rt.newNativeFunction(kXMLNatives, sel + 1)), VarFlags::DontEnum);
    }
}

// Looked up by name at each call, so a class that script has replaced is followed. Null if the
// global object, the class or its prototype is missing.
ScriptObject* globalPrototype(ScriptRuntime& rt, const char* className) {
    ScriptObject* cls = rt.global ? rt.getMember(rt.global, className).object() : nullptr;
    return cls ? rt.getMember(cls, rt.nPrototype).object() : nullptr;
}

// Gives an object new native data of type Core in place of what it had. The returned pointer is
// owned by the object and lives no longer than that data.
template <typename Core>
Core* bind(ScriptObject* o, uint8_t kind) {
    auto core = std::make_unique<Core>();
    Core* raw = core.get();
    // An uncounted link back. The object owns this data, so a counted one would keep both alive
    // for ever.
    raw->owner = o;
    // Native data it had before lets go of what it counted.
    if (o->nativeData)
        o->nativeData->forEachHeldValue([](ScriptAtom a) {
            if (ScriptObject* t = a.object()) t->release();
        });
    o->nativeData = std::move(core);
    o->setKind(kind);
    return raw;
}

// Makes a node without parent or children. The state says what text holds: 1 a name, 2 a plain
// value, 3 a value whose entities are not decoded yet, 0 nothing. No reference to the new object
// is taken here.
XMLNodeCore* makeNode(ScriptRuntime& rt, uint8_t type, std::u16string text, uint8_t state) {
    ScriptObject* o = rt.newObject(ObjectKindXML::Node);
    // Without an XMLNode class the object keeps the prototype newObject gave it.
    if (ScriptObject* proto = globalPrototype(rt, "XMLNode")) {
        o->setPrototype(rt.objectValue(proto));
        installNativeProperties(rt, proto, kNodeProperties, kNodeProperty);
    }
    XMLNodeCore* n = bind<XMLNodeCore>(o, ObjectKindXML::Node);
    n->type = type;
    n->text = std::move(text);
    n->textState = state;
    return n;
}

// The object script sees for a node: placeholders have none outside SWF 5.
ScriptAtom scriptObject(ScriptRuntime& rt, XMLNodeCore* n) {
    if (!n) return ScriptAtom::null();
    if (n->isPlaceholder() && rt.contentVersion() != 5) return ScriptAtom::null();
    return rt.objectValue(n->owner);
}

void refreshChildNodes(ScriptRuntime& rt, XMLNodeCore& p) {
    ScriptObject* a = p.childNodes.object();
    // Nothing to do until script has asked for childNodes once, which is when the array is made.
    if (!a) return;
    // The same array is emptied and refilled, so a reference script has kept shows the change.
    a->setLength(0);
    for (ScriptAtom c : p.children) {
        XMLNodeCore* n = linked(c);
        // A placeholder keeps its position in the array as undefined, in SWF 5 as well.
        a->pushElement(n && n->isPlaceholder() ? ScriptAtom::undefined() : scriptObject(rt, n), VarFlags::ReadOnly);
    }
}

// Links c into p at position i, from 0 up to the number of children. The caller has to have taken
// c out of its old parent and ruled out a loop, as neither is checked here.
void insertAt(ScriptRuntime& rt, XMLNodeCore& p, XMLNodeCore& c, size_t i) {
    setCounted(c.parent, &p);
    // The slot is opened as undefined and then filled through setCounted, so that the list takes
    // its own count on the child.
    p.children.insert(p.children.begin() + static_cast<std::ptrdiff_t>(i), ScriptAtom::undefined());
    setCounted(p.children[i], &c);
    // In SWF 5 the search for neighbours passes over placeholders, though they stay in the
    // children list.
    const bool skip = rt.contentVersion() == 5;
    auto usable = [&](size_t k) {
        XMLNodeCore* n = linked(p.children[k]);
        return n && !(skip && n->isPlaceholder());
    };
    XMLNodeCore *prev = nullptr, *next = nullptr;
    // Looks for the nearest usable child on the left, from i - 1 down to 0. Inserting C at 1 into
    // A, B finds A here and B in the next loop.
    for (size_t k = i; k-- > 0;)
        if (usable(k)) {
            prev = linked(p.children[k]);
            break;
        }
    for (size_t k = i + 1; k < p.children.size(); ++k)
        if (usable(k)) {
            next = linked(p.children[k]);
            break;
        }
    if (skip && c.isPlaceholder()) {
        setCounted(c.previousSibling, nullptr);
        setCounted(c.nextSibling, nullptr);
    } else {
        setCounted(c.previousSibling, prev);
        setCounted(c.nextSibling, next);
    }
    // Without a usable child before it, the new one becomes firstChild.
    if (prev) setCounted(prev->nextSibling, &c);
    else setCounted(p.firstChild, &c);
    if (next) setCounted(next->previousSibling, &c);
    refreshChildNodes(rt, p);
}

// Compares script objects and returns SIZE_MAX when c is not in the list.
size_t indexOfChild(const XMLNodeCore& p, const XMLNodeCore& c) {
    for (size_t i = 0; i < p.children.size(); ++i)
        if (p.children[i].object() == c.owner) return i;
    return SIZE_MAX;
}

// Does nothing unless the child's parent link and the parent's list agree that c belongs to p.
void removeChild(ScriptRuntime& rt, XMLNodeCore& p, XMLNodeCore& c) {
    if (linked(c.parent) != &p) return;
    const size_t i = indexOfChild(p, c);
    if (i == SIZE_MAX) return;
    // Read before the child's own links are cleared below, because the neighbours have to be
    // joined to each other.
    XMLNodeCore* prev = linked(c.previousSibling);
    XMLNodeCore* next = linked(c.nextSibling);
    if (prev) setCounted(prev->nextSibling, next);
    if (next) setCounted(next->previousSibling, prev);
    // firstChild moves on to the next sibling, or to nothing if this was the only child.
    if (linked(p.firstChild) == &c) setCounted(p.firstChild, p.children.size() == 1 ? nullptr : next);
    // The child's own links go before the list entry, which may hold its last count.
    setCounted(c.previousSibling, nullptr);
    setCounted(c.nextSibling, nullptr);
    setCounted(c.parent, nullptr);
    // Erasing moves the atom out without touching its count, which is given up only afterwards.
    // That may destroy c, so c must not be used from then on.
    ScriptAtom entry = p.children[i];
    p.children.erase(p.children.begin() + static_cast<std::ptrdiff_t>(i));
    ScriptObject::assignCounted(entry, ScriptAtom::undefined());
    refreshChildNodes(rt, p);
}

// Detaches the children at once without repairing the links between them, as they all go.
void removeAllChildren(ScriptRuntime& rt, XMLNodeCore& p) {
    std::vector<ScriptAtom> old;
    // The list is taken out first, so p already has no children while the links are cleared.
    old.swap(p.children);
    for (ScriptAtom a : old)
        if (XMLNodeCore* c = linked(a)) {
            setCounted(c->previousSibling, nullptr);
            setCounted(c->nextSibling, nullptr);
            setCounted(c->parent, nullptr);
        }
    setCounted(p.firstChild, nullptr);
    // The list's counts go last, since dropping one may destroy the child and the loop above still
    // had to reach it.
    for (ScriptAtom& a : old) ScriptObject::assignCounted(a, ScriptAtom::undefined());
    refreshChildNodes(rt, p);
}

// The child would close a loop: it is the parent or one of its ancestors.
bool wouldLoop(XMLNodeCore& p, XMLNodeCore& c) {
    for (XMLNodeCore* a = &p; a; a = linked(a->parent))
        if (a == &c) return true;
    return false;
}

// A child that is already in p stays where it is and is not moved to the end. c has to stay alive
// through removeChild, which gives up the old parent's count on it.
void appendChild(ScriptRuntime& rt, XMLNodeCore& p, XMLNodeCore& c) {
    if (wouldLoop(p, c) || linked(c.parent) == &p) return;
    if (XMLNodeCore* old = linked(c.parent)) removeChild(rt, *old, c);
    insertAt(rt, p, c, p.children.size());
}

// Nothing happens unless ref really is a child of p. As in appendChild, a c that already belongs
// to p is not moved, which also covers c and ref being the same node.
void insertBefore(ScriptRuntime& rt, XMLNodeCore& p, XMLNodeCore& c, XMLNodeCore& ref) {
    if (linked(ref.parent) != &p || indexOfChild(p, ref) == SIZE_MAX) return;
    if (wouldLoop(p, c) || linked(c.parent) == &p) return;
    if (XMLNodeCore* old = linked(c.parent)) removeChild(rt, *old, c);
    // The position is looked up after the removal, right before it is used. If ref is no longer
    // found, the child goes to the end.
    const size_t i = indexOfChild(p, ref);
    insertAt(rt, p, c, i == SIZE_MAX ? p.children.size() : i);
}

// State 1 means that text is a name. In the other states the name properties answer null.
bool hasName(const XMLNodeCore& n) { return n.textState == 1; }

// The attributes of an attributes object (its enumerable members, so not
// its prototype link), last added first.
std::vector<ScriptVariable*> attributesBackwards(ScriptObject* attrs) {
    // The pointers lead into the attributes object, so they hold only while its members are
    // neither added nor removed.
    std::vector<ScriptVariable*> out;
    if (attrs) attrs->forEachMember([&](ScriptVariable& v) { out.push_back(&v); }, true);
    return {out.rbegin(), out.rend()};
}

// Splits at the first colon unless it is the name's last unit.
void splitName(const std::u16string& name, std::u16string& prefix, std::u16string& local) {
    const size_t colon = name.find(u':');
    // "a:b" gives the prefix "a" and the local name "b". "a:" and "a" have no prefix and are local
    // names as a whole.
    if (colon == std::u16string::npos || colon + 1 == name.size()) {
        prefix.clear();
        local = name;
    } else {
        prefix = name.substr(0, colon);
        local = name.substr(colon + 1);
    }
}

// Tells whether an attribute declares a namespace and for which prefix: "xmlns:x" gives "x", and
// plain "xmlns" gives the empty prefix of the default namespace.
bool isXmlnsName(const std::u16string& name, std::u16string* declared) {
    if (name.compare(0, 5, u"xmlns") != 0) return false;
    if (name.size() > 6 && name[5] == ':') {
        if (declared) *declared = name.substr(6);
        return true;
    }
    if (declared) declared->clear();
    return true;
}

// Searches the node itself and then its ancestors, so the nearest declaration wins. An empty p
// finds the default namespace. No value means that nothing declares the prefix, which differs from
// a declaration with an empty URI.
std::optional<std::u16string> namespaceForPrefix(ScriptRuntime& rt, XMLNodeCore* n, const std::u16string& p) {
    for (; n; n = linked(n->parent))
        for (ScriptVariable* v : attributesBackwards(n->attributes.object())) {
            std::u16string declared;
            if (isXmlnsName(v->name->text, &declared) && declared == p) return rt.toString16(v->value);
        }
    return std::nullopt;
}

// Walks upwards like namespaceForPrefix but compares the values. The result is an empty string
// when the URI is the default namespace.
std::optional<std::u16string> prefixForNamespace(ScriptRuntime& rt, XMLNodeCore* n, const std::u16string& uri) {
    for (; n; n = linked(n->parent))
        for (ScriptVariable* v : attributesBackwards(n->attributes.object())) {
            std::u16string declared;
            if (isXmlnsName(v->name->text, &declared) && rt.toString16(v->value) == uri) return declared;
        }
    return std::nullopt;
}

ScriptObject* copyAttributes(ScriptRuntime& rt, ScriptObject* from) {
    ScriptObject* to = rt.newObject();
    from->forEachMember([&](ScriptVariable& v) {
        // The walk also yields the prototype link, which must not be copied as if it were an
        // attribute.
        if (v.name != rt.nProto) to->setMember(v.name, v.value);
    });
    return to;
}

// The copies come from makeNode, so cloning a document gives a plain node without its declarations
// or settings. Text is copied with its state, so entities not decoded yet stay that way in the
// copy.
XMLNodeCore* cloneNode(ScriptRuntime& rt, XMLNodeCore& src, bool deep) {
    auto copyOne = [&](XMLNodeCore& s) {
        XMLNodeCore* c = makeNode(rt, s.type, s.text, s.textState);
        if (ScriptObject* a = s.attributes.object()) ScriptObject::assignCounted(c->attributes, rt.objectValue(copyAttributes(rt, a)));
        return c;
    };
    XMLNodeCore* top = copyOne(src);
    if (!deep) return top;
    // Explicit stack of (original, copy) pairs whose children are still to copy.
    ScriptRoot keep(rt, rt.objectValue(top->owner));
    // Keeping the pairs in a vector means a deep tree does not use up the call stack. The stack
    // decides only which subtree is filled next, as the children of one node are appended in their
    // original order.
    std::vector<std::pair<XMLNodeCore*, XMLNodeCore*>> work{{&src, top}};
    while (!work.empty()) {
        auto [s, d] = work.back();
        work.pop_back();
        for (ScriptAtom a : s->children)
            if (XMLNodeCore* child = linked(a)) {
                // The copy is linked in straight away, so the rooted top keeps it alive while
                // further nodes are allocated.
                XMLNodeCore* copy = copyOne(*child);
                insertAt(rt, *d, *copy, d->children.size());
                work.emplace_back(child, copy);
            }
    }
    return top;
}

// Writes each attribute with a space before it, so the result can follow the element's name
// directly. Values go through toString16 because script may have stored something other than text.
void appendAttributes(ScriptRuntime& rt, XMLNodeCore& n, std::u16string& out) {
    for (ScriptVariable* v : attributesBackwards(n.attributes.object())) {
        out += u' ';
        out += v->name->text;
        out += u"=\"";
        out += xmlEscapeText(rt.toString16(v->value));
        out += u'"';
    }
}

// Works only with a document as this. For an element (type 1) the argument becomes the name, for
// other types the value. With a missing or undefined argument no node is made and the result stays
// unset.
XMLNodeCore* newNodeFromArgument(NativeCall& c, uint8_t type) {
    if (!getXMLDocumentCore(c.thisValue) || c.argc() < 1 || c.arg(0).isUndefined()) return nullptr;
    return makeNode(c.rt, type, c.rt.toString16(c.arg(0)), type == 1 ? 1 : 2);
}

// An explicit undefined counts as no argument, whereas null counts as one.
bool givenArgument(NativeCall& c) { return c.argc() >= 1 && !c.arg(0).isUndefined(); }

// sel is twice the property's index in kNodeProperties, plus 1 for a setter. Setters without a
// case are ignored.
void nodeProperty(NativeCall& c, XMLNodeCore& n, int sel) {
    ScriptRuntime& rt = c.rt;
    auto object = [&](XMLNodeCore* x) { c.result = x ? scriptObject(rt, x) : ScriptAtom::null(); };
    auto textOrNull = [&](const std::optional<std::u16string>& t) {
        c.result = t ? rt.string(*t) : ScriptAtom::null();
    };
    switch (sel) {
    case 0:
        // Made on the first read and kept, so that attributes script adds to the returned object
        // belong to the node.
        if (!n.attributes.isObject()) ScriptObject::assignCounted(n.attributes, rt.objectValue(rt.newObject()));
        c.result = n.attributes;
        break;
    case 1:
        // The members are copied, so later changes to the assigned object do not reach the node. A
        // value that is no object is ignored, and an object without members clears the attributes.
        if (ScriptObject* from = c.arg(0).object()) {
            ScriptObject::assignCounted(n.attributes, from->memberCount() ? rt.objectValue(copyAttributes(rt, from))
                                                                          : ScriptAtom::undefined());
            // The new attributes may declare other namespaces, so the cached URI is worked out
            // again on the next read.
            n.namespaceURI.reset();
        }
        break;
    case 2:
        // The array is built on the first read. From then on insertions and removals keep it up to
        // date through refreshChildNodes.
        if (!n.childNodes.isObject()) {
            ScriptObject::assignCounted(n.childNodes, rt.objectValue(rt.newArray()));
            refreshChildNodes(rt, n);
        }
        c.result = n.childNodes;
        break;
    case 4: object(linked(n.firstChild)); break;
    case 6: {
        XMLNodeCore* last = linked(n.firstChild);
        // The next links can only run through children, so the walk is bounded.
        for (size_t steps = 0; last && linked(last->nextSibling) && steps < n.children.size(); ++steps)
            last = linked(last->nextSibling);
        object(last);
        break;
    }
    case 8: object(linked(n.nextSibling)); break;
    case 10: c.result = hasName(n) ? rt.string(n.text) : ScriptAtom::null(); break;
    case 11:
        if (givenArgument(c)) {
            // Setting a name also turns a text node's value into a name. The prefix, local name
            // and URI are derived from the name, so the cached ones are dropped.
            n.text = rt.toString16(c.arg(0));
            n.textState = 1;
            n.prefix.reset();
            n.localName.reset();
            n.namespaceURI.reset();
        }
        break;
    case 12: c.result = rt.integer(n.type); break;
    case 14:
        // Entities are decoded on the first read, inside xmlNodeValue. A node that holds a name
        // has no value and answers null.
        c.result = n.textState == 2 || n.textState == 3 ? rt.string(xmlNodeValue(rt, n)) : ScriptAtom::null();
        break;
    case 15:
        if (givenArgument(c)) {
            n.text = rt.toString16(c.arg(0));
            // State 2 marks the text as final, so "&amp;" assigned by script stays those five
            // characters and is escaped again on output.
            n.textState = 2;
        }
        break;
    case 16: object(linked(n.parent)); break;
    case 18: object(linked(n.previousSibling)); break;
    case 20:
    case 22:
        if (!hasName(n)) {
            c.result = ScriptAtom::null();
            break;
        }
        // One split fills both the prefix and the local name, which then stay cached until
        // nodeName is set.
        if (!n.prefix) {
            std::u16string p, l;
            splitName(n.text, p, l);
            n.prefix = std::move(p);
            n.localName = std::move(l);
        }
        textOrNull(sel == 20 ? n.prefix : n.localName);
        break;
    case 24:
        if (!n.namespaceURI) {
            if (!hasName(n)) {
                c.result = ScriptAtom::null();
                break;
            }
            std::u16string p, l;
            splitName(n.text, p, l);
            // The prefix "a" of "a:b" is looked up as xmlns:a, and a name without a prefix uses
            // the default namespace. A prefix that is not declared gives an empty string, not
            // null.
            n.namespaceURI = namespaceForPrefix(rt, &n, p).value_or(u"");
        }
        textOrNull(n.namespaceURI);
        break;
    default: break;
    }
}

// A document setting read from the prototype chain (plain members, or what
// script stored through the property on a prototype).
ScriptAtom inheritedSetting(ScriptRuntime& rt, ScriptObject* doc, const char* name) {
    ScriptString* key = rt.intern(name);
    // The search starts at the prototype, as the document's own setting has been checked by the
    // caller.
    ScriptObject* p = doc->getPrototype();
    // The step limit ends the walk even if script has made the prototype chain circular.
    for (int step = 0; p && step < kMaxPrototypeSteps; ++step, p = p->getPrototype()) {
        if (auto* d = dynamic_cast<PrototypeDefaults*>(p->nativeData.get())) {
            // The first letter is enough to choose the slot, because the callers pass only
            // "ignoreWhite" and "contentType". A third setting would need a real comparison.
            ScriptAtom v = name[0] == 'i' ? d->ignoreWhite : d->contentType;
            if (!v.isUndefined()) return v;
        }
        // A variable with the Hooked flag does not end the search, which goes on to the next
        // prototype.
        if (ScriptVariable* v = p->findVariable(key); v && !(v->flags & VarFlags::Hooked)) return v->value;
    }
    return ScriptAtom::undefined();
}

// Mode 0 is on, 1 is off, and 2 means that the document has no setting of its own and takes the
// inherited one. Off if there is none to inherit.
bool effectiveIgnoreWhite(ScriptRuntime& rt, XMLDocumentCore& d) {
    if (d.ignoreWhiteMode != 2) return d.ignoreWhiteMode == 0;
    ScriptAtom v = inheritedSetting(rt, d.owner, "ignoreWhite");
    return !v.isUndefined() && rt.toBoolean(v);
}

void prototypeSetting(NativeCall& c, int sel) {
    ScriptObject* o = c.thisValue.object();
    // Only the setters of contentType (1) and ignoreWhite (5) are kept for objects that are no
    // document.
    if (!o || coreOf(o) || (sel != 1 && sel != 5) || !givenArgument(c)) return;
    // Native data of another type is never replaced. The cast below then fails and the value is
    // ignored.
    if (!o->nativeData) o->nativeData = std::make_unique<PrototypeDefaults>();
    auto* d = dynamic_cast<PrototypeDefaults*>(o->nativeData.get());
    if (!d) return;
    ScriptObject::assignCounted(sel == 5 ? d->ignoreWhite : d->contentType, c.arg(0));
}

// sel is numbered as in nodeProperty, but over kDocumentProperties. Setters called without a
// usable argument leave the old value.
void documentProperty(NativeCall& c, XMLDocumentCore& d, int sel) {
    ScriptRuntime& rt = c.rt;
    const bool given = givenArgument(c);
    // Serves getter and setter of a text that may be absent. An absent one reads as undefined, not
    // as an empty string.
    auto optionalText = [&](std::optional<std::u16string>& t, bool set) {
        if (!set) c.result = t ? rt.string(*t) : ScriptAtom::undefined();
        else if (given) t = rt.toString16(c.arg(0));
    };
    switch (sel) {
    case 0:
        // A content type set on the document itself wins. Otherwise SWF 6 and later look along the
        // prototype chain, and the form type is the last resort.
        if (!d.contentTypeDefault) {
            c.result = rt.string(d.contentType);
        } else {
            ScriptAtom v = rt.contentVersion() >= 6 ? inheritedSetting(rt, d.owner, "contentType") : ScriptAtom::undefined();
            c.result = v.isUndefined() ? rt.string(u"application/x-www-form-urlencoded") : v;
        }
        break;
    case 1:
        if (given) {
            d.contentType = rt.toString16(c.arg(0));
            d.contentTypeDefault = false;
        }
        break;
    case 2: case 3: optionalText(d.docTypeDecl, sel == 3); break;
    case 4: c.result = ScriptAtom::boolean(effectiveIgnoreWhite(rt, d)); break;
    case 5: if (given) d.ignoreWhiteMode = rt.toBoolean(c.arg(0)) ? 0 : 1; break;
    // A negative value means that loaded was never set and reads as undefined. The setter stores 0
    // or 1.
    case 6: c.result = d.loaded < 0 ? ScriptAtom::undefined() : ScriptAtom::boolean(d.loaded & 1); break;
    case 7: if (given) d.loaded = rt.toBoolean(c.arg(0)) ? 1 : 0; break;
    case 8: c.result = rt.integer(d.status); break;
    case 9:
        if (given) {
            const double v = std::trunc(rt.toNumber(c.arg(0)));
            // Values that are not finite or do not fit become 0, so the cast stays defined: 12.9
            // gives 12 and 3e9 gives 0.
            d.status = std::isfinite(v) && std::fabs(v) < 2147483648.0 ? static_cast<int32_t>(v) : 0;
        }
        break;
    case 10: case 11: optionalText(d.xmlDecl, sel == 11); break;
    default: break;
    }
}

void dispatchXML(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* self = c.thisValue.object();
    // The higher range is tested first, because document selectors are also above kNodeProperty. A
    // this that is no document may still be a prototype that takes a default.
    if (c.selector >= kDocumentProperty) {
        if (XMLDocumentCore* d = getXMLDocumentCore(c.thisValue)) documentProperty(c, *d, c.selector - kDocumentProperty);
        else prototypeSetting(c, c.selector - kDocumentProperty);
        return;
    }
    if (c.selector >= kNodeProperty) {
        if (XMLNodeCore* n = coreOf(self)) nodeProperty(c, *n, c.selector - kNodeProperty);
        return;
    }
    switch (c.selector) {
    case NodeCtor:
        // Both arguments are needed, or the object stays without a node and its methods do
        // nothing. An object that has a node already is left alone, so running the constructor
        // again does not wipe it.
        if (c.constructing && self && !coreOf(self) && c.argc() >= 2 && !c.arg(0).isUndefined() && !c.arg(1).isUndefined()) {
            XMLNodeCore* n = bind<XMLNodeCore>(self, ObjectKindXML::Node);
            // Only the low eight bits are kept, so 257 becomes type 1.
            n->type = static_cast<uint8_t>(rt.toInt32(c.arg(0)) & 0xff);
            n->text = rt.toString16(c.arg(1));
            n->textState = n->type == 1 ? 1 : 2;
            installNativeProperties(rt, self->getPrototype(), kNodeProperties, kNodeProperty);
        }
        return;
    case XMLCtor:
        // As with XMLNode, an object that is a node already is not set up a second time.
        if (c.constructing && self && !coreOf(self)) {
            const std::u16string text = givenArgument(c) ? rt.toString16(c.arg(0)) : std::u16string();
            bind<XMLDocumentCore>(self, ObjectKindXML::Document);
            installNativeProperties(rt, self->getPrototype(), kDocumentProperties, kDocumentProperty);
            installNativeProperties(rt, self->getPrototype(), kNodeProperties, kNodeProperty);
            // Without text the document starts empty and the parser does not run.
            if (!text.empty()) parseXMLDocument(rt, self, text);
        }
        return;
    case LoadVarsCtor:
        // A LoadVars object gets only its kind and no node, so the methods below ignore it.
        if (c.constructing && self) self->setKind(ObjectKindXML::LoadVars);
        return;
    default: break;
    }
    // The remaining methods need a node or document as this. Otherwise they return with the result
    // unset.
    XMLNodeCore* n = coreOf(self);
    if (!n) return;
    switch (c.selector) {
    case CloneNode:
        c.result = scriptObject(rt, cloneNode(rt, *n, c.argc() && rt.toBoolean(c.arg(0))));
        break;
    case RemoveNode:
        if (XMLNodeCore* p = linked(n->parent)) removeChild(rt, *p, *n);
        break;
    case InsertBefore: {
        XMLNodeCore* child = coreOf(c.arg(0).object());
        // A null reference does nothing at all, unlike any other value that is no node, which
        // appends the child.
        if (c.argc() < 2 || !child || c.arg(1).isNull()) break;
        if (XMLNodeCore* ref = coreOf(c.arg(1).object())) insertBefore(rt, *n, *child, *ref);
        else appendChild(rt, *n, *child);
        break;
    }
    case AppendChild:
        if (XMLNodeCore* child = coreOf(c.arg(0).object())) appendChild(rt, *n, *child);
        break;
    // Placeholders count as children here.
    case HasChildNodes: c.result = ScriptAtom::boolean(!n->children.empty()); break;
    case ToString: c.result = rt.string(serializeXML(rt, *n)); break;
    case GetNamespaceForPrefix: {
        c.result = ScriptAtom::null();
        if (!givenArgument(c)) break;
        auto ns = namespaceForPrefix(rt, n, rt.toString16(c.arg(0)));
        // A prefix bound to an empty URI answers null, the same as a prefix that is not declared.
        if (ns && !ns->empty()) c.result = rt.string(*ns);
        break;
    }
    case GetPrefixForNamespace: {
        c.result = ScriptAtom::null();
        if (!givenArgument(c)) break;
        // An empty string is a valid answer here and means the default namespace.
        if (auto p = prefixForNamespace(rt, n, rt.toString16(c.arg(0)))) c.result = rt.string(*p);
        break;
    }
    case CreateElement:
        if (XMLNodeCore* e = newNodeFromArgument(c, 1)) c.result = scriptObject(rt, e);
        break;
    case CreateTextNode:
        if (XMLNodeCore* e = newNodeFromArgument(c, 3)) c.result = scriptObject(rt, e);
        break;
    case ParseXML:
        if (getXMLDocumentCore(c.thisValue) && givenArgument(c)) parseXMLDocument(rt, self, rt.toString16(c.arg(0)));
        break;
    default: break;
    }
}

} // namespace

// Lists each counted atom a node holds. bind releases exactly these when native data is replaced,
// so a new counted member has to be added here too.
void XMLNodeCore::forEachHeldValue(const std::function<void(ScriptAtom)>& f) const {
    f(parent);
    f(firstChild);
    f(nextSibling);
    f(previousSibling);
    f(attributes);
    f(childNodes);
    for (ScriptAtom c : children) f(c);
}

XMLNodeCore* getXMLNodeCore(ScriptAtom v) { return coreOf(v.object()); }

// Accepts documents only. A plain node gives null, which the callers use to tell the two apart.
XMLDocumentCore* getXMLDocumentCore(ScriptAtom v) {
    ScriptObject* o = v.object();
    if (!o || o->kind() != ObjectKindXML::Document) return nullptr;
    return dynamic_cast<XMLDocumentCore*>(o->nativeData.get());
}

const std::u16string& xmlNodeValue(ScriptRuntime& rt, XMLNodeCore& n) {
    // Decoding is put off until the value is needed and happens once, in place. The state change
    // matters: "&amp;lt;" decodes to "&lt;", and a second pass would turn that into "<".
    if (n.textState == 3) {
        decodeXMLEntities(n.text, rt.contentVersion(), rt.useCodepage);
        n.textState = 2;
    }
    return n.text;
}

// Writes the tree with a stack of open elements instead of recursion, so its depth does not
// matter. An element "a" with the text "x" gives "<a>x</a>", and without children "<a />".
std::u16string serializeXML(ScriptRuntime& rt, XMLNodeCore& top) {
    std::u16string out;
    out.reserve(128);
    // The declarations are written only when the document itself is the node being serialised.
    if (auto* d = dynamic_cast<XMLDocumentCore*>(&top)) {
        if (d->xmlDecl) out += *d->xmlDecl;
        if (d->docTypeDecl) out += *d->docTypeDecl;
    }
    // Frames of elements whose children are being written: (node, next child).
    std::vector<std::pair<XMLNodeCore*, size_t>> open;
    // Writes everything that comes before a node's children. Text and childless elements are
    // finished here, while other elements go on the stack to be closed by the loop below.
    auto enter = [&](XMLNodeCore& n) {
        if (n.type != 1) {
            if (n.textState == 2 || n.textState == 3) out += xmlEscapeText(xmlNodeValue(rt, n));
            return;
        }
        // A document gets no tag of its own, so only its content appears.
        const bool named = hasName(n) && !n.isDocument();
        if (named) {
            out += u'<';
            out += n.text;
        }
        appendAttributes(rt, n, out);
        if (n.children.empty()) {
            if (named) out += u" />";
            return;
        }
        if (named) out += u'>';
        open.emplace_back(&n, 0);
    };
    enter(top);
    while (!open.empty()) {
        auto& [n, next] = open.back();
        if (next < n->children.size()) {
            // The position is moved on before enter runs, because enter may grow the vector and
            // leave n and next dangling. Neither is used again in this round.
            XMLNodeCore* child = linked(n->children[next++]);
            if (child) enter(*child);
            continue;
        }
        if (hasName(*n) && !n->isDocument()) {
            out += u"</";
            out += n->text;
            out += u'>';
        }
        open.pop_back();
    }
    return out;
}

// Replaces the content of a document with the parsed text and leaves the outcome in its status.
// current is the innermost open element: start tags move it down and end tags move it up.
void parseXMLDocument(ScriptRuntime& rt, ScriptObject* docObject, std::u16string_view text) {
    XMLDocumentCore* doc = getXMLDocumentCore(rt.objectValue(docObject));
    if (!doc) return;
    ScriptRoot keep(rt, rt.objectValue(docObject));
    // The tokens are offsets into this copy, so it has to last until the loop is done.
    const std::u16string source(text);
    // Reset.
    doc->type = 1;
    // Only the content is reset. The ignoreWhite and contentType settings stay and apply to the
    // new text.
    doc->xmlDecl.reset();
    doc->docTypeDecl.reset();
    setCounted(doc->parent, nullptr);
    setCounted(doc->nextSibling, nullptr);
    setCounted(doc->previousSibling, nullptr);
    removeAllChildren(rt, *doc);
    ScriptObject::assignCounted(doc->attributes, ScriptAtom::undefined());
    doc->text.clear();
    // State 0 means neither a name nor a value, so nodeName and nodeValue of the document are
    // null.
    doc->textState = 0;

    const int version = rt.contentVersion();
    // The whitespace setting is read once here and holds for the whole text.
    XMLTokenizer tokenizer(source, version, rt.useCodepage, effectiveIgnoreWhite(rt, *doc));
    XMLNodeCore* current = doc;
    XMLToken tok;
    int status;
    auto slice = [&](const XMLToken& t) { return source.substr(t.start, t.length); };
    for (;;) {
        status = tokenizer.nextToken(tok);
        // Any status but 0 ends the loop. -1 is the normal end and is turned into 0 below.
        if (status != 0) break;
        if (tok.kind == 1 && tok.endTag) {
            // The first unit of an end tag's token is skipped to get the bare name.
            const std::u16string_view name = std::u16string_view(source).substr(tok.start + 1, tok.length - 1);
            // The name has to match exactly, including case. The document itself can never be
            // closed by a tag.
            if (current != doc && hasName(*current) && current->text == name) {
                current = linked(current->parent);
                continue;
            }
            // Tells two errors apart. In "<a><b></a>" the tag closes the parent of b, so b was
            // left open and the status is -9. In "<a></b>" nothing matches and it is -10. Only one
            // level up is checked.
            status = -10;
            XMLNodeCore* up = linked(current->parent);
            if (up && hasName(*up) && up->text == name) status = -9;
            break;
        }
        if (tok.kind == 1) {
            XMLNodeCore* e = makeNode(rt, 1, slice(tok), 1);
            if (!tok.attributes.empty()) {
                ScriptObject* attrs = rt.newObject();
                ScriptObject::assignCounted(e->attributes, rt.objectValue(attrs));
                // Set last first, so the first of two equal names wins and the
                // table, walked backwards, gives the source order.
                for (auto it = tok.attributes.rbegin(); it != tok.attributes.rend(); ++it)
                    attrs->setMember(rt.intern(it->first), rt.string(it->second));
            }
            // Linking the node in makes it reachable from the rooted document.
            insertAt(rt, *current, *e, current->children.size());
            // An element that closes itself takes no children, so the nodes after it become its
            // siblings.
            if (!tok.emptyElement) current = e;
            if (ScriptObject* attrs = e->attributes.object()) {
                ScriptVariable* id = attrs->findVariable(rt.intern("id"), true);
                const std::u16string idText = id ? rt.toString16(id->value) : std::u16string();
                // Elements with an id that is not empty can be reached by it: from SWF 8 on
                // through the document's idMap object, before that as a member of the document
                // itself.
                if (!idText.empty()) {
                    ScriptString* key = rt.intern(idText);
                    ScriptObject* holder = docObject;
                    if (version >= 8) {
                        holder = rt.toScriptObject(rt.getMember(docObject, "idMap"));
                        if (!holder) {
                            holder = rt.newObject();
                            rt.setMember(docObject, "idMap", rt.objectValue(holder));
                        }
                    }
                    // With two equal ids the later element replaces the earlier one.
                    holder->setMember(key, rt.objectValue(e->owner));
                }
            }
        } else if (tok.kind == 3 || tok.kind == 6) {
            // State 3 leaves the decoding to xmlNodeValue and is used only where an ampersand
            // occurs. Text of kind 6 is taken literally, whatever it contains.
            XMLNodeCore* t = makeNode(rt, 3, slice(tok), tok.kind == 3 && tok.hasAmpersand ? 3 : 2);
            insertAt(rt, *current, *t, current->children.size());
        } else if (tok.kind == 4 || tok.kind == 5) {
            // Several tokens of kind 4 are joined in order, whereas a later document type replaces
            // the earlier one.
            if (tok.kind == 4) doc->xmlDecl = doc->xmlDecl.value_or(u"") + slice(tok);
            else doc->docTypeDecl = slice(tok);
            // SWF 5 also gets an empty node that keeps the declaration's place among the children.
            if (version == 5) {
                XMLNodeCore* ph = makeNode(rt, static_cast<uint8_t>(tok.kind), u"", 2);
                insertAt(rt, *current, *ph, current->children.size());
            }
        }
    }
    if (status == -1) status = 0;
    // The text ended with an element still open, as in "<a><b></b>", where current is still a.
    if (status == 0 && current != doc) status = -9;
    // After an error the nodes read so far stay in the document, and only the status tells script
    // about it.
    doc->status = status;
}

void installXMLNatives(ScriptRuntime& rt) {
    const NativeMethod nodeMethods[] = {
        {"cloneNode", CloneNode}, {"removeNode", RemoveNode}, {"insertBefore", InsertBefore},
        {"appendChild", AppendChild}, {"hasChildNodes", HasChildNodes}, {"toString", ToString},
        {"getNamespaceForPrefix", GetNamespaceForPrefix}, {"getPrefixForNamespace", GetPrefixForNamespace}};
    ScriptObject* nodeProto = installNativeClass(rt, kXMLNatives, dispatchXML, NodeCtor, "XMLNode", nodeMethods);
    // Installed here so that the properties exist before the first node is made.
    installNativeProperties(rt, nodeProto, kNodeProperties, kNodeProperty);
    const NativeMethod docMethods[] = {
        {"createElement", CreateElement}, {"createTextNode", CreateTextNode}, {"parseXML", ParseXML}};
    ScriptObject* docProto = installNativeClass(rt, kXMLNatives, dispatchXML, XMLCtor, "XML", docMethods);
    // Documents inherit the node methods and properties through this link, which is why XMLNode
    // has to be installed first.
    docProto->setPrototype(rt.objectValue(nodeProto));
    installNativeProperties(rt, docProto, kDocumentProperties, kDocumentProperty);
    // LoadVars shares the dispatcher only for its constructor and gets no methods from here.
    installNativeClass(rt, kXMLNatives, dispatchXML, LoadVarsCtor, "LoadVars", {});
}

} // namespace avm1
