// The package-level natives of the VM block; each forwards to its toplevel.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

String* escape(MethodEnv* env, String* s);
String* unescape(MethodEnv* env, String* s);
String* encodeURI(MethodEnv* env, String* uri);
String* encodeURIComponent(MethodEnv* env, String* uri);
String* decodeURI(MethodEnv* env, String* uri);
String* decodeURIComponent(MethodEnv* env, String* uri);
bool isNaN(MethodEnv* env, double n);
bool isFinite(MethodEnv* env, double n);
double parseInt(MethodEnv* env, String* s, int32_t radix);
double parseFloat(MethodEnv* env, String* s);
bool isXMLName(MethodEnv* env, Atom value);
bool bugzilla(MethodEnv* env, int32_t n);
void registerClassAlias(MethodEnv* env, String* aliasName, ClassClosure* cls);
ClassClosure* getClassByAlias(MethodEnv* env, String* aliasName);

} // namespace skarvel
