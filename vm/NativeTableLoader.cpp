/*
 * Turns generated native tables into arrays addressed by id, hands them with the block's bytes to
 * the parser, and resolves the block's class objects lazily. The index calls must come before
 * loadBlock, since the parser is given the loader itself and looks records up through it.
 * ClassManifest does its work separately: it finds a class through a script environment on first
 * request and afterwards serves it from its own slots.
 */
#include "vm/NativeTableLoader.h"

#include "gc/GCHeap.h"
#include "vm/AbcParser.h"
#include "vm/AvmCore.h"
#include "vm/ClassClosure.h"
#include "vm/MethodEnv.h"
#include "vm/MethodInfo.h"
#include "vm/Multiname.h"
#include "vm/PoolObject.h"
#include "vm/ScriptBuffer.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"

#include <new>

namespace skarvel {

namespace {
constexpr uint32_t kMaxEntries = 1u << 30;
constexpr int32_t kBuiltinApi = 24;

template <class T>
const T** allocEntries(QzGC::GC* gc, uint32_t count) {
    // The test comes before the multiplication: with 4-byte pointers, 2^30 entries would be 2^32
    // bytes and wrap a 32-bit size_t to 0.
    if (count >= kMaxEntries)
        QzGC::GCHeap::getHeap()->abortObjectTooLarge();
    // The records are constant data: the array holds no collected pointers.
    return static_cast<const T**>(gc->alloc(size_t(count ? count : 1) * sizeof(T*), QzGC::GC::kZero));
}
} // namespace

// ---- NativeTableLoader ------------------------------------------------------------

NativeTableLoader::NativeTableLoader(AvmCore* c, const char* const* uriList, const uint8_t* bytes, uint32_t length,
                                     uint32_t mCount, uint32_t cCount)
    : core(c),
      uris(uriList),
      abcBytes(bytes),
      abcLength(length),
      methods(allocEntries<NativeMethodInfo>(c->gc, mCount)),
      classes(allocEntries<NativeClassInfo>(c->gc, cCount)),
      methodCount(mCount),
      classCount(cCount) {
    if (uris)
        core->addVersionedURIs(uris);
}

NativeTableLoader::~NativeTableLoader() {
    // Just the two index arrays are released; the records they point to are not the loader's.
    QzGC::GC::Free(methods);
    QzGC::GC::Free(classes);
}

// The walk ends at the record with id -1, and a null table ends it at once. Other ids outside the
// class count have no array slot and are skipped. A repeated id keeps its last record.
void NativeTableLoader::indexClasses(const NativeClassInfo* classTable) {
    for (; classTable && classTable->classId != -1; classTable++)
        if (classTable->classId >= 0 && uint32_t(classTable->classId) < classCount)
            classes[classTable->classId] = classTable;
}

// Works as indexClasses does, with methodCount as the bound. An id that no record names keeps the
// null of the zeroed array, which getNativeInfo passes on.
void NativeTableLoader::indexMethods(const NativeMethodInfo* methodTable) {
    for (; methodTable && methodTable->methodId != -1; methodTable++)
        if (methodTable->methodId >= 0 && uint32_t(methodTable->methodId) < methodCount)
            methods[methodTable->methodId] = methodTable;
}

bool NativeTableLoader::eagerBuiltinBindings = false;
bool NativeTableLoader::useBuildIndex = true;
bool NativeTableLoader::lazyBuiltinMethods = true;
bool NativeTableLoader::lazyBuiltinTraits = true;

ScriptEnv* NativeTableLoader::loadBlock(Domain* domain) {
    // The bytes are the executable's constant data: wrapped, not copied.
    ScriptBuffer* code = ScriptBuffer::createReadOnly(core->gc, abcBytes, abcLength);
    pool_ = AbcParser::decodeAbc(core, code, nullptr, domain, this, kBuiltinApi);
    return nullptr;
}

// ---- ClassManifest -----------------------------------------------------------------

ClassManifest* ClassManifest::create(AvmCore* core, uint32_t count, ScriptEnv* env) {
    if (count >= kMaxEntries)
        QzGC::GCHeap::getHeap()->abortObjectTooLarge();
    // The slots lie behind the object in the same block. Zeroed memory makes them start as null,
    // which getClassById takes to mean not yet resolved.
    void* mem = core->gc->alloc(sizeof(ClassManifest) + size_t(count) * sizeof(ClassClosure*),
                                QzGC::GC::kZero | QzGC::GC::kContainsPointers | QzGC::GC::kExact |
                                    QzGC::GC::kFinalize);
    return ::new (mem) ClassManifest(count, env);
}

ClassManifest::ClassManifest(uint32_t count, ScriptEnv* env) : count_(count), env_(nullptr) {
    // The pointer is stored through the barrier and not by the initializer, so that a collection
    // already under way learns of it.
    QzGC::GC::GetGC(this)->writeBarrier(this, &env_, env);
}

ClassManifest::~ClassManifest() {
    // The slots hold counted references and must each be released; env_ was stored without
    // counting and is simply dropped.
    for (uint32_t i = 0; i < count_; i++)
        QzGC::GC::clearSlotRC(&classes()[i]);
    env_ = nullptr;
}

bool ClassManifest::gcTrace(QzGC::GC* gc, size_t) {
    gc->markExact(env_);
    for (uint32_t i = 0; i < count_; i++)
        gc->markExact(classes()[i]);
    return false;
}

ClassClosure* ClassManifest::getClassById(uint32_t id) {
    ClassClosure* cc = peekClass(id);
    if (cc)
        return cc;
    cc = lookupClass(id);
    if (!cc) {
        // The built-in library itself is broken: no script error can help.
        QzGC::GCHeap::getHeap()->abortOutOfMemory();
    }
    registerClass(id, cc);
    // Returns the slot and not cc: if the lookup itself caused a class object to be registered
    // under this id, registerClass keeps that earlier one, and the caller must get the same.
    return classes()[id];
}

ClassClosure* ClassManifest::lookupClass(uint32_t id) {
    if (id >= count_ || !env_)
        return nullptr;
    PoolObject* pool = env_->method()->pool();
    Traits* ctraits = pool->getClassTraits(id);
    Traits* itraits = ctraits ? ctraits->getItraits() : nullptr;
    if (!itraits)
        return nullptr;
    // The vector specialisations carry the names script writes
    // ("Vector.<int>"); their definitions keep the block's own names.
    AvmCore* core = env_->core();
    BuiltinTraits* bt = core->traits;
    const char* defined = itraits == bt->vectorint_itraits      ? "Vector$int"
                          : itraits == bt->vectoruint_itraits   ? "Vector$uint"
                          : itraits == bt->vectordouble_itraits ? "Vector$double"
                          : itraits == bt->vectorobj_itraits    ? "Vector$object"
                                                                : nullptr;
    Multiname mn(itraits->ns(), defined ? core->internConstantStringLatin1(defined) : itraits->name());
    // finddef gives the object that holds the definition, and the class object is then read from
    // it as a property. A value that is no class object ends as null, which getClassById answers
    // with an abort.
    ScriptObject* global = env_->finddef(&mn);
    if (!global)
        return nullptr;
    Atom a = env_->toplevel()->getProperty(global->toAtom(), &mn, global->vtable);
    ScriptObject* obj = AvmCore::atomToScriptObject(a);
    return obj ? obj->asClassClosure() : nullptr;
}

void ClassManifest::registerClass(uint32_t id, ClassClosure* cls) {
    // Out-of-range ids, null classes and filled slots are ignored without a report.
    if (id < count_ && !classes()[id] && cls)
        QzGC::GC::GetGC(this)->writeBarrierRC(this, &classes()[id], cls);
}

} // namespace skarvel
