// Forward declarations of the VM classes, so headers can name each other
// without pulling in every definition.
#pragma once

#include <cstdint>

namespace QzGC {
class GC;
}

namespace skarvel {

using Atom = uintptr_t;

class AvmCore;
class Toplevel;
class ScriptObject;
class ClassClosure;
class ClassClass;
class Traits;
class TraitsBindings;
class TraitsMetadata;
class VTable;
class MethodInfo;
class MethodSignature;
class MethodEnv;
class FunctionEnv;
class ScriptEnv;
class ScopeTypeChain;
class ScopeChain;
class PoolObject;
class AbcParser;
class AbcEnv;
class Domain;
class DomainEnv;
class DomainMgr;
class CodeContext;
class Exception;
class ExceptionFrame;
struct ExceptionHandler;
class ExceptionHandlerTable;
class CallStackEntry;
class StackTrace;
class MethodFrame;
class NativeMethodFrame;
class ExecutionManager;
class Verifier;
class CodeWriter;
class FrameState;
class NativeTableLoader;
class ClassManifest;
class FunctionObject;
class MethodClosure;
class ArrayObject;
class ErrorObject;
class ErrorClass;
class ObjectClass;
class BuiltinTraits;
class QCache;
class QCachedItem;
class CompatibilityFlags;
class CodeContextCreator;
class Debugger;
class Sampler;
class SampleHook;
class SecondaryHook;
class ScriptBuffer;
class CallStackUnwindGuard;
class String;
class StringFactory;
class Namespace;
class NamespaceSet;
class Multiname;
class TracedMultiname;
class QualifiedNameTable;
class InternTables;
class InlineHashtable;
class HeapAtomTable;
class WeakKeyAtomTable;
class WeakValueAtomTable;
class PrintWriter;
class OutputStream;

struct NativeMethodInfo;
struct NativeClassInfo;
struct ScriptUnwind;

using GprMethodProc = Atom (*)(MethodEnv* env, int32_t argc, Atom* argv);

} // namespace skarvel
