// What the verifier checks and records for each opcode.
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/AbcEnv.h"
#include "vm/CodeWriter.h"
#include "vm/Domain.h"
#include "vm/DomainMgr.h"
#include "vm/Exception.h"
#include "vm/MethodInfo.h"
#include "vm/MethodSignature.h"
#include "vm/NamespaceSet.h"
#include "vm/Opcodes.h"
#include "vm/PoolObject.h"
#include "vm/ScopeChain.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/Verifier.h"

namespace skarvel {

// ---- helpers -----------------------------------------------------------------------------------

void Verifier::coerce(int32_t index, Traits* type) {
    // The writer is told first, while the state still holds the old type, so it can compare what
    // the value was with what it becomes. The new type goes in afterwards. The notNull flag is
    // left alone: a coercion here says nothing about null, so a caller that needs a non-null value
    // has to use checkNull as well.
    writer_->writeCoerce(state_, uint32_t(index), type);
    state_->value(index).traits = type;
}

// Setting notNull after the check is reported lets later instructions on the same value skip
// theirs. A second checkNull on that entry, with nothing pushed over it in between, writes
// nothing.
void Verifier::checkNull(int32_t index) {
    FrameValue& v = state_->value(index);
    if (!v.notNull) {
        writer_->writeCheckNull(state_, uint32_t(index));
        v.notNull = true;
    }
}

// The index is checked before the pool lookup because it comes straight from the bytecode. The
// caller receives its own copy in mn, so changing that copy does not touch the pool's entry.
void Verifier::readMultiname(uint32_t index, Multiname& mn) {
    checkMultinameIndex(index);
    mn = *pool->precomputedMultiname(index);
}

// The run-time parts sit `depth` entries below the top, the name above the namespace.
void Verifier::checkRuntimeParts(const Multiname& mn, int32_t depth) {
    // When both parts are present the name is at depth and the namespace one deeper, hence the
    // increment. For a plain property read with depth 0, the name is checked at 0 and the
    // namespace at 1. With a call of two arguments, depth is 2 and they are found at 2 and 3.
    if (mn.isRtname()) {
        // A name that comes with a single namespace must be statically a String. With a namespace
        // set the name may have any type, for instance a numeric index, so it is not checked here.
        if (mn.isQName())
            checkTypeExactly(builtins_->string_itraits, depth);
        depth++;
    }
    if (mn.isRtns())
        checkTypeExactly(builtins_->namespace_itraits, depth);
}

// Used by the super, call and construct rules, which reject attribute names with error 1078.
// Property get, set and delete do not call this, so attribute names pass through them.
void Verifier::checkAttribute(const Multiname& mn, uint32_t opcode) {
    if (mn.isAttr())
        verifyFailed(1078, core->newStringLatin1(opcodeInfo[opcode].name), core->multinameToString(&mn));
}

bool Verifier::isSimpleName(const Multiname& mn) const {
    // True when name and namespace are both known now: no part comes from the stack, the name is
    // neither an attribute nor missing, and the namespace is a concrete one or a set. Since
    // run-time parts are excluded, a successful lookupBinding also means runtimeParts is 0, and
    // several emit paths rely on that when they find the receiver or pop the operands.
    return !mn.isRtns() && !mn.isRtname() && !mn.isAttr() && mn.getName() && !mn.isAnyNamespace() &&
           (mn.isNsset() || mn.getNamespace());
}

// Late binding is always correct, so anything unclear (ambiguous, unresolved
// receiver) gives no binding.
Binding Verifier::lookupBinding(Traits* t, const Multiname& mn) const {
    // Traits that are not resolved have no layout to bind against yet, so the lookup gives up
    // rather than resolving them here. Callers that want built-in types to bind call
    // resolvedBuiltin beforehand.
    if (!t || !isSimpleName(mn) || !t->isResolved())
        return BIND_NONE;
    TraitsBindings* tb = t->getTraitsBindings();
    if (!tb)
        return BIND_NONE;
    if (!mn.isNsset())
        return tb->findBinding(mn.getName(), mn.getNamespace());
    Binding found = BIND_NONE;
    const NamespaceSet* set = mn.getNsset();
    uint32_t n = set->count();
    // The array holds one result per namespace for sets of up to kMaxEachCount entries, which are
    // looked up in one call. Larger sets are searched one namespace at a time in the loop below,
    // and the array then stays unread.
    Binding each[TraitsBindings::kMaxEachCount];
    bool together = n <= TraitsBindings::kMaxEachCount;
    if (together)
        tb->findBindings(mn.getName(), set->list(), n, each);
    for (uint32_t i = 0; i < n; i++) {
        Binding b = together ? each[i] : tb->findBinding(mn.getName(), set->nsAt(i));
        if (b == BIND_NONE)
            continue;
        // Several namespaces of a set may lead to the same binding, which is fine. Two different
        // ones make the name ambiguous: if the first namespace gives binding A, the second nothing
        // and the third A, the result is A, but if the third gives B the result is BIND_NONE.
        if (found != BIND_NONE && found != b)
            return BIND_NONE;
        found = b;
    }
    return found == BIND_AMBIGUOUS ? BIND_NONE : found;
}

Traits* Verifier::slotType(Traits* t, Binding b) const {
    // Takes the zero-based id from the binding and checks it against the slot count. A missing
    // table or an id out of range gives null, which callers treat as the untyped \"*\".
    TraitsBindings* tb = t->getTraitsBindings();
    uint32_t id = bindingToSlotId(b);
    return tb && id < tb->slotCount() ? tb->getSlotTraits(id) : nullptr;
}

MethodInfo* Verifier::methodFor(Traits* t, uint32_t dispId) const {
    TraitsBindings* tb = t->getTraitsBindings();
    return tb && dispId < tb->methodCount() ? tb->getMethod(dispId) : nullptr;
}

Traits* Verifier::readBinding(Traits* t, Binding b) {
    // With no usable binding the result type is null, so a super property that cannot be bound is
    // simply untyped rather than an error.
    if (b == BIND_NONE || b == BIND_AMBIGUOUS)
        return nullptr;
    return t->bindingType(b);
}

Traits* Verifier::baseClassOf() {
    // Gives the super rules their receiver type. verifyFailed does not return, so callers can use
    // the result without a null test; a method without a declaring type, or whose type has no
    // base, ends in error 1035.
    Traits* declarer = info->declaringTraits();
    Traits* base = declarer ? declarer->getBase() : nullptr;
    if (!base)
        verifyFailed(1035, methodName(info));
    return base;
}

bool Verifier::isVectorNumericAccess(Traits* receiver, const Multiname& mn, Traits*& elementType) const {
    // Element access needs a name taken from the stack, so a name fixed in the constant pool is
    // turned away at once. elementType may already be set when the namespace test at the end
    // returns false, so callers must look at it only after a true result.
    if (!receiver || !mn.isRtname() || mn.isAttr())
        return false;
    switch (receiver->getBuiltinType()) {
    case BUILTIN_vectorint:
        elementType = builtins_->int_itraits;
        break;
    case BUILTIN_vectoruint:
        elementType = builtins_->uint_itraits;
        break;
    case BUILTIN_vectordouble:
        elementType = builtins_->number_itraits;
        break;
    default:
        return false;
    }
    // Only names in the public namespace (or a set holding it) reach the elements.
    if (mn.isNsset())
        return mn.getNsset()->containsAnyPublicNamespace();
    return mn.getNamespace() && mn.getNamespace()->isPublic();
}

// A built-in script not run yet, and the classes it defines, have their
// traits laid out when content's code names them, so that their
// definitions (Math and its functions, Number ...) bind as they do once run.
Traits* Verifier::resolvedBuiltin(Traits* t) const {
    if (t && !t->isResolved() && t->getPool() && t->getPool()->isBuiltin)
        t->resolveWithSupertypes(toplevel);
    return t;
}

Traits* Verifier::scriptGlobalType(const Multiname& mn, MethodInfo** script) const {
    // The search has two ways to fail, null for no script and a special marker for more than one,
    // and both give null here. The script argument is written just on success, so a caller should
    // initialise it, as the callers below do.
    DomainMgr mgr(core);
    MethodInfo* s = mgr.findScriptByMultiname(pool, mn);
    if (!s || s == ambiguousValue<MethodInfo>())
        return nullptr;
    *script = s;
    return resolvedBuiltin(s->declaringTraits());
}

// The global object is the outermost scope. It is entry 0 of the captured chain when there is one,
// otherwise entry 0 of the method's own scope stack. With neither, there is no global scope to
// name and verification fails with 1019.
Traits* Verifier::globalScopeType() {
    if (declaringScope && declaringScope->size() > 0)
        return declaringScope->getScopeTraitsAt(0);
    if (state_->scopeDepth == 0)
        verifyFailed(1019, intString(0));
    return state_->scopeValue(0).traits;
}

// Argument count check, then the arguments and the receiver coerced to the
// parameter types.
void Verifier::checkCallArgs(MethodInfo* m, int32_t argc) {
    // The signature has to be resolved before it is read, because the parameter count and types
    // below come from it.
    if (!m->isResolved())
        m->resolveSignature(toplevel);
    MethodSignature* mms = m->getMethodSignature();
    int32_t required = mms->requiredParamCount();
    // More arguments than declared parameters are accepted just when one of these flags is set.
    // For a method with 3 parameters of which 1 is required, 1 to 3 arguments pass, 0 fails with
    // error 1063, and 4 pass only with a flag.
    bool extra = (m->flags() & (MethodInfo::NEED_ARGUMENTS | MethodInfo::NEED_REST | MethodInfo::IGNORE_REST)) != 0;
    if (argc < required || (argc > mms->param_count() && !extra))
        verifyFailed(1063, methodName(m), intString(required), intString(argc));
    // Arguments lie directly above the receiver, with the last one on top. With sp at 10 and two
    // arguments, the receiver is entry 8 and the arguments are entries 9 and 10. An argument
    // beyond the declared parameters is coerced to \"*\". Nothing is popped here; the caller does
    // that after writing the call.
    int32_t receiver = state_->sp() - argc;
    for (int32_t i = 1; i <= argc; i++) {
        Traits* t = i <= mms->param_count() ? mms->paramTraits(i) : nullptr;
        coerce(receiver + i, t);
    }
    coerce(receiver, mms->paramTraits(0));
}

// ---- property access ---------------------------------------------------------------------------

void Verifier::emitGetProperty(const Insn& in, const Multiname& mn, int32_t index) {
    // The stack holds the receiver, then a namespace and a name if they are supplied at run time.
    // With n run-time parts the receiver is n entries below the top, and the null check comes
    // before the type is used for binding.
    int32_t n = runtimeParts(mn);
    checkStack(1 + n, 1);
    checkRuntimeParts(mn);
    int32_t recv = state_->sp() - n;
    checkNull(recv);
    Traits* t = state_->value(recv).traits;
    Binding b = lookupBinding(t, mn);
    Traits* result = nullptr;
    bool notNull = false;
    // A binding was found, so the name is a simple one, n is 0 and the receiver is the top entry.
    // The access can then be written as a direct slot read instead of a lookup by name.
    if (isSlotBinding(b)) {
        result = slotType(t, b);
        // Laying out the type of a built-in slot now lets the next instruction bind on the value
        // just read. Without it, lookupBinding would see unresolved traits and return BIND_NONE.
        if (t->getPool() && t->getPool()->isBuiltin)
            resolvedBuiltin(result);
        if (t->getPool() && t->getPool()->isBuiltin && (mn.getName() == core->kMath || mn.getName() == core->kNumber))
            notNull = true;
        // Slot ids in a binding count from zero while the getslot operand counts from one, so
        // binding slot 0 is written as operand 1. The explicit getslot rule takes the one off
        // again.
        writer_->writeOp1(state_, in.pc, OP_getslot, bindingToSlotId(b) + 1, result);
    } else if (hasGetterBinding(b)) {
        // A getter is called like a method with no arguments, and checkCallArgs coerces the
        // receiver to the type the getter expects. If the getter cannot be found the access stays
        // a lookup by name with an untyped result.
        MethodInfo* getter = methodFor(t, bindingToGetterId(b));
        if (getter) {
            checkCallArgs(getter, 0);
            result = getter->getMethodSignature()->returnTraits();
            writer_->writeMethodCall(state_, in.pc, OP_getproperty, getter, bindingToGetterId(b), 0, result);
        } else {
            writer_->writeOp1(state_, in.pc, in.opcode, uint32_t(index), nullptr);
        }
    } else {
        Traits* element = nullptr;
        // The name is on top of the stack when it is the one run-time part. Its static type must
        // be numeric before the result may be typed as the vector's element: reading a Vector of
        // int with an int index gives int, while an untyped index leaves the result untyped.
        Traits* nameType = n == 1 ? state_->peek().traits : nullptr;
        if (nameType && nameType->isNumeric() && isVectorNumericAccess(t, mn, element))
            result = element;
        writer_->writeOp1(state_, in.pc, in.opcode, uint32_t(index), result);
    }
    state_->pop(1 + n);
    state_->push(result, notNull);
}

void Verifier::emitSetProperty(const Insn& in, const Multiname& mn, int32_t index, bool init) {
    int32_t n = runtimeParts(mn);
    checkStack(2 + n, 0);
    // Stack: receiver [ns] [name] value.
    int32_t value = state_->sp();
    // The value is on top, with any run-time parts below it and the receiver below those. With sp
    // at 8 and one run-time part, the value is entry 8, the part is entry 7 and the receiver is
    // entry 6. That is also why checkRuntimeParts starts one entry down.
    int32_t recv = value - 1 - n;
    checkRuntimeParts(mn, 1);
    checkNull(recv);
    Traits* t = state_->value(recv).traits;
    Binding b = lookupBinding(t, mn);
    if (isVarBinding(b) || (isConstBinding(b) && init)) {
        bool allowed = isVarBinding(b);
        if (!allowed) {
            // A const slot may be written directly just by initproperty, inside the initialiser of
            // the type that declares it. The declarer is searched for a single namespace; with a
            // namespace set it stays null, the early form is refused and control falls through to
            // the lookup by name at the end.
            Traits* declarer = nullptr;
            TraitsBindings* tb = t->getTraitsBindings();
            if (tb && !mn.isNsset())
                tb->findBindingAndDeclarer(mn, declarer);
            allowed = declarer && declarer->getInit() == info;
        }
        if (allowed) {
            coerce(value, slotType(t, b));
            writer_->writeOp1(state_, in.pc, OP_setslot, bindingToSlotId(b) + 1, nullptr);
            state_->pop(2 + n);
            return;
        }
    } else if (hasSetterBinding(b)) {
        // A setter is a call with the value as its one argument, so checkCallArgs coerces both the
        // value and the receiver. No result is pushed, since the instruction itself leaves none.
        MethodInfo* setter = methodFor(t, bindingToSetterId(b));
        if (setter) {
            checkCallArgs(setter, 1);
            writer_->writeMethodCall(state_, in.pc, in.opcode, setter, bindingToSetterId(b), 1, nullptr);
            state_->pop(2 + n);
            return;
        }
    } else if (b == BIND_NONE && n == 1) {
        // For a numeric vector with a numeric index the value is coerced to the element type
        // before the store is written. The store itself is still the general one below.
        Traits* element = nullptr;
        Traits* nameType = state_->peek(1).traits;
        if (nameType && nameType->isNumeric() && isVectorNumericAccess(t, mn, element))
            coerce(value, element);
    }
    // The general form, reached when no binding could be used early: unbound names, a const
    // written outside its initialiser, or a setter that was not found. The lookup is left to run
    // time.
    writer_->writeOp1(state_, in.pc, in.opcode, uint32_t(index), nullptr);
    state_->pop(2 + n);
}

bool Verifier::tryEarlyCall(const Insn& in, Traits* t, const Multiname& mn, Binding b, uint32_t argc) {
    // Tries to turn a call by name into a call of a known method. Returning false tells
    // emitCallProperty to write the late form. The failing paths return before any argument is
    // coerced or popped, so the late form starts from an intact stack.
    MethodInfo* m = methodFor(t, bindingToMethodId(b));
    if (!m)
        return false;
    if (!m->isResolved())
        m->resolveSignature(toplevel);
    uint32_t dispId = bindingToMethodId(b);
    // The numeric forms of Math.min/max and the typed String methods.
    bool isMath = t == builtins_->math_ctraits;
    bool isString = t == builtins_->string_itraits;
    if ((isMath || isString) && core->kUnderscore) {
        // Looks for a second method on the same type whose name is the called one with kUnderscore
        // in front. It replaces the first method only if the checks below accept the arguments as
        // they are typed now.
        String* altName = core->internString(core->concatStrings(core->kUnderscore, mn.getName()));
        Multiname alt(mn);
        alt.setName(altName);
        Binding ab = lookupBinding(t, alt);
        MethodInfo* am = isMethodBinding(ab) ? methodFor(t, bindingToMethodId(ab)) : nullptr;
        if (am) {
            if (!am->isResolved())
                am->resolveSignature(toplevel);
            MethodSignature* ams = am->getMethodSignature();
            bool ok;
            if (isMath) {
                // The Math form needs exactly the declared number of arguments, with a known
                // numeric type for each. In argument order, i = 0 of two is peek(1) and i = 1 is
                // peek(0), because the last argument is on top. An untyped argument has null
                // traits and rules the form out.
                ok = int32_t(argc) == ams->param_count();
                for (uint32_t i = 0; ok && i < argc; i++) {
                    Traits* at = state_->peek(int32_t(argc - 1 - i)).traits;
                    ok = at && at->isNumeric();
                }
            } else {
                // The String form allows optional parameters to be left out, but the arguments
                // given must have exactly the declared types. Parameter 0 is the receiver, hence
                // the i + 1.
                ok = int32_t(argc) >= ams->requiredParamCount() && int32_t(argc) <= ams->param_count();
                for (uint32_t i = 0; ok && i < argc; i++)
                    ok = state_->peek(int32_t(argc - 1 - i)).traits == ams->paramTraits(int32_t(i) + 1);
            }
            if (ok) {
                m = am;
                dispId = bindingToMethodId(ab);
            }
        }
    }
    MethodSignature* mms = m->getMethodSignature();
    // This test comes before checkCallArgs because that method fails verification on a wrong
    // count. Here a bad count just falls back to the late call, so the error is left to run time.
    if (!mms->argcOk(int32_t(argc)))
        return false;
    checkCallArgs(m, int32_t(argc));
    Traits* result = mms->returnTraits();
    // An interface method has no fixed position in the class that implements it, so the call is
    // still written by name. The arguments are coerced and the result is typed just the same.
    if (t->isInterface())
        writer_->writeOp2(state_, in.pc, in.opcode, in.imm30, argc, result);
    else
        writer_->writeMethodCall(state_, in.pc, in.opcode, m, dispId, argc, result);
    state_->pop(int32_t(argc) + 1);
    state_->push(result, false);
    return true;
}

void Verifier::emitCallProperty(const Insn& in, const Multiname& mn, uint32_t argc) {
    int32_t n = runtimeParts(mn);
    checkStack(int32_t(argc) + 1 + n, 1);
    checkRuntimeParts(mn, int32_t(argc));
    // The receiver is below the arguments and the run-time parts. With sp at 12, two arguments and
    // one run-time part, it is entry 12 - 2 - 1 = 9.
    int32_t recv = state_->sp() - int32_t(argc) - n;
    checkNull(recv);
    Traits* t = state_->value(recv).traits;
    Binding b = lookupBinding(t, mn);
    bool done = false;
    if (isMethodBinding(b)) {
        done = tryEarlyCall(in, t, mn, b, argc);
    } else if (isSlotBinding(b) && argc == 1) {
        // The property is a slot, so what is called is a value such as a class. Calling one of
        // these five classes with a single argument is a conversion, as in int(x), and becomes one
        // convert instruction with no call.
        Traits* st = slotType(t, b);
        Traits* conv = nullptr;
        int32_t convOp = 0;
        if (st && st == builtins_->int_ctraits) {
            conv = builtins_->int_itraits;
            convOp = OP_convert_i;
        } else if (st && st == builtins_->uint_ctraits) {
            conv = builtins_->uint_itraits;
            convOp = OP_convert_u;
        } else if (st && st == builtins_->number_ctraits) {
            conv = builtins_->number_itraits;
            convOp = OP_convert_d;
        } else if (st && st == builtins_->boolean_ctraits) {
            conv = builtins_->boolean_itraits;
            convOp = OP_convert_b;
        } else if (st && st == builtins_->string_ctraits) {
            conv = builtins_->string_itraits;
            convOp = OP_convert_s;
        }
        if (conv) {
            // The receiver is not needed for a conversion, so it is removed from under the
            // argument before the convert is written. In the state both entries are popped and the
            // converted value is pushed in their place, never null.
            writer_->writeNip(state_, in.pc, 1);
            writer_->write(state_, in.pc, convOp, conv);
            FrameValue arg = state_->peek();
            state_->pop(2);
            state_->push(conv, true);
            (void)arg;
            done = true;
        } else if (st && st->getPosType() == TRAITSTYPE_CLASS && st->getItraits() && !st->hasCustomConstruct() &&
                   !st->getItraits()->isInterface() && st->getPool() && !st->getPool()->isBuiltin) {
            // Calling a script class with one argument is a cast.
            Traits* itraits = st->getItraits();
            // A cast passes null through, so the result keeps the argument's own notNull flag
            // instead of claiming a non-null object.
            FrameValue arg = state_->peek();
            writer_->writeNip(state_, in.pc, 1);
            writer_->writeCoerce(state_, uint32_t(state_->sp()), itraits);
            state_->pop(2);
            state_->push(itraits, arg.notNull);
            done = true;
        }
    }
    if (!done) {
        // The late form covers unbound names, getters and slots that are not a known conversion or
        // cast. The result is untyped and may be null.
        writer_->writeOp2(state_, in.pc, in.opcode, in.imm30, argc, nullptr);
        state_->pop(int32_t(argc) + 1 + n);
        state_->push(nullptr, false);
    }
    // The paths above all push a result, so the void form drops it in one place. This is why
    // checkStack asks for room for one result even when the call returns nothing to the stack.
    if (in.opcode == OP_callpropvoid)
        state_->pop();
}

void Verifier::emitFindProperty(const Insn& in, const Multiname& mn, bool strict, bool lex) {
    int32_t n = runtimeParts(mn);
    checkStack(n, 1);
    checkRuntimeParts(mn);
    int32_t declaredSize = declaringScope ? declaringScope->size() : 0;
    Traits* found = nullptr;
    bool notNull = true;
    // A name with run-time parts, an attribute or an any-namespace cannot be matched against scope
    // types, so it goes straight to the search at run time. In the other case n is 0, which is why
    // the early paths push without popping.
    bool late = !isSimpleName(mn);
    bool resolved = false;
    if (!late) {
        // Local scopes, innermost first; a `with` scope makes the rest dynamic.
        int32_t lowest = declaredSize == 0 ? 1 : 0;
        // With no captured scopes, local scope 0 is the global object. It is skipped here and left
        // to the script lookup below; with captured scopes, the global is entry 0 of that chain
        // and the second loop stops at 1 for the same reason. With scopeDepth 3 and an empty
        // chain, scopes 2 and 1 are tried.
        for (int32_t i = state_->scopeDepth - 1; i >= lowest && !resolved; i--) {
            const FrameValue& v = state_->scopeValue(i);
            // The object in a with scope can hold names its type does not show, so a match further
            // out could be wrong. The search stops and the whole lookup is done at run time.
            if (v.isWith) {
                late = true;
                break;
            }
            if (lookupBinding(v.traits, mn) != BIND_NONE) {
                writer_->writeOp1(state_, in.pc, OP_getscopeobject, uint32_t(i), v.traits);
                found = v.traits;
                notNull = v.notNull;
                resolved = true;
            }
        }
        for (int32_t i = declaredSize - 1; i >= 1 && !late && !resolved; i--) {
            if (declaringScope->getScopeIsWithAt(i)) {
                late = true;
                break;
            }
            Traits* t = declaringScope->getScopeTraitsAt(i);
            if (lookupBinding(t, mn) != BIND_NONE) {
                writer_->writeOp1(state_, in.pc, OP_getouterscope, uint32_t(i), t);
                found = t;
                resolved = true;
            }
        }
        if (!late && !resolved) {
            MethodInfo* script = nullptr;
            Traits* global = scriptGlobalType(mn, &script);
            if (global) {
                if (script == info) {
                    // The name belongs to the script being verified, so its global object is
                    // already in scope: entry 0 of the captured chain, or else local scope 0. A
                    // name from another script goes through finddef instead, since that script's
                    // global is not in this scope.
                    if (declaredSize > 0)
                        writer_->writeOp1(state_, in.pc, OP_getouterscope, 0, global);
                    else
                        writer_->write(state_, in.pc, OP_getglobalscope, global);
                } else {
                    writer_->writeOp1(state_, in.pc, OP_finddef, in.imm30, global);
                }
                found = global;
            } else {
                // No script is known to define the name, but the scopes above held neither a match
                // nor a with. The run-time search can therefore go directly to the global object.
                // The strict form is kept for findpropstrict and getlex.
                writer_->writeOp1(state_, in.pc, strict ? OP_findpropglobalstrict : OP_findpropglobal, in.imm30,
                                  builtins_->object_itraits);
                found = builtins_->object_itraits;
            }
            resolved = true;
        }
    }
    if (!resolved) {
        // The full search over the scope chain. getlex is written as findpropstrict here, because
        // its find and its read are reported as two separate steps. The run-time name parts are
        // popped before the object found is pushed.
        writer_->writeOp1(state_, in.pc, lex ? uint32_t(OP_findpropstrict) : in.opcode, in.imm30, builtins_->object_itraits);
        state_->pop(n);
        found = builtins_->object_itraits;
        notNull = true;
    }
    state_->push(found, notNull);
}

void Verifier::emitSlotAccess(const Insn& in, Traits* t, uint32_t slotId, bool set, int32_t valueIndex) {
    // Raw slot numbers mean something only for a known, laid-out type from this method's own pool,
    // so anything else fails with 1051. After this call returns, t is known to be non-null, and
    // the callers go on to use it without a test.
    if (!t || t->getPool() != pool || !t->isResolved())
        verifyFailed(1051, typeName(t));
    TraitsBindings* tb = t->getTraitsBindings();
    uint32_t count = tb ? tb->slotCount() : 0;
    // Slot operands count from one. For a type with 3 slots, 1 to 3 are valid and map to entries 0
    // to 2; 0 and 4 fail with 1026. A type without a bindings table has a count of 0, so tb is not
    // reached below when it is null.
    if (slotId == 0 || slotId > count)
        verifyFailed(1026, intString(int32_t(slotId)), intString(int32_t(count)), typeName(t));
    Traits* type = tb->getSlotTraits(slotId - 1);
    if (set) {
        coerce(valueIndex, type);
        writer_->writeOp1(state_, in.pc, in.opcode, slotId, nullptr);
    } else {
        writer_->writeOp1(state_, in.pc, in.opcode, slotId, type);
    }
}

// ---- the rules --------------------------------------------------------------------------------

bool Verifier::verifyInstruction(const Insn& in) {
    // s and state_ are the same FrameState. Helpers such as checkCallArgs and emitGetProperty
    // change it through state_, and the rules see those changes through s.
    FrameState* s = state_;
    BuiltinTraits* bt = builtins_;
    const uint8_t* pc = in.pc;
    uint32_t op = in.opcode;
    Multiname mn;

    auto retypeTop = [&](Traits* t, bool notNull) {
        FrameValue& v = s->peek();
        v.traits = t;
        v.notNull = notNull;
        v.isWith = false;
    };
    // For rules that replace the top entry. A null coerceTo means the operand is taken as it is; a
    // null result means the untyped \"*\".
    auto unary = [&](Traits* coerceTo, Traits* result, bool notNull) {
        checkStack(1, 1);
        if (coerceTo)
            coerceTop(0, coerceTo);
        writer_->write(s, pc, int32_t(op), result);
        retypeTop(result, notNull);
    };
    // For rules that take two operands and push one. The result is marked non-null, so this suits
    // only operations that cannot yield null. The left operand is at depth 1 and is coerced first.
    auto binary = [&](Traits* coerceTo, Traits* result) {
        checkStack(2, 1);
        if (coerceTo) {
            coerceTop(1, coerceTo);
            coerceTop(0, coerceTo);
        }
        writer_->write(s, pc, int32_t(op), result);
        s->pop(2);
        s->push(result, true);
    };
    auto push = [&](Traits* t, bool notNull) {
        checkStack(0, 1);
        writer_->write(s, pc, int32_t(op), t);
        s->push(t, notNull);
    };
    auto pushOp1 = [&](Traits* t, bool notNull) {
        checkStack(0, 1);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, t);
        s->push(t, notNull);
    };
    // Branch offsets count from the end of the instruction, not from its start: a 4-byte jump at
    // offset 10 with imm24 of 6 goes to 20. lookupswitch is different and counts from its own
    // first byte.
    auto branchTarget = [&]() { return in.next + in.imm24; };
    auto isClassTraits = [](Traits* t) { return t && t->getPosType() == TRAITSTYPE_CLASS && t->getItraits(); };

    switch (op) {
    case OP_nop:
    case OP_bkpt:
    case OP_timestamp:
    case OP_label:
        writer_->write(s, pc, int32_t(op), nullptr);
        return true;
    case OP_bkptline:
    case OP_debugline:
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, nullptr);
        return true;
    case OP_debug:
        if (in.imm8 == 1)
            checkStringIndex(in.imm30);
        writer_->writeOp2(s, pc, int32_t(op), uint32_t(in.imm8), in.imm30, nullptr);
        return true;
    case OP_debugfile:
        checkStringIndex(in.imm30);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, nullptr);
        return true;

    // False is returned because control does not go on to the next instruction, as for returnvoid,
    // returnvalue, jump and lookupswitch.
    case OP_throw:
        checkStack(1, 0);
        writer_->write(s, pc, int32_t(op), nullptr);
        s->pop();
        return false;
    case OP_returnvoid:
        writer_->write(s, pc, int32_t(op), nullptr);
        return false;
    case OP_returnvalue:
        checkStack(1, 0);
        // The value is coerced to the declared return type here, so callers can rely on the
        // returnTraits they read from the signature.
        coerceTop(0, ms->returnTraits());
        writer_->write(s, pc, int32_t(op), nullptr);
        s->pop();
        return false;

    case OP_getsuper:
    case OP_setsuper: {
        readMultiname(in.imm30, mn);
        checkAttribute(mn, op);
        int32_t n = runtimeParts(mn);
        bool set = op == OP_setsuper;
        // The counts differ by the value: getsuper takes the receiver and pushes a result,
        // setsuper takes receiver and value and pushes nothing. For setsuper the run-time parts
        // are under the value, so their check starts at depth 1.
        checkStack((set ? 2 : 1) + n, set ? 0 : 1);
        checkRuntimeParts(mn, set ? 1 : 0);
        Traits* base = baseClassOf();
        int32_t recv = s->sp() - n - (set ? 1 : 0);
        checkNull(recv);
        coerce(recv, base);
        Binding b = lookupBinding(base, mn);
        Traits* result = set ? nullptr : readBinding(base, b);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, result);
        s->pop((set ? 2 : 1) + n);
        if (!set)
            s->push(result, false);
        return true;
    }

    case OP_dxns:
        // The default XML namespace may be set only in a method flagged for it; otherwise
        // verification fails with 1015. dxnslate has the same rule.
        if (!info->setsDxns())
            verifyFailed(1015, methodName(info));
        checkStringIndex(in.imm30);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, nullptr);
        return true;
    case OP_dxnslate:
        checkStack(1, 0);
        if (!info->setsDxns())
            verifyFailed(1015, methodName(info));
        writer_->write(s, pc, int32_t(op), nullptr);
        s->pop();
        return true;

    case OP_kill:
        checkLocal(int32_t(in.imm30));
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, nullptr);
        // The register becomes untyped, so a later read cannot rely on the type it had before.
        s->setType(int32_t(in.imm30), nullptr);
        return true;

    case OP_ifnlt:
    case OP_ifnle:
    case OP_ifngt:
    case OP_ifnge:
    case OP_ifeq:
    case OP_ifne:
    case OP_iflt:
    case OP_ifle:
    case OP_ifgt:
    case OP_ifge:
    case OP_ifstricteq:
    case OP_ifstrictne:
        checkStack(2, 0);
        writer_->writeOp1(s, pc, int32_t(op), uint32_t(in.imm24), nullptr);
        // The operands come off before checkTarget, since the target block starts with them
        // already consumed. The conditional branches then return true, because control may also
        // fall through.
        s->pop(2);
        checkTarget(pc, branchTarget());
        return true;
    case OP_iftrue:
    case OP_iffalse:
        checkStack(1, 0);
        coerceTop(0, bt->boolean_itraits);
        writer_->writeOp1(s, pc, int32_t(op), uint32_t(in.imm24), nullptr);
        s->pop();
        checkTarget(pc, branchTarget());
        return true;
    case OP_jump:
        writer_->writeOp1(s, pc, int32_t(op), uint32_t(in.imm24), nullptr);
        checkTarget(pc, branchTarget());
        return false;
    case OP_lookupswitch: {
        checkStack(1, 0);
        // Other compilers switch on untyped values: the index becomes an int.
        if (s->peek(0).traits != bt->int_itraits)
            coerceTop(0, bt->int_itraits);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, nullptr);
        s->pop();
        // The first offset is the default target. Both it and the case offsets are relative to the
        // start of the instruction.
        checkTarget(pc, pc + in.imm24);
        // Validated by decode: the case table lies inside the code.
        const uint8_t* p = pc + 4;
        readU30(p);
        // The operand is the highest case index, not the number of cases, so the loop runs once
        // more than its value: an operand of 2 reads three offsets. p starts after the opcode byte
        // and the 3-byte default offset, and readU30 steps over the operand itself.
        for (uint32_t i = 0; i <= in.imm30; i++) {
            int32_t off = readS24(p);
            checkTarget(pc, pc + off);
        }
        return false;
    }

    case OP_pushwith:
    case OP_pushscope: {
        checkStack(1, 0);
        if (s->scopeDepth + 1 > maxScope_)
            verifyFailed(1017);
        int32_t top = s->sp();
        if (op == OP_pushscope && declaringScope) {
            // The captured chain may fix types for scopes this method will push itself, up to
            // fullsize. With 2 captured scopes and 1 local one, the new scope is position 3 and is
            // checked if fullsize is at least 4. Its type must then be the fixed one or a
            // subclass, and an untyped value fails with 1058.
            int32_t position = declaringScope->size() + s->scopeDepth;
            if (position < declaringScope->fullsize()) {
                Traits* fixed = declaringScope->getScopeTraitsAt(position);
                Traits* actual = s->value(top).traits;
                if (fixed && !(actual == fixed || (actual && actual->isSubclassOf(fixed))))
                    verifyFailed(1058, typeName(actual), typeName(fixed));
            }
        }
        checkNull(top);
        writer_->write(s, pc, int32_t(op), nullptr);
        Traits* t = s->value(top).traits;
        s->pop();
        bool isWith = op == OP_pushwith;
        s->pushScope(t, true, isWith);
        // withBase keeps the index of the outermost local with scope, so a nested pushwith leaves
        // it unchanged.
        if (isWith && s->withBase == -1)
            s->withBase = s->scopeDepth - 1;
        return true;
    }
    case OP_popscope:
        if (s->scopeDepth == 0)
            verifyFailed(1018);
        writer_->write(s, pc, int32_t(op), nullptr);
        s->scopeDepth--;
        // Clears withBase once the scope it names is gone. With withBase 1 and two scopes, the pop
        // leaves a depth of 1, and 1 >= 1 resets it to -1. If the popped scope was above it, the
        // value stays.
        if (s->withBase >= s->scopeDepth)
            s->withBase = -1;
        return true;

    case OP_nextname:
    case OP_nextvalue:
    case OP_hasnext: {
        checkStack(2, 1);
        // The index on top must already be typed int; it is not converted. The object underneath
        // may be of any type.
        checkTypeExactly(bt->int_itraits, 0);
        Traits* result = op == OP_hasnext ? bt->int_itraits : nullptr;
        writer_->write(s, pc, int32_t(op), result);
        s->pop(2);
        s->push(result, op == OP_hasnext);
        return true;
    }
    case OP_hasnext2: {
        int32_t objReg = int32_t(in.imm30), indexReg = int32_t(in.imm30b);
        checkLocal(objReg);
        checkLocal(indexReg);
        // The instruction updates both registers, so they must be different. The index register
        // has to be int on entry.
        if (objReg == indexReg)
            verifyFailed(1124);
        Traits* indexType = s->value(indexReg).traits;
        if (indexType != bt->int_itraits)
            verifyFailed(1058, typeName(indexType), typeName(bt->int_itraits));
        checkStack(0, 1);
        writer_->writeOp2(s, pc, int32_t(op), in.imm30, in.imm30b, bt->boolean_itraits);
        // The object register loses its type because the instruction can move on to an object
        // further along the prototype chain while it looks for the next property.
        s->setType(objReg, nullptr);
        s->push(bt->boolean_itraits, true);
        return true;
    }

    case OP_pushnull:
        push(bt->null_itraits, false);
        return true;
    case OP_pushundefined:
        push(bt->void_itraits, false);
        return true;
    case OP_pushbyte:
        checkStack(0, 1);
        writer_->writeOp1(s, pc, int32_t(op), uint32_t(in.imm8), bt->int_itraits);
        s->push(bt->int_itraits, true);
        return true;
    case OP_pushshort:
        pushOp1(bt->int_itraits, true);
        return true;
    case OP_pushtrue:
    case OP_pushfalse:
        push(bt->boolean_itraits, true);
        return true;
    case OP_pushnan:
        push(bt->number_itraits, true);
        return true;
    case OP_pop:
        checkStack(1, 0);
        writer_->write(s, pc, int32_t(op), nullptr);
        s->pop();
        return true;
    case OP_dup: {
        checkStack(1, 2);
        writer_->write(s, pc, int32_t(op), nullptr);
        // The copy keeps type and notNull, so both entries carry what was proven about the value.
        // It is taken before the push because the push changes which entry is on top.
        FrameValue v = s->peek();
        s->push(v);
        return true;
    }
    case OP_swap: {
        checkStack(2, 2);
        writer_->write(s, pc, int32_t(op), nullptr);
        FrameValue a = s->peek(0), b = s->peek(1);
        s->peek(0) = b;
        s->peek(1) = a;
        return true;
    }
    case OP_pushstring:
        checkStringIndex(in.imm30);
        pushOp1(bt->string_itraits, true);
        return true;
    case OP_pushint:
        checkCpoolIndex(in.imm30, pool->constantIntCount);
        pushOp1(bt->int_itraits, true);
        return true;
    case OP_pushuint:
        checkCpoolIndex(in.imm30, pool->constantUIntCount);
        pushOp1(bt->uint_itraits, true);
        return true;
    case OP_pushdouble:
        checkCpoolIndex(in.imm30, pool->constantDoubleCount);
        pushOp1(bt->number_itraits, true);
        return true;
    case OP_pushnamespace:
        checkCpoolIndex(in.imm30, pool->constantNsCount);
        pushOp1(bt->namespace_itraits, true);
        return true;

    case OP_li8:
    case OP_li16: {
        checkStack(1, 1);
        coerceTop(0, bt->int_itraits);
        uint32_t ext = op == OP_li8 ? OP_sxi8 : OP_sxi16;
        // A load followed directly by the matching sign extension is reported as one
        // sign-extending load. The test against codeEnd_ comes first, so the byte after the code
        // is not read. The sign extension still has its own rule.
        bool fused = in.next < codeEnd_ && *in.next == ext;
        writer_->write(s, pc, fused ? int32_t(op == OP_li8 ? OP_lix8 : OP_lix16) : int32_t(op), bt->int_itraits);
        retypeTop(bt->int_itraits, true);
        return true;
    }
    case OP_li32:
        unary(bt->int_itraits, bt->int_itraits, true);
        return true;
    case OP_lf32:
    case OP_lf64:
        unary(bt->int_itraits, bt->number_itraits, true);
        return true;
    case OP_si8:
    case OP_si16:
    case OP_si32:
    case OP_sf32:
    case OP_sf64:
        checkStack(2, 0);
        // The value is below the address, so depth 1 is coerced to Number for the float stores and
        // to int for the integer ones, while the address on top is always an int.
        coerceTop(1, (op == OP_sf32 || op == OP_sf64) ? bt->number_itraits : bt->int_itraits);
        coerceTop(0, bt->int_itraits);
        writer_->write(s, pc, int32_t(op), nullptr);
        s->pop(2);
        return true;
    case OP_sxi1:
    case OP_sxi8:
    case OP_sxi16:
        unary(bt->int_itraits, bt->int_itraits, true);
        return true;

    case OP_newfunction: {
        checkMethodIndex(in.imm30);
        checkStack(0, 1);
        // The closure's static scope is fixed from the final (emit pass) state.
        if (emitPass_)
            ScopeChain::create(toplevel, s, int32_t(op), in.imm30, nullptr);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, bt->function_itraits);
        s->push(bt->function_itraits, true);
        return true;
    }
    case OP_call: {
        int32_t argc = int32_t(in.imm30);
        // The function and its receiver lie below the arguments, hence the two extra entries.
        // Nothing is known about the function's signature, so the arguments are not coerced and
        // the result is untyped.
        checkStack(argc + 2, 1);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, nullptr);
        s->pop(argc + 2);
        s->push(nullptr, false);
        return true;
    }
    case OP_construct: {
        int32_t argc = int32_t(in.imm30);
        checkStack(argc + 1, 1);
        Traits* ctor = s->peek(argc).traits;
        // When the constructor's static type is a class, the result gets that class's instance
        // type. Otherwise it is untyped but still marked non-null.
        Traits* result = isClassTraits(ctor) ? ctor->getItraits() : nullptr;
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, result);
        s->pop(argc + 1);
        s->push(result, true);
        return true;
    }
    case OP_callmethod: {
        // No form of this instruction is accepted. Id 0 fails with 1072, a typed receiver with
        // 1051 and the rest with 1107. The receiver is looked at only if the stack is deep enough
        // to hold it. verifyFailed does not return, so control cannot run on into callstatic.
        if (in.imm30 == 0)
            verifyFailed(1072);
        int32_t argc = int32_t(in.imm30b);
        if (s->stackDepth > argc && s->peek(argc).traits)
            verifyFailed(1051, typeName(s->peek(argc).traits));
        verifyFailed(1107);
    }
    case OP_callstatic: {
        uint32_t methodId = in.imm30;
        int32_t argc = int32_t(in.imm30b);
        if (methodId >= pool->methodCount() || !abcEnv || !abcEnv->getMethod(methodId))
            verifyFailed(1107);
        checkStack(argc + 1, 1);
        MethodInfo* m = pool->getMethodInfo(methodId);
        if (!m->isResolved())
            m->resolveSignature(toplevel);
        MethodSignature* mms = m->getMethodSignature();
        // A method without a receiver type cannot have its receiver checked here, so the call is
        // refused with 1109 before checkCallArgs runs.
        if (!mms->paramTraits(0))
            verifyFailed(1109, methodName(m), methodName(info));
        checkCallArgs(m, argc);
        Traits* result = mms->returnTraits();
        writer_->writeMethodCall(s, pc, int32_t(op), m, methodId, uint32_t(argc), result);
        s->pop(argc + 1);
        s->push(result, false);
        return true;
    }
    case OP_callsuper:
    case OP_callsupervoid: {
        readMultiname(in.imm30, mn);
        checkAttribute(mn, op);
        int32_t argc = int32_t(in.imm30b);
        int32_t n = runtimeParts(mn);
        checkStack(argc + 1 + n, 1);
        checkRuntimeParts(mn, argc);
        Traits* base = baseClassOf();
        int32_t recv = s->sp() - argc - n;
        checkNull(recv);
        coerce(recv, base);
        Binding b = lookupBinding(base, mn);
        Traits* result = nullptr;
        // The binding serves only to give the result a type. The call itself is written by name,
        // and without a method binding the result stays untyped.
        if (isMethodBinding(b)) {
            MethodInfo* m = methodFor(base, bindingToMethodId(b));
            if (!m)
                verifyFailed(1107);
            if (!m->isResolved())
                m->resolveSignature(toplevel);
            result = m->getMethodSignature()->returnTraits();
        }
        writer_->writeOp2(s, pc, int32_t(op), in.imm30, uint32_t(argc), result);
        s->pop(argc + 1 + n);
        if (op == OP_callsuper)
            s->push(result, false);
        return true;
    }
    case OP_callproperty:
    case OP_callproplex:
    case OP_callpropvoid:
        readMultiname(in.imm30, mn);
        checkAttribute(mn, op);
        emitCallProperty(in, mn, in.imm30b);
        return true;
    case OP_constructsuper: {
        int32_t argc = int32_t(in.imm30);
        checkStack(argc + 1, 0);
        Traits* base = baseClassOf();
        checkNull(s->sp() - argc);
        // A base without an initialiser puts no limit on the arguments. Otherwise they are checked
        // and coerced like those of a normal call.
        if (MethodInfo* init = base->getInit())
            checkCallArgs(init, argc);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, nullptr);
        s->pop(argc + 1);
        return true;
    }
    case OP_constructprop: {
        readMultiname(in.imm30, mn);
        checkAttribute(mn, op);
        int32_t argc = int32_t(in.imm30b);
        int32_t n = runtimeParts(mn);
        checkStack(argc + 1 + n, 1);
        checkRuntimeParts(mn, argc);
        int32_t recv = s->sp() - argc - n;
        checkNull(recv);
        Traits* t = s->value(recv).traits;
        Binding b = lookupBinding(t, mn);
        Traits* result = nullptr;
        if (isSlotBinding(b)) {
            Traits* st = slotType(t, b);
            if (isClassTraits(st))
                result = st->getItraits();
        }
        writer_->writeOp2(s, pc, int32_t(op), in.imm30, uint32_t(argc), result);
        s->pop(argc + 1 + n);
        // A result whose class is known is taken as non-null; an untyped one makes no such claim.
        s->push(result, result != nullptr);
        return true;
    }
    case OP_applytype: {
        int32_t argc = int32_t(in.imm30);
        checkStack(argc + 1, 1);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, nullptr);
        s->pop(argc + 1);
        s->push(nullptr, true);
        return true;
    }
    case OP_newobject: {
        int32_t argc = int32_t(in.imm30);
        checkStack(2 * argc, 1);
        // The stack holds name and value pairs with the value on top of its name, so names are at
        // odd depths: 1 and 3 for two pairs. They must already be Strings, while values may have
        // any type.
        for (int32_t i = 0; i < argc; i++)
            checkTypeExactly(bt->string_itraits, 2 * i + 1);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, bt->object_itraits);
        s->pop(2 * argc);
        s->push(bt->object_itraits, true);
        return true;
    }
    case OP_newarray: {
        int32_t argc = int32_t(in.imm30);
        checkStack(argc, 1);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, bt->array_itraits);
        s->pop(argc);
        s->push(bt->array_itraits, true);
        return true;
    }
    case OP_newactivation: {
        if (!info->needActivation())
            verifyFailed(1113);
        checkStack(0, 1);
        Traits* atraits = info->activationTraits();
        if (!atraits)
            verifyFailed(1107);
        // The activation object's traits are laid out here so that the scope and slot rules that
        // follow can bind against them.
        if (!atraits->isResolved())
            atraits->resolve(toplevel);
        // The activation scope is set in the emit pass and only once per method, so a method
        // verified again keeps the scope it already has.
        if (emitPass_ && !info->activationScope()) {
            const ScopeTypeChain* stc =
                declaringScope ? ScopeTypeChain::create(core->gc, atraits, declaringScope, nullptr, 0, nullptr, nullptr)
                               : ScopeTypeChain::createEmpty(core->gc, atraits);
            info->setActivationScope(stc);
        }
        writer_->write(s, pc, int32_t(op), atraits);
        s->push(atraits, true);
        return true;
    }
    case OP_newclass: {
        checkClassIndex(in.imm30);
        checkStack(1, 1);
        Traits* ctraits = pool->getClassTraits(in.imm30);
        // The scope step checks the base's own class type, before it is
        // widened to Class.
        if (emitPass_)
            ScopeChain::create(toplevel, s, int32_t(op), in.imm30, ctraits);
        // The base on the stack is coerced to Class for the instruction, and the same entry is
        // then retyped to the new class and marked non-null.
        coerceTop(0, bt->class_itraits);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, ctraits);
        retypeTop(ctraits, true);
        return true;
    }
    case OP_getdescendants: {
        readMultiname(in.imm30, mn);
        int32_t n = runtimeParts(mn);
        checkStack(1 + n, 1);
        checkRuntimeParts(mn);
        checkNull(s->sp() - n);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, nullptr);
        s->pop(1 + n);
        s->push(nullptr, false);
        return true;
    }
    case OP_newcatch: {
        // Comparing in 64 bits keeps a very large unsigned operand from becoming negative and
        // passing the test. A method without exception handlers fails with 1113 for any index.
        if (!handlers_ || int64_t(in.imm30) >= handlers_->exception_count)
            verifyFailed(1113);
        checkStack(0, 1);
        Traits* t = handlers_->exceptions[in.imm30].scopeTraits;
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, t);
        s->push(t, true);
        return true;
    }
    case OP_findpropstrict:
    case OP_findproperty:
        readMultiname(in.imm30, mn);
        if (s->scopeDepth == 0 && (!declaringScope || declaringScope->size() == 0))
            verifyFailed(1013);
        emitFindProperty(in, mn, op == OP_findpropstrict, false);
        return true;
    case OP_finddef: {
        readMultiname(in.imm30, mn);
        // finddef needs one fully known name in one namespace, so sets are refused along with
        // run-time names and attributes.
        if (!isSimpleName(mn) || mn.isNsset())
            verifyFailed(1078, intString(OP_finddef), core->multinameToString(&mn));
        checkStack(0, 1);
        MethodInfo* script = nullptr;
        Traits* global = scriptGlobalType(mn, &script);
        Traits* result = global ? global : bt->object_itraits;
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, result);
        s->push(result, true);
        return true;
    }
    case OP_getlex:
        readMultiname(in.imm30, mn);
        if (mn.isRtns() || mn.isRtname())
            verifyFailed(1078, intString(OP_getlex), core->multinameToString(&mn));
        if (s->scopeDepth == 0 && (!declaringScope || declaringScope->size() == 0))
            verifyFailed(1013);
        // getlex is a find followed by a read. The first call pushes the object that holds the
        // name, and the second takes it from the top of the stack as its receiver. Run-time name
        // parts are refused above because the pushed object would otherwise lie over them.
        emitFindProperty(in, mn, true, true);
        emitGetProperty(in, mn, int32_t(in.imm30));
        return true;
    case OP_setproperty:
    case OP_initproperty:
        readMultiname(in.imm30, mn);
        emitSetProperty(in, mn, int32_t(in.imm30), op == OP_initproperty);
        return true;
    case OP_getproperty:
        readMultiname(in.imm30, mn);
        emitGetProperty(in, mn, int32_t(in.imm30));
        return true;
    case OP_deleteproperty: {
        readMultiname(in.imm30, mn);
        int32_t n = runtimeParts(mn);
        checkStack(1 + n, 1);
        checkRuntimeParts(mn);
        checkNull(s->sp() - n);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, bt->boolean_itraits);
        s->pop(1 + n);
        s->push(bt->boolean_itraits, true);
        return true;
    }

    case OP_getlocal:
    case OP_getlocal0:
    case OP_getlocal1:
    case OP_getlocal2:
    case OP_getlocal3: {
        // The short forms carry the register in the opcode itself, so subtracting OP_getlocal0
        // gives 0 to 3. This relies on the four opcodes being consecutive. setlocal works the same
        // way.
        int32_t r = op == OP_getlocal ? int32_t(in.imm30) : int32_t(op - OP_getlocal0);
        checkLocal(r);
        checkStack(0, 1);
        FrameValue v = s->value(r);
        // The with mark belongs to a place on the scope stack, not to the value, so a copy drops
        // it. The scope-reading rules below do the same.
        v.isWith = false;
        writer_->writeOp1(s, pc, int32_t(op), uint32_t(r), v.traits);
        s->push(v);
        return true;
    }
    case OP_setlocal:
    case OP_setlocal0:
    case OP_setlocal1:
    case OP_setlocal2:
    case OP_setlocal3: {
        int32_t r = op == OP_setlocal ? int32_t(in.imm30) : int32_t(op - OP_setlocal0);
        checkLocal(r);
        checkStack(1, 0);
        writer_->writeOp1(s, pc, int32_t(op), uint32_t(r), nullptr);
        // The register takes over the type and the notNull flag of the value stored, whatever it
        // held before.
        FrameValue v = s->peek();
        v.isWith = false;
        s->value(r) = v;
        s->pop();
        return true;
    }
    case OP_inclocal:
    case OP_declocal:
    case OP_inclocal_i:
    case OP_declocal_i: {
        int32_t r = int32_t(in.imm30);
        checkLocal(r);
        // The plain forms work in Number and the _i forms in int. The register is coerced first,
        // so afterwards it has that type even if it was untyped.
        Traits* t = (op == OP_inclocal || op == OP_declocal) ? bt->number_itraits : bt->int_itraits;
        coerce(r, t);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, t);
        return true;
    }

    case OP_getglobalscope: {
        checkStack(0, 1);
        // With captured scopes the global object is entry 0 of that chain and counts as non-null.
        // Without them it is the first scope the method pushed, so at least one push must have
        // come before.
        if (declaringScope && declaringScope->size() > 0) {
            Traits* t = declaringScope->getScopeTraitsAt(0);
            writer_->write(s, pc, int32_t(op), t);
            s->push(t, true);
        } else {
            if (s->scopeDepth == 0)
                verifyFailed(1019, intString(0));
            FrameValue v = s->scopeValue(0);
            v.isWith = false;
            writer_->write(s, pc, int32_t(op), v.traits);
            s->push(v);
        }
        return true;
    }
    case OP_getscopeobject: {
        int32_t index = in.imm8;
        if (index >= s->scopeDepth)
            verifyFailed(1019, intString(index));
        checkStack(0, 1);
        FrameValue v = s->scopeValue(index);
        v.isWith = false;
        writer_->writeOp1(s, pc, int32_t(op), uint32_t(index), v.traits);
        s->push(v);
        return true;
    }
    case OP_getouterscope: {
        int32_t size = declaringScope ? declaringScope->size() : 0;
        if (size == 0 || int64_t(in.imm30) >= size)
            verifyFailed(1019, intString(int32_t(in.imm30)));
        checkStack(0, 1);
        Traits* t = declaringScope->getScopeTraitsAt(int32_t(in.imm30));
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, t);
        s->push(t, true);
        return true;
    }
    case OP_getslot: {
        checkStack(1, 1);
        int32_t recv = s->sp();
        checkNull(recv);
        Traits* t = s->value(recv).traits;
        emitSlotAccess(in, t, in.imm30, false, -1);
        // emitSlotAccess has already refused a null type and an id out of range, so neither needs
        // testing again. The slot's value may be null.
        Traits* type = t->getTraitsBindings()->getSlotTraits(in.imm30 - 1);
        retypeTop(type, false);
        return true;
    }
    case OP_setslot: {
        checkStack(2, 0);
        int32_t recv = s->sp() - 1;
        checkNull(recv);
        emitSlotAccess(in, s->value(recv).traits, in.imm30, true, s->sp());
        s->pop(2);
        return true;
    }
    case OP_getglobalslot: {
        checkStack(0, 1);
        Traits* t = globalScopeType();
        emitSlotAccess(in, t, in.imm30, false, -1);
        s->push(t->getTraitsBindings()->getSlotTraits(in.imm30 - 1), false);
        return true;
    }
    case OP_setglobalslot: {
        if (s->scopeDepth == 0 && (!declaringScope || declaringScope->size() == 0))
            verifyFailed(1114);
        // With the test above passed, globalScopeType has a captured or a local scope to read
        // from.
        Traits* t = globalScopeType();
        checkStack(1, 0);
        emitSlotAccess(in, t, in.imm30, true, s->sp());
        s->pop();
        return true;
    }

    case OP_convert_s:
    case OP_esc_xelem:
    case OP_esc_xattr:
    case OP_typeof:
        unary(nullptr, bt->string_itraits, true);
        return true;
    case OP_convert_i:
    case OP_coerce_i:
        // The argument is evaluated before unary runs its own checkStack, so the depth test is
        // needed here to avoid peeking at an empty stack. An empty stack then fails inside unary
        // in the usual way.
        unary(nullptr, bt->int_itraits, s->stackDepth > 0 && s->peek().notNull);
        return true;
    case OP_convert_u:
    case OP_coerce_u:
        unary(nullptr, bt->uint_itraits, s->stackDepth > 0 && s->peek().notNull);
        return true;
    case OP_convert_d:
    case OP_coerce_d:
        unary(nullptr, bt->number_itraits, s->stackDepth > 0 && s->peek().notNull);
        return true;
    case OP_convert_b:
    case OP_coerce_b:
        unary(nullptr, bt->boolean_itraits, s->stackDepth > 0 && s->peek().notNull);
        return true;
    case OP_coerce_s:
        // Coercing null to String leaves null, so the flag is carried over. convert_s above gives
        // the text for null instead, so its result is non-null.
        unary(nullptr, bt->string_itraits, s->stackDepth > 0 && s->peek().notNull);
        return true;
    case OP_coerce_o:
        unary(nullptr, bt->object_itraits, s->stackDepth > 0 && s->peek().notNull);
        return true;
    case OP_coerce_a:
        unary(nullptr, nullptr, s->stackDepth > 0 && s->peek().notNull);
        return true;
    case OP_convert_o:
    case OP_checkfilter:
        checkStack(1, 1);
        checkNull(s->sp());
        writer_->write(s, pc, int32_t(op), s->peek().traits);
        return true;
    case OP_coerce: {
        Traits* t = resolveTypeName(in.imm30);
        checkStack(1, 1);
        // Coercion does not turn null into an object, so what was known about null before the
        // instruction still holds after it.
        bool nn = s->peek().notNull;
        coerceTop(0, t);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, t);
        s->peek().notNull = nn;
        return true;
    }
    case OP_astype: {
        Traits* t = resolveTypeName(in.imm30);
        checkStack(1, 1);
        Traits* top = s->peek().traits;
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, t);
        // A value already known to be of the type keeps its more exact type and its flag.
        // Otherwise the result can be null, and as a type like int cannot hold null, a machine
        // type is widened to Object.
        if (!(top && t && top->subtypeof(t)))
            retypeTop(isMachineType(t) ? bt->object_itraits : t, false);
        return true;
    }
    case OP_astypelate: {
        checkStack(2, 1);
        Traits* ct = s->peek().traits;
        Traits* result = nullptr;
        if (isClassTraits(ct)) {
            result = ct->getItraits();
            if (isMachineType(result))
                result = bt->object_itraits;
        }
        writer_->write(s, pc, int32_t(op), result);
        s->pop(2);
        s->push(result, false);
        return true;
    }
    case OP_negate:
    case OP_increment:
    case OP_decrement:
        unary(bt->number_itraits, bt->number_itraits, true);
        return true;
    case OP_not:
        unary(bt->boolean_itraits, bt->boolean_itraits, true);
        return true;
    case OP_bitnot:
    case OP_negate_i:
    case OP_increment_i:
    case OP_decrement_i:
        unary(bt->int_itraits, bt->int_itraits, true);
        return true;

    case OP_add: {
        checkStack(2, 1);
        const FrameValue& a = s->peek(1);
        const FrameValue& b = s->peek(0);
        Traits* str = bt->string_itraits;
        Traits* result;
        // A String operand decides the result only if it is known to be non-null, because null + 1
        // adds as numbers in ECMAScript. A non-null String plus an int gives String, int plus int
        // gives Number, and an untyped value plus an int gives Object, since it may turn out
        // either way.
        if ((a.traits == str && a.notNull) || (b.traits == str && b.notNull))
            result = str;
        else if (a.traits && b.traits && a.traits->isNumeric() && b.traits->isNumeric())
            result = bt->number_itraits;
        else
            result = bt->object_itraits;
        writer_->write(s, pc, int32_t(op), result);
        s->pop(2);
        s->push(result, true);
        return true;
    }
    case OP_subtract:
    case OP_multiply:
    case OP_divide:
    case OP_modulo:
        binary(bt->number_itraits, bt->number_itraits);
        return true;
    case OP_lshift:
    case OP_rshift:
    case OP_bitand:
    case OP_bitor:
    case OP_bitxor:
    case OP_add_i:
    case OP_subtract_i:
    case OP_multiply_i:
        binary(bt->int_itraits, bt->int_itraits);
        return true;
    case OP_urshift:
        // The operands are shifted as int, but the unsigned shift yields a uint, so -1 >>> 0 is
        // 4294967295.
        binary(bt->int_itraits, bt->uint_itraits);
        return true;
    case OP_equals:
    case OP_strictequals:
    case OP_instanceof:
    case OP_istypelate:
        binary(nullptr, bt->boolean_itraits);
        return true;
    case OP_in:
        checkStack(2, 1);
        // The object searched is the right operand, on top of the stack, and it must not be null.
        // The name on the left is left as it is.
        checkNull(s->sp());
        binary(nullptr, bt->boolean_itraits);
        return true;
    case OP_lessthan:
    case OP_lessequals:
    case OP_greaterthan:
    case OP_greaterequals: {
        checkStack(2, 1);
        Traits* a = s->peek(1).traits;
        Traits* b = s->peek(0).traits;
        // If just one side is numeric, the other is coerced to Number: for int < String, depth 0
        // is converted. Two Strings stay as they are, since they compare as text, and an untyped
        // side leaves the comparison to run time.
        if (a && b && a->isNumeric() != b->isNumeric())
            coerceTop(a->isNumeric() ? 0 : 1, bt->number_itraits);
        binary(nullptr, bt->boolean_itraits);
        return true;
    }
    case OP_istype:
        // Called for its checks alone: the type name must resolve, but the result is a Boolean
        // whatever the type is.
        resolveTypeName(in.imm30);
        checkStack(1, 1);
        writer_->writeOp1(s, pc, int32_t(op), in.imm30, bt->boolean_itraits);
        retypeTop(bt->boolean_itraits, true);
        return true;

    default:
        // An opcode without a rule ends verification with 1011, naming the method, the opcode and
        // its offset.
        verifyFailed(1011, methodName(info), intString(int32_t(op)), intString(offsetOf(pc)));
    }
}

} // namespace skarvel

