#include "avm1/AVM1BridgedObject.h"

#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/AVM1Bridge.h"
#include "gc/GCObject.h"
#include "gc/GCRoot.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerErrors.h"
#include "vm/AvmCore.h"
#include "vm/ClassClosure.h"
#include "vm/Exception.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TypeDescriber.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/BuiltinTraits.h"

namespace avm1 {

namespace {

using skarvel::Atom;

// The namespace of the built-in block's members kept from content (the
// responder's functions).
constexpr const char* kPlayerInternalUri = "http://www.vexli.com/vumbre/player";

// Callback vectors up to this many bytes live on the native stack.
constexpr size_t kStackVectorBytes = 4000;

std::mutex& registryLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<const ScriptObject*, AVM1BridgedObject*>& byLegacyObject() {
    static std::unordered_map<const ScriptObject*, AVM1BridgedObject*> map;
    return map;
}
std::unordered_map<const skarvel::ScriptObject*, AVM1BridgedObject*>& byGlue() {
    static std::unordered_map<const skarvel::ScriptObject*, AVM1BridgedObject*> map;
    return map;
}

// Runs `work` in a script exception frame. False when it threw; the thrown
// value is then in `error`. Errors no script may catch (the time-out) go on.
template <class F>
bool guarded(skarvel::AvmCore* core, F&& work, Atom& error) {
    skarvel::ExceptionFrame ef;
    ef.beginTry(core);
    try {
        work();
        ef.endTry();
        return true;
    } catch (const skarvel::ScriptUnwind&) {
        ef.beginCatch();
        skarvel::Exception* e = core->exceptionAddr();
        if (e && e->isUncatchable()) {
            ef.endTry();
            core->throwException(e);
        }
        error = e ? e->atom : skarvel::undefinedAtom;
        return false;
    }
}

std::string utf8(const skarvel::String* s) {
    std::string out;
    if (!s) return out;
    for (int32_t i = 0; i < s->length(); ++i) {
        const uint32_t u = skarvel::String::codeUnitAt(s, i);
        if (u < 0x80) out += char(u);
        else if (u < 0x800) { out += char(0xC0 | (u >> 6)); out += char(0x80 | (u & 0x3F)); }
        else { out += char(0xE0 | (u >> 12)); out += char(0x80 | ((u >> 6) & 0x3F)); out += char(0x80 | (u & 0x3F)); }
    }
    return out;
}

bool isError(skarvel::AvmCore* core, Atom value) {
    skarvel::ScriptObject* o = skarvel::AvmCore::atomToScriptObject(value);
    return o && o->traits()->subtypeof(core->traits->error_itraits);
}

// A function of the call's argument vector: on the native stack while small,
// else in memory the collector scans for the call's length.
template <class F>
void withVector(QzGC::GC* gc, size_t count, F&& work) {
    if (count * sizeof(Atom) <= kStackVectorBytes) {
        Atom argv[kStackVectorBytes / sizeof(Atom)];
        work(argv);
        return;
    }
    std::vector<Atom> heap(count, skarvel::undefinedAtom);
    QzGC::GCRoot root(gc, heap.data(), heap.size() * sizeof(Atom), 0, true);
    work(heap.data());
}

// A new event of the named class (type, not bubbling, then the rest of the
// constructor's arguments) dispatched on `target`; dispatchEvent's answer.
// Inside a guarded entry.
bool dispatchNew(coreplayer::PlayerAvmCore& core, skarvel::ScriptObject* target, const char* className,
                 const char* type, std::initializer_list<Atom> rest) {
    skarvel::ScriptObject* cls =
        skarvel::AvmCore::atomToScriptObject(core.lookupDefinition(core.internStringLatin1(className), true));
    std::vector<Atom> argv{cls->toAtom(), core.internStringLatin1(type)->toAtom(), skarvel::falseAtom};
    argv.insert(argv.end(), rest.begin(), rest.end());
    // The arguments stay reachable while the event is made.
    Atom event = skarvel::undefinedAtom;
    withVector(core.gc, argv.size(), [&](Atom* onStack) {
        for (size_t i = 0; i < argv.size(); ++i) onStack[i] = argv[i];
        event = cls->construct(int32_t(argv.size() - 1), onStack);
    });
    return core.callPublicMethod(target, "dispatchEvent", 1, &event) == skarvel::trueAtom;
}

} // namespace

AVM1BridgedObject::AVM1BridgedObject(ScriptRuntime& rt, coreplayer::PlayerAvmCore& core,
                                     skarvel::ScriptObject* glue)
    : rt_(rt), core_(core), glue_(glue), glueRoot_(std::make_unique<QzGC::GCRoot>(core.gc, &glue_, sizeof glue_)) {
    // The root keeps the object from the collector; the count keeps it from
    // the zero-count reap, which pins only the stack (a script object that
    // nothing but the bridge holds would be freed under it otherwise).
    QzGC::incrementRefOf(glue_);
    std::lock_guard<std::mutex> g(registryLock());
    if (glue_) byGlue()[glue_] = this;
}

AVM1BridgedObject::~AVM1BridgedObject() {
    detach();
    {
        std::lock_guard<std::mutex> g(registryLock());
        auto it = byGlue().find(glue_);
        if (it != byGlue().end() && it->second == this) byGlue().erase(it);
    }
    QzGC::decrementRefOf(glue_);
}

skarvel::Toplevel* AVM1BridgedObject::toplevel() const { return glue_ ? glue_->toplevel() : nullptr; }

void AVM1BridgedObject::attach(ScriptObject* object, int32_t nativeClassId) {
    detach();
    nativeClassId_ = nativeClassId;
    if (!object) return;
    avm1Object_ = std::make_unique<ScriptRoot>(rt_, rt_.objectValue(object));
    std::lock_guard<std::mutex> g(registryLock());
    byLegacyObject()[object] = this;
}

void AVM1BridgedObject::detach() {
    ScriptObject* object = avm1Object();
    if (!object) return;
    {
        std::lock_guard<std::mutex> g(registryLock());
        auto it = byLegacyObject().find(object);
        if (it != byLegacyObject().end() && it->second == this) byLegacyObject().erase(it);
    }
    avm1Object_.reset();
}

AVM1BridgedObject* AVM1BridgedObject::of(const ScriptObject* avm1Object) {
    if (!avm1Object) return nullptr;
    std::lock_guard<std::mutex> g(registryLock());
    auto it = byLegacyObject().find(avm1Object);
    return it == byLegacyObject().end() ? nullptr : it->second;
}

AVM1BridgedObject* AVM1BridgedObject::ofGlue(const skarvel::ScriptObject* glue) {
    if (!glue) return nullptr;
    std::lock_guard<std::mutex> g(registryLock());
    auto it = byGlue().find(glue);
    return it == byGlue().end() ? nullptr : it->second;
}

ScriptAtom AVM1BridgedObject::convertArgument(Atom value) {
    return AVM1Bridge::atomToScriptAtom(rt_, toplevel(), value, deepCopyArguments);
}

Atom AVM1BridgedObject::convertResult(ScriptAtom value) { return AVM1Bridge::scriptAtomToAtom(rt_, toplevel(), value); }

ScriptAtom AVM1BridgedObject::nativeFunction(int32_t index) {
    if (!rt_.hasNativeClass(nativeClassId_)) return ScriptAtom::undefined();
    return rt_.objectValue(rt_.newNativeFunction(nativeClassId_, index));
}

bool AVM1BridgedObject::createAVM1Object(const char* className, int32_t nativeClassId, std::span<const Atom> args,
                                         const char* scopeName) {
    nativeClassId_ = nativeClassId;
    ScriptObject* holder = rt_.global;
    if (!holder) return false;
    if (scopeName) {
        const ScriptAtom scope = rt_.getMember(holder, scopeName);
        if (scope.isObject()) holder = scope.object();
    }
    std::vector<std::unique_ptr<ScriptRoot>> held;
    std::vector<ScriptAtom> converted;
    for (Atom a : args) {
        converted.push_back(convertArgument(a));
        held.push_back(std::make_unique<ScriptRoot>(rt_, converted.back()));
    }
    const ScriptAtom made = rt_.construct(rt_.getMember(holder, className), converted);
    if (!made.isObject()) {
        detach();
        nativeClassId_ = nativeClassId;
        return false;
    }
    attach(made.object(), nativeClassId);
    return true;
}

Atom AVM1BridgedObject::call(int32_t index, std::span<const ScriptAtom> args) {
    ScriptObject* self = avm1Object();
    if (!self) return skarvel::undefinedAtom;
    const ScriptAtom fn = nativeFunction(index);
    ScriptRoot keepFn(rt_, fn);
    const ScriptAtom result = rt_.call(fn, rt_.objectValue(self), args);
    ScriptRoot keepResult(rt_, result);
    return convertResult(result);
}

Atom AVM1BridgedObject::invoke(int32_t index, std::span<const Atom> args) {
    return invokeWithLastValue(index, args, ScriptAtom::undefined());
}

Atom AVM1BridgedObject::invokeWithLastValue(int32_t index, std::span<const Atom> args, ScriptAtom last) {
    if (!avm1Object()) return skarvel::undefinedAtom;
    std::vector<ScriptAtom> converted;
    std::vector<std::unique_ptr<ScriptRoot>> held;
    converted.reserve(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        const bool given = i + 1 == args.size() && !last.isUndefined();
        converted.push_back(given ? last : convertArgument(args[i]));
        held.push_back(std::make_unique<ScriptRoot>(rt_, converted.back()));
    }
    return call(index, converted);
}

Atom AVM1BridgedObject::invokeWithArgsArray(int32_t index, Atom array) {
    if (!avm1Object()) return skarvel::undefinedAtom;
    skarvel::ScriptObject* a = skarvel::AvmCore::atomToScriptObject(array);
    std::vector<Atom> items;
    if (a) {
        skarvel::Toplevel* tl = toplevel();
        const double length = core_.atomToNumber(tl->getPublicProperty(array, core_.internStringLatin1("length")));
        // A length the object's elements cannot back is read as far as the
        // call's arguments can go.
        const uint32_t n = length > 0 && length < 65536 ? uint32_t(length) : 0;
        items.reserve(n);
        for (uint32_t i = 0; i < n; ++i) items.push_back(a->getUintProperty(i));
    }
    std::vector<ScriptAtom> converted;
    std::vector<std::unique_ptr<ScriptRoot>> held;
    withVector(core_.gc, items.size() + 1, [&](Atom* argv) {
        // The elements stay reachable while they are converted.
        for (size_t i = 0; i < items.size(); ++i) argv[i] = items[i];
        for (size_t i = 0; i < items.size(); ++i) {
            converted.push_back(convertArgument(argv[i]));
            held.push_back(std::make_unique<ScriptRoot>(rt_, converted.back()));
        }
    });
    return call(index, converted);
}

void AVM1BridgedObject::setAVM1Member(const char* name, Atom value) {
    ScriptObject* self = avm1Object();
    if (!self) return;
    const ScriptAtom v = convertArgument(value);
    ScriptRoot keep(rt_, v);
    rt_.setMember(self, name, v);
}

Atom AVM1BridgedObject::publicProperty(skarvel::ScriptObject* object, const char* name) {
    Atom value = skarvel::undefinedAtom;
    Atom error = skarvel::undefinedAtom;
    if (!object) return value;
    guarded(&core_, [&] { value = object->toplevel()->getPublicProperty(object->toAtom(), core_.internStringLatin1(name)); },
            error);
    return value;
}

bool AVM1BridgedObject::callClientHandler(const char* name, std::span<const ScriptAtom> args,
                                          skarvel::ScriptObject* receiver, ScriptAtom* out) {
    if (out) *out = ScriptAtom::undefined();
    skarvel::ScriptObject* target = receiver ? receiver : glue_;
    if (!target) return false;
    skarvel::Toplevel* tl = target->toplevel();
    bool called = false;
    Atom returned = skarvel::undefinedAtom;
    Atom error = skarvel::undefinedAtom;
    const bool ok = guarded(
        &core_,
        [&] {
            const Atom fn = tl->getPublicProperty(target->toAtom(), core_.internStringLatin1(name));
            if (fn == skarvel::undefinedAtom) return;
            called = true;
            withVector(core_.gc, args.size() + 1, [&](Atom* argv) {
                argv[0] = target->toAtom();
                for (size_t i = 0; i < args.size(); ++i) argv[i + 1] = skarvel::undefinedAtom;
                for (size_t i = 0; i < args.size(); ++i) argv[i + 1] = convertResult(args[i]);
                skarvel::ScriptObject* f = skarvel::AvmCore::atomToScriptObject(fn);
                if (!f) tl->throwTypeError(1006, core_.internStringLatin1(name));
                returned = f->call(int32_t(args.size()), argv);
            });
        },
        error);
    if (ok) {
        if (called && out) *out = convertArgument(returned);
        return called;
    }
    // The handler threw: an "asyncError" on the object, the caller goes on.
    if (!glue_) return false;
    // "a.b::C" is named "a.b.C".
    const std::string qualified = utf8(core_.atomToString(
        skarvel::TypeDescriber(glue_->toplevel()).getQualifiedClassName(glue_->toAtom())));
    std::string className;
    for (size_t i = 0; i < qualified.size(); ++i) {
        if (qualified[i] == ':' && i + 1 < qualified.size() && qualified[i + 1] == ':') {
            className += '.';
            ++i;
        } else
            className += qualified[i];
    }
    Atom ignored = skarvel::undefinedAtom;
    guarded(
        &core_,
        [&] {
            // The event's text is the message in full, whatever the core's
            // error texts show.
            std::string message = coreplayer::PlayerErrors::text(2095);
            std::string filled = "Error #2095: ";
            for (size_t i = 0; i < message.size(); ++i) {
                if (message[i] == '%' && i + 1 < message.size() && (message[i + 1] == '1' || message[i + 1] == '2')) {
                    filled += message[i + 1] == '1' ? className : std::string(name);
                    ++i;
                } else
                    filled += message[i];
            }
            skarvel::String* text = core_.newStringUTF8(filled.c_str());
            dispatchNew(core_, glue_, "tevix.events.AsyncErrorEvent", "asyncError",
                        {skarvel::falseAtom, text->toAtom(), isError(&core_, error) ? error : skarvel::nullObjectAtom});
        },
        ignored);
    return false;
}

bool AVM1BridgedObject::dispatchNetStatus(const char* code, const char* level, const char* description,
                                          const char* details, const ScriptAtom* info,
                                          std::span<const ExtraMember> extras, bool cancelable) {
    if (!glue_) return false;
    skarvel::Toplevel* tl = glue_->toplevel();
    bool answer = false;
    Atom error = skarvel::undefinedAtom;
    const bool ok = guarded(
        &core_,
        [&] {
            Atom infoAtom = skarvel::undefinedAtom;
            if (info) {
                infoAtom = convertResult(*info);
                if (!skarvel::AvmCore::atomToScriptObject(infoAtom)) return;
            } else {
                skarvel::ScriptObject* o = tl->objectClass->newObject();
                infoAtom = o->toAtom();
                auto set = [&](const char* key, Atom v) { tl->setPublicProperty(infoAtom, core_.internStringUTF8(key), v); };
                set("code", core_.internStringLatin1(code ? code : "")->toAtom());
                set("level", core_.internStringLatin1(level ? level : "")->toAtom());
                for (const ExtraMember& m : extras) {
                    if (!m.name) break;
                    set(m.name, m.value);
                }
                if (description) set("description", core_.internStringLatin1(description)->toAtom());
                if (details) set("details", core_.internStringLatin1(details)->toAtom());
            }
            answer = dispatchNew(core_, glue_, "tevix.events.NetStatusEvent", "netStatus",
                                 {cancelable ? skarvel::trueAtom : skarvel::falseAtom, infoAtom});
        },
        error);
    if (ok) return answer;
    core_.reportUncaughtError(error);
    return false;
}

bool AVM1BridgedObject::dispatchSync(ScriptAtom changeList) {
    if (!glue_) return false;
    bool answer = false;
    Atom error = skarvel::undefinedAtom;
    const bool ok = guarded(
        &core_,
        [&] {
            Atom list = convertResult(changeList);
            skarvel::ScriptObject* listObject = skarvel::AvmCore::atomToScriptObject(list);
            if (!listObject || !listObject->traits()->subtypeof(core_.traits->array_itraits))
                list = skarvel::newArray(glue_->toplevel(), 0)->toAtom();
            answer = dispatchNew(core_, glue_, "tevix.events.SyncEvent", "sync", {skarvel::falseAtom, list});
        },
        error);
    if (ok) return answer;
    core_.reportUncaughtError(error);
    return false;
}

bool NetConnectionBridge::callClientHandler(const char* name, std::span<const ScriptAtom> args,
                                            skarvel::ScriptObject* receiver, ScriptAtom* out) {
    if (receiver) return AVM1BridgedObject::callClientHandler(name, args, receiver, out);
    skarvel::ScriptObject* client = skarvel::AvmCore::atomToScriptObject(publicProperty(glue(), "client"));
    if (!client) client = glue();
    if (client != glue() && std::string(name) == "close" && publicProperty(client, name) == skarvel::undefinedAtom)
        client = glue();
    return AVM1BridgedObject::callClientHandler(name, args, client, out);
}

skarvel::ScriptObject* ClientBridge::client() {
    skarvel::ScriptObject* c = skarvel::AvmCore::atomToScriptObject(publicProperty(glue(), "client"));
    return c ? c : glue();
}

bool ClientBridge::callClientHandler(const char* name, std::span<const ScriptAtom> args,
                                     skarvel::ScriptObject* receiver, ScriptAtom* out) {
    return AVM1BridgedObject::callClientHandler(name, args, receiver ? receiver : client(), out);
}

bool callScriptResponder(AVM1BridgedObject& bridge, const ScriptObject* responder, bool result, ScriptAtom value) {
    skarvel::ScriptObject* r = AVM1Bridge::wrappedObject(responder);
    if (!r) return false;
    coreplayer::PlayerAvmCore& core = bridge.core();
    skarvel::Toplevel* tl = r->toplevel();
    skarvel::Namespace* ns = core.internNamespace(
        core.newNamespaceForURI(core.internStringLatin1(kPlayerInternalUri), skarvel::Namespace::kPublic));
    skarvel::Multiname field(ns, core.internStringLatin1(result ? "result" : "status"));
    Atom fn = skarvel::undefinedAtom;
    Atom error = skarvel::undefinedAtom;
    if (!guarded(&core, [&] { fn = tl->getProperty(r->toAtom(), &field, r->vtable.value()); }, error)) return false;
    skarvel::ScriptObject* f = skarvel::AvmCore::atomToScriptObject(fn);
    if (!f) return false;
    const Atom converted = bridge.convertResult(value);
    Atom argv[2] = {skarvel::nullObjectAtom, converted};
    if (guarded(&core, [&] { f->call(1, argv); }, error)) return true;
    // The content that made the function hears its error.
    core.reportUncaughtError(error, core.contextOfFunction(f));
    return false;
}

} // namespace avm1
