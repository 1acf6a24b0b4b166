// Expressions: names, property access, calls, operators and literals.
#include "tools/qelc/CodeGen.h"

#include <cmath>
#include <limits>

namespace qelc {

using namespace abc;

// ---------------------------------------------------------------- names

Member* CodeGen::packageQualified(FnCtx& ctx, Expr* e) {
    // a.b.c where a is not a local or definition and a.b names a package
    std::vector<std::string> parts;
    // For a.b.c the outermost node is (a.b).c, so the walk takes names off from right to left.
    // Inserting each at the front restores source order: parts ends as {b, c} and x is left at a.
    // An attribute, a descendant access or a qualified name stops the walk, since none of them can
    // be part of a package path.
    Expr* x = e;
    while (x && x->kind == ExprKind::Member && !x->attr && !x->descend && x->b && x->b->kind == ExprKind::Ident &&
           !x->b->qual) {
        parts.insert(parts.begin(), x->b->name);
        x = x->a;
    }
    // The root must be a bare identifier. A parenthesised root is a value expression, so (a).b is
    // never taken for a package path, and empty parts mean that e was not a plain member access at
    // all.
    if (!x || x->kind != ExprKind::Ident || x->qual || x->paren || parts.empty()) return nullptr;
    if (isVariable(ctx, x->name)) return nullptr;
    std::string pkg = x->name;
    // The last part names the definition and stays out of the package name: for a.b.c pkg becomes
    // "a.b", for a.b it is just "a".
    for (size_t i = 0; i + 1 < parts.size(); ++i) pkg += "." + parts[i];
    if (!sema_.defs.hasPackage(pkg)) return nullptr;
    // A definition visible under the root's own name wins over a package of that name, and a.b is
    // then a property access on it. This is only a probe, so the lookup does not report.
    if (lookupDefinition(*ctx.file, x->name, ctx.pkg, x->loc, false)) return nullptr;
    const std::string& name = parts.back();
    // Public definitions of the package are visible from anywhere. Its internal ones are tried
    // only when the code being compiled belongs to the same package.
    if (Member* m = sema_.defs.find(sema_.ns.packageNs(pkg), name)) return m;
    if (pkg == ctx.pkg)
        if (Member* m = sema_.defs.find(sema_.ns.internalNs(pkg), name)) return m;
    return nullptr;
}

// Gives the class an expression is certain to name, or null when anything else could answer to the
// name at run time. It emits no instructions itself, so callers ask first and then generate code
// for the same expression; a null only costs them the static checks and types.
TypeInfo* CodeGen::staticTypeOfClassRef(FnCtx& ctx, Expr* e) {
    if (!e) return nullptr;
    if (e->kind == ExprKind::Ident && !e->qual && !e->attr) {
        if (isVariable(ctx, e->name)) return nullptr;
        // Inside a with statement or a filter predicate the name may turn out to be a property of
        // the scoped object, so no class can be assumed.
        if (ctx.withDepth) return nullptr;
        if (ctx.cls) {
            // Members of the class being compiled hide a definition of the same name. Statics are
            // searched up the base classes one by one, then the instance members.
            std::vector<uint32_t> nss = memberNamespaces(ctx, ctx.cls);
            for (TypeInfo* t = ctx.cls; t; t = t->base)
                if (t->findStatic(e->name, nss)) return nullptr;
            if (ctx.cls->findInstance(e->name, nss)) return nullptr;
        }
        Member* m = lookupDefinition(*ctx.file, e->name, ctx.pkg, e->loc, false, &ctx.openNs);
        return m && m->kind == MemberKind::Class ? m->type : nullptr;
    }
    if (e->kind == ExprKind::Member) {
        Member* m = packageQualified(ctx, e);
        return m && m->kind == MemberKind::Class ? m->type : nullptr;
    }
    if (e->kind == ExprKind::TypeApply) {
        TypeInfo* base = staticTypeOfClassRef(ctx, e->a);
        // Vector.<T> with exactly one type argument maps to the concrete vector type. Any other
        // type application stays unknown here and is applied at run time by genExpr.
        if (base && base->builtin == Builtin::Vector && e->types.size() == 1)
            return sema_.vectorOf(resolveType(*ctx.file, e->types[0], ctx.pkg));
    }
    return nullptr;
}

// The innermost catch variable of that name being bound in fn, or null.
const CodeGen::FnCtx::CatchName* CodeGen::catchBinding(const FnCtx& fn, const std::string& name) {
    // Handlers nest and the innermost binding is at the back, so the search runs backwards to let
    // an inner catch variable hide an outer one of the same name.
    for (auto it = fn.catchNames.rbegin(); it != fn.catchNames.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

// Whether a with statement or a filter item between the reference and the
// variable of that name in owner (the reference's function or one enclosing
// it) could hold the name first. An enclosing function counts the with scopes in use
// where the inner function is made; a catch variable is bound inside the
// with scopes around its try.
bool CodeGen::withShadows(FnCtx& ctx, FnCtx* owner, const std::string& name) {
    for (FnCtx* x = &ctx; x; x = x->parent) {
        // In the owner only the scopes pushed inside the binding matter. With a with at scope
        // index 0 around a try whose catch variable has binding 1, the scan starts at 1 and
        // ignores that with. For an ordinary variable it starts at 0, so every with scope of the
        // owner counts.
        size_t from = 0;
        if (x == owner)
            if (const FnCtx::CatchName* cn = catchBinding(*x, name)) from = cn->binding;
        for (size_t i = from; i < x->scopes.size(); ++i)
            if (x->scopes[i].kind == ScopeEntry::With) return true;
        // With scopes of functions further out lie beyond the variable on the scope chain and
        // cannot hide it.
        if (x == owner) break;
    }
    return false;
}

static bool inInstanceContext(int kind) { return kind == 2 || kind == 3; }

// Covers the variables and bound catch names of this function and of each enclosing one, but no
// class members or definitions. packageQualified, staticTypeOfClassRef and memberName use it as
// the first test, because a variable hides packages, classes and namespaces of its name.
bool CodeGen::isVariable(const FnCtx& ctx, const std::string& name) {
    for (const FnCtx* c = &ctx; c; c = c->parent)
        if (c->locals.count(name) || catchBinding(*c, name)) return true;
    return false;
}

// Tries the meanings of a name from the inside out and returns at the first match: variables, then
// a run-time lookup if a with is open, class members, the built-in constants, definitions, and at
// last a run-time lookup. The order is the shadowing rule, so moving a step changes which
// declaration a name means. It emits no instructions; loadRef or prepareStore and finishStore turn
// the result into code.
CodeGen::Ref CodeGen::resolveIdent(FnCtx& ctx, Expr* e, bool forCall, bool declaration) {
    Ref r;
    r.expr = e;
    const std::string& name = e->name;
    // the catch variables and the variables of this and the enclosing
    // functions; a catch variable being bound comes before its function's
    // variable of the same name
    for (FnCtx* c = &ctx; c; c = c->parent) {
        // When the declared variable itself is wanted, a catch variable of the same name is passed
        // over, since the initializer belongs to the function's variable.
        const FnCtx::CatchName* held = declaration ? nullptr : catchBinding(*c, name);
        auto it = c->locals.find(name);
        if (!held && it == c->locals.end()) continue;
        // l is null for a catch variable, which is why the constness below tests it first: a catch
        // variable is never treated as constant.
        const Local* l = held ? nullptr : &it->second;
        r.type = held ? held->type : l->type;
        r.isConst = l && l->isConst;
        // Through the scopes: a with object between here and the variable
        // may have a property of that name, and the variable is found there
        // as a property of its function's activation or of its catch object.
        bool onScopes = c != &ctx || c->activation || (held && held->scopeIndex >= 0);
        // onScopes is false for a variable of this function that lives in a register. A lookup
        // through the scopes could not find it there, so it goes on to be addressed by its
        // register.
        if (!declaration && onScopes && withShadows(ctx, c, name)) {
            r.kind = Ref::ScopeProp;
            r.withScoped = true;
            r.mn = dynName(ctx, name, false);
            // The with object may supply a value of any type under this name, so the declared type
            // must not be used for checks or for leaving out conversions.
            r.type = nullptr;
            return r;
        }
        // The function's own variables are addressed directly, by register or by slot number in a
        // scope object at a known index. An index reaches only the scopes the running function has
        // pushed itself, so variables of enclosing functions are found by name through the saved
        // scope chain instead.
        if (c == &ctx) {
            if (held && held->scopeIndex >= 0) {
                r.kind = Ref::ActSlot;   // the catch object's one slot
                r.slot = 1;
                r.scopeIndex = held->scopeIndex;
            } else if (held) {
                r.kind = Ref::Register;
                r.reg = held->reg;
            } else if (ctx.activation && l->slot) {
                r.kind = Ref::ActSlot;
                r.slot = l->slot;
                r.scopeIndex = ctx.actScopeIndex;
            } else {
                r.kind = Ref::Register;
                r.reg = l->reg;
            }
        } else {
            // the activation's slot or the catch object's, both named in the same namespace
            r.kind = Ref::ScopeProp;
            // genCall reads this flag to choose callproplex, which does not hand the activation
            // object that holds the variable to the called function as its this.
            r.lexical = true;
            r.mn = qname(activationNs(), name);
        }
        return r;
    }
    // The enclosing functions count too: a closure made inside a with keeps that with object on
    // its scope chain, so its free names may be found there.
    bool inWith = false;
    for (FnCtx* c = &ctx; c; c = c->parent)
        if (c->withDepth) inWith = true;
    // The name was no variable, so the with object may hold it, as may anything further out; only
    // a run-time search can tell. The declaration of a script-level variable is exempt, because
    // its initializer is meant for the variable itself.
    if (inWith && !(declaration && ctx.kind == CtxKind::Script)) {
        r.kind = Ref::Dynamic;
        r.mn = dynName(ctx, name, false);
        return r;
    }
    // members of the class being compiled
    if (ctx.cls) {
        std::vector<uint32_t> nss = memberNamespaces(ctx, ctx.cls);
        // The nearest class comes first, so a static of the class hides one of the same name in a
        // base. Statics as a whole come before instance members.
        for (TypeInfo* t = ctx.cls; t; t = t->base) {
            if (Member* m = t->findStatic(name, nss)) {
                // Directly in static code, this is the class object that holds the static, so
                // getlocal0 reaches it. In instance code and closures this is something else and
                // the class object is found through the scopes.
                r.kind = ctx.kind == CtxKind::Cinit || ctx.kind == CtxKind::StaticMethod ? Ref::ThisProp : Ref::ScopeProp;
                // An inherited static belongs to the base's class object and not to this one, so
                // it is looked up through the scopes even from static code.
                if (t != ctx.cls) r.kind = Ref::ScopeProp;
                r.mn = qname(m->ns, name);
                r.member = m;
                // A method named without a call is a Function value. Its declared return type
                // matters only to genCall, which takes it from the member.
                r.type = m->isMethodLike() ? sema_.builtin(Builtin::Function) : m->type;
                r.isConst = m->kind == MemberKind::Const;
                if (m->kind == MemberKind::Namespace) r.type = sema_.builtin(Builtin::Namespace);
                return r;
            }
        }
        if (Member* m = ctx.cls->findInstance(name, nss)) {
            // Whether instance members exist here is decided by the outermost function: a closure
            // inside a method may still name them, however deeply it is nested.
            FnCtx* top = &ctx;
            while (top->parent) top = top->parent;
            bool instance = top->kind == CtxKind::Method || top->kind == CtxKind::Iinit;
            (void)inInstanceContext;
            if (instance) {
                // A closure has its own this, which need not be the instance, so it finds the
                // member through the scopes it was made under.
                r.kind = ctx.kind == CtxKind::Closure ? Ref::ScopeProp : Ref::ThisProp;
                r.mn = qname(m->ns, name);
                r.member = m;
                r.type = m->isMethodLike() ? sema_.builtin(Builtin::Function) : m->type;
                // Code directly in the constructor may set the constants of its class, and
                // finishStore then writes them with initproperty. A closure inside the constructor
                // has another context kind and gets the constant as read-only.
                r.isConst = m->kind == MemberKind::Const && ctx.kind != CtxKind::Iinit;
                return r;
            }
            // static code runs on the class object: the members of Class
            // (such as prototype) are its own
            TypeInfo* classType = sema_.builtin(Builtin::Class);
            // The test against ctx.cls keeps Class itself from being searched a second time as the
            // type of its own class object.
            Member* cm = classType && classType != ctx.cls ? findMember(ctx, classType, name, false) : nullptr;
            if (cm) {
                r.kind = top->kind == CtxKind::Cinit || top->kind == CtxKind::StaticMethod ? Ref::ScopeProp : Ref::Dynamic;
                // Directly in static code this is the class object, which overrides the choice
                // above. That choice remains for closures within static code, which go through the
                // scopes, and for other outermost functions, which search at run time.
                if (ctx.kind == CtxKind::Cinit || ctx.kind == CtxKind::StaticMethod) r.kind = Ref::ThisProp;
                r.mn = r.kind == Ref::Dynamic ? dynName(ctx, name, false) : qname(cm->ns, name);
                r.member = cm;
                r.type = cm->isMethodLike() ? sema_.builtin(Builtin::Function) : cm->type;
                r.isConst = cm->kind == MemberKind::Const;
                return r;
            }
            error(ctx, e->loc, "Access of instance property " + name + " from a static context.");
            // After the error a usable reference is still returned, so the callers need no failure
            // path and go on to find further errors.
            r.kind = Ref::Dynamic;
            r.mn = dynName(ctx, name, false);
            return r;
        }
    }
    if (name == "undefined" || name == "NaN" || name == "Infinity") {
        if (!lookupDefinition(*ctx.file, name, ctx.pkg, e->loc, false, &ctx.openNs) || true) {
            r.kind = Ref::Constant;
            // A null type stands for the untyped *, which is what undefined gets. NaN and Infinity
            // are Numbers.
            r.type = name == "undefined" ? nullptr : sema_.builtin(Builtin::Number);
            return r;
        }
    }
    std::vector<uint32_t> extra = openNamespaces(ctx);
    if (Member* m = lookupDefinition(*ctx.file, name, ctx.pkg, e->loc, true, &extra)) {
        r.member = m;
        r.mn = qname(m->ns, name);
        // Classes, functions and namespaces cannot be assigned to, so they share the flag with
        // constants. genAssign looks at the member's kind afterwards to word the error.
        r.isConst = m->kind == MemberKind::Const || m->kind == MemberKind::Class ||
                    m->kind == MemberKind::Function || m->kind == MemberKind::Namespace;
        switch (m->kind) {
        case MemberKind::Class: r.type = sema_.builtin(Builtin::Class); break;
        case MemberKind::Function: r.type = sema_.builtin(Builtin::Function); break;
        case MemberKind::Namespace: r.type = sema_.builtin(Builtin::Namespace); break;
        default: r.type = m->type; break;
        }
        // Definitions made in this file sit on the global object of its own script and can be read
        // from there directly. Classes, and whatever comes from another file, are found through
        // the scopes.
        r.kind = (m->fileIndex == ctx.file->index && m->kind != MemberKind::Class) ? Ref::Global : Ref::ScopeProp;
        return r;
    }
    if (options_.strictNames)
        error(ctx, e->loc, forCall ? "Call to a possibly undefined method " + name + "."
                                   : "Access of undefined property " + name + ".");
    // Reported or not, an unresolved name is compiled as a lookup in the open namespaces, so code
    // that uses globals known only at run time still works when strictNames is off.
    r.kind = Ref::Dynamic;
    r.mn = dynName(ctx, name, false);
    return r;
}

// The multiname of obj.name / obj.ns::name / obj.@name for a receiver of the given type.
uint32_t CodeGen::memberName(FnCtx& ctx, Expr* nameExpr, TypeInfo* receiver, bool attr, TypeInfo** type,
                             Member** member, bool forCall, bool* runtimeNs) {
    *type = nullptr;
    *member = nullptr;
    // Both type and member stay null unless the name is bound to a declared member. runtimeNs may
    // be null, and when it is set to true a namespace value has been left on the stack for the
    // instruction that will use the returned name.
    if (runtimeNs) *runtimeNs = false;
    bool wildcard = nameExpr->kind == ExprKind::Wildcard;
    std::string name = wildcard ? "*" : nameExpr->name;
    if (nameExpr->qual) {
        Expr* q = nameExpr->qual;
        uint32_t nsId = 0;
        bool known = false;
        if (q->kind == ExprKind::Ident && !q->qual) {
            // These four qualifiers stand for namespaces known at compile time. Outside a class
            // there is no private or protected namespace, so those two names fall through to the
            // ordinary lookup below.
            if (q->name == "public") { nsId = sema_.ns.publicNs(); known = true; }
            else if (q->name == "private" && ctx.cls) { nsId = ctx.cls->privateNs; known = true; }
            else if (q->name == "protected" && ctx.cls) { nsId = ctx.cls->protectedNs; known = true; }
            else if (q->name == "internal") { nsId = sema_.ns.internalNs(ctx.pkg); known = true; }
            else {
                Member* m = nullptr;
                // A variable may hold a different namespace on each run, so its name is never
                // resolved here and the qualifier is evaluated at run time.
                bool local = isVariable(ctx, q->name);
                if (!local && ctx.cls)
                    for (TypeInfo* t = ctx.cls; t && !m; t = t->base) {
                        // Several statics may share a name in different namespaces, so the whole
                        // range is scanned for one that is a namespace. The loop over the bases
                        // stops at the first class that has one.
                        auto range = t->statics.equal_range(q->name);
                        for (auto it = range.first; it != range.second; ++it)
                            if (it->second->kind == MemberKind::Namespace) m = it->second;
                    }
                if (!local && !m) m = lookupDefinition(*ctx.file, q->name, ctx.pkg, q->loc, false);
                if (m && m->kind == MemberKind::Namespace) {
                    nsId = m->nsValue;
                    known = true;
                }
            }
        }
        if (known) {
            if (receiver && !wildcard) {
                // A qualified name must match in exactly the given namespace; the open namespaces
                // are not consulted. Finding no member is no error, it just leaves the type
                // unknown.
                std::vector<uint32_t> one{nsId};
                Member* m = receiver->findInstance(name, one);
                if (m) {
                    *member = m;
                    *type = m->isMethodLike() ? sema_.builtin(Builtin::Function) : m->type;
                }
            }
            if (wildcard) {
                // Name index 0 in a multiname means any name, so this stands for ns::*.
                Multiname mn = Multiname::qname(abcNs(nsId), 0);
                if (attr) mn.kind = MnKind::QNameA;
                return out_.addMultiname(mn);
            }
            return attr ? qnameAttr(nsId, name) : qname(nsId, name);
        }
        // run-time namespace: the caller has pushed nothing yet; value goes first
        genExpr(ctx, q);
        // The instruction that uses an RTQName takes the namespace from the stack, above the
        // object. The caller must therefore have pushed the object before this call and push any
        // arguments after it. The coerce makes sure that the value there is a Namespace.
        ctx.cb->emit(Op::coerce, {typeName(sema_.builtin(Builtin::Namespace))});
        if (runtimeNs) *runtimeNs = true;
        Multiname mn;
        mn.kind = attr ? MnKind::RTQNameA : MnKind::RTQName;
        mn.name = wildcard ? 0 : out_.addString(name);
        return out_.addMultiname(mn);
    }
    // Attributes and * are matched against XML content at run time, so no declared member is
    // searched and no type is known.
    if (attr || wildcard) return dynName(ctx, name, attr);
    if (receiver) {
        Member* m = findMember(ctx, receiver, name, false);
        // an XML value's name read as a property is its children (or
        // attributes) of that name; its methods are for calls
        bool xmlValue = receiver->builtin == Builtin::XML || receiver->builtin == Builtin::XMLList;
        // For example, x.name on an XML value reads the child elements called name, while x.name()
        // calls the method. Dropping the member here also drops its type.
        if (m && xmlValue && !forCall && m->isMethodLike()) m = nullptr;
        if (m) {
            *member = m;
            *type = m->isMethodLike() ? sema_.builtin(Builtin::Function) : m->type;
            return qname(m->ns, name);
        }
        // An error is raised only where nothing at run time could supply the name: the class is
        // sealed, its bases are all known, it is not an XML type and the name is not one that
        // every object has. On a dynamic class the same misspelling compiles to a run-time lookup
        // without a message.
        if (!receiver->isDynamic && receiver->fullyKnown() && receiver->builtin != Builtin::XML &&
            receiver->builtin != Builtin::XMLList && !isObjectMember(name))
            error(ctx, nameExpr->loc,
                  (forCall ? "Call to a possibly undefined method " : "Access of possibly undefined property ") + name +
                      " through a reference with static type " + receiver->displayName() + ".");
    }
    return dynName(ctx, name, false);
}

// Pushes the value of a name that resolveIdent has resolved, and returns its static type. Member
// and index targets are read by genMember or loadAfterBase; here they would reach the default,
// which pushes undefined so that one value is still left on the stack.
TypeInfo* CodeGen::loadRef(FnCtx& ctx, const Ref& r) {
    CodeBuffer& cb = *ctx.cb;
    switch (r.kind) {
    case Ref::Register: cb.getLocal(r.reg); break;
    case Ref::ActSlot:
        cb.emit(Op::getscopeobject, {uint32_t(r.scopeIndex)});
        cb.emit(Op::getslot, {r.slot});
        break;
    case Ref::Global:
        cb.emit(Op::getglobalscope);
        cb.emit(Op::getproperty, {r.mn});
        break;
    case Ref::ThisProp:
        cb.emit(Op::getlocal0);
        cb.emit(Op::getproperty, {r.mn});
        break;
    case Ref::ScopeProp:
    case Ref::Dynamic:
        // getlex finds and reads in one step, and raises a ReferenceError when no scope has the
        // name. The typeof operator must not fail that way and has its own sequence in genUnary.
        cb.emit(Op::getlex, {r.mn});
        break;
    case Ref::Constant:
        if (r.expr->name == "undefined") cb.emit(Op::pushundefined);
        else if (r.expr->name == "NaN") cb.emit(Op::pushnan);
        else cb.pushDouble(std::numeric_limits<double>::infinity());
        break;
    default:
        cb.emit(Op::pushundefined);
        break;
    }
    return r.type;
}

// Pushes whatever has to lie below the value, so that finishStore can follow once the value is on
// top. Registers and constants need nothing. For a Prop reference this is also where the name,
// type, member and constness get filled in, so callers must not rely on those fields before this
// call.
void CodeGen::prepareStore(FnCtx& ctx, Ref& r) {
    CodeBuffer& cb = *ctx.cb;
    switch (r.kind) {
    case Ref::ActSlot: cb.emit(Op::getscopeobject, {uint32_t(r.scopeIndex)}); break;
    case Ref::Global: cb.emit(Op::getglobalscope); break;
    case Ref::ThisProp: cb.emit(Op::getlocal0); break;
    case Ref::ScopeProp:
    // Unlike findpropstrict, findproperty yields the global object when no scope has the name, so
    // the search itself does not fail for an assignment to an undeclared name.
    case Ref::Dynamic: cb.emit(Op::findproperty, {r.mn}); break;
    case Ref::SuperProp: cb.emit(Op::getlocal0); break;
    case Ref::Prop: {
        Expr* e = r.expr;
        // This must be known before the object is evaluated: if the expression names a class, e->b
        // is looked up among the statics of that class and not among the members of the Class
        // type.
        TypeInfo* cls = staticTypeOfClassRef(ctx, r.obj);
        TypeInfo* recv = genExpr(ctx, r.obj);
        bool rtns = false;
        if (cls) {
            Expr* n = e->b;
            Member* m = n->kind == ExprKind::Ident && !n->qual ? findMember(ctx, cls, n->name, true) : nullptr;
            if (m) {
                r.mn = qname(m->ns, n->name);
                r.member = m;
                r.type = m->type;
                r.isConst = m->kind == MemberKind::Const || m->isMethodLike();
                break;
            }
            // No such static is known. The type Class would make memberName check the name against
            // the wrong members, so the receiver is treated as untyped.
            recv = nullptr;
        }
        r.mn = memberName(ctx, e->b, recv, e->attr, &r.type, &r.member, false, &rtns);
        r.runtimeNs = rtns;
        // The kind Getter stands for a property that can only be read, which genAssign reports as
        // read-only.
        if (r.member && (r.member->kind == MemberKind::Const || r.member->isMethodLike() ||
                         r.member->kind == MemberKind::Getter))
            r.isConst = true;
        break;
    }
    case Ref::Runtime: {
        // The stack order is fixed by the instruction set: object, then the namespace if there is
        // one, then the name. An RTQNameL has neither part in the constant pool and takes both
        // from the stack, the name as a string, hence coerce_s.
        TypeInfo* recv = genExpr(ctx, r.obj);
        if (r.expr->qual) {
            genExpr(ctx, r.expr->qual);
            cb.emit(Op::coerce, {typeName(sema_.builtin(Builtin::Namespace))});
            genExpr(ctx, r.key);
            cb.emit(Op::coerce_s);
            Multiname mn;
            mn.kind = r.expr->attr ? MnKind::RTQNameLA : MnKind::RTQNameL;
            r.mn = out_.addMultiname(mn);
        } else {
            genExpr(ctx, r.key);
            r.mn = lateName(ctx, r.expr->attr);
        }
        // Indexing a vector gives its element type, so the value to be stored is checked and
        // converted to it. For other receivers the target stays untyped.
        r.type = recv && (recv->elem) ? recv->elem : nullptr;
        break;
    }
    case Ref::RuntimeTemp:
        cb.getLocal(r.objReg);
        // Register 0 holds this and is never a temporary, so 0 can mean that no namespace was
        // saved.
        if (r.nsReg) cb.getLocal(r.nsReg);
        cb.getLocal(r.keyReg);
        break;
    default: break;
    }
}

void CodeGen::finishStore(FnCtx& ctx, const Ref& r) {
    CodeBuffer& cb = *ctx.cb;
    switch (r.kind) {
    case Ref::Register: cb.setLocal(r.reg); break;
    case Ref::ActSlot: cb.emit(Op::setslot, {r.slot}); break;
    case Ref::SuperProp: cb.emit(Op::setsuper, {r.mn}); break;
    // Nothing was pushed below the value for these kinds, and there is nothing to store to.
    // Dropping the value keeps the stack balanced after the error that genAssign or genIncDec has
    // reported.
    case Ref::Constant: cb.emit(Op::pop); break;
    case Ref::None: cb.emit(Op::pop); break;
    default:
        // A constructor sets its class's constants: only initproperty may write them.
        if (r.kind == Ref::ThisProp && r.member && r.member->kind == MemberKind::Const)
            cb.emit(Op::initproperty, {r.mn});
        else
            cb.emit(Op::setproperty, {r.mn});
        break;
    }
}

// With the base already pushed (prepareStore), pushes the current value.
void CodeGen::loadAfterBase(FnCtx& ctx, const Ref& r) {
    CodeBuffer& cb = *ctx.cb;
    switch (r.kind) {
    case Ref::Register: cb.getLocal(r.reg); break;
    case Ref::ActSlot:
        // One copy of the base is used up by the read, the other stays below the value for
        // finishStore.
        cb.emit(Op::dup);
        cb.emit(Op::getslot, {r.slot});
        break;
    case Ref::SuperProp:
        cb.emit(Op::dup);
        cb.emit(Op::getsuper, {r.mn});
        break;
    case Ref::RuntimeTemp:
        // Here the base is two or three stack items, and dup copies only the top one, so the parts
        // are pushed again from their registers.
        cb.getLocal(r.objReg);
        if (r.nsReg) cb.getLocal(r.nsReg);
        cb.getLocal(r.keyReg);
        cb.emit(Op::getproperty, {r.mn});
        break;
    case Ref::Constant:
    case Ref::None:
        loadRef(ctx, r);
        break;
    default:
        cb.emit(Op::dup);
        cb.emit(Op::getproperty, {r.mn});
        break;
    }
}

// Runtime and runtime-namespace property refs keep their parts in registers
// when the value is both read and written.
void CodeGen::toTemps(FnCtx& ctx, Ref& r) {
    // Has to run before prepareStore. The object, the namespace and the key are each evaluated
    // once, in source order, so o[next()] += 1 calls next a single time although the element is
    // both read and written. Other kinds of reference pass through unchanged.
    CodeBuffer& cb = *ctx.cb;
    if (r.kind == Ref::Runtime) {
        TypeInfo* recv = genExpr(ctx, r.obj);
        r.objReg = newTemp(ctx);
        cb.setLocal(r.objReg);
        if (r.expr->qual) {
            genExpr(ctx, r.expr->qual);
            cb.emit(Op::coerce, {typeName(sema_.builtin(Builtin::Namespace))});
            r.nsReg = newTemp(ctx);
            cb.setLocal(r.nsReg);
            genExpr(ctx, r.key);
            cb.emit(Op::coerce_s);
            Multiname mn;
            mn.kind = r.expr->attr ? MnKind::RTQNameLA : MnKind::RTQNameL;
            r.mn = out_.addMultiname(mn);
        } else {
            genExpr(ctx, r.key);
            r.mn = lateName(ctx, r.expr->attr);
        }
        r.keyReg = newTemp(ctx);
        cb.setLocal(r.keyReg);
        r.type = recv && recv->elem ? recv->elem : nullptr;
        // From here on prepareStore and loadAfterBase only push the saved registers and do not
        // generate the operand expressions again.
        r.kind = Ref::RuntimeTemp;
    }
}

void CodeGen::releaseTemps(FnCtx& ctx, Ref& r) {
    // May be called for any reference: those that toTemps left alone have zeros here and free
    // nothing. The fields are cleared at the end so that a second call does not free the registers
    // twice.
    if (r.objReg) freeTemp(ctx, r.objReg);
    if (r.keyReg) freeTemp(ctx, r.keyReg);
    if (r.nsReg) freeTemp(ctx, r.nsReg);
    r.objReg = r.keyReg = r.nsReg = 0;
}

// Sorts an assignment target into a reference without emitting instructions; the operands are
// evaluated later, by toTemps or prepareStore. On false the callers still generate an operand, so
// that the surrounding code finds the stack as it expects.
bool CodeGen::resolvePropertyRef(FnCtx& ctx, Expr* e, Ref& out) {
    out = Ref{};
    out.expr = e;
    if (e->kind == ExprKind::Member) {
        if (e->descend) {
            error(ctx, e->loc, "The descendants operator cannot be assigned to.");
            return false;
        }
        if (e->a && e->a->kind == ExprKind::Super) {
            out.kind = Ref::SuperProp;
            // The search starts at the base class, so an override in the class being compiled is
            // not the one found.
            TypeInfo* base = ctx.cls ? ctx.cls->base : nullptr;
            Member* m = nullptr;
            if (e->b->kind == ExprKind::Ident && !e->b->qual && base) m = findMember(ctx, base, e->b->name, false);
            out.mn = m ? qname(m->ns, e->b->name) : dynName(ctx, e->b->name, false);
            out.type = m ? m->type : nullptr;
            out.member = m;
            return true;
        }
        if (Member* m = packageQualified(ctx, e)) {
            out.kind = Ref::ScopeProp;
            out.mn = qname(m->ns, m->name);
            out.member = m;
            out.type = m->type;
            // Of the definitions a package can hold, only a variable may be assigned to.
            out.isConst = m->kind != MemberKind::Var;
            return true;
        }
        if (e->b && e->b->qual && !(e->b->qual->kind == ExprKind::Ident)) {
            // obj.(expr)::name has a run-time namespace: evaluated with the object
        }
        // The member name is left open here, since resolving it needs the static type of the
        // object, which is known only after prepareStore has generated the object expression.
        out.kind = Ref::Prop;
        out.obj = e->a;
        return true;
    }
    if (e->kind == ExprKind::Index) {
        out.kind = Ref::Runtime;
        out.obj = e->a;
        out.key = e->b;
        // An index without an object is the form @[expr], which can be read inside a filter but
        // has nothing to assign to.
        if (!e->a) {
            error(ctx, e->loc, "Invalid assignment target.");
            return false;
        }
        return true;
    }
    if (e->kind == ExprKind::Ident) {
        out = resolveIdent(ctx, e, false);
        return true;
    }
    // A call, a literal or another value expression is no target. Unlike the failures above, this
    // one reports nothing.
    return false;
}

// ---------------------------------------------------------------- conversions

void CodeGen::coerce(FnCtx& ctx, TypeInfo* from, TypeInfo* to) {
    // Converts the value on top of the stack. A null target is the untyped *, which accepts the
    // value as it is, and equal types need no instruction.
    if (!to || from == to) return;
    CodeBuffer& cb = *ctx.cb;
    switch (to->builtin) {
    case Builtin::Int: cb.emit(Op::convert_i); return;
    case Builtin::Uint: cb.emit(Op::convert_u); return;
    case Builtin::Number: cb.emit(Op::convert_d); return;
    case Builtin::Boolean: cb.emit(Op::convert_b); return;
    // coerce_s keeps null as null, where convert_s would turn it into the string "null".
    case Builtin::String: cb.emit(Op::coerce_s); return;
    case Builtin::Object: return;
    case Builtin::Void: case Builtin::Null: return;
    default: break;
    }
    // A value of a subclass already fits, so no instruction is spent on it. An unknown source type
    // or a null literal goes on to the coerce, which checks the value at run time.
    if (from && from->builtin != Builtin::Null && from->subtypeOf(to)) return;
    cb.emit(Op::coerce, {typeName(to)});
}

// Only reports, and never changes the code: coerce is emitted whatever the outcome. An unknown
// type on either side passes, because the run-time coercion decides then.
void CodeGen::checkAssignable(FnCtx& ctx, TypeInfo* from, TypeInfo* to, SourceLoc loc) {
    if (!from || !to || from == to) return;
    Builtin fb = from->builtin, tb = to->builtin;
    if (tb == Builtin::Object || tb == Builtin::Boolean || tb == Builtin::Void) return;
    // A value typed Object may hold anything, so assigning it to a narrower type is left to the
    // check at run time.
    if (fb == Builtin::Null || fb == Builtin::Void || fb == Builtin::Object) return;
    auto xmlish = [](Builtin b) { return b == Builtin::XML || b == Builtin::XMLList; };
    if (xmlish(fb) || xmlish(tb)) return;
    // What remains are pairs that cannot be meant: a number or Boolean given to a String, a String
    // given to a number, a primitive to a class, or a user class to a primitive. Two user classes
    // clash only if neither derives from the other and neither is an interface, since a subclass
    // could implement an interface its base does not.
    bool bad = false;
    if (from->isNumeric() && to->isNumeric()) return;
    if (tb == Builtin::String && (from->isNumeric() || fb == Builtin::Boolean)) bad = true;
    else if (to->isNumeric() && fb == Builtin::String) bad = true;
    else if (!to->isPrimitive() && from->isPrimitive() && !to->isInterface) bad = true;
    else if (to->isPrimitive() && !from->isPrimitive() && from->fullyKnown() && from->isUser) bad = true;
    else if (!to->isPrimitive() && !from->isPrimitive() && from->isUser && to->isUser && !to->isInterface &&
             !from->isInterface && !from->subtypeOf(to) && !to->subtypeOf(from))
        bad = true;
    if (bad)
        error(ctx, loc, "Implicit coercion of a value of type " + from->displayName() + " to an unrelated type " +
                            to->displayName() + ".");
}

TypeInfo* CodeGen::genExprTo(FnCtx& ctx, Expr* e, TypeInfo* to, SourceLoc loc) {
    TypeInfo* t = genExpr(ctx, e);
    checkAssignable(ctx, t, to, e ? e->loc : loc);
    coerce(ctx, t, to);
    // The caller gets the type the value has after the conversion; without a target that is the
    // expression's own type.
    return to ? to : t;
}

TypeInfo* CodeGen::genTypeValue(FnCtx& ctx, TypeInfo* t) {
    CodeBuffer& cb = *ctx.cb;
    // Inside a type application null stands for the type *, so Vector.<*> passes a null as its
    // argument.
    if (!t) {
        cb.emit(Op::pushnull);
        return nullptr;
    }
    if (t->elem || t->elemAny) {
        TypeInfo* vec = sema_.builtin(Builtin::Vector);
        cb.emit(Op::getlex, {qname(vec ? vec->ns : sema_.ns.packageNs("__AS3__.vec"), "Vector")});
        // The recursion handles nested vectors. Vector.<Vector.<int>> becomes getlex Vector,
        // getlex Vector, getlex int, applytype, applytype: the inner type is complete before the
        // outer one takes it as its argument.
        genTypeValue(ctx, t->elem);
        cb.emit(Op::applytype, {1});
        return sema_.builtin(Builtin::Class);
    }
    cb.emit(Op::getlex, {typeName(t)});
    return sema_.builtin(Builtin::Class);
}

// ---------------------------------------------------------------- expressions

TypeInfo* CodeGen::genExpr(FnCtx& ctx, Expr* e, bool discard) {
    CodeBuffer& cb = *ctx.cb;
    // The contract of genExpr is one value left on the stack, or none with discard, and the static
    // type returned, null if unknown. A missing expression counts as undefined, so callers can
    // pass optional operands.
    if (!e) {
        if (!discard) cb.emit(Op::pushundefined);
        return nullptr;
    }
    TypeInfo* t = nullptr;
    // These kinds deal with discard themselves and return at once, which lets them use cheaper
    // instructions when nobody wants the value. All others push a value, which is popped at the
    // end if it is not wanted.
    switch (e->kind) {
    case ExprKind::Call: return genCall(ctx, e, discard);
    case ExprKind::Assign: return genAssign(ctx, e, discard);
    case ExprKind::Prefix:
    case ExprKind::Postfix: return genIncDec(ctx, e, discard);
    case ExprKind::Comma:
        for (size_t i = 0; i < e->list.size(); ++i) {
            // Values before the last are evaluated for their effects alone. An outer discard
            // reaches only the last item.
            bool last = i + 1 == e->list.size();
            t = genExpr(ctx, e->list[i], last ? discard : true);
        }
        return t;
    default: break;
    }
    switch (e->kind) {
    case ExprKind::Number:
        // A whole number becomes an int only if it fits: 2147483647 is pushed as an int,
        // 2147483648 as a double with type Number.
        if (e->integral && e->number >= -2147483648.0 && e->number <= 2147483647.0) {
            cb.pushInt(int32_t(e->number));
            t = sema_.builtin(Builtin::Int);
        } else {
            cb.pushDouble(e->number);
            t = sema_.builtin(Builtin::Number);
        }
        break;
    case ExprKind::String:
        cb.pushString(e->name);
        t = sema_.builtin(Builtin::String);
        break;
    case ExprKind::Bool:
        cb.emit(e->boolValue ? Op::pushtrue : Op::pushfalse);
        t = sema_.builtin(Builtin::Boolean);
        break;
    case ExprKind::Null:
        cb.emit(Op::pushnull);
        t = sema_.builtin(Builtin::Null);
        break;
    case ExprKind::Undefined:
        cb.emit(Op::pushundefined);
        break;
    case ExprKind::This: {
        cb.emit(Op::getlocal0);
        FnCtx* top = &ctx;
        while (top->parent) top = top->parent;
        // Only code directly in a method or constructor knows the class of this. In a closure it
        // depends on the call, so the type stays unknown.
        if (ctx.kind == CtxKind::Method || ctx.kind == CtxKind::Iinit) t = ctx.cls;
        break;
    }
    case ExprKind::Super:
        error(ctx, e->loc, "The super keyword must be followed by a property access or a call.");
        // After the error a value is still pushed, because the surrounding code counts on one.
        cb.emit(Op::pushundefined);
        break;
    case ExprKind::Ident:
        t = genIdent(ctx, e);
        break;
    case ExprKind::Member:
    case ExprKind::Index:
        t = genMember(ctx, e);
        break;
    case ExprKind::New:
        t = genNew(ctx, e);
        break;
    case ExprKind::Unary:
        t = genUnary(ctx, e);
        break;
    case ExprKind::Binary:
        t = genBinary(ctx, e);
        break;
    case ExprKind::Conditional: {
        // The two arms meet at end, where the verifier wants one type for the stack slot, so both
        // are widened to *. If the static types agree, as in c ? 1 : 2, the type int is restored
        // after the merge; otherwise the result is untyped.
        Label elseL = cb.newLabel(), end = cb.newLabel();
        genCond(ctx, e->a, elseL, false);
        TypeInfo* t1 = genExpr(ctx, e->b);
        // A null literal says nothing about the type wanted, so it is treated as unknown. Without
        // this c ? null : null would be given the type of null itself.
        if (t1 && t1->builtin == Builtin::Null) t1 = nullptr;
        cb.emit(Op::coerce_a);
        cb.jump(end);
        cb.bind(elseL);
        TypeInfo* t2 = genExpr(ctx, e->c);
        cb.emit(Op::coerce_a);
        cb.bind(end);
        t = t1 == t2 ? t1 : nullptr;
        if (t) coerce(ctx, nullptr, t);
        break;
    }
    case ExprKind::ArrayLit:
        for (Expr* x : e->list) {
            // A gap in the literal still takes a position: [1,,2] pushes three values, the middle
            // one undefined, and the count passed to newarray includes it.
            if (x) genExpr(ctx, x);
            else cb.emit(Op::pushundefined);
        }
        cb.emit(Op::newarray, {uint32_t(e->list.size())});
        t = sema_.builtin(Builtin::Array);
        break;
    case ExprKind::ObjectLit:
        for (size_t i = 0; i < e->list.size(); ++i) {
            // newobject takes name and value pairs from the stack, and its operand is the number
            // of pairs, not of values.
            cb.pushString(e->names[i]);
            genExpr(ctx, e->list[i]);
        }
        cb.emit(Op::newobject, {uint32_t(e->list.size())});
        t = sema_.builtin(Builtin::Object);
        break;
    case ExprKind::Function:
        if (e->fn->name.empty()) {
            cb.emit(Op::newfunction, {closure(ctx, e->fn)});
        } else {
            // A named function expression sees its own name: the closure is
            // made under a scope object whose one property holds it.
            FnCtx named;
            // This context exists only at compile time. It sits between ctx and the closure, so
            // that resolveIdent, walking outwards from the body, finds the function's name before
            // any outer variable of the same name.
            named.parent = &ctx;
            named.file = ctx.file;
            named.pkg = ctx.pkg;
            named.cls = ctx.cls;
            Local self;
            self.slot = 1;
            self.type = sema_.builtin(Builtin::Function);
            named.locals[e->fn->name] = self;
            // ctx.scopes mirrors the scopes pushed so far, so its size is the index the new scope
            // object will get. The scope is not recorded there because it is popped again before
            // any other code of this function is generated.
            uint32_t depth = uint32_t(ctx.scopes.size());
            cb.emit(Op::newobject, {0});
            cb.emit(Op::pushwith); // a plain object's properties are found in with scopes only
            cb.emit(Op::newfunction, {closure(named, e->fn)});
            // From here the stack goes fn fn, then fn fn scope, then fn scope fn after the swap.
            // The store takes the upper two and leaves the closure as the value of the expression.
            cb.emit(Op::dup);
            cb.emit(Op::getscopeobject, {depth});
            cb.emit(Op::swap);
            // The namespace has to be the one that resolveIdent uses for lexical names, or the
            // body would not find its own name.
            cb.emit(Op::setproperty, {qname(activationNs(), e->fn->name)});
            // The closure has saved the scope chain it was made under, so the name stays reachable
            // for it after the pop.
            cb.emit(Op::popscope);
        }
        t = sema_.builtin(Builtin::Function);
        break;
    case ExprKind::RegExp: {
        TypeInfo* re = sema_.builtin(Builtin::RegExp);
        // A regular expression literal is compiled as new RegExp(source, flags), so each
        // evaluation makes a new object.
        cb.emit(Op::findpropstrict, {typeName(re)});
        cb.pushString(e->name);
        cb.pushString(e->flags);
        cb.emit(Op::constructprop, {typeName(re), 2});
        t = re;
        break;
    }
    case ExprKind::Xml:
    case ExprKind::XmlList:
        t = genXml(ctx, e);
        break;
    case ExprKind::Filter:
        t = genFilter(ctx, e);
        break;
    case ExprKind::TypeApply: {
        TypeInfo* target = staticTypeOfClassRef(ctx, e);
        // If the type is known at compile time the operand need not be evaluated. Otherwise the
        // base value and the type arguments are pushed and applied at run time.
        if (target) {
            genTypeValue(ctx, target);
        } else {
            genExpr(ctx, e->a);
            for (TypeRef* tr : e->types) genTypeValue(ctx, resolveType(*ctx.file, tr, ctx.pkg));
            cb.emit(Op::applytype, {uint32_t(e->types.size())});
        }
        t = sema_.builtin(Builtin::Class);
        break;
    }
    case ExprKind::VectorLit: {
        // The vector is constructed at its full length and then filled by index. For <int>[7,8] it
        // is built with length 2, then 7 goes to index 0 and 8 to index 1. The dup before each
        // store leaves the vector itself on the stack as the result.
        TypeInfo* elem = e->types.empty() ? nullptr : resolveType(*ctx.file, e->types[0], ctx.pkg);
        TypeInfo* vt = sema_.vectorOf(elem);
        genTypeValue(ctx, vt);
        cb.pushInt(int32_t(e->list.size()));
        cb.emit(Op::construct, {1});
        // A late name takes its name part from the stack at run time, here the index pushed just
        // before the element.
        uint32_t late = lateName(ctx, false);
        for (size_t i = 0; i < e->list.size(); ++i) {
            cb.emit(Op::dup);
            cb.pushInt(int32_t(i));
            if (e->list[i]) genExprTo(ctx, e->list[i], elem, e->loc);
            else cb.emit(Op::pushundefined);
            cb.emit(Op::setproperty, {late});
        }
        t = vt;
        break;
    }
    case ExprKind::Wildcard:
        error(ctx, e->loc, "Syntax error: * is only valid as a name in a property access.");
        cb.emit(Op::pushundefined);
        break;
    default:
        cb.emit(Op::pushundefined);
        break;
    }
    // Each kind that gets here has pushed exactly one value, the error cases included, so one pop
    // is right for all of them.
    if (discard) cb.emit(Op::pop);
    return t;
}

TypeInfo* CodeGen::genIdent(FnCtx& ctx, Expr* e) {
    if (e->qual) {
        // ns::name
        CodeBuffer& cb = *ctx.cb;
        TypeInfo* type = nullptr;
        Member* member = nullptr;
        bool rtns = false;
        // a run-time namespace is pushed by memberName before the lookup
        Label dummy;
        (void)dummy;
        uint32_t mn;
        if (e->qual->kind == ExprKind::Ident) {
            mn = memberName(ctx, e, ctx.cls, e->attr, &type, &member, false, &rtns);
            if (rtns) {
                // The namespace is needed twice, first to find the object that has the property
                // and then to read it, and each instruction takes it off the stack. Keeping it in
                // a register also lets the found object slip in below it.
                uint32_t ns = newTemp(ctx);
                cb.setLocal(ns);
                cb.getLocal(ns);
                cb.emit(Op::findpropstrict, {mn});
                cb.getLocal(ns);
                cb.emit(Op::getproperty, {mn});
                freeTemp(ctx, ns);
                return nullptr;
            }
        } else {
            mn = memberName(ctx, e, nullptr, e->attr, &type, &member, false, &rtns);
        }
        cb.emit(Op::getlex, {mn});
        return type;
    }
    if (e->attr) {
        // @name inside a filter: an attribute of the with scope
        uint32_t mn = dynName(ctx, e->name, true);
        ctx.cb->emit(Op::findpropstrict, {mn});
        ctx.cb->emit(Op::getproperty, {mn});
        return nullptr;
    }
    Ref r = resolveIdent(ctx, e, false);
    return loadRef(ctx, r);
}

TypeInfo* CodeGen::genMember(FnCtx& ctx, Expr* e) {
    CodeBuffer& cb = *ctx.cb;
    if (e->kind == ExprKind::Index) {
        if (!e->a) {   // @[expr] alone
            uint32_t mn = lateName(ctx, true);
            cb.emit(Op::getglobalscope);
            genExpr(ctx, e->b);
            cb.emit(Op::getproperty, {mn});
            return nullptr;
        }
        // The lookup starts at the base class but the object is still this, so getlocal0 supplies
        // the receiver.
        if (e->a->kind == ExprKind::Super) {
            cb.emit(Op::getlocal0);
            genExpr(ctx, e->b);
            cb.emit(Op::getsuper, {lateName(ctx, false)});
            return nullptr;
        }
        TypeInfo* recv = genExpr(ctx, e->a);
        if (e->qual) {
            genExpr(ctx, e->qual);
            cb.emit(Op::coerce, {typeName(sema_.builtin(Builtin::Namespace))});
            genExpr(ctx, e->b);
            cb.emit(Op::coerce_s);
            Multiname mn;
            mn.kind = e->attr ? MnKind::RTQNameLA : MnKind::RTQNameL;
            cb.emit(e->descend ? Op::getdescendants : Op::getproperty, {out_.addMultiname(mn)});
            return nullptr;
        }
        genExpr(ctx, e->b);
        cb.emit(e->descend ? Op::getdescendants : Op::getproperty, {lateName(ctx, e->attr)});
        // Reading v[0] from a Vector.<int> is known to give an int. Elements of other containers
        // are untyped.
        return recv && recv->elem ? recv->elem : nullptr;
    }
    // Member
    if (e->a && e->a->kind == ExprKind::Super) {
        TypeInfo* base = ctx.cls ? ctx.cls->base : nullptr;
        // A closure inside a method is refused as well, since its own this is not the instance
        // that getsuper would have to work on.
        if (!ctx.cls || !(ctx.kind == CtxKind::Method || ctx.kind == CtxKind::Iinit))
            error(ctx, e->loc, "The super keyword can only be used in instance methods.");
        cb.emit(Op::getlocal0);
        TypeInfo* type = nullptr;
        Member* member = nullptr;
        uint32_t mn = memberName(ctx, e->b, base, e->attr, &type, &member, false, nullptr);
        cb.emit(Op::getsuper, {mn});
        return type;
    }
    // Must come before the object is generated: in a.b.c the part a.b is a package and has no
    // value that could be pushed.
    if (Member* m = packageQualified(ctx, e)) {
        cb.emit(Op::getlex, {qname(m->ns, m->name)});
        if (m->kind == MemberKind::Class) return sema_.builtin(Builtin::Class);
        return m->isMethodLike() ? sema_.builtin(Builtin::Function) : m->type;
    }
    // Asked before the object is evaluated, for the same reason as in prepareStore: for a class
    // the statics are searched, not the instance members.
    TypeInfo* cls = e->descend ? nullptr : staticTypeOfClassRef(ctx, e->a);
    TypeInfo* recv = genExpr(ctx, e->a);
    if (cls && !e->attr && e->b->kind == ExprKind::Ident && !e->b->qual) {
        Member* m = findMember(ctx, cls, e->b->name, true);
        if (m) {
            cb.emit(Op::getproperty, {qname(m->ns, e->b->name)});
            if (m->kind == MemberKind::Namespace) return sema_.builtin(Builtin::Namespace);
            return m->isMethodLike() ? sema_.builtin(Builtin::Function) : m->type;
        }
        recv = nullptr;   // statics of the Class object are not modelled further
        // Reported only for a user class whose bases are all known. prototype and length are let
        // through because every class object has them.
        if (cls->fullyKnown() && cls->isUser && e->b->name != "prototype" && e->b->name != "length")
            error(ctx, e->b->loc, "Access of possibly undefined property " + e->b->name +
                                      " through a reference with static type Class.");
    }
    // Descendants are matched by name in the XML content at run time, so the receiver's type is
    // not consulted and the result is untyped.
    if (e->descend) {
        TypeInfo* type;
        Member* member;
        bool rtns = false;
        uint32_t mn = e->b->qual ? memberName(ctx, e->b, nullptr, e->attr, &type, &member, false, &rtns)
                                 : dynName(ctx, e->b->kind == ExprKind::Wildcard ? "*" : e->b->name, e->attr);
        cb.emit(Op::getdescendants, {mn});
        return sema_.builtin(Builtin::XMLList) && false ? nullptr : nullptr;
    }
    TypeInfo* type = nullptr;
    Member* member = nullptr;
    bool rtns = false;
    // This must follow the code for the object, since memberName may push a run-time namespace
    // that has to lie above it.
    uint32_t mn = memberName(ctx, e->b, recv, e->attr, &type, &member, false, &rtns);
    if (rtns) {
        // the namespace was pushed after the object, as the instruction wants
    }
    if (member && member->kind == MemberKind::Setter) {
        error(ctx, e->b->loc, "Property " + member->name + " is write-only.");
    }
    cb.emit(Op::getproperty, {mn});
    return type;
}

void CodeGen::genArgs(FnCtx& ctx, const std::vector<Expr*>& args, const Signature* sig, const std::string& what,
                      SourceLoc loc) {
    (void)what;
    // Without a signature nothing is checked. With one required and two declared parameters and no
    // rest parameter, zero arguments and three arguments are both reported, one and two are
    // accepted.
    if (sig) {
        if (args.size() < sig->required)
            error(ctx, loc, "Incorrect number of arguments. Expected " + std::to_string(sig->required) + ".");
        else if (args.size() > sig->params.size() && !sig->rest)
            error(ctx, loc, "Incorrect number of arguments. Expected no more than " +
                                std::to_string(sig->params.size()) + ".");
    }
    for (size_t i = 0; i < args.size(); ++i) {
        // Arguments beyond the declared parameters belong to the rest array or to an unknown
        // callee and are passed without conversion.
        TypeInfo* pt = sig && i < sig->params.size() ? sig->params[i] : nullptr;
        genExprTo(ctx, args[i], pt, args[i] ? args[i]->loc : loc);
    }
}

// The static type of a call's result. Null stands for void, untyped and unknown results alike.
// Object(x) yields null as well, since it hands back a value of whatever type x had, while a call
// of any other class gives that class.
static TypeInfo* callResult(Member* m, SemaModel& sema) {
    if (!m) return nullptr;
    if (m->isMethodLike()) return m->sig.retVoid ? nullptr : m->sig.ret;
    if (m->kind == MemberKind::Class && m->type) {
        // Type(x) converts or casts to the type
        if (m->type->builtin == Builtin::Array || m->type->builtin == Builtin::Date ||
            m->type->builtin == Builtin::Object || m->type->builtin == Builtin::Error)
            return m->type->builtin == Builtin::Object ? nullptr : m->type;
        return m->type;
    }
    (void)sema;
    return nullptr;
}

TypeInfo* CodeGen::genCall(FnCtx& ctx, Expr* e, bool discard) {
    CodeBuffer& cb = *ctx.cb;
    Expr* callee = e->a;
    uint32_t argc = uint32_t(e->list.size());
    // Ends a call whose receiver and arguments are already on the stack. For an unused result it
    // takes the void form; when both opcodes passed are the same there is no such form, and the
    // result is popped instead.
    auto finishCall = [&](Op op, Op voidOp, uint32_t mn, TypeInfo* type) -> TypeInfo* {
        if (discard && voidOp != op) {
            cb.emit(voidOp, {mn, argc});
            return nullptr;
        }
        cb.emit(op, {mn, argc});
        if (discard) cb.emit(Op::pop);
        return type;
    };
    if (callee->kind == ExprKind::Super) {
        if (ctx.kind != CtxKind::Iinit) error(ctx, e->loc, "A super statement can be used only inside class instance constructors.");
        cb.emit(Op::getlocal0);
        genArgs(ctx, e->list, ctx.cls ? ctorSignature(ctx.cls->base) : nullptr, "super", e->loc);
        cb.emit(Op::constructsuper, {argc});
        // constructsuper leaves nothing on the stack, so a value is supplied if the expression
        // around the call wants one.
        if (!discard) cb.emit(Op::pushundefined);
        return nullptr;
    }
    if (callee->kind == ExprKind::Ident && !callee->qual && !callee->attr) {
        Ref r = resolveIdent(ctx, callee, true);
        // Only a declared method or function has a signature to check against. A variable that
        // holds a function is called without checks.
        const Signature* sig = r.member && r.member->isMethodLike() ? &r.member->sig : nullptr;
        TypeInfo* rt = callResult(r.member, sema_);
        // Calling a primitive type is a conversion and takes exactly one value, so both int() and
        // int(1, 2) are reported.
        if (r.member && r.member->kind == MemberKind::Class && argc != 1 && r.member->type &&
            r.member->type->isPrimitive())
            error(ctx, e->loc, "Incorrect number of arguments. Expected 1.");
        switch (r.kind) {
        case Ref::ThisProp:
            cb.emit(Op::getlocal0);
            genArgs(ctx, e->list, sig, callee->name, e->loc);
            return finishCall(Op::callproperty, Op::callpropvoid, r.mn, rt);
        case Ref::Global:
            cb.emit(Op::getglobalscope);
            genArgs(ctx, e->list, sig, callee->name, e->loc);
            return finishCall(Op::callproperty, Op::callpropvoid, r.mn, rt);
        case Ref::ScopeProp:
        case Ref::Dynamic:
            if (r.withScoped) {
                // The object that holds the name is the receiver, except this
                // function's activation: a function held in a variable is
                // called without one.
                cb.emit(Op::findpropstrict, {r.mn});
                // The call instruction wants the function, then the receiver, then the arguments.
                // The stack goes from holder to holder holder, then holder fn after the read, then
                // fn holder after the swap.
                cb.emit(Op::dup);
                cb.emit(Op::getproperty, {r.mn});
                cb.emit(Op::swap);
                if (ctx.activation) {
                    Label keep = cb.newLabel();
                    cb.emit(Op::dup);
                    cb.getLocal(ctx.actReg);
                    // The comparison uses up the copy made by dup. Both ways reach keep with two
                    // items on the stack, the function and a receiver, which is either the with
                    // object or null.
                    cb.branch(Op::ifstrictne, keep);
                    cb.emit(Op::pop);
                    cb.emit(Op::pushnull);
                    cb.bind(keep);
                }
                genArgs(ctx, e->list, nullptr, callee->name, e->loc);
                cb.emit(Op::call, {argc});
                if (discard) cb.emit(Op::pop);
                return nullptr;
            }
            cb.emit(Op::findpropstrict, {r.mn});
            genArgs(ctx, e->list, sig, callee->name, e->loc);
            // callproplex has no void form, so it is passed for both and finishCall pops an unused
            // result.
            if (r.lexical) return finishCall(Op::callproplex, Op::callproplex, r.mn, rt);
            return finishCall(Op::callproperty, Op::callpropvoid, r.mn, rt);
        // Variables in registers or activation slots, and the constants, arrive here: the value is
        // pushed and called with the global object as its this.
        default:
            loadRef(ctx, r);
            cb.emit(Op::getglobalscope);
            genArgs(ctx, e->list, nullptr, callee->name, e->loc);
            cb.emit(Op::call, {argc});
            if (discard) cb.emit(Op::pop);
            return nullptr;
        }
    }
    if (callee->kind == ExprKind::Member && !callee->descend) {
        if (callee->a && callee->a->kind == ExprKind::Super) {
            TypeInfo* base = ctx.cls ? ctx.cls->base : nullptr;
            if (!ctx.cls || !(ctx.kind == CtxKind::Method || ctx.kind == CtxKind::Iinit))
                error(ctx, e->loc, "The super keyword can only be used in instance methods.");
            cb.emit(Op::getlocal0);
            TypeInfo* type = nullptr;
            Member* member = nullptr;
            // The name is worked out between receiver and arguments because a run-time namespace,
            // if there is one, belongs in that place on the stack.
            uint32_t mn = memberName(ctx, callee->b, base, callee->attr, &type, &member, true, nullptr);
            genArgs(ctx, e->list, member && member->isMethodLike() ? &member->sig : nullptr, "", e->loc);
            return finishCall(Op::callsuper, Op::callsupervoid, mn, callResult(member, sema_));
        }
        if (Member* m = packageQualified(ctx, callee)) {
            uint32_t mn = qname(m->ns, m->name);
            cb.emit(Op::findpropstrict, {mn});
            genArgs(ctx, e->list, m->isMethodLike() ? &m->sig : nullptr, m->name, e->loc);
            return finishCall(Op::callproperty, Op::callpropvoid, mn, callResult(m, sema_));
        }
        TypeInfo* cls = staticTypeOfClassRef(ctx, callee->a);
        TypeInfo* recv = genExpr(ctx, callee->a);
        Member* member = nullptr;
        TypeInfo* type = nullptr;
        uint32_t mn = 0;
        if (cls && !callee->attr && callee->b->kind == ExprKind::Ident && !callee->b->qual) {
            member = findMember(ctx, cls, callee->b->name, true);
            if (member) mn = qname(member->ns, member->name);
            else if (cls->fullyKnown() && cls->isUser)
                error(ctx, callee->b->loc, "Call to a possibly undefined method " + callee->b->name +
                                               " through a reference with static type Class.");
            // The Class type would be the wrong receiver for a static call. Once it is cleared, an
            // unresolved name becomes a plain run-time lookup on the class object.
            recv = nullptr;
        }
        // Zero means that no static was found above, be it because the callee's object is no class
        // or because the member is unknown.
        if (!mn) {
            bool rtns = false;
            mn = memberName(ctx, callee->b, recv, callee->attr, &type, &member, true, &rtns);
        }
        const Signature* sig = member && member->isMethodLike() ? &member->sig : nullptr;
        genArgs(ctx, e->list, sig, callee->b->name, e->loc);
        TypeInfo* rt = member ? (member->isMethodLike() ? callResult(member, sema_) : nullptr) : nullptr;
        return finishCall(Op::callproperty, Op::callpropvoid, mn, rt);
    }
    if (callee->kind == ExprKind::Index && callee->a && !callee->descend && !callee->qual) {
        // In o[k](...) the object is evaluated once and serves twice, for reading the function and
        // as its receiver. The stack goes from obj obj key to obj fn, and the swap gives fn obj,
        // as call expects.
        genExpr(ctx, callee->a);
        cb.emit(Op::dup);
        genExpr(ctx, callee->b);
        cb.emit(Op::getproperty, {lateName(ctx, callee->attr)});
        cb.emit(Op::swap);
        genArgs(ctx, e->list, nullptr, "", e->loc);
        cb.emit(Op::call, {argc});
        if (discard) cb.emit(Op::pop);
        return nullptr;
    }
    // What is left, such as the result of another call or a function expression, has no object of
    // its own, so the global object is the receiver.
    genExpr(ctx, callee);
    cb.emit(Op::getglobalscope);
    genArgs(ctx, e->list, nullptr, "", e->loc);
    cb.emit(Op::call, {argc});
    if (discard) cb.emit(Op::pop);
    return nullptr;
}

TypeInfo* CodeGen::genNew(FnCtx& ctx, Expr* e) {
    CodeBuffer& cb = *ctx.cb;
    Expr* callee = e->a;
    uint32_t argc = uint32_t(e->list.size());
    TypeInfo* cls = staticTypeOfClassRef(ctx, callee);
    if (cls && cls->isInterface) error(ctx, e->loc, "Interfaces cannot be instantiated with the new operator.");
    // A class with a name is constructed by name, which allows its constructor's parameters to be
    // checked. A vector type is the result of a type application, so its class value has to be on
    // the stack and construct is used instead.
    if (cls && !(cls->elem || cls->elemAny) && callee->kind != ExprKind::TypeApply) {
        uint32_t mn = typeName(cls);
        cb.emit(Op::findpropstrict, {mn});
        genArgs(ctx, e->list, ctorSignature(cls), cls->name, e->loc);
        cb.emit(Op::constructprop, {mn, argc});
        return cls;
    }
    genExpr(ctx, callee);
    genArgs(ctx, e->list, nullptr, "", e->loc);
    cb.emit(Op::construct, {argc});
    return cls;
}

// Takes both operands from the stack and leaves one result, so the left operand must have been
// pushed first. Plain and compound operators share their cases, which lets genAssign use it too.
// For an unexpected operator the right operand is dropped, which keeps the depth the same.
void CodeGen::emitBinaryOp(FnCtx& ctx, Tok op) {
    CodeBuffer& cb = *ctx.cb;
    switch (op) {
    case Tok::Plus: case Tok::PlusAssign: cb.emit(Op::add); break;
    case Tok::Minus: case Tok::MinusAssign: cb.emit(Op::subtract); break;
    case Tok::Star: case Tok::StarAssign: cb.emit(Op::multiply); break;
    case Tok::Slash: case Tok::SlashAssign: cb.emit(Op::divide); break;
    case Tok::Percent: case Tok::PercentAssign: cb.emit(Op::modulo); break;
    case Tok::Shl: case Tok::ShlAssign: cb.emit(Op::lshift); break;
    case Tok::Shr: case Tok::ShrAssign: cb.emit(Op::rshift); break;
    case Tok::UShr: case Tok::UShrAssign: cb.emit(Op::urshift); break;
    case Tok::Amp: case Tok::AmpAssign: cb.emit(Op::bitand_); break;
    case Tok::Pipe: case Tok::PipeAssign: cb.emit(Op::bitor_); break;
    case Tok::Caret: case Tok::CaretAssign: cb.emit(Op::bitxor); break;
    case Tok::EqEq: cb.emit(Op::equals); break;
    case Tok::NotEq: cb.emit(Op::equals); cb.emit(Op::not_); break;
    case Tok::EqEqEq: cb.emit(Op::strictequals); break;
    case Tok::NotEqEq: cb.emit(Op::strictequals); cb.emit(Op::not_); break;
    case Tok::Lt: cb.emit(Op::lessthan); break;
    case Tok::Gt: cb.emit(Op::greaterthan); break;
    case Tok::Le: cb.emit(Op::lessequals); break;
    case Tok::Ge: cb.emit(Op::greaterequals); break;
    case Tok::KwInstanceof: cb.emit(Op::instanceof); break;
    case Tok::KwIn: cb.emit(Op::in); break;
    case Tok::KwIs: cb.emit(Op::istypelate); break;
    case Tok::KwAs: cb.emit(Op::astypelate); break;
    default: cb.emit(Op::pop); break;
    }
}

// Must agree with what emitBinaryOp's instructions really produce, since coerce leaves out
// conversions on the strength of this type.
TypeInfo* CodeGen::binaryType(Tok op, TypeInfo* a, TypeInfo* b) {
    switch (op) {
    case Tok::Plus: case Tok::PlusAssign:
        if ((a && a->builtin == Builtin::String) || (b && b->builtin == Builtin::String)) return sema_.builtin(Builtin::String);
        // Two ints give a Number, because their sum can leave the range of int. With an unknown
        // operand + may join strings or XML, so nothing is claimed about the result.
        if (a && b && a->isNumeric() && b->isNumeric()) return sema_.builtin(Builtin::Number);
        return nullptr;
    case Tok::Minus: case Tok::Star: case Tok::Slash: case Tok::Percent:
    case Tok::MinusAssign: case Tok::StarAssign: case Tok::SlashAssign: case Tok::PercentAssign:
        return sema_.builtin(Builtin::Number);
    case Tok::Shl: case Tok::Shr: case Tok::Amp: case Tok::Pipe: case Tok::Caret:
    case Tok::ShlAssign: case Tok::ShrAssign: case Tok::AmpAssign: case Tok::PipeAssign: case Tok::CaretAssign:
        return sema_.builtin(Builtin::Int);
    case Tok::UShr: case Tok::UShrAssign: return sema_.builtin(Builtin::Uint);
    case Tok::EqEq: case Tok::NotEq: case Tok::EqEqEq: case Tok::NotEqEq: case Tok::Lt: case Tok::Gt:
    case Tok::Le: case Tok::Ge: case Tok::KwInstanceof: case Tok::KwIn: case Tok::KwIs:
        return sema_.builtin(Builtin::Boolean);
    default: return nullptr;
    }
}

TypeInfo* CodeGen::genBinary(FnCtx& ctx, Expr* e) {
    CodeBuffer& cb = *ctx.cb;
    if (e->op == Tok::AmpAmp || e->op == Tok::PipePipe) {
        Label end = cb.newLabel();
        // The value of a && b is one of the operands, not a Boolean. The branch tests a copy of a;
        // if a decides, the jump leaves a itself as the result, otherwise a is popped and b takes
        // its place. Both are widened to * because the two paths meet at end.
        TypeInfo* ta = genExpr(ctx, e->a);
        cb.emit(Op::coerce_a);
        cb.emit(Op::dup);
        cb.branch(e->op == Tok::AmpAmp ? Op::iffalse : Op::iftrue, end);
        cb.emit(Op::pop);
        TypeInfo* tb = genExpr(ctx, e->b);
        cb.emit(Op::coerce_a);
        cb.bind(end);
        // Only two Boolean operands give a known type. The widening above lost it, and convert_b
        // restores it for the verifier.
        if (ta == tb && ta && ta->builtin == Builtin::Boolean) {
            cb.emit(Op::convert_b);
            return ta;
        }
        return nullptr;
    }
    if (e->op == Tok::KwIs || e->op == Tok::KwAs) {
        TypeInfo* target = staticTypeOfClassRef(ctx, e->b);
        genExpr(ctx, e->a);
        // With a known class the test goes by type name and the right operand is never evaluated.
        // Otherwise its value is pushed and the late form takes the type from the stack.
        if (target) {
            cb.emit(e->op == Tok::KwIs ? Op::istype : Op::astype, {typeName(target)});
            if (e->op == Tok::KwIs) return sema_.builtin(Builtin::Boolean);
            // A failed as yields null, which a primitive type such as int cannot hold, so the
            // result is left untyped there.
            return target->isPrimitive() ? nullptr : target;
        }
        genExpr(ctx, e->b);
        emitBinaryOp(ctx, e->op);
        return e->op == Tok::KwIs ? sema_.builtin(Builtin::Boolean) : nullptr;
    }
    TypeInfo* ta = genExpr(ctx, e->a);
    TypeInfo* tb = genExpr(ctx, e->b);
    emitBinaryOp(ctx, e->op);
    return binaryType(e->op, ta, tb);
}

TypeInfo* CodeGen::genUnary(FnCtx& ctx, Expr* e) {
    CodeBuffer& cb = *ctx.cb;
    switch (e->op) {
    case Tok::Minus:
        if (e->a && e->a->kind == ExprKind::Number) {
            double v = -e->a->number;
            // The range is tested after negation, so -2147483648 becomes an int although
            // 2147483648 alone would not fit. Zero is left out because -0 must stay a double: an
            // int has no negative zero.
            if (e->a->integral && v >= -2147483648.0 && v <= 2147483647.0 && v != 0) {
                cb.pushInt(int32_t(v));
                return sema_.builtin(Builtin::Int);
            }
            cb.pushDouble(v);
            return sema_.builtin(Builtin::Number);
        }
        genExpr(ctx, e->a);
        cb.emit(Op::negate);
        return sema_.builtin(Builtin::Number);
    case Tok::Plus: {
        TypeInfo* t = genExpr(ctx, e->a);
        // Unary plus only forces a number, so a value already numeric keeps its type and needs no
        // instruction.
        if (t && t->isNumeric()) return t;
        cb.emit(Op::convert_d);
        return sema_.builtin(Builtin::Number);
    }
    case Tok::Tilde:
        genExpr(ctx, e->a);
        cb.emit(Op::bitnot);
        return sema_.builtin(Builtin::Int);
    case Tok::Bang:
        genExpr(ctx, e->a);
        cb.emit(Op::not_);
        return sema_.builtin(Builtin::Boolean);
    case Tok::KwTypeof:
        if (e->a && e->a->kind == ExprKind::Ident && !e->a->qual && !e->a->attr) {
            Ref r = resolveIdent(ctx, e->a, false);
            // typeof of an undeclared name must give "undefined" and not fail. findproperty falls
            // back to the global object, and reading a missing property there yields undefined,
            // where the getlex in loadRef would throw.
            if (r.kind == Ref::Dynamic) {
                cb.emit(Op::findproperty, {r.mn});
                cb.emit(Op::getproperty, {r.mn});
            } else {
                loadRef(ctx, r);
            }
        } else {
            genExpr(ctx, e->a);
        }
        cb.emit(Op::typeof_);
        return sema_.builtin(Builtin::String);
    case Tok::KwVoid:
        genExpr(ctx, e->a, true);
        cb.emit(Op::pushundefined);
        return nullptr;
    case Tok::KwDelete: {
        Expr* a = e->a;
        if (a && a->kind == ExprKind::Member && !a->descend && !(a->a && a->a->kind == ExprKind::Super)) {
            TypeInfo* recv = genExpr(ctx, a->a);
            TypeInfo* type;
            Member* member;
            bool rtns = false;
            uint32_t mn = memberName(ctx, a->b, recv && !recv->isDynamic ? nullptr : nullptr, a->attr, &type, &member,
                                     false, &rtns);
            cb.emit(Op::deleteproperty, {mn});
        } else if (a && a->kind == ExprKind::Index && a->a && !a->descend) {
            genExpr(ctx, a->a);
            if (a->qual) {
                genExpr(ctx, a->qual);
                cb.emit(Op::coerce, {typeName(sema_.builtin(Builtin::Namespace))});
                genExpr(ctx, a->b);
                cb.emit(Op::coerce_s);
                Multiname mn;
                mn.kind = a->attr ? MnKind::RTQNameLA : MnKind::RTQNameL;
                cb.emit(Op::deleteproperty, {out_.addMultiname(mn)});
            } else {
                genExpr(ctx, a->b);
                cb.emit(Op::deleteproperty, {lateName(ctx, a->attr)});
            }
        } else if (a && a->kind == ExprKind::Ident && !a->qual) {
            Ref r = resolveIdent(ctx, a, false);
            // Variables and constants cannot be deleted, so the answer is false without any
            // lookup.
            if (r.kind == Ref::Register || r.kind == Ref::ActSlot || r.kind == Ref::Constant) {
                cb.emit(Op::pushfalse);
            } else {
                cb.emit(Op::findproperty, {r.mn});
                cb.emit(Op::deleteproperty, {r.mn});
            }
        } else {
            // The operand is no property reference. It is evaluated for its effects, its value is
            // dropped, and delete answers true.
            genExpr(ctx, a, true);
            cb.emit(Op::pushtrue);
        }
        return sema_.builtin(Builtin::Boolean);
    }
    default:
        genExpr(ctx, e->a);
        return nullptr;
    }
}

void CodeGen::genCond(FnCtx& ctx, Expr* e, Label target, bool jumpIf) {
    CodeBuffer& cb = *ctx.cb;
    // Jumps to target when the truth of e equals jumpIf and falls through otherwise, leaving
    // nothing on the stack either way. A missing condition counts as true.
    if (!e) {
        if (jumpIf) cb.jump(target);
        return;
    }
    if (e->kind == ExprKind::Unary && e->op == Tok::Bang) {
        // Negation needs no instruction here, as it just swaps which outcome jumps.
        genCond(ctx, e->a, target, !jumpIf);
        return;
    }
    if (e->kind == ExprKind::Bool) {
        // A literal condition becomes a plain jump or no code at all: true with jumpIf false emits
        // nothing.
        if (e->boolValue == jumpIf) cb.jump(target);
        return;
    }
    if (e->kind == ExprKind::Binary) {
        if (e->op == Tok::AmpAmp || e->op == Tok::PipePipe) {
            bool isAnd = e->op == Tok::AmpAmp;
            if (isAnd != jumpIf) {
                // (a && b) false-jump, (a || b) true-jump: both parts jump to the target
                genCond(ctx, e->a, target, jumpIf);
                // If the first part is a literal that settles the matter, it has emitted an
                // unconditional jump. In false && b with jumpIf false, b could never run, so no
                // code is generated for it.
                if (cb.reachable()) genCond(ctx, e->b, target, jumpIf);
            } else {
                // The first part can only rule the jump out. For a && b with jumpIf true, a false
                // a goes to skip, which is the fall-through, and b alone decides whether to jump
                // to target.
                Label skip = cb.newLabel();
                genCond(ctx, e->a, skip, !jumpIf);
                if (cb.reachable()) genCond(ctx, e->b, target, jumpIf);
                cb.bind(skip);
            }
            return;
        }
        Op op = Op::nop;
        switch (e->op) {
        // The negated forms are not the opposite comparisons. With NaN both a < b and a >= b are
        // false, so jumping when a < b fails needs ifnlt; ifge would wrongly fall through into the
        // true branch.
        case Tok::Lt: op = jumpIf ? Op::iflt : Op::ifnlt; break;
        case Tok::Gt: op = jumpIf ? Op::ifgt : Op::ifngt; break;
        case Tok::Le: op = jumpIf ? Op::ifle : Op::ifnle; break;
        case Tok::Ge: op = jumpIf ? Op::ifge : Op::ifnge; break;
        case Tok::EqEq: op = jumpIf ? Op::ifeq : Op::ifne; break;
        case Tok::NotEq: op = jumpIf ? Op::ifne : Op::ifeq; break;
        case Tok::EqEqEq: op = jumpIf ? Op::ifstricteq : Op::ifstrictne; break;
        case Tok::NotEqEq: op = jumpIf ? Op::ifstrictne : Op::ifstricteq; break;
        default: break;
        }
        if (op != Op::nop) {
            genExpr(ctx, e->a);
            genExpr(ctx, e->b);
            cb.branch(op, target);
            return;
        }
    }
    genExpr(ctx, e);
    cb.branch(jumpIf ? Op::iftrue : Op::iffalse, target);
}

TypeInfo* CodeGen::genAssign(FnCtx& ctx, Expr* e, bool discard) {
    CodeBuffer& cb = *ctx.cb;
    Ref r;
    if (!resolvePropertyRef(ctx, e->a, r)) {
        // The target was refused. The right side is still generated, so its own errors are found
        // and the expression leaves the value its context expects.
        genExpr(ctx, e->b, discard);
        return nullptr;
    }
    if (r.kind == Ref::Constant) error(ctx, e->a->loc, "Illegal assignment to " + e->a->name + ".");
    bool compound = e->op != Tok::Assign;
    // A compound assignment reads and writes the same place, so index operands must be in
    // registers before prepareStore pushes the base.
    if (compound) toTemps(ctx, r);
    prepareStore(ctx, r);
    // Tested after prepareStore, because a member target learns its constness only there. Code
    // generation goes on after the error.
    if (r.isConst) {
        if (r.member && r.member->isMethodLike()) error(ctx, e->a->loc, "Illegal assignment to function " + r.member->name + ".");
        else if (r.member && r.member->kind == MemberKind::Class) error(ctx, e->a->loc, "Illegal assignment to class " + r.member->name + ".");
        else if (r.member && r.member->kind == MemberKind::Getter) error(ctx, e->a->loc, "Property " + r.member->name + " is read-only.");
        else error(ctx, e->a->loc, "Illegal assignment to a variable specified as constant.");
    }
    TypeInfo* vt;
    if (!compound) {
        vt = genExprTo(ctx, e->b, r.type, e->b->loc);
    } else {
        TypeInfo* cur = nullptr;
        loadAfterBase(ctx, r);
        cur = r.type;
        // When the old value decides, the right side is not evaluated, but the old value is still
        // stored back: both paths lead to the same store, so that they reach it with the same
        // stack. The result may be either operand, hence no static type.
        if (e->op == Tok::AmpAmpAssign || e->op == Tok::PipePipeAssign) {
            Label skip = cb.newLabel();
            cb.emit(Op::coerce_a);
            cb.emit(Op::dup);
            cb.branch(e->op == Tok::AmpAmpAssign ? Op::iffalse : Op::iftrue, skip);
            cb.emit(Op::pop);
            genExpr(ctx, e->b);
            cb.emit(Op::coerce_a);
            cb.bind(skip);
            vt = nullptr;
        } else {
            TypeInfo* tb = genExpr(ctx, e->b);
            emitBinaryOp(ctx, e->op);
            vt = binaryType(e->op, cur, tb);
        }
        // The result of the operator is checked and converted like a plain assigned value. With
        // count:int, count /= 2 computes a Number and stores it through convert_i. An untyped
        // target keeps the operator's own type.
        if (r.type) {
            checkAssignable(ctx, vt, r.type, e->loc);
            coerce(ctx, vt, r.type);
            vt = r.type;
        }
    }
    uint32_t t = 0;
    // The store uses up both the base and the value, so a wanted result is saved in a register
    // first and pushed again afterwards. It is the converted value: with i:int, the expression i =
    // 3.7 yields 3.
    if (!discard) {
        cb.emit(Op::dup);
        t = newTemp(ctx);
        cb.setLocal(t);
    }
    finishStore(ctx, r);
    releaseTemps(ctx, r);
    if (!discard) {
        cb.getLocal(t);
        freeTemp(ctx, t);
    }
    return vt;
}

TypeInfo* CodeGen::genIncDec(FnCtx& ctx, Expr* e, bool discard) {
    CodeBuffer& cb = *ctx.cb;
    bool inc = e->op == Tok::PlusPlus;
    bool prefix = e->kind == ExprKind::Prefix;
    Ref r;
    if (!resolvePropertyRef(ctx, e->a, r)) {
        genExpr(ctx, e->a, discard);
        return nullptr;
    }
    // For a member target the constness is not known yet, so that kind is tested again after
    // prepareStore.
    if (r.kind == Ref::Constant || (r.isConst && r.kind != Ref::Prop))
        error(ctx, e->a->loc, "Illegal assignment to a variable specified as constant.");
    bool isInt = r.type && r.type->builtin == Builtin::Int;
    // The common i++ as a statement needs just one instruction, as neither the old nor the new
    // value has to pass over the stack.
    if (r.kind == Ref::Register && discard && isInt) {
        cb.emit(inc ? Op::inclocal_i : Op::declocal_i, {r.reg});
        return r.type;
    }
    toTemps(ctx, r);
    prepareStore(ctx, r);
    if (r.kind == Ref::Prop && r.isConst) error(ctx, e->a->loc, "Illegal assignment to a variable specified as constant.");
    // Recomputed because toTemps and prepareStore may only now have supplied the type of an
    // indexed element or a member.
    isInt = r.type && r.type->builtin == Builtin::Int;
    loadAfterBase(ctx, r);
    // Converted before the old value is saved, so that a postfix operator yields a number even on
    // a string: with s = "5", s++ gives 5.
    cb.emit(isInt ? Op::convert_i : Op::convert_d);
    uint32_t t = 0;
    // A postfix result is saved before the step, a prefix result after the step and the conversion
    // to the target's type. With i = 5, i++ yields 5 and ++i yields 6, and both store 6.
    if (!discard && !prefix) {
        cb.emit(Op::dup);
        t = newTemp(ctx);
        cb.setLocal(t);
    }
    cb.emit(isInt ? (inc ? Op::increment_i : Op::decrement_i) : (inc ? Op::increment : Op::decrement));
    // The step produced an int or a Number. A target of another type, such as uint, gets its own
    // conversion before the store.
    coerce(ctx, isInt ? r.type : sema_.builtin(Builtin::Number), r.type);
    if (!discard && prefix) {
        cb.emit(Op::dup);
        t = newTemp(ctx);
        cb.setLocal(t);
    }
    finishStore(ctx, r);
    releaseTemps(ctx, r);
    if (!discard) {
        cb.getLocal(t);
        freeTemp(ctx, t);
    }
    return isInt ? r.type : sema_.builtin(Builtin::Number);
}

// ---------------------------------------------------------------- E4X

TypeInfo* CodeGen::genXml(FnCtx& ctx, Expr* e) {
    CodeBuffer& cb = *ctx.cb;
    bool isList = e->kind == ExprKind::XmlList;
    TypeInfo* type = sema_.builtin(isList ? Builtin::XMLList : Builtin::XML);
    uint32_t mn = typeName(type);
    // The literal is put together as one string at run time and handed to the XML or XMLList
    // constructor, which parses it. The lookup comes first, since its object has to lie below the
    // argument.
    cb.emit(Op::findpropstrict, {mn});
    // A copy, because the list markers are cut from its text below and the syntax tree must stay
    // as it was.
    std::vector<XmlPart> parts = e->xml;
    if (isList && !parts.empty()) {
        // XMLList takes the markup without its <> and </> wrapper. Front and back may be the same
        // part: "<></>" becomes "</>" after the first cut and an empty string after the second,
        // with the length checked before the characters are compared.
        if (parts.front().kind == XmlPart::Text && parts.front().text.rfind("<>", 0) == 0)
            parts.front().text.erase(0, 2);
        if (parts.back().kind == XmlPart::Text && parts.back().text.size() >= 3 &&
            parts.back().text.compare(parts.back().text.size() - 3, 3, "</>") == 0)
            parts.back().text.erase(parts.back().text.size() - 3);
    }
    bool first = true;
    size_t exprIndex = 0;
    // Joins the piece just pushed to the text so far. The first piece has nothing to join, so
    // after each part there is one string on the stack.
    auto append = [&] {
        if (!first) cb.emit(Op::add);
        first = false;
    };
    for (const XmlPart& p : parts) {
        if (p.kind == XmlPart::Text) {
            cb.pushString(p.text);
            append();
            continue;
        }
        // Text parts take no expression, so the index counts the other parts alone. If the
        // expressions run out, genExpr gets null and pushes undefined.
        Expr* x = exprIndex < e->xmlExprs.size() ? e->xmlExprs[exprIndex] : nullptr;
        ++exprIndex;
        switch (p.kind) {
        case XmlPart::Content:
            genExpr(ctx, x);
            // Escaping turns a < in a string value into text, so it cannot open a tag in the
            // markup being built. An XML value keeps its tags.
            cb.emit(Op::esc_xelem);
            append();
            break;
        case XmlPart::AttrValue:
            // The quotes are not part of the source text and are added here. <a b={x}/> is joined
            // from <a b= and a quote, then the escaped value, the closing quote and />.
            cb.pushString("\"");
            append();
            genExpr(ctx, x);
            cb.emit(Op::esc_xattr);
            cb.emit(Op::add);
            cb.pushString("\"");
            cb.emit(Op::add);
            break;
        default:
            genExpr(ctx, x);
            // The remaining kinds go into the markup as plain strings, without escaping.
            cb.emit(Op::convert_s);
            append();
            break;
        }
    }
    // Nothing was pushed, but the constructor call below is emitted for exactly one argument.
    if (first) cb.pushString("");
    cb.emit(Op::constructprop, {mn, 1});
    return type;
}

// The items a predicate holds for are gathered first and the result list is
// made from them afterwards: a list's put past its end inserts a node into
// the parent of its last item (the source's document, once an item of it is
// in the list), so the result is first filled with as many parentless
// placeholders, which storing an item at an index below the length replaces
// without touching a parent; the result keeps no target.
TypeInfo* CodeGen::genFilter(FnCtx& ctx, Expr* e) {
    CodeBuffer& cb = *ctx.cb;
    TypeInfo* listType = sema_.builtin(Builtin::XMLList);
    uint32_t late = lateName(ctx, false);
    uint32_t src = newTemp(ctx), idx = newTemp(ctx), found = newTemp(ctx), item = newTemp(ctx), count = newTemp(ctx);
    genExpr(ctx, e->a);
    // Raises a TypeError at run time unless the value is XML or an XMLList, so the loop below can
    // rely on it.
    cb.emit(Op::checkfilter);
    cb.emit(Op::coerce_a);
    cb.setLocal(src);
    cb.emit(Op::newarray, {0});
    cb.emit(Op::coerce_a);
    cb.setLocal(found);
    cb.emit(Op::pushbyte, {0});
    cb.setLocal(idx);
    cb.emit(Op::pushbyte, {0});
    cb.setLocal(count);
    Label head = cb.newLabel(), skip = cb.newLabel(), end = cb.newLabel();
    cb.bindLoopHead(head);
    // hasnext2 works on the two registers themselves: it advances idx and may replace src, which
    // is why both need registers of their own. It pushes false once there are no more items.
    cb.emit(Op::hasnext2, {src, idx});
    cb.branch(Op::iffalse, end);
    cb.getLocal(src);
    cb.getLocal(idx);
    cb.emit(Op::nextvalue);
    cb.emit(Op::dup);
    cb.setLocal(item);
    // The item becomes a with scope, so a plain name or an @name in the predicate is looked up on
    // it first.
    cb.emit(Op::pushwith);
    // The compile-time record has to match the scope just pushed. The list of scopes lets
    // withShadows see that the item may hide a variable, and withDepth makes resolveIdent leave
    // other names to the run-time search.
    ctx.scopes.push_back({ScopeEntry::With, item});
    ++ctx.withDepth;
    genCond(ctx, e->b, skip, false);
    cb.getLocal(found);
    cb.getLocal(count);
    cb.getLocal(item);
    cb.emit(Op::setproperty, {late});
    // count is both the next free index in found and, after the loop, the number of matches.
    cb.emit(Op::inclocal_i, {count});
    // Bound before the scope is popped: an item that fails the predicate jumps here with its scope
    // still pushed, so both paths must run the popscope.
    cb.bind(skip);
    --ctx.withDepth;
    ctx.scopes.pop_back();
    cb.emit(Op::popscope);
    cb.jump(head);
    cb.bind(end);
    // the result: placeholders, then the items in their place (idx counts)
    uint32_t result = item;
    cb.emit(Op::findpropstrict, {typeName(listType)});
    cb.pushString("");
    cb.emit(Op::constructprop, {typeName(listType), 1});
    cb.emit(Op::coerce_a);
    cb.setLocal(result);
    // With two matches, the first pass stores a placeholder at 0 and 1, and the second replaces
    // them with found[0] and found[1]. Both passes run from 0 to count, so with no match neither
    // body runs and the empty list is the result.
    for (int pass = 0; pass < 2; ++pass) {
        Label loop = cb.newLabel(), done = cb.newLabel();
        cb.emit(Op::pushbyte, {0});
        cb.setLocal(idx);
        cb.bindLoopHead(loop);
        cb.getLocal(idx);
        cb.getLocal(count);
        cb.branch(Op::ifnlt, done);
        cb.getLocal(result);
        cb.getLocal(idx);
        if (pass == 0) {
            cb.pushString("");
        } else {
            cb.getLocal(found);
            // The same index reads found and addresses the result, which keeps the matches in
            // their source order.
            cb.getLocal(idx);
            cb.emit(Op::getproperty, {late});
        }
        cb.emit(Op::setproperty, {late});
        cb.emit(Op::inclocal_i, {idx});
        cb.jump(loop);
        cb.bind(done);
    }
    cb.getLocal(result);
    // The result is already on the stack, so its register can be given up along with the others.
    for (uint32_t r : {src, idx, found, count}) freeTemp(ctx, r);
    cb.freeLocal(result);
    return listType;
}

} // namespace qelc
