/*
 * Reads a method's ABC record into a signature, records what the method is bound to, builds its
 * printable name and converts typed locals to and from atoms. The constructors settle the flags
 * and entries; binding to a type has to come before resolveSignature, because the receiver type in
 * parameter slot 0 is taken from that binding. The signature hangs on a weak reference, so after a
 * collection the same builder runs again, steered by flags the first run left behind. Pointers to
 * collected objects that change after construction are stored through write barriers, and gcTrace
 * marks them.
 */
#include "vm/MethodInfo.h"
#include "vm/PropertyCache.h"

#include "vm/AbcParser.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/ExecutionManager.h"
#include "vm/MethodSignature.h"
#include "vm/Multiname.h"
#include "vm/NativeTables.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/ScopeChain.h"
#include "vm/StringOutputStream.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"

#include <cstring>
#include <string>

namespace skarvel {

namespace {

constexpr int kAllocFlags = QzGC::GC::kContainsPointers | QzGC::GC::kExact | QzGC::GC::kZero;

// The ABC record fields are validated by the parser; reading stays bounded
// by the five-byte form of a u30 all the same.
uint32_t readU30(const uint8_t*& p) { return PoolObject::readU30(p); }

// The low bit tells the two pointer kinds apart: set means a ScopeTypeChain, whose type is
// returned, and clear means the Traits itself. A zero word comes back as null.
Traits* untag(uintptr_t word) {
    if (word & 1)
        return reinterpret_cast<const ScopeTypeChain*>(word & ~uintptr_t(1))->traits();
    return reinterpret_cast<Traits*>(word);
}

const ScopeTypeChain* untagScope(uintptr_t word) {
    if (word & 1)
        return reinterpret_cast<const ScopeTypeChain*>(word & ~uintptr_t(1));
    // An untagged word has no chain of its own, so the type's declaring scope answers for it; an
    // unbound method (zero) gives null.
    Traits* t = reinterpret_cast<Traits*>(word);
    return t ? t->getDeclaringScope() : nullptr;
}

// Corrupt method data: a VerifyError through the toplevel, or, while a
// block loads without one, the parser's load error.
[[noreturn]] void corrupt(Toplevel* toplevel, int32_t id) {
    // Id 1107 without a toplevel ends up as an AbcLoadError with the text "Error #1107".
    if (toplevel)
        toplevel->throwVerifyError(id);
    throw AbcLoadError(id, "Error #" + std::to_string(id));
}

} // namespace

MethodInfo::MethodInfo(int32_t methodId, PoolObject* pool, const uint8_t* abcInfoPos, uint8_t abcFlags,
                       const NativeMethodInfo* nativeEntry)
    : pool_(pool), core_(pool ? pool->core : nullptr), abcInfoPos_(abcInfoPos), methodId_(methodId),
      flags_(abcFlags) {
    // The ABC byte alone decides this. A flags byte of 0x20 becomes 0x6020 (both mark bits added,
    // no body bit), while 0x00 becomes 0x100000.
    if (flags_ & NATIVE)
        flags_ = (flags_ | NATIVE_MARK_1 | NATIVE_MARK_2) & ~uint32_t(HAS_METHOD_BODY);
    else
        flags_ |= HAS_METHOD_BODY;
    initEntries(nativeEntry);
}

// Born RESOLVED, so resolveSignature returns at once and the signature is built when first asked
// for. The id of -1 keeps the method out of the pool lookups by id, which test for it.
MethodInfo::MethodInfo(Traits* declaringTraits)
    : declarer_(reinterpret_cast<uintptr_t>(declaringTraits)), pool_(declaringTraits->getPool()),
      core_(pool_ ? pool_->core : nullptr), methodId_(-1), flags_(HAS_METHOD_BODY | RESOLVED) {
    initEntries(nullptr);
}

void MethodInfo::initEntries(const NativeMethodInfo* nativeEntry) {
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    msref_ = gc->emptyWeakRef();
    AvmCore* c = core();
    // An execution manager chooses the entries for native and bytecode methods alike. The fallback
    // records the thunk and twin but leaves impl_ and invoker_ as they are.
    if (c && c->execMgr)
        c->execMgr->initMethod(this, nativeEntry);
    else if (nativeEntry)
        setNativeImpl(nativeEntry->thunk, nativeEntry->twin);
}

MethodInfo::~MethodInfo() {
    // The name is reference counted, so its slot is released through the collector instead of
    // being overwritten.
    QzGC::GC::clearSlotRC(&name_);
    msref_ = nullptr;
    declarer_ = activation_ = 0;
    pool_ = nullptr;
    core_ = nullptr;
}

MethodInfo* MethodInfo::create(QzGC::GC* gc, int32_t methodId, PoolObject* pool, const uint8_t* abcInfoPos,
                               uint8_t abcFlags, const NativeMethodInfo* nativeEntry) {
    return new (gc, kAllocFlags) MethodInfo(methodId, pool, abcInfoPos, abcFlags, nativeEntry);
}

MethodInfo* MethodInfo::createSynthetic(QzGC::GC* gc, Traits* declaringTraits) {
    return new (gc, kAllocFlags) MethodInfo(declaringTraits);
}

bool MethodInfo::gcTrace(QzGC::GC* gc, size_t) {
    gc->markExact(msref_);
    // The tag bit has to come off first, because a tagged word is not the address of the object.
    gc->markExact(reinterpret_cast<const void*>(declarer_ & ~uintptr_t(1)));
    gc->markExact(reinterpret_cast<const void*>(activation_ & ~uintptr_t(1)));
    gc->markExact(pool_);
    // In a native method this union holds the twin's code address, which is not a collected object
    // and must not be marked.
    if (!isNative())
        gc->markExact(exceptions_.table);
    gc->markExact(name_);
    gc->markExact(propertyCache_);
    gc->markExact(fusedCode_);
    gc->markExact(typedCode_);
    gc->markExact(boundSites_);
    gc->markExact(slotDefaults_);
    return false;
}

PropertyCache* MethodInfo::makePropertyCache(const uint8_t* code, uint32_t codeLength) {
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    gc->writeBarrier(this, &propertyCache_, PropertyCache::create(gc, code, codeLength));
    return propertyCache_;
}

void MethodInfo::setFusedCode(const FusedCode* code) {
    QzGC::GC::GetGC(this)->writeBarrier(this, &fusedCode_, code);
}

void MethodInfo::setTypedCode(const TypedCode* code) {
    QzGC::GC::GetGC(this)->writeBarrier(this, &typedCode_, code);
}

void MethodInfo::setBoundSites(BoundSites* sites) {
    QzGC::GC::GetGC(this)->writeBarrier(this, &boundSites_, sites);
}

void MethodInfo::setSlotDefaults(const SlotDefaults* defaults) {
    QzGC::GC::GetGC(this)->writeBarrier(this, &slotDefaults_, defaults);
}

void MethodInfo::setNativeImpl(GprMethodProc handler, GprMethodProc twin) {
    // These two words share storage with the bytecode body position and the exception table, so
    // setting them on a bytecode method would destroy both.
    abcBodyPos_.nativeHandler = reinterpret_cast<void*>(handler);
    exceptions_.nativeTwin = reinterpret_cast<void*>(twin);
    flags2_ |= HAS_NATIVE_IMPL;
}

void MethodInfo::setAbcExceptions(QzGC::GC* gc, ExceptionHandlerTable* table) {
    gc->writeBarrier(this, &exceptions_.table, table);
}

// ---- Signature ---------------------------------------------------------------

void MethodInfo::resolveSignature(Toplevel* toplevel) {
    // RESOLVED is set further down, after the build and the checks. A failure throws before that
    // point and leaves the method unresolved.
    if (isResolved())
        return;
    MethodSignature* ms = buildMethodSignature(toplevel);
    // Counts are read unsigned and cast to int32_t, and the scope count is a difference, so bad
    // data can turn negative: an initial scope depth of 5 with a maximum of 3 gives -2 and is
    // rejected here.
    if (!isNative() && (ms->frame_size() < 0 || ms->local_count() < 0 || ms->max_stack() < 0 || ms->max_scope() < 0))
        corrupt(toplevel, 1107);
    // Slot 0 is the receiver. A method whose receiver is an interface has no body to run, so the
    // bit set at construction is taken back.
    Traits* receiver = ms->paramTraits(0);
    if (receiver && receiver->isInterface())
        flags_ &= ~uint32_t(HAS_METHOD_BODY);
    // Set before the notification, so the execution manager sees a resolved method.
    flags_ |= RESOLVED;
    AvmCore* c = core();
    if (c && c->execMgr)
        c->execMgr->notifyMethodResolved(this, ms);
}

MethodSignature* MethodInfo::peekMethodSignature() const {
    return msref_ ? static_cast<MethodSignature*>(msref_->get()) : nullptr;
}

MethodSignature* MethodInfo::getMethodSignatureSlow() {
    if (MethodSignature* ms = peekMethodSignature())
        return ms;
    // The types were resolved once already, so the domain's caches answer
    // without a toplevel.
    return buildMethodSignature(nullptr);
}

// Walks the parameter types twice. The first pass finds whether any is typed and where the option
// list starts, since both counts must be known before the signature is created; the second pass
// fills in the slots.
MethodSignature* MethodInfo::buildMethodSignature(Toplevel* toplevel) {
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    AvmCore* c = core();
    BuiltinTraits* bt = c ? c->traits : nullptr;
    // A method not bound to a type takes Object as its receiver, or null while the core has no
    // built-in types yet.
    Traits* receiver = isMethodOf() ? declaringTraits() : (bt ? bt->object_itraits : nullptr);
    MethodSignature* ms;

    if (!abcInfoPos_) {
        // Synthetic initializer: no parameters, returns void; its body is the
        // five one-byte fields and the code after them.
        ms = MethodSignature::create(gc, 0, 0);
        ms->setReturnTraits(bt ? bt->void_itraits : nullptr);
        // The synthetic constructor sets the declarer without IS_METHOD_OF, so `receiver` would be
        // Object here; the declaring type is preferred.
        ms->setParamTraits(0, declaringTraits() ? declaringTraits() : receiver);
        const uint8_t* body = isNative() ? nullptr : abcBodyPos_.bodyPos;
        // Skips the five header bytes to reach the code. The frame has a stack of two, one local
        // for the receiver and no scope slots.
        ms->setFrame(body ? body + 5 : nullptr, 2, 1, 0);
    } else {
        const uint8_t* p = abcInfoPos_;
        int32_t paramCount = int32_t(readU30(p));
        Traits* returnType = pool_->resolveTypeName(p, toplevel, true);
        const uint8_t* paramTypesPos = p;
        bool typed = false;
        // A null type means an untyped parameter. The loop must not stop at the first typed one,
        // because it also moves `p` past the whole list.
        for (int32_t i = 0; i < paramCount; i++)
            if (pool_->resolveTypeName(p, toplevel))
                typed = true;
        readU30(p); // name
        p++;        // flags byte
        // Also set for a method without parameters.
        if (!typed)
            flags_ |= ALL_UNTYPED_PARAMS;

        int32_t optionalCount = 0;
        // Must be tested before hasOptional(). The first build of a lenient function sets
        // HAS_OPTIONAL although its record has no option list, and a rebuild that went by that
        // flag would read the following bytes as one.
        bool lenient = isLenientProtoFunc();
        if (!lenient && isProtoFunc()) {
            if (paramCount == 0)
                flags_ |= IGNORE_REST;
            else if (!typed && !returnType && !hasOptional()) {
                // A prototype function with untyped parameters, an untyped result and no defaults
                // accepts any number of arguments. With two parameters, both count as optional and
                // extra arguments are ignored.
                flags_ |= LENIENT_PROTOFUNC | HAS_OPTIONAL | IGNORE_REST;
                lenient = true;
            }
        }
        const uint8_t* optionPos = nullptr;
        if (lenient)
            optionalCount = paramCount;
        else if (hasOptional()) {
            optionalCount = int32_t(readU30(p));
            optionPos = p;
            // Without this check, 3 parameters and 5 options would make `first` -2 and the loop
            // below would address slots before the receiver.
            if (optionalCount > paramCount)
                corrupt(toplevel, 1107);
        }

        ms = MethodSignature::create(gc, paramCount, optionalCount);
        ms->setReturnTraits(returnType);
        ms->setParamTraits(0, receiver);
        p = paramTypesPos;
        for (int32_t i = 1; i <= paramCount; i++)
            ms->setParamTraits(i, pool_->resolveTypeName(p, toplevel));
        if (optionPos) {
            p = optionPos;
            // Options belong to the last parameters. With 3 parameters and 2 options `first` is 1,
            // so options 0 and 1 go to slots 2 and 3. A lenient function has no list to read and
            // skips this.
            int32_t first = paramCount - optionalCount;
            for (int32_t i = 0; i < optionalCount; i++) {
                uint32_t index = readU30(p);
                uint32_t kind = *p++;
                Traits* type = ms->paramTraits(first + i + 1);
                ms->setDefaultValue(i, pool_->getLegalDefaultValue(toplevel, index, kind, type));
            }
        }
        if (!isNative() && abcBodyPos_.bodyPos) {
            const uint8_t* b = abcBodyPos_.bodyPos;
            int32_t maxStack = int32_t(readU30(b));
            int32_t localCount = int32_t(readU30(b));
            int32_t initScope = int32_t(readU30(b));
            int32_t maxScope = int32_t(readU30(b));
            readU30(b); // code length
            // After the code length, `b` stands on the first code byte. Scope slots are counted
            // from the method's initial depth: a maximum of 6 with an initial depth of 4 needs 2.
            ms->setFrame(b, maxStack, localCount, maxScope - initScope);
        }
    }
    ms->setNative(isNative());
    // These read the flags after the prototype function step above, which may have added
    // IGNORE_REST and HAS_OPTIONAL.
    ms->setAllowExtraArgs((flags_ & (NEED_ARGUMENTS | NEED_REST | IGNORE_REST)) != 0);
    ms->setPlainEntry((flags_ & (HAS_OPTIONAL | NEED_ARGUMENTS | NEED_REST)) == 0);
    // The weak reference does not keep the signature alive, so a caller that goes on using it
    // needs the returned pointer.
    gc->writeBarrier(this, &msref_, gc->getWeakRef(ms));
    return ms;
}

// ---- Binding -------------------------------------------------------------------

Traits* MethodInfo::declaringTraits() const { return untag(declarer_); }

const ScopeTypeChain* MethodInfo::declaringScope() const { return untagScope(declarer_); }

void MethodInfo::setDeclaringScope(const ScopeTypeChain* scope) {
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    // Store the pointer through the barrier, then tag the word in place.
    gc->writeBarrier(this, &declarer_, scope);
    declarer_ |= 1;
}

Traits* MethodInfo::activationTraits() const { return untag(activation_); }

const ScopeTypeChain* MethodInfo::activationScope() const { return untagScope(activation_); }

void MethodInfo::setActivationScope(const ScopeTypeChain* scope) {
    // The same order as in setDeclaringScope: the barrier gets the plain pointer, and the tag
    // follows.
    QzGC::GC::GetGC(this)->writeBarrier(this, &activation_, scope);
    activation_ |= 1;
}

// Left untagged, so activationScope() goes through the type's declaring scope.
void MethodInfo::setActivationTraits(Traits* traits) { QzGC::GC::GetGC(this)->writeBarrier(this, &activation_, traits); }

bool MethodInfo::makeMethodOf(Traits* traits) {
    // Set even when the call fails below. The first declarer stays in place, and a second call
    // returns false even for the same type.
    flags2_ |= BOUND;
    if (declarer_ != 0) {
        AvmCore* c = core();
        if (c && c->isVerbose(AvmCore::VB_parse)) {
            PrintWriter& out = c->console();
            out.write("WARNING: method ");
            print(out);
            out.write(" was already bound to ");
            if (Traits* t = declaringTraits())
                t->format(out);
            out.write("\n");
        }
        return false;
    }
    QzGC::GC::GetGC(this)->writeBarrier(this, &declarer_, traits);
    // This flag makes the signature builder use the type as receiver, so it has to be set before
    // the signature is resolved.
    flags_ |= IS_METHOD_OF;
    return true;
}

void MethodInfo::makeIntoPrototypeFunction(Toplevel* toplevel, const ScopeTypeChain* scopeTypeChain) {
    if (isMethodOf())
        corrupt(toplevel, 1107);
    // The builder tests PROTOFUNC to decide on leniency, so the flag must precede
    // resolveSignature.
    flags_ |= PROTOFUNC;
    resolveSignature(toplevel);
    setDeclaringScope(scopeTypeChain);
}

bool MethodInfo::isInitializer() const {
    Traits* t = declaringTraits();
    // A tagged declarer means a function scope, and a function is not an initializer even if the
    // type of its scope has one.
    return t && (declarer_ & 1) == 0 && t->getInit() == this;
}

// ---- Naming ----------------------------------------------------------------------

namespace {

// The internal forms of the applied Vector types.
const char* vectorInternalName(const String* name) {
    static const char* const kPairs[][2] = {
        {"Vector.<Number>", "Vector$double"},
        {"Vector.<int>", "Vector$int"},
        {"Vector.<uint>", "Vector$uint"},
        {"Vector.<*>", "Vector$object"},
    };
    for (const auto& pair : kPairs)
        if (String::equalsLatin1(name, pair[0]))
            return pair[1];
    return nullptr;
}

} // namespace

String* MethodInfo::getMethodName(bool includeNamespace) {
    if (name_)
        return name_;
    AvmCore* c = core();
    if (!c)
        return nullptr;
    String* own = nullptr;
    if (c->keepMethodNames && methodId_ >= 0 && pool_) {
        own = pool_->getMethodInfoName(uint32_t(methodId_));
        if (own && own->length() == 0)
            own = c->kanonymousFunc;
    }
    // For a function, declaringTraits() would give the type of its scope chain; leaving it out
    // keeps that type from prefixing the function's name.
    Traits* t = (declarer_ & 1) ? nullptr : declaringTraits();
    bool initializer = t && isInitializer();
    // An initializer can be named from its type alone, so a missing name of its own matters for
    // other methods. Method 12 becomes "MethodInfo-12", which is not cached.
    if (!own && !initializer) {
        StringOutputStream sos(c->gc);
        PrintWriter out(&sos);
        out.write("MethodInfo-").writeInt(methodId_);
        return c->newStringUTF8(sos.c_str(), int32_t(sos.length()));
    }
    String* result = own;
    if (t) {
        StringOutputStream sos(c->gc);
        PrintWriter out(&sos);
        String* typeName = t->name();
        const char* internal = (typeName && !c->publicVectorNames) ? vectorInternalName(typeName) : nullptr;
        if (internal)
            out.write(internal);
        else if (includeNamespace)
            Multiname::formatName(out, t->ns(), typeName);
        else
            out.writeString(typeName);
        // A class type named "Foo$" gives "Foo$cinit" and a script type "global" gives
        // "global$init"; for other types the type name stands alone.
        if (initializer) {
            if (t->getPosType() == TRAITSTYPE_CLASS)
                out.write("cinit");
            else if (t->getPosType() == TRAITSTYPE_SCRIPT)
                out.write("$init");
        } else {
            // A getter `bar` of type Foo reads "Foo/get bar", a plain method "Foo/bar".
            out.write(isGetter() ? "/get " : isSetter() ? "/set " : "/");
            out.writeString(own);
        }
        result = c->newStringUTF8(sos.c_str(), int32_t(sos.length()));
        // Kept while sampling is on; otherwise each call builds a new string.
        if (c->samplingEnabled)
            QzGC::GC::GetGC(this)->writeBarrierRC(this, &name_, result);
    }
    return result;
}

void MethodInfo::print(PrintWriter& out) {
    String* n = getMethodName();
    if (n)
        out.writeString(n).write("()");
    else
        out.write("?()");
}

uint64_t MethodInfo::bytesUsed() {
    MethodSignature* ms = getMethodSignature();
    // A signature with a param_count of 3 counts as 60 + 24 = 84 bytes, before any metadata entry
    // the pool holds for the method.
    uint64_t n = 60 + 8 * uint64_t(ms ? ms->param_count() : 0);
    if (pool_ && methodId_ >= 0 && uint32_t(methodId_) < pool_->_method_dmi.length())
        if (QzGC::GCTraceableBase* dmi = pool_->_method_dmi.get(uint32_t(methodId_)))
            n += QzGC::GC::Size(dmi);
    return n;
}

// ---- Typed locals -----------------------------------------------------------------

Atom MethodInfo::boxLocal(const void* src, int32_t kind) const {
    // Values are copied with memcpy, so `src` needs no particular alignment. A null pointer
    // becomes the null atom of its own kind, not a tagged zero pointer made on the spot.
    AvmCore* c = core();
    switch (kind) {
    case kLocalString: {
        const void* p;
        std::memcpy(&p, src, sizeof p);
        return p ? pointerToAtom(p, kStringType) : nullStringAtom;
    }
    case kLocalNamespace: {
        const void* p;
        std::memcpy(&p, src, sizeof p);
        return p ? pointerToAtom(p, kNamespaceType) : nullNsAtom;
    }
    case kLocalObject: {
        const void* p;
        std::memcpy(&p, src, sizeof p);
        return p ? pointerToAtom(p, kObjectType) : nullObjectAtom;
    }
    case kLocalInt: {
        int32_t v;
        std::memcpy(&v, src, sizeof v);
        return c->intToAtom(v);
    }
    case kLocalUint: {
        uint32_t v;
        std::memcpy(&v, src, sizeof v);
        return c->uintToAtom(v);
    }
    case kLocalBoolean: {
        // A native boolean takes a whole 32-bit word, and any nonzero value counts as true.
        int32_t v;
        std::memcpy(&v, src, sizeof v);
        return booleanToAtom(v != 0);
    }
    case kLocalDouble: {
        double v;
        std::memcpy(&v, src, sizeof v);
        return c->doubleToAtom(v);
    }
    // Plain atoms and unlisted kinds are copied through unchanged.
    default: {
        Atom a;
        std::memcpy(&a, src, sizeof a);
        return a;
    }
    }
}

void MethodInfo::unboxLocal(Atom atom, int32_t kind, void* dst) const {
    AvmCore* c = core();
    switch (kind) {
    case kLocalString: {
        // Null and undefined are stored as a null pointer instead of being converted to text.
        void* p = isNullOrUndefined(atom) ? nullptr : c->atomToString(atom);
        std::memcpy(dst, &p, sizeof p);
        break;
    }
    case kLocalNamespace:
    case kLocalObject: {
        // This strips the tag without converting, so the atom must already hold a pointer of the
        // wanted kind.
        void* p = isNullOrUndefined(atom) ? nullptr : atomPtr(atom);
        std::memcpy(dst, &p, sizeof p);
        break;
    }
    case kLocalInt:
    case kLocalUint: {
        // One conversion serves both kinds because the bits agree: 4294967295 converts to -1,
        // which is stored as 0xFFFFFFFF.
        int32_t v = c->atomToInt32(atom);
        std::memcpy(dst, &v, sizeof v);
        break;
    }
    case kLocalBoolean: {
        int32_t v = AvmCore::atomToBoolean(atom) ? 1 : 0;
        std::memcpy(dst, &v, sizeof v);
        break;
    }
    case kLocalDouble: {
        double v = c->atomToNumber(atom);
        std::memcpy(dst, &v, sizeof v);
        break;
    }
    default:
        std::memcpy(dst, &atom, sizeof atom);
        break;
    }
}

} // namespace skarvel
