#pragma once
// Objects of the legacy script model: members kept in insertion order (holes
// left by deletion are skipped by enumeration and squeezed out when the
// table grows), flags per member, the "__proto__" link and a hook table for
// getter/setter properties and watchpoints.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "avm1/ScriptAtom.h"

namespace avm1 {

class ScriptRuntime;

namespace VarFlags {
constexpr uint16_t DontEnum = 0x1, DontDelete = 0x2, ReadOnly = 0x4, Force = 0x40, Local = 0x20,
                   Swf6Only = 0x80, Implicit = 0x100, Placeholder = 0x200, HideSwf6 = 0x400,
                   Hooked = 0x800, HideSwf7 = 0x1000, HideSwf8 = 0x2000, HideSwf9 = 0x4000;
constexpr uint16_t Version = Swf6Only | HideSwf6 | HideSwf7 | HideSwf8 | HideSwf9;
} // namespace VarFlags

// Object kinds used so far; the numbers name the native class.
namespace ObjectKind {
constexpr uint8_t Plain = 0, Number = 4, Boolean = 5, String = 6, Array = 7, Date = 8;
}

struct ScriptVariable {
    ScriptString* name = nullptr; // null: a hole left by deletion
    ScriptAtom value;
    uint16_t flags = 0;
};

struct PropertyHook {
    ScriptString* name = nullptr;
    ScriptAtom watchCallback, watchData, getter, setter;
    uint8_t depth = 0, busy = 0;
};

// A host function: (runtime, this, arguments) -> result.
using HostFunction = std::function<ScriptAtom(ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom>)>;

// Prototype walks stop after this many steps and abort the running script.
constexpr int kMaxPrototypeSteps = 256;
// A hook nested deeper than this is not called again.
constexpr int kMaxHookDepth = 64;

// True when a member with these flags is seen by code of this SWF version.
bool visibleInVersion(uint16_t flags, int version);

class ScriptObject {
public:
    ScriptObject(ScriptRuntime& rt, uint8_t kind);
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    ScriptRuntime& runtime() const { return rt_; }
    uint8_t kind() const { return kind_; }
    void setKind(uint8_t k) { kind_ = k; }
    bool hasHooks() const { return (objFlags_ & 1) != 0; }
    bool hasResolve() const { return (objFlags_ & 4) != 0; }
    ScriptObject* protoCache() const { return protoCache_; }

    // The wrapped value of Number, Boolean and String objects.
    ScriptAtom primitive;

    // Callable objects: a native (class, selector) or a host function.
    int nativeClass = -1;
    int nativeSelector = 0;
    HostFunction host;
    bool hasNativeFunction() const { return nativeClass >= 0 || static_cast<bool>(host); }

    // Own lookup; case-sensitive compares name pointers, otherwise folded names.
    ScriptVariable* findVariable(const ScriptString* name, bool caseSensitive);
    ScriptVariable* findVariable(const ScriptString* name); // the root movie's case rule

    // Stores a member: array length upkeep, read-only rule, inherited setters,
    // watchpoints and setters. Null when nothing was stored.
    ScriptVariable* setMember(ScriptString* name, ScriptAtom value, uint16_t flags = 0);
    // False when absent, or when not deletable (flags reported then).
    bool deleteMember(ScriptString* name, uint16_t* flagsOut = nullptr);

    ScriptObject* getPrototype();
    bool setPrototype(ScriptAtom proto, uint16_t flags = 0);

    bool addProperty(ScriptString* name, ScriptAtom getter, ScriptAtom setter, uint16_t flags = 0);
    bool watch(ScriptString* name, ScriptAtom callback, ScriptAtom data);
    bool unwatch(ScriptString* name);
    void removeAccessors(ScriptString* name);
    PropertyHook* findHook(const ScriptString* name);

    // Arrays: the "length" member, and shrinking drops the elements past it.
    int32_t arrayLength();
    void setLength(int32_t n);

    // Members in insertion order (holes skipped); enumerableOnly skips 0x1.
    void forEachMember(const std::function<void(ScriptVariable&)>& f, bool enumerableOnly = false);
    uint32_t memberCount() const; // named records

private:
    bool callWatch(PropertyHook& hook, ScriptString* name, ScriptAtom& value, bool created);
    PropertyHook& ensureHook(ScriptString* name);
    ScriptVariable* addRecord(ScriptString* name, uint16_t flags);
    void afterStore(ScriptString* name, ScriptAtom value);

    ScriptRuntime& rt_;
    uint8_t kind_;
    uint8_t objFlags_ = 0;
    ScriptObject* protoCache_ = nullptr;
    std::vector<ScriptVariable> vars_;
    std::vector<PropertyHook> hooks_;
};

} // namespace avm1
