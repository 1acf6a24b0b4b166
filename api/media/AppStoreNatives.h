// Natives of EncryptedLocalStore (tevix.data): result codes of the item
// store (0 success, 1 storage access error, 3 no store, 8 not supported),
// turned into errors by the script side. The store is there only for a
// player whose API version is above 14: below that setItem answers 8 and
// the other three do nothing and succeed.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

bool els_isSupported(skarvel::MethodEnv* env);
uint32_t els_setItem(skarvel::MethodEnv* env, skarvel::String* name, skarvel::ScriptObject* data, bool stronglyBound);
// Writes a found item's bytes into `out` (emptied first, position 0).
uint32_t els_getItem(skarvel::MethodEnv* env, skarvel::String* name, skarvel::ScriptObject* out);
uint32_t els_removeItem(skarvel::MethodEnv* env, skarvel::String* name);
uint32_t els_reset(skarvel::MethodEnv* env);
