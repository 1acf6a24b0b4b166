/*
 * Turns script values into E4X nodes and wraps them as XML and XMLList objects. Calls and
 * constructors of both classes lead to toXML or toXMLList, which return or wrap values that are
 * already XML and send the rest as text through parseToWrapper. That builder hangs the parsed
 * nodes under a temporary wrapper element, and the two converters detach the children they keep,
 * so a parsed result has no parent. The ignore settings are read from the XML class object during
 * the parse, so they govern lists as well. Constructing the XML class also connects the core to
 * the E4X hooks defined first.
 */
#include "vm/builtins/XMLClass.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/CompatibilityFlags.h"
#include "vm/Toplevel.h"
#include "vm/VTable.h"
#include "vm/builtins/QNameClass.h"
#include "vm/builtins/XMLListClass.h"
#include "vm/builtins/XMLListObject.h"
#include "vm/builtins/XMLObject.h"
#include "vm/builtins/XMLParser16.h"

namespace skarvel {

namespace {

// What the core's equality and conversions need of the E4X classes. It
// keeps no state, so one object serves every core.
class E4XSupportImpl : public E4XSupport {
public:
    // An empty list equals undefined and a one-item list compares as its item. Two lists are equal
    // when they have the same length and their items match pairwise, so two empty lists are equal
    // too.
    bool xmlListEquals(ScriptObject* list, Atom other) override {
        auto* l = static_cast<XMLListObject*>(list);
        AvmCore* core = l->core();
        if (other == undefinedAtom && l->length() == 0)
            return true;
        if (XMLListObject* o = asXMLList(core, other)) {
            if (o->length() != l->length())
                return false;
            // itemAt may create the XML object for a bare node and store it, so a comparison can
            // fill in slots of both lists.
            for (uint32_t i = 0; i < l->length(); i++)
                if (core->abstractEquals(l->itemAt(i)->toAtom(), o->itemAt(i)->toAtom()) != trueAtom)
                    return false;
            return true;
        }
        if (l->length() == 1)
            return core->abstractEquals(l->itemAt(0)->toAtom(), other) == trueAtom;
        return false;
    }
    bool xmlEquals(ScriptObject* a, ScriptObject* b) override {
        auto* x = static_cast<XMLObject*>(a);
        auto* y = static_cast<XMLObject*>(b);
        E4XNode *nx = x->getNode(), *ny = y->getNode();
        constexpr uint32_t kTextLike = E4XNode::kText | E4XNode::kCDATA | E4XNode::kAttribute;
        // One text-like side is enough to compare by string, provided the other has simple
        // content: an attribute holding 5 equals <a>5</a> although the node classes differ. Two
        // elements take the structural comparison below.
        if (((nx->getClass() & kTextLike) && ny->hasSimpleContent()) ||
            ((ny->getClass() & kTextLike) && nx->hasSimpleContent()))
            return String::equals(x->toString(), y->toString());
        return nx->equals(x->toplevel(), x->core(), ny);
    }
    bool hasSimpleContent(ScriptObject* xml) override {
        return static_cast<XMLObject*>(xml)->getNode()->hasSimpleContent();
    }
    void* xmlNode(ScriptObject* xml) override { return static_cast<XMLObject*>(xml)->getNode(); }
    Atom qnameUri(ScriptObject* qname) override { return static_cast<QNameObject*>(qname)->get_uri(); }
    String* qnameLocalName(ScriptObject* qname) override {
        const Multiname& mn = static_cast<QNameObject*>(qname)->multiname();
        // A multiname without a name is the wildcard, so the caller gets the asterisk string
        // rather than null.
        return mn.getName() ? mn.getName() : qname->core()->kAsterisk;
    }
    String* toXMLString(ScriptObject* xmlOrList) override {
        AvmCore* core = xmlOrList->core();
        if (XMLObject* x = asXML(core, xmlOrList->toAtom()))
            return x->toXMLString();
        // The cast is unchecked: whatever is not XML must be a list here.
        return static_cast<XMLListObject*>(xmlOrList)->toXMLString();
    }
};

E4XSupportImpl gE4XSupport;

// Tab, line feed, carriage return and space are the white space of XML. An empty string counts as
// blank, since the loop never runs.
bool isBlank(const String* s) {
    for (int32_t i = 0; i < s->length(); i++) {
        uint32_t u = String::codeUnitAt(s, i);
        if (u != 9 && u != 10 && u != 13 && u != 32)
            return false;
    }
    return true;
}

// The name of an element as its start tag wrote it.
bool endTagNames(const E4XNode* e, const String* endName) {
    String* local = e->localName();
    Namespace* ns = e->nameNamespace();
    uintptr_t p = ns ? ns->getPrefix() : undefinedAtom;
    // The prefix is a tagged atom. Its low three bits must say string and its address part must
    // not be zero, so undefined and a null string both end in the comparison without a prefix.
    String* prefix = (p & 7) == kStringType && p > 7 ? static_cast<String*>(atomPtr(p)) : nullptr;
    if (!prefix || prefix->length() == 0)
        return local && String::equals(local, endName);
    int32_t pl = prefix->length();
    // The parts are compared in place, without building a joined string. Prefix "ab" and local
    // name "item" need 2 + 1 + 4 = 7 units; checking this first keeps the indexes below in range.
    if (!local || endName->length() != pl + 1 + local->length())
        return false;
    for (int32_t i = 0; i < pl; i++)
        if (String::codeUnitAt(endName, i) != String::codeUnitAt(prefix, i))
            return false;
    if (String::codeUnitAt(endName, pl) != ':')
        return false;
    for (int32_t i = 0; i < local->length(); i++)
        if (String::codeUnitAt(endName, pl + 1 + i) != String::codeUnitAt(local, i))
            return false;
    return true;
}

} // namespace

XMLClass::XMLClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<XMLObject>;
    // The hook object has static storage, so this pointer stays valid as long as the core can use
    // it.
    core()->e4x = &gE4XSupport;
    createDefaultPrototype();
}

XMLClass::~XMLClass() = default;

XMLClass* xmlClassOf(Toplevel* toplevel) { return static_cast<XMLClass*>(toplevel->getBuiltinClass(kXMLClassId)); }

// Each call makes a new object around the node and records nothing on the node here, so several
// XML objects can share one node. Compare getNode() to find out whether two of them are the same
// XML.
XMLObject* XMLClass::newXML(E4XNode* node) {
    VTable* ivt = ivtable();
    auto* x = ::new (allocScriptObject(ivt, sizeof(XMLObject))) XMLObject(ivt, prototypePtr());
    x->init(node, core()->findPublicNamespace());
    return x;
}

Atom XMLClass::call(int32_t argc, Atom* argv) {
    // argv[0] is the receiver and is not counted in argc, so the first script argument is argv[1].
    Atom v = argc > 0 ? argv[1] : undefinedAtom;
    // With the empty string put in, XML(null) gives an empty text node; toXML itself would throw
    // 1009 or 1010.
    if (isNullOrUndefined(v))
        v = core()->kEmptyString->toAtom();
    return toXML(v);
}

Atom XMLClass::construct(int32_t argc, Atom* argv) {
    AvmCore* c = core();
    Atom v = argc > 0 ? argv[1] : undefinedAtom;
    if (isNullOrUndefined(v))
        v = c->kEmptyString->toAtom();
    // Here construct differs from call, which hands back the same object: the node is copied, so
    // changes to the new XML do not reach the source. Text needs no copy because parsing makes new
    // nodes.
    if (c->isXML(v) || c->isXMLList(v)) {
        XMLObject* x = asXML(c, toXML(v));
        return newXML(x->getNode()->deepCopy(c, toplevel(), x->publicNs()))->toAtom();
    }
    return toXML(v);
}

Atom XMLClass::toXML(Atom value) {
    AvmCore* c = core();
    Toplevel* tl = toplevel();
    // throwTypeError does not return, so the code after each check may rely on the condition.
    if (isNull(value))
        tl->throwTypeError(1009);
    if (value == undefinedAtom)
        tl->throwTypeError(1010);
    if (c->isXML(value))
        return value;
    if (XMLListObject* list = asXMLList(c, value)) {
        if (list->length() != 1)
            tl->throwTypeError(1088);
        return list->itemAt(0)->toAtom();
    }
    Namespace* dxns = c->dxns();
    // Other values go through their string form, so the number 5 becomes a text node holding "5".
    ElementE4XNode* wrapper = parseToWrapper(c->atomToString(value), dxns);
    uint32_t n = wrapper->numChildren();
    E4XNode* result = nullptr;
    // A single child is taken whatever its kind. Among several, exactly one must be an element and
    // any plain text must be blank: a blank, a comment and <a/> give a, while "<a/><b/>" and
    // "x<a/>" throw 1088.
    if (n == 1) {
        result = wrapper->getChildAt(0);
    } else if (n > 1) {
        for (uint32_t i = 0; i < n; i++) {
            E4XNode* child = wrapper->getChildAt(i);
            uint32_t k = child->getClass();
            if (k == E4XNode::kElement) {
                if (result)
                    tl->throwTypeError(1088);
                result = child;
            } else if (k == E4XNode::kText && !isBlank(child->getValue())) {
                tl->throwTypeError(1088);
            }
        }
        if (!result)
            tl->throwTypeError(1088);
    }
    // Empty input leaves the wrapper without children and still has to give an XML value, so an
    // empty text node is made.
    if (!result)
        return newXML(newE4XValueNode(c, nullptr, E4XNode::kText, c->kEmptyString))->toAtom();
    // Without this the wrapper would show up as the parent of the result.
    result->setParent(nullptr);
    return newXML(result)->toAtom();
}

ElementE4XNode* XMLClass::parseToWrapper(String* text, Namespace* dxns) {
    AvmCore* c = core();
    Toplevel* tl = toplevel();
    Namespace* publicNs = c->findPublicNamespace();
    const CompatibilityFlags* flags = c->currentCompatibilityFlags();
    bool cutAtNul = !(flags && flags->has(CompatibilityFlags::kXMLCutAtNul));
    bool endTagRule = flags && flags->has(CompatibilityFlags::kXMLEndTagMatch);
    XMLParser16 parser(c, text, cutAtNul);
    parser.setIgnoreWhitespace(get_ignoreWhitespace());
    parser.setTrimText(true);

    ElementE4XNode* wrapper = newE4XElement(c, nullptr);
    String* dxnsUri = dxns ? dxns->getURI() : c->kEmptyString;
    if (dxns) {
        // Tags without a prefix look up the empty prefix, so declaring it on the wrapper gives
        // top-level elements the default namespace.
        wrapper->addInScopeNamespace(c, new (c->gc) Namespace(Namespace::stringAtom(c->kEmptyString), dxnsUri,
                                                            Namespace::kPublic, dxns->getApi()));
        wrapper->setQName(c, c->kparent, dxns);
    }
    E4XNode* current = wrapper;
    E4XPrefixScope scope;
    // The scope moves in step with current. Each start tag is paired with one leave(), at once for
    // an empty tag and otherwise at its end tag; a missed leave() would let prefixes leak into
    // later siblings.
    scope.enter(wrapper);
    XMLParserToken token(c->gc);
    int32_t r;
    while ((r = parser.getNext(token)) == XMLParser16::kOk) {
        switch (token.type) {
        case XMLParserToken::kTag: {
            String* name = token.text;
            // End tags arrive as tag tokens whose text starts with a slash, so "/item" closes
            // "item".
            if (name->length() > 0 && String::codeUnitAt(name, 0) == '/') {
                String* endName = c->internSubstring(name, 1, name->length());
                bool closes = endTagNames(current, endName);
                if (!closes && current != wrapper) {
                    String* local = current->localName();
                    Namespace* ns = current->nameNamespace();
                    const String* uri = ns ? ns->getURI() : c->kEmptyString;
                    bool sameAsDefault = String::equals(uri, dxnsUri);
                    bool localMatch = local && String::equals(local, endName);
                    closes = endTagRule ? (localMatch && sameAsDefault) : (localMatch || !sameAsDefault);
                }
                if (closes) {
                    // The wrapper has to stay open until the input ends, so no end tag may close
                    // it.
                    if (current == wrapper)
                        tl->throwTypeError(1088);
                    current = current->getParent();
                    scope.leave();
                    break;
                }
                // The error depends on depth: "<a></b>" fails directly below the wrapper with
                // 1088, while "<r><a></b></r>" fails one level deeper with 1085, naming a.
                if (current == wrapper || current->getParent() == wrapper)
                    tl->throwTypeError(1088);
                String* local = current->localName() ? current->localName() : c->kEmptyString;
                tl->throwTypeError(1085, local, local);
            }
            ElementE4XNode* e = newE4XElement(c, nullptr);
            current->appendChild(e);
            // Attributes come before the name, because the prefix of the tag may be declared on
            // the tag itself, as in <p:a xmlns:p="u">.
            e->setAttributesFromTag(c, tl, token.attributes, publicNs, &scope);
            Namespace* ns = e->findNamespaceForPrefix(c, tl, name, false, &scope);
            e->setQName(c, name, ns ? ns : publicNs);
            if (!token.empty)
                current = e;
            else
                scope.leave();
            break;
        }
        case XMLParserToken::kText: {
            String* s = token.text;
            // With white space kept, an empty text token still becomes a node and counts as a
            // child.
            if (s->length() == 0 && get_ignoreWhitespace())
                break;
            // Interning lets equal short texts share one string.
            if (s->length() <= 31)
                s = c->internString(s);
            current->appendChild(newE4XValueNode(c, nullptr, E4XNode::kText, s));
            break;
        }
        case XMLParserToken::kCDATA:
            current->appendChild(newE4XValueNode(c, nullptr, E4XNode::kCDATA, token.text));
            break;
        case XMLParserToken::kComment:
            if (!get_ignoreComments())
                current->appendChild(newE4XValueNode(c, nullptr, E4XNode::kComment, token.text));
            break;
        case XMLParserToken::kProcessingInstruction: {
            if (get_ignoreProcessingInstructions())
                break;
            String* s = token.text;
            // The first space ends the target, and any white space after it is skipped: "go  x=1"
            // gives target "go" and value "x=1". Without a space the whole text is the target and
            // the value is empty.
            int32_t sp = String::indexOfCharCode(s, ' ');
            String* target = s;
            String* value = c->kEmptyString;
            if (sp >= 0) {
                target = c->internSubstring(s, 0, sp);
                int32_t v = sp;
                while (v < s->length()) {
                    uint32_t u = String::codeUnitAt(s, v);
                    if (u != 9 && u != 10 && u != 13 && u != 32)
                        break;
                    v++;
                }
                value = String::substringRange(c, s, v, s->length());
            }
            E4XNode* pi = newE4XValueNode(c, nullptr, E4XNode::kProcessingInstruction, value);
            pi->setQName(c, target, publicNs);
            current->appendChild(pi);
            break;
        }
        default: // declarations are skipped
            break;
        }
    }
    if (r != XMLParser16::kEnd)
        tl->throwTypeError(XMLParser16::errorId(r));
    // An element is still open at the end of the input. The innermost one is named, so "<r><a>"
    // reports a.
    if (current != wrapper) {
        String* local = current->localName() ? current->localName() : c->kEmptyString;
        tl->throwTypeError(1085, local, local);
    }
    return wrapper;
}

// ---- XMLList class --------------------------------------------------------------------

XMLListClass::XMLListClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<XMLListObject>;
    createDefaultPrototype();
}

XMLListClass::~XMLListClass() = default;

XMLListClass* xmlListClassOf(Toplevel* toplevel) {
    return static_cast<XMLListClass*>(toplevel->getBuiltinClass(kXMLListClassId));
}

XMLListObject* XMLListClass::newList(ScriptObject* targetObject, const Multiname* targetProperty) {
    VTable* ivt = ivtable();
    auto* l = ::new (allocScriptObject(ivt, sizeof(XMLListObject))) XMLListObject(ivt, prototypePtr());
    // Setting the target, even to null, also marks it as settled, so a new list starts in a known
    // state.
    l->setTarget(targetObject, targetProperty);
    return l;
}

Atom XMLListClass::call(int32_t argc, Atom* argv) {
    Atom v = argc > 0 ? argv[1] : undefinedAtom;
    if (isNullOrUndefined(v))
        v = core()->kEmptyString->toAtom();
    return toXMLList(v);
}

Atom XMLListClass::construct(int32_t argc, Atom* argv) {
    Atom v = argc > 0 ? argv[1] : undefinedAtom;
    // The new list has its own entries but shares the nodes of the source, unlike new XML(), which
    // copies them.
    if (XMLListObject* src = asXMLList(core(), v)) {
        XMLListObject* l = newList(src->targetObject(), src->hasTargetProperty() ? &src->targetProperty() : nullptr);
        l->append(v);
        return l->toAtom();
    }
    return call(argc, argv);
}

Atom XMLListClass::toXMLList(Atom value) {
    AvmCore* c = core();
    Toplevel* tl = toplevel();
    if (isNull(value))
        tl->throwTypeError(1009);
    if (value == undefinedAtom)
        tl->throwTypeError(1010);
    if (c->isXMLList(value))
        return value;
    if (XMLObject* x = asXML(c, value)) {
        E4XNode* node = x->getNode();
        E4XNode* parent = node->getParent();
        Multiname mn;
        bool named = node->getQName(mn, x->publicNs());
        // The parent and name of the node become the target, so a later write through the list can
        // find where the node belongs.
        XMLListObject* l = newList(parent ? xmlClassOf(tl)->newXML(parent) : nullptr, named ? &mn : nullptr);
        l->appendNode(node);
        return l->toAtom();
    }
    String* s = c->atomToString(value);
    int32_t n = s->length();
    // Strips the anonymous tags: "<><a/><b/></>" has 13 units, and the range 2 to 10 leaves
    // "<a/><b/>". The minimum of 5 keeps the two markers from overlapping, and "<></>" gives an
    // empty list.
    if (n >= 5 && String::matchesLatin1(s, "<>", 2, 0) && String::matchesLatin1(s, "</>", 3, n - 3))
        s = String::substringRange(c, s, 2, n - 3);
    Namespace* dxns = c->dxns();
    ElementE4XNode* wrapper = xmlClassOf(tl)->parseToWrapper(s, dxns);
    XMLListObject* l = newList();
    // The wrapper that declared the default namespace is left behind, so each child gets the
    // declaration itself. All of them share this one object.
    Namespace* decl = nullptr;
    if (dxns)
        decl = new (c->gc) Namespace(Namespace::stringAtom(c->kEmptyString), dxns->getURI(), Namespace::kPublic,
                                     dxns->getApi());
    // There is no rule of a single root here: every child becomes an item, so "a<b/>" gives a text
    // node and an element.
    for (uint32_t i = 0, count = wrapper->numChildren(); i < count; i++) {
        E4XNode* child = wrapper->getChildAt(i);
        child->setParent(nullptr);
        if (decl)
            child->addInScopeNamespace(c, decl);
        l->appendNode(child);
    }
    return l->toAtom();
}

} // namespace skarvel
