// Calls of the legacy network classes into content: a handler of the
// object (a server call, a status, a remoting header) or of a call's
// responder. A legacy object bridged to a script-VM object (a connection or
// shared object of script-VM content, avm1/AVM1BridgedObject) reaches that
// object instead: "onStatus" becomes a "netStatus" event on it, a shared
// object's "onSync" a "sync" event, other names its client's handlers, and a responder that wraps a script-VM Responder
// gets its result or status function.
#pragma once

#include <span>
#include <string_view>

#include "avm1/ScriptAtom.h"

namespace avm1 {
class ScriptRuntime;
}

namespace coreplayer {

// `owner` is the connection or shared object; `receiver` the owner itself
// or a responder. `called` says whether a handler took the call.
avm1::ScriptAtom callLegacyHandler(avm1::ScriptRuntime& rt, avm1::ScriptAtom owner, avm1::ScriptAtom receiver,
                                   std::string_view name, std::span<const avm1::ScriptAtom> args,
                                   bool* called = nullptr);

} // namespace coreplayer
