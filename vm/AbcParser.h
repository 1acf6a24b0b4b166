// The only reader of ABC bytes: checks a block eagerly and parses it into a
// PoolObject, locating strings, multinames and method bodies for later.
#pragma once

#include "vm/List.h"
#include "vm/VmForward.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace skarvel {

class ScriptBuffer;

// A load failure with no toplevel to throw a VerifyError through (the
// built-in blocks load before any toplevel exists). Carries the id and the
// message with its arguments filled in.
class AbcLoadError : public std::exception {
public:
    AbcLoadError(int32_t id, std::string message) : id_(id), message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    int32_t errorId() const { return id_; }
    const std::string& message() const { return message_; }

private:
    int32_t id_;
    std::string message_;
};

class AbcParser {
public:
    static constexpr uint32_t kVersion46_16 = (46u << 16) | 16u;
    static constexpr uint32_t kVersion47_12 = (47u << 16) | 12u;

    // Checks the version, parses, and stamps the pool's method numbering.
    // Errors go through `toplevel` (a VerifyError); with no toplevel an
    // AbcLoadError is thrown.
    static PoolObject* decodeAbc(AvmCore* core, ScriptBuffer* code, Toplevel* toplevel, Domain* domain,
                                 const NativeTableLoader* natives, int32_t api);
    // 0 when the block can be parsed, else the error id (1107 short, 1042
    // version); `version` gets major << 16 | minor when not null.
    static int32_t canParse(const uint8_t* bytes, uint32_t length, uint32_t* version = nullptr);

    AbcParser(AvmCore* core, ScriptBuffer* code, Toplevel* toplevel, Domain* domain,
              const NativeTableLoader* natives);
    ~AbcParser();
    AbcParser(const AbcParser&) = delete;
    AbcParser& operator=(const AbcParser&) = delete;

    // The whole block, in file order; null when instances or scripts failed.
    PoolObject* parse(int32_t api);

    // Trait-list kinds as the parser passes them to Traits.
    enum ListKind : uint8_t { kInstance = 0, kClass = 1, kScript = 2, kActivation = 4, kInterface = 7 };

private:
    friend struct AbcReaderProbe; // the readers' differential test
    struct TraitsArgs;

    // ---- Bounded readers (1107 on any read past the end) -------------------
    // One- and two-byte values, nearly all of a block's, take the inline path.
    uint32_t readU30(const uint8_t*& p) const { return uint32_t(readS32Short(p, true)); }
    int32_t readS32(const uint8_t*& p) const { return readS32Short(p, false); }
    int32_t readS32Short(const uint8_t*& p, bool u30) const {
        if (p < abcEnd && *p < 0x80) [[likely]]
            return *p++;
        if (abcEnd - p >= 2 && p[1] < 0x80) [[likely]] {
            int32_t v = int32_t((p[0] & 0x7Fu) | (uint32_t(p[1]) << 7));
            p += 2;
            return v;
        }
        return u30 ? int32_t(readU30Long(p)) : readS32Long(p);
    }
    uint32_t readU30Long(const uint8_t*& p) const;
    int32_t readS32Long(const uint8_t*& p) const;
    uint32_t readU32(const uint8_t*& p) const { return uint32_t(readS32(p)); }
    uint8_t readU8(const uint8_t*& p) const;
    double readDouble(const uint8_t*& p) const;
    // A u30 count that leaves at least `count` bytes after it.
    uint32_t readCount(const uint8_t*& p) const;
    void checkRemaining(const uint8_t* p, uint64_t bytes) const;

    // ---- Reference readers --------------------------------------------------
    String* resolveUtf8(uint32_t index) const;         // 0 allowed: null
    String* readNonZeroString(const uint8_t*& p) const; // 1032 for 0
    Namespace* parseNsRef(const uint8_t*& p) const;
    Traits* parseTypeName(const uint8_t*& p, bool allowVoid = false) const;
    // Class and trait names: a plain QName (1032, 1033).
    void parseQName(const uint8_t*& p, Multiname& m) const;
    // The namespace a QName registers under (first of a set of two or more).
    Namespace* qnameNamespace(const Multiname& m) const;
    // The method `index` made (a waiting built-in method is made now).
    MethodInfo* resolveMethodInfo(uint32_t index) const;
    // The same checks without making a waiting method: its index.
    uint32_t methodIndex(uint32_t index) const;
    // What a traits list and a body set on a method, made or waiting.
    bool bindMethod(uint32_t id, Traits* traits);
    bool methodHasDeclarer(uint32_t id) const;
    // A type's initializer (1071 when it is bound elsewhere already).
    void bindInit(uint32_t id, Traits* traits);
    void addMethodFlags(uint32_t id, uint32_t bits);

    // ---- Sections -------------------------------------------------------
    void parseCpool(int32_t api);
    // Built-in blocks: records the set `members` (index `i`) without the
    // built-in-only namespaces, for run-time names, when it holds any.
    void setRuntimeNameSet(uint32_t i, const std::vector<Namespace*>& members);
    void parseMethodInfos();
    void makeIndexedMethods(uint32_t count);
    const NativeMethodInfo* nativeInfoOf(uint32_t method, uint8_t flags);
    void parseMetadataInfos();
    bool parseInstanceInfos();
    void parseClassInfos();
    bool parseScriptInfos();
    void parseMethodBodies();
    void placeIndexedBodies(uint32_t count);
    void placeIndexedBody(uint32_t method, const uint8_t* bodyPos, bool hasHandlers);
    void placeBody(MethodInfo* mi, const uint8_t* bodyPos, bool hasHandlers);
    void placeActivation(MethodInfo* mi);
    Traits* parseTraits(const TraitsArgs& args);
    Traits* newListTraits(const TraitsArgs& args);
    Traits* skipTraits(const TraitsArgs& args, uint32_t end);
    void parseExecPolicy(const uint8_t* metaPos, MethodInfo* method);
    Namespace* registrationNamespace(const Multiname& m) const;
    void checkTypeNameCycles() const;

    [[noreturn]] void loadError(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr) const;
    [[noreturn]] void loadErrorInts(int32_t id, int64_t a1) const;
    [[noreturn]] void loadErrorInts(int32_t id, int64_t a1, int64_t a2) const;
    String* intString(int64_t v) const;
    String* traitsName(Traits* t) const;
    String* methodName(MethodInfo* m) const;
    bool verbose() const;

    AvmCore* const core;
    Toplevel* const toplevel;
    Domain* const domain;
    const NativeTableLoader* const natives;
    ScriptBuffer* const code;
    PoolObject* pool = nullptr;
    GCList<Traits> instances;
    GCList<String> metaNames;
    // The methods of the traits list being read, bound to it at its end (one
    // buffer for every list of the block).
    std::vector<uint32_t> traitMethods_;
    // A namespace set's members open to other blocks (setRuntimeNameSet).
    std::vector<Namespace*> openMembers_;
    const uint8_t* pos;
    const uint8_t* abcStart;
    const uint8_t* abcEnd;
    uint32_t version = 0;
    uint32_t classCount = 0;
    // The ends of the instance and class lists, two words a class, when the
    // parser skips them (skipTraits).
    const uint32_t* listEnds_ = nullptr;
    String* execPolicyValue = nullptr;
    uint32_t execPolicyNumber = 0;
    mutable uint32_t lastQNameIndex_ = 0; // index read by the last parseQName
    // Well-known metadata names, interned once per parse.
    String* kExecPolicy = nullptr;
    String* kNeedsDxns = nullptr;
    String* kOSR = nullptr;
};

} // namespace skarvel
