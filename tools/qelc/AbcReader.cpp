/*
 * Turns a block of ABC bytes into an AbcFile in one forward pass and stops with an AbcError at the
 * first defect it finds. readAbc wraps the buffer in a Reader, whose read() checks the version and
 * then walks the sections in stored order: constant pool, methods, metadata, instances, classes,
 * scripts, bodies. The order matters, because indexes are checked against tables that earlier
 * steps have filled. Three flag tables with one entry per method carry facts forward, so that a
 * later section can refuse a second owner or an illegal body.
 */
#include "tools/qelc/AbcReader.h"

#include <cstring>
#include <string>

#include "tools/qelc/AbcError.h"

namespace qelc::abc {

namespace {

// Shared by reads past the end and by structural defects that get no id of their own here, such as
// a method bound twice through traits.
constexpr int kCorrupt = 1107;

// All defects the reader detects leave through this throw, so the partly built model is dropped
// along with the Reader and the caller gets no half-parsed file.
[[noreturn]] void fail(int id, const std::string& text) {
    throw AbcError(id, "Error #" + std::to_string(id) + ": " + text);
}

[[noreturn]] void corrupt() { fail(kCorrupt, "The ABC data is corrupt, attempt to read out of bounds."); }

// The count is the table size including the implicit entry 0. In an empty pool, index 1 therefore
// reports "Cpool index 1 is out of range 1."
[[noreturn]] void cpoolRange(uint32_t index, size_t count) {
    fail(1032, "Cpool index " + std::to_string(index) + " is out of range " + std::to_string(count) + ".");
}

[[noreturn]] void cpoolType(uint32_t index) {
    fail(1033, "Cpool entry " + std::to_string(index) + " is wrong type.");
}

// Holds the cursor and the model under construction for a single parse. read() moves the model out
// at the end, so an instance serves for one call.
class Reader {
public:
    Reader(const uint8_t* data, size_t length, const ReadOptions& options)
        : data_(data), end_(length), options_(options) {}

    AbcFile read();

private:
    // Bounded primitive reads.
    uint8_t byte() {
        if (pos_ >= end_) corrupt();
        return data_[pos_++];
    }
    // Decodes seven bits per byte, lowest group first, while the top bit says that more follow.
    // The bytes AC 02 give 0x2C + (2 << 7) = 300. The loop ends after the fifth byte even if its
    // top bit is set.
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t b = byte();
            // The fifth byte supplies bits 28 to 31; its higher bits fall off.
            v |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
        }
        return v;
    }
    // Pool indexes and counts go through this limit; signed and unsigned pool integers use u32()
    // directly because they need all 32 bits.
    uint32_t u30() {
        uint32_t v = u32();
        if (v > 0x3FFFFFFF) corrupt();
        return v;
    }
    // A count whose entries take at least one byte each must not exceed the
    // bytes left, which also bounds what the model allocates.
    uint32_t count() {
        uint32_t n = u30();
        if (n > end_ - pos_) corrupt();
        return n;
    }
    // Checks without moving the cursor. Comparing with the bytes left, rather than adding n to
    // pos_, keeps a huge n from wrapping around.
    void need(size_t n) {
        if (n > end_ - pos_) corrupt();
    }

    // Index 0 always lies inside the table, since the pool holds at least one entry, so callers
    // that need a real string must pass false to have it refused.
    uint32_t stringRef(bool zeroAllowed) {
        uint32_t i = u30();
        if ((!zeroAllowed && i == 0) || i >= abc_.strings.size()) cpoolRange(i, abc_.strings.size());
        return i;
    }
    // Zero passes and stands for the untyped case, which typeText prints as "*".
    uint32_t typeRef() {
        uint32_t i = u30();
        if (i >= abc_.multinames.size()) cpoolRange(i, abc_.multinames.size());
        return i;
    }
    uint32_t qnameRef();
    uint32_t methodRef() {
        uint32_t i = u30();
        if (i >= abc_.methods.size())
            fail(1027, "Method_info " + std::to_string(i) + " exceeds method_count=" +
                           std::to_string(abc_.methods.size()) + ".");
        return i;
    }
    std::string methodName(uint32_t m) const { return "MethodInfo-" + std::to_string(m); }
    std::string typeText(uint32_t mn) const;

    void readConstantPool();
    void checkTypeNames();
    void readMethods();
    void readMetadata();
    void readInstances();
    void readClasses();
    void readScripts();
    void readBodies();
    // Reads a trait list; methods of method traits are bound to the owner.
    std::vector<Trait> readTraits(bool interfaceOwner, size_t classesParsed);
    void bindInit(uint32_t method, const std::string& owner);

    // Borrowed from the caller and must stay valid during the parse. Strings and code are copied
    // out of it.
    const uint8_t* data_;
    // Stays at or below end_: each advance is preceded by a bounds check. The subtraction end_ -
    // pos_ in the checks relies on this, as it would wrap otherwise.
    size_t pos_ = 0;
    size_t end_;
    ReadOptions options_;
    AbcFile abc_;
    std::vector<uint8_t> bound_;          // per method: owned by a traits
    std::vector<uint8_t> interfaceMethod_;  // per method: belongs to an interface
    std::vector<uint8_t> hasBody_;
};

// Builds names for error messages only. A QName in a namespace with a non-empty URI "a.b" and the
// name "C" gives "a.b::C"; other cases give the bare name.
std::string Reader::typeText(uint32_t mn) const {
    if (mn == 0 || mn >= abc_.multinames.size()) return "*";
    const Multiname& m = abc_.multinames[mn];
    std::string name(abc_.stringAt(m.name));
    if (m.kind == MnKind::QName && m.ns < abc_.namespaces.size() && m.ns != 0) {
        std::string_view uri = abc_.stringAt(abc_.namespaces[m.ns].name);
        if (!uri.empty()) return std::string(uri) + "::" + name;
    }
    return name;
}

// Used for names of traits and instances, which must be a QName with nonzero name and namespace.
// With allowNative set, a Multiname with a non-empty namespace set is accepted too. The set index
// needs no check here, because setRef checked it when the pool was read.
uint32_t Reader::qnameRef() {
    uint32_t i = u30();
    if (i == 0 || i >= abc_.multinames.size()) cpoolRange(i, abc_.multinames.size());
    const Multiname& m = abc_.multinames[i];
    bool setForm = options_.allowNative && m.kind == MnKind::Multiname && m.name != 0 && m.nsSet != 0;
    if (!setForm && (m.kind != MnKind::QName || m.name == 0 || m.ns == 0)) cpoolType(i);
    if (setForm && abc_.nsSets[m.nsSet].namespaces.empty()) fail(1080, "Illegal value for namespace.");
    return i;
}

// Pools are read in dependency order: namespaces refer to strings, sets to namespaces, multinames
// to all three. A stored count includes the implicit entry 0, so a count of 3 is followed by two
// entries, numbered 1 and 2. A count of 0 or 1 has no entries, yet the table still gets entry 0,
// so index 0 can be looked up.
void Reader::readConstantPool() {
    uint32_t n = count();
    abc_.ints.resize(n ? n : 1);
    for (uint32_t i = 1; i < n; ++i) abc_.ints[i] = static_cast<int32_t>(u32());
    abc_.ints[0] = 0;

    n = count();
    abc_.uints.resize(n ? n : 1);
    for (uint32_t i = 1; i < n; ++i) abc_.uints[i] = u32();
    abc_.uints[0] = 0;

    n = count();
    abc_.doubles.resize(n ? n : 1);
    for (uint32_t i = 1; i < n; ++i) {
        need(8);
        uint64_t bits = 0;
        // Assembles the value from its lowest byte up, so the result does not depend on the byte
        // order of the host. The copy through bits keeps the exact pattern, NaN payloads included.
        for (int b = 0; b < 8; ++b) bits |= static_cast<uint64_t>(data_[pos_ + b]) << (8 * b);
        pos_ += 8;
        std::memcpy(&abc_.doubles[i], &bits, sizeof bits);
    }

    n = count();
    abc_.strings.assign(n ? n : 1, std::string());
    abc_.stringPositions.assign(n ? n : 1, 0);
    for (uint32_t i = 1; i < n; ++i) {
        // Marks the start of the length prefix, not of the text.
        abc_.stringPositions[i] = static_cast<uint32_t>(pos_);
        uint32_t len = u30();
        // The text must end strictly before the end of the block.
        if (len >= end_ - pos_) corrupt();
        abc_.strings[i].assign(reinterpret_cast<const char*>(data_ + pos_), len);
        pos_ += len;
    }
    abc_.stringsEnd = static_cast<uint32_t>(pos_);

    n = count();
    abc_.namespaces.assign(n ? n : 1, Namespace{});
    for (uint32_t i = 1; i < n; ++i) {
        uint8_t kind = byte();
        if (!isValidNsKind(kind)) cpoolType(i);
        abc_.namespaces[i] = {static_cast<NsKind>(kind), stringRef(true)};
    }

    n = count();
    abc_.nsSets.assign(n ? n : 1, NamespaceSet{});
    for (uint32_t i = 1; i < n; ++i) {
        uint32_t members = count();
        auto& set = abc_.nsSets[i].namespaces;
        set.reserve(members);
        for (uint32_t k = 0; k < members; ++k) {
            uint32_t ns = u30();
            if (ns == 0) fail(1080, "Illegal value for namespace.");
            if (ns >= abc_.namespaces.size()) cpoolRange(ns, abc_.namespaces.size());
            set.push_back(ns);
        }
    }

    n = count();
    abc_.multinames.assign(n ? n : 1, Multiname{});
    // Accepts 0 as a namespace, unlike setRef below, which insists on a real set. qnameRef later
    // refuses a zero namespace where a full name is required.
    auto nsRef = [&] {
        uint32_t v = u30();
        if (v >= abc_.namespaces.size()) cpoolRange(v, abc_.namespaces.size());
        return v;
    };
    auto setRef = [&] {
        uint32_t v = u30();
        if (v == 0 || v >= abc_.nsSets.size()) cpoolRange(v, abc_.nsSets.size());
        return v;
    };
    abc_.multinamePositions.assign(n ? n : 1, 0);
    for (uint32_t i = 1; i < n; ++i) {
        abc_.multinamePositions[i] = static_cast<uint32_t>(pos_);
        uint8_t kind = byte();
        if (!isValidMnKind(kind)) cpoolType(i);
        Multiname m;
        m.kind = static_cast<MnKind>(kind);
        switch (m.kind) {
        case MnKind::QName: case MnKind::QNameA:
            m.ns = nsRef();
            m.name = stringRef(true);
            break;
        case MnKind::RTQName: case MnKind::RTQNameA:
            m.name = stringRef(true);
            break;
        case MnKind::RTQNameL: case MnKind::RTQNameLA:
            break;
        case MnKind::Multiname: case MnKind::MultinameA:
            m.name = stringRef(true);
            m.nsSet = setRef();
            break;
        case MnKind::MultinameL: case MnKind::MultinameLA:
            m.nsSet = setRef();
            break;
        case MnKind::TypeName: {
            m.base = u30();
            // Compared with the declared count n, not with i, so a type name may refer to an entry
            // further on. This is why loops can only be ruled out by checkTypeNames once the table
            // is complete.
            if (m.base == 0 || m.base >= n) cpoolRange(m.base, n);
            // Exactly one type parameter is accepted, which lets checkTypeNames treat parameters
            // as a simple chain and read params[0].
            if (u30() != 1) corrupt();
            uint32_t p = u30();
            if (p >= n) cpoolRange(p, n);
            m.params.push_back(p);
            break;
        }
        }
        abc_.multinames[i] = std::move(m);
    }
    abc_.multinamesEnd = static_cast<uint32_t>(pos_);
    checkTypeNames();
}

// Refuses a type name whose base is itself a type name, and parameter chains that loop. If entry 5
// has parameter 7 and entry 7 has parameter 5, the walk from 5 marks 5 and 7, meets 5 again and
// fails.
void Reader::checkTypeNames() {
    const auto& mns = abc_.multinames;
    // visited[p] == i marks p as seen while following the chain of i.
    // A chain already found to end is not followed again, so the check stays
    // linear in the number of multinames.
    std::vector<uint32_t> visited(mns.size(), 0);
    std::vector<uint8_t> ends(mns.size(), 0);
    for (uint32_t i = 1; i < mns.size(); ++i) {
        if (mns[i].kind != MnKind::TypeName) continue;
        if (mns[mns[i].base].kind == MnKind::TypeName) corrupt();
        visited[i] = i;
        uint32_t p = mns[i].params[0];
        while (mns[p].kind == MnKind::TypeName && !ends[p]) {
            if (visited[p] == i) corrupt();
            visited[p] = i;
            p = mns[p].params[0];
        }
        // Reached only when the walk above has ended, so this second walk over the same links ends
        // as well. It stops early at an entry that is already marked.
        for (uint32_t q = i; mns[q].kind == MnKind::TypeName && !ends[q]; q = mns[q].params[0]) ends[q] = 1;
    }
}

void Reader::readMethods() {
    uint32_t n = u30();
    // An entry takes at least one byte, so this bounds the resizes below. Even with no methods one
    // byte must remain, as the metadata count still follows.
    need(n ? n : 1);
    abc_.methods.resize(n);
    bound_.assign(n, 0);
    interfaceMethod_.assign(n, 0);
    hasBody_.assign(n, 0);
    abc_.methodPositions.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        MethodInfo& m = abc_.methods[i];
        abc_.methodPositions[i] = static_cast<uint32_t>(pos_);
        uint32_t params = count();
        m.returnType = u30();  // the loader does not check it; the validator does
        m.paramTypes.reserve(params);
        for (uint32_t p = 0; p < params; ++p) m.paramTypes.push_back(typeRef());
        m.name = u30();
        m.flags = byte();
        if ((m.flags & kNative) && !options_.allowNative)
            fail(1079, "Native methods are not allowed in loaded code.");
        if (m.flags & kHasOptional) {
            uint32_t options = u30();
            // With two parameters, 1 or 2 optional values are valid; 0 contradicts the flag and 3
            // exceeds the parameters.
            if (options == 0 || options > params) corrupt();
            for (uint32_t o = 0; o < options; ++o) {
                ConstValue v;
                v.index = u30();
                v.kind = static_cast<ConstKind>(byte());
                m.options.push_back(v);
            }
        }
        if (m.flags & kHasParamNames) {
            m.paramNames.reserve(params);
            // Names carry no count of their own: there is one per parameter, so the loop must use
            // params.
            for (uint32_t p = 0; p < params; ++p) m.paramNames.push_back(u30());
        }
    }
    abc_.methodsEnd = static_cast<uint32_t>(pos_);
}

void Reader::readMetadata() {
    uint32_t n = count();
    abc_.metadata.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        Metadata& md = abc_.metadata[i];
        md.name = stringRef(false);
        uint32_t items = count();
        md.items.resize(items);
        // All keys are stored before all values, so the two loops cannot be merged.
        for (uint32_t k = 0; k < items; ++k) md.items[k].key = u30();
        for (uint32_t k = 0; k < items; ++k) md.items[k].value = u30();
    }
}

// Reads one list and afterwards claims its methods. classesParsed limits Class traits to classes
// already defined: instances pass 0 and so can name none, class i passes i and can name 0 to i -
// 1, while scripts and bodies pass the full class count.
std::vector<Trait> Reader::readTraits(bool interfaceOwner, size_t classesParsed) {
    uint32_t n = count();
    std::vector<Trait> traits(n);
    std::vector<uint32_t> queued;
    for (uint32_t i = 0; i < n; ++i) {
        Trait& t = traits[i];
        t.name = qnameRef();
        uint8_t kb = byte();
        uint8_t kind = kb & 0x0F;
        // The low four bits hold the kind. Past this check only 0 to 4 and 6 remain, so the
        // default branch below sees just the method, getter and setter kinds.
        if (kind == 5 || kind > 6) fail(1045, "Unsupported traits kind=" + std::to_string(kind) + ".");
        t.kind = static_cast<TraitKind>(kind);
        // The metadata bit is left out because the list in t.metadata already records it;
        // writeTraits derives the bit from that list.
        t.attrs = kb & (kTraitFinal | kTraitOverride);
        switch (t.kind) {
        case TraitKind::Slot:
        case TraitKind::Const:
            t.slotId = u30();
            t.typeName = typeRef();
            t.value.index = u30();
            // The kind byte is present only for a nonzero index. Reading it regardless would shift
            // the remaining fields by one byte.
            if (t.value.index != 0) t.value.kind = static_cast<ConstKind>(byte());
            break;
        case TraitKind::Class: {
            t.slotId = u30();
            t.classIndex = u30();
            size_t classCount = abc_.classes.size();
            if (t.classIndex >= classCount)
                fail(1060, "ClassInfo " + std::to_string(t.classIndex) + " exceeds class_count=" +
                               std::to_string(classCount) + ".");
            if (t.classIndex >= classesParsed)
                fail(1059, "ClassInfo-" + std::to_string(t.classIndex) + " is referenced before definition.");
            break;
        }
        default:  // method, getter, setter
            t.dispId = u30();
            t.method = methodRef();
            queued.push_back(t.method);
            break;
        }
        if (kb & kTraitMetadata) {
            uint32_t m = count();
            for (uint32_t k = 0; k < m; ++k) {
                uint32_t idx = u30();
                if (idx >= abc_.metadata.size()) corrupt();
                t.metadata.push_back(idx);
            }
        }
    }
    // Binding waits until the whole list has parsed, so a malformed later trait is reported ahead
    // of a double binding. A method named twice in one list also fails here, on its second turn.
    for (uint32_t m : queued) {
        if (bound_[m]) corrupt();
        bound_[m] = 1;
        if (interfaceOwner) interfaceMethod_[m] = 1;
    }
    return traits;
}

// Claims a constructor or initializer method. A method has one owner, so the claim fails if a
// trait or another initializer got there first.
void Reader::bindInit(uint32_t method, const std::string& owner) {
    if (bound_[method])
        fail(1071, "Function " + methodName(method) + " has already been bound to " + owner + ".");
    bound_[method] = 1;
}

void Reader::readInstances() {
    uint32_t n = u30();
    if (n) need(n);
    abc_.instances.resize(n);
    // The block stores one count for both tables. Sizing classes now also lets readTraits tell an
    // index that is out of range (1060) from one that comes too early (1059).
    abc_.classes.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        InstanceInfo& in = abc_.instances[i];
        in.name = qnameRef();
        in.superName = typeRef();
        in.flags = byte();
        if (in.flags & kClassProtectedNs) {
            in.protectedNs = u30();
            if (in.protectedNs >= abc_.namespaces.size()) cpoolRange(in.protectedNs, abc_.namespaces.size());
        }
        uint32_t interfaces = u30();
        if (interfaces > 0x0FFFFFFF) corrupt();
        need(interfaces);
        for (uint32_t k = 0; k < interfaces; ++k) in.interfaces.push_back(typeRef());
        in.iinit = methodRef();
        bool isInterface = (in.flags & kClassInterface) != 0;
        if (isInterface && in.superName != 0)
            fail(1110, typeText(in.name) + " cannot extend " + typeText(in.superName) + ".");
        // No class is parsed before the class section.
        in.traits = readTraits(isInterface, 0);
        abc_.instanceTraitsEnds.push_back(static_cast<uint32_t>(pos_));
        // Runs after the traits, so a method used both as a trait and as iinit ends in error 1071.
        // readScripts binds first, and there the same clash surfaces in readTraits as 1107.
        bindInit(in.iinit, typeText(in.name));
        // Makes readBodies refuse a body for the interface's own initializer as well as for its
        // trait methods.
        if (isInterface) interfaceMethod_[in.iinit] = 1;
        // The namespace index alone is kept in the model. writeAbc sets the flag again when that
        // index is nonzero.
        in.flags &= static_cast<uint8_t>(~kClassProtectedNs);
    }
}

void Reader::readClasses() {
    for (uint32_t i = 0; i < abc_.classes.size(); ++i) {
        ClassInfo& c = abc_.classes[i];
        c.cinit = methodRef();
        c.traits = readTraits(false, i);
        abc_.classTraitsEnds.push_back(static_cast<uint32_t>(pos_));
        bindInit(c.cinit, typeText(abc_.instances[i].name) + "$");
    }
}

void Reader::readScripts() {
    uint32_t n = u30();
    if (n) need(n);
    abc_.scripts.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        ScriptInfo& s = abc_.scripts[i];
        s.init = methodRef();
        bindInit(s.init, "global");
        s.traits = readTraits(false, abc_.classes.size());
    }
}

// Needs the method flags and the interface marks from all earlier sections, so bodies come last. A
// body is refused for a native method, an interface method, or a method that already has one,
// checked in that order.
void Reader::readBodies() {
    uint32_t n = count();
    abc_.bodies.resize(n);
    abc_.bodyPositions.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        MethodBody& b = abc_.bodies[i];
        b.method = methodRef();
        // Taken after the method index, so it points at the max_stack field.
        abc_.bodyPositions[i].body = static_cast<uint32_t>(pos_);
        b.maxStack = u30();
        b.localCount = u30();
        b.initScopeDepth = u30();
        b.maxScopeDepth = u30();
        uint32_t len = u30();
        if (len == 0) fail(1043, "Invalid code_length=0.");
        // Strict, since the handler count and the trait count must still follow the code.
        if (len >= end_ - pos_) corrupt();
        b.code.assign(data_ + pos_, data_ + pos_ + len);
        pos_ += len;
        uint32_t handlers = count();
        b.exceptions.resize(handlers);
        for (uint32_t k = 0; k < handlers; ++k) {
            ExceptionInfo& e = b.exceptions[k];
            e.from = u30();
            e.to = u30();
            e.target = u30();
            e.excType = typeRef();
            e.varName = u30();
            if (e.varName >= abc_.multinames.size()) cpoolRange(e.varName, abc_.multinames.size());
        }
        const MethodInfo& m = abc_.methods[b.method];
        if (m.flags & kNative) fail(1067, "Native method " + methodName(b.method) + " has illegal method body.");
        if (interfaceMethod_[b.method])
            fail(1122, "Interface method " + methodName(b.method) + " has illegal method body.");
        if (hasBody_[b.method]) fail(1121, "Method " + methodName(b.method) + " has a duplicate method body.");
        hasBody_[b.method] = 1;
        abc_.bodyPositions[i].traits = static_cast<uint32_t>(pos_);
        b.traits = readTraits(false, abc_.classes.size());
    }
}

// The header is two little-endian 16-bit numbers, minor first: 10 00 2E 00 reads as minor 16,
// major 46. Only the two version pairs tested below are accepted.
AbcFile Reader::read() {
    if (end_ < 4) corrupt();
    abc_.minorVersion = static_cast<uint16_t>(data_[0] | (data_[1] << 8));
    abc_.majorVersion = static_cast<uint16_t>(data_[2] | (data_[3] << 8));
    pos_ = 4;
    bool ok = (abc_.majorVersion == 46 && abc_.minorVersion == 16) ||
              (abc_.majorVersion == 47 && abc_.minorVersion == 12);
    if (!ok)
        fail(1042, "Not an ABC file.  major_version=" + std::to_string(abc_.majorVersion) +
                       " minor_version=" + std::to_string(abc_.minorVersion) + ".");
    readConstantPool();
    readMethods();
    readMetadata();
    readInstances();
    readClasses();
    readScripts();
    // A block without scripts ends here for the loader; the model keeps any
    // bodies that follow.
    if (!abc_.scripts.empty() || pos_ < end_) readBodies();
    abc_.reindex();
    return std::move(abc_);
}

}  // namespace

AbcFile readAbc(const uint8_t* data, size_t length, const ReadOptions& options) {
    // A null buffer is treated as empty, whatever length was given, and then fails in read() with
    // error 1107 because the header needs four bytes.
    if (!data) length = 0;
    static const uint8_t kEmpty[1] = {0};
    Reader r(data ? data : kEmpty, length, options);
    return r.read();
}

}  // namespace qelc::abc
