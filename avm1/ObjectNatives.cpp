// Native class 101: the Object constructor, the generic object methods and
// the call/apply methods of functions.

#include <algorithm>
#include <memory>
#include <vector>

#include "avm1/PlayerHost.h"
#include "avm1/ScriptRuntime.h"

namespace avm1 {

// Calls the named method of every object in self._listeners with args.
// From SWF 7 the list is copied first, so listeners that change it do not
// change this broadcast; older content walks the live list.
bool broadcastMessage(ScriptRuntime& rt, ScriptObject* self, ScriptString* name, std::span<const ScriptAtom> args) {
    // A null self or name, or a _listeners member that holds no object, ends the broadcast with
    // false before anything is called.
    ScriptObject* list = self && name ? rt.getMember(self, rt.intern("_listeners")).object() : nullptr;
    if (!list) return false;
    bool heard = false;
    // Entries that convert to no object are skipped. The answer turns true once a listener has
    // been called, whatever the call returned.
    auto notify = [&](ScriptAtom listener) {
        if (!rt.toScriptObject(listener)) return;
        rt.callMethod(listener, name, args);
        heard = true;
    };
    if (rt.contentVersion() >= 7) {
        // All elements are gathered before the first call. With listeners A and B, where A splices
        // itself out when called, B is still notified here. In the live walk below, B moves to
        // index 0 while i goes on to 1, so B is missed.
        std::vector<std::unique_ptr<ScriptRoot>> copies;
        const int32_t n = std::min(list->arrayLength(), kMaxDenseElements);
        for (int32_t i = 0; i < n; ++i) {
            ScriptAtom v = ScriptAtom::undefined();
            list->getElement(i, v);
            copies.push_back(std::make_unique<ScriptRoot>(rt, v));
        }
        for (const auto& v : copies) notify(v->get());
    } else {
        // The length is read again on each pass, so a listener appended during the broadcast is
        // reached too, and a shortened list ends the walk early.
        for (int32_t i = 0; i < list->arrayLength(); ++i) {
            ScriptAtom v = ScriptAtom::undefined();
            list->getElement(i, v);
            notify(v);
        }
    }
    return heard;
}

namespace {

// These values are the method numbers of the native class, and content can ask for them by number
// through dispatchSetNative, so reordering them changes what such content gets. BroadcastMessage
// has to stay last because dispatchObject uses it as the upper bound.
enum Selector {
    Watch = 0, Unwatch, AddProperty, ValueOf, ToString, HasOwnProperty, IsPrototypeOf,
    IsPropertyEnumerable, RegisterClass, Constructor, Call, Apply, BroadcastMessage
};

// apply() builds its argument list from the array's length; past this the
// call gets no arguments rather than an unbounded allocation.
constexpr int32_t kMaxApplyArguments = 1 << 20;

ScriptAtom asObjectValue(ScriptRuntime& rt, ScriptAtom v) {
    return rt.objectValue(rt.toScriptObject(v));
}

// Serves both call and apply: fn is the object the method was invoked on, and the first script
// argument becomes its this value. An object without a native function is not called, and the
// result stays untouched.
void callWithThis(NativeCall& c, ScriptObject* fn) {
    ScriptRuntime& rt = c.rt;
    if (!fn->hasNativeFunction()) return;
    ScriptObject* self = c.argc() > 0 ? rt.toScriptObject(c.arg(0)) : nullptr;
    // A missing this argument, or one that converts to no object, falls back to the global object.
    if (!self) self = rt.global;
    std::vector<ScriptAtom> args;
    if (c.selector == Call) {
        if (c.argc() >= 2) args.assign(c.args.begin() + 1, c.args.end());
    } else if (c.argc() >= 2) {
        // Any object with a length will do, not just an array. Elements are fetched as members
        // named "0", "1" and so on, so a length of 3 makes three lookups and passes three
        // arguments. A zero or negative length calls with none.
        if (ScriptObject* list = rt.toScriptObject(c.arg(1))) {
            int32_t n = rt.toInt32(rt.getMember(list, rt.nLength));
            if (n > 0 && n <= kMaxApplyArguments) {
                args.reserve(static_cast<size_t>(n));
                for (int32_t i = 0; i < n; ++i)
                    args.push_back(rt.getMember(list, rt.intern(numberText16(i))));
            }
        }
    }
    c.result = rt.call(rt.objectValue(fn), rt.objectValue(self), args);
}

// Shared test of hasOwnProperty and isPropertyEnumerable, which differ only in the flag. A
// variable that is not found and a call without arguments both answer false.
bool ownMemberLacks(NativeCall& c, ScriptObject* o, uint16_t flag) {
    if (c.argc() < 1) return false;
    ScriptRuntime& rt = c.rt;
    ScriptVariable* v = o->findVariable(rt.intern(rt.toString16(c.arg(0))));
    return v && !(v->flags & flag);
}

void broadcast(NativeCall& c, ScriptObject* self) {
    // The name converts only when there is a list to broadcast to.
    if (c.argc() < 1 || !c.rt.getMember(self, c.rt.intern("_listeners")).object()) return;
    ScriptString* name = c.rt.toName(c.arg(0));
    // The first argument is the message name, so listeners receive only those after it. When
    // nobody was called the result is left unset rather than made false.
    if (name && broadcastMessage(c.rt, self, name, std::span<const ScriptAtom>(c.args).subspan(1)))
        c.result = ScriptAtom::boolean(true);
}

// Native class 4: setNativeMethods (0) and setNativeAccessors (1) install
// functions for consecutive method numbers under a list of names, each
// optionally prefixed by the version it is visible from.
void dispatchSetNative(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* o = c.arg(0).object();
    if (c.argc() < 3 || !o) return;
    const int32_t cls = rt.toInt32(c.arg(1));
    // The optional fourth argument is the first method number; without it numbering starts at 0.
    int32_t n = c.argc() >= 4 ? rt.toInt32(c.arg(3)) : 0;
    const std::u16string names = rt.toString16(c.arg(2));
    // For a class number that is not registered the member is still installed, with undefined as
    // its value.
    auto fn = [&](int32_t method) {
        return rt.hasNativeClass(cls) ? rt.objectValue(rt.newNativeFunction(cls, method)) : ScriptAtom::undefined();
    };
    // With names "a,b" and first number 5, selector 0 gives a method 5 and b method 6. Selector 1
    // gives a the pair 5 and 6 as getter and setter, and b the pair 7 and 8.
    forEachCommaPiece(names, [&](std::u16string piece) {
        uint16_t flags = 0;
        // The two-character prefix is tested before the single "1"; otherwise "10x" would lose
        // only its first digit and be installed as "0x".
        if (piece.size() >= 2 && piece[0] == '1' && piece[1] == '0') {
            flags = VarFlags::HideSwf9;
            piece.erase(0, 2);
        } else if (!piece.empty() && piece[0] >= '6' && piece[0] <= '9') {
            const uint16_t byDigit[4] = {VarFlags::Swf6Only, VarFlags::HideSwf6, VarFlags::HideSwf7, VarFlags::HideSwf8};
            flags = byDigit[piece[0] - '6'];
            piece.erase(0, 1);
        } else if (!piece.empty() && piece[0] == '1') {
            piece.erase(0, 1);
        }
        // A piece with nothing left after its prefix uses up no method number: in "a,7,b" starting
        // at 0, b gets number 1.
        if (ScriptString* name = piece.empty() ? nullptr : rt.intern(piece)) {
            if (c.selector == 0) {
                o->setMember(name, fn(n), flags);
                n += 1;
            } else {
                o->addProperty(name, fn(n), fn(n + 1), flags);
                n += 2;
            }
        }
    });
}

void dispatchCallKind(NativeCall& c) {
    c.result = ScriptAtom::boolean(c.rt.currentCallKind == 2);
}

void dispatchObject(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    // Object called as a plain function does not depend on its this value, so it is answered
    // before the conversion below. Undefined, null or no argument yields a new object.
    if (c.selector == Constructor && !c.constructing) {
        ScriptAtom a = c.arg(0);
        c.result = c.argc() > 0 && !a.isUndefinedOrNull() ? asObjectValue(rt, a) : rt.objectValue(rt.newObject());
        return;
    }
    ScriptObject* self = rt.toScriptObject(c.thisValue);
    // Method numbers can come from content, so those past the last selector are ignored here.
    if (!self || c.selector > BroadcastMessage) return;
    switch (c.selector) {
    case Watch:
        c.result = ScriptAtom::boolean(false);
        if (c.argc() >= 2)
            c.result = ScriptAtom::boolean(self->watch(rt.toName(c.arg(0)), c.arg(1), c.arg(2)));
        break;
    case Unwatch:
        c.result = ScriptAtom::boolean(c.argc() >= 1 && self->unwatch(rt.toName(c.arg(0))));
        break;
    case AddProperty:
        c.result = ScriptAtom::boolean(false);
        if (c.argc() >= 3)
            if (ScriptString* n = rt.toName(c.arg(0)))
                c.result = ScriptAtom::boolean(self->addProperty(n, c.arg(1), c.arg(2)));
        break;
    // Returns the this value as it came in, not the object it was converted to.
    case ValueOf: c.result = c.thisValue; break;
    case ToString:
        c.result = rt.string(self->hasNativeFunction() ? u"[type Function]" : u"[object Object]");
        break;
    case HasOwnProperty:
        c.result = ScriptAtom::boolean(ownMemberLacks(c, self, VarFlags::Implicit));
        break;
    case IsPropertyEnumerable:
        c.result = ScriptAtom::boolean(ownMemberLacks(c, self, VarFlags::DontEnum));
        break;
    case IsPrototypeOf: {
        bool found = false;
        if (ScriptObject* o = c.argc() ? rt.toScriptObject(c.arg(0)) : nullptr) {
            // The search starts at the argument's prototype, so an object is not reported as its
            // own prototype merely for being itself. The step limit ends the walk on a cyclic
            // chain.
            ScriptObject* p = o->getPrototype();
            for (int step = 0; p && step < kMaxPrototypeSteps && !found; ++step, p = p->getPrototype())
                found = p == self;
        }
        c.result = ScriptAtom::boolean(found);
        break;
    }
    case Constructor: {
        ScriptAtom a = c.arg(0);
        // Under new, a usable argument replaces the freshly made object as both this value and
        // result; otherwise the new object is kept.
        if (c.argc() > 0 && !a.isUndefinedOrNull()) c.thisValue = asObjectValue(rt, a);
        c.result = c.thisValue;
        break;
    }
    case Call:
    case Apply: callWithThis(c, self); break;
    case BroadcastMessage: broadcast(c, self); break;
    case RegisterClass: {
        // The class is undefined, null or a function; the player keeps the registry.
        c.result = ScriptAtom::boolean(false);
        ScriptAtom cls = c.arg(1);
        // The class argument has to be present even when it is null: one argument alone answers
        // false, while a name with null reaches the player.
        if (c.argc() < 2 || !(cls.isUndefinedOrNull() || rt.isCallable(cls)) || !rt.player) break;
        c.result = ScriptAtom::boolean(rt.player->registerClass(rt.toString16(c.arg(0)), cls.object()));
        break;
    }
    default: break;
    }
}

} // namespace

void installObjectNatives(ScriptRuntime& rt) {
    rt.registerNativeClass(kObjectNatives, dispatchObject);
    rt.registerNativeClass(kSetNativeNatives, dispatchSetNative);
    rt.registerNativeClass(kCallKindNatives, dispatchCallKind);
    // The order matters from here on: the root prototype is made while no object prototype is set,
    // and both prototypes are in place before the global object and the first native function are
    // created.
    rt.objectPrototype = nullptr;
    ScriptObject* objectProto = rt.newObject();
    rt.objectPrototype = objectProto;
    ScriptObject* functionProto = rt.newObject();
    rt.functionPrototype = functionProto;
    rt.global = rt.newObject();

    const uint16_t hidden = VarFlags::DontEnum;
    ScriptObject* ctor = rt.newNativeFunction(kObjectNatives, Constructor);
    ctor->setMember(rt.nPrototype, rt.objectValue(objectProto), hidden);
    objectProto->setMember(rt.nConstructor, rt.objectValue(ctor), hidden);
    rt.setMember(rt.global, "Object", rt.objectValue(ctor), hidden);
    // Object and Function name the same function object, so a member set on one, such as
    // registerClass below, shows on the other.
    rt.setMember(rt.global, "Function", rt.objectValue(ctor), hidden);
    rt.setMember(ctor, "registerClass", rt.objectValue(rt.newNativeFunction(kObjectNatives, RegisterClass)), hidden);

    // Only call and apply go on the function prototype; the rest go on the object prototype.
    struct Method { const char* name; int selector; ScriptObject* on; };
    const Method methods[] = {
        {"watch", Watch, objectProto}, {"unwatch", Unwatch, objectProto},
        {"addProperty", AddProperty, objectProto}, {"valueOf", ValueOf, objectProto},
        {"toString", ToString, objectProto}, {"hasOwnProperty", HasOwnProperty, objectProto},
        {"isPrototypeOf", IsPrototypeOf, objectProto},
        {"isPropertyEnumerable", IsPropertyEnumerable, objectProto},
        {"call", Call, functionProto}, {"apply", Apply, functionProto},
        {"broadcastMessage", BroadcastMessage, objectProto},
    };
    for (const Method& m : methods)
        rt.setMember(m.on, m.name, rt.objectValue(rt.newNativeFunction(kObjectNatives, m.selector)), hidden);
}

} // namespace avm1
