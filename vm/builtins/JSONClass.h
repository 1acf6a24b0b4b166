// The class object of JSON (no instances): the natives behind the block's
// JSON.parse and JSON.stringify.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

class FunctionObject;

class JSONClass : public ClassClosure {
public:
    explicit JSONClass(VTable* cvtable);
    ~JSONClass() override;

    // ---- Natives ------------------------------------------------------------
    // The value of the whole text; SyntaxError 1132 when it is not JSON.
    Atom parseCore(String* text);
    // The text, or null when the value writes nothing.
    String* stringifySpecializedToString(Atom value, ArrayObject* propertyList, FunctionObject* replacer,
                                         String* gap);

    JSONClassSlots m_slots_JSONClass;
};

} // namespace skarvel
