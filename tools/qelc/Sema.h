// Compile-time model of names and types: namespaces, classes and interfaces
// (declared in the sources or read from imported blocks), their members, and
// the table of package-level definitions that names resolve against.
#pragma once

#include "tools/qelc/AbcModel.h"
#include "tools/qelc/Ast.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace qelc {

// A namespace at compile time. Private namespaces are told apart by `id`.
struct NsRef {
    abc::NsKind kind = abc::NsKind::PackageNamespace;
    std::string uri;
    int id = 0;
    bool operator<(const NsRef& o) const { return std::tie(kind, uri, id) < std::tie(o.kind, o.uri, o.id); }
    bool operator==(const NsRef& o) const { return kind == o.kind && uri == o.uri && id == o.id; }
};

// Interned compile-time namespaces; an id is an index into the table.
class NsTable {
public:
    NsTable() { list_.push_back({abc::NsKind::Private, "", -1}); }   // id 0 means none
    uint32_t intern(const NsRef& ns);
    uint32_t newPrivate(const std::string& uri);
    const NsRef& get(uint32_t id) const { return list_[id]; }
    uint32_t publicNs() { return intern({abc::NsKind::PackageNamespace, "", 0}); }
    uint32_t packageNs(const std::string& pkg) { return intern({abc::NsKind::PackageNamespace, pkg, 0}); }
    uint32_t internalNs(const std::string& pkg) { return intern({abc::NsKind::PackageInternal, pkg, 0}); }

private:
    std::vector<NsRef> list_;
    std::map<NsRef, uint32_t> index_;
    int privates_ = 0;
};

enum class Builtin {
    None, Any, Void, Null, Int, Uint, Number, Boolean, String, Object, Array, Function, Class,
    Namespace, QName, XML, XMLList, RegExp, Vector, Math, Date, Error,
};

struct TypeInfo;

struct Signature {
    std::vector<TypeInfo*> params;   // null: any
    std::vector<bool> paramTyped;
    size_t required = 0;
    bool rest = false;               // rest parameter or arguments: extra arguments allowed
    TypeInfo* ret = nullptr;         // null: any (or void when retVoid)
    bool retVoid = false;
};

enum class MemberKind { Var, Const, Method, Getter, Setter, Accessor, Class, Namespace, Function };

struct Member {
    std::string name;
    uint32_t ns = 0;                 // NsTable id
    MemberKind kind = MemberKind::Var;
    TypeInfo* type = nullptr;        // slot type, getter type, class of a class definition
    Signature sig;                   // methods, setters (parameter), functions
    bool isStatic = false;
    bool isFinal = false;
    bool isOverride = false;
    TypeInfo* owner = nullptr;       // declaring class (null: package level)
    uint32_t nsValue = 0;            // Namespace definitions: the namespace they denote
    int fileIndex = -1;              // defining source file (user definitions), -1 imported
    bool hasSetter() const { return kind == MemberKind::Var || kind == MemberKind::Setter || kind == MemberKind::Accessor; }
    bool hasGetter() const { return kind != MemberKind::Setter; }
    bool isMethodLike() const { return kind == MemberKind::Method || kind == MemberKind::Function; }
};

struct TypeInfo {
    std::string name;                // simple name ("Vector.<int>" for applied vectors)
    uint32_t ns = 0;                 // namespace of the definition
    std::string pkg;
    Builtin builtin = Builtin::None;
    bool isInterface = false;
    bool isFinal = false;
    bool isDynamic = true;
    bool complete = false;           // members are known: missing ones are errors on sealed types
    bool isUser = false;
    TypeInfo* base = nullptr;
    std::vector<TypeInfo*> interfaces;
    std::unordered_multimap<std::string, Member*> instance;
    std::unordered_multimap<std::string, Member*> statics;
    uint32_t protectedNs = 0;        // 0: none (0 is never a protected namespace id)
    uint32_t staticProtectedNs = 0;
    uint32_t privateNs = 0;
    TypeInfo* elem = nullptr;        // Vector.<T>: T (null: *)
    bool elemAny = false;
    ClassNode* node = nullptr;
    int fileIndex = -1;
    int classIndex = -1;             // in the output block
    Member* classDef = nullptr;

    bool isNumeric() const { return builtin == Builtin::Int || builtin == Builtin::Uint || builtin == Builtin::Number; }
    bool isPrimitive() const { return isNumeric() || builtin == Builtin::Boolean || builtin == Builtin::String; }
    bool subtypeOf(const TypeInfo* other) const;
    // member lookup along the base chain (and interfaces for interface types)
    Member* findInstance(const std::string& name, const std::vector<uint32_t>& nss) const;
    Member* findStatic(const std::string& name, const std::vector<uint32_t>& nss) const;
    Member* findInstanceAnyNs(const std::string& name) const;
    bool fullyKnown() const;         // this and every base are complete
    std::string displayName() const;
};

// Members every object has through Object, known without its declaration.
bool isObjectMember(const std::string& name);

// Package-level definitions by (namespace id, name).
class DefinitionTable {
public:
    void add(Member* m);
    Member* find(uint32_t ns, const std::string& name) const;
    // every definition of the name in any of the namespaces
    std::vector<Member*> findAll(const std::string& name, const std::vector<uint32_t>& nss) const;
    bool hasPackage(const std::string& pkg) const { return packages_.count(pkg) != 0; }
    void addPackage(const std::string& pkg) { packages_[pkg] = true; }

private:
    std::map<std::pair<uint32_t, std::string>, Member*> defs_;
    std::unordered_multimap<std::string, Member*> byName_;
    std::map<std::string, bool> packages_;
};

// Owner of every type and member, the namespace table and the definitions.
class SemaModel {
public:
    SemaModel();

    NsTable ns;
    DefinitionTable defs;

    TypeInfo* newType();
    Member* newMember();
    // The package-level definition of a class (name and namespace set on t).
    Member* defineClass(TypeInfo* t);

    TypeInfo* builtin(Builtin b) const { return builtins_[size_t(b)]; }
    TypeInfo* anyType() const { return nullptr; }
    // The applied type Vector.<elem> (elem null: Vector.<*>).
    TypeInfo* vectorOf(TypeInfo* elem);
    // Binds the named built-in types to their definitions once imports and
    // user definitions are known; missing ones get placeholders.
    void bindBuiltins();

    // Reads the definitions of an imported block.
    void importBlock(const abc::AbcFile& abc);

private:
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::vector<std::unique_ptr<Member>> members_;
    std::vector<TypeInfo*> builtins_;
    std::map<TypeInfo*, TypeInfo*> vectors_;
    TypeInfo* vectorAny_ = nullptr;
};

} // namespace qelc
