/*
 * Runs native extension code on behalf of scripts: it opens an extension's shared library on first
 * use, makes contexts from it, carries calls and values between script and library, and queues
 * status events for the script to collect. Extension records are found by id and contexts by
 * integer handle, both in tables that the whole process shares. A call opens a Scope on its
 * thread, and the QNE functions that the library calls back look at the innermost Scope to decide
 * which values it may use. Dispatching a status event needs no Scope, only a live context handle,
 * and liveLock guards the handle set and the queue it touches.
 */
#include "api/media/AppExtensions.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>
#include <vector>

#include "api/display/BitmapNatives.h"
#include "api/display/ScriptText.h"
#include "render/bitmap/BitmapDataImpl.h"
#include "api/media/QelExtension.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "vm/AtomConversions.h"
#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Utf8String.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ClassClosure.h"
#include "vm/VTable.h"
#include "vm/builtins/ByteArrayObject.h"

using namespace skarvel;

namespace coreplayer {

namespace {

// Only kLoaded makes load() return early, so a record left at kFailed is tried again by the next
// appext_create.
enum : int32_t { kNotLoaded = 0, kLoaded = 1, kFailed = 3 };

// Lives in the table from addExtensionRecord to unloadExtensions, and contexts point straight at
// it. The last three fields are filled by the library's initializer and stay null when there is
// none.
struct Record {
    ExtensionRecordInfo info;
    int32_t state = kNotLoaded;
    void* library = nullptr;
    void* extensionData = nullptr;
    QNEContextInitializer contextInitializer = nullptr;
    QNEContextFinalizer contextFinalizer = nullptr;
};

std::map<std::string, std::unique_ptr<Record>>& records() {
    static std::map<std::string, std::unique_ptr<Record>> table;
    return table;
}

// What native code holds of a context: invalid once disposed.
struct NativeContext {
    // Copied into each status event, so that the event can be matched to its context later without
    // touching this object.
    int32_t id = 0;
    bool disposed = false;
};

// The data pointer belongs to the library and is handed back to the function on each call.
struct FunctionEntry {
    QNEFunction function = nullptr;
    void* data = nullptr;
};

// One extension context. The address of its handle is what native code receives as its QNEContext,
// so the handle must stay alive as long as the context is in the live set.
struct Context {
    Record* record = nullptr;
    std::unique_ptr<NativeContext> handle;
    std::map<std::string, FunctionEntry> functions;
    bool disposed = false;
    // The script context, held weakly: once it is collected the context is
    // disposed (its finalizer called) at the next sweep.
    QzGC::GCWeakRef* owner = nullptr;
    std::unique_ptr<QzGC::GCRoot> pin; // keeps the weak reference itself
    QzGC::GC* gc = nullptr;
    // False for a context made without an owner and for one that belongs to another collector, so
    // one player's sweep leaves the contexts of another alone.
    bool ownerGone(QzGC::GC* current) const { return owner && gc == current && !owner->get(); }
};

std::map<int32_t, std::unique_ptr<Context>>& contexts() {
    static std::map<int32_t, std::unique_ptr<Context>> table;
    return table;
}
// Counts up instead of reusing freed numbers, so a handle kept after a dispose finds no context
// rather than a newer one.
int32_t nextContextId = 1;

// Handles native code may still hold, from creation to disposal.
std::mutex liveLock;
// Callers hold liveLock, since a library may dispatch status events from threads of its own.
std::set<const NativeContext*>& liveContexts() {
    static std::set<const NativeContext*> live;
    return live;
}
// Status events native code dispatched (under liveLock), waiting for the
// player's thread: context id, code, level.
struct PendingStatus {
    int32_t id;
    // Copies of the caller's texts, so native code may reuse its buffers as soon as the dispatch
    // returns.
    std::string code, level;
};
std::deque<PendingStatus>& pendingStatus() {
    static std::deque<PendingStatus> queue;
    return queue;
}

// An open scope of calls into native code: the values handed over (and made
// by it) are valid in it; the texts given out live until it closes.
struct Scope {
    // Null while a context finalizer runs: texts and integers too large for an atom cannot be made
    // then.
    AvmCore* core = nullptr;
    // Set only by appext_call, so byte arrays and bitmaps can be acquired during a call but not
    // from a context's initializer or finalizer.
    Toplevel* toplevel = nullptr;
    // Byte arrays and bitmaps native code holds the memory of, until it
    // releases them.
    std::vector<Atom> acquired;
    std::vector<Atom> acquiredBitmaps;
    // The heap values native code may name in this scope. An atom that is not in here is refused
    // before anything dereferences it.
    std::unordered_set<Atom> objects;
    // Where the values made in the scope are kept reachable: the call's own
    // argument array, past its arguments.
    ScriptObject* keep = nullptr;
    // A deque, because push_back leaves the earlier strings where they are: the c_str() pointers
    // already given out stay valid while more texts are added.
    std::deque<std::string> texts;
};
// A stack for each thread, innermost last, so a nested call works only with its own values. A
// thread the library started itself has no scope here, and the functions that need one turn it
// away.
thread_local std::vector<Scope*> openScopes;
thread_local int32_t lastStatus = 0;

// The stack keeps the address of the member, so a guard must stay where it was constructed. The
// pop relies on guards closing in the reverse order of opening, which local variables give.
struct ScopeGuard {
    Scope scope;
    explicit ScopeGuard(AvmCore* core, ScriptObject* keep) {
        scope.core = core;
        scope.keep = keep;
        openScopes.push_back(&scope);
    }
    ~ScopeGuard() { openScopes.pop_back(); }
};

// These atoms hold their whole value and point at no heap object, so they need neither tracking
// nor keeping alive. A double is not among them.
bool passedByValue(Atom a) { return a == undefinedAtom || isBoolean(a) || isInteger(a); }

QNEObject enter(Scope& s, Atom a) {
    if (passedByValue(a)) return a;
    s.objects.insert(a);
    // With the arguments ("a", 5) the array has length 2: "a" is appended at index 2, 5 never gets
    // here, and a text made during the call lands at index 3.
    if (s.keep) s.keep->setUintProperty(s.keep->getLengthProperty(), a);
    return a;
}

std::string symbolName(const Record& r, const std::string& name) {
    return r.info.hideSymbols ? r.info.extensionId + "_" + name : name;
}

// Null for an empty name too, so a descriptor that names no initializer or finalizer simply has
// none called.
void* findSymbol(const Record& r, const std::string& name) {
    if (!r.library || name.empty()) return nullptr;
    return dlsym(r.library, symbolName(r, name).c_str());
}

// The library the descriptor names, from the extension's own platform
// folder only (see QelExtension.h).
bool openLibrary(Record& r, std::string& why) {
    const ExtensionRecordInfo& i = r.info;
    if (!extensionLibraryNameAllowed(i.nativeLibrary)) {
        why = "the native library '" + i.nativeLibrary + "' is not a plain .so file name";
        return false;
    }
    std::string path = i.folder + "/META-INF/QNE/" + i.platformName + "/" + i.nativeLibrary;
    char folderReal[PATH_MAX], fileReal[PATH_MAX];
    // realpath resolves links and ".." and fails when the file does not exist, so the comparison
    // below works on the real locations of both.
    if (!realpath(i.folder.c_str(), folderReal) || !realpath(path.c_str(), fileReal)) {
        why = "the native library " + path + " is missing";
        return false;
    }
    // The closing slash matters: without it the folder /app/ext would also accept a file in
    // /app/ext2.
    std::string inside = std::string(folderReal) + "/";
    if (std::string(fileReal).compare(0, inside.size(), inside) != 0) {
        why = "the native library " + path + " leads out of the extension's folder";
        return false;
    }
    struct stat st;
    if (stat(fileReal, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "the native library " + path + " is not a file";
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        why = "the native library " + path + " may be written by others than its owner";
        return false;
    }
    // Opens the resolved path that was just examined. RTLD_NOW makes unresolved symbols fail here
    // instead of in the middle of a call, and RTLD_LOCAL keeps the library's symbols from being
    // used to resolve those of libraries loaded later.
    r.library = dlopen(fileReal, RTLD_NOW | RTLD_LOCAL);
    if (!r.library) {
        const char* e = dlerror();
        why = std::string("the native library cannot be opened: ") + (e ? e : "unknown error");
        return false;
    }
    return true;
}

// Load: the library opened, then its initializer called when it has one
// (an extension without one counts as loaded, publishing nothing).
void load(Record& r) {
    if (r.state == kLoaded) return;
    if (!r.library) {
        std::string why;
        if (!openLibrary(r, why)) {
            r.state = kFailed;
            std::fprintf(stderr, "qel: extension %s: %s\n", r.info.extensionId.c_str(), why.c_str());
            return;
        }
    }
    if (auto init = reinterpret_cast<QNEInitializer>(findSymbol(r, r.info.initializerName)))
        init(&r.extensionData, &r.contextInitializer, &r.contextFinalizer);
    r.state = kLoaded;
}

// The table owns the result, so the pointer ends with its entry.
Context* findContext(int32_t handle) {
    auto it = contexts().find(handle);
    return it == contexts().end() ? nullptr : it->second.get();
}

void disposeContext(Context& c, bool tearingDown) {
    if (c.disposed) return;
    // Set before the finalizer runs, so that the finalizer is not called twice for one context.
    c.disposed = true;
    if (c.record && c.record->state == kLoaded && !tearingDown && c.record->contextFinalizer) {
        // An empty scope on top hides the values of a call that may still be open on this thread.
        ScopeGuard scope(nullptr, nullptr);
        c.record->contextFinalizer(c.handle.get());
    }
    // Locked only after the finalizer has returned: a finalizer that dispatches a status event
    // takes the same lock, which is not recursive. Leaving the live set here, before the caller
    // frees the handle, makes later dispatches fail.
    std::lock_guard<std::mutex> lock(liveLock);
    c.handle->disposed = true;
    liveContexts().erase(c.handle.get());
}

// Takes `value` off the running call's list of held values.
int releaseHeld(std::vector<Atom> Scope::*list, QNEObject value) {
    // Only the innermost scope is searched, so a nested call cannot release what an outer one
    // acquired.
    if (openScopes.empty()) return QNE_NO_CALL;
    std::vector<Atom>& held = openScopes.back()->*list;
    auto it = std::find(held.begin(), held.end(), value);
    // Covers a value that was never acquired as well as a second release of the same one.
    if (it == held.end()) return QNE_INVALID_ARGUMENT;
    held.erase(it);
    return QNE_OK;
}

// Native code may have written any pixel of a bitmap it held.
void bitmapReleased(Atom a) {
    auto* bitmap = static_cast<BitmapDataObject*>(AvmCore::atomToScriptObject(a));
    // The bitmap may have lost its pixels while native code held it, and then there is nothing to
    // mark.
    if (BitmapDataImpl* impl = bitmap->impl(); impl && impl->isValid()) impl->markChanged(impl->bounds(), true);
}

} // namespace

// "libcam.so" passes; ".so" is too short, ".x.so" begins with a dot and "a/b.so" holds a slash. A
// NUL is refused because the system calls would stop at it and open a different name from the one
// tested.
bool extensionLibraryNameAllowed(const std::string& name) {
    if (name.size() < 4 || name.compare(name.size() - 3, 3, ".so") != 0) return false;
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
    return name[0] != '.';
}

// Only registers the extension: the library is opened when the first context is created. The first
// record under an id wins.
bool addExtensionRecord(const ExtensionRecordInfo& info) {
    auto& table = records();
    if (table.count(info.extensionId)) return false;
    auto r = std::make_unique<Record>();
    r->info = info;
    table.emplace(info.extensionId, std::move(r));
    return true;
}

// The order matters. Contexts go first because they point at records, and their own finalizers are
// skipped. Each extension finalizer runs before dlclose, since its code lies in the library being
// closed.
void unloadExtensions() {
    for (auto& [id, c] : contexts()) disposeContext(*c, true);
    contexts().clear();
    {
        std::lock_guard<std::mutex> lock(liveLock);
        pendingStatus().clear();
    }
    for (auto& [id, r] : records()) {
        if (r->state == kLoaded)
            if (auto fin = reinterpret_cast<QNEFinalizer>(findSymbol(*r, r->info.finalizerName))) fin(r->extensionData);
        if (r->library) dlclose(r->library);
    }
    records().clear();
}

} // namespace coreplayer

using namespace coreplayer;

// Answers -1 for a null or unknown id and when the library cannot be loaded.
int32_t appext_create(MethodEnv* env, Atom ownerAtom, String* extensionId, String* contextType) {
    if (!extensionId) return -1;
    auto it = records().find(scriptText(extensionId));
    if (it == records().end()) return -1;
    Record& r = *it->second;
    load(r);
    if (r.state != kLoaded) return -1;
    auto c = std::make_unique<Context>();
    c->record = &r;
    // Without an owner object the context has no weak reference and no collector, so appext_sweep
    // neither disposes nor counts it.
    if (ScriptObject* owner = AvmCore::atomToScriptObject(ownerAtom)) {
        QzGC::GC* gc = env->core()->gc;
        c->gc = gc;
        c->owner = gc->getWeakRef(owner);
        // The root covers a field inside the Context, so the Context must keep its address. Moving
        // the unique_ptr into the table at the end does not change it.
        c->pin = std::make_unique<QzGC::GCRoot>(gc, &c->owner, sizeof(c->owner));
    }
    c->handle = std::make_unique<NativeContext>();
    const int32_t id = nextContextId++;
    c->handle->id = id;
    {
        // Entered before the initializer runs, so that the initializer may already dispatch status
        // events.
        std::lock_guard<std::mutex> lock(liveLock);
        liveContexts().insert(c->handle.get());
    }
    uint32_t count = 0;
    const QNENamedFunction* functions = nullptr;
    if (r.contextInitializer) {
        std::string type = scriptText(contextType);
        ScopeGuard scope(env->core(), nullptr);
        r.contextInitializer(r.extensionData, type.c_str(), c->handle.get(), &count, &functions);
    }
    // A name published twice keeps its first function.
    for (uint32_t i = 0; functions && i < count; i++) {
        if (!functions[i].name || !functions[i].function) continue;
        // The name is copied into the map, so the library's array is not read again after this
        // loop.
        c->functions.emplace(functions[i].name, FunctionEntry{functions[i].function, functions[i].functionData});
    }
    contexts().emplace(id, std::move(c));
    return id;
}

// A failure returns undefined, which a function may also return as its result, so only lastStatus
// tells the two apart.
Atom appext_call(MethodEnv* env, int32_t handle, String* name, ScriptObject* args) {
    lastStatus = 0;
    Context* c = findContext(handle);
    if (!c || c->disposed) {
        lastStatus = 3501;
        return undefinedAtom;
    }
    auto f = c->functions.find(scriptText(name));
    if (f == c->functions.end()) {
        lastStatus = 3500;
        return undefinedAtom;
    }
    // Counted before enter() appends kept values to the same array, or they would be taken for
    // arguments.
    const uint32_t argc = args ? args->getLengthProperty() : 0;
    ScopeGuard scope(env->core(), args);
    scope.scope.toplevel = env->toplevel();
    std::vector<QNEObject> argv(argc);
    for (uint32_t i = 0; i < argc; i++) {
        Atom a = args->getUintProperty(i);
        // Native code sees null as 0, and a result of 0 becomes null again below.
        argv[i] = isNull(a) ? 0 : enter(scope.scope, a);
    }
    QNEObject result = f->second.function(c->handle.get(), f->second.data, argc, argv.data());
    // Byte arrays and bitmaps still held are let go, and the call fails.
    if (!scope.scope.acquired.empty() || !scope.scope.acquiredBitmaps.empty()) {
        scope.scope.acquired.clear();
        // Forgotten bitmaps are still marked as changed, since their pixels may already have been
        // written.
        for (Atom a : scope.scope.acquiredBitmaps) bitmapReleased(a);
        scope.scope.acquiredBitmaps.clear();
        lastStatus = 3503;
        return undefinedAtom;
    }
    if (result == 0) return nullObjectAtom;
    // Native code may return a plain value or one it met in this very call; an atom kept from an
    // earlier call is refused unless it was entered again.
    if (!passedByValue(result) && !scope.scope.objects.count(result)) {
        lastStatus = 3502;
        return undefinedAtom;
    }
    return result;
}

// Only appext_call writes the status, on its own thread, so it has to be read there before the
// next call resets it.
int32_t appext_status(MethodEnv*) { return lastStatus; }

// A handle that is already gone is ignored, so disposing twice does nothing the second time.
void appext_dispose(MethodEnv*, int32_t handle) {
    Context* c = findContext(handle);
    if (!c) return;
    disposeContext(*c, false);
    // Nothing is asked of a disposed context again: a call finds no context
    // (3501), a late status is dropped.
    contexts().erase(handle);
}

int32_t appext_sweep(MethodEnv* env) {
    QzGC::GC* gc = env->core()->gc;
    // The ids are gathered first, because erasing from the map during the loop would invalidate
    // its iterator.
    std::vector<int32_t> gone;
    int32_t live = 0;
    for (auto& [id, c] : contexts()) {
        if (c->gc != gc) continue;
        if (c->ownerGone(gc)) gone.push_back(id);
        else if (!c->disposed) live++;
    }
    // One at a time: a finalizer may make or dispose contexts.
    for (int32_t id : gone) appext_dispose(env, id);
    return live;
}

ScriptObject* appext_takeStatus(MethodEnv* env) {
    std::deque<PendingStatus> taken;
    {
        std::lock_guard<std::mutex> lock(liveLock);
        if (pendingStatus().empty()) return nullptr;
        // The queue is swapped out under the lock and turned into script values after it, so
        // library threads do not wait for the allocations.
        taken.swap(pendingStatus());
    }
    ScriptObject* list = env->toplevel()->newArray(0, nullptr);
    // Each event takes three slots, so two live ones give a length of 6. When the contexts of all
    // taken events are gone the list is empty, not null.
    uint32_t n = 0;
    for (const PendingStatus& p : taken) {
        // One disposed since it was sent is not told.
        Context* c = findContext(p.id);
        if (!c || c->disposed) continue;
        list->setUintProperty(n++, makeIntAtom(p.id));
        list->setUintProperty(n++, env->core()->newStringUTF8(p.code.c_str(), int32_t(p.code.size()))->toAtom());
        list->setUintProperty(n++, env->core()->newStringUTF8(p.level.c_str(), int32_t(p.level.size()))->toAtom());
    }
    return list;
}

String* appext_directory(MethodEnv* env, String* extensionId) {
    auto it = extensionId ? records().find(scriptText(extensionId)) : records().end();
    if (it == records().end()) return nullptr;
    const std::string& d = it->second->info.directory;
    return env->core()->newStringUTF8(d.c_str(), int32_t(d.size()));
}

// The runtime's answers to extension code.
extern "C" {

// A value that fits an integer atom needs no scope. A larger one becomes a double on the heap and
// is valid only in the current scope.
QNEObject QNENewInt(int32_t value) {
    if (atomIsIntRange(value)) return makeIntAtom(value);
    if (openScopes.empty() || !openScopes.back()->core) return 0;
    Scope& s = *openScopes.back();
    return enter(s, s.core->doubleToAtom(value));
}

int QNEGetInt(QNEObject value, int32_t* out) {
    if (isInteger(value)) {
        *out = atomInt(value);
        return QNE_OK;
    }
    if (isDouble(value) && !openScopes.empty() && openScopes.back()->objects.count(value)) {
        double d = atomDouble(value);
        // The range is tested first, because converting a double outside it to int32_t is
        // undefined. 3.0 gives 3; 3.5 and NaN are a type mismatch.
        if (d >= INT32_MIN && d <= INT32_MAX && d == double(int32_t(d))) {
            *out = int32_t(d);
            return QNE_OK;
        }
    }
    return QNE_TYPE_MISMATCH;
}

QNEObject QNENewUTF8(const char* text, uint32_t length) {
    // The length must fit the signed count that newStringUTF8 takes.
    if (openScopes.empty() || !openScopes.back()->core || !text || length > uint32_t(INT32_MAX)) return 0;
    Scope& s = *openScopes.back();
    return enter(s, s.core->newStringUTF8(text, int32_t(length))->toAtom());
}

int QNEGetUTF8(QNEObject value, uint32_t* length, const char** text) {
    if (openScopes.empty()) return QNE_NO_CALL;
    Scope& s = *openScopes.back();
    if (!isString(value) || !s.objects.count(value)) return QNE_TYPE_MISMATCH;
    if (!s.core) return QNE_NO_CALL;
    // Each request stores another copy, even for the same string, and all are freed when the scope
    // closes. The length counts bytes, not characters.
    s.texts.push_back(scriptText(atomToString(s.core, value)));
    *length = uint32_t(s.texts.back().size());
    *text = s.texts.back().c_str();
    return QNE_OK;
}

int QNEAcquireByteArray(QNEObject value, QNEByteArray* out) {
    if (openScopes.empty() || !openScopes.back()->toplevel) return QNE_NO_CALL;
    Scope& s = *openScopes.back();
    ClassClosure* byteArrayClass = s.toplevel->getBuiltinClass(kByteArrayClassId);
    if (!out || !s.objects.count(value) || !byteArrayClass || !s.core->isType(value, byteArrayClass->ivtable()->traits()))
        return QNE_TYPE_MISMATCH;
    // One acquisition at a time, so that a single release matches it.
    if (std::find(s.acquired.begin(), s.acquired.end(), value) != s.acquired.end()) return QNE_INVALID_ARGUMENT;
    ByteArray& bytes = static_cast<ByteArrayObject*>(AvmCore::atomToScriptObject(value))->getByteArray();
    // Native code may write the bytes: they are the array's own from here.
    bytes.makeOwned();
    out->length = bytes.getLength();
    out->bytes = bytes.getLength() ? bytes.getArray() : nullptr;
    s.acquired.push_back(value);
    return QNE_OK;
}

int QNEReleaseByteArray(QNEObject value) { return releaseHeld(&Scope::acquired, value); }

int QNEAcquireBitmapData(QNEObject value, QNEBitmapData* out) {
    if (openScopes.empty() || !openScopes.back()->toplevel) return QNE_NO_CALL;
    Scope& s = *openScopes.back();
    auto* bitmap = s.objects.count(value) && isObject(value)
                       ? dynamic_cast<BitmapDataObject*>(AvmCore::atomToScriptObject(value))
                       : nullptr;
    if (!out || !bitmap) return QNE_TYPE_MISMATCH;
    BitmapDataImpl* impl = bitmap->impl();
    // Fails for a bitmap without valid pixels and for one that this call already holds.
    if (!impl || !impl->isValid() ||
        std::find(s.acquiredBitmaps.begin(), s.acquiredBitmaps.end(), value) != s.acquiredBitmaps.end())
        return QNE_INVALID_ARGUMENT;
    // Pixels of their own (a shared library image is copied first).
    BitmapDataImpl& pixels = bitmap->checkValid(true);
    SurfacePixels surface = pixels.surface();
    out->width = uint32_t(surface.width);
    out->height = uint32_t(surface.height);
    out->hasAlpha = pixels.surfaceFormat() == 2;
    out->isPremultiplied = 1;
    // The stride counts 32-bit pixels: a row of 1024 bytes gives 256, which can be more than the
    // width.
    out->lineStride32 = uint32_t(surface.rowBytes) / 4;
    out->bits32 = surface.pixels;
    s.acquiredBitmaps.push_back(value);
    return QNE_OK;
}

int QNEReleaseBitmapData(QNEObject value) {
    int r = releaseHeld(&Scope::acquiredBitmaps, value);
    if (r == QNE_OK) bitmapReleased(value);
    return r;
}

int QNEDispatchStatusEventAsync(QNEContext ctx, const char* code, const char* level) {
    if (!code || !level) return QNE_INVALID_ARGUMENT;
    const auto* handle = static_cast<const NativeContext*>(ctx);
    // Held until the event is queued: disposal needs the same lock before the handle is freed, so
    // the handle cannot vanish between the test and the reading of its id.
    std::lock_guard<std::mutex> lock(liveLock);
    // Only the address is compared until it is known to be a live handle.
    if (!liveContexts().count(handle) || handle->disposed) return QNE_INVALID_ARGUMENT;
    pendingStatus().push_back(PendingStatus{handle->id, code, level});
    return QNE_OK;
}
} // extern "C"
