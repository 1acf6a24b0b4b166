// In-memory form of one ABC block: constant pools, methods, metadata, classes,
// scripts and method bodies. Every table is indexed exactly as in the file:
// entry 0 of each constant pool is the implicit entry and is present in the
// vectors (its value is never written), so a pool index is a vector index.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace qelc::abc {

// Namespace record kinds.
enum class NsKind : uint8_t {
    Private = 0x05,
    Namespace = 0x08,
    PackageNamespace = 0x16,
    PackageInternal = 0x17,
    Protected = 0x18,
    Explicit = 0x19,
    StaticProtected = 0x1A,
};
bool isValidNsKind(uint8_t kind);

// Multiname record kinds.
enum class MnKind : uint8_t {
    QName = 0x07,
    QNameA = 0x0D,
    RTQName = 0x0F,
    RTQNameA = 0x10,
    RTQNameL = 0x11,
    RTQNameLA = 0x12,
    Multiname = 0x09,
    MultinameA = 0x0E,
    MultinameL = 0x1B,
    MultinameLA = 0x1C,
    TypeName = 0x1D,
};
bool isValidMnKind(uint8_t kind);

// Value kinds of slot defaults and optional parameters.
enum class ConstKind : uint8_t {
    Undefined = 0x00,
    Utf8 = 0x01,
    Int = 0x03,
    UInt = 0x04,
    PrivateNs = 0x05,
    Double = 0x06,
    Namespace = 0x08,
    False = 0x0A,
    True = 0x0B,
    Null = 0x0C,
    PackageNamespace = 0x16,
    PackageInternalNs = 0x17,
    ProtectedNs = 0x18,
    ExplicitNs = 0x19,
    StaticProtectedNs = 0x1A,
};
bool isValidConstKind(uint8_t kind);

// Method record flags.
enum MethodFlag : uint8_t {
    kNeedArguments = 0x01,
    kNeedActivation = 0x02,
    kNeedRest = 0x04,
    kHasOptional = 0x08,
    kIgnoreRest = 0x10,
    kNative = 0x20,
    kSetDxns = 0x40,
    kHasParamNames = 0x80,
};

// Instance record flags.
enum InstanceFlag : uint8_t {
    kClassSealed = 0x01,
    kClassFinal = 0x02,
    kClassInterface = 0x04,
    kClassProtectedNs = 0x08,
};

enum class TraitKind : uint8_t {
    Slot = 0,
    Method = 1,
    Getter = 2,
    Setter = 3,
    Class = 4,
    Function = 5,  // not accepted by the loader; kept so a reader can report it
    Const = 6,
};

// Trait attribute bits (the high nibble of the kind byte).
enum TraitAttr : uint8_t {
    kTraitFinal = 0x10,
    kTraitOverride = 0x20,
    kTraitMetadata = 0x40,
};

struct Namespace {
    NsKind kind = NsKind::Namespace;
    uint32_t name = 0;  // string index, 0 = no name
    bool operator==(const Namespace&) const = default;
};

struct NamespaceSet {
    std::vector<uint32_t> namespaces;  // namespace indexes, never 0
    bool operator==(const NamespaceSet&) const = default;
};

struct Multiname {
    MnKind kind = MnKind::QName;
    uint32_t ns = 0;      // QName kinds
    uint32_t name = 0;    // QName, RTQName, Multiname kinds
    uint32_t nsSet = 0;   // Multiname and MultinameL kinds
    uint32_t base = 0;    // TypeName: the generic type
    std::vector<uint32_t> params;  // TypeName: the type arguments (one)

    bool isAttribute() const;
    bool hasRuntimeName() const;       // RTQNameL, MultinameL kinds
    bool hasRuntimeNamespace() const;  // RTQName, RTQNameL kinds
    // Values the instruction pops for the run-time parts of this name.
    int runtimeParts() const { return (hasRuntimeName() ? 1 : 0) + (hasRuntimeNamespace() ? 1 : 0); }
    bool operator==(const Multiname&) const = default;

    static Multiname qname(uint32_t ns, uint32_t name) { return {MnKind::QName, ns, name, 0, 0, {}}; }
    static Multiname multiname(uint32_t name, uint32_t nsSet) {
        return {MnKind::Multiname, 0, name, nsSet, 0, {}};
    }
    static Multiname multinameL(uint32_t nsSet) { return {MnKind::MultinameL, 0, 0, nsSet, 0, {}}; }
    static Multiname typeName(uint32_t base, uint32_t param) {
        return {MnKind::TypeName, 0, 0, 0, base, {param}};
    }
};

// A constant reference: slot default or optional parameter value. For the
// kinds without a pool (true, false, null, undefined) the index is by
// convention the kind byte itself, since index 0 means "no value" in a slot.
struct ConstValue {
    uint32_t index = 0;
    ConstKind kind = ConstKind::Undefined;
    bool operator==(const ConstValue&) const = default;

    static ConstValue null() { return {0x0C, ConstKind::Null}; }
    static ConstValue undefined() { return {0, ConstKind::Undefined}; }
    static ConstValue boolean(bool b) {
        return b ? ConstValue{0x0B, ConstKind::True} : ConstValue{0x0A, ConstKind::False};
    }
};

struct MethodInfo {
    std::vector<uint32_t> paramTypes;  // multiname indexes, 0 = any
    uint32_t returnType = 0;           // multiname index, 0 = any
    uint32_t name = 0;                 // string index
    uint8_t flags = 0;                 // MethodFlag bits; the writer sets kHasOptional and
                                       // kHasParamNames from the two tables below
    std::vector<ConstValue> options;   // written when kHasOptional is set
    std::vector<uint32_t> paramNames;  // written when kHasParamNames is set
    bool operator==(const MethodInfo&) const = default;
};

struct MetadataItem {
    uint32_t key = 0;    // string index, 0 = keyless item
    uint32_t value = 0;  // string index
    bool operator==(const MetadataItem&) const = default;
};

struct Metadata {
    uint32_t name = 0;  // string index, never 0
    std::vector<MetadataItem> items;
    bool operator==(const Metadata&) const = default;
};

struct Trait {
    uint32_t name = 0;  // multiname index of a QName
    TraitKind kind = TraitKind::Slot;
    uint8_t attrs = 0;  // TraitAttr bits; kTraitMetadata is derived from `metadata`
    // Slot, Const, Class
    uint32_t slotId = 0;
    // Slot, Const
    uint32_t typeName = 0;  // multiname index, 0 = any
    ConstValue value;       // index 0 = no default
    // Method, Getter, Setter
    uint32_t dispId = 0;
    uint32_t method = 0;
    // Class
    uint32_t classIndex = 0;
    // Function (not accepted by the loader)
    uint32_t function = 0;
    std::vector<uint32_t> metadata;  // metadata indexes
    bool operator==(const Trait&) const = default;

    static Trait makeSlot(uint32_t name, uint32_t slotId, uint32_t type, ConstValue value = {}) {
        Trait t;
        t.name = name;
        t.kind = TraitKind::Slot;
        t.slotId = slotId;
        t.typeName = type;
        t.value = value;
        return t;
    }
    static Trait makeConst(uint32_t name, uint32_t slotId, uint32_t type, ConstValue value = {}) {
        Trait t = makeSlot(name, slotId, type, value);
        t.kind = TraitKind::Const;
        return t;
    }
    // kind is Method, Getter or Setter.
    static Trait makeMethod(uint32_t name, TraitKind kind, uint32_t methodIndex, uint8_t attrs = 0,
                        uint32_t dispId = 0) {
        Trait t;
        t.name = name;
        t.kind = kind;
        t.method = methodIndex;
        t.attrs = attrs;
        t.dispId = dispId;
        return t;
    }
    static Trait makeClass(uint32_t name, uint32_t slotId, uint32_t classIndex) {
        Trait t;
        t.name = name;
        t.kind = TraitKind::Class;
        t.slotId = slotId;
        t.classIndex = classIndex;
        return t;
    }
};

struct InstanceInfo {
    uint32_t name = 0;       // multiname index of a QName
    uint32_t superName = 0;  // multiname index, 0 = no base
    uint8_t flags = 0;       // InstanceFlag bits; kClassProtectedNs derived from protectedNs
    uint32_t protectedNs = 0;  // namespace index, 0 = none
    std::vector<uint32_t> interfaces;  // multiname indexes
    uint32_t iinit = 0;      // method index
    std::vector<Trait> traits;
    bool operator==(const InstanceInfo&) const = default;
};

struct ClassInfo {
    uint32_t cinit = 0;  // method index
    std::vector<Trait> traits;
    bool operator==(const ClassInfo&) const = default;
};

struct ScriptInfo {
    uint32_t init = 0;  // method index
    std::vector<Trait> traits;
    bool operator==(const ScriptInfo&) const = default;
};

struct ExceptionInfo {
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t target = 0;
    uint32_t excType = 0;  // multiname index, 0 = any
    uint32_t varName = 0;  // multiname index, 0 = none
    bool operator==(const ExceptionInfo&) const = default;
};

struct MethodBody {
    uint32_t method = 0;
    uint32_t maxStack = 0;
    uint32_t localCount = 0;
    uint32_t initScopeDepth = 0;
    uint32_t maxScopeDepth = 0;
    std::vector<uint8_t> code;
    std::vector<ExceptionInfo> exceptions;
    std::vector<Trait> traits;  // activation scope
    bool operator==(const MethodBody&) const = default;
};

// The whole block. The pools are public so the reader and the disassembler can
// see them as stored; builders go through the add* helpers, which deduplicate
// (except for private namespaces, which are distinct by nature).
class AbcFile {
public:
    AbcFile();

    uint16_t minorVersion = 16;
    uint16_t majorVersion = 46;

    std::vector<int32_t> ints;          // [0] implicit 0
    std::vector<uint32_t> uints;        // [0] implicit 0
    std::vector<double> doubles;        // [0] implicit NaN
    std::vector<std::string> strings;   // [0] implicit, UTF-8 bytes
    std::vector<Namespace> namespaces;  // [0] implicit
    std::vector<NamespaceSet> nsSets;   // [0] implicit
    std::vector<Multiname> multinames;  // [0] implicit

    std::vector<MethodInfo> methods;
    std::vector<Metadata> metadata;
    std::vector<InstanceInfo> instances;  // same length as classes
    std::vector<ClassInfo> classes;
    std::vector<ScriptInfo> scripts;
    std::vector<MethodBody> bodies;
    // Filled by the reader only: where each body (its max_stack) and its
    // activation traits' count start in the bytes read, for a runtime index.
    struct BodyPosition {
        uint32_t body = 0;
        uint32_t traits = 0;
    };
    std::vector<BodyPosition> bodyPositions;
    // Likewise where each method info starts, and where the section ends.
    std::vector<uint32_t> methodPositions;
    uint32_t methodsEnd = 0;
    // And where each string (its length) and each multiname (its kind)
    // starts, from index 1, and where each of the two sections ends.
    std::vector<uint32_t> stringPositions, multinamePositions;
    uint32_t stringsEnd = 0, multinamesEnd = 0;
    // And where each class's instance and class trait lists end.
    std::vector<uint32_t> instanceTraitsEnds, classTraitsEnds;

    // Interning helpers; each returns the pool index of an equal entry, adding
    // one when there is none.
    uint32_t addInt(int32_t v);
    uint32_t addUInt(uint32_t v);
    uint32_t addDouble(double v);  // compared by bit pattern (NaN, -0 distinct)
    uint32_t addString(std::string_view utf8);
    uint32_t addNamespace(NsKind kind, uint32_t nameIndex);
    uint32_t addNamespace(NsKind kind, std::string_view uri);
    // A private namespace is never shared: every call adds a new record.
    uint32_t newPrivateNamespace(std::string_view uri);
    uint32_t addNsSet(const std::vector<uint32_t>& namespaceIndexes);
    uint32_t addMultiname(const Multiname& mn);
    // QName in the namespace of the given index.
    uint32_t addQName(uint32_t nsIndex, std::string_view name);
    // QName in a public package namespace of the given URI ("" = the public namespace).
    uint32_t addPublicQName(std::string_view packageUri, std::string_view name);
    uint32_t addTypeName(uint32_t baseMultiname, uint32_t paramMultiname);

    // Appending tables (no deduplication; the index is returned).
    uint32_t addMethod(MethodInfo m);
    uint32_t addMetadata(Metadata md);
    uint32_t addClass(InstanceInfo inst, ClassInfo cls);
    uint32_t addScript(ScriptInfo s);
    uint32_t addBody(MethodBody b);

    // Index of the body of a method, or -1.
    int64_t findBody(uint32_t method) const;
    // String text of a pool index ("" for 0 or out of range).
    std::string_view stringAt(uint32_t index) const;

    // Rebuilds the interning indexes from the pools (after the pools were
    // filled directly, as the reader does).
    void reindex();

private:
    std::map<int32_t, uint32_t> intIndex_;
    std::map<uint32_t, uint32_t> uintIndex_;
    std::map<uint64_t, uint32_t> doubleIndex_;
    std::map<std::string, uint32_t, std::less<>> stringIndex_;
    std::map<std::pair<uint8_t, uint32_t>, uint32_t> nsIndex_;
    std::map<std::vector<uint32_t>, uint32_t> nsSetIndex_;
    std::map<std::tuple<uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, std::vector<uint32_t>>, uint32_t>
        mnIndex_;
};

// API version marks: a versioned URI ends with one code unit U+E294 + index
// (index 0 to 24), stored as UTF-8 in the string pool.
constexpr uint32_t kApiMarkBase = 0xE294;
constexpr int kMaxApiIndex = 24;
// uri followed by the mark of the given API index.
std::string versionedUri(std::string_view uri, int apiIndex);
// Splits a trailing mark off; returns the API index or -1 when there is none.
int splitVersionMark(std::string_view utf8, std::string_view* uriOut);

}  // namespace qelc::abc
