#include "vm/builtins/JSONClass.h"

#include "vm/BuiltinClassIds.h"
#include "vm/FunctionObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/JSONParser.h"
#include "vm/builtins/JSONSerializer.h"

namespace skarvel {

JSONClass::JSONClass(VTable* cvtable) : ClassClosure(cvtable) { createDefaultPrototype(); }

JSONClass::~JSONClass() = default;

Atom JSONClass::parseCore(String* text) {
    if (!text)
        toplevel()->throwErrorOfClass(kSyntaxErrorClassId, 1132);
    JSONParser parser(toplevel(), text);
    return parser.parse();
}

String* JSONClass::stringifySpecializedToString(Atom value, ArrayObject* propertyList, FunctionObject* replacer,
                                                String* gap) {
    JSONSerializer serializer(toplevel(), m_slots_JSONClass.m_as3ns, propertyList, replacer, gap);
    Atom text = serializer.stringify(value);
    return isString(text) ? static_cast<String*>(atomPtr(text)) : nullptr;
}

} // namespace skarvel
