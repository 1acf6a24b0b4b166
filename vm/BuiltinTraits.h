// The core's fixed table of the built-in types, filled from the VM's built-in
// block. The core is a conservatively scanned root, so plain pointers do.
#pragma once

#include "vm/VmForward.h"

namespace skarvel {

class BuiltinTraits {
public:
    BuiltinTraits() = default;

    // The instance types, with their built-in type numbers; null and void
    // are made here as singletons.
    void initInstanceTypes(PoolObject* pool);
    // The class types by name ("Object$", "Class$", ...); none when absent.
    void initClassTypes(PoolObject* pool);

    // Instance traits.
    Traits* array_itraits = nullptr;
    Traits* boolean_itraits = nullptr;
    Traits* class_itraits = nullptr;
    Traits* date_itraits = nullptr;
    Traits* error_itraits = nullptr;
    Traits* function_itraits = nullptr;
    Traits* int_itraits = nullptr;
    Traits* math_itraits = nullptr;
    Traits* methodClosure_itraits = nullptr;
    Traits* namespace_itraits = nullptr;
    Traits* null_itraits = nullptr;
    Traits* number_itraits = nullptr;
    Traits* object_itraits = nullptr;
    Traits* qName_itraits = nullptr;
    Traits* regexp_itraits = nullptr;
    Traits* string_itraits = nullptr;
    Traits* uint_itraits = nullptr;
    Traits* vector_itraits = nullptr;
    Traits* vectordouble_itraits = nullptr;
    Traits* vectorint_itraits = nullptr;
    Traits* vectorobj_itraits = nullptr;
    Traits* vectoruint_itraits = nullptr;
    Traits* void_itraits = nullptr;
    Traits* xmlList_itraits = nullptr;
    Traits* xml_itraits = nullptr;

    // Class traits.
    Traits* object_ctraits = nullptr;
    Traits* class_ctraits = nullptr;
    Traits* math_ctraits = nullptr;
    Traits* int_ctraits = nullptr;
    Traits* uint_ctraits = nullptr;
    Traits* number_ctraits = nullptr;
    Traits* string_ctraits = nullptr;
    Traits* boolean_ctraits = nullptr;
    Traits* vector_ctraits = nullptr;
};

} // namespace skarvel
