// The natives of tevix.trace and tevix.sampler: the core's trace levels and
// listener, and its script sampler. Without a sampler (or, for most, for
// content outside the trusted sandboxes) each answers its neutral value.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

// Trace: target below 2 is the file level, else the listener level.
skarvel::Atom sampler_traceSetLevel(skarvel::MethodEnv* env, int32_t level, int32_t target);
int32_t sampler_traceGetLevel(skarvel::MethodEnv* env, int32_t target);
// Null or undefined clears the listener; a function is kept; anything else
// is ArgumentError 1508.
skarvel::Atom sampler_traceSetListener(skarvel::MethodEnv* env, skarvel::Atom f);
skarvel::ScriptObject* sampler_traceGetListener(skarvel::MethodEnv* env);

void sampler_startSampling(skarvel::MethodEnv* env);
void sampler_stopSampling(skarvel::MethodEnv* env);
void sampler_clearSamples(skarvel::MethodEnv* env);
void sampler_pauseSampling(skarvel::MethodEnv* env);
void sampler_sampleInternalAllocs(skarvel::MethodEnv* env, bool on);
void sampler_setSamplerCallback(skarvel::MethodEnv* env, skarvel::ScriptObject* f);
double sampler_getSampleCount(skarvel::MethodEnv* env);
// The iteration state [buffer generation, position, samples left, check], or
// undefined when there is nothing to iterate.
skarvel::Atom sampler_getSamples(skarvel::MethodEnv* env, skarvel::ScriptObject* classFactory);
// The next sample of the state as [kind, time, stack, id, address, type
// tag, size] (stack: null or [name, file, line, id] rows, innermost
// first); null once the buffer changed or no sample is left.
skarvel::ScriptObject* sampler_nextSample(skarvel::MethodEnv* env, skarvel::ScriptObject* state);
// The object of a sample while it lives, else undefined.
skarvel::Atom sampler_sampleObject(skarvel::MethodEnv* env, double address, double id, int32_t tag);
skarvel::Atom sampler_getMemberNames(skarvel::MethodEnv* env, skarvel::Atom o, bool instanceNames);
double sampler_getSize(skarvel::MethodEnv* env, skarvel::Atom o);
// type 0 calls of a method, 1 of a getter, 2 of a setter; -1 when none.
double sampler_getInvocationCount(skarvel::MethodEnv* env, skarvel::Atom obj, skarvel::ScriptObject* qname,
                                  uint32_t type);
bool sampler_isGetterSetter(skarvel::MethodEnv* env, skarvel::Atom obj, skarvel::ScriptObject* qname);
skarvel::ScriptObject* sampler_getLexicalScopes(skarvel::MethodEnv* env, skarvel::ScriptObject* f);
skarvel::Atom sampler_getSavedThis(skarvel::MethodEnv* env, skarvel::ScriptObject* f);
skarvel::String* sampler_getMasterString(skarvel::MethodEnv* env, skarvel::String* s);
