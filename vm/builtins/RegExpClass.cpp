/*
 * Creates RegExp objects from script arguments or for VM code, and sets up the matching library.
 * The constructor installs the PCRE hooks before it builds the prototype, because the prototype is
 * itself a RegExpObject and compiles a pattern when created.
 */
#include "vm/builtins/RegExpClass.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/builtins/RegExpObject.h"

namespace skarvel {

RegExpClass::RegExpClass(VTable* cvtable) : ClassClosure(cvtable) {
    PcreAdapter::init();
    createInstanceProc = createInstanceOf<RegExpObject>;
    AvmCore* c = core();
    ClassClosure* objectClass = toplevel()->objectClass.value();
    VTable* ivt = ivtable();
    setPrototypePtr(::new (allocScriptObject(ivt, sizeof(RegExpObject)))
                        RegExpObject(ivt, objectClass ? objectClass->prototypePtr() : nullptr,
                                     c->internConstantStringLatin1("(?:)"), c->emptyString()));
}

RegExpClass::~RegExpClass() = default;

RegExpObject* RegExpClass::asRegExp(AvmCore* core, Atom a) {
    ScriptObject* o = AvmCore::atomToScriptObject(a);
    Traits* re = core->traits ? core->traits->regexp_itraits : nullptr;
    return o && re && o->traits()->subtypeof(re) ? static_cast<RegExpObject*>(o) : nullptr;
}

RegExpObject* RegExpClass::newRegExp(String* source, String* flags) {
    VTable* ivt = ivtable();
    return ::new (allocScriptObject(ivt, sizeof(RegExpObject))) RegExpObject(ivt, prototypePtr(), source, flags);
}

Atom RegExpClass::construct(int32_t argc, Atom* argv) {
    AvmCore* c = core();
    Atom pattern = argc > 0 ? argv[1] : undefinedAtom;
    Atom flags = argc > 1 ? argv[2] : undefinedAtom;
    if (RegExpObject* other = asRegExp(c, pattern)) {
        // A copy takes its flags from the other RegExp, so giving flags as well is a TypeError.
        if (flags != undefinedAtom)
            toplevel()->throwTypeError(1100);
        VTable* ivt = ivtable();
        return (::new (allocScriptObject(ivt, sizeof(RegExpObject))) RegExpObject(ivt, prototypePtr(), other))
            ->toAtom();
    }
    String* source = pattern == undefinedAtom ? c->emptyString() : c->string(pattern);
    // Null and empty differ here: only with null flags does RegExpObject::compile look for flags
    // inside the source, as in "/ab/gi".
    String* flagText = flags == undefinedAtom ? nullptr : c->string(flags);
    return newRegExp(source, flagText)->toAtom();
}

Atom RegExpClass::call(int32_t argc, Atom* argv) {
    // argv[2] is read only when argc is at least 2, as the argc == 1 test comes first.
    if (argc > 0 && asRegExp(core(), argv[1]) && (argc == 1 || argv[2] == undefinedAtom))
        return argv[1];
    return construct(argc, argv);
}

} // namespace skarvel
