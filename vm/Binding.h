// Binding words: what a name of a type is bound to. The kind sits in the low
// 3 bits, the slot or method index above them. They are the values of a
// type's QualifiedNameTable, so 0 (not bound) and all bits set (ambiguous)
// come from the table.
#pragma once

#include <cstdint>

namespace skarvel {

using Binding = uint32_t;

enum BindingKind : uint32_t {
    BKIND_NONE = 0,
    BKIND_METHOD = 1, // index: method table index
    BKIND_VAR = 2,    // index: slot index
    BKIND_CONST = 3,  // index: slot index (also class traits)
    BKIND_GET = 5,    // index: the getter's method index
    BKIND_SET = 6,    // index: the getter position; the setter is at index + 1
    BKIND_GETSET = 7,
};

constexpr Binding BIND_NONE = 0;
constexpr Binding BIND_AMBIGUOUS = 0xFFFFFFFFu;

constexpr BindingKind bindingKind(Binding b) { return BindingKind(b & 7); }
constexpr uint32_t bindingId(Binding b) { return b >> 3; }
constexpr Binding makeBinding(uint32_t id, BindingKind kind) { return (id << 3) | kind; }

constexpr bool isMethodBinding(Binding b) { return bindingKind(b) == BKIND_METHOD; }
constexpr bool isSlotBinding(Binding b) { return bindingKind(b) == BKIND_VAR || bindingKind(b) == BKIND_CONST; }
constexpr bool isVarBinding(Binding b) { return bindingKind(b) == BKIND_VAR; }
constexpr bool isConstBinding(Binding b) { return bindingKind(b) == BKIND_CONST; }
// Getter, setter or both.
constexpr bool isAccessorBinding(Binding b) { return bindingKind(b) >= BKIND_GET; }
constexpr bool hasGetterBinding(Binding b) { return (b & 5) == 5; }
constexpr bool hasSetterBinding(Binding b) { return (b & 6) == 6; }

constexpr uint32_t bindingToMethodId(Binding b) { return bindingId(b); }
constexpr uint32_t bindingToSlotId(Binding b) { return bindingId(b); }
constexpr uint32_t bindingToGetterId(Binding b) { return bindingId(b); }
constexpr uint32_t bindingToSetterId(Binding b) { return bindingId(b) + 1; }

// Storage form of a slot (3 bits).
enum SlotStorageType : uint32_t {
    SST_atom = 0, // any, Object, void
    SST_string = 1,
    SST_namespace = 2,
    SST_scriptobject = 3,
    SST_int32 = 4,
    SST_uint32 = 5,
    SST_bool32 = 6,
    SST_double = 7,
};

// Atom, string, namespace and object slots hold collected references.
constexpr bool isReferenceStorage(SlotStorageType sst) { return sst <= SST_scriptobject; }

} // namespace skarvel
