/*
 * Passes script calls for trace control, sampling and inspection on to the core's Debugger and
 * Sampler, and reads class traits and method environments directly. Most sampling and inspection
 * calls first go through samplerFor, which yields null when they must answer neutrally. Samples
 * are read by iteration: sampler_getSamples builds a small state array, sampler_nextSample checks
 * it, decodes one sample and advances the array in place, and sampler_sampleObject turns a row's
 * address and id back into a value. A state holds only for the buffer generation it was made from.
 * The lookups by qualified name share bindingOf, which walks an object's traits from the derived
 * type to its bases.
 */
#include "api/display/SamplerNatives.h"
#include "api/display/ScriptText.h"

#include "player/PlayerAvmCore.h"
#include "player/SecuritySandbox.h"
#include "player/UrlAccess.h"

#include "platform/base/Entropy.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ClassClosure.h"
#include "vm/CodeContext.h"
#include "vm/Domain.h"
#include "vm/DomainMgr.h"
#include "vm/Debugger.h"
#include "vm/FunctionObject.h"
#include "vm/MethodClosure.h"
#include "vm/MethodEnv.h"
#include "vm/MethodInfo.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/QualifiedNameTable.h"
#include "vm/Sampler.h"
#include "vm/ScopeChain.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/VTable.h"
#include "vm/builtins/QNameClass.h"

#include <vector>

using namespace skarvel;

namespace {

// The sampler when the core has one and, when `trusted`, the running code
// is local-trusted, application or runtime content.
Sampler* samplerFor(MethodEnv* env, bool trusted) {
    Sampler* s = env->core()->sampler;
    // A missing sampler is returned as null here too, so callers test one pointer for both "no
    // sampler" and "not permitted".
    if (!s || !trusted)
        return s;
    // The sandbox tested is that of the code running now, not that of the object or function being
    // inspected.
    int sandbox = static_cast<coreplayer::PlayerAvmCore*>(env->core())->runningSecurity().identity.sandbox;
    if (sandbox == coreplayer::kSandboxLocalTrusted || sandbox == coreplayer::kSandboxApplication ||
        sandbox == coreplayer::kSandboxRuntime)
        return s;
    return nullptr;
}

Atom number(MethodEnv* env, double v) { return env->core()->doubleToAtom(v); }

// The iteration state lives in a script array that other code of the
// package could forge; each state carries a check of its position, count
// and buffer generation under a per-process secret, so a read only ever
// starts where the sampler's own walk left off.
double stateCheck(double generation, double offset, double left) {
    // Initialised once, on the first call, and constant from then on: every state made in this
    // process is checked against the same value.
    static const uint64_t secret = [] {
        uint64_t v = 0;
        if (collectEntropyBytes(&v, sizeof v) != 1)
            v = uint64_t(reinterpret_cast<uintptr_t>(&v)) * 0x9E3779B97F4A7C15ull;
        return v;
    }();
    uint64_t h = secret;
    // Each round feeds the previous hash back in, so the order of the parts counts: offset 2 with
    // left 5 hashes differently from offset 5 with left 2. The conversion to uint64_t is only
    // defined for non-negative numbers in range, so callers must have ruled out NaN and negative
    // values first.
    for (double part : {generation, offset, left}) {
        h ^= uint64_t(part) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return double(h >> 12); // 52 bits: exact as a Number
}

// The second cast keeps function objects out, so a true result means the object may be treated as
// a class with instance traits.
bool isClassObject(ScriptObject* o) {
    return dynamic_cast<ClassClosure*>(o) && !dynamic_cast<FunctionObject*>(o);
}

// The binding of the QName's name in the object's traits and their bases,
// matched by local name and namespace URI (a QName's namespace need not be
// the very namespace object a type binds in); ArgumentError 1508 without a
// name, ReferenceError 1008 when two namespaces of one level match.
Binding bindingOf(MethodEnv* env, ScriptObject* obj, ScriptObject* qname) {
    // The throw does not return; the cast below relies on a non-null qname.
    if (!qname)
        env->toplevel()->throwArgumentError(1508, "qname");
    const Multiname& mn = static_cast<QNameObject*>(qname)->multiname();
    String* name = mn.getName();
    // A multiname without a name matches nothing, rather than every member.
    if (!name)
        return BIND_NONE;
    // The URIs are gathered once, before the walk. If the multiname has no non-null namespace the
    // list stays empty, uriMatches is false for each entry and the result is BIND_NONE.
    std::vector<String*> uris;
    for (uint32_t i = 0; i < mn.namespaceCount(); ++i)
        if (Namespace* ns = mn.getNamespace(i))
            uris.push_back(ns->getURI());
    auto uriMatches = [&](const Namespace* ns) {
        for (String* uri : uris)
            if (String::equals(ns->getURI(), uri))
                return true;
        return false;
    };
    // The most derived level with a match wins, so a member there hides one of the same name in a
    // base. Ambiguity is judged only inside one level, which is why `found` starts afresh for
    // each.
    for (Traits* t = obj->traits(); t; t = t->getBase()) {
        TraitsBindings* tb = t->getTraitsBindings();
        const QualifiedNameTable* table = tb ? tb->table() : nullptr;
        if (!table)
            continue;
        Binding found = BIND_NONE;
        // The table's positions are one-based, with 0 serving both as the start and as the end of
        // the walk, while entryAt counts from zero: position 1 is entry 0.
        for (uint32_t i = table->next(0); i; i = table->next(i)) {
            const QualifiedNameTable::Entry& e = table->entryAt(i - 1);
            if (!e.name || !e.ns || !String::equals(e.name, name) || !uriMatches(e.ns))
                continue;
            // Two matching entries are no conflict when they carry the same binding, as when one
            // method is bound under two namespaces; only differing values throw.
            if (found != BIND_NONE && found != Binding(e.value))
                env->toplevel()->throwReferenceError(1008, &mn);
            found = Binding(e.value);
        }
        if (found != BIND_NONE)
            return found;
    }
    return BIND_NONE;
}

} // namespace

Atom sampler_traceSetLevel(MethodEnv* env, int32_t level, int32_t target) {
    if (Debugger* d = env->core()->debugger) {
        // setTraceCallback sets listener and level together, so the current listener is passed
        // back in to change the level alone. sampler_traceSetListener does the reverse and passes
        // back the current level.
        if (target < 2)
            d->setTraceLevel(level);
        else
            d->setTraceCallback(d->traceCallback(), level);
    }
    return undefinedAtom;
}

int32_t sampler_traceGetLevel(MethodEnv* env, int32_t target) {
    Debugger* d = env->core()->debugger;
    if (!d)
        return 0;
    return target < 2 ? d->traceLevel() : d->callbackTraceLevel();
}

Atom sampler_traceSetListener(MethodEnv* env, Atom f) {
    ScriptObject* fn = nullptr;
    // The argument is checked before the debugger is looked up, so a value that is not a function
    // throws even when the core has no debugger. Null and undefined leave `fn` null, which clears
    // the listener.
    if (!isNullOrUndefined(f)) {
        fn = AvmCore::atomToScriptObject(f);
        if (!fn || !dynamic_cast<FunctionObject*>(fn))
            env->toplevel()->throwArgumentError(1508, "Function");
    }
    if (Debugger* d = env->core()->debugger)
        d->setTraceCallback(fn, d->callbackTraceLevel());
    return undefinedAtom;
}

ScriptObject* sampler_traceGetListener(MethodEnv* env) {
    Debugger* d = env->core()->debugger;
    return d ? d->traceCallback() : nullptr;
}

void sampler_startSampling(MethodEnv* env) {
    // When samplerFor gives null the request is dropped silently; script gets no error. The other
    // control calls below behave alike.
    if (Sampler* s = samplerFor(env, true))
        s->startSampling();
}

void sampler_stopSampling(MethodEnv* env) {
    if (Sampler* s = samplerFor(env, true))
        s->stopSampling();
}

void sampler_clearSamples(MethodEnv* env) {
    if (Sampler* s = samplerFor(env, true))
        s->clearSamples();
}

void sampler_pauseSampling(MethodEnv* env) {
    if (Sampler* s = samplerFor(env, true))
        s->pauseSampling();
}

void sampler_sampleInternalAllocs(MethodEnv* env, bool on) {
    if (Sampler* s = samplerFor(env, true))
        s->setRecordAllAllocations(on);
}

void sampler_setSamplerCallback(MethodEnv* env, ScriptObject* f) {
    if (Sampler* s = samplerFor(env, true))
        s->setCallback(f);
}

double sampler_getSampleCount(MethodEnv* env) {
    // Asks without the trust condition, so content in any sandbox can read the count. -1 means
    // there is no sampler, which keeps it apart from 0, a sampler with no samples.
    Sampler* s = samplerFor(env, false);
    return s ? double(s->sampleCount()) : -1.0;
}

Atom sampler_getSamples(MethodEnv* env, ScriptObject*) {
    Sampler* s = samplerFor(env, true);
    if (!s || !s->enabled() || !s->hasBuffer() || s->sampleCount() == 0)
        return undefinedAtom;
    // The walk starts at offset 0 with the full count left. With generation 3 and 12 samples the
    // state is [3, 0, 12, check].
    const double generation = double(s->generation()), left = double(s->sampleCount());
    Atom state[] = {number(env, generation), number(env, 0), number(env, left),
                    number(env, stateCheck(generation, 0, left))};
    return env->toplevel()->newArray(4, state)->toAtom();
}

ScriptObject* sampler_nextSample(MethodEnv* env, ScriptObject* state) {
    Sampler* s = env->core()->sampler;
    if (!s || !state)
        return nullptr;
    AvmCore* core = env->core();
    const double generation = core->number(state->getUintProperty(0));
    const double offset = core->number(state->getUintProperty(1));
    const double left = core->number(state->getUintProperty(2));
    const double check = core->number(state->getUintProperty(3));
    uint32_t count = 0;
    const uint8_t* start = s->getSamples(count);
    // The range tests are written as negations so that NaN, which a missing or non-numeric element
    // converts to, fails them. They must stay ahead of stateCheck, whose integer conversions need
    // non-negative values. `left` below 1 is the normal end of the iteration.
    if (generation != double(s->generation()) || !(left >= 1) || left > double(count) || !start ||
        !(offset >= 0) || offset >= double(s->bufferSize()) || check != stateCheck(generation, offset, left))
        return nullptr;
    Sampler::Sample sample;
    // readSample returns the address just past the sample it decoded, which becomes the next
    // offset. If the first of 12 samples takes 40 bytes, [3, 0, 12, check] becomes [3, 40, 11, new
    // check]. The caller's array is changed itself, and the check must be renewed with it or the
    // next call would return null.
    const uint8_t* next = s->readSample(start + size_t(offset), sample);
    const double nextOffset = double(next - start);
    state->setUintProperty(1, number(env, nextOffset));
    state->setUintProperty(2, number(env, left - 1));
    state->setUintProperty(3, number(env, stateCheck(generation, nextOffset, left - 1)));

    Atom stack = nullObjectAtom;
    if (sample.frames && sample.depth > 0) {
        ScriptObject* frames = env->toplevel()->newArray();
        for (uint32_t i = 0; i < sample.depth; ++i) {
            const Sampler::Frame& f = sample.frames[i];
            Atom row[4];
            // With a method value of 1 the frame's name field is read as a plain number, not as a
            // string: it goes into the row's id, and name and file are null. The other frames have
            // id 0.
            if (f.method == 1) {
                row[0] = nullStringAtom;
                row[1] = nullStringAtom;
                row[2] = core->intToAtom(int32_t(f.line));
                row[3] = number(env, double(uint64_t(f.name)));
            } else {
                // The frame's own fakeName is preferred; the method's name is asked for only when
                // that is null, and the row's name is null when neither exists.
                String* name = f.fakeName();
                if (!name && f.info())
                    name = f.info()->getMethodName(true);
                String* file = f.fileName();
                row[0] = name ? name->toAtom() : nullStringAtom;
                row[1] = file ? file->toAtom() : nullStringAtom;
                row[2] = core->intToAtom(int32_t(f.line));
                row[3] = core->intToAtom(0);
            }
            frames->setUintProperty(i, env->toplevel()->newArray(4, row)->toAtom());
        }
        stack = frames->toAtom();
    }
    // Address and type tag are filled only for this kind and are 0 otherwise. sampler_sampleObject
    // answers undefined for address 0. The tag is the low three bits of the type, so a type of 17
    // gives tag 1.
    const bool typed = sample.kind == Sampler::kNewTypedObjectSample;
    Atom raw[] = {number(env, double(sample.kind)),
                  number(env, double(sample.time)),
                  stack,
                  number(env, double(sample.id)),
                  number(env, typed ? double(sample.address) : 0.0),
                  core->intToAtom(typed ? int32_t(sample.type & 7) : 0),
                  number(env, double(sample.size))};
    return env->toplevel()->newArray(7, raw);
}

Atom sampler_sampleObject(MethodEnv* env, double address, double id, int32_t tag) {
    Sampler* s = env->core()->sampler;
    // The negated comparison turns away NaN as well as zero and negative numbers. holdsObject has
    // to confirm address and id together before the number is used as a pointer.
    if (!s || !(address > 0) || !s->holdsObject(uintptr_t(address), uint64_t(id)))
        return undefinedAtom;
    if (tag == 1)
        return reinterpret_cast<String*>(uintptr_t(address))->toAtom();
    if (tag == 2)
        return reinterpret_cast<Namespace*>(uintptr_t(address))->toAtom();
    return reinterpret_cast<ScriptObject*>(uintptr_t(address))->toAtom();
}

Atom sampler_getMemberNames(MethodEnv* env, Atom o, bool instanceNames) {
    if (!samplerFor(env, true))
        return undefinedAtom;
    ScriptObject* obj = AvmCore::atomToScriptObject(o);
    if (!obj)
        return undefinedAtom;
    // A class object's own traits describe its static side; with instanceNames the traits of its
    // instance vtable are listed instead. For an object that is not a class the flag changes
    // nothing.
    Traits* traits = obj->traits();
    if (instanceNames && isClassObject(obj))
        traits = static_cast<ClassClosure*>(obj)->ivtable()->traits();
    ClassClosure* qnameClass = env->toplevel()->getBuiltinClass(kQNameClassId);
    ScriptObject* names = env->toplevel()->newArray();
    uint32_t n = 0;
    // Names are collected from the derived type down to its bases without merging, so a name
    // present in the tables of two levels is listed twice.
    for (Traits* t = traits; t; t = t->getBase()) {
        TraitsBindings* tb = t->getTraitsBindings();
        if (!tb || !tb->table())
            continue;
        const QualifiedNameTable* table = tb->table();
        for (uint32_t i = table->next(0); i; i = table->next(i)) {
            const QualifiedNameTable::Entry& e = table->entryAt(i - 1);
            // The first element is the receiver, which the argument count of 2 passed to construct
            // leaves out.
            Atom argv[] = {qnameClass->toAtom(), e.ns ? e.ns->toAtom() : nullObjectAtom, e.name->toAtom()};
            names->setUintProperty(n++, qnameClass->construct(2, argv));
        }
    }
    return names->toAtom();
}

double sampler_getSize(MethodEnv* env, Atom o) {
    // Needs only a sampler, not trusted content. 0 therefore means "no sampler", since atoms of no
    // other kind tested below still count as 4.
    if (!env->core()->sampler)
        return 0;
    if (isDouble(o))
        return 8;
    if (isObject(o))
        return double(AvmCore::atomToScriptObject(o)->bytesUsed());
    if (isString(o))
        return double(static_cast<String*>(atomPtr(o))->bytesUsed());
    if (isNamespace(o))
        return double(static_cast<Namespace*>(atomPtr(o))->bytesUsed());
    return 4;
}

double sampler_getInvocationCount(MethodEnv* env, Atom o, ScriptObject* qname, uint32_t type) {
    if (!samplerFor(env, true))
        return -1;
    ScriptObject* obj = AvmCore::atomToScriptObject(o);
    if (!obj && qname) {
        // Not an object: the global object of the script that defines the
        // name for the calling code.
        CodeContext* cc = env->core()->codeContext();
        // The calling code's domain decides what the name means; the native's own domain is used
        // only when no code context is running.
        DomainEnv* where = cc ? cc->domainEnv() : env->domainEnv();
        const Multiname& mn = static_cast<QNameObject*>(qname)->multiname();
        ScriptEnv* se = where ? DomainMgr(env->core()).findScriptEnvByMultiname(where, mn) : nullptr;
        // The ambiguous result is a marker pointer, not a real ScriptEnv, so it has to be caught
        // before global() is called on `se`.
        if (se == ambiguousValue<ScriptEnv>())
            env->toplevel()->throwReferenceError(1008, &mn);
        obj = se ? se->global() : nullptr;
    }
    if (!obj)
        return -1;
    if (!qname) {
        if (!isClassObject(obj))
            return -1;
        MethodEnv* init = obj->vtable->init();
        return init ? double(init->invocationCount()) : -1;
    }
    Binding b = bindingOf(env, obj, qname);
    MethodEnv* m = nullptr;
    if (isMethodBinding(b)) {
        // The id may come from a base type's traits, but it is looked up in the object's own
        // vtable, so the count is that of the method this object would run.
        m = obj->vtable->methodAt(bindingToMethodId(b));
    } else if (isAccessorBinding(b)) {
        // An accessor needs type 1 or 2. Type 0, or asking for a setter on a getter-only property,
        // leaves `m` null and gives -1.
        if (type == 1 && hasGetterBinding(b))
            m = obj->vtable->methodAt(bindingToGetterId(b));
        else if (type == 2 && hasSetterBinding(b))
            m = obj->vtable->methodAt(bindingToSetterId(b));
    } else if (isSlotBinding(b)) {
        // A variable counts only while it holds a function object, and the count is that of the
        // function in it now; any other value gives -1.
        Atom v = obj->getSlotAtom(bindingToSlotId(b));
        if (auto* f = dynamic_cast<FunctionObject*>(AvmCore::atomToScriptObject(v)))
            m = f->get_callEnv();
    }
    // 0 is a method that exists but has no counted calls; -1 means no method was found.
    return m ? double(m->invocationCount()) : -1;
}

bool sampler_isGetterSetter(MethodEnv* env, Atom o, ScriptObject* qname) {
    if (!env->core()->sampler)
        return false;
    ScriptObject* obj = AvmCore::atomToScriptObject(o);
    // Unlike sampler_getInvocationCount, a value that is not an object throws here instead of
    // falling back to a global object. A null qname throws too, inside bindingOf.
    if (!obj)
        env->toplevel()->throwArgumentError(1508, "object");
    return isAccessorBinding(bindingOf(env, obj, qname));
}

ScriptObject* sampler_getLexicalScopes(MethodEnv* env, ScriptObject* f) {
    if (!samplerFor(env, true))
        return nullptr;
    // The cast gives null for a null `f` as well as for other objects, and each step passes null
    // on, so one test of `scope` covers every case without scopes.
    auto* fn = dynamic_cast<FunctionObject*>(f);
    MethodEnv* callEnv = fn ? fn->get_callEnv() : nullptr;
    ScopeChain* scope = callEnv ? callEnv->scope() : nullptr;
    if (!scope)
        return nullptr;
    ScriptObject* scopes = env->toplevel()->newArray();
    for (int32_t i = 0; i < scope->getSize(); ++i)
        scopes->setUintProperty(uint32_t(i), scope->getScope(i));
    return scopes;
}

Atom sampler_getSavedThis(MethodEnv* env, ScriptObject* f) {
    if (!samplerFor(env, true))
        return undefinedAtom;
    // Only a method closure carries a bound receiver; a null argument or any other function gives
    // undefined.
    auto* closure = dynamic_cast<MethodClosure*>(f);
    return closure ? closure->get_savedThis() : undefinedAtom;
}

String* sampler_getMasterString(MethodEnv* env, String* s) {
    // A null result can also come from a null string or from samplerFor refusing the call, so it
    // says nothing by itself about the string's storage.
    if (!samplerFor(env, true) || !s)
        return nullptr;
    return String::getMaster(s);
}
