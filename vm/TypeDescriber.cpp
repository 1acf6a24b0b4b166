/*
 * Turns a value's type into plain script objects and arrays that list its name, flags, bases,
 * interfaces, constructor, members and metadata, as selected by flag bits. A value is first mapped
 * to its traits; the description of those traits then fills one property per requested part.
 * Members take a longer path: the bindings of the whole base chain are merged into one table,
 * sorted, and resolved through the bindings and metadata of the described type. Property keys are
 * interned on first use and shared by all these steps.
 */
#include "vm/TypeDescriber.h"

#include <algorithm>

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/BuiltinTraits.h"
#include "vm/ClassClosure.h"
#include "vm/MethodInfo.h"
#include "vm/MethodSignature.h"
#include "vm/Namespace.h"
#include "vm/PoolObject.h"
#include "vm/QualifiedNameTable.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/TraitsMetadata.h"

#include <vector>

namespace skarvel {

namespace {

// Indexed by StringId, so the order here has to match the order of the enumerators; a text out of
// place would change the property names scripts see.
const char* const kKeyTexts[TypeDescriber::kStringCount] = {
    "access",     "accessors",  "API",      "*",         "bases",      "constructor", "declaredBy", "",
    "interfaces", "isDynamic",  "isFinal",  "isStatic",  "key",        "metadata",    "method",     "methods",
    "name",       "native",     "optional", "parameters", "readonly",  "readwrite",   "returnType", "traits",
    "type",       "uri",        "value",    "variables", "writeonly",
};

} // namespace

TypeDescriber::TypeDescriber(Toplevel* toplevel) : toplevel_(toplevel), core_(toplevel->core()) {}

// Interns the text on first request and keeps the string in strings_, so later calls cost one
// array read.
String* TypeDescriber::str(StringId id) {
    if (!strings_[id])
        strings_[id] = core_->internConstantStringLatin1(kKeyTexts[id]);
    return strings_[id];
}

Atom TypeDescriber::strAtom(String* s) { return s ? s->toAtom() : nullStringAtom; }

ScriptObject* TypeDescriber::newObject() { return toplevel_->objectClass->newObject(); }

ScriptObject* TypeDescriber::newArray() {
    return toplevel_->newArray();
}

// Appends by writing at the index equal to the current length: with two elements the value goes to
// index 2.
void TypeDescriber::push(ScriptObject* array, Atom value) { array->setUintProperty(array->getLengthProperty(), value); }

void TypeDescriber::setProp(ScriptObject* o, StringId key, Atom value) { o->setAtomProperty(str(key)->toAtom(), value); }

// Null traits stand for the any type, which is written as an asterisk.
String* TypeDescriber::describeClassName(Traits* t) { return t ? t->getClassName() : str(kstrid_asterisk); }

Atom TypeDescriber::typeName(Traits* t) { return describeClassName(t)->toAtom(); }

// Undefined, null and integer atoms are matched by their tags before the general lookup, so each
// gets its own built-in traits. May return null, which the callers turn into a null result.
Traits* TypeDescriber::chooseTraits(Atom value, uint32_t flags) {
    BuiltinTraits* bt = core_->traits;
    Traits* t;
    if (isUndefined(value))
        t = bt->void_itraits;
    else if (isNull(value))
        t = bt->null_itraits;
    else if (isInteger(value))
        t = bt->int_itraits;
    else
        t = toplevel_->toTraits(value);
    // Only traits that have instance traits are switched, that is, those of a class object; other
    // values keep their own.
    if (t && (flags & USE_ITRAITS) && t->getItraits())
        t = t->getItraits();
    return t;
}

Atom TypeDescriber::describeType(Atom value, uint32_t flags) {
    Traits* t = chooseTraits(value, flags);
    if (!t)
        return nullObjectAtom;
    ScriptObject* o = newObject();
    setProp(o, kstrid_name, typeName(t));
    setProp(o, kstrid_isDynamic, booleanToAtom(t->isDynamic()));
    setProp(o, kstrid_isFinal, booleanToAtom(t->isFinal()));
    // Tested after the choice above: a class object described with USE_ITRAITS has already been
    // replaced by its instance type, and is judged by that type's traits.
    setProp(o, kstrid_isStatic, booleanToAtom(t->getItraits() != nullptr));
    ScriptObject* traitsObj = (flags & INCLUDE_TRAITS) ? describeTraits(t, flags) : nullptr;
    setProp(o, kstrid_traits, traitsObj ? traitsObj->toAtom() : nullObjectAtom);
    return o->toAtom();
}

Atom TypeDescriber::getQualifiedClassName(Atom value) {
    Traits* t = chooseTraits(value, 0);
    return t ? typeName(t) : nullObjectAtom;
}

Atom TypeDescriber::getQualifiedSuperclassName(Atom value) {
    Traits* t = chooseTraits(value, 0);
    if (!t)
        return nullObjectAtom;
    // A class object is answered through its instance type, so a class and an instance of it give
    // the same superclass. A type without a base gives null.
    if (t->getItraits())
        t = t->getItraits();
    return t->getBase() ? typeName(t->getBase()) : nullObjectAtom;
}

ScriptObject* TypeDescriber::describeParams(MethodInfo* method) {
    MethodSignature* sig = method->getMethodSignature();
    ScriptObject* params = newArray();
    // Parameters are numbered from 1 and the optional ones come last. With 3 parameters, 1 of them
    // optional, this is 3 - 1 + 1 = 3; with none optional it is 4, past the last one, so no
    // parameter is flagged.
    int32_t firstOptional = sig->param_count() - sig->optional_count() + 1;
    for (int32_t i = 1; i <= sig->param_count(); i++) {
        ScriptObject* p = newObject();
        setProp(p, kstrid_type, typeName(sig->paramTraits(i)));
        setProp(p, kstrid_optional, booleanToAtom(i >= firstOptional));
        push(params, p->toAtom());
    }
    return params;
}

// One metadata record: {name, value: [{key, value}...]}; null for a record
// that built-in pools keep to themselves.
ScriptObject* TypeDescriber::describeMetadataInfo(PoolObject* pool, uint32_t index) {
    const uint8_t* p = pool->getMetadataInfoPos(index);
    if (!p)
        return nullptr;
    String* name = pool->getString(PoolObject::readU30(p));
    // Only built-in pools are filtered; a record with one of these names in another pool is
    // described like the rest.
    if (pool->isBuiltin && name &&
        (String::equalsLatin1(name, "Version") || String::equalsLatin1(name, "native") ||
         String::equalsLatin1(name, "API")))
        return nullptr;
    uint32_t items = PoolObject::readU30(p);
    const uint8_t* keys = p;
    // All keys are stored before all values. For two items the order is k0 k1 v0 v1, so the value
    // cursor first skips two entries, and then both cursors advance together.
    const uint8_t* values = p;
    PoolObject::skipU30(values, int(items));
    ScriptObject* md = newObject();
    setProp(md, kstrid_name, strAtom(name ? name : str(kstrid_emptyString)));
    ScriptObject* list = newArray();
    for (uint32_t i = 0; i < items; i++) {
        String* k = pool->getString(PoolObject::readU30(keys));
        String* v = pool->getString(PoolObject::readU30(values));
        ScriptObject* pair = newObject();
        setProp(pair, kstrid_key, strAtom(k ? k : str(kstrid_emptyString)));
        setProp(pair, kstrid_value, strAtom(v ? v : str(kstrid_emptyString)));
        push(list, pair->toAtom());
    }
    setProp(md, kstrid_value, list->toAtom());
    return md;
}

// The entries of a metadata index list (count, then indices), appended to
// `into` (made when null); null when nothing was described.
ScriptObject* TypeDescriber::describeMetadataList(PoolObject* pool, const uint8_t* pos, ScriptObject* into) {
    // Returning `into` unchanged lets a caller chain several lists without checking whether each
    // of them exists.
    if (!pool || !pos)
        return into;
    uint32_t n = PoolObject::readU30(pos);
    for (uint32_t i = 0; i < n; i++) {
        if (ScriptObject* md = describeMetadataInfo(pool, PoolObject::readU30(pos))) {
            if (!into)
                into = newArray();
            push(into, md->toAtom());
        }
    }
    return into;
}

ScriptObject* TypeDescriber::describeTraits(Traits* traits, uint32_t flags) {
    ScriptObject* o = newObject();
    static const StringId kLists[] = {kstrid_bases,   kstrid_interfaces, kstrid_metadata, kstrid_accessors,
                                      kstrid_methods, kstrid_variables,  kstrid_constructor};
    // Each list property exists from the start, so a part that was not requested reads as null
    // instead of being absent.
    for (StringId id : kLists)
        setProp(o, id, nullObjectAtom);

    if (flags & INCLUDE_METADATA) {
        PoolObject* pool = traits->getPool();
        // Passing a fresh array makes a type without metadata show an empty list, where a member
        // without metadata shows null.
        ScriptObject* md = describeMetadataList(pool, traits->getMetadataPos(), newArray());
        setProp(o, kstrid_metadata, md->toAtom());
    }
    if (flags & INCLUDE_BASES) {
        ScriptObject* bases = newArray();
        // Nearest base first, root last; the type itself is not in the list.
        for (Traits* b = traits->getBase(); b; b = b->getBase())
            push(bases, typeName(b));
        setProp(o, kstrid_bases, bases->toAtom());
    }
    if (flags & INCLUDE_INTERFACES) {
        ScriptObject* itfs = newArray();
        // The list ends with a null pointer and can hold supertypes that are not interfaces, hence
        // the test.
        for (Traits* const* s = traits->secondarySupertypes(); *s; s++)
            if ((*s)->isInterface())
                push(itfs, typeName(*s));
        setProp(o, kstrid_interfaces, itfs->toAtom());
    }
    if (flags & INCLUDE_CONSTRUCTOR) {
        // A type with no initializer, or with one that takes no parameters, keeps the null set
        // above.
        MethodInfo* init = traits->getInit();
        if (init && init->getMethodSignature()->param_count() >= 1)
            setProp(o, kstrid_constructor, describeParams(init)->toAtom());
    }
    if (flags & (INCLUDE_VARIABLES | INCLUDE_ACCESSORS | INCLUDE_METHODS))
        addBindings(o, traits, flags);
    return o;
}

// Works in three passes: collect the visible bindings of the chain, sort them, then describe each
// one. Collecting first is what gives an overridden member a single entry, credited to the most
// derived type that binds it.
void TypeDescriber::addBindings(ScriptObject* traitsObj, Traits* traits, uint32_t flags) {
    // Root first, so that derived bindings replace inherited ones; each value
    // is 1 + the index of a {binding, declarer} record.
    std::vector<Traits*> chain;
    for (Traits* t = traits; t; t = t->getBase())
        chain.insert(chain.begin(), t);
    struct Record {
        Binding binding;
        Traits* declarer;
    };
    std::vector<Record> records;
    auto* all = new (core_->gc) QualifiedNameTable(QualifiedNameTable::kBindings, 16);
    std::vector<Namespace*> baseNamespaces;
    for (Traits* t : chain) {
        // Skips the root class of the chain. Interfaces have no base either, so without the second
        // test a described interface would lose all its own members.
        if ((flags & HIDE_OBJECT) && !t->getBase() && !t->isInterface())
            continue;
        const QualifiedNameTable* table = t->getTraitsBindings()->table();
        // The cursor is an entry's index plus one, with 0 both starting and ending the walk; that
        // is why entries are read at i - 1.
        for (uint32_t i = table->next(0); i; i = table->next(i)) {
            const QualifiedNameTable::Entry& e = table->entryAt(i - 1);
            if (!core_->isVersionVisible(e.ns))
                continue;
            records.push_back({Binding(e.value), t});
            // The size is taken after the push, so the first record is stored as 1 and 0 stays
            // free to mean no record.
            all->add(e.name, e.ns, records.size());
            if (t != traits)
                baseNamespaces.push_back(e.ns);
        }
    }
    for (Traits* const* s = traits->secondarySupertypes(); *s; s++) {
        if (!(*s)->isInterface())
            continue;
        const QualifiedNameTable* table = (*s)->getTraitsBindings()->table();
        for (uint32_t i = table->next(0); i; i = table->next(i)) {
            const QualifiedNameTable::Entry& e = table->entryAt(i - 1);
            // The value 0 refers to no record, so the describing loop passes over an entry that
            // ends up with it.
            all->add(e.name, e.ns, 0);
        }
    }

    ScriptObject* methods = (flags & INCLUDE_METHODS) ? newArray() : nullptr;
    ScriptObject* accessors = (flags & INCLUDE_ACCESSORS) ? newArray() : nullptr;
    ScriptObject* variables = (flags & INCLUDE_VARIABLES) ? newArray() : nullptr;
    // Ids are looked up in the bindings of the described type even for inherited members, so a
    // method id yields the implementation in force for this type and not the one of the type that
    // declared it.
    TraitsBindings* tb = traits->getTraitsBindings();
    TraitsMetadata* tm = (flags & INCLUDE_METADATA) ? traits->getTraitsMetadata() : nullptr;

    // The table's order follows where its names sit in memory, which
    // changes with when they were made: describe by name, then URI, so one
    // type reads the same in every run.
    std::vector<uint32_t> order;
    for (uint32_t i = all->next(0); i; i = all->next(i))
        order.push_back(i);
    // Negative when a sorts first (no string first, then code-unit order).
    auto cmp = [](const String* a, const String* b) -> int32_t {
        if (a == b) return 0;
        if (!a) return -1;
        if (!b) return 1;
        return -String::compare(a, b);
    };
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        const QualifiedNameTable::Entry& a = all->entryAt(x - 1);
        const QualifiedNameTable::Entry& b = all->entryAt(y - 1);
        if (int32_t c = cmp(a.name, b.name)) return c < 0;
        return cmp(a.ns->getURI(), b.ns->getURI()) < 0;
    });
    for (uint32_t i : order) {
        const QualifiedNameTable::Entry& e = all->entryAt(i - 1);
        // Members the built-in blocks keep to themselves are not described.
        if (!e.value || e.ns->getKind() != Namespace::kPublic || e.ns->isBuiltinOnly())
            continue;
        String* uri = e.ns->getURI();
        bool hasUri = uri && uri->length() > 0;
        // Applies to every kind of member, not just methods: one whose namespace has a URI is
        // dropped when some base binds a name in that same namespace object. Namespaces without a
        // URI are unaffected.
        if ((flags & HIDE_NSURI_METHODS) && hasUri) {
            bool usedByBase = false;
            for (Namespace* ns : baseNamespaces)
                usedByBase = usedByBase || ns == e.ns;
            if (usedByBase)
                continue;
        }
        const Record& r = records[e.value - 1];
        Binding b = r.binding;
        ScriptObject* item = nullptr;
        ScriptObject* metadata = nullptr;
        PoolObject* mdPool = nullptr;
        switch (bindingKind(b)) {
        case BKIND_METHOD: {
            if (!methods)
                continue;
            // An empty method entry has no signature to read, so the member is left out.
            MethodInfo* m = tb->getMethod(bindingToMethodId(b));
            if (!m)
                continue;
            item = newObject();
            setProp(item, kstrid_declaredBy, typeName(r.declarer));
            setProp(item, kstrid_returnType, typeName(m->getMethodSignature()->returnTraits()));
            setProp(item, kstrid_parameters, describeParams(m)->toAtom());
            if (tm) {
                // This call also sets mdPool, the pool in which the list's indices are valid. It
                // may be a base's pool, and it has to be known before the list is described.
                const uint8_t* pos = tm->getMethodMetadataPos(bindingToMethodId(b), mdPool);
                metadata = describeMetadataList(mdPool, pos, nullptr);
            }
            push(methods, item->toAtom());
            break;
        }
        case BKIND_GET:
        case BKIND_SET:
        case BKIND_GETSET: {
            if (!accessors)
                continue;
            // The two halves are resolved separately, since the binding may have only one of them.
            // The access text follows from the methods actually found, not from the binding kind.
            MethodInfo* getter = hasGetterBinding(b) ? tb->getMethod(bindingToGetterId(b)) : nullptr;
            MethodInfo* setter = hasSetterBinding(b) ? tb->getMethod(bindingToSetterId(b)) : nullptr;
            if (!getter && !setter)
                continue;
            item = newObject();
            setProp(item, kstrid_declaredBy, typeName(r.declarer));
            StringId access = getter && setter ? kstrid_readwrite : getter ? kstrid_readonly : kstrid_writeonly;
            setProp(item, kstrid_access, str(access)->toAtom());
            // At least one half exists here. The getter's return type wins; a write-only accessor
            // takes the type of the setter's first parameter.
            Traits* type = getter ? getter->getMethodSignature()->returnTraits()
                                  : setter->getMethodSignature()->paramTraits(1);
            setProp(item, kstrid_type, typeName(type));
            if (tm && getter) {
                const uint8_t* pos = tm->getMethodMetadataPos(bindingToGetterId(b), mdPool);
                metadata = describeMetadataList(mdPool, pos, metadata);
            }
            if (tm && setter) {
                const uint8_t* pos = tm->getMethodMetadataPos(bindingToSetterId(b), mdPool);
                // Adds to the getter's list, or starts one when the getter had nothing: one record
                // on the getter and two on the setter give a single array of three.
                metadata = describeMetadataList(mdPool, pos, metadata);
            }
            push(accessors, item->toAtom());
            break;
        }
        case BKIND_VAR:
        case BKIND_CONST: {
            if (!variables)
                continue;
            // Variables and constants get no declaredBy property, unlike methods and accessors.
            item = newObject();
            setProp(item, kstrid_access, str(isVarBinding(b) ? kstrid_readwrite : kstrid_readonly)->toAtom());
            setProp(item, kstrid_type, typeName(tb->getSlotTraits(bindingToSlotId(b))));
            if (tm) {
                const uint8_t* pos = tm->getSlotMetadataPos(bindingToSlotId(b), mdPool);
                metadata = describeMetadataList(mdPool, pos, nullptr);
            }
            push(variables, item->toAtom());
            break;
        }
        // Other binding kinds have no list to go to; the continue moves on to the next entry, past
        // the shared properties below.
        default:
            continue;
        }
        // The item is already in its array, which refers to the same object, so the properties
        // shared by all kinds can still be added here.
        setProp(item, kstrid_name, e.name->toAtom());
        setProp(item, kstrid_uri, hasUri ? uri->toAtom() : nullObjectAtom);
        if (flags & INCLUDE_METADATA)
            setProp(item, kstrid_metadata, metadata ? metadata->toAtom() : nullObjectAtom);
    }
    // A list that was requested but found no members is stored as an empty array; one not
    // requested keeps its earlier null.
    if (methods)
        setProp(traitsObj, kstrid_methods, methods->toAtom());
    if (accessors)
        setProp(traitsObj, kstrid_accessors, accessors->toAtom());
    if (variables)
        setProp(traitsObj, kstrid_variables, variables->toAtom());
}

} // namespace skarvel
