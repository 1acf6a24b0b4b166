// Builds the tree of plain objects and arrays that describes the type of a
// value (what describeType turns into XML), and the qualified class and
// superclass names. Everything is read from traits, bindings, metadata and
// the ABC bytes.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class TypeDescriber {
public:
    enum Flags : uint32_t {
        HIDE_NSURI_METHODS = 0x001,
        INCLUDE_BASES = 0x002,
        INCLUDE_INTERFACES = 0x004,
        INCLUDE_VARIABLES = 0x008,
        INCLUDE_ACCESSORS = 0x010,
        INCLUDE_METHODS = 0x020,
        INCLUDE_METADATA = 0x040,
        INCLUDE_CONSTRUCTOR = 0x080,
        INCLUDE_TRAITS = 0x100,
        USE_ITRAITS = 0x200,
        HIDE_OBJECT = 0x400,
    };
    // The key strings, by index.
    enum StringId : int32_t {
        kstrid_access,
        kstrid_accessors,
        kstrid_api,
        kstrid_asterisk,
        kstrid_bases,
        kstrid_constructor,
        kstrid_declaredBy,
        kstrid_emptyString,
        kstrid_interfaces,
        kstrid_isDynamic,
        kstrid_isFinal,
        kstrid_isStatic,
        kstrid_key,
        kstrid_metadata,
        kstrid_method,
        kstrid_methods,
        kstrid_name,
        kstrid_native,
        kstrid_optional,
        kstrid_parameters,
        kstrid_readonly,
        kstrid_readwrite,
        kstrid_returnType,
        kstrid_traits,
        kstrid_type,
        kstrid_uri,
        kstrid_value,
        kstrid_variables,
        kstrid_writeonly,
        kStringCount,
    };

    explicit TypeDescriber(Toplevel* toplevel);

    // The description object, or null when the value has no type.
    Atom describeType(Atom value, uint32_t flags);
    // The type name of the value's type, or null.
    Atom getQualifiedClassName(Atom value);
    // The type name of the base of the value's instance type, or null.
    Atom getQualifiedSuperclassName(Atom value);

    // "namespace::name" of a traits, or "*" for none.
    String* describeClassName(Traits* t);

private:
    Traits* chooseTraits(Atom value, uint32_t flags);
    String* str(StringId id);
    ScriptObject* newObject();
    ScriptObject* newArray();
    void push(ScriptObject* array, Atom value);
    void setProp(ScriptObject* o, StringId key, Atom value);
    Atom strAtom(String* s);
    Atom typeName(Traits* t);
    ScriptObject* describeTraits(Traits* traits, uint32_t flags);
    ScriptObject* describeParams(MethodInfo* method);
    ScriptObject* describeMetadataList(PoolObject* pool, const uint8_t* pos, ScriptObject* into);
    ScriptObject* describeMetadataInfo(PoolObject* pool, uint32_t index);
    void addBindings(ScriptObject* traitsObj, Traits* traits, uint32_t flags);

    Toplevel* const toplevel_;
    AvmCore* const core_;
    String* strings_[kStringCount] = {};
};

} // namespace skarvel
