#include "vm/builtins/DictionaryClass.h"

#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/VTable.h"
#include "vm/builtins/DictionaryObject.h"

namespace skarvel {

DictionaryClass::DictionaryClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<DictionaryObject>;
    // Instances hold a pointer to a table object in place of an inline table
    // (subclasses inherit the flag when their tables are linked).
    ivtable()->traits()->setHashtablePointer();
    createDefaultPrototype();
}

DictionaryClass::~DictionaryClass() = default;

} // namespace skarvel
