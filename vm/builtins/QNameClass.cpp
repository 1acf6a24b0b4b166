/*
 * Implements the script-visible qualified name: an object wrapping one Multiname, and the class
 * object that builds such objects from script arguments. Both ways of making one end in
 * newQName(const Multiname&), which allocates the object and then calls init to give it its name
 * holder. A null name or namespace in the Multiname stands for "any", and the getters turn that
 * back into "*" or null for the script.
 */
#include "vm/builtins/QNameClass.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/Namespace.h"
#include "vm/NamespaceSet.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/VTable.h"

namespace skarvel {

// ---- QNameObject ----------------------------------------------------------------------

QNameObject::QNameObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}

QNameObject::~QNameObject() = default;

// The reference points into the current holder, which init replaces rather than edits, so don't
// keep it across an init. Before the first init it refers to a shared empty name.
const Multiname& QNameObject::multiname() const {
    static const Multiname kNone;
    return name_ ? name_->name.get() : kNone;
}

void QNameObject::init(const Multiname& mn) {
    auto* h = new (gc()) E4XNameHolder();
    h->name.setMultiname(mn);
    name_ = h;
}

bool QNameObject::gcTrace(QzGC::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    gc->markExact(name_.value());
    return false;
}

String* QNameObject::get_localName() {
    String* n = multiname().getName();
    return n ? n : core()->kAsterisk;
}

Atom QNameObject::get_uri() {
    const Multiname& mn = multiname();
    if (mn.isNsset())
        return core()->kEmptyString->toAtom();
    Namespace* ns = mn.getNamespace();
    return ns ? ns->getURI()->toAtom() : nullObjectAtom;
}

// Enumeration runs 0, 1, 2 and back to 0, which ends it; 1 stands for uri and 2 for localName in
// nextName and nextValue.
int32_t QNameObject::nextNameIndex(int32_t index) { return index < 2 ? index + 1 : 0; }

Atom QNameObject::nextName(int32_t index) {
    AvmCore* c = core();
    if (index == 1)
        return c->internConstantStringLatin1("uri")->toAtom();
    if (index == 2)
        return c->internConstantStringLatin1("localName")->toAtom();
    return nullStringAtom;
}

Atom QNameObject::nextValue(int32_t index) {
    if (index == 1)
        return get_uri();
    if (index == 2)
        return get_localName()->toAtom();
    return undefinedAtom;
}

QNameObject* asQName(AvmCore* core, Atom a) { return static_cast<QNameObject*>(core->isQName(a)); }

// ---- QNameClass -----------------------------------------------------------------------

QNameClass::QNameClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<QNameObject>;
    createDefaultPrototype();
}

QNameClass::~QNameClass() = default;

QNameClass* qnameClassOf(Toplevel* toplevel) {
    return static_cast<QNameClass*>(toplevel->getBuiltinClass(kQNameClassId));
}

QNameObject* QNameClass::newQName(const Multiname& mn) {
    VTable* ivt = ivtable();
    auto* q = ::new (allocScriptObject(ivt, sizeof(QNameObject))) QNameObject(ivt, prototypePtr());
    Multiname copy = mn;
    copy.setAttr(false);
    q->init(copy);
    return q;
}

// The name is settled first because an undefined namespace depends on it: with "*" it means any
// namespace, otherwise the default XML namespace or, without one, the public one. So QName("*")
// has a null uri.
QNameObject* QNameClass::newQName(Atom nsAtom, Atom nameAtom) {
    AvmCore* c = core();
    String* name;
    if (QNameObject* q = asQName(c, nameAtom))
        name = q->multiname().getName();
    else if (nameAtom == undefinedAtom)
        name = c->kEmptyString;
    else
        name = c->internAtom(nameAtom);
    if (name && String::equals(name, c->kAsterisk))
        name = nullptr;
    Namespace* ns;
    if (nsAtom == undefinedAtom) {
        if (!name)
            return newQName(Multiname(static_cast<Namespace*>(nullptr), nullptr));
        ns = c->dxns();
        if (!ns)
            ns = c->findPublicNamespace();
    } else if (isNull(nsAtom)) {
        ns = nullptr;
    } else if (isNamespace(nsAtom)) {
        ns = static_cast<Namespace*>(atomPtr(nsAtom));
    } else {
        ns = c->newNamespace(nsAtom);
    }
    return newQName(Multiname(ns, name));
}

// Arguments start at argv[1], as argv[0] is the receiver. A lone QName comes back as the same
// object; with two arguments a new one is built, taking just the local name from a QName passed
// second.
Atom QNameClass::call(int32_t argc, Atom* argv) {
    if (argc == 1 && core()->isQName(argv[1]))
        return argv[1];
    return construct(argc, argv);
}

Atom QNameClass::construct(int32_t argc, Atom* argv) {
    AvmCore* c = core();
    if (argc == 0)
        return newQName(undefinedAtom, c->kEmptyString->toAtom())->toAtom();
    if (argc == 1) {
        if (c->isQName(argv[1]))
            return argv[1];
        return newQName(undefinedAtom, argv[1])->toAtom();
    }
    return newQName(argv[1], argv[2])->toAtom();
}

} // namespace skarvel
