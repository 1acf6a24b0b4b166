// A raw ABC byte writer for tests: every table is plain data the test fills
// or spoils, so a block with exactly one defect is easy to write.
//
//   AbcBuilder b = AbcBuilder::minimal();      // one script, one method
//   b.methods[0].flags = 0x20;                 // spoil something
//   std::vector<uint8_t> bytes = b.build();
//
// Counts are written from the vectors unless a count override is set; a
// section's bytes can be replaced outright, and the finished vector can be
// cut or patched at the recorded section offsets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qeltest {

// Little-endian primitives of the format.
class AbcWriter {
public:
    std::vector<uint8_t> bytes;

    void u8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void u16(uint32_t v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    // Variable-length: 1 to 5 bytes, 7 bits each, low group first. Writes any
    // 32-bit value (also ones a reader must refuse as u30).
    void u30(uint32_t v);
    void u32(uint32_t v) { u30(v); }
    void s32(int32_t v) { u30(uint32_t(v)); }
    // A 24-bit signed branch offset.
    void s24(int32_t v) {
        u8(uint32_t(v) & 0xFF);
        u8((uint32_t(v) >> 8) & 0xFF);
        u8((uint32_t(v) >> 16) & 0xFF);
    }
    void d64(double v);
    // u30 byte length and the UTF-8 bytes.
    void str(const std::string& utf8) {
        u30(uint32_t(utf8.size()));
        raw(utf8);
    }
    void raw(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    void raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
    size_t size() const { return bytes.size(); }
};

// ABC constant kinds and flags used by fixtures.
namespace abc {
constexpr uint8_t kNsPrivate = 0x05, kNsNamespace = 0x08, kNsPackage = 0x16, kNsInternal = 0x17,
                  kNsProtected = 0x18, kNsExplicit = 0x19, kNsStaticProtected = 0x1A;
constexpr uint8_t kQName = 0x07, kQNameA = 0x0D, kRTQName = 0x0F, kRTQNameA = 0x10, kRTQNameL = 0x11,
                  kRTQNameLA = 0x12, kMultiname = 0x09, kMultinameA = 0x0E, kMultinameL = 0x1B,
                  kMultinameLA = 0x1C, kTypeName = 0x1D;
constexpr uint8_t kTraitSlot = 0, kTraitMethod = 1, kTraitGetter = 2, kTraitSetter = 3, kTraitClass = 4,
                  kTraitFunction = 5, kTraitConst = 6;
constexpr uint8_t kAttrFinal = 0x10, kAttrOverride = 0x20, kAttrMetadata = 0x40;
constexpr uint8_t kMethodNeedArguments = 0x01, kMethodNeedActivation = 0x02, kMethodNeedRest = 0x04,
                  kMethodHasOptional = 0x08, kMethodSetDxns = 0x40, kMethodNative = 0x20,
                  kMethodHasParamNames = 0x80;
constexpr uint8_t kClassSealed = 0x01, kClassFinal = 0x02, kClassInterface = 0x04, kClassProtectedNs = 0x08;
constexpr uint8_t kValUtf8 = 0x01, kValInt = 0x03, kValUint = 0x04, kValPrivateNs = 0x05, kValDouble = 0x06,
                  kValNamespace = 0x08, kValFalse = 0x0A, kValTrue = 0x0B, kValNull = 0x0C;
// A few opcodes for bodies.
constexpr uint8_t OP_getlocal0 = 0xD0, OP_pushscope = 0x30, OP_returnvoid = 0x47, OP_returnvalue = 0x48,
                  OP_pushbyte = 0x24, OP_pushnull = 0x20, OP_pop = 0x29, OP_findpropstrict = 0x5D,
                  OP_getlex = 0x60, OP_initproperty = 0x68, OP_newclass = 0x58, OP_getscopeobject = 0x65,
                  OP_constructsuper = 0x49, OP_callproperty = 0x46, OP_pushstring = 0x2C, OP_jump = 0x10;
} // namespace abc

class AbcBuilder {
public:
    enum Section {
        kVersion, kInts, kUints, kDoubles, kStrings, kNamespaces, kNsSets, kMultinames,
        kMethods, kMetadata, kInstances, kClasses, kScripts, kBodies, kSectionCount
    };

    struct Namespace {
        uint8_t kind;
        uint32_t name;
    };
    // Raw multiname fields: a, b, c by kind (QName: a ns, b name; RTQName: a
    // name; Multiname: a name, b set; MultinameL: a set; TypeName: a base,
    // b param count, params).
    struct Multiname {
        uint8_t kind;
        uint32_t a = 0, b = 0;
        std::vector<uint32_t> params;
    };
    struct Method {
        std::vector<uint32_t> paramTypes;
        uint32_t returnType = 0;
        uint32_t name = 0;
        uint8_t flags = 0;
        std::vector<std::pair<uint32_t, uint8_t>> options; // value index, kind
        std::optional<uint32_t> optionCount;               // written in place of options.size()
        std::vector<uint32_t> paramNames;
        std::optional<uint32_t> paramCount; // written in place of paramTypes.size()
    };
    struct Metadata {
        uint32_t name;
        std::vector<std::pair<uint32_t, uint32_t>> items; // key, value
    };
    struct Trait {
        uint32_t name;
        uint8_t kind;           // low 4 bits kind, high 4 attributes
        uint32_t id = 0;        // slot_id or disp_id
        uint32_t index = 0;     // type (slots), method, or class index
        uint32_t valueIndex = 0;
        uint8_t valueKind = 0;  // written when valueIndex != 0
        std::vector<uint32_t> metadata;

        static Trait slot(uint32_t name, uint32_t type = 0, uint32_t valueIndex = 0, uint8_t valueKind = 0) {
            return {name, abc::kTraitSlot, 0, type, valueIndex, valueKind, {}};
        }
        static Trait constant(uint32_t name, uint32_t type, uint32_t valueIndex, uint8_t valueKind) {
            return {name, abc::kTraitConst, 0, type, valueIndex, valueKind, {}};
        }
        static Trait method(uint32_t name, uint32_t method, uint8_t kind = abc::kTraitMethod) {
            return {name, kind, 0, method, 0, 0, {}};
        }
        static Trait cls(uint32_t name, uint32_t classIndex, uint32_t slotId = 0) {
            return {name, abc::kTraitClass, slotId, classIndex, 0, 0, {}};
        }
    };
    struct Instance {
        uint32_t name;
        uint32_t superName = 0;
        uint8_t flags = abc::kClassSealed;
        uint32_t protectedNs = 0;
        std::vector<uint32_t> interfaces;
        uint32_t iinit = 0;
        std::vector<Trait> traits;
    };
    struct Class {
        uint32_t cinit;
        std::vector<Trait> traits;
    };
    struct Script {
        uint32_t init;
        std::vector<Trait> traits;
    };
    struct Handler {
        uint32_t from, to, target, type = 0, name = 0;
    };
    struct Body {
        uint32_t method;
        uint32_t maxStack = 1, localCount = 1, initScopeDepth = 0, maxScopeDepth = 1;
        std::vector<uint8_t> code;
        std::vector<Handler> handlers;
        std::vector<Trait> traits;
        std::optional<uint32_t> codeLength; // written in place of code.size()
    };

    uint16_t minor = 16, major = 46;
    // Entries 1.. of each pool (entry 0 is implicit and never written).
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<double> doubles;
    std::vector<std::string> strings;
    std::vector<Namespace> namespaces;
    std::vector<std::vector<uint32_t>> nsSets;
    std::vector<Multiname> multinames;
    std::vector<Method> methods;
    std::vector<Metadata> metadata;
    std::vector<Instance> instances; // classes[i] pairs with instances[i]
    std::vector<Class> classes;
    std::vector<Script> scripts;
    std::vector<Body> bodies;

    // Count written for a section in place of the vector's size (a constant
    // pool's count includes the implicit entry 0).
    std::optional<uint32_t> countOverride[kSectionCount];
    // Bytes written for a section in place of its encoding.
    std::optional<std::vector<uint8_t>> replaceSection[kSectionCount];
    // Start offsets of each section in the last build().
    mutable size_t sectionOffset[kSectionCount] = {};

    std::vector<uint8_t> build() const;

    // ---- Pool helpers: return the index of the (possibly reused) entry --------
    uint32_t addString(const std::string& s);
    uint32_t addNamespace(uint8_t kind, const std::string& uri);
    uint32_t addNsSet(std::vector<uint32_t> members);
    uint32_t addQName(uint32_t ns, uint32_t name, uint8_t kind = abc::kQName);
    // A QName in the package namespace of `uri` ("" for the public package).
    uint32_t addPublicQName(const std::string& name, const std::string& uri = "");
    uint32_t addMultiname(Multiname m);
    uint32_t addInt(int32_t v);
    uint32_t addUint(uint32_t v);
    uint32_t addDouble(double v);
    // A method with a body that runs `code` (returnvoid by default); the
    // method index.
    uint32_t addMethodWithBody(std::vector<uint8_t> code = {abc::OP_getlocal0, abc::OP_pushscope, abc::OP_returnvoid},
                               uint8_t flags = 0, uint32_t localCount = 1);
    uint32_t addMethod(Method m);
    // A sealed class `name` (public package) extending Object's QName
    // `superName` (0: no base), with trivial iinit and cinit, and a class
    // trait for it in `script` (-1: none). The class index.
    uint32_t addClass(const std::string& name, uint32_t superName, int32_t script = 0, uint8_t flags = abc::kClassSealed);

    // One script whose init method (0) has the body getlocal0, pushscope,
    // returnvoid.
    static AbcBuilder minimal();
    // minimal() plus a root class "Object" in the public package (the first
    // class without a base becomes a core's Object type), defined by the
    // script.
    static AbcBuilder withObjectClass();

private:
    void writeTraits(AbcWriter& w, const std::vector<Trait>& traits) const;
    void writeSection(AbcWriter& w, Section s) const;
};

} // namespace qeltest
