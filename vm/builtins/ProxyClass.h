// tevix.utils.Proxy: an object whose property operations are forwarded to
// overridable methods in the tevix_proxy namespace. The class object keeps
// the bindings of those methods; an instance calls them through its own
// virtual table, so a subclass's overrides are the ones that run.
#pragma once

#include "vm/Binding.h"
#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

class ProxyClass : public ClassClosure {
public:
    enum Forward : int32_t {
        kGetProperty,
        kSetProperty,
        kHasProperty,
        kDeleteProperty,
        kCallProperty,
        kGetDescendants,
        kNextNameIndex,
        kNextName,
        kNextValue,
        kForwardCount,
    };

    explicit ProxyClass(VTable* cvtable);

    Binding binding(Forward f) const { return bindings_[f]; }

private:
    Binding bindings_[kForwardCount] = {};
};

class ProxyObject : public ScriptObject {
public:
    ProxyObject(VTable* ivtable, ScriptObject* delegate);

    // ---- Forwarded operations ---------------------------------------------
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
    Atom callProperty(const Multiname* name, int32_t argc, Atom* argv) override;
    Atom getDescendants(const Multiname* name) override;
    int32_t nextNameIndex(int32_t index) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;

    // ---- Natives ------------------------------------------------------------
    // Whether `name` is a QName naming an attribute.
    bool isAttribute(Atom name);

private:
    // Calls the forwarded method with `argc` arguments in argv[1..argc]
    // (argv[0] receives this object).
    Atom forward(ProxyClass::Forward f, int32_t argc, Atom* argv);
    Atom forward1(ProxyClass::Forward f, Atom a);
    Atom forward2(ProxyClass::Forward f, Atom a, Atom b);
    // The QName handed to the forwarded methods for a multiname.
    Atom nameOf(const Multiname* name);
    Atom indexName(uint32_t index);
};

} // namespace skarvel
