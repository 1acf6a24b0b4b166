/*
 * Turns parsed source files into the tables of an ABC block in two phases: declare() builds and
 * checks the symbols, then generate() writes scripts, classes and methods. declare() makes several
 * passes over the whole set of files, because each pass looks up what the earlier ones registered,
 * whatever the order of the files. The second phase finds members and types through maps keyed by
 * syntax node or TypeInfo, such as varMembers_, fnMembers_ and classes_. Namespaces have two kinds
 * of number: ids of sema_.ns, used for lookup, and pool indexes from abcNs(), used in the names
 * written out. Source errors go to diags_ and work continues, so later steps must cope with the
 * null types and members that an error leaves behind.
 */
#include "tools/qelc/CodeGen.h"

#include "tools/qelc/AbcError.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace qelc {

using namespace abc;

CodeGen::CodeGen(SemaModel& sema, AbcFile& out, Diagnostics& diags, CodeGenOptions options)
    : sema_(sema), out_(out), diags_(diags), options_(options) {}

CodeGen::~CodeGen() = default;

void CodeGen::error(FileCtx& f, SourceLoc loc, const std::string& msg) { diags_.error(f.src->path, loc, msg); }
void CodeGen::error(FnCtx& ctx, SourceLoc loc, const std::string& msg) { error(*ctx.file, loc, msg); }

// ---------------------------------------------------------------- pools

uint32_t CodeGen::abcNs(uint32_t nsId) {
    // nsMap_ goes from a sema_.ns id to a pool index, with -1 for a namespace not yet in the pool.
    if (nsId >= nsMap_.size()) nsMap_.resize(nsId + 1, -1);
    if (nsMap_[nsId] >= 0) return uint32_t(nsMap_[nsId]);
    const NsRef& n = sema_.ns.get(nsId);
    // Storing the index matters most for private namespaces: newPrivateNamespace() runs once per
    // id, so every name in one private namespace refers to the same pool entry.
    uint32_t index = n.kind == NsKind::Private ? out_.newPrivateNamespace(n.uri) : out_.addNamespace(n.kind, n.uri);
    nsMap_[nsId] = index;
    return index;
}

// Takes an id of sema_.ns, not a pool index. Code that already holds a pool index, as
// fillReservedClasses() does, calls out_.addQName() directly.
uint32_t CodeGen::qname(uint32_t nsId, const std::string& name) { return out_.addQName(abcNs(nsId), name); }

// Builds the same name as qname() but with the attribute kind, for access written as @name.
uint32_t CodeGen::qnameAttr(uint32_t nsId, const std::string& name) {
    Multiname m = Multiname::qname(abcNs(nsId), out_.addString(name));
    m.kind = MnKind::QNameA;
    return out_.addMultiname(m);
}

// Gives the pool index that names a type, where 0 stands for the untyped "*". A null TypeInfo
// therefore needs no special handling by callers, whether it comes from "*", a missing declaration
// or a type that was not found.
uint32_t CodeGen::typeName(TypeInfo* t) {
    if (!t) return 0;
    if (t->builtin == Builtin::Void) return qname(sema_.ns.publicNs(), "void");
    if (t->builtin == Builtin::Null) return 0;
    if (t->elem || t->elemAny) {
        TypeInfo* vec = sema_.builtin(Builtin::Vector);
        // The package namespace is the fallback when no Vector class is bound, so that a name can
        // still be formed.
        uint32_t base = qname(vec ? vec->ns : sema_.ns.packageNs("__AS3__.vec"), "Vector");
        // Recursion handles nested vectors: Vector.<Vector.<int>> applies Vector to the name of
        // Vector.<int>. For Vector.<*> the element is null, so the argument is name 0.
        return out_.addTypeName(base, typeName(t->elem));
    }
    return qname(t->ns, t->name);
}

namespace {
constexpr const char* kAS3NamespaceUri = "http://vexli.com/AS3/2006/builtin";
}

// Lists the namespaces in which an unqualified name is searched at run time, as sema_.ns ids
// without duplicates. Function-level `use namespace` entries come first, from the inner function
// outwards, then those of the file, the class, the package and the imports.
std::vector<uint32_t> CodeGen::openNamespaces(FnCtx& ctx) {
    // The cache key is built from the lengths of the openNs lists alone. With 2 entries in the
    // file and 1 in a single function it is 2 * 31 + 1 + 1 = 64. Adding an entry changes a length
    // and refreshes the list, so openNs must be changed by appending, not by replacing entries in
    // place.
    size_t key = ctx.file->openNs.size();
    for (FnCtx* c = &ctx; c; c = c->parent) key = key * 31 + c->openNs.size() + 1;
    if (key == ctx.nsCacheKey) return ctx.nsCache;
    std::vector<uint32_t> nss;
    auto add = [&](uint32_t n) {
        for (uint32_t x : nss)
            if (x == n) return;
        nss.push_back(n);
    };
    for (FnCtx* c = &ctx; c; c = c->parent)
        for (uint32_t n : c->openNs) add(n);
    for (uint32_t n : ctx.file->openNs) add(n);
    if (ctx.file->privateNs) add(ctx.file->privateNs);
    if (ctx.cls) {
        add(ctx.cls->privateNs);
        // Each class has protected namespaces of its own, so inherited protected members are
        // reachable only if those of the bases are open too. Private namespaces are added for
        // ctx.cls alone, which keeps private members of a base out of reach.
        for (TypeInfo* t = ctx.cls; t; t = t->base) {
            if (t->protectedNs) add(t->protectedNs);
            if (t->staticProtectedNs) add(t->staticProtectedNs);
        }
    }
    add(sema_.ns.publicNs());
    add(sema_.ns.internalNs(ctx.pkg));
    if (!ctx.pkg.empty()) add(sema_.ns.packageNs(ctx.pkg));
    for (uint32_t n : ctx.file->wildcardNs) add(n);
    // A namespace set cannot be limited to one name, so importing a.b.C opens all of a.b here.
    // lookupDefinition() is stricter and applies a single import to its own name only.
    for (auto& [name, n] : ctx.file->singleImports) add(n);
    add(sema_.ns.packageNs("__AS3__.vec"));
    // The built-in classes' AS3 methods are open in content code, as in the
    // language's default dialect; the built-in block itself (compiled with
    // class ids) names them explicitly.
    if (options_.classIds.empty()) add(sema_.ns.intern({abc::NsKind::Namespace, kAS3NamespaceUri, 0}));
    ctx.nsCache = nss;
    ctx.nsCacheKey = key;
    return nss;
}

uint32_t CodeGen::openNsSet(FnCtx& ctx) {
    std::vector<uint32_t> ids = openNamespaces(ctx);
    std::vector<uint32_t> abcIds;
    for (uint32_t id : ids) abcIds.push_back(abcNs(id));
    // Looked up by pool indexes in list order, so the same namespaces in another order make a
    // separate set.
    auto it = nsSetCache_.find(abcIds);
    if (it != nsSetCache_.end()) return it->second;
    uint32_t set = out_.addNsSet(abcIds);
    nsSetCache_[abcIds] = set;
    return set;
}

// A name resolved at run time against the open namespaces, for when the compiler has no definite
// member. The name "*" becomes string 0, which means any name.
uint32_t CodeGen::dynName(FnCtx& ctx, const std::string& name, bool attr) {
    Multiname m = Multiname::multiname(name == "*" ? 0 : out_.addString(name), openNsSet(ctx));
    if (attr) m.kind = MnKind::MultinameA;
    return out_.addMultiname(m);
}

// As dynName(), but the name itself comes from the operand stack at run time, as in a[b]. Only the
// namespace set and the attribute flag are fixed at compile time.
uint32_t CodeGen::lateName(FnCtx& ctx, bool attr) {
    Multiname m = Multiname::multinameL(openNsSet(ctx));
    if (attr) m.kind = MnKind::MultinameLA;
    return out_.addMultiname(m);
}

uint32_t CodeGen::activationNs() { return sema_.ns.publicNs(); }

// Adds to the open namespaces those of the interfaces reachable from the receiver, since interface
// methods are not declared in public. The URI must be spelled as memberNs() spells it: interface
// IShape in package a.b gives "a.b:IShape", and IShape in the unnamed package gives "IShape". The
// result can hold duplicates.
std::vector<uint32_t> CodeGen::memberNamespaces(FnCtx& ctx, TypeInfo* receiver) {
    std::vector<uint32_t> nss = openNamespaces(ctx);
    // interface members live in the interface's own namespace
    std::vector<TypeInfo*> work{receiver};
    size_t guard = 0;
    // No visited set is kept, so the guard bounds the walk at 999 types should the interface graph
    // contain a loop or many repeated paths.
    while (!work.empty() && ++guard < 1000) {
        TypeInfo* t = work.back();
        work.pop_back();
        if (!t) continue;
        if (t->isInterface) nss.push_back(sema_.ns.intern({NsKind::Namespace, t->pkg.empty() ? t->name : t->pkg + ":" + t->name, 0}));
        for (TypeInfo* i : t->interfaces) work.push_back(i);
    }
    return nss;
}

// Returns null both for an unknown type and for a name that is not found, so the caller decides
// between a dynamic access and an error.
Member* CodeGen::findMember(FnCtx& ctx, TypeInfo* t, const std::string& name, bool isStatic) {
    if (!t) return nullptr;
    std::vector<uint32_t> nss = memberNamespaces(ctx, t);
    if (isStatic) return t->findStatic(name, nss);
    Member* m = t->findInstance(name, nss);
    // Parent interfaces are searched separately because each one keeps its members in its own
    // namespace. The first match ends the walk.
    if (!m && t->isInterface) {
        std::vector<TypeInfo*> work(t->interfaces.begin(), t->interfaces.end());
        size_t guard = 0;
        while (!work.empty() && !m && ++guard < 1000) {
            TypeInfo* i = work.back();
            work.pop_back();
            m = i->findInstance(name, memberNamespaces(ctx, i));
            for (TypeInfo* j : i->interfaces) work.push_back(j);
        }
    }
    return m;
}

// ---------------------------------------------------------------- declarations

static std::string qualifiedName(const std::string& pkg, const std::string& name) {
    // The colon form, "a.b:C", serves namespace URIs and messages. The class-id table uses the
    // dotted form of qualifiedClassName(), so the two must not be mixed.
    return pkg.empty() ? name : pkg + ":" + name;
}

// Chooses the namespace of a definition from its attributes. A null owner means a definition
// outside any class. A user namespace is tried first, then the rule for interfaces, then the
// access attribute, and internal is the default. An id is returned even after an error, so that
// declaration can go on.
uint32_t CodeGen::memberNs(FileCtx& f, const Attrs& a, TypeInfo* owner, const std::string& pkg, bool inPackage) {
    NsTable& ns = sema_.ns;
    if (!a.userNs.empty()) {
        // a namespace constant visible here: class statics first, then definitions
        if (owner) {
            // A namespace constant of the class itself hides one of the same name at package
            // level.
            auto range = owner->statics.equal_range(a.userNs);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second->kind == MemberKind::Namespace) return it->second->nsValue;
        }
        // Called without reporting, so that a failed search gives the single message below.
        Member* m = lookupDefinition(f, a.userNs, pkg, a.userNsLoc, false);
        if (m && m->kind == MemberKind::Namespace) return m->nsValue;
        error(f, a.userNsLoc, "Namespace " + a.userNs + " was not found.");
        return ns.publicNs();
    }
    int count = int(a.isPublic) + int(a.isPrivate) + int(a.isProtected) + int(a.isInternal);
    if (count > 1) error(f, a.loc, "Only one access attribute may be used per definition.");
    if (owner && owner->isInterface) {
        if (count) error(f, a.loc, "Interface members cannot be declared public, private, protected, or internal.");
        // Interface members live in a namespace named after the interface. memberNamespaces()
        // interns the same URI to find them, and checkClass() compares against it.
        return ns.intern({NsKind::Namespace, qualifiedName(owner->pkg, owner->name), 0});
    }
    // Public has two meanings. On a class member, or outside a package, it is the plain public
    // namespace; on a definition in package a.b it is the namespace of that package, which is what
    // an import of a.b opens.
    if (a.isPublic) return owner || !inPackage ? ns.publicNs() : ns.packageNs(pkg);
    if (owner && a.isPrivate) return owner->privateNs;
    if (owner && a.isProtected) return a.isStatic ? owner->staticProtectedNs : owner->protectedNs;
    if (!owner && (a.isPrivate || a.isProtected))
        error(f, a.loc, "The private and protected attributes can only be used on class members.");
    return ns.internalNs(pkg);
}

// Must run before generate(). Each FileCtx keeps a pointer into files, and several maps keep
// addresses of nodes and declarations, so neither the vector nor the tree may be moved or resized
// while this object is in use.
void CodeGen::declare(std::vector<SourceFile>& files) {
    for (size_t i = 0; i < files.size(); ++i) {
        auto f = std::make_unique<FileCtx>();
        f->index = int(i);
        f->src = &files[i];
        files_.push_back(std::move(f));
    }
    // namespaces first: member attributes name them
    for (auto& f : files_) {
        // Goes into packages but not into classes, whose namespaces are handled by declareClass().
        // Imports are stored on the file, so one written in a package block applies to the whole
        // file.
        std::function<void(const std::vector<Stmt*>&, const std::string&, bool)> walk =
            [&](const std::vector<Stmt*>& items, const std::string& pkg, bool inPackage) {
                for (Stmt* s : items) {
                    if (!s) continue;
                    if (s->kind == StmtKind::Package) {
                        sema_.defs.addPackage(s->name);
                        walk(s->list, s->name, true);
                    } else if (s->kind == StmtKind::Namespace) {
                        Member* m = sema_.newMember();
                        m->name = s->name;
                        m->kind = MemberKind::Namespace;
                        m->ns = memberNs(*f, s->attrs, nullptr, pkg, inPackage);
                        m->fileIndex = f->index;
                        // Without a value, namespace ns in package a.b gets the URI "a.b:ns". A
                        // string literal replaces it, and any other value is an error that keeps
                        // the default.
                        std::string uri = qualifiedName(pkg, s->name);
                        if (s->e1 && s->e1->kind == ExprKind::String) uri = s->e1->name;
                        else if (s->e1) error(*f, s->e1->loc, "A namespace value must be a string literal.");
                        m->nsValue = sema_.ns.intern({NsKind::Namespace, uri, 0});
                        m->type = nullptr;
                        if (sema_.defs.find(m->ns, m->name)) error(*f, s->loc, "Duplicate definition of " + s->name + ".");
                        sema_.defs.add(m);
                        nsMembers_[s] = m;
                        f->definitions.push_back(m);
                    } else if (s->kind == StmtKind::Import) {
                        const std::string& n = s->name;
                        size_t dot = n.rfind('.');
                        // A name without a dot refers to the unnamed package, and
                        // definitionNamespaces() searches its public names anyway.
                        if (dot == std::string::npos) continue;
                        std::string p = n.substr(0, dot), last = n.substr(dot + 1);
                        uint32_t pns = sema_.ns.packageNs(p);
                        // "a.b.*" opens a.b for every name, while "a.b.C" only maps the name C to
                        // a.b.
                        if (last == "*") f->wildcardNs.push_back(pns);
                        else f->singleImports[last] = pns;
                    }
                }
            };
        walk(f->src->items, "", false);
    }
    // Definitions of all files are registered before any type name is looked up, so that files and
    // classes can refer to each other in any order.
    for (auto& f : files_) declareFile(*f);
    // Sits between declaring and resolving: classes from the sources are in sema_.defs by now, and
    // resolveFile() already asks sema_.builtin() for Object and void.
    sema_.bindBuiltins();
    for (auto& f : files_) {
        for (auto& use : f->uses) {
            const std::string& pkg = use.second;
            // A use directive may carry more directives in its list. They are handled with it, in
            // the package where the directive stands.
            std::vector<Stmt*> all{use.first};
            for (Stmt* x : use.first->list) all.push_back(x);
            for (Stmt* u : all) {
                if (u->e1 && u->e1->kind == ExprKind::Ident && !u->e1->qual) {
                    Member* m = lookupDefinition(*f, u->e1->name, pkg, u->e1->loc, false);
                    // Takes effect at once for the following directives, because
                    // lookupDefinition() also searches openNs. This is why the directives are
                    // handled in source order.
                    if (m && m->kind == MemberKind::Namespace) f->openNs.push_back(m->nsValue);
                    else error(*f, u->e1->loc, "Namespace " + u->e1->name + " was not found.");
                } else if (u->e1) {
                    error(*f, u->e1->loc, "A namespace name is expected.");
                }
            }
        }
    }
    // Types and signatures must be complete in every file before the next two steps, which copy
    // types from base members and compare signatures across files.
    for (auto& f : files_) resolveFile(*f);
    std::set<TypeInfo*> joined;
    // The set is shared by all files, so a class already joined as the base of another is not done
    // again. Joining must finish before checkClass(), which asks members whether they have a
    // getter or a setter.
    for (auto& f : files_)
        for (TypeInfo* t : f->classes) joinInheritedAccessorHalves(t, joined);
    for (auto& f : files_)
        for (TypeInfo* t : f->classes) checkClass(*f, t);
}

// The nearest member of a base class that an instance member of t overrides
// (same name; a protected member in the base's own protected namespace).
Member* CodeGen::overriddenMember(TypeInfo* t, const Member* m) const {
    Member* baseMember = nullptr;
    for (TypeInfo* b = t->base; b && !baseMember; b = b->base) {
        // Protected namespaces differ per class, so the one to look for is replaced at each step
        // up. For a protected member of B extends A, the search in A uses the protected namespace
        // of A. Private members of a base have their own namespace and do not match.
        uint32_t n = (m->ns == t->protectedNs && b->protectedNs) ? b->protectedNs : m->ns;
        auto range = b->instance.equal_range(m->name);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second->ns == n) baseMember = it->second;
    }
    return baseMember;
}

// An override of one half of an inherited getter/setter pair keeps the other
// half (the VM merges the traits the same way), so a class that overrides
// only the setter still reads through the inherited getter. Bases first, so
// that a chain of half overrides joins all the way down.
void CodeGen::joinInheritedAccessorHalves(TypeInfo* t, std::set<TypeInfo*>& done) {
    // The class is marked before the recursion into its base, so each class is handled once and
    // the recursion ends.
    if (!t || t->isInterface || !done.insert(t).second) return;
    joinInheritedAccessorHalves(t->base, done);
    auto found = classes_.find(t);
    // Classes without an entry in classes_ were not declared from these files, so there are no
    // methods of theirs to adjust.
    if (found == classes_.end()) return;
    for (auto& [fn, m] : found->second.methods) {
        if (m->isStatic || !m->isOverride || (m->kind != MemberKind::Getter && m->kind != MemberKind::Setter)) continue;
        Member* base = overriddenMember(t, m);
        if (!base || base->kind == MemberKind::Method || base->kind == MemberKind::Var ||
            base->kind == MemberKind::Const)
            continue;
        // Suppose A has both halves of x, and B extends A and C extends B each override only the
        // setter. B.x becomes an accessor first, so C.x finds a getter in B.x and becomes one too.
        // The type is taken from the base because a lone setter has no getter to supply it.
        if (m->kind == MemberKind::Setter && base->hasGetter()) {
            m->kind = MemberKind::Accessor;
            m->type = base->type;
        } else if (m->kind == MemberKind::Getter && base->hasSetter()) {
            m->kind = MemberKind::Accessor;
        }
    }
}

// A class written outside the package block belongs to the file alone: it
// lives in a private namespace of the file, open only to the file's own code,
// so no other script can name it or collide with it.
void CodeGen::declareFile(FileCtx& f) {
    // Has to come before declareItems(), since declareClass() uses privateNs for such classes. The
    // file index keeps two files of the same name apart, as in "Main.as$0" and "Main.as$3". A path
    // without a slash is used whole.
    for (Stmt* s : f.src->items)
        if (s && s->kind == StmtKind::Class && !f.privateNs) {
            std::string file = f.src->path.substr(f.src->path.find_last_of('/') + 1);
            f.privateNs = sema_.ns.newPrivate(file + "$" + std::to_string(f.index));
        }
    declareItems(f, f.src->items, "", false);
}

// Registers a function or method and returns its Member. The getter and the setter of one property
// share a Member, so two FunctionNodes can map to the same one in fnMembers_ and in the method
// list of the class.
Member* CodeGen::declareFunctionMember(FileCtx& f, FunctionNode* fn, TypeInfo* owner, const std::string& pkg) {
    bool isStatic = fn->attrs.isStatic;
    uint32_t nsId = memberNs(f, fn->attrs, owner, pkg, !pkg.empty() || owner);
    auto* map = owner ? (isStatic ? &owner->statics : &owner->instance) : nullptr;
    Member* existing = nullptr;
    if (map) {
        auto range = map->equal_range(fn->name);
        // The same name may be declared again in another namespace, so a clash needs both the name
        // and the namespace to match.
        for (auto it = range.first; it != range.second; ++it)
            if (it->second->ns == nsId) existing = it->second;
    } else {
        existing = sema_.defs.find(nsId, fn->name);
    }
    if (existing) {
        bool pair = (existing->kind == MemberKind::Getter && fn->kind == FnKind::Setter) ||
                    (existing->kind == MemberKind::Setter && fn->kind == FnKind::Getter);
        // The second half only turns the kind into Accessor. Code that needs the flags or the
        // signature of one half has to read them from its FunctionNode.
        if (pair) {
            existing->kind = MemberKind::Accessor;
            return existing;
        }
        error(f, fn->loc, "Duplicate function definition.");
        return existing;
    }
    Member* m = sema_.newMember();
    m->name = fn->name;
    m->ns = nsId;
    m->owner = owner;
    m->isStatic = isStatic;
    m->isFinal = fn->attrs.isFinal;
    m->isOverride = fn->attrs.isOverride;
    m->fileIndex = f.index;
    m->kind = fn->kind == FnKind::Getter ? MemberKind::Getter
            : fn->kind == FnKind::Setter ? MemberKind::Setter
            : owner ? MemberKind::Method : MemberKind::Function;
    if (map) map->emplace(fn->name, m);
    else sema_.defs.add(m);
    return m;
}

// Sorts the items outside classes into definitions and code. Statements that declare nothing go to
// f.code together with their package, in source order.
void CodeGen::declareItems(FileCtx& f, const std::vector<Stmt*>& items, const std::string& pkg, bool inPackage) {
    for (Stmt* s : items) {
        if (!s) continue;
        switch (s->kind) {
        case StmtKind::Package:
            if (inPackage) error(f, s->loc, "Packages cannot be nested.");
            declareItems(f, s->list, s->name, true);
            break;
        case StmtKind::Class:
            declareClass(f, s->cls, pkg, inPackage);
            break;
        case StmtKind::Function: {
            FunctionNode* fn = s->fn;
            if (fn->kind != FnKind::Normal) error(f, fn->loc, "Getters and setters are only allowed in classes.");
            if (!fn->body && !fn->attrs.isNative) error(f, fn->loc, "A function must have a body.");
            Member* m = declareFunctionMember(f, fn, nullptr, pkg);
            fnMembers_[fn] = m;
            f.functions.push_back(fn);
            f.definitions.push_back(m);
            break;
        }
        case StmtKind::Var: {
            std::vector<Member*> ms;
            for (VarDecl& d : s->vars) {
                Member* m = sema_.newMember();
                m->name = d.name;
                m->kind = s->isConst ? MemberKind::Const : MemberKind::Var;
                m->ns = memberNs(f, s->attrs, nullptr, pkg, inPackage);
                m->fileIndex = f.index;
                // Repeating a var in the same file is allowed and reuses the first member. A
                // const, a change between var and const, or a second file is an error. The
                // declaration is remembered by address, so that generateFile() gives it no second
                // slot.
                if (sema_.defs.find(m->ns, m->name)) {
                    Member* old = sema_.defs.find(m->ns, m->name);
                    if (old->fileIndex != f.index || old->kind != m->kind || m->kind == MemberKind::Const)
                        error(f, d.loc, "Duplicate definition of " + d.name + ".");
                    else
                        redeclared_.insert(&d);
                    // The old member is stored as well, so that ms keeps one entry per declaration
                    // and can be read by the same index as s->vars.
                    ms.push_back(old);
                    continue;
                }
                sema_.defs.add(m);
                ms.push_back(m);
                f.definitions.push_back(m);
            }
            varMembers_[s] = ms;
            f.varStmts.push_back(s);
            // Variables are also code, because an initializer may have to run at its place among
            // the other statements.
            f.code.emplace_back(s, pkg);
            break;
        }
        // Already dealt with by the first pass of declare().
        case StmtKind::Namespace:
        case StmtKind::Import:
            break;
        case StmtKind::UseNamespace:
            f.uses.emplace_back(s, pkg);
            break;
        case StmtKind::Include:
            error(f, s->loc, "The include directive is not supported.");
            break;
        default:
            f.code.emplace_back(s, pkg);
            break;
        }
    }
}

// Registers a class and its members without looking up any type. The base, interfaces, variable
// types and signatures wait for resolveClass(), since they may name classes not declared yet.
void CodeGen::declareClass(FileCtx& f, ClassNode* c, const std::string& pkg, bool inPackage) {
    NsTable& ns = sema_.ns;
    TypeInfo* t = sema_.newType();
    t->name = c->name;
    t->pkg = pkg;
    t->isUser = true;
    t->complete = true;
    t->node = c;
    t->fileIndex = f.index;
    t->isInterface = c->isInterface;
    t->isFinal = c->attrs.isFinal;
    t->isDynamic = c->attrs.isDynamic;
    if (c->attrs.isPrivate || c->attrs.isProtected)
        error(f, c->loc, "The private and protected attributes can only be used on class members.");
    // In package a.b a public class goes to the namespace of a.b and any other to the internal
    // one. Outside a package a public class is plainly public, and any other goes to the private
    // namespace that declareFile() made for the file.
    t->ns = c->attrs.isPublic ? (inPackage ? ns.packageNs(pkg) : ns.publicNs())
                              : (inPackage ? ns.internalNs(pkg) : f.privateNs);
    std::string qual = qualifiedName(pkg, c->name);
    t->privateNs = ns.newPrivate(qual);
    // Interfaces get no protected namespaces. Code that walks through types therefore tests
    // protectedNs before using it.
    if (!c->isInterface) {
        t->protectedNs = ns.intern({NsKind::Protected, qual, 0});
        t->staticProtectedNs = ns.intern({NsKind::StaticProtected, qual, 0});
    }
    if (sema_.defs.find(t->ns, t->name)) error(f, c->loc, "Duplicate class definition: " + c->name + ".");
    Member* def = sema_.defineClass(t);
    f.classes.push_back(t);
    f.definitions.push_back(def);
    ClassExtra& x = classes_[t];
    x.file = &f;
    x.pkg = pkg;
    for (Stmt* s : c->members) {
        if (!s) continue;
        switch (s->kind) {
        case StmtKind::Var: {
            if (c->isInterface) {
                error(f, s->loc, "A variable cannot be declared in an interface.");
                break;
            }
            std::vector<Member*> ms;
            for (VarDecl& d : s->vars) {
                Member* m = sema_.newMember();
                m->name = d.name;
                m->kind = s->isConst ? MemberKind::Const : MemberKind::Var;
                m->isStatic = s->attrs.isStatic;
                m->owner = t;
                m->fileIndex = f.index;
                m->ns = memberNs(f, s->attrs, t, pkg, true);
                auto& map = m->isStatic ? t->statics : t->instance;
                bool dup = false;
                // Variables clash when both name and namespace agree, so a private x and a public
                // x can stand side by side in one class.
                auto range = map.equal_range(d.name);
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second->ns == m->ns) dup = true;
                if (dup) {
                    error(f, d.loc, "Duplicate variable definition: " + d.name + ".");
                    continue;
                }
                map.emplace(d.name, m);
                ms.push_back(m);
            }
            varMembers_[s] = ms;
            // Static variables join the other static code in source order, so their initializers
            // run in turn with the statements around them. Instance variables are listed apart for
            // the check against inherited members.
            if (s->attrs.isStatic) x.staticCode.push_back(s);
            else x.instanceVars.push_back(s);
            break;
        }
        case StmtKind::Function: {
            FunctionNode* fn = s->fn;
            // A constructor is a non-static plain function with the name of the class. It is kept
            // in x.ctor and not in the method list, so it gets neither a Member nor a trait;
            // generateClass() turns it into the instance initializer.
            if (fn->name == c->name && !fn->attrs.isStatic && fn->kind == FnKind::Normal) {
                if (c->isInterface) error(f, fn->loc, "An interface cannot declare a constructor.");
                if (x.ctor) error(f, fn->loc, "A class may have only one constructor.");
                if (fn->ret) error(f, fn->ret->loc, "A return type is not allowed on a constructor.");
                if (!fn->body && !fn->attrs.isNative) error(f, fn->loc, "A constructor must have a body.");
                x.ctor = fn;
                break;
            }
            if (c->isInterface && fn->body) error(f, fn->loc, "Methods defined in an interface must not have a body.");
            if (!c->isInterface && !fn->body && !fn->attrs.isNative)
                error(f, fn->loc, "A function must have a body.");
            if (c->isInterface && fn->attrs.isStatic) error(f, fn->loc, "Interface methods cannot be static.");
            if (fn->attrs.isOverride && fn->attrs.isStatic) error(f, fn->loc, "Static methods cannot be marked override.");
            Member* m = declareFunctionMember(f, fn, t, pkg);
            fnMembers_[fn] = m;
            x.methods.emplace_back(fn, m);
            break;
        }
        case StmtKind::Namespace: {
            Member* m = sema_.newMember();
            m->name = s->name;
            m->kind = MemberKind::Namespace;
            m->isStatic = true;
            m->owner = t;
            m->ns = memberNs(f, s->attrs, t, pkg, true);
            // The default URI includes the class: namespace ns in class C of package a gives
            // "a:C:ns".
            std::string uri = qualifiedName(qual, s->name);
            if (s->e1 && s->e1->kind == ExprKind::String) uri = s->e1->name;
            m->nsValue = ns.intern({NsKind::Namespace, uri, 0});
            t->statics.emplace(s->name, m);
            x.namespaces.emplace_back(s, m);
            break;
        }
        case StmtKind::Class:
            error(f, s->loc, "Classes cannot be nested.");
            break;
        case StmtKind::Package:
            error(f, s->loc, "Packages cannot be nested.");
            break;
        // Kept in their place among the static code, which generateClass() hands to generateBody()
        // for the class initializer.
        case StmtKind::Import:
        case StmtKind::UseNamespace:
            x.staticCode.push_back(s);
            break;
        default:
            if (c->isInterface) error(f, s->loc, "Statements are not allowed in an interface.");
            else x.staticCode.push_back(s);
            break;
        }
    }
}

// The compile-time counterpart of openNamespaces(): the namespaces in which a type or other
// top-level name is searched from code in pkg. It depends on the file and the package, not on a
// function. Names of the unnamed package are found through the public namespace, so an empty pkg
// adds no entry.
std::vector<uint32_t> CodeGen::definitionNamespaces(FileCtx& f, const std::string& pkg,
                                                    const std::vector<uint32_t>* extraNs) const {
    NsTable& ns = sema_.ns;
    std::vector<uint32_t> nss{ns.internalNs(pkg), ns.publicNs()};
    if (!pkg.empty()) nss.push_back(ns.packageNs(pkg));
    for (uint32_t n : f.wildcardNs) nss.push_back(n);
    for (uint32_t n : f.openNs) nss.push_back(n);
    if (f.privateNs) nss.push_back(f.privateNs);
    nss.push_back(ns.packageNs("__AS3__.vec"));
    if (extraNs) nss.insert(nss.end(), extraNs->begin(), extraNs->end());
    return nss;
}

// Finds a top-level definition by name. A dotted name is looked up in its package alone; otherwise
// a single import comes first and the open namespaces second. With report set, it gives a message
// for an unknown dotted name and for an ambiguous one, but an unknown simple name just returns
// null and leaves the message to the caller.
Member* CodeGen::lookupDefinition(FileCtx& f, const std::string& name, const std::string& pkg, SourceLoc loc,
                                  bool report, const std::vector<uint32_t>* extraNs) {
    // a dotted name: package-qualified reference
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        Member* m = sema_.defs.find(sema_.ns.packageNs(name.substr(0, dot)), name.substr(dot + 1));
        if (!m && report) error(f, loc, "Definition " + name + " could not be found.");
        return m;
    }
    auto single = f.singleImports.find(name);
    if (single != f.singleImports.end()) {
        // An import of exactly this class wins even over a definition of the same name in the
        // current package. If the import leads to no definition, the normal search goes on.
        if (Member* m = sema_.defs.find(single->second, name)) return m;
    }
    std::vector<Member*> found = sema_.defs.findAll(name, definitionNamespaces(f, pkg, extraNs));
    // an internal definition of another package is not visible
    if (found.size() > 1) {
        // prefer this package's definitions over imported ones
        for (Member* m : found)
            if (m->ns == sema_.ns.internalNs(pkg) || (!pkg.empty() && m->ns == sema_.ns.packageNs(pkg))) return m;
        if (report) error(f, loc, "Ambiguous reference to " + name + ".");
    }
    // After an ambiguity the first match is still returned, so the caller can continue with a
    // usable member.
    return found.empty() ? nullptr : found[0];
}

// Returns null for "*", for a missing type and for a name that could not be resolved. Callers
// treat these alike as untyped, so one bad type name does not set off further errors.
TypeInfo* CodeGen::resolveType(FileCtx& f, TypeRef* t, const std::string& pkg, bool report) {
    if (!t || t->any) return nullptr;
    if (t->isVoid) return sema_.builtin(Builtin::Void);
    Member* m = lookupDefinition(f, t->name, pkg, t->loc, false);
    if (!m || m->kind != MemberKind::Class || !m->type) {
        if (report) error(f, t->loc, "Type was not found or was not a compile-time constant: " + t->name + ".");
        return nullptr;
    }
    TypeInfo* type = m->type;
    if (!t->params.empty()) {
        if (type->builtin != Builtin::Vector || t->params.size() != 1) {
            if (report) error(f, t->loc, "Type parameters are only allowed on Vector.");
            // With wrong type arguments the class without them is returned, which lets checking
            // continue.
            return type;
        }
        // A null element is valid here and makes the vector untyped. It stands for Vector.<*> and
        // also for an element type that was refused or not found.
        TypeInfo* elem = resolveType(f, t->params[0], pkg, report);
        if (elem && elem->builtin == Builtin::Void) {
            if (report) error(f, t->params[0]->loc, "Type void cannot be a Vector element type.");
            elem = nullptr;
        }
        return sema_.vectorOf(elem);
    }
    return type;
}

// Builds the signature from nothing each time, so it may be called again for the same function.
// For f(a, b = 1, ...r) it gives two params, required 1 and rest true.
void CodeGen::fillSignature(FileCtx& f, FunctionNode* fn, Signature& sig, const std::string& pkg) {
    sig = Signature{};
    bool sawOptional = false;
    for (Param& p : fn->params) {
        if (p.rest) {
            sig.rest = true;
            if (p.type && !p.type->any && p.type->name != "Array")
                error(f, p.type->loc, "The rest parameter must be of type Array.");
            // The rest parameter has no entry in sig.params. methodInfo() skips it in the same
            // way, which keeps the parameter indexes of the two in step.
            continue;
        }
        TypeInfo* pt = resolveType(f, p.type, pkg);
        if (pt && pt->builtin == Builtin::Void) {
            error(f, p.type->loc, "Type void may only be used as a function return type.");
            pt = nullptr;
        }
        sig.params.push_back(pt);
        sig.paramTyped.push_back(p.type != nullptr);
        if (p.def) sawOptional = true;
        else if (sawOptional) error(f, p.loc, "Required parameters are not permitted after optional parameters.");
        else sig.required++;
    }
    // A body that reads `arguments` can make use of extra values, so its signature counts as
    // open-ended even without a rest parameter.
    if (fn->body && usesArguments(fn->body)) sig.rest = true;
    if (fn->ret) {
        TypeInfo* r = resolveType(f, fn->ret, pkg);
        // Void is kept apart from the type: retVoid is set and ret stays null. A null ret without
        // retVoid means the result is untyped.
        if (r && r->builtin == Builtin::Void) sig.retVoid = true;
        else sig.ret = r;
    }
}

// Whether a body reads `arguments` (nested functions have their own).
bool CodeGen::usesArguments(Stmt* body) {
    bool nested = false, uses = false;
    // scanExpr() needs a context and reports two findings. The scratch context is thrown away, and
    // `nested` is not looked at here.
    FnCtx scratch;
    std::function<void(Stmt*)> walk = [&](Stmt* s) {
        if (!s || uses) return;
        for (Expr* x : {s->e1, s->e2, s->e3}) scanExpr(scratch, x, nested, uses);
        for (VarDecl& d : s->vars) scanExpr(scratch, d.init, nested, uses);
        for (Stmt* x : {s->init, s->body, s->elseBody, s->finallyBody}) walk(x);
        for (Stmt* x : s->list) walk(x);
        for (Case& c : s->cases) {
            scanExpr(scratch, c.test, nested, uses);
            for (Stmt* x : c.body) walk(x);
        }
        for (Catch& c : s->catches) walk(c.body);
    };
    walk(body);
    return uses;
}

void CodeGen::resolveFile(FileCtx& f) {
    for (Stmt* s : f.varStmts) {
        auto& ms = varMembers_[s];
        for (size_t i = 0; i < s->vars.size() && i < ms.size(); ++i) {
            // The member belongs to another file when the declaration was a duplicate, so its type
            // is left as that file sets it.
            if (ms[i]->fileIndex != f.index) continue;
            std::string pkg;
            // varStmts does not record the package, so it is taken from the entry of the same
            // statement in f.code.
            for (auto& [st, p] : f.code)
                if (st == s) pkg = p;
            TypeInfo* t = resolveType(f, s->vars[i].type, pkg);
            // A repeated var must resolve to the same type as the first. typed_ is needed for this
            // because a null type is a valid answer, so ms[i]->type alone cannot show whether it
            // has been set.
            if (typed_.count(ms[i]) && typed_[ms[i]] != t)
                error(f, s->vars[i].loc, "Duplicate definition of " + s->vars[i].name + ".");
            if (!typed_.count(ms[i])) {
                typed_[ms[i]] = t;
                ms[i]->type = t;
            }
        }
    }
    for (FunctionNode* fn : f.functions) {
        Member* m = fnMembers_[fn];
        // The function list holds no package name, so it is read back from the URI of the
        // namespace the function was declared in.
        std::string pkg = sema_.ns.get(m->ns).uri;
        fillSignature(f, fn, m->sig, pkg);
        m->type = m->sig.ret;
    }
    for (TypeInfo* t : f.classes) resolveClass(f, t);
}

void CodeGen::resolveClass(FileCtx& f, TypeInfo* t) {
    ClassExtra& x = classes_[t];
    ClassNode* c = t->node;
    if (c->base) {
        TypeInfo* b = resolveType(f, c->base, x.pkg);
        if (b && (b->isInterface || b->builtin == Builtin::Void)) {
            error(f, c->base->loc, "A class can only extend another class, not an interface.");
            b = nullptr;
        } else if (b && b->isFinal && b->isUser) {
            error(f, c->base->loc, "Base class is final.");
        }
        // cycles
        for (TypeInfo* p = b; p; p = p->base)
            if (p == t) {
                // Looks for t among the bases linked so far. If A extends B and B extends A, A
                // gets its base first, and the loop then refuses A as the base of B. Every base
                // chain thus has an end, which the loops over t->base depend on.
                error(f, c->base->loc, "A class cannot extend itself.");
                b = nullptr;
                break;
            }
        t->base = b;
    } else if (!t->isInterface) {
        TypeInfo* obj = sema_.builtin(Builtin::Object);
        // Object itself keeps a null base, and this is what ends the chains.
        if (obj != t) t->base = obj;
    }
    for (TypeRef* r : c->interfaces) {
        TypeInfo* i = resolveType(f, r, x.pkg);
        if (!i) continue;
        if (!i->isInterface) {
            error(f, r->loc, "Interface " + r->name + " was not found.");
            continue;
        }
        // The same protection for interfaces: a link is refused if i already leads back to t.
        if (i == t || i->subtypeOf(t)) {
            error(f, r->loc, "An interface cannot extend itself.");
            continue;
        }
        t->interfaces.push_back(i);
    }
    for (Stmt* s : c->members) {
        if (!s || s->kind != StmtKind::Var) continue;
        auto& ms = varMembers_[s];
        for (size_t i = 0; i < s->vars.size() && i < ms.size(); ++i) ms[i]->type = resolveType(f, s->vars[i].type, x.pkg);
    }
    for (auto& [fn, m] : x.methods) {
        Signature sig;
        fillSignature(f, fn, sig, x.pkg);
        if (fn->kind == FnKind::Getter) {
            if (!fn->params.empty()) error(f, fn->loc, "A getter definition must have no parameters.");
            if (sig.retVoid) error(f, fn->loc, "A getter definition must not return void.");
            m->type = sig.ret;
            // For a pair declared in one class, the getter sets the type and neither half stores
            // its signature. A lone getter or setter stores both. Halves inherited from a base are
            // not joined yet at this point, so Accessor here means that both halves were written
            // in this class.
            if (m->kind == MemberKind::Getter) m->sig = sig;
        } else if (fn->kind == FnKind::Setter) {
            if (fn->params.size() != 1 || fn->params[0].rest || fn->params[0].def)
                error(f, fn->loc, "A setter definition must have exactly one parameter.");
            if (m->kind == MemberKind::Setter) {
                m->sig = sig;
                m->type = sig.params.empty() ? nullptr : sig.params[0];
            }
        } else {
            m->sig = sig;
            m->type = sig.ret;
        }
    }
}

// Types are compared by TypeInfo pointer, so a subtype or a convertible type does not match: a
// parameter of int against one of Number makes the signatures differ. Optional parameters count
// through `required`, while parameter names and default values play no part.
static bool sameSignature(const Signature& a, const Signature& b) {
    if (a.params.size() != b.params.size() || a.required != b.required || a.rest != b.rest) return false;
    if (a.ret != b.ret || a.retVoid != b.retVoid) return false;
    for (size_t i = 0; i < a.params.size(); ++i)
        if (a.params[i] != b.params[i]) return false;
    return true;
}

// Only reports errors. It relies on signatures from resolveClass() and on accessors already joined
// with their inherited halves.
void CodeGen::checkClass(FileCtx& f, TypeInfo* t) {
    ClassExtra& x = classes_[t];
    if (t->isInterface) return;
    // overrides
    for (auto& [fn, m] : x.methods) {
        if (m->isStatic) continue;
        Member* baseMember = overriddenMember(t, m);
        bool marked = fn->attrs.isOverride;
        // Three outcomes are errors: an inherited member without the override mark, the mark
        // without an inherited member, and a marked override that does not fit what it replaces.
        // The mark is read from the function, because the Member may be shared by a getter and a
        // setter.
        if (baseMember && !marked) {
            if (baseMember->kind == MemberKind::Var || baseMember->kind == MemberKind::Const)
                error(f, fn->loc, "A conflict exists with inherited definition " + m->name + ".");
            else
                error(f, fn->loc, "Overriding a function that is not marked for override: " + m->name + ".");
        } else if (!baseMember && marked) {
            error(f, fn->loc, "Method marked override must override another method: " + m->name + ".");
        } else if (baseMember && marked) {
            // A method replaces only a method. A getter needs a base with a getter and a setter
            // one with a setter, and a variable is refused in both cases although it can be read
            // and written.
            bool kindOk = (fn->kind == FnKind::Normal && baseMember->kind == MemberKind::Method) ||
                          (fn->kind == FnKind::Getter && baseMember->hasGetter() &&
                           baseMember->kind != MemberKind::Method && baseMember->kind != MemberKind::Var &&
                           baseMember->kind != MemberKind::Const) ||
                          (fn->kind == FnKind::Setter && (baseMember->kind == MemberKind::Setter ||
                                                          baseMember->kind == MemberKind::Accessor));
            if (!kindOk) error(f, fn->loc, "Incompatible override of " + m->name + ".");
            else if (baseMember->isFinal) error(f, fn->loc, "Cannot redefine a final method: " + m->name + ".");
            else if (fn->kind == FnKind::Normal && baseMember->fileIndex >= 0 && !sameSignature(m->sig, baseMember->sig))
                error(f, fn->loc, "Incompatible override of " + m->name + ".");
        }
    }
    // instance variables may not shadow inherited members
    for (Stmt* s : x.instanceVars)
        for (size_t i = 0; i < s->vars.size(); ++i) {
            const std::string& n = s->vars[i].name;
            for (TypeInfo* b = t->base; b; b = b->base) {
                auto range = b->instance.equal_range(n);
                bool clash = false;
                // An inherited private member cannot be seen from here and is no conflict. Any
                // other member of the same name is, whatever its namespace. The first base that
                // clashes ends the search, so a variable gets one message.
                for (auto it = range.first; it != range.second; ++it)
                    if (sema_.ns.get(it->second->ns).kind != NsKind::Private) clash = true;
                if (clash) {
                    error(f, s->vars[i].loc, "A conflict exists with inherited definition " + n + ".");
                    break;
                }
            }
        }
    // interfaces
    std::vector<TypeInfo*> work(t->interfaces.begin(), t->interfaces.end());
    std::set<TypeInfo*> seen;
    while (!work.empty()) {
        TypeInfo* i = work.back();
        work.pop_back();
        // An interface can be reached along several paths, for instance through two others that
        // extend it. Checking it once avoids repeated messages.
        if (!seen.insert(i).second) continue;
        for (TypeInfo* j : i->interfaces) work.push_back(j);
        for (auto& [name, im] : i->instance) {
            Member* impl = nullptr;
            // The implementation may be inherited, so the search starts at t and goes up. It has
            // to be public or in the namespace of the interface itself; a private or internal
            // method of the same name does not count.
            for (TypeInfo* c = t; c && !impl; c = c->base) {
                auto range = c->instance.equal_range(name);
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second->ns == sema_.ns.publicNs() || it->second->ns == im->ns) impl = it->second;
            }
            if (!impl) {
                error(f, t->node->loc, "Interface method " + name + " in namespace " + qualifiedName(i->pkg, i->name) +
                                           " not implemented by class " + qualifiedName(t->pkg, t->name) + ".");
                continue;
            }
            bool ok = im->kind == MemberKind::Method ? impl->kind == MemberKind::Method
                                                     : impl->kind != MemberKind::Method && impl->kind != MemberKind::Var &&
                                                           impl->kind != MemberKind::Const;
            if (ok && im->kind == MemberKind::Method && !sameSignature(im->sig, impl->sig)) ok = false;
            // An accessor in the interface needs both halves in the class. They need not be
            // written in the same class: a half override was joined with its inherited half before
            // this check.
            if (ok && (im->kind == MemberKind::Getter || im->kind == MemberKind::Accessor) && !impl->hasGetter()) ok = false;
            if (ok && (im->kind == MemberKind::Setter || im->kind == MemberKind::Accessor) && !impl->hasSetter()) ok = false;
            if (!ok)
                error(f, t->node->loc, "Interface method " + name + " in namespace " + qualifiedName(i->pkg, i->name) +
                                           " is implemented with an incompatible signature in class " +
                                           qualifiedName(t->pkg, t->name) + ".");
        }
    }
}

// ---------------------------------------------------------------- constants

bool CodeGen::constantValue(Expr* e, TypeInfo* type, ConstValue& out, std::string* err) {
    // Evaluates an initializer that can be stored in the block without code, and adds its value to
    // the constant pools. A false result has two forms: with err set, the expression is a constant
    // that does not suit the type; with err untouched, it is no constant at all. methodInfo() uses
    // the difference to pick its message.
    if (!e) return false;
    double num = 0;
    bool isNum = false;
    if (e->kind == ExprKind::Number) {
        num = e->number;
        isNum = true;
    } else if (e->kind == ExprKind::Unary && (e->op == Tok::Minus || e->op == Tok::Plus) && e->a &&
               (e->a->kind == ExprKind::Number || (e->a->kind == ExprKind::Ident && !e->a->qual &&
                                                   (e->a->name == "Infinity" || e->a->name == "NaN")))) {
        // A sign in front of a number, Infinity or NaN is folded into the value, so -5 and
        // -Infinity are constants. Other operators are not evaluated, so 2 + 3 is not one.
        num = e->a->kind == ExprKind::Number ? e->a->number
            : e->a->name == "NaN" ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
        if (e->op == Tok::Minus) num = -num;
        isNum = true;
    } else if (e->kind == ExprKind::Ident && !e->qual && (e->name == "NaN" || e->name == "Infinity")) {
        num = e->name == "NaN" ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
        isNum = true;
    }
    Builtin b = type ? type->builtin : Builtin::Any;
    auto illegal = [&] {
        if (err) *err = "Illegal default value for type " + (type ? type->name : std::string("*")) + ".";
        return false;
    };
    if (isNum) {
        switch (b) {
        case Builtin::Int:
            // The comparison is written so that NaN fails it, as NaN is not equal to itself.
            // Infinity passes it but fails the range test. After both tests the cast to int32_t is
            // well defined.
            if (!(num == std::trunc(num)) || num < -2147483648.0 || num > 2147483647.0) return illegal();
            out = {out_.addInt(int32_t(num)), ConstKind::Int};
            return true;
        case Builtin::Uint:
            if (!(num == std::trunc(num)) || num < 0 || num > 4294967295.0) return illegal();
            out = {out_.addUInt(uint32_t(num)), ConstKind::UInt};
            return true;
        case Builtin::Number: case Builtin::Any: case Builtin::Object:
            // Whole numbers in the int range go to the int pool, others to the double pool: 3 is
            // stored as an int, while 0.5, 4000000000 and NaN are doubles. Negative zero also
            // stays a double, because an int would lose its sign.
            if (num == std::trunc(num) && num >= -2147483648.0 && num <= 2147483647.0 && !(num == 0 && std::signbit(num)))
                out = {out_.addInt(int32_t(num)), ConstKind::Int};
            else
                out = {out_.addDouble(num), ConstKind::Double};
            return true;
        default:
            return illegal();
        }
    }
    switch (e->kind) {
    case ExprKind::String:
        if (b != Builtin::String && b != Builtin::Any && b != Builtin::Object) return illegal();
        out = {out_.addString(e->name), ConstKind::Utf8};
        return true;
    case ExprKind::Bool:
        if (b != Builtin::Boolean && b != Builtin::Any && b != Builtin::Object) return illegal();
        out = ConstValue::boolean(e->boolValue);
        return true;
    case ExprKind::Null:
        // Null suits untyped values, classes and String, but not primitive types such as int or
        // Boolean.
        if (type && type->isPrimitive() && b != Builtin::String) return illegal();
        out = ConstValue::null();
        return true;
    case ExprKind::Ident:
        if (!e->qual && e->name == "undefined") {
            // Undefined can be stored only in an untyped place, since any declared type would
            // convert it to something else.
            if (type && b != Builtin::Any) return illegal();
            out = ConstValue::undefined();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The name of a definition; [API(n)] marks a public name as introduced in API
// version n (its namespace URI carries the version mark).
uint32_t CodeGen::definitionName(uint32_t nsId, const std::string& name, const Attrs& a) {
    const NsRef& n = sema_.ns.get(nsId);
    for (const qelc::Metadata& m : a.meta) {
        if (m.name != "API" || m.values.size() != 1) continue;
        const std::string& v = m.values[0].second;
        char* end = nullptr;
        long idx = std::strtol(v.c_str(), &end, 10);
        // An entry is passed over unless the whole text is a number from 0 to kMaxApiIndex and the
        // name is public in a package. "12" is accepted, "12a" is not, because *end then points at
        // the "a". The range test comes before the conversion to int below. If no entry fits, the
        // plain name is used.
        if (v.empty() || *end || idx < 0 || idx > kMaxApiIndex || n.kind != NsKind::PackageNamespace) continue;
        return out_.addQName(out_.addNamespace(n.kind, versionedUri(n.uri, int(idx))), name);
    }
    return qname(nsId, name);
}

// Returns pool indexes for the metadata written on a definition, in source order. A value without
// a key is stored with key 0, and [API] entries are included like the rest.
std::vector<uint32_t> CodeGen::traitMetadata(const Attrs& a) {
    std::vector<uint32_t> out;
    for (const qelc::Metadata& m : a.meta) {
        abc::Metadata md;
        md.name = out_.addString(m.name);
        for (auto& [k, v] : m.values) md.items.push_back({k.empty() ? 0 : out_.addString(k), out_.addString(v)});
        out.push_back(out_.addMetadata(md));
    }
    return out;
}

// ---------------------------------------------------------------- methods

uint32_t CodeGen::methodInfo(FileCtx& f, FunctionNode* fn, const Signature& sig, const std::string& name,
                             const std::string& pkg, bool native) {
    (void)pkg;
    // Adds the method header; the body is added separately and refers to it by the returned index.
    // fn is null for a class without a written constructor, which gives a header with no
    // parameters. Otherwise sig must come from the same fn, because the parameters of both are
    // walked side by side.
    MethodInfo mi;
    mi.name = out_.addString(name);
    for (size_t i = 0; i < sig.params.size(); ++i) mi.paramTypes.push_back(typeName(sig.params[i]));
    mi.returnType = sig.retVoid ? qname(sema_.ns.publicNs(), "void") : typeName(sig.ret);
    if (native) mi.flags |= kNative;
    // Set from the written rest parameter and not from sig.rest, which is also true when the body
    // merely reads `arguments`.
    if (fn)
        for (const Param& p : fn->params)
            if (p.rest) mi.flags |= kNeedRest;
    if (fn) {
        size_t pi = 0;
        for (Param& p : fn->params) {
            if (p.rest) continue;
            if (p.def) {
                ConstValue v;
                std::string err;
                if (!constantValue(p.def, pi < sig.params.size() ? sig.params[pi] : nullptr, v, &err))
                    error(f, p.def->loc, err.empty() ? "Parameter initializer unknown or is not a compile-time constant."
                                                     : err);
                // A value is added even after an error, so that there is one option per parameter
                // with a default. The VM matches options to the last parameters: for f(a, b = 1, c
                // = 2) the two options belong to b and c.
                mi.options.push_back(v);
            }
            mi.paramNames.push_back(out_.addString(p.name));
            ++pi;
        }
        if (!mi.options.empty()) mi.flags |= kHasOptional;
        if (!mi.paramNames.empty()) mi.flags |= kHasParamNames;
        else mi.paramNames.clear();
    }
    return out_.addMethod(mi);
}

// Needs a completed declare(). Fixed ids are placed first because generateFile() gives other
// classes the next free index, and reserved ids are filled last because only then is it settled
// which are unused. When diagnostics are full it returns early and the block is incomplete.
void CodeGen::generate() {
    placeFixedClasses();
    for (auto& f : files_) {
        if (diags_.full()) return;
        generateFile(*f);
    }
    fillReservedClasses();
}

// Reserves the ids of the class-id table and gives each class it names its
// index. The VM resolves a class's base and interfaces when it reads the
// class, so those must sit at lower indexes.
void CodeGen::placeFixedClasses() {
    const ClassIdTable& ids = options_.classIds;
    if (ids.empty()) return;
    // addClass() hands out running indexes, so entry i of the table lands at index i only if no
    // class was added before.
    if (!out_.classes.empty()) throw AbcError(0, "class ids need an empty block");
    std::map<std::string, size_t> byName;
    for (size_t i = 0; i < ids.size(); ++i) {
        // A placeholder for each id. generateClass() replaces those of classes found in the
        // sources, and fillReservedClasses() replaces the rest.
        out_.addClass(InstanceInfo{}, ClassInfo{});
        if (!ids[i].empty()) byName[ids[i]] = i;
    }
    for (auto& f : files_)
        for (TypeInfo* t : f->classes) {
            auto it = byName.find(qualifiedClassName(t->pkg, t->name));
            if (it != byName.end()) t->classIndex = int(it->second);
        }
    // A separate loop, since a base may be in a later file and each index must be set before two
    // are compared.
    for (auto& f : files_)
        for (TypeInfo* t : f->classes) {
            if (t->classIndex < 0) continue;
            std::vector<TypeInfo*> before = t->interfaces;
            if (t->base) before.insert(before.begin(), t->base);
            for (TypeInfo* b : before) {
                if (!b->isUser || b->fileIndex < 0) continue;
                // A base without an id is also wrong: generateFile() would append it after the
                // whole table, above every fixed id. If a class has id 5, a base with id 3 is
                // accepted and one with id 9 is reported.
                if (b->classIndex >= 0 && b->classIndex < t->classIndex) continue;
                error(*f, t->node->loc,
                      "Class " + qualifiedClassName(t->pkg, t->name) + " has class id " + std::to_string(t->classIndex) +
                          " but " + qualifiedClassName(b->pkg, b->name) + ", which it extends or implements, has " +
                          (b->classIndex < 0 ? std::string("none") : "class id " + std::to_string(b->classIndex)) +
                          "; it needs a lower one.");
            }
        }
}

// An id whose class is not written yet holds a sealed, final, empty class
// named in a private namespace of its own, which no script can reach.
void CodeGen::fillReservedClasses() {
    const ClassIdTable& ids = options_.classIds;
    if (ids.empty()) return;
    std::vector<bool> used(ids.size(), false);
    // Classes placed behind the table have indexes of ids.size() or more and do not concern the
    // reserved ids.
    for (auto& f : files_)
        for (TypeInfo* t : f->classes)
            if (t->classIndex >= 0 && size_t(t->classIndex) < ids.size()) used[size_t(t->classIndex)] = true;
    TypeInfo* object = sema_.builtin(Builtin::Object);
    uint32_t hidden = 0;
    // The smallest valid initializer: push `this` as the scope, call the base constructor if there
    // is one, and return. The class initializer passes false because it constructs no instance.
    auto body = [&](uint32_t method, bool callBase) {
        MethodBody mb;
        mb.method = method;
        CodeBuffer cb(out_, 1);
        cb.emit(Op::getlocal0);
        cb.emit(Op::pushscope);
        if (callBase) {
            cb.emit(Op::getlocal0);
            cb.emit(Op::constructsuper, {0});
        }
        cb.returnVoid();
        cb.finish(mb);
        out_.addBody(mb);
    };
    for (size_t id = 0; id < ids.size(); ++id) {
        if (used[id]) continue;
        // Created at the first unused id, so a fully used table adds no namespace. The reserved
        // classes of the block share it and differ by the id in their names.
        if (!hidden) hidden = out_.newPrivateNamespace("");
        // A base must have a lower index than the class, which is impossible for id 0.
        bool hasBase = id != 0 && object;
        InstanceInfo inst;
        inst.name = out_.addQName(hidden, reservedClassName(id));
        inst.superName = hasBase ? typeName(object) : 0;
        inst.flags = kClassSealed | kClassFinal;
        MethodInfo init;
        init.name = out_.addString(reservedClassName(id));
        inst.iinit = out_.addMethod(init);
        body(inst.iinit, hasBase);
        ClassInfo cls;
        MethodInfo cinit;
        cinit.name = out_.addString(reservedClassName(id) + "$cinit");
        cls.cinit = out_.addMethod(cinit);
        body(cls.cinit, false);
        out_.instances[id] = inst;
        out_.classes[id] = cls;
    }
}

// Writes one script for the file. Traits are collected in f.scriptTraits in the order functions,
// variables, namespaces, classes, and the script initializer is generated after the classes have
// their indexes.
void CodeGen::generateFile(FileCtx& f) {
    NsTable& ns = sema_.ns;
    // package-level functions become method traits of the script
    for (FunctionNode* fn : f.functions) {
        Member* m = fnMembers_[fn];
        // After a duplicate definition the member can belong to another file, whose script carries
        // the trait.
        if (m->fileIndex != f.index) continue;
        std::string pkg = ns.get(m->ns).uri;
        bool native = fn->attrs.isNative;
        uint32_t mi = methodInfo(f, fn, m->sig, fn->name, pkg, native);
        Trait tr = Trait::makeMethod(definitionName(m->ns, m->name, fn->attrs), TraitKind::Method, mi);
        tr.metadata = traitMetadata(fn->attrs);
        f.scriptTraits.push_back(tr);
        if (!native && fn->body) {
            FnCtx ctx;
            ctx.kind = CtxKind::PackageFunction;
            ctx.file = &f;
            ctx.pkg = pkg;
            ctx.fn = fn;
            ctx.sig = m->sig;
            ctx.ret = m->sig.ret;
            ctx.retVoid = m->sig.retVoid;
            ctx.retDeclared = fn->ret != nullptr;
            generateBody(ctx, mi, &fn->body->list);
        } else if (native && fn->body) {
            error(f, fn->loc, "Native functions cannot have a body.");
        }
    }
    // package variables and namespaces
    // A variable's constant initializer can be its slot's default only while
    // no code of the script has run before its declaration.
    std::set<const Stmt*> beforeCode;
    for (auto& [st, p] : f.code) {
        // Collects the variable statements at the start of the file whose initializers are all
        // constant, and stops at the first other statement. In `var a = 1; f(); var b = 2;` only
        // the statement of a is collected. One initializer that is not constant excludes its whole
        // statement and everything after it.
        if (st->kind != StmtKind::Var) break;
        auto found = varMembers_.find(st);
        bool quiet = found != varMembers_.end();
        for (size_t i = 0; quiet && i < st->vars.size(); ++i) {
            const VarDecl& d = st->vars[i];
            ConstValue v;
            if (d.init && (i >= found->second.size() || !constantValue(d.init, found->second[i]->type, v, nullptr)))
                quiet = false;
        }
        if (!quiet) break;
        beforeCode.insert(st);
    }
    for (Stmt* s : f.varStmts) {
        auto& ms = varMembers_[s];
        for (size_t i = 0; i < ms.size() && i < s->vars.size(); ++i) {
            Member* m = ms[i];
            if (m->fileIndex != f.index || m->name != s->vars[i].name) continue;
            if (redeclared_.count(&s->vars[i])) {
                // A repeated var has no slot of its own. Its initializer is marked to be stored
                // where the statement stands, as an assignment to the slot of the first
                // declaration.
                storedInPlace_.insert(&s->vars[i]);
                continue;
            }
            ConstValue v;
            bool isConstDefault = s->vars[i].init && constantValue(s->vars[i].init, m->type, v, nullptr);
            // With `f(); var b = 2;` the function must still see b without its value, so the 2 is
            // stored when the statement is reached and not as the default. A const with a constant
            // value keeps it as its default wherever it stands.
            if (isConstDefault && m->kind == MemberKind::Var && !beforeCode.count(s)) {
                isConstDefault = false;
                storedInPlace_.insert(&s->vars[i]);
            }
            if (isConstDefault) s->vars[i].init = s->vars[i].init;   // stored as the slot's default
            uint32_t tn = definitionName(m->ns, m->name, s->attrs);
            // Script variables get explicit slot numbers from f.nextSlot, which namespaces and
            // classes continue. Each trait needs a number of its own within the script.
            Trait tr = m->kind == MemberKind::Const ? Trait::makeConst(tn, f.nextSlot++, typeName(m->type))
                                                    : Trait::makeSlot(tn, f.nextSlot++, typeName(m->type));
            if (isConstDefault) tr.value = v;
            tr.metadata = traitMetadata(s->attrs);
            f.scriptTraits.push_back(tr);
        }
    }
    for (auto& [s, m] : nsMembers_) {
        // nsMembers_ holds the namespaces of every file, so those of other files are skipped.
        if (m->fileIndex != f.index) continue;
        TypeInfo* nsType = sema_.builtin(Builtin::Namespace);
        Trait tr = Trait::makeConst(qname(m->ns, m->name), f.nextSlot++, typeName(nsType),
                                   ConstValue{abcNs(m->nsValue), ConstKind::Namespace});
        f.scriptTraits.push_back(tr);
    }
    // classes: reserve their indexes in source order
    for (TypeInfo* t : f.classes) {
        // Every class gets its index before any class body is generated, so code in one class can
        // refer to a class further down. Classes placed by the class-id table keep theirs.
        if (t->classIndex < 0) t->classIndex = int(out_.addClass(InstanceInfo{}, ClassInfo{}));
    }
    for (TypeInfo* t : f.classes) generateClass(f, t);
    // Runs after generateClass(), which fills classMeta_.
    for (TypeInfo* t : f.classes) {
        Trait tr = Trait::makeClass(definitionName(t->ns, t->name, t->node->attrs), f.nextSlot++, uint32_t(t->classIndex));
        tr.metadata = classMeta_[t];
        f.scriptTraits.push_back(tr);
    }

    // the script initializer
    MethodInfo init;
    init.name = out_.addString("");
    uint32_t mi = out_.addMethod(init);
    FnCtx ctx;
    ctx.kind = CtxKind::Script;
    ctx.file = &f;
    ctx.retVoid = true;
    // The initializer has no FunctionNode and no statement list. Its statements were collected in
    // f.code, which ctx.file leads to.
    generateBody(ctx, mi, nullptr);
    ScriptInfo si;
    si.init = mi;
    si.traits = f.scriptTraits;
    out_.addScript(si);
}

// Fills the class entry reserved at t->classIndex. The instance and class parts are built in local
// objects and stored at the end, when their initializers, traits and flags are known.
void CodeGen::generateClass(FileCtx& f, TypeInfo* t) {
    ClassExtra& x = classes_[t];
    InstanceInfo inst;
    ClassInfo cls;
    inst.name = definitionName(t->ns, t->name, t->node->attrs);
    // An interface has no superclass, and neither has a class with a null base such as Object.
    // Both are written as 0.
    inst.superName = t->isInterface ? 0 : typeName(t->base);
    if (!t->isInterface && !t->base) inst.superName = 0;
    inst.flags = 0;
    if (!t->isDynamic) inst.flags |= kClassSealed;
    if (t->isFinal) inst.flags |= kClassFinal;
    if (t->isInterface) inst.flags |= kClassInterface;
    if (t->protectedNs) inst.protectedNs = abcNs(t->protectedNs);
    for (TypeInfo* i : t->interfaces) inst.interfaces.push_back(typeName(i));

    // constructor
    Signature ctorSig;
    // resolveClass() handles the method list, which leaves out the constructor, so its parameter
    // types are resolved here.
    if (x.ctor) fillSignature(f, x.ctor, ctorSig, x.pkg);
    bool nativeCtor = x.ctor && x.ctor->attrs.isNative;
    inst.iinit = methodInfo(f, x.ctor, ctorSig, t->name, x.pkg, nativeCtor);
    // A class without a written constructor still gets a body, with a null statement list. Native
    // constructors and interfaces get only the method header.
    if (!nativeCtor && !t->isInterface) {
        FnCtx ctx;
        ctx.kind = CtxKind::Iinit;
        ctx.file = &f;
        ctx.pkg = x.pkg;
        ctx.cls = t;
        ctx.fn = x.ctor;
        ctx.sig = ctorSig;
        ctx.retVoid = true;
        generateBody(ctx, inst.iinit, x.ctor && x.ctor->body ? &x.ctor->body->list : nullptr);
    }
    // variables
    for (Stmt* s : t->node->members) {
        if (!s || s->kind != StmtKind::Var) continue;
        auto& ms = varMembers_[s];
        for (size_t i = 0; i < ms.size(); ++i) {
            Member* m = ms[i];
            VarDecl* d = nullptr;
            // Matched by name and not by index, because declareClass() leaves out duplicate
            // declarations and ms can then be shorter than s->vars.
            for (VarDecl& v : s->vars)
                if (v.name == m->name) d = &v;
            ConstValue v;
            // A constant initializer becomes the default of the slot, so the variable has its
            // value before any constructor code runs.
            bool isConstDefault = d && d->init && constantValue(d->init, m->type, v, nullptr);
            uint32_t tn = definitionName(m->ns, m->name, s->attrs);
            // Slot number 0 leaves the numbering to the VM, unlike the script variables, which are
            // numbered here.
            Trait tr = m->kind == MemberKind::Const ? Trait::makeConst(tn, 0, typeName(m->type))
                                                    : Trait::makeSlot(tn, 0, typeName(m->type));
            if (isConstDefault) tr.value = v;
            tr.metadata = traitMetadata(s->attrs);
            (m->isStatic ? cls.traits : inst.traits).push_back(tr);
        }
    }
    for (auto& [s, m] : x.namespaces) {
        Trait tr = Trait::makeConst(qname(m->ns, m->name), 0, typeName(sema_.builtin(Builtin::Namespace)),
                                   ConstValue{abcNs(m->nsValue), ConstKind::Namespace});
        cls.traits.push_back(tr);
    }
    // methods
    for (auto& [fn, m] : x.methods) {
        bool native = fn->attrs.isNative;
        Signature sig;
        // Computed afresh because m may stand for a getter and a setter together. In that case
        // m->sig describes neither half, while fn gives the signature of exactly this one.
        fillSignature(f, fn, sig, x.pkg);
        std::string mname = fn->name;
        uint32_t mi = methodInfo(f, fn, sig, mname, x.pkg, native);
        if (t->isInterface) {
            // no body
        } else if (!native && fn->body) {
            FnCtx ctx;
            ctx.kind = fn->attrs.isStatic ? CtxKind::StaticMethod : CtxKind::Method;
            ctx.file = &f;
            ctx.pkg = x.pkg;
            ctx.cls = t;
            ctx.fn = fn;
            ctx.sig = sig;
            ctx.ret = sig.ret;
            // A setter returns nothing even when no return type is written.
            ctx.retVoid = sig.retVoid || fn->kind == FnKind::Setter;
            ctx.retDeclared = fn->ret != nullptr;
            generateBody(ctx, mi, &fn->body->list);
        }
        TraitKind kind = fn->kind == FnKind::Getter ? TraitKind::Getter
                       : fn->kind == FnKind::Setter ? TraitKind::Setter : TraitKind::Method;
        uint8_t attrs = 0;
        // Final and override are read from the function, as the two halves of a property may
        // differ. A property with both halves is written as two traits of the same name, one
        // Getter and one Setter.
        if (fn->attrs.isFinal) attrs |= kTraitFinal;
        if (fn->attrs.isOverride) attrs |= kTraitOverride;
        Trait tr = Trait::makeMethod(definitionName(m->ns, m->name, fn->attrs), kind, mi, attrs);
        tr.metadata = traitMetadata(fn->attrs);
        (fn->attrs.isStatic ? cls.traits : inst.traits).push_back(tr);
    }
    // class initializer
    {
        MethodInfo mi;
        mi.name = out_.addString(t->name + "$cinit");
        mi.returnType = 0;
        // Every class gets a class initializer, even with no static code, because the format
        // requires one. Its body is built from x.staticCode, which holds static variables and
        // loose statements in source order.
        cls.cinit = out_.addMethod(mi);
        FnCtx ctx;
        ctx.kind = CtxKind::Cinit;
        ctx.file = &f;
        ctx.pkg = x.pkg;
        ctx.cls = t;
        ctx.retVoid = true;
        generateBody(ctx, cls.cinit, &x.staticCode);
    }
    std::vector<uint32_t> meta = traitMetadata(t->node->attrs);
    // Overwrites the placeholder entry, which must already exist at this index.
    out_.instances[size_t(t->classIndex)] = inst;
    out_.classes[size_t(t->classIndex)] = cls;
    // Metadata of a class belongs to the script trait that defines it, so it is kept for
    // generateFile() to attach.
    classMeta_[t] = meta;
}

} // namespace qelc
