// The class object of tevix.net.ObjectEncoding: the encoding constants and the
// registered IDynamicPropertyWriter that every dynamic object the AMF3 writer
// writes is handed to.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

class ObjectEncodingClass : public ClassClosure {
public:
    explicit ObjectEncodingClass(VTable* cvtable);
    ~ObjectEncodingClass() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    ScriptObject* dynamicPropertyWriter() const { return dynamicPropertyWriter_.value(); }

    // ---- Natives ------------------------------------------------------------
    ScriptObject* get_dynamicPropertyWriter() const { return dynamicPropertyWriter_.value(); }
    void set_dynamicPropertyWriter(ScriptObject* writer) { dynamicPropertyWriter_ = writer; }

private:
    QzGC::GCMember<ScriptObject> dynamicPropertyWriter_;

public:
    ObjectEncodingClassSlots m_slots_ObjectEncodingClass;
};

} // namespace skarvel
