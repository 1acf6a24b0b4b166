// tevix.net.DynamicPropertyOutput: handed to a registered
// IDynamicPropertyWriter; each writeDynamicProperty call lands in the AMF3
// writer that serialises the object, or, for coders that are no AMF3 writer
// (the telemetry value conversion), on a plain collector object that is read
// afterwards. Once the call has returned the link is cleared and further
// calls do nothing.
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
    // The collector's link: each name and value is stored on it as a member.
    Amf3Link<ScriptObject>& collector() { return collector_; }

    // ---- Natives ------------------------------------------------------------
    void writeDynamicProperty(String* name, Atom value);

private:
    Amf3Link<Amf3Writer> link_;
    Amf3Link<ScriptObject> collector_;
};

class DynamicPropertyOutputClass : public ClassClosure {
public:
    explicit DynamicPropertyOutputClass(VTable* cvtable);
    ~DynamicPropertyOutputClass() override;
};

// A new, unlinked DynamicPropertyOutput.
DynamicPropertyOutputObject* newDynamicPropertyOutput(Toplevel* toplevel);

} // namespace skarvel
