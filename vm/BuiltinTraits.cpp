#include "vm/BuiltinTraits.h"

#include "vm/AvmCore.h"
#include "vm/DomainMgr.h"
#include "vm/PoolObject.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Traits.h"

#include <cstring>
#include <utility>

namespace skarvel {

namespace {
// The instance types of the pool's classes, or their class types, by name.
Traits* findType(PoolObject* pool, const char* name, bool classTypes) {
    // Instance types are named types of the pool, registered while the
    // instances are read (before any class record exists).
    if (!classTypes) {
        String* s = pool->core->internStringLatin1(name);
        return DomainMgr(pool->core).findTraitsByName(pool, s);
    }
    for (uint32_t i = 0, n = pool->classCount(); i < n; i++) {
        Traits* ct = pool->getClassTraits(i);
        Traits* t = classTypes ? ct : (ct ? ct->getItraits() : nullptr);
        if (t && t->name() && String::equalsLatin1(t->name(), name))
            return t;
    }
    return nullptr;
}

Traits* newSingleton(PoolObject* pool, String* name, BuiltinType bt) {
    AvmCore* core = pool->core;
    Traits* t = Traits::newTraits(pool, nullptr, uint16_t(sizeof(ScriptObject)), 0, nullptr, TRAITSTYPE_NVA);
    t->setNames(core->publicNamespace, name);
    t->setFinal();
    t->setBuiltinType(bt);
    t->resolve(nullptr);
    return t;
}
} // namespace

void BuiltinTraits::initInstanceTypes(PoolObject* pool) {
    AvmCore* core = pool->core;
    null_itraits = newSingleton(pool, core->knull, BUILTIN_null);
    void_itraits = newSingleton(pool, core->kvoid, BUILTIN_void);

    struct Entry {
        Traits** slot;
        const char* name;
        BuiltinType type;
    };
    const Entry entries[] = {
        {&array_itraits, "Array", BUILTIN_array},
        {&boolean_itraits, "Boolean", BUILTIN_boolean},
        {&class_itraits, "Class", BUILTIN_class},
        {&date_itraits, "Date", BUILTIN_date},
        {&error_itraits, "Error", BUILTIN_error},
        {&function_itraits, "Function", BUILTIN_function},
        {&int_itraits, "int", BUILTIN_int},
        {&math_itraits, "Math", BUILTIN_math},
        {&methodClosure_itraits, "MethodClosure", BUILTIN_methodClosure},
        {&namespace_itraits, "Namespace", BUILTIN_namespace},
        {&number_itraits, "Number", BUILTIN_number},
        {&qName_itraits, "QName", BUILTIN_qName},
        {&regexp_itraits, "RegExp", BUILTIN_regexp},
        {&string_itraits, "String", BUILTIN_string},
        {&uint_itraits, "uint", BUILTIN_uint},
        {&vector_itraits, "Vector", BUILTIN_vector},
        {&vectordouble_itraits, "Vector$double", BUILTIN_vectordouble},
        {&vectorint_itraits, "Vector$int", BUILTIN_vectorint},
        {&vectorobj_itraits, "Vector$object", BUILTIN_vectorobj},
        {&vectoruint_itraits, "Vector$uint", BUILTIN_vectoruint},
        {&xmlList_itraits, "XMLList", BUILTIN_xmlList},
        {&xml_itraits, "XML", BUILTIN_xml},
    };
    for (const Entry& e : entries) {
        *e.slot = findType(pool, e.name, false);
        if (*e.slot)
            (*e.slot)->setBuiltinType(e.type);
    }
    // The parser found Object as the first class without a base; the number
    // is given here as for the others.
    object_itraits = findType(pool, "Object", false);
    if (object_itraits)
        object_itraits->setBuiltinType(BUILTIN_object);

    if (xml_itraits)
        xml_itraits->setDynamic(false);
    if (xmlList_itraits)
        xmlList_itraits->setDynamic(false);
    // The four vector specialisations are named as script writes them, so
    // their qualified names ("__AS3__.vec::Vector.<int>") and the names of
    // vectors of them ("Vector.<__AS3__.vec::Vector.<int>>") read back.
    const std::pair<Traits*, String*> vectors[] = {{vectordouble_itraits, core->kVectorNumber},
                                                   {vectorint_itraits, core->kVectorint},
                                                   {vectoruint_itraits, core->kVectoruint},
                                                   {vectorobj_itraits, core->kVectorAny}};
    for (const auto& [t, name] : vectors)
        if (t)
            t->setNames(t->ns(), name);
}

void BuiltinTraits::initClassTypes(PoolObject* pool) {
    object_ctraits = findType(pool, "Object$", true);
    class_ctraits = findType(pool, "Class$", true);
    math_ctraits = findType(pool, "Math$", true);
    number_ctraits = findType(pool, "Number$", true);
    int_ctraits = findType(pool, "int$", true);
    uint_ctraits = findType(pool, "uint$", true);
    boolean_ctraits = findType(pool, "Boolean$", true);
    string_ctraits = findType(pool, "String$", true);
    vector_ctraits = findType(pool, "Vector$", true);
    // Their class types follow ("Vector.<int>$"), as those of the vectors
    // of other element types do.
    for (uint32_t i = 0, n = pool->classCount(); i < n; i++) {
        Traits* ct = pool->getClassTraits(i);
        Traits* it = ct ? ct->getItraits() : nullptr;
        if (it && (it == vectordouble_itraits || it == vectorint_itraits || it == vectoruint_itraits ||
                   it == vectorobj_itraits))
            ct->setNames(ct->ns(), pool->core->internString(pool->core->concatStrings(
                                       it->name(), pool->core->newConstantStringLatin1("$"))));
    }
}

} // namespace skarvel
