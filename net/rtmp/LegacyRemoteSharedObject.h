// The legacy SharedObject's remote objects: a named object of a media
// server mirrored over a legacy NetConnection (RTMP messages of type 19,
// AMF0). "use" on connect; changes of "data" go out as change and removal
// requests at most once per sync interval while no answer is awaited;
// "send" calls the server's handlers; "release" on close. The server's
// events change "data" and reach the object's "onSync" as a list of change
// records; its handler calls reach the object's methods and its statuses
// "onStatus". Given a local path as its persistence, an object is kept on
// the device too: its ".sor" file (the legacy local objects' layout, with
// the server's version and each property's synchronisation state) is read
// when it is made and written at flush, close, clear and shutdown.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "avm1/ScriptAtom.h"

namespace avm1 {
class ScriptRuntime;
}

namespace coreplayer {

struct RemoteSharedObject;

// SharedObject.getRemote(name, remotePath, persistence, secure): the object
// (the same one for the same name, path and flags) or null.
avm1::ScriptAtom getRemoteSharedObject(avm1::ScriptRuntime& rt, std::span<const avm1::ScriptAtom> args);
// The remote object behind a legacy SharedObject; null for local ones.
RemoteSharedObject* remoteSharedObjectOf(avm1::ScriptAtom self);
// The object's methods: connect 0, send 1, flush 2, close 3, getSize 4,
// setFps 5, clear 6.
void callRemoteSharedObject(avm1::ScriptRuntime& rt, RemoteSharedObject& so, int method, avm1::ScriptAtom self,
                            std::span<const avm1::ScriptAtom> args, avm1::ScriptAtom& result);

// From the legacy NetConnection: a shared-object message it received, and
// its transport gone (its objects are disconnected; changes sent and not
// answered are sent again after the next connect).
void remoteSharedObjectMessage(avm1::ScriptRuntime& rt, avm1::ScriptAtom connection, const std::string& payload);
void remoteSharedObjectsDisconnected(avm1::ScriptRuntime& rt, avm1::ScriptAtom connection);
// A message applied to the object whatever its connection, as if "use"
// had been answered (the fuzz target of these messages).
void applyRemoteSharedObjectMessage(avm1::ScriptRuntime& rt, avm1::ScriptAtom self, const uint8_t* bytes,
                                    size_t size);
// Once a frame: pending changes go out when due.
void serviceRemoteSharedObjects(avm1::ScriptRuntime& rt);
// The runtime goes: every remote object is let go.
void shutdownRemoteSharedObjects(avm1::ScriptRuntime& rt);

} // namespace coreplayer
