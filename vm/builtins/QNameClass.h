// QName: the E4X qualified name (a local name with a namespace URI), and
// its class object with the custom call and construction.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/Multiname.h"
#include "vm/builtins/E4XNode.h"

namespace skarvel {

class QNameObject : public ScriptObject {
public:
    QNameObject(VTable* ivtable, ScriptObject* delegate);
    ~QNameObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    void init(const Multiname& mn);
    const Multiname& multiname() const;

    // ---- Natives ------------------------------------------------------------
    String* get_localName();
    Atom get_uri();

    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

private:
    QzGC::GCMember<E4XNameHolder> name_;
};

class QNameClass : public ClassClosure {
public:
    explicit QNameClass(VTable* cvtable);
    ~QNameClass() override;
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    QNameObject* newQName(const Multiname& mn);
    // (namespace, name) as the two-argument constructor reads them.
    QNameObject* newQName(Atom ns, Atom name);
};

QNameClass* qnameClassOf(Toplevel* toplevel);
QNameObject* asQName(AvmCore* core, Atom a);

} // namespace skarvel
