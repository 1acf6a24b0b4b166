/*
 * Chooses how a network callback reaches content, first by whether the owner is bridged, then by
 * whether the receiver is the owner itself. Without a bridge, or when the receiver wraps no
 * script-VM object, it is a plain method call by name. Event and responder deliveries leave the
 * returned value at its default.
 */
#include "net/rtmp/LegacyClientCalls.h"

#include <string>

#include "avm1/AVM1Bridge.h"
#include "avm1/AVM1BridgedObject.h"
#include "avm1/ScriptRuntime.h"

namespace coreplayer {

using avm1::ScriptAtom;

ScriptAtom callLegacyHandler(avm1::ScriptRuntime& rt, ScriptAtom owner, ScriptAtom receiver, std::string_view name,
                             std::span<const ScriptAtom> args, bool* called) {
    bool took = false;
    ScriptAtom result;
    avm1::AVM1BridgedObject* bridge = avm1::AVM1BridgedObject::of(owner.object());
    // An owned copy, since a string_view need not end in a null and callClientHandler takes a C
    // string.
    const std::string method(name);
    if (!bridge) {
        result = rt.callMethod(receiver, rt.intern(std::string_view(method)), args, &took);
    } else if (receiver.sameWord(owner)) {
        const ScriptAtom first = args.empty() ? ScriptAtom::undefined() : args[0];
        if (method == "onStatus") {
            took = bridge->dispatchNetStatus(nullptr, nullptr, nullptr, nullptr, &first);
        } else if (method == "onSync" && bridge->nativeClassId() == avm1::AVM1BridgedObject::kSharedObjectClass) {
            took = bridge->dispatchSync(first);
        } else {
            took = bridge->callClientHandler(method.c_str(), args, nullptr, &result);
        }
    } else if (avm1::AVM1Bridge::wrappedObject(receiver.object())) {
        // A script-VM Responder: "onResult" to its result function, the
        // statuses and errors to its status function.
        const ScriptAtom value = args.empty() ? ScriptAtom::undefined() : args[0];
        // Other names leave `took` false. After an untaken "_error" answer, processCommand
        // delivers the status to the connection instead.
        if (method == "onResult")
            took = avm1::callScriptResponder(*bridge, receiver.object(), true, value);
        else if (method == "onStatus" || method == "onError")
            took = avm1::callScriptResponder(*bridge, receiver.object(), false, value);
    } else {
        result = rt.callMethod(receiver, rt.intern(std::string_view(method)), args, &took);
    }
    if (called) *called = took;
    return result;
}

} // namespace coreplayer
