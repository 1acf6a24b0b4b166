// One parsed ABC block: constant pools, methods, classes and scripts, and the
// lazy decoding of what the parser only located (strings, multinames, types,
// default values).
#pragma once

#include "gc/GCMember.h"
#include "gc/GCObject.h"
#include "vm/Atom.h"
#include "vm/List.h"
#include "vm/Multiname.h"
#include "vm/QualifiedNameTable.h"
#include "vm/ScriptBuffer.h"
#include "vm/VmForward.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace skarvel {

// Entry i: a pointer into the block's string data (the length prefix of
// string i, not decoded yet), the interned String made for it, or null.
class ConstantStrings : public QzGC::GCTraceableObject {
public:
    static constexpr size_t kTraceChunk = 500;

    static ConstantStrings* create(QzGC::GC* gc, PoolObject* pool, uint32_t count);
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    uint32_t count() const { return count_; }
    uintptr_t* entries() { return reinterpret_cast<uintptr_t*>(this + 1); }
    const uintptr_t* entries() const { return reinterpret_cast<const uintptr_t*>(this + 1); }
    // Drops every entry (a corrupt string section).
    void clearAll();

    PoolObject* pool;

private:
    ConstantStrings(PoolObject* p, uint32_t count) : pool(p), count_(count) {}
    uint32_t count_;
};

// Every multiname of a pool decoded once, for the interpreter and verifier.
// Index i holds multiname i (entry 0 unused). An entry is decoded when it is
// first asked for: a block names far more than a run uses (the player block
// alone has thousands), and decoding interns the name's text.
class PrecomputedMultinames : public QzGC::GCFinalizedObject {
public:
    static constexpr uint32_t kMaxCount = 0x10000000;
    static constexpr size_t kTraceChunk = 500;

    static PrecomputedMultinames* create(QzGC::GC* gc, PoolObject* pool);
    ~PrecomputedMultinames() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    uint32_t count() const { return count_; }
    const Multiname* get(uint32_t i) const {
        if (!(decoded()[i >> 3] & (1u << (i & 7)))) [[unlikely]]
            decode(i);
        return &entries()[i].get();
    }

private:
    PrecomputedMultinames(PoolObject* pool, uint32_t count) : pool_(pool), count_(count) {}
    TracedMultiname* entries() const {
        return reinterpret_cast<TracedMultiname*>(const_cast<PrecomputedMultinames*>(this) + 1);
    }
    // One bit per entry after the entries: set once the entry is decoded.
    uint8_t* decoded() const { return reinterpret_cast<uint8_t*>(entries() + count_); }
    void decode(uint32_t i) const;

    PoolObject* pool_; // the owner, which outlives this
    uint32_t count_;
};

class PoolObject : public QzGC::GCFinalizedObject {
public:
    // `constStart` is the position just after the version word.
    PoolObject(AvmCore* core, ScriptBuffer* abc, const uint8_t* constStart, int32_t api);
    ~PoolObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // ---- Constants ------------------------------------------------------
    // 0 < index < constantStringCount.
    String* getConstantString(uint32_t index);
    // Null for 0 and for indices out of range.
    String* getString(uint32_t index) { return index && index < constantStringCount ? getConstantString(index) : nullptr; }
    Namespace* getNamespace(uint32_t index) const { return index < cpool_ns.length() ? cpool_ns.get(index) : nullptr; }
    const NamespaceSet* getNamespaceSet(uint32_t index) const {
        return index < cpool_ns_set.length() ? cpool_ns_set.get(index) : nullptr;
    }
    // The set a run-time name (`obj[expr]`) of this pool is looked up in: in
    // a built-in block, the set without the namespaces the built-in blocks
    // keep to themselves, so a name that content hands to built-in code
    // never reaches their private, internal or player members.
    const NamespaceSet* getRuntimeNameNamespaceSet(uint32_t index) const {
        const NamespaceSet* set =
            index < cpool_rtname_ns_set.length() ? cpool_rtname_ns_set.get(index) : nullptr;
        return set ? set : getNamespaceSet(index);
    }
    // A constant that is a whole number in the int atom range is that int
    // atom, as every other whole Number value is (doubleToAtom): the typed
    // code keeps Number values unboxed and cannot tell a constant from a
    // computed value, and the remainder and the AMF markers of both forms
    // must agree.
    Atom getDoubleAtom(uint32_t index) const {
        double* cell = cpool_double.get(index);
        return isIntAtomValue(*cell) ? makeIntAtom(int32_t(*cell)) : pointerToAtom(cell, kDoubleType);
    }
    uint32_t constantMnCount() const { return cpool_mn_offsets.length(); }

    // ---- Multinames -----------------------------------------------------
    // Decodes the record at `pos` (validated by the parser, no checks here).
    void parseMultiname(const uint8_t* pos, Multiname& m) const;
    // Multiname `index` (0 < index < constantMnCount()).
    void parseMultiname(Multiname& m, uint32_t index) const { parseMultiname(multinamePos(index), m); }
    const uint8_t* multinamePos(uint32_t index) const { return _abcConstStart + cpool_mn_offsets.get(index); }
    // Index check (1032) and plain-QName check (1033), thrown only with a
    // toplevel; false on failure without one.
    bool parseMultinameChecked(uint32_t index, Multiname& m, Toplevel* toplevel) const;
    // Made on first use (inline: the interpreter asks on every call).
    const PrecomputedMultinames* precomputedMultinames() {
        if (PrecomputedMultinames* p = _precompNames.value()) [[likely]]
            return p;
        return makePrecomputedMultinames();
    }
    const Multiname* precomputedMultiname(uint32_t index) { return precomputedMultinames()->get(index); }

    // ---- Types and values -------------------------------------------------
    // Null for index 0 (the any type) and, without a toplevel, when not found.
    Traits* resolveTypeName(uint32_t index, Toplevel* toplevel, bool allowVoid = false);
    // Reads a u30 type index at `pc` and resolves it.
    Traits* resolveTypeName(const uint8_t*& pc, Toplevel* toplevel, bool allowVoid = false);
    Traits* resolveParameterizedType(Toplevel* toplevel, Traits* base, Traits* param);
    // `type` null means the any type; `haveType` false makes an illegal value
    // 1107 in place of 1102.
    Atom getLegalDefaultValue(Toplevel* toplevel, uint32_t index, uint32_t kind, Traits* type, bool haveType = true);
    // `pos` is a trait's metadata index list (count, indices).
    bool hasMetadataName(const uint8_t* pos, const String* name);
    String* getMethodInfoName(uint32_t methodId);

    // ---- Lists ----------------------------------------------------------
    // A built-in block's methods are made when first asked for (see
    // LazyMethod below); every method is the same object once made.
    MethodInfo* getMethodInfo(uint32_t id) const {
        if (id >= _methods.length())
            return nullptr;
        MethodInfo* m = _methods.get(id);
        if (!m && _lazyMethods) [[unlikely]]
            m = makeLazyMethod(id);
        return m;
    }
    uint32_t methodCount() const { return _methods.length(); }
    // Sets `bits` on every method, made or not yet made.
    void setFlagsOfEveryMethod(uint32_t bits);
    // The block's instance and class lists were skipped at load (the
    // bindings read them when a class is first used).
    bool traitListsSkipped() const { return _lazyMethodTraits != nullptr; }
    // How many class object types wait for first use.
    uint32_t waitingClassCount() const {
        uint32_t n = 0;
        for (const LazyClass& c : _lazyClasses)
            n += c.recordPos != nullptr;
        return n;
    }
    // Whether method `id` is still waiting to be made.
    bool isMethodPending(uint32_t id) const { return _lazyMethods && id < _methods.length() && !_methods.get(id); }
    // A built-in block's class object types are made when first asked for
    // (see LazyClass below); every one is the same object once made.
    Traits* getClassTraits(uint32_t i) const {
        if (i >= _classes.length())
            return nullptr;
        if (!_lazyClasses.empty() && _lazyClasses[i].recordPos) [[unlikely]]
            return makeLazyClass(i);
        return _classes.get(i);
    }
    uint32_t classCount() const { return _classes.length(); }
    Traits* getScriptTraits(uint32_t i) const { return i < _scripts.length() ? _scripts.get(i) : nullptr; }
    uint32_t scriptCount() const { return _scripts.length(); }
    const uint8_t* getMetadataInfoPos(uint32_t i) const { return i < metadataCount ? metadata_infos.get(i) : nullptr; }

    // ---- Block ------------------------------------------------------------
    const uint8_t* abcStart() const { return _abcStart; }
    const uint8_t* abcEnd() const { return _abcStart + _abcLength; }
    uint32_t abcLength() const { return _abcLength; }
    ScriptBuffer* abcBuffer() const { return _abcBuffer; }
    bool isStringPosition(uintptr_t entry) const {
        return entry >= uintptr_t(_abcStringStart) && entry < uintptr_t(_abcStringEnd);
    }
    // Before the pool is swept: strings still borrowing the block's bytes get
    // a private copy of their characters (they can outlive the pool).
    void dynamicizeStrings();

    // Unchecked decoding of validated bytes.
    // Inline: the interpreter decodes its longer operands with it.
    static uint32_t readU30(const uint8_t*& p) {
        uint32_t result = p[0];
        if (!(result & 0x80)) {
            p++;
            return result;
        }
        result = (result & 0x7F) | (uint32_t(p[1]) << 7);
        if (!(result & 0x4000)) {
            p += 2;
            return result;
        }
        result = (result & 0x3FFF) | (uint32_t(p[2]) << 14);
        if (!(result & 0x200000)) {
            p += 3;
            return result;
        }
        result = (result & 0x1FFFFF) | (uint32_t(p[3]) << 21);
        if (!(result & 0x10000000)) {
            p += 4;
            return result;
        }
        result = (result & 0x0FFFFFFF) | (uint32_t(p[4]) << 28);
        p += 5;
        return result;
    }

    static void skipU30(const uint8_t*& p, int count = 1);

    int32_t getAPI() const { return api; }
    Domain* domain() const { return _domain; }
    void setDomain(Domain* d);

    AvmCore* const core;

    DataList<int32_t> cpool_int;
    DataList<uint32_t> cpool_uint;
    GCList<double> cpool_double; // boxed doubles (collected 8-byte cells)
    RCList<Namespace> cpool_ns;
    GCList<const NamespaceSet> cpool_ns_set;
    // Built-in blocks only: for each set holding built-in-only namespaces,
    // the set without them (null where the set has none).
    GCList<const NamespaceSet> cpool_rtname_ns_set;
    // Heap-double atoms of integer and unsigned constants, made once (sized
    // on first use; an entry of 0 is not made yet).
    AtomList cpool_int_atoms;
    AtomList cpool_uint_atoms;
    // Per multiname index: offset of its record from the constant data start.
    DataList<uint32_t> cpool_mn_offsets;
    DataList<const uint8_t*> metadata_infos;

    uint32_t metadataCount = 0;
    uint32_t constantIntCount = 0;
    uint32_t constantUIntCount = 0;
    uint32_t constantDoubleCount = 0;
    uint32_t constantStringCount = 0;
    uint32_t constantNsCount = 0;
    uint32_t constantNsSetCount = 0;

    uint32_t version = 0;

    QzGC::GCMember<QualifiedNameTable> privateNamedTraits;
    QzGC::GCMember<QualifiedNameTable> cachedTraits;
    QzGC::GCMember<QualifiedNameTable> privateNamedScripts;
    QzGC::GCMember<QualifiedNameTable> cachedScripts;

    GCList<Traits> _classes;
    GCList<Traits> _scripts;
    GCList<MethodInfo> _methods;
    GCList<QzGC::GCTraceableBase> _method_dmi; // debugger records, when a debugger exists
    // Per method: a string index, a negated multiname index, or 0.
    DataList<int32_t> _method_name_indices;

    int32_t api;
    int32_t methodBase = -1; // global number of method 0 once parsed
    uint32_t verboseFlags = 0;
    bool isBuiltin = false;

private:
    friend class AbcParser;
    friend class ConstantStrings;
    friend class PrecomputedMultinames;

    Traits* resolveTypeNameImpl(uint32_t index, Toplevel* toplevel, bool allowVoid, int depth);

    // What the parser set on a built-in method not made yet: the build's
    // index gives its info's place and flags byte; the traits list that binds
    // it, its body and the flags added while the block loads wait here, and
    // are given to the method, in the order the eager read gives them, when
    // it is made.
    struct LazyMethod {
        Traits* declarer = nullptr;
        const uint8_t* bodyPos = nullptr;
        const NativeMethodInfo* native = nullptr;
        uint32_t flags = 0; // added to the flags the constructor sets
        // 1 + the class whose initializer this is while that class waits
        // (LazyClass): the class binds it when made.
        uint32_t initOfClass = 0;
    };
    // The build's method index (two words per method: the info's offset and
    // its flags byte, the name's string index above it).
    uint32_t lazyInfoOffset(uint32_t id) const { return _lazyMethodIndex[2 * id]; }
    uint8_t lazyAbcFlags(uint32_t id) const { return uint8_t(_lazyMethodIndex[2 * id + 1]); }
    MethodInfo* makeLazyMethod(uint32_t id) const;
    // A built-in block's class object type not made yet: what the parser
    // would have given it (AbcParser::parseClassInfos). Until it is made,
    // the class's entry of _classes holds its instance type.
    struct LazyClass {
        const uint8_t* recordPos = nullptr; // null once made, or when made at load
        ClassClosure* (*factory)(VTable*) = nullptr;
        uint32_t cinit = 0;
        uint16_t size = 0;
        uint16_t offset = 0;
        bool customConstruct = false;
    };
    std::vector<LazyClass> _lazyClasses;
    Traits* makeLazyClass(uint32_t i) const;
    void makeLazyActivation(MethodInfo* m) const;
    struct FreeLazyMethods {
        void operator()(LazyMethod* p) const { std::free(p); }
    };
    std::unique_ptr<LazyMethod[], FreeLazyMethods> _lazyMethods;
    const uint32_t* _lazyMethodIndex = nullptr;
    // When the block's instance and class lists were skipped at load: the
    // build's four words a method (NativeTableLoader::indexTraits), which
    // give a waiting method what its list sets on it, its body and its
    // activation traits.
    const uint32_t* _lazyMethodTraits = nullptr;
    // A built-in block's method names from the same index (every fourth
    // word: a string index, or a multiname index negated), in place of
    // _method_name_indices.
    const uint32_t* _lazyMethodNames = nullptr;
    // Types resolved by multiname index, each with the definition epoch it
    // was found in: coerce, astype and istype resolve their operand on every
    // run, and a search through the domains costs a few hundred instructions.
    GCList<Traits> _resolvedTypes;
    DataList<uint32_t> _resolvedEpochs;
    const PrecomputedMultinames* makePrecomputedMultinames();
    Atom intAtom(uint32_t index);
    Atom uintAtom(uint32_t index);

    QzGC::GCMember<Domain> _domain;
    QzGC::GCMember<PrecomputedMultinames> _precompNames;
    QzGC::GCMember<ScriptBuffer> _abcBuffer;
    QzGC::GCMember<ConstantStrings> _abcStrings;
    const uint8_t* _abcStart;
    uint32_t _abcLength;
    const uint8_t* _abcConstStart;
    const uint8_t* _abcStringStart = nullptr;
    const uint8_t* _abcStringEnd = nullptr;
    // A built-in block's strings from the build's index: two words a string
    // from index 1 (its offset, bit 31 set for a text with a byte above 0x7F;
    // the hash of a 7-bit text). The build's constant data, or null.
    const uint32_t* _builtStrings = nullptr;
};

} // namespace skarvel
