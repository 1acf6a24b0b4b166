// tevix.net.DynamicPropertyOutput: handed to a registered
// IDynamicPropertyWriter; each writeDynamicProperty call lands in the AMF3
// writer that serialises the object. Once the call has returned the link is
// cleared and further calls do nothing.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

class Amf3Writer;

class DynamicPropertyOutputObject : public ScriptObject {
public:
    DynamicPropertyOutputObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}
    ~DynamicPropertyOutputObject() override;

    void link(Amf3Writer* writer) { writer_ = writer; }
    class LinkScope {
    public:
        explicit LinkScope(DynamicPropertyOutputObject* o) : o_(o) {}
        ~LinkScope() { o_->writer_ = nullptr; }
        LinkScope(const LinkScope&) = delete;
        LinkScope& operator=(const LinkScope&) = delete;

    private:
        DynamicPropertyOutputObject* o_;
    };

    // ---- Natives ------------------------------------------------------------
    void writeDynamicProperty(String* name, Atom value);

private:
    Amf3Writer* writer_ = nullptr;
};

class DynamicPropertyOutputClass : public ClassClosure {
public:
    explicit DynamicPropertyOutputClass(VTable* cvtable);
    ~DynamicPropertyOutputClass() override;
};

// A new DynamicPropertyOutput linked to `writer`.
DynamicPropertyOutputObject* newDynamicPropertyOutput(Toplevel* toplevel, Amf3Writer* writer);

} // namespace skarvel
