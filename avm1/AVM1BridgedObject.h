#pragma once
// A script-VM object that keeps a legacy object of a network class (its
// "AVM1-side object") and works through it: operations of the legacy class
// run by their method index with the arguments converted in and the result
// converted out; the legacy class calls back into the script-VM world
// through callClientHandler (a handler of the object or of its client) and
// dispatchNetStatus ("netStatus" events on the object).
//
// The bridge holds both objects while it lives: it must go before the
// legacy runtime and before the collector of the script-VM object. The
// legacy object finds its bridge with AVM1BridgedObject::of, and a
// conversion in of the script-VM object gives the legacy object back
// (connections, streams and shared objects keep one identity in both worlds).

#include <cstdint>
#include <memory>
#include <span>

#include "avm1/ScriptAtom.h"
#include "avm1/ScriptRuntime.h"
#include "vm/Atom.h"
#include "vm/VmForward.h"

namespace QzGC {
class GCRoot;
}
namespace coreplayer {
class PlayerAvmCore;
}

namespace avm1 {

class AVM1BridgedObject {
public:
    // Native class ids of the bridged network classes.
    static constexpr int32_t kNetConnectionClass = 2100, kNetStreamClass = 2101, kSharedObjectClass = 2106;

    AVM1BridgedObject(ScriptRuntime& rt, coreplayer::PlayerAvmCore& core, skarvel::ScriptObject* glue);
    virtual ~AVM1BridgedObject();
    AVM1BridgedObject(const AVM1BridgedObject&) = delete;
    AVM1BridgedObject& operator=(const AVM1BridgedObject&) = delete;

    ScriptRuntime& runtime() const { return rt_; }
    coreplayer::PlayerAvmCore& core() const { return core_; }
    skarvel::ScriptObject* glue() const { return glue_; }
    skarvel::Toplevel* toplevel() const;
    // Null until created or attached, and again once detached.
    ScriptObject* avm1Object() const { return avm1Object_ ? avm1Object_->get().object() : nullptr; }
    int32_t nativeClassId() const { return nativeClassId_; }

    // Arguments converted with a visited table (members copied) instead of
    // wrapping objects.
    bool deepCopyArguments = false;

    // Constructs the legacy global class `className` (inside the global's
    // member `scopeName` when given and an object) with the converted
    // arguments and keeps the result when it is an object. False when no
    // object came.
    bool createAVM1Object(const char* className, int32_t nativeClassId, std::span<const skarvel::Atom> args,
                          const char* scopeName = nullptr);
    // Binds a legacy object made elsewhere (shared objects are made by
    // their class's find-or-create operation).
    void attach(ScriptObject* object, int32_t nativeClassId);
    // Lets the legacy object go (its owner went); invoke gives undefined after.
    void detach();

    ScriptAtom convertArgument(skarvel::Atom value);
    skarvel::Atom convertResult(ScriptAtom value);
    // The legacy native method (class id, index) as a function value;
    // undefined when the runtime has no such class.
    ScriptAtom nativeFunction(int32_t index);

    // Runs the legacy method `index` on the legacy object; undefined when
    // there is none. invokeWithLastValue passes `last` unchanged in place of
    // the conversion of the last argument when it is not undefined.
    skarvel::Atom invoke(int32_t index, std::span<const skarvel::Atom> args);
    skarvel::Atom invokeWithArgsArray(int32_t index, skarvel::Atom array);
    skarvel::Atom invokeWithLastValue(int32_t index, std::span<const skarvel::Atom> args, ScriptAtom last);
    // Converts the value and sets it as a member of the legacy object.
    void setAVM1Member(const char* name, skarvel::Atom value);

    // Calls the public function `name` of `receiver` (the object itself when
    // null; subclasses choose another) with the receiver as this and the
    // legacy arguments converted out; the result converted in goes to
    // `out`. False when the property is undefined (nothing called), or when
    // the handler threw: that error goes out as an "asyncError" event on the
    // object (error 2095).
    virtual bool callClientHandler(const char* name, std::span<const ScriptAtom> args,
                                   skarvel::ScriptObject* receiver, ScriptAtom* out);

    // A "netStatus" event on the object. With `info`, its conversion out is
    // the event's info (nothing is dispatched unless that is an object);
    // otherwise a new object with code, level, the extra members, then
    // description and details when given. The dispatch's answer; false when
    // nothing was dispatched or an error was caught (handed to the uncaught
    // error handling).
    struct ExtraMember {
        const char* name;
        skarvel::Atom value;
    };
    bool dispatchNetStatus(const char* code, const char* level, const char* description, const char* details,
                           const ScriptAtom* info, std::span<const ExtraMember> extras = {},
                           bool cancelable = false);

    // A "sync" event on the object with the change list converted out (an
    // array; an empty one when the value is none). False when nothing was
    // dispatched or an error was caught (handed to the uncaught error
    // handling).
    bool dispatchSync(ScriptAtom changeList);

    // The bridge whose legacy object this is; null for others.
    static AVM1BridgedObject* of(const ScriptObject* avm1Object);
    // The bridge of a script-VM object; null for others.
    static AVM1BridgedObject* ofGlue(const skarvel::ScriptObject* glue);

protected:
    // A public property of a script-VM object (undefined when missing).
    skarvel::Atom publicProperty(skarvel::ScriptObject* object, const char* name);

private:
    skarvel::Atom call(int32_t index, std::span<const ScriptAtom> args);

    ScriptRuntime& rt_;
    coreplayer::PlayerAvmCore& core_;
    skarvel::ScriptObject* glue_;
    std::unique_ptr<QzGC::GCRoot> glueRoot_;
    std::unique_ptr<ScriptRoot> avm1Object_;
    int32_t nativeClassId_ = -1;
};

// A connection: handlers of server calls are looked up on its "client"
// (the connection itself when that is not an object); "close" falls back to
// the connection when the client has none.
class NetConnectionBridge : public AVM1BridgedObject {
public:
    using AVM1BridgedObject::AVM1BridgedObject;
    bool callClientHandler(const char* name, std::span<const ScriptAtom> args, skarvel::ScriptObject* receiver,
                           ScriptAtom* out) override;
};

// A stream or a shared object: handlers are looked up on its "client" (the
// object itself when that is not an object).
class ClientBridge : public AVM1BridgedObject {
public:
    using AVM1BridgedObject::AVM1BridgedObject;
    bool callClientHandler(const char* name, std::span<const ScriptAtom> args, skarvel::ScriptObject* receiver,
                           ScriptAtom* out) override;

protected:
    skarvel::ScriptObject* client();
};

// A script-VM responder (the wrapped object of a call's responder): its
// result or status function called with the value converted out. False
// when the wrapper holds no responder or the function is null; an error it
// throws goes to the uncaught error handling.
bool callScriptResponder(AVM1BridgedObject& bridge, const ScriptObject* responder, bool result, ScriptAtom value);

} // namespace avm1
