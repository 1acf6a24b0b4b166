#include "vm/builtins/GlobalNatives.h"

#include "vm/MethodEnv.h"
#include "vm/Toplevel.h"

namespace skarvel {

String* escape(MethodEnv* env, String* s) { return env->toplevel()->escape(s); }
String* unescape(MethodEnv* env, String* s) { return env->toplevel()->unescape(s); }
String* encodeURI(MethodEnv* env, String* uri) { return env->toplevel()->encodeURI(uri); }
String* encodeURIComponent(MethodEnv* env, String* uri) { return env->toplevel()->encodeURIComponent(uri); }
String* decodeURI(MethodEnv* env, String* uri) { return env->toplevel()->decodeURI(uri); }
String* decodeURIComponent(MethodEnv* env, String* uri) { return env->toplevel()->decodeURIComponent(uri); }
bool isNaN(MethodEnv*, double n) { return Toplevel::isNaN(n); }
bool isFinite(MethodEnv*, double n) { return Toplevel::isFinite(n); }
double parseInt(MethodEnv*, String* s, int32_t radix) { return Toplevel::parseInt(s, radix); }
double parseFloat(MethodEnv*, String* s) { return Toplevel::parseFloat(s); }
bool isXMLName(MethodEnv* env, Atom value) { return env->toplevel()->isXMLName(value); }
bool bugzilla(MethodEnv* env, int32_t n) { return env->toplevel()->bugzilla(n); }

void registerClassAlias(MethodEnv* env, String* aliasName, ClassClosure* cls) {
    env->toplevel()->registerClassAlias(aliasName, cls);
}

ClassClosure* getClassByAlias(MethodEnv* env, String* aliasName) {
    return env->toplevel()->getClassByAlias(aliasName);
}

} // namespace skarvel
