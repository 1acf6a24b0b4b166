// The description of one type of the script world: its base, its place in the
// subtype structure, where its trait list lies in the ABC block, its sizes and
// its instance layout. Its name-to-binding table and metadata tables are
// rebuilt from the ABC bytes on demand and held only weakly (TraitsBindings,
// TraitsMetadata).
#pragma once

#include "gc/GCMember.h"
#include "gc/GCObject.h"
#include "gc/GCWeakRef.h"
#include "vm/Binding.h"
#include "vm/Namespace.h"
#include "vm/String.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class PrintWriter;

// The kind byte of a traits.
enum TraitsPosType : uint8_t {
    TRAITSTYPE_INSTANCE = 0,
    TRAITSTYPE_CLASS = 1,
    TRAITSTYPE_SCRIPT = 2,
    TRAITSTYPE_CATCH = 3,
    TRAITSTYPE_ACTIVATION = 4,
    TRAITSTYPE_NVA = 5, // singleton: null, void
    TRAITSTYPE_RT = 6,  // created at run time (applied Vector types)
    TRAITSTYPE_INTERFACE = 7,
};

// Built-in type numbers (BuiltinTraits assigns them; BUILTIN_none otherwise).
enum BuiltinType : uint8_t {
    BUILTIN_any = 0,
    BUILTIN_array = 1,
    BUILTIN_boolean = 2,
    BUILTIN_class = 3,
    BUILTIN_date = 4,
    BUILTIN_error = 5,
    BUILTIN_function = 6,
    BUILTIN_int = 7,
    BUILTIN_math = 8,
    BUILTIN_methodClosure = 9,
    BUILTIN_namespace = 10,
    BUILTIN_null = 11,
    BUILTIN_number = 12,
    BUILTIN_object = 13,
    BUILTIN_qName = 14,
    BUILTIN_regexp = 15,
    BUILTIN_string = 16,
    BUILTIN_uint = 17,
    BUILTIN_vector = 18,
    BUILTIN_vectordouble = 19,
    BUILTIN_vectorint = 20,
    BUILTIN_vectorobj = 21,
    BUILTIN_vectoruint = 22,
    BUILTIN_void = 23,
    BUILTIN_xmlList = 24,
    BUILTIN_xml = 25,
    BUILTIN_none = 26,
};

// Where a method body's bytes end: a pool's end, except for the initializer
// generated for a type whose slots have defaults but which has none of its
// own (an activation's, say), whose body lies outside every pool's bytes.
const uint8_t* methodBodyEnd(const uint8_t* body, const uint8_t* poolEnd);

// The class-object factory of a class traits: a native class table entry's
// or the generic one.
using CreateClassClosureProc = ClassClosure* (*)(VTable* cvtable);

class Traits : public QzGC::GCFinalizedObject {
public:
    static constexpr uint32_t MAX_PRIMARY_SUPERTYPE = 8;
    // The supertype offset of a secondary type: it names the positive cache.
    static constexpr uint8_t kSecondaryOffset = MAX_PRIMARY_SUPERTYPE;
    // The cleared negative cache: matches no type (the cache holds an address
    // minus this value).
    static constexpr uintptr_t kNegativeCacheClear = 0x80000000u;

    // `traitsPos`: the instance record (instances and interfaces), the class
    // or script record, or the trait list itself (activations).
    static Traits* newTraits(PoolObject* pool, Traits* base, uint16_t sizeofInstance, uint16_t offsetofSlots,
                             const uint8_t* traitsPos, TraitsPosType posType);
    // A catch scope for the variable `name` in `ns`; `traitsPos` is the type
    // index of the exception handler. Its bindings are built and it is
    // resolved at once.
    static Traits* newCatchTraits(Toplevel* toplevel, PoolObject* pool, const uint8_t* traitsPos, String* name,
                                  Namespace* ns);
    // A run-time type with the template's sizes and dynamic flag.
    static Traits* newParameterizedTraits(Traits* templateTraits, String* name, Namespace* ns, Traits* base,
                                          Traits* paramTraits);

    ~Traits() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    Traits(const Traits&) = delete;
    Traits& operator=(const Traits&) = delete;

    // ---- Subtypes ------------------------------------------------------------------
    // Whether this is a subtype of `t` (the same type included).
    bool subtypeof(Traits* t) {
        if (supertypeWord(t->m_supertype_offset) == t)
            return true;
        return t->m_supertype_offset == kSecondaryOffset && secondarySubtypeof(t);
    }
    static bool isMachineCompatible(const Traits* a, const Traits* b);
    bool isSubclassOf(Traits* other);
    Traits* const* secondarySupertypes() const { return m_secondary_supertypes; }
    Traits* primarySupertype(uint32_t depth) const { return m_primary_supertypes[depth]; }
    uint8_t supertypeOffset() const { return m_supertype_offset; }
    bool isPrimary() const { return m_supertype_offset != kSecondaryOffset; }
    // The two subtype caches: the last secondary supertype confirmed and the
    // last type refuted (diagnostics and tests).
    Traits* positiveCache() const { return m_secondary_cache; }
    bool negativeCacheHolds(const Traits* t) const { return m_negative_cache == uintptr_t(t) - kNegativeCacheClear; }

    // ---- Resolution ------------------------------------------------------------------
    void resolve(Toplevel* toplevel);
    void resolveWithSupertypes(Toplevel* toplevel);
    bool isResolved() const { return (m_flags & kResolved) != 0; }

    // Start of the trait list inside the ABC data; null for catch, singleton
    // and run-time types.
    const uint8_t* traitsPos() const;
    const uint8_t* getTraitsPos() const { return m_traitsPos; }

    // Inline: every name lookup asks. While the collector runs its
    // pre-sweep hooks the out-of-line read applies the weak reference's rule.
    TraitsBindings* getTraitsBindings() {
        void* tb = m_tbref->peek();
        if (tb && !QzGC::GC::GetGC(m_tbref)->presweeping()) [[likely]]
            return static_cast<TraitsBindings*>(tb);
        return getTraitsBindingsSlow();
    }
    TraitsBindings* getTraitsBindingsSlow();
    TraitsMetadata* getTraitsMetadata();
    // Only the weak references (Part of the bindings' own build).
    void setTraitsBindingsRef(TraitsBindings* tb);
    void setTraitsMetadataRef(TraitsMetadata* tm);
    TraitsBindings* peekTraitsBindings() const;
    // The static type of reading a binding: the slot type, or a getter's
    // return type; null otherwise.
    Traits* bindingType(Binding b);

    // ---- Instances ------------------------------------------------------------------
    // Clears a dying object's fields after its first two words and destroys its
    // dynamic property table.
    void destroyInstance(ScriptObject* obj) const;
    // Marks the collected references held in the object's slot area.
    void traceSlots(QzGC::GC* gc, ScriptObject* obj) const;

    uint32_t getSizeOfInstance() const { return m_sizeofInstance; }
    uint32_t getOffsetOfSlots() const { return m_offsetofSlots; }
    uint32_t getTotalSize() const { return m_totalSize; }
    // 0 when instances have no dynamic property table.
    uint32_t getHashtableOffset() const { return m_hashTableOffset; }
    uintptr_t slotDestroyInfo() const { return m_slotDestroyInfo; }

    // ---- Text --------------------------------------------------------------------------
    // namespace "::" name ", type:" kind ",domain:" domain.
    void print(PrintWriter& out) const;
    // The qualified name, or "Traits@" and the address.
    void format(PrintWriter& out) const;
    // "namespace::name" without a trailing "$", made once.
    String* getClassName();
    static const char* kindName(uint32_t posType);

    // ---- Fields ------------------------------------------------------------------------
    Traits* getBase() const { return base; }
    Traits* getParamTraits() const { return m_paramTraits; }
    PoolObject* getPool() const { return pool; }
    Traits* getItraits() const { return itraits; }
    void setItraits(Traits* t);
    Namespace* ns() const { return m_ns; }
    // A built-in block's class traits make their name (the instance's name
    // and "$") when it is first asked for.
    String* name() const {
        String* n = m_name;
        if (!n && posType == TRAITSTYPE_CLASS && itraits) [[unlikely]]
            n = const_cast<Traits*>(this)->makeClassObjectName();
        return n;
    }
    // The class object's name of an instance type: its name and "$".
    static String* classObjectName(AvmCore* core, String* instanceName);
    void setNames(Namespace* ns, String* name);
    Namespace* getProtectedNamespace() const { return protectedNamespace; }
    void setProtectedNamespace(Namespace* ns);
    MethodInfo* getInit() const {
        MethodInfo* m = init;
        if (!m && lazyInit_) [[unlikely]]
            m = makeLazyInit();
        return m;
    }
    void setInit(MethodInfo* m);
    // A built-in type's initializer, method `id` of its pool, made when first
    // asked for.
    void setLazyInit(uint32_t id) { lazyInit_ = id + 1; }
    // The initializer if it is made.
    MethodInfo* peekInit() const { return init; }
    const uint8_t* getMetadataPos() const { return metadata_pos; }
    void setMetadataPos(const uint8_t* pos) { metadata_pos = pos; }
    const ScopeTypeChain* getDeclaringScope() const { return m_declaringScope; }
    void setDeclaringScope(const ScopeTypeChain* stc);
    // A display name other than the computed one (the Vector specialisations).
    void setClassName(String* name);

    TraitsPosType getPosType() const { return TraitsPosType(posType); }
    bool isInterface() const { return posType == TRAITSTYPE_INTERFACE; }
    bool isActivationTraits() const { return posType == TRAITSTYPE_ACTIVATION; }
    bool isCatchTraits() const { return posType == TRAITSTYPE_CATCH; }
    uint8_t getBuiltinType() const { return builtinType; }
    void setBuiltinType(BuiltinType bt) { builtinType = bt; }
    // Boolean, int, uint, Number and void: values that are not references.
    bool notDerivedObjectOrXML() const;
    static bool isNumericType(uint8_t bt) { return bt == BUILTIN_int || bt == BUILTIN_uint || bt == BUILTIN_number; }
    bool isNumeric() const { return isNumericType(builtinType); }
    bool isXMLType() const { return builtinType == BUILTIN_xml || builtinType == BUILTIN_xmlList; }

    bool isDynamic() const { return (m_flags & kDynamic) != 0; }
    void setDynamic(bool on) { setFlag(kDynamic, on); }
    bool isFinal() const { return (m_flags & kFinal) != 0; }
    void setFinal() { m_flags |= kFinal; }
    bool hasHashtablePointer() const { return (m_flags & kHashtablePointer) != 0; }
    void setHashtablePointer() { m_flags |= kHashtablePointer; }
    bool hasCustomConstruct() const { return (m_flags & kCustomConstruct) != 0; }
    void setCustomConstruct() { m_flags |= kCustomConstruct; }
    bool hasInterfaces() const { return (m_flags & kHasInterfaces) != 0; }
    bool isRestrictedInheritance() const { return (m_flags & kRestrictedInheritance) != 0; }
    void setRestrictedInheritance() { m_flags |= kRestrictedInheritance; }
    bool isAbstractBase() const { return (m_flags & kAbstractBase) != 0; }
    void setAbstractBase() { m_flags |= kAbstractBase; }
    // log2 of the last bindings table capacity (0 before the first build).
    uint8_t bindingCapLog2() const { return m_bindingCapLog2; }
    void setBindingCapLog2(uint8_t k) { m_bindingCapLog2 = k; }

    // The factory of the class object (class traits only).
    CreateClassClosureProc createClassClosure = nullptr;

private:
    enum Flags : uint16_t {
        kDynamic = 0x01,
        kResolved = 0x02,
        kFinal = 0x04,
        kHashtablePointer = 0x08,
        kCustomConstruct = 0x10,
        kHasInterfaces = 0x20,
        kRestrictedInheritance = 0x40,
        kAbstractBase = 0x80,
    };

    Traits(PoolObject* pool, Traits* base, uint16_t sizeofInstance, uint16_t offsetofSlots, const uint8_t* traitsPos,
           TraitsPosType posType);
    void setFlag(uint16_t f, bool on) { m_flags = on ? uint16_t(m_flags | f) : uint16_t(m_flags & ~f); }
    Traits* supertypeWord(uint8_t offset) const {
        return offset == kSecondaryOffset ? m_secondary_cache : m_primary_supertypes[offset];
    }
    bool secondarySubtypeof(Traits* t);
    void buildSecondarySupertypes();
    bool hasNonZeroSlotDefault(Toplevel* toplevel, TraitsBindings* tb);
    void computeTotalSize(TraitsBindings* tb);
    void buildSlotDestroyInfo(TraitsBindings* tb);
    bool checkOverridesAndInterfaces(Toplevel* toplevel, TraitsBindings* tb);
    void storeTraits(Traits** slot, Traits* value);
    bool testSlotBit(uint32_t word) const;
    bool testSlotBitAny() const;
    bool verboseTraits() const;
    String* makeClassObjectName();
    MethodInfo* makeLazyInit() const;

public:
    AvmCore* const core;

private:
    QzGC::GCMember<Traits> base;
    QzGC::GCMember<Traits> m_paramTraits;
    // Last secondary supertype confirmed; the word a secondary type's
    // supertype offset names.
    Traits* m_secondary_cache = nullptr;
    // Last type refuted, as its address minus kNegativeCacheClear.
    uintptr_t m_negative_cache = kNegativeCacheClear;
    Traits* m_primary_supertypes[MAX_PRIMARY_SUPERTYPE] = {};
    // Null-terminated; shared with the base when this type adds no interface.
    Traits** m_secondary_supertypes = nullptr;
    PoolObject* const pool;
    QzGC::GCMember<Traits> itraits;
    QzGC::GCMember<Namespace> m_ns;
    QzGC::GCMember<String> m_name;
    QzGC::GCMember<Namespace> protectedNamespace;
    QzGC::GCMember<MethodInfo> init;
    const uint8_t* const m_traitsPos;
    const uint8_t* metadata_pos = nullptr;
    // Bit 0 set: in place (bit 1 references present, bit i+2 slot word i).
    // Otherwise a collected bit array laid out the same way, or 0.
    uintptr_t m_slotDestroyInfo = 1;
    QzGC::GCWeakRef* m_tbref;
    QzGC::GCWeakRef* m_tmref;
    const ScopeTypeChain* m_declaringScope = nullptr;
    QzGC::GCMember<String> m_className;
    uint16_t m_sizeofInstance;
    uint16_t m_offsetofSlots;
    // Where the traced slot words begin: the instance size, or lower when a
    // native class keeps declared reference slots inside its C++ object.
    uint16_t m_slotAreaStart = 0;
    uint32_t m_hashTableOffset = 0;
    uint32_t m_totalSize = 0;
    uint32_t lazyInit_ = 0; // 1 + the method id of an initializer not made yet
    uint8_t builtinType = BUILTIN_none;
    uint8_t posType;
    uint8_t m_bindingCapLog2 = 0;
    uint8_t m_supertype_offset = 0;
    uint16_t m_flags = 0;
};

} // namespace skarvel
