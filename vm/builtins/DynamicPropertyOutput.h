// tevix.net.DynamicPropertyOutput: handed to a registered
// IDynamicPropertyWriter; each writeDynamicProperty call lands in the AMF3
// writer that serialises the object. Once the call has returned the link is
// cleared and further calls do nothing.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"
#include "vm/builtins/Amf3Link.h"

namespace skarvel {

class Amf3Writer;

class DynamicPropertyOutputObject : public ScriptObject {
public:
    DynamicPropertyOutputObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}
    ~DynamicPropertyOutputObject() override;

    Amf3Link<Amf3Writer>& link() { return link_; }

    // ---- Natives ------------------------------------------------------------
    void writeDynamicProperty(String* name, Atom value);

private:
    Amf3Link<Amf3Writer> link_;
};

class DynamicPropertyOutputClass : public ClassClosure {
public:
    explicit DynamicPropertyOutputClass(VTable* cvtable);
    ~DynamicPropertyOutputClass() override;
};

// A new, unlinked DynamicPropertyOutput.
DynamicPropertyOutputObject* newDynamicPropertyOutput(Toplevel* toplevel);

} // namespace skarvel
