#pragma once
// Objects of the legacy script model: members kept in insertion order (holes
// left by deletion are skipped by enumeration and squeezed out when the
// table grows), flags per member, the "__proto__" link and a hook table for
// getter/setter properties and watchpoints. Objects with more than eight
// records get an open-addressing index over them; every object carries a
// reference count whose zero-count table the runtime reaps, and cycles are
// left to the runtime's full collection.

#include <cstdint>
#include <functional>
#include <memory>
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
// Objects that stand for a display object: a movie clip or movie, a text
// field and a button.
constexpr uint8_t Clip = 1, TextField = 2, Button = 3;
inline bool standsForDisplayObject(uint8_t kind) { return kind >= Clip && kind <= Button; }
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

// The event index of a handler name ("onLoad" 0 ... "onConstruct" 18,
// compared ignoring case), or -1 for a name that is no handler with a bit.
int eventHandlerIndex(const ScriptString* name);

// Hash index over an object's records: slots hold record positions (-1
// empty, -2 deleted), hashed by the folded name's address so that a lookup
// that ignores case lands on the same chain.
class VariableIndex {
public:
    static constexpr int32_t kEmpty = -1, kDeleted = -2;
    explicit VariableIndex(uint32_t capacity);
    uint32_t capacity() const { return static_cast<uint32_t>(slots_.size()); }
    uint32_t used() const { return used_; }
    uint32_t deleted() const { return deleted_; }
    // Inserts the record at pos (its name must be set), rebuilding first when
    // the table is four fifths full.
    void insert(const std::vector<ScriptVariable>& vars, int32_t pos);
    // Position of the record with that name, or -1.
    int32_t find(const std::vector<ScriptVariable>& vars, const ScriptString* name, bool caseSensitive) const;
    bool remove(const std::vector<ScriptVariable>& vars, const ScriptString* name);
    // Empties the table and inserts every named record again.
    void rebuildFrom(const std::vector<ScriptVariable>& vars);

private:
    // The slot where a probe for name ends (the match or an empty slot).
    uint32_t probe(const std::vector<ScriptVariable>& vars, const ScriptString* name, bool caseSensitive) const;
    void resize(uint32_t capacity, const std::vector<ScriptVariable>& vars);
    std::vector<int32_t> slots_;
    uint32_t used_ = 0, deleted_ = 0;
};

// Reference-count word: the low byte holds the counted references plus one,
// bit 30 makes the count permanent, bit 31 marks membership in the runtime's
// zero-count table.
namespace CountWord {
constexpr uint32_t Permanent = 1u << 30, InZeroCountTable = 1u << 31, Low = 0xff;
}

// Native state bound to an object (an XML node, ...). The values it holds
// are counted like members: they are reported through forEachHeldValue, and
// the owning object releases them when it dies, so the destructor releases
// nothing.
struct NativeData {
    virtual ~NativeData() = default;
    virtual void forEachHeldValue(const std::function<void(ScriptAtom)>& f) const = 0;
};

class ScriptObject {
public:
    // capacity: the member records room is made for at first.
    ScriptObject(ScriptRuntime& rt, uint8_t kind, size_t capacity = 4);
    ~ScriptObject();
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    ScriptRuntime& runtime() const { return rt_; }
    uint8_t kind() const { return kind_; }
    void setKind(uint8_t k) { kind_ = k; }
    bool hasHooks() const { return (objFlags_ & 1) != 0; }
    bool hasResolve() const { return (objFlags_ & 4) != 0; }
    // One bit per handler member ("on..." names, eventHandlerIndex) the
    // object holds itself.
    uint32_t eventMask() const { return eventMask_; }
    // The handlers of the object and its prototypes that a display object of
    // this character kind answers to (0 below SWF 6); update also stores it.
    uint32_t computeEventMask(int characterKind, int swfVersion);
    uint32_t updateEventMask(int characterKind, int swfVersion);
    // The name of the object's class: the native class of its kind, or for
    // plain objects "Function" or the dotted path of its "__constructor__"
    // from the global object ("Object" when there is none). Kept once asked.
    const std::u16string& className();
    ScriptObject* protoCache() const { return protoCache_; }

    // The wrapped value of Number, Boolean and String objects (counted).
    ScriptAtom primitive() const { return primitive_; }
    void setPrimitive(ScriptAtom v);

    // Reference counting (see CountWord); release puts an object whose last
    // counted reference went into the zero-count table.
    uint32_t countWord() const { return count_; }
    uint32_t refCount() const { return (count_ & CountWord::Low) - 1; }
    bool isPermanent() const { return (count_ & CountWord::Permanent) != 0; }
    bool inZeroCountTable() const { return (count_ & CountWord::InZeroCountTable) != 0; }
    void retain();
    void release();
    // Test hook: sets the counted references directly.
    void setRefCountForTest(uint32_t n) { count_ = (count_ & ~CountWord::Low) | ((n + 1) & CountWord::Low); }

    // Callable objects: a native (class, selector) or a host function.
    int nativeClass = -1;
    int nativeSelector = 0;
    HostFunction host;
    // Native state (see NativeData); dropped with the object's members.
    std::unique_ptr<NativeData> nativeData;
    // Set on a prototype once a native property list went onto it.
    bool nativePropertiesInstalled = false;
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
    // setPrototype on an object that has no member yet and stands for no
    // display object: nothing can be found, inherited or hooked, so the
    // record is made directly.
    void initPrototype(ScriptObject* proto);

    bool addProperty(ScriptString* name, ScriptAtom getter, ScriptAtom setter, uint16_t flags = 0);
    bool watch(ScriptString* name, ScriptAtom callback, ScriptAtom data);
    bool unwatch(ScriptString* name);
    void removeAccessors(ScriptString* name);
    PropertyHook* findHook(const ScriptString* name);

    // Arrays: the "length" member, and shrinking drops the elements past it.
    int32_t arrayLength();
    void setLength(int32_t n);

    // Element operations on any array-like object (elements are members named
    // by decimal indices); only arrays keep their length through the stores.
    bool getElement(int32_t i, ScriptAtom& out);     // out untouched when absent or out of range
    void setElement(int32_t i, ScriptAtom v);        // moves the element to the end of the order
    void pushElement(ScriptAtom v, uint16_t flags = 0);
    void popElement(ScriptAtom& out);
    void moveElement(int32_t from, int32_t to);
    void shiftElements(int32_t count);

    // Members in insertion order (holes skipped); enumerableOnly skips 0x1.
    void forEachMember(const std::function<void(ScriptVariable&)>& f, bool enumerableOnly = false);
    uint32_t memberCount() const; // named records
    uint32_t recordCount() const { return static_cast<uint32_t>(vars_.size()); } // holes included
    const VariableIndex* index() const { return index_.get(); }

    // Assigns a counted word: the new value is retained, the old released.
    static void assignCounted(ScriptAtom& slot, ScriptAtom value);

    // Every value this object holds a count of (members, hooks, primitive).
    void forEachHeldValue(const std::function<void(ScriptAtom)>& f) const;

private:
    friend class ScriptRuntime;
    // Drops every held value; counts are released only on objects that keep
    // living (release is false when the whole group dies together).
    void dropHeldValues(bool release);
    void clearRecord(ScriptVariable& v);
    void eraseHook(PropertyHook* h);
    void compactRecords(size_t newCapacity);
    bool callWatch(PropertyHook& hook, ScriptString* name, ScriptAtom& value, bool created);
    PropertyHook& ensureHook(ScriptString* name);
    ScriptVariable* addRecord(ScriptString* name, uint16_t flags);
    void afterStore(ScriptString* name, ScriptAtom value);

    ScriptRuntime& rt_;
    uint8_t kind_;
    uint8_t objFlags_ = 0;
    bool classNameKnown_ = false;
    uint32_t eventMask_ = 0;
    std::unique_ptr<std::u16string> className_; // made when first asked
    uint32_t count_ = 1 | CountWord::InZeroCountTable;
    uint32_t zctSlot_ = 0;   // position in the zero-count table while a member
    uint32_t heapSlot_ = 0;  // position in the runtime's object list
    int32_t mark_ = 0;       // scratch of the full collection
    int32_t lastHit_ = -1;   // record found by the last case-sensitive lookup
    ScriptAtom primitive_;
    ScriptObject* protoCache_ = nullptr;
    std::vector<ScriptVariable> vars_;
    std::unique_ptr<VariableIndex> index_;
    std::vector<PropertyHook> hooks_;
    // Once an object has more than a few hooks: their positions plus one (0
    // empty) in an open-addressing table by folded name, so that it finds
    // them without a walk; rebuilt when a hook goes.
    std::vector<uint32_t> hookSlots_;
    void indexHooks();
};

} // namespace avm1
