/*
 * Builds and queries the compile-time model of names and types that name resolution works on.
 * importBlock turns the classes and script traits of one block into types and members; it resolves
 * type names through the definition table, so it sees only what earlier blocks and the block
 * itself define. bindBuiltins comes after the imports, ties the built-in kinds to the definitions
 * found and fills gaps with incomplete placeholders. Lookups compare interned namespace ids
 * instead of URIs, and a null type pointer stands for the any type. The model owns types and
 * members; tables, bases and signatures hold plain pointers to them.
 */
#include "tools/qelc/Sema.h"

#include <functional>

namespace qelc {

// Equal kind, URI and id give the same number, so other code can compare namespaces as integers.
// The constructor fills slot 0 without indexing it, so the first namespace interned here gets id 1
// and 0 stays free to mean none.
uint32_t NsTable::intern(const NsRef& ns) {
    auto it = index_.find(ns);
    if (it != index_.end()) return it->second;
    uint32_t id = uint32_t(list_.size());
    list_.push_back(ns);
    index_[ns] = id;
    return id;
}

// The counter is part of the key, so two calls with the same URI yield two different ids and
// private namespaces do not match merely because their names agree.
uint32_t NsTable::newPrivate(const std::string& uri) {
    return intern({abc::NsKind::Private, uri, ++privates_});
}

// Searches upward through bases and interfaces with an explicit stack. The null any type accepts
// every type, and a type is a subtype of itself because the search starts with this.
bool TypeInfo::subtypeOf(const TypeInfo* other) const {
    if (!other) return true;
    std::vector<const TypeInfo*> work{this};
    // Types read from a block can form a cycle of bases. The counter ends the walk after 9999
    // types, and the answer is then false.
    size_t guard = 0;
    while (!work.empty() && ++guard < 10000) {
        const TypeInfo* t = work.back();
        work.pop_back();
        if (t == other) return true;
        if (t->base) work.push_back(t->base);
        for (const TypeInfo* i : t->interfaces) work.push_back(i);
    }
    return false;
}

// The name picks the candidates and the namespace list filters them. When several candidates fit,
// the map's iteration order decides, not the order of nss.
static Member* findIn(const std::unordered_multimap<std::string, Member*>& map, const std::string& name,
                      const std::vector<uint32_t>& nss) {
    auto range = map.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        for (uint32_t n : nss)
            if (it->second->ns == n) return it->second;
    return nullptr;
}

// Works breadth-first from a queue, so a member declared on the type itself is found before one of
// the same name further up.
Member* TypeInfo::findInstance(const std::string& n, const std::vector<uint32_t>& nss) const {
    std::vector<const TypeInfo*> work{this};
    size_t guard = 0;
    while (!work.empty() && ++guard < 10000) {
        const TypeInfo* t = work.front();
        work.erase(work.begin());
        if (Member* m = findIn(t->instance, n, nss)) return m;
        if (t->base) work.push_back(t->base);
        // Interfaces are followed for interface types only; for a class the search stays on the
        // base chain.
        if (t->isInterface)
            for (const TypeInfo* i : t->interfaces) work.push_back(i);
    }
    return nullptr;
}

// Statics are not inherited: only this type's own table is searched, not those of its bases.
Member* TypeInfo::findStatic(const std::string& n, const std::vector<uint32_t>& nss) const {
    return findIn(statics, n, nss);
}

// Ignores namespaces, so it can find a name that findInstance misses for lack of an open
// namespace. If one type holds the name in several namespaces, which member comes back is
// unspecified. Interfaces are not followed, even for interface types.
Member* TypeInfo::findInstanceAnyNs(const std::string& n) const {
    size_t guard = 0;
    for (const TypeInfo* t = this; t && ++guard < 10000; t = t->base) {
        auto it = t->instance.find(n);
        if (it != t->instance.end()) return it->second;
    }
    return nullptr;
}

// False means that a failed member lookup proves nothing, because a class on the base chain, or an
// interface listed directly on one of them, has unknown members.
bool TypeInfo::fullyKnown() const {
    size_t guard = 0;
    for (const TypeInfo* t = this; t && ++guard < 10000; t = t->base) {
        // Object's own members are known by name (see isObjectMember)
        if (!t->complete && t->builtin != Builtin::Object) return false;
        for (const TypeInfo* i : t->interfaces)
            if (!i->complete) return false;
    }
    return true;
}

bool isObjectMember(const std::string& name) {
    static const char* const names[] = {"toString", "toLocaleString", "valueOf", "hasOwnProperty",
                                        "isPrototypeOf", "propertyIsEnumerable", "setPropertyIsEnumerable",
                                        "constructor"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// A class C in package a.b is shown as a.b:C, and one without a package by its bare name.
std::string TypeInfo::displayName() const {
    if (builtin == Builtin::Void) return "void";
    if (builtin == Builtin::Null) return "null";
    if (pkg.empty()) return name;
    return pkg + ":" + name;
}

// The first definition of a namespace and name pair wins and a later one is dropped without
// notice. Returning before either insert keeps byName_ holding exactly the members of defs_.
void DefinitionTable::add(Member* m) {
    auto key = std::make_pair(m->ns, m->name);
    if (defs_.count(key)) return;
    defs_[key] = m;
    byName_.emplace(m->name, m);
}

Member* DefinitionTable::find(uint32_t ns, const std::string& name) const {
    auto it = defs_.find(std::make_pair(ns, name));
    return it == defs_.end() ? nullptr : it->second;
}

std::vector<Member*> DefinitionTable::findAll(const std::string& name, const std::vector<uint32_t>& nss) const {
    std::vector<Member*> out;
    auto range = byName_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        for (uint32_t n : nss)
            if (it->second->ns == n) {
                // One match is enough: without the break, an id repeated in nss would list the
                // member twice.
                out.push_back(it->second);
                break;
            }
    return out;
}

SemaModel::SemaModel() {
    // Sized by Error, the last enumerator, so a Builtin added after it would index past the end.
    // The slots of None and Any stay null, in line with null as the any type.
    builtins_.assign(size_t(Builtin::Error) + 1, nullptr);
    // void and null exist from the start because importBlock needs Void for return types before
    // bindBuiltins has run. Neither is entered in defs.
    TypeInfo* v = newType();
    v->name = "void";
    v->builtin = Builtin::Void;
    v->complete = true;
    builtins_[size_t(Builtin::Void)] = v;
    TypeInfo* n = newType();
    n->name = "null";
    n->builtin = Builtin::Null;
    n->complete = true;
    builtins_[size_t(Builtin::Null)] = n;
}

// Name, namespace and fileIndex are copied out of t, so they must be set before the call. The new
// member is linked from t and returned even when defs already holds the name and add drops it.
Member* SemaModel::defineClass(TypeInfo* t) {
    Member* def = newMember();
    def->name = t->name;
    def->ns = t->ns;
    def->kind = MemberKind::Class;
    def->type = t;
    def->fileIndex = t->fileIndex;
    t->classDef = def;
    defs.add(def);
    return def;
}

// Types are separate heap objects, so pointers kept in bases, signatures and maps stay valid while
// types_ grows.
TypeInfo* SemaModel::newType() {
    types_.push_back(std::make_unique<TypeInfo>());
    return types_.back().get();
}

Member* SemaModel::newMember() {
    members_.push_back(std::make_unique<Member>());
    return members_.back().get();
}

void SemaModel::bindBuiltins() {
    struct Named {
        Builtin b;
        const char* pkg;
        const char* name;
    };
    static const Named named[] = {
        {Builtin::Object, "", "Object"}, {Builtin::Array, "", "Array"}, {Builtin::Function, "", "Function"},
        {Builtin::Class, "", "Class"}, {Builtin::Namespace, "", "Namespace"}, {Builtin::QName, "", "QName"},
        {Builtin::XML, "", "XML"}, {Builtin::XMLList, "", "XMLList"}, {Builtin::RegExp, "", "RegExp"},
        {Builtin::String, "", "String"}, {Builtin::Number, "", "Number"}, {Builtin::Int, "", "int"},
        {Builtin::Uint, "", "uint"}, {Builtin::Boolean, "", "Boolean"}, {Builtin::Math, "", "Math"},
        {Builtin::Date, "", "Date"}, {Builtin::Error, "", "Error"}, {Builtin::Vector, "__AS3__.vec", "Vector"},
    };
    static const char* const extra[] = {
        "TypeError", "RangeError", "ReferenceError", "ArgumentError", "SyntaxError", "EvalError",
        "URIError", "VerifyError", "SecurityError", "DefinitionError", "JSON",
    };
    // An existing class is reused and a free name gets a placeholder. A name taken by something
    // other than a class yields null, so its slot in builtins_ can be null even after binding.
    auto bind = [&](const char* pkg, const char* name, Builtin b) {
        uint32_t nsId = ns.packageNs(pkg);
        Member* m = defs.find(nsId, name);
        TypeInfo* t = nullptr;
        if (m && m->kind == MemberKind::Class && m->type) {
            t = m->type;
        } else if (!m) {
            t = newType();
            t->name = name;
            t->pkg = pkg;
            t->ns = nsId;
            // An incomplete type makes fullyKnown false, so a member missing from the placeholder
            // does not count as absent.
            t->complete = false;
            defineClass(t);
        }
        // The extra names pass None, which leaves the type's builtin field as it was.
        if (t && b != Builtin::None) t->builtin = b;
        return t;
    };
    for (const Named& n : named) builtins_[size_t(n.b)] = bind(n.pkg, n.name, n.b);
    for (const char* e : extra) bind("", e, Builtin::None);
    TypeInfo* obj = builtins_[size_t(Builtin::Object)];
    // Object is made dynamic whatever flags its definition carried.
    if (obj) obj->isDynamic = true;
    // primitives are sealed and final; a base of Object for every root class
    for (Builtin b : {Builtin::Int, Builtin::Uint, Builtin::Number, Builtin::Boolean, Builtin::String}) {
        TypeInfo* t = builtins_[size_t(b)];
        // Only incomplete types are changed, since a placeholder would otherwise keep isDynamic at
        // its default of true. A complete definition keeps its own flags.
        if (t && !t->complete) {
            t->isDynamic = false;
            t->isFinal = true;
        }
    }
    // defineClass does not register packages, so the two that hold the built-ins are added here.
    defs.addPackage("");
    defs.addPackage("__AS3__.vec");
}

// Keeps one TypeInfo per element type, so applied vectors can be compared by pointer. A null
// element has its own slot, because it stands for any and not for a missing argument.
TypeInfo* SemaModel::vectorOf(TypeInfo* elem) {
    if (!elem) {
        if (!vectorAny_) {
            vectorAny_ = newType();
            vectorAny_->name = "Vector.<*>";
            vectorAny_->elemAny = true;
        }
        TypeInfo* v = vectorAny_;
        // Refreshed on each call because the first may come from importBlock, before bindBuiltins
        // has filled the Vector slot.
        v->base = builtin(Builtin::Vector) ? builtin(Builtin::Vector)->base : nullptr;
        return v;
    }
    auto it = vectors_.find(elem);
    if (it != vectors_.end()) return it->second;
    TypeInfo* v = newType();
    v->name = "Vector.<" + elem->name + ">";
    v->elem = elem;
    TypeInfo* vec = builtin(Builtin::Vector);
    if (vec) {
        v->ns = vec->ns;
        v->pkg = vec->pkg;
        // Copies the table but shares the Member objects with Vector, so their owner remains
        // Vector.
        v->instance = vec->instance;
        // The base is that of Vector and not Vector itself, so subtypeOf does not make
        // Vector.<int> a subtype of Vector.
        v->base = vec->base;
        v->isFinal = true;
        v->isDynamic = vec->isDynamic;
        v->complete = false;   // element-typed members are not modelled: accesses stay late-bound
    }
    vectors_[elem] = v;
    return v;
}

// ---------------------------------------------------------------- imported blocks

void SemaModel::importBlock(const abc::AbcFile& abc) {
    using namespace abc;
    // Ids by namespace index of this block, -1 while unmapped. The cache gives a private namespace
    // one id for the whole block; without it, every use would create a new one.
    std::vector<int64_t> nsMap(abc.namespaces.size(), -1);
    auto nsOf = [&](uint32_t index) -> uint32_t {
        // Index 0 and indexes out of range get a fresh private id, which equals no namespace in
        // use, so lookups with it find nothing.
        if (index == 0 || index >= abc.namespaces.size()) return ns.newPrivate("");
        if (nsMap[index] >= 0) return uint32_t(nsMap[index]);
        const Namespace& n = abc.namespaces[index];
        std::string_view uri = abc.stringAt(n.name);
        std::string_view plain = uri;
        // The URI is interned without its version mark, so the same namespace has one id whether
        // or not a block marks it.
        if (splitVersionMark(uri, &plain) < 0) plain = uri;
        uint32_t id;
        if (n.kind == NsKind::Private) id = ns.newPrivate(std::string(plain));
        else id = ns.intern({n.kind, std::string(plain), 0});
        nsMap[index] = id;
        return id;
    };
    // Fails for index 0, an index out of range and kinds other than a qualified name. The outputs
    // are then left unset, so callers must test the result first.
    auto qnameOf = [&](uint32_t mn, uint32_t& nsId, std::string& name) -> bool {
        if (mn == 0 || mn >= abc.multinames.size()) return false;
        const Multiname& m = abc.multinames[mn];
        if (m.kind != MnKind::QName && m.kind != MnKind::QNameA) return false;
        nsId = nsOf(m.ns);
        name = std::string(abc.stringAt(m.name));
        return true;
    };
    // Null covers both the any type and a name that does not resolve to a class. The depth limit
    // stops an applied type whose parameter leads back to itself.
    std::function<TypeInfo*(uint32_t, int)> typeOf = [&](uint32_t mn, int depth) -> TypeInfo* {
        if (mn == 0 || mn >= abc.multinames.size() || depth > 8) return nullptr;
        const Multiname& m = abc.multinames[mn];
        if (m.kind == MnKind::TypeName) {
            // Applied types are taken to be vectors and only the first parameter counts. A
            // parameter that does not resolve gives Vector.<*>.
            TypeInfo* p = m.params.empty() ? nullptr : typeOf(m.params[0], depth + 1);
            return vectorOf(p);
        }
        std::string name(abc.stringAt(m.name));
        if (m.kind == MnKind::QName || m.kind == MnKind::QNameA) {
            // void has no entry in defs, so it must be caught before the lookup.
            if (name == "void" && abc.stringAt(abc.namespaces.size() > m.ns ? abc.namespaces[m.ns].name : 0).empty())
                return builtin(Builtin::Void);
            Member* d = defs.find(nsOf(m.ns), name);
            return d && d->kind == MemberKind::Class ? d->type : nullptr;
        }
        if ((m.kind == MnKind::Multiname || m.kind == MnKind::MultinameA) && m.nsSet < abc.nsSets.size()) {
            // The first namespace of the set that holds a class of this name decides.
            for (uint32_t n : abc.nsSets[m.nsSet].namespaces) {
                Member* d = defs.find(nsOf(n), name);
                if (d && d->kind == MemberKind::Class) return d->type;
            }
        }
        return nullptr;
    };
    auto sigOf = [&](uint32_t methodIndex, Signature& sig) {
        if (methodIndex >= abc.methods.size()) return;
        const MethodInfo& mi = abc.methods[methodIndex];
        for (uint32_t p : mi.paramTypes) {
            sig.params.push_back(typeOf(p, 0));
            // Index 0 is the any type. The flag keeps it apart from a named type that did not
            // resolve, since both leave null in params.
            sig.paramTyped.push_back(p != 0);
        }
        size_t opt = (mi.flags & kHasOptional) ? mi.options.size() : 0;
        // Optional parameters come last: four parameters with one default give required 3. More
        // defaults than parameters give 0 instead of wrapping around.
        sig.required = sig.params.size() >= opt ? sig.params.size() - opt : 0;
        sig.rest = (mi.flags & (kNeedRest | kNeedArguments | kIgnoreRest)) != 0;
        TypeInfo* r = typeOf(mi.returnType, 0);
        // ret stays null for void just as it does for any; retVoid tells the two apart.
        if (r && r->builtin == Builtin::Void) sig.retVoid = true;
        else sig.ret = r;
    };

    // Pass 1: every class of the block becomes a known type.
    std::vector<TypeInfo*> classTypes(abc.instances.size(), nullptr);
    // Bases and members wait for the second pass because they may name a class that stands later
    // in the block.
    for (size_t i = 0; i < abc.instances.size(); ++i) {
        const InstanceInfo& inst = abc.instances[i];
        uint32_t nsId;
        std::string name;
        if (!qnameOf(inst.name, nsId, name)) continue;
        if (defs.find(nsId, name)) continue;   // an earlier block defines it
        TypeInfo* t = newType();
        t->name = name;
        t->ns = nsId;
        t->pkg = ns.get(nsId).uri;
        t->isInterface = (inst.flags & kClassInterface) != 0;
        t->isFinal = (inst.flags & kClassFinal) != 0;
        t->isDynamic = (inst.flags & kClassSealed) == 0;
        t->complete = true;
        // Taken through nsOf so that protected traits, mapped by the same cache, carry the same
        // id.
        if (inst.protectedNs) t->protectedNs = nsOf(inst.protectedNs);
        defineClass(t);
        defs.addPackage(t->pkg);
        // Set only for types created here. Pass 2 skips null slots, so a class that an earlier
        // block defined keeps its members unchanged.
        classTypes[i] = t;
    }
    // Script traits come with owner and into both null, which makes them package-level definitions
    // that go to defs instead of a type's table.
    auto addTraits = [&](const std::vector<Trait>& traits, TypeInfo* owner, bool isStatic,
                         std::unordered_multimap<std::string, Member*>* into) {
        for (const Trait& tr : traits) {
            uint32_t nsId;
            std::string name;
            if (!qnameOf(tr.name, nsId, name)) continue;
            // Private traits are left out: their id is unique to this block, so names resolved
            // elsewhere could not match them.
            if (ns.get(nsId).kind == NsKind::Private) continue;
            Member* existing = nullptr;
            if (into) {
                auto range = into->equal_range(name);
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second->ns == nsId) existing = it->second;
            }
            // A getter and a setter of one name arrive as two traits and become one Accessor,
            // whose type is the getter's in either order. Other repeats change nothing.
            if (existing && (tr.kind == TraitKind::Getter || tr.kind == TraitKind::Setter)) {
                if ((existing->kind == MemberKind::Getter && tr.kind == TraitKind::Setter) ||
                    (existing->kind == MemberKind::Setter && tr.kind == TraitKind::Getter)) {
                    if (tr.kind == TraitKind::Getter) {
                        Signature s;
                        sigOf(tr.method, s);
                        existing->type = s.ret;
                    }
                    existing->kind = MemberKind::Accessor;
                }
                continue;
            }
            if (existing) continue;
            Member* m = newMember();
            m->name = name;
            m->ns = nsId;
            m->owner = owner;
            m->isStatic = isStatic;
            m->isFinal = (tr.attrs & kTraitFinal) != 0;
            switch (tr.kind) {
            case TraitKind::Slot:
            case TraitKind::Const:
                m->kind = tr.kind == TraitKind::Slot ? MemberKind::Var : MemberKind::Const;
                m->type = typeOf(tr.typeName, 0);
                // A package-level constant whose value is a namespace is a namespace definition.
                // The value index then points into the namespace pool, so nsOf maps it to the id
                // that the name denotes.
                if (tr.kind == TraitKind::Const && !owner && tr.value.index != 0 &&
                    (tr.value.kind == ConstKind::Namespace || tr.value.kind == ConstKind::PackageNamespace ||
                     tr.value.kind == ConstKind::ExplicitNs || tr.value.kind == ConstKind::PackageInternalNs)) {
                    m->kind = MemberKind::Namespace;
                    m->nsValue = nsOf(tr.value.index);
                }
                break;
            case TraitKind::Method:
            case TraitKind::Function:
                m->kind = owner ? MemberKind::Method : MemberKind::Function;
                sigOf(tr.method, m->sig);
                // Null here can mean void as well as any; sig.retVoid has the answer.
                m->type = m->sig.ret;
                break;
            case TraitKind::Getter: {
                m->kind = MemberKind::Getter;
                Signature s;
                sigOf(tr.method, s);
                m->type = s.ret;
                break;
            }
            case TraitKind::Setter: {
                m->kind = MemberKind::Setter;
                sigOf(tr.method, m->sig);
                m->type = m->sig.params.empty() ? nullptr : m->sig.params[0];
                break;
            }
            // The continue acts on the trait loop and not on the switch, so the insertion below is
            // skipped.
            case TraitKind::Class:
                continue;   // registered from the instance records
            }
            if (into) {
                into->emplace(name, m);
            } else {
                // Repeats at package level are left to add, which keeps the first, since existing
                // is looked up only when into is given.
                defs.add(m);
                // a package that holds only functions or variables is a package too
                if (ns.get(nsId).kind == NsKind::PackageNamespace) defs.addPackage(ns.get(nsId).uri);
            }
        }
    };
    // Pass 2: bases, interfaces and members.
    for (size_t i = 0; i < abc.instances.size(); ++i) {
        TypeInfo* t = classTypes[i];
        if (!t) continue;
        const InstanceInfo& inst = abc.instances[i];
        if (inst.superName) t->base = typeOf(inst.superName, 0);
        // An interface that does not resolve is left out, so the list holds no null pointers.
        for (uint32_t itf : inst.interfaces)
            if (TypeInfo* it = typeOf(itf, 0)) t->interfaces.push_back(it);
        addTraits(inst.traits, t, false, &t->instance);
        // classes runs parallel to instances: the entry at the same index holds the static side of
        // the class.
        if (i < abc.classes.size()) addTraits(abc.classes[i].traits, t, true, &t->statics);
    }
    // Must follow pass 1, so that the types of variables and functions can refer to classes of
    // this block.
    for (const ScriptInfo& s : abc.scripts) addTraits(s.traits, nullptr, false, nullptr);
}

} // namespace qelc
