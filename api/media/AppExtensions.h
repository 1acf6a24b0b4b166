// Native extensions: the process-wide table of extension records (one per
// loaded extension, by id), their native libraries opened from the
// application bundle by the rule QelExtension.h states, and the natives of
// ExtensionContext (tevix.external): contexts, their published functions and
// the calls into them with the values handed over.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>
#include <string>

namespace coreplayer {

struct ExtensionRecordInfo {
    std::string extensionId;
    // The extension's folder in the bundle, and what script is given as its
    // directory (a file URL for an application-deployed extension).
    std::string folder, directory;
    std::string platformName, nativeLibrary, initializerName, finalizerName;
    bool appDeployed = false;
    // Info.plist's CTHideQneSymbols: names are looked up as "<id>_<name>".
    bool hideSymbols = false;
};

// The record enters the table; false (nothing entered) when the id is
// already there.
bool addExtensionRecord(const ExtensionRecordInfo& info);
// Whether a descriptor's native library name may be opened at all: a plain
// file name ending in ".so".
bool extensionLibraryNameAllowed(const std::string& name);
// Every context disposed (the player is going), each loaded extension's
// finalizer called and its library closed, the table emptied.
void unloadExtensions();

} // namespace coreplayer

// Natives of tevix.external.ExtensionContext. A context is a handle (-1:
// none was made); the status of the last call is read after it (0, 3500,
// 3501, 3502 or 3503).
// `owner` is the script context, held weakly: once it is collected,
// appext_sweep disposes the context (its finalizer runs once; never after an
// explicit dispose).
int32_t appext_create(skarvel::MethodEnv* env, skarvel::Atom owner, skarvel::String* extensionId,
                      skarvel::String* contextType);
skarvel::Atom appext_call(skarvel::MethodEnv* env, int32_t handle, skarvel::String* name, skarvel::ScriptObject* args);
int32_t appext_status(skarvel::MethodEnv* env);
void appext_dispose(skarvel::MethodEnv* env, int32_t handle);
// Disposes the contexts whose script objects were collected; answers how
// many of this player's contexts are still live.
int32_t appext_sweep(skarvel::MethodEnv* env);
// The status events native code dispatched since the last call, for live
// contexts: [context, code, level, ...]; null when none waits.
skarvel::ScriptObject* appext_takeStatus(skarvel::MethodEnv* env);
// Null for an unknown id.
skarvel::String* appext_directory(skarvel::MethodEnv* env, skarvel::String* extensionId);
