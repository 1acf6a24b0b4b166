/*
 * Turns property operations on a proxy object into calls of methods that script can override, and
 * hands the results back in the form the VM expects. The class object looks up the method bindings
 * once, while it is constructed; an instance later fetches its class by id, picks a binding and
 * runs the method found in its own virtual table. Access by multiname or integer index is first
 * reduced to a name atom, so it shares the atom path.
 */
#include "vm/builtins/ProxyClass.h"

#include "gc/GCHeap.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/MethodEnv.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/VTable.h"
#include "vm/builtins/QNameClass.h"

#include <cstring>

namespace skarvel {

namespace {
const char kProxyNamespaceURI[] = "http://www.vexli.com/2006/actionscript/tevix/proxy";
// Indexed by ProxyClass::Forward, here and in the constructor's loop, so the order must stay that
// of the enum. A new enumerator without a name here would leave a null pointer for the constructor
// to intern.
const char* const kForwardNames[ProxyClass::kForwardCount] = {
    "getProperty", "setProperty", "hasProperty", "deleteProperty", "callProperty",
    "getDescendants", "nextNameIndex", "nextName", "nextValue",
};
// Argument vectors up to this size are built on the machine stack.
constexpr size_t kStackArgBytes = 4000;
} // namespace

ProxyClass::ProxyClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<ProxyObject>;
    createDefaultPrototype();
    AvmCore* c = core();
    Toplevel* tl = toplevel();
    Namespace* ns = c->internNamespace(
        c->newNamespaceForURI(c->internConstantStringLatin1(kProxyNamespaceURI), Namespace::kPublic));
    // The lookup uses Proxy's own instance traits, yet forward applies the method ids to the
    // object's own table, so a subclass must keep these methods at the same ids.
    Traits* itraits = ivtable()->traits();
    for (int32_t i = 0; i < kForwardCount; i++) {
        Multiname mn(ns, c->internConstantStringLatin1(kForwardNames[i]));
        bindings_[i] = tl->getBinding(itraits, &mn);
    }
}

ProxyObject::ProxyObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}

// argv needs argc + 1 slots; slot 0 is overwritten with the receiver, so callers may leave it as a
// placeholder. The code after the TypeError relies on that throw not returning, since m is null
// then.
Atom ProxyObject::forward(ProxyClass::Forward f, int32_t argc, Atom* argv) {
    auto* pc = static_cast<ProxyClass*>(toplevel()->getBuiltinClass(kProxyClassId));
    Binding b = pc->binding(f);
    VTable* vt = vtable.value();
    MethodEnv* m = bindingKind(b) == BKIND_METHOD ? vt->methodAt(bindingToMethodId(b)) : nullptr;
    if (!m)
        toplevel()->throwTypeError(1006, core()->internConstantStringLatin1(kForwardNames[f]));
    argv[0] = toAtom();
    return m->coerceEnter(argc, argv);
}

Atom ProxyObject::forward1(ProxyClass::Forward f, Atom a) {
    Atom argv[2] = {nullObjectAtom, a};
    return forward(f, 1, argv);
}

Atom ProxyObject::forward2(ProxyClass::Forward f, Atom a, Atom b) {
    Atom argv[3] = {nullObjectAtom, a, b};
    return forward(f, 2, argv);
}

Atom ProxyObject::nameOf(const Multiname* name) {
    QNameObject* q = qnameClassOf(toplevel())->newQName(*name);
    // The class's maker drops the attribute flag; a proxy keeps it, so that
    // isAttribute can tell `p.@a` from `p.a`.
    if (name->isAttr())
        q->init(*name);
    return q->toAtom();
}

// An index reaches the script method as a string: p[3] passes "3".
Atom ProxyObject::indexName(uint32_t index) { return core()->internUint32(index)->toAtom(); }

// A forwarded result counts as true unless it is the Boolean false.
static bool notFalse(Atom r) { return r != falseAtom; }

Atom ProxyObject::getAtomProperty(Atom name) { return forward1(ProxyClass::kGetProperty, name); }
void ProxyObject::setAtomProperty(Atom name, Atom value) { forward2(ProxyClass::kSetProperty, name, value); }
bool ProxyObject::deleteAtomProperty(Atom name) { return notFalse(forward1(ProxyClass::kDeleteProperty, name)); }
bool ProxyObject::hasAtomProperty(Atom name) { return notFalse(forward1(ProxyClass::kHasProperty, name)); }

Atom ProxyObject::getMultinameProperty(const Multiname* name) { return getAtomProperty(nameOf(name)); }
void ProxyObject::setMultinameProperty(const Multiname* name, Atom value) { setAtomProperty(nameOf(name), value); }
bool ProxyObject::deleteMultinameProperty(const Multiname* name) { return deleteAtomProperty(nameOf(name)); }
bool ProxyObject::hasMultinameProperty(const Multiname* name) { return hasAtomProperty(nameOf(name)); }

Atom ProxyObject::getUintProperty(uint32_t index) { return getAtomProperty(indexName(index)); }
void ProxyObject::setUintProperty(uint32_t index, Atom value) { setAtomProperty(indexName(index), value); }
bool ProxyObject::delUintProperty(uint32_t index) { return deleteAtomProperty(indexName(index)); }
bool ProxyObject::hasUintProperty(uint32_t index) { return hasAtomProperty(indexName(index)); }

Atom ProxyObject::callProperty(const Multiname* name, int32_t argc, Atom* argv) {
    // The forwarded call gets (receiver, name, arguments...).
    if (argc < 0)
        argc = 0;
    // Keeps count below 2^30, so that its product with a 4-byte Atom still fits a 32-bit size_t.
    if (size_t(argc) >= (size_t(1) << 30) - 2)
        gc()->heap()->abortObjectTooLarge();
    // One slot for the receiver and one for the name. For p.f(7, 8), argc is 2 and count is 4:
    // args becomes {p, QName f, 7, 8}, and forward is told 3 arguments.
    size_t count = size_t(argc) + 2;
    Atom local[kStackArgBytes / sizeof(Atom)];
    Atom* args = local;
    QzGC::GCStackAllocFrame frame;
    // Pops the collector's stack allocation after forward has finished with args, but only if the
    // push below took place. With 8-byte atoms, up to 498 arguments stay in local.
    struct Pop {
        QzGC::GC* gc;
        QzGC::GCStackAllocFrame* frame;
        bool active;
        ~Pop() {
            if (active)
                gc->stackAllocPop(*frame);
        }
    } pop{gc(), &frame, false};
    if (count * sizeof(Atom) > kStackArgBytes) {
        args = static_cast<Atom*>(gc()->stackAllocPush(count * sizeof(Atom), frame));
        pop.active = true;
    }
    args[1] = nameOf(name);
    if (argc > 0)
        std::memcpy(args + 2, argv + 1, size_t(argc) * sizeof(Atom));
    return forward(ProxyClass::kCallProperty, argc + 1, args);
}

Atom ProxyObject::getDescendants(const Multiname* name) {
    return forward1(ProxyClass::kGetDescendants, nameOf(name));
}

int32_t ProxyObject::nextNameIndex(int32_t index) {
    return core()->atomToInt32(forward1(ProxyClass::kNextNameIndex, core()->intToAtom(index)));
}

Atom ProxyObject::nextName(int32_t index) { return forward1(ProxyClass::kNextName, core()->intToAtom(index)); }

Atom ProxyObject::nextValue(int32_t index) { return forward1(ProxyClass::kNextValue, core()->intToAtom(index)); }

// Depends on nameOf keeping the flag: a QName straight from QNameClass::newQName gives false, as
// does any other value.
bool ProxyObject::isAttribute(Atom name) {
    QNameObject* q = asQName(core(), name);
    return q && q->multiname().isAttr();
}

} // namespace skarvel
