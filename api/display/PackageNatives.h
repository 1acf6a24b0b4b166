// Natives of the script API's free functions: navigation and sending of
// URLs (tevix.net), the multi-byte escapes and class aliases
// (tevix.utils), random bytes (tevix.crypto) and the profiler switch.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

// Null when the player's allowNetworking setting lets `api` run; else the
// details of error 2146: [caller URL, api, the setting's name].
skarvel::ScriptObject* net_networkingRefusal(skarvel::MethodEnv* env, skarvel::String* api);
// Checks and queues a navigation. Null when it was queued (or dropped
// silently); else [error kind (1 SecurityError, 2 IOError), id, details...].
skarvel::ScriptObject* net_navigate(skarvel::MethodEnv* env, skarvel::String* url, skarvel::String* window,
                                    bool post, skarvel::String* bodyText, skarvel::ScriptObject* body,
                                    skarvel::String* headerText, skarvel::String* contentType, bool customHeaders);
// The URL check of sendToURL: null when the URL may be sent to; else as
// net_navigate.
skarvel::ScriptObject* net_sendCheck(skarvel::MethodEnv* env, skarvel::String* url, bool post,
                                     skarvel::String* bodyText, skarvel::ScriptObject* body,
                                     skarvel::String* contentType);
// The same check for URLStream.load, its violations named after it; a
// silent refusal ([0, 0]) leaves the load to its stream's own permission.
skarvel::ScriptObject* net_streamCheck(skarvel::MethodEnv* env, skarvel::String* url, bool post,
                                       skarvel::String* bodyText, skarvel::ScriptObject* body,
                                       skarvel::String* contentType);
// The URL check of NetStream.play of a name on a connection to null: null
// when it may play; else the violation named after it, or [0, 0] for a
// silent refusal (no name to check).
skarvel::ScriptObject* net_playCheck(skarvel::MethodEnv* env, skarvel::String* name);
// The checks of Sound.load before its stream starts: as net_sendCheck, or
// [3, 2049 or 2170, caller, URL] when the upload or the custom headers are
// not permitted (reported as an event, not thrown).
skarvel::ScriptObject* net_soundLoadCheck(skarvel::MethodEnv* env, skarvel::String* url, bool post,
                                          skarvel::String* bodyText, skarvel::ScriptObject* body,
                                          skarvel::String* contentType, bool customHeaders);

skarvel::String* player_escapeMultiByte(skarvel::MethodEnv* env, skarvel::String* text, bool useCodePage);
skarvel::String* player_unescapeMultiByte(skarvel::MethodEnv* env, skarvel::String* text, bool useCodePage);
// The alias registered for the value's class, else for its base class.
skarvel::String* player_getAliasName(skarvel::MethodEnv* env, skarvel::Atom value);
// n random bytes from the kernel (0: null; above 1024: Error 2004).
skarvel::ScriptObject* player_generateRandomBytes(skarvel::MethodEnv* env, uint32_t n);
// Asks an attached script debugger to break; nothing without one.
void player_enterDebugger(skarvel::MethodEnv* env);
void player_showRedrawRegions(skarvel::MethodEnv* env, bool on, uint32_t color);
bool player_watson(skarvel::MethodEnv* env, double n);

// ApplicationDomain.domainMemory of a code context (-1: the root movie's):
// with `set`, attaches the ByteArray (Error 1504 below 1024 bytes) or, for
// null, the scratch memory; answers the attached ByteArray or null.
skarvel::ScriptObject* player_domainMemory(skarvel::MethodEnv* env, int32_t domain, skarvel::ScriptObject* value,
                                           bool set);

// ExternalInterface's container: none on this host, so it is never
// available and every operation (0 evaluate a script text, 1 send a call
// request, 2 register a callback name) answers null.
bool external_available(skarvel::MethodEnv* env);
skarvel::String* external_container(skarvel::MethodEnv* env, int32_t op, skarvel::String* text);

// The profiler's Telemetry class over the player's telemetry connection.
double player_telemetrySpanMarker(skarvel::MethodEnv* env);
bool player_telemetryConnected(skarvel::MethodEnv* env);
void player_telemetrySend(skarvel::MethodEnv* env, skarvel::String* metric, skarvel::Atom value, double start, bool span);
// Content's handlers of profiler commands: false when the player has no
// telemetry, the handler is not a Function or the name is taken; a name that
// is null or begins with "." throws ArgumentError 2004.
bool player_telemetryRegister(skarvel::MethodEnv* env, skarvel::String* name, skarvel::Atom handler);
// True unless a handler of the name was registered by code of another
// security domain (which keeps it).
bool player_telemetryUnregister(skarvel::MethodEnv* env, skarvel::String* name);

namespace coreplayer {
struct TelemetryScriptValue;
// A script value as a telemetry value: primitives, arrays, objects, dates,
// XML, byte arrays, vectors and dictionaries (from content of SWF 10 on),
// with an object met again (also in a cycle) as a reference; functions and
// movie clips are null, and so is what lies beyond a bounded depth and size.
void toTelemetryValue(skarvel::AvmCore* core, skarvel::Atom value, TelemetryScriptValue& out);
} // namespace coreplayer
