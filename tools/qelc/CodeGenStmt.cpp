// Function bodies and statements.
#include "tools/qelc/AbcError.h"
#include "tools/qelc/CodeGen.h"

#include <algorithm>
#include <set>

namespace qelc {

using namespace abc;

// Turns function bodies and statements into bytecode. For a body, generateBody first scans the
// statements to declare variables and learn whether an activation or an arguments array is needed,
// then emits the prologue and the statements into a CodeBuffer of its own. The statement
// generators share the FnCtx, whose lists of scopes, finally blocks, jump targets and catch names
// mirror the run-time state at the point being generated. Jumps and returns use those lists to
// unwind, and exception handlers use them to rebuild the scope stack. Nested functions come back
// through closure, which runs the whole process on a new context.
uint32_t CodeGen::newTemp(FnCtx& ctx) { return ctx.cb->allocLocal(); }

// Kills the register before giving its number back. The order matters, because once freed the
// number may belong to another temporary.
void CodeGen::freeTemp(FnCtx& ctx, uint32_t reg) {
    ctx.cb->kill(reg);
    ctx.cb->freeLocal(reg);
}

// ---------------------------------------------------------------- scanning

void CodeGen::scanExpr(FnCtx& ctx, Expr* e, bool& nested, bool& usesArgs) {
    if (!e) return;
    // A nested function is only noted here. Its own variables and its use of arguments are scanned
    // when closure generates its body.
    if (e->kind == ExprKind::Function) {
        nested = true;
        return;
    }
    // A qualified name such as ns::arguments does not ask for the arguments array.
    if (e->kind == ExprKind::Ident && !e->qual && e->name == "arguments") usesArgs = true;
    // The predicate's names are kept so that generateBody can force an activation when one of them
    // is a variable of this function.
    if (e->kind == ExprKind::Filter) filterNames(e->b, ctx.filterNames);
    for (Expr* x : {e->a, e->b, e->c, e->qual}) scanExpr(ctx, x, nested, usesArgs);
    for (Expr* x : e->list) scanExpr(ctx, x, nested, usesArgs);
}

// The unqualified names an expression uses, outside the functions it makes.
void CodeGen::filterNames(Expr* e, std::set<std::string>& names) {
    // A function inside the expression resolves its names through its own context, so they are
    // left out.
    if (!e || e->kind == ExprKind::Function) return;
    if (e->kind == ExprKind::Ident && !e->qual) names.insert(e->name);
    for (Expr* x : {e->a, e->b, e->c, e->qual}) filterNames(x, names);
    for (Expr* x : e->list) filterNames(x, names);
}

// Declares a variable of the function (in script code, a slot of the global
// object) unless it has one of that name: whether it was declared.
bool CodeGen::declareVar(FnCtx& ctx, const std::string& name, TypeRef* type, bool isConst, SourceLoc loc) {
    if (ctx.kind == CtxKind::Script) {
        // variables of script code are slots of the global object
        if (lookupDefinition(*ctx.file, name, "", loc, false)) {
            Member* m = lookupDefinition(*ctx.file, name, "", loc, false);
            // Only a definition from this same file blocks the declaration. One of the same name
            // found in another file does not.
            if (m->fileIndex == ctx.file->index) return false;
        }
        Member* m = sema_.newMember();
        m->name = name;
        m->kind = isConst ? MemberKind::Const : MemberKind::Var;
        m->ns = sema_.ns.internalNs("");
        m->fileIndex = ctx.file->index;
        m->type = resolveType(*ctx.file, type, "");
        sema_.defs.add(m);
        // The slot number comes from a counter of the file, so each declaration takes the next
        // number whether it becomes a constant or a variable.
        Trait tr = isConst ? Trait::makeConst(qname(m->ns, name), ctx.file->nextSlot++, typeName(m->type))
                           : Trait::makeSlot(qname(m->ns, name), ctx.file->nextSlot++, typeName(m->type));
        ctx.file->scriptTraits.push_back(tr);
        return true;
    }
    // The first declaration wins. For a function with a parameter x, a later var x changes neither
    // its register nor its type, and no error is given here.
    if (ctx.locals.count(name)) return false;
    Local l;
    l.type = resolveType(*ctx.file, type, ctx.pkg);
    if (l.type && l.type->builtin == Builtin::Void) {
        error(ctx, loc, "Type void may only be used as a function return type.");
        // Dropping the type after the error leaves an untyped variable, so generation can go on
        // and find further errors.
        l.type = nullptr;
    }
    l.isConst = isConst;
    ctx.locals[name] = l;
    return true;
}

// Whether a name is a variable of the function, of an enclosing one, a
// member of the class or a definition seen from the function.
bool CodeGen::namedOutside(FnCtx& ctx, const std::string& name) {
    if (isVariable(ctx, name)) return true;
    if (ctx.cls) {
        std::vector<uint32_t> nss = memberNamespaces(ctx, ctx.cls);
        // The walk goes up the base classes, so an inherited member counts as well.
        for (TypeInfo* t = ctx.cls; t; t = t->base)
            if (t->findStatic(name, nss) || t->findInstance(name, nss)) return true;
    }
    std::vector<uint32_t> extra = openNamespaces(ctx);
    return lookupDefinition(*ctx.file, name, ctx.pkg, SourceLoc{}, false, &extra) != nullptr;
}

// Declares the variables of a body before any of its code exists, because they belong to the whole
// function and not to the block that holds them. It also collects the function declarations for
// the prologue, and sets nested and usesArgs, which only go from false to true, so one pair of
// flags can gather the results of many calls.
void CodeGen::scanStmt(FnCtx& ctx, Stmt* s, std::vector<FunctionNode*>& fns, bool& nested, bool& usesArgs) {
    if (!s) return;
    switch (s->kind) {
    case StmtKind::Var: {
        bool member = false;
        // Statements listed in varMembers_ already have members of a class or package behind them,
        // so no second variable is declared. Their initializers are still scanned.
        if ((ctx.kind == CtxKind::Script || ctx.kind == CtxKind::Cinit) && varMembers_.count(s)) member = true;
        for (VarDecl& d : s->vars) {
            if (!member && ctx.kind == CtxKind::Script && d.type) {
                // a nested declaration names the script's variable: it must agree on the type
                Member* old = lookupDefinition(*ctx.file, d.name, "", d.loc, false);
                if (old && old->fileIndex == ctx.file->index && old->kind == MemberKind::Var && !old->owner &&
                    old->type != resolveType(*ctx.file, d.type, ""))
                    error(ctx, d.loc, "Duplicate definition of " + d.name + ".");
            }
            if (!member) declareVar(ctx, d.name, d.type, s->isConst, d.loc);
            scanExpr(ctx, d.init, nested, usesArgs);
        }
        break;
    }
    case StmtKind::Function:
        if (ctx.kind == CtxKind::Script && fnMembers_.count(s->fn)) break;   // package function
        nested = true;
        if (!s->fn->name.empty()) {
            if (ctx.kind == CtxKind::Script) {
                declareVar(ctx, s->fn->name, nullptr, false, s->fn->loc);
            } else if (!ctx.locals.count(s->fn->name)) {
                // Unless the name is taken, the function gets a local of type Function. A
                // parameter or an earlier variable of that name keeps its own type and receives
                // the function in the prologue.
                Local l;
                l.type = sema_.builtin(Builtin::Function);
                ctx.locals[s->fn->name] = l;
            }
        }
        // Functions are listed in source order and the prologue stores them in that order, so when
        // two have the same name the later one remains.
        fns.push_back(s->fn);
        break;
    case StmtKind::Try:
        scanStmt(ctx, s->body, fns, nested, usesArgs);
        for (Catch& c : s->catches) {
            // a catch variable is bound by its handler only: not a variable of the function
            if (!c.name.empty()) ctx.catchVars.insert(c.name);
            scanStmt(ctx, c.body, fns, nested, usesArgs);
        }
        scanStmt(ctx, s->finallyBody, fns, nested, usesArgs);
        break;
    // These declare no variable of the function and hold no expression that runs as part of its
    // body, so the scan does not enter them.
    case StmtKind::Class:
    case StmtKind::Package:
    case StmtKind::Namespace:
    case StmtKind::Import:
        break;
    default:
        // names inside a with body are looked up through the scopes, where
        // the function's variables must be properties of its activation
        if (s->kind == StmtKind::With) nested = true;
        for (Expr* x : {s->e1, s->e2, s->e3}) scanExpr(ctx, x, nested, usesArgs);
        scanStmt(ctx, s->init, fns, nested, usesArgs);
        scanStmt(ctx, s->body, fns, nested, usesArgs);
        scanStmt(ctx, s->elseBody, fns, nested, usesArgs);
        for (Stmt* x : s->list) scanStmt(ctx, x, fns, nested, usesArgs);
        // The case bodies share the function's variables: one declared under a case is known
        // throughout the function.
        for (Case& c : s->cases) {
            scanExpr(ctx, c.test, nested, usesArgs);
            for (Stmt* x : c.body) scanStmt(ctx, x, fns, nested, usesArgs);
        }
        break;
    }
}

// ---------------------------------------------------------------- bodies

static bool containsSuperCall(Stmt* s);
// Looks for a call whose callee is super itself. A nested function is not entered, since a call
// there would not construct the object of the constructor being compiled.
static bool exprHasSuperCall(Expr* e) {
    if (!e || e->kind == ExprKind::Function) return false;
    if (e->kind == ExprKind::Call && e->a && e->a->kind == ExprKind::Super) return true;
    for (Expr* x : {e->a, e->b, e->c}) if (exprHasSuperCall(x)) return true;
    for (Expr* x : e->list) if (exprHasSuperCall(x)) return true;
    return false;
}
// Finds such a call wherever it stands in the statement, even on a branch that may not run. One
// hit is enough for generateBody to leave out the implicit super call.
static bool containsSuperCall(Stmt* s) {
    if (!s) return false;
    for (Expr* x : {s->e1, s->e2, s->e3}) if (exprHasSuperCall(x)) return true;
    for (Stmt* x : {s->init, s->body, s->elseBody, s->finallyBody}) if (containsSuperCall(x)) return true;
    for (Stmt* x : s->list) if (containsSuperCall(x)) return true;
    for (Case& c : s->cases) for (Stmt* x : c.body) if (containsSuperCall(x)) return true;
    for (Catch& c : s->catches) if (containsSuperCall(c.body)) return true;
    for (VarDecl& d : s->vars) if (exprHasSuperCall(d.init)) return true;
    return false;
}

// Generates the body of one method: scan, number the registers, emit, then add the finished body
// to the output. The scan must be complete before the first instruction, since it decides the
// number of reserved registers and whether variables live in registers or in activation slots. A
// null statement list means an empty body. Script code takes its statements from the file's code
// list as well.
void CodeGen::generateBody(FnCtx& ctx, uint32_t method, const std::vector<Stmt*>* stmts) {
    FunctionNode* fn = ctx.fn;
    FileCtx& f = *ctx.file;
    std::vector<Stmt*> empty;
    const std::vector<Stmt*>& body = stmts ? *stmts : empty;

    // what the body needs
    bool nested = false, usesArgs = false;
    std::vector<FunctionNode*> fns;
    size_t nparams = 0;
    if (fn) {
        for (Param& p : fn->params) {
            if (p.rest) ctx.hasRest = true;
            else ++nparams;
        }
    }
    // parameters are the first locals
    if (fn) {
        size_t i = 0;
        for (Param& p : fn->params) {
            Local l;
            if (p.rest) {
                // Register 0 is this and the parameters follow it. For f(a, b, ...r), nparams is
                // 2, so a has register 1, b has 2 and r has 3.
                l.reg = uint32_t(nparams + 1);
                l.type = sema_.builtin(Builtin::Array);
            } else {
                l.reg = uint32_t(i + 1);
                // A parameter without a type in the signature is left untyped.
                l.type = i < ctx.sig.params.size() ? ctx.sig.params[i] : nullptr;
                ++i;
            }
            if (ctx.locals.count(p.name)) error(ctx, p.loc, "Duplicate parameter " + p.name + ".");
            ctx.locals[p.name] = l;
        }
    }
    if (ctx.kind == CtxKind::Script) {
        for (auto& [s, pkg] : f.code) scanStmt(ctx, s, fns, nested, usesArgs);
    } else if (ctx.kind == CtxKind::Iinit) {
        // Instance variable initializers run as part of the constructor, so functions made in them
        // count towards its needs.
        for (Stmt* s : classes_[ctx.cls].instanceVars)
            for (VarDecl& d : s->vars) scanExpr(ctx, d.init, nested, usesArgs);
    }
    for (Stmt* s : body) scanStmt(ctx, s, fns, nested, usesArgs);
    // Script code and class initialization have no arguments array, so the name is resolved there
    // like any other.
    if (ctx.kind == CtxKind::Script || ctx.kind == CtxKind::Cinit) usesArgs = false;
    // A parameter or variable that is itself called arguments hides the array, so none is asked
    // for.
    if (usesArgs && ctx.locals.count("arguments")) usesArgs = false;
    if (usesArgs && ctx.hasRest) {
        error(ctx, fn ? fn->loc : SourceLoc{}, "The arguments object cannot be used in a function with a rest parameter.");
        usesArgs = false;
    }
    ctx.usesArgs = usesArgs;
    if (usesArgs) {
        Local l;
        // The arguments array takes the register that a rest array would have. The two cannot
        // meet, because the check above has cleared usesArgs for a function with a rest parameter.
        l.reg = uint32_t(nparams + 1);
        l.type = sema_.builtin(Builtin::Array);
        ctx.locals["arguments"] = l;
    }
    // A catch variable's name that names nothing else where the function is
    // also names a variable of the function, which each handler of that name
    // sets too: functions declared in a handler (made when the function
    // starts) and code after it read the value caught last.
    for (const std::string& n : ctx.catchVars)
        if (!namedOutside(ctx, n) && declareVar(ctx, n, nullptr, false, fn ? fn->loc : SourceLoc{}))
            ctx.catchMirrors.insert(n);
    // A filter predicate finds its names on the item first, through the
    // scopes: the variables it names must be properties of an activation.
    for (const std::string& n : ctx.filterNames)
        if (ctx.locals.count(n) || ctx.catchVars.count(n)) nested = true;
    // Script code needs no activation, since its variables are slots of the global object and
    // nested functions reach them there.
    ctx.activation = nested && ctx.kind != CtxKind::Script;
    ctx.hoisted = fns;

    // The first register free for variables and temporaries. With two parameters and a rest array
    // it is 1 + 2 + 1 = 4; with two parameters alone it is 3.
    uint32_t firstFree = uint32_t(1 + nparams + ((ctx.hasRest || usesArgs) ? 1 : 0));
    CodeBuffer cb(out_, firstFree);
    // The buffer is local to this call, so the pointer in the context is valid only until the end
    // of the function, where it is cleared.
    ctx.cb = &cb;
    ctx.methodIndex = method;
    try {
        // The prologue reads the activation flag, the locals and the hoisted functions, so all of
        // them must be settled by now.
        prologue(ctx);
        if (ctx.kind == CtxKind::Script) {
            // classes, in an order that creates bases first
            std::vector<TypeInfo*> order;
            std::set<TypeInfo*> done;
            std::vector<TypeInfo*> pending = f.classes;
            while (!pending.empty()) {
                bool progress = false;
                for (size_t i = 0; i < pending.size();) {
                    TypeInfo* t = pending[i];
                    // A class can be created when it has no base, when its base comes from another
                    // file, or when its base has already been placed. If B extends A and B is
                    // listed first, the first pass skips B and places A, and the second places B.
                    bool ready = !t->base || t->base->fileIndex != f.index || done.count(t->base);
                    if (ready) {
                        order.push_back(t);
                        done.insert(t);
                        pending.erase(pending.begin() + long(i));
                        progress = true;
                    } else {
                        ++i;
                    }
                }
                // A pass that places nothing would repeat forever, for instance with classes that
                // extend each other. The rest are then appended as they stand to end the loop.
                if (!progress) {
                    order.insert(order.end(), pending.begin(), pending.end());
                    break;
                }
            }
            for (TypeInfo* t : order) {
                // The order on the stack is fixed: the object that will hold the class, then the
                // base class or null. newclass replaces the base with the new class, and
                // initproperty takes both.
                cb.emit(Op::getscopeobject, {0});
                std::vector<TypeInfo*> chain;
                // Inserting at the front puts the root first. The bases are pushed as scopes from
                // root to direct base, because newclass captures the scope stack for the methods
                // of the class. The limit of 64 ends the walk if the bases form a loop.
                for (TypeInfo* b = t->base; b && chain.size() < 64; b = b->base) chain.insert(chain.begin(), b);
                for (TypeInfo* b : chain) {
                    cb.emit(Op::getlex, {typeName(b)});
                    cb.emit(Op::pushscope);
                }
                if (t->base) cb.emit(Op::getlex, {typeName(t->base)});
                else cb.emit(Op::pushnull);
                cb.emit(Op::newclass, {uint32_t(t->classIndex)});
                // Takes off exactly the scopes pushed for this class, so the next one starts from
                // the same scope stack.
                for (size_t i = 0; i < chain.size(); ++i) cb.emit(Op::popscope);
                cb.emit(Op::initproperty, {qname(t->ns, t->name)});
            }
            for (auto& [s, pkg] : f.code) {
                // Each statement is generated with the package it was written in, which later name
                // lookups depend on.
                ctx.pkg = pkg;
                genStmt(ctx, s);
            }
        } else if (ctx.kind == CtxKind::Iinit) {
            // Initial values are stored before any super constructor runs, so a method of this
            // class called from the base constructor already finds them.
            for (Stmt* s : classes_[ctx.cls].instanceVars) initMemberVars(ctx, s);
            bool explicitSuper = false;
            for (Stmt* s : body) explicitSuper = explicitSuper || containsSuperCall(s);
            if (!explicitSuper && ctx.cls->base) {
                const Signature* base = ctorSignature(ctx.cls->base);
                // The implicit call passes no arguments, so a base constructor that requires one
                // is an error. An imported base yields a null signature and is not checked.
                if (base && base->required > 0)
                    error(ctx, fn ? fn->loc : ctx.cls->node->loc,
                          "No default constructor found in base class " + ctx.cls->base->name + ".");
                cb.emit(Op::getlocal0);
                cb.emit(Op::constructsuper, {0});
            }
            genStmts(ctx, body);
        } else if (ctx.kind == CtxKind::Cinit) {
            for (Stmt* s : body) {
                if (s->kind == StmtKind::Var && varMembers_.count(s)) {
                    // Static variables get their values in place among the other statements, so an
                    // initializer sees the effects of the code above it.
                    initMemberVars(ctx, s);
                    continue;
                }
                genStmt(ctx, s);
            }
        } else {
            genStmts(ctx, body);
        }
        // Control can reach the end of the body. That is an error when a value was promised, but a
        // return is still emitted so that the code does not run off its end.
        if (cb.reachable()) {
            if (ctx.retDeclared && !ctx.retVoid && fn && fn->body && fn->kind != FnKind::Setter)
                error(ctx, fn->loc, "Function does not return a value.");
            cb.returnVoid();
        }
        MethodBody mb;
        mb.method = method;
        mb.initScopeDepth = 0;
        cb.finish(mb);
        // The activation's slots, filled in by the prologue, are stored with the body, where
        // newactivation looks for them.
        mb.traits = ctx.actTraits;
        // Adding the body is the last step of the try block, so a failure while generating leaves
        // no partial body in the output.
        out_.addBody(mb);
    } catch (const AbcError& e) {
        error(ctx, fn ? fn->loc : SourceLoc{1, 1}, std::string("Internal error while generating code: ") + e.what());
    }
    if (method < out_.methods.size()) {
        // newactivation and the arguments array depend on these flags of the method.
        if (ctx.activation) out_.methods[method].flags |= kNeedActivation;
        if (usesArgs) out_.methods[method].flags |= kNeedArguments;
    }
    ctx.cb = nullptr;
}

// Stores the initial values of class variables that are not constants (those
// are the slots' defaults) into the object being initialized.
void CodeGen::initMemberVars(FnCtx& ctx, Stmt* s) {
    auto& ms = varMembers_[s];
    for (VarDecl& d : s->vars) {
        Member* m = nullptr;
        for (Member* x : ms)
            if (x->name == d.name) m = x;
        ConstValue v;
        // Skips a variable with no initializer, and one whose value is a constant that its slot
        // already holds as default.
        if (!m || !d.init || constantValue(d.init, m->type, v, nullptr)) continue;
        // The object goes under the value, as initproperty expects. That instruction, unlike
        // setproperty, may also set a constant.
        ctx.cb->emit(Op::getlocal0);
        genExprTo(ctx, d.init, m->type, d.loc);
        ctx.cb->emit(Op::initproperty, {qname(m->ns, m->name)});
    }
}

// Emits what must run before the first statement: the this scope, the activation or the variables'
// registers, and the function declarations. It also fills ctx.scopes in step with the emitted
// pushes, and all later unwinding relies on that.
void CodeGen::prologue(FnCtx& ctx) {
    CodeBuffer& cb = *ctx.cb;
    if (options_.debugInfo && ctx.file && ctx.file->src)
        cb.emit(Op::debugfile, {out_.addString(ctx.file->src->path)});
    switch (ctx.kind) {
    case CtxKind::Script: case CtxKind::PackageFunction: case CtxKind::Cinit: case CtxKind::Iinit: case CtxKind::Method: case CtxKind::StaticMethod:
        // These kinds push this as their outermost scope. A closure does not, so its scope list
        // starts empty and its activation, if it has one, has index 0 instead of 1.
        cb.emit(Op::getlocal0);
        cb.emit(Op::pushscope);
        ctx.scopes.push_back({ScopeEntry::This, 0});
        break;
    default:
        break;
    }
    if (ctx.activation) {
        cb.emit(Op::newactivation);
        cb.emit(Op::dup);
        // The activation is also kept in a register because an exception clears the scope stack,
        // and restoreScopes needs the object to push it again.
        ctx.actReg = cb.allocLocal();
        cb.setLocal(ctx.actReg);
        cb.emit(Op::pushscope);
        ctx.scopes.push_back({ScopeEntry::Activation, ctx.actReg});
        ctx.actScopeIndex = int(ctx.scopes.size()) - 1;
        // Slot numbers start at 1, since 0 in a trait leaves the choice to the virtual machine.
        // Here the code itself uses the numbers with setslot.
        uint32_t slot = 1;
        for (auto& [name, l] : ctx.locals) {
            l.slot = slot++;
            TypeInfo* st = l.type;
            ctx.actTraits.push_back(Trait::makeSlot(qname(activationNs(), name), l.slot, typeName(st)));
            // Register 0 is this, so a value of 0 can mean that the variable has no register. Only
            // variables that arrive with a value are copied; the other slots keep the default of
            // their type.
            if (l.reg) {   // parameters and the rest or arguments array
                cb.emit(Op::getscopeobject, {uint32_t(ctx.actScopeIndex)});
                cb.getLocal(l.reg);
                cb.emit(Op::setslot, {l.slot});
            }
        }
    } else {
        for (auto& [name, l] : ctx.locals) {
            // Parameters and the rest or arguments array already have their registers and values,
            // so they must not be reset.
            if (l.reg) continue;
            l.reg = cb.allocLocal();
            Builtin b = l.type ? l.type->builtin : Builtin::Any;
            // A register that has not been set holds undefined, which is wrong for a typed
            // variable read before its first assignment. Each type gets its own default: 0 for int
            // and uint, NaN for Number, false for Boolean, and null for other classes.
            switch (b) {
            case Builtin::Int: cb.emit(Op::pushbyte, {0}); break;
            // pushbyte gives an int, so the zero is converted to make the register a uint from the
            // start.
            case Builtin::Uint: cb.emit(Op::pushbyte, {0}); cb.emit(Op::convert_u); break;
            case Builtin::Number: cb.emit(Op::pushnan); break;
            case Builtin::Boolean: cb.emit(Op::pushfalse); break;
            case Builtin::Any: cb.emit(Op::pushundefined); break;
            default: cb.emit(Op::pushnull); break;
            }
            cb.setLocal(l.reg);
        }
    }
    if (options_.debugInfo)
        for (auto& [name, l] : ctx.locals)
            if (l.reg && !l.slot && !l.isGlobal) cb.emit(Op::debug, {1, out_.addString(name), l.reg - 1, 0});  // registers counted from the first parameter
    // hoisted function declarations
    for (FunctionNode* fn : ctx.hoisted) {
        if (fn->name.empty()) continue;
        // A made-up identifier sends the store through the same name resolution as an assignment
        // in the source, so it works for registers, activation slots and global slots alike.
        Expr tmp;
        tmp.kind = ExprKind::Ident;
        tmp.name = fn->name;
        tmp.loc = fn->loc;
        Ref target = resolveIdent(ctx, &tmp, false);
        prepareStore(ctx, target);
        // closure generates the whole inner function before newfunction is emitted. The inner
        // function has its own buffer, so the two streams of code do not mix.
        cb.emit(Op::newfunction, {closure(ctx, fn)});
        finishStore(ctx, target);
    }
}

// The constructor signature of a class compiled here (null for imported ones).
const Signature* CodeGen::ctorSignature(TypeInfo* t) {
    if (!t || !t->isUser) return nullptr;
    auto it = ctorSigs_.find(t);
    // Signatures are kept by class, so a base shared by many classes is resolved once.
    if (it != ctorSigs_.end()) return &it->second;
    ClassExtra& x = classes_[t];
    Signature sig;
    // A class without a written constructor keeps the signature as it was created, with no
    // parameters filled in.
    if (x.ctor) fillSignature(*x.file, x.ctor, sig, x.pkg);
    return &(ctorSigs_[t] = sig);
}

// Registers a nested function, generates its body and returns the method index that newfunction
// takes. A function without a body gets an index and no code.
uint32_t CodeGen::closure(FnCtx& ctx, FunctionNode* fn) {
    Signature sig;
    fillSignature(*ctx.file, fn, sig, ctx.pkg);
    uint32_t mi = methodInfo(*ctx.file, fn, sig, fn->name, ctx.pkg, false);
    if (!fn->body) return mi;
    // The new context starts with empty lists of jumps, finally blocks and scopes, so a break or
    // return inside the function cannot reach the loops or finally blocks around it. The parent
    // pointer stays valid because the body is generated before this call returns.
    FnCtx inner;
    inner.kind = CtxKind::Closure;
    inner.parent = &ctx;
    inner.file = ctx.file;
    inner.pkg = ctx.pkg;
    inner.cls = ctx.cls;
    inner.fn = fn;
    inner.sig = sig;
    inner.ret = sig.ret;
    inner.retVoid = sig.retVoid;
    inner.retDeclared = fn->ret != nullptr;
    generateBody(inner, mi, &fn->body->list);
    return mi;
}

// ---------------------------------------------------------------- statements

void CodeGen::genStmts(FnCtx& ctx, const std::vector<Stmt*>& list) {
    for (Stmt* s : list) genStmt(ctx, s);
}

// Rebuilds the lowest count scopes at the start of an exception handler, where the scope stack is
// empty. Each scope must therefore have its object in a register. With this in register 0 and an
// activation in register 4, it pushes the two in that order, and a with object goes back through
// pushwith to keep its kind.
void CodeGen::restoreScopes(FnCtx& ctx, size_t count) {
    for (size_t i = 0; i < count && i < ctx.scopes.size(); ++i) {
        const ScopeEntry& e = ctx.scopes[i];
        ctx.cb->getLocal(e.reg);
        ctx.cb->emit(e.kind == ScopeEntry::With ? Op::pushwith : Op::pushscope);
    }
}

// Emits the code that leaves the current position for a jump or return: pops scopes and runs a
// copy of each finally block above finallyDepth, innermost first. The lists are changed while
// doing so and put back at the end, because the statements that follow in the source are still
// inside those scopes and blocks.
void CodeGen::unwindTo(FnCtx& ctx, size_t scopeSize, size_t finallyDepth) {
    std::vector<ScopeEntry> savedScopes = ctx.scopes;
    std::vector<FinallyEntry> savedFinally = ctx.finallies;
    std::vector<JumpTarget> savedJumps = ctx.jumps;
    std::vector<FnCtx::CatchName> savedCatches = ctx.catchNames;
    int savedWith = ctx.withDepth;
    while (ctx.finallies.size() > finallyDepth) {
        FinallyEntry fe = ctx.finallies.back();
        // The entry is removed before its body is generated. Otherwise a return inside the finally
        // block would unwind through the same block again without end.
        ctx.finallies.pop_back();
        // The finally block was written outside the scopes opened within its try, so those are
        // popped before it runs.
        while (ctx.scopes.size() > fe.scopeSize) {
            if (ctx.scopes.back().kind == ScopeEntry::With) --ctx.withDepth;
            ctx.scopes.pop_back();
            ctx.cb->emit(Op::popscope);
        }
        // the finally block runs outside the handlers of its try
        while (!ctx.catchNames.empty() && ctx.catchNames.back().binding >= fe.scopeSize) ctx.catchNames.pop_back();
        while (!ctx.jumps.empty() && ctx.jumps.back().finallyDepth > ctx.finallies.size()) ctx.jumps.pop_back();
        genStmt(ctx, fe.body);
        // A finally block that itself returns, throws or jumps replaces the original jump, and
        // nothing after it can run.
        if (!ctx.cb->reachable()) break;
    }
    while (ctx.cb->reachable() && ctx.scopes.size() > scopeSize) {
        ctx.scopes.pop_back();
        ctx.cb->emit(Op::popscope);
    }
    ctx.scopes = savedScopes;
    ctx.finallies = savedFinally;
    ctx.jumps = savedJumps;
    ctx.catchNames = savedCatches;
    ctx.withDepth = savedWith;
}

void CodeGen::genStmt(FnCtx& ctx, Stmt* s) {
    // Generation stops quietly once the list of diagnostics is full.
    if (!s || diags_.full()) return;
    CodeBuffer& cb = *ctx.cb;
    if (!cb.reachable()) return;   // dead code after a jump, return or throw
    // A line is marked only when it differs from the last one marked. Blocks are passed over, as
    // the statements in them mark their own lines.
    if (options_.debugInfo && s->kind != StmtKind::Block && s->loc.line > 0 && s->loc.line != ctx.lastDebugLine) {
        cb.emit(Op::debugline, {uint32_t(s->loc.line)});
        ctx.lastDebugLine = s->loc.line;
    }
    std::vector<std::string> labels;
    // Labels belong to the statement right after them, so they are taken out here before an inner
    // statement can claim them. A label statement leaves them in place to add its own.
    if (s->kind != StmtKind::Label) labels.swap(ctx.pendingLabels);
    switch (s->kind) {
    case StmtKind::Empty:
        break;
    case StmtKind::Block:
        if (!labels.empty()) {
            JumpTarget jt;
            jt.labels = labels;
            jt.brk = cb.newLabel();
            // A labelled block can be left by a break that names it, but neither an unlabelled
            // break nor a continue may choose it.
            jt.isSwitchOrBlock = true;
            jt.scopeSize = ctx.scopes.size();
            jt.finallyDepth = ctx.finallies.size();
            ctx.jumps.push_back(jt);
            genStmts(ctx, s->list);
            ctx.jumps.pop_back();
            cb.bind(jt.brk);
        } else {
            genStmts(ctx, s->list);
        }
        break;
    case StmtKind::Expr:
        genExpr(ctx, s->e1, true);
        break;
    case StmtKind::Var:
        genVar(ctx, s);
        break;
    case StmtKind::If:
        genIf(ctx, s);
        break;
    case StmtKind::While:
    case StmtKind::DoWhile:
    case StmtKind::For:
        // The labels are handed back for the loop generator, which moves them into its own jump
        // target.
        ctx.pendingLabels = labels;
        genLoop(ctx, s);
        break;
    case StmtKind::ForIn:
    case StmtKind::ForEach:
        ctx.pendingLabels = labels;
        genForIn(ctx, s);
        break;
    case StmtKind::Switch:
        ctx.pendingLabels = labels;
        genSwitch(ctx, s);
        break;
    case StmtKind::Break:
    case StmtKind::Continue:
        genJump(ctx, s);
        break;
    case StmtKind::Return:
        genReturn(ctx, s);
        break;
    case StmtKind::Throw:
        genExpr(ctx, s->e1);
        cb.emit(Op::throw_);
        break;
    case StmtKind::Try:
        genTry(ctx, s);
        break;
    case StmtKind::With:
        genWith(ctx, s);
        break;
    case StmtKind::Label: {
        // Only enclosing statements count, so two labelled statements one after the other may use
        // the same name.
        for (const JumpTarget& jt : ctx.jumps)
            for (const std::string& l : jt.labels)
                if (l == s->name) error(ctx, s->loc, "Duplicate label " + s->name + ".");
        ctx.pendingLabels = labels;
        // Labels add up: in a: b: while (x), both names reach the loop, and break a and continue b
        // both work.
        ctx.pendingLabels.push_back(s->name);
        Stmt* inner = s->body;
        // These kinds take the pending labels themselves. Any other statement is wrapped here in a
        // target that only a labelled break can use.
        bool loop = inner && (inner->kind == StmtKind::While || inner->kind == StmtKind::DoWhile ||
                              inner->kind == StmtKind::For || inner->kind == StmtKind::ForIn ||
                              inner->kind == StmtKind::ForEach || inner->kind == StmtKind::Switch ||
                              inner->kind == StmtKind::Label || inner->kind == StmtKind::Block);
        if (loop) {
            genStmt(ctx, inner);
        } else {
            JumpTarget jt;
            jt.labels = ctx.pendingLabels;
            ctx.pendingLabels.clear();
            jt.brk = cb.newLabel();
            jt.isSwitchOrBlock = true;
            jt.scopeSize = ctx.scopes.size();
            jt.finallyDepth = ctx.finallies.size();
            ctx.jumps.push_back(jt);
            genStmt(ctx, inner);
            ctx.jumps.pop_back();
            cb.bind(jt.brk);
        }
        // Clears labels the inner statement did not take, for instance when it was skipped, so
        // they cannot attach to a later statement.
        ctx.pendingLabels.clear();
        break;
    }
    case StmtKind::Function:
        break;   // hoisted
    case StmtKind::DefaultXmlNamespace: {
        if (ctx.fn || ctx.kind != CtxKind::Closure) {
            genExpr(ctx, s->e1);
            cb.emit(Op::dxnslate);
            // The method must be flagged when its code sets the default XML namespace.
            if (ctx.methodIndex < out_.methods.size()) out_.methods[ctx.methodIndex].flags |= kSetDxns;
        }
        break;
    }
    case StmtKind::UseNamespace: {
        // One statement may name several namespaces: the first is in the statement itself and the
        // others are in its list.
        std::vector<Stmt*> all{s};
        for (Stmt* x : s->list) all.push_back(x);
        for (Stmt* u : all) {
            if (u->e1 && u->e1->kind == ExprKind::Ident && !u->e1->qual) {
                Member* m = nullptr;
                // A namespace declared in the class is preferred to one of the same name in the
                // package or file.
                if (ctx.cls) {
                    auto range = ctx.cls->statics.equal_range(u->e1->name);
                    for (auto it = range.first; it != range.second; ++it)
                        if (it->second->kind == MemberKind::Namespace) m = it->second;
                }
                if (!m) m = lookupDefinition(*ctx.file, u->e1->name, ctx.pkg, u->e1->loc, false);
                if (m && m->kind == MemberKind::Namespace) ctx.openNs.push_back(m->nsValue);
                else error(ctx, u->e1->loc, "Namespace " + u->e1->name + " was not found.");
            }
        }
        break;
    }
    case StmtKind::Import:
    case StmtKind::Namespace:
    case StmtKind::Include:
        break;
    case StmtKind::Class:
    case StmtKind::Package:
        error(ctx, s->loc, "Definitions of this kind are only allowed at the top level of a program or package.");
        break;
    }
}

// Stores the value on top of the stack into a named variable, converting it to the variable's
// type. A null valueType stands for a value of unknown type, as in for-in loops.
void CodeGen::storeLocal(FnCtx& ctx, const std::string& name, TypeInfo* valueType, SourceLoc loc, bool declaration) {
    // value on the stack
    Expr tmp;
    tmp.kind = ExprKind::Ident;
    tmp.name = name;
    tmp.loc = loc;
    Ref r = resolveIdent(ctx, &tmp, false, declaration);
    TypeInfo* target = r.type;
    if (r.kind == Ref::Register) {
        coerce(ctx, valueType, target);
        ctx.cb->setLocal(r.reg);
        return;
    }
    // Other targets need their object on the stack below the value, but the value is already
    // there. It waits in a temporary while prepareStore does its part.
    uint32_t t = newTemp(ctx);
    coerce(ctx, valueType, target);
    ctx.cb->setLocal(t);
    prepareStore(ctx, r);
    ctx.cb->getLocal(t);
    finishStore(ctx, r);
    freeTemp(ctx, t);
    releaseTemps(ctx, r);
}

void CodeGen::genVar(FnCtx& ctx, Stmt* s) {
    for (VarDecl& d : s->vars) {
        // A declaration without a value emits nothing, so var x; inside a loop leaves x as the
        // previous pass set it.
        if (!d.init) continue;
        Expr tmp;
        tmp.kind = ExprKind::Ident;
        tmp.name = d.name;
        tmp.loc = d.loc;
        // A package variable stores into its own slot even when its name is one
        // that expressions take as a constant (NaN, Infinity, undefined).
        Member* declared = nullptr;
        auto decl = varMembers_.find(s);
        if (ctx.kind == CtxKind::Script && decl != varMembers_.end())
            for (Member* m : decl->second)
                if (m->name == d.name && !m->owner && m->fileIndex == ctx.file->index) declared = m;
        Ref r;
        if (declared) {
            r.kind = Ref::Global;
            r.expr = &tmp;
            r.member = declared;
            r.mn = qname(declared->ns, declared->name);
            r.type = declared->type;
            r.isConst = declared->kind == MemberKind::Const;
        } else {
            // a const is initialized in place, whatever a with object holds
            r = resolveIdent(ctx, &tmp, false, s->isConst);
        }
        if (r.kind == Ref::Global && r.member) {
            // The store can be left out only for a variable of this file whose value is a constant
            // and which is not listed in storedInPlace_.
            ConstValue v;
            if (r.member->fileIndex == ctx.file->index && varMembers_.count(s) && !storedInPlace_.count(&d) &&
                constantValue(d.init, r.member->type, v, nullptr))
                continue;   // the slot's default value holds it
        }
        // The target is prepared before the initializer is evaluated, so the value ends up above
        // whatever the store needs under it.
        prepareStore(ctx, r);
        genExprTo(ctx, d.init, r.type, d.loc);
        // A constant slot accepts a value only through initproperty; an ordinary store would fail
        // at run time.
        if (r.kind == Ref::Global && r.isConst) {
            ctx.cb->emit(Op::initproperty, {r.mn});
        } else {
            finishStore(ctx, r);
        }
        releaseTemps(ctx, r);
    }
}

void CodeGen::genIf(FnCtx& ctx, Stmt* s) {
    CodeBuffer& cb = *ctx.cb;
    Label elseL = cb.newLabel(), end = cb.newLabel();
    // Jumps to elseL when the condition is false and falls into the body when it is true.
    genCond(ctx, s->e1, elseL, false);
    genStmt(ctx, s->body);
    if (s->elseBody) {
        if (cb.reachable()) cb.jump(end);
        cb.bind(elseL);
        genStmt(ctx, s->elseBody);
        cb.bind(end);
    } else {
        cb.bind(elseL);
        cb.bind(end);
    }
}

// Handles while, do-while and for with one layout: initializer, head, test, body, continue point,
// step, jump back, break point. A do-while has its test at the bottom instead of the top.
void CodeGen::genLoop(FnCtx& ctx, Stmt* s) {
    CodeBuffer& cb = *ctx.cb;
    JumpTarget jt;
    jt.labels.swap(ctx.pendingLabels);
    jt.isLoop = true;
    jt.brk = cb.newLabel();
    jt.cont = cb.newLabel();
    // The depths at loop entry are what a break or continue unwinds to, so they must be recorded
    // before the body opens scopes or try blocks.
    jt.scopeSize = ctx.scopes.size();
    jt.finallyDepth = ctx.finallies.size();
    if (s->kind == StmtKind::For && s->init) {
        if (s->init->kind == StmtKind::Var) genVar(ctx, s->init);
        else genExpr(ctx, s->init->e1, true);
    }
    Label head = cb.newLabel();
    cb.bindLoopHead(head);
    if (s->kind != StmtKind::DoWhile) {
        Expr* cond = s->kind == StmtKind::For ? s->e2 : s->e1;
        // A for loop without a condition has no test, so it is left only by a jump, return or
        // throw.
        if (cond) genCond(ctx, cond, jt.brk, false);
    }
    ctx.jumps.push_back(jt);
    genStmt(ctx, s->body);
    ctx.jumps.pop_back();
    // continue lands before the step, so in for (i = 0; i < 3; i++) it still adds one to i. In a
    // do-while it lands on the test.
    cb.bind(jt.cont);
    if (s->kind == StmtKind::For && s->e3 && cb.reachable()) genExpr(ctx, s->e3, true);
    if (cb.reachable()) {
        if (s->kind == StmtKind::DoWhile) genCond(ctx, s->e1, head, true);
        else cb.jump(head);
    }
    cb.bind(jt.brk);
}

void CodeGen::genForIn(FnCtx& ctx, Stmt* s) {
    CodeBuffer& cb = *ctx.cb;
    JumpTarget jt;
    jt.labels.swap(ctx.pendingLabels);
    jt.isLoop = true;
    jt.brk = cb.newLabel();
    jt.cont = cb.newLabel();
    jt.scopeSize = ctx.scopes.size();
    jt.finallyDepth = ctx.finallies.size();
    // hasnext2 works on two registers, not on the stack, and updates both: the position, and the
    // object as it moves along the prototype chain. They must stay reserved until the loop ends.
    uint32_t obj = newTemp(ctx), idx = newTemp(ctx);
    genExpr(ctx, s->e1);
    cb.emit(Op::coerce_a);
    cb.setLocal(obj);
    // Position 0 means before the first property. hasnext2 pushes whether there is another one and
    // moves the position to it.
    cb.emit(Op::pushbyte, {0});
    cb.setLocal(idx);
    Label head = cb.newLabel();
    cb.bindLoopHead(head);
    cb.emit(Op::hasnext2, {obj, idx});
    cb.branch(Op::iffalse, jt.brk);
    cb.getLocal(obj);
    cb.getLocal(idx);
    cb.emit(s->kind == StmtKind::ForEach ? Op::nextvalue : Op::nextname);
    // store into the loop variable
    if (s->init && !s->init->vars.empty()) {
        // The type is given as null because a name or value from nextname or nextvalue is untyped,
        // so it is converted to the variable's type.
        storeLocal(ctx, s->init->vars[0].name, nullptr, s->init->vars[0].loc);
    } else if (s->e2) {
        Expr* target = s->e2;
        if (target->kind == ExprKind::Ident) {
            storeLocal(ctx, target->name, nullptr, target->loc);
        } else {
            // For a target such as a.b or a[i], the value steps aside so that the object can be
            // pushed first. The target is evaluated again on every pass.
            uint32_t t = newTemp(ctx);
            cb.setLocal(t);
            Ref r;
            if (!resolvePropertyRef(ctx, target, r)) {
                error(ctx, target->loc, "Invalid for-in target.");
                cb.getLocal(t);
                cb.emit(Op::pop);
            } else {
                prepareStore(ctx, r);
                cb.getLocal(t);
                finishStore(ctx, r);
                releaseTemps(ctx, r);
            }
            freeTemp(ctx, t);
        }
    } else {
        // With no variable to set, the value must still come off the stack, or the depth would
        // differ between passes at the loop head.
        cb.emit(Op::pop);
    }
    ctx.jumps.push_back(jt);
    genStmt(ctx, s->body);
    ctx.jumps.pop_back();
    cb.bind(jt.cont);
    if (cb.reachable()) cb.jump(head);
    cb.bind(jt.brk);
    freeTemp(ctx, obj);
    freeTemp(ctx, idx);
}

// Emits all the tests first and then all the bodies in source order, with no jumps between bodies,
// so that a case without break runs on into the next.
void CodeGen::genSwitch(FnCtx& ctx, Stmt* s) {
    CodeBuffer& cb = *ctx.cb;
    JumpTarget jt;
    jt.labels.swap(ctx.pendingLabels);
    jt.isSwitchOrBlock = true;
    jt.isSwitch = true;
    jt.brk = cb.newLabel();
    jt.scopeSize = ctx.scopes.size();
    jt.finallyDepth = ctx.finallies.size();
    uint32_t disc = newTemp(ctx);
    genExpr(ctx, s->e1);
    cb.emit(Op::coerce_a);
    // The value is evaluated once and kept in a register, as each test compares against it.
    cb.setLocal(disc);
    std::vector<Label> caseLabels;
    // Without a default clause, a value that matches nothing goes straight to the end.
    Label defaultLabel = jt.brk;
    for (Case& c : s->cases) {
        Label l = cb.newLabel();
        caseLabels.push_back(l);
        if (!c.test) {
            // default is only remembered here, so it may stand anywhere. With case 1, default,
            // case 2 and the value 2, the tests for 1 and 2 both run before default is considered.
            defaultLabel = l;
            continue;
        }
        genExpr(ctx, c.test);
        cb.getLocal(disc);
        cb.branch(Op::ifstricteq, l);
    }
    cb.jump(defaultLabel);
    ctx.jumps.push_back(jt);
    for (size_t i = 0; i < s->cases.size(); ++i) {
        cb.bind(caseLabels[i]);
        genStmts(ctx, s->cases[i].body);
    }
    ctx.jumps.pop_back();
    cb.bind(jt.brk);
    freeTemp(ctx, disc);
}

// Searches the jump targets from the innermost outwards. A labelled jump takes the target with
// that label; an unlabelled break takes the nearest loop or switch, and an unlabelled continue the
// nearest loop.
void CodeGen::genJump(FnCtx& ctx, Stmt* s) {
    bool isBreak = s->kind == StmtKind::Break;
    const JumpTarget* target = nullptr;
    for (auto it = ctx.jumps.rbegin(); it != ctx.jumps.rend(); ++it) {
        if (!s->name.empty()) {
            if (std::find(it->labels.begin(), it->labels.end(), s->name) != it->labels.end()) {
                if (!isBreak && !it->isLoop) {
                    error(ctx, s->loc, "Target of continue statement was not found.");
                    return;
                }
                target = &*it;
                break;
            }
        } else if (it->isLoop || (isBreak && it->isSwitch)) {
            target = &*it;
            break;
        }
    }
    if (!target) {
        error(ctx, s->loc, isBreak ? "Target of break statement was not found." : "Target of continue statement was not found.");
        return;
    }
    // Copied because unwindTo changes and then replaces ctx.jumps, which would leave the pointer
    // dangling.
    JumpTarget t = *target;
    unwindTo(ctx, t.scopeSize, t.finallyDepth);
    if (ctx.cb->reachable()) ctx.cb->jump(isBreak ? t.brk : t.cont);
}

void CodeGen::genReturn(FnCtx& ctx, Stmt* s) {
    CodeBuffer& cb = *ctx.cb;
    if (ctx.kind == CtxKind::Script || ctx.kind == CtxKind::Cinit) {
        error(ctx, s->loc, "The return statement cannot be used in static initialization code.");
        return;
    }
    if (s->e1 && ctx.retVoid && ctx.kind != CtxKind::Iinit) {
        error(ctx, s->e1->loc, "Return value must be undefined.");
    }
    if (s->e1 && ctx.kind == CtxKind::Iinit) {
        error(ctx, s->e1->loc, "A constructor cannot return a value.");
        return;
    }
    if (!s->e1 && ctx.retDeclared && !ctx.retVoid && ctx.ret) {
        error(ctx, s->loc, "A return value is required.");
    }
    if (!s->e1) {
        // The scope count passed is the current one, as a return drops the remaining scopes by
        // itself. Depth 0 makes every enclosing finally block run.
        unwindTo(ctx, ctx.scopes.size(), 0);
        if (cb.reachable()) cb.returnVoid();
        return;
    }
    // The value is computed and converted before any finally block runs. With try { return x; }
    // finally { x = 2; }, the caller gets the old x.
    genExprTo(ctx, s->e1, ctx.ret, s->e1->loc);
    if (!ctx.finallies.empty()) {
        // The value is kept in a register while the finally blocks run, and it is dropped if one
        // of them leaves in another way.
        uint32_t t = newTemp(ctx);
        cb.setLocal(t);
        unwindTo(ctx, ctx.scopes.size(), 0);
        if (cb.reachable()) {
            cb.getLocal(t);
            cb.returnValue();
        }
        cb.freeLocal(t);
        return;
    }
    cb.returnValue();
}

void CodeGen::genWith(FnCtx& ctx, Stmt* s) {
    CodeBuffer& cb = *ctx.cb;
    genExpr(ctx, s->e1);
    cb.emit(Op::dup);
    // The object needs a register besides its place on the scope stack, so that a handler inside
    // the body can push it again.
    uint32_t reg = newTemp(ctx);
    cb.setLocal(reg);
    cb.emit(Op::pushwith);
    ctx.scopes.push_back({ScopeEntry::With, reg});
    ++ctx.withDepth;
    genStmt(ctx, s->body);
    --ctx.withDepth;
    ctx.scopes.pop_back();
    if (cb.reachable()) cb.emit(Op::popscope);
    freeTemp(ctx, reg);
}

// Layout: try body, each catch handler, the finally handler for exceptions, then the finally block
// for normal completion. The finally statement is thus generated at least twice, and once more for
// each jump that leaves through it, so generating a statement must not use up its tree.
void CodeGen::genTry(FnCtx& ctx, Stmt* s) {
    CodeBuffer& cb = *ctx.cb;
    size_t scopeSize = ctx.scopes.size();
    Label from = cb.newLabel(), to = cb.newLabel(), after = cb.newLabel(), catchEnd = cb.newLabel();
    // Entered before the body and kept through the catch clauses, so a jump out of either one runs
    // the finally block.
    if (s->finallyBody) ctx.finallies.push_back({s->finallyBody, scopeSize});
    cb.bind(from);
    genStmt(ctx, s->body);
    cb.bind(to);
    if (cb.reachable()) cb.jump(after);
    struct PendingHandler {
        Label target;
        uint32_t type, name;
    };
    std::vector<PendingHandler> handlers;
    // A catch variable is a variable of its handler only. Where names may be
    // found through the scopes (inside a with statement, in script code, in
    // a function whose variables are properties of its activation, which
    // functions made in the handler see) it is held by a catch object pushed
    // as a scope; the handlers of the try are then registered as they are
    // generated, for the catch object's index. Elsewhere it has a register
    // of its own.
    bool inWith = false;
    for (size_t i = 0; i < scopeSize && i < ctx.scopes.size(); ++i)
        if (ctx.scopes[i].kind == ScopeEntry::With) inWith = true;
    bool registerNow = inWith || ctx.activation || ctx.kind == CtxKind::Script;
    for (Catch& c : s->catches) {
        PendingHandler h;
        h.target = cb.newLabel();
        TypeInfo* ct = resolveType(*ctx.file, c.type, ctx.pkg);
        h.type = typeName(ct);
        // Name 0 marks a handler without a variable.
        h.name = c.name.empty() ? 0 : qname(activationNs(), c.name);
        bool catchObject = registerNow && !c.name.empty();
        if (!registerNow) handlers.push_back(h);
        // newcatch needs the handler's index as operand, so a handler with a catch object must be
        // registered before its code is generated.
        uint32_t index = registerNow ? cb.addHandler(from, to, h.target, h.type, h.name) : 0;
        cb.bindHandler(h.target);
        // A handler starts with only the exception on the stack and no scopes. The scopes around
        // the try are pushed back, with the exception left on the stack for the code below.
        restoreScopes(ctx, scopeSize);
        if (ctx.catchMirrors.count(c.name)) {
            // The copy goes to the function's variable of the same name, and the original stays
            // for the handler's own.
            cb.emit(Op::dup);
            storeLocal(ctx, c.name, ct, c.loc, true);
        }
        uint32_t holder = 0;
        if (catchObject) {
            // The exception waits in a register while the catch object is made. One copy of that
            // object goes to the holder, one becomes the scope and the last is under the exception
            // for setslot, which leaves the stack empty.
            uint32_t exc = newTemp(ctx);
            cb.setLocal(exc);
            holder = newTemp(ctx);
            cb.emit(Op::newcatch, {index});
            cb.emit(Op::dup);
            cb.setLocal(holder);
            cb.emit(Op::dup);
            cb.emit(Op::pushscope);
            cb.getLocal(exc);
            cb.emit(Op::setslot, {1});
            freeTemp(ctx, exc);
            // Listed with its register so that a try nested in this handler can restore the catch
            // scope as well.
            ctx.scopes.push_back({ScopeEntry::Catch, holder});
            ctx.catchNames.push_back({c.name, scopeSize, int(ctx.scopes.size()) - 1, ct});
        } else if (!c.name.empty()) {
            holder = newTemp(ctx);
            cb.setLocal(holder);
            if (options_.debugInfo) cb.emit(Op::debug, {1, out_.addString(c.name), holder - 1, 0});
            ctx.catchNames.push_back({c.name, scopeSize, -1, ct, holder});
        } else {
            cb.emit(Op::pop);
        }
        genStmt(ctx, c.body);
        if (!c.name.empty()) ctx.catchNames.pop_back();
        if (catchObject) {
            ctx.scopes.pop_back();
            if (cb.reachable()) cb.emit(Op::popscope);
        }
        // Register 0 is this, so 0 can stand for a handler that has no holder.
        if (holder) freeTemp(ctx, holder);
        if (cb.reachable()) cb.jump(after);
    }
    // typed handlers are registered before the finally handler, inner before outer
    for (PendingHandler& h : handlers) cb.addHandler(from, to, h.target, h.type, h.name);
    // Ends the range of the finally handler, which covers the catch clauses too: an exception
    // thrown in one of them still runs the finally block.
    cb.bind(catchEnd);
    if (s->finallyBody) {
        // Removed before the finally block is generated, so a return inside it does not run the
        // block again.
        ctx.finallies.pop_back();
        Label fin = cb.newLabel();
        cb.bindHandler(fin);
        restoreScopes(ctx, scopeSize);
        uint32_t exc = newTemp(ctx);
        cb.setLocal(exc);
        genStmt(ctx, s->finallyBody);
        // Throws the exception on after the block. If the block always leaves by a jump or return,
        // this point is not reached and the exception is dropped.
        if (cb.reachable()) {
            cb.getLocal(exc);
            cb.emit(Op::throw_);
        }
        cb.freeLocal(exc);
        // Type 0 catches everything. The virtual machine takes the first entry that fits, so this
        // one must come after the typed handlers of the same try.
        cb.addHandler(from, catchEnd, fin, 0, 0);
        cb.bind(after);
        // The copy for normal completion, reached from the end of the try body and of each catch
        // clause.
        genStmt(ctx, s->finallyBody);
    } else {
        cb.bind(after);
    }
}

} // namespace qelc
