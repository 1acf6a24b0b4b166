/*
 * Keeps the constants, methods, classes and types of one ABC block and turns the raw entries into
 * runtime objects, mostly on first use. A string slot starts as a position in the block and is
 * overwritten by the interned string; multinames are decoded from those strings, and types are
 * found by looking a multiname up through the domain. Lazy records and index words stand for
 * methods and class types until they are asked for, and each can be made while the other is under
 * way. Resolved types are remembered together with the core's definition epoch, which setDomain
 * advances. The tables are collector objects, so the pool's gcTrace has to reach what they hold.
 */
#include "vm/PoolObject.h"

#include "gc/GCHeap.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/Domain.h"
#include "vm/DomainMgr.h"
#include "vm/MethodInfo.h"
#include "vm/NativeTableLoader.h"
#include "vm/Namespace.h"
#include "vm/NamespaceSet.h"
#include "vm/PrintWriter.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/StringOutputStream.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"

#include <cmath>
#include <new>

namespace skarvel {

namespace {
constexpr int kExactFlags = QzGC::GC::kContainsPointers | QzGC::GC::kExact;
// Its presence in the manifest tells resolveTypeNameImpl whether VerifyError exists yet; until
// then an unresolved name is also written to the console.
constexpr uint32_t kVerifyErrorClassId = 26;

String* uintText(AvmCore* core, uint32_t v) { return core->internUint32(v); }
} // namespace

// ---- ConstantStrings -------------------------------------------------------------

ConstantStrings* ConstantStrings::create(QzGC::GC* gc, PoolObject* pool, uint32_t count) {
    // There is an entry 0 even for an empty pool, so the table is never without a slot.
    if (count < 1)
        count = 1;
    // At this bound the entries take 1 GiB with 4-byte pointers and 2 GiB with 8-byte ones, so the
    // size below still fits 32 bits.
    if (count > 0x10000000u)
        QzGC::GCHeap::getHeap()->abortObjectTooLarge();
    // Header and entries share one block. It must come zeroed: a 0 slot is what gcTrace and
    // dynamicizeStrings pass over.
    void* mem = gc->alloc(sizeof(ConstantStrings) + size_t(count) * sizeof(uintptr_t),
                          QzGC::GC::kZero | kExactFlags);
    return ::new (mem) ConstantStrings(pool, count);
}

// Marks one chunk of entries per call and returns true while more remain. With two and a half
// chunks of strings, cursors 0 and 1 return true and cursor 2 returns false.
bool ConstantStrings::gcTrace(QzGC::GC* gc, size_t cursor) {
    if (cursor == 0)
        gc->markExact(pool);
    // Worked out in 64 bits so that a large cursor, or the chunk added to it below, does not wrap
    // past count_.
    uint64_t start = uint64_t(cursor) * kTraceChunk;
    if (start >= count_)
        return false;
    uint64_t end = start + kTraceChunk < count_ ? start + kTraceChunk : count_;
    for (uint64_t i = start; i < end; i++) {
        uintptr_t e = entries()[i];
        // Positions point into the block, which the pool keeps alive.
        if (e && !pool->isStringPosition(e))
            gc->markExact(reinterpret_cast<const void*>(e));
    }
    return end < count_;
}

// Only the references go, the strings are not touched. Storing 0 adds no pointer, so no write
// barrier is used.
void ConstantStrings::clearAll() {
    for (uint32_t i = 0; i < count_; i++)
        entries()[i] = 0;
}

// ---- PrecomputedMultinames --------------------------------------------------------------

PrecomputedMultinames* PrecomputedMultinames::create(QzGC::GC* gc, PoolObject* pool) {
    uint32_t count = pool->constantMnCount();
    if (count > kMaxCount)
        QzGC::GCHeap::getHeap()->abortObjectTooLarge();
    // One block holds the header, the entries and then a bitmap with one decoded bit per name,
    // rounded up to whole bytes: 10 names need (10 + 7) / 8 = 2 bytes.
    void* mem = gc->alloc(sizeof(PrecomputedMultinames) + size_t(count) * sizeof(TracedMultiname) + (count + 7) / 8,
                          QzGC::GC::kZero | kExactFlags);
    // The entries are constructed before the first decode, because decode assigns to an existing
    // TracedMultiname.
    auto* pm = ::new (mem) PrecomputedMultinames(pool, count);
    for (uint32_t i = 0; i < count; i++)
        ::new (&pm->entries()[i]) TracedMultiname();
    // Entry 0 stays the empty multiname.
    if (count)
        pm->decoded()[0] |= 1;
    // A movie's names are all decoded now, as they always were: which of
    // them a run touches first differs between the execution forms, and the
    // order strings are made in places them in memory, where for-in order
    // over their objects can see it.
    if (!pool->isBuiltin)
        for (uint32_t i = 1; i < count; i++)
            pm->decode(i);
    return pm;
}

// Const because it only fills a cache. The index is not checked here, so the caller must keep it
// below count_.
void PrecomputedMultinames::decode(uint32_t i) const {
    Multiname m;
    pool_->parseMultiname(m, i);
    entries()[i].setMultiname(m);
    // Marked only after the entry is filled. Name 10 sets bit 2 of byte 1.
    decoded()[i >> 3] |= uint8_t(1u << (i & 7));
}

// The entries were built by placement new inside the block, so they are destroyed by hand; with
// count_ at 0 a later trace visits none of them.
PrecomputedMultinames::~PrecomputedMultinames() {
    for (uint32_t i = 0; i < count_; i++)
        entries()[i].~TracedMultiname();
    count_ = 0;
}

// Works in chunks like ConstantStrings::gcTrace. Names not decoded yet are traced too, which is
// fine since create constructed them all as empty multinames.
bool PrecomputedMultinames::gcTrace(QzGC::GC* gc, size_t cursor) {
    // Entries still to decode read the pool's block.
    if (cursor == 0)
        gc->markExact(pool_);
    uint64_t start = uint64_t(cursor) * kTraceChunk;
    if (start >= count_)
        return false;
    uint64_t end = start + kTraceChunk < count_ ? start + kTraceChunk : count_;
    for (uint64_t i = start; i < end; i++)
        entries()[i].gcTrace(gc);
    return end < count_;
}

// ---- PoolObject ------------------------------------------------------------------------------

PoolObject::PoolObject(AvmCore* c, ScriptBuffer* abc, const uint8_t* constStart, int32_t apiVersion)
    : core(c),
      cpool_int(c->gc, 0),
      cpool_uint(c->gc, 0),
      cpool_double(c->gc, 0),
      cpool_ns(c->gc, 0),
      cpool_ns_set(c->gc, 0),
      cpool_rtname_ns_set(c->gc, 0),
      cpool_int_atoms(c->gc, 0),
      cpool_uint_atoms(c->gc, 0),
      cpool_mn_offsets(c->gc, 0),
      metadata_infos(c->gc, 0),
      _classes(c->gc, 0),
      _scripts(c->gc, 0),
      _methods(c->gc, 0),
      _method_dmi(c->gc, 0),
      _method_name_indices(c->gc, 0),
      api(apiVersion),
      _resolvedTypes(c->gc, 0),
      _resolvedEpochs(c->gc, 0),
      _abcStart(abc->data()),
      _abcLength(abc->length()),
      _abcConstStart(constStart) {
    QzGC::GC* gc = c->gc;
    privateNamedTraits = new (gc) QualifiedNameTable(QualifiedNameTable::kObjects, 16);
    cachedTraits = new (gc) QualifiedNameTable(QualifiedNameTable::kObjects, 16);
    privateNamedScripts = new (gc) QualifiedNameTable(QualifiedNameTable::kObjects, 16);
    cachedScripts = new (gc) QualifiedNameTable(QualifiedNameTable::kObjects, 16);
    _abcBuffer = abc;
    // A count of 1 gives just entry 0, so _abcStrings is non-null from construction on.
    _abcStrings = ConstantStrings::create(gc, this, 1);
    // Registered last, when the tables of the pool are in place for whoever walks the live pools.
    c->addLivePool(this);
}

// dynamicizeStrings has to run before this: it finds the strings through _abcStrings and does
// nothing once that is cleared.
PoolObject::~PoolObject() {
    _precompNames.clear();
    _abcStrings.clear();
    _domain.clear();
}

// Traces the whole pool in one step, so the cursor is ignored and the result is false.
bool PoolObject::gcTrace(QzGC::GC* gc, size_t) {
    cpool_int.gcTraceStorage(gc);
    cpool_uint.gcTraceStorage(gc);
    cpool_double.gcTraceStorage(gc);
    cpool_ns.gcTraceStorage(gc);
    cpool_ns_set.gcTraceStorage(gc);
    cpool_rtname_ns_set.gcTraceStorage(gc);
    cpool_int_atoms.gcTraceStorage(gc);
    cpool_uint_atoms.gcTraceStorage(gc);
    _classes.gcTraceStorage(gc);
    _scripts.gcTraceStorage(gc);
    _methods.gcTraceStorage(gc);
    _method_dmi.gcTraceStorage(gc);
    _resolvedTypes.gcTraceStorage(gc);
    gc->markExact(privateNamedTraits.value());
    gc->markExact(cachedTraits.value());
    gc->markExact(privateNamedScripts.value());
    gc->markExact(cachedScripts.value());
    gc->markExact(_domain.value());
    gc->markExact(_precompNames.value());
    gc->markExact(_abcBuffer.value());
    gc->markExact(_abcStrings.value());
    // Until a method is made, its lazy record may be the only link from the method to its
    // declarer, so it is marked here. Records of methods already made are skipped.
    if (_lazyMethods) {
        const uint32_t n = _methods.length();
        for (uint32_t i = 0; i < n; i++)
            if (!_methods.get(i))
                gc->markExact(_lazyMethods[i].declarer);
    }
    return false;
}

// Makes method `id` from its lazy record and, where present, the four index words per method: word
// 0 has the flags and the declaring type, word 2 the body, word 3 the activation's slot list. The
// caller must check that the method is not made yet, since a second call would replace the first
// MethodInfo.
MethodInfo* PoolObject::makeLazyMethod(uint32_t id) const {
    PoolObject* self = const_cast<PoolObject*>(this);
    const LazyMethod& p = _lazyMethods[id];
    const uint8_t abcFlags = lazyAbcFlags(id);
    MethodInfo* m = MethodInfo::create(core->gc, int32_t(id), self, _abcStart + lazyInfoOffset(id), abcFlags,
                                       (abcFlags & MethodInfo::NATIVE) ? p.native : nullptr);
    uint32_t flags = p.flags;
    Traits* declarer = p.declarer;
    const uint8_t* bodyPos = p.bodyPos;
    // initOfClass is the class index plus one, so that 0 can mean "no class".
    if (!declarer && p.initOfClass) {
        // The initializer of a class not made yet: the class binds it.
        getClassTraits(p.initOfClass - 1);
        // Read again because making the class changes the record: `id` is not in _methods yet, so
        // makeLazyClass stores the new class type as the declarer here, and `p` refers to that
        // same record.
        declarer = p.declarer;
    }
    if (_lazyMethodTraits) {
        // What the instance or class list that binds it, skipped at load,
        // would have set.
        const uint32_t word = _lazyMethodTraits[4 * size_t(id)];
        // Bit b of the word stands for kBits[b]: low bits 00101 give IS_GETTER and FINAL.
        static constexpr uint32_t kBits[] = {MethodInfo::IS_GETTER, MethodInfo::IS_SETTER, MethodInfo::FINAL,
                                             MethodInfo::OVERRIDE, MethodInfo::SETS_DXNS};
        for (uint32_t b = 0; b < 5; b++)
            if (word & (1u << b))
                flags |= kBits[b];
        // The upper 24 bits name the declaring type, 0 meaning none. Odd values are instance types
        // and even ones class types: 7 gives class 3's instance type, as (7 - 1) >> 1 is 3, and 8
        // gives class 3's own type. A declarer already known takes precedence.
        if (const uint32_t type = word >> 8; type && !declarer) {
            Traits* ct = getClassTraits((type - 1) >> 1);
            declarer = ct && (type & 1) ? ct->getItraits() : ct;
        }
        // A body the parser did not place.
        if (const uint32_t body = _lazyMethodTraits[4 * size_t(id) + 2]; body && !bodyPos) {
            // The low 30 bits are the offset in the block and the top bit tells of exception
            // handlers. Bit 30 concerns the activation and is read in makeLazyActivation.
            bodyPos = _abcStart + (body & 0x3FFFFFFFu);
            if (body & 0x80000000u)
                flags |= MethodInfo::HAS_EXCEPTIONS;
        }
    }
    m->setFlags(flags);
    if (declarer)
        m->makeMethodOf(declarer);
    if (bodyPos)
        m->setAbcBodyPos(bodyPos);
    self->_methods.set(id, m);
    // Only for a body that came from the index words; when the record itself had a body position,
    // no activation is made here.
    if (_lazyMethodTraits && !p.bodyPos)
        makeLazyActivation(m);
    return m;
}

// A class object type the parser left for first use, made as the parser
// makes it: its list is read by the bindings, its initializer bound to it.
Traits* PoolObject::makeLazyClass(uint32_t i) const {
    // The instance type must already be in _classes[i], as names, protected namespace and the
    // later link are all taken from it.
    PoolObject* self = const_cast<PoolObject*>(this);
    LazyClass& c = self->_lazyClasses[i];
    Traits* itraits = _classes.get(i);
    // May still be null while the builtin types are being set up; the class type then gets no
    // base.
    BuiltinTraits* bt = core->traits;
    Traits* ct = Traits::newTraits(self, bt ? bt->class_itraits : nullptr, c.size, c.offset, c.recordPos,
                                   TRAITSTYPE_CLASS);
    c.recordPos = nullptr;
    ct->setNames(itraits->ns(), nullptr);
    ct->setProtectedNamespace(itraits->getProtectedNamespace());
    ct->setFinal();
    if (c.customConstruct)
        ct->setCustomConstruct();
    ct->createClassClosure = c.factory;
    // An initializer made earlier is bound at once. Otherwise its record remembers the class, and
    // makeLazyMethod binds it when it is first needed; initOfClass is cleared because the class no
    // longer has to be looked up for that.
    if (MethodInfo* m = _methods.get(c.cinit)) {
        m->makeMethodOf(ct);
        ct->setInit(m);
    } else {
        self->_lazyMethods[c.cinit].declarer = ct;
        self->_lazyMethods[c.cinit].initOfClass = 0;
        ct->setLazyInit(c.cinit);
    }
    ct->setItraits(itraits);
    ct->setDynamic(true);
    // Until here slot i held the instance type. From now on that type is reached through
    // ct->getItraits(), so setItraits has to come before this.
    self->_classes.set(i, ct);
    return ct;
}

// The activation traits of a method whose body the parser left to the
// index, as the parser makes them (AbcParser::placeActivation): the
// build's reader checked that such a list holds slots only.
void PoolObject::makeLazyActivation(MethodInfo* m) const {
    const uint32_t id = uint32_t(m->methodId());
    const uint32_t body = _lazyMethodTraits[4 * size_t(id) + 2];
    const uint32_t list = _lazyMethodTraits[4 * size_t(id) + 3];
    // Offsets of 0 mean there is no body or no slot list. Bit 30 of the body word asks for an
    // activation even where the method's own flags do not.
    if (!body || !list || (!(body & 0x40000000u) && !m->needActivation()))
        return;
    PoolObject* self = const_cast<PoolObject*>(this);
    // Without kept method names the activation type stays unnamed, and it then gets no namespace
    // either.
    String* name = core->keepMethodNames ? self->getMethodInfoName(id) : nullptr;
    Namespace* ns = name ? core->getPublicNamespace(core->apiIndexOfValue(getAPI())) : nullptr;
    constexpr uint16_t kSize = uint16_t(sizeof(ScriptObject));
    Traits* t = Traits::newTraits(self, nullptr, kSize, kSize, _abcStart + list, TRAITSTYPE_ACTIVATION);
    t->setNames(ns, name);
    t->setProtectedNamespace(nullptr);
    t->setFinal();
    m->setActivationTraits(t);
}

// Makes no method: for one still to be made the bits gather in its lazy record, and makeLazyMethod
// starts from those flags.
void PoolObject::setFlagsOfEveryMethod(uint32_t bits) {
    const uint32_t n = _methods.length();
    for (uint32_t i = 0; i < n; i++) {
        if (MethodInfo* m = _methods.get(i))
            m->setFlags(bits);
        else if (_lazyMethods)
            _lazyMethods[i].flags |= bits;
    }
}

// Remembered types need no clearing, because resolveTypeName ignores an entry whose epoch is not
// the current one.
void PoolObject::setDomain(Domain* d) {
    // Names resolve through the domain: what was resolved before may not hold.
    core->definitionEpoch++;
    _domain = d;
}

// Moves past `count` variable-length values without decoding them. From the bytes 85 02 07 one
// value skips two bytes, since only the first has its high bit set. There is no end pointer, so
// `p` must stand at complete values.
void PoolObject::skipU30(const uint8_t*& p, int count) {
    for (int i = 0; i < count; i++) {
        // At most five bytes per value.
        for (int b = 0; b < 4 && (*p & 0x80); b++)
            p++;
        p++;
    }
}

// ---- Strings --------------------------------------------------------------------------------

String* PoolObject::getConstantString(uint32_t index) {
    // A slot holds either a position in the block or a String pointer, and the first request turns
    // the one into the other. The index is not checked, so callers compare it with
    // constantStringCount first.
    ConstantStrings* table = _abcStrings;
    uintptr_t* slot = &table->entries()[index];
    uintptr_t e = *slot;
    if (!isStringPosition(e))
        return reinterpret_cast<String*>(e);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(e);
    // The position is that of the length prefix; reading it leaves `p` at the first byte of the
    // text.
    uint32_t len = readU30(p);
    // Static over the block where possible; presweep copies it out before the
    // pool (and so the block) dies. Plain ASCII, nearly every name, is looked
    // up by its bytes: a name already interned costs no string. The build's
    // index tells a built-in block's ASCII strings and their hashes.
    bool ascii = true;
    int32_t hash = 0;
    bool hashed = false;
    // Two words per string, starting with string 1: for index 3 these are word 4, whose top bit
    // marks text that is not ASCII, and word 5, the hash.
    if (const uint32_t* built = _builtStrings) {
        ascii = !(built[2 * (index - 1)] & 0x80000000u);
        hash = int32_t(built[2 * index - 1]);
        hashed = ascii;
    } else {
        for (uint32_t k = 0; k < len && ascii; k++)
            ascii = p[k] < 0x80;
    }
    String* s;
    if (hashed) {
        s = core->internTables().internStaticAscii(p, int32_t(len), hash);
    } else if (ascii) {
        s = core->internTables().internStaticAscii(p, int32_t(len));
    } else {
        s = String::createUTF8(core, p, int32_t(len), String::kAuto, true);
        // Interning may hand back an equal string made earlier, so the result replaces `s`.
        s = core->internString(s);
    }
    s->stick();
    // Overwrites the position with the string, so the next call returns at the test above. The
    // barrier is given the table, as that is the object holding the slot.
    core->gc->writeBarrier(table, slot, s);
    return s;
}

// Must run while the block is still readable. Slots that still hold positions have no string that
// could refer to the block, and are skipped.
void PoolObject::dynamicizeStrings() {
    ConstantStrings* table = _abcStrings;
    if (!table)
        return;
    for (uint32_t i = 0; i < table->count(); i++) {
        uintptr_t e = table->entries()[i];
        if (e && !isStringPosition(e))
            String::detachFromBuffer(reinterpret_cast<String*>(e), _abcStart, _abcLength);
    }
}

// ---- Multinames ------------------------------------------------------------------------------

void PoolObject::parseMultiname(const uint8_t* pos, Multiname& m) const {
    // `pos` stands at the kind byte. Where two kinds share a case, the second is the attribute
    // form of the first and differs only in that flag.
    uint8_t kind = *pos++;
    // Index 0 and indexes past the table both give a null name, so a bad index never reaches
    // getConstantString.
    auto str = [&](uint32_t i) -> String* {
        return i && i < constantStringCount ? const_cast<PoolObject*>(this)->getConstantString(i) : nullptr;
    };
    switch (kind) {
    case 0x07:
    case 0x0D: {
        uint32_t ns = readU30(pos);
        uint32_t name = readU30(pos);
        m.setFlags(Multiname::kQualified | (kind == 0x0D ? uint32_t(Multiname::kAttribute) : 0u));
        m.setNamespace(getNamespace(ns));
        m.setName(str(name));
        break;
    }
    case 0x0F:
    case 0x10: {
        uint32_t name = readU30(pos);
        m.setFlags(Multiname::kRuntimeNamespace | Multiname::kQualified |
                   (kind == 0x10 ? uint32_t(Multiname::kAttribute) : 0u));
        m.setNamespace(nullptr);
        m.setName(str(name));
        break;
    }
    // Both parts come at run time, so nothing follows the kind byte.
    case 0x11:
    case 0x12:
        m.setFlags(Multiname::kRuntimeNamespace | Multiname::kRuntimeName | Multiname::kQualified |
                   (kind == 0x12 ? uint32_t(Multiname::kAttribute) : 0u));
        m.setNamespace(nullptr);
        m.setName(nullptr);
        break;
    // The name index precedes the set index here, whereas the qualified form has its namespace
    // first.
    case 0x09:
    case 0x0E: {
        uint32_t name = readU30(pos);
        uint32_t set = readU30(pos);
        m.setFlags(kind == 0x0E ? uint32_t(Multiname::kAttribute) : 0u);
        m.setName(str(name));
        m.setNsset(getNamespaceSet(set));
        break;
    }
    case 0x1B:
    case 0x1C: {
        uint32_t set = readU30(pos);
        m.setFlags(Multiname::kRuntimeName | (kind == 0x1C ? uint32_t(Multiname::kAttribute) : 0u));
        m.setName(nullptr);
        m.setNsset(getRuntimeNameNamespaceSet(set));
        break;
    }
    // The base is decoded into `m` first, because its own setFlags would wipe out the
    // parameterized flag. The parameter stays a multiname index, which resolveTypeNameImpl
    // resolves later.
    case 0x1D: {
        uint32_t base = readU30(pos);
        skipU30(pos); // parameter count, always 1
        uint32_t param = readU30(pos);
        parseMultiname(multinamePos(base), m);
        m.setFlags(m.getFlags() | Multiname::kParameterized);
        m.setNext(param);
        break;
    }
    // An unknown kind leaves `m` as the caller passed it.
    default:
        break;
    }
}

// Accepts only names fully known at load. Failure throws when there is a toplevel and otherwise
// just returns false, so callers without one must test the result.
bool PoolObject::parseMultinameChecked(uint32_t index, Multiname& m, Toplevel* toplevel) const {
    uint32_t count = constantMnCount();
    if (index == 0 || index >= count) {
        if (toplevel)
            toplevel->throwVerifyError(1032, uintText(core, index), uintText(core, count));
        return false;
    }
    parseMultiname(m, index);
    // The name must have text and at least one namespace, with no attribute or run-time part. A
    // namespace set is accepted in a builtin pool only; elsewhere the name must be qualified.
    bool plain = !m.isAttr() && !m.isRtns() && !m.isRtname() && m.getName() && m.namespaceCount() > 0 &&
                 (m.isQName() || (isBuiltin && m.isNsset()));
    if (!plain) {
        if (toplevel)
            toplevel->throwVerifyError(1033, uintText(core, index));
        return false;
    }
    return true;
}

// Made once and then shared. For a movie's pool the first call decodes every name, so the string
// and namespace tables must be filled before it.
const PrecomputedMultinames* PoolObject::makePrecomputedMultinames() {
    if (!_precompNames)
        _precompNames = PrecomputedMultinames::create(core->gc, this);
    return _precompNames;
}

// ---- Types -----------------------------------------------------------------------------------

Traits* PoolObject::resolveTypeName(const uint8_t*& pc, Toplevel* toplevel, bool allowVoid) {
    uint32_t index = readU30(pc);
    return resolveTypeName(index, toplevel, allowVoid);
}

Traits* PoolObject::resolveTypeName(uint32_t index, Toplevel* toplevel, bool allowVoid) {
    // A remembered type holds while no definition was added since (the
    // epoch): a new one may make a name resolve elsewhere or ambiguous.
    uint32_t epoch = core->definitionEpoch;
    // The list is empty until the first type is remembered, so a short length just means a miss.
    if (index < _resolvedTypes.length()) {
        if (Traits* t = _resolvedTypes.get(index); t && _resolvedEpochs.get(index) == epoch)
            return t;
    }
    Traits* t = resolveTypeNameImpl(index, toplevel, allowVoid, 0);
    // void is not remembered: it is refused where void is not allowed.
    BuiltinTraits* bt = core->traits;
    // The epoch is compared again because it may move during the lookup: if it was 7 before and is
    // 8 now, the answer is returned but not stored. Without the builtin types void cannot be
    // recognized, so nothing is stored then either.
    if (t && bt && t != bt->void_itraits && epoch == core->definitionEpoch && index < constantMnCount()) {
        // Both lists grow together to the full name count, which is why the check at the top needs
        // to test the length of only one.
        if (_resolvedTypes.length() < constantMnCount()) {
            _resolvedTypes.setLength(constantMnCount());
            _resolvedEpochs.setLength(constantMnCount());
        }
        _resolvedTypes.set(index, t);
        _resolvedEpochs.set(index, epoch);
    }
    return t;
}

// The lookup without the cache. Index 0 gives null with no error; other failures throw through the
// toplevel, or return null when there is none.
Traits* PoolObject::resolveTypeNameImpl(uint32_t index, Toplevel* toplevel, bool allowVoid, int depth) {
    if (index == 0)
        return nullptr;
    uint32_t count = constantMnCount();
    if (index >= count) {
        if (toplevel)
            toplevel->throwVerifyError(1032, uintText(core, index), uintText(core, count));
        return nullptr;
    }
    Multiname m;
    parseMultiname(m, index);
    Traits* t = DomainMgr(core).findTraitsByMultiname(this, m);
    if (isAmbiguous(t)) {
        if (toplevel)
            toplevel->throwVerifyError(1008, core->multinameToString(&m));
        return nullptr;
    }
    if (m.isParameterized()) {
        core->stackCheck(toplevel);
        // The parser refused cyclic parameters; the depth bound keeps a
        // corrupt chain from recursing anyway.
        if (depth > 64) {
            if (toplevel)
                toplevel->throwVerifyError(1107);
            return nullptr;
        }
        // A parameter index of 0 comes back as null without an error, and resolveParameterizedType
        // takes that as the general object vector. void is refused as a parameter.
        Traits* param = resolveTypeNameImpl(m.getNext(), toplevel, false, depth + 1);
        t = t ? resolveParameterizedType(toplevel, t, param) : nullptr;
    }
    if (!t) {
        ClassManifest* manifest = toplevel ? toplevel->builtinClasses() : nullptr;
        if (!toplevel || !manifest || !manifest->peekClass(kVerifyErrorClassId)) {
            PrintWriter& out = core->console();
            out.write("class not found: ");
            m.format(out);
            out.write(" index=").writeUInt(index).write("\n");
        }
        if (toplevel)
            toplevel->throwVerifyError(1014, core->multinameToString(&m));
        return nullptr;
    }
    BuiltinTraits* bt = core->traits;
    if (!allowVoid && bt && t == bt->void_itraits) {
        if (toplevel)
            toplevel->throwVerifyError(1022);
        return nullptr;
    }
    return t;
}

// Only Vector takes a parameter; for another base the null result makes the caller report the
// class as not found. int, uint and Number have ready-made vector types, and other parameters get
// one type each, found again by its written name.
Traits* PoolObject::resolveParameterizedType(Toplevel* toplevel, Traits* base, Traits* param) {
    BuiltinTraits* bt = core->traits;
    if (!bt || !base || base != bt->vector_itraits)
        return nullptr;
    if (!param)
        return bt->vectorobj_itraits;
    if (param == bt->int_itraits)
        return bt->vectorint_itraits;
    if (param == bt->number_itraits)
        return bt->vectordouble_itraits;
    if (param == bt->uint_itraits)
        return bt->vectoruint_itraits;

    StringOutputStream text(core->gc);
    PrintWriter out(&text);
    out.write("Vector.<");
    param->format(out);
    out.write(">");
    String* name = core->internStringUTF8(text.c_str(), int32_t(text.length()));
    Namespace* ns = base->ns();
    // Looked up and stored through the parameter's own pool, so that two pools naming a vector of
    // the same class share one type.
    PoolObject* ppool = param->getPool() ? param->getPool() : this;
    DomainMgr dm(core);
    Traits* r = dm.findTraits(ppool, name, ns, true);
    if (!r) {
        r = Traits::newParameterizedTraits(bt->vectorobj_itraits, name, ns, bt->vectorobj_itraits, param);
        // Built before it is registered: if building throws, no unfinished type is left under the
        // name.
        TraitsBindings::build(r, toplevel, false);
        dm.addNamedTraits(ppool, name, ns, r);
    }
    return r;
}

// ---- Default values -----------------------------------------------------------------------------

Atom PoolObject::intAtom(uint32_t index) {
    // Integers that fit an atom are packed directly. Larger ones become a double atom, allocated
    // once and kept in a side table that is sized only when the first such value turns up.
    int32_t v = cpool_int.get(index);
    if (atomIsIntRange(v))
        return makeIntAtom(v);
    if (cpool_int_atoms.length() == 0)
        cpool_int_atoms.setLength(cpool_int.length());
    Atom a = cpool_int_atoms.get(index);
    // A slot not filled yet is not a double atom, which is how the first use is told from later
    // ones.
    if (!isDouble(a)) {
        a = allocDoubleAtom(core->gc, double(v));
        cpool_int_atoms.set(index, a);
    }
    return a;
}

Atom PoolObject::uintAtom(uint32_t index) {
    uint32_t v = cpool_uint.get(index);
    // 268435455 is still packed as an integer; 268435456 is the first value to be boxed as a
    // double.
    if (v < 0x10000000u)
        return makeIntAtom(int32_t(v));
    if (cpool_uint_atoms.length() == 0)
        cpool_uint_atoms.setLength(cpool_uint.length());
    Atom a = cpool_uint_atoms.get(index);
    if (!isDouble(a)) {
        a = allocDoubleAtom(core->gc, double(v));
        cpool_uint_atoms.set(index, a);
    }
    return a;
}

Atom PoolObject::getLegalDefaultValue(Toplevel* toplevel, uint32_t index, uint32_t kind, Traits* type,
                                      bool haveType) {
    BuiltinTraits* bt = core->traits;
    auto isType = [&](Traits* builtin) { return builtin && type == builtin; };

    Atom value;
    // Index 0 means no constant was given, so the type's own initial value is returned without
    // looking at `kind`.
    if (index == 0) {
        if (!type)
            value = undefinedAtom;
        else if (bt && type == bt->boolean_itraits)
            value = falseAtom;
        else if (bt && (type == bt->int_itraits || type == bt->uint_itraits))
            value = zeroIntAtom;
        else if (bt && type == bt->namespace_itraits)
            value = nullNsAtom;
        else if (bt && type == bt->number_itraits)
            value = core->kNaN ? core->kNaN : allocDoubleAtom(core->gc, std::nan(""));
        else if (bt && type == bt->string_itraits)
            value = nullStringAtom;
        else
            value = nullObjectAtom;
        return value;
    }

    // Without a toplevel a bad index yields undefinedAtom, which a caller cannot tell from a real
    // undefined.
    auto outOfRange = [&](uint32_t count) -> Atom {
        if (toplevel)
            toplevel->throwVerifyError(1032, uintText(core, index), uintText(core, count));
        return undefinedAtom;
    };
    switch (kind) {
    case 0x01:
        if (index >= constantStringCount)
            return outOfRange(constantStringCount);
        value = getConstantString(index)->toAtom();
        break;
    case 0x03:
        if (index >= constantIntCount)
            return outOfRange(constantIntCount);
        value = intAtom(index);
        break;
    case 0x04:
        if (index >= constantUIntCount)
            return outOfRange(constantUIntCount);
        value = uintAtom(index);
        break;
    // All namespace kinds index the same table; the kind does not narrow which namespace is
    // accepted.
    case 0x05:
    case 0x08:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A:
        if (index >= constantNsCount)
            return outOfRange(constantNsCount);
        value = getNamespace(index) ? getNamespace(index)->toAtom() : nullNsAtom;
        break;
    case 0x06:
        if (index >= constantDoubleCount)
            return outOfRange(constantDoubleCount);
        value = getDoubleAtom(index);
        break;
    case 0x0A:
        value = falseAtom;
        break;
    case 0x0B:
        value = trueAtom;
        break;
    case 0x0C:
        value = nullObjectAtom;
        break;
    default:
        value = 0; // the illegal-value path below
        break;
    }

    bool legal;
    if (value == 0) {
        legal = false;
    } else if (!type) {
        legal = true;
    } else if (isType(bt ? bt->boolean_itraits : nullptr)) {
        legal = isBoolean(value);
    } else if (isType(bt ? bt->int_itraits : nullptr)) {
        if (isInteger(value)) {
            legal = true;
        } else if (isDouble(value)) {
            double d = atomDouble(value);
            // The range is tested before the cast, since converting an out-of-range double to an
            // integer is undefined in C++. 300000000.0 passes, while 3.5 fails because it comes
            // back as 3.
            legal = d >= -2147483648.0 && d <= 2147483647.0 && double(int32_t(d)) == d;
        } else {
            legal = false;
        }
    } else if (isType(bt ? bt->uint_itraits : nullptr)) {
        if (isInteger(value)) {
            // A packed integer is signed, so -1 has to be refused here.
            legal = atomInt(value) >= 0;
        } else if (isDouble(value)) {
            double d = atomDouble(value);
            legal = d >= 0.0 && d <= 4294967295.0 && double(uint32_t(d)) == d;
        } else {
            legal = false;
        }
    } else if (isType(bt ? bt->number_itraits : nullptr)) {
        legal = isNumber(value);
    } else if (isType(bt ? bt->namespace_itraits : nullptr)) {
        legal = isNull(value) || isNamespace(value);
    } else if (isType(bt ? bt->string_itraits : nullptr)) {
        legal = isNull(value) || isString(value);
    } else if (isType(bt ? bt->object_itraits : nullptr)) {
        legal = value != undefinedAtom;
    } else {
        // For the remaining types no constant can be an instance, so just null and undefined pass,
        // and undefined is returned unconverted.
        legal = isNullOrUndefined(value);
    }
    if (legal)
        return value;
    if (toplevel) {
        // The error that names the type is used only if the caller says it has one to report;
        // otherwise the general one is thrown.
        if (haveType && type)
            toplevel->throwVerifyError(1102, core->formatTypeName(type));
        toplevel->throwVerifyError(1107);
    }
    return undefinedAtom;
}

// ---- Metadata and names ---------------------------------------------------------------------------

bool PoolObject::hasMetadataName(const uint8_t* pos, const String* name) {
    // `pos` stands at a count followed by that many metadata indexes. Entries without a recorded
    // position are passed over.
    uint32_t count = readU30(pos);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t mi = readU30(pos);
        const uint8_t* mpos = getMetadataInfoPos(mi);
        if (!mpos)
            continue;
        uint32_t nameIndex = readU30(mpos);
        skipU30(mpos);
        // Compared by pointer, which works because constant strings are interned; `name` must be
        // interned as well.
        if (nameIndex && nameIndex < constantStringCount && getConstantString(nameIndex) == name)
            return true;
    }
    return false;
}

String* PoolObject::getMethodInfoName(uint32_t methodId) {
    if (!core->keepMethodNames)
        return nullptr;
    int32_t entry;
    if (_lazyMethodNames) {
        if (methodId >= _methods.length())
            return nullptr;
        entry = int32_t(_lazyMethodNames[4 * size_t(methodId)]);
    } else {
        if (methodId >= _method_name_indices.length())
            return nullptr;
        entry = _method_name_indices.get(methodId);
    }
    // The sign selects the source: 5 is string 5, -5 is multiname 5, and 0 means no name.
    if (entry >= 0)
        return entry > 0 && uint32_t(entry) < constantStringCount ? getConstantString(uint32_t(entry)) : nullptr;
    // Widened before negating, as the lowest 32-bit value has no positive counterpart in 32 bits;
    // it becomes 2147483648, and the count check follows.
    uint32_t mnIndex = uint32_t(-int64_t(entry));
    if (mnIndex >= constantMnCount())
        return nullptr;
    const Multiname* m = precomputedMultiname(mnIndex);
    // A multiname is written out anew on each call, so callers that need the name often should
    // keep it.
    StringOutputStream text(core->gc);
    PrintWriter out(&text);
    Multiname::formatQName(out, m->getNamespace(), m->getName(), m->isAttr(), false);
    return core->newStringUTF8(text.c_str(), int32_t(text.length()));
}

} // namespace skarvel
