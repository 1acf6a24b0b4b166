// Natives of the network script classes (tevix.net): a load is an id that
// script polls once per timer phase for its bytes and events.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

// Starts a load; `body` is a ByteArray, or null with `bodyText` (or none).
int32_t net_streamLoad(skarvel::MethodEnv* env, skarvel::String* url, skarvel::String* method,
                       skarvel::String* headerText, skarvel::ScriptObject* body, skarvel::String* bodyText,
                       bool explicitContentType, bool deliverErrorBody, bool followRedirects, bool manageCookies,
                       bool useCache, bool authenticate, double idleTimeout, skarvel::String* userAgent);
// Appends received bytes to `into` (a ByteArray, at its end, position kept)
// and returns the events since the last poll: arrays of [type, a, b, text].
skarvel::ScriptObject* net_streamPoll(skarvel::MethodEnv* env, int32_t id, skarvel::ScriptObject* into);
void net_streamClose(skarvel::MethodEnv* env, int32_t id);
// [text, refused name or value (or null), explicit content type].
skarvel::ScriptObject* net_headerText(skarvel::MethodEnv* env, skarvel::ScriptObject* names,
                                      skarvel::ScriptObject* values, skarvel::String* contentType);

// Sockets: an id (0: refused), polled like loads; events are strings.
int32_t net_socketConnect(skarvel::MethodEnv* env, skarvel::String* host, int32_t port);
skarvel::ScriptObject* net_socketPoll(skarvel::MethodEnv* env, int32_t id, skarvel::ScriptObject* into);
// Sends the bytes of `bytes` (a ByteArray) and empties it; the bytes still queued.
uint32_t net_socketSend(skarvel::MethodEnv* env, int32_t id, skarvel::ScriptObject* bytes);
// Security.loadPolicyFile: a policy file for later cross-domain checks.
void net_loadPolicyFile(skarvel::MethodEnv* env, skarvel::String* url);
// Security.sandboxType: the name of the running content's sandbox.
skarvel::String* net_sandboxType(skarvel::MethodEnv* env);
bool net_socketConnected(skarvel::MethodEnv* env, int32_t id);
void net_socketClose(skarvel::MethodEnv* env, int32_t id);

// The legacy XML classes' scanner: every token of `source`, each [kind,
// text, empty, attributes or null], and last the scanner's final status.
skarvel::ScriptObject* xml_tokens(skarvel::MethodEnv* env, skarvel::String* source, bool ignoreWhite);
