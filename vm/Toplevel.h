// The global environment of one security domain: generic property access by
// multiname on any atom, the prototype and type of an atom, the error helpers,
// the E4X name conversions, the global functions of the VM block and the
// class-alias registry. Every native method reaches it through its method
// environment; the player derives its own toplevel from it.
#pragma once

#include "gc/GCMember.h"
#include "gc/GCObject.h"
#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class DataInput;
class DataOutput;

class Toplevel : public QzGC::GCFinalizedObject {
public:
    static void* operator new(size_t size, QzGC::GC* gc, int flags = 0) {
        return gc->alloc(size, flags | QzGC::GC::kFinalize | QzGC::GC::kContainsPointers | QzGC::GC::kExact |
                                   QzGC::GC::kZero);
    }
    static void operator delete(void* p) { QzGC::GC::Free(p); }
    static void operator delete(void* p, QzGC::GC*, int) { QzGC::GC::Free(p); }

    explicit Toplevel(AbcEnv* abcEnv);

    // ---- Virtual operations, in table order --------------------------------
    // Clears the tables, the class slots and the manifest.
    ~Toplevel() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    virtual ClassClosure* workerClass() const { return nullptr; }
    virtual ClassClosure* workerDomainClass() const { return nullptr; }
    virtual bool isPrivileged() { return true; }
    virtual uint32_t codePageForCharSet(String* charSet);
    virtual String* readMultiByte(uint32_t codePage, uint32_t length, DataInput* input);
    virtual void writeMultiByte(uint32_t codePage, String* value, DataOutput* output);
    virtual String* decodeSystemString(const char* text);
    // AMF3; an encoding below 3 throws ArgumentError 1508.
    virtual Atom readObject(uint32_t encoding, DataInput* input);
    virtual void writeObject(uint32_t encoding, DataOutput* output, Atom value);
    virtual void onByteArrayCreated(ScriptObject* byteArray);
    // The key under which class aliases register: the domain environment of
    // this toplevel's ABC environment.
    virtual DomainEnv* aliasRegistrationKey();

    // ---- Environment --------------------------------------------------------
    AbcEnv* abcEnv() const { return abcEnv_.value(); }
    DomainEnv* domainEnv() const;
    AvmCore* core() const;
    QzGC::GC* gc() const { return QzGC::GC::GetGC(this); }
    ClassManifest* builtinClasses() const { return builtinClasses_.value(); }
    void setBuiltinClasses(ClassManifest* manifest);
    ScriptEnv* mainEntryPoint() const { return mainEntryPoint_.value(); }
    void setMainEntryPoint(ScriptEnv* env);
    // A built-in class object of the VM block by class id.
    ClassClosure* getBuiltinClass(int32_t classId) const;
    // The global object of the entry script environment, or null.
    ScriptObject* global() const;

    // ---- Property access ---------------------------------------------------
    Atom getProperty(Atom obj, const Multiname* name, VTable* vtable);
    void setProperty(Atom obj, const Multiname* name, Atom value, VTable* vtable);
    void setPropertyWithBinding(Atom obj, const Multiname* name, Atom value, VTable* vtable, uint32_t binding);
    Atom getPublicProperty(Atom obj, String* name);
    void setPublicProperty(Atom obj, String* name, Atom value);
    bool hasProperty(Atom obj, const Multiname* name, VTable* vtable);
    bool in(Atom name, Atom obj);
    // `in` and a read of an interned name's dynamic property along `o` and
    // its delegates. Instances of Object itself override no dynamic access:
    // their inline tables are probed in place, without the virtual steps;
    // any other object answers through its own operations. The read is
    // ScriptObject::getAtomProperty, for an `o` of Object's instance type.
    bool chainHasProperty(ScriptObject* o, String* name);
    Atom plainObjectGet(ScriptObject* o, String* name);
    // The instance vtable of Object when its dynamic table lies inline in
    // the object, else null; found once Object's class is made.
    VTable* plainTableVTable() {
        if (!plainTableVTable_ && objectClass)
            plainTableVTable_ = findPlainTableVTable();
        return plainTableVTable_;
    }
    // Whether Object's instance type declares an interned name in any
    // namespace. The names it declares are its block's strings, held for the
    // core's life, so an address it did not declare never becomes one it
    // does: the last misses are remembered by address.
    bool objectDeclares(Traits* objectTraits, const String* name) {
        const uintptr_t* seen = objectMisses_[objectMissSlot(name)];
        const uintptr_t a = reinterpret_cast<uintptr_t>(name);
        if (seen[0] == a || seen[1] == a)
            return false;
        return objectDeclaresSlow(objectTraits, name);
    }
    Atom instanceOf(Atom value, Atom type);
    // The delegate of an object, else the prototype of the boxing class.
    ScriptObject* toPrototype(Atom value);
    Traits* toTraits(Atom value);
    Traits* toClassITraits(Atom value);
    VTable* toVTable(Atom value);
    uint32_t getBinding(Traits* traits, const Multiname* name);
    uint32_t lookupBinding(Traits* traits, const Multiname* name) { return getBinding(traits, name); }
    uint32_t getBindingAndDeclarer(Traits* traits, const Multiname* name, Traits** declarer);
    Atom callPropertyWithBinding(Atom obj, const Multiname* name, int32_t argc, Atom* argv, VTable* vtable,
                                 uint32_t binding);
    Atom coerce(Atom value, Traits* type);

    // ---- E4X names -----------------------------------------------------------
    void toXMLName(Atom value, Multiname& out);
    Atom toAttributeName(Atom value);
    void getDefaultNamespaceMultiname(const Multiname* in, Multiname& out);
    Namespace* getDefaultXMLNamespace();

    // ---- Errors (each throws) ----------------------------------------------
    [[noreturn]] void throwError(int32_t id, String* a1 = nullptr, String* a2 = nullptr);
    [[noreturn]] void throwTypeError(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    [[noreturn]] void throwTypeErrorWithName(int32_t id, const char* name);
    [[noreturn]] void throwNullArgumentError(const char* name);
    [[noreturn]] void throwNullArgumentError(String* name);
    [[noreturn]] void throwArgumentError(int32_t id, String* a1 = nullptr, String* a2 = nullptr);
    [[noreturn]] void throwArgumentError(int32_t id, const char* a1);
    [[noreturn]] void throwRangeError(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    [[noreturn]] void throwReferenceError(int32_t id, const Multiname* name, const Traits* type = nullptr);
    [[noreturn]] void throwReferenceError(int32_t id, String* name, const Traits* type = nullptr);
    [[noreturn]] void throwVerifyError(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    [[noreturn]] void throwIOError(int32_t id);
    [[noreturn]] void throwMemoryError(int32_t id);
    [[noreturn]] void throwIllegalOperationError(int32_t id);
    [[noreturn]] void throwEOFError(int32_t id);
    [[noreturn]] void throwURIError(int32_t id, String* a1 = nullptr);
    // Any error class of the VM block by class id.
    [[noreturn]] void throwErrorOfClass(int32_t classId, int32_t id, String* a1 = nullptr, String* a2 = nullptr,
                                        String* a3 = nullptr);

    // ---- Global functions -------------------------------------------------------
    String* escape(String* in);
    String* unescape(String* in);
    String* encodeURI(String* uri);
    String* encodeURIComponent(String* uri);
    String* decodeURI(String* uri);
    String* decodeURIComponent(String* uri);
    static bool isNaN(double n);
    static bool isFinite(double n);
    static double parseInt(String* in, int32_t radix);
    static double parseFloat(String* in);
    bool isXMLName(Atom value);
    bool bugzilla(int32_t n);

    // ---- Class aliases ----------------------------------------------------------
    void registerClassAlias(String* aliasName, ClassClosure* cls);
    ClassClosure* getClassByAlias(String* aliasName);
    String* getAliasFromTraits(Traits* traits);
    ClassClosure* getClassForAlias(String* alias);

    // ---- Other ------------------------------------------------------------------
    // ABC's variable-length unsigned integer; VerifyError 1107 above 0x3FFFFFFF.
    uint32_t readU30(const uint8_t*& p) const;
    void internSharedObject(const void* nativeObject, ScriptObject* wrapper);
    ScriptObject* getSharedObject(const void* nativeObject) const;

    // A dense Array over `count` values, made without running the Array
    // constructor (which itself takes a rest array). The Array class object
    // installs its maker when it is created.
    using NewArrayProc = ScriptObject* (*)(Toplevel* toplevel, int32_t count, const Atom* values);
    ScriptObject* newArray(int32_t count = 0, const Atom* values = nullptr);
    NewArrayProc newArrayProc = nullptr;

    // ---- Class slots: each class object stores itself when constructed ------
    QzGC::GCMember<ClassClosure> objectClass;
    QzGC::GCMember<ClassClosure> classClass;
    QzGC::GCMember<ClassClosure> functionClass;
    QzGC::GCMember<ClassClosure> booleanClass;
    QzGC::GCMember<ClassClosure> namespaceClass;
    QzGC::GCMember<ClassClosure> numberClass;
    QzGC::GCMember<ClassClosure> intClass;
    QzGC::GCMember<ClassClosure> uintClass;
    QzGC::GCMember<ClassClosure> stringClass;

protected:
    // The lookup of an alias's registration: `currentOnly` stops after the
    // first domain environment.
    Atom lookupAlias(String* alias, bool currentOnly);
    String* encodeURIImpl(String* uri, bool component);
    String* decodeURIImpl(String* uri, bool component);
    // A property name in the current public namespace.
    void publicName(String* name, Multiname& out);

    QzGC::GCMember<AbcEnv> abcEnv_;
    QzGC::GCMember<ClassManifest> builtinClasses_;
    QzGC::GCMember<ScriptEnv> mainEntryPoint_;
    // Instance traits (tagged 7) to alias name.
    QzGC::GCMember<HeapAtomTable> aliasTable_;
    // Alias name to a weak-value table of registrations.
    QzGC::GCMember<HeapAtomTable> aliasContexts_;
    // Native shared state (tagged 6) to its script wrapper.
    QzGC::GCMember<HeapAtomTable> sharedWrappers_;

private:
    bool objectDeclaresSlow(Traits* objectTraits, const String* name);
    VTable* findPlainTableVTable() const;
    VTable* plainTableVTable_ = nullptr;
    // The miss caches below have two entries a set: with one, two names a
    // loop uses in turn that fall in the same set (where depends only on
    // where the heap put the strings) would miss on every use.
    static constexpr uint32_t kObjectMissSets = 32;
    // Strings of one size sit at the same offsets of their pages: the page
    // bits are folded in, or names of one size would crowd a few sets.
    static uint32_t objectMissSlot(const String* name) {
        uintptr_t a = reinterpret_cast<uintptr_t>(name);
        return uint32_t((a >> 4) ^ (a >> 12)) % kObjectMissSets;
    }
    // Addresses only, never followed; a new miss goes first in its set.
    uintptr_t objectMisses_[kObjectMissSets][2] = {};
    // Names the table of Object.prototype lacked, each with the table's
    // count of added keys then: while the count is the same the name is
    // still absent. Every `in` and read that misses on its own object ends
    // there. Object.prototype lives as long as this toplevel, so no other
    // object takes its address; the names are compared by address only.
    struct PrototypeMiss {
        const String* name;
        const ScriptObject* object;
        uint32_t adds;
    };
    PrototypeMiss prototypeMisses_[kObjectMissSets][2] = {};
    // Whether `o`, the end of a delegate chain with an inline table `t`, is
    // known to lack `name`; else probes and remembers a miss.
    bool chainEndHas(const ScriptObject* o, const InlineHashtable* t, const String* name, Atom key);
    bool chainHas(ScriptObject* o, String* name);
};

// The package functions of the VM block, as their native thunks call them.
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
void registerClassAlias(MethodEnv* env, String* aliasName, ClassClosure* classObject);
ClassClosure* getClassByAlias(MethodEnv* env, String* aliasName);

} // namespace skarvel
