/*
 * Turns the bytes of one block into a PoolObject with its constants, methods, metadata, types and
 * bodies. decodeAbc checks the version word, then parse reads the sections in file order through
 * the shared cursor `pos`, which each section must leave at the start of the next. Later sections
 * lean on earlier ones: pool counts bound the indices, instance types exist before class records,
 * and traits lists claim their methods before bodies are placed. For a built-in block, indexes
 * made by the build can replace much of the reading, and methods and class types can wait for
 * their first use. Errors leave through loadError, which does not return.
 */
#include "vm/AbcParser.h"

#include "gc/VMPI.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/ClassClosure.h"
#include "vm/Domain.h"
#include "vm/DomainMgr.h"
#include "vm/ErrorMessages.h"
#include "vm/MethodInfo.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/NamespaceSet.h"
#include "vm/NativeTableLoader.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/QCache.h"
#include "vm/ScriptBuffer.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/StringOutputStream.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace skarvel {

namespace {
// The largest 30-bit value, 1073741823. readU30Long refuses anything above it.
constexpr uint32_t kMaxU30 = 0x3FFFFFFF;
// Given to versioned URIs of built-in blocks that carry no mark, and the starting point from which
// registrationNamespace looks for a lower value.
constexpr int32_t kMaxApiIndex = 24;
// A plain script object's size: declared slots of script classes, globals and
// activations start right after it.
constexpr uint16_t kScriptObjectSize = uint16_t(sizeof(ScriptObject));
// Serves as both the size and the slot offset of a class object when the native table gives no
// class object size.
constexpr uint16_t kClassObjectSize = uint16_t(sizeof(ClassClosure));

// An unknown kind also returns kPublic, so the caller must look at `ok` before it uses the result.
// Two different kind bytes, 0x08 and 0x16, map to kPublic.
Namespace::Kind namespaceKind(uint8_t abcKind, bool& ok) {
    ok = true;
    switch (abcKind) {
    case 0x08:
    case 0x16:
        return Namespace::kPublic;
    case 0x17:
        return Namespace::kPackageInternal;
    case 0x18:
        return Namespace::kProtected;
    case 0x19:
        return Namespace::kExplicit;
    case 0x1A:
        return Namespace::kStaticProtected;
    case 0x05:
        return Namespace::kPrivate;
    default:
        ok = false;
        return Namespace::kPublic;
    }
}
} // namespace

// What a traits list needs to know about its owner. Instances, classes, scripts and activations
// fill it differently but share parseTraits; skipTraits takes the same arguments, so a skipped
// list makes the same kind of Traits.
struct AbcParser::TraitsArgs {
    uint16_t size;
    uint16_t offset;
    Traits* base;
    Namespace* ns;
    String* name;
    // Set for scripts and null for the other kinds. parseTraits registers the script's definitions
    // under this method.
    MethodInfo* script;
    uint8_t kind;
    Namespace* protectedNs;
    // Makes the type final and, where parseTraits reads the list, adds FINAL to each of its
    // methods. Classes, scripts and activations pass true.
    bool final;
    // Where Traits reads its list from: the instance, class or script record
    // (Traits::traitsPos skips to the list), or the list itself.
    const uint8_t* recordPos;
};

// ---- Entry points ---------------------------------------------------------------------------

int32_t AbcParser::canParse(const uint8_t* bytes, uint32_t length, uint32_t* version) {
    if (!bytes || length < 4)
        return 1107;
    // The word is little-endian: bytes 10 00 2E 00 give 0x002E0010, which is major 46 and minor
    // 16.
    uint32_t v = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                 (uint32_t(bytes[3]) << 24);
    // The word is minor in the low half, major in the high half.
    if (version)
        *version = v;
    return v == kVersion46_16 || v == kVersion47_12 ? 0 : 1042;
}

PoolObject* AbcParser::decodeAbc(AvmCore* core, ScriptBuffer* code, Toplevel* toplevel, Domain* domain,
                                 const NativeTableLoader* natives, int32_t api) {
    // The parser is made before the version is judged because the error helpers are its members.
    // Its constructor only sets up positions and interns names; it reads nothing from the block.
    AbcParser parser(core, code, toplevel, domain, natives);
    uint32_t version = 0;
    int32_t result = canParse(code->data(), code->length(), &version);
    if (result == 1107)
        parser.loadError(1107);
    // Printed between the two checks on purpose: a block too short has no version to show, while
    // an unsupported version still appears in the trace before its error.
    if (parser.verbose())
        core->console().write("major=").writeUInt(version >> 16).write(" minor=").writeUInt(version & 0xFFFF).write("\n");
    if (result == 1042)
        parser.loadErrorInts(1042, version >> 16, version & 0xFFFF);
    parser.version = version;
    PoolObject* pool = parser.parse(api);
    if (!pool)
        parser.loadError(1107);
    // Reached only once the whole block has parsed, so a rejected block takes no method numbers.
    pool->methodBase = core->allocMethodNumbers(pool->methodCount());
    return pool;
}

AbcParser::AbcParser(AvmCore* c, ScriptBuffer* codeBuffer, Toplevel* tl, Domain* d, const NativeTableLoader* n)
    : core(c),
      toplevel(tl),
      domain(d),
      natives(n),
      code(codeBuffer),
      instances(c->gc, 0),
      metaNames(c->gc, 0),
      pos(codeBuffer->data()),
      abcStart(codeBuffer->data()),
      abcEnd(codeBuffer->data() + codeBuffer->length()) {
    // These names are interned so that metadata names and keys can be compared with them by
    // pointer, which parseTraits and parseExecPolicy do.
    kExecPolicy = core->internConstantStringLatin1("ExecPolicy");
    kNeedsDxns = core->internConstantStringLatin1("NeedsDxns");
    kOSR = core->internConstantStringLatin1("OSR");
}

AbcParser::~AbcParser() = default;

PoolObject* AbcParser::parse(int32_t api) {
    // Skips the version word. The pool is given this position, the same one from which parseCpool
    // measures its multiname offsets.
    pos = abcStart + 4;
    if (QCache* c = core->tbCache())
        c->flush();
    if (QCache* c = core->tmCache())
        c->flush();
    pool = new (core->gc, QzGC::GC::kContainsPointers | QzGC::GC::kExact) PoolObject(core, code, pos, api);
    pool->setDomain(domain);
    pool->isBuiltin = natives != nullptr;
    pool->verboseFlags = core->verboseFlags;
    pool->version = version;

    // The order is fixed by the format, since no section records where it starts. It also
    // satisfies the dependencies: metadata names need the strings, traits lists need methods and
    // metadata, class records need the instance types, and bodies need the owners set by the
    // lists.
    parseCpool(api);
    parseMethodInfos();
    parseMetadataInfos();
    if (!parseInstanceInfos())
        return nullptr;
    parseClassInfos();
    if (!parseScriptInfos())
        return nullptr;
    parseMethodBodies();
    return pool;
}

// ---- Errors -----------------------------------------------------------------------------------

bool AbcParser::verbose() const { return (core->verboseFlags & AvmCore::VB_parse) != 0; }

// Values up to 0xFFFFFFFF are written unsigned, so an index of 4294967295 does not appear as -1.
// Anything else is narrowed to 32 signed bits.
String* AbcParser::intString(int64_t v) const {
    if (v >= 0 && v <= int64_t(0xFFFFFFFFu))
        return core->internUint32(uint32_t(v));
    return core->intToString(int32_t(v));
}

// Never returns, and the callers count on that: after a failed bounds test they go straight on to
// use the index. With a toplevel the error is raised through it; without one the same message is
// formatted here and thrown as AbcLoadError.
void AbcParser::loadError(int32_t id, String* a1, String* a2, String* a3) const {
    if (toplevel)
        toplevel->throwVerifyError(id, a1, a2, a3);
    StringOutputStream text(core->gc);
    PrintWriter out(&text);
    ErrorMessages::writeFormatted(out, id, true, 0, a1, a2, a3);
    throw AbcLoadError(id, std::string(text.c_str(), text.length()));
}

void AbcParser::loadErrorInts(int32_t id, int64_t a1) const { loadError(id, intString(a1)); }

void AbcParser::loadErrorInts(int32_t id, int64_t a1, int64_t a2) const {
    loadError(id, intString(a1), intString(a2));
}

String* AbcParser::traitsName(Traits* t) const {
    if (!t)
        return nullptr;
    StringOutputStream text(core->gc);
    PrintWriter out(&text);
    t->format(out);
    return core->newStringUTF8(text.c_str(), int32_t(text.length()));
}

// A method without a name is shown by its number, so an error message always has something to
// print.
String* AbcParser::methodName(MethodInfo* m) const {
    String* name = m->getMethodName();
    return name ? name : intString(m->methodId());
}

namespace {
String* multinameText(AvmCore* core, const Multiname& m) {
    StringOutputStream text(core->gc);
    PrintWriter out(&text);
    m.format(out);
    return core->newStringUTF8(text.c_str(), int32_t(text.length()));
}
} // namespace

// ---- Bounded readers ------------------------------------------------------------------------

uint32_t AbcParser::readU30Long(const uint8_t*& p) const {
    uint32_t v = uint32_t(readS32Long(p));
    if (v > kMaxU30)
        loadError(1107);
    return v;
}

// Seven bits per byte, lowest group first, the top bit meaning that more follow. E5 8E 26 gives
// 0x65 + (0x0E << 7) + (0x26 << 14) = 624485. `p` ends up after the last byte used.
int32_t AbcParser::readS32Long(const uint8_t*& p) const {
    if (abcEnd - p >= 5) {
        // All five bytes lie in the block: no check per byte.
        const uint8_t* q = p;
        uint32_t r = 0;
#pragma GCC unroll 4
        for (int i = 0; i < 4; i++) {
            uint32_t b = q[i];
            r |= (b & 0x7F) << (7 * i);
            if (!(b & 0x80)) {
                p = q + i + 1;
                return int32_t(r);
            }
        }
        p = q + 5;
        // The fifth byte ends the number even if its top bit is set. Shifting by 28 keeps just its
        // low four bits: 0x0F contributes 0xF0000000.
        return int32_t(r | (uint32_t(q[4]) << 28));
    }
    // Fewer than five bytes remain, so the end is tested before each one. A number cut off by the
    // end of the block raises 1107.
    uint32_t result = 0;
    for (int i = 0; i < 5; i++) {
        if (p >= abcEnd)
            loadError(1107);
        uint32_t b = *p++;
        result |= (i < 4 ? (b & 0x7F) : b) << (7 * i);
        if (!(b & 0x80) || i == 4)
            break;
    }
    return int32_t(result);
}

uint8_t AbcParser::readU8(const uint8_t*& p) const {
    if (p < abcStart || p >= abcEnd)
        loadError(1107);
    return *p++;
}

// The bits are put together from little-endian bytes, so the result does not depend on the host's
// byte order, and the copy into `d` needs no alignment of `p`.
double AbcParser::readDouble(const uint8_t*& p) const {
    if (p < abcStart || abcEnd - p < 8)
        loadError(1107);
    uint64_t bits = 0;
    for (int i = 0; i < 8; i++)
        bits |= uint64_t(p[i]) << (8 * i);
    p += 8;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The first test matters because a negative distance, converted to unsigned, would look like a
// huge remainder and pass the second.
void AbcParser::checkRemaining(const uint8_t* p, uint64_t bytes) const {
    if (p > abcEnd || uint64_t(abcEnd - p) < bytes)
        loadError(1107);
}

// For lists whose entries take at least one byte each. A count of 1000000 with 200 bytes left
// fails here, before the caller sizes an array from it. A constant pool section stores one entry
// fewer than its count, and the section that follows supplies the extra byte.
uint32_t AbcParser::readCount(const uint8_t*& p) const {
    uint32_t count = readU30(p);
    checkRemaining(p, count);
    return count;
}

// ---- Reference readers -----------------------------------------------------------------------

String* AbcParser::resolveUtf8(uint32_t index) const {
    if (index == 0)
        return nullptr;
    if (index >= pool->constantStringCount)
        loadErrorInts(1032, index, pool->constantStringCount);
    return pool->getConstantString(index);
}

String* AbcParser::readNonZeroString(const uint8_t*& p) const {
    uint32_t index = readU30(p);
    if (index == 0 || index >= pool->constantStringCount)
        loadErrorInts(1032, index, pool->constantStringCount);
    return pool->getConstantString(index);
}

// Index 0 is legal and gives null, unlike a namespace inside a set, where parseCpool raises 1080
// for it.
Namespace* AbcParser::parseNsRef(const uint8_t*& p) const {
    uint32_t index = readU30(p);
    if (index == 0)
        return nullptr;
    if (index >= pool->constantNsCount)
        loadErrorInts(1032, index, pool->constantNsCount);
    return pool->getNamespace(index);
}

// Index 0 means no type and gives null; any other index gives a type or raises. With a toplevel
// the pool does the lookup and raises its errors through it.
Traits* AbcParser::parseTypeName(const uint8_t*& p, bool allowVoid) const {
    uint32_t index = readU30(p);
    if (index == 0)
        return nullptr;
    uint32_t count = pool->constantMnCount();
    if (index >= count)
        loadErrorInts(1032, index, count);
    if (toplevel)
        return pool->resolveTypeName(index, toplevel, allowVoid);
    // No toplevel to throw through: the same checks, raised here.
    Multiname m;
    pool->parseMultiname(m, index);
    Traits* t = DomainMgr(core).findTraitsByMultiname(pool, m);
    // Tested before `t` is used or replaced: an ambiguous result is not a null pointer, so the
    // test for a missing type further down would let it through.
    if (isAmbiguous(t))
        loadError(1008, multinameText(core, m));
    if (m.isParameterized())
        t = pool->resolveTypeName(index, nullptr, allowVoid);
    if (!t) {
        if (!m.isParameterized()) {
            PrintWriter& out = core->console();
            out.write("class not found: ");
            m.format(out);
            out.write(" index=").writeUInt(index).write("\n");
        }
        loadError(1014, multinameText(core, m));
    }
    BuiltinTraits* bt = core->traits;
    // `bt` can be null and its void type may not be set yet while the first built-in block loads,
    // so both cases simply skip this test.
    if (!allowVoid && bt && t == bt->void_itraits)
        loadError(1022);
    return t;
}

// Accepts only names fixed in the block: no attribute, no part supplied at run time, a name and at
// least one namespace. Index 0 is refused. The index is left in lastQNameIndex_, which parseTraits
// must read before the next call replaces it.
void AbcParser::parseQName(const uint8_t*& p, Multiname& m) const {
    uint32_t index = readU30(p);
    uint32_t count = pool->constantMnCount();
    if (index == 0 || index >= count)
        loadErrorInts(1032, index, count);
    pool->parseMultiname(m, index);
    // A built-in block may also name a definition with a namespace set, which
    // registrationNamespace later reduces to one namespace.
    bool plain = !m.isAttr() && !m.isRtns() && !m.isRtname() && m.getName() && m.namespaceCount() > 0 &&
                 (m.isQName() || (natives && m.isNsset()));
    if (!plain)
        loadErrorInts(1033, index);
    lastQNameIndex_ = index;
}

Namespace* AbcParser::qnameNamespace(const Multiname& m) const {
    Namespace* ns = m.isNsset() && m.namespaceCount() >= 2 ? m.getNamespace(0) : m.getNamespace(0);
    if (!ns)
        loadError(1080);
    return ns;
}

// For a set, the first namespace is registered at the lowest API value found among the members.
// With values 12, 3 and 9, and a start above 3, the result is the first namespace at 3. A private
// first namespace, or a name with a single namespace, is returned unchanged.
Namespace* AbcParser::registrationNamespace(const Multiname& m) const {
    if (m.isNsset() && m.namespaceCount() >= 2) {
        Namespace* first = m.getNamespace(0);
        if (first && first->getKind() != Namespace::kPrivate) {
            int32_t api = AvmCore::apiValue(kMaxApiIndex, core->apiSeries);
            for (uint32_t i = 0; i < m.namespaceCount(); i++)
                if (Namespace* ns = m.getNamespace(i))
                    api = ns->getApi() < api ? ns->getApi() : api;
            return core->getVersionedNamespace(first, api);
        }
    }
    return m.getNamespace(0);
}

// May create a method that is still waiting for its first use. Where only a valid index is needed,
// methodIndex makes the same checks and leaves the method unmade.
MethodInfo* AbcParser::resolveMethodInfo(uint32_t index) const {
    uint32_t count = pool->_methods.length();
    if (index >= count)
        loadErrorInts(1027, index, count);
    MethodInfo* m = pool->getMethodInfo(index);
    if (!m)
        loadErrorInts(1046, index);
    return m;
}

uint32_t AbcParser::methodIndex(uint32_t index) const {
    uint32_t count = pool->_methods.length();
    if (index >= count)
        loadErrorInts(1027, index, count);
    // While methods are created lazily, an empty slot just means not made yet. Only without that
    // mode is it an error.
    if (!pool->_lazyMethods && !pool->_methods.get(index))
        loadErrorInts(1046, index);
    return index;
}

// Claims a method for `traits` and returns false if it already has an owner. For a method not made
// yet the claim is noted in its waiting record, where being the initializer of a waiting class
// counts as owned too. The id must have passed methodIndex, because an unmade method is assumed to
// have a waiting record.
bool AbcParser::bindMethod(uint32_t id, Traits* traits) {
    if (MethodInfo* m = pool->_methods.get(id))
        return m->makeMethodOf(traits);
    PoolObject::LazyMethod& waiting = pool->_lazyMethods[id];
    if (waiting.declarer || waiting.initOfClass)
        return false;
    waiting.declarer = traits;
    return true;
}

bool AbcParser::methodHasDeclarer(uint32_t id) const {
    if (MethodInfo* m = pool->_methods.get(id))
        return m->hasDeclarer();
    // initOfClass holds the class index plus one, so zero means none.
    return pool->_lazyMethods[id].declarer != nullptr || pool->_lazyMethods[id].initOfClass != 0;
}

// An initializer may belong to one type only; a second claim raises 1071 with the method's name
// and its present owner. The method is resolved on that path because the message needs both.
void AbcParser::bindInit(uint32_t id, Traits* traits) {
    if (methodHasDeclarer(id)) {
        MethodInfo* init = resolveMethodInfo(id);
        loadError(1071, methodName(init), traitsName(init->declaringTraits()));
    }
    bindMethod(id, traits);
    // A waiting initializer is stored by id, so that binding it does not create it.
    if (pool->isMethodPending(id))
        traits->setLazyInit(id);
    else
        traits->setInit(pool->getMethodInfo(id));
}

// Adds bits wherever the method's state lives now. Those put in a waiting record are merged, so
// calls from the traits lists and from the bodies add up.
void AbcParser::addMethodFlags(uint32_t id, uint32_t bits) {
    if (!bits)
        return;
    if (MethodInfo* m = pool->_methods.get(id))
        m->setFlags(bits);
    else
        pool->_lazyMethods[id].flags |= bits;
}

// ---- Constant pool ---------------------------------------------------------------------------

void AbcParser::setRuntimeNameSet(uint32_t i, const std::vector<Namespace*>& members) {
    // One buffer for every set of the block.
    std::vector<Namespace*>& open = openMembers_;
    open.clear();
    for (Namespace* ns : members) {
        if (!ns->isBuiltinOnly())
            open.push_back(ns);
    }
    // Nothing was removed, so the entry stays unset. An empty set also leaves here, which is why
    // members[0] exists further down.
    if (open.size() == members.size())
        return;
    // None left: a twin, which matches no member of the built-in blocks.
    if (open.empty())
        open.push_back(core->contentNamespace(members[0]));
    pool->cpool_rtname_ns_set.set(i, NamespaceSet::create(core->gc, open.data(), uint32_t(open.size())));
}

// Each section starts with a count n but stores only entries 1 to n - 1, entry 0 having a fixed
// meaning. The sections refer only to earlier ones, except that type names among the multinames
// may point forwards, so their cycle check waits until the end.
void AbcParser::parseCpool(int32_t api) {
    QzGC::GC* gc = core->gc;

    uint32_t n = readCount(pos);
    pool->cpool_int.setLength(n);
    // Entry 0 takes no bytes: a count of 3 is followed by two numbers. A count of 0 leaves the
    // list empty, hence the test of `n` before slot 0 is written.
    for (uint32_t i = 1; i < n; i++)
        pool->cpool_int.set(i, readS32(pos));
    if (n)
        pool->cpool_int.set(0, 0);
    pool->constantIntCount = n;

    n = readCount(pos);
    pool->cpool_uint.setLength(n);
    for (uint32_t i = 1; i < n; i++)
        pool->cpool_uint.set(i, uint32_t(readS32(pos)));
    if (n)
        pool->cpool_uint.set(0, 0);
    pool->constantUIntCount = n;

    n = readCount(pos);
    pool->cpool_double.setLength(n);
    for (uint32_t i = 1; i < n; i++) {
        double d = readDouble(pos);
        // Each double gets a collected cell of its own. The flags are 0 because the cell holds no
        // pointers.
        auto* cell = static_cast<double*>(gc->alloc(sizeof(double), 0));
        *cell = d;
        pool->cpool_double.set(i, cell);
    }
    if (n) {
        // Entry 0 is NaN. The core's own cell is shared when its NaN atom is a double, otherwise a
        // new cell is made.
        double* nan = isDouble(core->kNaN) ? static_cast<double*>(atomPtr(core->kNaN)) : nullptr;
        if (!nan) {
            nan = static_cast<double*>(gc->alloc(sizeof(double), 0));
            *nan = std::nan("");
        }
        pool->cpool_double.set(0, nan);
    }
    pool->constantDoubleCount = n;

    // Strings: located only; interned on first use.
    n = readCount(pos);
    // There is always at least entry 0. With a stored count of 0 the string count becomes 1, so
    // every non-zero string index fails its bounds test.
    pool->_abcStrings = ConstantStrings::create(gc, pool, n ? n : 1);
    pool->constantStringCount = n ? n : 1;
    ConstantStrings* strings = pool->_abcStrings;
    // Until the section is read, every entry is a position inside [pos, end).
    pool->_abcStringStart = pos;
    pool->_abcStringEnd = abcEnd;
    const uint32_t length = uint32_t(abcEnd - abcStart);
    if (natives && natives->stringIndexCount == n && n > 1 && NativeTableLoader::useBuildIndex) {
        // A built-in block's strings from the build's index (read and
        // checked whole by the build): two words a string, its offset (bit
        // 31 set for a text that is not 7-bit) and its text's hash.
        const uint32_t* at = natives->stringIndex;
        uintptr_t* entries = strings->entries();
        for (uint32_t i = 1; i < n; i++) {
            // String i has its words at 2 * (i - 1), so string 3 starts at word 4. Masking bit 31
            // turns 0x80000120 into offset 0x120.
            uint32_t offset = at[2 * (i - 1)] & 0x7FFFFFFFu;
            if (offset >= length)
                loadError(1107);
            entries[i] = reinterpret_cast<uintptr_t>(abcStart + offset);
        }
        // One word follows the last pair and gives the end of the section: with n = 4 the strings
        // use words 0 to 5 and the end is word 6. An end before `pos` is refused, since the cursor
        // must not go backwards.
        const uint32_t end = at[2 * (n - 1)];
        if (end > length || abcStart + end < pos)
            loadError(1107);
        pos = abcStart + end;
        pool->_builtStrings = at;
        n = 0; // nothing left to walk
    }
    for (uint32_t i = 1; i < n; i++) {
        // The entry is the address of the length prefix, not of the text.
        strings->entries()[i] = reinterpret_cast<uintptr_t>(pos);
        const uint8_t* p = pos;
        uint32_t len = 0;
        bool ok = true;
        // The length is decoded by hand, not with readU30, because readU30 would raise at once,
        // and the half-filled string table has to be cleared before any error leaves.
        for (int b = 0; b < 5; b++) {
            if (p >= abcEnd) {
                ok = false;
                break;
            }
            uint32_t byte = *p++;
            len |= (b < 4 ? (byte & 0x7F) : byte) << (7 * b);
            if (!(byte & 0x80) || b == 4)
                break;
        }
        // At least one byte must remain after the text, because the namespace count follows. With
        // 5 bytes left, a length of 4 passes and a length of 5 fails.
        if (!ok || len > kMaxU30 || uint64_t(abcEnd - p) <= len) {
            strings->clearAll();
            pool->_abcStringStart = pool->_abcStringEnd = nullptr;
            loadError(1107);
        }
        pos = p + len;
    }
    // Narrows the provisional end, set to the end of the block above, to the true end of the
    // strings.
    pool->_abcStringEnd = pos;

    n = readCount(pos);
    pool->cpool_ns.setLength(n);
    pool->constantNsCount = n;
    for (uint32_t i = 1; i < n; i++) {
        uint8_t kind = readU8(pos);
        uint32_t nameIndex = readU30(pos);
        bool ok;
        Namespace::Kind nsKind = namespaceKind(kind, ok);
        if (!ok)
            loadErrorInts(1033, i);
        String* uri = resolveUtf8(nameIndex);
        Namespace* ns;
        if (nsKind == Namespace::kPrivate) {
            // Never interned: two private records never share a namespace.
            if (!uri)
                uri = core->internStringLatin1("", 0);
            ns = new (gc) Namespace(Namespace::kNullStringAtom, uri, Namespace::kPrivate, 0);
        } else if (!uri) {
            ns = core->internNamespace(core->newNamespace(undefinedAtom, nsKind));
        } else {
            int32_t markIndex = -1;
            // A version mark in the URI outranks the other rules. Without one, only public
            // namespaces can get a non-zero index: from the URI in a built-in block, and from the
            // `api` argument in the others.
            bool marked = core->stripVersionMark(uri, markIndex);
            int32_t apiIndex;
            if (marked)
                apiIndex = markIndex;
            else if (nsKind != Namespace::kPublic)
                apiIndex = 0; // one namespace for every block, so identity holds
            else if (natives)
                apiIndex = core->isVersionedURI(uri) ? kMaxApiIndex : 0;
            else
                apiIndex = core->apiIndexOfValue(api);
            ns = core->internNamespace(core->newNamespaceWithApi(uri, nsKind, apiIndex));
        }
        // A built-in block's package-internal and private namespaces are its
        // own: another block that declares the same package (or names a
        // namespace the built-in blocks keep to themselves) gets a twin, and
        // what they hold is unknown to it.
        if (natives) {
            if (nsKind == Namespace::kPackageInternal || nsKind == Namespace::kPrivate)
                ns->markBuiltinOnly();
        } else {
            ns = core->contentNamespace(ns);
        }
        pool->cpool_ns.set(i, ns);
        if (verbose()) {
            PrintWriter& out = core->console();
            out.write("    cpool_ns[").writeUInt(i).write("]=");
            out.write(kind == 0x05 ? "private" : kind == 0x17 ? "internal" : kind == 0x18 ? "protected"
                      : kind == 0x19 ? "explicit" : kind == 0x1A ? "staticprotected" : "namespace");
            out.write(" ");
            ns->print(out);
            out.write("\n");
        }
    }

    n = readCount(pos);
    pool->cpool_ns_set.setLength(n);
    // Runs parallel to cpool_ns_set, so one index serves both lists. Only built-in blocks have it.
    if (natives)
        pool->cpool_rtname_ns_set.setLength(n);
    pool->constantNsSetCount = n;
    std::vector<Namespace*> members;
    for (uint32_t i = 1; i < n; i++) {
        uint32_t count = readCount(pos);
        members.clear();
        for (uint32_t j = 0; j < count; j++) {
            uint32_t index = readU30(pos);
            if (index == 0)
                loadError(1080);
            if (index >= pool->constantNsCount)
                loadErrorInts(1032, index, pool->constantNsCount);
            members.push_back(pool->getNamespace(index));
        }
        const NamespaceSet* set = NamespaceSet::create(gc, members.data(), count);
        if (!set)
            loadError(1107);
        pool->cpool_ns_set.set(i, set);
        if (natives)
            setRuntimeNameSet(i, members);
    }

    n = readCount(pos);
    pool->cpool_mn_offsets.setLength(n);
    // Multiname offsets are counted from behind the version word: a record at byte 100 of the
    // block is stored as 96. The build's index counts from the start of the block, which is why 4
    // is subtracted from its values.
    const uint8_t* constStart = abcStart + 4;
    // Index 0 (no namespace, any name) is valid whatever the pool's count.
    auto checkIndex = [&](uint32_t index, uint32_t count) {
        if (index && index >= count)
            loadErrorInts(1032, index, count);
    };
    auto checkSet = [&](uint32_t index) {
        if (index == 0 || index >= pool->constantNsSetCount)
            loadErrorInts(1032, index, pool->constantNsSetCount);
    };
    bool anyTypeName = false;
    if (natives && natives->multinameIndexCount == n && n > 1 && NativeTableLoader::useBuildIndex) {
        // A built-in block's multinames from the build's index; type names
        // are still checked for cycles.
        const uint32_t* at = natives->multinameIndex;
        for (uint32_t i = 1; i < n; i++) {
            // An offset below 4 would wrap around in the subtraction, and one past the end would
            // make the read of the kind byte leave the block.
            if (at[i - 1] < 4 || at[i - 1] >= length)
                loadError(1107);
            pool->cpool_mn_offsets.set(i, at[i - 1] - 4);
            anyTypeName |= abcStart[at[i - 1]] == 0x1D;
        }
        if (at[n - 1] > length || abcStart + at[n - 1] < pos)
            loadError(1107);
        pos = abcStart + at[n - 1];
        n = 0;
    }
    for (uint32_t i = 1; i < n; i++) {
        if (pos >= abcEnd)
            loadError(1107);
        // Taken before the kind byte is read, so the offset leads to the kind, where
        // checkTypeNameCycles expects it.
        pool->cpool_mn_offsets.set(i, uint32_t(pos - constStart));
        uint8_t kind = readU8(pos);
        switch (kind) {
        // The namespace index comes first, then the name index; either may be 0.
        case 0x07:
        case 0x0D:
            checkIndex(readU30(pos), pool->constantNsCount);
            checkIndex(readU30(pos), pool->constantStringCount);
            break;
        case 0x0F:
        case 0x10:
            checkIndex(readU30(pos), pool->constantStringCount);
            break;
        case 0x11:
        case 0x12:
            break;
        // Here the name comes first and the namespace set second. Index 0 is legal for the name
        // but not for the set.
        case 0x09:
        case 0x0E:
            checkIndex(readU30(pos), pool->constantStringCount);
            checkSet(readU30(pos));
            break;
        case 0x1B:
        case 0x1C:
            checkSet(readU30(pos));
            break;
        case 0x1D: {
            // A type name refers to other multinames, possibly later ones, so only ranges can be
            // tested now. The base must be a real entry and there must be exactly one parameter,
            // which may be 0.
            uint32_t base = readU30(pos);
            if (base == 0 || base >= n)
                loadErrorInts(1032, base, n);
            if (readU30(pos) != 1)
                loadError(1107);
            checkIndex(readU30(pos), n);
            anyTypeName = true;
            break;
        }
        default:
            loadErrorInts(1033, i);
        }
    }
    if (anyTypeName)
        checkTypeNameCycles();
}

// Each type name has one parameter, so following parameters gives a single chain, and a chain that
// returns to itself could never be resolved. If entry 5 has parameter 7 and entry 7 has parameter
// 5, the walk from 5 meets 5 again and raises 1107. A base that is itself a type name is refused
// as well.
void AbcParser::checkTypeNameCycles() const {
    uint32_t n = pool->constantMnCount();
    auto kindOf = [&](uint32_t i) { return *pool->multinamePos(i); };
    auto paramOf = [&](uint32_t i) {
        const uint8_t* p = pool->multinamePos(i) + 1;
        // Skips the base index and the parameter count to reach the parameter.
        PoolObject::skipU30(p, 2);
        return PoolObject::readU30(p);
    };
    auto baseOf = [&](uint32_t i) {
        const uint8_t* p = pool->multinamePos(i) + 1;
        return PoolObject::readU30(p);
    };
    // `done`: chains already followed to their end without a cycle, so the
    // check stays linear however the chains share their tails.
    std::vector<bool> visited(n), done(n);
    std::vector<uint32_t> path;
    for (uint32_t i = 1; i < n; i++) {
        if (kindOf(i) != 0x1D)
            continue;
        uint32_t base = baseOf(i);
        if (kindOf(base) == 0x1D)
            loadError(1107);
        path.clear();
        // The walk ends at index 0, at a name that is not a type name, or at a chain already
        // cleared.
        for (uint32_t cur = i; cur && kindOf(cur) == 0x1D && !done[cur]; cur = paramOf(cur)) {
            if (visited[cur])
                loadError(1107);
            visited[cur] = true;
            path.push_back(cur);
        }
        // `visited` covers the current walk only, so its marks are taken back, while `done` stays
        // set for later walks.
        for (uint32_t v : path) {
            visited[v] = false;
            done[v] = true;
        }
    }
}

// ---- Methods and metadata -----------------------------------------------------------------------

void AbcParser::parseMethodInfos() {
    QzGC::GC* gc = core->gc;
    uint32_t count = readU30(pos);
    // A block without methods still needs a byte here, for the metadata count that follows.
    checkRemaining(pos, count ? count : 1);
    pool->_methods.setLength(count);
    if (core->debugger)
        pool->_method_dmi.setLength(count);
    const bool indexed = natives && natives->methodInfoCount == count && count && NativeTableLoader::useBuildIndex;
    // A built-in block's names, with the traits index, are read from it
    // (PoolObject::getMethodInfoName).
    if (indexed && natives->traitsMethodCount() == count)
        pool->_lazyMethodNames = natives->traitsIndex + 2 + 2 * size_t(natives->traitsClassCount()) + 1;
    else if (core->keepMethodNames)
        pool->_method_name_indices.setLength(count);
    uint32_t mnCount = pool->constantMnCount();
    if (verbose())
        core->console().write("method_count=").writeUInt(count).write("\n");
    if (indexed) {
        makeIndexedMethods(count);
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        // Remembered because MethodInfo::create is given the start of the record. The reads below
        // only check it and find where it ends.
        const uint8_t* infoPos = pos;
        uint32_t paramCount = readU30(pos);
        uint32_t returnType = readU30(pos);
        (void)returnType;
        for (uint32_t p = 0; p < paramCount; p++) {
            uint32_t t = readU30(pos);
            if (t && t >= mnCount)
                loadErrorInts(1032, t, mnCount);
        }
        uint32_t nameIndex = readU30(pos);
        uint8_t flags = readU8(pos);
        const NativeMethodInfo* nativeInfo = nativeInfoOf(i, flags);
        uint32_t optionCount = 0;
        if (flags & MethodInfo::HAS_OPTIONAL)
            optionCount = readU30(pos);
        MethodInfo* mi = MethodInfo::create(gc, int32_t(i), pool, infoPos, flags, nativeInfo);
        if (core->keepMethodNames)
            pool->_method_name_indices.set(i, int32_t(nameIndex));
        if (flags & MethodInfo::HAS_OPTIONAL) {
            // Optional values belong to existing parameters, so two parameters with three values
            // raise 1107. So does an empty list when the flag says there is one.
            if (optionCount == 0 || optionCount > paramCount)
                loadError(1107);
            // Each value is an index followed by a kind byte. Both are skipped without a check of
            // the index.
            for (uint32_t o = 0; o < optionCount; o++) {
                readU30(pos);
                readU8(pos);
            }
        }
        if (flags & MethodInfo::HAS_PARAM_NAMES)
            for (uint32_t p = 0; p < paramCount; p++)
                readU30(pos);
        pool->_methods.set(i, mi);
    }
}

// Returns null for a method that is not native. A native method without an entry in the native
// table raises 1079, so a block loaded without such a table cannot declare one, except in a
// verify-only run, where the pool is then treated as built-in and null is returned.
const NativeMethodInfo* AbcParser::nativeInfoOf(uint32_t method, uint8_t flags) {
    if (!(flags & MethodInfo::NATIVE))
        return nullptr;
    const NativeMethodInfo* nativeInfo = natives ? natives->getNativeInfo(method) : nullptr;
    if (!nativeInfo) {
        if (core->verifyOnly)
            pool->isBuiltin = true;
        else
            loadError(1079);
    }
    return nativeInfo;
}

// A built-in block's method infos from the build's index: the same methods
// as the reading above, without decoding each info (the build read them with
// the same checks).
//
// Most of a block's methods are never called in a run: unless the core
// debugs, traces the parse or verifies everything, each is made when it is
// first asked for (PoolObject::getMethodInfo), and what the block's lists and
// bodies set on it waits beside the index until then.
void AbcParser::makeIndexedMethods(uint32_t count) {
    QzGC::GC* gc = core->gc;
    // Two words per method: the offset of its info, then the flags in the low byte with the name
    // index above them. A second word of 0x1208 means flags 0x08 and name 0x12, or 18.
    const uint32_t* entry = natives->methodInfos;
    uint32_t length = uint32_t(abcEnd - abcStart);
    const bool lazy = NativeTableLoader::lazyBuiltinMethods && !core->debugger && !core->verboseFlags &&
                      !core->verifyAll && !core->verifyOnly;
    if (lazy) {
        // Zeroed by the system, not written. The native methods' entries
        // below and the bindings of the load touch nearly every page of it,
        // so the pages come in with one call rather than one trap each.
        const size_t bytes = size_t(count) * sizeof(PoolObject::LazyMethod);
        auto* waiting = static_cast<PoolObject::LazyMethod*>(std::calloc(count, sizeof(PoolObject::LazyMethod)));
        if (!waiting)
            throw std::bad_alloc();
        QzGC::vmPopulate(waiting, bytes);
        // From here on a non-null _lazyMethods tells the rest of the parser that an empty method
        // slot means not made yet.
        pool->_lazyMethods.reset(waiting);
        pool->_lazyMethodIndex = entry;
    }
    // Names are copied one by one only if they are wanted and the traits index cannot supply them.
    const bool names = core->keepMethodNames && !pool->_lazyMethodNames;
    for (uint32_t i = 0; i < count; i++, entry += 2) {
        if (entry[0] >= length)
            loadError(1107);
        uint8_t flags = uint8_t(entry[1]);
        const NativeMethodInfo* native = nativeInfoOf(i, flags);
        if (!lazy)
            pool->_methods.set(i, MethodInfo::create(gc, int32_t(i), pool, abcStart + entry[0], flags, native));
        else if (native)
            pool->_lazyMethods[i].native = native;
        if (names)
            pool->_method_name_indices.set(i, int32_t(entry[1] >> 8));
    }
    // After the loop `entry` is behind the last pair, at the word that gives the end of the
    // section. With three methods that is word 6.
    if (*entry > length || abcStart + *entry < pos)
        loadError(1107);
    pos = abcStart + *entry;
}

// Keeps just the position and name of each record. The names stay in metaNames so that parseTraits
// can recognise special metadata without decoding the record again.
void AbcParser::parseMetadataInfos() {
    uint32_t count = readCount(pos);
    pool->metadata_infos.setLength(count);
    pool->metadataCount = count;
    metaNames.setLength(count);
    if (verbose())
        core->console().write("metadata_count=").writeUInt(count).write("\n");
    for (uint32_t i = 0; i < count; i++) {
        pool->metadata_infos.set(i, pos);
        metaNames.set(i, readNonZeroString(pos));
        uint32_t items = readU30(pos);
        for (uint64_t k = 0; k < uint64_t(items) * 2; k++)
            readU30(pos);
    }
}

// Applies the OSR entry of an execution policy record to `method`. The value must be a number
// below 0xFFFFFFFF; 0 switches the feature off for this method. A bad value raises 1107 even if
// the setting would not be applied.
void AbcParser::parseExecPolicy(const uint8_t* metaPos, MethodInfo* method) {
    const uint8_t* p = metaPos;
    readU30(p); // name
    uint32_t items = readU30(p);
    const uint8_t* keys = p;
    // All keys are stored before all values, so a second cursor is first moved past the keys. With
    // three items, each value lies three numbers behind its key.
    const uint8_t* values = p;
    for (uint32_t k = 0; k < items; k++)
        readU30(values);
    for (uint32_t k = 0; k < items; k++) {
        uint32_t key = readU30(keys);
        uint32_t value = readU30(values);
        if (resolveUtf8(key) != kOSR)
            continue;
        if (value == 0 || value >= pool->constantStringCount)
            loadError(1107);
        String* text = pool->getConstantString(value);
        uint32_t number;
        // The last text and its number are remembered, so a value repeated over many methods is
        // parsed once. The comparison is by pointer.
        if (text == execPolicyValue) {
            number = execPolicyNumber;
        } else {
            if (!String::parseIndex(text, number) || number == 0xFFFFFFFFu)
                loadError(1107);
            execPolicyValue = text;
            execPolicyNumber = number;
        }
        if (core->osrEnabled && !method->isNative()) {
            method->setOsrThreshold(int32_t(number));
            if (number)
                method->setFlags2(MethodInfo::OSR_ENABLED);
            else
                method->clearFlags2(MethodInfo::OSR_ENABLED);
            if (core->verboseFlags & AvmCore::VB_execpolicy) {
                PrintWriter& out = core->console();
                out.write("execpolicy OSR=").writeUInt(number).write(" (").writeInt(method->methodId()).write(") ");
                out.writeString(method->getMethodName());
                out.write("\n");
            }
        }
    }
}

// ---- Traits lists ---------------------------------------------------------------------------------

Traits* AbcParser::newListTraits(const TraitsArgs& args) {
    if (args.kind == kInterface && args.base)
        loadError(1110, args.name, traitsName(args.base));
    Traits* t = Traits::newTraits(pool, args.base, args.size, args.offset, args.recordPos, TraitsPosType(args.kind));
    t->setNames(args.ns, args.name);
    t->setProtectedNamespace(args.protectedNs);
    return t;
}

// A built-in block's instance or class list, read by the bindings when the
// class is first used: the build's index gives where it ends, and what its
// methods get from it (PoolObject::makeLazyMethod).
Traits* AbcParser::skipTraits(const TraitsArgs& args, uint32_t end) {
    checkRemaining(pos, 1);
    if (end > uint32_t(abcEnd - abcStart) || abcStart + end <= pos)
        loadError(1107);
    Traits* t = newListTraits(args);
    if (args.final)
        t->setFinal();
    pos = abcStart + end;
    return t;
}

// Reads a whole list and only then claims its methods, through the queue in traitMethods_. Flags
// go onto each method during the loop. A script's list also registers its definitions with the
// domain, which is why only there the names are always decoded.
Traits* AbcParser::parseTraits(const TraitsArgs& args) {
    uint32_t count = readCount(pos);
    Traits* t = newListTraits(args);
    DomainMgr dm(core);
    // The queue is a member shared by all calls, so each call binds and removes only the entries
    // it added itself.
    const size_t queuedFrom = traitMethods_.size();
    if (verbose())
        core->console().write("        trait_count=").writeUInt(count).write("\n");

    // Only a script's traits need their names while the block loads (they
    // register the script's definitions). A built-in block's other trait
    // names are decoded by the bindings at first use: the blocks name
    // thousands of members that a movie never touches.
    bool skipNames = natives && args.kind != kScript;
    for (uint32_t i = 0; i < count; i++) {
        Multiname mn;
        uint32_t mnIndex;
        // Names that are not decoded still have their index tested, because the bindings will use
        // it later.
        if (skipNames) {
            mnIndex = readU30(pos);
            if (mnIndex == 0 || mnIndex >= pool->constantMnCount())
                loadErrorInts(1032, mnIndex, pool->constantMnCount());
        } else {
            parseQName(pos, mn);
            mnIndex = lastQNameIndex_;
            qnameNamespace(mn);
        }
        uint8_t kindByte = readU8(pos);
        // The low four bits are the kind and the higher ones are attributes: 0x10 final, 0x20
        // override, 0x40 metadata. A byte of 0x51 is a final method with metadata.
        uint8_t kind = kindByte & 0x0F;
        bool isMethod = false;
        uint32_t method = 0;
        uint32_t classIndex = 0;
        switch (kind) {
        case 0: // slot
        case 6: { // const
            readU30(pos);
            uint32_t type = readU30(pos);
            if (type && type >= pool->constantMnCount())
                loadErrorInts(1032, type, pool->constantMnCount());
            // The kind byte of the value is present only when the value index is not 0. Reading it
            // unconditionally would put every later read one byte off.
            if (readU30(pos))
                readU8(pos);
            break;
        }
        case 4: // class
            readU30(pos);
            classIndex = readU30(pos);
            if (classIndex >= classCount)
                loadErrorInts(1060, classIndex, classCount);
            // Instance types are filled in order, so while instance records are being read a list
            // can refer only to classes before its own. A class in range but not read yet raises
            // 1059, one out of range 1060.
            if (classIndex >= instances.length() || !instances.get(classIndex))
                loadErrorInts(1059, classIndex);
            break;
        case 1:
        case 2:
        case 3:
            readU30(pos); // disp_id, ignored
            method = methodIndex(readU30(pos));
            isMethod = true;
            break;
        default:
            loadErrorInts(1045, kind);
        }

        bool needsDxns = false;
        const uint8_t* execPolicy = nullptr;
        // Points at the metadata count, the position handed to setMetadataPos.
        const uint8_t* metaListPos = pos;
        if (kindByte & 0x40) {
            uint32_t n = readU30(pos);
            for (uint32_t k = 0; k < n; k++) {
                uint32_t mi = readU30(pos);
                if (mi >= pool->metadataCount)
                    loadError(1107);
                String* mname = metaNames.get(mi);
                // A later ExecPolicy entry on the same trait replaces an earlier one.
                if (mname == kExecPolicy)
                    execPolicy = pool->getMetadataInfoPos(mi);
                else if (mname == kNeedsDxns)
                    needsDxns = true;
            }
        }

        Namespace* regNs = nullptr;
        if (args.kind == kScript) {
            regNs = registrationNamespace(mn);
            dm.addNamedScript(pool, mn.getName(), regNs, args.script);
        }

        // A class trait of a script also makes the instance type findable by name, unless its
        // namespace is private. Its metadata goes to the instance type; in other lists it goes to
        // the class type, if that exists already.
        if (kind == 4) {
            Traits* itraits = instances.get(classIndex);
            if (args.kind == kScript && regNs && regNs->getKind() != Namespace::kPrivate)
                dm.addNamedTraits(pool, mn.getName(), regNs, itraits);
            if (kindByte & 0x40) {
                if (args.kind == kScript)
                    itraits->setMetadataPos(metaListPos);
                else if (Traits* ct = pool->getClassTraits(classIndex))
                    ct->setMetadataPos(metaListPos);
            }
        } else if (isMethod) {
            // Stored negated to tell a trait's multiname from the string index taken from the
            // method info: multiname 12 is stored as -12, and replaces the earlier value.
            if (core->keepMethodNames && !pool->_lazyMethodNames)
                pool->_method_name_indices.set(method, -int32_t(mnIndex));
            traitMethods_.push_back(method);
            uint32_t bits = 0;
            if (kind == 2)
                bits |= MethodInfo::IS_GETTER;
            else if (kind == 3)
                bits |= MethodInfo::IS_SETTER;
            if ((kindByte & 0x10) || args.final)
                bits |= MethodInfo::FINAL;
            if (kindByte & 0x20)
                bits |= MethodInfo::OVERRIDE;
            if (needsDxns)
                bits |= MethodInfo::SETS_DXNS;
            addMethodFlags(method, bits);
            // Needs the real method, so a method with an execution policy is created here even
            // when the others wait.
            if (execPolicy)
                parseExecPolicy(execPolicy, resolveMethodInfo(method));
        }
    }

    if (args.final)
        t->setFinal();
    // Checks the naming, slot and override rules while the block loads; the
    // bindings are held weakly afterwards. A built-in block's classes, most
    // of which a movie never touches, get theirs at first use: the blocks
    // are our own build output, checked whole by their tests.
    if (!natives || NativeTableLoader::eagerBuiltinBindings)
        TraitsBindings::build(t, toplevel, false);
    // A method that already has an owner raises 1107, which also catches one listed twice in the
    // same list.
    for (size_t k = queuedFrom; k < traitMethods_.size(); k++)
        if (!bindMethod(traitMethods_[k], t))
            loadError(1107);
    traitMethods_.resize(queuedFrom);
    return t;
}

// ---- Instances, classes, scripts --------------------------------------------------------------------

bool AbcParser::parseInstanceInfos() {
    classCount = readU30(pos);
    if (classCount) {
        checkRemaining(pos, classCount);
        pool->_classes.setLength(classCount);
        instances.setLength(classCount);
    }
    BuiltinTraits* bt = core->traits;
    DomainMgr dm(core);
    if (verbose())
        core->console().write("class_count=").writeUInt(classCount).write("\n");
    // A built-in block whose methods wait for their first use skips its
    // instance and class lists (the build's traits index stands for them).
    // (Bindings checked at load need the lists read.)
    if (natives && pool->_lazyMethods && classCount && NativeTableLoader::lazyBuiltinTraits &&
        NativeTableLoader::useBuildIndex && !NativeTableLoader::eagerBuiltinBindings &&
        natives->traitsClassCount() == classCount &&
        natives->traitsMethodCount() == pool->_methods.length()) {
        // Two words per class, the ends of its instance list and of its class list, followed by
        // four words per method. For class 3 the ends are words 6 and 7. A non-null listEnds_ is
        // what makes the code below skip lists.
        listEnds_ = natives->traitsIndex + 2;
        pool->_lazyMethodTraits = listEnds_ + 2 * size_t(classCount);
    }
    // Each class of a built-in block registers its instance type here, and
    // its name as a script's definition and type in the domain: room for
    // them all at once instead of a rehash at each doubling. (A content
    // block's count is not trusted with memory before its classes are read.)
    if (natives) {
        pool->privateNamedTraits->reserve(classCount);
        if (domain) {
            domain->namedScripts()->reserve(classCount);
            domain->namedTraits()->reserve(classCount);
        }
    }
    for (uint32_t i = 0; i < classCount; i++) {
        const uint8_t* recordPos = pos;
        Multiname mn;
        parseQName(pos, mn);
        Namespace* ns = qnameNamespace(mn);
        String* name = mn.getName();

        Traits* base = parseTypeName(pos);
        if (base) {
            // Besides final types, Class can never be extended, and Function only by a built-in
            // block. Type pointers not set yet are null and cannot match a non-null `base`.
            bool final = base->isFinal() || (bt && base == bt->class_itraits) ||
                         (bt && base == bt->function_itraits && !natives);
            if (final) {
                if (verbose()) {
                    PrintWriter& out = core->console();
                    mn.format(out);
                    out.write(" can't extend final class ");
                    base->format(out);
                    out.write("\n");
                }
                loadError(1103, multinameText(core, mn));
            }
            if (base->isInterface())
                loadError(1110, multinameText(core, mn), traitsName(base));
        }
        uint8_t flags = readU8(pos);
        // The field exists only when bit 0x08 is set, so it must not be read otherwise.
        Namespace* protectedNs = (flags & 0x08) ? parseNsRef(pos) : nullptr;
        uint32_t interfaceCount = readU30(pos);
        if (interfaceCount > 0x0FFFFFFF)
            loadError(1107);
        // The interfaces are resolved just to check them; the results are not kept here. Index 0
        // gives null and is passed over.
        for (uint32_t k = 0; k < interfaceCount; k++) {
            Traits* iface = parseTypeName(pos);
            if (iface && !iface->isInterface())
                loadError(1111, multinameText(core, mn), traitsName(iface));
        }
        // Read here because it precedes the list, but bound only further down, once the type
        // exists.
        uint32_t iinit = methodIndex(readU30(pos));

        const NativeClassInfo* nci = natives ? natives->getNativeClassInfo(i) : nullptr;
        uint16_t size, offset;
        // Without a native size the instance takes the size of the nearest ancestor larger than a
        // plain script object. A class whose base is plain in size but whose grandparent has 96
        // bytes gets 96, so it still has room for the native part.
        if (nci && nci->instanceSize) {
            size = nci->instanceSize;
            offset = nci->instanceSlotsOffset;
        } else {
            size = kScriptObjectSize;
            for (Traits* b = base; b; b = b->getBase())
                if (b->getSizeOfInstance() > kScriptObjectSize) {
                    size = uint16_t(b->getSizeOfInstance());
                    break;
                }
            offset = 0; // after the base's slots
        }

        TraitsArgs args{size, offset, base, ns, name, nullptr, uint8_t((flags & 0x04) ? kInterface : kInstance),
                        protectedNs, (flags & 0x02) != 0, recordPos};
        Traits* t = listEnds_ ? skipTraits(args, listEnds_[2 * i]) : parseTraits(args);
        // While the core has no object type, the first class without a base becomes that type.
        // Later classes without a base do not replace it.
        if (!base && bt && !bt->object_itraits) {
            bt->object_itraits = t;
            t->setBuiltinType(BUILTIN_object);
        }
        // Flag bit 0x01 set means the type is not dynamic.
        t->setDynamic(!(flags & 0x01));
        bindInit(iinit, t);
        instances.set(i, t);
        // Registered at the end of each pass, when the type is complete enough for later records
        // to name it.
        dm.addNamedInstanceTraits(pool, name, ns, t);
    }
    // Runs after the loop, since the built-in instance types are taken from this pool and all of
    // them must have been made.
    if (bt && !bt->class_itraits) {
        bt->initInstanceTypes(pool);
        if (bt->void_itraits && core->kvoid)
            dm.addNamedTraits(pool, core->kvoid, core->publicNamespace, bt->void_itraits);
    }
    return true;
}

// Pairs each class record with the instance type of the same number. A class type is either made
// at once or left as a LazyClass record, with everything needed to make it later.
void AbcParser::parseClassInfos() {
    BuiltinTraits* bt = core->traits;
    // Decided before the loop and used again after it. It also keeps lazy classes off for the
    // block whose class types initClassTypes has to find.
    bool initClassTypes = bt && !bt->class_ctraits;
    const bool lazyClasses = natives && listEnds_ && bt && !initClassTypes && classCount > 0 && pool->_lazyMethods &&
                             !NativeTableLoader::eagerBuiltinBindings;
    if (lazyClasses)
        pool->_lazyClasses.resize(classCount);
    for (uint32_t i = 0; i < classCount; i++) {
        const uint8_t* recordPos = pos;
        uint32_t cinit = methodIndex(readU30(pos));
        const NativeClassInfo* nci = natives ? natives->getNativeClassInfo(i) : nullptr;
        bool nativeObject = nci && nci->classObjectSize;
        uint16_t size = nativeObject ? nci->classObjectSize : kClassObjectSize;
        uint16_t offset = nativeObject ? nci->classSlotsOffset : kClassObjectSize;
        Traits* itraits = instances.get(i);
        // A built-in block's class object types wait for first use, but for
        // the VM block's (the built-in types are looked up among them) and
        // any whose initializer is already made.
        if (lazyClasses && pool->isMethodPending(cinit)) {
            checkRemaining(pos, 1);
            const uint32_t end = listEnds_[2 * i + 1];
            if (end > uint32_t(abcEnd - abcStart) || abcStart + end <= pos)
                loadError(1107);
            // The same ownership rule as in bindInit, repeated because this path does not call it.
            if (methodHasDeclarer(cinit))
                loadError(1071, methodName(resolveMethodInfo(cinit)),
                          traitsName(resolveMethodInfo(cinit)->declaringTraits()));
            pos = abcStart + end;
            // These two marks belong to the instance type, which exists already, so they are set
            // now and do not wait for the class type.
            if (nci) {
                if (nci->restrictedInheritance)
                    itraits->setRestrictedInheritance();
                if (nci->abstractBase)
                    itraits->setAbstractBase();
            }
            PoolObject::LazyClass& c = pool->_lazyClasses[i];
            c.factory = nci && nci->classFactory ? nci->classFactory : &ClassClosure::createClassClosure;
            c.cinit = cinit;
            c.size = size;
            c.offset = offset;
            c.customConstruct = nci && nci->customConstruct;
            c.recordPos = recordPos;
            // For a waiting class the slot holds the instance type, where the path below stores
            // the class type.
            pool->_classes.set(i, itraits);
            // Class 0 is stored as 1, leaving 0 for none. This claims the initializer, so no other
            // type can take it.
            pool->_lazyMethods[cinit].initOfClass = i + 1;
            continue;
        }
        // A built-in block's class names are made when first asked for.
        String* name = natives ? nullptr : Traits::classObjectName(core, itraits->name());
        TraitsArgs args{size, offset, bt ? bt->class_itraits : nullptr, itraits->ns(), name, nullptr, kClass,
                        itraits->getProtectedNamespace(), true, recordPos};
        // The class list's end is the second word of the pair, 2 * i + 1; the instance list used
        // the first.
        Traits* ct = listEnds_ ? skipTraits(args, listEnds_[2 * i + 1]) : parseTraits(args);
        if (nci) {
            if (nci->customConstruct)
                ct->setCustomConstruct();
            if (nci->restrictedInheritance)
                itraits->setRestrictedInheritance();
            if (nci->abstractBase)
                itraits->setAbstractBase();
        }
        ct->createClassClosure = nci && nci->classFactory ? nci->classFactory : &ClassClosure::createClassClosure;
        bindInit(cinit, ct);
        ct->setItraits(itraits);
        ct->setDynamic(true);
        pool->_classes.set(i, ct);
    }
    if (initClassTypes)
        bt->initClassTypes(pool);
}

// Scripts are never deferred: their initializers are made here and their lists are read in full,
// because that registers the block's definitions.
bool AbcParser::parseScriptInfos() {
    uint32_t count = readU30(pos);
    if (verbose())
        core->console().write("script_count=").writeUInt(count).write("\n");
    // Nothing is allocated for a block without scripts, and the pool's script list stays empty.
    if (count == 0)
        return true;
    checkRemaining(pos, count);
    pool->_scripts.setLength(count);
    BuiltinTraits* bt = core->traits;
    Namespace* publicNs = core->getPublicNamespace(core->apiIndexOfValue(pool->getAPI()));
    String* global = core->kglobal ? core->kglobal : core->internConstantStringLatin1("global");
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* recordPos = pos;
        MethodInfo* init = resolveMethodInfo(readU30(pos));
        if (init->hasDeclarer())
            loadError(1071, methodName(init), traitsName(init->declaringTraits()));
        // The initializer is passed as `script`, so parseTraits files each definition of the list
        // under it.
        TraitsArgs args{kScriptObjectSize, kScriptObjectSize, bt ? bt->object_itraits : nullptr, publicNs, global,
                        init, kScript, nullptr, true, recordPos};
        Traits* t = parseTraits(args);
        t->setDynamic(true);
        init->makeMethodOf(t);
        t->setInit(init);
        pool->_scripts.set(i, t);
    }
    return true;
}

// ---- Method bodies ---------------------------------------------------------------------------------------

void AbcParser::parseMethodBodies() {
    uint32_t count = readU30(pos);
    if (verbose())
        core->console().write("bodies_count=").writeUInt(count).write("\n");
    if (natives && natives->bodyCount == count && count && NativeTableLoader::useBuildIndex) {
        placeIndexedBodies(count);
        return;
    }
    uint32_t mnCount = pool->constantMnCount();
    for (uint32_t i = 0; i < count; i++) {
        MethodInfo* mi = resolveMethodInfo(readU30(pos));
        // The body starts behind the method index, at the first of the four limits.
        const uint8_t* bodyPos = pos;
        for (int k = 0; k < 4; k++)
            readU30(pos); // max_stack, local_count, init_scope_depth, max_scope_depth
        uint32_t codeLength = readU30(pos);
        if (codeLength == 0)
            loadErrorInts(1043, codeLength);
        // The code must leave at least one byte, because the handler count follows: 10 bytes of
        // code with exactly 10 left raises 1107.
        if (uint64_t(abcEnd - pos) <= codeLength)
            loadError(1107);
        pos += codeLength;
        uint32_t handlers = readU30(pos);
        for (uint32_t h = 0; h < handlers; h++) {
            // Three numbers that are not checked here come before the type and the name. For both
            // of these, 0 means none.
            readU30(pos);
            readU30(pos);
            readU30(pos);
            uint32_t type = readU30(pos);
            if (type && type >= mnCount)
                loadErrorInts(1032, type, mnCount);
            uint32_t name = readU30(pos);
            if (name && name >= mnCount)
                loadErrorInts(1032, name, mnCount);
        }
        placeBody(mi, bodyPos, handlers != 0);
    }
}

// A built-in block's bodies from the build's index: the same placing as the
// walk above, without reading each body's code and handlers. The build read
// the block with the same checks, so only what keeps the method's words
// sound is checked again here.
void AbcParser::placeIndexedBodies(uint32_t count) {
    const uint32_t* entry = natives->bodies;
    uint32_t length = uint32_t(abcEnd - abcStart);
    uint32_t methods = pool->_methods.length();
    // With the traits index a waiting method takes its body and its
    // activation traits from there when it is made.
    const uint32_t* byMethod = pool->_lazyMethodTraits;
    for (uint32_t i = 0; i < count; i++, entry += 3) {
        // Three words per body: the method, with bit 31 set if it has handlers, then the offsets
        // of the body and of its activation traits. 0x80000005 is method 5 with handlers.
        uint32_t method = entry[0] & 0x7FFFFFFFu;
        if (method >= methods || entry[1] >= length || entry[2] >= length)
            loadError(1107);
        if (byMethod && pool->isMethodPending(method)) {
            // The two indexes must agree on a waiting method, since it will later be built from
            // the traits index alone. Its third word carries the body offset in the low 30 bits,
            // its fourth the activation offset.
            if ((byMethod[4 * size_t(method) + 2] & 0x3FFFFFFFu) != entry[1] ||
                byMethod[4 * size_t(method) + 3] != entry[2])
                loadError(1107);
            continue;
        }
        pos = abcStart + entry[2];
        placeIndexedBody(method, abcStart + entry[1], (entry[0] & 0x80000000u) != 0);
    }
    // The last body's activation traits may not have been read, so the cursor is set to the end
    // outright. Nothing is parsed after the bodies.
    pos = abcEnd;
}

// `pos` is at the body's activation traits.
void AbcParser::placeIndexedBody(uint32_t method, const uint8_t* bodyPos, bool hasHandlers) {
    // Looks at the trait count through a copy, because parseTraits must find `pos` still in front
    // of it.
    const uint8_t* peek = pos;
    const bool activation = readU30(peek) != 0;
    if (pool->isMethodPending(method)) {
        const uint8_t flags = pool->lazyAbcFlags(method);
        PoolObject::LazyMethod& waiting = pool->_lazyMethods[method];
        // A native method with a body raises 1067, a second body 1121. The method is created on
        // this path only to be named in the message.
        if ((flags & MethodInfo::NATIVE) || waiting.bodyPos) {
            MethodInfo* mi = resolveMethodInfo(method);
            loadError(mi->isNative() ? 1067 : 1121, methodName(mi));
        }
        waiting.bodyPos = bodyPos;
        if (hasHandlers)
            waiting.flags |= MethodInfo::HAS_EXCEPTIONS;
        // Activation traits hang on a real MethodInfo, so such a method cannot go on waiting. Its
        // body and handler flag are recorded above first, to be there when it is made.
        if (activation || (flags & MethodInfo::NEED_ACTIVATION))
            placeActivation(resolveMethodInfo(method));
        return;
    }
    MethodInfo* mi = pool->getMethodInfo(method);
    if (mi->isNative())
        loadError(1067, methodName(mi));
    // A method made from the traits index while the block loads (a script's
    // initializer) has this body already.
    if (mi->abcBodyPos() && !(pool->_lazyMethodTraits && mi->abcBodyPos() == bodyPos))
        loadError(1121, methodName(mi));
    mi->setAbcBodyPos(bodyPos);
    if (hasHandlers)
        mi->setFlags(MethodInfo::HAS_EXCEPTIONS);
    // A method built from the traits index may have its activation traits already, and these are
    // not made twice.
    if ((activation || mi->needActivation()) && !mi->activationTraits())
        placeActivation(mi);
}

// `pos` is at the body's activation traits.
void AbcParser::placeBody(MethodInfo* mi, const uint8_t* bodyPos, bool hasHandlers) {
    if (hasHandlers)
        mi->setFlags(MethodInfo::HAS_EXCEPTIONS);
    if (mi->isNative())
        loadError(1067, methodName(mi));
    Traits* declarer = mi->declaringTraits();
    if (declarer && declarer->isInterface())
        loadError(1122, methodName(mi));
    if (mi->abcBodyPos())
        loadError(1121, methodName(mi));
    mi->setAbcBodyPos(bodyPos);

    const uint8_t* peek = pos;
    uint32_t traitCount = readU30(peek);
    // A method flagged as needing an activation gets the traits even if the list is empty.
    // Otherwise an empty list is just its count, and taking over `peek` steps past it.
    if (mi->needActivation() || traitCount)
        placeActivation(mi);
    else
        pos = peek;
}

// The activation traits of `mi`'s body, which `pos` is at.
void AbcParser::placeActivation(MethodInfo* mi) {
    String* name = core->keepMethodNames ? pool->getMethodInfoName(uint32_t(mi->methodId())) : nullptr;
    Namespace* ns = name ? core->getPublicNamespace(core->apiIndexOfValue(pool->getAPI())) : nullptr;
    TraitsArgs args{kScriptObjectSize, kScriptObjectSize, nullptr, ns, name, nullptr, kActivation, nullptr, true, pos};
    mi->setActivationTraits(parseTraits(args));
}

} // namespace skarvel
