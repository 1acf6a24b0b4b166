// The virtual machine of one player instance: everything shared by the script
// code running on one collector. The core is a root of its collector (scanned
// conservatively), so whatever it points to stays alive.
//
// The embedding derives from it and supplies the abstract operations:
// creating the toplevel, the default API version, interrupt and stack-
// overflow handling.
#pragma once

#include "gc/GCObserver.h"
#include "gc/GCRoot.h"
#include "vm/Atom.h"
#include "vm/AtomConversions.h"
#include "vm/BuiltinTraits.h"
#include "vm/InternTables.h"
#include "vm/Namespace.h"
#include "vm/PrintWriter.h"
#include "vm/StringFactory.h"
#include "vm/VmForward.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace skarvel {

class WorkerState;

// Capacities of the core's three lookup caches.
struct CacheSizes {
    static constexpr uint16_t kDefaultBindings = 32;
    static constexpr uint16_t kDefaultMetadata = 1;
    static constexpr uint16_t kDefaultThird = 32;
    uint16_t bindings = kDefaultBindings;
    uint16_t metadata = kDefaultMetadata;
    uint16_t third = kDefaultThird;
};

// The object whose one operation makes the code context of the built-in
// block (handed to initToplevel by the embedding).
class CodeContextCreator {
public:
    virtual ~CodeContextCreator() = default;
    virtual CodeContext* create(DomainEnv* domainEnv, const CompatibilityFlags* flags) = 0;
};

// What the E4X classes supply to the core's equality and conversions. Until
// they install one (AvmCore::e4x), XML objects compare as plain objects.
class E4XSupport {
public:
    virtual ~E4XSupport() = default;
    // XMLList equality with any value.
    virtual bool xmlListEquals(ScriptObject* list, Atom other) = 0;
    // Both XML: string forms for simple content against text-like nodes,
    // else deep node equality.
    virtual bool xmlEquals(ScriptObject* a, ScriptObject* b) = 0;
    virtual bool hasSimpleContent(ScriptObject* xml) = 0;
    // The E4X node of an XML object.
    virtual void* xmlNode(ScriptObject* xml) = 0;
    // A QName's URI atom (null atom when none) and local-name string.
    virtual Atom qnameUri(ScriptObject* qname) = 0;
    virtual String* qnameLocalName(ScriptObject* qname) = 0;
    virtual String* toXMLString(ScriptObject* xmlOrList) = 0;
};

// An embedding's object made at start-up and destroyed with the core.
class SecondaryHook {
public:
    virtual ~SecondaryHook() = default;
};

// Called by sampleCheck while a sample is pending.
class SampleHook {
public:
    virtual ~SampleHook() = default;
    virtual void sample() = 0;
};

// Told of each new script object, string and namespace while the embedding
// traces allocations; `typeWord` is the object's VTable, or 1 for a string
// and 2 for a namespace (kSampledString, kSampledNamespace).
class AllocationTraceHook {
public:
    virtual ~AllocationTraceHook() = default;
    virtual void newObject(const void* object, uintptr_t typeWord) = 0;
};

// One entry of the regular-expression compile cache. The RegExp code fills
// holder, options, global and hasNamedGroups of the entry it is given.
struct RegExpCacheEntry {
    String* source = nullptr;                 // counted
    String* flags = nullptr;                  // counted
    QzGC::RCObject* holder = nullptr;         // counted
    uint64_t stamp = 0;
    uint32_t useCount = 0;
    int32_t options = 0;
    bool global = false;
    bool hasNamedGroups = false;
};

class AvmCore : public QzGC::GCRoot, public StringFactory {
public:
    static constexpr int32_t kApiCount = InternTables::kApiCount;
    static constexpr int32_t kRegExpCacheSize = 4;
    // Interrupt reasons the core knows of.
    enum InterruptReason : int32_t { kNoInterrupt = 0, kScriptTimeout = 1, kExternalInterrupt = 2, kDropInterrupt = 3 };

    AvmCore(QzGC::GC* gc, int32_t apiSeries);
    ~AvmCore() override;
    AvmCore(const AvmCore&) = delete;
    AvmCore& operator=(const AvmCore&) = delete;
    // Native memory of the fixed-size allocator, so the root covers the whole
    // object (also of a subclass).
    static void* operator new(size_t size);
    static void operator delete(void* p);

    QzGC::GC* GetGC() const { return gc; }
    static AvmCore* getCore(const void* collectedObject) {
        return static_cast<AvmCore*>(QzGC::GC::GetGC(collectedObject)->core());
    }

    // ---- Start-up and loading ---------------------------------------------
    void initBuiltinPool(int32_t debuggerOption);
    Toplevel* initToplevel(CodeContextCreator& codeContextCreator);
    PoolObject* parseActionBlock(ScriptBuffer* code, Toplevel* toplevel, Domain* domain,
                                 const NativeTableLoader* natives, int32_t apiVersion);
    ScriptEnv* handleActionBlock(ScriptBuffer* code, Toplevel* toplevel, const NativeTableLoader* natives,
                                 CodeContext* codeContext, int32_t apiVersion);
    ScriptEnv* prepareActionPool(Toplevel* toplevel, AbcEnv* abcEnv);
    ScriptEnv* initScript(Toplevel* toplevel, AbcEnv* abcEnv, Traits* scriptTraits, Namespace* dxns);
    VTable* newVTable(Traits* traits, VTable* base, Toplevel* toplevel);
    void addLivePool(PoolObject* pool);
    // The global number of the first of `count` new methods.
    int32_t allocMethodNumbers(uint32_t count) {
        int32_t first = methodCounter_;
        methodCounter_ += int32_t(count);
        return first;
    }
    // Every DomainEnv made on this core, held weakly; dead ones read as null.
    void addDomainEnv(DomainEnv* env);
    int32_t domainEnvCount() const { return domainEnvCount_; }
    DomainEnv* domainEnvAt(int32_t index) const;
    void setConsoleStream(OutputStream* stream) { console_.setOutputStream(stream); }
    PrintWriter& console() { return console_; }

    // ---- Verbose output ---------------------------------------------------
    enum VerboseCategory : uint32_t {
        VB_builtins = 0x80000000u,
        VB_parse = 0x40000000u,
        VB_verify = 0x20000000u,
        VB_interp = 0x10000000u,
        VB_traits = 0x04000000u,
        VB_execpolicy = 0x02000000u,
        VB_all = 0xFFFFFFFFu,
    };
    // Whether any of `categories` is on, for `method` when a method filter
    // (verboseOnly) is set; the execution manager keeps the filter's rules.
    bool isVerbose(uint32_t categories, MethodInfo* method = nullptr);

    // ---- Virtual operations, in slot order ----------------------------------
    virtual void setStackBase() {}
    virtual void stackRecoveryOnCatch(int32_t /*catchAction*/) {}
    virtual Debugger* createDebugger(int32_t /*option*/) { return nullptr; }
    virtual SecondaryHook* createSecondaryHook() { return nullptr; }
    virtual Sampler* createSampler();
    virtual void presweep();
    virtual void postsweep();
    virtual void emptyHook() {}
    virtual const char* domainName(Domain* domain);
    virtual Toplevel* createToplevel(AbcEnv* abcEnv) = 0;
    virtual CompatibilityFlags* newCompatibilityFlags(int32_t level);
    virtual int32_t defaultApiVersion() = 0;
    virtual void handleInterrupt(Toplevel* toplevel, int32_t reason) = 0;
    [[noreturn]] virtual void handleStackOverflow(Toplevel* toplevel) = 0;
    virtual String* errorMessage(int32_t id);
    virtual int32_t getLanguageIndex();
    virtual int32_t workerQueryA();
    virtual void* workerQueryB();
    virtual int32_t workerQueryC() { return -1; }

    // ---- Strings (not interned) -------------------------------------------
    String* newStringLatin1(const char* bytes, int32_t length = -1);
    String* newConstantStringLatin1(const char* text);
    String* newStringUTF8(const char* bytes, int32_t length = -1, bool strict = false);
    String* newStringFromCString(const char* text);
    String* newStringUTF16(const uint16_t* units, int32_t length = -1, bool strict = false);
    // `machineOrder` false: every unit is byte-swapped first.
    String* newStringUTF16WithByteOrder(bool machineOrder, const uint16_t* units, int32_t count, bool strict = false);
    String* intToString(int32_t value);
    String* uintToString(uint32_t value);
    String* doubleToString(double value);
    String* concatStrings(String* left, String* right);

    // ---- Interning ----------------------------------------------------------
    String* internString(String* s) { return interns.internString(s); }
    String* internStringAtom(Atom a) { return interns.internString(static_cast<String*>(atomPtr(a))); }
    String* internStringLatin1(const char* bytes, int32_t length = -1) { return interns.internStringLatin1(bytes, length); }
    String* internConstantStringLatin1(const char* text) { return interns.internConstantStringLatin1(text); }
    String* internStringUTF8(const char* bytes, int32_t length = -1, bool strict = false) {
        return interns.internStringUTF8(reinterpret_cast<const uint8_t*>(bytes), length, strict);
    }
    String* internStringUTF16(const uint16_t* units, int32_t length = -1) { return interns.internStringUTF16(units, length); }
    String* internSubstring(String* s, int32_t start, int32_t end) { return interns.internSubstring(s, start, end); }
    String* internInt(int32_t value) { return interns.internInt(value); }
    String* internUint32(uint32_t value) { return interns.internUint32(value); }
    bool findInternedIndexString(uint32_t index, String*& out) { return interns.findInternedIndexString(index, out); }
    String* findInternedUTF8(const char* bytes, int32_t length = -1) {
        return interns.findInternedUTF8(reinterpret_cast<const uint8_t*>(bytes), length);
    }
    // ToString, interned.
    String* internAtom(Atom a);

    // ---- Namespaces and API versions ----------------------------------------
    Namespace* internNamespace(Namespace* ns) { return interns.internNamespace(ns); }
    Namespace* newNamespaceWithApi(String* uri, Namespace::Kind kind, int32_t apiIndex) {
        return interns.newNamespaceWithApi(uri, kind, apiIndex);
    }
    Namespace* newNamespaceForURI(String* uri, Namespace::Kind kind) { return interns.newNamespaceForURI(uri, kind); }
    // From a namespace, a QName or any value's string; API value of the
    // running code.
    Namespace* newNamespace(Atom uri, Namespace::Kind kind = Namespace::kPublic);
    // The E4X Namespace(prefix, uri) construction; null for a non-empty
    // prefix with the empty URI (the caller reports the error).
    Namespace* newNamespaceE4X(Atom prefix, Atom uri, Namespace::Kind kind = Namespace::kPublic);
    Namespace* getVersionedNamespace(Namespace* ns, int32_t apiValue) { return interns.getVersionedNamespace(ns, apiValue); }
    bool isVersionedURI(const String* uri) const { return interns.isVersionedURI(uri); }
    void addVersionedURIs(const char* const* uris) { interns.addVersionedURIs(uris); }
    bool stripVersionMark(String*& uri, int32_t& apiIndex) { return interns.stripVersionMark(uri, apiIndex); }
    // Namespaces of these URIs hold the built-in blocks' own state: code of
    // other blocks that names them reaches namespaces of its own.
    void closeNamespaceURIs(const char* const* uris) { interns.closeURIs(uris); }
    // What code outside the built-in blocks reaches when it names `ns`.
    Namespace* contentNamespace(Namespace* ns) { return interns.contentNamespace(ns); }
    static int32_t apiValue(int32_t apiIndex, int32_t series) { return InternTables::apiValue(apiIndex, series); }
    int32_t currentApiVersion();
    Namespace* getPublicNamespace(int32_t apiIndex) const;
    Namespace* findPublicNamespace() { return getPublicNamespace(apiIndexOfValue(currentApiVersion())); }
    bool isVersionVisible(const Namespace* ns) { return InternTables::isVersionVisible(ns, currentApiVersion()); }
    // The lowest API index whose value in this core's series is `value`.
    int32_t apiIndexOfValue(int32_t value) const { return InternTables::apiIndexOfValue(value, apiSeries); }
    static bool isXMLName(Atom a);
    InternTables& internTables() { return interns; }

    // ---- Boxing --------------------------------------------------------------
    Atom intToAtom(int32_t v) { return skarvel::intToAtom(gc, v); }
    Atom uintToAtom(uint32_t v) { return skarvel::uintToAtom(gc, v); }
    Atom doubleToAtom(double v) { return skarvel::doubleToAtom(gc, v); }
    Atom allocDouble(double v) { return allocDoubleAtom(gc, v); }

    // ---- Conversions (every atom kind) ----------------------------------------
    String* atomToString(Atom a);
    String* string(Atom a) { return atomToString(a); }
    double atomToNumber(Atom a) {
        if (isInteger(a))
            return atomInt(a);
        if (isDouble(a))
            return atomDouble(a);
        return atomToNumberSlow(a);
    }
    double atomToNumberSlow(Atom a);
    double number(Atom a) { return atomToNumber(a); }
    Atom numberAtom(Atom a);
    static bool atomToBoolean(Atom a);
    static bool boolean(Atom a) { return atomToBoolean(a); }
    static Atom booleanAtom(Atom a) { return booleanToAtom(atomToBoolean(a)); }
    int32_t atomToInt32(Atom a) {
        if (isInteger(a) || isBoolean(a))
            return atomInt(a);
        return skarvel::doubleToInt32(atomToNumber(a));
    }
    int32_t integer(Atom a) { return atomToInt32(a); }
    uint32_t atomToUint32(Atom a) { return uint32_t(atomToInt32(a)); }
    uint32_t toUInt32(Atom a) { return atomToUint32(a); }
    static int32_t doubleToInt32(double d) { return skarvel::doubleToInt32(d); }
    // ToPrimitive: an object's defaultValue (no hint: number), else the atom.
    Atom primitive(Atom a);
    String* typeOf(Atom a);
    // Abstract (==), strict (===) equality and a < b, each as a boolean or
    // (compare only) undefined atom.
    // Two int atoms compare as words; everything else takes the full rule.
    Atom abstractEquals(Atom a, Atom b) {
        if ((a & b & kAtomTagMask) == kIntptrType && atomKind(a) == kIntptrType && atomKind(b) == kIntptrType)
            return booleanToAtom(a == b);
        return abstractEqualsSlow(a, b);
    }
    Atom abstractEqualsSlow(Atom a, Atom b);
    Atom equals(Atom a, Atom b) { return abstractEquals(a, b); }
    Atom strictEquals(Atom a, Atom b);
    Atom stricteq(Atom a, Atom b) { return strictEquals(a, b); }
    Atom compare(Atom a, Atom b);
    // The general case of the add instruction (defined with the interpreter's support).
    Atom add(Atom a, Atom b);
    // `is`: null traits is the any type.
    bool isType(Atom a, Traits* t);
    bool istype(Atom a, Traits* t) { return isType(a, t); }
    // Kind tests that return the object or null.
    static ScriptObject* atomToScriptObject(Atom a) { return isObject(a) ? static_cast<ScriptObject*>(atomPtr(a)) : nullptr; }
    ScriptObject* isXML(Atom a);
    ScriptObject* isXMLList(Atom a);
    ScriptObject* isQName(Atom a);
    void* atomToXMLNode(Atom a);
    bool isBuiltinObjectType(Atom a, int32_t builtinType);
    bool isBuiltinTypeOneOf(Atom a, uint32_t mask);
    bool isDictionary(Atom a);
    bool isFunction(Atom a);
    String* escapeElementValue(Atom a);
    String* escapeAttributeValue(Atom a);
    // `a` + `delta` after the number conversion of any value.
    Atom incrementNumber(Atom a, int32_t delta);
    Atom incrementInt(Atom a, int32_t delta) { return intToAtom(int32_t(uint32_t(atomToInt32(a)) + uint32_t(delta))); }

    // ---- Errors and throwing ---------------------------------------------------
    String* formatErrorMessageV(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    // The same for messages with up to nine arguments (%1 to %9); missing
    // ones are left out.
    String* formatErrorMessageArgs(int32_t id, String* const* args, int32_t count);
    String* formatErrorMessage(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr) {
        return formatErrorMessageV(id, a1, a2, a3);
    }
    // Constructs the error class with the message and the id and throws it.
    [[noreturn]] void throwErrorV(ClassClosure* errorClass, int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                                  String* a3 = nullptr);
    [[noreturn]] void throwAtom(Atom a);
    [[noreturn]] void throwException(Exception* e);
    bool willExceptionBeCaught(Exception* e);
    // The first handler of the method's table that covers `pc` and accepts
    // the value, or null; its index (or -1) goes to `outIndex`.
    ExceptionHandler* findExceptionHandler(MethodInfo* info, intptr_t pc, Exception* e, int32_t* outIndex = nullptr);
    ExceptionHandler* findExceptionHandlerOrRethrow(MethodInfo* info, intptr_t pc, Exception* e,
                                                    int32_t* outIndex = nullptr);
    // The exception last thrown; read after ExceptionFrame::beginCatch.
    Exception* exceptionAddr() const { return currentException; }
    void setCurrentException(Exception* e) { currentException = e; }
    StackTrace* newStackTrace();
    // Argument texts of messages.
    String* formatTypeName(Traits* t);
    String* multinameToString(const Multiname* name);
    String* methodToString(MethodInfo* info);
    String* atomToErrorString(Atom a);

    // ---- Interrupts and stack limits --------------------------------------------
    void requestInterrupt(int32_t reason) { interruptRequest.store(reason, std::memory_order_relaxed); }
    void checkInterrupt(MethodEnv* env);
    // The check at backward branches and method entries: a request is handled
    // now, in built-in code deferred, except a time-out, which is never
    // deferred (a built-in loop may run as long as a length content chose).
    void checkInterruptIn(MethodInfo* method, Toplevel* toplevel);
    // The check inside natives whose work grows with a length or count that
    // content chooses: a pending time-out ends them with its error.
    void checkNativeInterrupt(Toplevel* toplevel) {
        if (interruptRequest.load(std::memory_order_relaxed)) [[unlikely]]
            checkInterruptIn(nullptr, toplevel);
    }
    void handleInterruptNow(Toplevel* toplevel, bool now);
    void setStackLimit(uintptr_t limit);
    [[noreturn]] void reportStackOverflow(Toplevel* toplevel);
    void checkStackOverflow(MethodEnv* env);
    // The stack pointer of the caller, as stack checks compare it.
    static uintptr_t stackPointer() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }
    void stackCheck(Toplevel* toplevel) {
        if (stackPointer() < stackLimit)
            reportStackOverflow(toplevel);
    }
    static void setCurrentToplevel(Toplevel* toplevel);
    static Toplevel* currentToplevel();
    static void checkStackFromThreadLocal();

    // ---- Code context and default XML namespace --------------------------------------
    CodeContext* codeContext();
    const CompatibilityFlags* currentCompatibilityFlags();
    Namespace* currentDefaultXmlNamespace();
    void setDxns(MethodFrame* frame, String* uri);
    void setDxnsLate(MethodFrame* frame, Atom uri);
    // What native code without a frame of its own sees.
    Namespace* dxns() { return currentDefaultXmlNamespace(); }

    // ---- Sampling hooks ------------------------------------------------------------
    void setSampleHook(SampleHook* hook);
    void requestSample() { samplePending.store(1, std::memory_order_relaxed); }
    void clearSamplePending() { samplePending.store(0, std::memory_order_relaxed); }
    // Takes a pending sample: the sampler's, then the embedding's hook.
    void sampleCheck();
    bool noScriptOnStack();
    int32_t collectStackMethods(MethodInfo** methods, int32_t capacity);
    String* methodName(MethodInfo* info);

    // ---- Caches -----------------------------------------------------------------------
    QCache* tbCache() const { return bindingCache; }
    QCache* tmCache() const { return metadataCache; }
    QCache* msCache() const { return thirdCache; }
    // The shared empty (null-terminated) secondary supertype list.
    Traits** emptySupertypeList() const { return emptySupertypes_; }
    // The API version code of `pool` runs at (the running code's without one).
    int32_t getAPI(PoolObject* pool);
    void setCacheSize(const CacheSizes& sizes);
    void flushCaches();
    RegExpCacheEntry* regexpCacheLookup(String* source, String* flags, bool& found);
    bool regexpCacheContains(String* source, String* flags) const;
    bool regexpCacheDisabled() const { return regexpCacheOff; }
    ScriptObject* newRegExp(ClassClosure* regexpClass, String* source, String* flags);

    // ---- Fields ---------------------------------------------------------------------
    Sampler* sampler = nullptr;
    uintptr_t stackLimit = 0;
    uintptr_t minStack = 0;
    std::atomic<int32_t> interruptRequest{0};
    // Counts the definitions added to domains, so that name searches that
    // remember where a name was found know when to look again. A reap that
    // frees scope chains moves it too (the searches remember a chain by its
    // address).
    uint32_t definitionEpoch = 0;
    int32_t deferredInterrupt = 0;
    MethodFrame* currentMethodFrame = nullptr;
    std::atomic<int32_t> samplePending{0};
    bool samplingEnabled = false;
    SampleHook* sampleHook = nullptr;
    AllocationTraceHook* allocationTraceHook = nullptr;

    int32_t apiSeries;
    uint32_t apiSeriesBit;
    QzGC::GC* const gc;
    bool legacyE4X = false;
    int32_t languageIndex = -1;
    bool notifyAllThrows = false;

    // Settings, one block that the execution manager reads.
    uint32_t verboseFlags = 0;
    const char* verboseOnly = nullptr;
    bool keepMethodNames = true;
    bool publicVectorNames = true;
    int32_t osrMode = 0;
    int32_t osrThreshold = 0;
    bool osrEnabled = true;
    bool verifyAll = false;
    // Verified bodies may run in their typed form; off, every body is
    // interpreted.
    bool typedBodies = true;
    bool verifyOnly = false;
    bool traceEmitPassOnly = false;
    int32_t settingsWord0 = 0;
    int32_t settingsWord1 = 0;
    uint8_t settingsByte0 = 0;
    uint8_t settingsByte1 = 0;

    ExecutionManager* execMgr = nullptr;
    CallStackEntry* callStack = nullptr;
    ExceptionFrame* exceptionFrame = nullptr;
    Debugger* debugger = nullptr;
    // True while the debugger needs every bytecode frame run hooked (a
    // breakpoint, a step, a trace or a pending stop); otherwise frames run
    // in their fast forms, typed bodies included. The debugger keeps it.
    bool debuggerHooks = false;
    SecondaryHook* secondaryHook = nullptr;
    QCache* bindingCache = nullptr;
    QCache* metadataCache = nullptr;
    QCache* thirdCache = nullptr;
    // One collected word holding the core, for the execution manager.
    AvmCore** coreCell = nullptr;
    // The worker record of the thread running this core (counted; none for a
    // core without workers). Blocking waits leave when it is being stopped.
    WorkerState* workerState = nullptr;
    String* booleanStrings[2] = {};
    BuiltinTraits* traits = &builtinTraits_; // inside the core, so the root covers it
    PoolObject* builtinPool = nullptr;
    Domain* builtinDomain = nullptr;
    CompatibilityFlags* defaultCompatibility = nullptr;
    Namespace* publicNamespace = nullptr;
    const NamespaceSet* publicNamespaces = nullptr;

    // Built-in strings, in the order they are interned.
    String* kconstructor = nullptr;
    String* kundefined = nullptr;
    String* knull = nullptr;
    String* ktrue = nullptr;
    String* kfalse = nullptr;
    String* ktoString = nullptr;
    String* ktoLocaleString = nullptr;
    String* kvalueOf = nullptr;
    String* kvalue = nullptr;
    String* klength = nullptr;
    String* kobject = nullptr;
    String* kboolean = nullptr;
    String* kvoid = nullptr;
    String* knumber = nullptr;
    String* kstring = nullptr;
    String* kxml = nullptr;
    String* kfunction = nullptr;
    String* kglobal = nullptr;
    String* kcallee = nullptr;
    String* kuri = nullptr;
    String* kprefix = nullptr;
    String* kNeedsDxns = nullptr;
    String* kVersion = nullptr;
    String* kanonymousFunc = nullptr; // "<anonymous>", not interned
    String* klittleEndian = nullptr;
    String* kbigEndian = nullptr;
    String* kparent = nullptr;
    String* kattribute = nullptr;
    String* kcomment = nullptr;
    String* kprocessing_instruction = nullptr;
    String* kelement = nullptr;
    String* ktext = nullptr;
    String* kattributeAdded = nullptr;
    String* kattributeRemoved = nullptr;
    String* kattributeChanged = nullptr;
    String* knodeAdded = nullptr;
    String* knodeRemoved = nullptr;
    String* knodeChanged = nullptr;
    String* knamespaceAdded = nullptr;
    String* knamespaceRemoved = nullptr;
    String* knamespaceSet = nullptr;
    String* knameSet = nullptr;
    String* ktextSet = nullptr;
    String* klocalName = nullptr;
    String* kindex = nullptr;
    String* kinput = nullptr;
    String* kemptyCtor = nullptr;
    String* kMath = nullptr;
    String* kNumber = nullptr;
    String* kAsterisk = nullptr;   // "*"
    String* kColon = nullptr;      // ":"
    String* kUnderscore = nullptr; // "_"
    String* kXML1998NS = nullptr;  // the URI bound to the prefix xml
    String* kzero = nullptr;       // "0"
    String* kClassS = nullptr;     // "Class$"
    String* kVectorNumber = nullptr;
    String* kVectorint = nullptr;
    String* kVectoruint = nullptr;
    String* kVectorAny = nullptr;
    String* kExecPolicy = nullptr;
    String* kOSR = nullptr;
    String* cachedChars[128] = {};
    String* knone = nullptr;
    String* knew = nullptr;
    String* kstarting = nullptr;
    String* krunning = nullptr;
    String* kfinishing = nullptr;
    String* kterminated = nullptr;
    String* kfailed = nullptr;
    String* kaborted = nullptr;
    String* kexception = nullptr;
    String* kEmptyString = nullptr;
    Atom kNaN = 0; // a boxed NaN
    E4XSupport* e4x = nullptr;
    Atom nanAtom() const { return kNaN; }

protected:
    PrintWriter console_;

private:
    class Observer : public QzGC::GCObserver {
    public:
        Observer(QzGC::GC* gc, AvmCore* core) : GCObserver(gc), core_(core) {}
        void beforeSweep() override { core_->presweep(); }
        void afterSweep() override { core_->postsweep(); }
        void beforeReap() override { core_->prereap(); }
        void afterReap() override { core_->postreap(); }

    private:
        AvmCore* core_;
    };
    struct LivePoolNode;
    // The strings and namespaces the core holds, in construction order, for
    // their release in reverse.
    String** builtinStringSlot(int32_t index);
    String* internBuiltin(String*& slot, const char* text);
    void releaseBuiltins();
    void purgeLivePools();
    void clearRegExpCache();
    Atom defaultValueOf(Atom object);

    // Around a reap: keeps the function objects of the running frames (their
    // environments are in use), then retires the name searches' results if
    // scope chains were freed.
    void prereap();
    void postreap();

    Exception* currentException = nullptr;
    LivePoolNode* livePools = nullptr;
    Observer observer;
    InternTables interns;
    RegExpCacheEntry regexpCache[kRegExpCacheSize];
    uint64_t regexpLookups = 0;
    uint64_t regexpSingleUseEvictions = 0;
    uint64_t regexpExtraUses = 0;
    bool regexpCacheOff = false;
    bool builtinsInterned = false;
    BuiltinTraits builtinTraits_;
    int32_t methodCounter_ = 0;
    Traits** emptySupertypes_ = nullptr;     // collected, one null word
    QzGC::GCWeakRef** domainEnvs_ = nullptr; // collected array
    int32_t domainEnvCount_ = 0;
    int32_t domainEnvCapacity_ = 0;
};

} // namespace skarvel
